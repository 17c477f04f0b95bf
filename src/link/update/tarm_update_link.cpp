#include "link/update/tarm_update_link.h"

#include "link/arm_usb.h"

namespace kelvaro::link {

TarmUpdateLink::TarmUpdateLink(std::unique_ptr<Tarm_SER> link) : link_(std::move(link)) {}

TarmUpdateLink::~TarmUpdateLink() = default;

bool TarmUpdateLink::portOpen() const { return link_->PortOpen.load() == 1; }

std::int32_t TarmUpdateLink::state() const { return link_->State.load(); }

std::int32_t TarmUpdateLink::blockCount() const { return link_->BlockCount.load(); }

bool TarmUpdateLink::errorFlag() const { return link_->ErrorFlag.load() != 0; }

int TarmUpdateLink::progressPercent() const { return link_->Progress(); }

bool TarmUpdateLink::transferFailed() const {
    const LinkOutcome outcome = link_->Outcome.load();
    return outcome == LinkOutcome::Failed || outcome == LinkOutcome::PortError;
}

int TarmUpdateLink::startProtectionQuery() { return link_->StartProtectionQuery(); }

std::optional<std::uint32_t> TarmUpdateLink::protectionWord() const {
    if (link_->Protection.load() != ProtectionStatus::Answered) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(link_->ProtectionWord.load());
}

ProtectionAnswer TarmUpdateLink::protectionAnswer() const {
    switch (link_->Protection.load()) {
    case ProtectionStatus::Answered: return ProtectionAnswer::Answered;
    case ProtectionStatus::NoAnswer: return ProtectionAnswer::NoAnswer;
    case ProtectionStatus::BadAnswer: return ProtectionAnswer::BadAnswer;
    case ProtectionStatus::Failed: return ProtectionAnswer::PortFailed;
    case ProtectionStatus::NotRun:
    case ProtectionStatus::Pending: break;
    }
    return ProtectionAnswer::Pending;
}

std::int32_t TarmUpdateLink::retries() const { return link_->RetryCount.load(); }

std::string TarmUpdateLink::portError() const { return link_->PortError(); }

int TarmUpdateLink::startReadProgram(int region, std::uint32_t length, const std::string& file) {
    if (link_->Busy()) {
        return kBusy;
    }
    link_->TransferFileName = file;
    return link_->StartReadProgram(region, length);
}

int TarmUpdateLink::startReadExternal(int region, std::uint32_t length, const std::string& file) {
    if (link_->Busy()) {
        return kBusy;
    }
    link_->TransferFileName = file;
    return link_->StartReadExternal(region, length);
}

int TarmUpdateLink::startWriteProgram(int region, const std::string& file, std::uint32_t& length) {
    if (link_->Busy()) {
        return kBusy;
    }
    link_->TransferFileName = file;
    return link_->StartWriteProgram(region, length);
}

int TarmUpdateLink::startWriteExternal(int region, const std::string& file, std::uint32_t& length) {
    if (link_->Busy()) {
        return kBusy;
    }
    link_->TransferFileName = file;
    return link_->StartWriteExternal(region, length);
}

int TarmUpdateLink::startEraseExternal() { return link_->StartEraseExternal(); }

void TarmUpdateLink::requestReset() { link_->RequestReset(); }

void TarmUpdateLink::cancel() { link_->State.store(kStateIdle); }

void TarmUpdateLink::stopTransfer() { link_->StopTransfer(); }

void TarmUpdateLink::sendTestRequest() { link_->SendTestRequest(); }

std::unique_ptr<UpdateLink> openTarmUpdateLink(const std::string& portName) {
    auto link = std::make_unique<Tarm_SER>();
    link->PortName = portName;
    link->Start();
    return std::make_unique<TarmUpdateLink>(std::move(link));
}

}  // namespace kelvaro::link
