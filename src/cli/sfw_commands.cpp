// sfw: packing, unpacking and checking firmware files.

#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/cli.h"
#include "cli/replacement_file.h"
#include "firmware/file_errors.h"
#include "firmware/firmware_image.h"
#include "firmware/firmware_key.h"
#include "firmware/hex_digits.h"
#include "firmware/load_firmware_image.h"
#include "firmware/regular_file.h"
#include "firmware/txaes.h"

namespace quorvel::cli {
namespace {

namespace fs = std::filesystem;

// Wraps a path in single quotes so messages show where it begins and ends, even when it contains
// spaces.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Encrypting or decrypting a file onto itself would truncate it before it is read.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // The error_code overload does not throw. When a path does not exist yet, as a new output file
  // usually does not, ec is set and the files count as different.
  return fs::equivalent(a, b, ec) && !ec;
}

// Opens an input that must be a regular file of at most maxSize bytes, or
// says why it cannot be used. Never blocks on a named pipe.
std::optional<InputFile> openInput(Context& context, const std::string& path, std::int64_t maxSize) {
  // Each problem the opener reports is mapped to its own message. Every case but kNone prints and
  // falls through to return nullopt.
  InputFile in = OpenRegularFile(path, maxSize);
  switch (in.problem) {
    case InputFileProblem::kNone: return in;
    case InputFileProblem::kCannotOpen:
      PrintError(context, "cannot open " + quoted(path) + ": " + ErrnoText(in.error));
      break;
    case InputFileProblem::kNotRegular:
      PrintError(context, quoted(path) + " is " + in.kind + ", not a regular file");
      break;
    case InputFileProblem::kTooLarge:
      PrintError(context, quoted(path) + " is too large for a firmware file (" +
                              std::to_string(in.size) + " bytes; at most " + std::to_string(maxSize) +
                              ")");
      break;
  }
  return std::nullopt;
}

TXAes makeAes() {
  TXAes aes;
  // Both encrypt and decrypt build their cipher here, so the two always use the same 16-byte key
  // length.
  aes.SetKeyLen(16);
  return aes;
}

// The largest text whose container stays within the firmware file bound.
constexpr std::int64_t kMaxFirmwareText = kMaxFirmwareFileSize - std::int64_t{2} * 16;

int encrypt(Context& context) {
  // defineInOut requires exactly two positional files, so args[0] is the input and args[1] the
  // output.
  const std::vector<std::string>& args = context.args.files;
  const std::string& in = args[0];
  const std::string& out = args[1];
  if (sameFile(in, out)) {
    PrintError(context, "input and output are the same file: " + quoted(in));
    return kExitFailed;
  }
  // The text's bound is 32 bytes below the firmware file bound, leaving room for what packing adds
  // so the packed file still fits.
  const std::optional<InputFile> input = openInput(context, in, kMaxFirmwareText);
  if (!input) return kExitFailed;
  // Until Commit succeeds the output path is not replaced, which is why every failure message says
  // it was left as it was.
  ReplacementFile output(out);
  auto fail = [&](const std::string& why) {
    PrintError(context, "cannot encrypt " + quoted(in) + " into " + quoted(out) + ": " + why + " (" +
                            quoted(out) + " left as it was)");
    return kExitFailed;
  };
  if (!output.ok()) return fail(output.error());
  const FirmwareKeyBytes key = FirmwareKey(context.keyByte());
  // Clearing errno first separates a failure inside the stream call from an older errno. When the
  // call fails without setting errno, the message reports EIO.
  errno = 0;
  if (!makeAes().AESEncStream(input->file.get(), output.stream(), key)) {
    return fail(ErrnoText(errno != 0 ? errno : EIO));
  }
  // Commit is reached only after the whole stream was written without error.
  if (!output.Commit()) return fail(output.error());
  context.result = {{"command", "sfw encrypt"}, {"in", in}, {"out", out}};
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
  // A packed file may be as large as the firmware file bound itself.
  const std::optional<InputFile> input = openInput(context, in, kMaxFirmwareFileSize);
  if (!input) return kExitFailed;
  ReplacementFile output(out);
  auto cannotWrite = [&](const std::string& why) {
    PrintError(context,
               "cannot write " + quoted(out) + ": " + why + " (" + quoted(out) + " left as it was)");
    return kExitFailed;
  };
  if (!output.ok()) return cannotWrite(output.error());
  const FirmwareKeyBytes key = FirmwareKey(context.keyByte());
  errno = 0;
  const int result = makeAes().AESDecStream(input->file.get(), output.stream(), key);
  if (result == TXAes::kDecOk) {
    if (!output.Commit()) return cannotWrite(output.error());
    context.result = {{"command", "sfw decrypt"}, {"in", in}, {"out", out}};
    return kExitOk;
  }
  // A non-OK result with container text means the input is not a usable firmware file. Empty text
  // means the failure came from reading or writing instead, reported from errno.
  const std::string_view problem = ContainerProblemText(result);
  if (problem.empty()) return cannotWrite(ErrnoText(errno != 0 ? errno : EIO));
  // On this path Commit is never called, so nothing replaces the output path.
  PrintError(context, quoted(in) + " " + std::string(problem) + " (no output written)");
  return kExitFailed;
}

std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Only printable ASCII, 0x20 through 0x7E, is shown as it is. Any other byte becomes \x and
    // two hex digits, so a tab (0x09) shows as \x09.
    if (u >= 0x20 && u < 0x7F) {
      shown.push_back(c);
    } else {
      shown += {'\\', 'x', kHexDigits[u >> 4], kHexDigits[u & 0xF]};
    }
  }
  return shown;
}

std::string hex(unsigned value, int digits) { return HexText(value, digits); }

int inspect(Context& context) {
  const std::vector<std::string>& args = context.args.files;
  const std::string& path = args[0];
  // Loading uses the key byte to unpack the file. Its error already carries a complete message.
  const FirmwareLoadResult loaded = LoadFirmwareImage(path, context.keyByte());
  if (!loaded.ok()) {
    PrintError(context, loaded.error->message);
    return kExitFailed;
  }
  const FirmwareImage& image = loaded.image;
  // With --json the description is the document; the text goes to stderr.
  std::ostream& out = TextOut(context);
  // The same facts are written to the text stream and to the JSON result as the function goes.
  nlohmann::ordered_json& json = context.result;
  json = {{"command", "sfw inspect"}, {"file", path}};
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
    // The marker is forced present only in this copy, so the model tag is judged on its own. The
    // real marker is reported on its own line and checked again for the refusal.
    tagOnly.hasMarker = true;
    // The pro model is tried first, then the standard model. A tag accepted by neither is labelled
    // "no known model", which the refusal test below looks for.
    if (CheckImageHeader(tagOnly, v[0], v[1], kServoPro).accepted) {
      model = "pro model";
    } else if (CheckImageHeader(tagOnly, v[0], v[1], kServoStandard).accepted) {
      model = "standard model";
    } else {
      model = "no known model";
    }
    out << "model tag:      \"" << printable(header->modelTag) << "\" (" << model << ")\n";
    out << "marker \"@\":     " << (header->hasMarker ? "present" : "missing") << "\n";
    json["version_bytes"] = {v[0], v[1]};
    json["model_tag"] = printable(header->modelTag);
    json["model"] = model;
    json["marker"] = header->hasMarker;
  } else {
    out << "version bytes:  missing\n";
  }

  // A line can be both a "$" line and a data record; it then counts in both totals and in "both".
  // "other" counts only lines that are neither.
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
        // An address with ll bytes covers first through first + ll - 1, so a record at 0x0100 with
        // 16 bytes covers 0x0100-0x010F. Records with no data bytes do not widen the range.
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
      << (low ? hex(*low, 4) + "-" + hex(*high, *high > 0xFFFF ? 5 : 4) : std::string("none")) << "\n";

  json["lines"] = image.size();
  json["dollar_lines"] = dollar;
  json["data_records"] = records;
  json["data_bytes"] = dataBytes;
  if (low) json["address_range"] = {*low, *high};
  std::string refusal;
  if (const auto problem = ValidateFirmwareImage(image)) {
    refusal = problem->lineNumber == 0
                  ? problem->description
                  : "line " + std::to_string(problem->lineNumber) + ": " + problem->description;
  } else if (!header->hasMarker) {
    refusal = "line 1: the header has no \"@\" marker (" + std::string(kHeaderError104) + ")";
  } else if (model == "no known model") {
    refusal = "line 1: the model tag names neither servo model (" + std::string(kHeaderError104) + ")";
  }
  // "accepted" is true exactly when no refusal text was set, and the exit status follows it.
  json["accepted"] = refusal.empty();
  if (refusal.empty()) {
    out << "upload check:   accepted\n";
    return kExitOk;
  }
  json["refusal"] = refusal;
  out << "upload check:   refused, " << refusal << "\n";
  // The refusal is also printed as an error, and the command fails, so scripts see a refused file
  // as a failed inspect.
  PrintError(context, quoted(path) + " would be refused for upload: " + refusal);
  return kExitFailed;
}

void defineInOut(CLI::App& command, Arguments& args) {
  // expected(2) makes the parser demand both names, in the order encrypt and decrypt read them.
  command.add_option("FILES", args.files, "the input file, then the output file")
      ->required()
      ->expected(2);
}

void defineFile(CLI::App& command, Arguments& args) {
  command.add_option("FILE", args.files, "the firmware file")->required()->expected(1);
}

// Each entry gives the group, the command name, the usage, the help line, a flag value, the
// function that defines its arguments and the function that runs it.
constexpr std::array<Command, 3> kSfwCommands = {{
    {"sfw", "encrypt", "IN OUT", "pack the firmware text IN into the firmware file OUT", kNone,
     &defineInOut, &encrypt},
    {"sfw", "decrypt", "IN OUT", "unpack the firmware file IN into the firmware text OUT", kNone,
     &defineInOut, &decrypt},
    {"sfw", "inspect", "FILE", "describe the firmware file FILE and whether an upload would accept it",
     kNone, &defineFile, &inspect},
}};

}  // namespace

// Returns a view of the table above, which has static storage, so the span stays valid.
std::span<const Command> SfwCommands() { return kSfwCommands; }

}  // namespace quorvel::cli
