// sfw: packing, unpacking and checking firmware files.

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include "firmware/firmware_image.h"
#include "firmware/firmware_key.h"
#include "firmware/load_firmware_image.h"
#include "firmware/txaes.h"

namespace quorvel::cli {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Encrypting or decrypting a file onto itself would truncate it before it is read.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Opens a file for reading just to report why that fails, if it does.
std::optional<std::string> openProblem(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return std::nullopt;
  }
  return "cannot open " + quoted(path) + ": " + errnoText(errno);
}

void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

TXAes makeAes() {
  TXAes aes;
  aes.SetKeyLen(16);
  return aes;
}

int encrypt(Context& context) {
  const std::vector<std::string>& args = context.args.files;
  const std::string& in = args[0];
  const std::string& out = args[1];
  if (sameFile(in, out)) {
    PrintError(context, "input and output are the same file: " + quoted(in));
    return kExitFailed;
  }
  if (auto problem = openProblem(in)) {
    PrintError(context, *problem);
    return kExitFailed;
  }
  std::error_code ec;
  const auto size = fs::file_size(in, ec);
  if (!ec && size > static_cast<std::uintmax_t>(TXAes::kMaxPlainLength)) {
    PrintError(context, quoted(in) + " is too large for a firmware file (" +
                            std::to_string(size) + " bytes; at most " +
                            std::to_string(TXAes::kMaxPlainLength) + ")");
    return kExitFailed;
  }
  const FirmwareKeyBytes key = FirmwareKey(context.keyByte());
  if (!makeAes().AESEncFile(in.c_str(), out.c_str(), key)) {
    const int err = errno;
    removeQuietly(out);
    PrintError(context, "cannot encrypt " + quoted(in) + " into " + quoted(out) + ": " +
                            errnoText(err));
    return kExitFailed;
  }
  return kExitOk;
}

int decrypt(Context& context) {
  const std::vector<std::string>& args = context.args.files;
  const std::string& in = args[0];
  const std::string& out = args[1];
  if (sameFile(in, out)) {
    PrintError(context, "input and output are the same file: " + quoted(in));
    return kExitFailed;
  }
  const FirmwareKeyBytes key = FirmwareKey(context.keyByte());
  const int result = makeAes().AESDecFile(in.c_str(), out.c_str(), key);
  if (result == TXAes::kDecOk) return kExitOk;

  const int err = errno;
  std::string message;
  switch (result) {
    case TXAes::kDecBadHeader:
      message = quoted(in) + " is not a firmware file, or it was written with another key";
      break;
    case TXAes::kDecBadSize:
      message = quoted(in) + " is damaged: its size does not match the length in its header";
      break;
    case TXAes::kDecShortBody:
      message = quoted(in) + " is cut short: it ends before the length in its header";
      break;
    default:
      if (auto problem = openProblem(in)) {
        PrintError(context, *problem);
        return kExitFailed;  // the output was not touched
      }
      message = "cannot write " + quoted(out) + ": " + errnoText(err);
      break;
  }
  // Whatever was written is incomplete or garbage; do not leave it behind.
  removeQuietly(out);
  PrintError(context, message + " (no output written)");
  return kExitFailed;
}

std::string printable(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      shown.push_back(c);
    } else {
      shown += {'\\', 'x', kDigits[u >> 4], kDigits[u & 0xF]};
    }
  }
  return shown;
}

std::string hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
  return text;
}

int inspect(Context& context) {
  const std::vector<std::string>& args = context.args.files;
  const std::string& path = args[0];
  const FirmwareLoadResult loaded = LoadFirmwareImage(path, context.keyByte());
  if (!loaded.ok()) {
    PrintError(context, loaded.error->message);
    return kExitFailed;
  }
  const FirmwareImage& image = loaded.image;
  std::ostream& out = context.out;
  out << "file:           " << path << "\n";

  const auto header = ParseImageHeader(image.front());
  std::string model = "none";
  if (header) {
    const auto& v = header->versionBytes;
    out << "version bytes:  " << hex(v[0], 2) << " " << hex(v[1], 2)
        << " (must match the bootloader's)\n";
    // The upload's header test with matching version bytes and the marker
    // taken as present, so the tag is named even when the marker is missing.
    ImageHeader tagOnly = *header;
    tagOnly.hasMarker = true;
    if (CheckImageHeader(tagOnly, v[0], v[1], kServoPro).accepted) {
      model = "pro model";
    } else if (CheckImageHeader(tagOnly, v[0], v[1], kServoStandard).accepted) {
      model = "standard model";
    } else {
      model = "no known model";
    }
    out << "model tag:      \"" << printable(header->modelTag) << "\" (" << model << ")\n";
    out << "marker \"@\":     " << (header->hasMarker ? "present" : "missing") << "\n";
  } else {
    out << "version bytes:  missing\n";
  }

  std::size_t dollar = 0, records = 0, both = 0, other = 0;
  unsigned long dataBytes = 0;
  std::optional<unsigned> low, high;
  for (const std::string& line : image) {
    const DecodedImageLine decoded = DecodeImageLine(line);
    if (decoded.dollar) ++dollar;
    if (decoded.record) {
      ++records;
      const unsigned ll = decoded.record->ll();
      dataBytes += ll;
      if (ll > 0) {
        const unsigned first = decoded.record->address();
        const unsigned last = first + ll - 1;
        if (!low || first < *low) low = first;
        if (!high || last > *high) high = last;
      }
    }
    if (decoded.dollar && decoded.record) ++both;
    if (!decoded.dollar && !decoded.record) ++other;
  }
  out << "lines:          " << image.size() << " (header included)\n"
      << "  \"$\" lines:    " << dollar << "\n"
      << "  data records: " << records << "\n"
      << "  both kinds:   " << both << "\n"
      << "  other:        " << other << "\n"
      << "data bytes:     " << dataBytes << "\n"
      << "address range:  "
      << (low ? hex(*low, 4) + "-" + hex(*high, *high > 0xFFFF ? 5 : 4) : std::string("none"))
      << "\n";

  std::string refusal;
  if (const auto problem = ValidateFirmwareImage(image)) {
    refusal = "line " + std::to_string(problem->lineNumber) + ": " + problem->description;
  } else if (!header->hasMarker) {
    refusal = "line 1: the header has no \"@\" marker (" + std::string(kHeaderError104) + ")";
  } else if (model == "no known model") {
    refusal = "line 1: the model tag names neither servo model (" +
              std::string(kHeaderError104) + ")";
  }
  if (refusal.empty()) {
    out << "upload check:   accepted\n";
    return kExitOk;
  }
  out << "upload check:   refused, " << refusal << "\n";
  PrintError(context, quoted(path) + " would be refused for upload: " + refusal);
  return kExitFailed;
}

void defineInOut(CLI::App& command, Arguments& args) {
  command.add_option("FILES", args.files, "the input file, then the output file")->required()->expected(2);
}

void defineFile(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.files, "the firmware file")->required()->expected(1);
}

constexpr std::array<Command, 3> kSfwCommands = {{
    {"sfw", "encrypt", "IN OUT", "pack the firmware text IN into the firmware file OUT", kNone,
     &defineInOut, &encrypt},
    {"sfw", "decrypt", "IN OUT", "unpack the firmware file IN into the firmware text OUT", kNone,
     &defineInOut, &decrypt},
    {"sfw", "inspect", "FILE",
     "describe the firmware file FILE and whether an upload would accept it", kNone, &defineFile,
     &inspect},
}};

}  // namespace

std::span<const Command> SfwCommands() { return kSfwCommands; }

}  // namespace quorvel::cli
