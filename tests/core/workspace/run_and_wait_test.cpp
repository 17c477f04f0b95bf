#include "core/workspace/run_and_wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <utility>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include "core/util/path_text.h"
#include "core/util/win_text.h"
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "core/util/file_read.h"
#include "temp_folder.h"

namespace kelvaro::core::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (bounded) until cond holds; a generous bound keeps slow machines green.
template <typename Cond>
bool eventually(Cond cond) {
    for (int i = 0; i < 1000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return cond();
}

#ifndef _WIN32
// Our child processes that have ended but were not reaped.
int zombieChildren() {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z')
            ++count;
    }
    closedir(proc);
    return count;
}

TEST(RunAndWait, WaitsForTheProgramToEnd) {
    int polls = 0;
    auto r = RunAndWait("/bin/sh", {"-c", "sleep 0.1"}, false, kRunAndWaitTimeout, [&] { ++polls; });
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, RunOutcome::Ended);
    EXPECT_GT(polls, 0);  // the caller's window could repaint meanwhile
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(RunAndWait, ExitCodeIsNotLookedAt) {
    auto r = RunAndWait("/bin/false", {});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, RunOutcome::Ended);
}

// A caller that asks gets the exit code; without a time limit the wait
// lasts until the program ends.
TEST(RunAndWait, ReportsTheExitCodeWhenAsked) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"-c", "exit 0"}, 0}, {{"-c", "exit 3"}, 3}, {{"-c", "sleep 0.3; exit 1"}, 1}, {{"-c", "kill -9 $$"}, -1}};
    for (const auto& [args, expected] : cases) {
        int code = 99;
        auto r = RunAndWait("/bin/sh", args, false, kNoTimeLimit, {}, &code);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, RunOutcome::Ended);
        EXPECT_EQ(code, expected) << args[1];
    }
}

// Each argument reaches the program as it stands: no shell splits, expands
// or interprets it.
TEST(RunAndWait, ArgumentsTravelAsAList) {
    TempFolder dir;
    const auto out = dir.path() / "args.txt";
    const std::vector<std::string> args = {"-c",  "printf '%s|' \"$@\" > \"$0\"", out.string(), "a b", "$HOME",
                                           "*",   "x;touch injected",           "\"q\"",        ""};
    auto r = RunAndWait("/bin/sh", args);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(util::readFile(out).value_or("<none>"), "a b|$HOME|*|x;touch injected|\"q\"||");
    EXPECT_FALSE(fs::exists(dir.path() / "injected"));
    EXPECT_FALSE(fs::exists("injected"));
}

TEST(RunAndWait, ProgramThatCannotStartIsAnError) {
    TempFolder dir;
    for (const auto& program : {dir.path() / "no-such-program", dir.path()}) {
        auto r = RunAndWait(program, {"x"});
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(program.string()), std::string::npos) << r.error().message;
    }
    // The path is taken as it stands: no search along PATH.
    EXPECT_FALSE(RunAndWait("true", {}));
}

TEST(RunAndWait, TimeOutLeavesTheProgramRunningAndReapsItLater) {
    TempFolder dir;
    const auto marker = dir.path() / "done";
    auto r = RunAndWait("/bin/sh", {"-c", "sleep 0.5; : > \"$0\"", marker.string()}, false, 20ms);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, RunOutcome::TimedOut);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(eventually([&] { return fs::exists(marker); }));  // it went on running
    EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

// Stop ends the program: one that ends when asked gives its own exit code,
// one that ignores the request is killed after the grace time; a stop
// requested before the program runs ends it as soon as it has started.
TEST(RunAndWait, StopEndsTheProgram) {
    struct Case {
        const char* what;
        const char* script;  // $0: a file the script creates once it is ready
        bool stopFirst;
        std::chrono::milliseconds grace;  // long where the program is not meant to need it
        int exitCode;
    };
    const Case cases[] = {
        {"ends when asked", "trap 'exit 7' TERM; : > \"$0\"; while :; do sleep 0.02; done", false, 20s, 7},
        {"ignores the request", "trap '' TERM; : > \"$0\"; while :; do sleep 0.02; done", false, 100ms, -1},
        {"stopped before it ran", "sleep 30", true, 20s, -1},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto ready = dir.path() / "ready";
        StopRequest stop;
        stop.grace = c.grace;
        stop.requested = c.stopFirst;
        std::thread asker([&] {
            if (!c.stopFirst && eventually([&] { return fs::exists(ready); })) stop.requested = true;
        });
        int code = 99;
        auto r = RunAndWait("/bin/sh", {"-c", c.script, ready.string()}, false, kNoTimeLimit, {}, &code, &stop);
        asker.join();
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, RunOutcome::Stopped) << c.what;
        EXPECT_EQ(code, c.exitCode) << c.what;
        EXPECT_EQ(zombieChildren(), 0) << c.what;
    }
}

#else

// The helper that writes the command line it got into
// KELVARO_ARGS_ECHO_OUT, copied to `program`.
fs::path argsEchoAt(const fs::path& program, const fs::path& out) {
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::path(KELVARO_BIN_DIR) / "kelvaro_args_echo.exe", program);
    _wputenv_s(L"KELVARO_ARGS_ECHO_OUT", out.wstring().c_str());
    return program;
}

// Windows reads a narrow path in the ANSI code page: the program's path
// must reach CreateProcessW whole, letters outside ASCII and blanks too.
TEST(RunAndWait, StartsAProgramWhosePathHoldsNonAsciiLettersAndBlanks) {
    TempFolder dir;
    const auto out = dir.path() / "line.txt";
    const auto program = argsEchoAt(dir.path() / util::pathFromUtf8("Zürich Łódź") / util::pathFromUtf8("echo ä.exe"),
                                    out);
    auto r = RunAndWait(program, {"COM5", "Jürgen"});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, RunOutcome::Ended);
    EXPECT_EQ(util::readFile(out).value_or("<none>"),
              "\"" + util::utf8FromPath(program) + "\" COM5 Jürgen");
}

TEST(RunAndWait, ProgramThatCannotStartIsAnErrorWithTheSystemsReason) {
    TempFolder dir;
    const auto program = dir.path() / util::pathFromUtf8("Łódź.exe");
    auto r = RunAndWait(program, {});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(util::utf8FromPath(program)), std::string::npos) << r.error().message;
    EXPECT_TRUE(r.error().message.ends_with(util::systemErrorText(ERROR_FILE_NOT_FOUND))) << r.error().message;
}

#endif

}  // namespace
}  // namespace kelvaro::core::workspace
