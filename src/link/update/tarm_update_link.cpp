/*
 * Adapts a Tarm_SER to the interface the updater works with, adding almost no state of its own.
 * Most status getters take a fresh snapshot of the link, so two calls in a row may describe
 * different moments. The four file transfers share one order: refuse while the link is busy, set
 * the file name, then start. The remaining requests go straight to the link, and
 * openTarmUpdateLink() builds the whole with its worker already started.
 */
#include "link/update/tarm_update_link.h"

#include "link/arm_usb.h"

namespace kelvaro::link {

TarmUpdateLink::TarmUpdateLink(std::unique_ptr<Tarm_SER> link) : link_(std::move(link)) {}

// Defined here because the header only declares Tarm_SER, and unique_ptr needs the complete type
// to delete it.
TarmUpdateLink::~TarmUpdateLink() = default;

bool TarmUpdateLink::portOpen() const { return link_->snapshot().portOpen == 1; }

std::int32_t TarmUpdateLink::state() const { return link_->snapshot().state; }

std::int32_t TarmUpdateLink::blockCount() const { return link_->snapshot().blockCount; }

bool TarmUpdateLink::errorFlag() const { return link_->snapshot().errorFlag != 0; }

int TarmUpdateLink::progressPercent() const { return link_->Progress(); }

bool TarmUpdateLink::transferFailed() const {
    const LinkOutcome outcome = link_->snapshot().outcome;
    return outcome == LinkOutcome::Failed || outcome == LinkOutcome::PortError;
}

StartResult TarmUpdateLink::startProtectionQuery() { return link_->StartProtectionQuery(); }

std::optional<std::uint32_t> TarmUpdateLink::protectionWord() const {
    // One snapshot serves both the check and the word, so the word belongs to the status tested.
    // An empty result, not 0, marks a missing answer, which leaves 0 usable as a word.
    const LinkSnapshot shot = link_->snapshot();
    if (shot.protection != ProtectionStatus::Answered) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(shot.protectionWord);
}

ProtectionAnswer TarmUpdateLink::protectionAnswer() const {
    switch (link_->snapshot().protection) {
    case ProtectionStatus::Answered: return ProtectionAnswer::Answered;
    case ProtectionStatus::NoAnswer: return ProtectionAnswer::NoAnswer;
    case ProtectionStatus::BadAnswer: return ProtectionAnswer::BadAnswer;
    case ProtectionStatus::Failed: return ProtectionAnswer::PortFailed;
    // Both leave the switch and report Pending. With no default label, a compiler that checks enum
    // switches can point out a newly added status.
    case ProtectionStatus::NotRun:
    case ProtectionStatus::Pending: break;
    }
    return ProtectionAnswer::Pending;
}

std::int32_t TarmUpdateLink::retries() const { return link_->snapshot().retries; }

std::string TarmUpdateLink::portError() const { return link_->PortError(); }

AckTimingFallback TarmUpdateLink::ackTimingFallback() const { return link_->snapshot().ackFallback; }

StartResult TarmUpdateLink::startReadProgram(int region, std::uint32_t length, const std::string& file) {
    // Checked before the name is set, or a refused start would change the file name under a
    // running transfer.
    if (link_->Busy()) {
        return StartResult::Busy;
    }
    link_->SetTransferFileName(file);
    return link_->StartReadProgram(region, length);
}

StartResult TarmUpdateLink::startReadExternal(int region, std::uint32_t length, const std::string& file) {
    if (link_->Busy()) {
        return StartResult::Busy;
    }
    link_->SetTransferFileName(file);
    return link_->StartReadExternal(region, length);
}

StartResult TarmUpdateLink::startWriteProgram(int region, const std::string& file, std::uint32_t& length) {
    // On Busy, length is left as the caller passed it.
    if (link_->Busy()) {
        return StartResult::Busy;
    }
    // The start call takes no file argument, so the name has to be in place first.
    link_->SetTransferFileName(file);
    return link_->StartWriteProgram(region, length);
}

StartResult TarmUpdateLink::startWriteExternal(int region, const std::string& file, std::uint32_t& length) {
    if (link_->Busy()) {
        return StartResult::Busy;
    }
    link_->SetTransferFileName(file);
    return link_->StartWriteExternal(region, length);
}

StartResult TarmUpdateLink::startEraseExternal() { return link_->StartEraseExternal(); }

void TarmUpdateLink::requestReset() { link_->RequestReset(); }

void TarmUpdateLink::cancel() { link_->Cancel(); }

void TarmUpdateLink::stopTransfer() { link_->StopTransfer(); }

void TarmUpdateLink::sendTestRequest() { link_->SendTestRequest(); }

std::unique_ptr<UpdateLink> openTarmUpdateLink(const std::string& portName) {
    auto link = std::make_unique<Tarm_SER>();
    link->SetPortName(portName);
    // The port name must be set before the worker starts. The returned link may not have its port
    // open yet: portOpen() tells when it has.
    link->Start();
    return std::make_unique<TarmUpdateLink>(std::move(link));
}

}  // namespace kelvaro::link
