// The plug-in's depth codes with their log texts, and the 4000-pixel limit
// on the inputs a plug-in is handed.

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <runtime/Log.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace extenda_render_utilities_test {

TEST(QVExtendaRenderUtilities, DepthCodesMapToBitsAndBitCountsGivenAsCodesAreLogged)
{
    const struct {
        unsigned long code;
        int bits;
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
        EXPECT_EQ(QVExtenda_ChannelOrderFromFxDepth(b.code), b.channelOrder) << b.bits;
        EXPECT_EQ(QVExtenda_PixelFormatFromFxDepth(b.code), b.pixelFormat) << b.bits;
    }
    EXPECT_EQ(QVExtenda_ChannelOrderFromFxDepth(1), 3);
}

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
        KWMatrix44Tmpl<double> start;
        start(0, 0) = 1.0;
        start(0, 3) = 10.0;
        agent.setPixelTransform(start);
        double scale = -1.0;
        EXPECT_EQ(QVExtenda_setPixelTransformToRestrictInputSize(agent, c.size, false, &scale), c.restricted)
            << c.what;
        EXPECT_DOUBLE_EQ(scale, c.factor) << c.what;
        const KWMatrix44Tmpl<double>& m = *agent.pixelTransform;
        EXPECT_DOUBLE_EQ(m(0, 0), c.factor) << c.what;
        EXPECT_DOUBLE_EQ(m(0, 3), 10.0 * c.factor) << c.what << ": whole rows scale";
        EXPECT_DOUBLE_EQ(m(3, 3), 1.0) << c.what << ": the last row stays";
    }
}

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
    EXPECT_FALSE(QVExtenda_setPixelTransformToRestrictInputSize(agent, {0, 0, 6000, 6000}, true, &scale))
        << "3000 × 3000 at the agent's scale";
    EXPECT_TRUE(QVExtenda_setPixelTransformToRestrictInputSize(agent, {0, 0, 6000, 6000}, false, &scale));
    EXPECT_NEAR(scale, 4000.0 / 6000.0, 1e-12);

    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0.0;
    agent.setPixelTransform(singular);
    EXPECT_EQ(QVExtenda_GetScale(agent).x, 0.0) << "no inverse: the zero vector";
}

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
        if (c.roi)
            agent.setClientROI(c.region);
        KWVector3<double> scale(-1, -1, -1), translation(-1, -1, -1);
        EXPECT_EQ(QVExtenda_GetScaleAndTranslate(&agent, &scale, &translation), c.ok) << c.what;
        EXPECT_NEAR(scale.x, c.sx, 1e-12) << c.what;
        EXPECT_NEAR(scale.y, c.sy, 1e-12) << c.what;
        EXPECT_NEAR(translation.x, c.tx, 1e-9) << c.what;
        EXPECT_NEAR(translation.y, c.ty, 1e-9) << c.what;
    }
    KWVector3<double> scale;
    EXPECT_FALSE(QVExtenda_GetScaleAndTranslate(nullptr, &scale, nullptr));
}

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
        if (c.bits != 12) {
            EXPECT_EQ(QVExtenda_DepthFromFxDepth(c.code), c.bits) << "and back";
        }
    }
    EXPECT_EQ(FxRenderInfo{}.depth, kFxDepth_UINT8) << "a render request carries a code";
    EXPECT_EQ(FxImageInfo{}.depth, 8) << "an image description carries bits";
}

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
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.width << " x " << c.height << " at " << c.tx << ", " << c.ty;
    }
}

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

TEST(QVExtendaRenderUtilities, PixelCoversWithAndWithoutTheMargin)
{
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

TEST(QVExtendaRenderUtilities, TheFailedRenderTextSize)
{
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(100), 12);
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(239), 12);
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(240), 12);
    EXPECT_EQ(QVExtenda_FailedRenderTextSize(1080), 54);
    EXPECT_EQ(QVExtenda_FailedRenderText(nullptr).toUTF8(), " failed to render") << "no filter: no name";
}

TEST(QVExtendaRenderUtilities, TexturesOfNoSizeAreRefused)
{
    const KWRect<int> sizes[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, {3, 3, -1, 5}};
    for (const auto& size : sizes) {
        try {
            QVExtenda_CreateTexture(size, KWPixelFormat::kRGBAFloat, KWColorSpaceHandle());
            ADD_FAILURE() << size.width << " x " << size.height << " made a texture";
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), "width and height must be positive");
        }
    }
}

class QVExtendaRenderUtilitiesGL : public plexa::test::GLContextTest {};

TEST_F(QVExtendaRenderUtilitiesGL, TexturesAtEachDepthHoldTheFailedRenderPicture)
{
    namespace gle = Rasterine::GLenums;
    const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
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
        ASSERT_TRUE(texture) << c.channelOrder;
        EXPECT_EQ(texture->getTarget(), unsigned(gle::kTextureRectangle)) << c.channelOrder;
        EXPECT_EQ(texture->getWidth(), 120) << c.channelOrder;
        EXPECT_EQ(texture->getHeight(), 30) << c.channelOrder;
        EXPECT_EQ(texture->getInternalFormat(), c.internalFormat) << c.channelOrder;

        QVExtenda_GenerateFailedRenderTexture(nullptr, texture, space);
        Rasterine::GL gl;
        std::vector<float> texels(std::size_t(120 * 30 * 4), -1.0f);
        gl.bindTexture(texture->getTarget(), texture->getID());
        gl.getTexImage(texture->getTarget(), 0, gle::kRGBA, gle::kFloat, texels.data());
        gl.bindTexture(texture->getTarget(), 0);
        ASSERT_EQ(gl.getError(), 0u) << c.channelOrder;
        // Opaque red in the corner, and white text somewhere.
        EXPECT_NEAR(texels[0], 1.0f, 1e-3f) << c.channelOrder;
        EXPECT_NEAR(texels[1], 0.0f, 1e-3f) << c.channelOrder;
        EXPECT_NEAR(texels[2], 0.0f, 1e-3f) << c.channelOrder;
        EXPECT_NEAR(texels[3], 1.0f, 1e-3f) << c.channelOrder;
        float green = 0.0f;
        for (std::size_t i = 1; i < texels.size(); i += 4)
            green = std::max(green, texels[i]);
        EXPECT_GT(green, 0.5f) << c.channelOrder << ": no text";
    }
    QVExtenda_GenerateFailedRenderTexture(nullptr, nullptr, space); // nothing to fill
}

} // namespace extenda_render_utilities_test
