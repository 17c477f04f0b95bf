/*
 * Fingerprints a file in a temporary folder, lets a scripted change happen and asks changedSince
 * whether the file on disk still counts as the one read. The table shows that content decides: a
 * later time alone is no change, while other bytes are one even with size and time restored. A
 * second test pins the recorded fields to known values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "core/util/file_fingerprint.h"
#include "core/workspace/temp_folder.h"

namespace fs = std::filesystem;
using kelvaro::core::util::changedSince;
using kelvaro::core::util::FileFingerprint;

namespace {

void put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct Case {
    const char* what;
    // False starts the case without a file, so the fingerprint has to record its absence.
    bool existsAtReading;
    // Runs after the fingerprint is taken and before the comparison.
    std::function<void(const fs::path&)> meanwhile;
    // Also false for a removed file, since saving then overwrites nothing.
    bool changed;
};

}  // namespace

// What another program may do to a file between a window's reading and its
// saving, and whether saving then would overwrite someone's work.
TEST(FileFingerprint, TellsWhatAnotherProgramChanged) {
    const Case cases[] = {
        {"nothing", true, [](const fs::path&) {}, false},
        {"same bytes, later time", true,
         [](const fs::path& f) {
             put(f, "<Rete Title=\"A\"/>");
             fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1));
         },
         false},
        {"other bytes, same size and time", true,
         [](const fs::path& f) {
             // B for A keeps the length, and the old time is put back afterwards, so the content
             // alone gives the change away.
             const auto time = fs::last_write_time(f);
             put(f, "<Rete Title=\"B\"/>");
             fs::last_write_time(f, time);
         },
         true},
        {"bytes added", true, [](const fs::path& f) { put(f, "<Rete Title=\"A\"/>\n"); }, true},
        {"removed", true, [](const fs::path& f) { fs::remove(f); }, false},
        {"created by another program", false, [](const fs::path& f) { put(f, "<Rete/>"); }, true},
        {"still missing", false, [](const fs::path&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const fs::path file = dir.path() / "M_Bus.xml";
        if (c.existsAtReading) put(file, "<Rete Title=\"A\"/>");
        const FileFingerprint read = FileFingerprint::of(file);
        EXPECT_EQ(read.exists, c.existsAtReading);
        c.meanwhile(file);
        EXPECT_EQ(changedSince(read, file), c.changed);
    }
}

TEST(FileFingerprint, RecordsSizeTimeAndHash) {
    TempFolder dir;
    const fs::path file = dir.path() / "pargen.xml";
    put(file, "abc");
    const FileFingerprint print = FileFingerprint::of(file);
    EXPECT_EQ(print.size, 3u);
    // Compared with the time the file system reports, not with a clock, so its resolution doesn't
    // matter.
    EXPECT_EQ(print.modified, fs::last_write_time(file));
    EXPECT_EQ(print.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
