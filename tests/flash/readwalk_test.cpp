// The read walk against the scripted target: ranges read in order with the widest reads the
// address and length allow, pieces in target byte order with their range, a taker that
// leaves its range early, the one confirmation at the end (and none when nothing was read),
// a target silent at that confirmation, and the upload's reading: failed reads counted with
// zeros in their place, a write that fails ending the reading.
#include "engine/readwalk.h"
#include "fake_engine.h"
#include "images.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace flashtest {
namespace {

// A piece as the taker saw it.
struct Seen {
    std::size_t range;
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
    std::int32_t status;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{range " << s.range << ", 0x" << std::hex << s.address << std::dec << ", "
               << s.bytes.size() << " bytes, status " << s.status << "}";
}

// How many times the trace reads the debug status (the confirmation's scan).
std::size_t StatusReads(const std::vector<std::string>& trace) {
    return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), "IR10:0CA"));
}

class ReadWalkTest : public FakeEngineTest {
protected:
    // Walks the ranges at their addresses as given; the taker sees every piece and goes on
    // while `more` says so.
    bool Walk(
        std::vector<ReadRange> ranges,
        const std::function<bool(const ReadPiece&)>& more = [](const ReadPiece&) { return true; }) {
        return ReadWalk(engine, ranges, ReadAddresses::AsGiven, [&](const ReadPiece& piece) {
            seen.push_back({piece.range, piece.address,
                            std::vector<std::uint8_t>(piece.bytes.begin(), piece.bytes.end()),
                            piece.status});
            return more(piece);
        });
    }
    std::vector<std::uint8_t> Stored(std::uint32_t address, std::uint32_t count) const {
        return model.Memory(address, count);
    }

    std::vector<Seen> seen;
};

TEST_F(ReadWalkTest, PiecesComeInOrderWithTheWidestReadsInTargetByteOrder) {
    model.StoreBytes(0x2000, Pattern(0x30, 3));
    model.StoreBytes(0x3000, Pattern(0x8, 5));
    EXPECT_TRUE(Walk({{0x2000, 0x26}, {0x3001, 3}}));
    EXPECT_EQ(seen, (std::vector<Seen>{
                        {0, 0x2000, Stored(0x2000, 32), READ_DONE},
                        {0, 0x2020, Stored(0x2020, 4), READ_DONE},
                        {0, 0x2024, Stored(0x2024, 1), READ_DONE},
                        {0, 0x2025, Stored(0x2025, 1), READ_DONE},
                        {1, 0x3001, Stored(0x3001, 1), READ_DONE},
                        {1, 0x3002, Stored(0x3002, 1), READ_DONE},
                        {1, 0x3003, Stored(0x3003, 1), READ_DONE},
                    }));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(activity.Lines().empty());
}

TEST_F(ReadWalkTest, ATakerThatStopsLeavesTheRestOfItsRangeOnly) {
    EXPECT_TRUE(Walk({{0x1000, 0x80}, {0x2000, 8}},
                     [](const ReadPiece& piece) { return piece.range != 0; }));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].address, 0x1000u);
    EXPECT_EQ(seen[1].address, 0x2000u);
    EXPECT_EQ(seen[2].address, 0x2004u);
}

TEST_F(ReadWalkTest, EndsWithOneDebugStatusReadAfterTheLastRead) {
    EXPECT_TRUE(Walk({{0x1000, 0x40}, {0x2000, 4}}));
    const std::vector<std::string> trace = Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "IR10:0CA");
    EXPECT_EQ(StatusReads(trace), 1u);
}

TEST_F(ReadWalkTest, NothingToReadIsNoScanAndNoConfirmation) {
    EXPECT_TRUE(Walk({}));
    EXPECT_TRUE(Walk({{0x1000, 0}}));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(Trace().empty());
}

// The link goes after the last read, before the confirmation: every piece read well, but the
// walk cannot vouch for any of them.
TEST_F(ReadWalkTest, ATargetSilentAtTheConfirmationIsReportedAndNothingCounts) {
    for (const Tdo tdo : {Tdo::StuckLow, Tdo::StuckHigh}) {
        SCOPED_TRACE(tdo == Tdo::StuckLow ? "stuck low" : "stuck high");
        model.tdo = Tdo::Answers;
        boxes.Clear();
        activity.Clear();
        EXPECT_FALSE(Walk({{0x1000, 0x24}}, [&](const ReadPiece& piece) {
            if (piece.address == 0x1020)
                model.tdo = tdo;
            return true;
        }));
        EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
    }
}

TEST_F(ReadWalkTest, UploadCountsFailedReadsAndWritesZerosInTheirPlace) {
    model.StoreBytes(0x1000, Pattern(0x28, 9));
    model.rwcsScript = {0x2}; // the burst's status shows the error
    std::vector<std::uint8_t> file;
    const UploadOutcome outcome =
        ReadRangeForUpload(engine, 0x1000, 0x1027, [&](std::span<const std::uint8_t> bytes) {
            file.insert(file.end(), bytes.begin(), bytes.end());
            return true;
        });
    EXPECT_TRUE(outcome.written);
    EXPECT_TRUE(outcome.linkLasted);
    EXPECT_EQ(outcome.failedReads, 1u);
    std::vector<std::uint8_t> expected(32, 0);
    const std::vector<std::uint8_t> words = Stored(0x1020, 8);
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(file, expected);
}

TEST_F(ReadWalkTest, UploadWriteThatFailsEndsTheReading) {
    int writes = 0;
    const UploadOutcome outcome = ReadRangeForUpload(
        engine, 0x1000, 0x10FF, [&](std::span<const std::uint8_t>) { return ++writes < 2; });
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.linkLasted);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(model.rwcsReads, 2); // one status poll per read: two reads, no more
    EXPECT_EQ(StatusReads(Trace()), 1u);
}

} // namespace
} // namespace flashtest
