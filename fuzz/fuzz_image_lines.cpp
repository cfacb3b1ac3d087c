// Firmware text lines: splitting, decoding, header parsing and the validator
// must hold together on any text. Anything the validator accepts must be what
// the upload can send whole.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "firmware/firmware_image.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorvel::FirmwareImage image = quorvel::SplitImageLines(text);

  // Each line is decoded and validated with its own index, and whatever validation accepts is then
  // held to the decoded record's fields.
  for (std::size_t i = 0; i < image.size(); ++i) {
    const std::string& line = image[i];
    Check(line.find('\n') == std::string::npos);
    const quorvel::DecodedImageLine decoded = quorvel::DecodeImageLine(line);
    const bool valid = !quorvel::ValidateImageLine(line, i).has_value();

    if (decoded.record) {
      const quorvel::DataRecordLine& r = *decoded.record;
      Check(r.work[0] == ':');
      // Every byte of work past 1 + min(recordCount, kMaxRecordBytes) must still hold 0xFF.
      for (std::size_t k = 1 + std::min(r.recordCount, quorvel::kMaxRecordBytes); k < r.work.size();
           ++k) {
        Check(r.work[k] == 0xFF);
      }
      if (valid) {
        Check(r.wellFormed);
        Check(line.size() <= quorvel::kMaxRecordLineLength);
        // The last data byte's address must fit in 16 bits: address 0xFFF0 with ll 16 ends at
        // 0xFFFF and passes, while ll 17 would not.
        Check(r.address() + (r.ll() > 0 ? r.ll() - 1u : 0u) <= 0xFFFFu);
        Check(r.ll() <= quorvel::kMaxPacketDataBytes);
        Check(r.recordCount >= 5u + r.ll());
        unsigned sum = 0;
        // Bytes 1 through checksumIndex() must sum to a multiple of 256; a sum of 0x300 passes,
        // 0x301 does not.
        for (std::size_t k = 1; k <= r.checksumIndex(); ++k) sum += r.work[k];
        Check((sum & 0xFF) == 0);
      }
    }
    if (decoded.dollar && valid) Check(decoded.dollar->wellFormed);
  }

  const auto problem = quorvel::ValidateFirmwareImage(image);
  if (image.empty()) {
    Check(problem.has_value() && problem->lineNumber == 0);
    return 0;
  }
  // Line 0 names a problem of the image as a whole (no data record).
  Check(!problem || problem->lineNumber <= image.size());
  const auto header = quorvel::ParseImageHeader(image[0]);
  if (!problem) Check(header.has_value());
  if (header) {
    Check(header->modelTag.size() <= 8);
    // The first two input bytes double as the two values handed to CheckImageHeader, so the fuzzer
    // varies them together with the text.
    const std::uint8_t v0 = size > 0 ? data[0] : 0;
    const std::uint8_t v1 = size > 1 ? data[1] : 0;
    for (int model = 0; model <= 2; ++model) {
      const quorvel::HeaderCheck check =
          quorvel::CheckImageHeader(*header, v0, v1, static_cast<quorvel::ServoModel>(model));
      // A rejection may carry only one of the two known header messages, and an acceptance none.
      Check(check.accepted ? check.message.empty()
                           : (check.message == quorvel::kHeaderError103 ||
                              check.message == quorvel::kHeaderError104));
      if (model == 0) Check(!check.accepted);
    }
  }
  return 0;
}
