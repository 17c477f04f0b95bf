#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/util/path_text.h"
#include "core/util/process_id.h"
#include "core/workspace/instance_lock.h"
#include "core/workspace/run_and_wait.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using kelvaro::core::workspace::InstanceLock;
using kelvaro::core::workspace::RunAndWait;

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Runs the lock holder on `data` and returns its report ("held 1234").
// `whileItRuns`, when given, is called with the report once the holder has
// made it, before the holder is let go; a crashing holder ends by itself.
std::string runHolder(const fs::path& data, bool crash,
                      const std::function<void(const std::string&)>& whileItRuns = {}) {
    TempFolder scratch;
    const fs::path status = scratch.path() / "status";
    const fs::path go = scratch.path() / "go";
    bool seen = false;
    using kelvaro::core::util::utf8FromPath;
    std::vector<std::string> args{utf8FromPath(data), utf8FromPath(status), utf8FromPath(go)};
    if (crash) args.emplace_back("--crash");
    const auto ran = RunAndWait(KELVARO_LOCK_HOLDER, args, true, std::chrono::seconds(60), [&] {
        if (seen || !fs::exists(status)) return;
        seen = true;
        if (whileItRuns) whileItRuns(firstLine(status));
        std::ofstream{go};
    });
    EXPECT_TRUE(ran.has_value());
    EXPECT_TRUE(seen || crash);
    return firstLine(status);
}

long pidIn(const std::string& report) { return std::stol(report.substr(report.find(' ') + 1)); }

}  // namespace

// Two configurators on one data folder: the second learns who holds the
// lock; once the first has ended, the lock is free again.
TEST(InstanceLock, SecondProcessIsToldWhoHoldsTheFolder) {
    TempFolder data;
    runHolder(data.path(), false, [&](const std::string& report) {
        ASSERT_EQ(report.rfind("held ", 0), 0u) << report;
        const InstanceLock second = InstanceLock::acquire(data.path());
        EXPECT_FALSE(second.held());
        ASSERT_TRUE(second.holder().has_value());
        EXPECT_EQ(second.holder()->pid, pidIn(report));
        EXPECT_EQ(second.holder()->machine, kelvaro::core::util::machineName());
    });
    EXPECT_FALSE(fs::exists(data.path() / InstanceLock::kFileName)) << "the first one's lock outlived it";

    const InstanceLock again = InstanceLock::acquire(data.path());
    EXPECT_TRUE(again.held());
    EXPECT_FALSE(again.holder().has_value());
    EXPECT_FALSE(again.staleTakenOver().has_value());
}

// A configurator that ended without releasing (a crash) leaves a stale lock,
// which the next one takes over; its own lock goes when it ends.
TEST(InstanceLock, StaleLockOfAnEndedProcessIsTakenOver) {
    TempFolder data;
    const long crashed = pidIn(runHolder(data.path(), true));
    ASSERT_TRUE(fs::exists(data.path() / InstanceLock::kFileName));
    {
        const InstanceLock next = InstanceLock::acquire(data.path());
        EXPECT_TRUE(next.held());
        EXPECT_FALSE(next.holder().has_value());
        ASSERT_TRUE(next.staleTakenOver().has_value());
        EXPECT_EQ(next.staleTakenOver()->pid, crashed);
    }
    EXPECT_FALSE(fs::exists(data.path() / InstanceLock::kFileName));
}

// A lock that names no process (cut short, or written by hand) is taken
// over; a lock of another machine is never judged from here.
TEST(InstanceLock, LocksThatCannotBeJudgedHere) {
    TempFolder data;
    const fs::path file = data.path() / InstanceLock::kFileName;
    std::ofstream(file) << "";
    EXPECT_TRUE(InstanceLock::acquire(data.path()).held());

    std::ofstream(file) << "1 some-other-machine\n";
    const InstanceLock lock = InstanceLock::acquire(data.path());
    EXPECT_FALSE(lock.held());
    ASSERT_TRUE(lock.holder().has_value());
    EXPECT_EQ(lock.holder()->machine, "some-other-machine");
}
