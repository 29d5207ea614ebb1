#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <ui/Event.h>

#include <memory>

class QVChannel;
class QVChannelBase;
class QVCurveEditorChannelList;
class QVCurveSet;
class QVModuleFillView;
class QVTimeAxis;
class QVTimelineModule;
class WGSplitView;
class QVTimingMarkers;
class QVCurveEditorListController;
class QVYtCurveEditorAppDelegate;
class QVYtCurveEditorCtrl;
class QVYtCurveEditorView;

namespace ui {
class MenuItem;
struct Event;
}

/// The keyframe editor beside the timeline: the project marker strip over
/// the curve view, the editor's controller and its link to the window's
/// document. It keeps the layer-column width of the timeline it sits with,
/// starts hidden, holds the document's notifications back while hidden and
/// replays them when shown again. Channels sent to it from elsewhere join
/// the current set (showChannelInCurveEditor) or a custom set
/// (appendChannelToCurveSet).
class QV_EXPORT QVCurveEditorModule : public QVProViewModule {
public:
    /// Height of the marker strip over the curves.
    static constexpr double kMarkerStripHeight = 16;

    QVCurveEditorModule();
    ~QVCurveEditorModule() override;
    const char* moduleClassName() const override { return "QVCurveEditorModule"; }
    ui::Size viewMinSize() const override { return {300, 42}; }
    ui::Size viewMaxSize() const override { return {2147483647.0, 2147483647.0}; }

    QVTimelineModule* timelineModule() const { return _pTimelineModule; }
    void setTimelineModule(QVTimelineModule* module) { _pTimelineModule = module; }
    double dividerPosition() const { return _dividerPosition; }
    /// Lays the channel list out as wide as the timeline's layer list (the
    /// split view's first divider).
    void setDividerPosition(double position);
    /// The divider was dragged to `position`: kept, and the module's
    /// container (the timeline beside it) follows.
    void dividerWasMoved(double position);
    /// The split between the channel list and the curves (null before the view).
    WGSplitView* pSplitView() const;
    /// The editor's own time ruler, shown while the timeline is hidden.
    QVTimeAxis* timeAxis() const;
    /// The scroll bar column beside the curves.
    ui::View* curveEditorScrollbarView() const;
    /// The timeline beside was shown or hidden: the editor shows its own
    /// ruler exactly while it is hidden, and its header boxes take the dark
    /// grey of the timing area under the timeline, the window's background
    /// without it.
    void didToggleTimeline(bool timelineShown);
    /// The header boxes behind the top row of the channel list's side and
    /// of the curves' side (null before the view).
    QVModuleFillView* leftHeaderView() const;
    QVModuleFillView* rightHeaderView() const;
    /// Around a toggle of the editor: after it, the editor's own ruler shows
    /// exactly while the timeline is hidden, and with the timeline shown the
    /// list takes the timeline's divider again.
    void willToggleCurveEditor() { _togglingCurveEditor = true; }
    void didToggleCurveEditor();
    bool togglingCurveEditor() const { return _togglingCurveEditor; }

    // --- The Edit menu, forwarded to the controller -----------------------------------------------
    /// "copy:", "cut:" and "paste:".
    static bool isEditCommand(const std::string& command);
    /// Copy, cut and paste of the curve editor (the general pasteboard);
    /// false for another command.
    bool performEditCommand(const std::string& command);
    /// The controller's menu validation for the command (and its item, when
    /// a menu's).
    bool validateMenuItem(const std::string& command, ui::MenuItem* item) const;
    bool externalModuleIsSettingDividerPosition() const { return _externalModuleIsSettingDividerPosition; }
    void setExternalModuleIsSettingDividerPosition(bool on) { _externalModuleIsSettingDividerPosition = on; }
    /// The key equivalent of "Show Curve Editor" (Command-8).
    static constexpr const char* kKeyEquivalent = "8";
    std::string keyEquivalent() const { return kKeyEquivalent; }
    ui::ModifierFlags keyEquivalentModifierMask() const { return ui::kCommandKeyMask; }
    /// The editor draws no header bar of the window's modules and is not
    /// ordered below the others.
    bool wantsHeaderBar() const { return false; }
    bool isViewOrderedBelow() const { return false; }
    /// Whether the editor's own time ruler is being scrubbed.
    bool scrubbing() const;

    QVYtCurveEditorCtrl* curveEditor() const { return _pCurveEditor.get(); }
    QVYtCurveEditorView* curveView() const { return _curveView.get(); }
    QVTimingMarkers* markerStrip() const { return _markers.get(); }
    QVYtCurveEditorAppDelegate* appDelegate() const { return _delegate.get(); }

    /// Held back while hidden (its own hide or its container's): the words
    /// are OR-ed and told once when it shows again; otherwise the
    /// controller hears them, then the base.
    void notify(std::uint32_t flags) override;
    /// Installed: notifications are held back exactly while the module is
    /// not visible, and the controller connects its ruler and strip. Taken
    /// out (itself, its supermodule or the window's root module): the
    /// controller disconnects them before the base stops observing.
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    /// Hidden: notifications are held from now. Shown again: when any were
    /// held the selected set is refreshed and they are told as one word.
    void moduleDidHide();
    void moduleDidUnhide();
    void show(WGViewModule* sender) override;
    void hide(WGViewModule* sender) override;
    void unhide(WGViewModule* sender) override;
    /// Shows a curve channel, or the curve channels below a folder, in the
    /// current set (and selects that set); posts 0x8 in every case.
    void showChannelInCurveEditor(QVChannelBase* channel);
    /// The curves span the timeline's displayed time again.
    void followTimeline();
    QVCurveEditorChannelList* channelList() const { return _channelList.get(); }
    /// Appends the channel to the set (a custom one: automatic sets refuse).
    bool appendChannelToCurveSet(QVChannel* channel, QVCurveSet* set);
    /// Appends every channel below a folder to the set.
    bool appendFolderToCurveSet(const std::vector<QVChannel*>& channels, QVCurveSet* set);
    /// Chooses a set by its kind's name: "all", "animated", "modified" or
    /// "current"; false for another name.
    bool selectCurveSetNamed(const std::string& name);
    /// The curve view has its size: the first time after the document came,
    /// the view volume and the time range saved with the project are shown.
    void curveViewWasResized();
    /// The module's view was resized: the controller's.
    void viewDidResize();
    /// A pinch zooms the curves' time with the timeline's (the controller's
    /// magnify gesture with the event's magnification); a turn goes to the
    /// controller unchanged.
    void magnifyWithEvent(const ui::Event& e);
    void rotateWithEvent(const ui::Event& e);

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    void attachDocument();
    /// Shown again: the editor is the window's, and what was held back is told.
    void didBecomeVisible();

    QVTimelineModule* _pTimelineModule = nullptr;
    double _dividerPosition = 0;
    bool _externalModuleIsSettingDividerPosition = false;
    std::unique_ptr<QVYtCurveEditorAppDelegate> _delegate;
    std::unique_ptr<QVYtCurveEditorCtrl> _pCurveEditor;
    std::shared_ptr<QVYtCurveEditorView> _curveView;
    std::shared_ptr<QVTimingMarkers> _markers;
    std::shared_ptr<QVCurveEditorChannelList> _channelList;
    std::unique_ptr<QVCurveEditorListController> _channelsList;
    ui::View* _pane = nullptr;
    bool _togglingCurveEditor = false;
};
