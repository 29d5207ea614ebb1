/*
 * Builds a split view with two panes of controls, places them by fixed offsets, and turns their
 * actions into calls on the timeline module and the keyframe editor. The controls exist only once
 * view() has run, so methods that need them test for that or call view() themselves. The two
 * module pointers have to be set before curveEditorDidSetDelegate, which hands over the scroller
 * and stores the editor pointers that some commands rely on. Divider moves are limited by the
 * constrain methods, laid out again, and reported to the parent timing module unless
 * _externalModuleIsSettingDividerPosition is on.
 */
#include <Talvex/UI/QVTimingControlModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVSplitView.h>
#include <Talvex/UI/QVTCMPopUpButtonCell.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVZoomScroller.h>
#include <Talvex/UI/state/QVCurveEditorState.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <ui/Menu.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGZoomScroller.h>

#include <algorithm>
#include <cstdio>

namespace {
// Localisation keys in preset order: the position here is the pop-up's item index and the number
// given to zoomFactor, so reordering them would attach titles to the wrong sizes.
const char* const kLayerListSizeTitles[4] = {"Timeline Layer List Size Small", "Timeline Layer List Size Medium",
                                             "Timeline Layer List Size Large",
                                             "Timeline Layer List Size Extra Large"};
} // namespace

QVTimingControlModule::QVTimingControlModule() : QVProViewModule("QVTimingControl", "Timing Control") {}

QVTimingControlModule::~QVTimingControlModule() = default;

std::shared_ptr<ui::View> QVTimingControlModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
    // The callback holds a bare this, as do the button actions below, so the module must still
    // exist whenever one of them runs.
    view->layout = [this] { layoutSubmodules(); };
    _verticalSplit = std::make_shared<QVSplitView>();
    _leftView = std::make_shared<ui::View>();
    _rightView = std::make_shared<ui::View>();
    // The left pane goes in first, which puts divider 0 between the two; the constrain methods act
    // on that divider alone.
    _verticalSplit->addSubview(_leftView);
    _verticalSplit->addSubview(_rightView);
    // This width lasts until the divider moves, because a resize changes only the left pane's
    // height.
    _leftView->setFrame(ui::Rect(0, 0, kDefaultDividerPosition, kHeight));
    _verticalSplit->setDelegate(this);
    view->addSubview(_verticalSplit);

    // Kept as a member beside its button because layerListSize and updateVerticalZoomPopUp switch
    // its custom title on and off.
    _layerListSizeCell = std::make_shared<QVTCMPopUpButtonCell>();
    _layerListSizeCell->setBordered(false);
    _layerListSizePopUp = std::make_shared<WGPopUpButton>(ui::Rect(), _layerListSizeCell);
    for (const char* key : kLayerListSizeTitles)
        _layerListSizePopUp->addItemWithTitle(QVLocalizedString(KWString(key)).toUTF8());
    _layerListSizePopUp->setAction([this](WGPopUpButton& sender) { layerListSize(sender); });
    _leftView->addSubview(_layerListSizePopUp);

    _zoomOutButton = std::make_shared<WGButton>();
    _zoomOutButton->setImage(KWImageForResource("M_General_IconSizeSliderLabel-Small"));
    _zoomOutButton->setAction([this](WGButton&) { zoomTimelineOut(); });
    _zoomInButton = std::make_shared<WGButton>();
    _zoomInButton->setImage(KWImageForResource("M_General_IconSizeSliderLabel-Large"));
    _zoomInButton->setAction([this](WGButton&) { zoomTimelineIn(); });
    _zoomSlider = std::make_shared<WGSlider>();
    _leftView->addSubview(_zoomOutButton);
    _leftView->addSubview(_zoomSlider);
    _leftView->addSubview(_zoomInButton);

    // Frames each press for the coordinator, which ends a zoom on its release.
    _horizontalZoomScroller = std::make_shared<QVZoomScroller>();
    _rightView->addSubview(_horizontalZoomScroller);
    return view;
}

void QVTimingControlModule::layoutSubmodules()
{
    // Layout can be asked for before makeView has run, when the split view and the controls are
    // still null.
    if (!hasView())
        return;
    _verticalSplit->setFrame(view()->bounds());
    // Must follow the split view's new frame, since the controls are placed from the bounds of its
    // panes.
    layoutPanes();
}

void QVTimingControlModule::layoutPanes()
{
    // Left pane: the size pop-up at its left, the zoom controls at its right.
    const ui::Rect l = _leftView->bounds();
    _layerListSizePopUp->setFrame(ui::Rect(4, 2, 96, kHeight - 4));
    // The zoom controls are measured back from the right edge. In a pane 300 wide, right is 296,
    // the zoom-in button starts at 280, the slider at 188 and the zoom-out button at 170. At the
    // minimum of 240 the zoom-out button starts at 110, still clear of the pop-up, which ends at
    // 100.
    const double right = l.maxX() - 4;
    _zoomInButton->setFrame(ui::Rect(right - 16, 3, 16, 16));
    _zoomSlider->setFrame(ui::Rect(right - 16 - 92, 4, 90, 14));
    _zoomOutButton->setFrame(ui::Rect(right - 16 - 92 - 18, 3, 16, 16));
    const ui::Rect r = _rightView->bounds();
    // Leaves 15 points free at the right; the maximum keeps the width from going negative in a
    // very narrow pane.
    _horizontalZoomScroller->setFrame(ui::Rect(0, 3, std::max(0.0, r.width() - 15), kHeight - 6));
}

// The press is logged even when there is no timeline to zoom, and zooming out logs the same words.
void QVTimingControlModule::zoomTimelineIn()
{
    if (QVTimingCoordinator* coordinator = _timelineModule ? _timelineModule->timingCoordinator() : nullptr)
        coordinator->zoomIn();
    QVMsgTracerLogUIUsage("Zoom Button", "Timeline", "");
}

void QVTimingControlModule::zoomTimelineOut()
{
    if (QVTimingCoordinator* coordinator = _timelineModule ? _timelineModule->timingCoordinator() : nullptr)
        coordinator->zoomOut();
    QVMsgTracerLogUIUsage("Zoom Button", "Timeline", "");
}

void QVTimingControlModule::layerListSize(WGPopUpButton& sender)
{
    const int i = sender.indexOfSelectedItem();
    // Starting from the present zoom means an index outside 0 to 3 applies the same zoom again and
    // leaves the custom title as it was.
    double zoom = _timelineModule ? _timelineModule->verticalZoom() : 1.0;
    if (i >= 0 && i <= 3) {
        zoom = QVTimelineLayerCoordinator::zoomFactor(i);
        _layerListSizeCell->setDisplayCustom(false);
    }
    if (_timelineModule)
        _timelineModule->updateVerticalZoom(zoom);
    // Room for any 32-bit int: the longest, -2147483648, takes 11 characters and the terminator.
    char detail[32];
    std::snprintf(detail, sizeof detail, "%d", i);
    QVMsgTracerLogUIUsage("Layer List Size Pop Up", "Timeline", detail);
}

void QVTimingControlModule::updateVerticalZoomPopUp(double preset)
{
    if (!_layerListSizePopUp)
        view();
    // The cast drops the fraction, so comparing back finds whole numbers: 3.0 selects item 2,
    // while 2.5 becomes 2, differs, and shows the custom title.
    const int n = static_cast<int>(preset);
    if (static_cast<double>(n) == preset && n >= 1 && n <= 4) {
        _layerListSizePopUp->selectItemAtIndex(n - 1);
        _layerListSizeCell->setDisplayCustom(false);
    } else {
        _layerListSizeCell->setDisplayCustom(true);
    }
}

void QVTimingControlModule::curveEditorDidSetDelegate()
{
    // Builds the view if needed, so that the timeline below is given a real scroller and not a
    // null one.
    if (!_horizontalZoomScroller)
        view();
    if (_timelineModule)
        _timelineModule->setHorizontalZoomScroller(_horizontalZoomScroller);
    // The two pointers stored here are not owned and are refreshed nowhere else, so this has to
    // run again whenever the editor changes. Without an editor both become null.
    QVYtCurveEditorCtrl* editor = _curveEditorModule ? _curveEditorModule->curveEditor() : nullptr;
    _curveEditorView = editor ? editor->getYtCurveEditorView() : nullptr;
    _curveEditorAudioDelegate = editor ? editor->audioDelegate() : nullptr;
}

// --- The keyframe editor's commands --------------------------------------------

namespace {

// Null covers both a missing module and a module without an editor, so the commands below need one
// test.
QVYtCurveEditorCtrl* editorOf(QVCurveEditorModule* module) { return module ? module->curveEditor() : nullptr; }

} // namespace

void QVTimingControlModule::frameAll(void*)
{
    if (QVYtCurveEditorCtrl* editor = editorOf(_curveEditorModule))
        editor->frameAll();
}

void QVTimingControlModule::clearCustomCurveSet(void*)
{
    if (QVYtCurveEditorCtrl* editor = editorOf(_curveEditorModule))
        editor->clearCustomCurveSet();
}

// Works on the stored view, so it does nothing until curveEditorDidSetDelegate has found an
// editor.
void QVTimingControlModule::setAutoPan(void*)
{
    if (_curveEditorView)
        _curveEditorView->setAutoPan(!_curveEditorView->autoPan());
}

void QVTimingControlModule::setSnapToTime(WGSegmentedControl* sender)
{
    QVYtCurveEditorCtrl* editor = editorOf(_curveEditorModule);
    QVYtCurveEditorView* view = editor ? editor->getYtCurveEditorView() : nullptr;
    if (!view)
        return;
    // The new value is taken from the view alone and written to both places, so view and state
    // agree afterwards even if they differed before.
    const bool on = !view->snapCursor();
    view->setSnapCursor(on);
    if (QVCurveEditorState* state = editor->curveEditorState())
        state->setSnapping(on);
    if (sender && sender->segmentCount() > 0)
        sender->setSelected(on, 0);
}

void QVTimingControlModule::setShowAudio(void*)
{
    QVYtCurveEditorCtrl* editor = editorOf(_curveEditorModule);
    QVYtCurveEditorView* view = editor ? editor->getYtCurveEditorView() : nullptr;
    if (!view)
        return;
    const bool show = !view->showAudio();
    if (_curveEditorView)
        _curveEditorView->setShowAudio(show);
    // The state may be missing while the view exists; the view's switch is then changed on its
    // own.
    if (QVCurveEditorState* state = editor->curveEditorState())
        state->setDisplayAudioWaveform(show);
}

void QVTimingControlModule::menuSetTrackID(const ui::MenuItem& item)
{
    if (!_curveEditorAudioDelegate)
        return;
    const auto id = static_cast<std::uint32_t>(item.tag());
    // Choosing the track already shown ends here, which spares the update below.
    if (id == _curveEditorAudioDelegate->getCurrTrackID())
        return;
    _curveEditorAudioDelegate->setCurrTrackID(id);
    update();
}

void QVTimingControlModule::snapshotChannels(void*)
{
    if (QVYtCurveEditorCtrl* editor = editorOf(_curveEditorModule))
        editor->snapshotChannels();
}

// --- The divider ---------------------------------------------------------------

QVSplitView* QVTimingControlModule::splitView() const { return _verticalSplit.get(); }

double QVTimingControlModule::dividerThickness() const
{
    return _verticalSplit ? _verticalSplit->dividerThickness() : 1;
}

// With the left pane 300 wide at x 0 and a divider of 1, the right pane starts at 301 and the
// answer is 300. Asking does not build the view, whereas setDividerPosition does.
double QVTimingControlModule::dividerPosition() const
{
    if (!_verticalSplit)
        return kDefaultDividerPosition;
    return _rightView->frame().minX() - dividerThickness();
}

void QVTimingControlModule::setDividerPosition(double position)
{
    if (!_verticalSplit)
        view();
    _verticalSplit->setPositionOfDivider(position, 0);
    _verticalSplit->setNeedsDisplay();
}

// A proposal of 200 becomes 240 and one of 350 stays. Another split view or divider gets its
// proposal back untouched.
double QVTimingControlModule::splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider)
{
    if (&split != _verticalSplit.get() || divider != 0)
        return proposed;
    const float p = static_cast<float>(proposed);
    return p < static_cast<float>(kMinimumPaneWidth) ? kMinimumPaneWidth : p;
}

double QVTimingControlModule::splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider)
{
    if (&split != _verticalSplit.get() || divider != 0)
        return proposed;
    const ui::Rect b = split.bounds();
    // The right-hand limit is the far edge less the minimum pane width: in a strip 1000 wide at x
    // 0 it is 760, so 900 becomes 760 and 700 stays.
    const float limit = static_cast<float>(b.minX() + b.width() - kMinimumPaneWidth);
    const float p = static_cast<float>(proposed);
    return p > limit ? limit : p;
}

void QVTimingControlModule::splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size)
{
    if (&split != _verticalSplit.get()) {
        split.adjustSubviews();
        return;
    }
    // While this is on, a splitViewDidResizeSubviews call set off by the new frames still lays out
    // the panes but reports no divider position, since a resize is not a drag.
    _externalModuleIsSettingDividerPosition = true;
    const ui::Rect b = split.bounds();
    const ui::Rect l = _leftView->frame(), r = _rightView->frame();
    _leftView->setFrame(ui::Rect(l.minX(), l.minY(), l.width(), b.height()));
    // The left pane keeps its width and the right one takes up the whole change: with 300, a
    // divider of 1 and a strip of 1000, it starts at 301 and is 699 wide. If the strip is narrower
    // than x, its width is 0.
    const double x = l.minX() + l.width() + split.dividerThickness();
    _rightView->setFrame(ui::Rect(x, r.minY(), std::max(0.0, b.width() - x), b.height()));
    _externalModuleIsSettingDividerPosition = false;
    split.setNeedsDisplay();
    layoutPanes();
}

void QVTimingControlModule::splitViewDidResizeSubviews(WGSplitView& split)
{
    if (&split != _verticalSplit.get())
        return;
    // Comes before the flag test so that the controls follow the divider even when another module
    // is moving it.
    layoutPanes();
    if (_externalModuleIsSettingDividerPosition)
        return;
    // Passes the position on to the timing module, computed as in dividerPosition. A module that
    // moves this divider itself can set the flag first, so that its own change is not sent back to
    // it. Under a parent of another type, or none, the cast gives null and nothing is sent.
    if (auto* timing = dynamic_cast<QVMainTimingModule*>(supermodule()))
        timing->setSplitViewDividerPositions(_rightView->frame().minX() - dividerThickness());
}
