// Ostrel's dense estimator on synthetic clips made here: a textured square
// that moves by a known step per frame and one that turns by a known angle,
// within a quarter pixel on average inside the square; the grids of half
// resolution and field mode; the set-up's errors.

#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 192, kHeight = 144;
constexpr double kPi = 3.14159265358979323846;

/// A smooth texture of the square's own coordinates.
double texture(double u, double v)
{
    return 128.0 + 45.0 * std::sin(u * 0.31 + 0.4) * std::cos(v * 0.23) + 35.0 * std::sin((u - v) * 0.17) +
           25.0 * std::cos(u * 0.07 + v * 0.41);
}

/// A frame as Ostrel takes it: RGBA rows from the picture's bottom. `grey`
/// gives the value at a point of the picture, y down from its top.
std::vector<unsigned char> makeFrame(const std::function<double(double, double)>& grey, int width = kWidth,
                                     int height = kHeight)
{
    std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double g = std::clamp(grey(x + 0.5, y + 0.5), 0.0, 255.0);
            unsigned char* p = &pixels[(std::size_t(height - 1 - y) * width + x) * 4];
            p[0] = p[1] = p[2] = static_cast<unsigned char>(std::lround(g));
            p[3] = 255;
        }
    return pixels;
}

std::unique_ptr<JGOpticalFlowAnalyzerInterface> setUp(int width, int height, std::uint32_t fieldType, int resolution,
                                                      std::uint32_t& floats)
{
    auto analyzer = JGCreateOpticalFlowAnalyzer(kJGDISOpticalFlowAnalyzerID);
    EXPECT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->SetInputClipFrameRange(0, 9), 0);
    EXPECT_EQ(analyzer->SetInputBufferInfo(std::uint32_t(width), std::uint32_t(height), 0, fieldType, 0, 0), 0);
    EXPECT_EQ(analyzer->SetIntParameter(JGOpticalFlowAnalyzerInterface::kResolutionParameter, resolution), 0);
    EXPECT_EQ(analyzer->GetOpticalFlowBufferInfo(&floats), 0);
    return analyzer;
}

/// The mean distance between the vectors found and the expected ones over
/// the picture points `inside` selects (top-first picture coordinates).
double meanError(const std::vector<float>& buffer, const std::function<bool(double, double)>& inside,
                 const std::function<void(double, double, double&, double&)>& expected)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!inside(x + 0.5, y + 0.5))
                continue;
            double ex = 0, ey = 0;
            expected(x + 0.5, y + 0.5, ex, ey);
            const float* v = &buffer[(std::size_t(y) * kWidth + x) * 2];
            sum += std::hypot(v[0] - ex, v[1] - ey);
            ++n;
        }
    return n ? sum / n : 1e9;
}

} // namespace

// Three frames of a square moving (3, −2) per frame (y up: 3 right, 2 down
// the picture): both fields of the triple.
TEST(DISOpticalFlowAnalyzerTest, TranslatedSquareWithinAQuarterPixel)
{
    const double x0 = 50, y0 = 36, side = 72;
    std::vector<std::vector<unsigned char>> frames;
    for (int k = 0; k < 3; ++k)
        frames.push_back(makeFrame([&](double x, double y) {
            const double u = x - x0 - 3.0 * k, v = y - y0 - 2.0 * k;
            return (u >= 0 && u < side && v >= 0 && v < side) ? texture(u, v) : 90.0;
        }));
    std::uint32_t floats = 0;
    auto analyzer = setUp(kWidth, kHeight, 0, 1, floats);
    ASSERT_EQ(floats, std::uint32_t(kWidth * kHeight * 2));
    std::vector<float> a(floats), b(floats);
    ASSERT_EQ(analyzer->EstimateMotion(0, frames[0].data(), frames[1].data(), frames[2].data(), a.data(), b.data()),
              0);
    for (int k = 0; k < 2; ++k) {
        const auto inside = [&](double x, double y) {
            const double u = x - x0 - 3.0 * k, v = y - y0 - 2.0 * k;
            return u >= 10 && u < side - 10 && v >= 10 && v < side - 10;
        };
        const auto expected = [](double, double, double& ex, double& ey) {
            ex = 3.0;
            ey = -2.0;
        };
        EXPECT_LT(meanError(k == 0 ? a : b, inside, expected), 0.25) << "field " << k;
    }
    // Equal frames give equal vectors.
    std::vector<float> again(floats);
    ASSERT_EQ(analyzer->EstimateMotion(0, frames[0].data(), frames[1].data(), nullptr, again.data(), nullptr), 0);
    EXPECT_EQ(again, a);
}

// A square turning by 1° a frame about its centre.
TEST(DISOpticalFlowAnalyzerTest, RotatedSquareWithinAQuarterPixel)
{
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, half = 44;
    const double step = kPi / 180.0;
    std::vector<std::vector<unsigned char>> frames;
    for (int k = 0; k < 2; ++k)
        frames.push_back(makeFrame([&](double x, double y) {
            // The texture point shown at (x, y) after k steps: turned back.
            const double a = -step * k, dx = x - cx, dy = y - cy;
            const double u = std::cos(a) * dx - std::sin(a) * dy, v = std::sin(a) * dx + std::cos(a) * dy;
            return (std::fabs(u) < half && std::fabs(v) < half) ? texture(u + half, v + half) : 90.0;
        }));
    std::uint32_t floats = 0;
    auto analyzer = setUp(kWidth, kHeight, 0, 1, floats);
    std::vector<float> a(floats);
    ASSERT_EQ(analyzer->EstimateMotion(0, frames[0].data(), frames[1].data(), nullptr, a.data(), nullptr), 0);
    const auto inside = [&](double x, double y) { return std::hypot(x - cx, y - cy) < half - 10; };
    const auto expected = [&](double x, double y, double& ex, double& ey) {
        const double dx = x - cx, dy = y - cy;
        const double tx = std::cos(step) * dx - std::sin(step) * dy, ty = std::sin(step) * dx + std::cos(step) * dy;
        ex = tx - dx;
        ey = -(ty - dy); // y up
    };
    EXPECT_LT(meanError(a, inside, expected), 0.25);
}

// Grids: half resolution halves both sides; field mode holds two vectors an
// entry over every row. A field-mode clip moving right gives that motion in
// both vectors of an entry.
TEST(DISOpticalFlowAnalyzerTest, HalfResolutionAndFieldModeGrids)
{
    struct Case {
        std::uint32_t fieldType;
        int resolution;
        std::uint32_t floats;
    };
    const Case cases[] = {{0, 2, 96 * 72 * 2}, {0, 1, 192 * 144 * 2}, {1, 1, 192 * 144 * 4}, {2, 1, 192 * 144 * 4}, {2, 2, 96 * 72 * 4}};
    std::vector<std::vector<unsigned char>> frames;
    for (int k = 0; k < 2; ++k)
        // Stretched vertically, so that a field (every other row) holds the
        // texture at its usual scale.
        frames.push_back(makeFrame([&](double x, double y) { return texture(x - 4.0 * k, y * 0.5); }));
    for (const Case& c : cases) {
        std::uint32_t floats = 0;
        auto analyzer = setUp(kWidth, kHeight, c.fieldType, c.resolution, floats);
        ASSERT_EQ(floats, c.floats);
        std::vector<float> a(floats, -99.0f);
        ASSERT_EQ(analyzer->EstimateMotion(3, frames[0].data(), frames[1].data(), nullptr, a.data(), nullptr), 0);
        const int stride = c.fieldType ? 4 : 2;
        const int columns = c.resolution == 2 ? kWidth / 2 : kWidth;
        const int rows = c.resolution == 2 ? kHeight / 2 : kHeight;
        double sumX = 0, sumY = 0;
        int n = 0;
        for (int y = rows / 4; y < rows * 3 / 4; ++y)
            for (int x = columns / 4; x < columns * 3 / 4; ++x)
                for (int s = 0; s < stride / 2; ++s) {
                    const float* v = &a[(std::size_t(y) * columns + x) * stride + 2 * s];
                    sumX += v[0];
                    sumY += v[1];
                    ++n;
                }
        EXPECT_NEAR(sumX / n, 4.0, 0.25) << c.fieldType << " " << c.resolution;
        EXPECT_NEAR(sumY / n, 0.0, 0.25) << c.fieldType << " " << c.resolution;
    }
}

TEST(DISOpticalFlowAnalyzerTest, SetUpErrors)
{
    EXPECT_EQ(JGCreateOpticalFlowAnalyzer(KWUUID(1, 2, 3, 4)), nullptr);
    auto analyzer = JGCreateOpticalFlowAnalyzer(kJGDISOpticalFlowAnalyzerID);
    std::uint32_t floats = 0;
    EXPECT_NE(analyzer->GetOpticalFlowBufferInfo(&floats), 0);
    EXPECT_NE(analyzer->SetInputClipFrameRange(5, 4), 0);
    EXPECT_NE(analyzer->SetInputBufferInfo(0, 10, 0, 0, 0, 0), 0);
    EXPECT_NE(analyzer->SetInputBufferInfo(10, 10, 0, 3, 0, 0), 0);
    EXPECT_NE(analyzer->SetIntParameter(3, 4), 0);
    EXPECT_NE(analyzer->SetIntParameter(7, 1), 0);
    std::vector<unsigned char> frame(64 * 64 * 4, 0);
    std::vector<float> out(64 * 64 * 2);
    EXPECT_EQ(analyzer->EstimateMotion(0, frame.data(), frame.data(), nullptr, out.data(), nullptr),
              JGOpticalFlowAnalyzerInterface::kNotSetUp);
    ASSERT_EQ(analyzer->SetInputClipFrameRange(0, 1), 0);
    ASSERT_EQ(analyzer->SetInputBufferInfo(64, 64, 0, 0, 0, 0), 0);
    ASSERT_EQ(analyzer->GetOpticalFlowBufferInfo(&floats), 0);
    EXPECT_EQ(analyzer->EstimateMotion(0, frame.data(), frame.data(), frame.data(), out.data(), out.data()),
              JGOpticalFlowAnalyzerInterface::kFrameOutOfRange);
    EXPECT_EQ(analyzer->EstimateMotion(0, frame.data(), nullptr, nullptr, out.data(), nullptr),
              JGOpticalFlowAnalyzerInterface::kNoFrame);
    EXPECT_EQ(analyzer->EstimateMotion(0, frame.data(), frame.data(), nullptr, out.data(), nullptr), 0);
}
