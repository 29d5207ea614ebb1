/*
 * Drives the node helpers end to end: nodes are rendered on a CPU or GL renderer into float
 * bitmaps, and chosen pixels are compared with values worked out by hand. Textures take one more
 * step, being wrapped in a node and rendered back to a bitmap on the GL renderer. Renderers mostly
 * come from a shared pool, keyed by technology. Further tests use tables for formats, clamping and
 * matrix conversion, and print the row's label or value when a check fails.
 */
#include <pictora/RSNimbrel.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/region/NBTransform.h>

#include <rasterine/Context.h>
#include <rasterine/RSContext.h>
#include <rasterine/TextureHandle.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

/// Shaped like the renderer's technology record: the depth as a code (8
/// bits 0, 16 bits 2, 32 bits 3) and as bits per channel.
struct Technology {
    // The defaults describe a CPU render at 32 bits, so Technology{} and Technology{true} mean the
    // same thing.
    bool cpu = true;
    int bitsPerChannel = 32;
    bool getIsCPU() const { return cpu; }
    // Any depth other than 8 or 16 falls through to code 3, the one for 32 bits.
    int getBitDepth() const { return bitsPerChannel == 8 ? 0 : bitsPerChannel == 16 ? 2 : 3; }
    int getBitsPerChannel() const { return bitsPerChannel; }
};

std::array<float, 4> floatPixel(const KWBitmap& bitmap, int x, int y)
{
    std::array<float, 4> px{};
    // A float RGBA pixel takes 4 x 4 = 16 bytes, so pixel x starts at byte 16x of its row. This
    // holds only for kRGBAFloat bitmaps, and x and y count from the bitmap's corner, not from the
    // rendered region's.
    std::memcpy(px.data(), bitmap.getRowAddress(y) + static_cast<std::size_t>(x) * 16, 16);
    return px;
}

constexpr auto kFloat = KWPixelFormat::kRGBAFloat;

} // namespace

TEST(RSNimbrel, PoolSharesOneRendererPerTechnology)
{
    RSNimbrel& pool = RSNimbrel::Instance();
    NBRef<NBRenderer> a = pool.acquireRenderer(true);
    // A plain bool and a full technology record have to lead to the same pooled renderer, which
    // the pointer comparison below proves.
    NBRef<NBRenderer> b = pool.acquireRenderer(Technology{true});
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(dynamic_cast<NBCPURenderer*>(a.get()), nullptr);
    // Releasing clears the reference passed in. `a` still holds the renderer while the purge runs.
    pool.releaseRenderer(b);
    EXPECT_FALSE(b);
    RSPurgeAll(); // the pool's purge runs with the library's
}

TEST(RSNimbrel, RendersANodeIntoABitmapOfTheRegion)
{
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    NBRef<NBSolidColor> colour = NBMakeRef<NBSolidColor>(0.25f, 0.5f, 0.75f, 1.0f);
    // KWRect is x, y, width and height, so this region gives a 4 x 5 bitmap whose last pixel is
    // (3, 4). The NBRect regions further down hold two corners instead.
    std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(cpu.get(), colour.get(),
                                                                     KWRect<int>(2, 3, 4, 5), kFloat,
                                                                     KWColorSpaceHandle(), Technology{});
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getWidth(), 4);
    EXPECT_EQ(bitmap->getHeight(), 5);
    EXPECT_EQ(floatPixel(*bitmap, 3, 4), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));

    // An empty region still yields a bitmap, one pixel wide, and not null. Null is kept for
    // failures such as the missing renderer and the kRGB16 format below.
    std::shared_ptr<KWBitmap> tiny =
        RSNimbrel::renderNodeToBitmap(cpu.get(), colour.get(), NBRect{0, 0, 0, 0}, kFloat, KWColorSpaceHandle());
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->getWidth(), 1);
    EXPECT_FALSE(RSNimbrel::renderNodeToBitmap(nullptr, colour.get(), NBRect{0, 0, 2, 2}, kFloat, KWColorSpaceHandle()));
    EXPECT_FALSE(RSNimbrel::renderNodeToBitmap(cpu.get(), colour.get(), NBRect{0, 0, 2, 2}, KWPixelFormat::kRGB16,
                                               KWColorSpaceHandle()));
}

TEST(RSNimbrel, BitmapNodeAtAnOriginAndTheVerticalFlip)
{
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    auto source = std::make_shared<KWBitmap>(1, 3, kFloat, KWColorSpaceHandle(), true);
    for (int y = 0; y < 3; ++y) {
        // The red values of the three rows are 0, 0.5 and 1, so a swapped or shifted row shows up
        // in the comparison.
        const float px[4] = {static_cast<float>(y) / 2.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(source->getRowAddress(y), px, sizeof px);
    }
    // Placed at (10, 20), the 1 x 3 image covers x 10 to 11 and y 20 to 23, which is the NBRect
    // rendered below.
    NBRef<NBNode> node = RSNimbrel::createBitmapNode(source, KWVector2<int>{10, 20}, false);
    ASSERT_TRUE(node);
    // The flip mirrors within the rectangle it is given, so this must match the image's placed
    // area; a different one would move rows out of the rendered region. Row y then shows source
    // row 2 - y.
    NBRef<NBNode> flip = RSNimbrel::createVerticalFlipNode(KWRect<int>(10, 20, 1, 3));
    flip->SetInput(0, node);
    std::shared_ptr<KWBitmap> plain =
        RSNimbrel::renderNodeToBitmap(cpu.get(), node.get(), NBRect{10, 20, 11, 23}, kFloat, KWColorSpaceHandle());
    std::shared_ptr<KWBitmap> flipped =
        RSNimbrel::renderNodeToBitmap(cpu.get(), flip.get(), NBRect{10, 20, 11, 23}, kFloat, KWColorSpaceHandle());
    ASSERT_TRUE(plain);
    ASSERT_TRUE(flipped);
    for (int y = 0; y < 3; ++y) {
        EXPECT_FLOAT_EQ(floatPixel(*plain, 0, y)[0], static_cast<float>(y) / 2.0f) << y;
        EXPECT_FLOAT_EQ(floatPixel(*flipped, 0, y)[0], static_cast<float>(2 - y) / 2.0f) << y;
    }
    // The crop is given in placed coordinates, not in those of the source bitmap. It keeps only y
    // 21, so output row 0 is transparent and row 1 still has the source's red of 0.5.
    const NBRect crop{10, 21, 11, 22};
    NBRef<NBNode> cut = RSNimbrel::createBitmapNode(source, KWVector2<int>{10, 20}, false, &crop);
    std::shared_ptr<KWBitmap> cutOut =
        RSNimbrel::renderNodeToBitmap(cpu.get(), cut.get(), NBRect{10, 20, 11, 23}, kFloat, KWColorSpaceHandle());
    ASSERT_TRUE(cutOut);
    EXPECT_FLOAT_EQ(floatPixel(*cutOut, 0, 0)[3], 0.0f);
    EXPECT_FLOAT_EQ(floatPixel(*cutOut, 0, 1)[0], 0.5f);
    EXPECT_FALSE(RSNimbrel::createBitmapNode(nullptr, KWVector2<int>{0, 0}, false));
}

TEST(RSNimbrel, FormatsAndTheIntermediateFormatSentry)
{
    struct Row {
        int bits;
        int channels;
        bool alphaFirst;
        NBFormat format;
    };
    // The last row asks for 12 bits per channel, a depth without a format, and expects
    // kNBFormatNone.
    const Row rows[] = {{8, 4, false, kNBFormatRGBA8},     {8, 4, true, kNBFormatARGB8},
                        {8, 1, false, kNBFormatGray8},     {16, 4, false, kNBFormatRGBAHalf},
                        {16, 1, false, kNBFormatGrayHalf}, {32, 4, false, kNBFormatRGBAFloat},
                        {32, 4, true, kNBFormatARGBFloat}, {12, 4, false, kNBFormatNone}};
    for (const Row& r : rows)
        EXPECT_EQ(RSNimbrel::convertBitsPerChannel(r.bits, r.channels, r.alphaFirst), r.format) << r.bits;
    EXPECT_EQ(RSNimbrel::intermediateFormat(32), kNBFormatRGBAFloat);
    EXPECT_EQ(RSNimbrel::intermediateFormat(16), kNBFormatRGBAHalf);
    EXPECT_EQ(RSNimbrel::intermediateFormat(8), kNBFormatRGBA8);
    EXPECT_EQ(RSNimbrel::makeFormat(KWPixelFormat::kRGBAFloat), kNBFormatRGBAFloat);

    // This renderer is made for the test instead of taken from the pool, so the option changed
    // here cannot reach other users of the pooled one.
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    renderer->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    {
        // The sentry sets the option when constructed and puts the earlier value back at the end
        // of the block. The option starts at a different format, so both steps can be seen.
        RSNimbrel::IntermediateFormatSentry sentry(renderer.get(), kNBFormatRGBAHalf);
        EXPECT_EQ(renderer->GetOption(kNBOptionIntermediateFormat), kNBFormatRGBAHalf);
    }
    EXPECT_EQ(renderer->GetOption(kNBOptionIntermediateFormat), kNBFormatRGBAFloat);
}

TEST(RSNimbrel, RendersToTexturesOnBothRenderersAndReadsThemBack)
{
    std::string why;
    // Texture renders need GL, so the test stops here with the reason when no context can be made.
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the texture renders: " << why;
    RSNimbrel& pool = RSNimbrel::Instance();
    NBRef<NBRenderer> gl = pool.acquireRenderer(Technology{false});
    ASSERT_TRUE(gl) << "the GL renderer";
    NBRef<NBRenderer> cpu = pool.acquireRenderer(true);
    NBRef<NBSolidColor> colour = NBMakeRef<NBSolidColor>(0.5f, 0.25f, 0.0f, 1.0f);
    // Declared before the loop, so a context stays current until the textures made in each round
    // have been released.
    Rasterine::PerThreadContextSentry current;
    for (NBRenderer* renderer : {gl.get(), cpu.get()}) {
        SCOPED_TRACE(dynamic_cast<NBGLRenderer*>(renderer) ? "GL" : "CPU");
        Rasterine::TextureHandle texture =
            RSNimbrel::renderNodeToTexture(renderer, colour.get(), NBRect{0, 0, 8, 6}, kFloat);
        ASSERT_FALSE(texture.isNull());
        EXPECT_EQ(texture.getWidth(), 8);
        EXPECT_EQ(texture.getHeight(), 6);
        EXPECT_TRUE(texture.ownsName()) << "the caller owns the texture";
        // The texture is read back through the GL renderer in both rounds, even when the CPU
        // renderer made it, because the node is created for `gl`.
        NBRef<NBNode> node = RSNimbrel::createTextureNode(texture, gl.get(), KWVector2<int>{0, 0}, false);
        ASSERT_TRUE(node);
        std::shared_ptr<KWBitmap> back =
            RSNimbrel::renderNodeToBitmap(gl.get(), node.get(), NBRect{0, 0, 8, 6}, kFloat, KWColorSpaceHandle());
        ASSERT_TRUE(back);
        // Pixel (7, 5) is the far corner of the 8 x 6 area, so a texture filled only in part would
        // fail here.
        const auto px = floatPixel(*back, 7, 5);
        EXPECT_NEAR(px[0], 0.5f, 1e-3);
        EXPECT_NEAR(px[1], 0.25f, 1e-3);
        EXPECT_NEAR(px[3], 1.0f, 1e-3);
    }
}

TEST(RSNimbrel, ClampsOnlyForIntegerChannelOrders)
{
    struct Row {
        KWPixelFormat::ChannelOrder order;
        bool clamped;
    };
    // Integer orders are clamped, while half and float orders pass through. An order of 0 is also
    // left unclamped.
    const Row rows[] = {{KWPixelFormat::kGray8, true},     {KWPixelFormat::kARGB8, true},
                        {KWPixelFormat::kBGRA8, true},     {KWPixelFormat::kRGBA16, true},
                        {KWPixelFormat::kGrayHalf, false}, {KWPixelFormat::kRGBAHalf, false},
                        {KWPixelFormat::kRGBAFloat, false}, {KWPixelFormat::kARGBFloat, false},
                        {static_cast<KWPixelFormat::ChannelOrder>(0), false}};
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    // Red lies above the range and blue within it, while green lies below. The clamp limits colour
    // to the pixel's alpha and not to 1: with alpha 0.5, red goes from 1.5 to 0.5, green from -0.5
    // to 0, and blue stays at 0.25.
    NBRef<NBNode> bright = NBMakeRef<NBSolidColor>(1.5f, -0.5f, 0.25f, 0.5f);
    for (const Row& r : rows) {
        EXPECT_EQ(RSNimbrel::needsClamp(r.order), r.clamped) << r.order;
        NBRef<NBNode> out = RSNimbrel::clampIfNeeded(bright, r.order);
        ASSERT_TRUE(out) << r.order;
        // When no clamp is needed the input node itself comes back, so comparing references tells
        // whether a node was added.
        EXPECT_EQ(out == bright, !r.clamped) << r.order;
        std::shared_ptr<KWBitmap> pixels =
            RSNimbrel::renderNodeToBitmap(cpu.get(), out.get(), NBRect{0, 0, 2, 2}, kFloat, KWColorSpaceHandle());
        ASSERT_TRUE(pixels) << r.order;
        const auto expected = r.clamped ? std::array<float, 4>{0.5f, 0.0f, 0.25f, 0.5f}
                                        : std::array<float, 4>{1.5f, -0.5f, 0.25f, 0.5f};
        EXPECT_EQ(floatPixel(*pixels, 1, 1), expected) << r.order;
    }
    // A null node stays null even for an integer order, which would otherwise get a clamp.
    EXPECT_FALSE(RSNimbrel::clampIfNeeded(NBRef<NBNode>(), KWPixelFormat::kRGBA8));
}

TEST(RSNimbrel, ConvertsRowMajorMatricesIntoPlaneMaps)
{
    struct Row {
        const char* what;
        KWMatrix44 m;
        double x, y;   // a point
        double ox, oy; // where it goes
    };
    const double s = std::sqrt(0.5);
    // Matrices are written row by row and applied to a column vector, so the translation sits in
    // the fourth column. For "scale and move", x is 2 * 3 + 1 = 7 and y is 0.5 * 4 + 2 = 4. For
    // "perspective", w is 0.5 * 2 + 1 = 2, which turns (2, 4) into (1, 2).
    const Row rows[] = {
        {"identity", KWMatrix44(), 3.0, -2.0, 3.0, -2.0},
        {"translation", KWMatrix44(1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 0, 0, 0, 0, 1), 1.0, 1.0, 4.0, -3.0},
        {"scale and move", KWMatrix44(2, 0, 0, 1, 0, 0.5, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1), 3.0, 4.0, 7.0, 4.0},
        {"quarter turn", KWMatrix44(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 2.0, 1.0, -1.0, 2.0},
        {"eighth turn", KWMatrix44(s, -s, 0, 0, s, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1.0, 1.0, 0.0, 2.0 * s},
        // z terms and the z row never reach the plane map.
        {"z dropped", KWMatrix44(1, 0, 7, 0, 0, 1, 8, 0, 5, 6, 9, 10, 0, 0, 11, 1), 2.0, 3.0, 2.0, 3.0},
        {"perspective", KWMatrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1), 2.0, 4.0, 1.0, 2.0},
    };
    for (const Row& r : rows) {
        NBRef<NBTransform> t = RSNimbrel::convertKWMatrix44(r.m);
        ASSERT_TRUE(t) << r.what;
        double ox = 0, oy = 0;
        // Map() writes coordinates already divided by w and returns w, so a result of 0 would mean
        // the point has no finite image.
        const double w = t->Map(r.x, r.y, &ox, &oy);
        EXPECT_NE(w, 0.0) << r.what;
        EXPECT_NEAR(ox, r.ox, 1e-12) << r.what;
        EXPECT_NEAR(oy, r.oy, 1e-12) << r.what;

        double values[16];
        // The index runs along rows: i = 7 is row 1, column 3, the y translation. The
        // single-precision matrix is built from the same order.
        for (int i = 0; i < 16; ++i)
            values[i] = r.m(i / 4, i % 4);
        float single[16];
        for (int i = 0; i < 16; ++i)
            single[i] = static_cast<float>(values[i]);
        // The float matrix must give the same map, but entries such as sqrt(0.5) are rounded to
        // single precision, hence the wider tolerance of 1e-6.
        NBRef<NBTransform> tf = RSNimbrel::convertKWMatrix44(KWMatrix44f(single));
        tf->Map(r.x, r.y, &ox, &oy);
        EXPECT_NEAR(ox, r.ox, 1e-6) << r.what << " (single precision)";
        EXPECT_NEAR(oy, r.oy, 1e-6) << r.what << " (single precision)";
    }
}

TEST(RSNimbrel, ABitmapNodeOfASizeIsTransparentOverItsDomain)
{
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    // A 3 x 2 bitmap at (5, 7) spans x 5 to 8 and y 7 to 9; the far edges lie one past the last
    // pixel.
    NBRef<NBNode> blank = RSNimbrel::createBitmapNode(3, 2, KWVector2<int>{5, 7}, true);
    ASSERT_TRUE(blank);
    const NBRect dod = cpu->GetDOD(blank.get());
    EXPECT_EQ(dod.x0, 5);
    EXPECT_EQ(dod.y0, 7);
    EXPECT_EQ(dod.x1, 8);
    EXPECT_EQ(dod.y1, 9);
    std::shared_ptr<KWBitmap> pixels =
        RSNimbrel::renderNodeToBitmap(cpu.get(), blank.get(), NBRect{5, 7, 8, 9}, kFloat, KWColorSpaceHandle());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(floatPixel(*pixels, 2, 1), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
    // A width or height of zero or less gives a null node, even when the other side is valid.
    for (auto [w, h] : {std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, -1}})
        EXPECT_FALSE(RSNimbrel::createBitmapNode(w, h, KWVector2<int>{0, 0}, true)) << w << " x " << h;
}

// An 8-bit sRGB still converted to linear light keeps the render's depth:
// the dark end of the ramp is not rounded to 8-bit linear steps at 16 and 32
// bits (where sRGB 1 to 6 would all become 0).
TEST(RSNimbrel, ConversionToLinearHappensAtTheTechnologysDepth)
{
    // Codes 0 to 31 cover both parts of the sRGB curve: 10 / 255 is about 0.039 and uses the
    // straight part, while 11 / 255 is about 0.043 and uses the power.
    constexpr int kSteps = 32;
    auto ramp = std::make_shared<KWBitmap>(kSteps, 1, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), true);
    for (int x = 0; x < kSteps; ++x) {
        unsigned char* p = ramp->getRowAddress(0) + 4 * x;
        p[0] = p[1] = p[2] = static_cast<unsigned char>(x);
        // Full alpha keeps the colour values independent of any scaling by alpha.
        p[3] = 255;
    }
    NBRef<NBNode> still = RSNimbrel::createBitmapNode(ramp, KWVector2<int>{0, 0}, false);
    ASSERT_TRUE(still);
    NBRef<NBColorConform> linear = NBMakeRef<NBColorConform>();
    ASSERT_TRUE(linear->SetConversion(NBColorGamma{0, 13, 0}, NBColorGamma{0, 8, 0}));
    linear->SetInput(0, still.get());

    auto decode = [](int v) {
        const double e = v / 255.0;
        return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
    };
    struct Case {
        int bits;
        double tolerance; // relative to the value, plus a floor
    };
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    // At 8 bits the expected value is already rounded, so only the floor of 1e-7 is allowed. A
    // half float keeps 11 significant bits, so its rounding error stays within the 1/1024 given
    // for 16 bits.
    for (const Case c : {Case{8, 0}, Case{16, 1.0 / 1024}, Case{32, 1e-6}}) {
        SCOPED_TRACE(c.bits);
        // The output bitmap is float in all three cases, so a loss of precision comes from the
        // depth used inside the render and not from the result's format.
        std::shared_ptr<KWBitmap> out = RSNimbrel::renderNodeToBitmap(
            cpu.get(), linear.get(), KWRect<int>(0, 0, kSteps, 1), kFloat, KWColorSpaceHandle(), Technology{true, c.bits});
        ASSERT_TRUE(out);
        for (int x = 0; x < kSteps; ++x) {
            // Hand-computed: the sRGB decode of x / 255; at 8 bits the linear
            // value is held in 8 bits, as an 8-bit render holds everything.
            const double exact = decode(x);
            // At 8 bits, sRGB 6 decodes to about 0.46 of a step and becomes 0, while sRGB 7 gives
            // about 0.54 and becomes 1 / 255.
            const double expected = c.bits == 8 ? std::round(exact * 255.0) / 255.0 : exact;
            EXPECT_NEAR(floatPixel(*out, x, 0)[0], expected, expected * c.tolerance + 1e-7) << "sRGB " << x;
        }
    }
}
