// The icon and the activity bitmaps, drawn in code: the icon is a flash chip with a bolt,
// the ten 67 x 67 bitmaps are the frames of a turning wheel in the 16 standard colours.
#include "platform/resources.h"
#include "res/resource.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace res {
namespace {

// The 16 standard colours.
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kNavy = 0xFF000080;
constexpr std::uint32_t kGreen = 0xFF008000;
constexpr std::uint32_t kTeal = 0xFF008080;
constexpr std::uint32_t kSilver = 0xFFC0C0C0;
constexpr std::uint32_t kGray = 0xFF808080;
constexpr std::uint32_t kLime = 0xFF00FF00;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kTransparent = 0x00000000;

class Canvas {
public:
    Canvas(int width, int height, std::uint32_t background)
        : m_image{
              width, height,
              std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), background)} {}

    void Put(int x, int y, std::uint32_t colour) {
        if (x >= 0 && y >= 0 && x < m_image.width && y < m_image.height)
            m_image.pixels[static_cast<std::size_t>(y * m_image.width + x)] = colour;
    }
    void Fill(int x0, int y0, int x1, int y1, std::uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Put(x, y, colour);
    }
    void Disc(double cx, double cy, double r, std::uint32_t colour) {
        for (int y = 0; y < m_image.height; ++y)
            for (int x = 0; x < m_image.width; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    Put(x, y, colour);
    }
    platform::Image Take() { return std::move(m_image); }

private:
    platform::Image m_image;
};

platform::Image ChipIcon() {
    Canvas c(32, 32, kTransparent);
    // Pins on both sides, then the body, then a bolt across it.
    for (int y = 6; y < 27; y += 4) {
        c.Fill(3, y, 8, y + 2, kSilver);
        c.Fill(24, y, 29, y + 2, kSilver);
    }
    c.Fill(7, 4, 25, 28, kBlack);
    c.Fill(8, 5, 24, 27, kGray);
    c.Fill(9, 6, 23, 26, kNavy);
    const int bolt[][2] = {{18, 7},  {17, 8},  {16, 9},  {15, 10}, {14, 11}, {13, 12},
                           {12, 13}, {13, 14}, {14, 14}, {15, 14}, {16, 15}, {15, 16},
                           {14, 17}, {13, 18}, {12, 19}, {11, 20}, {10, 21}};
    for (const auto& p : bolt) {
        c.Put(p[0], p[1], kYellow);
        c.Put(p[0] + 1, p[1], kYellow);
        c.Put(p[0] + 2, p[1], kWhite);
    }
    c.Disc(11, 8, 1.2, kLime);
    return c.Take();
}

// Frame `frame` of ten: eight spokes around a hub, the lit spoke moving on by one step per
// frame and leaving a fading trail.
platform::Image WheelFrame(int frame) {
    constexpr int kSize = 67;
    constexpr double kCentre = 33.0;
    Canvas c(kSize, kSize, kSilver);
    c.Disc(kCentre, kCentre, 30, kGray);
    c.Disc(kCentre, kCentre, 28, kWhite);
    constexpr int kSpokes = 10;
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        const int age = (frame - spoke + kSpokes) % kSpokes;
        const std::uint32_t colour = age == 0   ? kGreen
                                     : age == 1 ? kLime
                                     : age == 2 ? kTeal
                                                : kSilver;
        const double angle = 2.0 * std::numbers::pi * spoke / kSpokes;
        c.Disc(kCentre + 19.0 * std::sin(angle), kCentre - 19.0 * std::cos(angle), 5.5, colour);
    }
    c.Disc(kCentre, kCentre, 6, kNavy);
    return c.Take();
}

} // namespace

void InstallImages() {
    platform::RegisterImage(platform::ImageKind::Icon, IDR_MAINFRAME, ChipIcon());
    int frame = 0;
    for (int id : kActivityBitmaps)
        platform::RegisterImage(platform::ImageKind::Bitmap, id, WheelFrame(frame++));
}

} // namespace res
