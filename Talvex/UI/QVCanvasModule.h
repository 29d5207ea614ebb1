#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVAudioMasterTrack;
class QVToolbarModule;
#include <ui/Color.h>

/// The canvas area of the project window. So far its view shows the canvas
/// background colour; it moves the scene's current time and carries the
/// transport's state: playing (no frames are shown yet), the loop mode, the
/// master track's mute and the record switch.
class QV_EXPORT QVCanvasModule : public QVProViewModule {
public:
    QVCanvasModule();
    ~QVCanvasModule() override;
    const char* moduleClassName() const override { return "QVCanvasModule"; }

    /// The canvas background colour: sRGB 31/255 grey, opaque.
    static ui::Color qvCanvasBackgroundColor();

    /// Moves the scene of the window's document to `time` and posts the
    /// current-time notification (2). Nothing without a document.
    void setCurrentTime(const CMTime& time);
    void stopPause();
    bool isPlaying() const { return _playing; }
    /// Playing sets scene flag 128; pausing clears it.
    void play(void* sender);
    /// Moves to the play range's start first.
    void playFromStart(void* sender);
    void pause(void* sender);

    // The transport buttons' actions.
    /// Pauses and moves to the scene's start.
    void goToStartControlAction(void* sender);
    /// Switches the play-mode preference between once (0) and loop (1).
    void loopSegmentedControlAction(void* sender);
    /// Mutes or unmutes the scene's master track.
    void muteSegmentedControlAction(void* sender);
    /// Turns the record switch (the scene settings' animate flag) over.
    void recordControlAction(void* sender);

    /// The first master audio track of the window's scene, or null.
    QVAudioMasterTrack* masterAudioTrack() const;
    /// Whether the master track is muted. Until the master track carries a
    /// mute channel of its own, muting disables it (its sound leaves the mix).
    static bool isMuted(const QVAudioMasterTrack& track);
    static void setMuted(QVAudioMasterTrack& track, bool muted);

    /// Scene flag set while the canvas plays.
    static constexpr std::uint32_t kPlayingSceneFlag = 128;

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    QVToolbarModule* mainToolbar() const;
    bool _playing = false;
};
