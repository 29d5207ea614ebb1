/*
 * Image wells that hold a reference to a scene node or object. A drop is read from the
 * pasteboard's paste list, checked and linked through the controller, then displayed. Dragging the
 * picture out starts a session whose callbacks come back to the well, emptying it while the
 * pointer is outside and clearing the link if the picture is let go there. The third well builds
 * on the first: a press with Command held moves the picture inside the frame instead, writing
 * offsets to channels, and finished renders are cropped around that offset.
 */
#include <Talvex/UI/QVSceneNodeDragTarget.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <handlewick/HKPoof.h>

#include <kernwell/KWRect.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

/// The first entry's object of the paste list a drag carries (null when the
/// drag is the well's own, has no paste list, or the list is empty).
QVObjectManipulator* wellDraggedObject(const ui::DraggingInfo& info, const ui::View* well)
{
    // A drag that started in this same well is refused here, so letting the picture go over its
    // own well never links it again.
    if (!info.pasteboard || info.source == well || !QVPasteList::pasteBoardHasQVPasteEntries(*info.pasteboard))
        return nullptr;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    QVPasteEntry* first = list ? list->at(0) : nullptr;
    return first ? dynamic_cast<QVObjectManipulator*>(first->getObject()) : nullptr;
}

/// Where the dragged picture is, in the well's window: the session gives
/// the pointer in the window it is over, which may be another window of the
/// application, or, once it has left them all, on the screen; its place on
/// the screen is then taken into the well's window, where it lies outside
/// the window and so outside the well.
ui::Point wellWindowPoint(const ui::View& well, const ui::DraggingInfo& info)
{
    const ui::Window* own = well.window();
    if (info.window && (info.window == own || !own))
        return info.locationInWindow;
    // With the well's window at (100, 50) and the pointer at (400, 300) on the screen, the result
    // is (300, 250). A well without a window keeps the screen point as it is.
    const ui::Point home = own ? own->frame().origin : ui::Point{};
    return ui::Point{info.locationOnScreen.x - home.x, info.locationOnScreen.y - home.y};
}

/// Starts the drag of a well's picture out of it; `ended` hears where it
/// was let go (window coordinates) and the operation performed.
template <class Well>
void wellStartDragOut(Well& well, std::unique_ptr<ui::DragSession>& session, const ui::Event& e, const char* type)
{
    rt::Pasteboard& board = rt::Pasteboard::drag();
    board.declareTypes({type});
    board.setData(std::string(), type);
    // Both masks are asked for now, while the well still shows its picture; the wells answer no
    // operation once their image is null.
    session = std::make_unique<ui::DragSession>(board, &well, well.draggingSourceOperationMaskForLocal(true),
                                                well.draggingSourceOperationMaskForLocal(false));
    // Taken before the session starts, since the first move outside the well empties it.
    session->setImage(well.image(), ui::Point());
    ui::DragSession* raw = session.get();
    // The well follows its picture: empty while the picture is outside it.
    session->moved = [&well, raw](ui::Point) { well.draggedImageMovedTo(wellWindowPoint(well, raw->info())); };
    // The closure holds references to the well and to its session member, so the well's destructor
    // has to clear it if the session is still there.
    session->ended = [&well, &session, raw](ui::DragOperation operation) {
        well.draggedImageEndedAt(wellWindowPoint(well, raw->info()), operation);
        // This closure belongs to the session. Resetting the pointer here would destroy the
        // closure while it is still running, hence the deferred release.
        ui::DragSession::releaseAfterCallbacks(session);
    };
    // Comes last, so that the picture and both callbacks are in place before any movement is
    // reported.
    session->begin(e.modifierFlags);
}

// Takes window coordinates and compares in the well's own. All four edges count as inside: with
// bounds from 0 to 50, x = 50 is in and x = 51 is out.
bool wellContains(const ui::View& well, ui::Point windowPoint)
{
    const ui::Point p = well.convertFromWindow(windowPoint);
    const ui::Rect b = well.bounds();
    return p.x >= b.minX() && p.x <= b.maxX() && p.y >= b.minY() && p.y <= b.maxY();
}

/// The puff that tells the reference went away, where the picture was let go.
void wellPoofAt(ui::View& well, ui::Point windowPoint)
{
    const ui::Point p = well.convertFromWindow(windowPoint);
    HKPoofAtViewLocation(p.x, p.y, &well, true);
}

} // namespace

// --- Scene-node well ------------------------------------------------------------------------

QVSceneNodeDragTarget::QVSceneNodeDragTarget(const ui::Rect& frame) : QVImagePreview(frame)
{
    setImageFrameStyle(FrameStyle::grayBezel);
}

QVSceneNodeDragTarget::~QVSceneNodeDragTarget()
{
    // Both callbacks captured this well by reference; cleared, they can't reach it after its
    // destruction.
    if (_dragSession) {
        _dragSession->ended = nullptr;
        _dragSession->moved = nullptr;
    }
    // The poof call was given this view's address, which is about to become invalid.
    HKForgetPoofsOf(this);
}

std::vector<std::string> QVSceneNodeDragTarget::registeredDraggedTypes() const
{
    return {QVPasteList::kPasteboardType};
}

ui::DragOperation QVSceneNodeDragTarget::draggingEntered(const ui::DraggingInfo& info)
{
    auto* node = dynamic_cast<QVSceneNode*>(wellDraggedObject(info, this));
    if (!node || !_pController || !_pController->isEnabled() || !_pController->doesAllowLink(node))
        return ui::kDragOperationNone;
    // Link is the one operation offered: a source whose mask lacks the link bit gets none.
    return info.sourceOperationMask & ui::kDragOperationLink;
}

bool QVSceneNodeDragTarget::performDragOperation(const ui::DraggingInfo& info)
{
    auto* node = dynamic_cast<QVSceneNode*>(wellDraggedObject(info, this));
    // The paste list is read anew at the drop, so the node is checked again. The link is made last
    // in the condition, and a refusal by the controller leaves the displayed picture as it was.
    if (!node || !_pController || !_pController->doesAllowLink(node) || !_pController->linkSceneNode(node))
        return false;
    // A scene node that isn't a render node is still linked, but the cast gives null and the well
    // shows no node.
    display(dynamic_cast<QVRenderNode*>(node));
    return true;
}

ui::DragOperation QVSceneNodeDragTarget::draggingSourceOperationMaskForLocal(bool local) const
{
    // Delete is offered inside the application alone, and needs both a picture to drag and a
    // controller that lets the reference be cleared.
    if (local && !image().isNull() && _pController && _pController->doesAllowDelete())
        return ui::kDragOperationDelete;
    return ui::kDragOperationNone;
}

void QVSceneNodeDragTarget::mouseDown(const ui::Event&)
{
    // Each press may start one drag; this allows the next.
    _draggedThisPress = false;
    setSelected(!isSelected());
    setNeedsDisplay();
}

void QVSceneNodeDragTarget::mouseDragged(const ui::Event& e)
{
    // Dragging out clears the reference, so it needs the same permission as deleting. The press
    // flag stops a second session from starting if the first has ended while movement events of
    // the same press still arrive.
    if (!_pController || !_pController->doesAllowDelete() || _dragSession || _draggedThisPress)
        return;
    _draggedThisPress = true;
    _dragStart = convertFromWindow(e.locationInWindow);
    // Remembered before the session begins, because display(nullptr) loses the node and it must be
    // restorable when the pointer returns.
    _pDraggingRenderNode = renderNode();
    wellStartDragOut(*this, _dragSession, e, kCustomDragType);
}

void QVSceneNodeDragTarget::draggedImageMovedTo(ui::Point point)
{
    // Display is called just when the pointer crosses the edge: a move that leaves the well's
    // state right does nothing, so no new picture is requested for every event.
    if (wellContains(*this, point)) {
        if (!renderNode() && _pDraggingRenderNode)
            display(_pDraggingRenderNode);
    } else if (renderNode()) {
        display(nullptr);
    }
}

void QVSceneNodeDragTarget::draggedImageEndedAt(ui::Point point, ui::DragOperation)
{
    // The place of release decides, not the operation: let go outside, the link is cleared
    // whatever the destination answered. Inside, the link is untouched and the picture is put back
    // if it was missing.
    if (!wellContains(*this, point)) {
        display(nullptr);
        if (_pController)
            _pController->linkSceneNode(nullptr);
        wellPoofAt(*this, point);
    } else if (!renderNode() && _pDraggingRenderNode) {
        display(_pDraggingRenderNode);
    }
    // Cleared on both paths, so a later drag can't restore this one's node.
    _pDraggingRenderNode = nullptr;
}

// --- Object well ----------------------------------------------------------------------------

QVObjectDragTarget::QVObjectDragTarget(const ui::Rect& frame) : QVImagePreview(frame)
{
    setImageFrameStyle(FrameStyle::grayBezel);
}

QVObjectDragTarget::~QVObjectDragTarget()
{
    if (_dragSession) {
        _dragSession->ended = nullptr;
        _dragSession->moved = nullptr;
    }
    HKForgetPoofsOf(this);
}

std::vector<std::string> QVObjectDragTarget::registeredDraggedTypes() const
{
    return {QVPasteList::kPasteboardType};
}

ui::DragOperation QVObjectDragTarget::draggingEntered(const ui::DraggingInfo& info)
{
    // Accepts whatever manipulator the first entry holds, where the scene-node well insists on a
    // scene node.
    QVObjectManipulator* object = wellDraggedObject(info, this);
    if (!object || !_pController || !_pController->isEnabled() || !_pController->doesAllowLink(object))
        return ui::kDragOperationNone;
    return info.sourceOperationMask & ui::kDragOperationLink;
}

bool QVObjectDragTarget::performDragOperation(const ui::DraggingInfo& info)
{
    QVObjectManipulator* object = wellDraggedObject(info, this);
    if (!object || !_pController || !_pController->doesAllowLink(object) || !_pController->linkSceneNode(object))
        return false;
    // The object itself is linked, but the picture comes from its scene node.
    display(dynamic_cast<QVRenderNode*>(object->getSceneNode()));
    return true;
}

ui::DragOperation QVObjectDragTarget::draggingSourceOperationMaskForLocal(bool local) const
{
    if (local && !image().isNull() && _pController && _pController->doesAllowDelete())
        return ui::kDragOperationDelete;
    return ui::kDragOperationNone;
}

void QVObjectDragTarget::mouseDown(const ui::Event&)
{
    _draggedThisPress = false;
    setSelected(!isSelected());
    setNeedsDisplay();
}

void QVObjectDragTarget::mouseDragged(const ui::Event& e)
{
    // The two wells derive from the preview separately, so a change to the scene-node well's drag
    // rules doesn't reach this copy.
    if (!_pController || !_pController->doesAllowDelete() || _dragSession || _draggedThisPress)
        return;
    _draggedThisPress = true;
    _dragStart = convertFromWindow(e.locationInWindow);
    _pDraggingRenderNode = renderNode();
    wellStartDragOut(*this, _dragSession, e, kCustomDragType);
}

void QVObjectDragTarget::draggedImageMovedTo(ui::Point point)
{
    if (wellContains(*this, point)) {
        if (!renderNode() && _pDraggingRenderNode)
            display(_pDraggingRenderNode);
    } else if (renderNode()) {
        display(nullptr);
    }
}

void QVObjectDragTarget::draggedImageEndedAt(ui::Point point, ui::DragOperation)
{
    if (!wellContains(*this, point)) {
        display(nullptr);
        // Besides dropping the node, this well replaces the image itself, which the scene-node
        // well doesn't do.
        setImage(ui::Image());
        if (_pController)
            _pController->linkSceneNode(nullptr);
        wellPoofAt(*this, point);
    } else if (!renderNode() && _pDraggingRenderNode) {
        display(_pDraggingRenderNode);
    }
    _pDraggingRenderNode = nullptr;
}

// --- Moveable picture -----------------------------------------------------------------------

QVMoveableImageDragTarget::QVMoveableImageDragTarget(const ui::Rect& frame) : QVSceneNodeDragTarget(frame) {}

void QVMoveableImageDragTarget::setController(QVChannelMoveableImageController* controller)
{
    // The same controller is kept under two types: the inherited link and drag code uses the base
    // one, the offset code here the moveable one.
    _pMoveable = controller;
    QVSceneNodeDragTarget::setController(controller);
}

void QVMoveableImageDragTarget::displayMoveable(QVRenderNode* node, const CMTime& time)
{
    QVChannelMoveableImage* channel = _pMoveable ? _pMoveable->getImageChannel() : nullptr;
    // Without an offset channel the previous offsets stay in force.
    if (channel && channel->getOffsetChannel()) {
        _offsetX = channel->getOffsetChannel()->getX().getValueAsDouble(time);
        _offsetY = channel->getOffsetChannel()->getY().getValueAsDouble(time);
    }
    if (!node) {
        display(nullptr);
        return;
    }
    // The negative size marks bounds that getBounds left unfilled; such a node is shown as none. A
    // size of zero passes.
    KWRect<double> bounds(0, 0, -1, -1);
    node->getBounds(&bounds, QVRenderState(time));
    if (bounds.width < 0 || bounds.height < 0) {
        display(nullptr);
        return;
    }
    // Fractions are cut off, so a width of 0.5 becomes 0; mouseDragged tests for zero before
    // dividing by these.
    _imageWidth = static_cast<int>(bounds.width);
    _imageHeight = static_cast<int>(bounds.height);
    display(node, &time);
}

void QVMoveableImageDragTarget::imagePreviewRenderReady(QVImagePreviewCompletion& completion)
{
    moveableImageRenderReady(completion);
}

void QVMoveableImageDragTarget::moveableImageRenderReady(QVImagePreviewCompletion& completion)
{
    // A picture for a node the well no longer shows is dropped.
    if (completion.renderNode() != renderNode())
        return;
    const ui::Image rendered = renderedPicture(completion);
    const int wellW = std::max(0, static_cast<int>(bounds().width()) - 4);
    const int wellH = std::max(0, static_cast<int>(bounds().height()) - 4);
    if (wellW == 0 || wellH == 0)
        return;
    ui::Image picture(wellW, wellH);
    const int w = rendered.isNull() ? 0 : rendered.pixelWidth();
    const int h = rendered.isNull() ? 0 : rendered.pixelHeight();
    // Column of the render that lands at the well's left edge. A render 200 wide in a 96 wide
    // picture with offset 0 gives 100 - 48 = 52; one 40 wide gives 20 - 48 = -28, leaving 28
    // filler columns. A larger offset lowers this value and shifts the picture right.
    const int left = static_cast<int>(std::floor(w / 2 - _offsetX)) - wellW / 2;
    const int top = static_cast<int>(std::floor(h / 2 - _offsetY)) - wellH / 2;
    for (int y = 0; y < wellH; ++y) {
        std::uint8_t* to = picture.row(y);
        for (int x = 0; x < wellW; ++x, to += 4) {
            const int sx = left + x, sy = top + y;
            // Left and top may be negative or run past the render, so each pixel is checked before
            // its four bytes are copied.
            if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                std::memcpy(to, rendered.row(sy) + 4 * sx, 4);
            } else {
                to[0] = 255;
                to[1] = to[2] = to[3] = 0;
            }
        }
    }
    callRenderDelegate(picture, ui::Size{static_cast<double>(wellW), static_cast<double>(wellH)});
}

void QVMoveableImageDragTarget::mouseDown(const ui::Event& e)
{
    // Without Command, or without a moveable controller, the press selects and may drag out as in
    // the base well.
    if (!(e.modifierFlags & ui::kCommandKeyMask) || !_pMoveable) {
        QVSceneNodeDragTarget::mouseDown(e);
        return;
    }
    _isMovingImage = true;
    _startingLocation = convertFromWindow(e.locationInWindow);
    _startingOffsetX = _offsetX;
    _startingOffsetY = _offsetY;
    // Opens the change that mouseUp closes with didChangeChannel; the values written while
    // dragging fall in between.
    _pMoveable->aboutToChangeController();
    _pMoveable->aboutToChangeChannel();
}

void QVMoveableImageDragTarget::mouseDragged(const ui::Event& e)
{
    if (!_isMovingImage) {
        QVSceneNodeDragTarget::mouseDragged(e);
        return;
    }
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const double dx = p.x - _startingLocation.x;
    const double dy = p.y - _startingLocation.y;
    if (_imageWidth != 0 && _imageHeight != 0) {
        // Offsets are percentages of the image size: 8 points across an image 400 wide add 2.
        _offsetX = _startingOffsetX + dx / _imageWidth * 100;
        _offsetY = _startingOffsetY + dy / _imageHeight * 100;
    }
    QVScene* scene = _pMoveable ? _pMoveable->thisScene() : nullptr;
    // The same movement is scaled by each node's own size, so 8 points add 4 to a channel whose
    // node is 200 wide.
    for (QVChannelBase* other : _pMoveable->associatedChannelList()) {
        auto* image = dynamic_cast<QVChannelMoveableImage*>(other);
        if (!image || !image->getOffsetChannel() || !scene)
            continue;
        auto* node = dynamic_cast<QVRenderNode*>(scene->getNode(image->getObjectID()));
        if (!node)
            continue;
        KWRect<double> bounds(0, 0, -1, -1);
        node->getBounds(&bounds, QVRenderState(kCMTimeZero));
        const int w = static_cast<int>(bounds.width);
        const int h = static_cast<int>(bounds.height);
        if (w <= 0 || h <= 0)
            continue; // no size to take a percentage of
        QVChannelDouble& x = image->getOffsetChannel()->getX();
        QVChannelDouble& y = image->getOffsetChannel()->getY();
        x.setValue(kCMTimeZero, x.getValueAsDouble(kCMTimeZero) + dx / w * 100);
        y.setValue(kCMTimeZero, y.getValueAsDouble(kCMTimeZero) + dy / h * 100);
    }
    // Written after the loop, so if this channel was also in the list, its absolute offset
    // replaces the added one instead of counting twice.
    if (QVChannelMoveableImage* channel = _pMoveable->getImageChannel(); channel && channel->getOffsetChannel()) {
        channel->getOffsetChannel()->getX().setValue(kCMTimeZero, _offsetX);
        channel->getOffsetChannel()->getY().setValue(kCMTimeZero, _offsetY);
    }
    _pMoveable->postNotification(0x4);
    if (renderNode())
        display(renderNode());
    // The next event measures from here. The loop adds to stored values, so pointer positions of
    // +5 then +8 must give steps of 5 and 3; from a fixed start they would add up to 13.
    _startingLocation = p;
    _startingOffsetX = _offsetX;
    _startingOffsetY = _offsetY;
}

void QVMoveableImageDragTarget::mouseUp(const ui::Event& e)
{
    if (!_isMovingImage) {
        QVSceneNodeDragTarget::mouseUp(e);
        return;
    }
    _isMovingImage = false;
    _pMoveable->didChangeChannel();
    // Sent once on release, after the change is closed; the drag itself posts a notification for
    // each movement.
    _pMoveable->channelChanged(_pMoveable->associatedChannel(), _pMoveable->currentTime(), 0);
}
