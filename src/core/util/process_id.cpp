/*
 * Wraps three system queries, this process's id, whether a given id is running and the machine's
 * name, once in Win32 calls and once in POSIX ones; no state is kept, so the order of calls does
 * not matter.
 */
#include "core/util/process_id.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/util/win_text.h"
#else
#include <cerrno>
#include <climits>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace kelvaro::core::util {

#ifdef _WIN32

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool processAlive(long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Being refused access proves that the process exists, so it counts as alive.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exitCode = 0;
    // A process that has ended can still be opened while another handle to it exists, so the exit
    // code decides.
    const bool alive = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

std::string machineName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? utf8FromWide(std::wstring_view(name, size)) : std::string();
}

#else

long currentProcessId() { return static_cast<long>(::getpid()); }

// A process of another user answers EPERM: it is alive all the same.
bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::string machineName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The zeroed array is one byte longer than the size passed, which keeps a cut name terminated.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

#endif

}  // namespace kelvaro::core::util
