// One shape drawn into the image graph on four threads at four times while
// the main thread asks for its bounds and border: each thread's picture
// equals the one drawn alone beforehand.

#include "platform/nimbrel/NBTestSupport.h"
#include "ShapeTestSupport.h"

#include <Contourkit/QVShapeEdgeTexture.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qvshapedrawthreads_test {

// Both the number of threads and the number of times. The keyframes below sit at 0 and kTimes - 1
// = 3, so the first and last pictures fall exactly on them.
constexpr int kTimes = 4;
// Leaves room for the corner at its farthest, 130 plus half the outline width, 3, and for the
// outline on the negative side.
const NBRect kArea = NBRectMake4i(-30, -30, 140, 140);

// An outlined square, its gradient fill sliding with time, one corner
// moving from 100 to 130.
void makeShape(shapetest::OwnedShape& shape)
{
    shape.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    shape.getClosedChannel()->setValue(kCMTimeZero, 1);
    // Vertex 2 is the corner (100, 100). Just its x is animated, so the left edge stays at 0 and
    // the bounds can be checked at each time.
    QVCurve* corner = shape.getCurve()->getVertex(2).x->getValueChannel()->getCurve();
    corner->setKeyframe(CMTimeMake(0, 1), 100);
    corner->setKeyframe(CMTimeMake(kTimes - 1, 1), 130);
    shape.getStrokeFolder()->enable(true, false);
    // Half of this width, 3, is what the bounds test expects beyond the left edge.
    shape.getStrokeWidthChannel()->setValue(kCMTimeZero, 6);
    shape.getFillModeChannel()->setValue(kCMTimeZero, 1);
    QVChannelGradientPositioned* g = shape.getGradientChannel();
    g->setColorStops({{0.0, 1, 0, 0}, {1.0, 0, 0, 1}});
    QVCurve* start = g->getStartChannel().getX().getCurve();
    // The gradient's start slides from 0 to 60 while its end stays at (100, 0), so the fill
    // differs between times as well as the outline.
    start->setKeyframe(CMTimeMake(0, 1), 0);
    start->setKeyframe(CMTimeMake(kTimes - 1, 1), 60);
    g->getEndChannel().setValue(kCMTimeZero, 100, 0);
}

// Builds the node graph for time k and renders it before returning. The two matrices are required
// outputs of getNimbrel that the picture does not need.
nbtest::Image drawAt(shapetest::OwnedShape& shape, int k, NBRenderer* renderer)
{
    QVShapeRenderState state(CMTimeMake(k, 1));
    state.renderer = renderer;
    state.colorSpace = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    KWMatrix44Tmpl<double> geometry, gradient;
    NBRef<NBNode> node = shape.getNimbrel(state, geometry, gradient, true);
    // Its destructor runs after the returned image has been rendered, so the renderer's cached
    // edge textures last through the rendering and are dropped afterwards.
    QVShapeEdgeTextureFinalizer end(renderer);
    return nbtest::render(node.get(), kArea, renderer);
}

TEST(QVShapeDrawThreads, fourTimesOnFourThreadsWhileTheBoundsAreAsked)
{
    shapetest::OwnedShape shape;
    makeShape(shape);
    std::array<nbtest::Image, kTimes> alone;
    for (int k = 0; k < kTimes; ++k) {
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        alone[static_cast<std::size_t>(k)] = drawAt(shape, k, r.get());
    }
    // At y = 95 the edge from (100, 0) to the moved corner (130, 100) passes x = 128.5, so 125 is
    // inside. With the corner at 100 the outline ends near 103 and the pixel is clear. This proves
    // that the times differ, without which mixed-up threads would go unnoticed.
    ASSERT_GT(alone[kTimes - 1].at(125, 95).w, 0.9f) << "the moved corner is drawn";
    ASSERT_EQ(alone[0].at(125, 95).w, 0.0f);

    // Each thread writes its own row, so the array needs no lock; it is read after the threads are
    // joined.
    std::array<std::array<float, 3>, kTimes> worst{};
    std::vector<std::thread> threads;
    for (int k = 0; k < kTimes; ++k) {
        // k is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and outlives them.
        threads.emplace_back([&, k] {
            NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
            // Each thread starts at its own time and moves on by one: thread 3 draws times 3, 0
            // and 1. The shape is thus asked for differing times at once and its current params
            // keep changing hands.
            for (int round = 0; round < 3; ++round) {
                const nbtest::Image got = drawAt(shape, (k + round) % kTimes, r.get());
                const nbtest::Image& want = alone[static_cast<std::size_t>((k + round) % kTimes)];
                worst[static_cast<std::size_t>(k)][static_cast<std::size_t>(round)] = nbtest::maxError(got, want);
            }
        });
    }
    // The main thread: bounds and border at each time, under the lock as
    // hit tests ask for them.
    int asked = 0;
    for (int i = 0; i < 200; ++i) {
        const QVShapeRenderState state(CMTimeMake(i % kTimes, 1));
        std::lock_guard<KWRecursiveMutex> lock(shape.getLock());
        KWRect<double> bounds;
        // getCurrentRenderParams returns a reference into the shape that the drawing threads also
        // use, so the lock has to cover both this call and the use of the result.
        shape.getShapeBounds(&bounds, state, &shape.getCurrentRenderParams(state));
        double bx = -1, by = -1;
        shape.getBorderSize(state, &bx, &by);
        EXPECT_NEAR(bounds.x, -3, 1e-9);
        // The square's 100 plus 3 on each side gives 106 at time 0; the moving corner can widen it
        // later.
        EXPECT_GE(bounds.width, 106 - 1e-9);
        // An outline of width 6 needs no border. The starting value -1 shows that the zero was
        // written by the call.
        EXPECT_EQ(bx, 0);
        ++asked;
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(asked, 200);
    for (int k = 0; k < kTimes; ++k)
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(worst[static_cast<std::size_t>(k)][static_cast<std::size_t>(round)], 0.0f)
                << "thread " << k << " round " << round;
}

// Render workers that share one renderer share its cached edge texture
// node: drawing two shapes at once, each under its own lock, only reads the
// node (under the thread sanitizer a write to it from both is reported).
TEST(QVShapeDrawThreads, twoShapesOnTwoThreadsOfOneRendererShareItsEdgeTextureWithoutWritingIt)
{
    std::array<shapetest::OwnedShape, 2> shapes;
    for (shapetest::OwnedShape& shape : shapes) {
        makeShape(shape);
        shape.getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, 8);
    }
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // Holds both workers at the start so that they enter getNimbrel at nearly the same moment;
    // otherwise the first could finish before the second has begun.
    std::atomic<bool> go{false};
    std::array<NBRef<NBNode>, 2> drawn;
    auto worker = [&](std::size_t i) {
        while (!go.load())
            std::this_thread::yield();
        QVShapeRenderState state(CMTimeMake(static_cast<int>(i), 1));
        state.renderer = r.get();
        state.colorSpace = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
        KWMatrix44Tmpl<double> geometry, gradient;
        // Each worker draws its own shape into its own slot, leaving the renderer and its cache as
        // what the two share.
        drawn[i] = shapes[i].getNimbrel(state, geometry, gradient, true);
    };
    std::thread a(worker, 0), b(worker, 1);
    go = true;
    a.join();
    b.join();
    ASSERT_TRUE(drawn[0] && drawn[1]);
    // Asked for once both workers are done, while the renderer's entries are still in place.
    const NBRef<NBNode> edge = QVShapeEdgeTexture::getNimbrelNode(r.get(), QVShapeEdgeTexture::erfc_filter);
    EXPECT_NE(edge->GetFlags(-1) & kNBFlagPointwise, 0u) << "the cached node is pointwise from the start";
    // Declared after r and so destroyed before it: the entries go while the renderer is still
    // alive.
    QVShapeEdgeTextureFinalizer end(r.get());
}

} // namespace qvshapedrawthreads_test
