#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/ack_timing.h"
#include "link/start_result.h"

namespace kelvaro::link {

// What the updater's windows and its automatic sequence ask of the boot
// loader link. One object per Init: it owns the port and the worker that
// carries the transfers. Nothing starts on any start result but Started.
// How the last protection query ended.
enum class ProtectionAnswer {
    Pending,     // under way, or none has run
    Answered,    // an answer whose checksum holds: protectionWord() has the word
    NoAnswer,    // the device stayed silent
    BadAnswer,   // answers came, but none with a checksum that holds
    PortFailed,  // the query could not be sent: the port is not open or failed
};

class UpdateLink {
public:
    virtual ~UpdateLink() = default;

    // True once the worker has opened the port.
    virtual bool portOpen() const = 0;
    // The link's command word: 0 idle, otherwise busy.
    virtual std::int32_t state() const = 0;
    bool idle() const { return state() == 0; }
    virtual std::int32_t blockCount() const = 0;
    virtual bool errorFlag() const = 0;
    // Progress of the current transfer in percent, 0..100.
    virtual int progressPercent() const = 0;
    // The last transfer gave up (a block failed too often or the port
    // failed) instead of moving all its blocks.
    virtual bool transferFailed() const = 0;

    virtual StartResult startProtectionQuery() = 0;
    // The word of the last query that got a good answer; nothing when the
    // last query timed out, had a bad checksum or is still running.
    virtual std::optional<std::uint32_t> protectionWord() const = 0;
    virtual ProtectionAnswer protectionAnswer() const = 0;
    // Failed tries of blocks (or of the protection query) in the current or
    // last operation.
    virtual std::int32_t retries() const = 0;
    // Why the port did not open or failed; empty when it did not.
    virtual std::string portError() const = 0;
    // Where the link went back to a quiet period after each acknowledgement
    // (fault None while it has not); it stays so for the rest of the run.
    virtual AckTimingFallback ackTimingFallback() const { return {}; }

    // Files are UTF-8 paths.
    virtual StartResult startReadProgram(int region, std::uint32_t length, const std::string& file) = 0;
    virtual StartResult startReadExternal(int region, std::uint32_t length, const std::string& file) = 0;
    // length receives the file's length.
    virtual StartResult startWriteProgram(int region, const std::string& file, std::uint32_t& length) = 0;
    virtual StartResult startWriteExternal(int region, const std::string& file, std::uint32_t& length) = 0;
    virtual StartResult startEraseExternal() = 0;
    virtual void requestReset() = 0;
    // Stop request: the block on the wire completes, no further one starts.
    virtual void cancel() = 0;
    // Stops and closes the transfer file unless the worker already did.
    virtual void stopTransfer() = 0;
    // The fixed test request of the maintenance panel; its answer is not used.
    virtual void sendTestRequest() = 0;
};

// Init: creates the link for a port and starts its worker.
using UpdateLinkFactory = std::function<std::unique_ptr<UpdateLink>(const std::string& portName)>;

}  // namespace kelvaro::link
