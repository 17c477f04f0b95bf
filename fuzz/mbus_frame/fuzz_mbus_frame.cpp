// Feeds the M-Bus answer decoder with arbitrary bytes: as a whole frame, as
// the user data of a frame whose checksum is right (so that the records
// are reached), and as hexadecimal text. Any input must decode or give an
// error that names an offset inside the input; every record decoded must
// map to network variable fields or give a reason.
//
// A node made of an answer's pollable records finds each of them again in
// that answer (the verify's record matching), and the commissioning report
// of what was read carries no markup from the input.
//
// The same bytes then arrive at the master as a line would bring them: in
// pieces of any size at any time, or with the port failing. Every exchange
// and every read-out must end within its bound on the simulated clock and
// keep no more than one answer's bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/mbus_wire/answer.h"
#include "core/mbus_wire/commissioning_report.h"
#include "core/mbus_wire/master.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/network_verify.h"
#include "core/mbus_wire/variable_proposal.h"

namespace wire = kelvaro::core::mbus_wire;

namespace {

void check(const wire::Answer& a, std::size_t size) {
    if (a.error) {
        if (a.error->message.rfind("offset ", 0) != 0) std::abort();
        if (a.errorOffset > size) std::abort();
    }
    for (const wire::Record& r : a.records) {
        if (r.offset >= size) std::abort();
        const wire::VariableProposal p = wire::proposeVariable(r);
        if (!p.fields && p.reason.empty()) std::abort();
    }
}

void checkMatching(const wire::Answer& a) {
    wire::MeterSelection meter;
    meter.identification = a.header.id;
    meter.description = a.header.manufacturer + "<&>";
    for (const wire::Record& r : a.records)
        if (auto p = wire::proposeVariable(r); p.fields) meter.variables.push_back(*p.fields);
    auto node = wire::nodeForMeter(meter);
    if (!node) return;
    wire::ReadResult read;
    read.frames.push_back(a);
    read.combined = a;
    wire::NodeCheck check;
    check.description = node->Descrizione;
    wire::judgeAnswer(*node, read, check);
    if (check.variables.size() != meter.variables.size()) std::abort();
    if (check.status == wire::NodeStatus::Ok)
        for (const wire::VariableCheck& v : check.variables)
            if (!v.found) std::abort();
    kelvaro::core::mbus::TMBusNetwork network;
    network.addGroup(3, 1).addNode(std::move(*node));
    wire::VerifyResult result;
    result.nodes.push_back(check);
    const std::string page = wire::commissioningReportHtml(network, result, {});
    if (page.find("<&>") != std::string::npos) std::abort();
}

// A line on a simulated clock that delivers the input as pieces: a gap
// byte (in quarter milliseconds; 0xFF: the port fails), a length byte, the
// piece's bytes. The master's own requests come back first when `echo`.
class FuzzLine : public wire::BytePort {
public:
    FuzzLine(const std::uint8_t* data, std::size_t size, bool echo) : data_(data), size_(size), echo_(echo) {}

    kelvaro::core::Result<void> setLine(std::uint32_t, wire::LineParity) override { return {}; }
    kelvaro::core::Result<void> write(const wire::Bytes& bytes) override {
        if (echo_) pending_ = bytes;
        return {};
    }
    kelvaro::core::Result<wire::Bytes> read(Clock::time_point deadline) override {
        if (++reads_ > 100000) std::abort();  // the master must not spin
        if (!pending_.empty()) {
            wire::Bytes out;
            out.swap(pending_);
            return out;
        }
        if (at_ + 2 > size_) return idle(deadline);
        if (data_[at_] == 0xFF) return kelvaro::core::fail(kelvaro::core::ErrorKind::Io, "port failed");
        const Clock::time_point arrival = now_ + std::chrono::microseconds(250 * data_[at_]);
        if (arrival > deadline) return idle(deadline);
        const std::size_t length = std::min<std::size_t>(data_[at_ + 1], size_ - at_ - 2);
        wire::Bytes out(data_ + at_ + 2, data_ + at_ + 2 + length);
        at_ += 2 + length;
        now_ = arrival;
        return out;
    }
    void flush() override {}
    Clock::time_point now() override { return now_; }

private:
    kelvaro::core::Result<wire::Bytes> idle(Clock::time_point deadline) {
        now_ = std::max(now_, deadline);
        return wire::Bytes{};
    }

    const std::uint8_t* data_;
    std::size_t size_;
    bool echo_;
    std::size_t at_ = 0;
    int reads_ = 0;
    wire::Bytes pending_;
    Clock::time_point now_{};
};

void driveMaster(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::uint32_t rates[] = {300, 2400, 9600, 38400};
    wire::MasterOptions options;
    options.baud = rates[data[0] & 3];
    options.maxFrames = 4;
    const bool echo = (data[0] & 4) != 0;
    const bool expectFrame = (data[0] & 8) != 0;
    {
        FuzzLine line(data + 1, size - 1, echo);
        wire::Master master(line, options);
        const wire::Bytes request = expectFrame ? wire::buildReqUd2(1, true) : wire::buildSndNke(1);
        const auto start = line.now();
        const wire::Exchange e = master.exchange(request, expectFrame);
        if (line.now() - start > wire::exchangeBound(options.baud, request.size(), expectFrame ? wire::kMaxFrameBytes : 1))
            std::abort();
        if (e.raw.size() > wire::kMaxFrameBytes && e.reply != wire::Reply::Garbled) std::abort();
        if (e.reply == wire::Reply::Frame) check(wire::decodeAnswer(e.raw), e.raw.size());
    }
    FuzzLine line(data + 1, size - 1, echo);
    wire::Master master(line, options);
    wire::MasterObserver observer;
    const auto start = line.now();
    const wire::ReadResult r = master.readPrimary(1, observer);
    if (line.now() - start > wire::readBound(options, false)) std::abort();
    if (r.frames.size() > static_cast<std::size_t>(options.maxFrames)) std::abort();
    if (r.frames.empty() && !r.error) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const wire::Bytes bytes(data, data + size);
    check(wire::decodeAnswer(bytes), size);
    if (size > 0 && size < 250) {
        const wire::Bytes user(data + 1, data + size);
        const wire::Bytes frame = wire::buildLongFrame(wire::kRspUd, 1, data[0], user);
        const wire::Answer a = wire::decodeAnswer(frame);
        check(a, frame.size());
        checkMatching(a);
    }
    auto text = wire::parseHexText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text) check(wire::decodeAnswer(*text), text->size());
    driveMaster(data, size);
    return 0;
}
