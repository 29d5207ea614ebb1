/*
 * Stacks a control strip above the timeline and curve editor, keeps their dividers at one shared
 * position and lays a playline over them. The constructor makes the two submodules; installing
 * this module's view then wires them to each other and to the timing coordinator. That coordinator
 * is reached through the timeline module on each use and may be null. The playline window and its
 * view live from install to removal, and in between are hidden and shown along with the module.
 */
#include <Talvex/UI/QVMainTimingModule.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVPlaylineView.h>
#include <Talvex/UI/QVPlaylineWindow.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVSplitView.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <Talvex/Viewer/QVGLViewer.h>
#include <widgetry/WGZoomScroller.h>

#include <runtime/NotificationCenter.h>

#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>

QVMainTimingModule::QVMainTimingModule()
    : QVProViewModule("QVMainTiming", "Timing"), _timingControlModule(std::make_shared<QVTimingControlModule>()),
      _timelineCurveEditorModule(std::make_shared<QVTimelineCurveEditorModule>())
{
    // Both submodules are made in the initializer list, so the methods below use these pointers
    // unchecked; the timeline and curve editor reached through the second one are tested for null.
    appendSubmodule(_timingControlModule);
    appendSubmodule(_timelineCurveEditorModule);
}

QVMainTimingModule::~QVMainTimingModule() = default;

QVTimelineModule* QVMainTimingModule::timelineModule() const { return _timelineCurveEditorModule->timelineModule(); }

QVCurveEditorModule* QVMainTimingModule::curveEditorModule() const
{
    return _timelineCurveEditorModule->curveEditorModule();
}

// The answer is no only while the secondary window's module is an ancestor of the main canvas
// module, that is, while the canvas sits in the second window. A non-null second module implies a
// non-null controller, so the last line can use it unchecked.
bool QVMainTimingModule::canBeCollapsed(const WGViewModule*) const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    WGViewModule* second = controller ? controller->secondaryWindowModule() : nullptr;
    if (!second)
        return true;
    return !second->isAncestorOfModule(controller->mainCanvasModule());
}

// Slots 0, 1 and 2 hold the video timeline, the audio timeline and the curve editor, and a missing
// module counts as not shown. shouldToggleTimelineInstead() reads them: {false, false, false}
// gives true, {false, true, false} gives false.
void QVMainTimingModule::saveViewVisibilityState()
{
    QVTimelineModule* timeline = timelineModule();
    QVCurveEditorModule* curves = curveEditorModule();
    _viewStateOnHide = {timeline && timeline->imageTimelineVisible(), timeline && timeline->audioTimelineVisible(),
                        curves && curves->isVisible()};
}

bool QVMainTimingModule::shouldToggleTimelineInstead() const
{
    return !_viewStateOnHide[0] && !_viewStateOnHide[1] && !_viewStateOnHide[2];
}

// --- The shared divider ----------------------------------------------------------

void QVMainTimingModule::setSplitViewDividerPositions(double position)
{
    QVTimingControlModule* tcm = _timingControlModule.get();
    QVCurveEditorModule* curves = curveEditorModule();
    QVTimelineModule* timeline = timelineModule();
    // The flag goes up on all the modules before the first divider moves and comes down only after
    // the last has moved, so no divider is set while another module's flag is still down.
    tcm->setExternalModuleIsSettingDividerPosition(true);
    if (curves)
        curves->setExternalModuleIsSettingDividerPosition(true);
    if (timeline)
        timeline->setExternalModuleIsSettingDividerPosition(true);
    tcm->setDividerPosition(position);
    if (curves)
        curves->setDividerPosition(position);
    if (timeline)
        timeline->setDividerPosition(position);
    tcm->setExternalModuleIsSettingDividerPosition(false);
    if (curves)
        curves->setExternalModuleIsSettingDividerPosition(false);
    if (timeline)
        timeline->setExternalModuleIsSettingDividerPosition(false);
    // The submodules get their frames before the coordinator updates.
    layoutSubmodules();
    if (QVTimingCoordinator* coordinator = timingCoordinator()) {
        coordinator->update();
        coordinator->updateState();
    }
}

// The position is the width of the split view's first subview, or 0 when there is no split view or
// it is empty.
double QVMainTimingModule::getSplitViewDividerPosition() const
{
    QVSplitView* split = _timingControlModule->splitView();
    if (!split || split->subviews().empty())
        return 0;
    return split->subviews()[0]->frame().width();
}

void QVMainTimingModule::notify(std::uint32_t flags)
{
    QVProViewModule::notify(flags);
    // The playline view is no submodule, so the flags have to be passed on to it by hand.
    if (_playlineView)
        _playlineView->notify(flags);
}

// --- Commands --------------------------------------------------------------------

bool QVMainTimingModule::validateCommand(const std::string& command) const
{
    if (command.empty())
        return false;
    // Fitting is valid even while the pane is hidden; the display range and zoom commands need it
    // visible, and unknown commands are refused.
    if (command == "fitInWindow:")
        return true;
    if (command == "resetDisplayRangeToPlayRange:" || command == "resetDisplayRangeToProjectDuration:" ||
        command == "zoomTimelineIn:" || command == "zoomTimelineOut:")
        return isVisible();
    return false;
}

QVTimingCoordinator* QVMainTimingModule::timingCoordinator() const
{
    QVTimelineModule* timeline = timelineModule();
    return timeline ? timeline->timingCoordinator() : nullptr;
}

void QVMainTimingModule::fitInWindow()
{
    QVTimingCoordinator* coordinator = timingCoordinator();
    if (!coordinator)
        return;
    // The scroller may be missing; the zoom factor is set to 1 either way.
    if (WGZoomScroller* scroller = coordinator->horizontalZoomScroller())
        scroller->setDoubleValue(0);
    coordinator->setZoomFactor(1);
}

void QVMainTimingModule::resetDisplayRangeToPlayRange()
{
    if (QVTimingCoordinator* coordinator = timingCoordinator())
        coordinator->resetDisplayRangeToPlayRange();
}

void QVMainTimingModule::resetDisplayRangeToProjectDuration()
{
    if (QVTimingCoordinator* coordinator = timingCoordinator())
        coordinator->resetDisplayRangeToProjectDuration();
}

void QVMainTimingModule::zoomTimelineIn() { _timingControlModule->zoomTimelineIn(); }

void QVMainTimingModule::zoomTimelineOut() { _timingControlModule->zoomTimelineOut(); }

// --- Showing and hiding ------------------------------------------------------------

void QVMainTimingModule::togglePaneWithAnimation()
{
    if (isVisible()) {
        // hide() calls willHide() as well; the second call only sets the same hidden state again.
        willHide();
        hide(this);
        auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
        QVCanvasModule* canvas = controller ? controller->mainCanvasModule() : nullptr;
        QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
        // Once the pane is hidden, the keyboard focus goes to the main canvas's active viewer. A
        // missing controller, canvas, viewer or window just skips this step.
        if (ui::Window* window = viewer ? viewer->window() : nullptr) {
            window->makeKeyAndOrderFront();
            window->makeFirstResponder(viewer);
        }
    } else {
        willShow();
        show(this);
    }
    rt::NotificationCenter::defaultCenter().post(kNtfyPaneVisibilityChanged, this);
}

// The playline window hangs from the topmost view, not from this module's view, so it doesn't
// follow the module's visibility by itself. Every path that shows or hides the module has to pass
// through willShow() or willHide(). Before installation there is no window and both do nothing.
void QVMainTimingModule::willShow()
{
    if (_playlineWindow)
        _playlineWindow->setHidden(false);
}

void QVMainTimingModule::willHide()
{
    if (_playlineWindow)
        _playlineWindow->setHidden(true);
}

void QVMainTimingModule::hide(WGViewModule* sender)
{
    willHide();
    QVProViewModule::hide(sender);
}

void QVMainTimingModule::show(WGViewModule* sender)
{
    willShow();
    QVProViewModule::show(sender);
}

void QVMainTimingModule::unhide(WGViewModule* sender)
{
    willShow();
    QVProViewModule::unhide(sender);
}

// --- Installing ----------------------------------------------------------------------

void QVMainTimingModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // The base class hears of every module, but the wiring below is for this module's own view
    // only.
    if (&module != this)
        return;
    QVTimelineModule* timeline = timelineModule();
    QVCurveEditorModule* curves = curveEditorModule();
    QVTimingControlModule* tcm = _timingControlModule.get();
    if (timeline)
        timeline->setTimingControlModule(tcm);
    tcm->setTimelineModule(timeline);
    tcm->setCurveEditorModule(curves);
    tcm->curveEditorDidSetDelegate();
    QVTimingCoordinator* coordinator = timeline ? timeline->timingCoordinator() : nullptr;
    if (coordinator) {
        // view() is called for its effect: building the strip's view makes the slider that the
        // coordinator is given next.
        if (!tcm->zoomSlider())
            tcm->view();
        coordinator->setHorizontalZoomSlider(tcm->sharedZoomSlider());
    }
    if (!_playlineWindow) {
        _playlineWindow = std::make_shared<QVPlaylineWindow>();
        // Showing or hiding before this point found no window to act on, so its first state is
        // taken from the module.
        _playlineWindow->setHidden(!isVisible());
    }
    if (!_playlineView) {
        _playlineView = std::make_shared<QVPlaylineView>(ui::Rect(0, 0, 200, 400));
        _playlineView->setTimingModule(this);
        if (coordinator)
            coordinator->addView(_playlineView.get());
    }
    _playlineWindow->setContentView(_playlineView);
    // Raised over the window's content: the topmost view above this one.
    ui::View* host = view().get();
    while (host->superview())
        host = host->superview();
    // Without a superview the climb ends where it began, and the playline window stays unattached.
    if (host != view().get())
        host->addSubview(_playlineWindow);
    // The timeline's divider position is the one pushed to all the modules; the strip's own is
    // used only when there is no timeline.
    setSplitViewDividerPositions(timeline ? timeline->dividerPosition() : getSplitViewDividerPosition());
    fitInWindow();
    if (timeline)
        timeline->updateVerticalZoomPopUp();
}

void QVMainTimingModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    // Removing the window's root module takes this view along with it, so it counts as this
    // module's removal too.
    const bool ours = &module == this || (controller && &module == controller->rootModule());
    if (ours && _playlineWindow) {
        if (_playlineView) {
            // The coordinator is given a raw pointer, so the view must leave it before the reset
            // below lets go of the view. It is also asked for through the view, hence before the
            // view's timing module is cleared.
            if (QVTimingCoordinator* coordinator = _playlineView->timingCoordinator())
                coordinator->removeView(_playlineView.get());
            _playlineView->setTimingModule(nullptr);
        }
        _playlineWindow->setContentView(nullptr);
        _playlineWindow->removeFromSuperview();
        _playlineWindow.reset();
        _playlineView.reset();
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

std::shared_ptr<ui::View> QVMainTimingModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
    // The callback holds a plain this, so the view must not be laid out after the module is gone.
    view->layout = [this] { layoutSubmodules(); };
    _timingControlView = std::make_shared<ui::View>();
    _timingMainView = std::make_shared<ui::View>();
    view->addSubview(_timingControlView);
    view->addSubview(_timingMainView);
    return view;
}

// view() is asked for first because building it creates the two hosts; until then both pointers
// are null and the submodule would land in the module's own view.
ui::View& QVMainTimingModule::hostViewForSubmodule(WGViewModule& submodule)
{
    // The strip and the timeline and keyframe editor each go into a host of
    // their own; any other submodule is the kit's.
    ui::View& own = *view();
    if (&submodule == _timingControlModule.get() && _timingControlView)
        return *_timingControlView;
    if (&submodule == _timelineCurveEditorModule.get() && _timingMainView)
        return *_timingMainView;
    return own;
}

void QVMainTimingModule::layoutSubmodules()
{
    // Layout can be requested before the view exists, as when the divider is set early, and must
    // not build it.
    if (!hasView())
        return;
    const ui::Rect b = view()->bounds();
    // A hidden strip takes no height and leaves everything to the timeline. With a strip of 30, a
    // height of 300 leaves 270, while a height of 20 leaves 0 instead of -10.
    const double strip = _timingControlModule->isVisible() ? QVTimingControlModule::kHeight : 0;
    const double rest = std::max(0.0, b.height() - strip);
    if (_timingControlView)
        _timingControlView->setFrame(ui::Rect(b.minX(), b.minY(), b.width(), strip));
    if (_timingMainView)
        _timingMainView->setFrame(ui::Rect(b.minX(), b.minY() + strip, b.width(), rest));
    // Each submodule's view fills its host.
    if (_timingControlModule->hasView())
        _timingControlModule->view()->setFrame(ui::Rect(0, 0, b.width(), strip));
    // Returning here skips the playline too, which is placed only after the timeline's view has
    // its frame.
    if (!_timelineCurveEditorModule->hasView())
        return;
    _timelineCurveEditorModule->view()->setFrame(ui::Rect(0, 0, b.width(), rest));
    if (_playlineView)
        _playlineView->_setViewPositionAndSize();
}
