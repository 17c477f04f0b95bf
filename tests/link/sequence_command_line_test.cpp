/*
 * Covers the updater's command line from raw text to chosen mode. splitWindowsCommandLine cuts one
 * line of text into arguments, parseUpdaterCommandLine reads those by position into options, and
 * updaterMode derives the mode from the result. The splitter keeps the program name as its first
 * element, whereas the parser expects the port there, so the name has to be dropped in between. On
 * Windows a last test starts a real process to show that what RunAndWait writes is what the
 * splitter reads back.
 */
#include <gtest/gtest.h>

#include "link/update/command_line.h"

#ifdef _WIN32
#include <cstdlib>

#include "core/util/file_read.h"
#include "core/util/path_text.h"
#include "core/workspace/run_and_wait.h"
#include "core/workspace/temp_folder.h"
#endif

namespace kelvaro::link {
namespace {

using Args = std::vector<std::string>;

// One command line with the outcome expected of it. The rows fill the fields by position, so a new
// field or another order means changing each row. The four transfer flags follow the order of
// their words on the command line: firmware write and read, then project write and read.
struct ParseCase {
    // Becomes part of the generated test's name, so it must be unique and free of blanks and
    // punctuation.
    const char* name;
    Args args;
    UpdaterMode mode;
    bool fw, fr, pw, pr, noWindow;
};

class CommandLineTest : public testing::TestWithParam<ParseCase> {};

// The flags are compared after parsing has cleared what cannot run: a read stays set only together
// with its own write, so NO FR PW NO leaves just the project write.
TEST_P(CommandLineTest, ReadsOptionsAndMode) {
    const ParseCase& c = GetParam();
    const UpdaterCommandLine line = parseUpdaterCommandLine(c.args);
    EXPECT_EQ(updaterMode(line), c.mode);
    EXPECT_EQ(line.WriteFirmware, c.fw);
    EXPECT_EQ(line.ReadFirmware, c.fr);
    EXPECT_EQ(line.WriteProject, c.pw);
    EXPECT_EQ(line.ReadProject, c.pr);
    EXPECT_EQ(line.NoWindow, c.noWindow);
}

// Words count only in their own place: with PW and FW swapped neither write is set, and the FR
// between them falls away too. The --no-window option is taken out wherever it stands and does not
// shift the others. No arguments at all means Maintenance, but --no-window alone already means
// NoUpdate.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        ParseCase{"Empty", {}, UpdaterMode::Maintenance, false, false, false, false, false},
        ParseCase{"AllFour", {"/dev/ttyUSB0", "FW", "FR", "PW", "PR", "f.sim", "bin/"},
                  UpdaterMode::Automatic, true, true, true, true, false},
        ParseCase{"LowerCase", {"p", "fw", "fr", "pw", "Pr", "f", "b/"},
                  UpdaterMode::Automatic, true, true, true, true, false},
        ParseCase{"FirmwareOnly", {"p", "FW", "NO", "NO", "NO", "f", "b/"},
                  UpdaterMode::Automatic, true, false, false, false, false},
        ParseCase{"ReadsClearedWithoutWrites", {"p", "NO", "FR", "PW", "NO", "f", "b/"},
                  UpdaterMode::Automatic, false, false, true, false, false},
        ParseCase{"ProjectReadWithoutWrite", {"p", "FW", "NO", "NO", "PR", "f", "b/"},
                  UpdaterMode::Automatic, true, false, false, false, false},
        ParseCase{"NothingToWrite", {"p", "NO", "FR", "NO", "PR", "f", "b/"},
                  UpdaterMode::NoUpdate, false, false, false, false, false},
        ParseCase{"TokensInWrongPlaces", {"p", "PW", "FR", "FW", "NO"},
                  UpdaterMode::NoUpdate, false, false, false, false, false},
        ParseCase{"PortOnly", {"p"}, UpdaterMode::NoUpdate, false, false, false, false, false},
        ParseCase{"NoWindowFirst", {"--no-window", "p", "FW", "NO", "PW", "NO", "f", "b/"},
                  UpdaterMode::Automatic, true, false, true, false, true},
        ParseCase{"NoWindowInside", {"p", "FW", "--no-window", "FR", "NO", "NO", "f", "b/"},
                  UpdaterMode::Automatic, true, true, false, false, true},
        ParseCase{"NoWindowAlone", {"--no-window"}, UpdaterMode::NoUpdate, false, false, false,
                  false, true}),
    [](const testing::TestParamInfo<ParseCase>& c) { return std::string(c.param.name); });

TEST(CommandLine, TakesPathsAsGivenAndEndsTheBinFolderWithASeparator) {
    UpdaterCommandLine line =
        parseUpdaterCommandLine({"/dev/ttyUSB0", "FW", "NO", "PW", "NO", "/m/sim48213.sim", "/p/bin/"});
    EXPECT_EQ(line.ArgumentCount, 7);
    EXPECT_EQ(line.PortArgument, "/dev/ttyUSB0");
    EXPECT_EQ(line.FirmwareFile, "/m/sim48213.sim");
    EXPECT_EQ(line.BinFolder, "/p/bin/");

    line = parseUpdaterCommandLine({"\\\\.\\COM3", "FW", "NO", "PW", "NO", "f", "C:\\p\\bin\\"});
    EXPECT_EQ(line.PortArgument, "\\\\.\\COM3");
    EXPECT_EQ(line.BinFolder, "C:\\p\\bin\\");

    // Six characters become seven. The prefix and the length are checked rather than the whole
    // text, so the test does not fix which separator is appended.
    line = parseUpdaterCommandLine({"p", "FW", "NO", "PW", "NO", "f", "/p/bin"});
    EXPECT_EQ(line.BinFolder.substr(0, 6), "/p/bin");
    EXPECT_EQ(line.BinFolder.size(), 7u);

    // A caller quoting by the system's rules doubles the last backslash; a
    // root folder keeps its one separator.
    for (const auto& [given, kept] : {std::pair{"C:\\p\\bin\\\\", "C:\\p\\bin\\"},
                                      std::pair{"/p/bin//", "/p/bin/"}, std::pair{"C:\\", "C:\\"},
                                      std::pair{"/", "/"}}) {
        EXPECT_EQ(parseUpdaterCommandLine({"p", "FW", "NO", "PW", "NO", "f", given}).BinFolder, kept) << given;
    }

    // A short line is still parsed: the count tells how many arguments came, and the paths not
    // given stay empty.
    line = parseUpdaterCommandLine({"p", "FW"});
    EXPECT_EQ(line.ArgumentCount, 2);
    EXPECT_EQ(line.FirmwareFile, "");
    EXPECT_EQ(line.BinFolder, "");
}

// A backslash never escapes a quote here, unlike under the usual Windows rules, where the \" that
// closes a quoted folder would become a literal quote and the argument would run on.
TEST(WindowsCommandLine, SplitsAtBlanksAndDropsQuotes) {
    const struct {
        const char* line;
        Args expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead   trail  ", {"lead", "trail"}},
        // The front-end's own form: quoted paths, the folder with its
        // trailing backslash kept.
        {R"(Ser.exe \\.\COM3 FW FR PW PR "C:\Program Files\K\MASTER\sim48213.sim" "C:\Program Files\K\PROJECTS\a b\bin\")",
         {"Ser.exe", R"(\\.\COM3)", "FW", "FR", "PW", "PR", R"(C:\Program Files\K\MASTER\sim48213.sim)",
          R"(C:\Program Files\K\PROJECTS\a b\bin\)"}},
        // Quotes inside an argument group too and vanish.
        {R"(ab"c d"e f)", {"abc de", "f"}},
        // An unclosed quote runs to the end.
        {R"(a "b c)", {"a", "b c"}},
        // A lone empty pair is no argument; an empty pair inside one is nothing.
        {R"(a "" b)", {"a", "b"}},
        {R"(a x""y)", {"a", "xy"}},
        // Control characters separate like blanks.
        {"a\r\nb", {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitWindowsCommandLine(c.line), c.expected) << c.line;
    }
}

#ifdef _WIN32
// What the configurator's RunAndWait puts on a command line, the updater
// splits back into the same arguments: blanks, letters outside ASCII and the
// bin folder's trailing backslash included.
TEST(CommandLineRoundTrip, ArgumentsStartedByRunAndWaitSplitBackUnchanged) {
    namespace fs = std::filesystem;
    TempFolder dir;
    const fs::path out = dir.path() / "line.txt";
    // The program's own path has a blank and a letter outside ASCII, so the first element of the
    // line is put to the test as well.
    const fs::path program = dir.path() / core::util::pathFromUtf8("Prog Zürich") / "echo.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::path(KELVARO_BIN_DIR) / "kelvaro_args_echo.exe", program);
    // Tells the echo program where to write the line it received. It has to be set before the
    // start, because a child process gets its environment when it is created; the wide call keeps
    // the path independent of the code page.
    _wputenv_s(L"KELVARO_ARGS_ECHO_OUT", out.wstring().c_str());
    const std::vector<Args> cases = {
        {R"(\\.\COM10)", "FW", "FR", "PW", "PR", R"(C:\Users\Jürgen Łódź\MASTER\sim48213.sim)",
         R"(C:\Users\Jürgen Łódź\PROJECTS\Zürich\bin\)"},
        {"COM3", "NO", "NO", "PW", "NO", R"(C:\K\MASTER\sim48213.sim)", R"(C:\K\PROJECTS\a\bin\)"},
    };
    for (const Args& args : cases) {
        auto run = core::workspace::RunAndWait(program, args);
        ASSERT_TRUE(run) << run.error().message;
        // Read only after RunAndWait has returned, when the echo program has written its line.
        const auto line = core::util::readFile(out);
        ASSERT_TRUE(line);
        Args split = splitWindowsCommandLine(*line);
        // Stops here if nothing was split, since front() and erase() below need at least one
        // element.
        ASSERT_FALSE(split.empty());
        EXPECT_EQ(split.front(), core::util::utf8FromPath(program));
        // The program name was checked above and is not part of args, so it goes before the
        // comparison.
        split.erase(split.begin());
        EXPECT_EQ(split, args) << *line;
    }
}
#endif

}  // namespace
}  // namespace kelvaro::link
