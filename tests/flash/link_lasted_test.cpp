// Links lost at the end of a verify and of a connect, through the stand-in cable libraries and
// the simulated board, on each cable with TDO stuck high and stuck low: the cable goes at
// points spread through the last 700 TCK of the operation's reads, measured on a healthy run
// of the same steps. A verify whose flash differs only where a pulled cable would read it as
// the image (its last word 0x12345678 under an image ending in ones, or in zeros) never
// passes and shows no row of what it read: the lost-target box and line instead. A connect
// gives 105 with the same report; losses a quarter, a half and three quarters into it fail it
// too.
#include "engine/identification.h"
#include "images.h"
#include "platform/clock.h"
#include "sim_engine.h"
#include "tests/support/clock_scope.h"
#include "tests/support/loss_points.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace flashtest {
namespace {

using testsupport::ConfirmationTck;
using testsupport::HealthyClocksBeforeLoss;
using testsupport::kLossPoints;
using testsupport::LoseCableAfter;
using testsupport::TdoLoss;

std::uint64_t Tck() {
    return vrksim::TheBoard().Count().tck;
}

class LinkLastedTest : public SimEngineBase,
                       public ::testing::WithParamInterface<std::tuple<Cable, TdoLoss>> {
protected:
    Cable SelectedCable() const override { return std::get<0>(GetParam()); }
    const TdoLoss& Loss() const { return std::get<1>(GetParam()); }

    // The reset's 20 ms pass at once.
    platform::ManualClock clock;
    testsupport::ClockScope clockScope{&clock};
};

// The verify's image and the flash under it: three bursts at 0x4000, the last one all `tail`
// in the image, the flash the image but for its last word.
struct Tail {
    const char* name;
    std::uint8_t fill;
};
constexpr Tail kTails[] = {{"ending in ones", 0xFF}, {"ending in zeros", 0x00}};
constexpr std::uint32_t kImageStart = 0x4000;
constexpr std::uint32_t kImageBytes = 0x60;

TEST_P(LinkLastedTest, VerifyNeverPassesOnALinkLostInItsLastReads) {
    for (const Tail& tail : kTails) {
        SCOPED_TRACE(tail.name);
        std::vector<std::uint8_t> bytes = Pattern(kImageBytes, 1);
        std::fill(bytes.end() - 32, bytes.end(), tail.fill);
        std::vector<std::uint8_t> flash = bytes;
        std::copy_n(std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}.begin(), 4, flash.end() - 4);
        BinaryImage image(kImageStart, bytes);
        const auto prepare = [&] {
            Start(vrksim::BoardConfig{});
            ASSERT_TRUE(vrksim::TheBoard().WriteMemory(kImageStart, flash));
            activity.Clear();
            boxes.Clear();
        };

        prepare();
        const std::uint64_t before = Tck();
        ASSERT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "tail.bin"), 1);
        const std::uint64_t healthy = Tck() - before;
        const std::string row = tail.fill == 0xFF ? "0x0000405C\t0xFFFFFFFF\t0x12345678"
                                                  : "0x0000405C\t0x00000000\t0x12345678";
        ASSERT_EQ(activity.Lines(),
                  (std::vector<std::string>{"Verify failed on binary file: tail.bin",
                                            "ADDRESS\tDATA EXPECTED\tDATA READ", row}));
        const std::uint64_t confirmation = ConfirmationTck(engine);

        for (const std::uint64_t point : kLossPoints) {
            SCOPED_TRACE("lost " + std::to_string(point) + " TCK before the confirmation");
            prepare();
            LoseCableAfter(Loss(), HealthyClocksBeforeLoss(healthy, confirmation, point));
            EXPECT_EQ(engine.VerifyImage(image.Image(), IMAGE_BINARY, "tail.bin"), 1);
            EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
            EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
        }
    }
}

TEST_P(LinkLastedTest, ConnectFailsOnALinkLostAnywhereInIt) {
    // The cable opened on a board just powered on, then the identification and connect; the
    // cable goes after `loss` of its clocks. `clocks` counts those of the last one.
    std::uint64_t clocks = 0;
    const auto connect = [&](std::optional<std::uint64_t> loss) {
        CloseCable();
        vrksim::TheBoard().Reset(vrksim::BoardConfig{});
        OpenCable(engine, SelectedCable());
        activity.Clear();
        boxes.Clear();
        if (loss)
            LoseCableAfter(Loss(), *loss);
        const std::uint64_t before = Tck();
        const std::int32_t result = Identify(engine);
        clocks = Tck() - before;
        return result;
    };

    ASSERT_EQ(connect(std::nullopt), CONNECT_OK);
    const std::uint64_t healthy = clocks;
    const std::uint64_t confirmation = ConfirmationTck(engine);

    for (const std::uint64_t point : kLossPoints) {
        SCOPED_TRACE("lost " + std::to_string(point) + " TCK before the confirmation");
        EXPECT_EQ(connect(HealthyClocksBeforeLoss(healthy, confirmation, point)),
                  CONNECT_NO_DEVICE);
        EXPECT_EQ(activity.Lines(), std::vector<std::string>{kTargetLostText});
        EXPECT_TRUE(boxes.SingleWarning(kTargetLostText));
    }
    for (const std::uint64_t quarter : {1u, 2u, 3u}) {
        SCOPED_TRACE("lost " + std::to_string(quarter) + " quarters into the connect");
        EXPECT_TRUE(ConnectFailed(connect(healthy * quarter / 4)));
        const std::vector<std::string> lines = activity.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("ERROR: ")) << lines[0];
        EXPECT_EQ(boxes.Count(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, LinkLastedTest,
                         ::testing::Combine(::testing::ValuesIn(enginetest::kAllCables),
                                            ::testing::ValuesIn(testsupport::kTdoLosses)),
                         [](const auto& p) {
                             return std::string(CableName(std::get<0>(p.param))) +
                                    std::get<1>(p.param).name;
                         });

} // namespace
} // namespace flashtest
