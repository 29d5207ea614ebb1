// The project window's canvas plays the scene's sound: its viewer plays
// audio exactly while the scene has a master track that is neither muted nor
// disabled, and a playing canvas takes a change of that at once. Played on
// the null output device that keeps no time of its own.

#include "ProjectWindowFixture.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <gtest/gtest.h>

namespace canvasmodulesceneaudio_test {

class CanvasModuleSceneAudioTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    CanvasModuleSceneAudioTest()
    {
        previousDevice = QVAudioMixer::getDefaultDevice();
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
        responder = controller->keyResponder();
        viewer = canvas->activeView();
        // Without a window the viewer is bound to the document by hand.
        viewer->setDocument(doc);
        // Playback jobs are dropped: nothing renders here.
        viewer->setPlaybackJobSink({[](NBRenderJob*) {}, [](NBUserJob*) {}});
        app.setCurrentDoc(doc);
    }
    ~CanvasModuleSceneAudioTest() override
    {
        canvas->pause(nullptr);
        app.setCurrentDoc(nullptr);
        QVAudioMixer::setDefaultDevice(previousDevice);
    }
    /// The document tells its modules that its sound changed.
    void soundChanged()
    {
        doc->postNotification(0x8000);
        loop.runUntilIdle();
    }
    QVAudioMasterTrack* master() const
    {
        auto it = scene->begin_t<QVAudioMasterTrack>();
        return it != scene->end_t<QVAudioMasterTrack>() ? *it : nullptr;
    }
    bool mixerPlays() const { return viewer->getAudioMixer() && viewer->getAudioMixer()->isPlaying(); }

    QVAudioMixer::Device previousDevice = QVAudioMixer::Device::NullManual;
    QVDocumentKeyResponder* responder = nullptr;
    QVGLViewer* viewer = nullptr;
};

TEST_F(CanvasModuleSceneAudioTest, TheCanvasPlaysTheScenesSoundWhileItsMasterTrackIsOn)
{
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(master(), nullptr) << "the sample has no sound";
    soundChanged();
    EXPECT_FALSE(viewer->playAudio()) << "no master track: nothing to play";

    // A track of sound comes with the scene's master track.
    static const KWUUID kAudioTrackFactory(0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu);
    QVSceneNode* sound = app.createSceneNode(kAudioTrackFactory, KWString("Sound"), 0);
    ASSERT_NE(sound, nullptr);
    scene->addNode(sound, KWString(), 0, false, nullptr);
    ASSERT_NE(master(), nullptr);
    soundChanged();
    EXPECT_TRUE(viewer->playAudio());

    // Playback plays it.
    scene->setCurrentTime(CMTimeMultiply(scene->getFrameDuration(), 45));
    ASSERT_TRUE(responder->validate("playForward:", nullptr));
    ASSERT_TRUE(responder->perform("playForward:", nullptr));
    loop.runUntilIdle();
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(mixerPlays()) << "the canvas plays with its sound";

    // Muted while playing: the sound stops at once, and comes back.
    master()->setMute(true);
    soundChanged();
    EXPECT_FALSE(viewer->playAudio());
    EXPECT_FALSE(mixerPlays()) << "muted";
    master()->setMute(false);
    soundChanged();
    EXPECT_TRUE(viewer->playAudio());
    EXPECT_TRUE(mixerPlays()) << "unmuted";

    // A disabled master track plays nothing either.
    master()->disable(false);
    soundChanged();
    EXPECT_FALSE(viewer->playAudio());
    EXPECT_FALSE(mixerPlays()) << "disabled";
}

} // namespace canvasmodulesceneaudio_test
