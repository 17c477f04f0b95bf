// A second configurator, as far as the data folder's lock goes: takes the
// lock of DATA_FOLDER, writes "held PID" or "other PID" into STATUS, waits
// until the file GO exists (at most a minute) and ends, releasing the lock.
// With --crash it ends right after writing STATUS, leaving its lock behind.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/util/path_text.h"
#include "core/util/process_id.h"
#include "core/workspace/instance_lock.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    namespace fs = std::filesystem;
    auto lock = kelvaro::core::workspace::InstanceLock::acquire(kelvaro::core::util::pathFromUtf8(argv[1]));
    {
        std::ofstream status(kelvaro::core::util::pathFromUtf8(argv[2]) += ".part");
        status << (lock.held() ? "held " : "other ") << kelvaro::core::util::currentProcessId() << '\n';
    }
    fs::rename(kelvaro::core::util::pathFromUtf8(argv[2]) += ".part", kelvaro::core::util::pathFromUtf8(argv[2]));
    if (argc > 4 && std::string(argv[4]) == "--crash") std::_Exit(0);
    for (int i = 0; i < 6000 && !fs::exists(kelvaro::core::util::pathFromUtf8(argv[3])); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
