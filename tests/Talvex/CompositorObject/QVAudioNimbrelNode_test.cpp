// The waveform image node: the segments it draws (silence as a one-unit
// tick, stereo halves, pages narrower than the waveform), transparent CPU
// tiles, and the GL picture of a stereo waveform against its golden image,
// with every column's lit extent checked against the waveform's bytes.

#include "../../Vantrix/VxNodeTestSupport.h"
#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <Talvex/CompositorObject/QVAudioNimbrelNode.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vxnodetest;

namespace qvaudionbnodetest {

std::shared_ptr<const QVAudioWaveformData> waveform(std::uint32_t channels, std::vector<std::uint8_t> bytes)
{
    auto data = std::make_shared<QVAudioWaveformData>();
    data->channels = channels;
    data->bytes = std::move(bytes);
    return data;
}

/// 140 stereo columns: the left channel swings wider to the right, the
/// right channel is a slow ramp; column 0 is silent in both.
std::shared_ptr<const QVAudioWaveformData> stereoWaveform()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 140; ++i) {
        const int swing = i == 0 ? 0 : (i * 127) / 139;
        bytes.push_back(static_cast<std::uint8_t>(128 - swing));
        bytes.push_back(static_cast<std::uint8_t>(128 + std::min(swing, 127)));
        bytes.push_back(static_cast<std::uint8_t>(i == 0 ? 128 : 100 + i / 4));
        bytes.push_back(static_cast<std::uint8_t>(i == 0 ? 128 : 140 + i / 2));
    }
    return waveform(2, bytes);
}

TEST(QVAudioNimbrelNode, SilenceDrawsAOneUnitTickAndStereoSplitsTheHeight)
{
    QVAudioNimbrelNode node(KWColorSpaceCache::sRGB());
    node.setWaveform(waveform(1, {128, 128, 0, 255}));
    auto mono = node.segments(2);
    ASSERT_EQ(mono.size(), 2u);
    EXPECT_EQ(mono[0].y1, 128);
    EXPECT_EQ(mono[0].y2, 129);
    EXPECT_EQ(mono[1].y1, 0);
    EXPECT_EQ(mono[1].y2, 255);
    node.setWaveform(waveform(2, {0, 255, 0, 255}));
    auto stereo = node.segments(1);
    ASSERT_EQ(stereo.size(), 2u);
    EXPECT_EQ(stereo[0].y1, 128) << "left in the upper half";
    EXPECT_EQ(stereo[0].y2, 255);
    EXPECT_EQ(stereo[1].y1, 0) << "right in the lower half";
    EXPECT_EQ(stereo[1].y2, 127);
    // A page narrower than the waveform draws its first columns only; a
    // wider one no more than the buffer holds.
    node.setWaveform(stereoWaveform());
    EXPECT_EQ(node.segments(10).size(), 20u);
    EXPECT_EQ(node.segments(500).size(), 280u);
    node.setWaveform(nullptr);
    EXPECT_TRUE(node.segments(10).empty());
    // The colour: sRGB 229, 229, 103 at alpha 0.8.
    QVAudioNimbrelNode colour{KWColorSpaceHandle()};
    EXPECT_NEAR(colour.getLineColor()[0], 229.0 / 255.0, 1e-4);
    EXPECT_NEAR(colour.getLineColor()[2], 103.0 / 255.0, 1e-4);
    EXPECT_NEAR(colour.getLineColor()[3], 0.8, 1e-6);
    EXPECT_EQ(colour.SetParameter(0, 1, 2, 3, 4), 0);
}

TEST(QVAudioNimbrelNode, CPUTilesAreTransparent)
{
    NBRef<QVAudioNimbrelNode> node(new QVAudioNimbrelNode(KWColorSpaceCache::sRGB()));
    node->setWaveform(stereoWaveform());
    node->SetDOD(NBRect{0, 0, 140, 256});
    const Pixels p = renderPixelsCPU(node.get(), NBRect{0, 0, 140, 256});
    for (const NBVec4f& v : p.v)
        ASSERT_EQ(v.w, 0.0f);
}

class QVAudioNimbrelNodeGL : public plexa::test::GLContextTest {};

TEST_F(QVAudioNimbrelNodeGL, AStereoWaveformMatchesItsGoldenImageAndItsBytes)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    NBRef<QVAudioNimbrelNode> node(new QVAudioNimbrelNode(KWColorSpaceCache::sRGB()));
    auto data = stereoWaveform();
    node->setWaveform(data);
    // One unit of the picture's 256 is one pixel row.
    const NBRect rect{0, 0, 140, 256};
    node->SetDOD(rect);
    const Pixels p = renderPixels(gl.get(), node.get(), rect);

    // Every column lights rows y1 to y2 − 1 of its segments, each within one
    // row, and nothing else.
    for (int x = 0; x < 140; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        for (int c = 0; c < 2; ++c) {
            const int base = c == 0 ? 128 : 0;
            const int y1 = data->bytes[4 * x + 2 * c] / 2 + base;
            int y2 = data->bytes[4 * x + 2 * c + 1] / 2 + base;
            if (y1 == y2)
                y2 = y1 + 1;
            int lo = -1, hi = -1;
            for (int y = base; y < base + 128; ++y)
                if (p.at(x, y).w > 0.5f) {
                    if (lo < 0)
                        lo = y;
                    hi = y;
                }
            ASSERT_GE(lo, 0) << "channel " << c << " draws nothing";
            EXPECT_LE(std::abs(lo - y1), 1) << "channel " << c;
            EXPECT_LE(std::abs(hi - (y2 - 1)), 1) << "channel " << c;
        }
        // Lit pixels carry the line colour at alpha 0.8.
        const NBVec4f& mid = p.at(x, 128 + (data->bytes[4 * x] / 2 + data->bytes[4 * x + 1] / 2) / 2);
        EXPECT_NEAR(mid.w, 0.8f, 0.01f);
    }

    // The golden picture, rows from the top, colours not premultiplied (as
    // a PNG holds them).
    auto bitmap = std::make_shared<KWBitmap>(140, 256, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < 256; ++y) {
        unsigned char* row = bitmap->getRowAddress(255 - y);
        for (int x = 0; x < 140; ++x) {
            const NBVec4f& v = p.at(x, y);
            const float a = v.w > 0.0f ? v.w : 1.0f;
            const float channels[4] = {v.x / a, v.y / a, v.z / a, v.w};
            for (int k = 0; k < 4; ++k)
                row[4 * x + k] = static_cast<unsigned char>(std::lround(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f));
        }
    }
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR "/Talvex/CompositorObject/audio-waveform-stereo.png"),
                                   "stereo waveform");
}

} // namespace qvaudionbnodetest
