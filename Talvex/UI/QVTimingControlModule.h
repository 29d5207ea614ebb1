#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <widgetry/WGSplitView.h>

#include <memory>

namespace ui {
class MenuItem;
}
class QVCurveEditorModule;
class QVYtCurveEditorAudioDelegate;
class QVYtCurveEditorView;
class QVSplitView;
class QVTCMPopUpButtonCell;
class QVTimelineModule;
class WGButton;
class WGPopUpButton;
class WGSegmentedControl;
class WGSlider;
class WGZoomScroller;

/// The thin strip above the timeline and the keyframe editor. Its left
/// pane, as wide as the layer column below, holds the layer-list size
/// pop-up and the zoom buttons round the zoom slider; its right pane, over
/// the time area, the horizontal zoom scroller. Its divider is the one the
/// timeline and the keyframe editor share: dragging it moves theirs.
class QV_EXPORT QVTimingControlModule : public QVProViewModule, public WGSplitViewDelegate {
public:
    static constexpr double kHeight = 22;
    /// The layer column and the time area each keep at least this width.
    static constexpr double kMinimumPaneWidth = 240;
    /// The layer column's width before anyone moved the divider.
    static constexpr double kDefaultDividerPosition = 300;

    QVTimingControlModule();
    ~QVTimingControlModule() override;
    const char* moduleClassName() const override { return "QVTimingControlModule"; }
    ui::Size viewMinSize() const override { return {0, kHeight}; }
    ui::Size viewMaxSize() const override { return {2147483647.0, kHeight}; }
    bool isBackgroundGrabbable() const { return false; }
    bool isViewOrderedBelow() const { return false; }

    /// The timeline's coordinator zooms in (out) one step.
    void zoomTimelineIn();
    void zoomTimelineOut();
    /// Applies the preset of the pop-up's selected item to the rows.
    void layerListSize(WGPopUpButton& sender);
    /// Preset number 1 to 4 selects item 0 to 3; any other shows the
    /// custom-size title and keeps the selection.
    void updateVerticalZoomPopUp(double preset);

    double dividerThickness() const;
    /// Where the time area starts, less the divider.
    double dividerPosition() const;
    void setDividerPosition(double position);
    QVSplitView* splitView() const;
    bool externalModuleIsSettingDividerPosition() const { return _externalModuleIsSettingDividerPosition; }
    void setExternalModuleIsSettingDividerPosition(bool on) { _externalModuleIsSettingDividerPosition = on; }

    void splitViewDidResizeSubviews(WGSplitView& split) override;
    void splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size oldSize) override;
    double splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider) override;
    double splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider) override;

    WGZoomScroller* horizontalZoomScroller() const { return _horizontalZoomScroller.get(); }
    WGSlider* zoomSlider() const { return _zoomSlider.get(); }
    const std::shared_ptr<WGSlider>& sharedZoomSlider() const { return _zoomSlider; }
    WGButton* zoomInButton() const { return _zoomInButton.get(); }
    WGButton* zoomOutButton() const { return _zoomOutButton.get(); }
    WGPopUpButton* layerListSizePopUp() const { return _layerListSizePopUp.get(); }
    QVTCMPopUpButtonCell* layerListSizeCell() const { return _layerListSizeCell.get(); }
    QVCurveEditorModule* curveEditorModule() const { return _curveEditorModule; }
    void setCurveEditorModule(QVCurveEditorModule* module) { _curveEditorModule = module; }
    QVTimelineModule* timelineModule() const { return _timelineModule; }
    void setTimelineModule(QVTimelineModule* module) { _timelineModule = module; }
    /// Hands the zoom scroller to the timeline and keeps the keyframe
    /// editor's view and audio delegate at hand.
    void curveEditorDidSetDelegate();
    QVYtCurveEditorView* curveEditorView() const { return _curveEditorView; }
    QVYtCurveEditorAudioDelegate* curveEditorAudioDelegate() const { return _curveEditorAudioDelegate; }

    // The keyframe editor's commands, for its controls in the strip.
    /// Fits every curve into the editor.
    void frameAll(void* sender);
    void clearCustomCurveSet(void* sender);
    /// Inverts the editor view's automatic panning.
    void setAutoPan(void* sender);
    /// Inverts snapping in time (the view's switch and the project's);
    /// segment 0 of the sender shows whether it is now on.
    void setSnapToTime(WGSegmentedControl* sender);
    /// Inverts whether the editor shows the audio waveform (the view and the
    /// project's state).
    void setShowAudio(void* sender);
    /// The waveform of the item's track (its tag), when another is shown.
    void menuSetTrackID(const ui::MenuItem& item);
    /// Inverts the snapshot of the selected curve set.
    void snapshotChannels(void* sender);
    void showHideAudio(void*) {}
    void refreshFitButton() {}
    void refreshClearListButton() {}

protected:
    std::shared_ptr<ui::View> makeView() override;
    void layoutSubmodules() override;

private:
    void layoutPanes();

    std::shared_ptr<WGZoomScroller> _horizontalZoomScroller;
    std::shared_ptr<QVSplitView> _verticalSplit;
    std::shared_ptr<ui::View> _leftView;
    std::shared_ptr<ui::View> _rightView;
    std::shared_ptr<WGSlider> _zoomSlider;
    std::shared_ptr<WGButton> _zoomOutButton;
    std::shared_ptr<WGButton> _zoomInButton;
    std::shared_ptr<WGPopUpButton> _layerListSizePopUp;
    std::shared_ptr<QVTCMPopUpButtonCell> _layerListSizeCell;
    QVCurveEditorModule* _curveEditorModule = nullptr;
    QVTimelineModule* _timelineModule = nullptr;
    bool _externalModuleIsSettingDividerPosition = false;
    QVYtCurveEditorView* _curveEditorView = nullptr;
    QVYtCurveEditorAudioDelegate* _curveEditorAudioDelegate = nullptr;
};
