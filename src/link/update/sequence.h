#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "link/update/overall_progress.h"
#include "link/update/report.h"
#include "link/update/sequence_clock.h"
#include "link/update/update_link.h"

namespace kelvaro::link {

struct UpdaterCommandLine;

// What one automatic update does.
struct SequenceRequest {
    std::string port;
    bool writeFirmware = false;
    bool readFirmware = false;
    bool writeProject = false;
    bool readProject = false;
    std::string firmwareFile;
    // Ends with a path separator; "bank.bin" is appended to it.
    std::string binFolder;
    std::uint32_t expectedProtection = 0;
};

SequenceRequest sequenceRequest(const UpdaterCommandLine& line, std::uint32_t expectedProtection);

// The codes of the three status lines (see status.h).
struct StatusCodes {
    int init = 0;
    int firmware = 0;
    int project = 0;
    friend bool operator==(const StatusCodes&, const StatusCodes&) = default;
};

// Where the report went, or why it did not.
struct ReportOutcome {
    std::string path;     // UTF-8; empty when not written
    std::string warning;  // why it was not written
};

// How the sequence reports to whoever shows it.
struct SequenceEvents {
    // A show step: all three lines from their codes.
    std::function<void(const StatusCodes&)> show;
    // Progress of the running transfer, 0..100.
    std::function<void(int percent)> progress;
    // The sequence is over; 0 when every requested stage ended "OK".
    std::function<void(int exitCode)> finished;
    std::function<void(const OverallProgress&)> overall;
    // A text about the run beyond the status lines (why the port did not open).
    std::function<void(const std::string&)> notice;
    // The report was written (or not), just before finished.
    std::function<void(const ReportOutcome&)> reported;
};

// The automatic update: Init on the port, protection check, firmware write
// and read-back into program region 0, project write and read-back into
// region 1, reset requests. Each step runs from a one-shot call of the clock
// and waits for the link by polling it from further calls, so the thread
// that drives it (a window's or a console event loop) never blocks.
class UpdateSequence {
public:
    // init runs the Init command: it creates the link for the port and starts
    // it. The link it returns stays owned by the caller and must outlive the
    // sequence's use of it.
    using InitCommand = std::function<UpdateLink*(const std::string& port)>;

    UpdateSequence(SequenceRequest request, SequenceClock& clock, InitCommand init,
                   SequenceEvents events);
    ~UpdateSequence();
    UpdateSequence(const UpdateSequence&) = delete;
    UpdateSequence& operator=(const UpdateSequence&) = delete;

    // Arms the start: the sequence begins 300 ms later. Runs once.
    void start();

    const StatusCodes& codes() const { return codes_; }
    const ReportOutcome& reportOutcome() const { return reportOutcome_; }
    bool isFinished() const { return finished_; }
    // Started and not yet over: a stop would cut it short.
    bool isRunning() const { return started_ && !finished_; }
    bool wasStopped() const { return stopped_; }
    // 0 when every requested stage ended "OK", kExitStopped after a stop,
    // 1 otherwise (also while the sequence has not ended).
    int exitCode() const;

    // What the device would hold if the run stopped now (one of the
    // kHolds... texts), for the question before a stop.
    const char* stopConsequence() const;
    // Stops the run where it is: no further call of the clock runs, the
    // link's transfer ends (the block on the wire completes, no further one
    // starts; no reset is asked for), a read-back file is deleted, the line
    // of the stage under way shows "Stopped", a notice says where it stopped
    // and what the device holds, the report is written with the stage as its
    // last line, and finished reports kExitStopped. False when the run was
    // not under way.
    bool stop();

    // The exit code of a stopped run, as a shell gives a program ended by
    // Ctrl+C.
    static constexpr int kExitStopped = 130;

    // Fixed waits of the sequence, in milliseconds.
    static constexpr int kStartDelay = 300;
    static constexpr int kInitWait = 1200;
    static constexpr int kStageWait = 500;
    static constexpr int kResetWait = 500;
    static constexpr int kPollInterval = 10;
    // The link answers or gives up a protection query within about half a
    // second; this is a last resort against a link that never goes idle.
    static constexpr int kProtectionWaitLimit = 5000;

private:
    enum class Stage { Firmware, Project };

    // The report's head, the plan and the first codes; run() starts with it.
    void begin();
    void run();
    void afterInit();
    void protectionChecked(bool answered);
    void deviceNotFound();
    void planBlocks();
    void beginTransfer(std::uint32_t blocks);
    void endTransfer();
    void updateOverall(std::uint32_t blocksNow);
    void writeReportOnce();
    // Records where the link went back to the quiet period, once.
    void noteAckTiming(const char* stage);
    ReportStage& reportStage(Stage stage) { return stage == Stage::Firmware ? report_.firmware : report_.project; }
    static const char* stageName(Stage stage) { return stage == Stage::Firmware ? "FIRMWARE" : "PROJECT"; }
    void runStage(Stage stage);
    void writeDone(Stage stage, std::uint32_t length);
    void readBack(Stage stage, std::uint32_t length);
    void readBackDone(Stage stage, const std::filesystem::path& source,
                      const std::filesystem::path& copy);
    void stageEnded(Stage stage);
    void afterFirmware();
    void afterProject();
    void resetAndFinish();
    void finish();
    // The first line whose stage had not ended, and how far it got.
    struct StopPoint {
        enum class Line { Init, Firmware, Project, End } line = Line::End;
        std::string where;   // for the report and the notice
        const char* holds;   // what the device holds
    };
    StopPoint stopPoint() const;
    // Marks the run stopped at its stop point and ends the link's transfer.
    StopPoint cutShort();

    // Calls next once the link is idle, reporting progress meanwhile; with a
    // limit, calls next(false) when the link is still busy after it.
    void waitForLink(std::function<void(bool idle)> next, int limitMs = -1);
    void poll(std::function<void(bool)> next, int remainingMs);
    void show();
    void setProgress(int percent);
    int& code(Stage stage) { return stage == Stage::Firmware ? codes_.firmware : codes_.project; }
    std::filesystem::path stageFile(Stage stage) const;
    std::filesystem::path readBackFile(Stage stage) const;

    SequenceRequest request_;
    SequenceClock& clock_;
    InitCommand init_;
    SequenceEvents events_;
    UpdateLink* link_ = nullptr;
    StatusCodes codes_;
    int lastProgress_ = -1;
    bool started_ = false;
    bool finished_ = false;
    bool stopped_ = false;
    bool begun_ = false;
    // The read-back file of the transfer under way, deleted by a stop.
    std::filesystem::path readBackCopy_;
    UpdateReport report_;
    ReportOutcome reportOutcome_;
    bool reportWritten_ = false;
    std::int64_t startMs_ = 0;
    OverallMeter overallMeter_;
    const char* writingStage_ = "";  // the stage of the last write started
    OverallProgress lastOverall_{-1, -1};
};

}  // namespace kelvaro::link
