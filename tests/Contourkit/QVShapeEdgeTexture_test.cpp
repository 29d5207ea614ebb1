// The shape edge textures: their texels, and the node cache by renderer
// with its finaliser and renderers that end.

#include "platform/nimbrel/NBTestSupport.h"

#include <Contourkit/QVShapeEdgeTexture.h>

#include <kernwell/KWException.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/fx/NBEdgeKernel.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvshapeedgetexture_test {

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
        EXPECT_EQ(img.at(0, 63).w, 0.0f);
        for (const auto& [x, y] : {std::pair{62, 61}, {32, 63}, {20, 40}, {48, 48}}) {
            const double want = NBEdgeKernel::eval((62 - x) * 2.0 / 61, 2, k) * NBEdgeKernel::eval((62 - y) * 2.0 / 61, 2, k);
            EXPECT_NEAR(img.at(x, y).w, want, 1e-6) << x << ", " << y;
            EXPECT_EQ(img.at(x, y).x, img.at(x, y).w) << "all four channels";
        }
    }
    EXPECT_THROW(QVShapeEdgeTexture::getNimbrelNode(nullptr, static_cast<QVShapeEdgeTexture::Kernel>(7)),
                 KWIllegalArgumentException);
}

TEST(QVShapeEdgeTexture, NodesAreCachedPerRendererUntilItsBuildOrItEnds)
{
    using K = QVShapeEdgeTexture;
    NBRef<NBCPURenderer> a = NBMakeRef<NBCPURenderer>();
    NBRef<NBCPURenderer> b = NBMakeRef<NBCPURenderer>();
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
        QVShapeEdgeTextureFinalizer end(a.get());
    }
    EXPECT_NE(K::getNimbrelNode(a.get(), K::smoothStep), first) << "the finaliser dropped a's entries";
    EXPECT_EQ(K::getNimbrelNode(b.get(), K::smoothStep), other) << "and kept b's";
    // Renderers that end without a finaliser leave no entry behind: six in
    // turn on the stack each get cached, then a later one still does.
    for (int i = 0; i < 6; ++i) {
        NBCPURenderer onStack;
        const NBRef<NBNode> n = K::getNimbrelNode(&onStack, K::erfc_filter);
        EXPECT_EQ(K::getNimbrelNode(&onStack, K::erfc_filter), n) << "cached while it lives, round " << i;
        EXPECT_EQ(onStack.GetRetainCount(), 0) << "the cache takes no reference";
    }
    // Five live renderers: the fifth is served, uncached.
    std::vector<NBRef<NBCPURenderer>> many;
    for (int i = 0; i < 5; ++i)
        many.push_back(NBMakeRef<NBCPURenderer>());
    a.reset();
    b.reset();
    for (int i = 0; i < 4; ++i)
        K::getNimbrelNode(many[static_cast<std::size_t>(i)].get(), K::linear);
    const NBRef<NBNode> fifth = K::getNimbrelNode(many[4].get(), K::linear);
    ASSERT_TRUE(fifth);
    EXPECT_NE(K::getNimbrelNode(many[4].get(), K::linear), fifth) << "four other renderers hold the cache";
    for (auto& r : many)
        K::clearNodeCacheForRenderer(r.get());
}

} // namespace qvshapeedgetexture_test
