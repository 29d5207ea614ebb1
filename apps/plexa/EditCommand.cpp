// plexa edit FILE --speed OBJ=S ... -o OUT: changes the timing of objects
// of a project (speed, reverse, time remap, duration, end condition, loop)
// and writes a new project. Each change is one undo step.
//
// plexa edit FILE --delete OBJ --duplicate OBJ ... -o OUT: deletes and
// duplicates objects the way cut, copy and paste do in the window, each one
// undo step of a window document.
//
// plexa edit FILE --shift OBJ=FRAMES --trim OBJ=START-END --split OBJ@FRAME
// --ripple-delete A-B --insert-time A+N --play-range A-B ... -o OUT: the
// timeline's edits, through the timeline's own drag and range code.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "TimingReport.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVTimelineView.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <chronalg/Chronalg.h>
#include <kernwell/KWURL.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/DragSession.h>
#include <ui/Menu.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace plexa {

namespace {

/// What the window's main loop does once an event has been handled: the
/// document's pending notifications are delivered, and what observers post
/// while taking them at the passes that follow, until none is pending.
/// Behaviours that follow the scene take their notices there (a link whose
/// source an edit moved inside the group that carries it switches itself
/// off), so each edit is followed by this before the next edit and before
/// the project is saved. A few passes at most: an observer that posts at
/// every delivery would keep the window's loop busy too.
void deliverPendingNotifications(QVDocument& document)
{
    // The manager may be null, and then the loop does not run. The pending flags are read anew
    // before each pass, so notices posted during one pass are picked up by the next, up to eight
    // passes.
    QVNotificationManager* notifications = document.getNotificationManager();
    for (int pass = 0; notifications && notifications->getPendingFlags() != 0 && pass < 8; ++pass)
        notifications->processNotifications();
}

/// The window's first pass after it opened the project: the notices of the
/// reading are delivered while the document is still loading (behaviours
/// keep the states the file gave them), then the document counts as
/// finished loading, as the window's canvas marks it during that pass.
/// From then on links switch themselves on or off as their sources allow.
void finishOpening(QVDocument& document)
{
    deliverPendingNotifications(document);
    document.setIsReady(true);
}

// The timing edits. Each value has a row in kOptions and a case in requestValue(), undoName() and
// apply(), so a new edit has to be added in all four places.
enum class Edit { speed, reverse, remap, duration, endCondition, loopDuration };

struct EditOption {
    const char* flag;
    Edit edit;
    // Tells timingReader() whether to split the operand at '=' or to take the whole of it as the
    // object.
    bool hasValue;
};

// Requests keep pointers to these rows for the whole run, which works because the table is static.
// The flags must match those given to timingReader() in editOptions().
const EditOption kOptions[] = {
    {"--speed", Edit::speed, true},
    {"--reverse", Edit::reverse, false},
    {"--remap", Edit::remap, true},
    {"--duration", Edit::duration, true},
    {"--end-condition", Edit::endCondition, true},
    {"--loop-duration", Edit::loopDuration, true},
};

// One timing option as typed. The object is still text here, since options are read before the
// project is opened; the value is empty for an option that takes none.
struct Request {
    const EditOption* option;
    std::string object;
    std::string value;
};

/// The value of a request as a number for the setter, or false (with the
/// reason) when it is not one the option takes.
bool requestValue(const Request& r, double& value, std::string& why)
{
    // Called for every request before the project is opened, so a bad value ends the command with
    // nothing loaded or written.
    switch (r.option->edit) {
    case Edit::reverse:
        // Reverse has no operand. The number just fills its place in the list of values; apply()
        // does not look at it.
        value = 1.0;
        return true;
    case Edit::remap:
        if (r.value == "on" || r.value == "off") {
            value = r.value == "on" ? 1.0 : 0.0;
            return true;
        }
        why = "takes on or off";
        return false;
    case Edit::endCondition: {
        // The position in this list is the number that apply() hands to SetEndCondition(): "none"
        // is 0, "loop" 1, "pingpong" 2 and "hold" 3. Reordering the names would change what each
        // one sets.
        static const char* const names[] = {"none", "loop", "pingpong", "hold"};
        for (int i = 0; i < 4; ++i)
            if (r.value == names[i]) {
                value = i;
                return true;
            }
        why = "takes none, loop, pingpong or hold";
        return false;
    }
    case Edit::speed:
        // A speed of 0 is refused along with negative ones, while the durations below accept 0.
        if (readFiniteNumber(r.value.c_str(), value) && value > 0)
            return true;
        why = "takes a speed above 0";
        return false;
    case Edit::duration:
    case Edit::loopDuration:
        if (readFiniteNumber(r.value.c_str(), value) && value >= 0)
            return true;
        why = "takes a number of frames";
        return false;
    }
    return false;
}

/// The object KEY names (an object ID, else a name) that has timing
/// channels; null when there is none.
QVChannelObjectRoot* findTimedObject(QVScene& scene, const std::string& key)
{
    // The key is tried both as an ID and as a name. An ID match returns at once, while a name
    // match is only remembered until the walk ends. So for "12" the object with ID 12 wins over an
    // object named "12", even when the named one comes first in the scene.
    char* end = nullptr;
    const unsigned long long number = std::strtoull(key.c_str(), &end, 10);
    // The number counts only when the whole key was consumed: "12" can be an ID, "12 copy" is a
    // name.
    const bool isNumber = !key.empty() && end && *end == '\0';
    QVChannelObjectRoot* byName = nullptr;
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it) {
        QVSceneNode* node = *it;
        auto* root = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
        // Objects that cannot be retimed are passed over before any comparison, so a group does
        // not hide a layer of the same name.
        if (!root || !QVRetimingUtil::CanRetimeSimple(root))
            continue;
        if (isNumber && node->getObjectID() == number)
            return root;
        // Among objects with the same name the first in scene order is kept.
        if (!byName && node->getName().toUTF8() == key)
            byName = root;
    }
    return byName;
}

// The title given to the undo group that editCommand() opens around each timing edit.
const char* undoName(Edit edit)
{
    switch (edit) {
    case Edit::speed:
        return "Undo Change Speed";
    case Edit::reverse:
        return "Undo Reverse";
    case Edit::remap:
        return "Undo Time Remap";
    case Edit::duration:
        return "Undo Change Duration";
    case Edit::endCondition:
        return "Undo End Condition";
    case Edit::loopDuration:
        return "Undo Loop Duration";
    }
    return "Undo Timing";
}

// Carries out one checked request. The speed and duration setters work on a set of roots that the
// matching GetRootSet call gathers first; the others take the single root. The caller opens and
// closes the undo group around it.
void apply(QVChannelObjectRoot* root, Edit edit, double value)
{
    using U = QVRetimingUtil;
    // Turns a number of frames into time for the two duration edits: with a frame duration of 1/30
    // s, 60 frames become 2 seconds.
    const CMTime fd = U::GetSceneFrameDuration(root);
    U::RootSet set;
    switch (edit) {
    case Edit::speed:
        U::GetRootSetForSetTimeScale({root}, set);
        U::SetTimeScale(set, value);
        break;
    case Edit::reverse:
        U::SetReverse(root, true);
        break;
    case Edit::remap:
        // The value travels as a double because all timing edits share one type. Here it is
        // exactly 0 or 1, and for the end condition 0 to 3, so the cast loses nothing.
        U::SetTimeRemap(root, static_cast<int>(value));
        break;
    case Edit::duration:
        U::GetRootSetForSetDuration({root}, set, false);
        U::SetDuration(set, Chronalg::framesToTime(value, fd), false);
        break;
    case Edit::endCondition:
        U::SetEndCondition(root, static_cast<int>(value));
        break;
    case Edit::loopDuration:
        U::GetRootSetForSetLoopDuration({root}, set);
        U::SetLoopDuration(set, Chronalg::framesToTime(value, fd), false);
        break;
    }
}

/// A structural edit: delete or duplicate one object, or one of the layers
/// list's edits (rename, a state, solo, blend mode, a move among the rows).
struct StructuralEdit {
    // The first two are carried out by structuralEditCommand() itself; all the others go to
    // listEdit().
    enum Kind { remove, duplicate, rename, set, solo, blend, move };
    // The option readers fill this struct by position, so the order of the fields must stay in
    // step with their initialisers.
    Kind kind;
    std::string object;
    /// The new name, the state's value or the blend mode.
    std::string value;
    /// The state set: enable, lock, solo, 3d, link, opacity.
    std::string key;
    /// A move: "before", "after" or "into" the relative object.
    std::string where;
    // Empty for every kind but a move, and the check for unknown objects skips it when it is
    // empty.
    std::string relative;
};

/// What one list edit did, for the report.
struct ListChange {
    // For --set this is the name of the state, such as "opacity"; for the other edits it is the
    // flag without its dashes.
    std::string edit;
    std::uint32_t id = 0;
    std::string name;
    std::string value;
};

/// The blend-mode position that MODE names in the object's blend menu (a
/// title, any case, or a position); −1 when none.
int blendPosition(QVDocument& document, QVObjectManipulator* object, const std::string& mode)
{
    // Builds the menu that the list would show for this object, so the modes found are those
    // offered for it and no others. A title is tried first, and only a mode that matches no title
    // is read as a position.
    ui::Menu menu;
    QVLayerNodeWrapper probe(object->getRootChannel(), &document);
    if (!QVLayerListModule::buildBlendmodeMenuFor(menu, &probe))
        return -1;
    auto lower = [](std::string t) {
        // tolower is defined only for values of unsigned char and EOF, so a byte above 127 in a
        // title must be converted before the call.
        for (char& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const auto& items = menu.items();
    // Separators are skipped as matches but still counted. In a menu of Normal, a separator and
    // Multiply, Multiply has position 2, and asking for position 1 gives −1.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator() && lower(items[i]->title()) == lower(mode))
            return static_cast<int>(i);
    char* end = nullptr;
    const long number = std::strtol(mode.c_str(), &end, 10);
    // The whole text must be a number within the menu: "2x", a negative number and a position past
    // the end all give −1.
    if (!mode.empty() && end && *end == '\0' && number >= 0 && number < static_cast<long>(items.size()) &&
        !items[static_cast<std::size_t>(number)]->isSeparator())
        return static_cast<int>(number);
    return -1;
}

/// The layers list's drop of object before, after or into relative: the
/// object written as a moving drag, the row position turned into a drop
/// record, validated and dropped by the drag manager. The reason on failure.
bool moveObject(QVScene& scene, QVObjectManipulator* object, const std::string& where, QVObjectManipulator* relative,
                std::string& why)
{
    // A null relative object fails here as well, since the cast of null is null. That happens when
    // an earlier edit of the same command removed it.
    auto* node = dynamic_cast<QVSceneNode*>(relative);
    if (!node) {
        why = "the rows move only among layers and groups";
        return false;
    }
    // The outline's proposal: the relative row's parent and child index, or
    // the relative row itself for "into".
    QVObjectManipulator* item = nullptr;
    long index = -1;
    if (where == "into") {
        item = relative;
        index = -1;
    } else {
        // Top-level rows have no parent. Their siblings are then the scene's root nodes, and item
        // stays null to stand for the top level.
        QVSceneNode* parent = node->getParent();
        std::vector<QVSceneNode*> siblings;
        if (parent)
            siblings.assign(parent->begin_descendants(), parent->end_descendants());
        else
            siblings.assign(scene.getRootNodes().begin(), scene.getRootNodes().end());
        long position = -1;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == node)
                position = static_cast<long>(i);
        // Without a position there is no index to propose, so the move stops before the selection
        // or a pasteboard is touched.
        if (position < 0) {
            why = "the relative object is not a row of the list";
            return false;
        }
        item = parent;
        // The index names the gap between rows. For a relative row at position 2, "before"
        // proposes 2 and "after" proposes 3.
        index = where == "before" ? position : position + 1;
    }
    // Translates the outline's parent and index into the node and kind of drop that the drag
    // manager works with. It also has the first say on whether the place is allowed.
    const QVLayerListModule::DropPosition drop = QVLayerListModule::dropPosition(&scene, item, index, true);
    if (!drop.allowed) {
        why = "nothing may be dropped there";
        return false;
    }
    // A pasteboard of its own for this move; the pasteboard objects that other code uses are not
    // passed in.
    rt::Pasteboard board("plexa edit move");
    scene.clearSelection();
    if (!QVLayerListModule::writeObjects(scene, {object}, board, false)) {
        why = "the object cannot be moved (a locked parent, or the project row)";
        return false;
    }
    QVDropTargetInfo info;
    // Takes the node and kind from dropPosition(), not the raw index, so the two calls have to
    // agree on the same item.
    QVLayerListModule::fillDropInfo(info, &scene, item, drop.afterNode, drop.kind, std::string(),
                                    ui::kDragOperationMove | ui::kDragOperationGeneric, false, false);
    QVDragManager& manager = QVDragManager::dragManager();
    // The three steps run in this order, and each one runs only if the one before it accepted the
    // drop.
    bool done = manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info) &&
                manager.performDrop(board, &info);
    // Takes the paste list off the pasteboard before the local board goes out of scope. It runs
    // after a refused drop too, which is why the result is kept in a variable first.
    QVPasteList::SetForPasteboard(board, nullptr);
    if (!done)
        why = "the drop was refused";
    return done;
}

// A copy of the ID and name, so that the report can still name an object that has been deleted.
struct EditedObject {
    std::uint32_t id;
    std::string name;
};

/// Duplicates object the way copy and paste do: a copy on a private
/// pasteboard, dropped next to the object in its parent. The objects added.
std::vector<EditedObject> duplicateObject(QVScene& scene, QVObjectManipulator* object)
{
    // Finds what was added by comparing the scene before and after the drop, since the code does
    // not rely on the drop to name the new nodes. A refused drop adds nothing and gives an empty
    // list.
    std::vector<EditedObject> added;
    auto* node = dynamic_cast<QVSceneNode*>(object);
    QVDragManager& manager = QVDragManager::dragManager();
    rt::Pasteboard board("plexa edit");
    scene.clearSelection();
    // copy() is given a pasteboard but no object and works from the selection. The selection is
    // therefore emptied and set to this object alone first, and emptied again afterwards.
    scene.selectObject(object, false, false);
    manager.copy(&board);
    scene.clearSelection();
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.scene = &scene;
    // The copy goes into the original's own parent. The parent is null for an object at the top
    // level or one that is not a scene node.
    info.parent = node ? node->getParent() : nullptr;
    info.reference = object;
    info.dropLocation = 3;
    info.targetKinds |= kQVDropReusesFootage;
    // Has to be gathered before the drop; afterwards the old and new nodes could not be told
    // apart.
    std::vector<std::uint32_t> before;
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it)
        if (*it)
            before.push_back((*it)->getInstanceID());
    if (manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info))
        manager.performDrop(board, &info);
    // The nodes the drop added, each under the first added ancestor only.
    auto isNew = [&](const QVSceneNode* n) {
        return std::find(before.begin(), before.end(), n->getInstanceID()) == before.end();
    };
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it)
        if (QVSceneNode* n = *it; n && isNew(n) && !(n->getParent() && isNew(n->getParent())))
            added.push_back({n->getInstanceID(), n->getName().toUTF8()});
    QVPasteList::SetForPasteboard(board, nullptr);
    return added;
}

// The flag as the user types it, for error messages. listEdit() drops the first two characters for
// its report, so the names must keep their leading dashes.
const char* kindName(StructuralEdit::Kind kind)
{
    switch (kind) {
    case StructuralEdit::remove: return "--delete";
    case StructuralEdit::duplicate: return "--duplicate";
    case StructuralEdit::rename: return "--rename";
    case StructuralEdit::set: return "--set";
    case StructuralEdit::solo: return "--solo";
    case StructuralEdit::blend: return "--blend";
    case StructuralEdit::move: return "--move";
    }
    return "edit";
}

/// One of the layers list's edits, through the row setters the list's
/// columns use (each one undo step); false with the reason when refused.
bool listEdit(QVScene& scene, QVDocument& document, QVObjectManipulator* object, const StructuralEdit& edit,
              std::vector<ListChange>& changes, std::string& why)
{
    QVLayerNodeWrapper row(object->getRootChannel(), &document);
    // Filled in advance but added to the list only at the end, so a refused edit leaves no entry
    // in the report.
    ListChange change{std::string(kindName(edit.kind)).substr(2), object->getInstanceID(), std::string(), edit.value};
    // Reads a state: 1, on or yes against 0, off or no. The words are compared as they stand, so
    // "On" is refused.
    auto flag = [&](bool& on) {
        if (edit.value == "1" || edit.value == "on" || edit.value == "yes") {
            on = true;
            return true;
        }
        if (edit.value == "0" || edit.value == "off" || edit.value == "no") {
            on = false;
            return true;
        }
        why = "takes 0 or 1";
        return false;
    };
    switch (edit.kind) {
    case StructuralEdit::rename:
        if (!row.setNodeName(KWString(edit.value))) {
            why = "a name must not be empty or only spaces";
            return false;
        }
        break;
    case StructuralEdit::set: {
        // The report names the state and not the option: "--set A.lock=1" is listed as "lock".
        change.edit = edit.key;
        if (edit.key == "opacity") {
            char* end = nullptr;
            const double v = std::strtod(edit.value.c_str(), &end);
            // The text must be a number to its last character. The finite test is needed besides
            // the range, because NaN is neither below 0 nor above 1 and would pass both
            // comparisons.
            if (edit.value.empty() || !end || *end || !std::isfinite(v) || v < 0 || v > 1) {
                why = "opacity takes a number from 0 to 1";
                return false;
            }
            // Checked before the setter is called, so an object without opacity gives a reason and
            // stays as it was.
            if (!row.hasOpacity() || !dynamic_cast<QVElement*>(object)) {
                why = "the object has no opacity";
                return false;
            }
            row.setOpacity(v);
            break;
        }
        bool on = false;
        // The value is read before the state's name is looked at. A request with both a bad value
        // and an unknown state is therefore refused for its value.
        if (!flag(on))
            return false;
        if (edit.key == "enable") {
            row.enable(on);
        } else if (edit.key == "lock") {
            // Tested for both values, so a frozen object can be neither locked nor unlocked here.
            if (row.isFrozen()) {
                why = "a frozen object stays locked";
                return false;
            }
            row.lock(on);
        } else if (edit.key == "solo") {
            row.solo(on);
        } else if (edit.key == "3d") {
            if (!row.has3DFlag()) {
                why = "only groups are 2D or 3D";
                return false;
            }
            row.enable3D(on);
        } else if (edit.key == "link") {
            if (!row.isLinkable()) {
                why = "the object has nothing to link";
                return false;
            }
            row.link(on);
        } else {
            // No state matched. Nothing has been changed at this point, since each setter sits in
            // its own branch.
            why = "sets enable, lock, solo, 3d, link or opacity";
            return false;
        }
        break;
    }
    case StructuralEdit::solo:
        // This option has no value of its own, so the report gets a fixed word in its place.
        change.value = "alone";
        if (!QVLayerListModule::soloAlone(scene, row, 0x80000))
            return false;
        break;
    case StructuralEdit::blend: {
        const int position = blendPosition(document, object, edit.value);
        // Covers both an unknown title and a position that is out of range or a separator, as
        // blendPosition() gives −1 for each.
        if (position < 0) {
            why = "no blend mode \"" + edit.value + "\" for this object";
            return false;
        }
        row.setBlendMode(position);
        break;
    }
    case StructuralEdit::move: {
        // The report shows the place and the other object, for example "before Title", because a
        // move has no value.
        change.value = edit.where + " " + edit.relative;
        document.beginUndoGroup(QVLocalizedString("Undo Move Layers"));
        const bool moved = moveObject(scene, object, edit.where, findObject(scene, edit.relative), why);
        // The group is closed before the result is looked at, so that it does not stay open after
        // a refused move.
        document.endUndoGroup();
        if (!moved)
            return false;
        break;
    }
    // Deletions and duplicates are handled by the caller and do not arrive here.
    default:
        return false;
    }
    // Read after the edit, so a renamed object is reported under its new name.
    change.name = object->getName().toUTF8();
    changes.push_back(change);
    return true;
}

// Opens FILE in a window document, applies the edits in the order given and writes OUT once at the
// end. An edit that fails returns 2 before the save, so the edits made before it are dropped with
// the document and no project is written.
int structuralEditCommand(const char* file, const char* out, bool overwrite, bool json,
                          const std::vector<StructuralEdit>& edits)
{
    // Asked before the project is read, so a refused output path costs no loading.
    if (const int refused = refuseOutput(file, out, overwrite))
        return refused;
    HeadlessSession session(HeadlessSession::Application::headless);
    QVObjCDocument window;
    std::string why;
    const bool opened = window.readFromURL(file, kQVProjectTypeIdentifier, &why);
    session.endInteraction();
    QVDocument* document = window.getDocument();
    if (!opened || !document || !document->getScene()) {
        // A document that was made can give the details of a failed read; without one, the text
        // from readFromURL() is all there is to print.
        if (document)
            reportReadError(file, *document);
        else
            std::fprintf(stderr, "plexa: %s: %s\n", file, why.c_str());
        return 3;
    }
    // The document is made the application's current one while it is edited. Each return from here
    // on has to set it back to null first, as the document goes away with this function.
    if (theApp)
        theApp->setCurrentDoc(document);
    finishOpening(*document);
    QVScene& scene = *document->getScene();
    // Every object is found before anything changes.
    for (const StructuralEdit& edit : edits)
        for (const std::string* key : {&edit.object, &edit.relative})
            if (!key->empty() && !findObject(scene, *key)) {
                std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", file, key->c_str());
                if (theApp)
                    theApp->setCurrentDoc(nullptr);
                return 2;
            }
    std::vector<EditedObject> removed, added;
    std::vector<ListChange> changes;
    for (const StructuralEdit& edit : edits) {
        // Looked up again for each edit and not kept from the check above, because an earlier edit
        // may have deleted it: "--delete A --rename A=B" passes the check and stops here at the
        // rename.
        QVObjectManipulator* object = findObject(scene, edit.object);
        if (!object) {
            std::fprintf(stderr, "plexa: %s: no object \"%s\" (gone with an earlier edit)\n", file,
                         edit.object.c_str());
            if (theApp)
                theApp->setCurrentDoc(nullptr);
            return 2;
        }
        if (edit.kind != StructuralEdit::remove && edit.kind != StructuralEdit::duplicate) {
            std::string why;
            if (!listEdit(scene, *document, object, edit, changes, why)) {
                std::fprintf(stderr, "plexa: %s: %s \"%s\": %s\n", file, kindName(edit.kind), edit.object.c_str(),
                             why.c_str());
                if (theApp)
                    theApp->setCurrentDoc(nullptr);
                return 2;
            }
        } else if (edit.kind == StructuralEdit::duplicate) {
            document->beginUndoGroup(QVLocalizedString("Undo Duplicate"));
            // May be empty when the drop was refused. The command then goes on, and the copy is
            // simply absent from the list of added objects.
            const std::vector<EditedObject> made = duplicateObject(scene, object);
            document->endUndoGroup();
            added.insert(added.end(), made.begin(), made.end());
        } else {
            // The ID and name are copied before the deletion, because the object must not be used
            // after it.
            const EditedObject gone{object->getInstanceID(), object->getName().toUTF8()};
            const KWString name = QVLocalizedString("Undo Delete Scene Object");
            document->beginUndoGroup(name);
            scene.deleteNodes({gone.id}, 0, name, 0, false);
            document->endUndoGroup();
            // Asks the scene whether the object is really gone, so an object that was kept is not
            // reported as removed.
            if (!scene.getObject(gone.id))
                removed.push_back(gone);
        }
        deliverPendingNotifications(*document);
    }
    // Done once for the two returns that follow, the failed save and the normal end.
    if (theApp)
        theApp->setCurrentDoc(nullptr);

    if (const int failed = saveProjectTo(*document, out))
        return failed;
    // Writes objects as a JSON list on one line; an empty vector gives "[]".
    auto list = [](const std::vector<EditedObject>& objects) {
        std::string text = "[";
        for (std::size_t i = 0; i < objects.size(); ++i)
            text += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(objects[i].id) +
                    ", \"name\": " + jsonText(objects[i].name) + "}";
        return text + "]";
    };
    std::string changed = "[";
    for (std::size_t i = 0; i < changes.size(); ++i)
        changed += std::string(i ? ",\n    " : "\n    ") + "{\"edit\": " + jsonText(changes[i].edit) +
                   ", \"id\": " + std::to_string(changes[i].id) + ", \"name\": " + jsonText(changes[i].name) +
                   ", \"value\": " + jsonText(changes[i].value) + "}";
    // Matches the line breaks made in the loop: after entries the bracket goes on a new line, and
    // an empty list stays "[]".
    changed += changes.empty() ? "]" : "\n  ]";
    if (json) {
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"edits\": %zu,\n  \"removed\": %s,\n"
                    "  \"added\": %s,\n  \"changes\": %s\n}\n",
                    jsonText(file).c_str(), jsonText(out).c_str(), edits.size(), list(removed).c_str(),
                    list(added).c_str(), changed.c_str());
    } else {
        for (const ListChange& change : changes)
            std::printf("Changed: %s (%u) %s %s\n", change.name.c_str(), change.id, change.edit.c_str(),
                        change.value.c_str());
        std::printf("Project: %s\n", out);
        std::printf("Edits:   %zu\n", edits.size());
        for (const EditedObject& object : removed)
            std::printf("Removed: %s (%u)\n", object.name.c_str(), object.id);
        for (const EditedObject& object : added)
            std::printf("Added:   %s (%u)\n", object.name.c_str(), object.id);
    }
    return 0;
}

// The timeline's edits. The first three act on one named object, the last three on a range of the
// scene and carry no object.
enum class TimeEdit { shift, trim, split, rippleDelete, insertTime, playRange };

struct TimeEditRequest {
    TimeEdit edit;
    std::string flag;
    std::string object;
    // What a and b hold depends on the edit. A shift uses a as a distance and a split uses it as a
    // frame. A trim, ripple delete and play range use a and b as first and last frame, both
    // included. Inserted time uses a as the frame and b as a count of frames.
    std::int64_t a = 0;
    std::int64_t b = 0;
};

// Reads a whole number of frames, with a sign if there is one. The value is left untouched on
// failure.
bool readFrames(const std::string& text, std::int64_t& value)
{
    // Needed because strtoll makes 0 of an empty text and leaves the end pointer on the
    // terminator, which would pass the test below.
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    // The limit of 100 million either way keeps later sums in range: a length from the lowest to
    // the highest frame is 200,000,001, which still fits the 32-bit factor that timeEditCommand()
    // multiplies by.
    if (errno != 0 || !end || *end != '\0' || read < -100000000 || read > 100000000)
        return false;
    value = read;
    return true;
}

/// Reads "A<sep>B" with two frame counts (A may be negative only where the
/// separator cannot be taken for its sign).
bool readPair(const std::string& text, char separator, std::int64_t& a, std::int64_t& b)
{
    // The search starts at the second character, so a sign in front is not taken for the
    // separator. "-5-10" splits at the second dash into -5 and 10. Text of one character or none
    // has no separator and is refused.
    const std::size_t at = text.find(separator, 1);
    return at != std::string::npos && readFrames(text.substr(0, at), a) && readFrames(text.substr(at + 1), b);
}

/// Parses one time option's operand; false with the reason.
bool parseTimeEdit(TimeEditRequest& r, const std::string& operand, std::string& why)
{
    // Checks the form of the operand and the order of its numbers, without the project. Whether
    // the object exists is found out later, in timeEditCommand().
    switch (r.edit) {
    case TimeEdit::shift: {
        // The last '=' is used, so an object's name may contain one: "a=b=5" shifts the object
        // "a=b" by 5 frames. An '=' in first place would leave the name empty and is refused.
        const std::size_t equals = operand.rfind('=');
        if (equals == std::string::npos || equals == 0 || !readFrames(operand.substr(equals + 1), r.a)) {
            why = "takes OBJ=FRAMES";
            return false;
        }
        r.object = operand.substr(0, equals);
        return true;
    }
    case TimeEdit::trim: {
        const std::size_t equals = operand.rfind('=');
        if (equals == std::string::npos || equals == 0 || !readPair(operand.substr(equals + 1), '-', r.a, r.b) ||
            r.b < r.a) {
            why = "takes OBJ=START-END, the first and last frame";
            return false;
        }
        r.object = operand.substr(0, equals);
        return true;
    }
    case TimeEdit::split: {
        // As with '=', the last '@' separates, so a name may contain others.
        const std::size_t at = operand.rfind('@');
        if (at == std::string::npos || at == 0 || !readFrames(operand.substr(at + 1), r.a)) {
            why = "takes OBJ@FRAME";
            return false;
        }
        r.object = operand.substr(0, at);
        return true;
    }
    case TimeEdit::rippleDelete:
    case TimeEdit::playRange:
        if (!readPair(operand, '-', r.a, r.b) || r.b < r.a) {
            why = "takes A-B, the first and last frame";
            return false;
        }
        return true;
    case TimeEdit::insertTime:
        // The second number is a count and not a frame: "10+5" opens five frames at frame 10. A
        // count of 0 or less is refused.
        if (!readPair(operand, '+', r.a, r.b) || r.b <= 0) {
            why = "takes A+N, a frame and a number of frames above 0";
            return false;
        }
        return true;
    }
    return false;
}

/// The roots of the scene's top-level objects that range edits act on.
QVTimelineRootSet topLevelRoots(QVScene& scene)
{
    // Nested objects are not gathered, and neither are the project node or the footage and audio
    // layers. Ripple delete and inserted time are both given this set.
    QVTimelineRootSet roots;
    for (QVSceneNode* node : scene.getRootNodes()) {
        if (!node || dynamic_cast<QVProjectNode*>(node) || dynamic_cast<QVFootageLayer*>(node) ||
            dynamic_cast<QVAudioLayer*>(node))
            continue;
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()))
            roots.insert(root);
    }
    return roots;
}

/// Every object of the scene, in scene order.
std::vector<QVSceneNode*> sceneNodes(QVScene& scene)
{
    // Taken before a split, so that the nodes it added can be found by comparing with the scene
    // afterwards.
    std::vector<QVSceneNode*> nodes;
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it)
        nodes.push_back(*it);
    return nodes;
}

// The counterpart of structuralEditCommand() for the timeline's edits: opens FILE, applies the
// edits in order through a timeline view and saves once at the end. Any refusal returns before the
// save, so OUT then gets none of the edits.
int timeEditCommand(const char* file, const char* out, bool overwrite, bool json,
                    const std::vector<TimeEditRequest>& edits)
{
    if (const int refused = refuseOutput(file, out, overwrite))
        return refused;
    HeadlessSession session(HeadlessSession::Application::headless);
    QVObjCDocument window;
    std::string why;
    const bool opened = window.readFromURL(file, kQVProjectTypeIdentifier, &why);
    session.endInteraction();
    QVDocument* document = window.getDocument();
    if (!opened || !document || !document->getScene()) {
        if (document)
            reportReadError(file, *document);
        else
            std::fprintf(stderr, "plexa: %s: %s\n", file, why.c_str());
        return 3;
    }
    if (theApp)
        theApp->setCurrentDoc(document);
    // Clears the current document on every way out of the function. It is declared after the
    // window and is therefore destroyed before it, so the application does not point at a document
    // that is already gone.
    struct CurrentDocument {
        ~CurrentDocument()
        {
            if (theApp)
                theApp->setCurrentDoc(nullptr);
        }
    } current;
    finishOpening(*document);
    QVScene& scene = *document->getScene();
    const CMTime fd = scene.getFrameDuration();
    // From a count of frames to time. The narrowing to 32 bits holds because readFrames() limits
    // the numbers that get here.
    auto frames = [&](std::int64_t n) { return CMTimeMultiply(fd, static_cast<std::int32_t>(n)); };
    // All named objects are looked up before the first edit. Range edits have an empty object and
    // are skipped.
    for (const TimeEditRequest& edit : edits)
        if (!edit.object.empty() && !findObject(scene, edit.object)) {
            std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", file, edit.object.c_str());
            return 2;
        }
    // The view that carries out the drags; it reaches the document through the window it is given
    // here.
    QVTimelineView timeline;
    timeline.setWindowDocument(&window);
    // The objects to list in the text report, each once and in the order in which they were first
    // edited. Copies made by a split join them.
    std::vector<QVChannelObjectRoot*> touched;
    for (const TimeEditRequest& edit : edits) {
        QVObjectManipulator* object = edit.object.empty() ? nullptr : findObject(scene, edit.object);
        // Null for the range edits, which is why the checks below test root or the object's name
        // first.
        auto* root = object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
        if (!edit.object.empty() && !root) {
            std::fprintf(stderr, "plexa: %s: \"%s\" has no timing (gone with an earlier edit?)\n", file,
                         edit.object.c_str());
            return 2;
        }
        // Checked for each edit in its turn and not once in advance, so the state left by the
        // edits before it is what counts.
        if (root && QVTimelineView::anyRootsLocked(root, true, false)) {
            std::fprintf(stderr, "plexa: %s: \"%s\" is locked\n", file, edit.object.c_str());
            return 2;
        }
        if (root && std::find(touched.begin(), touched.end(), root) == touched.end())
            touched.push_back(root);
        switch (edit.edit) {
        case TimeEdit::shift:
            // The distance is relative to where the object is now, so two shifts of 5 frames move
            // it by 10.
            timeline.dragRootsBy({root}, kQVTimelineMoveBar, frames(edit.a));
            break;
        case TimeEdit::trim: {
            const KWTimeRange e = root->getTimeExtent();
            // Times are divided as seconds, which can come out as 9.9999 for frame 10. Rounding to
            // the nearest whole number gives the frame; cutting off the fraction would give 9.
            const std::int64_t start = std::llround(CMTimeGetSeconds(e.start) / CMTimeGetSeconds(fd));
            // The last frame is included in the bar: one that starts at 10 and lasts 11 frames
            // ends at 20.
            const std::int64_t last = start + std::llround(CMTimeGetSeconds(e.duration) / CMTimeGetSeconds(fd)) - 1;
            // The end first when the bar grows to the left of its end, so the
            // two edges never cross.
            if (edit.a > last) {
                // The new start lies behind the old end. For a bar at 10-20 trimmed to 30-40,
                // moving the start first would carry it past the end, so the end moves by 20 to
                // frame 40 and then the start by 20 to frame 30.
                timeline.dragRootsBy({root}, kQVTimelineMoveEnd, frames(edit.b - last));
                timeline.dragRootsBy({root}, kQVTimelineMoveStart, frames(edit.a - start));
            } else {
                // Here the new start is not behind the old end, so it can move first. A bar at
                // 10-20 trimmed to 2-5 has its start moved by -8, giving 2-20, and then its end by
                // -15, giving 2-5. The other order would put the end before the start.
                timeline.dragRootsBy({root}, kQVTimelineMoveStart, frames(edit.a - start));
                timeline.dragRootsBy({root}, kQVTimelineMoveEnd, frames(edit.b - last));
            }
            break;
        }
        case TimeEdit::split: {
            QVTimelineRootSet roots{root};
            // Must be taken before the split; it is what the new nodes are recognised by.
            const std::vector<QVSceneNode*> before = sceneNodes(scene);
            if (!QVTimelineView::editingSplitAt(frames(edit.a), &roots, true, nullptr, document)) {
                std::fprintf(stderr, "plexa: %s: \"%s\" holds locked objects; not split\n", file,
                             edit.object.c_str());
                return 2;
            }
            // The copy (the part from FRAME on) is reported beside the object;
            // what it holds (copies too) is not.
            std::vector<QVSceneNode*> made;
            for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it)
                if (QVSceneNode* node = *it; node && std::find(before.begin(), before.end(), node) == before.end())
                    made.push_back(node);
            for (QVSceneNode* node : made) {
                auto* copy = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
                // Three conditions for listing a node: it has timing, its parent is not itself
                // new, and it is not listed yet.
                if (copy && std::find(made.begin(), made.end(), node->getParent()) == made.end() &&
                    std::find(touched.begin(), touched.end(), copy) == touched.end())
                    touched.push_back(copy);
            }
            break;
        }
        case TimeEdit::rippleDelete: {
            QVTimelineRootSet roots = topLevelRoots(scene);
            // Both frames are included, hence the 1 added to the length: 10-19 removes ten frames
            // from frame 10 on.
            QVTimelineView::editingRippleDeleteRange(KWTimeRange(frames(edit.a), frames(edit.b - edit.a + 1)), &roots,
                                                     true, nullptr, nullptr, document);
            break;
        }
        case TimeEdit::insertTime: {
            QVTimelineRootSet roots = topLevelRoots(scene);
            // Here b is already a length, so nothing is added to it.
            if (!QVTimelineView::editingInsertRange(KWTimeRange(frames(edit.a), frames(edit.b)), &roots, true,
                                                    nullptr, document)) {
                std::fprintf(stderr, "plexa: %s: locked objects refuse the inserted time\n", file);
                return 2;
            }
            break;
        }
        case TimeEdit::playRange:
            // The undo record is made from the scene before the play range is set. Made
            // afterwards, it would see the new range and not the old one.
            document->addToUndo(new QVSceneRangeUndo(scene, QVSceneRangeUndo::kPlayRangeOnly),
                                QVLocalizedString("Undo Play Range"));
            scene.setPlayRange(KWTimeRange(frames(edit.a), frames(edit.b - edit.a + 1)));
            document->postNotification(0x1000);
            break;
        }
        // Ends the undo event of this edit, so that the next one starts its own and does not join
        // it.
        window.undoManager()->closeEventGroup();
        deliverPendingNotifications(*document);
    }

    if (const int failed = saveProjectTo(*document, out))
        return failed;
    const KWTimeRange play = scene.getPlayRange();
    // From time back to the nearest frame, the reverse of frames() above.
    auto frameOf = [&](const CMTime& t) { return std::llround(CMTimeGetSeconds(t) / CMTimeGetSeconds(fd)); };
    if (json) {
        // The range is printed with its last frame included: a start of 0 and a length of 300
        // frames give 0 and 299. The same sum is used for the objects below.
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"edits\": %zu,\n  \"playRange\": [%lld, %lld],\n"
                    "  \"objects\": [",
                    jsonText(file).c_str(), jsonText(out).c_str(), edits.size(), frameOf(play.start),
                    frameOf(play.start) + frameOf(play.duration) - 1);
        bool first = true;
        for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it) {
            QVSceneNode* node = *it;
            auto* root = node ? dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()) : nullptr;
            // Leaves out the same three kinds of node as topLevelRoots(), but walks the whole
            // scene, so objects inside groups are listed too.
            if (!root || dynamic_cast<QVProjectNode*>(node) || dynamic_cast<QVFootageLayer*>(node) ||
                dynamic_cast<QVAudioLayer*>(node))
                continue;
            const KWTimeRange e = root->getTimeExtent();
            std::printf("%s\n    {\"id\": %u, \"name\": %s, \"offset\": %lld, \"start\": %lld, \"end\": %lld}",
                        first ? "" : ",", node->getInstanceID(), jsonText(node->getName().toUTF8()).c_str(),
                        frameOf(root->getTimeOffset()), frameOf(e.start), frameOf(e.start) + frameOf(e.duration) - 1);
            // Set only once an entry has been printed. Skipped nodes leave it alone, so no comma
            // comes before the first entry.
            first = false;
        }
        std::printf("\n  ]\n}\n");
    } else {
        std::printf("Project: %s\n", out);
        std::printf("Edits:   %zu\n", edits.size());
        // The text report lists just the objects named and the copies made by splits, where the
        // JSON covers the whole scene. Objects that moved through a range edit alone are not in
        // it.
        for (QVChannelObjectRoot* root : touched) {
            const KWTimeRange e = root->getTimeExtent();
            QVObjectManipulator* object = root->getManipulator();
            std::printf("Object:  %s %lld-%lld\n", object ? object->getName().toUTF8().c_str() : "",
                        frameOf(e.start), frameOf(e.start) + frameOf(e.duration) - 1);
        }
        std::printf("Play:    %lld-%lld\n", frameOf(play.start), frameOf(play.start) + frameOf(play.duration) - 1);
    }
    return 0;
}

} // namespace

namespace {

// What the command line asked for. The readers below hold a reference to this struct and append to
// its lists while parsing, so it has to outlive the option table.
struct EditArguments {
    bool json = false, overwrite = false;
    const char* file = nullptr;
    const char* out = nullptr;
    // Of this list and the two below, a command may fill only one; editCommand() refuses a mix.
    // Within a list the order of the options is kept and is the order of the edits.
    std::vector<Request> requests;
    std::vector<StructuralEdit> structural;
    std::vector<TimeEditRequest> timeEdits;
    /// A --before, --after or --into that completes no --move.
    std::string strayPlace;
};

// Returns a reference into the static table, so its address can be kept in a request. An unknown
// flag would get the first row, which makes it important that callers pass a flag from the table.
const EditOption& timingOption(const char* flag)
{
    for (const EditOption& o : kOptions)
        if (std::strcmp(o.flag, flag) == 0)
            return o;
    return kOptions[0];
}

/// A timing edit: OBJ, or OBJ=VALUE for the options that take a value.
CommandOptions::Reader timingReader(EditArguments& a, const char* flag)
{
    // The row is looked up once, when the option table is built, and not for each operand. Like
    // the other readers it answers with an empty string for success, or with the form it expected.
    const EditOption* option = &timingOption(flag);
    return [&a, option](const char* v) {
        const std::string operand = v;
        // Without a value the whole operand is the object, any '=' included. For the others both
        // parts are replaced below.
        Request request{option, operand, std::string()};
        if (option->hasValue) {
            // Split at the last '=': "a=b=0.5" means the object "a=b" and the value "0.5". The
            // value is not checked here but in requestValue().
            const std::size_t equals = operand.rfind('=');
            if (equals == std::string::npos || equals == 0)
                return std::string("OBJ=VALUE");
            request.object = operand.substr(0, equals);
            request.value = operand.substr(equals + 1);
        }
        a.requests.push_back(request);
        return std::string();
    };
}

CommandOptions::Reader structuralReader(EditArguments& a, StructuralEdit::Kind kind)
{
    return [&a, kind](const char* v) {
        // The operand is the object and nothing else is known yet. For a move the place stays
        // empty until placeReader() fills it in.
        a.structural.push_back(StructuralEdit{kind, v, {}, {}, {}, {}});
        return std::string();
    };
}

/// --rename, --set and --blend: OBJ=VALUE (--set: OBJ.STATE=VALUE).
CommandOptions::Reader listEditReader(EditArguments& a, StructuralEdit::Kind kind)
{
    return [&a, kind](const char* v) {
        const std::string operand = v;
        StructuralEdit edit{kind, operand, {}, {}, {}, {}};
        // Split at the first '=', unlike the timing options, because here the value may contain
        // one: "Title=a=b" renames "Title" to "a=b". An object whose own name contains '=' has to
        // be given by its ID.
        const std::size_t equals = operand.find('=');
        if (equals == std::string::npos || equals == 0)
            return std::string(kind == StructuralEdit::set ? "OBJ.STATE=VALUE" : "OBJ=VALUE");
        edit.object = operand.substr(0, equals);
        edit.value = operand.substr(equals + 1);
        if (kind == StructuralEdit::set) {
            // The state follows the last dot, so a name may contain dots: "Layer 1.5.opacity=0.3"
            // sets the opacity of "Layer 1.5". The dot may be neither the first nor the last
            // character.
            const std::size_t dot = edit.object.rfind('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == edit.object.size())
                return std::string("OBJ.STATE=VALUE");
            edit.key = edit.object.substr(dot + 1);
            edit.object = edit.object.substr(0, dot);
        }
        a.structural.push_back(edit);
        return std::string();
    };
}

/// --before, --after and --into complete the --move just before them.
CommandOptions::Reader placeReader(EditArguments& a, const char* where)
{
    return [&a, where](const char* v) {
        // Relies on the options being read in order: the latest structural edit must be a move
        // that has no place yet. Another structural edit in between, or a second place for the
        // same move, makes it a stray.
        if (a.structural.empty() || a.structural.back().kind != StructuralEdit::move ||
            !a.structural.back().where.empty()) {
            // The first stray is kept and the reader still reports success; editCommand() turns it
            // into a usage error once parsing is done.
            if (a.strayPlace.empty())
                a.strayPlace = std::string("--") + where + " OBJ follows --move OBJ";
            return std::string();
        }
        a.structural.back().where = where;
        a.structural.back().relative = v;
        return std::string();
    };
}

CommandOptions::Reader timeEditReader(EditArguments& a, TimeEdit kind, const char* flag)
{
    return [&a, kind, flag](const char* v) {
        // The two frame numbers are not given and start at 0, so an edit that uses only one of
        // them leaves b at 0.
        TimeEditRequest request{kind, flag, std::string()};
        std::string why;
        if (!parseTimeEdit(request, v, why))
            return why.rfind("takes ", 0) == 0 ? why.substr(6) : why;
        a.timeEdits.push_back(request);
        return std::string();
    };
}

// The table serves both the parser and the help text. The options it returns write into a, so a
// must live at least as long.
CommandOptions editOptions(EditArguments& a)
{
    return CommandOptions(
               "edit",
               {"FILE [--speed OBJ=S] [--reverse OBJ] [--remap OBJ=on|off]\n"
                "                  [--duration OBJ=FRAMES] [--end-condition OBJ=none|loop|pingpong|hold]\n"
                "                  [--loop-duration OBJ=FRAMES]... -o OUT [--overwrite] [--json]",
                "FILE [--delete OBJ] [--duplicate OBJ]... -o OUT [--overwrite] [--json]",
                "FILE [--shift OBJ=FRAMES] [--trim OBJ=START-END] [--split OBJ@FRAME]\n"
                "                  [--ripple-delete A-B] [--insert-time A+N] [--play-range A-B]...\n"
                "                  -o OUT [--overwrite] [--json]",
                "FILE [--rename OBJ=NAME] [--set OBJ.STATE=VALUE] [--solo OBJ]\n"
                "                  [--blend OBJ=MODE] [--move OBJ --before|--after|--into OBJ]...\n"
                "                  -o OUT [--overwrite] [--json]"},
               "Reads the project FILE, changes the timing of the objects named (an object\n"
               "ID or name of an image layer, audio track or clone layer), in the order\n"
               "given, each change one undo step, and writes the project to OUT. A speed\n"
               "keeps the media and plays them over a new duration (0.5: twice as long);\n"
               "durations are frames of the project; linked objects and the filters and\n"
               "behaviours that shared the changed edge follow. FILE is never changed; an\n"
               "existing OUT is replaced only with --overwrite. --json reports each\n"
               "object's timing afterwards.\n"
               "\n"
               "--delete and --duplicate remove and copy objects (an object ID or name of\n"
               "any object of the scene) as cut, copy and paste do in the window, each one\n"
               "undo step; a duplicate goes right after its original, named \"... copy\".\n"
               "They are not combined with the timing edits. --json lists the objects\n"
               "removed and added.\n"
               "\n"
               "The time options edit as the timeline does, each one undo step: --shift\n"
               "moves an object by FRAMES (negative: earlier), --trim sets its first and\n"
               "last frame (held to its media), --split cuts it in two at FRAME (the copy\n"
               "takes FRAME on), --ripple-delete removes frames A to B from every object\n"
               "and closes the gap, --insert-time opens N frames at A, --play-range sets\n"
               "the play range to frames A to B. --json lists every object's offset, first\n"
               "and last frame and the play range afterwards.\n"
               "\n"
               "The list edits change objects as the layers list does, each one undo step:\n"
               "--rename gives a new name (not empty, not only spaces); --set turns a state\n"
               "on or off (enable, lock, solo, 3d, link: 0 or 1) or sets the opacity (0 to\n"
               "1); --solo makes the object the only solo one, as an Option-click on its\n"
               "check box; --blend sets the blend mode by its menu title (\"Multiply\") or\n"
               "position; --move drops the object's row before or after another row, or\n"
               "into a group. --json lists each change.",
               "Exit status: 0 done, 2 usage error (also an unknown object or a value that\n"
               "is not a number), 3 FILE unreadable or refused, 4 OUT exists or the write\n"
               "failed.")
        .custom("--speed", "OBJ=S", "play the media over a new duration (0.5: twice as long)",
                timingReader(a, "--speed"))
        .custom("--reverse", "OBJ", "play the object's media backwards", timingReader(a, "--reverse"))
        .custom("--remap", "OBJ=on|off", "time remapping on or off", timingReader(a, "--remap"))
        .custom("--duration", "OBJ=FRAMES", "the object's duration in project frames", timingReader(a, "--duration"))
        .custom("--end-condition", "OBJ=none|loop|pingpong|hold", "what the media do after their end",
                timingReader(a, "--end-condition"))
        .custom("--loop-duration", "OBJ=FRAMES", "the frames a loop lasts", timingReader(a, "--loop-duration"))
        .custom("--delete", "OBJ", "remove the object, as a cut does",
                structuralReader(a, StructuralEdit::remove))
        .custom("--duplicate", "OBJ", "copy the object right after it, named \"... copy\"",
                structuralReader(a, StructuralEdit::duplicate))
        .custom("--shift", "OBJ=FRAMES", "move the object by FRAMES (negative: earlier)",
                timeEditReader(a, TimeEdit::shift, "--shift"))
        .custom("--trim", "OBJ=START-END", "the object's first and last frame (held to its media)",
                timeEditReader(a, TimeEdit::trim, "--trim"))
        .custom("--split", "OBJ@FRAME", "cut the object in two at FRAME (the copy takes FRAME on)",
                timeEditReader(a, TimeEdit::split, "--split"))
        .custom("--ripple-delete", "A-B", "remove frames A to B from every object and close the gap",
                timeEditReader(a, TimeEdit::rippleDelete, "--ripple-delete"))
        .custom("--insert-time", "A+N", "open N frames at A", timeEditReader(a, TimeEdit::insertTime, "--insert-time"))
        .custom("--play-range", "A-B", "the play range: frames A to B",
                timeEditReader(a, TimeEdit::playRange, "--play-range"))
        .custom("--rename", "OBJ=NAME", "a new name (not empty, not only spaces)",
                listEditReader(a, StructuralEdit::rename))
        .custom("--set", "OBJ.STATE=VALUE",
                "a state on or off (enable, lock, solo, 3d, link: 0 or 1) or\nthe opacity (0 to 1)",
                listEditReader(a, StructuralEdit::set))
        .custom("--solo", "OBJ", "the object the only solo one", structuralReader(a, StructuralEdit::solo))
        .custom("--blend", "OBJ=MODE", "the blend mode by its menu title (\"Multiply\") or position",
                listEditReader(a, StructuralEdit::blend))
        .custom("--move", "OBJ", "drop the object's row where the --before, --after or\n--into that follows says",
                structuralReader(a, StructuralEdit::move))
        .custom("--before", "OBJ", "--move: before OBJ's row", placeReader(a, "before"))
        .custom("--after", "OBJ", "--move: after OBJ's row", placeReader(a, "after"))
        .custom("--into", "OBJ", "--move: into the group OBJ", placeReader(a, "into"))
        .text("-o", "OUT", "the project written", a.out)
        .flag("--overwrite", "replace an existing OUT", a.overwrite)
        .flag("--json", "report the objects changed as JSON", a.json)
        .operand("FILE", a.file);
}

} // namespace

void editUsage()
{
    // Printing needs a table, and the table needs arguments to bind to; nothing is parsed into
    // these.
    EditArguments a;
    editOptions(a).printUsage();
}

int editCommand(int argc, char** argv)
{
    EditArguments a;
    // Kept in a variable, because the checks after parsing report their errors through the same
    // options.
    const CommandOptions options = editOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    // Comes before the check for moves without a place, so a place given in the wrong position is
    // reported as such and not as missing.
    if (!a.strayPlace.empty())
        return options.usageError(a.strayPlace);
    for (const StructuralEdit& edit : a.structural)
        if (edit.kind == StructuralEdit::move && edit.where.empty())
            return options.usageError("--move OBJ needs --before, --after or --into OBJ");
    const bool json = a.json, overwrite = a.overwrite;
    const char* file = a.file;
    const char* out = a.out;
    const std::vector<Request>& requests = a.requests;
    const std::vector<StructuralEdit>& structural = a.structural;
    const std::vector<TimeEditRequest>& timeEdits = a.timeEdits;
    // The three families of edits run through separate commands, and the lists that are not empty
    // decide which. The time options are tested first, then the structural ones; what is left are
    // the timing edits handled below.
    if (!timeEdits.empty()) {
        if (!requests.empty() || !structural.empty())
            return options.usageError("the time options are not combined with other edits");
        // Without -o the pointer is still null, so this has to be tested before it is handed on.
        if (!out)
            return options.usageError("-o OUT is needed");
        return timeEditCommand(file, out, overwrite, json, timeEdits);
    }
    if (!structural.empty()) {
        if (!requests.empty())
            return options.usageError("--delete, --duplicate and the list edits are not combined with timing edits");
        if (!out)
            return options.usageError("-o OUT is needed");
        return structuralEditCommand(file, out, overwrite, json, structural);
    }
    if (!out)
        return options.usageError("-o OUT is needed");
    if (requests.empty())
        return options.usageError("nothing to change");
    // Runs parallel to requests: values[i] belongs to requests[i]. All values are converted first,
    // so one bad value stops the command before OUT is checked or FILE is opened.
    std::vector<double> values;
    for (const Request& r : requests) {
        double value = 0;
        std::string why;
        if (!requestValue(r, value, why))
            return options.usageError(std::string(r.option->flag) + " " + r.object + ": '" + r.value +
                                      "' is not a value it takes (" + why + ")");
        values.push_back(value);
    }
    if (const int refused = refuseOutput(file, out, overwrite))
        return refused;

    HeadlessSession session(HeadlessSession::Application::headless);
    // With the notifications of a window's document, so that behaviours
    // follow each change as they do there.
    QVDocument document(true);
    if (!openHeadlessProject(document, session, file))
        return 3;
    finishOpening(document);
    QVScene& scene = *document.getScene();
    // Also parallel to requests. All objects are found before the first change, and one that is
    // named by several options appears here several times.
    std::vector<QVChannelObjectRoot*> roots;
    for (const Request& r : requests) {
        QVChannelObjectRoot* root = findTimedObject(scene, r.object);
        if (!root) {
            std::fprintf(stderr, "plexa: %s: no image layer, audio track or clone layer \"%s\"\n", file,
                         r.object.c_str());
            return 2;
        }
        roots.push_back(root);
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // A group of its own for each request makes each change one undo step. The notices go out
        // after the group has been closed and before the next change begins.
        document.beginUndoGroup(KWString(undoName(requests[i].option->edit)));
        apply(roots[i], requests[i].option->edit, values[i]);
        document.endUndoGroup();
        deliverPendingNotifications(document);
    }

    if (const int failed = saveProjectTo(document, out))
        return failed;
    if (json) {
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"edits\": %zu,\n  \"objects\": [", jsonText(file).c_str(),
                    jsonText(out).c_str(), requests.size());
        // Lists each object once however many options named it: "--speed A=2 --reverse A" counts
        // as two edits but gives one entry with the timing after both.
        std::vector<QVChannelObjectRoot*> reported;
        for (QVChannelObjectRoot* root : roots) {
            bool seen = false;
            for (QVChannelObjectRoot* r : reported)
                seen = seen || r == root;
            if (seen)
                continue;
            // A root may have no manipulator; its name is then printed as an empty string and its
            // timing is still reported.
            QVObjectManipulator* object = root->getManipulator();
            std::printf("%s\n    {\"name\": %s, \"timing\": %s}", reported.empty() ? "" : ",",
                        jsonText(object ? object->getName().toUTF8() : std::string()).c_str(),
                        timingJSON(root).c_str());
            reported.push_back(root);
        }
        std::printf("\n  ]\n}\n");
    } else {
        std::printf("Project: %s\n", out);
        std::printf("Edits:   %zu\n", requests.size());
    }
    return 0;
}

} // namespace plexa
