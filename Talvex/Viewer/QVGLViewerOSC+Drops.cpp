// Drag and drop onto the canvas: the viewer as the destination of a drag.

#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Viewer/QVDropZonesOverlay.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/QVViewerSnaps.h>

#include <Vantrix/VxCamera.h>

#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <algorithm>

// A sender that carries its own pasteboard is read from that one; a null pointer falls back to the
// drag pasteboard. Code that reads the dragged data goes through here, so it need not test the
// pointer itself.
rt::Pasteboard& QVCanvasDragSender::board() const { return pasteboard ? *pasteboard : rt::Pasteboard::drag(); }

namespace {

// Command is the key that turns a drag into a drop through expose. Both draggingEntered and
// draggingUpdated store the answer in _dropIntoExpose before they build the drop record, because
// createDropInfo reads that flag.
bool dropCommandHeld(const QVCanvasDragSender& sender) { return (sender.modifierFlags & ui::kCommandKeyMask) != 0; }

const KWUUID& dropsEditToolID()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid for callers.
    static const KWUUID id = QVToolClassID("QVEditTool");
    return id;
}

/// The drag's position on the screen (points, y down).
ui::Point dropScreenPoint(const ui::View& view, const QVCanvasDragSender& sender)
{
    // The window's origin is added to the pointer's place in the window: a window at (100, 50)
    // with the pointer at (20, 30) gives (120, 80).
    if (const ui::Window* w = view.window())
        return ui::Point{w->frame().minX() + sender.locationInWindow.x, w->frame().minY() + sender.locationInWindow.y};
    // Without a window there is no origin to add, so the location goes back unchanged.
    return sender.locationInWindow;
}

/// Visual footage that the drag manager takes by linking it in: its answer
/// for media that fills a drop zone. The manager answers the framework's
/// operation bits, in which linking is kQVDragOpLink.
bool dropFillsDropZone(const QVDropTargetInfo& info, std::uint32_t op)
{
    // The operation is compared for equality, not tested as a bit: an answer that holds linking
    // together with another operation does not count as filling a zone.
    return (info.contents & kQVDropContentsVisual) && (info.contents & kQVDropContentsFootage) && op == kQVDragOpLink;
}

} // namespace

std::vector<std::string> QVGLViewerOSC::canvasDropTypes()
{
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType};
}

// Assigns the whole list rather than adding to it, so a repeated call leaves no duplicate types.
void QVGLViewerOSC::registerCanvasDragTypes()
{
    // The interface's drag session delivers drags of these types to the
    // drop messages below (registeredDraggedTypes answers this list).
    _registeredDragTypes = canvasDropTypes();
}

// Turns the interface's drag record into the smaller sender that the overloads below work on. The
// pasteboard is passed on as a pointer, which may be null; QVCanvasDragSender::board() deals with
// that case.
QVCanvasDragSender QVGLViewerOSC::senderFor(const ui::DraggingInfo& info) const
{
    QVCanvasDragSender sender;
    sender.locationInWindow = info.locationInWindow;
    sender.sourceOperationMask = info.sourceOperationMask;
    sender.pasteboard = info.pasteboard;
    sender.modifierFlags = info.modifierFlags;
    const ui::Window* w = window();
    // A viewer outside a window counts as having no sheet. The drag methods test this flag first
    // and do nothing while a sheet is attached.
    sender.windowShowsSheet = w && w->attachedSheet() != nullptr;
    return sender;
}

// This and the other DraggingInfo overloads only convert the record with senderFor and forward it;
// the behaviour lives in the QVCanvasDragSender overloads further down.
ui::DragOperation QVGLViewerOSC::draggingEntered(const ui::DraggingInfo& info)
{
    return draggingEntered(senderFor(info));
}

ui::DragOperation QVGLViewerOSC::draggingUpdated(const ui::DraggingInfo& info)
{
    return draggingUpdated(senderFor(info));
}

void QVGLViewerOSC::draggingExited(const ui::DraggingInfo& info) { draggingExited(senderFor(info)); }

bool QVGLViewerOSC::prepareForDragOperation(const ui::DraggingInfo& info)
{
    return prepareForDragOperation(senderFor(info));
}

bool QVGLViewerOSC::performDragOperation(const ui::DraggingInfo& info)
{
    return performDragOperation(senderFor(info));
}

void QVGLViewerOSC::concludeDragOperation(const ui::DraggingInfo& info) { concludeDragOperation(senderFor(info)); }

void QVGLViewerOSC::dragOntoDropZones(bool dragging)
{
    // Does nothing when the viewer's overlay is absent or of another class, since the cast then
    // yields null.
    if (auto* zones = dynamic_cast<QVDropZonesOverlay*>(getDropZonesOverlay()))
        zones->setIsDragging(dragging);
}

// Fills a fresh drop record for the pointer's present place. Entering, updating, preparing and
// performing each build their own record here, so nothing written to one record reaches the next
// step unless a member carries it. It also has side effects: it may measure the drop rectangle,
// move its centre and ask for a redraw.
void QVGLViewerOSC::createDropInfo(QVDropTargetInfo& info, const QVCanvasDragSender& sender)
{
    // Window → view → GL pixels (y up, backing pixels) → film.
    const ui::Point inView = convertFromWindow(sender.locationInWindow);
    const ui::Rect b = bounds();
    const double scale = ui::View::backingScale();
    const float gx = static_cast<float>((inView.x - b.minX()) * scale);
    // The view's y runs down and GL's runs up, so y is flipped within the view's height before
    // scaling. In a view 400 points high at scale 2, a pointer 100 points below the top gives (400
    // - 100) * 2 = 600.
    const float gy = static_cast<float>((b.height() - (inView.y - b.minY())) * scale);
    const KWVector2<float> film = viewToFilmCoords(gx, gy);
    QVDocument* document = getDocument();
    info.scene = document ? document->getScene() : nullptr;
    info.position[0] = film.x;
    info.position[1] = film.y;
    info.placeAtViewCenter = false;
    info.dropLocation = 1;
    info.targetKinds |= kQVDropOntoCanvas;
    info.dropTime = kCMTimeZero;
    info.dragOperation = NSDragOpToQVDragOpQV(sender.sourceOperationMask);
    // The viewer state keeps the camera alive; the record only points at it.
    info.camera = getCamera().get();
    // An expose drop adds its target kinds to the canvas kind set above, and a fixed operation
    // mask takes the place of the one offered by the drag's source.
    if (_dropIntoExpose) {
        info.targetKinds |= kQVDropIntoExpose | kQVDropMayReplace;
        info.dragOperation = NSDragOpToQVDragOpQV(3);
    }
    bool redisplay = false;
    // The pasteboard is measured only while no size is known, which spares reading it on each
    // pointer move. draggingEntered zeroes the size to force a new measurement. Content that
    // yields no size leaves it at zero, so the next call measures again.
    if (!(_dropRectWidth > 0.0) || !(_dropRectHeight > 0.0)) {
        updateDropRectSize(sender.board());
        redisplay = true;
    }
    if (_dropRectWidth > 0.0 && _dropRectHeight > 0.0) {
        // Snapping works on the rectangle's lower corner, while the record holds its centre. With
        // the centre at x = 500 and a width of 200, the corner passed is 400; an answer of dx = 3
        // moves the centre to 503. In expose the pointer's position is used as it is.
        if (!exposeIsEnabled()) {
            double dx = 0.0, dy = 0.0;
            _pSnaps->checkSnapsFor(info.position[0] - _dropRectWidth / 2, info.position[1] - _dropRectHeight / 2,
                                   _dropRectWidth, _dropRectHeight, dx, dy, false);
            info.position[0] = static_cast<float>(info.position[0] + dx);
            info.position[1] = static_cast<float>(info.position[1] + dy);
        }
        // A redraw is asked for only when the centre has really moved, so a pointer held by a snap
        // causes none.
        if (_dropRectCenterX != info.position[0] || _dropRectCenterY != info.position[1]) {
            _dropRectCenterX = info.position[0];
            _dropRectCenterY = info.position[1];
            redisplay = true;
        }
    }
    if (redisplay)
        postRedisplay();
}

// Measures the rectangle drawn for the dragged content, in the scene's pixels. The result is the
// largest width and the largest height among the entries, taken separately: objects of 400 x 100
// and 200 x 300 give 400 x 300. Without a readable paste list or a scene the size stays zero.
void QVGLViewerOSC::updateDropRectSize(rt::Pasteboard& board)
{
    _dropRectCenterX = _dropRectCenterY = 0.0;
    _dropRectWidth = _dropRectHeight = 0.0;
    QVDocument* document = getDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (list && scene) {
        const QVSceneSettings& settings = scene->getSettings();
        const double W = settings.width, H = settings.height;
        // A ratio that is zero or negative is taken as 1, because the footage width is divided by
        // it below.
        const double scenePAR = settings.pixelAspectRatio > 0.0 ? settings.pixelAspectRatio : 1.0;
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        const bool largeStills = prefs && prefs->getLargeStillsMode() != 0;
        double maxW = 0.0, maxH = 0.0;
        for (const auto& entry : list->getEntries()) {
            auto* object = entry ? dynamic_cast<QVObjectManipulator*>(entry->getInstance()) : nullptr;
            if (!object)
                continue;
            double w = 0.0, h = 0.0;
            if (auto* footage = dynamic_cast<QVFootage*>(object); footage && footage->getRootChannel()) {
                // Footage whose file is missing keeps a size of zero and so does not enlarge the
                // rectangle.
                if (!footage->getIsFileMissing()) {
                    float fw = 0.0f, fh = 0.0f;
                    footage->getDimensions(fw, fh, QVRenderState(footage->getTimeExtent().start));
                    // Only the width is corrected for pixel shape: 960 pixels with a ratio of 2 in
                    // a scene with a ratio of 1 become 1920. This comes before the fit below,
                    // which compares the width with the scene's.
                    w = fw * (footage->getPixelAspectRatio() / scenePAR);
                    h = fh;
                    if (footage->getFrames() == 1 && largeStills && w > 0.0 && h > 0.0) {
                        // The smaller factor makes both sides fit, and stills are only ever
                        // shrunk. A 3840 x 2160 still in a 1920 x 1080 scene gives k = 0.5 and
                        // becomes 1920 x 1080; a still that already fits has k of 1 or more and is
                        // left alone.
                        const double k = std::min(H / h, W / w);
                        if (k < 1.0)
                            w *= k, h *= k;
                    }
                }
            } else if (dynamic_cast<QVImageGenerator*>(object)) {
                // A generator is taken to fill the scene.
                w = W, h = H;
            }
            maxW = std::max(maxW, w);
            maxH = std::max(maxH, h);
        }
        _dropRectWidth = maxW;
        _dropRectHeight = maxH;
    }
    // The trim is skipped at 2 or below, so it cannot bring a measured size down to zero, which
    // createDropInfo would read as not measured. A width of 1920 becomes 1918.
    if (_dropRectWidth > 2.0)
        _dropRectWidth -= 2.0;
    if (_dropRectHeight > 2.0)
        _dropRectHeight -= 2.0;
}

std::uint32_t QVGLViewerOSC::draggingEntered(const QVCanvasDragSender& sender)
{
    if (sender.windowShowsSheet)
        return 0;
    _currentModifierFlags = sender.modifierFlags;
    // Clears what an earlier drag left; the zero size makes createDropInfo measure the new
    // pasteboard.
    _dropRectCenterX = _dropRectCenterY = _dropRectWidth = _dropRectHeight = 0.0;
    _pDropTargetNode = nullptr;
    _dropIntoExpose = dropCommandHeld(sender);
    QVDragManager& manager = QVDragManager::dragManager();
    rt::Pasteboard& board = sender.board();
    QVDropTargetInfo info;
    createDropInfo(info, sender);
    const std::uint32_t op = manager.validateDrop(board, &info);
    const QVViewerState* state = getViewerState();
    // createDropInfo does not set the contents, so this test has to follow validateDrop, which
    // receives the record by pointer. The result is kept in a member for the later steps of the
    // drag.
    _dropCanReplace = state && state->getUseDropZones() && (info.contents & kQVDropContentsReplaces);
    if (_dropIntoExpose) {
        enableExposeForDrop(&board, &info);
    } else if (!exposeIsEnabled()) {
        if (dropFillsDropZone(info, op))
            dragOntoDropZones(true);
        if (!_dropCanReplace)
            _pSnaps->startSnapping(overlays(), false);
    }
    return manager.draggingEntered(board, &info, op);
}

std::uint32_t QVGLViewerOSC::draggingUpdated(const QVCanvasDragSender& sender)
{
    if (sender.windowShowsSheet)
        return 0;
    _currentModifierFlags = sender.modifierFlags;
    // Decided anew on each update, so preparing and performing see the answer for the pointer's
    // last place.
    _dropIntoScene = false;
    _dropIntoExpose = dropCommandHeld(sender);
    QVDragManager& manager = QVDragManager::dragManager();
    rt::Pasteboard& board = sender.board();
    QVDropTargetInfo info;
    createDropInfo(info, sender);
    std::uint32_t op = manager.validateDrop(board, &info);
    const QVViewerState* state = getViewerState();
    _dropCanReplace = state && state->getUseDropZones() && (info.contents & kQVDropContentsReplaces);
    if (!exposeIsEnabled()) {
        if (dropFillsDropZone(info, op))
            dragOntoDropZones(true);
        // Snapping follows the kind of drop as the pointer moves: it is ended over a place where
        // the drop would replace something and started again elsewhere.
        if (_dropCanReplace)
            _pSnaps->endSnapping();
        else
            _pSnaps->startSnapping(overlays(), false);
    }
    bool found = true;
    if (op == 0) {
        // In expose a refusal is final; the active layer is tried only for an ordinary canvas
        // drag.
        if (_dropIntoExpose || exposeIsEnabled()) {
            found = false;
        } else {
            // Refused where it points: try the scene's active layer.
            info.target = nullptr;
            // The first validateDrop could write to the record, so the fields that the second
            // attempt depends on are set again. Without a scene the parent is null.
            info.parent = info.scene ? info.scene->getActiveLayer() : nullptr;
            info.dropLocation = 1;
            info.dragOperation = NSDragOpToQVDragOpQV(sender.sourceOperationMask);
            op = manager.validateDrop(board, &info);
            if (op == 0)
                found = false;
            else
                _dropIntoScene = true;
        }
    }
    // Becomes null when the drop was refused, and also when the accepted target is not a
    // QVElement.
    _pDropTargetNode = found ? dynamic_cast<QVElement*>(info.target) : nullptr;
    // Expose follows the Command key during the drag: pressing it midway opens expose, releasing
    // it closes expose again.
    if (!_dropIntoExpose) {
        if (exposeIsEnabled())
            disableExpose();
    } else if (!exposeIsEnabled()) {
        enableExposeForDrop(&board, &info);
    }
    const ui::Point p = dropScreenPoint(*this, sender);
    return manager.draggingUpdated(board, &info, p.x, p.y, op);
}

// Undoes what entering and updating set up for a drag that leaves without dropping: the rectangle,
// the target node, expose or the drop zones, and snapping.
void QVGLViewerOSC::draggingExited(const QVCanvasDragSender& sender)
{
    if (sender.windowShowsSheet)
        return;
    _dropRectCenterX = _dropRectCenterY = _dropRectWidth = _dropRectHeight = 0.0;
    _pDropTargetNode = nullptr;
    if (exposeIsEnabled())
        disableExpose();
    else if (areDropZonesEnabled())
        dragOntoDropZones(false);
    if (_pSnaps->isSnapping())
        _pSnaps->endSnapping();
    postRedisplay();
    QVDragManager::dragManager().draggingExited();
}

bool QVGLViewerOSC::prepareForDragOperation(const QVCanvasDragSender& sender)
{
    if (sender.windowShowsSheet)
        return false;
    QVDropTargetInfo info;
    createDropInfo(info, sender);
    // The record is new, so the replace decision from the last update has to be copied into it;
    // performDragOperation does the same.
    info.replace = _dropCanReplace;
    if (_dropIntoScene)
        info.target = nullptr;
    return QVDragManager::dragManager().prepareForDragOperation(sender.board(), &info);
}

bool QVGLViewerOSC::performDragOperation(const QVCanvasDragSender& sender)
{
    if (sender.windowShowsSheet)
        return false;
    QVDropTargetInfo info;
    createDropInfo(info, sender);
    info.replace = _dropCanReplace;
    if (_dropIntoScene)
        info.target = nullptr;
    // The rectangle is cleared only after createDropInfo has used it. Cleared earlier, it would be
    // measured again from the pasteboard.
    _dropRectCenterX = _dropRectCenterY = _dropRectWidth = _dropRectHeight = 0.0;
    _pDropTargetNode = nullptr;
    _pSnaps->endSnapping();
    return QVDragManager::dragManager().performDrop(sender.board(), &info);
}

// Tells whether w belongs to the project in front. If the main window has a project controller,
// the documents are compared, so a viewer in a second window of the same document also passes.
// Otherwise w must itself be the main window. With no main window the answer is false.
bool QVGLViewerOSC::isCurrentProjectWindow(const ui::Window& w) const
{
    const ui::Window* main = w.application().mainWindow();
    if (!main)
        return false;
    if (const QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(main)) {
        const QVObjCDocument* document = controller->document();
        return document && getDocument() && document->getDocument() == getDocument();
    }
    return main == &w;
}

void QVGLViewerOSC::concludeDragOperation(const QVCanvasDragSender& sender)
{
    if (sender.windowShowsSheet)
        return;
    // Expose is closed here, after the drop, since createDropInfo and the drag's updates still
    // depend on its state.
    if (exposeIsEnabled()) {
        disableExpose();
        _dropCanReplace = false;
    }
    if (areDropZonesEnabled())
        dragOntoDropZones(false);
    // The canvas takes the keyboard only for a drop into the project that
    // is current: the main window's.
    if (ui::Window* w = window(); w && isCurrentProjectWindow(*w)) {
        w->application().makeKey(w);
        w->makeFirstResponder(this);
    }
    // The edit tool is chosen even when the window did not take the keyboard.
    setCurrentToolID(dropsEditToolID());
}

// ---------------------------------------------------------------------------
// Drags out of the canvas

bool QVGLViewerOSC::dragImage(const ui::Image& image, ui::Point at, ui::Point offset, const ui::Event& e,
                              rt::Pasteboard& board, ui::View* source, bool slideBack)
{
    (void)slideBack; // the interface layer's drags never slide back
    // One drag at a time: a session of this viewer's own, or one running elsewhere in the
    // interface, refuses the new one.
    if (_dragOutSession || ui::DragSession::current())
        return false;
    _dragOutSession = std::make_unique<ui::DragSession>(board, source ? source : this, ui::kDragOperationCopy,
                                                        ui::kDragOperationCopy);
    _dragOutSession->setIgnoresModifierKeys(true);
    if (!image.isNull()) {
        // The pointer's place in the image: its centre lies at `at`.
        const ui::Point pointer = convertFromWindow(e.locationInWindow);
        const ui::Size size = image.size();
        // Gives the pointer's place measured from the image's corner. For an image 100 wide, with
        // the pointer 10 to the right of `at` and an offset of 4, x is 50 + 10 - 4 = 56.
        _dragOutSession->setImage(image, ui::Point{size.width / 2 + (pointer.x - at.x) - offset.x,
                                                   size.height / 2 + (pointer.y - at.y) - offset.y});
    }
    _dragOutSession->ended = [this](ui::DragOperation) {
        // The board's copies go with the drag: a drag dropped nowhere
        // leaves nothing behind.
        QVPasteList::SetForPasteboard(_dragOutSession->pasteboard(), nullptr);
        // This handler belongs to the session and is still running, so the session must not be
        // destroyed directly here. The pasteboard is cleared first because it is reached through
        // the session.
        ui::DragSession::releaseAfterCallbacks(_dragOutSession);
    };
    // The image and the ended handler are in place before the drag begins.
    _dragOutSession->begin(e.modifierFlags);
    // True means that the drag has started; it says nothing about where, or whether, it is
    // dropped.
    return true;
}
