#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#ifndef _WIN32
#include "core/util/cut_off_write.h"
#endif
#include "core/workspace/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <thread>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace kelvaro::core::util;

namespace {

void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string contentOf(const fs::path& file) {
    if (fs::is_directory(file)) return "<folder>";
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A failed write names the file and the system's reason. Windows words its
// reasons in its own way (and in the user's language), so there only the
// file is compared.
void expectWriteError(const std::string& message, const fs::path& file, const std::string& posixReason) {
    const std::string head = "Unable to write to " + file.string() + ": ";
#ifdef _WIN32
    (void)posixReason;
    EXPECT_TRUE(message.starts_with(head) && message.size() > head.size()) << message;
#else
    EXPECT_EQ(message, head + posixReason);
#endif
}

}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile) {
    fs::path dir = fs::temp_directory_path() / "kelvaro_atomic_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "out.bin";
    ASSERT_TRUE(writeFileAtomic(file, std::string("first\0x", 7)));
    ASSERT_TRUE(writeFileAtomic(file, "second"));
    EXPECT_EQ(readFile(file).value(), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(AtomicFile, MissingFolderIsReportedWithTheFileName) {
    auto r = writeFileAtomic("/nonexistent-kelvaro-dir/x.bin", "data");
    ASSERT_FALSE(r);
    expectWriteError(r.error().message, "/nonexistent-kelvaro-dir/x.bin", "No such file or directory");
    EXPECT_FALSE(readFile("/nonexistent-kelvaro-dir/x.bin"));
}

#ifdef _WIN32

// Another program holding the file open (a virus scanner looking at a fresh
// file, an editor): the replacement waits for it about a second.
TEST(AtomicFile, ReplacesAFileThatAnotherHandleHoldsOpen) {
    TempFolder dir;
    const fs::path file = dir.path() / "bank.bin";
    put(file, "earlier");
    const auto open = [&](DWORD share) {
        return CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };

    // Held for a moment, sharing nothing: the retry gets through.
    HANDLE held = open(FILE_SHARE_READ);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(held);
    });
    auto r = writeFileAtomic(file, "second");
    release.join();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(contentOf(file), "second");

    // Held throughout: a failure after the bounded wait, with the system's
    // reason, the file as it was and no temporary left.
    held = open(FILE_SHARE_READ);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto start = std::chrono::steady_clock::now();
    r = writeFileAtomic(file, "third");
    const auto took = std::chrono::steady_clock::now() - start;
    CloseHandle(held);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Unable to write to " + file.string() + ": ")) << r.error().message;
    EXPECT_GT(r.error().message.size(), ("Unable to write to " + file.string() + ": ").size());
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(contentOf(file), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

#else

// A write that the system cuts short (here the file size limit; a full disk
// is the same path) names the system's reason, keeps the earlier file and
// leaves no temporary behind.
TEST(AtomicFile, FailedWriteGivesTheSystemsReasonAndKeepsTheFile) {
    TempFolder dir;
    const fs::path file = dir.path() / "out.bin";
    put(file, "earlier");
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto r = writeFileAtomic(file, std::string(5000, 'x'));
        const std::string message = r ? "written" : r.error().message;
        (void)!write(channel[1], message.data(), message.size());
        _exit(0);
    }
    close(channel[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(message, "Unable to write to " + file.string() + ": File too large");
    EXPECT_EQ(contentOf(file), "earlier");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.bin"});
}

// Temporaries of a process that has ended, or old ones, are removed on the
// next write of the same target; fresh ones of running processes and those
// of other files stay.
TEST(AtomicFile, StaleTemporariesAreRemovedOnTheNextWrite) {
    TempFolder dir;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string endedTemp = "out.bin.tmp" + std::to_string(ended) + "-123456";
    const std::string runningTemp = "out.bin.tmp" + std::to_string(getppid()) + "-42";
    const std::string ownTemp = "out.bin.tmp" + std::to_string(getpid()) + "-7";
    const std::string oldTemp = "out.bin.tmp" + std::to_string(getppid()) + "-43";  // its id is taken again
    for (const std::string& name : {endedTemp, runningTemp, ownTemp, oldTemp, std::string("out.bin.tmp483920"),
                                    std::string("other.bin.tmp483920"), std::string("out.bin.tmpnotes")})
        put(dir.path() / name, "left");
    fs::last_write_time(dir.path() / oldTemp, fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(writeFileAtomic(dir.path() / "out.bin", "new"));
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"out.bin", runningTemp, ownTemp, "other.bin.tmp483920", "out.bin.tmpnotes"}));
}

#endif

// ---- Sets of files -------------------------------------------------------------

namespace {

struct SetFixture {
    TempFolder dir;
    fs::path a = dir.path() / "bank.bin";
    fs::path b = dir.path() / "bank1_K.bin";
    std::vector<FileContent> files(const std::string& x, const std::string& y) const { return {{a, x}, {b, y}}; }
    bool holds(const std::string& x, const std::string& y) const { return contentOf(a) == x && contentOf(b) == y; }
};

}  // namespace

TEST(AtomicFileSet, ReplacesEveryFileOrNone) {
    SetFixture f;
    ASSERT_TRUE(writeFilesAtomic(f.files("a1", "b1")));
    EXPECT_TRUE(f.holds("a1", "b1"));
    ASSERT_TRUE(writeFilesAtomic(f.files("a2", "")));
    EXPECT_TRUE(f.holds("a2", ""));
    EXPECT_EQ(namesIn(f.dir.path()), (std::set<std::string>{"bank.bin", "bank1_K.bin"}));

    // A folder in place of the second file: the first is put back.
    fs::remove(f.b);
    fs::create_directories(f.b / "inside");
    auto r = writeFilesAtomic(f.files("a3", "b3"));
    ASSERT_FALSE(r);
    expectWriteError(r.error().message, f.b, "Is a directory");
    EXPECT_EQ(contentOf(f.a), "a2");
    EXPECT_EQ(namesIn(f.dir.path()), (std::set<std::string>{"bank.bin", "bank1_K.bin"}));

    // A first file that did not exist before is removed again.
    fs::remove(f.a);
    ASSERT_FALSE(writeFilesAtomic(f.files("a4", "b4")));
    EXPECT_EQ(namesIn(f.dir.path()), std::set<std::string>{"bank1_K.bin"});

    // A folder in place of the first file: nothing is touched.
    fs::remove_all(f.b);
    put(f.b, "b2");
    fs::create_directories(f.a / "inside");
    r = writeFilesAtomic(f.files("a5", "b5"));
    ASSERT_FALSE(r);
    expectWriteError(r.error().message, f.a, "Is a directory");
    EXPECT_EQ(contentOf(f.b), "b2");
}

// A journal that names anything but the set's own temporaries is not
// carried out (a project folder may come from anywhere); one of a process
// that still runs is left alone.
TEST(AtomicFileSet, ForeignOrDamagedJournalsAreNotCarriedOut) {
    struct Case {
        std::string journal;
        bool kept;
    };
    const std::string head = "kelvaro-journal 1\npid 999999999\nredo\n";
    std::vector<Case> cases = {
        {head + "victim\t\tbank.bin\nend\n", false},
        {head + "bank.bin.tmp1-1\t-\t../victim\nend\n", false},
        {head + "bank.bin.tmp1-1\tvictim\tbank.bin\nend\n", false},
        {head + "victim.tmp1-1\t-\tvictim\n", false},  // no end: damaged
    };
#ifndef _WIN32
    // Carried out, this undo would remove the victim.
    cases.push_back({"kelvaro-journal 1\npid " + std::to_string(getppid()) + "\nundo\nvictim.tmp1-1\t-\tvictim\nend\n",
                     true});
#endif
    for (const Case& c : cases) {
        SetFixture f;
        put(f.a, "a");
        put(f.dir.path() / "victim", "v");
        put(f.dir.path() / "bank.bin.journal", c.journal);
        ASSERT_TRUE(finishInterruptedWrite(f.a)) << c.journal;
        EXPECT_EQ(contentOf(f.a), "a") << c.journal;
        EXPECT_EQ(contentOf(f.dir.path() / "victim"), "v") << c.journal;
        EXPECT_EQ(fs::exists(f.dir.path() / "bank.bin.journal"), c.kept) << c.journal;
    }
}

#ifndef _WIN32

// What a reader of the set learns before it reads: the set is whole, or
// why it is not to be read. A put-back that fails keeps the journal and the
// earlier bytes for a later attempt instead of dropping them.
TEST(AtomicFileSet, FinishingAnInterruptedWriteSaysWhatItFound) {
    SetFixture f;
    const fs::path journal = f.dir.path() / "bank.bin.journal";
    auto cutOff = [&] {
        put(f.a, "earlier a");
        put(f.b, "earlier b");
        ASSERT_TRUE(kelvaro::test::cutOffAfterFirstRename([&] { return writeFilesAtomic(f.files("new a", "new b")).has_value(); }));
        ASSERT_TRUE(f.holds("new a", "earlier b"));
    };
    auto rewrite = [&](const std::string& from, const std::string& to) {
        std::string text = contentOf(journal);
        text.replace(text.find(from), from.size(), to);
        put(journal, text);
    };

    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::None);

    cutOff();
    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::Completed);
    EXPECT_TRUE(f.holds("new a", "new b"));

    // The writer still runs: nothing is touched.
    cutOff();
    {
        std::string text = contentOf(journal);
        const std::size_t at = text.find("pid ") + 4;
        text.replace(at, text.find('\n', at) - at, std::to_string(getppid()));
        put(journal, text);
    }
    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::Running);
    EXPECT_TRUE(f.holds("new a", "earlier b"));
    fs::remove(journal);
    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::None);

    // Undone, but the first target cannot be put back (a folder is in the
    // way): the journal and the earlier bytes stay until that is possible.
    cutOff();
    rewrite("\nredo\n", "\nundo\n");
    fs::remove(f.a);
    fs::create_directories(f.a / "inside");
    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::Unfinished);
    EXPECT_TRUE(fs::exists(journal));
    fs::remove_all(f.a);
    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::Undone);
    EXPECT_TRUE(f.holds("earlier a", "earlier b"));
    EXPECT_EQ(namesIn(f.dir.path()), (std::set<std::string>{"bank.bin", "bank1_K.bin"}));

    put(journal, "not a journal");
    EXPECT_EQ(finishInterruptedWrite(f.a).value(), InterruptedWrite::Discarded);
    EXPECT_FALSE(fs::exists(journal));
}

namespace {

int gKillAtStep = 0;
int gStep = 0;

void killAtStep(std::string_view) {
    if (++gStep == gKillAtStep) _exit(9);
}

// Writes the set in a child process that ends abruptly at the given step of
// the write. Returns the child's exit code: 9 when it was ended, 0 or 1
// when the write ran to its end (succeeded or failed).
int writeEndingAtStep(const std::vector<FileContent>& files, int killAt) {
    const pid_t child = fork();
    if (child == 0) {
        gKillAtStep = killAt;
        gStep = 0;
        setWriteStepHook(killAtStep);
        _exit(writeFilesAtomic(files) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A write ended between any two of its steps leaves the earlier set or the
// new one once the journal is carried out (the next write does that first),
// and the next write leaves no temporary behind. Without a journal the
// files are a whole set already.
TEST(AtomicFileSet, AWriteEndedAtAnyStepLeavesAWholeSet) {
    for (const bool secondIsAFolder : {false, true}) {
        int killAt = 1;
        for (; killAt < 100; ++killAt) {
            SCOPED_TRACE("second is a folder: " + std::to_string(secondIsAFolder) + ", step " + std::to_string(killAt));
            SetFixture f;
            put(f.a, "earlier a");
            if (secondIsAFolder)
                fs::create_directories(f.b / "inside");
            else
                put(f.b, "earlier b");
            const std::string earlierB = secondIsAFolder ? "<folder>" : "earlier b";
            auto whole = [&] { return f.holds("earlier a", earlierB) || (!secondIsAFolder && f.holds("new a", "new b")); };

            const int code = writeEndingAtStep(f.files("new a", "new b"), killAt);
            if (!fs::exists(f.dir.path() / "bank.bin.journal")) {
                EXPECT_TRUE(whole());
            }
            ASSERT_TRUE(finishInterruptedWrite(f.a));
            EXPECT_TRUE(whole());
            EXPECT_FALSE(fs::exists(f.dir.path() / "bank.bin.journal"));

            EXPECT_EQ(writeFilesAtomic(f.files("next a", "next b")).has_value(), !secondIsAFolder);
            EXPECT_EQ(namesIn(f.dir.path()), (std::set<std::string>{"bank.bin", "bank1_K.bin"}));
            if (code != 9) break;
        }
        EXPECT_GT(killAt, secondIsAFolder ? 8 : 5);  // every step was tried
        EXPECT_LT(killAt, 100);
    }
}

#endif
