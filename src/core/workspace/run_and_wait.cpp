#include "core/workspace/run_and_wait.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "core/workspace/messages.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "core/util/win_text.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kelvaro::core::workspace {

namespace {

Error unableToStart(const std::filesystem::path& program, const std::string& reason) {
    return Error{util::formatText(messages::kUnableToStart, {util::utf8FromPath(program), reason}), ErrorKind::Io};
}

// What the wait for a started program looks at between its polls.
struct WaitRules {
    std::chrono::steady_clock::time_point start;
    std::chrono::milliseconds timeout;
    const std::function<void()>& onPoll;
    StopRequest* stop;

    bool timeUp() const { return timeout != kNoTimeLimit && std::chrono::steady_clock::now() - start >= timeout; }
    bool stopRequested() const { return stop && stop->requested.load(); }
};

#ifdef _WIN32

// Quotes one argument the way the programs we start split their command
// line (the Delphi-style ParamStr rules our updater shares): blanks separate
// arguments, quotes group and are dropped, backslashes are ordinary. So an
// argument with a blank is enclosed in quotes and nothing is doubled; a
// trailing backslash (the bin folder "...\bin\") stays as it is. An
// argument holding a quote cannot be passed under these rules.
bool appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (arg.find(L'"') != std::wstring::npos) return false;
    if (!arg.empty() && arg.find_first_of(L" \t") == std::wstring::npos) {
        line += arg;
        return true;
    }
    line += L'"';
    line += arg;
    line += L'"';
    return true;
}

// The system's reason in UTF-8 (the wide text converted, never the ANSI one).
std::string lastErrorText() { return util::systemErrorText(GetLastError()); }

// Starts the program; the handle of its process is the caller's to close.
Result<HANDLE> startProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            bool hidden) {
    const std::wstring application = program.wstring();
    std::wstring commandLine;
    bool quotable = appendQuoted(commandLine, application);
    for (const auto& arg : arguments) {
        commandLine += L' ';
        quotable = appendQuoted(commandLine, util::wideFromUtf8(arg)) && quotable;
    }
    if (!quotable) return std::unexpected(unableToStart(program, "an argument holds a quote"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return std::unexpected(unableToStart(program, lastErrorText()));
    CloseHandle(info.hThread);
    return info.hProcess;
}

int processExitCode(HANDLE process) {
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

RunOutcome waitForProcess(HANDLE process, const WaitRules& rules, int* exitCode) {
    for (;;) {
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            if (exitCode) *exitCode = processExitCode(process);
            return RunOutcome::Ended;
        }
        if (rules.stopRequested()) {
            // Windows has no polite request to a program without a window of
            // ours: it is terminated, and we wait for its end.
            TerminateProcess(process, 1);
            WaitForSingleObject(process, INFINITE);
            if (exitCode) *exitCode = processExitCode(process);
            return RunOutcome::Stopped;
        }
        if (rules.timeUp()) return RunOutcome::TimedOut;
        if (rules.onPoll) rules.onPoll();
        Sleep(static_cast<DWORD>(kRunAndWaitPoll.count()));
    }
}

#else

// Asks the child to end (SIGTERM), kills it when it is still running after
// grace, and reaps it. Only the child itself is signalled: it is ours and not
// yet reaped, so its process id cannot belong to anyone else. Returns its
// exit code, -1 when a signal ended it.
int endChild(pid_t pid, std::chrono::milliseconds grace) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(kRunAndWaitPoll);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program as a child of ours.
Result<pid_t> spawnProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn (not posix_spawnp): the path is taken as it stands, never
    // looked up in PATH. glibc reports a failed exec as the spawn's error.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return std::unexpected(unableToStart(program, std::strerror(rc)));
    return pid;
}

RunOutcome waitForChild(pid_t pid, const WaitRules& rules, int* exitCode) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            if (exitCode) *exitCode = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return RunOutcome::Ended;
        }
        if (rules.stopRequested()) {
            const int code = endChild(pid, rules.stop->grace);
            if (exitCode) *exitCode = code;
            return RunOutcome::Stopped;
        }
        if (rules.timeUp()) return RunOutcome::TimedOut;
        if (rules.onPoll) rules.onPoll();
        std::this_thread::sleep_for(kRunAndWaitPoll);
    }
}

// A program still running after the wait: reaped when it ends, so it leaves
// no zombie.
void reapWhenEnded(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

#endif

}  // namespace

Result<RunOutcome> RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              bool hidden, std::chrono::milliseconds timeout, const std::function<void()>& onPoll,
                              int* exitCode, StopRequest* stop) {
    const WaitRules rules{std::chrono::steady_clock::now(), timeout, onPoll, stop};
#ifdef _WIN32
    auto process = startProcess(program, arguments, hidden);
    if (!process) return std::unexpected(process.error());
    const RunOutcome outcome = waitForProcess(*process, rules, exitCode);
    CloseHandle(*process);  // the program goes on running on its own
    return outcome;
#else
    (void)hidden;  // no windows to hide here
    auto pid = spawnProgram(program, arguments);
    if (!pid) return std::unexpected(pid.error());
    const RunOutcome outcome = waitForChild(*pid, rules, exitCode);
    if (outcome == RunOutcome::TimedOut) reapWhenEnded(*pid);
    return outcome;
#endif
}

}  // namespace kelvaro::core::workspace
