// The GL renderer itself: what it answers, where its results go, who owns
// them, the generated-node frame on GL, the tile-path fallback, and the
// render lock per screen.

#include "NBGLTestSupport.h"

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBProgramText.h>
#include <nimbrel/gl/NBRenderLock.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <atomic>
#include <future>
#include <latch>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace GLe = Rasterine::GLenums;

using namespace nbtest;

namespace nbglrenderer_test {

const NBRect kImage{-2, 1, 29, 22};

// A generated node: input 0 at its own position times input 1 read a
// quarter pixel to the right at computed positions (bilinear), times
// parameter 0's x.
const std::string& shiftMulText()
{
    static const std::string text = NBProgramText::Make(
        NBProgramText::kGLSLTag,
        std::string(NBProgramText::GLSLPrelude()) +
            "uniform defaultp sampler2D nb_Texture0;\n"
            "uniform defaultp sampler2D nb_Texture1;\n"
            "uniform highp vec4 nb_ProgramLocal0;\n"
            "uniform highp vec4 nb_ProgramLocal1;\n"
            "varying highp vec4 nb_TexCoord0;\n"
            "varying highp vec4 nb_TexCoord1;\n"
            "void main()\n{\n"
            "    vec2 q = (nb_TexCoord1.xy + vec2(0.25, 0.0) + nb_ProgramLocal1.xy) * nb_ProgramLocal1.zw;\n"
            "    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * texture2D(nb_Texture1, q) * "
            "nb_ProgramLocal0.x;\n}\n",
        NBProgramText::MakeSignature(0x101, 3, 2, 0, 2, 1, 2, 2));
    return text;
}

class ShiftMul : public NBGeneratedNode {
public:
    ShiftMul() : NBGeneratedNode(2, 1, 0, 0, 1)
    {
        SampleAt(1, 1);
        InitProgramSlot(0, 1, 0, 0, 0);
    }
    const char* GetGLSLText() const override { return shiftMulText().c_str(); }
    const char* GetClassName() const override { return "ShiftMul"; }

protected:
    NBVec4f Shade(const NBTile& t, const NBVec4f& p, const NBVec4f* in) const override
    {
        const NBVec4f s = SampleInput(t, 1, p.x + 0.25f, p.y);
        const float g = ProgramSlot(0).x;
        return NBVec4f{in[0].x * s.x * g, in[0].y * s.y * g, in[0].z * s.z * g, in[0].w * s.w * g};
    }
};

// A node with a tile path and no GL side: doubles input 0.
class Doubler : public NBNode {
public:
    Doubler() : NBNode(1, 0) {}
    int RenderTile(NBTile* t) override
    {
        for (int y = t->rect.y0; y < t->rect.y1; ++y)
            for (int x = t->rect.x0; x < t->rect.x1; ++x) {
                const NBVec4f p = t->InputPixel(0, x, y);
                t->OutputRow(y)[x - t->rect.x0] = NBVec4f{2 * p.x, 2 * p.y, 2 * p.z, 2 * p.w};
            }
        return 0;
    }
    const char* GetClassName() const override { return "NBGLRendererTestDoubler"; }
};

class NBGLRendererTest : public NBGLTest {};

TEST_F(NBGLRendererTest, AnswersTargetPropertiesAndCapabilities)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>(contextPtr());
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    for (NBRenderer* r : {static_cast<NBRenderer*>(gl.get()), static_cast<NBRenderer*>(cpu.get())}) {
        EXPECT_GE(r->GetTarget(kNBTargetKey), 0x60610);
        EXPECT_EQ(r->GetProperty(kNBPropertyRectangleTextures), 0);
        EXPECT_EQ(r->GetProperty(kNBPropertyEdgeTexturePath), 0);
    }
    EXPECT_TRUE(cpu->SupportsEdgeNodes());
    EXPECT_FALSE(gl->SupportsEdgeNodes());
    EXPECT_EQ(gl->GetCurrentContext(), &context());
    EXPECT_EQ(gl->GetVirtualScreen(), 0);
    EXPECT_EQ(NBGLRenderer::GetPrimaryVScreen(), 0);
    EXPECT_EQ(gl->GetFormatCaps(kNBFormatRGBAHalf), 4);
    EXPECT_EQ(gl->GetFormatCaps(kNBFormatGray8), 0);
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
    EXPECT_EQ(gl->GetProperty(kNBPropertyOutputFormat), kNBFormatRGBAHalf);
}

TEST_F(NBGLRendererTest, TextureResultsBelongToTheCaller)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(0.25f, 0.5f, 0.0f, 0.5f);
    NBRendererOutput out;
    out.node = solid;
    out.rect = NBRect{10, 20, 17, 25};
    out.format = kNBFormatRGBAFloat;
    out.location = kNBBufferGLTexture;
    ASSERT_EQ(gl->RenderNode(out), 0);
    ASSERT_TRUE(out.texture);
    EXPECT_EQ(out.texture->rect, out.rect);
    EXPECT_EQ(gl->GetOwnership(out.texture.get()), 0);
    EXPECT_EQ(gl->GetOwnership(nullptr), -1);
    // No handle knows the texture yet: the caller takes it over.
    EXPECT_TRUE(Rasterine::TextureHandle::find(out.texture->name).isNull());
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::wrap(
        out.texture->name, Rasterine::TextureDescription(out.texture->target, 7, 5, static_cast<int>(out.texture->internalFormat)));
    EXPECT_EQ(handle.takeOwnershipOfTexture(), 0);
    Rasterine::GL calls;
    std::vector<float> px(7 * 5 * 4);
    calls.bindTexture(GLe::kTexture2D, handle.getName());
    calls.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kFloat, px.data());
    EXPECT_FLOAT_EQ(px[0], 0.25f);
    EXPECT_FLOAT_EQ(px[1], 0.5f);
    EXPECT_FLOAT_EQ(px[3], 0.5f);
}

TEST_F(NBGLRendererTest, EmptyGraphsAndNodesWithoutDomainRenderTransparent)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const NBRect r{-3, -3, 5, 4};
    NBRef<NBNode> empty = NBMakeRef<NBNode>();
    for (NBNode* n : {static_cast<NBNode*>(nullptr), empty.get()}) {
        const Image img = renderGL(n, r, gl.get());
        EXPECT_EQ(maxError(img, [](int, int) { return NBVec4f{}; }), 0.0f);
    }
}

TEST_F(NBGLRendererTest, EightBitOutputRoundsLikeTheCPU)
{
    NBRef<NBBlur> b = NBMakeRef<NBBlur>(1.5f, 1.5f);
    b->SetInput(0, source(randomImage(kImage, 4)));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    NBRendererOutput a, c;
    a.node = c.node = b;
    a.rect = c.rect = NBRect{-4, -1, 31, 24};
    a.format = c.format = kNBFormatRGBA8;
    ASSERT_EQ(gl->RenderNode(a), 0);
    ASSERT_EQ(cpu->RenderNode(c), 0);
    Image ga{a.rect, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(a.rect)))};
    Image ca = ga;
    a.bitmap->ReadTile(a.rect, ga.px.data(), a.rect.Width());
    c.bitmap->ReadTile(c.rect, ca.px.data(), c.rect.Width());
    EXPECT_LE(maxError(ga, static_cast<const Image&>(ca)), 1.0f / 255.0f + 1e-6f) << worstPixel(ga, ca);
}

TEST_F(NBGLRendererTest, GeneratedNodesRunTheirGLSLText)
{
    NBRef<ShiftMul> n = NBMakeRef<ShiftMul>();
    n->SetParameter(0, 0.75f, 0, 0, 0);
    n->SetInput(0, source(randomImage(kImage, 1)));
    n->SetInput(1, source(randomImage(NBRect{0, 3, 25, 20}, 2)));
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter);
        n->SetFilter(filter);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        const Image g = renderGL(n.get(), NBRect{-4, -1, 31, 24}, gl.get());
        const Image c = render(n.get(), NBRect{-4, -1, 31, 24});
        // The filtered input goes through the hardware's bilinear filter,
        // whose weights are not full single precision: 2e-3 there.
        EXPECT_LE(maxError(g, c), filter ? 2e-3f : 1e-5f) << worstPixel(g, c);
        EXPECT_EQ(gl->GetLastStats().programPages, 1);
    }
}

TEST_F(NBGLRendererTest, ProgramTextsAreCheckedBeforeTheyRun)
{
    // A text whose LEN line lies about its length does not run: the render fails.
    static std::string broken;
    broken = shiftMulText();
    broken.insert(broken.find("void main"), "// one more line\n");
    class Broken : public ShiftMul {
        const char* GetGLSLText() const override { return broken.c_str(); }
    };
    NBRef<Broken> n = NBMakeRef<Broken>();
    n->SetInput(0, source(randomImage(kImage, 1)));
    n->SetInput(1, source(randomImage(kImage, 2)));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->GetLogger().setSink([](const std::string&) {});
    NBRendererOutput out;
    out.node = n;
    out.rect = kImage;
    out.format = kNBFormatRGBAFloat;
    EXPECT_EQ(gl->RenderNode(out), 2);
    EXPECT_EQ(gl->GetOption(kNBOptionStatus), 2);
}

TEST_F(NBGLRendererTest, NodesWithoutAGLSideRunTheirTilePathOnThePage)
{
    NBRef<Doubler> d = NBMakeRef<Doubler>();
    NBRef<NBBlur> b = NBMakeRef<NBBlur>(1.0f, 2.0f);
    b->SetInput(0, source(randomImage(kImage, 7)));
    d->SetInput(0, b);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const Image g = renderGL(d.get(), NBRect{0, 0, 20, 15}, gl.get());
    const Image c = render(d.get(), NBRect{0, 0, 20, 15});
    EXPECT_LE(maxError(g, c), 1e-5f) << worstPixel(g, c);
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 1);
}

TEST_F(NBGLRendererTest, AnAbortBeforeTheRenderStopsIt)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    {
        std::lock_guard lock(gl->GetMutex());
        gl->SetOption(kNBOptionStatus, 1);
    }
    NBRendererOutput out;
    out.node = NBMakeRef<NBSolidColor>(1, 1, 1, 1);
    out.rect = kImage;
    EXPECT_EQ(gl->RenderNode(out), 1);
    gl->SetOption(kNBOptionStatus, 0);
    EXPECT_EQ(gl->RenderNode(out), 0);
}

TEST(NBRenderLock, OneHolderPerScreenAndOnlyItsTokenUnlocks)
{
    const std::uint64_t t = NBRenderLock::Lock(0);
    ASSERT_NE(t, 0u);
    EXPECT_TRUE(NBRenderLock::IsLocked(0));
    EXPECT_EQ(NBRenderLock::TryLock(0), 0u);
    const std::uint64_t other = NBRenderLock::TryLock(1); // another screen is free
    EXPECT_NE(other, 0u);
    EXPECT_FALSE(NBRenderLock::Unlock(0, t + 1000));
    EXPECT_FALSE(NBRenderLock::Unlock(0, other));
    EXPECT_EQ(NBRenderLock::Lock(-1), 0u);

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        const std::uint64_t w = NBRenderLock::Lock(0);
        got = true;
        NBRenderLock::Unlock(0, w);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    EXPECT_TRUE(NBRenderLock::Unlock(0, t));
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_FALSE(NBRenderLock::Unlock(0, t)); // a token unlocks once
    EXPECT_TRUE(NBRenderLock::Unlock(1, other));
    EXPECT_FALSE(NBRenderLock::IsLocked(0));
}

} // namespace nbglrenderer_test

namespace nbglrenderer_test {

TEST_F(NBGLRendererTest, HalfFloatPagesRoundLikeTheCPU)
{
    // Option 19 = 26 keeps every intermediate result in half floats on
    // both paths: they agree within a half-float step (2^-11 relative).
    NBRef<NBBlur> b = NBMakeRef<NBBlur>(1.2f, 2.0f);
    b->SetInput(0, source(randomImage(kImage, 9)));
    NBRef<NBGLBlend> top = NBMakeRef<NBGLBlend>();
    top->SetParameter(0, 17, 0, 0, 0);
    top->SetInput(0, b);
    top->SetInput(1, source(randomImage(NBRect{3, 4, 20, 18}, 10)));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    cpu->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
    const NBRect r{-4, -1, 31, 24};
    const Image g = renderGL(top.get(), r, gl.get());
    const Image c = render(top.get(), r, cpu.get());
    EXPECT_LE(maxError(g, c), 2e-3f) << worstPixel(g, c);
}

TEST_F(NBGLRendererTest, AnOpaqueLayerOnHalfFloatPagesHidesTheOneBelow)
{
    // A layer one float step below opaque over green, every intermediate
    // result in half floats: the processor rounds the layer's alpha to 1,
    // and the GL must not let the green through either (a truncating
    // conversion to half floats keeps 0.99951172, 0.05 % of the green).
    const float almost = std::nextafter(1.0f, 0.0f);
    NBRef<NBGLBlend> over = NBMakeRef<NBGLBlend>();
    over->SetParameter(0, kNBBlendOver, 0, 0, 0);
    over->SetInput(0, NBMakeRef<NBSolidColor>(0.0f, 1.0f, 0.0f, 1.0f));
    over->SetInput(1, NBMakeRef<NBSolidColor>(0.0f, 0.0f, almost, almost));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    cpu->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
    const NBRect r{0, 0, 6, 4};
    for (const Image& got : {renderGL(over.get(), r, gl.get()), render(over.get(), r, cpu.get())})
        for (const NBVec4f& p : got.px) {
            EXPECT_LE(p.y, 1e-6f);
            EXPECT_NEAR(p.z, 1.0f, 1e-6f);
            EXPECT_NEAR(p.w, 1.0f, 1e-6f);
        }
    EXPECT_GE(gl->GetLastStats().programPages, 1);
}

TEST(NBGLRendererThreads, RenderersOnTheirOwnThreadsUseTheirOwnContexts)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    NBRef<NBBlur> b = NBMakeRef<NBBlur>(2.0f, 2.0f);
    b->SetInput(0, source(randomImage(kImage, 12)));
    const Image want = render(b.get(), kImage);
    std::vector<float> errors(3, INFINITY);
    std::vector<std::uint64_t> contexts(3, 0); // generations: unique even when an address is reused
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>(); // the thread's own context
            for (int i = 0; i < 4; ++i) {
                NBRendererOutput out;
                out.node = b;
                out.rect = kImage;
                out.format = kNBFormatRGBAFloat;
                if (gl->RenderNode(out) != 0)
                    return;
                Image got{kImage, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(kImage)))};
                out.bitmap->ReadTile(kImage, got.px.data(), kImage.Width());
                errors[static_cast<std::size_t>(t)] = maxError(got, want);
            }
            contexts[static_cast<std::size_t>(t)] = gl->GetCurrentContext()->generation();
            Rasterine::releasePerThreadContext();
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 3; ++t)
        EXPECT_LE(errors[static_cast<std::size_t>(t)], 1e-5f) << "thread " << t;
    EXPECT_NE(contexts[0], 0u);
    EXPECT_NE(contexts[0], contexts[1]);
    EXPECT_NE(contexts[1], contexts[2]);
    EXPECT_NE(contexts[0], contexts[2]);
}

} // namespace nbglrenderer_test

namespace nbglrenderer_test {

TEST(NBGLRendererThreads, ARenderDoesNotHoldTheMutexAnAbortIsAskedUnder)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    NBRef<NBBlur> b = NBMakeRef<NBBlur>(1.0f, 1.0f);
    b->SetInput(0, source(randomImage(kImage, 13)));
    std::unique_lock abortLock(gl->GetMutex()); // someone about to ask for an abort
    auto done = std::async(std::launch::async, [&] {
        NBRendererOutput out;
        out.node = b;
        out.rect = kImage;
        out.format = kNBFormatRGBAFloat;
        const int status = gl->RenderNode(out);
        Rasterine::releasePerThreadContext();
        return status;
    });
    // A render that waited for the mutex would never end while it is held.
    EXPECT_EQ(done.get(), 0);
    abortLock.unlock();
}

} // namespace nbglrenderer_test

namespace nbglrenderer_test {

TEST(NBGLRendererThreads, ARendererRemembersNoContextOfAThreadThatHasEnded)
{
    // One renderer without a context of its own serves threads that come
    // and go (render-queue workers): each draws in its own context, and the
    // context of a thread that has ended is never answered again.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    NBRef<NBBlur> b = NBMakeRef<NBBlur>(1.0f, 1.0f);
    b->SetInput(0, source(randomImage(kImage, 14)));
    const Image want = render(b.get(), kImage);
    std::vector<std::uint64_t> generations;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::uint64_t generation = 0;
        float error = INFINITY;
        std::thread worker([&] {
            NBRendererOutput out;
            out.node = b;
            out.rect = kImage;
            out.format = kNBFormatRGBAFloat;
            if (gl->RenderNode(out) != 0)
                return;
            Image got{kImage, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(kImage)))};
            out.bitmap->ReadTile(kImage, got.px.data(), kImage.Width());
            error = maxError(got, want);
            if (Rasterine::Context* own = gl->GetCurrentContext())
                generation = own->generation();
            // The thread ends without releasing its context: its end does.
        });
        worker.join();
        EXPECT_LE(error, 1e-5f);
        ASSERT_NE(generation, 0u) << "the worker's renderer answers the worker's context";
        for (std::uint64_t earlier : generations)
            EXPECT_NE(generation, earlier) << "each thread draws in a context of its own";
        generations.push_back(generation);
        // A thread without a context gets none from the renderer, not the
        // ended worker's.
        Rasterine::Context* seen = nullptr;
        Rasterine::Context* ownBefore = reinterpret_cast<Rasterine::Context*>(1);
        int screen = -1;
        std::thread asker([&] {
            ownBefore = Rasterine::findPerThreadContext();
            seen = gl->GetCurrentContext();
            screen = gl->GetVirtualScreen();
        });
        asker.join();
        EXPECT_EQ(ownBefore, nullptr);
        EXPECT_EQ(seen, nullptr);
        EXPECT_EQ(screen, 0);
    }
}

} // namespace nbglrenderer_test

namespace nbglrenderer_test {

TEST(NBGLRendererThreads, RenderersAskingForOneNewProgramAtOnceWhileAThirdMakesOthersDrawAlike)
{
    // Two render threads, each with its renderer and context, ask for the
    // same program no render has made yet at the same moment (the first
    // compile of a cache entry), while a third thread makes new programs of
    // its own (new cache entries and program texts) and edits its graph.
    // Whatever the interleaving, every render equals the processor's.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    NBRef<NBNode> input = source(randomImage(kImage, 31));
    NBRef<NBBlur> shared = NBMakeRef<NBBlur>(2.625f, 0.875f); // sigmas no other test draws
    shared->SetInput(0, input.get());
    const Image want = render(shared.get(), kImage);
    std::vector<NBRef<NBBlur>> own;
    std::vector<Image> ownWant;
    for (int i = 0; i < 4; ++i) {
        own.push_back(NBMakeRef<NBBlur>(0.375f + 0.25f * i, 3.125f));
        own.back()->SetInput(0, input.get());
        ownWant.push_back(render(own.back().get(), kImage));
    }
    std::latch start(3);
    std::vector<float> errors(2, INFINITY);
    std::vector<float> ownErrors(own.size(), INFINITY);
    const auto draw = [](NBGLRenderer& gl, NBNode* node, const Image& expected) {
        NBRendererOutput out;
        out.node = node;
        out.rect = kImage;
        out.format = kNBFormatRGBAFloat;
        if (gl.RenderNode(out) != 0 || !out.bitmap)
            return INFINITY;
        Image got{kImage, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(kImage)))};
        out.bitmap->ReadTile(kImage, got.px.data(), kImage.Width());
        return maxError(got, expected);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            {
                NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
                gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
                start.arrive_and_wait();
                errors[static_cast<std::size_t>(t)] = draw(*gl, shared.get(), want);
            }
            Rasterine::releasePerThreadContext();
        });
    threads.emplace_back([&] {
        {
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            start.arrive_and_wait();
            for (std::size_t i = 0; i < own.size(); ++i) {
                // An edit of its own graph between renders: a new input.
                own[i]->SetInput(0, source(randomImage(kImage, 31)).get());
                ownErrors[i] = draw(*gl, own[i].get(), ownWant[i]);
            }
        }
        Rasterine::releasePerThreadContext();
    });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 2; ++t)
        EXPECT_LE(errors[static_cast<std::size_t>(t)], 1e-5f) << "render thread " << t;
    for (std::size_t i = 0; i < own.size(); ++i)
        EXPECT_LE(ownErrors[i], 1e-5f) << "the third thread's program " << i;
}

} // namespace nbglrenderer_test

namespace nbglrenderer_test {

// Render-queue workers are kept to the end of the process: a render may
// still be drawing while the main thread's exit destroys static objects.
// What the GL renderer keeps for the process (its program cache, the
// program texts of the nodes' GL sides, the screens' render locks) must
// outlive that. In a process of its own: a context is made, the driver has
// drawn once and the renderer has drawn a page without a program (so that
// what they make on first use outlives the handler, as it outlives the
// workers); then a handler is registered to run at exit, then the first
// program of the renderer is made (a blur: its cache entry and its program
// text) — so that every static object made for it is destroyed before the
// handler runs — and the process exits. The handler, standing for the
// worker, draws the same graph again and must get the same pixels.

struct AfterStatics {
    Rasterine::ContextPtr context;
    NBRef<NBNode> graph;
    Image want;
};
AfterStatics* gAfterStatics = nullptr;

void drawAfterStatics()
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>(gAfterStatics->context);
    NBRendererOutput out;
    out.node = gAfterStatics->graph;
    out.rect = kImage;
    out.format = kNBFormatRGBAFloat;
    if (gl->RenderNode(out) != 0 || !out.bitmap)
        std::_Exit(3);
    Image got{kImage, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(kImage)))};
    out.bitmap->ReadTile(kImage, got.px.data(), kImage.Width());
    const Image& want = gAfterStatics->want;
    std::_Exit(maxError(got, want) <= 1e-5f ? 0 : 4);
}

/// A quad drawn with a program of the GL layer's own into a small
/// framebuffer: the driver compiles and runs a shader.
void drawWithoutTheRenderer(Rasterine::Context* context)
{
    Rasterine::CurrentContextSentry current(context);
    Rasterine::GL gl;
    const Rasterine::ProgramHandle p = Rasterine::makeProgramHandle(
        "void main() { gl_Position = gl_Vertex; }", "void main() { gl_FragColor = vec4(0.5); }");
    const Rasterine::RenderbufferHandle colour = Rasterine::RenderbufferHandle::create(gl, GLe::kRGBA32F, 8, 8);
    Rasterine::Framebuffer fb(gl);
    fb.attachRenderbuffer(gl, GLe::kColorAttachment0 /* colour attachment 0 */, colour);
    fb.bind(gl);
    gl.viewport(0, 0, 8, 8);
    p.use(gl);
    gl.begin(7 /* quads */);
    gl.vertex2f(-1, -1);
    gl.vertex2f(1, -1);
    gl.vertex2f(1, 1);
    gl.vertex2f(-1, 1);
    gl.end();
    gl.finish();
    gl.useProgram(0);
    Rasterine::Framebuffer::unbind(gl);
}

/// The process set up and left as the test describes.
void exitWhileAProgramIsKept()
{
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    drawWithoutTheRenderer(context.get());
    NBRef<Doubler> doubled = NBMakeRef<Doubler>();
    doubled->SetInput(0, source(randomImage(kImage, 22)));
    NBRendererOutput first;
    first.node = doubled;
    first.rect = kImage;
    first.format = kNBFormatRGBAFloat;
    if (NBMakeRef<NBGLRenderer>(context)->RenderNode(first) != 0)
        std::_Exit(2);

    std::atexit(&drawAfterStatics);
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(1.5f, 1.0f);
    blur->SetInput(0, source(randomImage(kImage, 21)));
    gAfterStatics = new AfterStatics{context, blur, {}};
    NBRendererOutput made;
    made.node = blur;
    made.rect = kImage;
    made.format = kNBFormatRGBAFloat;
    if (NBMakeRef<NBGLRenderer>(context)->RenderNode(made) != 0 || !made.bitmap)
        std::_Exit(2);
    gAfterStatics->want = Image{kImage, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(kImage)))};
    made.bitmap->ReadTile(kImage, gAfterStatics->want.px.data(), kImage.Width());
    std::exit(1); // the handler decides
}

TEST(NBGLRendererExitDeathTest, ARenderStillDrawsWhileStaticObjectsAreDestroyedAtExit)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process's allocator fills what is freed (glibc's malloc
    // perturbation, with its per-thread cache off, which would skip it), so
    // that reading a destroyed object fails every time, not by chance.
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::string kept = before ? before : "";
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165", 1);
    EXPECT_EXIT(exitWhileAProgramIsKept(), ::testing::ExitedWithCode(0), "");
    if (before)
        ::setenv("GLIBC_TUNABLES", kept.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

} // namespace nbglrenderer_test
