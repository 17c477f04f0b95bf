// The boot loader's wire and the retry rule on their own, on the scripted
// line and its clock.

#include <gtest/gtest.h>

#include "fake_serial_port.h"
#include "link/boot_wire.h"
#include "link/retry_budget.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;
using testing::Arrival;
using testing::FakeClock;
using testing::FakeLine;

// One try a step, 1 s apart: 'f' fails, 'p' passes. The budget gives up on
// the failure that makes ten in a row, or that ends 30 s of one block.
TEST(RetryBudget, CountsFailuresOfOneBlockInARowAndItsTime) {
    struct Case {
        const char* tries;
        int givesUpAt;  // index of the failure that gives up; -1: never
        std::chrono::seconds pace;
    };
    const Case cases[] = {
        {"ffffffffff", 9, 1s},
        {"fffffffffpfffffffff", -1, 1s},            // nine, a pass, nine again
        {"fpfpfpfpfpfpfpfpfpfpfpfpfpfpfp", -1, 1s},  // every block fails once
        {"fff", 2, 10s},                             // the third ends 30 s of one block
        {"ffpff", -1, 10s},                          // a pass starts the time again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tries);
        RetryBudget budget(10, 30s);
        Clock::time_point now{};
        int gaveUp = -1;
        for (int i = 0; c.tries[i] && gaveUp < 0; ++i, now += c.pace) {
            budget.beginTry(now);
            if (c.tries[i] == 'p') {
                budget.reset();
            } else if (budget.failed(now + c.pace)) {
                gaveUp = i;
            }
        }
        EXPECT_EQ(gaveUp, c.givesUpAt);
    }
}

class WireRig {
public:
    WireRig() { line->responder = [this](const std::string&) { return next; }; }
    FakeClock clock;
    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>(clock);
    testing::FakeSerialPort port{line};
    BootWire wire{port};
    std::vector<Arrival> next;  // what the device sends after the next request
};

const std::string kGoodAnswer = encodeDataAnswer(std::vector<std::uint8_t>(kBlockSize, 0x5A));

// A data answer comes back as a value: good, garbled or silent. Whatever
// follows an answer is not taken for the next one.
TEST(BootWire, DataAnswersAreValues) {
    struct Case {
        const char* name;
        std::vector<Arrival> reply;
        bool good;
        bool silent;
    };
    std::string garbled = kGoodAnswer;
    garbled.back() ^= 1;
    const Case cases[] = {
        {"good", {{2ms, kGoodAnswer}}, true, false},
        {"in two pieces", {{1ms, kGoodAnswer.substr(0, 100)}, {30ms, kGoodAnswer.substr(100)}}, true, false},
        {"good, then noise", {{1ms, kGoodAnswer}, {2ms, "noise"}, {5ms, "more noise"}}, true, false},
        {"bad checksum", {{1ms, garbled}}, false, false},
        {"cut short", {{1ms, kGoodAnswer.substr(0, 200)}}, false, false},
        {"silent", {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WireRig rig;
        rig.next = c.reply;
        ASSERT_TRUE(rig.wire.send(buildRequest(kAreaProgram, 0x4000, kCommandRead, kBlockSize)));
        auto reply = rig.wire.receiveDataAnswer();
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->answer.good, c.good);
        EXPECT_EQ(reply->silent, c.silent);

        // The next exchange sees only its own answer.
        rig.next = {{1ms, kGoodAnswer}};
        ASSERT_TRUE(rig.wire.send(buildRequest(kAreaProgram, 0x4080, kCommandRead, kBlockSize)));
        auto again = rig.wire.receiveDataAnswer();
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->answer.good);
    }
}

// An acknowledgement's wait: what it decided, and the first reply that did
// not fit the early end puts the wire on the quiet period for good.
TEST(BootWire, AcknowledgementsAndTheirFallback) {
    struct Case {
        const char* name;
        std::vector<Arrival> reply;
        bool acknowledged;
        AckTimingFault fallback;
    };
    const Case cases[] = {
        {"O.K.", {{1ms, ">>>O.K.\r\n"}}, true, AckTimingFault::None},
        {"refused", {{1ms, ">>>ERR!"}}, false, AckTimingFault::NoOk},
        {"silent", {}, false, AckTimingFault::NoReply},
        {"late line end first", {{1ms, "\n"}, {3ms, ">>>O.K."}}, true, AckTimingFault::LateTail},
        {"pause inside", {{1ms, ">>>O"}, {6ms, ".K."}}, true, AckTimingFault::Paused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WireRig rig;
        rig.next = c.reply;
        ASSERT_TRUE(rig.wire.send(buildRequest(kAreaExternal, 0, kCommandErase, 0)));
        auto reply = rig.wire.waitAcknowledge();
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->acknowledged, c.acknowledged);
        EXPECT_EQ(reply->fallback, c.fallback);
        EXPECT_EQ(rig.wire.quietAcks(), c.fallback != AckTimingFault::None);

        // A later good reply is taken after the quiet period once the wire
        // fell back, and reports no new fallback.
        rig.next = {{1ms, ">>>O.K."}};
        ASSERT_TRUE(rig.wire.send(buildRequest(kAreaExternal, 0, kCommandErase, 0)));
        const auto sent = rig.clock.now();
        auto later = rig.wire.waitAcknowledge();
        ASSERT_TRUE(later);
        EXPECT_TRUE(later->acknowledged);
        EXPECT_EQ(later->fallback, AckTimingFault::None);
        const bool quiet = rig.clock.now() - sent >= 1ms + BootWire::kAckQuietTime;
        EXPECT_EQ(quiet, rig.wire.quietAcks());
    }
}

// A port that fails is an error value with the port's reason, whichever
// call meets it.
TEST(BootWire, APortFailureIsAnErrorWithItsReason) {
    WireRig rig;
    rig.line->failWriteAt = 0;
    auto sent = rig.wire.send(buildRequest(kAreaProgram, 0x4000, kCommandRead, kBlockSize));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, "Write error");

    rig.line->failReadAt = 1;
    rig.line->failWriteAt = -1;
    ASSERT_TRUE(rig.wire.send(buildRequest(kAreaProgram, 0x4000, kCommandRead, kBlockSize)));
    auto answer = rig.wire.receiveDataAnswer();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "Read error");
    auto ack = rig.wire.waitAcknowledge();
    ASSERT_FALSE(ack);
    EXPECT_EQ(ack.error().message, "Read error");
}

}  // namespace
}  // namespace kelvaro::link
