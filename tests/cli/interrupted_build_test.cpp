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
#include "core/util/cut_off_write.h"
#include "image_test_support.h"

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
    TempFolder dir;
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

// One system call of a traced build: its name and how many calls of that
// name came before it, plus one (strace's when=).
struct TracedCall {
    std::string name;
    int nth;
};

// The calls of a traced build that name a file of the project or use a
// descriptor opened on one (what else the program does, the loader's and a
// sanitizer's calls, does not touch the images).
std::vector<TracedCall> callsOnTheProject(const fs::path& trace, const std::string& projectPath) {
    std::map<std::string, int> seen;
    std::map<std::string, bool> projectFds;
    std::vector<TracedCall> calls;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::size_t name = line.find_first_not_of("0123456789 ");
        const std::size_t paren = line.find('(', name);
        if (name == std::string::npos || paren == std::string::npos) continue;
        const std::string call = line.substr(name, paren - name);
        const int nth = ++seen[call];
        const std::string fd = line.substr(paren + 1, line.find_first_of(",)", paren) - paren - 1);
        const bool named = line.find(projectPath) != std::string::npos;
        if (named || projectFds[fd]) calls.push_back({call, nth});
        if (call == "close") projectFds[fd] = false;
        const std::size_t result = line.rfind(" = ");
        if (call == "openat" && named && result != std::string::npos)
            projectFds[line.substr(result + 3, line.find(' ', result + 3) - result - 3)] = true;
    }
    return calls;
}

// The calls that may change the bin folder.
std::vector<TracedCall> killPoints(const std::vector<TracedCall>& calls) {
    static const std::set<std::string> kWatched = {"openat", "write", "fsync", "close",
                                                   "rename", "renameat", "renameat2", "unlink", "unlinkat"};
    std::vector<TracedCall> points;
    for (const TracedCall& c : calls)
        if (kWatched.contains(c.name)) points.push_back(c);
    return points;
}

// strace's when= of the k-th call of that name on the project.
int whenOf(const std::vector<TracedCall>& calls, const std::string& name, int k) {
    for (const TracedCall& c : calls)
        if (c.name == name && --k == 0) return c.nth;
    return 0;
}

// A sanitizer's leak check cannot run under ptrace.
const std::string kTraced = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq ";

std::vector<TracedCall> traceBuild(const Project& p) {
    const fs::path trace = p.dir.path() / "build.trace";
    EXPECT_EQ(exitCodeOf(kTraced + "-o " + quoted(trace) + " " + kelvaroBuild(p.dir.path()) + " >/dev/null"), 0);
    p.reset();
    return callsOnTheProject(trace, p.dir.path().string());
}

}  // namespace

// Killed at every call that touches the images, the build leaves the earlier
// pair or the new one once its journal is carried out (and without a journal
// the files are a whole pair already); the next build completes the new pair
// and leaves nothing else in the folder.
TEST(InterruptedBuild, KilledAtAnyWriteCallLeavesAWholePair) {
    SKIP_WITHOUT_STRACE();
    Project p;
    const std::vector<TracedCall> points = killPoints(traceBuild(p));
    ASSERT_GE(points.size(), 15u) << "too few calls to kill at: the trace changed its form";
    int endedEarlier = 0, endedNew = 0;
    for (const TracedCall& k : points) {
        SCOPED_TRACE(k.name + " #" + std::to_string(k.nth));
        p.reset();
        exitCodeOf(kTraced + "-o /dev/null -e inject=" + k.name + ":signal=KILL:when=" + std::to_string(k.nth) +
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
        std::string call;
        int k;  // the k-th call of that name on the project
        std::string fault;
        std::string file;
        std::string reason;
    };
    // The calls in order: write the new bank.bin, the new bank1_K.bin, a copy
    // of the earlier bank.bin, the journal; rename the journal, bank.bin,
    // bank1_K.bin.
    const Case cases[] = {
        {"write", 1, "error=ENOSPC", "bank.bin", "No space left on device"},
        {"write", 2, "error=ENOSPC", "bank1_K.bin", "No space left on device"},
        {"fsync", 2, "error=EIO", "bank1_K.bin", "Input/output error"},
        {"write", 4, "error=ENOSPC", "bank.bin.journal", "No space left on device"},
        {"rename", 2, "error=EACCES", "bank.bin", "Permission denied"},
        {"rename", 3, "error=EROFS", "bank1_K.bin", "Read-only file system"},
    };
    Project p;
    const std::vector<TracedCall> calls = traceBuild(p);
    for (const Case& c : cases) {
        const std::string inject = c.call + ":" + c.fault + ":when=" + std::to_string(whenOf(calls, c.call, c.k));
        SCOPED_TRACE(inject);
        p.reset();
        const fs::path err = p.dir.path() / "err.txt";
        EXPECT_EQ(exitCodeOf(kTraced + "-o /dev/null -e inject=" + inject + " " + kelvaroBuild(p.dir.path()) +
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

// A small-device build cut off between its two renames leaves its new
// bank.bin beside the earlier (large-device, empty) bank1_K.bin. Each reader
// of the pair completes that build before it reads, so none takes one file
// from each build; a pair that a build is writing right now is not read.
TEST(InterruptedBuild, ReadersCompleteACutOffBuildBeforeTheyRead) {
    Project p;
    const auto images = img::buildImages(p.dir.path());
    ASSERT_TRUE(images);
    const std::string kelvaro = "'" KELVARO_BIN_DIR "/kelvaro' ";
    struct Reader {
        const char* name;
        std::string command;
    };
    const Reader readers[] = {
        {"check", kelvaro + "check " + quoted(p.dir.path())},
        // The earlier bank1_K.bin is empty: a dump of it fails.
        {"dump of bank1_K.bin", kelvaro + "dump " + quoted(p.bin() / "bank1_K.bin")},
        {"dump of bank.bin", kelvaro + "dump --project " + quoted(p.dir.path()) + " " + quoted(p.bin() / "bank.bin")},
    };
    const fs::path err = p.dir.path() / "err.txt";
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        p.reset();
        ASSERT_TRUE(kelvaro::test::cutOffAfterFirstRename([&] { return img::writeImages(p.dir.path(), *images).has_value(); }));
        ASSERT_TRUE(p.pair() == (Pair{p.fresh.bank, p.earlier.bank1K}));
        EXPECT_EQ(exitCodeOf(r.command + " >/dev/null 2>" + quoted(err)), 0);
        EXPECT_NE(readAll(err).find(p.bin().string() + ": a build of the device images had been cut off"),
                  std::string::npos)
            << readAll(err);
        EXPECT_TRUE(p.pair() == p.fresh);
        EXPECT_EQ(p.binNames(), kPairNames);
    }

    // Update Device's preparation, which both updaters' front-ends run
    // before they start an updater, and the serial updater itself.
    p.reset();
    ASSERT_TRUE(kelvaro::test::cutOffAfterFirstRename([&] { return img::writeImages(p.dir.path(), *images).has_value(); }));
    const auto prepared = img::finishImagePair(p.bin());
    ASSERT_TRUE(prepared);
    EXPECT_NE(prepared->find("its writing was completed"), std::string::npos);
    EXPECT_TRUE(p.pair() == p.fresh);

    // While the build runs (its journal names a process that is alive),
    // nothing reads the pair.
    p.reset();
    ASSERT_TRUE(kelvaro::test::cutOffAfterFirstRename([&] { return img::writeImages(p.dir.path(), *images).has_value(); }));
    std::string journal = readAll(p.journal());
    const std::size_t pid = journal.find("pid ");
    ASSERT_NE(pid, std::string::npos);
    journal.replace(pid + 4, journal.find('\n', pid) - pid - 4, std::to_string(getppid()));
    writeAll(p.journal(), journal);
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(exitCodeOf(r.command + " >/dev/null 2>" + quoted(err)), 1);
        EXPECT_NE(readAll(err).find("a build is writing bank.bin and bank1_K.bin right now"), std::string::npos)
            << readAll(err);
    }
    EXPECT_FALSE(img::finishImagePair(p.bin()));
    EXPECT_TRUE(p.pair() == (Pair{p.fresh.bank, p.earlier.bank1K}));
}
