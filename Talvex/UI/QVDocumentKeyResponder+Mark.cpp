// The document's Mark commands: the play range's in and out points (set at
// the current frame, cleared to the project's ends, reset to the project),
// the selected objects' in and out points (falling back to the play range
// when nothing that has them is selected), and going to the ends of the
// selection or of the play range. Each change is one undo step. The
// markers (made, edited, deleted, gone to) and going to the previous or next
// keyframe of the selection.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVMarkersUndo.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>
#include <Talvex/UI/QVMarkerInfoPanel.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <ui/Application.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

// Carries out the in and out point, marker and keyframe commands, mostly from tables that pair a
// name with a rule or a scene method. A play range rule only works out the new range;
// changePlayRange then records the old one, sets the new one and notifies. A range is a start and
// a duration, so its last frame lies at start + duration - one frame, and the arithmetic works
// with that frame. Objects hold markers and keyframes in their own time, so the searches convert
// the scene time to local time and compare the results in scene time. Deletions share a flag that
// opens one undo group at the first marker found, and the command closes it.
CMTime plus(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime minus(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }

/// A selected object that has in and out points of its own.
bool hasSelectedTimedObject(QVScene& scene)
{
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it) {
        QVObjectManipulator* object = *it;
        // Footage layers, audio layers and the master track do not count, so with just these
        // selected setSelectedInPoint: acts on the play range.
        if (!object || dynamic_cast<QVFootageLayer*>(object) || dynamic_cast<QVAudioLayer*>(object) ||
            dynamic_cast<QVAudioMasterTrack*>(object))
            continue;
        QVChannelObjectRootBase* root = object->getRootChannel();
        // A root channel must carry the selected flag and not be hidden. An object with no root
        // channel at all still counts.
        if (root && (!root->testFlag(kQVChannelFlagSelected) || root->testFlag(kQVChannelFlagHidden)))
            continue;
        return true;
    }
    return false;
}

} // namespace

void QVDocumentKeyResponder::changePlayRange(const char* undoKey, const std::function<KWTimeRange(QVScene&)>& range)
{
    QVScene* scene = this->scene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    // The rule runs before anything is recorded or changed, so it sees the old play range.
    const KWTimeRange next = range(*scene);
    // The undo object is built from the scene before setPlayRange; built after it, it would hold
    // the new range and undo would change nothing.
    document->addToUndo(new QVSceneRangeUndo(*scene, QVSceneRangeUndo::kPlayRangeOnly), QVLocalizedString(undoKey));
    scene->setPlayRange(next);
    document->postNotification(0x1000);
}

void QVDocumentKeyResponder::addMarkCommands()
{
    // A keyframe at the current time on the channels changed last.
    addCommand("addKeyframeToLastModified:", [this](void*) {
        if (QVScene* s = scene())
            s->addKeyframeToLastModified();
    });
    using RangeRule = KWTimeRange (*)(QVScene&);
    struct PlayRangeCommand {
        const char* name;
        const char* undoKey;
        RangeRule rule;
    };
    static const PlayRangeCommand playRangeCommands[] = {
        {"setPlayRangeInPoint:", "Undo Set Play Range In Point",
         [](QVScene& s) {
             // Keeps the last frame and moves the start to the current time. With one-second
             // frames and a range from 0 lasting 10, last is 9; at time 4 the result starts at 4
             // and lasts (9 - 4) + 1 = 6. At time 12, past the last frame, it becomes the single
             // frame at 12.
             const CMTime f = s.getFrameDuration();
             const CMTime t = s.getCurrentTime();
             const KWTimeRange p = s.getPlayRange();
             const CMTime last = minus(plus(p.start, p.duration), f);
             if (CMTimeCompare(last, t) < 0)
                 return KWTimeRange(t, f);
             return KWTimeRange(t, plus(minus(last, t), f));
         }},
        {"setPlayRangeOutPoint:", "Undo Set Play Range Out Point",
         [](QVScene& s) {
             // Keeps the start and makes the current frame the last one. With one-second frames
             // and a start of 2, time 5 gives a duration of (5 - 2) + 1 = 4, frames 2 to 5. At
             // time 1, before the start, the range becomes the single frame at 1.
             const CMTime f = s.getFrameDuration();
             const CMTime t = s.getCurrentTime();
             const KWTimeRange p = s.getPlayRange();
             if (CMTimeCompare(p.start, t) <= 0)
                 return KWTimeRange(p.start, plus(minus(t, p.start), f));
             return KWTimeRange(t, f);
         }},
        {"clearPlayRangeInPoint:", "Undo Clear Play Range In Point",
         [](QVScene& s) {
             // Pulls the start back to the project's and keeps the last frame: a range from 4
             // lasting 6 ends on frame 9, so in a project starting at 0 it becomes 0 lasting 10.
             const CMTime f = s.getFrameDuration();
             const KWTimeRange p = s.getPlayRange();
             const KWTimeRange project = s.getTimeRange();
             const CMTime last = minus(plus(p.start, p.duration), f);
             return KWTimeRange(project.start, plus(minus(last, project.start), f));
         }},
        {"clearPlayRangeOutPoint:", "Undo Clear Play Range Out Point",
         [](QVScene& s) {
             // Keeps the start and runs to the project's last frame: from 4 in a project of 0
             // lasting 20, projectLast is 19 and the duration (19 - 4) + 1 = 16.
             const CMTime f = s.getFrameDuration();
             const KWTimeRange p = s.getPlayRange();
             const KWTimeRange project = s.getTimeRange();
             const CMTime projectLast = minus(plus(project.start, project.duration), f);
             return KWTimeRange(p.start, plus(minus(projectLast, p.start), f));
         }},
        {"resetPlayRangeToProjectDuration:", "Undo Reset Play Range to Project Duration",
         [](QVScene& s) { return s.getTimeRange(); }},
    };
    for (const PlayRangeCommand& command : playRangeCommands) {
        const char* undoKey = command.undoKey;
        const RangeRule rule = command.rule;
        addCommand(
            command.name, [this, undoKey, rule](void*) { changePlayRange(undoKey, rule); },
            [this](ui::MenuItem*) { return scene() != nullptr; });
    }

    using SceneEdit = void (QVScene::*)();
    // A null fallback means the scene method runs whatever is selected; flags is the notification
    // posted afterwards.
    struct SelectionCommand {
        const char* name;
        SceneEdit edit;
        const char* fallback;
        std::uint32_t flags;
    };
    static const SelectionCommand selectionCommands[] = {
        {"setSelectedInPoint:", &QVScene::setInPointOfSelectedObjects, "setPlayRangeInPoint:", 0x1000},
        {"setSelectedOutPoint:", &QVScene::setOutPointOfSelectedObjects, "setPlayRangeOutPoint:", 0x1000},
        {"moveSelectedInPoint:", &QVScene::moveInPointOfSelectedObjects, nullptr, 0x1000},
        {"moveSelectedOutPoint:", &QVScene::moveOutPointOfSelectedObjects, nullptr, 0x1000},
        {"gotoHeadOfSelectedObjects:", &QVScene::gotoHeadOfSelectedObjects, nullptr, 0x2},
        {"gotoTailOfSelectedObjects:", &QVScene::gotoTailOfSelectedObjects, nullptr, 0x2},
        {"gotoHeadOfPlayRange:", &QVScene::gotoHeadOfPlayRange, nullptr, 0x2},
        {"gotoTailOfPlayRange:", &QVScene::gotoTailOfPlayRange, nullptr, 0x2},
    };
    for (const SelectionCommand& command : selectionCommands) {
        // The closure keeps this pointer after the loop has ended, which works because the table
        // is static. A local table would leave it dangling.
        const SelectionCommand* c = &command;
        addCommand(
            command.name,
            [this, c](void* sender) {
                QVScene* scene = this->scene();
                QVDocument* document = scene ? scene->getDocument() : nullptr;
                if (!document)
                    return;
                // The fallback is performed by name, so it goes through changePlayRange with its
                // own undo record and notification. The return keeps the edit and a second
                // notification from following.
                if (c->fallback && !hasSelectedTimedObject(*scene)) {
                    perform(c->fallback, sender);
                    return;
                }
                (scene->*(c->edit))();
                document->postNotification(c->flags);
            },
            [this](ui::MenuItem*) { return scene() != nullptr; });
    }
}

namespace {

// Null stands for a null object, a missing root channel or a root of another class; the callers
// skip the object in each case.
QVChannelObjectRoot* dkrmRoot(QVObjectManipulator* object)
{
    return object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
}

// A copy without null entries: walking it does not depend on the selection staying as it is, and
// its size tells editMarker: whether exactly one object is selected.
std::vector<QVObjectManipulator*> dkrmSelected(QVScene& scene)
{
    std::vector<QVObjectManipulator*> selected;
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it)
        if (*it)
            selected.push_back(*it);
    return selected;
}

/// start <= t <= start + duration - one frame.
bool dkrmHolds(const KWTimeRange& range, const CMTime& t, const CMTime& frame)
{
    // With one-second frames, a range from 10 lasting 5 holds 10 to 14 but not 15, which is the
    // first time after it.
    return CMTimeCompare(range.start, t) <= 0 && CMTimeCompare(t, minus(plus(range.start, range.duration), frame)) <= 0;
}

/// One marker search over the project's markers and the selected objects':
/// the latest before t (forward: the earliest after it), in scene time.
CMTime dkrmFindMarker(const CMTime& t, QVScene& scene, bool forward)
{
    bool found = false;
    // Starting from t makes t itself the answer when no marker is found; the jump commands compare
    // against it.
    CMTime best = t;
    auto consider = [&](const QVChannelObjectRoot& root, bool project) {
        const QVTimeMarkerSet* markers = root.getTimeMarkers();
        if (!markers)
            return;
        // The project's markers are already in scene time and need no conversion; an object's are
        // searched in its local time.
        const CMTime local = project ? t : root.globalToLocalTime(t);
        const CMTime at = forward ? markers->findNextMarkerTime(local) : markers->findPreviousMarkerTime(local);
        // An answer equal to the time asked for is taken as no marker on that side.
        if (CMTimeCompare(at, local) == 0)
            return;
        const CMTime global = project ? at : root.localToGlobalTime(at);
        // The side is tested again after the conversion, because a marker beyond the local time
        // can still map onto t in scene time.
        const int side = CMTimeCompare(global, t);
        if ((forward && side <= 0) || (!forward && side >= 0))
            return;
        // Keeps the candidate nearest to t: from 10, markers at 14 and 12 lead forward to 12, and
        // markers at 3 and 7 lead backward to 7.
        if (!found || (forward ? CMTimeCompare(global, best) < 0 : CMTimeCompare(global, best) > 0)) {
            best = global;
            found = true;
        }
    };
    consider(*scene.getRootChannel(), true);
    for (QVObjectManipulator* object : dkrmSelected(scene))
        if (QVChannelObjectRoot* root = dkrmRoot(object))
            consider(*root, false);
    return best;
}

/// The keyframe search over the selected objects' channels.
bool dkrmFindKeyframe(CMTime& t, QVScene& scene, bool forward)
{
    bool found = false;
    CMTime best = t;
    for (QVObjectManipulator* object : dkrmSelected(scene)) {
        QVChannelObjectRootBase* root = object->getRootChannel();
        if (!root)
            continue;
        const CMTime local = root->globalToLocalTime(t);
        for (QVChannelBase* channel : root->getAllDescendantsFlattened()) {
            auto* value = dynamic_cast<QVChannel*>(channel);
            QVCurve* curve = value ? value->getCurve() : nullptr;
            // Reset for each channel, because the curve moves it in place. Going on from another
            // channel's result could pass over a nearer keyframe.
            CMTime at = local;
            if (!curve || !(forward ? curve->nextKeypoint(at) : curve->previousKeypoint(at)))
                continue;
            const CMTime global = root->localToGlobalTime(at);
            if (!found || (forward ? CMTimeCompare(global, best) < 0 : CMTimeCompare(global, best) > 0)) {
                best = global;
                found = true;
            }
        }
    }
    if (!found)
        return false;
    // Here the side is tested once, on the winning keyframe, not on each candidate as in the
    // marker search.
    const int side = CMTimeCompare(best, t);
    if ((forward && side <= 0) || (!forward && side >= 0))
        return false;
    // A keyframe outside the project is refused and no other is tried: in a project of 0 lasting
    // 10 with one-second frames, 9 is accepted and 10 is not. On each false answer t keeps its
    // value.
    if (!dkrmHolds(scene.getTimeRange(), best, scene.getFrameDuration()))
        return false;
    t = best;
    return true;
}

/// Deletes the marker at the scene time t of the root (in its own time),
/// opening the command's one undo group at the first deletion.
bool dkrmDeleteMarker(QVChannelObjectRoot& root, const CMTime& t, QVDocument& document, bool& groupOpen)
{
    QVTimeMarkerSet* markers = root.getTimeMarkers();
    if (!markers)
        return false;
    // A marker made from the time alone serves as the key, so one elsewhere is not taken in its
    // place.
    auto it = markers->find(QVTimeMarker(root.globalToLocalTime(t)));
    if (it == markers->end())
        return false;
    // Opened only once a marker is known to exist, so a command that finds nothing leaves no empty
    // undo group. The flag belongs to the caller, which passes it for each root and ends the
    // group.
    if (!groupOpen) {
        document.beginUndoGroup(QVLocalizedString("Undo Marker Delete"));
        groupOpen = true;
    }
    // The undo object is made before the erase, while the marker is still in the set.
    document.addToUndo(new QVMarkersUndo(root), QVLocalizedString("Undo Marker Delete"));
    markers->erase(it);
    return true;
}

// A missing or empty set answers false before the group is opened, so it neither creates an undo
// step nor causes a notification.
bool dkrmDeleteAllMarkers(QVChannelObjectRoot& root, QVDocument& document, bool& groupOpen)
{
    QVTimeMarkerSet* markers = root.getTimeMarkers();
    if (!markers || markers->empty())
        return false;
    if (!groupOpen) {
        document.beginUndoGroup(QVLocalizedString("Undo Marker Delete All"));
        groupOpen = true;
    }
    document.addToUndo(new QVMarkersUndo(root), QVLocalizedString("Undo Marker Delete"));
    markers->clear();
    return true;
}

/// Opens the marker panel on the marker at t, or on the first one.
void dkrmEditMarker(QVChannelObjectRoot& root, const CMTime& t, const KWTimeRange& range, QVDocument* document)
{
    QVTimeMarkerSet* markers = root.getTimeMarkers();
    if (!markers || markers->empty())
        return;
    auto it = markers->find(QVTimeMarker(root.globalToLocalTime(t)));
    // Taking the first marker relies on the test for an empty set above, since begin() could not
    // be read otherwise.
    if (it == markers->end())
        it = markers->begin();
    // A copy, so that it does not refer into the set.
    const QVTimeMarker current = *it;
    QVMarkerInfoPanel::openWithRoot(&root, current, &range, document);
}

} // namespace

// Answers t unchanged when there is no earlier marker among the project's and the selected
// objects'.
CMTime QVDocumentKeyResponder::findPreviousMarker(const CMTime& t, QVScene& scene)
{
    return dkrmFindMarker(t, scene, false);
}

CMTime QVDocumentKeyResponder::findNextMarker(const CMTime& t, QVScene& scene)
{
    return dkrmFindMarker(t, scene, true);
}

bool QVDocumentKeyResponder::findPreviousKeyframe(CMTime& t, QVScene& scene)
{
    return dkrmFindKeyframe(t, scene, false);
}

// Here t is both input and result: it moves only when the answer is true.
bool QVDocumentKeyResponder::findNextKeyframe(CMTime& t, QVScene& scene)
{
    return dkrmFindKeyframe(t, scene, true);
}

// Takes t in scene time and converts it to the root's own; a null root or one without a marker set
// answers false.
bool QVDocumentKeyResponder::hasMarkerAt(const QVChannelObjectRoot* root, const CMTime& t)
{
    const QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
    return markers && markers->count(QVTimeMarker(root->globalToLocalTime(t))) != 0;
}

void QVDocumentKeyResponder::addMarkerCommands()
{
    addCommand("createMarker:", [this](void* sender) {
        // A view along the chain with markers of its own (the timeline)
        // makes the marker itself.
        ui::Application* app = ui::Application::shared();
        ui::Responder* target = app ? app->targetForAction("createMarker:") : nullptr;
        // The lookup may answer this responder, which has the same name registered; performing the
        // command on it would recurse without end.
        if (target && target != this) {
            target->perform("createMarker:", sender);
            return;
        }
        if (QVScene* s = scene())
            s->createMarker(s->getCurrentTime());
    });
    addCommand("createGlobalMarker:", [this](void* sender) {
        ui::Application* app = ui::Application::shared();
        ui::Responder* target = app ? app->targetForAction("createGlobalMarker:") : nullptr;
        if (target && target != this) {
            target->perform("createGlobalMarker:", sender);
            return;
        }
        if (QVScene* s = scene())
            s->createGlobalMarker(s->getCurrentTime());
    });
    addCommand("editMarker:", [this](void*) {
        QVScene* s = scene();
        if (!s)
            return;
        const CMTime now = s->getCurrentTime();
        const std::vector<QVObjectManipulator*> selected = dkrmSelected(*s);
        // An object's own marker is edited only if it is the single selected object, is unlocked
        // and has a marker at the current time. In all other cases the project's markers are used,
        // and there the panel falls back to the first one.
        if (selected.size() == 1)
            if (QVChannelObjectRoot* root = dkrmRoot(selected.front());
                root && !root->isLocked(true) && hasMarkerAt(root, now)) {
                dkrmEditMarker(*root, now, root->getTimeExtent(), s->getDocument());
                return;
            }
        dkrmEditMarker(*s->getRootChannel(), now, s->getTimeRange(), s->getDocument());
    });
    addCommand("deleteMarker:", [this](void*) {
        QVScene* s = scene();
        QVDocument* document = s ? s->getDocument() : nullptr;
        if (!document)
            return;
        const CMTime now = s->getCurrentTime();
        bool groupOpen = false, deleted = false;
        // The deletion stands on the left of the ||, so it runs for each unlocked object. With the
        // operands swapped, the first success would skip the rest.
        for (QVObjectManipulator* object : dkrmSelected(*s))
            if (QVChannelObjectRoot* root = dkrmRoot(object); root && !root->isLocked(true))
                deleted = dkrmDeleteMarker(*root, now, *document, groupOpen) || deleted;
        // The project's marker at this time goes only if no selected object had one to delete.
        if (!deleted)
            deleted = dkrmDeleteMarker(*s->getRootChannel(), now, *document, groupOpen);
        // Tied to the flag rather than to the selection, so each opened group is closed exactly
        // once and none is closed that was not opened.
        if (groupOpen)
            document->endUndoGroup();
        if (deleted)
            document->postNotification(0x400);
    });
    addCommand("deleteAllMarkers:", [this](void*) {
        QVScene* s = scene();
        QVDocument* document = s ? s->getDocument() : nullptr;
        if (!document)
            return;
        const CMTime now = s->getCurrentTime();
        const CMTime frame = s->getFrameDuration();
        const std::vector<QVObjectManipulator*> selected = dkrmSelected(*s);
        bool groupOpen = false, deleted = false;
        // The project's markers are cleared only when nothing is selected. Unlike in
        // deleteMarker:, a selection in which nothing could be deleted does not fall back to them.
        if (selected.empty())
            deleted = dkrmDeleteAllMarkers(*s->getRootChannel(), *document, groupOpen);
        // An object loses its markers only if it is unlocked and its time extent holds the current
        // frame; the other selected objects keep theirs.
        for (QVObjectManipulator* object : selected)
            if (QVChannelObjectRoot* root = dkrmRoot(object);
                root && !root->isLocked(true) && dkrmHolds(root->getTimeExtent(), now, frame))
                deleted = dkrmDeleteAllMarkers(*root, *document, groupOpen) || deleted;
        if (groupOpen)
            document->endUndoGroup();
        if (deleted)
            document->postNotification(0x400);
    });
    // One closure serves all four jumps; keyframe picks the search and forward its direction.
    struct Jump {
        const char* name;
        bool forward;
        bool keyframe;
    };
    static const Jump jumps[] = {{"previousMarker:", false, false},
                                 {"nextMarker:", true, false},
                                 {"previousKeyframe:", false, true},
                                 {"nextKeyframe:", true, true}};
    for (const Jump& jump : jumps) {
        const Jump* j = &jump;
        addCommand(jump.name, [this, j](void*) {
            QVScene* s = scene();
            QVDocument* document = s ? s->getDocument() : nullptr;
            if (!document)
                return;
            CMTime t = s->getCurrentTime();
            if (j->keyframe) {
                if (!dkrmFindKeyframe(t, *s, j->forward))
                    return;
            } else {
                t = dkrmFindMarker(t, *s, j->forward);
                // The marker search reports a miss by returning the time it was given, so an equal
                // time ends the command without a notification.
                if (CMTimeCompare(t, s->getCurrentTime()) == 0)
                    return;
            }
            // A jump only moves the current time and is not recorded for undo.
            s->setCurrentTime(t);
            document->postNotification(0x2);
        });
    }
}
