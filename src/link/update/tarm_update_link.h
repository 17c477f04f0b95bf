#pragma once

#include <memory>
#include <string>

#include "link/update/update_link.h"

namespace kelvaro::link {

class Tarm_SER;

// The updater's view of a real boot loader link (Tarm_SER).
class TarmUpdateLink final : public UpdateLink {
public:
    // Takes a link whose worker is already started.
    explicit TarmUpdateLink(std::unique_ptr<Tarm_SER> link);
    ~TarmUpdateLink() override;

    bool portOpen() const override;
    std::int32_t state() const override;
    std::int32_t blockCount() const override;
    bool errorFlag() const override;
    int progressPercent() const override;
    bool transferFailed() const override;
    StartResult startProtectionQuery() override;
    std::optional<std::uint32_t> protectionWord() const override;
    ProtectionAnswer protectionAnswer() const override;
    std::int32_t retries() const override;
    std::string portError() const override;
    AckTimingFallback ackTimingFallback() const override;
    StartResult startReadProgram(int region, std::uint32_t length, const std::string& file) override;
    StartResult startReadExternal(int region, std::uint32_t length, const std::string& file) override;
    StartResult startWriteProgram(int region, const std::string& file, std::uint32_t& length) override;
    StartResult startWriteExternal(int region, const std::string& file, std::uint32_t& length) override;
    StartResult startEraseExternal() override;
    void requestReset() override;
    void cancel() override;
    void stopTransfer() override;
    void sendTestRequest() override;

    Tarm_SER& link() { return *link_; }

private:
    std::unique_ptr<Tarm_SER> link_;
};

// Init on a real port: creates a Tarm_SER for the port, starts its worker.
std::unique_ptr<UpdateLink> openTarmUpdateLink(const std::string& portName);

}  // namespace kelvaro::link
