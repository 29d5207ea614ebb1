/*
 * Draws a rig widget's snapshots as tags along a 0 to 1 track and turns mouse gestures into edits
 * of snapshot positions and of the widget's value channel. mouseDown() looks the widget up, picks
 * a tag and opens an undo capture; mouseDragged() moves the snapshot or takes it out of the
 * widget; mouseUp() settles the result and closes the capture. The raw widget and snapshot
 * pointers belong to that one gesture, and resetGesture() clears them. Drawing looks the widget up
 * afresh by its ID.
 */
#include <Talvex/UI/QVRigWidgetTagsView.h>

#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCurveEditorValueController.h>
#include <Talvex/UI/QVRigWidgetSliderCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>

#include <paneline/QVViewController.h>
#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <cmath>

namespace {

constexpr double kTagsPositionTolerance = 0.0000001;

const ui::Image& tagImage(bool selected)
{
    static const ui::Image plain = KWImageForResource("M_Inspector_Rigging_SliderRigTag");
    static const ui::Image chosen = KWImageForResource("M_Inspector_Rigging_SliderRigTag_Selected");
    return selected ? chosen : plain;
}

// A slider controller posts the same 0x8 itself and also redraws the strip; a controller of
// another class gets only the post, and null gets nothing.
void tagsDidChangeChannelDelta(QVViewController* controller)
{
    if (auto* slider = dynamic_cast<QVRigWidgetSliderCtlr*>(controller))
        slider->didChangeChannelDelta();
    else if (controller)
        controller->postNotification(0x8);
}

/// The end of a change made in the strip: the document hears that it is
/// done (as a row's edit tells it), so that the canvas draws what the rigged
/// channels now show and the other rows follow.
void tagsDidChangeChannel(QVViewController* controller)
{
    if (controller)
        controller->postNotification(kQVNotifyChangeDone);
}

} // namespace

QVRigWidgetTagsView::QVRigWidgetTagsView(const ui::Rect& frame, QVViewController* controller, QVRigWidget* widget)
    : ui::View(frame), _pController(controller)
{
    // Without a widget, or with one that has no scene, the ID or the document stays unset and
    // lookUpWidget() returns null.
    if (widget) {
        _widgetID = widget->getObjectID();
        if (QVScene* scene = widget->getScene())
            _pDocument = scene->getDocument();
    }
}

QVRigWidgetTagsView::~QVRigWidgetTagsView() = default;

void QVRigWidgetTagsView::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    setNeedsDisplay();
}

double QVRigWidgetTagsView::trackWidth() const { return frame().width() - 2.0 * kTrackInset; }

double QVRigWidgetTagsView::xForValue(double v) const
{
    // On a strip 220 wide the track is 200, so 0.333 gives floor(66.6 + 0.5) = 67 and the tag's
    // centre is at 77.5. The tolerance lets a product that rounding error left just under a half
    // still round up.
    return std::floor(trackWidth() * v + 0.5 + kTagsPositionTolerance) + kTrackInset + 0.5;
}

double QVRigWidgetTagsView::valueForMousePos(double x) const
{
    const double w = trackWidth();
    if (!(w > 0.0))
        return 0.0;
    // With the same 200-point track, x 60 gives 50 / 200 = 0.25, and x 5 gives -0.025, which is
    // clamped to 0.
    const double v = (x - kTrackInset) / w;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

double QVRigWidgetTagsView::tagPickRadiusInValue() const
{
    const double w = trackWidth();
    return w > 0.0 ? kPickPoints / w : 0.0;
}

QVRigWidget* QVRigWidgetTagsView::lookUpWidget() const
{
    if (!_pDocument || !_widgetID)
        return nullptr;
    QVScene* scene = _pDocument->getScene();
    return scene ? dynamic_cast<QVRigWidget*>(scene->getNode(_widgetID)) : nullptr;
}

QVRigSnapshot* QVRigWidgetTagsView::snapshotForMousePos(double x)
{
    QVRigWidget* widget = _pWidget ? _pWidget : lookUpWidget();
    if (!widget || !hasTrack())
        return nullptr;
    const double v = valueForMousePos(x);
    const double radius = tagPickRadiusInValue();
    // The first match wins, not the nearest. With a radius of 14 / 200 = 0.07 and tags at 0.50 and
    // 0.55, a click at 0.54 picks the tag at 0.50.
    for (const auto& snapshot : widget->getSnapshots())
        if (snapshot && std::fabs(snapshot->getPosition() - v) <= radius)
            return snapshot.get();
    return nullptr;
}

void QVRigWidgetTagsView::drawTagWithValue(ui::Painter& painter, double value, bool isSelected)
{
    // Recorded before the image test, so lastDrawnTags() is filled even when there is no image to
    // paint.
    _drawnTags.push_back({value, isSelected});
    const ui::Image& image = tagImage(isSelected);
    if (image.isNull())
        return;
    const ui::Size size = image.size();
    const double left = xForValue(value) - std::trunc(size.width / 2.0);
    painter.drawImage(image, ui::Rect(left, 0, size.width, size.height));
}

void QVRigWidgetTagsView::draw(ui::Painter& painter, const ui::Rect&)
{
    _drawnTags.clear();
    QVRigWidget* widget = lookUpWidget();
    if (!widget || !hasTrack() || !widget->getValueChannel())
        return;
    const double v = widget->getValueChannel()->getValueAsDouble(kCMTimeZero);
    bool haveSelected = false;
    for (const auto& snapshot : widget->getSnapshots()) {
        if (!snapshot)
            continue;
        const double position = snapshot->getPosition();
        // A snapshot at the slider's value is held back and drawn last, over its neighbours.
        // Several at that value give one selected tag.
        if (std::fabs(position - v) <= kTagsPositionTolerance)
            haveSelected = true;
        else
            drawTagWithValue(painter, position, false);
    }
    if (haveSelected)
        drawTagWithValue(painter, v, true);
}

void QVRigWidgetTagsView::moveSnapshotToValue(double value)
{
    if (!_pWidget || !_pDraggingSnapshot)
        return;
    QVChannel* valueChannel = _pWidget->getValueChannel();
    QVChannelDouble& position = _pDraggingSnapshot->getPositionChannel();
    QVViewCtlrDelegate* delegate = _pController ? _pController->delegate() : nullptr;
    if (_pController) {
        _pController->abort();
        _pController->willSetChannelValue();
    }
    if (delegate)
        delegate->controllerWillSetChannelValue(_pController, &position);
    // Position and slider value get the same number, so the moving tag stays the selected one.
    _pDraggingSnapshot->setPosition(value);
    if (valueChannel)
        valueChannel->setValue(kCMTimeZero, value);
    // The argument is true until a sort first returns true, then false for the rest of the
    // gesture; resetGesture() starts this over.
    if (_pWidget->sortSnapshots(!_didReorderUndo))
        _didReorderUndo = true;
    if (_pController) {
        tagsDidChangeChannelDelta(_pController);
        _pController->channelChanged(&position, kCMTimeZero, 0);
        if (valueChannel)
            _pController->channelChanged(valueChannel, kCMTimeZero, 0);
        _pController->didSetChannelValue();
    }
    _didMoveSnapshot = true;
    setNeedsDisplay();
}

void QVRigWidgetTagsView::moveSnapshotToMousePos(double x) { moveSnapshotToValue(valueForMousePos(x)); }

bool QVRigWidgetTagsView::typePosition(const ui::Event& e)
{
    QVChannel* valueChannel = _pWidget->getValueChannel();
    if (!valueChannel)
        return false;
    const double scale = valueChannel->getDisplayScale();
    ui::Point screen = e.locationInWindow;
    if (ui::Window* w = window()) {
        screen.x += w->frame().minX();
        screen.y += w->frame().minY();
    }
    // The field works in display units. With a scale of 100, a tag at 0.25 opens as 25, and typing
    // 40 moves it to 0.4.
    double typed = _pDraggingSnapshot->getPosition() * scale;
    if (!QVCurveEditorValueController::openWithLocation(screen, typed))
        return false;
    // A span of zero (a file can make one) would give an infinite or
    // undefined position, which no clamp catches: nothing moves then.
    if (!(std::fabs(scale) >= kTagsPositionTolerance))
        return false;
    double v = typed / scale;
    // std::fmin and std::fmax ignore a NaN operand, so without this test a NaN would come out of
    // the clamp as the high limit.
    if (!std::isfinite(v))
        return false;
    // The curve's limits, and the track's own 0 … 1 (a curve without
    // limits would otherwise put the tag off the strip).
    const double low = std::fmax(valueChannel->getMin(), 0.0);
    const double high = std::fmin(valueChannel->getMax(), 1.0);
    // Curve limits of 0.2 and 5 leave the range 0.2 to 1, so a typed 1.4 ends at 1.
    v = std::fmax(low, std::fmin(high, v));
    moveSnapshotToValue(v);
    return true;
}

// Needs _pWidget set. It opens and closes its own capture and leaves _pDraggingSnapshot null, so
// the mouse up that follows only resets the gesture.
void QVRigWidgetTagsView::addSnapshotAt(double x)
{
    QVChannel* valueChannel = _pWidget->getValueChannel();
    if (!valueChannel)
        return;
    QVViewController* c = _pController;
    if (c)
        c->abortAndWait();
    // The step opens first so that the active-snapshot bracket the
    // controller starts is recorded in it.
    if (_pDocument)
        _pDocument->startCaptureModifiedChannels(QVLocalizedString("Rig Widget Undo Add Snapshot"));
    if (c) {
        c->aboutToChangeController();
        c->aboutToChangeChannel();
        c->willSetChannelValue();
    }
    const double v = valueForMousePos(x);
    const CMTime t =
        c && c->delegate() ? c->delegate()->currentTimeForChannel(valueChannel) : kCMTimeZero;
    _pWidget->createSnapshotWithValue(v, t);
    _pWidget->sortSnapshots(false);
    // Puts the slider on the new snapshot, so the next draw shows that tag as selected.
    valueChannel->setValue(kCMTimeZero, v);
    if (_pDocument)
        _pDocument->endCaptureModifiedChannels();
    if (c) {
        c->channelChanged(valueChannel, kCMTimeZero, 0);
        c->didSetChannelValue();
        c->didChangeChannel();
    }
    tagsDidChangeChannel(c);
    setNeedsDisplay();
}

void QVRigWidgetTagsView::mouseDown(const ui::Event& e)
{
    if (!_enabled || !hasTrack())
        return;
    resetGesture();
    QVRigWidget* widget = lookUpWidget();
    if (!widget) {
        // With the ID at 0, lookUpWidget() returns null from now on without searching the scene.
        _widgetID = 0;
        return;
    }
    _pWidget = widget;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    QVRigSnapshot* snapshot = snapshotForMousePos(p.x);
    _pDraggingSnapshot = snapshot;
    QVChannel* valueChannel = widget->getValueChannel();
    if (snapshot) {
        // The capture stays open for the whole gesture; the flag lets endGestureUndo() close it
        // exactly once, and only if it was opened.
        if (_pDocument) {
            _pDocument->startCaptureModifiedChannels(QVViewController::undoNameForChannel(valueChannel));
            _undoGroupOpen = true;
        }
        if (_pController) {
            _pController->aboutToChangeController();
            _pController->aboutToChangeChannel();
            _pController->aboutToChangeChannel(&snapshot->getPositionChannel());
        }
        // Typing happens inside the open gesture. An accepted value sets _didMoveSnapshot;
        // otherwise mouseUp() treats the press as a plain click on the tag.
        if (e.clickCount >= 2)
            typePosition(e);
        return;
    }
    if (e.clickCount >= 2)
        addSnapshotAt(p.x);
    _pWidget = nullptr;
}

void QVRigWidgetTagsView::mouseDragged(const ui::Event& e)
{
    if (!_pDraggingSnapshot || !_pWidget || !_enabled)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const double h = frame().height();
    // The keep zone, edges included: 10 points either side, twice the
    // strip's height above and below.
    const bool inKeepZone = p.x >= -kTrackInset && p.x <= frame().width() + kTrackInset && p.y >= -2.0 * h &&
                            p.y <= h + 2.0 * h;
    // For a strip 220 by 24 the zone runs from x -10 to 230 and from y -48 to 72.
    if (inKeepZone) {
        if (_hiddenSnapshot) {
            // The widget owns the snapshot again before the move, because moveSnapshotToValue()
            // sorts the widget's list. _pDraggingSnapshot keeps pointing at the same object
            // whether the widget or _hiddenSnapshot owns it.
            _pWidget->showSnapshot(std::move(_hiddenSnapshot));
            _isSnapshotRemoved = false;
        }
        moveSnapshotToMousePos(p.x);
        return;
    }
    if (_hiddenSnapshot)
        return;
    // Leaving the zone only hides the snapshot: the pointer may still come back, and the deletion
    // waits for mouseUp(). The count test keeps the widget from losing its last snapshot.
    if (_pWidget->numberOfSnapshots() > 1) {
        _hiddenSnapshot = _pWidget->hideSnapshot(_pDraggingSnapshot);
        _isSnapshotRemoved = _hiddenSnapshot != nullptr;
        tagsDidChangeChannelDelta(_pController);
        setNeedsDisplay();
    } else {
        // The only snapshot stays: it just follows the pointer.
        moveSnapshotToMousePos(p.x);
    }
}

// Does not test _enabled, so a strip disabled in mid-drag still finishes its gesture and closes
// its capture.
void QVRigWidgetTagsView::mouseUp(const ui::Event& e)
{
    if (!_pDraggingSnapshot || !_pWidget) {
        resetGesture();
        return;
    }
    QVChannel* valueChannel = _pWidget->getValueChannel();
    QVViewController* c = _pController;
    if (_isSnapshotRemoved && _hiddenSnapshot) {
        poofAt(convertFromWindow(e.locationInWindow));
        if (c)
            c->abortAndWait();
        // The snapshot goes back first so that the widget owns it when deleteSnapshot() runs
        // inside the capture. The raw pointer is taken before the move, which empties
        // _hiddenSnapshot.
        QVRigSnapshot* snapshot = _hiddenSnapshot.get();
        _pWidget->showSnapshot(std::move(_hiddenSnapshot));
        const KWString title = QVLocalizedString("Rig Widget Undo Remove Snapshot");
        if (_pDocument) {
            _pDocument->startCaptureModifiedChannels(title);
            _pDocument->setUndoDescription(title);
        }
        _pWidget->deleteSnapshot(snapshot);
        if (_pDocument)
            _pDocument->endCaptureModifiedChannels();
        if (c && valueChannel)
            c->channelChanged(valueChannel, kCMTimeZero, 0);
    } else if (_didMoveSnapshot) {
        if (c && c->delegate())
            c->delegate()->controllerDidChangeChannel(c, &_pDraggingSnapshot->getPositionChannel());
    } else if (valueChannel) {
        // Neither moved nor removed, so this was a plain click. The slider takes the tag's own
        // position: a click 5 points beside a tag at 0.5 sets 0.5, not the value under the
        // pointer.
        if (c) {
            c->abort();
            c->willSetChannelValue();
        }
        valueChannel->setValue(kCMTimeZero, _pDraggingSnapshot->getPosition());
        if (c) {
            c->channelChanged(valueChannel, kCMTimeZero, 0);
            c->didSetChannelValue();
        }
    }
    // The capture is closed before didChangeChannel() runs; the second endGestureUndo(), inside
    // resetGesture(), then finds the flag down and does nothing.
    endGestureUndo();
    resetGesture();
    if (c)
        c->didChangeChannel();
    tagsDidChangeChannel(c);
    setNeedsDisplay();
}

void QVRigWidgetTagsView::endGestureUndo()
{
    if (_undoGroupOpen && _pDocument)
        _pDocument->endCaptureModifiedChannels();
    _undoGroupOpen = false;
}

void QVRigWidgetTagsView::resetGesture()
{
    // A gesture left open (no mouse up came) gives its snapshot back first.
    if (_hiddenSnapshot && _pWidget)
        _pWidget->showSnapshot(std::move(_hiddenSnapshot));
    _hiddenSnapshot.reset();
    endGestureUndo();
    _pDraggingSnapshot = nullptr;
    _didReorderUndo = false;
    _didMoveSnapshot = false;
    _isSnapshotRemoved = false;
    // Cleared last, since giving a hidden snapshot back needs the widget.
    _pWidget = nullptr;
}
