// Conversions between the renderer and the image graph.

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRendererMutexLocker.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBPremultiply.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBUnpremultiply.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBRect.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// Corners become an origin and a size: (1, 2, 11, 7) gives width 11 - 1 = 10 and height 7 - 2 = 5.
// A null rectangle has size -1 by -1 rather than 0 by 0, so a test for emptiness on the result
// must accept negative sizes. The infinite rectangle still fits an int, its width being two below
// the largest value.
TEST(VxNimbrel, ConvertNBRect)
{
    struct Case {
        NBRect in;
        int x, y, w, h;
    } cases[] = {
        {NBRectNull(), 0, 0, -1, -1},
        {NBRectMake4i(1, 2, 11, 7), 1, 2, 10, 5},
        {NBRectInfinite(), -1073741823, -1073741823, 2147483645, 2147483645},
    };
    for (const Case& c : cases) {
        const KWRect<int> r = VxNimbrel::convertNBRect(c.in);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
    }
}

TEST(VxNimbrel, ConvertPlexaBlendMode)
{
    // The index is the numeric blend mode and the entry is the code expected for it. 9 is both the
    // result for modes 0 and 1 and the fallback for modes without a code of their own, so mode 7
    // gives 9 while mode 8 gives 15. The loop reads up to index 49, so the table must keep exactly
    // one entry per mode, gaps included.
    const int expected[] = {
        9,  9,                                                        // 0, 1
        10, 11, 12, 13, 14, 9,  15, 16, 17, 18, 19, 9,  20, 21, 22, 23, // 2..17
        24, 25, 26, 9,  27, 28, 9,  29, 30, 31, 32, 33, 9,  34, 35,     // 18..32
        9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,      // 33..47
        41, 9,                                                        // 48, 49
    };
    for (int mode = 0; mode <= 49; ++mode)
        EXPECT_EQ(VxNimbrel::convertPlexaBlendMode(static_cast<KWBlendMode>(mode)), expected[mode]) << mode;
    // Values on either side of the table must also fall back to 9 instead of indexing past it.
    EXPECT_EQ(VxNimbrel::convertPlexaBlendMode(static_cast<KWBlendMode>(-1)), 9);
    EXPECT_EQ(VxNimbrel::convertPlexaBlendMode(static_cast<KWBlendMode>(200)), 9);
}

TEST(VxNimbrel, BlurExtent)
{
    // Even a radius of zero has an extent of 3, which is also the floor for negative input.
    // Infinity and NaN count as no blur, whereas a finite but huge radius saturates at
    // kNBRectLimit.
    const std::pair<float, int> cases[] = {
        {0.0f, 3},
        {1.0f, 11},
        {2.0f, 18},
        // Out of range: no NaN or overflow reaches the int.
        {-0.5f, 3},
        {-5.0f, 3},
        {std::numeric_limits<float>::quiet_NaN(), 3},
        {-std::numeric_limits<float>::infinity(), 3},
        {std::numeric_limits<float>::infinity(), 3},
        {1e30f, kNBRectLimit},
        {std::numeric_limits<float>::max(), kNBRectLimit},
    };
    for (const auto& [radius, extent] : cases)
        EXPECT_EQ(VxNimbrel::getBlurExtent(radius), extent) << radius;
    // The two radii differ so that swapped axes would be noticed.
    NBRef<NBNode> blur = VxNimbrel::createBlurNode(2.5f, 4.0f);
    auto* b = dynamic_cast<NBBlur*>(blur.get());
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->GetRadiusX(), 2.5f);
    EXPECT_FLOAT_EQ(b->GetRadiusY(), 4.0f);
}

TEST(VxNimbrel, TransformNodeFilterChoices)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    // A default-constructed matrix hands back the very input node, even with all quality flags on,
    // so callers can't count on getting an NBXForm.
    EXPECT_EQ(VxNimbrel::createTransformNode(Matrix(), in, true, true, KWVector2<float>(1, 1), true), in);

    // Each matrix changes only the entries that matter from the default. Translation sits in the
    // last column ([0][3]) and perspective in the last row ([3][0]).
    Matrix enlarge;
    enlarge[0][0] = 2.0;
    enlarge[1][1] = 1.5;
    Matrix half;
    half[0][0] = 0.5;
    half[1][1] = 0.5;
    Matrix perspective;
    perspective[3][0] = 0.01;
    Matrix moved;
    moved[0][3] = 5.0;
    // The matrix and the three flags are the input; the remaining fields are what the resulting
    // node must report.
    struct Case {
        const char* what;
        Matrix m;
        bool highQuality, anisotropic, lodBias;
        float preFilter, anisotropy, lod;
        int lodFilter;
        bool filterSizeSet;
    };
    // Filtering needs both high quality and a matrix that shrinks or has perspective: "plain"
    // halves the image but lacks high quality, and the enlarging and moved cases don't shrink, so
    // all three stay at zero. When it applies, anisotropy 8 replaces the pre-filter of 1 if
    // allowed. The LOD bias of -0.25 with LOD filter 5 comes only with anisotropy, which is why
    // the pre-filter case has lodBias on and still expects 0.
    const Case cases[] = {
        {"plain", half, false, true, true, 0.0f, 0.0f, 0.0f, 0, false},
        {"enlarging, high quality", enlarge, true, true, true, 0.0f, 0.0f, 0.0f, 0, false},
        {"moved, high quality", moved, true, false, false, 0.0f, 0.0f, 0.0f, 0, false},
        {"half, anisotropic", half, true, true, false, 0.0f, 8.0f, 0.0f, 0, true},
        {"half, anisotropic, lod bias", half, true, true, true, 0.0f, 8.0f, -0.25f, 5, true},
        {"half, pre-filter", half, true, false, true, 1.0f, 0.0f, 0.0f, 0, true},
        {"perspective", perspective, true, false, false, 1.0f, 0.0f, 0.0f, 0, true},
    };
    for (const Case& c : cases) {
        NBRef<NBNode> node =
            VxNimbrel::createTransformNode(c.m, in, c.highQuality, c.anisotropic, KWVector2<float>(3, 2), c.lodBias);
        auto* x = dynamic_cast<NBXForm*>(node.get());
        ASSERT_NE(x, nullptr) << c.what;
        EXPECT_EQ(x->GetInput(0), in.get()) << c.what;
        EXPECT_FLOAT_EQ(x->GetPreFilter(), c.preFilter) << c.what;
        EXPECT_FLOAT_EQ(x->GetAnisotropy(), c.anisotropy) << c.what;
        EXPECT_FLOAT_EQ(x->GetLodBias(), c.lod) << c.what;
        EXPECT_EQ(x->GetLodFilter(), c.lodFilter) << c.what;
        // Only a width of 3, the value passed in above, counts as set; otherwise the node's own
        // default stays, whatever it is.
        EXPECT_EQ(x->GetFilterSize().x == 3.0f, c.filterSizeSet) << c.what;
    }
    // A null input still yields a transform node, with nothing attached to it.
    // createColorConformNode differs here and returns null for a null input.
    EXPECT_EQ(VxNimbrel::createTransformNode(moved, NBRef<NBNode>(), false, false, KWVector2<float>(1, 1), false)
                  ->GetInput(0),
              nullptr);
}

TEST(VxNimbrel, ColorConformNodes)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    // The arguments are the node, then source space and its premultiplied flag, then destination
    // space and its flag. With nothing to change the input itself comes back; with equal spaces
    // and different flags a plain premultiply or unpremultiply node is enough.
    EXPECT_EQ(VxNimbrel::createColorConformNode(in, linear, true, linear, true), in);
    EXPECT_TRUE(dynamic_cast<NBPremultiply*>(VxNimbrel::createColorConformNode(in, linear, false, linear, true).get()));
    EXPECT_TRUE(
        dynamic_cast<NBUnpremultiply*>(VxNimbrel::createColorConformNode(in, linear, true, linear, false).get()));
    // Here both the space and the alpha state change, and a single NBColorConform carries both.
    // The reference is kept in a variable because c is a raw pointer that doesn't own the node.
    NBRef<NBNode> convert = VxNimbrel::createColorConformNode(in, srgb, true, linear, false);
    auto* c = dynamic_cast<NBColorConform*>(convert.get());
    ASSERT_NE(c, nullptr);
    // Not a fixed pair: converted between the two spaces, tone quality 2.
    EXPECT_TRUE(c->HasConversion());
    EXPECT_EQ(c->GetToneQuality(), 2);
    EXPECT_TRUE(c->IsSourcePremultiplied());
    EXPECT_FALSE(c->IsDestinationPremultiplied());
    // The four fixed pairs pass their codes.
    struct Pair {
        int from, to;
        NBColorGamma a, b;
    };
    // A space keeps its code in either direction: ID 1 is {0, 8, 0} as source in the first pair
    // and as destination in the second. Fixed pairs are also told apart by tone quality 0, against
    // 2 for the general conversion above.
    const Pair pairs[] = {{1, 4, {0, 8, 0}, {0, 1, 0}}, {4, 1, {0, 1, 0}, {0, 8, 0}},
                          {9, 10, {3, 1, 0}, {3, 8, 0}}, {10, 9, {3, 8, 0}, {3, 1, 0}}};
    for (const Pair& p : pairs) {
        NBRef<NBNode> fixed = VxNimbrel::createColorConformNode(in, KWColorSpaceCache::getColorSpaceByID(p.from), true,
                                                                KWColorSpaceCache::getColorSpaceByID(p.to), true);
        auto* f = dynamic_cast<NBColorConform*>(fixed.get());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetToneQuality(), 0) << p.from << " -> " << p.to;
        EXPECT_EQ(f->GetFrom().primaries, p.a.primaries);
        EXPECT_EQ(f->GetFrom().transfer, p.a.transfer);
        EXPECT_EQ(f->GetTo().primaries, p.b.primaries);
        EXPECT_EQ(f->GetTo().transfer, p.b.transfer);
    }
    // A space nothing can convert (none given) passes through unconverted.
    NBRef<NBNode> none = VxNimbrel::createColorConformNode(in, KWColorSpaceHandle(), true, linear, true);
    // This check also makes the static_cast on the next line valid. The node exists although it
    // converts nothing, so its presence alone doesn't mean that colours change.
    ASSERT_TRUE(dynamic_cast<NBColorConform*>(none.get()));
    EXPECT_FALSE(static_cast<NBColorConform*>(none.get())->HasConversion());
    EXPECT_FALSE(VxNimbrel::createColorConformNode(NBRef<NBNode>(), srgb, true, linear, true));
}

TEST(VxNimbrel, SoftwareRendererSetUp)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology t;
    t.setNumberOfCores(3);
    t.setLogNimbrelDot(true);
    VxNimbrel::initRenderer(cpu.get(), t);
    EXPECT_EQ(cpu->GetOption(23), 1);
    EXPECT_EQ(cpu->GetOption(15), 0);
    EXPECT_EQ(cpu->GetOption(28), 1);
    EXPECT_EQ(cpu->GetOption(17), 0);
    // The core count set above arrives here unchanged.
    EXPECT_EQ(cpu->GetOption(5), 3);
    EXPECT_EQ(cpu->GetOption(19), 27);
    // A null renderer is reported by an exception, not silently ignored.
    EXPECT_THROW(VxNimbrel::initRenderer(nullptr, t), KWException);

    // The bit depth alone picks the format here; t keeps its other settings from one round to the
    // next.
    const std::pair<KWBitDepth::Type, NBFormat> formats[] = {
        {KWBitDepth::k8Bit, kNBFormatRGBA8}, {KWBitDepth::k16Bit, kNBFormatRGBAHalf}, {KWBitDepth::k32Bit, kNBFormatRGBAFloat}};
    for (const auto& [depth, format] : formats) {
        t.setBitDepth(depth);
        EXPECT_EQ(VxNimbrel::intermediateFormat(t), format) << depth;
    }
}

TEST(VxNimbrel, RenderNodeToBitmapOnTheProcessor)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    const VxRenderingTechnology t;
    NBRef<NBNode> red(new NBSolidColor(1, 0, 0, 1));
    // Under one pixel: a 1 x 1 premultiplied bitmap, nothing rendered.
    std::shared_ptr<KWBitmap> tiny =
        VxNimbrel::renderNodeToBitmap(cpu.get(), red, KWRect<int>(0, 0, 0, 5), KWPixelFormat::kRGBA8,
                                      KWColorSpaceHandle(), t);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->getWidth(), 1);
    EXPECT_EQ(tiny->getHeight(), 1);
    EXPECT_TRUE(tiny->isPremultiplied());
    // Byte 3 is the alpha of the only pixel. It is 0 although the node is opaque red, which shows
    // that the node was not drawn.
    EXPECT_EQ(static_cast<const unsigned char*>(tiny->getData())[3], 0);

    // The origin must not add to the size: a rectangle at x = 2 with width 4 gives a bitmap 4
    // wide, not 6.
    std::shared_ptr<KWBitmap> full = VxNimbrel::renderNodeToBitmap(
        cpu.get(), red, KWRect<int>(2, 3, 4, 2), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), t);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->getWidth(), 4);
    const auto* px = static_cast<const unsigned char*>(full->getData());
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[3], 255);
}

TEST(VxRendererMutexLocker, ChoosesTheMutexByRendererKind)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    {
        // The inner block releases this locker before the next one is made.
        VxRendererMutexLocker locker(cpu.get());
        EXPECT_EQ(locker.getMutex(), nullptr);
        EXPECT_EQ(locker.getRendererMutex(), &cpu->GetMutex()) << "a software renderer locks only itself";
        EXPECT_EQ(locker.getVirtualScreen(), -1);
        // A second lock on the same locker does nothing.
        locker.lock();
        // Locks are not counted, so a further unlock must be harmless, and so must the destructor
        // that follows on a locker already released.
        locker.unlock();
        locker.unlock();
    }
    // Without a renderer there is no mutex of its own to take, so the shared software mutex is
    // used.
    VxRendererMutexLocker none(nullptr);
    EXPECT_EQ(none.getMutex(), &VxRendererMutexLocker::softwareMutex());
}

TEST(VxRendererMutexLocker, SoftwareRenderersOfTheirOwnDoNotWaitForEachOther)
{
    NBRef<NBRenderer> first = NBMakeRef<NBCPURenderer>();
    NBRef<NBRenderer> second = NBMakeRef<NBCPURenderer>();
    VxRendererMutexLocker held(first.get());
    bool secondLocked = false;
    bool firstFree = true;
    // The check needs a second thread, since a try_lock by the thread that already holds the mutex
    // would prove nothing. If the two renderers shared a mutex, this thread would wait in join()
    // while still holding it, and the test would hang instead of failing. Joining at once also
    // makes the plain bools readable afterwards.
    std::thread([&] {
        VxRendererMutexLocker other(second.get());
        secondLocked = true;
        firstFree = first->GetMutex().try_lock();
        if (firstFree)
            first->GetMutex().unlock();
    }).join();
    EXPECT_TRUE(secondLocked) << "another renderer's lock does not wait";
    EXPECT_FALSE(firstFree) << "the held renderer stays locked";
}

TEST(VxRendererMutexLocker, SerialisesSoftwareRenders)
{
    std::atomic<int> inside{0};
    std::atomic<int> worst{0};
    const auto work = [&]() {
        for (int i = 0; i < 200; ++i) {
            // A null renderer makes both threads compete for the one shared mutex; separate
            // software renderers would not exclude each other.
            VxRendererMutexLocker locker(nullptr);
            // The count includes this thread, so it is 1 when alone and 2 if both threads are
            // inside together.
            const int now = ++inside;
            worst = std::max(worst.load(), now);
            --inside;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(worst.load(), 1);
}

class VxNimbrelGL : public plexa::test::GLContextTest {};

TEST_F(VxNimbrelGL, GLRendererSetUpAndEmptyGraph)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    VxRenderingTechnology t;
    t.setNimbrelPageSize(640);
    t.setForceARB(true);
    // 394304 is 0x60440. The option reads 0x60300 after the set-up, so a value set beforehand does
    // not survive initRenderer.
    gl->SetOption(30, 394304);
    VxNimbrel::initRenderer(gl.get(), t);
    EXPECT_EQ(gl->GetOption(22), 1);
    EXPECT_EQ(gl->GetOption(30), 0x60300);
    EXPECT_EQ(gl->GetOption(18), 640);
    EXPECT_EQ(gl->GetOption(15), 0);
    EXPECT_EQ(gl->GetOption(28), 0);
    {
        // Unlike a software renderer, a GL renderer takes the mutex shared by hardware renderers
        // and reports a virtual screen of 0 or more instead of -1. The block drops the lock before
        // the renders below.
        VxRendererMutexLocker locker(gl.get());
        EXPECT_EQ(locker.getMutex(), &VxRendererMutexLocker::hardwareMutex());
        EXPECT_GE(locker.getVirtualScreen(), 0);
    }

    // An empty graph renders transparent black, not an error.
    std::shared_ptr<KWBitmap> empty = VxNimbrel::renderNodeToBitmap(
        gl.get(), NBRef<NBNode>(), KWRect<int>(0, 0, 3, 2), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), t);
    ASSERT_TRUE(empty);
    const auto* px = static_cast<const unsigned char*>(empty->getData());
    // Three by two pixels of four bytes: 24 bytes, read as rows without padding.
    for (int i = 0; i < 3 * 2 * 4; ++i)
        EXPECT_EQ(px[i], 0) << i;

    NBRef<NBNode> green(new NBSolidColor(0, 1, 0, 1));
    std::shared_ptr<KWBitmap> full = VxNimbrel::renderNodeToBitmap(
        gl.get(), green, KWRect<int>(0, 0, 3, 2), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), t);
    ASSERT_TRUE(full);
    EXPECT_EQ(static_cast<const unsigned char*>(full->getData())[1], 255);

    // Pixels of alpha 0 keep their channels, as on the processor (data maps
    // such as the LEAN maps keep values there).
    NBRef<NBNode> clear(new NBSolidColor(0.25f, 0.5f, 1.0f, 0.0f));
    NBRef<NBRenderer> processor = NBMakeRef<NBCPURenderer>();
    // The cast gives both list elements the same pointer type, which the braced list needs to be
    // deduced.
    for (NBRenderer* renderer : {static_cast<NBRenderer*>(gl.get()), processor.get()}) {
        SCOPED_TRACE(renderer == gl.get() ? "GL" : "processor");
        std::shared_ptr<KWBitmap> kept = VxNimbrel::renderNodeToBitmap(
            renderer, clear, KWRect<int>(0, 0, 3, 2), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), t);
        ASSERT_TRUE(kept);
        const auto* k = static_cast<const unsigned char*>(kept->getData());
        // 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5, hence 64 and 128, with a tolerance of 1 for
        // rounding. Multiplying by the alpha of 0 anywhere on the way would turn these channels to
        // 0.
        const int expected[4] = {64, 128, 255, 0};
        for (int i = 0; i < 3 * 2 * 4; ++i)
            EXPECT_NEAR(k[i], expected[i % 4], 1) << i;
    }

    Rasterine::TextureHandle texture =
        VxNimbrel::renderNodeToTexture(gl.get(), green, KWRect<int>(0, 0, 3, 2), KWPixelFormat::kRGBAFloat,
                                       KWColorSpaceHandle(), t);
    EXPECT_FALSE(texture.isNull());
    // A software renderer must deliver a texture too, so this path also depends on the fixture's
    // GL context.
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    Rasterine::TextureHandle uploaded =
        VxNimbrel::renderNodeToTexture(cpu.get(), green, KWRect<int>(0, 0, 3, 2), KWPixelFormat::kRGBAFloat,
                                       KWColorSpaceHandle(), t);
    EXPECT_FALSE(uploaded.isNull());
    EXPECT_EQ(uploaded.getWidth(), 3);
}

TEST_F(VxNimbrelGL, SmallTextureMemoryLowersThePageSideByFormat)
{
    // (texture memory in MB, format, kNBOptionPageSize after the set-up); 0 MB: the
    // device does not say, the page side stays.
    const struct {
        int megabytes;
        NBFormat format;
        int pageSide;
    } cases[] = {
        {0, kNBFormatRGBAFloat, 2048}, {301, kNBFormatRGBA8, 2048}, {300, kNBFormatRGBA8, 800},
        {256, kNBFormatRGBA16, 512},   {256, kNBFormatRGBAHalf, 512}, {300, kNBFormatRGBAFloat, 400},
    };
    // The limit lies between 301 MB, which keeps 2048, and 300 MB, which lowers it. Below it, the
    // side shrinks as pixels grow: at 300 MB, 800 x 800 pixels of 4 bytes and 400 x 400 pixels of
    // 16 bytes both take 2,560,000 bytes. The two 8-byte formats at 256 MB share a side of 512.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.megabytes) + " MB, format " + std::to_string(c.format));
        // Each case needs a new renderer, because the set-up writes the page side into its options
        // and a lowered value would carry over. The memory size must be set before setUpGLRenderer
        // reads it.
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gl->SetMaxTextureMemory(c.megabytes);
        NBRef<NBNode> node(new NBSolidColor(0, 1, 0, 1));
        VxNimbrel::setUpGLRenderer(gl.get(), c.format, node);
        EXPECT_EQ(gl->GetOption(19), c.format);
        EXPECT_EQ(gl->GetOption(18), c.pageSide);
    }
}

} // namespace
