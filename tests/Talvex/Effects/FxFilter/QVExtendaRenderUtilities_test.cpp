// The plug-in's depth codes with their log texts, and the 4000-pixel limit
// on the inputs a plug-in is handed.

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include "support/HostMediaFake.h"
#include "support/TestParticleEmitter.h"
#include <Vantrix/VxImageTransform.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <runtime/Log.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace extenda_render_utilities_test {

// The two directions of the depth mapping do not mirror each other for unknown input: an unknown
// code such as 7 is taken as 32 bits, while an unknown bit count such as 12 becomes code 0, which
// reads back as 8 bits.
TEST(QVExtendaRenderUtilities, DepthCodesMapToBitsAndBitCountsGivenAsCodesAreLogged)
{
    // Codes 0, 2 and 3 map silently. A bit count passed where a code belongs (8, 16, 32) still
    // gives that many bits but logs two lines, the second hinting at the constant meant. Codes 1
    // and 7 match neither set and give 32 bits with one line.
    const struct {
        unsigned long code;
        int bits;
        // The whole list is compared, in order, so an empty one demands that nothing is logged.
        std::vector<std::string> logged;
    } cases[] = {
        {0, 8, {}},
        {2, 16, {}},
        {3, 32, {}},
        {1, 32, {"Extenda requested invalid image depth: 1"}},
        {16, 16, {"Extenda requested invalid image depth: 16", "Requested 16, did you intend to request kFxDepth_FLOAT16?"}},
        {32, 32, {"Extenda requested invalid image depth: 32", "Requested 32, did you intend to request kFxDepth_FLOAT32?"}},
        {8, 8, {"Extenda requested invalid image depth: 8", "Requested 8, did you intend to request kFxDepth_UINT8?"}},
        {7, 32, {"Extenda requested invalid image depth: 7"}},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps one case's messages out of the next one's comparison.
        rt::LogCapture log;
        EXPECT_EQ(QVExtenda_DepthFromFxDepth(c.code), c.bits) << c.code;
        EXPECT_EQ(log.messages(), c.logged) << c.code;
    }
    const struct {
        int bits;
        unsigned long code;
        int channelOrder;
        int pixelFormat;
    } back[] = {{8, 0, 3, 2}, {16, 2, 13, 0}, {32, 3, 16, 0}, {12, 0, 3, 2}};
    for (const auto& b : back) {
        EXPECT_EQ(QVExtenda_FxDepthFromDepth(b.bits), b.code) << b.bits;
        // Order and format are looked up from the expected code, not from the result of the call
        // above, so a wrong bit mapping does not also upset these two checks.
        EXPECT_EQ(QVExtenda_ChannelOrderFromFxDepth(b.code), b.channelOrder) << b.bits;
        EXPECT_EQ(QVExtenda_PixelFormatFromFxDepth(b.code), b.pixelFormat) << b.bits;
    }
    // Code 1 gets the channel order of code 0, although the depth lookup above takes it as 32
    // bits: the fallbacks of the two functions differ.
    EXPECT_EQ(QVExtenda_ChannelOrderFromFxDepth(1), 3);
}

// The factor is 4000 divided by the longer side: 8000 × 6000 gives 4000 / 8000 = 0.5, which brings
// the input to 4000 × 3000. A side of exactly 4000 is still allowed, and a rectangle of zero width
// is left alone even though its height is over the limit.
TEST(QVExtendaRenderUtilities, InputsAreRestrictedToFourThousandPixels)
{
    const struct {
        const char* what;
        KWRect<double> size;
        bool restricted;
        double factor;
    } cases[] = {
        {"wider", {0, 0, 5000, 3000}, true, 0.8},
        {"taller", {0, 0, 3000, 5000}, true, 0.8},
        {"both over, the width more", {0, 0, 8000, 6000}, true, 0.5},
        {"equal excess: the width", {0, 0, 5000, 5000}, true, 0.8},
        {"at the limit", {0, 0, 4000, 4000}, false, 1.0},
        {"zero width", {0, 0, 0, 5000}, false, 1.0},
    };
    for (const auto& c : cases) {
        VxRenderParameters parameters;
        VxAgent agent(parameters, false);
        // A new matrix is the identity. The translation of 10 shows whether the factor reaches the
        // whole row or just the diagonal: at 0.8 it has to become 8.
        KWMatrix44Tmpl<double> start;
        start(0, 0) = 1.0;
        start(0, 3) = 10.0;
        agent.setPixelTransform(start);
        // The start value of -1 exposes a call that leaves the factor unwritten; the unrestricted
        // cases expect 1.0 to be stored too.
        double scale = -1.0;
        EXPECT_EQ(QVExtenda_setPixelTransformToRestrictInputSize(agent, c.size, false, &scale), c.restricted)
            << c.what;
        EXPECT_DOUBLE_EQ(scale, c.factor) << c.what;
        // The function changes the agent's own transform in place, so the result is read back from
        // the agent.
        const KWMatrix44Tmpl<double>& m = *agent.pixelTransform;
        EXPECT_DOUBLE_EQ(m(0, 0), c.factor) << c.what;
        EXPECT_DOUBLE_EQ(m(0, 3), 10.0 * c.factor) << c.what << ": whole rows scale";
        // Scaling the last row as well would cancel out in the division by w and leave the picture
        // at its old size.
        EXPECT_DOUBLE_EQ(m(3, 3), 1.0) << c.what << ": the last row stays";
    }
}

// The third argument decides whether the agent's scale counts. With it, 6000 pixels at 0.5 are
// 3000 and pass the limit; without it the bare 6000 is measured and gives 4000 / 6000.
TEST(QVExtendaRenderUtilities, TheAgentsScaleEntersTheLimitWhenAsked)
{
    VxRenderParameters parameters;
    VxAgent agent(parameters, false);
    KWMatrix44Tmpl<double> half;
    half(0, 0) = 0.5;
    half(1, 1) = 0.5;
    agent.setPixelTransform(half);
    double x = 0, y = 0;
    ASSERT_TRUE(QVExtenda_GetScale(agent, &x, &y));
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    double scale = 0;
    // This call has to come before the restricting one below, which multiplies its factor into the
    // agent's transform and so would alter the scale measured here.
    EXPECT_FALSE(QVExtenda_setPixelTransformToRestrictInputSize(agent, {0, 0, 6000, 6000}, true, &scale))
        << "3000 × 3000 at the agent's scale";
    EXPECT_TRUE(QVExtenda_setPixelTransformToRestrictInputSize(agent, {0, 0, 6000, 6000}, false, &scale));
    EXPECT_NEAR(scale, 4000.0 / 6000.0, 1e-12);

    // Zeroing one diagonal entry of the identity leaves a matrix without an inverse. The overload
    // that returns a vector has no success flag, so a zero scale is how its caller learns of this.
    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0.0;
    agent.setPixelTransform(singular);
    EXPECT_EQ(QVExtenda_GetScale(agent).x, 0.0) << "no inverse: the zero vector";
}

// A perspective matrix has no single scale, so the function gives the affine map that fits best at
// one point: the centre of the client region, or the origin if none is set. For matrices without
// perspective the point makes no difference, as the zoom read at 500 shows.
TEST(QVExtendaRenderUtilities, ScaleAndTranslationAtTheCentreOfTheRegion)
{
    KWMatrix44Tmpl<double> zoom;
    zoom(0, 0) = 2.0;
    zoom(1, 1) = 3.0;
    zoom(0, 3) = 10.0;
    zoom(1, 3) = 20.0;
    KWMatrix44Tmpl<double> perspective; // w = 1 + x / 1000
    perspective(3, 0) = 0.001;
    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0.0;
    // The region of 21 pixels from 490 has its middle pixel at x = 500, and from -10 at y = 0. The
    // translation is what the local scale leaves over there: 1000/3 - 4/9 · 500 = 1000/9.
    const struct {
        const char* what;
        KWMatrix44Tmpl<double> m;
        bool roi;
        KWRect<int> region;
        bool ok;
        double sx, sy, tx, ty;
    } cases[] = {
        {"identity", KWMatrix44Tmpl<double>(), false, {}, true, 1, 1, 0, 0},
        {"zoom and shift", zoom, false, {}, true, 2, 3, 10, 20},
        {"zoom, read anywhere", zoom, true, {500, 500, 21, 21}, true, 2, 3, 10, 20},
        {"perspective at the origin", perspective, false, {}, true, 1, 1, 0, 0},
        // At x = 500, w = 3/2: d(x/w)/dx = 4/9, d(y/w)/dy = 2/3, and the
        // affine map meets x/w = 1000/3 there.
        {"perspective at the region's centre", perspective, true, {490, -10, 21, 21}, true, 4.0 / 9, 2.0 / 3,
         1000.0 / 9, 0},
        // The inverse sends x = 1000 to w = 0.
        {"perspective, degenerate centre", perspective, true, {990, -10, 21, 21}, false, -1, -1, -1, -1},
        {"no inverse", singular, false, {}, false, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        VxRenderParameters parameters;
        VxAgent agent(parameters, false);
        agent.setPixelTransform(c.m);
        // Without this call the agent has no region, and the perspective case then reads scale 1
        // and translation 0 at the origin.
        if (c.roi)
            agent.setClientROI(c.region);
        // The failing cases expect these -1 values back, so a false answer has to leave both
        // outputs untouched.
        KWVector3<double> scale(-1, -1, -1), translation(-1, -1, -1);
        EXPECT_EQ(QVExtenda_GetScaleAndTranslate(&agent, &scale, &translation), c.ok) << c.what;
        EXPECT_NEAR(scale.x, c.sx, 1e-12) << c.what;
        EXPECT_NEAR(scale.y, c.sy, 1e-12) << c.what;
        EXPECT_NEAR(translation.x, c.tx, 1e-9) << c.what;
        EXPECT_NEAR(translation.y, c.ty, 1e-9) << c.what;
    }
    KWVector3<double> scale;
    // A null agent is answered with false, so callers need not test for it first.
    EXPECT_FALSE(QVExtenda_GetScaleAndTranslate(nullptr, &scale, nullptr));
}

// The utilities keep their own copies of the depth constants, and the two sets have to stay equal
// because codes pass between them as plain numbers. The casts bring the SDK's constants to the
// type of the utilities' ones.
TEST(QVExtendaRenderUtilities, TheSDKsDepthCodesAreTheUtilitiesOnesAndRendersAskByCode)
{
    EXPECT_EQ(kQVExtendaFxDepth_UINT8, static_cast<unsigned long>(kFxDepth_UINT8));
    EXPECT_EQ(kQVExtendaFxDepth_FLOAT16, static_cast<unsigned long>(kFxDepth_FLOAT16));
    EXPECT_EQ(kQVExtendaFxDepth_FLOAT32, static_cast<unsigned long>(kFxDepth_FLOAT32));
    const struct {
        int bits;
        unsigned long code;
    } cases[] = {{32, 3}, {16, 2}, {8, 0}, {12, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(QVExtenda_FxDepthFromDepth(c.bits), c.code) << c.bits;
        // 12 is left out of the way back because it was mapped to code 0, which returns 8 rather
        // than 12.
        if (c.bits != 12) {
            EXPECT_EQ(QVExtenda_DepthFromFxDepth(c.code), c.bits) << "and back";
        }
    }
    // The two structures share the member name depth but not its unit: 8 bits is code 0 in one and
    // the number 8 in the other, so the value cannot be copied across without conversion.
    EXPECT_EQ(FxRenderInfo{}.depth, kFxDepth_UINT8) << "a render request carries a code";
    EXPECT_EQ(FxImageInfo{}.depth, 8) << "an image description carries bits";
}

// The ratio comes from the node, with 1 standing in both for a missing node and for a stored ratio
// of 0, so that code dividing by the described ratio does not meet a zero.
TEST(QVExtendaRenderUtilities, AnImageIsDescribedWithTheNodesOwnPixelAspectRatio)
{
    const struct {
        const char* what;
        bool transformNode;
        double aspect;
        double described;
    } cases[] = {
        {"a node of twice as wide pixels", true, 2.0, 2.0},
        {"square pixels", true, 1.0, 1.0},
        {"a ratio of 0 is taken as 1", true, 0.0, 1.0},
        {"no node", false, 2.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVTransformNode transform(nullptr, KWString("Node"), 0);
        transform.setPixelAspectRatio(c.aspect);
        // The last case sets a ratio of 2 on the transform but passes null instead, so the 1.0 it
        // expects can come from nowhere but the fallback.
        const QVSceneNode* node = c.transformNode ? static_cast<const QVSceneNode*>(&transform) : nullptr;
        const FxImageInfo info = QVExtenda_CalculateImageInfo(nullptr, node, 30, 20, 32, false, kCMTimeZero);
        EXPECT_EQ(info.width, 30);
        EXPECT_EQ(info.height, 20);
        EXPECT_EQ(info.depth, 32);
        EXPECT_TRUE(info.premultiplied);
        EXPECT_EQ(info.pixelAspect, c.described);
    }
}

// The change of field lies exactly at the half frame: 10.25 still belongs to the first half and
// 10.5 already to the second. Field orders other than 1 and 2, here 0 and 3, give field 0.
TEST(QVExtendaRenderUtilities, FieldsOfFrameNumbersByFieldOrder)
{
    // Lower field first: 2 for a frame's first half, 1 for its second
    // (frame 10.0 is field 2, 10.5 field 1); upper first the other way.
    const struct {
        std::int64_t order;
        double frame;
        int field;
    } cases[] = {
        {2, 10.0, 2}, {2, 10.25, 2}, {2, 10.5, 1}, {2, 10.75, 1}, {1, 10.0, 1}, {1, 10.25, 1},
        {1, 10.5, 2}, {1, 10.75, 2}, {0, 10.5, 0}, {3, 10.5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVExtenda_FieldFromFieldOrder(c.order, c.frame), c.field) << c.order << " at " << c.frame;
}

// Position and half size are floored separately. For 5 × 5 at (10.7, -3.2) that is 10 - 2 = 8 and
// -4 - 2 = -6; truncating -3.2 towards zero would give -5 instead and shift negative positions by
// a pixel.
TEST(QVExtendaRenderUtilities, OutputNodesKeepEveryColumnOfOddSizesAndCentreOnTheFlooredCentre)
{
    const struct {
        int width, height;
        double tx, ty;
        KWRect<int> expected;
    } cases[] = {
        {5, 3, 0.0, 0.0, KWRect<int>(-2, -1, 5, 3)},      // odd: from −⌊w/2⌋, all w columns
        {4, 4, 0.0, 0.0, KWRect<int>(-2, -2, 4, 4)},      // even sizes as before
        {5, 5, 10.7, -3.2, KWRect<int>(8, -6, 5, 5)},     // floor(t) − ⌊w/2⌋
        {120, 120, 50.0, 50.0, KWRect<int>(-10, -10, 120, 120)},
    };
    for (const auto& c : cases) {
        const KWRect<int> r = QVExtenda_OutputNodeRect(c.width, c.height, c.tx, c.ty);
        // Putting the four numbers into vectors compares them in one check and prints both
        // rectangles whole on a failure.
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.width << " x " << c.height << " at " << c.tx << ", " << c.ty;
    }
}

// Each side is treated on its own. Half the excess is rounded up and taken off both ends, which
// keeps the middle in place: 4099 is 3 over, so 2 go from each end and 4095 remain, one below the
// limit. 5000 is 904 over and loses 452 at each end. A side of exactly 4096 stays.
TEST(QVExtendaRenderUtilities, RectanglesAreShrunkToTheLargestTextureAboutTheirMiddle)
{
    const struct {
        KWRect<double> in;
        int max;
        KWRect<double> expected;
    } cases[] = {
        {{0, 0, 4099, 100}, 4096, {2, 0, 4095, 100}}, // 3 wider: 4 narrower, 2 to the right
        {{0, 0, 5000, 5000}, 4096, {452, 452, 4096, 4096}},
        {{-7, 3, 4096, 10}, 4096, {-7, 3, 4096, 10}},
    };
    for (const auto& c : cases) {
        const KWRect<double> r = QVExtenda_ClampRectToMaxTextureSize(c.in, c.max);
        EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
                  std::vector<double>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}));
    }
}

// The cover is the smallest whole-pixel rectangle around the input, with overshoots below the
// margin ignored. A right edge at 10.0000005 is inside a margin of a millionth and gives width 10;
// with margin 0 it claims another column and gives 11.
TEST(QVExtendaRenderUtilities, PixelCoversWithAndWithoutTheMargin)
{
    // Even at margin 0 an edge extremely close to a whole number is taken as that number:
    // 2.99999995 starts at 3, with width 1. At 2.999 the distance is too large, so the cover
    // starts at 2 and needs 2 columns to reach 3.999.
    const struct {
        KWRect<double> in;
        double margin;
        KWRect<int> expected;
    } cases[] = {
        {{0.0000005, 0, 10, 10}, double(1e-6f), {0, 0, 10, 10}},
        {{0.0000005, 0, 10, 10}, 0.0, {0, 0, 11, 10}},
        {{0.4, 0, 10, 10}, double(1e-6f), {0, 0, 11, 10}},
        {{2.99999995, 0, 1, 1}, 0.0, {3, 0, 1, 1}},
        {{2.999, 0, 1, 1}, 0.0, {2, 0, 2, 1}},
    };
    for (const auto& c : cases) {
        const KWRect<int> r = QVExtenda_PixelCover(c.in, c.margin);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.in.x << " margin " << c.margin;
    }
}

// The size is a twentieth of the argument but not below 12: 1080 gives 54, 240 gives exactly 12,
// and 239 or 100 are raised to 12.
TEST(QVExtendaRenderUtilities, TheFailedRenderTextSize)
{
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(100), 12);
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(239), 12);
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(240), 12);
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(1080), 54);
    // The text begins with a space because the filter's name goes in front of it; without a filter
    // the space remains.
    EXPECT_EQ(QVExtenda_FailedRenderText(nullptr).toUTF8(), " failed to render") << "no filter: no name";
}

// This runs without the GL fixture, so the size check has to come before anything that needs a
// current context. A zero or negative side is enough to refuse, whatever the other one is.
TEST(QVExtendaRenderUtilities, TexturesOfNoSizeAreRefused)
{
    const KWRect<int> sizes[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, {3, 3, -1, 5}};
    for (const auto& size : sizes) {
        try {
            QVExtenda_CreateTexture(size, KWPixelFormat::kRGBAFloat, KWColorSpaceHandle());
            // Reached when nothing was thrown. An exception of another type passes the catch below
            // and fails the test by itself.
            ADD_FAILURE() << size.width << " x " << size.height << " made a texture";
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), "width and height must be positive");
        }
    }
}

// Tests that create textures or check the current context use this fixture, which supplies
// context(); the plain tests run without one.
class QVExtendaRenderUtilitiesGL : public plexa::test::GLContextTest {};

TEST_F(QVExtendaRenderUtilitiesGL, TexturesAtEachDepthHoldTheFailedRenderPicture)
{
    namespace gle = Rasterine::GLenums;
    const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    // Pairs each channel order with the internal format the texture must report: 32-bit float,
    // 16-bit float and 8-bit storage.
    const struct {
        int channelOrder;
        int internalFormat;
    } cases[] = {
        {KWPixelFormat::kRGBAFloat, gle::kRGBA32F},
        {KWPixelFormat::kRGBAHalf, gle::kRGBA16F},
        {KWPixelFormat::kARGB8, gle::kRGBA8},
    };
    for (const auto& c : cases) {
        // The rectangle's origin plays no part.
        const std::shared_ptr<RSTextureRect> texture =
            QVExtenda_CreateTexture(KWRect<int>(-7, 9, 120, 30), c.channelOrder, space);
        // The pointer is dereferenced below, so a missing texture has to end the test here.
        ASSERT_TRUE(texture) << c.channelOrder;
        EXPECT_EQ(texture->getTarget(), unsigned(gle::kTextureRectangle)) << c.channelOrder;
        EXPECT_EQ(texture->getWidth(), 120) << c.channelOrder;
        EXPECT_EQ(texture->getHeight(), 30) << c.channelOrder;
        EXPECT_EQ(texture->getInternalFormat(), c.internalFormat) << c.channelOrder;

        // The null filter makes the text the nameless one. At this height of 30 it is drawn at the
        // minimum size.
        QVExtenda_GenerateFailedRenderTexture(nullptr, texture, space);
        Rasterine::GL gl;
        // 120 × 30 texels of four channels, filled with -1 so that a readback that writes nothing
        // cannot pass for a picture.
        std::vector<float> texels(std::size_t(120 * 30 * 4), -1.0f);
        gl.bindTexture(texture->getTarget(), texture->getID());
        // Reading as RGBA floats makes GL convert all three storage formats to one layout, so the
        // same checks serve them all. A rectangle texture has no mipmaps, hence level 0.
        gl.getTexImage(texture->getTarget(), 0, gle::kRGBA, gle::kFloat, texels.data());
        gl.bindTexture(texture->getTarget(), 0);
        ASSERT_EQ(gl.getError(), 0u) << c.channelOrder;
        // Opaque red in the corner, and white text somewhere.
        EXPECT_NEAR(texels[0], 1.0f, 1e-3f) << c.channelOrder;
        EXPECT_NEAR(texels[1], 0.0f, 1e-3f) << c.channelOrder;
        EXPECT_NEAR(texels[2], 0.0f, 1e-3f) << c.channelOrder;
        EXPECT_NEAR(texels[3], 1.0f, 1e-3f) << c.channelOrder;
        // Green tells the text from the background: it is 0 in pure red and 1 in white. The loop
        // starts at index 1 and steps by 4 to visit just that channel, and the limit of 0.5 leaves
        // room for softened glyph edges.
        float green = 0.0f;
        for (std::size_t i = 1; i < texels.size(); i += 4)
            green = std::max(green, texels[i]);
        EXPECT_GT(green, 0.5f) << c.channelOrder << ": no text";
    }
    QVExtenda_GenerateFailedRenderTexture(nullptr, nullptr, space); // nothing to fill
}

/// A box of one colour; asked for its source at a time, it answers the box
/// moved right by the time's frame number (at 25 a second).
class BoxSource : public VxImageSource {
public:
    explicit BoxSource(const KWRect<int>& box, bool throws = false) : box(box), throws(throws) {}
    // The same answer for all parameters. The input node test varies the support value on the
    // agent, not here.
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = KWRect<double>(box.x, box.y, box.width, box.height);
        return true;
    }
    // Overriding one overload hides the base's others of the same name, which the using
    // declaration brings back.
    bool filteredEdges() override { return false; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        // Thrown before a node exists, to let a test see how a caller copes with a pull that
        // fails.
        if (throws)
            throw KWException(KWString("no picture"));
        NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(0.5f, 0.5f, 0.5f, 1.0f);
        // The crop takes two corners rather than a size: box (2, 3, 6, 4) becomes 2, 3, 8, 7.
        NBRef<NBNode> crop = NBMakeRef<NBCrop>(box.x, box.y, box.x + box.width, box.y + box.height);
        crop->SetInput(0, solid);
        return crop;
    }
    // The request is noted on this object, but the source returned is a new one with an empty list
    // that does not throw. A test therefore looks at the original for what was asked, and at the
    // node's rectangle for which source was used.
    KWPtr<VxImageSource> getSourceAtTime(CMTime t, bool useSource, const QVRenderParams&) override
    {
        asked.push_back({t, useSource});
        // Adding 0.5 before the cut to int rounds to the nearest frame: 3/25 s times 25 may come
        // out a hair under 3 in floating point and would otherwise be cut to 2.
        const int frames = int(CMTimeGetSeconds(t) * 25.0 + 0.5);
        return KWPtr<VxImageSource>(new BoxSource(KWRect<int>(box.x + frames, box.y, box.width, box.height)));
    }
    KWRect<int> box;
    bool throws;
    std::vector<std::pair<CMTime, bool>> asked;
};

/// A plug-in whose render leaves no GL context current, answering as told.
class ContextDroppingFilter : public FxFilter {
public:
    ContextDroppingFilter() : FxFilter(nullptr) {}
    // Clearing the context imitates a plug-in that changes GL state and does not put it back,
    // which the caller of the render has to repair.
    bool renderOutput(FxImage*, const FxImage* input, const FxRenderInfo&) override
    {
        Rasterine::Context::clearCurrent();
        sawInput = input != nullptr;
        return answer;
    }
    bool answer = true;
    bool sawInput = false;
};

class ContextDroppingGenerator : public FxGenerator {
public:
    ContextDroppingGenerator() : FxGenerator(nullptr) {}
    // A generator has no input image, so its render takes one argument fewer. It always succeeds,
    // and failure is covered by the filter alone.
    bool renderOutput(FxImage*, const FxRenderInfo&) override
    {
        Rasterine::Context::clearCurrent();
        return true;
    }
};

// The call has to bring back the caller's context whether the plug-in succeeds or fails. The
// timing line depends on the switch in the render parameters and not on the plug-in's answer, so
// the failing filter is timed as well.
TEST_F(QVExtendaRenderUtilitiesGL, ThePlugInsRenderKeepsTheCallersContextAndIsTimedWhenTheRenderLogsPlugInTimes)
{
    struct Case {
        const char* what;
        bool generator, answer, logged;
    };
    const Case cases[] = {
        {"filter, not logged", false, true, false},
        {"filter, logged", false, true, true},
        {"filter failing, logged", false, false, true},
        {"generator, not logged", true, true, false},
        {"generator, logged", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the fixture's context current; otherwise the comparison after the
        // render would have nothing to be restored to.
        ASSERT_TRUE(context().makeCurrent());
        QVRenderParams params;
        // The technology is a local copy, so the switch takes effect only once it is set back on
        // the parameters.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setLogExtendaRenderTimeEnabled(c.logged);
        params.setRenderingTechnology(technology);
        // The capture begins just before the render and ends before the checks, so that stdout is
        // back to normal when a failure is reported.
        testing::internal::CaptureStdout();
        bool rendered = false;
        if (c.generator) {
            ContextDroppingGenerator generator;
            rendered = QVExtenda_CallRender(generator, nullptr, FxRenderInfo{}, &params);
        } else {
            ContextDroppingFilter filter;
            filter.answer = c.answer;
            rendered = QVExtenda_CallRender(filter, nullptr, nullptr, FxRenderInfo{}, &params);
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rendered, c.answer);
        EXPECT_EQ(Rasterine::currentContext(), &context()) << "the plug-in's change of context is undone";
        const std::string prefix = "Extenda Graph Building Time (ms) : ";
        if (c.logged) {
            // This must stop the test on a mismatch, since back() below is undefined on an empty
            // string.
            ASSERT_EQ(printed.compare(0, prefix.size(), prefix), 0) << printed;
            EXPECT_EQ(printed.back(), '\n');
            // The first newline being the last character proves that a single line was printed.
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line";
        } else {
            EXPECT_EQ(printed, "");
        }
    }
    // Without render parameters nothing is timed.
    ContextDroppingFilter filter;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(QVExtenda_CallRender(filter, nullptr, nullptr, FxRenderInfo{}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Rasterine::currentContext(), &context());
}

/// A plug-in whose frame set-up answers as told, saying it can render on
/// both processors, and keeps the input description it was given.
class SettingUpFilter : public FxFilter {
public:
    SettingUpFilter() : FxFilter(nullptr) {}
    // Both flags are set to true even when the answer is no. Flags the caller finds false after a
    // refusal were thus cleared by the utility and not by the plug-in.
    bool frameSetup(const FxRenderInfo&, const FxImageInfo& inputInfo, bool* hardware, bool* software) override
    {
        given = inputInfo;
        *hardware = *software = true;
        return answer;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return false; }
    bool answer = true;
    FxImageInfo given;
};

// The generator's set-up has no input description, so this one has nothing to record and checks
// the flags alone.
class SettingUpGenerator : public FxGenerator {
public:
    SettingUpGenerator() : FxGenerator(nullptr) {}
    bool frameSetup(const FxRenderInfo&, bool* hardware, bool* software) override
    {
        *hardware = *software = true;
        return answer;
    }
    bool renderOutput(FxImage*, const FxRenderInfo&) override { return false; }
    bool answer = true;
};

// A plug-in that refuses the set-up must not be offered to either processor, whatever it wrote to
// the flags. The caller gets the answer itself and, with it, both flags in agreement.
TEST(QVExtendaRenderUtilities, AFrameSetUpAnsweredNoLeavesNeitherProcessor)
{
    FxImageInfo input;
    input.width = 64;
    input.height = 32;
    input.pixelAspect = 2.0;
    struct Case {
        const char* what;
        bool generator, answer, withInput;
    };
    const Case cases[] = {
        {"filter, yes, with input", false, true, true},   {"filter, no, with input", false, false, true},
        {"filter, yes, no input", false, true, false},    {"filter, no, no input", false, false, false},
        {"generator, yes", true, true, false},            {"generator, no", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool hardware = false, software = false, answered = false;
        if (c.generator) {
            SettingUpGenerator generator;
            generator.answer = c.answer;
            answered = QVExtenda_CallFrameSetup(generator, FxRenderInfo{}, &hardware, &software);
        } else {
            SettingUpFilter filter;
            filter.answer = c.answer;
            // A null input must still reach the plug-in as a valid description, because it takes a
            // reference. The expected width of 0 and aspect of 1 are those of a description nobody
            // has filled in.
            answered = QVExtenda_CallFrameSetup(filter, FxRenderInfo{}, c.withInput ? &input : nullptr, &hardware,
                                                &software);
            EXPECT_EQ(filter.given.width, c.withInput ? 64 : 0);
            EXPECT_EQ(filter.given.pixelAspect, c.withInput ? 2.0 : 1.0);
        }
        EXPECT_EQ(answered, c.answer);
        EXPECT_EQ(hardware, c.answer);
        EXPECT_EQ(software, c.answer);
    }
}

// With support 6 the agent is switched to the identity and the rectangle is the source's own box.
// With support 2 the agent's transform stays and the rectangle is in transformed pixels: box (2,
// 3, 6, 4) doubled is (4, 6, 12, 8).
TEST(QVExtendaRenderUtilities, TheInputNodeIsPulledInTheSourcesPixelSpaceUnlessTheAgentTakesTransforms)
{
    KWMatrix44Tmpl<double> twice;
    twice(0, 0) = 2.0;
    twice(1, 1) = 2.0;
    const KWRect<int> box(2, 3, 6, 4);
    // The temporal cases expect x = 5 because the source asked for frame 3 answers with its box
    // moved from 2 to 5. In the throwing case the call returns false, the node stays empty and the
    // agent has been switched all the same.
    const struct {
        const char* what;
        int support;
        KWMatrix44Tmpl<double> pixel;
        bool temporal;
        bool useSource;
        bool throws;
        bool ok;
        KWRect<int> rect;
        bool identityAfter; // the agent was switched to the source's pixel space
    } cases[] = {
        {"support 6: the source's own pixels", 6, twice, false, false, false, true, box, true},
        {"support 2: the agent's transform stays", 2, twice, false, false, false, true, {4, 6, 12, 8}, false},
        {"support 2, identity", 2, KWMatrix44Tmpl<double>(), false, false, false, true, box, false},
        {"temporal: the source at frame 3", 6, KWMatrix44Tmpl<double>(), true, false, false, true, {5, 3, 6, 4},
         true},
        {"temporal, unfiltered source", 6, KWMatrix44Tmpl<double>(), true, true, false, true, {5, 3, 6, 4}, true},
        {"the pull throws", 6, KWMatrix44Tmpl<double>(), false, false, true, false, {0, 0, -1, -1}, true},
    };
    const CMTime frame3 = CMTimeMake(3, 25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VxRenderParameters parameters;
        // This reference keeps the renderer alive while the parameters are given a bare pointer to
        // it.
        NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
        parameters.setNimbrelRenderer(renderer.get());
        VxAgent agent(parameters, true);
        agent.pixelTransformSupport = c.support;
        agent.setPixelTransform(c.pixel);
        KWPtr<BoxSource> source(new BoxSource(box, c.throws));
        NBRef<NBNode> node;
        // Starts as the rectangle with sides of -1 that the throwing case expects, so a size
        // cannot be mistaken for a valid one after a failure.
        KWRect<int> rect(0, 0, -1, -1);
        QVRenderParams params;
        EXPECT_EQ(QVExtenda_GetInputNode(node, agent, rect, frame3, c.useSource, c.temporal, params, false,
                                         KWPtr<VxImageSource>(source.get()), nullptr, nullptr, KWColorSpaceHandle(),
                                         nullptr),
                  c.ok);
        EXPECT_EQ(bool(node), c.ok);
        EXPECT_EQ(rect.x, c.rect.x);
        EXPECT_EQ(rect.y, c.rect.y);
        EXPECT_EQ(rect.width, c.rect.width);
        EXPECT_EQ(rect.height, c.rect.height);
        EXPECT_EQ(agent.pixelTransformFixer, nullptr) << "the fixer stands beside the pull only";
        // An agent without a transform means the identity, so both forms are accepted as the
        // source's pixel space.
        const KWMatrix44Tmpl<double>& after = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
        EXPECT_EQ(after(0, 0), c.identityAfter ? 1.0 : c.pixel(0, 0));
        // Has to stop the test if the count is off, because the first entry is read below. A case
        // that is not temporal must not ask for another source at all.
        ASSERT_EQ(source->asked.size(), c.temporal ? 1u : 0u);
        if (c.temporal) {
            EXPECT_EQ(CMTimeCompare(source->asked[0].first, frame3), 0);
            EXPECT_EQ(source->asked[0].second, c.useSource);
        }
    }

    // No source, and media of the editing application without a timeline
    // object, give nothing.
    VxRenderParameters parameters;
    VxAgent agent(parameters, true);
    NBRef<NBNode> node;
    KWRect<int> rect(1, 1, 1, 1);
    QVRenderParams params;
    EXPECT_FALSE(QVExtenda_GetInputNode(node, agent, rect, kCMTimeZero, false, false, params, false,
                                        KWPtr<VxImageSource>(), nullptr, nullptr, KWColorSpaceHandle(), nullptr));
    KWPtr<BoxSource> source(new BoxSource(box));
    // The source is valid this time. The flag for the editing application's media alone sends the
    // call to the timeline object, which is null, so the source is not used as a substitute.
    EXPECT_FALSE(QVExtenda_GetInputNode(node, agent, rect, kCMTimeZero, false, false, params, true,
                                        KWPtr<VxImageSource>(source.get()), nullptr, nullptr, KWColorSpaceHandle(),
                                        nullptr));
    EXPECT_FALSE(node);
}

namespace reelbaseinput {

// Stands for a host stream and notes what each request carried, so that a test can tell which of
// several streams was read and with what.
struct Stream : RBStreamVideo {
    std::vector<CMTime> times;
    std::vector<const RBSVContext*> contexts;
    std::vector<std::pair<int, int>> priorityAndQuality;
    RBSourceVideo* source() const override { return nullptr; }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, const CMTime&, RBSVContext* context,
                                            const RBScheduleInfo&, const KWMatrix44Tmpl<double>*,
                                            const KWRect<double>&, RBGraphBuildInformation*) override
    {
        times.push_back(time);
        contexts.push_back(context);
        // Priority and quality are copied while the context exists. The pointer noted above may
        // outlive its context and is fit for comparison only.
        priorityAndQuality.emplace_back(context ? context->priority : -1, context ? context->spatialQuality : -1);
        auto image = std::make_shared<hostfake::Image>();
        image->makeNode = [] { return NBMakeRef<NBSolidColor>(1.0f, 0.0f, 0.0f, 1.0f); };
        return image;
    }
};

struct Source : RBSourceVideo {
    // Borrowed from the test. Set to null, it makes newStream return a pointer that tests as
    // false, which is the case of an object without a stream.
    Stream* stream = nullptr;
    KWTimeRange timeRange() const override { return KWTimeRange(); }
    std::shared_ptr<RBThumbnailSubRangeMD5Info> newThumbnailSubRangeMD5InfoAtTime(const CMTime&,
                                                                                RBSVContext*) override
    {
        return nullptr;
    }
    std::shared_ptr<RBStreamVideo> newStream(const char*, RBSVContext*, std::uint32_t,
                                             const RBStreamOptions&) override
    {
        // The deleter does nothing because the stream is a local variable of the test; the default
        // one would delete an object that was not made with new.
        return std::shared_ptr<RBStreamVideo>(stream, [](RBStreamVideo*) {});
    }
};

/// Media from frame 10 for 20 frames of 1/25 s, pixels twice as wide as high.
struct Clip : RBAnchoredObject {
    Source* source = nullptr;
    RBVideoProperties props;
    // Mutable because newSourceForTime is const and still has to note the effect count it was
    // asked for.
    mutable std::vector<std::int64_t> counts;
    // The end is exclusive: 20 frames from frame 10 make 29 the last one that can be read.
    KWTimeRange clippedRange() const override { return KWTimeRange{CMTimeMake(10, 25), CMTimeMake(20, 25)}; }
    const RBVideoProperties* videoProps() const override { return &props; }
    std::shared_ptr<RBSourceVideo> newSourceForTime(const CMTime&, const CMTime*, const KWTimeRange*, const char*,
                                                    std::int64_t count, const std::vector<std::string>&, int, int,
                                                    bool) const override
    {
        counts.push_back(count);
        return std::shared_ptr<RBSourceVideo>(source, [](RBSourceVideo*) {});
    }
};

struct Effect : hostfake::PlexaEffect {
    std::int64_t index = 0;
    std::int64_t evaluationIndexForEffect() const override { return index; }
};

struct Reference : hostfake::MediaRefChannel {
    RBAnchoredObject* object = nullptr;
    RBAnchoredObject* anchoredObject() const override { return object; }
};

} // namespace reelbaseinput

// A plain object is read through its own source, a drop zone through the host's stream for its
// input or through its reference channel. Three separate streams show which way was taken. The
// frame asked is held within the media, and the effect count says how much of the stack is
// evaluated.
TEST(QVExtendaRenderUtilities, TheEditingApplicationsFrameComesFromTheStreamTheObjectOrItsZoneGives)
{
    using namespace reelbaseinput;
    // An effect that is in no stack reports this largest value as its index; it must not be passed
    // on as a count.
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    Stream own, zoneStream, referenceStream;
    Source source;
    source.stream = &own;
    Clip clip;
    clip.source = &source;
    clip.props.pixelAspectRatio = 2.0;
    // The length of one sample, by which a time at or past the end is moved back: 30 - 1 = 29.
    clip.props.sampleDuration = CMTimeMake(1, 25);
    Effect effect;
    // Reference counted and held by the test from here to the release at the end; the checks
    // between make sure the utility neither alters who owns it nor passes it on.
    RBSVContext* hostContext = new RBSVContext();
    hostContext->locationHint = 3;
    hostContext->priority = 9;
    const QVRenderParams::HostInputStreamMap streams{{0, &zoneStream}}; // an effect zone's input 0
    Reference reference;
    reference.stream = std::shared_ptr<RBStreamVideo>(&referenceStream, [](RBStreamVideo*) {});
    QVImageElement zone(nullptr, "zone", 7202);
    zone.setIsDropZone(1);

    enum Zone { kNoZone, kZoneWithStream, kZoneWithReference };
    struct Case {
        const char* what;
        Zone zone;
        int at;                  // frame asked
        bool effectCount, intrinsicOnly, square;
        std::int64_t index;      // the effect's evaluation index
        bool withHostContext;
        Stream* read;
        int frame;               // frame read
        // -3 marks the cases that must not ask the clip for a source at all.
        std::int64_t count;      // effects evaluated (none: -3)
        double xScale;           // of the request's pixel transform
    };
    // Frame 3 lies before the media and is raised to 10; 30 and 40 lie at or past the end and
    // become 29. With the intrinsic-only switch the effect's index of 2 is ignored, without it the
    // index is the count. Asking for square pixels turns the horizontal scale of 2 into 1.
    const Case cases[] = {
        {"all effects", kNoZone, 15, false, false, false, 2, false, &own, 15, kAllEffects, 2.0},
        {"intrinsic only", kNoZone, 15, true, true, false, 2, false, &own, 15, kOnlyIntrinsicBeforeUser, 2.0},
        {"up to the effect", kNoZone, 15, true, false, false, 2, false, &own, 15, 2, 2.0},
        {"an effect in no stack", kNoZone, 15, true, false, false, kNone, false, &own, 15,
         kOnlyIntrinsicBeforeUser, 2.0},
        {"before the media: its start", kNoZone, 3, false, false, false, 0, false, &own, 10, kAllEffects, 2.0},
        {"at the end: the last sample", kNoZone, 30, false, false, false, 0, false, &own, 29, kAllEffects, 2.0},
        {"past the end: the last sample", kNoZone, 40, false, false, true, 0, false, &own, 29, kAllEffects, 1.0},
        {"the host's context is copied", kNoZone, 12, false, false, false, 0, true, &own, 12, kAllEffects, 2.0},
        {"a zone's stream from the host's inputs", kZoneWithStream, 12, false, false, false, 0, false, &zoneStream,
         12, -3, 2.0},
        {"a background zone's reference stream", kZoneWithReference, 12, false, false, false, 0, false,
         &referenceStream, 12, -3, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The streams and the clip live through all cases, so their notes are emptied before each
        // one; the checks below expect exactly one entry.
        for (Stream* s : {&own, &zoneStream, &referenceStream})
            s->times.clear(), s->contexts.clear(), s->priorityAndQuality.clear();
        clip.counts.clear();
        effect.index = c.index;
        QVRenderParams params;
        // The host's streams are set in every case. Those without a zone still have to read the
        // clip's own stream, so the map alone must not divert the request.
        params.setHostInputStreams(&streams);
        QVSceneNode* node = nullptr;
        if (c.zone == kZoneWithStream) {
            zone.setDropZoneType(QVImageElement::kDropZoneEffectSource);
            node = &zone;
        } else if (c.zone == kZoneWithReference) {
            zone.setDropZoneType(QVImageElement::kDropZonePlain);
            zone.setMediaRefChannel(&reference);
            node = &zone;
        }
        KWMatrix44Tmpl<double> matrix;
        const NBRef<NBNode> result = QVExtenda_GetReelbaseInputNode(
            &effect, &clip, node, CMTimeMake(c.at, 25), c.effectCount, c.intrinsicOnly, c.square,
            c.withHostContext ? hostContext : nullptr, KWColorSpaceCache::sRGB(), matrix, -1, params);
        // Removed right after the call, so that the zone does not carry the reference channel into
        // a later case.
        zone.setMediaRefChannel(nullptr);
        EXPECT_TRUE(result);
        ASSERT_EQ(c.read->times.size(), 1u);
        EXPECT_EQ(CMTimeCompare(c.read->times[0], CMTimeMake(c.frame, 25)), 0);
        if (c.count == -3)
            EXPECT_TRUE(clip.counts.empty());
        else
            EXPECT_EQ(clip.counts, std::vector<std::int64_t>{c.count});
        // The matrix is an output. The clip's pixels are twice as wide as high, so x is scaled by
        // 2 and y stays at 1 unless square pixels were asked for.
        EXPECT_EQ(matrix[0][0], c.xScale);
        EXPECT_EQ(matrix[1][1], 1.0);
        EXPECT_NE(c.read->contexts[0], hostContext) << "a context of its own";
        // With a host context its priority of 9 and its quality of 0 arrive in the copy; without
        // one the new context carries 6 and 10.
        EXPECT_EQ(c.read->priorityAndQuality[0], std::make_pair(c.withHostContext ? 9 : 6, c.withHostContext ? 0 : 10));
    }
    KWMatrix44Tmpl<double> matrix;
    EXPECT_FALSE(QVExtenda_GetReelbaseInputNode(&effect, nullptr, nullptr, kCMTimeZero, false, false, false, nullptr,
                                                KWColorSpaceCache::sRGB(), matrix, -1, QVRenderParams()))
        << "no object, no picture";
    source.stream = nullptr;
    EXPECT_FALSE(QVExtenda_GetReelbaseInputNode(&effect, &clip, nullptr, kCMTimeZero, false, false, false, nullptr,
                                                KWColorSpaceCache::sRGB(), matrix, -1, QVRenderParams()))
        << "no stream, no picture";
    // A count of 1 is the test's own reference: the call that was given this context kept none.
    EXPECT_EQ(hostContext->retainCount(), 1) << "copies are released";
    hostContext->release();
}

// The horizontal scale is the render's aspect when correction is on and the particles are not
// square, and 1 otherwise. A node that is not an emitter gets its source back unwrapped.
TEST(QVExtendaRenderUtilities, AnEmittersSourceIsStretchedByTheRendersAspectOverItsParentsWhenItAsks)
{
    static QVFactory emitters(KWUUID(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u), KWUUID(), 0);
    struct Case {
        const char* what;
        bool emitter;
        // With -1 neither channel is created, which has to act like a correction switched off.
        int correct, square; // the switches (-1: the channel is absent)
        double renderAspect;
        double xScale; // none: the source itself
    };
    const Case cases[] = {
        {"not an emitter", false, 1, 0, 2.0, 0.0},
        {"asked for, non-square render", true, 1, 0, 2.0, 2.0},
        {"asked for, square render", true, 1, 0, 1.0, 1.0},
        {"particles in square pixels", true, 1, 1, 2.0, 1.0},
        {"not asked for", true, 0, 0, 2.0, 1.0},
        {"no switches", true, -1, -1, 2.0, 1.0},
    };
    KWRect<int> box(0, 0, 4, 4);
    KWPtr<BoxSource> source(new BoxSource(box));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plexa::test::TestParticleEmitter node(c.emitter ? &emitters : nullptr);
        auto* root = dynamic_cast<QVChannelFolder*>(node.getRootChannel());
        ASSERT_NE(root, nullptr);
        // The switches are found by their IDs under the root folder, so they must be in place
        // before the utility is called.
        if (c.correct >= 0) {
            new QVChannelBool(c.correct != 0, KWString("Correct"), root, kQVExtendaEmitterAspectCorrectionID, 0);
            new QVChannelBool(c.square != 0, KWString("Square"), root, kQVExtendaEmitterSquarePixelsID, 0);
        }
        QVRenderParams params;
        params.getRenderState().pixelAspectRatio = c.renderAspect;
        const KWPtr<VxImageSource> given =
            QVExtenda_GetTransformForImageSource(&node, KWPtr<VxImageSource>(source.get()), params);
        if (!c.emitter) {
            EXPECT_EQ(given.get(), source.get());
            continue;
        }
        // For an emitter the source is wrapped in a transform even where the scale is 1, so
        // callers here always see the same type.
        auto* transform = dynamic_cast<VxImageTransform*>(given.get());
        ASSERT_NE(transform, nullptr);
        EXPECT_EQ(transform->getInput(), source.get());
        EXPECT_DOUBLE_EQ(transform->matrix[0][0], c.xScale);
        EXPECT_DOUBLE_EQ(transform->matrix[1][1], 1.0);
    }
}

TEST(QVExtendaRenderUtilities, TheAgentsRendererAndTheVirtualScreenOfNone)
{
    EXPECT_EQ(QVExtenda_GetVirtualScreenFromNBGLRenderer(nullptr), 0);

    // An address that is not null and is never dereferenced, which shows that the call overwrites
    // the old value with null.
    NBRenderer* out = reinterpret_cast<NBRenderer*>(1);
    EXPECT_EQ(QVExtenda_RetrieveNBRenderer(&out, nullptr), nullptr);
    EXPECT_EQ(out, nullptr) << "no agent: none stored";
    VxRenderParameters bare;
    VxAgent without(bare, true);
    // A null output pointer is allowed: the renderer, here none, is then given by the return value
    // alone.
    EXPECT_EQ(QVExtenda_RetrieveNBRenderer(nullptr, &without), nullptr);
    VxRenderParameters parameters;
    NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
    parameters.setNimbrelRenderer(renderer.get());
    VxAgent agent(parameters, true);
    EXPECT_EQ(QVExtenda_RetrieveNBRenderer(&out, &agent), renderer.get());
    EXPECT_EQ(out, renderer.get());

    // Bounds of what is neither an element nor an image node.
    const KWRect<double> none = QVExtenda_GetBoundsFromSceneNode(nullptr, QVRenderParams(), false, nullptr, false);
    // Sides of -1 mark bounds that do not exist, which is different from an empty rectangle with
    // sides of 0.
    EXPECT_EQ(none.width, -1.0);
    EXPECT_EQ(none.height, -1.0);
}

/// A filter whose blend options the test sets.
class BlendingFilter : public FxFilter {
public:
    BlendingFilter() : FxFilter(nullptr) {}
    std::uint64_t capabilities() const override { return capable ? std::uint64_t(kFxCapability_BlendOptions) : 0u; }
    // Notes the time before answering, so a test can tell a filter that had no options from one
    // that was never asked. The pointer returned is to a member and is good only while the filter
    // lives.
    const FxBlendOptions* getBlendOptionsAtTime(FxTime time) override
    {
        askedAt = time.frame;
        return answers ? &options : nullptr;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return false; }
    bool capable = true;
    bool answers = true;
    FxBlendOptions options{kKWBlendModeScreen, 0.3f, 0.6f, 0.9f};
    double askedAt = -1.0;
};

/// A generator: no blend options to ask.
class PlainGenerator : public FxGenerator {
public:
    PlainGenerator() : FxGenerator(nullptr) {}
    // Claims the capability although it has no blend options, so the empty result in the test
    // comes from its being a generator and not from a missing capability bit.
    std::uint64_t capabilities() const override { return kFxCapability_BlendOptions; }
    bool renderOutput(FxImage*, const FxRenderInfo&) override { return false; }
};

// The capability is checked first, and a filter that does not declare it is not asked even if it
// would answer. A filter that declares it may still return null, which gives no options.
TEST(QVExtendaRenderUtilities, BlendOptionsAreTheFiltersLightWrap)
{
    const struct {
        const char* what;
        bool capable;
        bool answers;
        bool expected;
    } cases[] = {
        {"answered", true, true, true},
        {"answers none", true, false, false},
        {"does not say it answers", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlendingFilter filter;
        filter.capable = c.capable;
        filter.answers = c.answers;
        FxTime time;
        time.frame = 7.0;
        const KWPtr<KWBlendOptions> options = QVExtenda_GetBlendOptions(&filter, time);
        ASSERT_EQ(bool(options), c.expected);
        // 7 proves that the given time was passed on; -1 proves that the filter was not asked.
        EXPECT_EQ(filter.askedAt, c.capable ? 7.0 : -1.0);
        if (!options)
            continue;
        // The outer mode is a fixed value of its own. The filter's mode and its three amounts go
        // into the light wrap inside.
        EXPECT_EQ(options->mode, 35);
        const KWLightWrapOptions* wrap = options->lightWrapOptions();
        ASSERT_NE(wrap, nullptr);
        EXPECT_EQ(wrap->mode, kKWBlendModeScreen);
        EXPECT_FLOAT_EQ(wrap->amount, 0.3f);
        EXPECT_FLOAT_EQ(wrap->intensity, 0.6f);
        EXPECT_FLOAT_EQ(wrap->opacity, 0.9f);
    }
    PlainGenerator generator;
    EXPECT_FALSE(QVExtenda_GetBlendOptions(&generator, FxTime{}));
    EXPECT_FALSE(QVExtenda_GetBlendOptions(nullptr, FxTime{}));
}

// Each element has its own value, so swapped rows and columns show up: (1, 2) holds 12.5 and (2,
// 1) holds 21.5. The half also reveals any cut to whole numbers.
TEST(QVExtendaRenderUtilities, MatricesReachThePlugInRowByRow)
{
    KWMatrix44Tmpl<double> m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = 10.0 * r + c + 0.5;
    const FxMatrix44 fx = FxMatrixFromKWMatrix(m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(fx.m[r][c], 10.0 * r + c + 0.5) << r << ", " << c;
}

} // namespace extenda_render_utilities_test
