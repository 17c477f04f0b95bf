// Feeds the M-Bus answer decoder with arbitrary bytes: as a whole frame, as
// the user data of a frame whose checksum is right (so that the records
// are reached), and as hexadecimal text. Any input must decode or give an
// error that names an offset inside the input; every record decoded must
// map to network variable fields or give a reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/mbus_wire/answer.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const wire::Bytes bytes(data, data + size);
    check(wire::decodeAnswer(bytes), size);
    if (size > 0 && size < 250) {
        const wire::Bytes user(data + 1, data + size);
        const wire::Bytes frame = wire::buildLongFrame(wire::kRspUd, 1, data[0], user);
        const wire::Answer a = wire::decodeAnswer(frame);
        check(a, frame.size());
    }
    auto text = wire::parseHexText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text) check(wire::decodeAnswer(*text), text->size());
    return 0;
}
