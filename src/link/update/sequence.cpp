#include "link/update/sequence.h"

#include <array>
#include <fstream>
#include <system_error>
#include <utility>

#include "link/update/command_line.h"
#include "link/protocol.h"
#include "link/update/status.h"

namespace kelvaro::link {

namespace {

// Program memory regions of the two images.
constexpr int kFirmwareRegion = 0;
constexpr int kProjectRegion = 1;
constexpr const char* kProjectImageName = "bank.bin";

bool fileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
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

UpdateSequence::UpdateSequence(SequenceRequest request, SequenceClock& clock, InitCommand init,
                               SequenceEvents events)
    : request_(std::move(request)), clock_(clock), init_(std::move(init)), events_(std::move(events)) {}

UpdateSequence::~UpdateSequence() {
    clock_.cancel();
}

void UpdateSequence::start() {
    if (started_) {
        return;
    }
    started_ = true;
    clock_.callAfter(kStartDelay, [this] { run(); });
}

int UpdateSequence::exitCode() const {
    const bool ok = finished_ && codes_.init == init_code::kOk &&
                    (!request_.writeFirmware || codes_.firmware == stage_code::kOk) &&
                    (!request_.writeProject || codes_.project == stage_code::kOk);
    return ok ? 0 : 1;
}

void UpdateSequence::run() {
    codes_.init = init_code::kWaiting;
    codes_.firmware = request_.writeFirmware ? stage_code::kWaiting : stage_code::kNotUsed;
    codes_.project = request_.writeProject ? stage_code::kWaiting : stage_code::kNotUsed;
    show();
    link_ = init_(request_.port);
    clock_.callAfter(kInitWait, [this] { afterInit(); });
}

void UpdateSequence::afterInit() {
    if (link_ == nullptr || !link_->portOpen()) {
        codes_.init = init_code::kDeviceNotFound;
        show();
        finish();
        return;
    }
    // A busy link starts no query; the word of the last one then counts.
    link_->startProtectionQuery();
    waitForLink([this](bool idle) { protectionChecked(idle); }, kProtectionWaitLimit);
}

void UpdateSequence::protectionChecked(bool answered) {
    const std::optional<std::uint32_t> word = answered ? link_->protectionWord() : std::nullopt;
    if (!protectionAccepted(word.has_value(), word.value_or(0), request_.expectedProtection)) {
        codes_ = {init_code::kProtection, stage_code::kFirmwareProtection,
                  stage_code::kProjectProtection};
        show();
        finish();
        return;
    }
    codes_.init = init_code::kOk;
    show();
    clock_.callAfter(kStageWait, [this] {
        if (request_.writeFirmware) {
            runStage(Stage::Firmware);
        } else {
            afterFirmware();
        }
    });
}

std::filesystem::path UpdateSequence::stageFile(Stage stage) const {
    if (stage == Stage::Firmware) {
        return std::filesystem::path(request_.firmwareFile);
    }
    return std::filesystem::path(request_.binFolder + kProjectImageName);
}

std::filesystem::path UpdateSequence::readBackFile(Stage stage) const {
    const std::string stamp = readBackTimeStamp(clock_.now());
    if (stage == Stage::Firmware) {
        return std::filesystem::path(request_.firmwareFile).parent_path() / ("USB" + stamp + ".b79");
    }
    return std::filesystem::path(request_.binFolder + "ParGen_" + stamp + ".b79");
}

void UpdateSequence::runStage(Stage stage) {
    if (stage == Stage::Project) {
        setProgress(0);
    }
    const std::filesystem::path file = stageFile(stage);
    if (!fileExists(file)) {
        code(stage) = stage_code::kFileNotFound;
        show();
        stageEnded(stage);
        return;
    }
    const int region = stage == Stage::Firmware ? kFirmwareRegion : kProjectRegion;
    std::uint32_t length = 0;
    if (link_->startWriteProgram(region, file.string(), length) != 1) {
        code(stage) = stage_code::kError;
        show();
        stageEnded(stage);
        return;
    }
    code(stage) = stage_code::kWriteInProgress;
    show();
    waitForLink([this, stage, length](bool) { writeDone(stage, length); });
}

void UpdateSequence::writeDone(Stage stage, std::uint32_t length) {
    if (link_->transferFailed()) {
        code(stage) = stage_code::kError;
        show();
        stageEnded(stage);
        return;
    }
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
    const int region = stage == Stage::Firmware ? kFirmwareRegion : kProjectRegion;
    if (link_->startReadProgram(region, length, copy.string()) == 1) {
        code(stage) = stage_code::kReadInProgress;
    } else {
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
    if (codes_.project == stage_code::kOk || codes_.project == stage_code::kFileNotFound) {
        clock_.callAfter(kResetWait, [this] { resetAndFinish(); });
    } else {
        finish();
    }
}

void UpdateSequence::resetAndFinish() {
    link_->requestReset();
    finish();
}

void UpdateSequence::finish() {
    finished_ = true;
    if (events_.finished) {
        events_.finished(exitCode());
    }
}

void UpdateSequence::waitForLink(std::function<void(bool)> next, int limitMs) {
    poll(std::move(next), limitMs);
}

void UpdateSequence::poll(std::function<void(bool)> next, int remainingMs) {
    if (link_->idle()) {
        if (codes_.firmware == stage_code::kWriteInProgress || codes_.firmware == stage_code::kReadInProgress ||
            codes_.project == stage_code::kWriteInProgress || codes_.project == stage_code::kReadInProgress) {
            setProgress(link_->progressPercent());
        }
        next(true);
        return;
    }
    setProgress(link_->progressPercent());
    if (remainingMs == 0) {
        next(false);
        return;
    }
    const int remaining = remainingMs < 0 ? -1 : std::max(0, remainingMs - kPollInterval);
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
    if (percent == lastProgress_) {
        return;
    }
    lastProgress_ = percent;
    if (events_.progress) {
        events_.progress(percent);
    }
}

bool CompareFiles(const std::filesystem::path& source, const std::filesystem::path& readBack) {
    bool equal = false;
    {
        std::ifstream original(source, std::ios::binary);
        std::ifstream copy(readBack, std::ios::binary);
        if (original && copy) {
            equal = true;
            std::array<char, 200> a{};
            std::array<char, 200> b{};
            while (equal) {
                original.read(a.data(), a.size());
                const std::streamsize got = original.gcount();
                if (got <= 0) {
                    break;
                }
                copy.read(b.data(), got);
                if (copy.gcount() < got) {
                    equal = false;
                    break;
                }
                for (std::streamsize i = 0; i < got; ++i) {
                    if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) {
                        equal = false;
                        break;
                    }
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove(readBack, ec);
    return equal;
}

std::string readBackTimeStamp(const LocalTime& t) {
    std::string stamp;
    for (int part : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}) {
        stamp += std::to_string(part);
    }
    return stamp;
}

}  // namespace kelvaro::link
