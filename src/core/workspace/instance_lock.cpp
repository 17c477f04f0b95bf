#include "core/workspace/instance_lock.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/util/atomic_file.h"
#include "core/util/process_id.h"

namespace kelvaro::core::workspace {

namespace fs = std::filesystem;

namespace {

std::string lockText(long pid, const std::string& machine) { return std::to_string(pid) + ' ' + machine + '\n'; }

// "<pid> <machine>"; nothing when the file is missing or holds no id.
std::optional<LockHolder> readLock(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    LockHolder holder;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), holder.pid);
    if (ec != std::errc() || holder.pid <= 0) return std::nullopt;
    holder.machine = line.substr(static_cast<std::size_t>(end - line.data()));
    while (!holder.machine.empty() && (holder.machine.front() == ' ')) holder.machine.erase(0, 1);
    while (!holder.machine.empty() && (holder.machine.back() == '\r' || holder.machine.back() == ' '))
        holder.machine.pop_back();
    return holder;
}

// Puts `text` in place as `file` only when no such file exists, whole or not
// at all: another starting configurator never reads a half-written lock.
bool createWhole(const fs::path& file, const std::string& text) {
    fs::path temporary = file;
    temporary += ".tmp" + std::to_string(util::currentProcessId());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
#ifdef _WIN32
    const bool created = MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
#else
    // link() fails when the name is taken; a file system without hard links
    // (FAT) gets an exclusive create instead.
    bool created = ::link(temporary.c_str(), file.c_str()) == 0;
    if (!created && errno != EEXIST) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
    }
#endif
    std::error_code ec;
    fs::remove(temporary, ec);
    return created;
}

bool namesThisProcess(const std::optional<LockHolder>& holder) {
    return holder && holder->pid == util::currentProcessId() && holder->machine == util::machineName();
}

}  // namespace

InstanceLock InstanceLock::acquire(const fs::path& dataFolder) {
    InstanceLock lock;
    lock.file_ = dataFolder / kFileName;
    const std::string machine = util::machineName();
    const std::string mine = lockText(util::currentProcessId(), machine);
    // A few rounds: the holder may end, or another configurator may take a
    // stale lock over, between two looks.
    for (int round = 0; round < 3; ++round) {
        if (createWhole(lock.file_, mine)) {
            lock.held_ = true;
            return lock;
        }
        const auto found = readLock(lock.file_);
        if (namesThisProcess(found)) {
            lock.held_ = true;
            return lock;
        }
        std::error_code ec;
        if (!found && !fs::exists(lock.file_, ec)) continue;  // removed meanwhile: try again
        const bool ended = found && found->machine == machine && !util::processAlive(found->pid);
        if (found && !ended) {
            lock.holder_ = found;
            return lock;
        }
        // The lock of an ended process, or one that names no process: take
        // it over, and look again in case another configurator did the same.
        if (!util::writeFileAtomic(lock.file_, mine)) return lock;
        if (namesThisProcess(readLock(lock.file_))) {
            lock.held_ = true;
            lock.stale_ = found;
            return lock;
        }
    }
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : file_(std::move(other.file_)),
      held_(std::exchange(other.held_, false)),
      holder_(std::move(other.holder_)),
      stale_(std::move(other.stale_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        held_ = std::exchange(other.held_, false);
        holder_ = std::move(other.holder_);
        stale_ = std::move(other.stale_);
    }
    return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
    if (!held_) return;
    held_ = false;
    if (!namesThisProcess(readLock(file_))) return;
    std::error_code ec;
    fs::remove(file_, ec);
}

}  // namespace kelvaro::core::workspace
