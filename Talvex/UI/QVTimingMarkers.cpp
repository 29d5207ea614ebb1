/*
 * Draws the scene's markers in a strip and turns pointer, modifier-key and menu events into
 * dragging, adding and inspecting them. The root channel is looked up through the current document
 * at each event, so no pointer to it is kept in between. A press records its location, click count
 * and mode (_moving or _addMarker), which the drag and the release then read. Positions and times
 * are converted with the coordinator's scale. Hovering over a labelled marker shows a box in the
 * window's content view, which fades on its own timer and can outlast the strip's reference to it.
 */
#include <Talvex/UI/QVTimingMarkers.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVMarkerInfoPanel.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <cmtime/CMTimeHelpers.h>

#include <runtime/MainLoop.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/Window.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>

namespace {

// Shared by all strips of the process; while it is null, openMarkerInfo opens QVMarkerInfoPanel
// instead.
QVTimingMarkers::InfoOpener gInfoOpener = nullptr;

} // namespace

// --- The hover box ---------------------------------------------------------------------------

QVMarkerInfoPopoverView::QVMarkerInfoPopoverView() : _field(std::make_shared<WGTextField>())
{
    _field->setEditable(false);
    _field->setWraps(true);
    _field->setAlignment(ui::TextAlignment::left);
    addSubview(_field);
    applyOpacity();
}

QVMarkerInfoPopoverView::~QVMarkerInfoPopoverView() { stopTimer(); }

void QVMarkerInfoPopoverView::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    painter.save();
    painter.setAlpha(_opacity);
    painter.setFillColor(ui::Color::rgb(0.16, 0.16, 0.16, 0.96));
    painter.fill(ui::Path::roundedRect(bounds(), 5, 5));
    // A light edge sets it off from the dark views it lies over.
    const ui::Rect b = bounds();
    painter.setStrokeColor(ui::Color::rgb(0.45, 0.45, 0.45));
    painter.setLineWidth(1);
    // A one-point line is centred on its path, so the path lies half a point inside the bounds to
    // keep the whole stroke visible. The radius shrinks by the same half point, from 5 to 4.5.
    painter.stroke(ui::Path::roundedRect(ui::Rect(b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1), 4.5, 4.5));
    painter.restore();
}

void QVMarkerInfoPopoverView::setText(const std::string& text)
{
    _field->setStringValue(text);
    const double inset = QVTimingMarkers::kPopoverInset;
    // The label as wide as its text, wrapping at the widest box.
    const ui::Size size = _field->fittingSize(QVTimingMarkers::kPopoverMaximumWidth - 2 * inset);
    setFrame(ui::Rect(frame().minX(), frame().minY(), size.width + 2 * inset, size.height + 2 * inset));
    _field->setFrame(ui::Rect(inset, inset, size.width, size.height));
    setNeedsDisplay();
}

void QVMarkerInfoPopoverView::applyOpacity()
{
    // The label fades with the box (its text colour carries the alpha).
    _field->setTextColor(ui::Color::rgb(0.92, 0.92, 0.92, _opacity));
    _field->setNeedsDisplay();
    setNeedsDisplay();
}

void QVMarkerInfoPopoverView::fadeIn()
{
    _target = 1;
    startTimer();
    // Without a loop to step it the box is shown at once.
    if (!_fadeTimer && _opacity != _target) {
        _opacity = _target;
        applyOpacity();
    }
}

// A fade-in still under way keeps its timer, and the new target merely turns it round from the
// current opacity. No timer after startTimer means there is no main loop or the box is already at
// opacity 0; nothing would step it then, so it is removed here.
void QVMarkerInfoPopoverView::fadeOut()
{
    _target = 0;
    startTimer();
    if (!_fadeTimer) {
        _opacity = 0;
        applyOpacity();
        // The superview may hold the last reference, so this one keeps the object alive until the
        // call returns.
        std::shared_ptr<QVMarkerInfoPopoverView> keep = weak_from_this().lock();
        removeFromSuperview();
    }
}

bool QVMarkerInfoPopoverView::advanceFade()
{
    // The min and max below make the last step land exactly on the target, which the comparison
    // that ends the fade relies on: at opacity 0.95 a step of 0.1 gives min(1, 1.05) = 1.
    const double step = 1.0 / kFadeSteps;
    if (_opacity < _target)
        _opacity = std::min(_target, _opacity + step);
    else if (_opacity > _target)
        _opacity = std::max(_target, _opacity - step);
    applyOpacity();
    if (_opacity != _target)
        return true;
    stopTimer();
    if (_target == 0) {
        // Faded out: the box leaves its window (which may release it).
        std::shared_ptr<QVMarkerInfoPopoverView> keep = weak_from_this().lock();
        removeFromSuperview();
    }
    return false;
}

void QVMarkerInfoPopoverView::startTimer()
{
    // At most one timer runs per box, and none when there is nothing to fade.
    if (_fadeTimer || _opacity == _target)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // The box owns the timer and the timer owns the callback, so a strong reference here would
    // keep both alive for good.
    std::weak_ptr<QVMarkerInfoPopoverView> self = weak_from_this();
    _fadeTimer = rt::RunLoopTimer::create(kFadeStepInterval, true, [self](rt::RunLoopTimer&) {
        if (std::shared_ptr<QVMarkerInfoPopoverView> box = self.lock())
            box->advanceFade();
    });
    loop->addTimer(_fadeTimer, rt::kCommonModes);
}

void QVMarkerInfoPopoverView::stopTimer()
{
    if (_fadeTimer) {
        _fadeTimer->invalidate();
        // The pointer has to be cleared as well, since startTimer makes no new timer while one is
        // set.
        _fadeTimer.reset();
    }
}

// --- The strip -------------------------------------------------------------------------------

QVTimingMarkers::QVTimingMarkers(const ui::Rect& frame) : QVTimingMarkersBase(frame)
{
    // The items of the two marker menus come back to this strip, whichever
    // view has the keyboard focus.
    addCommand("menuAddInfoDelete:", [this](void* sender) { menuAddInfoDelete(static_cast<ui::MenuItem*>(sender)); });
    addCommand("menuNextPrevious:", [this](void* sender) { menuNextPrevious(static_cast<ui::MenuItem*>(sender)); });
    for (ui::Menu* menu : {markerObjectMenu(), markerGutterMenu()})
        if (menu)
            for (const std::shared_ptr<ui::MenuItem>& item : menu->items())
                if (!item->isSeparator())
                    item->setTarget(this);
}

QVTimingMarkers::~QVTimingMarkers()
{
    // The box is a subview of the window's content view, not of this strip, so it would stay on
    // screen after the strip is gone.
    if (_markerInfoPopover)
        _markerInfoPopover->removeFromSuperview();
}

const std::string& QVTimingMarkers::hoverText() const { return _hoverText; }

// Expects _hoverText to be set already. A box still held from the previous marker is refilled and
// moved; without a window or content view nothing is shown.
void QVTimingMarkers::showPopover(const QVTimeMarker& marker)
{
    ui::Window* w = window();
    ui::View* content = w ? w->contentView() : nullptr;
    if (!content)
        return;
    const bool made = !_markerInfoPopover;
    if (made) {
        auto box = std::make_shared<QVMarkerInfoPopoverView>();
        _markerInfoPopoverTextField = box->field();
        _markerInfoPopover = box;
    }
    auto& box = static_cast<QVMarkerInfoPopoverView&>(*_markerInfoPopover);
    box.setText(_hoverText);
    // Anchored to the marker's image, just past its lower edge and centred
    // on it, kept inside the window.
    const ui::Size image = markerImageSize(marker);
    // Adding 0.5 before the floor rounds to the nearest pixel, and 1e-7 lifts values that fall a
    // hair short of the half: 74.49999995 becomes 75. With an image 10 wide the left edge is then
    // 75 - 5 = 70.
    const double x = std::floor(CMTimeGetSeconds(marker.range.start) * getPixelsPerSecond() + 0.5 + 1e-7) -
                     image.width * 0.5;
    const ui::Rect anchor = convertRectToWindow(ui::Rect(x, 0, image.width, image.height));
    const ui::Rect inContent = content->convertRectFromWindow(anchor);
    const ui::Size size = _markerInfoPopover->frame().size;
    const ui::Rect area = content->bounds();
    // In an area from 0 to 400, a box 120 wide centred on 380 would start at 320 and is held to
    // 280. The inner max keeps the upper limit from dropping below the lower one, which std::clamp
    // does not allow; a box wider than the area thus starts at its left edge.
    const double left = std::clamp(inContent.minX() + inContent.width() * 0.5 - size.width * 0.5, area.minX(),
                                   std::max(area.minX(), area.maxX() - size.width));
    _markerInfoPopover->setFrame(ui::Rect(left, inContent.maxY(), size.width, size.height));
    // A reused box may still sit in another content view, or in none, so its parent is checked
    // each time.
    if (_markerInfoPopover->superview() != content)
        content->addSubview(_markerInfoPopover);
    // A new box fades in; a reused one only changes its text.
    if (made)
        box.fadeIn();
}

void QVTimingMarkers::setInfoOpener(InfoOpener opener) { gInfoOpener = opener; }

void QVTimingMarkers::openMarkerInfo(QVChannelObjectRoot* root, const QVTimeMarker& marker, KWTimeRange* range)
{
    if (gInfoOpener)
        gInfoOpener(root, marker, range, currentQVDocument());
    else
        QVMarkerInfoPanel::openWithRoot(root, marker, range, currentQVDocument());
    setNeedsDisplay();
}

ui::Point QVTimingMarkers::locationIn(const ui::View& view, const ui::Event& e)
{
    return view.convertFromWindow(e.locationInWindow);
}

// --- Time ------------------------------------------------------------------------------------

KWTimeRange QVTimingMarkers::getDisplayRange() const
{
    return _timingCoordinator ? _timingCoordinator->getDisplayRange() : KWTimeRange();
}

double QVTimingMarkers::getPixelsPerSecond() const
{
    // Without a coordinator one second is one pixel wide, so different times still get different
    // positions, whereas getSecondsPerPixel falls back to zero and turns every x into time zero.
    return _timingCoordinator ? _timingCoordinator->getPixelsPerSecond() : 1.0;
}

CMTime QVTimingMarkers::getSecondsPerPixel() const
{
    return _timingCoordinator ? _timingCoordinator->getSecondsPerPixel() : kCMTimeZero;
}

CMTime QVTimingMarkers::getCurrentTime() const
{
    return _timingCoordinator ? _timingCoordinator->getCurrentTime() : kCMTimeZero;
}

void QVTimingMarkers::setCurrentTime(const CMTime& time)
{
    if (_timingCoordinator)
        _timingCoordinator->setCurrentTime(time);
}

QVChannelObjectRoot* QVTimingMarkers::sceneRoot() const
{
    QVDocument* document = currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    return scene ? scene->getRootChannel() : nullptr;
}

KWTimeRange* QVTimingMarkers::sceneRange() const
{
    QVDocument* document = currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    // This points at the very object getTimeRange refers to, not at a copy, so a write through it
    // changes that object directly. The const is dropped because openMarkerInfo, for one, takes a
    // non-const range.
    return scene ? const_cast<KWTimeRange*>(&scene->getTimeRange()) : nullptr;
}

void QVTimingMarkers::notify(std::uint32_t flags)
{
    // Either bit is enough for a redraw. They are the values that mouseDragged (0x200) and mouseUp
    // (0x400) hand to markerDrag, and adding a marker posts 0x400 too.
    if ((flags & (0x200u | 0x400u)) && _drawMarkers)
        setNeedsDisplay();
}

// --- Drawing ---------------------------------------------------------------------------------

void QVTimingMarkers::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    QVChannelObjectRoot* root = sceneRoot();
    if (!root || !_drawMarkers)
        return;
    drawMarkers(painter, root->getTimeMarkers(), kCMTimeZero, bounds(), sceneRange());
}

// --- Pointer ---------------------------------------------------------------------------------

void QVTimingMarkers::passOn(const ui::Event& e, void (ui::Responder::*handler)(const ui::Event&))
{
    // The handler is named by the caller, so one function serves press, drag, release and right
    // click. At the end of the responder chain the event is dropped.
    if (ui::Responder* next = nextResponder())
        (next->*handler)(e);
}

void QVTimingMarkers::dismissHover()
{
    // Clearing this lets the next move over the same marker open a box again; mouseMoved would
    // otherwise return early.
    _hoveredMarker = nullptr;
    _hoverText.clear();
    if (_markerInfoPopover) {
        // Forgotten at once; the box fades out and leaves the window by
        // itself (at once where no loop steps it).
        static_cast<QVMarkerInfoPopoverView&>(*_markerInfoPopover).fadeOut();
        _markerInfoPopover.reset();
        _markerInfoPopoverTextField = nullptr;
    }
}

void QVTimingMarkers::mouseDown(const ui::Event& e)
{
    _addMarker = false;
    QVChannelObjectRoot* root = sceneRoot();
    if (!root)
        return;
    _startingLocation = locationIn(*this, e);
    _downClickCount = e.clickCount;
    _moving = checkForMarkerSelected(e, root, kCMTimeZero, _startingLocation, bounds());
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    // With neither a selected marker nor Shift, the press goes to the next responder. With Shift
    // the strip keeps it, and mouseUp adds a marker, unless _moving is set as well, because
    // mouseUp tests that first.
    if (_moving == 0 && !shift) {
        passOn(e, &ui::Responder::mouseDown);
        setNeedsDisplay();
    }
    if (shift)
        _addMarker = true;
    dismissHover();
}

void QVTimingMarkers::mouseDragged(const ui::Event& e)
{
    QVChannelObjectRoot* root = sceneRoot();
    if (_moving && root) {
        // The press point and the present point are both passed every time, so the movement is
        // given as a whole and not as the step since the last event.
        markerDrag(&e, root, sceneRange(), kCMTimeZero, _startingLocation, locationIn(*this, e), bounds(), _moving,
                   0x200);
        setNeedsDisplay();
    } else if (!_addMarker) {
        passOn(e, &ui::Responder::mouseDragged);
    }
}

void QVTimingMarkers::mouseUp(const ui::Event& e)
{
    QVChannelObjectRoot* root = sceneRoot();
    if (!root)
        return;
    if (_moving) {
        // The release of a double click (the toolkit may count the clicks on
        // the press alone).
        ui::Event up = e;
        // A press counted as 2 and a release counted as 1 give max(1, 2) = 2. The event is copied
        // because the one received is const.
        up.clickCount = std::max(e.clickCount, _downClickCount);
        markerDrag(&up, root, sceneRange(), kCMTimeZero, _startingLocation, locationIn(*this, e), bounds(), _moving,
                   0x400);
        _moving = 0;
        // A marker pulled out of the strip is finished as a drop, at the point of the release.
        if (markerDraggedOut())
            draggedImageEndedAt(locationIn(*this, e));
    } else if (_addMarker) {
        QVDocument* document = currentQVDocument();
        QVTimeMarkerSet* markers = root->getTimeMarkers();
        if (!markers) {
            root->setTimeMarkers(new QVTimeMarkerSet());
            markers = root->getTimeMarkers();
        }
        const CMTime frame = sceneFrameDuration();
        // The time comes from where the press was, not the release. Half a frame is added so that
        // the floor picks the nearest frame: at 0.01 s per pixel, x = 123 is 1.23 s, or 36.9
        // frames of 1/30 s; 37.4 after the addition floors to 37, where a plain floor would give
        // 36.
        const CMTime t = KW_CMTimeFloorToSampleDuration(
            KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), _startingLocation.x),
                              KW_CMTimeHalve(frame)),
            frame);
        // The undo object is built from the root before the insertion, while the new marker is not
        // yet in the set.
        if (document)
            document->addToUndo(new QVMarkersUndo(*root), QVLocalizedString("Undo Marker Add"));
        if (markers)
            markers->insert(QVTimeMarker(t));
        if (document)
            document->postNotification(0x400);
        setNeedsDisplay();
    } else {
        passOn(e, &ui::Responder::mouseUp);
    }
    _addMarker = false;
    // Has to come after draggedImageEndedAt, which does nothing once markerDragging() is null.
    clearMarkerDragging();
    // Markers may have moved, appeared or gone, so the areas laid over them are computed anew.
    updateToolTips();
    if (_dragCursorsOn)
        resetCursorRects();
}

void QVTimingMarkers::draggedImageEndedAt(ui::Point p)
{
    QVChannelObjectRoot* root = sceneRoot();
    if (!root || !markerDragging())
        return;
    const ui::Image image = getDragImage(kCMTimeZero);
    // The point is where the image's left edge came to rest.
    const ui::Point origin{p.x - markerImageMiddle(*markerDragging()), p.y};
    const int operation = static_cast<int>(draggingSourceOperationMaskForLocal(true));
    markerDropped(image, origin, operation, root->getTimeMarkers(), kCMTimeZero, bounds());
    setNeedsDisplay();
}

void QVTimingMarkers::mouseMoved(const ui::Event& e)
{
    QVChannelObjectRoot* root = sceneRoot();
    const QVTimeMarker* marker =
        root ? checkForMarker(e, root, kCMTimeZero, locationIn(*this, e), bounds()) : nullptr;
    if (!marker || marker->getLabel().empty()) {
        dismissHover();
        return;
    }
    // Compared by address, so moving about within one marker does not lay out the box again at
    // every event.
    if (marker == _hoveredMarker)
        return;
    _hoveredMarker = marker;
    // Set before showPopover, which takes its text from here.
    _hoverText = marker->getLabel().toUTF8();
    showPopover(*marker);
}

void QVTimingMarkers::mouseExited(const ui::Event& /*e*/) { dismissHover(); }

void QVTimingMarkers::mouseEntered(const ui::Event& e)
{
    updateToolTips();
    // Command may have gone down before the pointer came in, so its state is taken from this event
    // instead of waiting for flagsChanged.
    _dragCursorsOn = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    resetCursorRects();
}

void QVTimingMarkers::timeDisplayRangeModified()
{
    QVTimingMarkersBase::timeDisplayRangeModified();
    // The old area goes first, or both would report the same pointer movements; the new one covers
    // the bounds as they are now.
    if (_trackingArea)
        removeTrackingArea(_trackingArea);
    _trackingArea = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited | ui::kTrackMouseMoved);
}

void QVTimingMarkers::flagsChanged(const ui::Event& e)
{
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    // Other modifier keys arrive here too, and only a change of Command is worth rebuilding the
    // cursor areas for.
    if (command != _dragCursorsOn) {
        _dragCursorsOn = command;
        resetCursorRects();
    }
}

void QVTimingMarkers::resetCursorRects()
{
    // Discarding comes before the test, so releasing Command leaves the strip with no marker
    // cursors.
    discardCursorRects();
    QVChannelObjectRoot* root = sceneRoot();
    if (root && _dragCursorsOn)
        resetMarkerCursorRects(root->getTimeMarkers(), kCMTimeZero, bounds());
}

void QVTimingMarkers::updateToolTips()
{
    removeAllToolTips();
    QVChannelObjectRoot* root = sceneRoot();
    // Without a scene the old tool tips are still removed, and a null set is passed on.
    updateMarkerToolTips(root ? root->getTimeMarkers() : nullptr, kCMTimeZero, bounds());
}

// --- Menus -----------------------------------------------------------------------------------

ui::Menu* QVTimingMarkers::menuForEvent(const ui::Event& e)
{
    QVChannelObjectRoot* root = sceneRoot();
    if (!root)
        return nullptr;
    // Kept for menuAddInfoDelete, which runs later, when an item is chosen, and acts at this
    // point.
    _startingLocation = locationIn(*this, e);
    return QVTimingMarkersBase::menuForEvent(e, root->getTimeMarkers(), kCMTimeZero, _startingLocation, bounds(),
                                             true);
}

void QVTimingMarkers::rightMouseDown(const ui::Event& e)
{
    dismissHover();
    ui::Menu* menu = menuForEvent(e);
    // The raw pointer is matched with the member that owns the menu, so _lastContextMenu shares
    // ownership while the menu is up. A null or unknown menu gives null, and the click is passed
    // on.
    _lastContextMenu = menu == _markerObjectMenu.get()   ? _markerObjectMenu
                       : menu == _markerGutterMenu.get() ? _markerGutterMenu
                                                         : nullptr;
    if (!_lastContextMenu) {
        passOn(e, &ui::Responder::rightMouseDown);
        return;
    }
    if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(_lastContextMenu, *w, e.locationInWindow);
}

void QVTimingMarkers::menuAddInfoDelete(ui::MenuItem* sender)
{
    if (QVChannelObjectRoot* root = sceneRoot()) {
        // The set is created up front, so the action below also works on a scene that has had no
        // markers yet.
        if (!root->getTimeMarkers())
            root->setTimeMarkers(new QVTimeMarkerSet());
        markerMenuAddInfoDelete(sender, root, sceneRange(), kCMTimeZero, _startingLocation);
        setNeedsDisplay();
    }
}

void QVTimingMarkers::menuNextPrevious(ui::MenuItem* sender)
{
    // Stepping between markers adds none, so no set is created here and the argument may be null.
    if (QVChannelObjectRoot* root = sceneRoot())
        markerMenuNextPrevious(sender, root->getTimeMarkers(), kCMTimeZero);
}
