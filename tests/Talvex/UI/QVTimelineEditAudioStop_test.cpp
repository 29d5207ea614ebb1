// The sound stops before the timeline's ripple delete, insert time and split
// move or cut what it plays from: the project window's canvas plays with
// sound on the null output device that keeps no time of its own, each
// command runs, and the viewer's mixer has stopped (the edit done as well).

#include "ProjectWindowFixture.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <string>

namespace timelineeditaudiostop_test {

class TimelineEditAudioStopTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    TimelineEditAudioStopTest()
    {
        previousDevice = QVAudioMixer::getDefaultDevice();
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
        responder = controller->keyResponder();
        viewer = canvas->activeView();
        // Without a window the viewer is bound to the document by hand.
        viewer->setDocument(doc);
        // The canvas plays with sound (on the device above).
        viewer->setPlayAudio(true);
        // Playback jobs are dropped: nothing renders here.
        viewer->setPlaybackJobSink({[](NBRenderJob*) {}, [](NBUserJob*) {}});
        app.setCurrentDoc(doc);
        timeline = controller->mainTimelineModule();
        static const KWUUID kGroupFactory(0xee6b4918, 0x387a11d7, 0xa0210003, 0x9375d2ba);
        layer = app.createSceneNode(kGroupFactory, KWString("Layer"), 0);
        scene->addRootNode(layer);
        layer->getRootChannel()->setTimeExtent(KWTimeRange(frames(30), frames(60)));
        // A track for the mixer to play (it plays nothing without one).
        static const KWUUID kAudioTrackFactory(0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu);
        sound = app.createSceneNode(kAudioTrackFactory, KWString("Sound"), 0);
        if (sound)
            scene->addNode(sound, KWString(), 0, false, nullptr);
    }
    ~TimelineEditAudioStopTest() override
    {
        canvas->pause(nullptr);
        app.setCurrentDoc(nullptr);
        QVAudioMixer::setDefaultDevice(previousDevice);
    }
    /// Plays from frame 45 with sound; answers the viewer's mixer, playing.
    QVAudioMixer* play()
    {
        scene->setCurrentTime(frames(45));
        if (!responder->validate("playForward:", nullptr) || !responder->perform("playForward:", nullptr))
            return nullptr;
        loop.runUntilIdle();
        QVAudioMixer* mixer = viewer->getAudioMixer();
        return mixer && mixer->isPlaying() ? mixer : nullptr;
    }
    KWTimeRange extent() const { return layer->getRootChannel()->getTimeExtent(); }

    QVAudioMixer::Device previousDevice = QVAudioMixer::Device::NullManual;
    QVDocumentKeyResponder* responder = nullptr;
    QVGLViewer* viewer = nullptr;
    QVTimelineModule* timeline = nullptr;
    QVSceneNode* layer = nullptr;
    QVSceneNode* sound = nullptr;
};

TEST_F(TimelineEditAudioStopTest, RippleDeleteInsertTimeAndSplitStopTheSoundFirst)
{
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->getScene(), nullptr);
    const auto layers = [&] {
        std::vector<QVSceneNode*> out;
        for (QVSceneNode* node : scene->getRootNodes())
            if (node->getName().toUTF8().rfind("Layer", 0) == 0)
                out.push_back(node);
        return out;
    };
    struct Case {
        const char* command;
        bool handled;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"splitLayers:", true,
         [&] {
             scene->clearSelection();
             scene->selectObject(layer, true, false);
         },
         [&] {
             EXPECT_EQ(extent().start, frames(30));
             EXPECT_LT(CMTimeCompare(extent().duration, frames(60)), 0) << "split at the playhead";
             EXPECT_EQ(layers().size(), 2u) << "the second part";
         }},
        // Without a range the timeline inserts nothing and passes the
        // command on; the sound has stopped all the same.
        {"insertTime:", false, [&] { scene->clearSelection(); }, [&] { EXPECT_EQ(layers().size(), 2u); }},
        {"rippleDelete:", true,
         [&] {
             scene->clearSelection();
             scene->selectObject(layers().back() == layer ? layers().front() : layers().back(), true, false);
         },
         [&] { EXPECT_EQ(layers().size(), 1u) << "the second part deleted"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        c.prepare();
        QVAudioMixer* mixer = play();
        ASSERT_NE(mixer, nullptr) << "the canvas plays with sound";
        EXPECT_EQ(timeline->performEditCommand(c.command, nullptr), c.handled);
        EXPECT_FALSE(mixer->isPlaying()) << "the sound stopped";
        // Told of the edit, the playing canvas takes up the sound again.
        loop.runUntilIdle();
        c.check();
        canvas->pause(nullptr);
        loop.runUntilIdle();
    }
}

} // namespace timelineeditaudiostop_test
