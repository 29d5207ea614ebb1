// A kept result (NBKeptResult): under the key its maker gives, the GL
// renderer and the processor's fused renderer make it whole over its
// rectangle the first time it is read, find it again while the key is the
// same, whatever part a render reads, and do not render what only it reads;
// another key makes it again, a zero key keeps nothing. Every render gives
// the bytes of the same graph with a plain crop in its place.

#include "../gl/NBGLTestSupport.h"

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGamma.h>
#include <nimbrel/nodes/NBKeptResult.h>

#include <atomic>
#include <cstring>
#include <functional>

using namespace nbtest;

namespace {

const NBRect kKept{0, 0, 64, 48};

/// A pattern over kKept that counts the pixels it computes (a node no
/// renderer keeps by itself).
class CountingPattern : public NBNode {
public:
    CountingPattern() : NBNode(0, 0) { SetDOD(kKept); }
    int RenderTile(NBTile* t) override
    {
        computed += NBRectArea(t->rect);
        for (int y = t->rect.y0; y < t->rect.y1; ++y)
            for (int x = t->rect.x0; x < t->rect.x1; ++x)
                t->OutputRow(y)[x - t->rect.x0] = NBVec4f{0.01f * static_cast<float>(x), 0.02f * static_cast<float>(y),
                                                          0.5f, x > 40 && y > 30 ? 0.5f : 1.0f};
        return 0;
    }
    const char* GetClassName() const override { return "CountingPattern"; }
    std::atomic<long> computed{0};
};

/// The pattern, kept under `key` (a plain crop without one), read by a gamma
/// step (which is not kept).
NBRef<NBNode> graphOf(const NBRef<CountingPattern>& pattern, const KWHash128* key)
{
    NBRef<NBNode> kept = key ? NBRef<NBNode>(new NBKeptResult(*key, kKept))
                             : NBRef<NBNode>(new NBCrop(kKept.x0, kKept.y0, kKept.x1, kKept.y1));
    kept->SetInput(0, pattern);
    NBRef<NBGamma> gamma = NBMakeRef<NBGamma>();
    gamma->SetParameter(0, 0.8f, 1.2f, 1.0f, 1.0f);
    gamma->SetInput(0, kept);
    return gamma;
}

bool sameBytes(const Image& a, const Image& b)
{
    return a.rect == b.rect && a.px.size() == b.px.size() &&
           std::memcmp(a.px.data(), b.px.data(), a.px.size() * sizeof(NBVec4f)) == 0;
}

struct Step {
    const char* what;
    KWHash128 key;
    NBRect request;
    long hits, misses; // lookups of the render
    bool computedWhole; // the pattern computed over all of kKept, else not at all (or only what is read)
};

const NBRect kWhole{-8, -8, 72, 56};
const NBRect kPart{10, 10, 30, 20};
const NBRect kOtherPart{40, 20, 60, 40};
const KWHash128 kKeyA(1, 2, 3, 4), kKeyB(1, 2, 3, 5), kNoKey;

const Step kSteps[] = {
    {"made whole the first time, though part of it is read", kKeyA, kPart, 0, 1, true},
    {"found again for the whole", kKeyA, kWhole, 1, 0, false},
    {"found again for another part (another camera)", kKeyA, kOtherPart, 1, 0, false},
    {"another key (a moved caster) makes it again", kKeyB, kPart, 0, 1, true},
    {"the first key's result is still kept", kKeyA, kPart, 1, 0, false},
    {"a zero key keeps nothing and reads only what is asked", kNoKey, kPart, 0, 0, false},
};

/// Runs the steps with `render` (a renderer keeping results) and `counts`
/// (its lookups so far: hits, misses), each against the crop graph on
/// `plainRender`.
void runSteps(const std::function<Image(NBNode*, NBRect)>& render,
              const std::function<std::pair<long, long>()>& counts,
              const std::function<Image(NBNode*, NBRect)>& plainRender)
{
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.what);
        NBRef<CountingPattern> pattern = NBMakeRef<CountingPattern>();
        const KWHash128* key = &s.key;
        const std::pair<long, long> before = counts();
        const Image got = render(graphOf(pattern, key).get(), s.request);
        const std::pair<long, long> after = counts();
        EXPECT_EQ(after.first - before.first, s.hits);
        EXPECT_EQ(after.second - before.second, s.misses);
        if (s.computedWhole) {
            EXPECT_GE(pattern->computed.load(), NBRectArea(kKept));
        } else if (s.hits > 0) {
            EXPECT_EQ(pattern->computed.load(), 0) << "what only a kept result found reads was rendered";
        } else {
            EXPECT_GT(pattern->computed.load(), 0);
            EXPECT_LT(pattern->computed.load(), NBRectArea(kKept));
        }
        NBRef<CountingPattern> plainPattern = NBMakeRef<CountingPattern>();
        const Image want = plainRender(graphOf(plainPattern, nullptr).get(), s.request);
        EXPECT_TRUE(sameBytes(got, want)) << worstPixel(got, want);
    }
}

} // namespace

TEST(NBKeptResultTest, TheFusedProcessorRendererKeepsItWholeUnderItsKey)
{
    NBCPURenderer::ClearPageCache();
    NBCPURenderer::SetPageCacheLimit(std::size_t(16) << 20);
    NBRef<NBCPURenderer> kept = NBMakeRef<NBCPURenderer>();
    kept->SetFusedTiles(true);
    kept->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    runSteps([&](NBNode* node, NBRect rect) { return nbtest::render(node, rect, kept.get()); },
             [] {
                 const NBCPURenderer::PageCacheCounts c = NBCPURenderer::GetPageCacheCounts();
                 return std::pair<long, long>(c.hits, c.misses);
             },
             [](NBNode* node, NBRect rect) {
                 NBRef<NBCPURenderer> plain = NBMakeRef<NBCPURenderer>();
                 plain->SetFusedTiles(true);
                 plain->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
                 return nbtest::render(node, rect, plain.get());
             });
    // Two results were kept (keys A and B), each over the whole rectangle.
    EXPECT_EQ(NBCPURenderer::GetPageCacheCounts().entries, 2u);
    NBCPURenderer::SetPageCacheLimit(0);
    NBCPURenderer::ClearPageCache();
}

class NBKeptResultGLTest : public NBGLTest {};

TEST_F(NBKeptResultGLTest, TheGLRendererKeepsItWholeUnderItsKey)
{
    NBRef<NBGLRenderer> kept = NBMakeRef<NBGLRenderer>();
    kept->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    kept->SetPageCacheLimit(std::size_t(16) << 20);
    NBRef<NBGLRenderer> plain = NBMakeRef<NBGLRenderer>();
    plain->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    runSteps([&](NBNode* node, NBRect rect) { return renderGL(node, rect, kept.get()); },
             [&] {
                 const NBGLRenderer::PageCacheCounts c = kept->GetPageCacheCounts();
                 return std::pair<long, long>(c.hits, c.misses);
             },
             [&](NBNode* node, NBRect rect) { return renderGL(node, rect, plain.get()); });
    const NBGLRenderer::PageCacheCounts c = kept->GetPageCacheCounts();
    EXPECT_EQ(c.entries, 2u);
    EXPECT_EQ(c.bytes, 2u * static_cast<std::size_t>(NBRectArea(kKept)) * 16u);
}
