// One-dimensional gradients: samples drawn from the gradient channel's
// stops, refills only on change, the lookup row and the linear generator.

#include <Contourkit/QVGradient1D.h>

#include <paramlink/QVChannelGradientPositioned.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBGradient.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Color = QVChannelGradient::ColorStop;
using Opacity = QVChannelGradient::OpacityStop;
using RGBA = std::array<float, 4>;

// Stop colours appear unchanged in samples taken in this space, which lets the expected values
// below be written straight from the stops.
KWColorSpaceHandle linear() { return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709); }

// Samples lie one after another as four floats, so sample 3 starts at float 12. The index is not
// checked and must be below getSampleCount().
RGBA sample(const QVGradient& g, int i)
{
    const float* s = g.getSamples() + 4 * i;
    return {s[0], s[1], s[2], s[3]};
}

// Sample i of n stands at i / (n - 1), with both ends included: five samples fall at 0, 0.25, 0.5,
// 0.75 and 1. A single sample has no such step and is taken at 0.
TEST(QVGradient1D, SamplesFollowTheStops)
{
    struct Case {
        const char* what;
        std::vector<Color> colors;
        std::vector<Opacity> opacities;
        int count;
        std::vector<std::pair<int, RGBA>> expected; // premultiplied
    };
    const Color red{0.0, 1, 0, 0}, blue{1.0, 0, 0, 1};
    // Between red at 0 and blue at 1, sample 1 of 5 lies at 0.25 and gives 0.75 red and 0.25 blue.
    // In the opacity ramp the middle sample has alpha 0.5, so white is stored as 0.5 in every
    // lane. Clamping moves the stops at -2 and 7 to 0 and 1, which puts an even mix at the middle;
    // without it, red would still be about 0.72 there.
    const Case cases[] = {
        {"two stops at the ends", {red, blue}, {}, 5,
         {{0, {1, 0, 0, 1}}, {1, {0.75f, 0, 0.25f, 1}}, {2, {0.5f, 0, 0.5f, 1}}, {4, {0, 0, 1, 1}}}},
        {"inner stops hold outside", {{0.25, 1, 0, 0}, {0.75, 0, 1, 0}}, {}, 5,
         {{0, {1, 0, 0, 1}}, {1, {1, 0, 0, 1}}, {2, {0.5f, 0.5f, 0, 1}}, {3, {0, 1, 0, 1}}, {4, {0, 1, 0, 1}}}},
        {"a duplicate position is a hard edge, the later stop at it",
         {red, {0.5, 1, 0, 0}, {0.5, 0, 1, 0}, {1.0, 0, 1, 0}}, {}, 5,
         {{1, {1, 0, 0, 1}}, {2, {0, 1, 0, 1}}, {3, {0, 1, 0, 1}}}},
        {"stops given out of order are sorted", {blue, red}, {}, 3, {{0, {1, 0, 0, 1}}, {2, {0, 0, 1, 1}}}},
        {"one stop everywhere", {{0.3, 0.2f, 0.4f, 0.6f}}, {}, 3, {{0, {0.2f, 0.4f, 0.6f, 1}}, {2, {0.2f, 0.4f, 0.6f, 1}}}},
        {"no stops: opaque black", {}, {}, 2, {{0, {0, 0, 0, 1}}, {1, {0, 0, 0, 1}}}},
        {"opacity ramp premultiplies", {{0.0, 1, 1, 1}}, {{0.0, 0}, {1.0, 1}}, 3,
         {{0, {0, 0, 0, 0}}, {1, {0.5f, 0.5f, 0.5f, 0.5f}}, {2, {1, 1, 1, 1}}}},
        {"one sample sits at 0", {red, blue}, {}, 1, {{0, {1, 0, 0, 1}}}},
        {"positions outside 0..1 are clamped", {{-2.0, 1, 0, 0}, {7.0, 0, 0, 1}}, {}, 3, {{1, {0.5f, 0, 0.5f, 1}}}},
    };
    for (const Case& c : cases) {
        QVChannelGradient channel("G", nullptr, 1, 0);
        channel.setColorStops(c.colors);
        channel.setOpacityStops(c.opacities);
        // The samples are read below with no call to update(), so the constructor itself has to
        // fill them.
        QVGradient1D g(channel, c.count, linear());
        // Stops the test before sample() could read past a buffer shorter than expected.
        ASSERT_EQ(g.getSampleCount(), c.count) << c.what;
        for (const auto& [i, want] : c.expected)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(sample(g, i)[k], want[k], 1e-6f) << c.what << ": sample " << i << " component " << k;
    }
}

TEST(QVGradient1D, NaNStopsAreDroppedAndNothingIsWrittenForNoSamples)
{
    QVChannelGradient channel("G", nullptr, 1, 0);
    // One stop has a NaN position and one a NaN colour component. Either is enough to drop the
    // whole stop, leaving just the first.
    channel.setColorStops({{0.0, 1, 0, 0}, {std::nan(""), 0, 1, 0}, {1.0, 0, 0, std::nanf("")}});
    EXPECT_EQ(channel.getColorStops().size(), 1u);
    // The nines are markers: a count of 0 must leave the buffer as it was.
    float untouched[4] = {9, 9, 9, 9};
    channel.getGradient(kCMTimeZero, 1, linear(), untouched, 0);
    EXPECT_EQ(untouched[0], 9.0f);
    QVGradient1D empty(channel, 0, linear());
    EXPECT_EQ(empty.getSampleCount(), 0);
}

TEST(QVGradient1D, UpdateRefillsOnlyWhenTheGradientChanges)
{
    QVChannelGradient channel("G", nullptr, 1, 0);
    channel.setColorStops({{0.0, 1, 0, 0}});
    QVGradient1D g(channel, 4, linear());
    // True even though the constructor has already filled the samples, so a first true does not
    // mean that the stops changed.
    EXPECT_TRUE(g.update(kCMTimeZero)) << "the first update always fills";
    EXPECT_FALSE(g.update(kCMTimeZero));
    // Another time alone is no reason to refill; what counts is whether the gradient's hash
    // differs.
    EXPECT_FALSE(g.update(CMTimeMake(5, 1))) << "the stops do not change over time";
    channel.setColorStops({{0.0, 0, 1, 0}});
    EXPECT_TRUE(g.update(kCMTimeZero));
    // With a single stop the last sample shows the new green as well, so the refill reached the
    // end of the row.
    EXPECT_EQ(sample(g, 3)[1], 1.0f);
    channel.setOpacityStops({{0.5, 0.5f}});
    EXPECT_TRUE(g.update(kCMTimeZero)) << "an opacity change changes the hash";
    EXPECT_FALSE(g.update(kCMTimeZero));

    // A copy shares the samples and refills them.
    QVGradient1D copy(g);
    // Both objects point at one buffer, so a refill through either is seen by the other.
    EXPECT_EQ(copy.getData().get(), g.getData().get());
    EXPECT_TRUE(copy.getTransform() == KWMatrix44Tmpl<double>());
}

TEST(QVGradient1D, LookupRowHoldsTheSamplesAndKeepsThemAlive)
{
    QVChannelGradient channel("G", nullptr, 1, 0);
    channel.setColorStops({{0.0, 1, 0, 0}, {1.0, 0, 0, 1}});
    // Declared outside the block so that it outlives the gradient whose samples it reads.
    NBRef<NBNode> lut;
    {
        QVGradient1D g(channel, 5, linear());
        lut = g.getNimbrelLUT(linear());
        EXPECT_NE(dynamic_cast<NBBitmapLoader*>(lut.get()), nullptr) << "same colour space: no conversion";
        NBRef<NBNode> converted =
            g.getNimbrelLUT(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
        // Asking for another colour space puts a conversion node on top of the row.
        EXPECT_NE(dynamic_cast<NBColorConform*>(converted.get()), nullptr);
    }
    // The gradient is gone; the row still reads its samples.
    std::vector<NBVec4f> pixels(5);
    NBRendererOutput out;
    out.node = lut.get();
    // One pixel per sample in a single row, so pixel i should equal sample i with no filtering
    // between them.
    out.rect = NBRectMake4i(0, 0, 5, 1);
    out.format = kNBFormatRGBAFloat;
    // The bitmap is given the vector's own memory, with 5 * 16 = 80 bytes to the row, so the
    // vector must live until rendering is done.
    out.bitmap = NBMakeRef<NBBitmap>(pixels.data(), sizeof(NBVec4f) * 5, out.rect, kNBFormatRGBAFloat);
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    ASSERT_EQ(renderer->RenderNode(out), 0);
    EXPECT_EQ(pixels[0].x, 1.0f);
    // Pixel 2 of 5 lies at 0.5, midway between red and blue.
    EXPECT_EQ(pixels[2].x, 0.5f);
    EXPECT_EQ(pixels[2].z, 0.5f);
    EXPECT_EQ(pixels[4].z, 1.0f);
    EXPECT_EQ(pixels[4].w, 1.0f);
}

// Checks what the generator node is handed, without rendering it: the aspect ratio, the two
// points, the matrix and the lookup row.
TEST(QVGradient1D, LinearGeneratorParameters)
{
    QVChannelGradient channel("G", nullptr, 1, 0);
    QVGradient1D g(channel, 8, linear());
    KWMatrix44Tmpl<double> m;
    // Element (0, 3) is the x translation. It must arrive in the last lane of parameter 3.
    m(0, 3) = 5.0;
    m(1, 2) = 7.0; // the z column is dropped
    NBRef<NBNode> node = g.getNimbrelGradientTexture(m, 2.0, KWVector2<double>(1, 2), KWVector2<double>(3, 4), linear());
    auto* gradient = dynamic_cast<NBGradient*>(node.get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->GetMode(), 0);
    struct Slot {
        int index;
        std::array<float, 4> want;
    };
    // Parameter 0 carries the aspect ratio 2 in its first lane; 1 and 2 hold the start and end
    // points as given, not scaled by it. Parameters 3 to 5 hold matrix rows 0, 1 and 3 with the z
    // lane zeroed, so the 7 written to (1, 2) does not appear in parameter 4.
    for (const Slot& s : {Slot{0, {2, 1, 1, 1}}, Slot{1, {1, 2, 0, 0}}, Slot{2, {3, 4, 0, 0}},
                          Slot{3, {1, 0, 0, 5}}, Slot{4, {0, 1, 0, 0}}, Slot{5, {0, 0, 0, 1}}}) {
        float v[4];
        ASSERT_EQ(gradient->GetParameter(s.index, v), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[k], s.want[k]) << "parameter " << s.index << " lane " << k;
    }
    // The colour space matches the one the samples were made in, so the row is connected directly,
    // with no conversion node between.
    EXPECT_NE(dynamic_cast<NBBitmapLoader*>(gradient->GetInput(0)), nullptr);
}

} // namespace
