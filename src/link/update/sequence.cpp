/*
 * Drives one update run as a chain of timed steps: open the link, check the protection word, write
 * and optionally read back the firmware, then the project, and finish with a report. Each step
 * ends by leaving one call with the clock or by going straight to the next step, and poll()
 * bridges the time the link is busy. The status codes in codes_ are the shared state: they are
 * shown to the user, decide the exit code, and tell stopPoint() where the run stands. Because of
 * that, a code must be set in step with the transfer it describes. A normal end, a stop and
 * destruction midway all pass through writeReportOnce().
 */
#include "link/update/sequence.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "core/images/image_builder.h"
#include "core/util/path_text.h"
#include "core/util/sha256.h"
#include "link/update/command_line.h"
#include "link/update/messages.h"
#include "link/protocol.h"
#include "link/update/read_back.h"
#include "link/update/status.h"

namespace kelvaro::link {

namespace {

// Program memory regions of the two images.
constexpr int kFirmwareRegion = 0;
constexpr int kProjectRegion = 1;
constexpr const char* kProjectImageName = "bank.bin";

// A directory of that name does not count, and neither does a path that cannot be examined.
bool fileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

std::uint64_t fileSize(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // On failure file_size() returns the largest value of its type, which would swamp the block
    // plan; 0 keeps the file out of it.
    return ec ? 0 : size;
}

// The report's record of a file: the first `limit` bytes of it.
ReportFile describeFile(const std::filesystem::path& path, std::uint64_t limit = UINT64_MAX) {
    // When the hash cannot be made, size 0 and an empty hash stay in place, which the report words
    // as an unreadable file.
    ReportFile file{core::util::utf8FromPath(path), 0, {}};
    if (auto digest = core::util::sha256OfFile(path, limit)) {
        file.bytes = digest->bytes;
        file.sha256 = digest->sha256;
    }
    return file;
}

std::string hexWord(std::uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(word));
    return text;
}

}  // namespace

SequenceRequest sequenceRequest(const UpdaterCommandLine& line, std::uint32_t expectedProtection) {
    SequenceRequest request;
    request.port = line.PortArgument;
    request.writeFirmware = line.WriteFirmware;
    request.readFirmware = line.ReadFirmware;
    request.writeProject = line.WriteProject;
    request.readProject = line.ReadProject;
    request.firmwareFile = line.FirmwareFile;
    request.binFolder = line.BinFolder;
    request.expectedProtection = expectedProtection;
    return request;
}

// The clock is only referred to, and the destructor still calls it, so it must outlive the
// sequence.
UpdateSequence::UpdateSequence(SequenceRequest request, SequenceClock& clock, InitCommand init,
                               SequenceEvents events)
    : request_(std::move(request)), clock_(clock), init_(std::move(init)), events_(std::move(events)) {}

UpdateSequence::~UpdateSequence() {
    // The pending call holds `this`, so it has to be dropped before the object goes.
    clock_.cancel();
    // A run cut short otherwise than by stop() (the program ending midway)
    // still leaves its report, naming where it was.
    if (isRunning() && link_ != nullptr) {
        events_ = {};  // whoever shows the run may be going away too
        cutShort();
        writeReportOnce();
    }
}

void UpdateSequence::start() {
    // A second start() is ignored, even after the run has ended: one object makes one run.
    if (started_) {
        return;
    }
    started_ = true;
    clock_.callAfter(kStartDelay, [this] { run(); });
}

// A stop outranks every status. Otherwise 0 needs a finished run, an accepted device and "OK" in
// each requested stage; a stage not requested has no say, and before finish() the answer is 1.
int UpdateSequence::exitCode() const {
    if (stopped_) return kExitStopped;
    const bool ok = finished_ && codes_.init == init_code::kOk &&
                    (!request_.writeFirmware || codes_.firmware == stage_code::kOk) &&
                    (!request_.writeProject || codes_.project == stage_code::kOk);
    return ok ? 0 : 1;
}

// Fills in what the report needs from the start, so it must come before any step that can end the
// run. stop() calls it too when the stop arrives before the first timed call.
void UpdateSequence::begin() {
    report_.started = clock_.now();
    report_.port = request_.port;
    report_.firmware.name = stageName(Stage::Firmware);
    report_.firmware.writeAsked = request_.writeFirmware;
    report_.firmware.readAsked = request_.readFirmware;
    report_.project.name = stageName(Stage::Project);
    report_.project.writeAsked = request_.writeProject;
    report_.project.readAsked = request_.readProject;
    // Until the device has answered (or a stop came first).
    report_.protection = messages::kProtectionNotDecided;
    startMs_ = clock_.monotonicMs();
    planBlocks();
    codes_.init = init_code::kWaiting;
    codes_.firmware = request_.writeFirmware ? stage_code::kWaiting : stage_code::kNotUsed;
    codes_.project = request_.writeProject ? stage_code::kWaiting : stage_code::kNotUsed;
    begun_ = true;
}

void UpdateSequence::run() {
    begin();
    show();
    // The statuses are already on show when the link is made. Its port is looked at only after
    // kInitWait, in afterInit().
    link_ = init_(request_.port);
    clock_.callAfter(kInitWait, [this] { afterInit(); });
}

void UpdateSequence::afterInit() {
    if (link_ == nullptr || !link_->portOpen()) {
        report_.protection = messages::kProtectionPortFailed;
        deviceNotFound();
        return;
    }
    // A busy link starts no query; the word of the last one then counts.
    link_->startProtectionQuery();
    waitForLink([this](bool idle) { protectionChecked(idle); }, kProtectionWaitLimit);
}

void UpdateSequence::protectionChecked(bool answered) {
    report_.protectionRetries = link_->retries();
    // Running out of time counts as silence, whatever answer the link may still hold.
    const ProtectionAnswer answer = answered ? link_->protectionAnswer() : ProtectionAnswer::NoAnswer;
    const std::optional<std::uint32_t> word = link_->protectionWord();
    if (answer != ProtectionAnswer::Answered || !word) {
        // Silence, or nothing but garbled answers: there is no device to
        // protect, whatever the word.
        report_.protection = answer == ProtectionAnswer::BadAnswer    ? messages::kProtectionBadAnswer
                             : answer == ProtectionAnswer::PortFailed ? messages::kProtectionPortFailed
                                                                      : messages::kProtectionNoAnswer;
        deviceNotFound();
        return;
    }
    const bool accepted = protectionAccepted(true, *word, request_.expectedProtection);
    report_.protection = hexWord(*word) + (accepted ? messages::kProtectionAccepted : messages::kProtectionRefused);
    if (!accepted) {
        // A refused device gets all three lines set at once, and the run ends with nothing written
        // and no reset requested.
        codes_ = {init_code::kProtection, stage_code::kFirmwareProtection,
                  stage_code::kProjectProtection};
        show();
        finish();
        return;
    }
    codes_.init = init_code::kOk;
    show();
    // The firmware step is skipped by going to afterFirmware(), so a run with the project alone
    // takes the same path and waits from there on.
    clock_.callAfter(kStageWait, [this] {
        if (request_.writeFirmware) {
            runStage(Stage::Firmware);
        } else {
            afterFirmware();
        }
    });
}

// Serves both a port that did not open and a device that did not answer. The link may be null on
// the first path, and then there is no port error to pass on.
void UpdateSequence::deviceNotFound() {
    if (link_ != nullptr) report_.portError = link_->portError();
    if (!report_.portError.empty() && events_.notice) events_.notice(report_.portError);
    codes_ = {init_code::kDeviceNotFound, stage_code::kFirmwareDeviceNotFound,
              stage_code::kProjectDeviceNotFound};
    show();
    finish();
}

std::filesystem::path UpdateSequence::stageFile(Stage stage) const {
    if (stage == Stage::Firmware) {
        return core::util::pathFromUtf8(request_.firmwareFile);
    }
    // The name is appended as plain text, so binFolder must end with its separator: "images/"
    // gives "images/bank.bin", while "images" would give "imagesbank.bin".
    return core::util::pathFromUtf8(request_.binFolder + kProjectImageName);
}

// The firmware's copy goes beside the firmware file and the project's into the image folder. The
// name depends on the current time, so the caller must keep the path and not ask for it again.
std::filesystem::path UpdateSequence::readBackFile(Stage stage) const {
    const std::string stamp = readBackTimeStamp(clock_.now());
    if (stage == Stage::Firmware) {
        return stageFile(stage).parent_path() / core::util::pathFromUtf8("USB" + stamp + ".b79");
    }
    return core::util::pathFromUtf8(request_.binFolder + "ParGen_" + stamp + ".b79");
}

void UpdateSequence::runStage(Stage stage) {
    if (stage == Stage::Project) {
        // Brings the progress back from the firmware's last figure before the project begins.
        setProgress(0);
    }
    const std::filesystem::path file = stageFile(stage);
    // bank.bin goes out only as one of a whole pair: a build cut off between
    // its renames is completed first, or the stage does not start.
    if (stage == Stage::Project) {
        // The note can come with success as well as with failure, so it is recorded and announced
        // before the result decides whether the stage goes on.
        const auto pair = core::images::finishImagePair(file.parent_path());
        const std::string note = pair ? *pair : pair.error().message;
        if (!note.empty()) {
            report_.project.imageNote = note;
            if (events_.notice) events_.notice(note);
        }
        if (!pair) {
            code(stage) = stage_code::kError;
            show();
            stageEnded(stage);
            return;
        }
    }
    if (!fileExists(file)) {
        code(stage) = stage_code::kFileNotFound;
        show();
        stageEnded(stage);
        return;
    }
    const int region = stage == Stage::Firmware ? kFirmwareRegion : kProjectRegion;
    // Recorded before the link is asked to start, so the report names the image even when the
    // write is refused.
    reportStage(stage).written = describeFile(file);
    std::uint32_t length = 0;
    if (link_->startWriteProgram(region, core::util::utf8FromPath(file), length) != StartResult::Started) {
        code(stage) = stage_code::kError;
        show();
        stageEnded(stage);
        return;
    }
    code(stage) = stage_code::kWriteInProgress;
    // Remembered for writeReportOnce(), which may have to name the stage of a write that never
    // reached writeDone().
    writingStage_ = reportStage(stage).name;
    show();
    // The meter must know the block count before the first poll, because poll() reports overall
    // progress only while a transfer has blocks.
    beginTransfer(blocksFor(length));
    waitForLink([this, stage, length](bool) { writeDone(stage, length); });
}

void UpdateSequence::writeDone(Stage stage, std::uint32_t length) {
    // Retries and acknowledgement timing are taken now, before a read-back starts on the same
    // link.
    reportStage(stage).writeRetries = link_->retries();
    noteAckTiming(reportStage(stage).name);
    endTransfer();
    if (link_->transferFailed()) {
        code(stage) = stage_code::kError;
        show();
        stageEnded(stage);
        return;
    }
    // During this wait the code still says the write is in progress while the meter has no current
    // blocks; stopPoint() tells "after its write" from "in the write" by exactly that pair.
    clock_.callAfter(kStageWait, [this, stage, length] {
        const bool readAsked = stage == Stage::Firmware ? request_.readFirmware : request_.readProject;
        // An empty image moved no block, so there is nothing to read back
        // (a read of length 0 would take the whole region).
        if (readAsked && length > 0) {
            readBack(stage, length);
            return;
        }
        code(stage) = stage_code::kOk;
        show();
        stageEnded(stage);
    });
}

void UpdateSequence::readBack(Stage stage, std::uint32_t length) {
    setProgress(0);
    const std::filesystem::path copy = readBackFile(stage);
    // Kept before the read starts, so that cutShort() can delete the partial copy at whatever
    // moment a stop comes.
    readBackCopy_ = copy;
    const int region = stage == Stage::Firmware ? kFirmwareRegion : kProjectRegion;
    if (link_->startReadProgram(region, length, core::util::utf8FromPath(copy)) == StartResult::Started) {
        code(stage) = stage_code::kReadInProgress;
        beginTransfer(blocksFor(length));
    } else {
        // A read that did not start still goes through the wait and readBackDone(). With no copy
        // to compare, the stage then ends as kErrorAfterRead in place of this code.
        code(stage) = stage_code::kError;
    }
    show();
    waitForLink([this, stage, copy](bool) { readBackDone(stage, stageFile(stage), copy); });
}

void UpdateSequence::readBackDone(Stage stage, const std::filesystem::path& source,
                                  const std::filesystem::path& copy) {
    // A read that gave up left a short file; the comparison would find it,
    // but a failed transfer is an error whatever the file holds.
    const bool failed = link_->transferFailed();
    // From here the comparison below deletes the copy, so a later stop has nothing left to remove.
    readBackCopy_.clear();
    ReportStage& record = reportStage(stage);
    record.readRetries = link_->retries();
    endTransfer();
    // Named in the report before the comparison deletes it: the part of it
    // that is compared with the image.
    record.readBack = describeFile(copy, record.written ? record.written->bytes : UINT64_MAX);
    // The comparison runs even after a failed transfer, because it is also what deletes the copy.
    const bool equal = CompareFiles(source, copy);
    code(stage) = equal && !failed ? stage_code::kOk : stage_code::kErrorAfterRead;
    show();
    stageEnded(stage);
}

void UpdateSequence::stageEnded(Stage stage) {
    if (stage == Stage::Firmware) {
        afterFirmware();
    } else {
        afterProject();
    }
}

// Reached after a firmware stage of any outcome and also when none was requested; the code tells
// the cases apart once the wait is over.
void UpdateSequence::afterFirmware() {
    clock_.callAfter(kStageWait, [this] {
        if (codes_.firmware != stage_code::kOk && codes_.firmware != stage_code::kNotUsed) {
            // No project goes into a device whose firmware did not.
            clock_.callAfter(kResetWait, [this] { resetAndFinish(); });
            return;
        }
        if (request_.writeProject) {
            runStage(Stage::Project);
        } else {
            finish();
        }
    });
}

void UpdateSequence::afterProject() {
    // A project that was written or whose file is missing ends with a reset request. Any other
    // outcome finishes without one.
    if (codes_.project == stage_code::kOk || codes_.project == stage_code::kFileNotFound) {
        clock_.callAfter(kResetWait, [this] { resetAndFinish(); });
    } else {
        finish();
    }
}

void UpdateSequence::resetAndFinish() {
    // The link needs no null check: each path to here has passed afterInit(), which ends the run
    // without a link.
    link_->requestReset();
    finish();
}

// The order matters. The pending step is cancelled first so that it cannot run after the end,
// cutShort() sets the stopped codes before they are shown, and the notice goes out before finish()
// announces the exit code. Returns false, with no effect, when no run is under way.
bool UpdateSequence::stop() {
    if (!isRunning()) return false;
    clock_.cancel();
    // A stop before the first timed call finds no start time, names or statuses yet, and the
    // report needs them.
    if (!begun_) begin();
    const StopPoint point = cutShort();
    show();
    if (events_.notice) events_.notice(messages::kStoppedIn + point.where + ". " + point.holds);
    finish();
    return true;
}

const char* UpdateSequence::stopConsequence() const { return stopPoint().holds; }

// Works out from the status codes and the meter where the run stands, without changing anything.
// It has to be asked before a code is set to stopped, since the stopped code no longer tells a
// write from a read-back.
UpdateSequence::StopPoint UpdateSequence::stopPoint() const {
    using Line = StopPoint::Line;
    if (codes_.init == init_code::kWaiting) return {Line::Init, messages::kStopInInit, messages::kHoldsAsBefore};
    // How far the transfer under way got: "FIRMWARE write, after 37 of 79 blocks".
    const auto transfer = [this](Stage stage, const char* what) {
        // The link's count is held between 0 and the transfer's size, so a count of 80 in a
        // transfer of 79 blocks reads "79 of 79". Without a link it is 0.
        const std::uint32_t done =
            link_ == nullptr ? 0 : std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(0, link_->blockCount())),
                                                           overallMeter_.currentBlocks());
        return stageName(stage) + std::string(what) + std::to_string(done) + " of " +
               std::to_string(overallMeter_.currentBlocks()) + messages::kStopBlocks;
    };
    for (const Stage stage : {Stage::Firmware, Stage::Project}) {
        // After a firmware stage that did not end "OK" the project waits for nothing.
        if (stage == Stage::Project && codes_.firmware != stage_code::kOk && codes_.firmware != stage_code::kNotUsed) {
            break;
        }
        const Line line = stage == Stage::Firmware ? Line::Firmware : Line::Project;
        const char* incomplete =
            stage == Stage::Firmware ? messages::kHoldsIncompleteFirmware : messages::kHoldsIncompleteProject;
        switch (stage == Stage::Firmware ? codes_.firmware : codes_.project) {
        case stage_code::kWaiting: {
            // Firmware "OK" with the project still waiting means the device has new firmware
            // beside its old project. With the firmware not used, nothing has been written yet.
            const bool newFirmware = stage == Stage::Project && codes_.firmware == stage_code::kOk;
            return {line, stageName(stage) + std::string(messages::kStopBeforeWrite),
                    newFirmware ? messages::kHoldsEarlierProject : messages::kHoldsAsBefore};
        }
        case stage_code::kWriteInProgress:
            // The wait after the write has no transfer under way.
            return {line,
                    overallMeter_.currentBlocks() > 0 ? transfer(stage, messages::kStopInWrite)
                                                      : stageName(stage) + std::string(messages::kStopAfterWrite),
                    incomplete};
        case stage_code::kReadInProgress: return {line, transfer(stage, messages::kStopInReadBack), incomplete};
        // The stage has already ended, so the next one is looked at; when none is open, the run is
        // at its end.
        default: break;
        }
    }
    return {Line::End, messages::kStopAtEnd, messages::kHoldsAtEnd};
}

// The place of the stop is taken first, because the steps below change the very state it is read
// from. The link is stopped before the half-read copy is removed, and the status codes change
// last, as the choice of retry counter still depends on them.
UpdateSequence::StopPoint UpdateSequence::cutShort() {
    const StopPoint point = stopPoint();
    stopped_ = true;
    if (link_ != nullptr && !link_->idle()) {
        // The retries of the transfer cut short still belong to its stage.
        if (point.line == StopPoint::Line::Firmware || point.line == StopPoint::Line::Project) {
            const Stage stage = point.line == StopPoint::Line::Firmware ? Stage::Firmware : Stage::Project;
            (code(stage) == stage_code::kReadInProgress ? reportStage(stage).readRetries
                                                        : reportStage(stage).writeRetries) = link_->retries();
        }
        link_->stopTransfer();
    }
    // The link has closed the file: a half-read copy goes, as every read-back does.
    if (!readBackCopy_.empty()) {
        std::error_code ec;
        std::filesystem::remove(readBackCopy_, ec);
        readBackCopy_.clear();
    }
    // Only the line where the stop came changes; stages that ended earlier keep their result, and
    // a project that was still waiting behind the firmware stays so.
    switch (point.line) {
    case StopPoint::Line::Init: codes_.init = init_code::kStopped; break;
    case StopPoint::Line::Firmware: codes_.firmware = stage_code::kStopped; break;
    case StopPoint::Line::Project: codes_.project = stage_code::kStopped; break;
    case StopPoint::Line::End: break;
    }
    report_.stoppedIn = point.where;
    return point;
}

// finished_ comes first because exitCode() gives 0 only once it is set. The report is written
// before the finished event, so its outcome has been announced by the time a listener learns the
// exit code.
void UpdateSequence::finish() {
    finished_ = true;
    // Brings the overall figure to 100% even when the plan counted blocks that never moved, such
    // as a read-back skipped for an empty image.
    if (exitCode() == 0) updateOverall(0);
    writeReportOnce();
    if (events_.finished) {
        events_.finished(exitCode());
    }
}

void UpdateSequence::waitForLink(std::function<void(bool)> next, int limitMs) {
    poll(std::move(next), limitMs);
}

// Calls `next` once the link is idle, with true, or when the time is up, with false. A negative
// limit means no limit. Otherwise each round takes kPollInterval off and stops at 0, and the link
// is looked at once more before giving up, so an answer in the last interval still counts.
void UpdateSequence::poll(std::function<void(bool)> next, int remainingMs) {
    if (overallMeter_.currentBlocks() > 0) {
        updateOverall(static_cast<std::uint32_t>(std::max(0, link_->blockCount())));
    }
    if (link_->idle()) {
        // Without this last figure the progress could stay below its end value, as the link may
        // finish between two polls. The protection query matches none of these codes, so its end
        // moves no progress.
        if (codes_.firmware == stage_code::kWriteInProgress || codes_.firmware == stage_code::kReadInProgress ||
            codes_.project == stage_code::kWriteInProgress || codes_.project == stage_code::kReadInProgress) {
            setProgress(link_->progressPercent());
        }
        // This can run within the caller's own waitForLink() when the link is already idle, so
        // callers do nothing after that call.
        next(true);
        return;
    }
    setProgress(link_->progressPercent());
    if (remainingMs == 0) {
        next(false);
        return;
    }
    const int remaining = remainingMs < 0 ? -1 : std::max(0, remainingMs - kPollInterval);
    // The continuation moves from one round to the next and lives in the clock meanwhile;
    // cancelling the pending call is therefore enough to end the wait.
    clock_.callAfter(kPollInterval, [this, next = std::move(next), remaining]() mutable {
        poll(std::move(next), remaining);
    });
}

void UpdateSequence::show() {
    if (events_.show) {
        events_.show(codes_);
    }
}

void UpdateSequence::setProgress(int percent) {
    // Polls come far more often than the percentage changes, so listeners hear only of a new
    // figure.
    if (percent == lastProgress_) {
        return;
    }
    lastProgress_ = percent;
    if (events_.progress) {
        events_.progress(percent);
    }
}

void UpdateSequence::planBlocks() {
    // What each requested stage will move, as far as its file tells now.
    auto stageBlocks = [this](Stage stage, bool write, bool read) -> std::uint64_t {
        if (!write) return 0;
        // A missing file counts as size 0. The plan is made before the project's images are
        // completed, so the real transfers may differ from it, which the meter allows for.
        const std::uint64_t blocks = blocksFor(fileSize(stageFile(stage)));
        // The read-back moves the same blocks again: a file of 79 blocks with read-back plans 158.
        return read ? 2 * blocks : blocks;
    };
    overallMeter_.plan(stageBlocks(Stage::Firmware, request_.writeFirmware, request_.readFirmware) +
                       stageBlocks(Stage::Project, request_.writeProject, request_.readProject));
}

void UpdateSequence::beginTransfer(std::uint32_t blocks) { overallMeter_.beginTransfer(blocks, clock_.monotonicMs()); }

void UpdateSequence::endTransfer() {
    overallMeter_.endTransfer();
    // The blocks have just moved into the finished total, so 0 is passed to avoid counting them
    // twice. A transfer that failed counts in full as well.
    updateOverall(0);
}

void UpdateSequence::updateOverall(std::uint32_t blocksNow) {
    // A run that ended well has nothing left, whatever its files planned.
    const OverallProgress overall = finished_ && exitCode() == 0 ? OverallProgress{100, 0}
                                                                 : overallMeter_.at(blocksNow, clock_.monotonicMs());
    // Spares listeners repeated figures; a change in either the percentage or the seconds is
    // passed on.
    if (overall == lastOverall_) return;
    lastOverall_ = overall;
    if (events_.overall) events_.overall(overall);
}

void UpdateSequence::writeReportOnce() {
    if (reportWritten_) return;
    // Set before the work, so finish() and the destructor between them write one report, and a
    // failed attempt is not repeated.
    reportWritten_ = true;
    report_.initCode = codes_.init;
    report_.firmware.code = codes_.firmware;
    report_.project.code = codes_.project;
    report_.elapsedMs = clock_.monotonicMs() - startMs_;
    // When the destructor comes here finished_ is not set, but cutShort() has set stopped_, so the
    // report carries the exit code of a stop.
    report_.exitCode = exitCode();
    // Catches a fallback in a write that was cut short before writeDone() could note it; one
    // already noted stays as it is.
    noteAckTiming(writingStage_);
    reportOutcome_ = {};
    // An empty folder would turn into an empty path, so it gets its own warning, with the empty
    // name shown in quotes.
    if (request_.binFolder.empty()) {
        reportOutcome_.warning = std::string(messages::kReportNoFolder) + "\"\"";
    } else if (auto written = writeReport(report_, core::util::pathFromUtf8(request_.binFolder))) {
        reportOutcome_.path = core::util::utf8FromPath(*written);
    } else {
        // A report that cannot be written is only a warning; the exit code stays that of the
        // update itself.
        reportOutcome_.warning = written.error().message;
    }
    if (events_.reported) events_.reported(reportOutcome_);
}

void UpdateSequence::noteAckTiming(const char* stage) {
    // The first fallback found is kept with its stage. A project write after a fallback in the
    // firmware write therefore cannot put its own name on it.
    if (report_.ackTiming.fault != AckTimingFault::None || link_ == nullptr) return;
    const AckTimingFallback fallback = link_->ackTimingFallback();
    if (fallback.fault == AckTimingFault::None) return;
    report_.ackTiming = fallback;
    report_.ackTimingStage = stage;
}

}  // namespace kelvaro::link
