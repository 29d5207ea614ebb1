// Node previews: the play times, one frame in flight, the timer in both
// modes, slow renders, and the owned document's end.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"
#include "../RenderEngine/RenderJobTestKit.h"

#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVImagePreview.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>

#include <nimbrel/core/NBRef.h>

#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <vector>

namespace qvcommandtest {
namespace {

class QVLibraryPreviewCtrlTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        layer = make<QVGroup>(kLayerClass, "Layer");
        scene->addRootNode(layer);
        place(layer, secs(0), secs(2));
    }
    void TearDown() override { rt::MainLoop::install(nullptr); }
    /// A controller whose renders are recorded and completed by hand.
    std::unique_ptr<QVLibraryNodePreviewCtrl> controller()
    {
        auto c = QVLibraryNodePreviewCtrl::create(layer, scene);
        QVNodePreviewRenderer renderer;
        renderer.display = [this] { ++redraws; };
        renderer.displayForTime = [this](const CMTime& t) { requested.push_back(CMTimeGetSeconds(t)); };
        c->setImagePreviewView(renderer);
        return c;
    }
    static int frame(double seconds) { return static_cast<int>(seconds * 30 + 0.5); }

    rt::ManualLoop loop;
    QVGroup* layer = nullptr;
    std::vector<double> requested;
    int redraws = 0;
};

} // namespace

TEST_F(QVLibraryPreviewCtrlTest, PlayTimesStepOneFrameAndLoopAfterTheLastWholeFrame)
{
    auto c = controller();
    EXPECT_EQ(CMTimeGetSeconds(c->timeRange().duration), 2.0) << "the node's extent";
    CMTime t = kCMTimeZero;
    std::vector<int> frames;
    for (int i = 0; i < 61; ++i) {
        t = c->nextPlayTime(t);
        frames.push_back(frame(CMTimeGetSeconds(t)));
    }
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[58], 59);
    EXPECT_EQ(frames[59], 0) << "after 59/30 s back to the start";
    EXPECT_EQ(frames[60], 1);
    c->setTimeRange(KWTimeRange(secs(1), secs(1)));
    EXPECT_EQ(frame(CMTimeGetSeconds(c->nextPlayTime(CMTimeMake(15, 30)))), 30) << "before the start: the start";
    EXPECT_DOUBLE_EQ(c->frameInterval(), 1.0 / 30);

    // A scene without a usable rate still ticks at 30 frames a second; no
    // scene at all does not move.
    QVLibraryPreviewCtrl bare(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(bare.frameInterval(), 1.0 / 30);
    EXPECT_EQ(CMTimeCompare(bare.nextPlayTime(secs(3)), secs(3)), 0);
    EXPECT_FALSE(bare.isPlaying());
}

TEST_F(QVLibraryPreviewCtrlTest, OneFrameInFlightAndSlowFramesRestartTheTimer)
{
    auto c = controller();
    c->togglePlay(nullptr);
    ASSERT_TRUE(c->isPlaying());
    ASSERT_TRUE(c->hasTimer());
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(frame(requested.back()), 1);

    // The frame comes back before the next tick: the tick asks for the next.
    c->renderComplete();
    loop.advance(1.0 / 30 + 1e-6);
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(frame(requested.back()), 2);

    // A slow frame: the tick finds it in flight and drops the timer; the
    // completion restarts it with the next frame.
    loop.advance(1.0 / 30);
    EXPECT_FALSE(c->hasTimer());
    EXPECT_TRUE(c->shouldRerender());
    EXPECT_TRUE(c->isPlaying());
    loop.advance(1.0);
    EXPECT_EQ(requested.size(), 2u) << "nothing queued while waiting";
    c->renderComplete();
    EXPECT_TRUE(c->hasTimer());
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(frame(requested.back()), 3);

    // The timer also runs while a control is dragged.
    c->renderComplete();
    loop.setMode(rt::kEventTrackingMode);
    loop.advance(1.0 / 30 + 1e-6);
    EXPECT_EQ(requested.size(), 4u);
    loop.setMode(rt::kDefaultMode);

    // Stopping twice and starting again leaves one timer; paused, an update
    // redraws the current picture.
    c->togglePlay(nullptr);
    EXPECT_FALSE(c->hasTimer());
    c->update(nullptr);
    c->previewDidResize();
    EXPECT_EQ(redraws, 2);
    c->stopPlaying();
    c->togglePlay(nullptr);
    c->togglePlay(nullptr);
    EXPECT_FALSE(c->hasTimer());
    c->togglePlay(nullptr);
    c.reset(); // freed while playing: stopped first
    const std::size_t before = requested.size();
    loop.advance(1.0);
    EXPECT_EQ(requested.size(), before);
}

TEST_F(QVLibraryPreviewCtrlTest, TheNodeIsLookedForInTheControllersOwnScene)
{
    auto c = controller();
    c->setSceneNodeID(layer->getInstanceID());
    // The application's current document is another one: the preview still plays.
    _app.setCurrentDoc(nullptr);
    c->togglePlay(nullptr);
    c->renderComplete();
    loop.advance(1.0 / 30 + 1e-6);
    EXPECT_EQ(requested.size(), 2u);
    // A node that is gone is not rendered: the preview stalls.
    c->setSceneNodeID(0xFFFFFFF0u);
    c->renderComplete();
    loop.advance(1.0 / 30 + 1e-6);
    EXPECT_EQ(requested.size(), 2u);
    loop.advance(1.0 / 30);
    EXPECT_FALSE(c->hasTimer());
    c->stopPlaying();
    _app.setCurrentDoc(window.getDocument());
}

TEST_F(QVLibraryPreviewCtrlTest, TheImageWellRendersEachFrameAndItsCompletionTicksOn)
{
    scene->setRenderManager(new QVRenderManager(scene));
    // A node with bounds, so the well has something to lay out.
    auto* solid = new renderjobtest::SolidElement();
    scene->addRootNode(solid);
    solid->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, secs(2)));
    std::vector<NBRef<QVNBBuilderJob>> jobs;
    {
        auto c = QVLibraryNodePreviewCtrl::create(solid, scene);
        auto well = std::dynamic_pointer_cast<QVImagePreview>(c->view());
        ASSERT_TRUE(well);
        EXPECT_EQ(well->renderDelegate(), c.get());
        well->setEnqueueFunction([&](QVNBBuilderJob& job) {
            jobs.emplace_back(&job);
            return 0;
        });
        c->togglePlay(nullptr);
        ASSERT_EQ(jobs.size(), 1u) << "the first frame goes to the render queue";
        loop.advance(1.0 / 30 + 1e-6); // the frame is still out: the timer waits
        EXPECT_FALSE(c->hasTimer());
        EXPECT_EQ(jobs.size(), 1u);
        // The well puts the picture in place and tells the controller.
        well->callRenderDelegate(ui::Image(4, 4, 1.0), ui::Size{4, 4});
        EXPECT_TRUE(c->hasTimer());
        EXPECT_EQ(jobs.size(), 2u);
        c->stopPlaying();
        for (NBRef<QVNBBuilderJob>& job : jobs)
            job->canceled();
        jobs.clear();
        well->setEnqueueFunction(nullptr);
        c.reset();
        EXPECT_EQ(well->renderDelegate(), nullptr);
    }
    loop.runUntilIdle();
}

// A resized well renders its picture anew, paused or playing; a move that
// keeps its size renders nothing, and a well the controller let go no more.
TEST_F(QVLibraryPreviewCtrlTest, AResizedWellRendersItsPictureAgainEvenWhilePaused)
{
    auto c = QVLibraryNodePreviewCtrl::create(layer, scene);
    auto well = std::make_shared<QVImagePreview>(ui::Rect(0, 0, 288, 210));
    c->setImagePreview(well);
    QVNodePreviewRenderer renderer;
    renderer.display = [this] { ++redraws; };
    renderer.displayForTime = [this](const CMTime& t) { requested.push_back(CMTimeGetSeconds(t)); };
    c->setImagePreviewView(renderer);
    well->setFrame(ui::Rect(0, 0, 300, 220));
    EXPECT_EQ(redraws, 1) << "paused";
    well->setFrame(ui::Rect(10, 10, 300, 220));
    EXPECT_EQ(redraws, 1) << "moved, same size";
    c->togglePlay(nullptr);
    well->setFrame(ui::Rect(10, 10, 200, 150));
    EXPECT_EQ(redraws, 2) << "playing";
    c->stopPlaying();
    c->setImagePreview(nullptr);
    well->setFrame(ui::Rect(0, 0, 100, 80));
    EXPECT_EQ(redraws, 2) << "let go";
    c.reset();
    loop.runUntilIdle();
}

TEST_F(QVLibraryPreviewCtrlTest, AnOwnedDocumentGoesAfterItsRendersWereAborted)
{
    int deleted = 0;
    QVLibraryPreviewCtrl::setDocumentDeleter([&](QVScene& s) {
        EXPECT_EQ(&s, scene);
        ++deleted;
    });
    {
        auto c = controller();
        c->setShouldDeleteDocument(true);
    }
    {
        auto c = controller();
    }
    QVLibraryPreviewCtrl::setDocumentDeleter(nullptr);
    EXPECT_EQ(deleted, 1);
}

} // namespace qvcommandtest
