// LoadFirmwareImage: decrypt into a private temporary file, read lines, and
// leave nothing behind on any path.

#include "firmware/load_firmware_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "firmware/firmware_key.h"
#include "firmware/openssl_reference.h"
#include "firmware/test_files.h"

namespace quorvel {
namespace {

using test::Bytes;
using ::testing::HasSubstr;

// Four CRLF-ended lines: a header, a dollar line, one 16-byte data record and the end-of-file
// record. A successful load is expected to return them with the CR LF pairs removed.
const std::string kText =
    "@0102QX-MDPRO\r\n"
    "$0A0B\r\n"
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":00000001FF\r\n";

// Encrypts the text into a container with the OpenSSL reference helper, using the key derived from
// keyByte, so each test can build files the loader should accept or refuse.
Bytes Container(const std::string& text, std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
  const FirmwareKeyBytes key = FirmwareKey(keyByte);
  return test::OpenSslContainer(Bytes(key.begin(), key.end()), Bytes(text.begin(), text.end()));
}

// Each test gets two directories: files holds the inputs and temp is passed as the temporary
// folder, so temp's entry count after a load shows whether anything was left behind.
class LoadImage : public ::testing::Test {
 protected:
  // Loads with a hook that records what the temporary file looked like.
  FirmwareLoadResult Load(const std::string& path, std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
    // The afterDecrypt hook runs while the decrypted file still exists, which is the only moment
    // its path, mode and owner can be captured for the checks that follow the load.
    FirmwareLoadOptions options;
    options.tempDir = temp.path();
    options.afterDecrypt = [this](const std::filesystem::path& p) { Seen(p); };
    return LoadFirmwareImage(path, keyByte, options);
  }

  // lstat does not follow links, so a symbolic link in place of the temporary file fails the
  // S_ISREG check instead of reporting its target. A failing ASSERT here ends only this helper,
  // but it is still reported.
  void Seen(const std::filesystem::path& p) {
    seenPath = p;
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    seenMode = st.st_mode;
    seenOwner = st.st_uid;
  }

  // Checks that the temporary file sat directly in temp, was a regular file with mode 0600 owned
  // by the effective user, and that temp is empty again once the load has returned.
  void ExpectPrivateAndGone() {
    ASSERT_TRUE(seenPath.has_value());
    EXPECT_EQ(seenPath->parent_path(), temp.path());
    EXPECT_TRUE(S_ISREG(seenMode));
    EXPECT_EQ(seenMode & 0777, 0600u);
    EXPECT_EQ(seenOwner, ::geteuid());
    EXPECT_EQ(temp.entryCount(), 0u);
  }

  test::TempDir files;
  test::TempDir temp;
  std::optional<std::filesystem::path> seenPath;
  mode_t seenMode = 0;
  uid_t seenOwner = 0;
};

TEST_F(LoadImage, ReadsLinesAndRemovesTheTemporaryFile) {
  const std::string sfw = files.file("fw.sfw");
  test::WriteFile(sfw, Container(kText));
  // With a umask of 0 nothing masks the bits the loader asks for, so a 0600 result shows that the
  // mode does not depend on the umask. The old mask is restored right after the load.
  const mode_t oldMask = ::umask(0);  // the file must be private whatever the umask
  const FirmwareLoadResult result = Load(sfw);
  ::umask(oldMask);
  ASSERT_TRUE(result.ok()) << result.error->message;
  EXPECT_EQ(result.image,
            (FirmwareImage{"@0102QX-MDPRO", "$0A0B", ":10010000214601360121470136007EFE09D2190140",
                           ":00000001FF"}));
  ExpectPrivateAndGone();
}

TEST_F(LoadImage, UsesTheGivenKeyByte) {
  const std::string sfw = files.file("fw.sfw");
  test::WriteFile(sfw, Container(kText, 0x11));
  EXPECT_TRUE(Load(sfw, 0x11).ok());
  // A different key byte must not decrypt the container, and the failure is reported as
  // NotAFirmwareFile instead of returning unreadable lines.
  const FirmwareLoadResult other = Load(sfw, static_cast<std::uint8_t>(0x12));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error->kind, FirmwareLoadFailure::NotAFirmwareFile);
}

TEST_F(LoadImage, EveryFailureIsAValueAndLeavesNothingBehind) {
  const Bytes good = Container(kText);
  // ragged adds one byte, so the size is no longer a multiple of 16. truncated drops the last 16
  // bytes, so the container ends one block early.
  Bytes ragged = good;
  ragged.push_back(0);
  const Bytes truncated(good.begin(), good.end() - 16);
  struct Case {
    const char* name;
    std::optional<Bytes> content;  // no file at all when empty
    FirmwareLoadFailure kind;
  };
  // Each case maps one kind of bad input to its own failure kind. "too small" is eight zero bytes,
  // and "empty image" is a valid container holding no text.
  const Case cases[] = {
      {"missing file", std::nullopt, FirmwareLoadFailure::CannotOpenFile},
      {"other key", Container(kText, 0x01), FirmwareLoadFailure::NotAFirmwareFile},
      {"not a container", Bytes(kText.begin(), kText.end()), FirmwareLoadFailure::NotAFirmwareFile},
      {"too small", Bytes(8, 0), FirmwareLoadFailure::NotAFirmwareFile},
      {"ragged size", ragged, FirmwareLoadFailure::BadContainerSize},
      {"last block missing", truncated, FirmwareLoadFailure::TruncatedContainer},
      {"empty image", Container(""), FirmwareLoadFailure::EmptyImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // seenPath is cleared for each case so that a hook call from an earlier case is not mistaken
    // for this one. Each case also gets its own file name.
    seenPath.reset();
    const std::string sfw = files.file(std::string(c.name) + ".sfw");
    if (c.content) test::WriteFile(sfw, *c.content);
    const FirmwareLoadResult result = Load(sfw);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_THAT(result.error->message, HasSubstr(sfw));
    // A missing file fails before decryption, so there is no temporary file to inspect. Every
    // other failure comes after decryption, and the file must still be gone.
    if (c.kind == FirmwareLoadFailure::CannotOpenFile) {
      EXPECT_FALSE(seenPath.has_value());  // nothing was decrypted
      EXPECT_EQ(temp.entryCount(), 0u);
    } else {
      ExpectPrivateAndGone();
    }
  }
}

TEST_F(LoadImage, TemporaryFolderThatCannotBeUsed) {
  const std::string sfw = files.file("fw.sfw");
  test::WriteFile(sfw, Container(kText));
  FirmwareLoadOptions options;
  // This subfolder is never created. The message must name it and say it does not exist, without
  // the generic firmware wording that would blame the image.
  options.tempDir = temp.path() / "missing";
  const FirmwareLoadResult result = LoadFirmwareImage(sfw, kDefaultFirmwareKeyByte, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error->kind, FirmwareLoadFailure::TemporaryFile);
  EXPECT_THAT(result.error->message, HasSubstr("missing"));
  EXPECT_THAT(result.error->message, HasSubstr("does not exist"));
  EXPECT_THAT(result.error->message, ::testing::Not(HasSubstr("Firmware is incorrect")));
}

// ENOENT and ENOTDIR both read as "does not exist", and ENOSPC and EDQUOT both as "is full". Any
// other errno falls back to the system's own text, as EACCES gives "Permission denied".
TEST(TemporaryFolderProblem, SaysMissingOrFullOrTheSystemsReason) {
  const std::filesystem::path dir = "/var/tmp/q";
  EXPECT_EQ(TemporaryFolderProblem(dir, ENOENT), "The temporary folder \"/var/tmp/q\" does not exist.");
  EXPECT_EQ(TemporaryFolderProblem(dir, ENOTDIR),
            "The temporary folder \"/var/tmp/q\" does not exist.");
  EXPECT_EQ(TemporaryFolderProblem(dir, ENOSPC), "The temporary folder \"/var/tmp/q\" is full.");
  EXPECT_EQ(TemporaryFolderProblem(dir, EDQUOT), "The temporary folder \"/var/tmp/q\" is full.");
  EXPECT_THAT(TemporaryFolderProblem(dir, EACCES), HasSubstr("Permission denied"));
}

// The chosen "file" is something else: refused at once, nothing decrypted,
// and a named pipe never blocks the caller.
TEST_F(LoadImage, FilesThatAreNotRegularFilesAreRefusedWithoutBlocking) {
  const std::string fifo = test::MakeFifo(files, "pipe.sfw");
  const std::string folder = files.file("folder.sfw");
  std::filesystem::create_directory(folder);
  const std::string link = files.file("link.sfw");
  // The link points at the fifo, and the case below expects it to be reported as a named pipe too.
  std::filesystem::create_symlink(fifo, link);
  struct Case {
    std::string path;
    std::string kind;
  };
  const Case cases[] = {
      {fifo, "a named pipe"}, {link, "a named pipe"}, {folder, "a folder"}, {"/dev/null", "a device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    seenPath.reset();
    FirmwareLoadResult result;
    // The load must return instead of waiting on the pipe. Refusal comes before decryption, so the
    // hook never fires and temp stays empty.
    ASSERT_TRUE(test::ReturnsWithoutBlockingOn(fifo, [&] { result = Load(c.path); }));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, FirmwareLoadFailure::NotARegularFile);
    EXPECT_THAT(result.error->message, HasSubstr(c.kind));
    EXPECT_THAT(result.error->message, HasSubstr(c.path));
    EXPECT_FALSE(seenPath.has_value());
    EXPECT_EQ(temp.entryCount(), 0u);
  }
}

TEST_F(LoadImage, FilesFarLargerThanAnyImageAreRefusedBeforeDecryption) {
  // 4 * 1024 * 1024 is 4194304 bytes. The container is then grown sparsely to 16 bytes past that,
  // so the refusal must come from the file's size and not from blocks actually stored.
  EXPECT_EQ(kMaxFirmwareFileSize, 4 * 1024 * 1024);
  const std::string sfw = files.file("big.sfw");
  test::WriteFile(sfw, Container(kText));
  // Sparse: the size counts, not the blocks on disk.
  std::filesystem::resize_file(sfw, kMaxFirmwareFileSize + 16);
  const FirmwareLoadResult big = Load(sfw);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error->kind, FirmwareLoadFailure::FileTooLarge);
  EXPECT_THAT(big.error->message, HasSubstr("too large"));
  EXPECT_FALSE(seenPath.has_value());
  // At the bound the file is read: the blocks after the image's are ignored.
  std::filesystem::resize_file(sfw, kMaxFirmwareFileSize);
  // At exactly the bound the file is read, and the zeros after the container do not stop the four
  // lines from coming back.
  const FirmwareLoadResult atBound = Load(sfw);
  ASSERT_TRUE(atBound.ok()) << atBound.error->message;
  EXPECT_EQ(atBound.image.size(), 4u);
}

TEST_F(LoadImage, DefaultTemporaryFolderIsTmpdir) {
  const std::string sfw = files.file("fw.sfw");
  test::WriteFile(sfw, Container(kText));
  // TMPDIR is saved and later restored, or unset if it was absent, so the change does not leak
  // into other tests. Leaving options.tempDir unset is what makes the loader use TMPDIR here.
  const char* old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TMPDIR", temp.path().c_str(), 1);
  FirmwareLoadOptions options;
  options.afterDecrypt = [this](const std::filesystem::path& p) { Seen(p); };
  const FirmwareLoadResult result = LoadFirmwareImage(sfw, kDefaultFirmwareKeyByte, options);
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(result.ok());
  ExpectPrivateAndGone();
}

}  // namespace
}  // namespace quorvel
