// Edge-falloff kernels, their profile arrays and the kernel nodes of each
// renderer.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxEdgeTexture.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBTexture.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Checks one falloff kernel in the forms it takes: a 64-entry profile, the square image that
// multiplies the profile by itself across rows and columns, 8-bit and float bitmaps, GL textures,
// and the nodes that renderers draw. The tests compare the image forms with evalTexel, evalTexel8
// or the profile, so a change to the sampling shows up in several of them. Others cover the
// process-wide caches of nodes and textures, which tests share and which therefore must give up
// their entries when a renderer or a GL context goes away. The gamma ramp texture is checked along
// with them.
TEST(VxEdgeTexture, ProfilesRunFromOutsideToInside)
{
    // Relies on the kernels being consecutive numbers from linear to smoothStep.
    for (int k = VxEdgeTexture::linear; k <= VxEdgeTexture::smoothStep; ++k) {
        const NBRef<NBArray<float>> a = VxEdgeTexture::createArray(0, k);
        ASSERT_EQ(a->GetCount(), 64u);
        EXPECT_EQ((*a)[0], 0.0f) << k;
        EXPECT_EQ((*a)[1], 0.0f) << k;
        EXPECT_EQ((*a)[62], 1.0f) << k;
        EXPECT_EQ((*a)[63], 1.0f) << k;
        // A profile may stay level but not fall; the 1e-6 only forgives float rounding.
        for (std::size_t i = 1; i < 64; ++i)
            EXPECT_GE((*a)[i] + 1e-6f, (*a)[i - 1]) << k << " at " << i;
    }
    // erfc_filter is symmetric about the middle of its radius.
    EXPECT_NEAR(VxEdgeTexture::eval(1.0, 2.0, VxEdgeTexture::erfc_filter), 0.5, 1e-12);
    // At distance 1 an unknown kernel number is refused, while at distance 0 the answer is 1
    // before the kernel is looked at.
    EXPECT_THROW(VxEdgeTexture::eval(1.0, 2.0, 9), KWIllegalArgumentException);
    EXPECT_EQ(VxEdgeTexture::eval(0.0, 2.0, 9), 1.0);
}

namespace vxedgetexture_test {

class VxEdgeTextureGL : public plexa::test::GLContextTest {};

TEST_F(VxEdgeTextureGL, AGPURendererReadsTheCachedTextureTheOthersTheFloatImage)
{
    // For each kernel the GPU form is rendered first, then the float image on the CPU, and at the
    // end the two pictures are compared whole.
    for (int k : {VxEdgeTexture::linear, VxEdgeTexture::erfc_filter, VxEdgeTexture::smoothStep}) {
        SCOPED_TRACE(k);
        // The GPU renderer (property 41 is 0): the rectangle texture of its
        // context's screen, one 8-bit value per texel.
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        // Float intermediates keep the renderer from rounding again. An 8-bit step could be off by
        // 0.5/255, about 0.002, far above the 1e-6 allowed below.
        gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        ASSERT_EQ(gl->GetProperty(kNBPropertyEdgeTexturePath), 0);
        NBRef<NBNode> node = VxEdgeTexture::createNimbrelNode(gl.get(), k);
        auto* texture = dynamic_cast<NBTexture*>(node.get());
        ASSERT_TRUE(texture) << node->GetClassName();
        EXPECT_EQ(texture->GetFormat(), kNBFormatGray8);
        EXPECT_EQ(texture->GetRect(), NBRectMake4i(0, 0, 64, 64));
        // Equal GL names show that the node wraps the texture held by the cache and did not upload
        // one of its own.
        EXPECT_EQ(texture->GetTexture().getName(),
                  VxEdgeTexture::createNimbrelTexture(contextPtr(), k, 64, 2.0).getName())
            << "the cached texture";
        EXPECT_NE(node->GetFlags(-1) & kNBFlagPointwise, 0u);
        // Two texels wider than the image on each side, so that reads outside it can be checked
        // too.
        const NBRect rect = NBRectMake4i(-2, -2, 66, 66);
        const vxnodetest::Pixels g = vxnodetest::renderPixels(gl.get(), node.get(), rect);
        // The pairs are column, then row, as Pixels::at takes them; evalTexel8 wants the row
        // first.
        for (const auto& [c, r] : {std::pair{0, 63}, {63, 63}, {31, 40}, {62, 61}, {20, 63}, {5, 1}}) {
            const float v = VxEdgeTexture::evalTexel8(r, c, 64, 2.0, k) / 255.0f;
            // The single gray value must arrive in the colour and in the alpha alike.
            EXPECT_NEAR(g.at(c, r).x, v, 1e-6f) << c << ", " << r;
            EXPECT_NEAR(g.at(c, r).w, v, 1e-6f) << c << ", " << r;
        }
        EXPECT_EQ(g.at(-1, 10).w, 0.0f);
        EXPECT_EQ(g.at(64, 64).w, 0.0f);

        // No renderer (or a processor one): a loader of the 64 x 64 float image.
        NBRef<NBNode> image = VxEdgeTexture::createNimbrelNode(nullptr, k);
        ASSERT_TRUE(dynamic_cast<NBBitmapLoader*>(image.get())) << image->GetClassName();
        const vxnodetest::Pixels cpu = vxnodetest::renderPixelsCPU(image.get(), rect);
        const NBRef<NBArray<float>> a = VxEdgeTexture::createArray(0, k);
        for (const auto& [c, r] : {std::pair{0, 63}, {63, 63}, {31, 40}, {62, 61}, {20, 63}, {5, 1}}) {
            // The float image is the product of two profile values. In row 63 the second factor is
            // 1, so the texel at column 20 is simply the profile's entry 20.
            const float v = std::clamp((*a)[std::size_t(c)] * (*a)[std::size_t(r)], 0.0f, 1.0f);
            EXPECT_NEAR(cpu.at(c, r).w, v, 1e-6f) << c << ", " << r;
        }
        EXPECT_EQ(cpu.at(64, 64).w, 0.0f);
        // The two forms agree within the 8-bit rounding of the texture.
        EXPECT_LE(vxnodetest::maxDifference(g, cpu), 0.5f / 255 + 1e-6f);
        // The GPU renderer can draw the float image as well, and then no 8-bit rounding separates
        // it from the CPU result.
        EXPECT_LE(vxnodetest::maxDifference(vxnodetest::renderPixels(gl.get(), image.get(), rect), cpu), 1e-6f);
    }
}

// The engine stopped and started again: its contexts torn down (the
// thread's own, then the master) and a new master made. A GPU renderer
// drawing on the thread's new context reads a kernel texture of the new
// share group, never the cached one of the contexts that are gone, and
// every kept texture of a kernel object is made again there.
TEST(VxEdgeTextureContexts, AGPURendererReadsTheKernelAfterTheContextsAreMadeAnew)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    // Each round should draw on the context that its sentry provides, not on one left current by
    // an earlier test.
    Rasterine::Context::clearCurrent();
    const int k = VxEdgeTexture::gaussian;
    const NBRect rect = NBRectMake4i(-2, -2, 66, 66);
    // The first round fills the caches with textures of the first share group; the second asks for
    // the same kernel, so a stale entry would be found if it were still accepted.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first contexts" : "contexts made anew");
        {
            // The sentry, renderer and node live in this block so that they are gone before the
            // contexts are torn down below.
            Rasterine::PerThreadContextSentry sentry;
            const std::uint64_t group = sentry.context()->shareGroup();
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            NBRef<NBNode> node = VxEdgeTexture::createNimbrelNode(gl.get(), k);
            auto* texture = dynamic_cast<NBTexture*>(node.get());
            ASSERT_TRUE(texture) << node->GetClassName();
            // The share group is compared because a GL name proves nothing here: a new group may
            // hand out the same numbers again.
            EXPECT_EQ(texture->GetTexture().getShareGroup(), group);
            const vxnodetest::Pixels g = vxnodetest::renderPixels(gl.get(), node.get(), rect);
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
            for (const auto& [c, r] : {std::pair{0, 63}, {31, 40}, {62, 61}, {20, 63}}) {
                const float v = VxEdgeTexture::evalTexel8(r, c, 64, 2.0, k) / 255.0f;
                EXPECT_NEAR(g.at(c, r).x, v, 1e-6f) << c << ", " << r;
                EXPECT_NEAR(g.at(c, r).w, v, 1e-6f) << c << ", " << r;
            }
            // The kernel object keeps textures of its own, a 2D and a rectangle one. Both are
            // asked for, since each has to notice the new share group.
            VxEdgeTexture& object = VxEdgeTexture::getObject(k);
            EXPECT_EQ(object.getTexture().getShareGroup(), group);
            EXPECT_EQ(object.getTextureRect().getShareGroup(), group);
        }
        // The thread's context goes before the master it shares with. The new master serves the
        // next round and, after the last one, whatever tests follow.
        Rasterine::releasePerThreadContext();
        Rasterine::setMasterContext(nullptr);
        Rasterine::createMasterContext();
    }
}

} // namespace vxedgetexture_test

#include <Vantrix/VxGammaTexture.h>

#include <nimbrel/core/NBOptions.h>

#include <rasterine/GL.h>
#include <rasterine/RSTexture1D.h>
#include <rasterine/GLConstants.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace GLe = Rasterine::GLenums;

namespace vxedgetexture_test {

/// A renderer whose property 41 can be changed.
class PropertyRenderer : public NBCPURenderer {
public:
    // Setting this between two getNimbrelNode calls makes the cached entry stale, without needing
    // a GL renderer.
    std::atomic<int> edgePath{0};
    int GetProperty(int property) const override
    {
        return property == kNBPropertyEdgeTexturePath ? edgePath.load() : NBCPURenderer::GetProperty(property);
    }
};

TEST(VxEdgeTexture, EvalBitmapFillsEveryChannelOfEveryTexelAndNothingBetweenRows)
{
    struct Case {
        int kernel;
        int N;
        int channels; // 0: four floats
        std::size_t pad; // bytes after each row
    };
    // A float row's padding has to stay a multiple of 4 bytes, or the next row would start
    // misaligned for float.
    const Case cases[] = {
        {VxEdgeTexture::erfc_filter, 64, 1, 0}, // the GL textures' one channel
        {VxEdgeTexture::erfc_filter, 64, 4, 0}, // 8-bit bitmaps
        {VxEdgeTexture::linear, 8, 3, 5},       // a three-channel format, padded rows
        {VxEdgeTexture::smoothStep, 6, 0, 8},   // floats, padded rows
        {VxEdgeTexture::gaussian, 64, 0, 0},
    };
    constexpr unsigned char kUntouched = 0xA5;
    for (const Case& c : cases) {
        const std::size_t texel = c.channels == 0 ? 4 * sizeof(float) : std::size_t(c.channels);
        // For the three-channel case a row is 3 * 8 + 5 = 29 bytes, and the buffer 29 * 8 = 232.
        const std::size_t rowBytes = texel * std::size_t(c.N) + c.pad;
        // The fill value only has to survive in the padding. A texel that happens to equal it does
        // no harm, as texels are compared with evalTexel8.
        std::vector<unsigned char> mem(rowBytes * std::size_t(c.N), kUntouched);
        if (c.channels == 0)
            VxEdgeTexture::evalBitmap(reinterpret_cast<float*>(mem.data()), rowBytes, c.N, 2.0, c.kernel);
        else
            VxEdgeTexture::evalBitmap(mem.data(), rowBytes, c.channels, c.N, 2.0, c.kernel);
        for (int r = 0; r < c.N; ++r) {
            const unsigned char* row = mem.data() + std::size_t(r) * rowBytes;
            for (int col = 0; col < c.N; ++col) {
                for (int k = 0; k < (c.channels == 0 ? 4 : c.channels); ++k) {
                    if (c.channels == 0) {
                        float v;
                        std::memcpy(&v, row + texel * std::size_t(col) + sizeof(float) * std::size_t(k), sizeof v);
                        // The expected value is clamped in double and narrowed last; the
                        // comparison is exact, so evalBitmap has to end up with the very same
                        // float.
                        const double want = std::clamp(VxEdgeTexture::evalTexel(r, col, c.N, 2.0, c.kernel), 0.0, 1.0);
                        ASSERT_EQ(v, static_cast<float>(want)) << c.kernel << " " << r << " " << col;
                    } else {
                        ASSERT_EQ(row[texel * std::size_t(col) + std::size_t(k)],
                                  VxEdgeTexture::evalTexel8(r, col, c.N, 2.0, c.kernel))
                            << c.kernel << " " << r << " " << col;
                    }
                }
            }
            // Starts right after the row's last texel; with no padding the loop does not run.
            for (std::size_t b = texel * std::size_t(c.N); b < rowBytes; ++b)
                ASSERT_EQ(row[b], kUntouched) << c.kernel << " row " << r;
        }
        // The first two rows and columns are 0, the last two 1.
        const auto first = [&](int r, int col) {
            // Reads the first channel only, scaled to 0..1 so that bytes and floats share the
            // checks below.
            const unsigned char* p = mem.data() + std::size_t(r) * rowBytes + texel * std::size_t(col);
            if (c.channels != 0)
                return p[0] / 255.0;
            float v;
            std::memcpy(&v, p, sizeof v);
            return double(v);
        };
        EXPECT_EQ(first(1, c.N - 1), 0.0);
        EXPECT_EQ(first(c.N - 1, 1), 0.0);
        EXPECT_EQ(first(c.N - 2, c.N - 2), 1.0);
        EXPECT_EQ(first(c.N - 1, c.N - 1), 1.0);
    }
    std::vector<unsigned char> one(16);
    // The kernels are numbered 0 to 6, so 7 is the first one refused. The 16 bytes are just enough
    // for 4 rows of 4 one-byte texels.
    EXPECT_THROW(VxEdgeTexture::evalBitmap(one.data(), 4, 1, 4, 2.0, 7), KWIllegalArgumentException);
}

TEST(VxEdgeTexture, ObjectsAndImages)
{
    VxEdgeTexture& e = VxEdgeTexture::getObject(VxEdgeTexture::erfc_filter);
    // One object per kernel serves the whole process, so its textures are shared by whoever asks
    // for it.
    EXPECT_EQ(&e, &VxEdgeTexture::getObject(VxEdgeTexture::erfc_filter));
    EXPECT_EQ(e.getKernel(), VxEdgeTexture::erfc_filter);
    EXPECT_EQ(e.getResolution(), 64);
    EXPECT_EQ(e.getRadius(), 2.0);
    EXPECT_THROW(VxEdgeTexture::getObject(7), KWIllegalArgumentException);
    EXPECT_THROW(VxEdgeTexture::getObject(-1), KWIllegalArgumentException);
    // Row 61, column 62: K(0) · K(2/61) = 0.99616 → 254.
    const double k = VxEdgeTexture::eval(2.0 / 61, 2.0, VxEdgeTexture::erfc_filter);
    // Indices 1 to 62 cover the radius in 61 steps, so index i lies at distance (62 - i) * 2 / 61.
    // Column 62 is at 0 and contributes 1; row 61 is one step out, at 2/61.
    EXPECT_NEAR(VxEdgeTexture::evalTexel(61, 62, 64, 2.0, VxEdgeTexture::erfc_filter), k, 1e-15);
    EXPECT_EQ(VxEdgeTexture::evalTexel8(61, 62, 64, 2.0, VxEdgeTexture::erfc_filter), 254);
    EXPECT_EQ(VxEdgeTexture::evalTexel8(62, 62, 64, 2.0, VxEdgeTexture::erfc_filter), 255);
    for (bool floats : {false, true}) {
        const NBRef<NBBitmap> b = VxEdgeTexture::createNimbrelBitmap(floats, VxEdgeTexture::erfc_filter, 64, 2.0);
        EXPECT_EQ(b->GetRect(), NBRectMake4i(0, 0, 64, 64));
        auto at = [&](int r, int c) {
            // Rows are found through GetRowBytes, because a bitmap may pad them. Both formats have
            // four channels and the first stands for the texel.
            const unsigned char* row = static_cast<const unsigned char*>(b->GetData()) + std::size_t(r) * b->GetRowBytes();
            return floats ? reinterpret_cast<const float*>(row)[4 * c] : row[4 * c] / 255.0f;
        };
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(at(0, i), 0.0f);
            EXPECT_EQ(at(i, 1), 0.0f);
        }
        EXPECT_EQ(at(62, 62), 1.0f);
        EXPECT_EQ(at(63, 63), 1.0f);
        EXPECT_NEAR(at(61, 62), floats ? float(k) : 254 / 255.0f, 1e-7);
    }
}

TEST(VxEdgeTexture, NodeCacheByRendererKernelAndProperty41)
{
    NBRef<PropertyRenderer> a = NBMakeRef<PropertyRenderer>();
    // Holding n1 keeps its address taken, so a node built later cannot compare equal to it by
    // chance.
    NBRef<NBNode> n1 = VxEdgeTexture::getNimbrelNode(a.get(), VxEdgeTexture::erfc_filter);
    EXPECT_EQ(VxEdgeTexture::getNimbrelNode(a.get(), VxEdgeTexture::erfc_filter), n1) << "cached";
    NBRef<NBNode> other = VxEdgeTexture::getNimbrelNode(a.get(), VxEdgeTexture::linear);
    EXPECT_NE(other, n1);
    // The property's value is remembered with the entry. The node built for 0 must not be served
    // once the renderer reports 1.
    a->edgePath = 1;
    NBRef<NBNode> n2 = VxEdgeTexture::getNimbrelNode(a.get(), VxEdgeTexture::erfc_filter);
    EXPECT_NE(n2, n1) << "a change of property 41 rebuilds the entry";
    EXPECT_EQ(VxEdgeTexture::getNimbrelNode(a.get(), VxEdgeTexture::erfc_filter), n2);
    // Four renderers fill the cache; a fifth gets a node of its own each time.
    std::vector<NBRef<PropertyRenderer>> rs;
    for (int i = 0; i < 4; ++i)
        rs.push_back(NBMakeRef<PropertyRenderer>());
    // The first renderer still occupies a slot; unless it is dropped, the four new ones cannot all
    // be cached.
    VxEdgeTexture::clearNodeCacheForRenderer(a.get());
    for (auto& r : rs)
        VxEdgeTexture::getNimbrelNode(r.get(), VxEdgeTexture::erfc_filter);
    NBRef<PropertyRenderer> fifth = NBMakeRef<PropertyRenderer>();
    NBRef<NBNode> f1 = VxEdgeTexture::getNimbrelNode(fifth.get(), VxEdgeTexture::erfc_filter);
    // A full cache turns the newcomer away and evicts nobody, as the hit for the third renderer
    // shows next.
    EXPECT_NE(VxEdgeTexture::getNimbrelNode(fifth.get(), VxEdgeTexture::erfc_filter), f1) << "the fifth is not cached";
    NBRef<NBNode> kept = VxEdgeTexture::getNimbrelNode(rs[2].get(), VxEdgeTexture::erfc_filter);
    EXPECT_EQ(VxEdgeTexture::getNimbrelNode(rs[2].get(), VxEdgeTexture::erfc_filter), kept);
    {
        // The finaliser acts in its destructor, so the closing brace is what drops the entry.
        VxEdgeTextureFinalizer done(rs[2].get());
    }
    EXPECT_NE(VxEdgeTexture::getNimbrelNode(rs[2].get(), VxEdgeTexture::erfc_filter), kept)
        << "the finaliser dropped the renderer's entry";
    EXPECT_EQ(kept->GetClassName(), std::string("NBBitmapLoader")) << "a node handed out outlives its entry";
    // The cache outlives this test; slots left taken would make later tests miss.
    for (auto& r : rs)
        VxEdgeTexture::clearNodeCacheForRenderer(r.get());
    // Without a renderer: one node per kernel per process.
    EXPECT_EQ(VxEdgeTexture::getNimbrelNode(nullptr, 3), VxEdgeTexture::getNimbrelNode(nullptr, 3));
    EXPECT_THROW(VxEdgeTexture::getNimbrelNode(a.get(), 9), KWIllegalArgumentException);
}

TEST(VxEdgeTexture, NodeCacheHoldsNoRendererAlive)
{
    // Renderers on the stack, ended without a finaliser, as a tool may use
    // them: the cache takes no reference to them, and their entries end with
    // them, so the cache still serves the renderers made after them.
    std::vector<std::uint64_t> serials;
    // Six renderers are more than the four slots. If ended ones kept theirs, the fifth round would
    // already fail its cache check.
    for (int i = 0; i < 6; ++i) {
        PropertyRenderer onStack;
        // A reference held by the cache would outlast this object, whose life ends with the round
        // whatever its count says.
        NBRef<NBNode> n = VxEdgeTexture::getNimbrelNode(&onStack, VxEdgeTexture::sine);
        EXPECT_EQ(VxEdgeTexture::getNimbrelNode(&onStack, VxEdgeTexture::sine), n) << "cached while it lives";
        EXPECT_EQ(onStack.GetRetainCount(), 0) << "the cache takes no reference";
        // Renderers in successive rounds may well sit at the same address, so only the serial
        // tells them apart.
        serials.push_back(onStack.GetSerial());
    }
    NBRef<PropertyRenderer> later = NBMakeRef<PropertyRenderer>();
    EXPECT_EQ(std::count(serials.begin(), serials.end(), later->GetSerial()), 0) << "serials are never reused";
    NBRef<NBNode> n = VxEdgeTexture::getNimbrelNode(later.get(), VxEdgeTexture::sine);
    EXPECT_EQ(VxEdgeTexture::getNimbrelNode(later.get(), VxEdgeTexture::sine), n)
        << "ended renderers left no slot taken";
    // Ends the last renderer while its node is still held.
    later.reset();
    // A node handed out outlives the renderer it was made for.
    EXPECT_EQ(n->GetClassName(), std::string("NBBitmapLoader"));
}

TEST(VxEdgeTextureDeathTest, ARendererEndingDuringExitStillFindsTheCacheLock)
{
    // A renderer kept in a static made before the cache's first use ends
    // after the cache's own statics at exit; it must still be forgotten
    // cleanly. A fresh process, so that the cache is first used here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of statics, in reverse order of their construction, so the
    // renderer ends last. Exit code 0 means its destructor got through; a crash there would end
    // the child differently.
    EXPECT_EXIT(
        {
            static NBRef<PropertyRenderer> kept = NBMakeRef<PropertyRenderer>();
            VxEdgeTexture::getNimbrelNode(kept.get(), VxEdgeTexture::sine);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VxEdgeTexture, CachesFromFourThreadsWithFinalisers)
{
    std::vector<std::thread> threads;
    // Worker threads only count misses, and the one expectation is checked after they have been
    // joined.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mismatches] {
            // Four threads with one renderer each just fit the four slots, so a miss cannot be
            // blamed on a full cache.
            NBRef<PropertyRenderer> r = NBMakeRef<PropertyRenderer>();
            for (int round = 0; round < 50; ++round) {
                // Drops the renderer's entries at the end of each round. The next round therefore
                // has to build again while other threads use the cache.
                VxEdgeTextureFinalizer done(r.get());
                // Neighbouring threads ask for different kernels in the same round: thread 3 in
                // round 5 asks for 8 % 7 = 1, thread 2 for 0.
                const int kernel = (t + round) % 7;
                NBRef<NBNode> n = VxEdgeTexture::getNimbrelNode(r.get(), kernel);
                if (VxEdgeTexture::getNimbrelNode(r.get(), kernel) != n)
                    ++mismatches;
                // Changed only after both requests. Between them it would rebuild the entry and
                // count as a mismatch.
                r->edgePath = round % 2;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0) << "a renderer's second request within one build is a hit";
}

TEST(VxGammaTexture, RampValues)
{
    // A texel is (i / 63) raised to gamma, times 255 and rounded: (32/63)^2 * 255 = 65.8 gives 66.
    // With gamma 1 it is 129.5, hence 130 below.
    EXPECT_EQ(VxGammaTexture::texel(32, 64, 2.0), 66);
    EXPECT_EQ(VxGammaTexture::texel(0, 64, 2.0), 0);
    EXPECT_EQ(VxGammaTexture::texel(63, 64, 2.0), 255);
    EXPECT_EQ(VxGammaTexture::texel(32, 64, 1.0), 130);
    VxGammaTexture g;
    EXPECT_EQ(g.getGamma(), 1.0);
    EXPECT_EQ(g.getSize(), 64);
}

TEST_F(VxEdgeTextureGL, GLTexturesHoldTheKernelImage)
{
    Rasterine::GL gl;
    VxEdgeTexture& e = VxEdgeTexture::getObject(VxEdgeTexture::erfc_filter);
    const Rasterine::TextureHandle t = e.getTexture();
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(e.getTexture().getName(), t.getName()) << "made once";
    std::vector<unsigned char> back(64 * 64, 7);
    gl.bindTexture(GLe::kTexture2D, t.getName());
    gl.pixelStorei(GLe::kPackAlignment, 1);
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kLuminance, GLe::kUnsignedByte, back.data());
    // Puts back GL's default, since pixel-store state belongs to the context and would affect
    // later reads.
    gl.pixelStorei(GLe::kPackAlignment, 4);
    gl.bindTexture(GLe::kTexture2D, 0);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            ASSERT_EQ(back[std::size_t(r * 64 + c)], VxEdgeTexture::evalTexel8(r, c, 64, 2.0, VxEdgeTexture::erfc_filter))
                << r << ", " << c;
    EXPECT_FALSE(e.getTextureRect().isNull());
    e.resetTexture();
    // The texture cache: one texture per kernel and screen.
    const Rasterine::TextureHandle c1 = VxEdgeTexture::createNimbrelTexture(contextPtr(), VxEdgeTexture::linear, 64, 2.0);
    EXPECT_EQ(VxEdgeTexture::createNimbrelTexture(contextPtr(), VxEdgeTexture::linear, 64, 2.0).getName(), c1.getName());
    // Kernels 2 to 6 are five further entries, more than the cache can keep beside linear.
    for (int k = 0; k < 5; ++k)
        VxEdgeTexture::createNimbrelTexture(contextPtr(), k + 2, 64, 2.0);
    EXPECT_NE(VxEdgeTexture::createNimbrelTexture(contextPtr(), VxEdgeTexture::linear, 64, 2.0).getName(), c1.getName())
        << "the oldest entry was replaced";
    // The gamma ramp.
    VxGammaTexture g;
    g.setGamma(2.0);
    const Rasterine::TextureHandle gt = g.getTexture();
    // Setting an unchanged gamma must not discard the texture; the name is compared to show it.
    g.setGamma(2.0);
    EXPECT_EQ(g.getTexture().getName(), gt.getName()) << "the same gamma keeps the texture";
    const std::vector<float> texels = RSTexture1D::make(gt)->readRGBA(gl);
    ASSERT_EQ(texels.size(), 64u * 4);
    // readRGBA returns four floats per texel, so texel 32 starts at 128. Its red and alpha both
    // hold the ramp value 66.
    EXPECT_EQ(std::lround(texels[32 * 4] * 255), 66);
    EXPECT_EQ(std::lround(texels[32 * 4 + 3] * 255), 66);
}

// Renders of every thread share the cached nodes: they are pointwise from
// the start, so that no render has to mark one (a write they would race on).
TEST(VxEdgeTexture, CachedNodesArePointwiseBeforeTheyAreHandedOut)
{
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    // Null leads to the nodes shared by the process, the CPU renderer to its own cache entries.
    // The casts give the list a single pointer type.
    for (NBRenderer* r : {static_cast<NBRenderer*>(nullptr), static_cast<NBRenderer*>(renderer.get())})
        for (int k : {VxEdgeTexture::linear, VxEdgeTexture::erfc_filter, VxEdgeTexture::smoothStep}) {
            EXPECT_NE(VxEdgeTexture::getNimbrelNode(r, k)->GetFlags(-1) & kNBFlagPointwise, 0u)
                << k << (r ? " cached" : " shared");
            // A freshly created node must carry the flag as well, so it is set when the node is
            // built and not when it is cached.
            EXPECT_NE(VxEdgeTexture::createNimbrelNode(r, k)->GetFlags(-1) & kNBFlagPointwise, 0u) << k;
        }
    // Frees the slot for the tests that share this cache.
    VxEdgeTexture::clearNodeCacheForRenderer(renderer.get());
}

} // namespace vxedgetexture_test
