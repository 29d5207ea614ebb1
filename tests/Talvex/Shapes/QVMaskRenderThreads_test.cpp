// Masks under the address and thread sanitizers (scripts/test-sanitizer runs
// these with the rest): image masks whose sources lead back to themselves
// render whole frames, and one shape's image is pulled on four threads at
// once while the main thread turns it into a mask and back.

#include "../RenderEngine/RenderSourceTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <cmtime/KWTimeRange.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qvmaskrenderthreads_test {

using namespace rendersourcetest;

class QVMaskRenderThreadsTest : public RenderSourceFixture {
protected:
    QVRotoshape* square(const char* name, double side)
    {
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", name);
        const double h = side / 2;
        for (const auto& [x, y] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}})
            shape->addVertex(shape->getNumberOfVertices(), x, y);
        shape->getClosedChannel().setValue(kCMTimeZero, 1);
        shape->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        return shape;
    }
    QVImageMask* imageMask(QVElement& owner, QVSceneNode* source)
    {
        auto* mask = new QVImageMask(nullptr, KWString("Image Mask"), 0);
        owner.addMaskBefore(mask, nullptr);
        mask->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        if (source)
            mask->getSourceChannel().getImage().setObjectID(source->getInstanceID());
        return mask;
    }
    std::shared_ptr<KWBitmap> renderFrame(bool cpu)
    { return renderSceneFrame(cpu, 80, 60); }
};

TEST_F(QVMaskRenderThreadsTest, ImageMasksLeadingBackToThemselvesRenderWholeFrames)
{
    // A layer whose image mask names the mask itself, and two layers that
    // mask each other through image masks.
    QVRotoshape* alone = square("Alone", 20);
    scene().addRootNode(alone);
    QVImageMask* self = imageMask(*alone, nullptr);
    self->getSourceChannel().getImage().setObjectID(self->getInstanceID());
    QVRotoshape* left = square("Left", 20);
    QVRotoshape* right = square("Right", 20);
    scene().addRootNode(left);
    scene().addRootNode(right);
    imageMask(*left, right);
    imageMask(*right, left);
    for (bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        if (!cpu)
            requireGL();
        std::shared_ptr<KWBitmap> frame = renderFrame(cpu);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->getWidth(), 80);
    }
}

TEST_F(QVMaskRenderThreadsTest, FourThreadsPullAShapeWhileTheMainThreadChangesItsRole)
{
    auto* owner = make<QVGroup>("QVGroup_Factory", "Owner");
    scene().addRootNode(owner);
    QVRotoshape* shape = square("Shape", 40);
    owner->addDescendantAfter(shape, nullptr);

    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> started{0};
    std::atomic<bool> stop{false};
    std::vector<int> drawn(kThreads, 0);
    std::vector<int> opaqueCentres(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
            KWMatrix44Tmpl<double> pixel;
            pixel[0][3] = 32;
            pixel[1][3] = 32;
            QVRenderParams params;
            std::vector<NBVec4f> page(64 * 64);
            started.fetch_add(1);
            // Each thread pulls at least kRounds times, and on until the
            // main thread is done.
            for (int round = 0; round < kRounds || !stop.load(); ++round) {
                NBRef<NBNode> node;
                {
                    // A render holds the node's object lock around its pull.
                    shape->acquireObjectLock();
                    VxRenderParameters vx;
                    VxAgent agent(vx, &pixel, true);
                    VxAgentRendererSentry sentry(agent, cpu.get());
                    node = shape->getNimbrel(QVRenderState(), agent, true, params);
                    shape->releaseObjectLock();
                }
                if (!node)
                    continue;
                NBRendererOutput o;
                o.node = node.get();
                o.rect = NBRectMake4i(0, 0, 64, 64);
                o.format = kNBFormatRGBAFloat;
                o.bitmap = NBMakeRef<NBBitmap>(page.data(), sizeof(NBVec4f) * 64, o.rect, kNBFormatRGBAFloat);
                cpu->RenderNode(o);
                ++drawn[i];
                opaqueCentres[i] += page[32 * 64 + 32].w > 0.99f;
            }
        });
    while (started.load() < kThreads)
        std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        // An edit holds the same lock, as the document's edits do.
        std::lock_guard<KWRecursiveMutex> lock(shape->getLock());
        if (round % 2 == 0)
            shape->convertToMask();
        else
            shape->convertToShape();
    }
    stop.store(true);
    for (std::thread& t : threads)
        t.join();
    // The square is filled in either role: every picture drawn is opaque at
    // its centre.
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_GE(drawn[i], kRounds) << i;
        EXPECT_EQ(opaqueCentres[i], drawn[i]) << i;
    }
    EXPECT_FALSE(shape->isMask());
}

} // namespace qvmaskrenderthreads_test
