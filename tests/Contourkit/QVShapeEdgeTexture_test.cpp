// The shape edge textures: their texels, and the node cache by renderer
// with its finaliser and renderers that end.

#include "platform/nimbrel/NBTestSupport.h"

#include <Contourkit/QVShapeEdgeTexture.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/fx/NBEdgeKernel.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/core/NBBitmap.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvshapeedgetexture_test {

// The kernels run from 0 to 6, and 7 must be refused even without a renderer. A texel is the
// profile at its column times the profile at its row.
TEST(QVShapeEdgeTexture, TexelsAreProductsOfTheKernelsProfile)
{
    for (int k = 0; k <= 6; ++k) {
        SCOPED_TRACE(k);
        const auto kernel = static_cast<QVShapeEdgeTexture::Kernel>(k);
        NBRef<NBNode> node = QVShapeEdgeTexture::createNimbrelNode(kernel);
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        const NBRect dod = r->GetDOD(node.get());
        EXPECT_EQ(dod.x0, 0);
        EXPECT_EQ(dod.y0, 0);
        EXPECT_EQ(dod.x1, 64);
        EXPECT_EQ(dod.y1, 64);
        const nbtest::Image img = nbtest::render(node.get(), NBRectMake4i(0, 0, 64, 64));
        // Column and row 63 lie inside the edge (coverage 1), 0 outside it;
        // the rest follows the profile at double precision within a float.
        EXPECT_EQ(img.at(63, 63).w, 1.0f);
        // Row 63 contributes 1 and column 0 contributes 0, so the product is 0: one coordinate
        // outside the edge is enough to clear a texel.
        EXPECT_EQ(img.at(0, 63).w, 0.0f);
        for (const auto& [x, y] : {std::pair{62, 61}, {32, 63}, {20, 40}, {48, 48}}) {
            // Maps texels to the profile's range at radius 2: column 62 gives 0, column 1 gives 61
            // · 2 / 61 = 2, and column 32 gives 30 · 2 / 61, about 0.98. Columns 0 and 63 fall
            // just beyond the two ends.
            const double want = NBEdgeKernel::eval((62 - x) * 2.0 / 61, 2, k) * NBEdgeKernel::eval((62 - y) * 2.0 / 61, 2, k);
            EXPECT_NEAR(img.at(x, y).w, want, 1e-6) << x << ", " << y;
            EXPECT_EQ(img.at(x, y).x, img.at(x, y).w) << "all four channels";
        }
    }
    EXPECT_THROW(QVShapeEdgeTexture::getNimbrelNode(nullptr, static_cast<QVShapeEdgeTexture::Kernel>(7)),
                 KWIllegalArgumentException);
}

TEST(QVShapeEdgeTexture, TheGLRenderersKernelImagesKeepTwoEntries)
{
    using K = QVShapeEdgeTexture;
    // The 8-bit image of the kernel at its size and radius, in all four
    // channels.
    struct Case {
        K::Kernel kernel;
        int size;
        double radius;
    };
    for (const Case& c : {Case{K::linear, 16, 2.0}, Case{K::gaussian, 32, 3.5}, Case{K::smoothStep, 8, 1.0}}) {
        const NBRef<NBNode> node = K::createNimbrelTexture(c.kernel, c.size, c.radius, nullptr);
        // The pixels are read straight from the bitmap behind the node, so the node must be a
        // bitmap loader; it is held in the loop and keeps the bytes valid.
        auto* loader = dynamic_cast<NBBitmapLoader*>(node.get());
        ASSERT_NE(loader, nullptr);
        const NBBitmap& bitmap = *loader->GetBitmap();
        EXPECT_EQ(bitmap.GetRect(), NBRectMake4i(0, 0, c.size, c.size));
        const auto* bytes = static_cast<const unsigned char*>(bitmap.GetData());
        // First texel, last texel and one off the diagonal: for size 16 the last is row 8, column
        // 5, which would expose a swap of row and column.
        for (const auto& [row, column] : {std::pair{0, 0}, {c.size - 1, c.size - 1}, {c.size / 2, c.size / 3}}) {
            // Rows are stepped by the bitmap's own row bytes, which may exceed 4 · size, and
            // columns by four one-byte channels.
            const unsigned char* texel = bytes + static_cast<std::size_t>(row) * bitmap.GetRowBytes() + 4 * column;
            const unsigned char want = NBEdgeKernel::evalTexel8(row, column, c.size, c.radius, c.kernel);
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(texel[channel], want) << c.kernel << " at " << row << ", " << column;
        }
    }
    // Two kept: a repeated request hits, a third kind replaces the older.
    const NBRef<NBNode> a = K::createNimbrelTexture(K::sine, 16, 2.0, nullptr);
    // Differs from a in the radius alone. The nodes are held in variables throughout, so a new
    // node cannot reuse the address of a dropped one and pass as the same.
    const NBRef<NBNode> b = K::createNimbrelTexture(K::sine, 16, 2.5, nullptr);
    EXPECT_NE(a, b) << "the radius is part of the key";
    EXPECT_EQ(K::createNimbrelTexture(K::sine, 16, 2.0, nullptr), a);
    EXPECT_EQ(K::createNimbrelTexture(K::sine, 16, 2.5, nullptr), b);
    // Differs from a in the size alone. It is the third key, so one of the two entries has to go.
    const NBRef<NBNode> c = K::createNimbrelTexture(K::sine, 32, 2.0, nullptr);
    // Must come before the next check: asking for the dropped entry creates it anew, which may
    // push out another.
    EXPECT_EQ(K::createNimbrelTexture(K::sine, 16, 2.5, nullptr), b) << "the newer stays";
    EXPECT_NE(K::createNimbrelTexture(K::sine, 16, 2.0, nullptr), a) << "the older went for the third";
    EXPECT_THROW(K::createNimbrelTexture(static_cast<K::Kernel>(7), 16, 2.0, nullptr), KWIllegalArgumentException);
}

TEST(QVShapeEdgeTexture, NodesAreCachedPerRendererUntilItsBuildOrItEnds)
{
    using K = QVShapeEdgeTexture;
    NBRef<NBCPURenderer> a = NBMakeRef<NBCPURenderer>();
    NBRef<NBCPURenderer> b = NBMakeRef<NBCPURenderer>();
    // Held to the end of the test, so that later comparisons with it compare against a node that
    // still exists.
    const NBRef<NBNode> first = K::getNimbrelNode(a.get(), K::smoothStep);
    EXPECT_EQ(K::getNimbrelNode(a.get(), K::smoothStep), first) << "a second request is served from the cache";
    const NBRef<NBNode> other = K::getNimbrelNode(b.get(), K::smoothStep);
    EXPECT_NE(other, first) << "each renderer its own node";
    // Two requests give equal pixels, whichever renderer asked.
    const nbtest::Image pa = nbtest::render(first.get(), NBRectMake4i(0, 0, 64, 64));
    const nbtest::Image pb = nbtest::render(other.get(), NBRectMake4i(0, 0, 64, 64));
    EXPECT_EQ(nbtest::maxError(pa, pb), 0.0f);
    EXPECT_NE(K::getNimbrelNode(a.get(), K::sine), first) << "kernels are keyed";
    {
        // The scope is the point: the entries are dropped when this object is destroyed at the
        // closing brace.
        QVShapeEdgeTextureFinalizer end(a.get());
    }
    // This request also puts a new entry for a into the cache, so a and b both occupy it during
    // the rounds below.
    EXPECT_NE(K::getNimbrelNode(a.get(), K::smoothStep), first) << "the finaliser dropped a's entries";
    EXPECT_EQ(K::getNimbrelNode(b.get(), K::smoothStep), other) << "and kept b's";
    // Renderers that end without a finaliser leave no entry behind: six in
    // turn on the stack each get cached, then a later one still does.
    for (int i = 0; i < 6; ++i) {
        // Six rounds are more than the four renderers the cache holds, so entries left behind by
        // ended renderers would fill it and the repeated request would stop matching.
        NBCPURenderer onStack;
        const NBRef<NBNode> n = K::getNimbrelNode(&onStack, K::erfc_filter);
        EXPECT_EQ(K::getNimbrelNode(&onStack, K::erfc_filter), n) << "cached while it lives, round " << i;
        // Nobody holds a counted reference to a renderer on the stack; one taken by the cache
        // could end in a release that tries to free stack memory.
        EXPECT_EQ(onStack.GetRetainCount(), 0) << "the cache takes no reference";
    }
    // Five live renderers: the fifth is served, uncached.
    std::vector<NBRef<NBCPURenderer>> many;
    for (int i = 0; i < 5; ++i)
        many.push_back(NBMakeRef<NBCPURenderer>());
    // Ends the two earlier renderers so that their places are free for the four that follow.
    a.reset();
    b.reset();
    // The returned nodes are not needed; the calls are there to fill the cache with four
    // renderers.
    for (int i = 0; i < 4; ++i)
        K::getNimbrelNode(many[static_cast<std::size_t>(i)].get(), K::linear);
    const NBRef<NBNode> fifth = K::getNimbrelNode(many[4].get(), K::linear);
    ASSERT_TRUE(fifth);
    // A full cache still yields a usable node, but a new one for each request.
    EXPECT_NE(K::getNimbrelNode(many[4].get(), K::linear), fifth) << "four other renderers hold the cache";
    // Also called for the fifth renderer, which has no entry to clear.
    for (auto& r : many)
        K::clearNodeCacheForRenderer(r.get());
}

// The caches hand one node to the renders of every thread: it is pointwise
// from the start, so that no render has to mark it (a write they would race
// on).
TEST(QVShapeEdgeTexture, CachedNodesArePointwiseBeforeTheyAreHandedOut)
{
    using K = QVShapeEdgeTexture;
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    // Covers both ways to get a node: with no renderer and with a live one. Freshly created nodes
    // are checked next to them, since the flag has to be set at creation and not on storing.
    for (NBRenderer* r : {static_cast<NBRenderer*>(nullptr), static_cast<NBRenderer*>(renderer.get())})
        for (K::Kernel k : {K::linear, K::erfc_filter, K::smoothStep}) {
            EXPECT_NE(K::getNimbrelNode(r, k)->GetFlags(-1) & kNBFlagPointwise, 0u) << k << (r ? " cached" : " shared");
            EXPECT_NE(K::createNimbrelNode(k)->GetFlags(-1) & kNBFlagPointwise, 0u) << k;
        }
    K::clearNodeCacheForRenderer(renderer.get());
}

TEST(QVShapeEdgeTexture, ADescriptionKeepsItsResolutionAndRadiusAcrossKernels)
{
    using K = QVShapeEdgeTexture;
    EXPECT_EQ(K::getDefaultResolution(), 64);
    K texture(K::gaussian);
    EXPECT_EQ(texture.getKernel(), K::gaussian);
    EXPECT_EQ(texture.getResolution(), 64);
    EXPECT_EQ(texture.getRadius(), 2.0);
    // smoothStep comes twice so that setting the kernel already in place is covered as well as a
    // real change.
    for (const K::Kernel kernel : {K::smoothStep, K::smoothStep, K::linear}) {
        texture.setKernel(kernel);
        EXPECT_EQ(texture.getKernel(), kernel);
        EXPECT_EQ(texture.getResolution(), 64) << "a new kernel keeps the resolution";
        EXPECT_EQ(texture.getRadius(), 2.0) << "and the radius";
    }
    // The kernel is still linear, the last one set in the loop: a reset does not return to the
    // gaussian given at construction.
    texture.resetTexture();
    EXPECT_EQ(texture.getKernel(), K::linear) << "nothing to reset";
    EXPECT_EQ(texture.getResolution(), 64);
}

TEST(QVShapeEdgeTexture, ABitmapNodeReadsTheBitmapOverItsRectangle)
{
    const NBRef<NBBitmap> bitmap = NBEdgeKernel::createNimbrelBitmap(true, QVShapeEdgeTexture::sine, 8, 2.0);
    const NBRef<NBNode> node = QVShapeEdgeTexture::createBitmapNode(bitmap);
    auto* loader = dynamic_cast<NBBitmapLoader*>(node.get());
    ASSERT_NE(loader, nullptr);
    // Compares addresses: the node refers to the given bitmap itself and not to a copy.
    EXPECT_EQ(loader->GetBitmap(), bitmap.get());
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    const NBRect dod = r->GetDOD(node.get());
    EXPECT_EQ(dod, NBRectMake4i(0, 0, 8, 8));
    const nbtest::Image img = nbtest::render(node.get(), NBRectMake4i(0, 0, 8, 8));
    // evalTexel takes the row first, so y goes before x. The off-diagonal points (3, 5) and (6, 1)
    // check the placement, and the tolerance is far finer than an 8-bit step of 1 / 255.
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 7}, {3, 5}, {6, 1}})
        EXPECT_NEAR(img.at(x, y).w, NBEdgeKernel::evalTexel(y, x, 8, 2.0, QVShapeEdgeTexture::sine), 1e-6)
            << x << ", " << y;
}

} // namespace qvshapeedgetexture_test
