#include <gtest/gtest.h>

#include "link/update/overall_progress.h"

namespace kelvaro::link {
namespace {

// A firmware of 4 blocks written and read back, then a project of 2 blocks
// written: 10 blocks planned, the first transfer starting at 1 s.
TEST(OverallMeter, WeighsEachTransferByItsBlocksAndPredictsTheRestFromThePaceSoFar) {
    OverallMeter meter;
    meter.plan(10);
    EXPECT_EQ(meter.at(0, 0), (OverallProgress{0, -1}));  // nothing moved: no time known

    meter.beginTransfer(4, 1000);
    EXPECT_EQ(meter.at(0, 1500), (OverallProgress{0, -1}));
    // 2 of 10 blocks in 2 s: 8 more take 8 s.
    EXPECT_EQ(meter.at(2, 3000), (OverallProgress{20, 8}));
    // A count past the transfer's own blocks counts as the whole transfer.
    EXPECT_EQ(meter.at(9, 5000), (OverallProgress{40, 6}));
    meter.endTransfer();
    EXPECT_EQ(meter.currentBlocks(), 0u);

    // The pace is the whole run's, waits between transfers included.
    meter.beginTransfer(4, 6000);
    EXPECT_EQ(meter.at(0, 6000), (OverallProgress{40, 8}));
    EXPECT_EQ(meter.at(3, 8000), (OverallProgress{70, 3}));
    meter.endTransfer();
    meter.beginTransfer(2, 9000);
    EXPECT_EQ(meter.currentBlocks(), 2u);
    // A part of a second left reads as a whole second.
    EXPECT_EQ(meter.at(1, 9001), (OverallProgress{90, 1}));
    meter.endTransfer();
    EXPECT_EQ(meter.at(0, 10000), (OverallProgress{100, 0}));
}

TEST(OverallMeter, NeverShowsMoreThanAllAndAllWhenNothingWasPlanned) {
    OverallMeter grown;
    grown.plan(2);  // the file grew after the plan
    grown.beginTransfer(5, 0);
    EXPECT_EQ(grown.at(1, 1000), (OverallProgress{50, 1}));
    EXPECT_EQ(grown.at(4, 4000), (OverallProgress{100, 0}));

    OverallMeter empty;
    EXPECT_EQ(empty.at(0, 0), (OverallProgress{100, 0}));
    empty.beginTransfer(3, 0);
    EXPECT_EQ(empty.at(1, 1000), (OverallProgress{100, 0}));
}

TEST(OverallText, PercentAndTimeLeft) {
    EXPECT_EQ(overallText({43, -1}), "Overall: 43%");
    EXPECT_EQ(overallText({43, 9}), "Overall: 43%, 9 s left");
    EXPECT_EQ(overallText({43, 65}), "Overall: 43%, 1 min 05 s left");
    EXPECT_EQ(overallText({100, 0}), "Overall: 100%");
}


}  // namespace
}  // namespace kelvaro::link
