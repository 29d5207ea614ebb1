#pragma once

#include <splinery/QVCurveEditorInterfaces.h>
#include <splinery/QVCurveEditorViewBase.h>
#include <splinery/SplineryExport.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVCurveEditorAppDelegate;
class QVCurveSet;

namespace ui {
class MenuItem;
}

/// The curve editor's controller: its application delegate, its curve view,
/// the list of curve sets (the automatic ones first, made by
/// createAutomaticCurveSets, then the user's) with the selected one, and
/// the editor's switches. Each updateUI brings the selected set up to date
/// and shows its channels in the view.
class SP_EXPORT QVCurveEditorCtrlBase : public QVCurveEditor {
public:
    /// Identifiers of the automatic sets.
    enum : std::uint32_t {
        kAllSetId = 1,
        kAnimatedSetId = 2,
        kModifiedSetId = 3,
        kCurrentSetId = 4,
        kPositionSetId = 5,
        kScaleSetId = 6,
        kRotationSetId = 7,
        kOpacitySetId = 8,
        kShearSetId = 9,
        kPivotSetId = 10,
    };

    explicit QVCurveEditorCtrlBase(QVCurveEditorAppDelegate* delegate);
    ~QVCurveEditorCtrlBase() override;

    /// Makes the automatic sets (when there are none yet) and selects the first.
    void setUp();

    QVCurveEditorAppDelegate* appDelegate() const { return _pAppDelegate; }
    virtual void setView(QVCurveEditorViewBase* view);
    QVCurveEditorViewBase* view() const { return _oglView; }
    /// The view going away: the controller keeps no pointer to it.
    void viewWillGo(const QVCurveEditorViewBase* view)
    {
        if (_oglView == view)
            _oglView = nullptr;
    }

    // --- Curve sets (QVCurveEditor) --------------------------------------------------------------
    std::shared_ptr<QVCurveSet> getCurveSetById(std::uint32_t id) override;
    void addCurveSet(const std::shared_ptr<QVCurveSet>& set) override;
    void removeCurveSet(const std::shared_ptr<QVCurveSet>& set) override;
    void setSelectedCurveSet(const std::shared_ptr<QVCurveSet>& set) override;
    void updateUI() override;
    const std::vector<std::shared_ptr<QVCurveSet>>& curveSets() const { return _sets; }
    const std::shared_ptr<QVCurveSet>& selectedCurveSet() const { return _selected; }
    /// The automatic sets, by their identifiers (null before setUp).
    std::shared_ptr<QVCurveSet> curveSetAll() const { return findCurveSet(kAllSetId); }
    std::shared_ptr<QVCurveSet> curveSetAnimated() const { return findCurveSet(kAnimatedSetId); }
    std::shared_ptr<QVCurveSet> curveSetModified() const { return findCurveSet(kModifiedSetId); }
    std::shared_ptr<QVCurveSet> curveSetCurrent() const { return findCurveSet(kCurrentSetId); }
    std::shared_ptr<QVCurveSet> curveSetPosition() const { return findCurveSet(kPositionSetId); }
    std::shared_ptr<QVCurveSet> curveSetScale() const { return findCurveSet(kScaleSetId); }
    std::shared_ptr<QVCurveSet> curveSetRotation() const { return findCurveSet(kRotationSetId); }
    std::shared_ptr<QVCurveSet> curveSetOpacity() const { return findCurveSet(kOpacitySetId); }
    std::shared_ptr<QVCurveSet> curveSetShear() const { return findCurveSet(kShearSetId); }
    std::shared_ptr<QVCurveSet> curveSetPivot() const { return findCurveSet(kPivotSetId); }
    /// A new custom set with the next free identifier (added and selected,
    /// with its undo record).
    std::shared_ptr<QVCurveSet> newCurveSet(const KWString& name);
    std::uint32_t nextCurveSetId() const;
    /// The set a letter of the curve view chooses: the animated, modified,
    /// position, scale, rotation, opacity, shear and pivot sets, then the
    /// custom sets in order; the first whose shortcut is the letter (null:
    /// none).
    std::shared_ptr<QVCurveSet> curveSetForShortcut(char letter) const;
    /// Shows a set's channels with those shown already (the shown set stays
    /// selected).
    void addCurveSetToCurrent(const std::shared_ptr<QVCurveSet>& set);

    // --- Hooks -------------------------------------------------------------------------------
    /// Makes the automatic sets: all, animated, modified and current.
    virtual void createAutomaticCurveSets();
    /// Brings automatic sets whose channels behaviours change up to date.
    virtual void updateIfModifiedByBehaviors() { updateUI(); }
    virtual KWTimeRange getTotalRange() const;
    virtual void displayRangeChangedTo(const KWTimeRange& /*range*/) {}
    virtual void currentViewVolumeChangedTo(const QVCurveViewVolume& /*volume*/) {}
    /// The editor's view has a new size: the curves are drawn again for it.
    virtual void viewDidResize();
    /// A turn of the trackpad over the editor: the curve editor has no use
    /// for one, so it goes no further.
    virtual void rotateWithEvent(const ui::Event& /*event*/) {}
    /// Resets a channel to its default (the channel menu's Reset).
    virtual void animMenuResetChannel(QVChannel* channel);
    /// The channel menu's Reset Channel: animMenuResetChannel for every
    /// channel picked in the view (every channel shown when none is).
    virtual void resetSelectedChannels();
    /// Frames every curve of the view.
    virtual void frameAll();
    /// An item's curve and its row are drawn again (its name stays).
    virtual void refreshViewAndBrowserWithoutTitleForItem(QVChannel* item);
    /// The selected set finds its channels again and the view shows them
    /// (no framing).
    void refreshSelectedCurveSet();
    /// Empties the selected set when it is a custom one.
    void clearSelectedCurveSet();
    /// How many channels the view shows.
    std::size_t numberOfEnabledChannels() const;

    // --- The curve view's context menus -------------------------------------------------------
    /// Whether an item of the keyframe menu (a right click on a keypoint)
    /// or of the default menu (elsewhere) is enabled; on in the base.
    virtual bool validateKeyframeMenuItem(ui::MenuItem* item);
    virtual bool validateDefaultMenuItem(ui::MenuItem* item);
    /// Runs a chosen item of either menu: "deleteKeypoints:", "selectAll:",
    /// "frameAll:" and "menuPaste:".
    virtual void performContextMenuCommand(ui::MenuItem& item);
    /// The menus' Paste (nothing in the base: the application owns the pasteboard).
    virtual void menuPaste() {}

    // --- Editing the selected set -----------------------------------------------------------
    /// Whether the user may change the set's channels (only custom sets).
    bool canModifySelectedCurveSet() const;
    /// Appends a channel, or the curve channels of a folder, to a custom set
    /// (null: the selected one) with its undo record; false when the set
    /// is automatic or gained nothing.
    bool appendChannelToCurveSet(QVChannel* channel, QVCurveSet* set = nullptr);
    bool appendFolderToCurveSet(QVChannelBase* folder, QVCurveSet* set = nullptr);
    bool appendChannelsToCurveSet(const std::vector<QVChannel*>& channels, QVCurveSet* set = nullptr);

    // --- Channels picked in the list ------------------------------------------------------------
    void selectChannel(QVChannel* channel, bool enable);
    void deselectAllChannels() { _selectedChannels.clear(); }
    const std::vector<QVChannel*>& selectedListChannels() const { return _selectedChannels; }

    // --- Switches ----------------------------------------------------------------------------
    bool autoZoom() const { return _autoZoom; }
    void setAutoZoom(bool on) { _autoZoom = on; }
    bool snapping() const { return _snapping; }
    void setSnapping(bool on) { _snapping = on; }
    bool displayAudioWaveform() const { return _displayAudioWaveform; }
    virtual void setDisplayAudioWaveform(bool on) { _displayAudioWaveform = on; }
    const std::vector<QVChannel*>& snapshotChannels() const { return _snapshotChannels; }
    virtual void setSnapshotChannels(std::vector<QVChannel*> channels) { _snapshotChannels = std::move(channels); }

protected:
    std::shared_ptr<QVCurveSet> findCurveSet(std::uint32_t id) const;

    /// The application's answers (not owned).
    QVCurveEditorAppDelegate* _pAppDelegate;
    /// The curve view (not owned; drawn with the painter).
    QVCurveEditorViewBase* _oglView = nullptr;
    std::vector<std::shared_ptr<QVCurveSet>> _sets;
    std::shared_ptr<QVCurveSet> _selected;
    bool _autoZoom = true;
    bool _snapping = false;
    bool _displayAudioWaveform = false;
    std::vector<QVChannel*> _snapshotChannels;
    std::vector<QVChannel*> _selectedChannels;
};

/// The editor's controller as an application subclasses it: the working is
/// all the base's, and the application's controller derives from this one.
class SP_EXPORT QVCurveEditorCtrl : public QVCurveEditorCtrlBase {
public:
    explicit QVCurveEditorCtrl(QVCurveEditorAppDelegate* delegate);
    ~QVCurveEditorCtrl() override;
};
