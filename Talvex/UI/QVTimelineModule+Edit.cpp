// The edit commands while a timeline has the focus: each works on the time
// range selection across the rows, else on the selected keyframes, else it
// goes on to the responders behind the timeline.

#include <Talvex/UI/QVTimelineModule.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelinePasteSpecialPanel.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>

#include <runtime/Pasteboard.h>

#include <algorithm>
#include <vector>

namespace {

// isEditCommand looks only in this table, while performEditCommand and validateEditCommand compare
// the names themselves. A new command therefore needs an entry here and a branch in both.
const char* const kTimelineEditCommands[] = {"cut:",       "copy:",       "paste:",        "pasteSpecial:", "delete:",
                                             "rippleDelete:", "selectAll:", "insertTime:", "splitLayers:",
                                             "renderSelectedRange:"};

// One key on an unlocked channel is enough. Keys without a channel are passed over, and a missing
// view or an empty map gives false.
bool keyframesUnlocked(const QVTimelineViewMulti* view)
{
    if (!view)
        return false;
    for (const auto& [key, time] : *view->draggingKeyframes())
        if (key.channel && !key.channel->isLocked(true))
            return true;
    return false;
}

bool hasKeyframes(const QVTimelineViewMulti* view) { return view && !view->draggingKeyframes()->empty(); }

/// The module's document is the application's current one while an edit
/// command runs or is validated: the drag manager pastes into, and
/// validates against, the current document.
class TimelineEditCurrentDocument {
public:
    // The previous document is read in the initializer, before the body replaces it. Guards can
    // nest, as when validateEditCommand calls validatePasteSpecialCanInsert: the inner one puts
    // back what the outer one had set. With a null document nothing is switched.
    explicit TimelineEditCurrentDocument(QVDocument* document) : _previous(theApp ? theApp->getCurrentDoc() : nullptr)
    {
        if (theApp && document)
            theApp->setCurrentDoc(document);
    }
    ~TimelineEditCurrentDocument()
    {
        if (theApp)
            theApp->setCurrentDoc(_previous);
    }
    // A copy would have a destructor of its own and put the previous document back a second time,
    // perhaps while another guard is still in force.
    TimelineEditCurrentDocument(const TimelineEditCurrentDocument&) = delete;
    TimelineEditCurrentDocument& operator=(const TimelineEditCurrentDocument&) = delete;

private:
    QVDocument* _previous;
};

/// Sound stops before an edit moves or cuts what it plays from.
void stopTimelineEditAudio(WGWindowController* windowController)
{
    // Each step of this chain may be missing, and the edit then goes ahead without stopping
    // anything.
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController);
    QVCanvasModule* canvas = controller ? controller->mainCanvasModule() : nullptr;
    QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
    if (QVAudioMixer* mixer = viewer ? viewer->getAudioMixer() : nullptr)
        mixer->stop(true, false);
}

/// The roots of the edit: the video set with the audio tracks linked to
/// unlocked video objects replaced by those objects, and the other audio
/// tracks added; `onlyLinkedIn` (the audio set as filled) when both views
/// exist.
struct EditRoots {
    QVTimelineRootSet roots;
    QVTimelineRootSet audio;
    bool both = false;
    // The pointer leads into this struct, so the struct has to outlive the edit call that receives
    // it. Null means that the edit gets no such audio set.
    const QVTimelineRootSet* onlyLinkedIn() const { return both ? &audio : nullptr; }
};

} // namespace

bool QVTimelineModule::isEditCommand(const std::string& command)
{
    return std::find(std::begin(kTimelineEditCommands), std::end(kTimelineEditCommands), command) !=
           std::end(kTimelineEditCommands);
}

bool QVTimelineModule::hasRangeSelection() const
{
    for (int i = 0; i < 2; ++i)
        if (QVTimelineViewMulti* view = timelineView(i); view && view->rangeSelected())
            return true;
    return false;
}

QVDocument* QVTimelineModule::editDocument() const { return qv_currentQVDocument(); }

namespace {

// `selected` takes the roots of the selected objects, as splitLayers needs, instead of those in
// the range selection. `both` stays false in that case, so onlyLinkedIn() gives null even when
// both views exist.
EditRoots gatherRoots(QVTimelineViewMulti* video, QVTimelineViewMulti* audio, bool selected)
{
    EditRoots out;
    if (video) {
        if (selected)
            video->getSelectedRoots(nullptr, &out.roots);
        else
            video->getRangeSelectedRoots(&out.roots);
    }
    if (audio) {
        if (selected)
            audio->getSelectedRoots(nullptr, &out.audio);
        else
            audio->getRangeSelectedRoots(&out.audio);
        // getLinkedVideo works on a copy, so out.audio stays as it was filled for onlyLinkedIn().
        // If the audio set holds A and B and only A is linked to an unlocked video object V, the
        // roots gain V and B while out.audio still holds A and B.
        QVTimelineRootSet working = out.audio;
        QVTimelineView::getLinkedVideo(&out.roots, &working);
        out.roots.insert(working.begin(), working.end());
    }
    out.both = video && audio && !selected;
    return out;
}

} // namespace

// The result tells whether the command was taken here, not whether something was copied. A range
// selection takes it even when there is no range or document to work with, and false lets the
// command go on.
bool QVTimelineModule::copy(void* /*sender*/)
{
    QVTimelineViewMulti* video = timelineView(0);
    QVTimelineViewMulti* audio = timelineView(1);
    QVDocument* document = editDocument();
    if (hasRangeSelection()) {
        if (!_rangeSelect || !document)
            return true;
        const EditRoots edit = gatherRoots(video, audio, false);
        QVTimelineView::editingCopyRange(*_rangeSelect, &edit.roots, true, edit.onlyLinkedIn(), document);
        document->postNotification(0x30);
        return true;
    }
    if (!hasKeyframes(video) && !hasKeyframes(audio))
        return false;
    // Each copy replaces the pasteboard: with both, the audio keyframes stay.
    if (hasKeyframes(video))
        QVTimelineView::copyKeyframes(video->draggingKeyframes(), document);
    if (hasKeyframes(audio))
        QVTimelineView::copyKeyframes(audio->draggingKeyframes(), document);
    return true;
}

bool QVTimelineModule::deleteSelection(void* /*sender*/)
{
    QVTimelineViewMulti* video = timelineView(0);
    QVTimelineViewMulti* audio = timelineView(1);
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (hasRangeSelection()) {
        if (!_rangeSelect || !document)
            return true;
        EditRoots edit = gatherRoots(video, audio, false);
        QVTimelineView::editingDeleteRange(*_rangeSelect, &edit.roots, true, edit.onlyLinkedIn(), document);
        document->postNotification(0x30);
        return true;
    }
    if (!hasKeyframes(video) && !hasKeyframes(audio))
        return false;
    if (!scene)
        return true;
    // The keyframes of both views are deleted inside one capture, under one undo name. The capture
    // must be ended after the loop, and the missing scene is ruled out before it starts.
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Delete Keyframes"));
    for (QVTimelineViewMulti* view : {video, audio})
        if (hasKeyframes(view)) {
            QVTimelineView::deleteKeyframes(view->draggingKeyframes());
            // The map still lists the deleted keyframes at this point. Emptying it keeps
            // hasKeyframes from reporting them to the next command.
            view->clearDraggingKeyframes();
        }
    scene->endCaptureModifiedChannels();
    document->postNotification(0x8);
    return true;
}

bool QVTimelineModule::cut(void* sender)
{
    // The test comes first because the results of the two calls below are not looked at. The copy
    // has to precede the delete, which removes the material and empties the keyframe maps.
    if (!hasRangeSelection() && !hasKeyframes(timelineView(0)) && !hasKeyframes(timelineView(1)))
        return false;
    copy(sender);
    deleteSelection(sender);
    return true;
}

bool QVTimelineModule::paste(void* /*sender*/)
{
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!hasRangeSelection()) {
        // Copied keyframes go onto the selected objects at the playhead.
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
        if (!scene || !list || list->empty() || !scene->isAnyObjectSelected())
            return false;
        // One entry that is null, lacks flag 0x8 or has no channel reference turns the whole paste
        // down, so a mixed pasteboard is not pasted in part. The command then goes on to the next
        // responder.
        for (const std::unique_ptr<QVPasteEntry>& entry : list->getEntries())
            if (!entry || !(entry->getFlags() & 0x8) || !entry->hasChannelRef())
                return false;
        QVTimelineView::pasteKeyframes(nullptr, document);
        return true;
    }
    // With a range selected the command counts as handled even if nothing can be pasted, so it
    // does not reach another responder.
    if (!scene || !_rangeSelect)
        return true;
    QVDropTargetInfo info;
    info.scene = scene;
    // No canvas place: what is pasted keeps its own.
    info.placeAtViewCenter = false;
    info.setNoDropPoint();
    info.dropTime = _rangeSelect->start;
    info.dropDuration = _rangeSelect->duration;
    info.dragOperation = 1;
    info.dropLocation = 1;
    // The paste lands at the range's start, not where the playhead is.
    info.targetKinds |= kQVDropKeepsDropTime;
    QVDragManager::dragManager().paste(&info, &rt::Pasteboard::general());
    document->postNotification(0x30);
    return true;
}

bool QVTimelineModule::rippleDelete(void* /*sender*/)
{
    // The sound stops before the checks below, so it also stops when the command is turned down
    // and false is returned.
    stopTimelineEditAudio(windowController());
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (hasRangeSelection()) {
        if (!_rangeSelect || !document)
            return true;
        EditRoots edit = gatherRoots(timelineView(0), timelineView(1), false);
        QVTimelineView::editingRippleDeleteRange(*_rangeSelect, &edit.roots, true, edit.onlyLinkedIn(), nullptr,
                                                 document);
        document->postNotification(0x30);
        return true;
    }
    if (!scene || !scene->isAnyObjectSelected())
        return false;
    // The selected objects go, and the gaps they leave among their siblings
    // close, the latest first so that the earlier ranges stay where they are.
    const CMTime fd = scene->getFrameDuration();
    std::vector<KWTimeRange> ranges;
    QVTimelineRootSet siblings;
    bool siblingsFilled = false;
    std::vector<QVSceneNode*> selected;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (auto* node = dynamic_cast<QVSceneNode*>(*it))
            selected.push_back(node);
    for (QVSceneNode* node : selected) {
        const KWTimeRange extent = node->getRootChannel()->getTimeExtent();
        // The siblings are gathered once, from the first selected object. That is enough for the
        // whole selection because validateEditCommand allows the command only when the selected
        // objects share one parent.
        if (!siblingsFilled) {
            siblingsFilled = true;
            // Selected objects are left out because deleteSelected removes them before the gaps
            // are closed, and the set must not hold their roots by then.
            const auto addSibling = [&](QVSceneNode* other) {
                if (other && other != node && !other->isSelected())
                    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(other->getRootChannel()))
                        siblings.insert(root);
            };
            // Top-level objects have the scene around them.
            if (QVSceneNode* parent = node->getParent()) {
                // Under a parent the set takes in all descendants, whereas for top-level objects
                // it takes only the scene's root nodes.
                for (auto d = parent->begin_descendants(); d != parent->end_descendants(); ++d)
                    addSibling(*d);
            } else {
                for (QVSceneNode* other : scene->getRootNodes())
                    addSibling(other);
            }
        }
        // Extents that overlap or merely touch are joined, since both comparisons allow equality.
        // An extent of 0 to 10 and one of 10 to 20 become a single range of 0 to 20, while one of
        // 30 to 40 stays apart. Without the joining, shared time would be taken out twice.
        auto joined = std::find_if(ranges.begin(), ranges.end(), [&](const KWTimeRange& r) {
            return CMTimeCompare(extent.getEnd(), r.start) >= 0 && CMTimeCompare(extent.start, r.getEnd()) <= 0;
        });
        if (joined != ranges.end())
            joined->setAsUnionWith(extent, fd);
        else
            ranges.push_back(extent);
    }
    std::sort(ranges.begin(), ranges.end());
    const KWString name = QVLocalizedString("Timeline Undo Ripple Delete Object");
    // The deletion and every closing of a gap share one undo group, so that a single undo brings
    // back the objects together with the old times. The extents were collected above because the
    // objects are gone after deleteSelected.
    document->beginUndoGroup(name);
    scene->deleteSelected(name, 0);
    // With ranges of 10 to 20 and 30 to 40, closing the later one leaves the earlier one where it
    // is. In the other order the second gap would have moved to 20 to 30 before its turn came.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        QVTimelineView::SplitResults split;
        QVTimelineView::editingRippleDeleteRange(*it, &siblings, true, nullptr, &split, document);
        // An edit can cut a sibling in two and so create a new root. The second part joins the
        // set, so that the earlier ranges still to come move it along with the others.
        for (const auto& [first, second] : split)
            if (second)
                siblings.insert(second);
    }
    document->endUndoGroup();
    return true;
}

// A range in either view makes both views select their whole range. Otherwise the scene's
// selection is rebuilt from the rows the two lists have at the moment, and rows without a root or
// an object are skipped.
bool QVTimelineModule::selectAll(void* /*sender*/)
{
    if (hasRangeSelection()) {
        for (int i = 0; i < 2; ++i)
            if (QVTimelineViewMulti* view = timelineView(i))
                view->rangeSelectAll();
        return true;
    }
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return false;
    scene->clearSelection();
    for (int i = 0; i < 2; ++i)
        if (QVTimelineLayerCoordinator* list = layerCoordinator(i))
            for (long row = 0; row < list->numberOfRows(); ++row)
                if (QVChannelObjectRoot* root = list->rootAtRow(row))
                    if (QVObjectManipulator* object = root->getObjectManipulator())
                        scene->selectObject(object, true, false);
    document->postNotification(0x20);
    return true;
}

bool QVTimelineModule::insertTime(void* /*sender*/)
{
    stopTimelineEditAudio(windowController());
    QVDocument* document = editDocument();
    if (!hasRangeSelection())
        return false;
    if (!_rangeSelect || !document)
        return true;
    EditRoots edit = gatherRoots(timelineView(0), timelineView(1), false);
    // The notification goes out only when the edit reports success, but the command counts as
    // handled either way.
    if (QVTimelineView::editingInsertRange(*_rangeSelect, &edit.roots, true, edit.onlyLinkedIn(), document))
        document->postNotification(0x30);
    return true;
}

// The cut is made at the current time through the selected objects, and a range selection plays no
// part. Only a missing scene gives false; a split that changes nothing still counts as handled.
bool QVTimelineModule::splitLayers(void* /*sender*/)
{
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return false;
    stopTimelineEditAudio(windowController());
    EditRoots edit = gatherRoots(timelineView(0), timelineView(1), true);
    if (QVTimelineView::editingSplitAt(scene->getCurrentTime(), &edit.roots, true, nullptr, document))
        document->postNotification(0x30);
    return true;
}

bool QVTimelineModule::performEditCommand(const std::string& command, void* sender)
{
    // The guard is a named local, so it holds until the chosen command has returned. The paste
    // special edits set a guard of their own, because the panel can start them outside this call.
    const TimelineEditCurrentDocument current(editDocument());
    if (command == "cut:")
        return cut(sender);
    if (command == "copy:")
        return copy(sender);
    if (command == "paste:")
        return paste(sender);
    if (command == "delete:")
        return deleteSelection(sender);
    if (command == "rippleDelete:")
        return rippleDelete(sender);
    if (command == "selectAll:")
        return selectAll(sender);
    if (command == "insertTime:")
        return insertTime(sender);
    if (command == "splitLayers:")
        return splitLayers(sender);
    if (command == "pasteSpecial:") {
        pasteSpecial(sender);
        return true;
    }
    if (command == "renderSelectedRange:")
        return renderSelectedRange(sender);
    return false;
}

// True and false settle the state of the command here, while no value means that the timeline has
// no say and the question stays open for others.
std::optional<bool> QVTimelineModule::validateEditCommand(const std::string& command) const
{
    const TimelineEditCurrentDocument current(editDocument());
    const bool range = hasRangeSelection();
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (command == "cut:" || command == "copy:") {
        if (range)
            return true;
        if (hasKeyframes(timelineView(0)) || hasKeyframes(timelineView(1)))
            return true;
        return std::nullopt;
    }
    if (command == "paste:") {
        // The target is set up with the same scene, start time and flags as in paste(), so the
        // drag manager judges the place where the paste would land. Without a range the answer is
        // left open.
        if (range && scene && _rangeSelect) {
            QVDropTargetInfo info;
            info.scene = scene;
            info.placeAtViewCenter = false;
            info.setNoDropPoint();
            info.dropTime = _rangeSelect->start;
            info.dragOperation = 1;
            info.dropLocation = 1;
            info.targetKinds |= kQVDropKeepsDropTime;
            return QVDragManager::dragManager().validatePaste(&info, &rt::Pasteboard::general());
        }
        return std::nullopt;
    }
    if (command == "delete:") {
        if (range)
            return true;
        // Deleting keyframes needs at least one on an unlocked channel, whereas cut and copy above
        // ask only that there are keyframes.
        if (keyframesUnlocked(timelineView(0)) || keyframesUnlocked(timelineView(1)))
            return true;
        return std::nullopt;
    }
    if (command == "rippleDelete:") {
        if (range)
            return true;
        if (!scene)
            return std::nullopt;
        // `any` marks that the first object has been seen. The parent alone could not show this,
        // because null is a valid parent for top-level objects. One locked object, mask, audio
        // track or object with another parent gives false, and so does an empty selection.
        bool any = false;
        QVSceneNode* parent = nullptr;
        for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it) {
            auto* node = dynamic_cast<QVSceneNode*>(*it);
            if (!node || node->isLocked(false) || node->isMask() || dynamic_cast<QVAudioTrack*>(node))
                return false;
            if (!any)
                parent = node->getParent();
            else if (node->getParent() != parent)
                return false;
            any = true;
        }
        return any;
    }
    if (command == "insertTime:")
        return range;
    if (command == "renderSelectedRange:") {
        if (QVTimelineViewMulti* video = timelineView(0); video && video->rangeSelected())
            return true;
        return std::nullopt;
    }
    if (command == "pasteSpecial:") {
        bool canInsert = false, canOverwrite = false, canReplace = false;
        validatePasteSpecialCanInsert(&canInsert, &canOverwrite, &canReplace);
        return canInsert || canOverwrite || canReplace;
    }
    if (command == "selectAll:")
        return true;
    if (command == "splitLayers:") {
        if (!scene)
            return false;
        // The first unlocked object decides for true, so locked ones may be selected along with
        // it. A selected object that is not a scene node gives false if it is reached first, and
        // an empty selection gives false too.
        for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it) {
            auto* node = dynamic_cast<QVSceneNode*>(*it);
            if (!node)
                return false;
            if (!node->isLocked(true))
                return true;
        }
        return false;
    }
    return std::nullopt;
}

// --- Paste special ------------------------------------------------------------------------------

void QVTimelineModule::saveSelection(std::vector<std::uint32_t>* list, QVScene* scene)
{
    if (!list || !scene)
        return;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (QVObjectManipulator* object = *it)
            if (QVChannelBase* root = object->getRootChannel())
                list->push_back(root->getID());
}

void QVTimelineModule::restoreSelection(const std::vector<std::uint32_t>* list, QVScene* scene)
{
    if (!list || !scene)
        return;
    scene->clearSelection();
    // IDs that no longer lead to an object are skipped, so the restored selection may be smaller
    // than the saved one.
    for (std::uint32_t id : *list)
        if (QVObjectManipulator* object = scene->getObject(id))
            scene->selectObject(object, true, false);
}

namespace {

/// A paste target of the timeline: the scene, no point on the canvas, a copy.
QVDropTargetInfo pasteSpecialTarget(QVScene* scene)
{
    QVDropTargetInfo info;
    info.scene = scene;
    info.placeAtViewCenter = false;
    info.setNoDropPoint();
    info.dragOperation = 1;
    info.dropLocation = 1;
    return info;
}

/// The time the pasteboard's objects take laid over one another.
CMTime compositeDurationOfPasteboard()
{
    // The objects are taken to start together, so the longest counts and not the sum: durations of
    // 3 and 5 seconds give 5. Entries that hold no object are ignored, and an empty pasteboard
    // gives zero.
    CMTime longest = kCMTimeZero;
    if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general()))
        for (const std::unique_ptr<QVPasteEntry>& entry : list->getEntries())
            if (auto* object = entry ? dynamic_cast<QVObjectManipulator*>(entry->getInstance()) : nullptr)
                if (QVChannelBase* root = object->getRootChannel())
                    if (auto* objectRoot = dynamic_cast<QVChannelObjectRoot*>(root))
                        longest = CMTimeMaximum(longest, objectRoot->getTimeExtent().duration);
    return longest;
}

} // namespace

void QVTimelineModule::validatePasteSpecialCanInsert(bool* canInsert, bool* canOverwrite, bool* canReplace) const
{
    QVDocument* document = editDocument();
    const TimelineEditCurrentDocument current(document);
    QVScene* scene = document ? document->getScene() : nullptr;
    bool answer = false, replace = false;
    if (scene) {
        QVDropTargetInfo info = pasteSpecialTarget(scene);
        info.dropTime = scene->getCurrentTime();
        QVDragManager& manager = QVDragManager::dragManager();
        answer = manager.validatePaste(&info, &rt::Pasteboard::general());
        // The second question needs a fresh target, because validatePaste writes into the one it
        // is given: `contents` is read from it afterwards. Replace is possible only if the paste
        // is valid and those contents include the replace flag. Insert and overwrite share the
        // first answer.
        QVDropTargetInfo again = pasteSpecialTarget(scene);
        again.dropTime = scene->getCurrentTime();
        again.targetKinds |= kQVDropMayReplace | kQVDropSplitsOnReplace | kQVDropKeepsDropTime;
        replace = manager.validatePaste(&again, &rt::Pasteboard::general()) &&
                  (again.contents & kQVDropContentsReplaces) != 0;
    }
    if (canInsert)
        *canInsert = answer;
    if (canOverwrite)
        *canOverwrite = answer;
    if (canReplace)
        *canReplace = replace;
}

// Time is first opened or cleared for the material, and then the material is pasted, all within
// one undo group. The selection is saved before the edit and restored before the paste, so that
// the paste meets the selection the user had.
void QVTimelineModule::pasteSpecialEdit(bool insert)
{
    QVDocument* document = editDocument();
    const TimelineEditCurrentDocument current(document);
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    std::vector<std::uint32_t> selection;
    saveSelection(&selection, scene);
    QVDropTargetInfo info = pasteSpecialTarget(scene);
    info.targetKinds |= kQVDropMayReplace | kQVDropKeepsDropTime;
    document->beginUndoGroup(QVLocalizedString(insert ? "Timeline Undo Paste Insert" : "Timeline Undo Paste Overwrite"));
    const auto edit = [&](const KWTimeRange& range, EditRoots& roots) {
        if (insert)
            QVTimelineView::editingInsertRange(range, &roots.roots, true, roots.onlyLinkedIn(), document);
        else
            QVTimelineView::editingDeleteRange(range, &roots.roots, true, roots.onlyLinkedIn(), document);
    };
    if (hasRangeSelection() && _rangeSelect) {
        EditRoots roots = gatherRoots(timelineView(0), timelineView(1), false);
        edit(*_rangeSelect, roots);
        info.dropTime = _rangeSelect->start;
        info.dropDuration = _rangeSelect->duration;
    } else {
        const CMTime t = scene->getCurrentTime();
        // The check runs on a copy, so nothing it writes reaches the target used for the paste. It
        // comes before the edit so that no gap is made for a pasteboard that cannot be pasted. The
        // undo group is already open and has to be closed on this way out.
        QVDropTargetInfo check = info;
        if (!QVDragManager::dragManager().validatePaste(&check, &rt::Pasteboard::general())) {
            document->endUndoGroup();
            return;
        }
        // The pasteboard sets the length here. With the playhead at 10 seconds and a longest
        // object of 5 seconds, the range runs from 10 to 15.
        const KWTimeRange range(t, compositeDurationOfPasteboard());
        EditRoots roots;
        QVTimelineViewMulti* video = timelineView(0);
        QVTimelineViewMulti* audio = timelineView(1);
        // Without a range selection the edit works on all roots of both views, not just the
        // selected ones. `both` keeps its default of false, so onlyLinkedIn() passes null to the
        // edit.
        if (video)
            video->getAllRoots(nullptr, &roots.roots);
        if (audio) {
            QVTimelineRootSet working;
            audio->getAllRoots(nullptr, &working);
            QVTimelineView::getLinkedVideo(&roots.roots, &working);
            roots.roots.insert(working.begin(), working.end());
        }
        edit(range, roots);
        info.dropTime = t;
    }
    restoreSelection(&selection, scene);
    QVDragManager::dragManager().paste(&info, &rt::Pasteboard::general());
    document->endUndoGroup();
    document->postNotification(0x30);
}

void QVTimelineModule::pasteSpecialInsert() { pasteSpecialEdit(true); }

void QVTimelineModule::pasteSpecialOverwrite() { pasteSpecialEdit(false); }

void QVTimelineModule::pasteSpecialReplace()
{
    QVDocument* document = editDocument();
    const TimelineEditCurrentDocument current(document);
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    QVDropTargetInfo info = pasteSpecialTarget(scene);
    info.targetKinds |= kQVDropMayReplace | kQVDropSplitsOnReplace | kQVDropKeepsDropTime;
    // No time is opened or cleared beforehand: this flag leaves the replacing to the paste itself.
    // A range selection supplies both start and duration, while the playhead supplies only a
    // start.
    info.replace = true;
    if (hasRangeSelection() && _rangeSelect) {
        info.dropTime = _rangeSelect->start;
        info.dropDuration = _rangeSelect->duration;
    } else {
        info.dropTime = scene->getCurrentTime();
    }
    QVDragManager::dragManager().paste(&info, &rt::Pasteboard::general());
    document->postNotification(0x30);
}

void QVTimelineModule::pasteSpecial(void* /*sender*/)
{
    // The panel is made on first use and then kept by the module, so later calls open the same one
    // again.
    if (!_pasteSpecialPanel)
        _pasteSpecialPanel = std::make_unique<QVTimelinePasteSpecialPanel>();
    _pasteSpecialPanel->openWithTimelineController(this);
}

// --- Render selected range ----------------------------------------------------------------------

bool QVTimelineModule::renderSelectedRange(void* /*sender*/)
{
    // Only the video timeline's range counts.
    QVTimelineViewMulti* video = timelineView(0);
    const KWTimeRange* range = video && video->rangeSelected() ? video->getTimeRangeSelection() : nullptr;
    QVDocument* document = editDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!range || !scene)
        return false;
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    QVDocumentKeyResponder* responder = controller ? controller->keyResponder() : nullptr;
    if (!responder)
        return false;
    // The preview takes its last frame, not the end of the range, so one frame is subtracted. A
    // range that starts at 2 seconds and lasts 1 second, at 25 frames a second, gives 3 - 0.04 =
    // 2.96 seconds.
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range->start, range->duration),
                                               scene->getSettings().getFrameDuration());
    responder->renderRamPreview(range->start, last);
    return true;
}
