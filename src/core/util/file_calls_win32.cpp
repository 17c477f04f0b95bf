/*
 * Implements the writer's file operations with Win32 calls, returning GetLastError values as
 * SysCode and 0 for success. Each code is taken directly after the failing call, because a later
 * call may change it. Durability comes from flushing the file before it is closed and from a
 * write-through rename.
 */
#include "core/util/file_calls.h"

#include <algorithm>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/util/win_text.h"

namespace kelvaro::core::util::file_calls {

namespace fs = std::filesystem;

std::string systemReason(SysCode code) { return systemErrorText(code); }

// Windows tells a missing file from a missing folder on the way to it; both count as missing here.
bool isMissing(SysCode code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
bool alreadyExists(SysCode code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

SysCode writeNewFile(const fs::path& path, std::string_view bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    SysCode code = 0;
    for (std::size_t done = 0; done < bytes.size() && code == 0;) {
        // WriteFile takes a 32-bit count, so large content goes out in pieces of at most 1 GiB:
        // 2.5 GiB takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            code = GetLastError();
        else
            done += written;
    }
    if (code == 0 && !FlushFileBuffers(file)) code = GetLastError();
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    // The delete must follow CloseHandle: the handle was opened without delete sharing and would
    // block it.
    if (code != 0) DeleteFileW(path.c_str());
    return code;
}

SysCode readWholeFile(const fs::path& path, std::string& out) {
    // Full sharing lets the read succeed while another program has the file open for writing,
    // provided that program shares reading.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    out.clear();
    SysCode code = 0;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            code = GetLastError();
            break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        out.append(buffer, got);
    }
    CloseHandle(file);
    return code;
}

// Another program (a virus scanner, an indexer) may hold the target open
// for a moment after it was written: retry for about a second before giving
// up. MoveFileExW rather than ReplaceFileW: when ReplaceFileW fails half-way
// it can leave the target removed.
SysCode replaceFile(const fs::path& from, const fs::path& to) {
    const ULONGLONG deadline = GetTickCount64() + 1000;
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        const SysCode code = GetLastError();
        // Access denied can also be a lasting lack of rights; such a failure is then reported only
        // after the full second.
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
        // The deadline is tested after an attempt, so at least one rename is tried.
        if (!held || GetTickCount64() >= deadline) return code;
        Sleep(50);
    }
}

SysCode removeFile(const fs::path& path) { return DeleteFileW(path.c_str()) ? 0 : GetLastError(); }

// MOVEFILE_WRITE_THROUGH has flushed the rename already.
void flushFolder(const fs::path&) {}

}  // namespace kelvaro::core::util::file_calls
