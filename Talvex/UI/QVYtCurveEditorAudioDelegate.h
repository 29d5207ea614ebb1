#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>

class QVAudioLayer;
class QVAudioMasterTrack;
class QVAudioMixer;
class QVAudioTrack;
class QVDocument;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;
class QVYtCurveEditorCtrl;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// The audio side of the curve editor: which track's waveform is shown
/// behind the curves (one selected track shows that track, several selected
/// ones show none, no selection shows the master), cheap tests of whether
/// the master, the audio layer or the shown track's footage changed (object
/// identifiers and static hashes), the track menu of the audio pop-up, and
/// the audio played while the editor's ruler is scrubbed (one mixer, made
/// on the first scrub and kept).
///
/// The tracks are those of the scene's first audio layer. Main thread only.
class QV_EXPORT QVYtCurveEditorAudioDelegate {
public:
    /// Tags of the track menu: the master item without an audio layer, and
    /// the no-audio item.
    static constexpr long kMasterWithoutLayerTag = 0;
    static constexpr long kNoAudioTag = -1;

    QVYtCurveEditorAudioDelegate(QVDocument* document, QVYtCurveEditorCtrl* controller);
    ~QVYtCurveEditorAudioDelegate();
    QVYtCurveEditorAudioDelegate(const QVYtCurveEditorAudioDelegate&) = delete;
    QVYtCurveEditorAudioDelegate& operator=(const QVYtCurveEditorAudioDelegate&) = delete;

    QVDocument* document() const { return _document; }
    /// Another document: the identifiers and hashes start again (the mixer,
    /// made for the old document, goes).
    void setDocument(QVDocument* document);

    // --- Change tests ---------------------------------------------------------------------
    /// Whether the scene's master track (its identifier or static hash)
    /// changed since the last call.
    bool audioMasterHasChanged();
    /// The same for the scene's first audio layer.
    bool audioLayerHasChanged();
    /// Whether the shown track's footage changed since the last call; a
    /// track without footage never reports a change.
    bool trackHasChanged();

    // --- The shown track ------------------------------------------------------------------
    /// Chooses the track from the selection of the audio layer's members:
    /// the one selected track; none for several; the master when nothing is
    /// selected or when preferMaster is set. Without an audio layer the
    /// shown track stays as it was.
    void resetCurrAudioTrack(bool preferMaster);
    std::uint32_t getMasterTrackID() const { return _audioMasterId; }
    void setMasterTrackID(std::uint32_t id) { _audioMasterId = id; }
    QVAudioMasterTrack* getMasterTrack() const;
    QVObjectManipulator* getCurrAudioObjManip() const;
    QVSceneNode* getCurrAudioNode() const;
    /// The shown track or master (0: none).
    std::uint32_t getCurrAudioTrackID() const { return _currAudioTrackId; }
    /// The shown track when it is a track, else 0 (also while the master is shown).
    std::uint32_t getCurrTrackID() const;
    void setCurrTrackID(std::uint32_t id) { _currAudioTrackId = id; }
    QVAudioTrack* getCurrTrack() const;
    QVAudioMasterTrack* getCurrMaster() const;

    // --- Scrubbing ------------------------------------------------------------------------
    /// Queues the audio around a time for reading (nothing without a scene).
    void postAudioPrefetchInstruction(const CMTime& time);
    /// Plays the audio at the scene's current time: the first call starts
    /// the mixer's scrub up to the play range's last frame, later ones only
    /// move its scrub time.
    void scrub();
    void stopScrub();
    QVAudioMixer* audioMixer() const { return _audioMixer.get(); }
    void setAudioMixer(std::unique_ptr<QVAudioMixer> mixer);
    /// The end the last scrub was started with (the play range's last frame).
    CMTime lastScrubEnd() const { return _lastScrubEnd; }

    // --- The track menu -------------------------------------------------------------------
    /// Null before the first build.
    ui::Menu* getAudioTrackMenu() const { return _audioTrackMenu.get(); }
    const std::shared_ptr<ui::Menu>& audioTrackMenu() const { return _audioTrackMenu; }
    /// Builds the menu again in place: the face item, one item per member of
    /// the audio layer (the master by its localised name, tracks by theirs,
    /// tagged with their identifiers; one master item tagged 0 without an
    /// audio layer), a separator and the no-audio item (tag −1). Every item
    /// starts off.
    ui::Menu* buildAudioTrackMenu();
    /// The menu's actions: a track shows that track's waveform; no audio hides it.
    void menuSetTrackID(ui::MenuItem* item);
    void hideAudio(ui::MenuItem* item);
    /// Runs the action an item of the menu stands for; false for other items.
    bool performMenuItem(ui::MenuItem* item);
    /// Items of the track menu get the on state when they stand for what is
    /// shown (the shown track, or no audio while the waveform is off); the
    /// answer is always yes.
    bool validateMenuItem(ui::MenuItem* item);
    bool validateAudioTrackMenuItem(ui::MenuItem* item);

private:
    QVScene* scene() const;
    QVAudioLayer* audioLayer() const;

    QVDocument* _document;
    QVYtCurveEditorCtrl* _controller;
    std::shared_ptr<ui::Menu> _audioTrackMenu;
    std::uint32_t _audioMasterId = 0;
    KWHash128 _masterNodeHash;
    std::uint32_t _audioLayerId = 0;
    KWHash128 _audioLayerHash;
    std::uint32_t _currAudioTrackId = 0;
    KWHash128 _currAudioTrackHash;
    std::unique_ptr<QVAudioMixer> _audioMixer;
    CMTime _lastScrubEnd = kCMTimeInvalid;
};
