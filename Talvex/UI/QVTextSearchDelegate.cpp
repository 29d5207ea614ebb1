/*
 * Connects the find window's search and replace to the text layers of one document's scene.
 * QVTXInterface turns selection, search and edit calls on a single layer into calls on the
 * registered QVTextSearchLayers. QVTextSearchDelegate walks the scene for the next layer, keeps
 * the latest matches in _results, and on a match sets the current object, the time, the tool and
 * then the selection. willReplace and didReplace bracket a replacement, recording and then closing
 * its undo step. Commands arrive through findAndReplace, whose action 0 names the document that
 * the later next and previous commands search.
 */
#include <Talvex/UI/QVTextSearchDelegate.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Document/QVTextSearchLayers.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paramlink/QVFactory.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>

#include <algorithm>

// ---- The registration of the text framework ----

namespace {

// Null while no text framework is registered, so each use in this file tests it before calling
// through it.
QVTextSearchLayers* tsLayers() { return QVTextSearchLayers::registered(); }

} // namespace

// ---- One text layer ----

std::shared_ptr<QVTXInterface> QVTXInterface::wrapperWithText(QVSceneNode* text)
{
    // Each call makes a new wrapper, so two references to one layer differ as pointers; compare
    // them by getID().
    return std::make_shared<QVTXInterface>(text);
}

namespace {

// Puts the two ends of the selection in order, since the end may lie before the anchor: anchor 9
// and end 4 give low 4 and high 9. Without a layer or a registration both are 0, which reads as a
// caret at the start.
void tsSelection(QVSceneNode* text, std::uint32_t& low, std::uint32_t& high)
{
    low = high = 0;
    if (!text || !tsLayers())
        return;
    std::uint32_t anchor = 0, end = 0;
    tsLayers()->getSelection(*text, anchor, end);
    low = std::min(anchor, end);
    high = std::max(anchor, end);
}

} // namespace

// The cursor counts as standing at the right end of the selection, whichever end is the anchor.
std::uint64_t QVTXInterface::getCursorPosition() { return getRightSelectionOffset(); }

std::uint64_t QVTXInterface::getLeftSelectionOffset()
{
    std::uint32_t low = 0, high = 0;
    tsSelection(_text, low, high);
    return low;
}

std::uint64_t QVTXInterface::getRightSelectionOffset()
{
    std::uint32_t low = 0, high = 0;
    tsSelection(_text, low, high);
    return high;
}

std::uint64_t QVTXInterface::getSelectionLength()
{
    std::uint32_t low = 0, high = 0;
    tsSelection(_text, low, high);
    // Cannot wrap below zero, because tsSelection returns the ends in order.
    return high - low;
}

std::uint64_t QVTXInterface::getLength() { return _text && tsLayers() ? tsLayers()->getLength(*_text) : 0; }

// A match is placed at the start of its layer, so the result is ignored and may be null.
// tsTimeWalk compares the same start times, which lets getNextTextObject use this value as the
// point to go on from.
CMTime QVTXInterface::getTimeOffset(const RBTextSearchResult*)
{
    return _text ? _text->getTimeExtent().start : kCMTimeZero;
}

CMTime QVTXInterface::getTimeOffsetForResult(const RBTextSearchResult*)
{
    if (!_text)
        return kCMTimeZero;
    const KWTimeRange extent = _text->getTimeExtent();
    // The midpoint of the layer, taken as half the sum of its start and its end: a start of 2 s
    // and a duration of 4 s give (2 + 6) / 2 = 4 s.
    return CMTimeMultiplyByRatio(CMTimeAdd(extent.start, CMTimeAdd(extent.start, extent.duration)), 1, 2);
}

CMTime QVTXInterface::getTimeForID(std::uint32_t) { return getTimeOffset(nullptr); }

void QVTXInterface::getSearchResults(std::vector<RBTextSearchResult>& results, const KWString& string,
                                     std::uint32_t flags)
{
    if (_text && tsLayers())
        tsLayers()->getSearchResults(*_text, results, string, flags);
}

bool QVTXInterface::hasAtLeastOneInstanceOf(const KWString& string, std::uint32_t flags)
{
    return _text && tsLayers() && tsLayers()->hasAtLeastOneInstanceOf(*_text, string, flags);
}

void QVTXInterface::clearSearchResults()
{
    if (_text && tsLayers())
        tsLayers()->clearSearchResults(*_text);
}

void QVTXInterface::setSelectionRangeForResult(const RBTextSearchResult& result)
{
    // The last character of a match is inclusive while the end of a selection is exclusive, hence
    // the added 1: a match from 3 to 5 selects 3 up to 6, three characters.
    setSelectionRangeFrom(static_cast<std::uint64_t>(result.first), static_cast<std::uint64_t>(result.last) + 1);
}

// Puts the caret back at the start and resets the scroll position, whatever match is passed.
// Unlike setSelectionRangeFrom it does not mark the layer dirty.
void QVTXInterface::resetSelectionRangeForResult(const RBTextSearchResult&)
{
    if (!_text || !tsLayers())
        return;
    tsLayers()->setSelection(*_text, 0, 0);
    tsLayers()->resetScrollPosition(*_text);
}

// Equal offsets place a caret. The selection and the scrolling come before the layer is marked
// dirty, so a redraw shows both. Offsets are cut to 32 bits and are not checked here against the
// length of the text.
void QVTXInterface::setSelectionRangeFrom(std::uint64_t from, std::uint64_t to)
{
    if (!_text || !tsLayers())
        return;
    tsLayers()->setSelection(*_text, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
    tsLayers()->scrollToFitCharOffset(*_text, static_cast<std::uint32_t>(from), false, 0.0);
    tsLayers()->dirtyTextAndObjects(*_text, false);
}

void QVTXInterface::resetSelection(bool atEnd)
{
    const std::uint64_t at = atEnd ? getLength() : 0;
    setSelectionRangeFrom(at, at);
}

std::uint32_t QVTXInterface::getID() { return _text ? _text->getObjectID() : 0; }

// A layer counts as one text, so the list has a single entry that carries the layer's own ID.
std::vector<RBTextSearchResult> QVTXInterface::getTextIDs() { return {RBTextSearchResult{0, 0, getID(), 0}}; }

void QVTXInterface::deleteTextAtTime(const CMTime& time, std::uint64_t at, std::uint64_t length, std::uint32_t)
{
    if (_text && tsLayers())
        tsLayers()->deleteText(*_text, time, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length));
}

void QVTXInterface::insertText(const KWString& text, const CMTime& time, std::uint64_t at, std::uint32_t)
{
    // Linked text is left alone: an insertion into such a layer is dropped, and the caller is not
    // told.
    if (!_text || !tsLayers() || tsLayers()->hasLinkedTextString(*_text))
        return;
    tsLayers()->insertText(*_text, time, static_cast<std::uint32_t>(at), text);
}

// ---- The search ----

const KWUUID QVTextSearchDelegate::kTextLayerFactoryID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};
const KWUUID QVTextSearchDelegate::kTextToolClassID{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u};

QVTextSearchDelegate* QVTextSearchDelegate::getInstance()
{
    // The lambda runs once, on the first call. The object is not deleted, so the observer
    // registered here can reach it for the rest of the process.
    static QVTextSearchDelegate* instance = [] {
        // Text that undo brings back is searched again while the find window is in use.
        QVTextSearchLayers::setTextRestoredObserver([] {
            if (QVTextSearchDelegate* search = getInstance(); search->active())
                search->performSearch();
        });
        return new QVTextSearchDelegate;
    }();
    return instance;
}

// A null node counts as no text layer, which lets getCurrentTextObject pass the scene's current
// object unchecked.
bool QVTextSearchDelegate::isTextLayer(const QVSceneNode* node)
{
    const QVFactory* factory = node ? node->getFactory() : nullptr;
    return factory && factory->isKindOfClass(kTextLayerFactoryID);
}

namespace {

QVScene* tsScene(QVDocument* document) { return document ? document->getScene() : nullptr; }

// Takes the first window controller of the document that has a main canvas. Null means no
// document, no window or no canvas, and the text tool then counts as not current.
QVCanvasModule* tsCanvas(QVDocument* document)
{
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return nullptr;
    for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(window))
        if (QVCanvasModule* canvas = controller->mainCanvasModule())
            return canvas;
    return nullptr;
}

// Gives null for an empty reference and for a searchable text that is not a QVTXInterface, so
// callers have to allow for null.
QVSceneNode* tsLayerOf(const RBSearchableTextRef& text)
{
    auto* wrapper = dynamic_cast<QVTXInterface*>(text.get());
    return wrapper ? wrapper->text() : nullptr;
}

QVSceneNode* tsLayerOf(RBSearchableText* text)
{
    auto* wrapper = dynamic_cast<QVTXInterface*>(text);
    return wrapper ? wrapper->text() : nullptr;
}

bool tsLinked(QVSceneNode& node) { return tsLayers() && tsLayers()->hasLinkedTextString(node); }

} // namespace

QVSceneNode* QVTextSearchDelegate::currentObject() const
{
    QVScene* scene = tsScene(_document);
    return scene ? scene->getCurrentObject() : nullptr;
}

bool QVTextSearchDelegate::textToolCurrent() const
{
    QVCanvasModule* canvas = tsCanvas(_document);
    QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
    return tool && tool->getClassID() == kTextToolClassID;
}

void QVTextSearchDelegate::startTextTool(QVSceneNode& layer) const
{
    if (QVCanvasModule* canvas = tsCanvas(_document)) {
        canvas->setCurrentToolID(kTextToolClassID, layer.getRootChannel());
        // The tool is read back after the switch, so the start hook receives the tool that is now
        // current. A hook that is not installed is skipped.
        if (QVTool* tool = canvas->getCurrentTool(); tool && QVTextSearchLayers::textToolStart())
            QVTextSearchLayers::textToolStart()(*tool);
    }
    if (tsLayers())
        tsLayers()->dirtyTextAndObjects(layer, false);
}

void QVTextSearchDelegate::setActive(bool on)
{
    const bool was = _active;
    _active = on;
    QVDocument* current = theApp ? theApp->getCurrentDoc() : nullptr;
    // The document's observer calls take an untyped pointer. With two base classes the observer
    // part can lie at another address than the object itself, so adding, testing and removing must
    // all use this one converted pointer.
    void* self = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
    if (on && !was) {
        if (current && !current->hasObjCObserver(self))
            current->addObjCObserver(self, 0);
        return;
    }
    if (current && current->hasObjCObserver(self))
        current->removeObjCObserver(self);
    _string = KWString();
    _results.clear();
    QVSceneNode* layer = currentObject();
    if (layer && isTextLayer(layer) && tsLayers())
        tsLayers()->clearSearchResults(*layer);
}

// These three differ in the last two arguments: the direction, true for forward, and a flag that
// is set for the moves to the next and previous match but not for a plain search. Each replaces
// _results with what the call returns.
void QVTextSearchDelegate::performSearch() { _results = getSearchResults(_string, _flags, true, false); }
void QVTextSearchDelegate::goToNextResult() { _results = getSearchResults(_string, _flags, true, true); }
void QVTextSearchDelegate::goToPreviousResult() { _results = getSearchResults(_string, _flags, false, true); }

void QVTextSearchDelegate::didSelectNewObject()
{
    // Emptied before the post, so an observer that asks for results() finds none left from the
    // earlier object.
    _results.clear();
    rt::NotificationCenter::defaultCenter().post("kNtfyTextEdited", nullptr);
}

std::uint64_t QVTextSearchDelegate::currentTextSelectionLength()
{
    RBSearchableTextRef text = getCurrentTextObject();
    return text ? text->getSelectionLength() : 0;
}

bool QVTextSearchDelegate::textToolIsActive() { return textToolCurrent(); }

// Null when nothing is current or the current object is not a text layer.
RBSearchableTextRef QVTextSearchDelegate::getCurrentTextObject()
{
    QVSceneNode* node = currentObject();
    return isTextLayer(node) ? QVTXInterface::wrapperWithText(node) : nullptr;
}

CMTime QVTextSearchDelegate::getCurrentTime()
{
    QVScene* scene = tsScene(_document);
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

void QVTextSearchDelegate::setCurrentObject(const RBSearchableTextRef& text)
{
    // A reference without a QVTXInterface behind it hands the scene a null current object.
    if (QVScene* scene = tsScene(_document))
        scene->setCurrentObject(tsLayerOf(text));
}

namespace {

// The next (forward) or previous text layer from time t in the scene's
// tree order, as the find window moves on: the nearest unlinked start
// strictly after (before) t; at t itself the first one walked, or the
// first walked past after's layer; else, with wrap, the earliest (latest)
// unlinked layer.
RBSearchableTextRef tsTimeWalk(QVScene* scene, const CMTime& t, const RBSearchableTextRef* after, bool wrap,
                               bool forward)
{
    if (!scene)
        return nullptr;
    // The layers are gathered first so that the backward walk is the same list reversed. Layers
    // that start together are therefore visited in opposite orders by the two directions.
    std::vector<QVSceneNode*> order;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* node = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
            if (QVTextSearchDelegate::isTextLayer(node))
                order.push_back(node);
    if (!forward)
        std::reverse(order.begin(), order.end());
    // Compared by object ID because the wrapper passed in is a different object from the ones made
    // here. 0 stands for no layer to walk past.
    const std::uint32_t afterID = after && *after ? (*after)->getID() : 0;
    bool passedAfter = false;
    QVSceneNode* best = nullptr;
    CMTime bestDistance = kCMTimePositiveInfinity;
    QVSceneNode* wrapped = nullptr;
    CMTime wrappedStart = kCMTimeInvalid;
    // With layers A, B, C and D in tree order starting at 0, 5, 5 and 9 s, a forward walk from 5 s
    // after B passes B and returns C at once. After C, D wins at distance 4. After D with wrap, no
    // later start exists and A, the earliest, is returned.
    for (QVSceneNode* node : order) {
        const bool isAfter = afterID != 0 && node->getObjectID() == afterID;
        // A linked layer is not a candidate, but it can still be the one to walk past, so its
        // place in the order is noted before it is skipped.
        if (tsLinked(*node)) {
            passedAfter = passedAfter || isAfter;
            continue;
        }
        const CMTime start = node->getTimeExtent().start;
        const int32_t side = CMTimeCompare(start, t);
        if (forward ? side > 0 : side < 0) {
            const CMTime distance = forward ? CMTimeSubtract(start, t) : CMTimeSubtract(t, start);
            if (CMTimeCompare(distance, bestDistance) < 0) {
                best = node;
                bestDistance = distance;
            }
        } else if (side == 0) {
            if (!after)
                return QVTXInterface::wrapperWithText(node);
            if (passedAfter)
                return QVTXInterface::wrapperWithText(node);
        }
        // Set after the test at t above; set earlier, the walk would return the very layer it is
        // meant to move past.
        passedAfter = passedAfter || isAfter;
        // Only unlinked layers are wrapped to.
        if (!wrapped || (forward ? CMTimeCompare(start, wrappedStart) < 0 : CMTimeCompare(start, wrappedStart) > 0)) {
            // The strict comparison keeps the first layer walked when several share the earliest
            // or latest start.
            wrapped = node;
            wrappedStart = start;
        }
    }
    // With wrap this can be the layer the walk began from, when it is the single unlinked one.
    QVSceneNode* result = best ? best : (wrap ? wrapped : nullptr);
    if (!result || tsLinked(*result))
        return nullptr;
    return QVTXInterface::wrapperWithText(result);
}

} // namespace

RBSearchableTextRef QVTextSearchDelegate::getNextTextObjectFromTime(const CMTime& time,
                                                                    const RBSearchableTextRef* after, bool wrap)
{
    return tsTimeWalk(tsScene(_document), time, after, wrap, true);
}

RBSearchableTextRef QVTextSearchDelegate::getPrevTextObjectFromTime(const CMTime& time,
                                                                    const RBSearchableTextRef* before, bool wrap)
{
    return tsTimeWalk(tsScene(_document), time, before, wrap, false);
}

void QVTextSearchDelegate::getNextTextObject(RBSearchableTextRef& next, const RBSearchableTextRef* after,
                                             std::uint32_t flags, bool forward)
{
    const bool haveAfter = after && *after;
    // Staying in the object with wrap-around means starting over in the same layer, and both bits
    // are needed for it. A search across objects, below, replaces this choice; with neither, next
    // stays as the caller passed it.
    if ((flags & (kRBSearchStayInObject | kRBSearchWrapAround)) == (kRBSearchStayInObject | kRBSearchWrapAround) &&
        haveAfter)
        next = *after;
    if ((flags & kRBSearchAcrossObjects) != 0) {
        const CMTime time = haveAfter ? (*after)->getTimeOffset(nullptr) : getCurrentTime();
        const bool wrap = (flags & kRBSearchWrapAround) != 0;
        next = forward ? getNextTextObjectFromTime(time, after, wrap) : getPrevTextObjectFromTime(time, after, wrap);
    }
    if (!next)
        return;
    // The caret goes to the end from which the search enters the layer: offset 0 going forward,
    // the end of the text going backward.
    if (forward)
        next->setSelectionRangeFrom(0, 0);
    else
        next->resetSelection(true);
}

bool QVTextSearchDelegate::getSearchResults(std::vector<RBTextSearchResult>& list, const KWString& string,
                                            RBSearchableText& text, std::uint32_t flags, bool forward,
                                            RBTextSearchResult& jumpTo)
{
    text.getSearchResults(list, string, flags);
    // Stored before the jump is chosen, since getResultFoundAndJumpTo is given the selection
    // bounds but not the list.
    _results = list;
    std::uint64_t left = text.getLeftSelectionOffset(), right = text.getRightSelectionOffset();
    // A selection the user did not make with the text tool does not count:
    // forward from the start, backward from the end.
    if (!_inhibitUndo && _document && _document->getObjCDocument() && !list.empty() && !textToolCurrent())
        left = right = forward ? 0 : text.getLength();
    return getResultFoundAndJumpTo(jumpTo, forward, left, right);
}

void QVTextSearchDelegate::didFindResult(RBSearchableText& text, const RBTextSearchResult& result)
{
    QVScene* scene = tsScene(_document);
    QVSceneNode* layer = tsLayerOf(&text);
    if (!scene || !layer)
        return;
    bool changed = false;
    // Object IDs are compared, and the current object is set just when it differs, so moving
    // between matches in one layer does not select it again.
    if (!scene->getCurrentObject() || scene->getCurrentObject()->getObjectID() != layer->getObjectID()) {
        scene->setCurrentObject(layer);
        changed = true;
    }
    // _document cannot be null here, because tsScene found a scene through it.
    const bool withWindow = !_inhibitUndo && _document->getObjCDocument();
    if (withWindow && !textToolCurrent())
        changed = true;
    // A layer may begin before the project does: a start of -2 s moves the time to 0.
    scene->setCurrentTime(CMTimeMaximum(text.getTimeOffset(&result), kCMTimeZero));
    if (changed) {
        if (withWindow)
            startTextTool(*layer);
        else if (tsLayers())
            tsLayers()->dirtyTextAndObjects(*layer, false);
    }
    // Selected after the tool has been started, so the match is the last selection set here.
    text.setSelectionRangeForResult(result);
    if (!_inhibitUndo) {
        if (QVObjCDocument* window = _document->getObjCDocument())
            window->postQVNotification(0x200003);
        postSearchOverlayNotification(changed);
    }
}

void QVTextSearchDelegate::willReplace(RBSearchableText* text)
{
    QVSceneNode* layer = tsLayerOf(text);
    if (!layer || _inhibitUndo)
        return;
    // Recorded before the text changes, so that undo can bring back the earlier text. didReplace
    // closes the group.
    layer->addToUndo(QVLocalizedString("Undo Text Replace"), 0);
    if (tsLayers())
        tsLayers()->clearNewUndoGroup(*layer);
}

void QVTextSearchDelegate::didReplace(RBSearchableText* text, bool didSetNewSelection)
{
    QVSceneNode* layer = tsLayerOf(text);
    // Each replaced layer is a step of its own (Replace All edits several
    // in one pass of the main loop).
    if (rt::UndoManager* undo = layer && _document && !_inhibitUndo ? _document->getUndoManager() : nullptr)
        undo->closeEventGroup();
    QVObjCDocument* window = _document ? _document->getObjCDocument() : nullptr;
    if (!layer || !window)
        return;
    if (!_inhibitUndo) {
        QVCanvasModule* canvas = tsCanvas(_document);
        // The time and the tool move when the replacement set a new selection; the canvas
        // notification below goes out in either case.
        if (didSetNewSelection) {
            if (QVScene* scene = tsScene(_document))
                scene->setCurrentTime(text->getTimeOffset(nullptr));
            startTextTool(*layer);
        }
        if (canvas)
            canvas->postNotification(0x200023, false);
    }
    postSearchOverlayNotification(didSetNewSelection);
}

void QVTextSearchDelegate::notifySearchOSC(bool)
{
    rt::NotificationCenter::defaultCenter().post("kTextSearchSelectionChanged", nullptr);
}

void QVTextSearchDelegate::updateCanvas()
{
    if (QVObjCDocument* window = _document ? _document->getObjCDocument() : nullptr)
        window->postQVNotification(0x200003);
}

void QVTextSearchDelegate::notify(std::uint32_t flags)
{
    // Needs at least one of the three bits and a document with a window; other notifications are
    // ignored.
    if ((flags & (0x200000u | 0x40u | 0x20u)) == 0 || !_document || !_document->getObjCDocument())
        return;
    RBTextSearchController* controller = RBTextSearchController::getInstanceWithDelegate(this);
    QVSceneNode* layer = currentObject();
    if (layer && isTextLayer(layer) && textToolCurrent()) {
        QVTXInterface wrapper(layer);
        controller->updateUI(wrapper.getSelectionLength());
    } else {
        // All bits set stands for no text being edited, as opposed to 0, which is a caret without
        // a selection.
        controller->updateUI(0xffffffffu);
    }
}

void QVTextSearchDelegate::findAndReplace(QVDocument* document, int action)
{
    QVTextSearchDelegate* self = getInstance();
    if (action == 0) {
        if (!document)
            return;
        // Set before the window is shown, so that calls from its controller find the document.
        self->setDocument(document);
        RBTextSearchController::getInstanceWithDelegate(self)->showWindow();
        return;
    }
    // Next and previous use the document named by the last action 0, not the one passed in, and do
    // nothing while the search is inactive.
    if (!self->active())
        return;
    if (action == 1)
        self->goToNextResult();
    else
        self->goToPreviousResult();
}

void QVTextSearchDelegate::installAsFindAndReplace()
{
    // The hooks are read, changed in one member and written back whole, so the others keep their
    // values. A find-and-replace hook that is already set stays, which also makes a second call do
    // nothing.
    QVObjCDocument::CommandHooks hooks = QVObjCDocument::getCommandHooks();
    if (hooks.findAndReplace)
        return;
    hooks.findAndReplace = [](QVObjCDocument& document, int action) { findAndReplace(document.getDocument(), action); };
    QVObjCDocument::setCommandHooks(hooks);
}

void QVTextSearchDelegate::documentWindowWillClose()
{
    // Closed while the delegate still has its document, so calls back into it during closing can
    // reach the scene.
    RBTextSearchController::getInstanceWithDelegate(getInstance())->close();
    // The next find-and-replace command names its document again; none is
    // kept that may be about to go.
    getInstance()->setDocument(nullptr);
}
