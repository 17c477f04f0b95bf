/*
 * Implements the writer's file operations with POSIX calls, returning errno values as SysCode and
 * 0 for success. Writing and reading loop until all bytes are handled, since one call may move
 * fewer than asked and a signal may interrupt it.
 */
#include "core/util/file_calls.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kelvaro::core::util::file_calls {

namespace fs = std::filesystem;

namespace {

// To be called straight after the failed call, before another one can overwrite errno.
SysCode lastError() { return static_cast<SysCode>(errno); }

}  // namespace

std::string systemReason(SysCode code) { return std::generic_category().message(static_cast<int>(code)); }

bool isMissing(SysCode code) { return code == ENOENT; }
bool alreadyExists(SysCode code) { return code == EEXIST; }

SysCode writeNewFile(const fs::path& path, std::string_view bytes) {
    // O_EXCL makes the open fail with EEXIST when the path exists. That returns before the unlink
    // below, so a file created by someone else is not removed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return lastError();
    SysCode code = 0;
    for (std::size_t done = 0; done < bytes.size() && code == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            code = lastError();
        else if (n == 0)
            code = EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    if (code == 0 && ::fsync(fd) != 0) code = lastError();
    // The descriptor is closed on failure too, but the first error is the one reported.
    if (::close(fd) != 0 && code == 0) code = lastError();
    if (code != 0) ::unlink(path.c_str());
    return code;
}

SysCode readWholeFile(const fs::path& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    // out keeps its old content when the open fails; after a failed read it holds the bytes got so
    // far.
    out.clear();
    SysCode code = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) code = lastError();
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return code;
}

SysCode replaceFile(const fs::path& from, const fs::path& to) {
    // rename works within one file system, so both paths must lie on the same one.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
}

SysCode removeFile(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : lastError(); }

// Some file systems cannot flush a folder; the rename has happened all the
// same.
void flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kelvaro::core::util::file_calls
