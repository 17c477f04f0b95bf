// `kelvaro build` ended or failed at the system calls that write the images:
// the images are always the whole earlier pair or the whole new pair, and
// the next build leaves no temporary behind. Faults are injected with
// strace; where strace cannot trace (no ptrace in a container) the tests say
// so and skip. The same guarantees are checked without strace, step by step
// of the write, in the atomic file tests of core/util.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/images/image_builder.h"
#include "core/util/atomic_file.h"
#include "image_test_support.h"

using kelvaro::test::TempDir;
namespace fs = std::filesystem;
namespace img = kelvaro::core::images;

namespace {

std::string readAll(const fs::path& p) {
    if (fs::is_directory(p)) return "<folder>";
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int exitCodeOf(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string kelvaroBuild(const fs::path& project) { return "'" KELVARO_BIN_DIR "/kelvaro' build " + quoted(project); }

bool straceCanInject() {
    return exitCodeOf("strace -f -qq -o /dev/null -e inject=getpid:error=ENOSYS /bin/true >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_STRACE()                                                                        \
    if (!straceCanInject())                                                                          \
    GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace is not allowed); the "      \
                    "step-by-step variant in test_core_util covers the write without it"

struct Pair {
    std::string bank;
    std::string bank1K;
    bool operator==(const Pair&) const = default;
};

// A small-device project whose bin folder holds the pair of a large-device
// build: every file of the pair changes with the next build.
struct Project {
    TempDir dir;
    Pair earlier;
    Pair fresh;

    Project() {
        const fs::path data = fs::path(KELVARO_TEST_DATA_DIR) / "images";
        auto large = img::buildImages(data / "project-large");
        auto small = img::buildImages(data / "project-small");
        EXPECT_TRUE(large && small);
        earlier = {large->bank, large->bank1K};
        fresh = {small->bank, small->bank1K};
        fs::copy(data / "project-small", dir.path(), fs::copy_options::recursive);
        fs::create_directory(bin());
        reset();
    }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path journal() const { return bin() / "bank.bin.journal"; }
    Pair pair() const { return {readAll(bin() / "bank.bin"), readAll(bin() / "bank1_K.bin")}; }
    void reset() const {
        fs::remove_all(bin());
        fs::create_directory(bin());
        writeAll(bin() / "bank.bin", earlier.bank);
        writeAll(bin() / "bank1_K.bin", earlier.bank1K);
    }
    std::set<std::string> binNames() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(bin())) names.insert(e.path().filename().string());
        return names;
    }
};

const std::set<std::string> kPairNames = {"bank.bin", "bank1_K.bin"};

struct KillPoint {
    std::string syscall;
    int nth;
};

// The calls of a traced build that may change the bin folder, counted per
// system call from the first call that names the project onwards.
std::vector<KillPoint> killPoints(const fs::path& trace, const std::string& projectPath) {
    static const std::set<std::string> kWatched = {"openat", "write", "fsync", "close",
                                                   "rename", "renameat", "renameat2", "unlink", "unlinkat"};
    std::map<std::string, int> seen;
    std::vector<KillPoint> points;
    bool started = false;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::size_t name = line.find_first_not_of("0123456789 ");
        const std::size_t paren = line.find('(', name);
        if (name == std::string::npos || paren == std::string::npos) continue;
        const std::string call = line.substr(name, paren - name);
        const int nth = ++seen[call];
        started = started || line.find(projectPath) != std::string::npos;
        if (started && kWatched.contains(call)) points.push_back({call, nth});
    }
    return points;
}

}  // namespace

// Killed at every call that touches the images, the build leaves the earlier
// pair or the new one once its journal is carried out (and without a journal
// the files are a whole pair already); the next build completes the new pair
// and leaves nothing else in the folder.
TEST(InterruptedBuild, KilledAtAnyWriteCallLeavesAWholePair) {
    SKIP_WITHOUT_STRACE();
    Project p;
    const fs::path trace = p.dir.path() / "build.trace";
    ASSERT_EQ(exitCodeOf("strace -f -qq -o " + quoted(trace) + " " + kelvaroBuild(p.dir.path()) + " >/dev/null"), 0);
    const std::vector<KillPoint> points = killPoints(trace, p.dir.path().string());
    ASSERT_GE(points.size(), 15u) << "too few calls to kill at: the trace changed its form";
    int endedEarlier = 0, endedNew = 0;
    for (const KillPoint& k : points) {
        SCOPED_TRACE(k.syscall + " #" + std::to_string(k.nth));
        p.reset();
        exitCodeOf("strace -f -qq -o /dev/null -e inject=" + k.syscall + ":signal=KILL:when=" + std::to_string(k.nth) +
                   " " + kelvaroBuild(p.dir.path()) + " >/dev/null 2>&1");
        if (!fs::exists(p.journal())) {
            EXPECT_TRUE(p.pair() == p.earlier || p.pair() == p.fresh);
        }
        ASSERT_TRUE(kelvaro::core::util::finishInterruptedWrite(p.bin() / "bank.bin"));
        EXPECT_TRUE(p.pair() == p.earlier || p.pair() == p.fresh);
        (p.pair() == p.fresh ? endedNew : endedEarlier) += 1;

        EXPECT_EQ(exitCodeOf(kelvaroBuild(p.dir.path()) + " >/dev/null"), 0);
        EXPECT_TRUE(p.pair() == p.fresh);
        EXPECT_EQ(p.binNames(), kPairNames);
    }
    // Both ends were reached: the kills fell before and after the renames.
    EXPECT_GT(endedEarlier, 0);
    EXPECT_GT(endedNew, 0);
    std::cout << "[          ] " << points.size() << " kill points: " << endedEarlier << " earlier pair, " << endedNew
              << " new pair\n";
}

// A system call that fails while the images are written (a full disk, a
// failing disk, a folder in the way): the build fails with the system's
// reason, and the earlier pair stays whole with nothing left beside it.
TEST(InterruptedBuild, FailedWriteCallKeepsTheEarlierPairAndGivesTheReason) {
    SKIP_WITHOUT_STRACE();
    struct Case {
        std::string inject;  // strace's inject expression
        std::string file;
        std::string reason;
    };
    // The calls in order: write the new bank.bin, the new bank1_K.bin, a copy
    // of the earlier bank.bin, the journal; rename the journal, bank.bin,
    // bank1_K.bin.
    const Case cases[] = {
        {"write:error=ENOSPC:when=1", "bank.bin", "No space left on device"},
        {"write:error=ENOSPC:when=2", "bank1_K.bin", "No space left on device"},
        {"fsync:error=EIO:when=2", "bank1_K.bin", "Input/output error"},
        {"write:error=ENOSPC:when=4", "bank.bin.journal", "No space left on device"},
        {"rename:error=EACCES:when=2", "bank.bin", "Permission denied"},
        {"rename:error=EROFS:when=3", "bank1_K.bin", "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        Project p;
        const fs::path err = p.dir.path() / "err.txt";
        EXPECT_EQ(exitCodeOf("strace -f -qq -o /dev/null -e inject=" + c.inject + " " + kelvaroBuild(p.dir.path()) +
                             " >/dev/null 2>" + quoted(err)),
                  1);
        EXPECT_EQ(readAll(err), "kelvaro build: Unable to write to " + (p.bin() / c.file).string() + ": " + c.reason + "\n");
        EXPECT_TRUE(p.pair() == p.earlier);
        EXPECT_EQ(p.binNames(), kPairNames);
    }
}

// Without strace: a folder in place of bank1_K.bin fails the build after
// bank.bin was renamed, and bank.bin is put back.
TEST(InterruptedBuild, FolderInPlaceOfTheParameterImageKeepsTheEarlierBank) {
    Project p;
    fs::remove(p.bin() / "bank1_K.bin");
    fs::create_directories(p.bin() / "bank1_K.bin" / "inside");
    const fs::path err = p.dir.path() / "err.txt";
    EXPECT_EQ(exitCodeOf(kelvaroBuild(p.dir.path()) + " >/dev/null 2>" + quoted(err)), 1);
    EXPECT_EQ(readAll(err),
              "kelvaro build: Unable to write to " + (p.bin() / "bank1_K.bin").string() + ": Is a directory\n");
    EXPECT_EQ(readAll(p.bin() / "bank.bin"), p.earlier.bank);
    EXPECT_EQ(p.binNames(), kPairNames);
}
