// quorvel and quorvel-cli on the command line, as installed: --version and
// --help without a display, and man pages that name every command and option
// the --help texts name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// status stays -1 when the command cannot be started or does not exit normally; out holds stdout
// and stderr together.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs a command without a display or platform choice, stdout captured.
ProgramRun RunProgram(const std::string& program, const std::string& args) {
  // Unsetting DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM makes each run prove that the option
  // works with no display. The quotes keep a program path as one word, and 2>&1 captures usage
  // errors printed to stderr.
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "' " + args + " 2>&1";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  // fread returns 0 at the end of the output, which ends the loop. All output is read before
  // pclose waits for the child.
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    run.out.append(buffer.data(), n);
  }
  const int raw = pclose(pipe);
  // pclose returns a wait status, so only a normal exit yields the code: a status holding exit
  // code 2 gives 2. Death by a signal becomes -1, the same as a failed start.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// An unopenable file gives an empty string, which the man page test reports as a missing page.
std::string ReadGzip(const std::string& path) {
  std::string text;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  std::array<char, 4096> buffer{};
  int n = 0;
  // gzread returns 0 at the end and -1 on error; both stop the loop, and what was read so far is
  // kept.
  while ((n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
    text.append(buffer.data(), n);
  gzclose(file);
  return text;
}

// The man page as plain words: font changes dropped, "\-" as "-".
std::string ManText(const std::string& page) {
  // Drops \fB, \fI, \fR and \fP, as well as \, and \/. "\fB\-\-help\fR" becomes "\-\-help", which
  // the next line turns into "--help".
  std::string text = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\[,/])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return text;
}

// Commands (the leading lower-case words of each line in "Commands:") and
// options (the first column of each line in "Options:") of a --help text.
std::set<std::string> NamedInHelp(const std::string& help) {
  std::set<std::string> names;
  std::istringstream lines(help);
  std::string line;
  std::string section;
  // A value after "=" made of lower-case letters and "|" stays part of the name, so
  // "--simulate=pro" is its own entry. A placeholder after a space, such as "N", is not matched.
  const std::regex option(R"(--?[A-Za-z][A-Za-z0-9-]*(=[a-z|]+)?)");
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ' ') {
      section = line;
      continue;
    }
    // Blank lines are skipped here without ending the section. Continuation lines, whose third
    // character is a space, name nothing new.
    if (line.size() < 3 || line[2] == ' ') continue;
    // Without a double space, find gives npos, and npos - 2 is still past the end. substr then
    // takes the rest of the line.
    const std::string column = line.substr(2, line.find("  ", 2) - 2);
    if (section == "Commands:") {
      std::istringstream words(column);
      std::string word;
      std::string path;
      // Collects words until the first one that is not lower-case: "sfw inspect FILE" gives "sfw
      // inspect".
      while (words >> word && std::regex_match(word, std::regex("[a-z][a-z0-9-]*"))) {
        path += (path.empty() ? "" : " ") + word;
      }
      names.insert(path);
    } else if (section == "Options:") {
      for (auto it = std::sregex_iterator(column.begin(), column.end(), option);
           it != std::sregex_iterator(); ++it) {
        names.insert(it->str());
      }
    }
  }
  return names;
}

struct Program {
  const char* name;
  const char* path;
};
// Each table-driven test below loops over both programs.
const Program kPrograms[] = {{"quorvel", QUORVEL_GUI}, {"quorvel-cli", QUORVEL_CLI}};

TEST(CommandLineTest, VersionIsTheProjectsAndTheSameForBothPrograms) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const ProgramRun run = RunProgram(p.path, "--version");
    EXPECT_EQ(run.status, 0);
    // The whole output must be exactly the name, a space, the version and one newline.
    EXPECT_EQ(run.out, std::string(p.name) + " " + QUORVEL_VERSION + "\n");
  }
}

TEST(CommandLineTest, HelpWorksWithoutADisplayAndNamesTheSameCommonOptions) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const ProgramRun run = RunProgram(p.path, "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, StartsWith(std::string("Usage: ") + p.name + " [OPTIONS]"));
    const std::set<std::string> named = NamedInHelp(run.out);
    for (const char* option : {"-h", "--help", "--version"}) EXPECT_TRUE(named.count(option)) << option;
  }
  // Only the GUI's help lists --simulate and its two values.
  const std::set<std::string> gui = NamedInHelp(RunProgram(QUORVEL_GUI, "--help").out);
  EXPECT_TRUE(gui.count("--simulate=standard"));
  EXPECT_TRUE(gui.count("--simulate=pro"));
}

// Both a missing value and an unknown value must exit with 2 and print the usage.
TEST(CommandLineTest, WrongGuiOptionsExitWith2AndShowTheUsage) {
  for (const char* args : {"--simulate", "--simulate=racer"}) {
    SCOPED_TRACE(args);
    const ProgramRun run = RunProgram(QUORVEL_GUI, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.out, HasSubstr("Usage: quorvel"));
  }
}

TEST(CommandLineTest, ManPagesNameEveryCommandAndOptionOfTheHelp) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string page = ReadGzip(std::string(QUORVEL_MAN_DIR) + "/" + p.name + ".1.gz");
    ASSERT_FALSE(page.empty()) << "no man page " << p.name << ".1.gz";
    const std::string text = ManText(page);
    // Index 7 is the character after "quorvel": '-' for "quorvel-cli", and the terminating NUL for
    // "quorvel". This chooses the .TH title.
    EXPECT_THAT(text, HasSubstr(std::string(".TH ") + (p.name[7] == '-' ? "QUORVEL-CLI" : "QUORVEL") +
                                " \"1\""));
    EXPECT_THAT(text, HasSubstr(QUORVEL_VERSION));
    EXPECT_THAT(text, HasSubstr(".SH FILES"));
    EXPECT_THAT(text, HasSubstr(".SH \"SEE ALSO\""));
    const std::set<std::string> named = NamedInHelp(RunProgram(p.path, "--help").out);
    // At least the three common options, so a help text parsed to nothing cannot pass the loop
    // below with nothing checked.
    EXPECT_GE(named.size(), 3u);
    // The page is compared after ManText, so "\-\-help" in the source matches "--help".
    for (const std::string& name : named) EXPECT_THAT(text, HasSubstr(name));
  }
}

// What quorvel-cli does, as the package description and the man page's NAME
// line (the whatis entry) put it: every command of its --help is there.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The paragraph of the package description that begins with "quorvel-cli",
// its lines joined.
std::string PackageDescriptionOfCli() {
  const std::string cmake = ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/packaging/CMakeLists.txt");
  std::smatch description;
  if (!std::regex_search(cmake, description,
                         std::regex(R"re(CPACK_DEBIAN_PACKAGE_DESCRIPTION "([^"]*)")re"))) {
    return {};
  }
  std::smatch paragraph;
  const std::string text = description[1].str();
  // The lazy match ends at the first blank line or at the end of the text. Group 2 leaves out the
  // newline that precedes the paragraph.
  if (!std::regex_search(text, paragraph, std::regex(R"re((^|\n)(quorvel-cli [\s\S]*?)(\n\n|$))re"))) {
    return {};
  }
  // A phrase wrapped over two lines, such as "one servo\nafter another", matches once the lines
  // are joined.
  return std::regex_replace(paragraph[2].str(), std::regex("\n"), " ");
}

std::string ManNameLine(const std::string& program) {
  const std::string text = ManText(ReadGzip(std::string(QUORVEL_MAN_DIR) + "/" + program + ".1.gz"));
  std::smatch name;
  // Takes the line right after ".SH NAME", or an empty string when the page or the heading is
  // missing.
  return std::regex_search(text, name, std::regex(R"(\.SH NAME\n([^\n]*))")) ? name[1].str() : "";
}

TEST(CommandLineTest, PackageDescriptionAndManPageNameSayWhatQuorvelCliDoes) {
  // Each command as the texts word it.
  const std::vector<std::pair<std::string, std::string>> wording = {
      {"list", R"(\blists? (the )?adapters)"},
      {"status", R"(\bstate\b)"},
      {"read", R"(\breads?\b)"},
      {"write", R"(\bwrites?\b)"},
      {"show", R"(\bshows?\b)"},
      {"diff", R"(\bdiff\b)"},
      {"set", R"(\bsets?\b)"},
      {"preset", R"(\bpresets\b)"},
      {"reset", R"(\breset\b)"},
      {"flash", R"(firmware upgrade|upgrades? (its|the servo's) firmware)"},
      {"journal", R"(\bjournal\b)"},
      {"leave-bootloader", R"(\bbootloader\b)"},
      {"code", R"(\bset-up codes?\b)"},
      {"sfw encrypt", R"(\bpacks?\b)"},
      {"sfw decrypt", R"(\bunpacks?\b)"},
      {"sfw inspect", R"(\bchecks?\b.*firmware files)"},
  };
  std::set<std::string> worded;
  for (const auto& [command, words] : wording) worded.insert(command);
  const std::set<std::string> named = NamedInHelp(RunProgram(QUORVEL_CLI, "--help").out);
  for (const std::string& command : named) {
    // Options are skipped. A command with no entry in wording fails here until its wording is
    // added.
    if (command[0] != '-') {
      EXPECT_TRUE(worded.count(command)) << "new command: " << command;
    }
  }

  const std::pair<const char*, std::string> texts[] = {
      {"package description", PackageDescriptionOfCli()},
      {"man page NAME", ManNameLine("quorvel-cli")},
  };
  for (const auto& [where, text] : texts) {
    SCOPED_TRACE(where);
    ASSERT_FALSE(text.empty());
    EXPECT_THAT(text, HasSubstr("one servo after another"));
    // Every command's pattern must appear in both texts; \b keeps "set" from matching inside
    // "reset".
    for (const auto& [command, words] : wording) {
      EXPECT_TRUE(std::regex_search(text, std::regex(words)))
          << command << " is missing from: " << text;
    }
  }
}

TEST(CommandLineTest, HelpParsingFindsCommandsAndOptionsColumns) {
  const std::string help =
      "Usage: x [OPTIONS]\n\nCommands:\n"
      "  sfw inspect FILE        describe the file\n"
      "  status                  show the state of the servo\n"
      "                          continued summary\n"
      "\nOptions:\n"
      "  --key-byte N            key byte, not-an-option here\n"
      "  -h, --help              show this help\n";
  // The continuation line and "FILE" add nothing. "N" and the "not-an-option" in the description
  // column are not taken.
  EXPECT_EQ(NamedInHelp(help),
            (std::set<std::string>{"sfw inspect", "status", "--key-byte", "-h", "--help"}));
}

}  // namespace
