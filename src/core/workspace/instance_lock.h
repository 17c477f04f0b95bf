#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvaro::core::workspace {

// The configurator that holds a data folder's lock: its process id and the
// machine it runs on (a data folder on a shared drive is seen by several).
struct LockHolder {
    long pid = 0;
    std::string machine;
};

// One configurator per data folder: the first to start writes its process
// id and machine name into "Kelvaro_ConcentratorMBus.lock" in the data
// folder and removes the file when it ends. A later one finds the file and
// learns who holds it; it may go on without the lock. A lock whose process
// has ended on this machine (a crash, a power cut) is stale and taken over.
class InstanceLock {
public:
    static constexpr const char* kFileName = "Kelvaro_ConcentratorMBus.lock";

    // Takes the lock of dataFolder, or tells who holds it. A folder where no
    // lock file can be written (read-only) gives neither.
    static InstanceLock acquire(const std::filesystem::path& dataFolder);

    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Releases the lock when this process holds it.
    ~InstanceLock();

    // This process holds the lock.
    bool held() const { return held_; }
    // Another running configurator holds it.
    const std::optional<LockHolder>& holder() const { return holder_; }
    // The lock of an ended process was found and taken over.
    const std::optional<LockHolder>& staleTakenOver() const { return stale_; }
    const std::filesystem::path& file() const { return file_; }

    // Removes the lock file when it still names this process.
    void release();

private:
    std::filesystem::path file_;
    bool held_ = false;
    std::optional<LockHolder> holder_;
    std::optional<LockHolder> stale_;
};

}  // namespace kelvaro::core::workspace
