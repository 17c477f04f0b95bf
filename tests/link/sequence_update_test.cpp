/*
 * Runs the whole update sequence against a fake link and a fake clock, so hours of waiting cost no
 * real time and each failure can be set up at will. The fixture writes two small images, builds a
 * request, and records what the sequence reports through its callbacks; helpers turn those records
 * into code histories and printed lines. Tables of cases then cover how a run ends, what the
 * status lines say and where a stop lands. Further tests cover slow queries, the report file,
 * destruction midway and overall progress. Faults must be set on the link or the files before the
 * clock reaches the step they affect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/update/messages.h"
#include "link/update/sequence.h"
#include "link/update/status.h"
#include "core/util/sha256.h"
#include "core/workspace/temp_folder.h"
#include "updater/fake_update_link.h"

namespace kelvaro::link {
namespace {

namespace fs = std::filesystem;
using test::FakeSequenceClock;
using test::FakeUpdateLink;

// Byte i is (i * 7 + seed) mod 256, so seed 1 gives 1, 8, 15 and seed 2 gives 2, 9, 16. The two
// images therefore differ from their first byte, and a mix-up between them shows. Size 0 leaves an
// existing but empty file, which the sequence treats differently from a missing one.
void writeBytes(const fs::path& path, std::size_t size, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) {
        out.put(static_cast<char>((i * 7 + seed) & 0xFF));
    }
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns all that a sequence touches: the folder, clock, link and record vectors. Sequences built
// here hold references or pointers into the fixture, so they must be destroyed before it.
class SequenceTest : public testing::Test {
protected:
    void SetUp() override {
        // A folder of its own: parallel runs of the same test never meet.
        dir = folder.path();
        fs::create_directories(dir / "master");
        fs::create_directories(dir / "bin");
        firmware = dir / "master" / "sim48213.sim";
        bank = dir / "bin" / "bank.bin";
        // The sizes are deliberately not whole blocks. With 128-byte blocks, 300 bytes need 3
        // blocks (384 bytes) and 200 bytes need 2 (256 bytes); the block counts and percentages
        // expected further down follow from these numbers.
        writeBytes(firmware, 300, 1);
        writeBytes(bank, 200, 2);
    }

    SequenceRequest request(bool fw, bool fr, bool pw, bool pr) const {
        SequenceRequest r;
        r.port = "/dev/fake";
        r.writeFirmware = fw;
        r.readFirmware = fr;
        r.writeProject = pw;
        r.readProject = pr;
        r.firmwareFile = firmware.string();
        // Joining an empty last part makes the string end in a path separator, so a file name can
        // be appended to it directly.
        r.binFolder = (dir / "bin" / "").string();
        r.expectedProtection = 0x00048213;
        return r;
    }

    // A sequence on the fake link whose events are recorded here.
    std::unique_ptr<UpdateSequence> sequenceFor(const SequenceRequest& r) {
        // The link callback runs when the sequence asks for its port, not here, which is why the
        // port name and clock time are noted inside it. It hands out the address of a fixture
        // member, so the sequence must not delete it. The callbacks capture the fixture itself.
        return std::make_unique<UpdateSequence>(
            r, clock,
            [this](const std::string& port) {
                initPort = port;
                initAt = clock.elapsed();
                return &link;
            },
            SequenceEvents{.show = [this](const StatusCodes& c) { shows.push_back(c); },
                           .progress = [this](int p) { progress.push_back(p); },
                           .finished = [this](int code) { exitCodes.push_back(code); },
                           .overall = [this](const OverallProgress& o) { overall.push_back(o); },
                           .notice = [this](const std::string& text) { notices.push_back(text); },
                           .reported = [this](const ReportOutcome& outcome) { reports.push_back(outcome); }});
    }

    // Runs a whole sequence; returns its exit code.
    int run(const SequenceRequest& r) {
        // The sequence lives only for this call, so its codes are copied out before it goes.
        const auto owned = sequenceFor(r);
        UpdateSequence& sequence = *owned;
        sequence.start();
        clock.runAll();
        EXPECT_TRUE(sequence.isFinished());
        // Exactly one finish is expected per run. The vector is not emptied here, so a test that
        // runs twice must clear it in between.
        EXPECT_EQ(exitCodes.size(), 1u);
        finalCodes = sequence.codes();
        // -1 stands for a run that never reported its end, a value no expected result uses.
        return exitCodes.empty() ? -1 : exitCodes.back();
    }

    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : link.calls) {
            // Region 0 is the firmware and region 1 the project, so a firmware write reads
            // "writeProgram 0".
            names.push_back(call.operation + " " + std::to_string(call.region));
        }
        return names;
    }

    // The distinct codes one line went through, in order.
    std::vector<int> history(int StatusCodes::*line) const {
        // A line is shown again whenever another line changes, so repeats in a row are dropped: 1,
        // 1, 3, 3, 4 becomes 1, 3, 4. A code that comes back later is kept.
        std::vector<int> codes;
        for (const auto& s : shows) {
            if (codes.empty() || codes.back() != s.*line) codes.push_back(s.*line);
        }
        return codes;
    }

    // The status lines as the console prints them: one each time one of the
    // three changes ("FIRMWARE : Write in Progress...").
    std::vector<std::string> printedLines() const {
        std::vector<std::string> lines;
        // -99 matches no real code, so the first show prints all three lines.
        StatusCodes last{-99, -99, -99};
        for (const StatusCodes& s : shows) {
            if (s.init != last.init) lines.push_back(statusLine(messages::kInitCaption, initStatus(s.init)));
            if (s.firmware != last.firmware)
                lines.push_back(statusLine(messages::kFirmwareCaption, firmwareStatus(s.firmware)));
            if (s.project != last.project)
                lines.push_back(statusLine(messages::kProjectCaption, projectStatus(s.project)));
            // All three codes are remembered together after the comparisons; updating earlier
            // would hide a change in a later line.
            last = s;
        }
        return lines;
    }

    // Each text keeps one colour wherever it shows: success lime, work under
    // way green and blue, waiting black, a stage left out grey, every failure
    // red.
    void expectColoursOfTheirText() const {
        const StatusColour black{0, 0, 0}, lime{0, 255, 0}, red{255, 0, 0}, grey{128, 128, 128},
            green{0, 128, 0}, blue{0, 0, 255};
        // The map is keyed by text, not code, because the same text has different codes per line:
        // "PROTECTION" is firmware code 8 but project code 9. "Stopped" has no entry, so this
        // helper fits only runs that are not stopped.
        const std::map<std::string, StatusColour> colours = {
            {"Waiting...", black},           {"OK", lime},
            {"Not Used", grey},              {"Write in Progress...", green},
            {"Read in Progress...", blue},   {"Error", red},
            {"Error After Read", red},       {"Device Not Found", red},
            {"PROTECTION", red},             {"File Firmware not found", red},
            {"File Project not found", red},
        };
        for (const StatusCodes& s : shows)
            for (const StatusLook& look : {initStatus(s.init), firmwareStatus(s.firmware), projectStatus(s.project)}) {
                // The assertion leaves this helper on an unknown text, before at() would throw. It
                // does not end the calling test, which goes on after the helper returns.
                ASSERT_TRUE(colours.contains(look.text)) << look.text;
                EXPECT_EQ(look.colour, colours.at(look.text)) << look.text;
            }
    }

    // Read-back files are temporary and carry the extension .b79. Both folders are searched
    // because the firmware's read-back is put beside its image in master and the project's in bin.
    bool leftoverReadBacks() const {
        for (const auto& sub : {dir / "master", dir / "bin"}) {
            for (const auto& entry : fs::directory_iterator(sub)) {
                if (entry.path().extension() == ".b79") return true;
            }
        }
        return false;
    }

    TempFolder folder;
    fs::path dir, firmware, bank;
    // Must stay declared before the link, which is built from it; members are constructed in order
    // of declaration.
    FakeSequenceClock clock;
    FakeUpdateLink link{clock};
    std::vector<StatusCodes> shows;
    std::vector<int> progress;
    std::vector<int> exitCodes;
    std::vector<OverallProgress> overall;
    std::vector<std::string> notices;
    std::vector<ReportOutcome> reports;
    // Set only by run(); a test that drives a sequence itself has to ask that sequence for its
    // codes.
    StatusCodes finalCodes;
    std::string initPort;
    std::int64_t initAt = -1;
};

TEST_F(SequenceTest, FullUpdateWritesReadsBackComparesAndResets) {
    EXPECT_EQ(run(request(true, true, true, true)), 0);
    EXPECT_EQ(finalCodes, (StatusCodes{1, 2, 2}));
    EXPECT_EQ(initPort, "/dev/fake");
    // The port is asked for exactly when the start delay has passed, not at start().
    EXPECT_EQ(initAt, UpdateSequence::kStartDelay);
    EXPECT_EQ(link.queries, 1);
    EXPECT_EQ(operations(), (std::vector<std::string>{"writeProgram 0", "readProgram 0", "writeProgram 1",
                                                      "readProgram 1"}));
    // The read-backs cover exactly the written lengths, under the stamped names.
    EXPECT_EQ(link.calls[1].length, 300u);
    EXPECT_EQ(link.calls[3].length, 200u);
    EXPECT_EQ(fs::path(link.calls[1].file), dir / "master" / "USB20263795945.b79");
    EXPECT_EQ(fs::path(link.calls[3].file), dir / "bin" / "ParGen_20263795945.b79");
    EXPECT_FALSE(leftoverReadBacks());
    EXPECT_EQ(link.resets, 1);
    EXPECT_EQ(history(&StatusCodes::init), (std::vector<int>{0, 1}));
    // The codes for one complete stage are waiting 1, writing 3, reading back 4 and OK 2, so the
    // numbers do not rise with time.
    EXPECT_EQ(history(&StatusCodes::firmware), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(history(&StatusCodes::project), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(printedLines(),
              (std::vector<std::string>{"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...",
                                        "INIT : OK", "FIRMWARE : Write in Progress...",
                                        "FIRMWARE : Read in Progress...", "FIRMWARE : OK",
                                        "PROJECT : Write in Progress...", "PROJECT : Read in Progress...",
                                        "PROJECT : OK"}));
    expectColoursOfTheirText();
    // The device holds the images, padded with zeros to whole blocks.
    auto image = readBytes(firmware);
    // 300 bytes grow to 384, three blocks of 128, which is the content the fake device must end up
    // with.
    image.resize(384, 0);
    EXPECT_EQ((link.memory[{0, 0}]), image);
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

// One row sets which stages are requested and which fault is planted, then gives the final codes,
// link calls, resets and exit code. The flags stand for firmware write, firmware read-back,
// project write and project read-back, in the order request() takes them.
struct BranchCase {
    const char* name;
    bool fw, fr, pw, pr;
    std::function<void(FakeUpdateLink&, const fs::path& firmware, const fs::path& bank)> script;
    StatusCodes final;
    std::vector<std::string> operations;
    int resets;
    int exitCode;
};

class SequenceBranchTest : public SequenceTest, public testing::WithParamInterface<BranchCase> {};

TEST_P(SequenceBranchTest, EndsWithTheExpectedLinesAndCalls) {
    const BranchCase& c = GetParam();
    // Calling an empty std::function throws, so a row may leave the script out. It runs before the
    // sequence exists, so a planted fault holds from the first step.
    if (c.script) c.script(link, firmware, bank);
    EXPECT_EQ(run(request(c.fw, c.fr, c.pw, c.pr)), c.exitCode);
    EXPECT_EQ(finalCodes, c.final);
    EXPECT_EQ(operations(), c.operations);
    EXPECT_EQ(link.resets, c.resets);
    EXPECT_FALSE(leftoverReadBacks());
}

using Ops = std::vector<std::string>;
const auto none = [](FakeUpdateLink&, const fs::path&, const fs::path&) {};

// The rows pin down when a reset is asked for: after a successful project stage, a missing image
// or a failed firmware stage. There is none after a firmware-only success, a project read-back
// that differs, or a device that was not accepted. A failed firmware stage also leaves a requested
// project at waiting, code 1, with no call for region 1. An empty image still makes one write call
// but no read-back.
INSTANTIATE_TEST_SUITE_P(
    Branches, SequenceBranchTest,
    testing::Values(
        BranchCase{"FirmwareOnlyNoReadBackNoReset", true, false, false, false, none, {1, 2, 0},
                   Ops{"writeProgram 0"}, 0, 0},
        BranchCase{"ProjectOnly", false, false, true, true, none, {1, 0, 2},
                   Ops{"writeProgram 1", "readProgram 1"}, 1, 0},
        BranchCase{"MissingFirmwareSkipsProject", true, true, true, true,
                   [](FakeUpdateLink&, const fs::path& f, const fs::path&) { fs::remove(f); }, {1, 7, 1},
                   Ops{}, 1, 1},
        BranchCase{"MissingBank", false, false, true, true,
                   [](FakeUpdateLink&, const fs::path&, const fs::path& b) { fs::remove(b); }, {1, 0, 7},
                   Ops{}, 1, 1},
        BranchCase{"PortNotOpen", true, true, true, true,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.open = false; }, {2, 9, 10},
                   Ops{}, 0, 1},
        BranchCase{"WrongProtectionWord", true, true, true, true,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.word = 0x12345678; },
                   {3, 8, 9}, Ops{}, 0, 1},
        BranchCase{"ErasedProtectionBlock", true, false, false, false,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.word = 0xFFFFFFFF; },
                   {3, 8, 9}, Ops{}, 0, 1},
        // Silence is not a protected device: the device did not answer.
        BranchCase{"NoProtectionAnswer", true, false, true, false,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.word.reset(); }, {2, 9, 10},
                   Ops{}, 0, 1},
        BranchCase{"OnlyGarbledProtectionAnswers", true, false, false, false,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) {
                       // With no word and a garbled answer as the reason, the outcome is the same
                       // as for silence: codes 2, 9, 10 rather than the protection codes 3, 8, 9.
                       l.word.reset();
                       l.failedAnswer = ProtectionAnswer::BadAnswer;
                   },
                   {2, 9, 10}, Ops{}, 0, 1},
        BranchCase{"ZeroProtectionWordAccepted", true, false, false, false,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.word = 0; }, {1, 2, 0},
                   Ops{"writeProgram 0"}, 0, 0},
        BranchCase{"FirmwareWriteFailsNoReadBackNoProject", true, true, true, true,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.failWrites = true; },
                   {1, 5, 1}, Ops{"writeProgram 0"}, 1, 1},
        BranchCase{"FirmwareWriteRefused", true, true, true, false,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.startResult = StartResult::FileError; }, {1, 5, 1},
                   Ops{"writeProgram 0"}, 1, 1},
        BranchCase{"FirmwareReadBackFails", true, true, true, true,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.failReads = true; },
                   {1, 6, 1}, Ops{"writeProgram 0", "readProgram 0"}, 1, 1},
        BranchCase{"FirmwareReadBackDiffers", true, true, false, false,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.corruptReads = true; },
                   {1, 6, 0}, Ops{"writeProgram 0", "readProgram 0"}, 1, 1},
        BranchCase{"ProjectReadBackDiffersNoFinalReset", false, false, true, true,
                   [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.corruptReads = true; },
                   {1, 0, 6}, Ops{"writeProgram 1", "readProgram 1"}, 0, 1},
        // An empty image writes no block and reads nothing back.
        BranchCase{"EmptyFirmwareFile", true, true, false, false,
                   [](FakeUpdateLink&, const fs::path& f, const fs::path&) { writeBytes(f, 0, 0); },
                   {1, 2, 0}, Ops{"writeProgram 0"}, 0, 0},
        BranchCase{"EmptyBank", false, false, true, true,
                   [](FakeUpdateLink&, const fs::path&, const fs::path& b) { writeBytes(b, 0, 0); },
                   {1, 0, 2}, Ops{"writeProgram 1"}, 1, 0}),
    [](const testing::TestParamInfo<BranchCase>& c) { return std::string(c.param.name); });

// How each way an update ends reads on the status lines.
struct LinesCase {
    // Like the branch rows, but the expectation is the exact sequence of printed lines, so the
    // order in which texts appear is checked as well as the last one.
    const char* name;
    bool fw, fr, pw, pr;
    std::function<void(FakeUpdateLink&, const fs::path& firmware, const fs::path& bank)> script;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of LinesCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }

class SequenceLinesTest : public SequenceTest, public testing::WithParamInterface<LinesCase> {};

TEST_P(SequenceLinesTest, PrintsTheStatusTextsInTheirColours) {
    const LinesCase& c = GetParam();
    // Called without a check for an empty function, so every row must give a script; a row with no
    // fault passes the one that does nothing.
    c.script(link, firmware, bank);
    run(request(c.fw, c.fr, c.pw, c.pr));
    EXPECT_EQ(printedLines(), c.lines);
    expectColoursOfTheirText();
}

// A line appears only when its code changes. When the device is not accepted, all three lines
// change together, while a missing or failing firmware leaves PROJECT at its first text, so no
// further PROJECT line is printed.
INSTANTIATE_TEST_SUITE_P(
    Endings, SequenceLinesTest,
    testing::Values(
        LinesCase{"FirmwareOnly", true, false, false, false, none,
                  {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Not Used", "INIT : OK",
                   "FIRMWARE : Write in Progress...", "FIRMWARE : OK"}},
        LinesCase{"NoFirmwareFile", true, true, true, true,
                  [](FakeUpdateLink&, const fs::path& f, const fs::path&) { fs::remove(f); },
                  {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : OK",
                   "FIRMWARE : File Firmware not found"}},
        LinesCase{"NoProjectImage", false, false, true, true,
                  [](FakeUpdateLink&, const fs::path&, const fs::path& b) { fs::remove(b); },
                  {"INIT : Waiting...", "FIRMWARE : Not Used", "PROJECT : Waiting...", "INIT : OK",
                   "PROJECT : File Project not found"}},
        LinesCase{"PortDoesNotOpen", true, true, true, true,
                  [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.open = false; },
                  {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : Device Not Found",
                   "FIRMWARE : Device Not Found", "PROJECT : Device Not Found"}},
        LinesCase{"RefusedProtectionWord", true, false, true, false,
                  [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.word = 0x12345678; },
                  {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : PROTECTION",
                   "FIRMWARE : PROTECTION", "PROJECT : PROTECTION"}},
        LinesCase{"WriteFails", true, true, false, false,
                  [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.failWrites = true; },
                  {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Not Used", "INIT : OK",
                   "FIRMWARE : Write in Progress...", "FIRMWARE : Error"}},
        LinesCase{"ReadBackDiffers", false, false, true, true,
                  [](FakeUpdateLink& l, const fs::path&, const fs::path&) { l.corruptReads = true; },
                  {"INIT : Waiting...", "FIRMWARE : Not Used", "PROJECT : Waiting...", "INIT : OK",
                   "PROJECT : Write in Progress...", "PROJECT : Read in Progress...",
                   "PROJECT : Error After Read"}}),
    [](const testing::TestParamInfo<LinesCase>& c) { return std::string(c.param.name); });

TEST_F(SequenceTest, ProjectWriteThatFailsShowsError) {
    SequenceRequest r = request(false, false, true, true);
    // Built by hand because the fault has to come in the middle of the run, which run() does not
    // allow. The empty events also show that a sequence works with no callbacks set, so the checks
    // ask the sequence itself.
    UpdateSequence sequence(r, clock, [this](const std::string&) { return &link; }, {});
    sequence.start();
    // Let the protection check pass, then make the project write give up.
    clock.advance(UpdateSequence::kStartDelay + UpdateSequence::kInitWait + 100);
    link.failWrites = true;
    clock.runAll();
    EXPECT_EQ(sequence.codes(), (StatusCodes{1, 0, 5}));
    EXPECT_EQ(sequence.exitCode(), 1);
    EXPECT_EQ(operations(), (Ops{"writeProgram 1"}));
    // Unlike a failed firmware stage, a failed project write asks for no reset.
    EXPECT_EQ(link.resets, 0);
}

TEST_F(SequenceTest, WaitsForAProtectionQueryThatTakesLongerThanFiftyMilliseconds) {
    // The init stage must wait for the query to end instead of judging the answer after a fixed 50
    // ms.
    link.queryTime = 400;  // a slow USB adapter
    EXPECT_EQ(run(request(true, false, false, false)), 0);
    EXPECT_EQ(finalCodes.init, init_code::kOk);
}

TEST_F(SequenceTest, GivesUpOnALinkThatNeverEndsItsProtectionQuery) {
    // The shift is done in 64 bits because 2 to the power 40 does not fit in an int. The query
    // cannot end within any sensible wait, so the run has to finish by its own limit, with the
    // codes for a device not found.
    link.queryTime = std::int64_t{1} << 40;
    EXPECT_EQ(run(request(true, false, false, false)), 1);
    EXPECT_EQ(finalCodes, (StatusCodes{2, 9, 10}));
}


// A report's text. On Windows the file must be UTF-8 with a byte order mark
// and CR LF line ends (older Notepad shows "Wärme Süd" and the lines then);
// elsewhere plain UTF-8 with LF.
std::string readText(const fs::path& path) {
    // Binary mode keeps the line ends as they are on disk; text mode on Windows would turn CR LF
    // into LF and hide what is being checked.
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
#ifdef _WIN32
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << path;
    bytes.erase(0, 3);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare LF at " << i;
        // Dropping each CR after the check lets callers compare against LF text on both platforms.
        if (bytes[i] != '\r') text += bytes[i];
    }
    return text;
#else
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << path;
    return bytes;
#endif
}

// Looks for each expected line on its own, so the order of lines is not fixed here. Both read-back
// and image lines must show the same hash, computed independently from the image file.
TEST_F(SequenceTest, ReportNamesEveryStageWithTheHashesOfWhatWasWrittenAndReadBack) {
    link.retryCount = 2;
    // Third block, no reply: these values come back in the report as "from block 3 of the FIRMWARE
    // write (no reply)".
    link.ackTiming = {AckTimingFault::NoReply, 3, 0x004100};
    EXPECT_EQ(run(request(true, true, true, true)), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(fs::path(reports[0].path), dir / "bin" / "update-20260307-090509.log");
    const std::string text = readText(reports[0].path);
    const std::string firmwareHash = core::util::sha256OfFile(firmware)->sha256;
    const std::string bankHash = core::util::sha256OfFile(bank)->sha256;
    for (const std::string& line : {
             std::string("date: 2026-03-07 09:05:09\n"), std::string("port: /dev/fake\n"),
             std::string("protection word: 0x00048213 (accepted)\n"), std::string("INIT: OK\n"),
             std::string("FIRMWARE: OK\n"),
             "  image: " + firmware.string() + ", 300 bytes, SHA-256 " + firmwareHash + "\n",
             "  read back: " + (dir / "master" / "USB20263795945.b79").string() + ", 300 bytes, SHA-256 " +
                 firmwareHash + "\n",
             std::string("  write retries: 2\n"), std::string("PROJECT: OK\n"),
             "  image: " + bank.string() + ", 200 bytes, SHA-256 " + bankHash + "\n",
             std::string("acknowledgement timing: 10 ms quiet period from block 3 of the FIRMWARE write (no reply)\n"),
             std::string("exit code: 0\n")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    }

    // A second run within the same second leaves the first report alone.
    reports.clear();
    // run() expects a single exit code, so the one from the first run has to go before the second
    // starts.
    exitCodes.clear();
    EXPECT_EQ(run(request(true, false, false, false)), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(fs::path(reports[0].path), dir / "bin" / "update-20260307-090509-2.log");
    // The second run requests no project, so finding "PROJECT: OK" shows that the first report was
    // not overwritten. The new one takes the suffix -2 because the fake clock gives the same
    // second.
    EXPECT_NE(readText(dir / "bin" / "update-20260307-090509.log").find("PROJECT: OK"), std::string::npos);
}

TEST_F(SequenceTest, ReportOfAFailedRunShowsTheDifferingReadBack) {
    link.corruptReads = true;
    EXPECT_EQ(run(request(true, true, false, false)), 1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = readText(reports[0].path);
    EXPECT_NE(text.find("FIRMWARE: Error After Read\n"), std::string::npos) << text;
    EXPECT_NE(text.find("acknowledgement timing: ends at \"O.K.\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("exit code: 1\n"), std::string::npos) << text;
    // The read-back differs in its first byte: its hash is not the image's.
    const std::string firmwareHash = core::util::sha256OfFile(firmware)->sha256;
    const auto readLine = text.find("  read back: ");
    ASSERT_NE(readLine, std::string::npos);
    // The image line above carries the correct hash, so the search begins at the read-back line.
    // The assertion before it matters too: substr() throws if given npos.
    EXPECT_EQ(text.substr(readLine).find(firmwareHash), std::string::npos) << text;
}

TEST_F(SequenceTest, SilenceIsReportedAsNoDeviceWithThePortsReason) {
    link.open = false;
    EXPECT_EQ(run(request(true, true, false, false)), 1);
    // The port's own error text is the only notice expected, and the report repeats it after "port
    // error: ".
    EXPECT_EQ(notices, std::vector<std::string>{link.openError});
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = readText(reports[0].path);
    EXPECT_NE(text.find("port error: " + link.openError + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("INIT: Device Not Found\nFIRMWARE: Device Not Found\n"), std::string::npos) << text;
}

TEST_F(SequenceTest, AReportThatCannotBeWrittenIsAWarningNotAFailure) {
    SequenceRequest r = request(true, false, false, false);
    // Only the report needs this folder, since the firmware image lies in master and no project is
    // requested. The update can therefore succeed with exit code 0 while the report gives an empty
    // path and a warning naming the folder.
    r.binFolder = (dir / "no-such-folder" / "").string();
    EXPECT_EQ(run(r), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].path.empty());
    EXPECT_NE(reports[0].warning.find("no-such-folder"), std::string::npos) << reports[0].warning;
}

// Where a stop comes decides the line that shows it, the report's last line
// and what the device is said to hold; nothing runs after it, no reset is
// asked for and no read-back file is left.
struct StopCase {
    // The predicate picks the moment to stop from the codes and the link's state. The remaining
    // fields hold the final codes, the place and device-content texts, the link calls made up to
    // then, and how often the link itself is told to stop.
    const char* name;
    bool fw, fr, pw, pr;
    std::function<bool(const StatusCodes&, FakeUpdateLink&)> when;
    StatusCodes final;
    const char* where;
    const char* holds;
    Ops operations;
    int linkStops;
};

class SequenceStopTest : public SequenceTest, public testing::WithParamInterface<StopCase> {};

TEST_P(SequenceStopTest, StopsWhereItIsAndReportsTheStage) {
    const StopCase& c = GetParam();
    // Gives the stop texts their count: "after 2 of 3 blocks" for the firmware, and "after 2 of 2
    // blocks" for the project, whose 200 bytes fill two blocks.
    link.blocksSoFar = 2;
    const auto sequence = sequenceFor(request(c.fw, c.fr, c.pw, c.pr));
    sequence->start();
    // The predicate is tried before each step, so a row that is true at once stops with the clock
    // still at its start. The limit of 1000 steps of 10 ms keeps a state that is never reached
    // from looping for ever.
    for (int step = 0; !c.when(sequence->codes(), link) && step < 1000; ++step) clock.advance(10);
    ASSERT_TRUE(c.when(sequence->codes(), link)) << "the run never got there";
    // Asked before stop(), as the consequence is what a stop at this very moment would leave on
    // the device; the notice must then repeat the same text.
    EXPECT_EQ(sequence->stopConsequence(), std::string(c.holds));

    EXPECT_TRUE(sequence->stop());
    EXPECT_EQ(exitCodes, std::vector<int>{UpdateSequence::kExitStopped});
    EXPECT_EQ(sequence->codes(), c.final);
    // The final codes must also have been sent to the show callback, or a display would stay at
    // the last working text.
    EXPECT_EQ(shows.back(), c.final);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), std::string("Stopped in ") + c.where + ". " + c.holds);
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = readText(reports[0].path);
    EXPECT_TRUE(text.ends_with("exit code: 130\nstopped in: " + std::string(c.where) + "\n")) << text;
    EXPECT_FALSE(leftoverReadBacks());
    EXPECT_EQ(link.stops, c.linkStops);

    // Nothing more happens, and a second stop is no stop.
    clock.runAll();
    EXPECT_FALSE(sequence->stop());
    EXPECT_EQ(exitCodes.size(), 1u);
    EXPECT_EQ(operations(), c.operations);
    EXPECT_EQ(link.resets, 0);
    EXPECT_EQ(sequence->exitCode(), UpdateSequence::kExitStopped);
}

// The code alone is not enough: a stage can still show 3 when its write has ended and the link is
// idle. A nonzero link state narrows it to a running transfer. Line and code are captured by value
// because the returned function outlives this call.
const auto transferring = [](int StatusCodes::*line, int code) {
    return [line, code](const StatusCodes& c, FakeUpdateLink& l) { return c.*line == code && l.state() != 0; };
};

// The stage that is cut short gets the stopped code, 5 for INIT and 11 for the other two. Finished
// stages keep 2, later ones stay at 1 and unrequested ones at 0. The link is told to stop only
// while a transfer runs. In the last row every stage is already done, so no line changes and only
// the exit code and report show the stop.
INSTANTIATE_TEST_SUITE_P(
    Stops, SequenceStopTest,
    testing::Values(
        StopCase{"BeforeTheRunBegins", true, false, false, false,
                 [](const StatusCodes&, FakeUpdateLink&) { return true; }, {5, 1, 0},
                 "INIT, before the device was accepted", messages::kHoldsAsBefore, Ops{}, 0},
        StopCase{"DuringTheFirmwareWrite", true, true, true, true, transferring(&StatusCodes::firmware, 3),
                 {1, 11, 1}, "FIRMWARE write, after 2 of 3 blocks", messages::kHoldsIncompleteFirmware,
                 Ops{"writeProgram 0"}, 1},
        StopCase{"AfterTheFirmwareWrite", true, true, false, false,
                 [](const StatusCodes& c, FakeUpdateLink& l) { return c.firmware == 3 && l.state() == 0; },
                 {1, 11, 0}, "FIRMWARE, after its write", messages::kHoldsIncompleteFirmware,
                 Ops{"writeProgram 0"}, 0},
        StopCase{"DuringTheFirmwareReadBack", true, true, true, true, transferring(&StatusCodes::firmware, 4),
                 {1, 11, 1}, "FIRMWARE read-back, after 2 of 3 blocks", messages::kHoldsIncompleteFirmware,
                 Ops{"writeProgram 0", "readProgram 0"}, 1},
        StopCase{"BetweenFirmwareAndProject", true, false, true, false,
                 [](const StatusCodes& c, FakeUpdateLink&) { return c.firmware == 2; }, {1, 2, 11},
                 "PROJECT, before its write", messages::kHoldsEarlierProject, Ops{"writeProgram 0"}, 0},
        StopCase{"DuringAProjectOnlyWrite", false, false, true, true, transferring(&StatusCodes::project, 3),
                 {1, 0, 11}, "PROJECT write, after 2 of 2 blocks", messages::kHoldsIncompleteProject,
                 Ops{"writeProgram 1"}, 1},
        StopCase{"BeforeTheResetRequest", false, false, true, false,
                 [](const StatusCodes& c, FakeUpdateLink&) { return c.project == 2; }, {1, 0, 2},
                 "the end of the run, before the reset request", messages::kHoldsAtEnd, Ops{"writeProgram 1"}, 0}),
    [](const testing::TestParamInfo<StopCase>& c) { return std::string(c.param.name); });

TEST_F(SequenceTest, DestroyingTheSequenceMidwayStopsItAndLeavesTheReport) {
    // No events are passed, so the report must be found on disk under the name made from the fake
    // clock's time.
    auto sequence = std::make_unique<UpdateSequence>(request(true, true, true, true), clock,
                                                     [this](const std::string&) { return &link; },
                                                     SequenceEvents{});
    sequence->start();
    clock.advance(2100);  // the firmware write runs
    ASSERT_EQ(sequence->codes().firmware, 3);
    sequence.reset();
    // A callback still waiting here would later run on a destroyed sequence.
    EXPECT_FALSE(clock.pending());
    EXPECT_EQ(link.stops, 1);
    const std::string text = readText(dir / "bin" / "update-20260307-090509.log");
    EXPECT_NE(text.find("FIRMWARE: Stopped\n"), std::string::npos) << text;
    // The fake's block count was left alone in this test, hence 0 of 3.
    EXPECT_TRUE(text.ends_with("stopped in: FIRMWARE write, after 0 of 3 blocks\n")) << text;
}

TEST_F(SequenceTest, OverallProgressWeighsEveryTransferByItsBlocks) {
    // 3 firmware blocks and 2 project blocks, each written and read back.
    EXPECT_EQ(run(request(true, true, true, true)), 0);
    std::vector<int> percents;
    bool timeLeftKnown = false;
    for (const auto& o : overall) {
        // Updates that repeat a percentage are collapsed, since time left may change while the
        // percentage stays the same.
        if (percents.empty() || percents.back() != o.percent) percents.push_back(o.percent);
        if (o.percent < 100 && o.secondsLeft > 0) timeLeftKnown = true;
    }
    // The four transfers take 3 + 3 + 2 + 2 = 10 blocks. The firmware write ends at 3 of 10, or 30
    // percent, its read-back at 60, the project write at 80 and its read-back at 100.
    EXPECT_EQ(percents, (std::vector<int>{0, 30, 60, 80, 100}));
    EXPECT_TRUE(timeLeftKnown);
    // The last update must pair 100 percent with zero seconds left, so no stale estimate stays on
    // show.
    EXPECT_EQ(overall.back(), (OverallProgress{100, 0}));
}

}  // namespace
}  // namespace kelvaro::link
