// The document key responder's one validation method: the enable, check-mark
// and title rules of every menu item and key equivalent of a project window.
// The document rules apply while the window has a core document, in order;
// the general rules after them, with or without one. An action neither names
// goes to the plug-in targets, then to the command's own check, then to the
// canvas module. Every rule only reads the document.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPlugin.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCompoundChannel.h>
#include <runtime/Pasteboard.h>
#include <ui/Menu.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

/// What a rule reads: the window's document, scene and modules, and the item.
struct DkrRuleContext {
    // Some rules pass the question on to the responder, as for cloning, baking and converting to a
    // mask, or reach the layer and footage lists through it.
    QVDocumentKeyResponder& responder;
    QVProjectWindowController& controller;
    // Null when the window has no document. Only the general rules can meet that case.
    QVDocument* document;
    // Document rules run only with a scene and dereference this without a test. General rules must
    // test it first.
    QVScene* scene;
    // May be null, when there is no menu item to mark. A rule must give the same kind of answer
    // without it.
    ui::MenuItem* item;
    // A reference to the caller's string, so the context must not outlive the validation call that
    // built it.
    const std::string& action;
};

using DkrRule = bool (*)(DkrRuleContext&);

// One row ties several action names to one rule. A rule that treats its names differently compares
// the context's action, as cut and delete do.
struct DkrRuleRow {
    std::vector<std::string> actions;
    DkrRule rule;
};

// Turns a sign into a check mark: positive is on, zero is off, negative is mixed. A null item is
// ignored, which lets rules call this without testing the item first.
void dkrSetState(ui::MenuItem* item, int state)
{
    if (item)
        item->setState(state > 0 ? ui::ControlState::on : state < 0 ? ui::ControlState::mixed : ui::ControlState::off);
}

/// The counted state: on, off or mixed into the item; disabled (the state
/// left) when nothing was counted.
bool dkrCounted(ui::MenuItem* item, std::size_t with, std::size_t without)
{
    // Returning before the state is set keeps the mark the item had.
    if (with == 0 && without == 0)
        return false;
    // For example, 2 with and 0 without gives on, 0 and 3 gives off, and 2 and 3 gives mixed.
    dkrSetState(item, without == 0 ? 1 : with == 0 ? 0 : -1);
    return true;
}

// Selection is read from flag 0x1 on the object's root channel. A null object or one without a
// root counts as selected, so it does not hold back the freeze rule, which asks this about owners.
bool dkrIsSelected(QVObjectManipulator* o)
{
    QVChannelObjectRootBase* root = o ? o->getRootChannel() : nullptr;
    return !root || root->testFlag(0x1);
}

// Walks the selected objects, skipping null entries. The visitor returns true to go on and false
// to stop, so a rule that needs one match ends the walk by returning the negation of its result.
template <class Visit>
void dkrEachSelected(QVScene& scene, Visit visit)
{
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it)
        if (*it && !visit(*it))
            return;
}

// The same contract as above, over the scene's selected nodes. Use it when a rule needs
// QVSceneNode methods, since the other walk yields plain object manipulators.
template <class Visit>
void dkrEachSelectedNode(QVScene& scene, Visit visit)
{
    for (auto it = scene.begin_sel(); it != scene.end_sel(); ++it)
        if (*it && !visit(*it))
            return;
}

std::size_t dkrSelectedCount(QVScene& scene)
{
    std::size_t n = 0;
    // The comma operator adds one and then yields true, which keeps the walk going.
    dkrEachSelected(scene, [&](QVObjectManipulator*) { return ++n, true; });
    return n;
}

std::size_t dkrSelectedNodeCount(QVScene& scene)
{
    std::size_t n = 0;
    dkrEachSelectedNode(scene, [&](QVSceneNode*) { return ++n, true; });
    return n;
}

/// Whether some node of the whole scene of class T answers test.
template <class T, class Test>
bool dkrAnyInScene(QVScene& scene, Test test)
{
    // Casting a null entry gives null, so empty entries drop out together with objects of other
    // classes. The search ends at the first match, whether or not that node is selected.
    for (auto it = scene.begin_all(); it != scene.end_all(); ++it)
        if (auto* t = dynamic_cast<T*>(*it); t && test(*t))
            return true;
    return false;
}

/// Every selected object is a T answering test (and one is selected).
template <class T, class Test>
bool dkrAllSelectedAre(QVScene& scene, Test test)
{
    // The flag for having seen an object is kept apart because an empty selection would otherwise
    // leave "all" true and enable the command with nothing to act on.
    bool any = false, all = true;
    dkrEachSelected(scene, [&](QVObjectManipulator* o) {
        any = true;
        auto* t = dynamic_cast<T*>(o);
        all = t && test(*t);
        // Stops at the first object that fails, so a later match cannot set the result back to
        // true.
        return all;
    });
    return any && all;
}

bool dkrIsProjectNode(QVObjectManipulator* o)
{
    return dynamic_cast<QVProjectNode*>(o) != nullptr;
}

// --- Document rules ------------------------------------------------------------------------------

// Sheets here run as modal windows of their own, during which no menu of the
// project window validates: import is always open to the window.
bool dkrRuleImport(DkrRuleContext&) { return true; }

// One suitable object in the selection is enough. For cut, the same object must be both deletable
// and copyable: with one object that can only be deleted and another that can only be copied, cut
// stays disabled while delete is enabled.
bool dkrRuleCutDelete(DkrRuleContext& c)
{
    bool ok = false;
    const bool cut = c.action == "cut:";
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        ok = o->canDelete() && (!cut || o->canCopy());
        // Stopping on success matters, since the next object would overwrite the result.
        return !ok;
    });
    return ok;
}

bool dkrRuleCopy(DkrRuleContext& c)
{
    bool ok = false;
    // The assignment inside the negation records the answer and stops at the first object that can
    // be copied.
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) { return !(ok = o->canCopy()); });
    return ok;
}

// Looks at the whole scene, so the command stays enabled when everything is already selected.
bool dkrRuleSelectAll(DkrRuleContext& c) { return c.scene->begin_all() != c.scene->end_all(); }
bool dkrRuleSelectNone(DkrRuleContext& c) { return dkrSelectedCount(*c.scene) > 0; }

// Builds the drop description a paste would use and lets the drag manager judge it, with no target
// given beyond the scene.
bool dkrRulePaste(DkrRuleContext& c)
{
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.scene = c.scene;
    // The drag manager asks the current document: the window's while it asks.
    if (!theApp)
        return false;
    QVDocument* previous = theApp->getCurrentDoc();
    // The current document is application-wide, so it is swapped only for the question and put
    // back afterwards. A return added between this line and the restoring call would leave this
    // window's document current merely because a menu was validated.
    theApp->setCurrentDoc(c.document);
    const bool ok = QVDragManager::dragManager().validatePaste(&info, nullptr);
    theApp->setCurrentDoc(previous);
    return ok;
}

bool dkrRuleMovePoints(DkrRuleContext& c)
{
    // The point-filtered selection: the media and audio containers, and what
    // the media container holds, do not count, nor do hidden objects.
    bool any = false;
    // Here true means "does not count, look further", and false ends the walk at the first object
    // that does count.
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        if (dynamic_cast<QVFootageLayer*>(o) || dynamic_cast<QVAudioLayer*>(o) || dynamic_cast<QVFootage*>(o) ||
            o->isHidden())
            return true;
        any = true;
        return false;
    });
    return any;
}

bool dkrRuleEnable(DkrRuleContext& c)
{
    // Project nodes go into neither count. If nothing else is selected, both stay at zero and the
    // shared helper disables the item.
    std::size_t on = 0, off = 0;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        if (!dkrIsProjectNode(o))
            (o->isEnabled(false, true) ? on : off) += 1;
        return true;
    });
    return dkrCounted(c.item, on, off);
}

// Only audio tracks and the master track are counted; other selected nodes neither block the
// command nor change the mark. A muted track selected with an unmuted master track gives 1 and 1,
// a mixed mark.
bool dkrRuleMute(DkrRuleContext& c)
{
    std::size_t on = 0, off = 0;
    dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) {
        if (auto* t = dynamic_cast<QVAudioTrack*>(n))
            (t->getMute() ? on : off) += 1;
        else if (auto* m = dynamic_cast<QVAudioMasterTrack*>(n))
            (m->getMute() ? on : off) += 1;
        return true;
    });
    return dkrCounted(c.item, on, off);
}

// Unlike mute, this counts every selected node, and each one must have flag 0x80000 on its root
// channel. One node without it disables the command for the whole selection, though the mark still
// shows the solo state.
bool dkrRuleSolo(DkrRuleContext& c)
{
    std::size_t count = 0, soloed = 0;
    bool allMayHaveIt = true;
    dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) {
        ++count;
        soloed += n->getSolo() ? 1 : 0;
        QVChannelObjectRootBase* root = n->getRootChannel();
        allMayHaveIt = allMayHaveIt && root && root->testFlag(0x80000);
        return true;
    });
    // Zero is tested first because an empty selection has 0 soloed of 0 nodes, which the second
    // test would show as on.
    dkrSetState(c.item, soloed == 0 ? 0 : soloed == count ? 1 : -1);
    return count > 0 && allMayHaveIt;
}

// Needs a scene with 3D objects and exactly one selected node. The first failure clears the mark,
// while a wrong number of nodes leaves the mark as it was.
bool dkrRuleIsolate(DkrRuleContext& c)
{
    if (!c.scene->has3DObjects(false)) {
        dkrSetState(c.item, 0);
        return false;
    }
    if (dkrSelectedNodeCount(*c.scene) != 1)
        return false;
    QVSceneNode* current = c.scene->getCurrentObject();
    QVCanvasModule* canvas = c.controller.mainCanvasModule();
    QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
    // The test of the current object is not redundant: without it, a missing current object would
    // equal a missing isolated node and the item would be checked.
    dkrSetState(c.item, viewer && current && viewer->getIsolatedNode() == current ? 1 : 0);
    return current && current->canIsolateInViewer();
}

// This rule and the two after it ignore the selection and differ only in the class searched:
// elements here, then audio tracks, then every scene node.
bool dkrRuleUnsoloVideo(DkrRuleContext& c)
{
    return dkrAnyInScene<QVElement>(*c.scene, [](QVElement& e) { return e.getSolo(); });
}
bool dkrRuleUnsoloAudio(DkrRuleContext& c)
{
    return dkrAnyInScene<QVAudioTrack>(*c.scene, [](QVAudioTrack& t) { return t.getSolo(); });
}
bool dkrRuleUnsoloAll(DkrRuleContext& c)
{
    return dkrAnyInScene<QVSceneNode>(*c.scene, [](QVSceneNode& n) { return n.getSolo(); });
}

// Locked objects that are also frozen are counted separately, because they give the command
// nothing to unlock. The other locked objects and the unlocked ones each keep it enabled.
bool dkrRuleLock(DkrRuleContext& c)
{
    std::size_t locked = 0, unlocked = 0, lockedFrozen = 0;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        if (o->isLocked(false)) {
            ++locked;
            if (auto* n = dynamic_cast<QVSceneNode*>(o); n && n->isFrozen())
                ++lockedFrozen;
        } else {
            ++unlocked;
        }
        return true;
    });
    // With nothing selected the mark is left alone; otherwise zero unlocked objects would be taken
    // for "all locked".
    if (locked + unlocked > 0)
        dkrSetState(c.item, unlocked == 0 ? 1 : locked == 0 ? 0 : -1);
    // Two locked nodes, both frozen, give 2 > 2, so the item is checked but disabled. If only one
    // of them is frozen, 2 > 1 enables it.
    return unlocked > 0 || locked > lockedFrozen;
}

// Gathers the mark and the permission in one walk. The permission starts out true and can only be
// lost, so a single refusing object disables the command whatever its place in the selection.
bool dkrRuleFreeze(DkrRuleContext& c)
{
    std::size_t count = 0, frozen = 0;
    bool mayFreeze = true;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        ++count;
        auto* node = dynamic_cast<QVSceneNode*>(o);
        // A frozen node carrying flag 0x10 is not counted as frozen, so by itself it shows an
        // unchecked item.
        if (node && node->isFrozen() && !node->testNodeFlag(0x10))
            ++frozen;
        // The order of these cases matters. A node must be freezable. An object that is not a node
        // depends on its owning node being selected too. Anything left is refused when one of its
        // parents is selected.
        if (node && !node->isFreezable())
            mayFreeze = false;
        else if (QVSceneNode* owner = node ? nullptr : o->getSceneNode(); owner && owner != o)
            mayFreeze = mayFreeze && dkrIsSelected(owner);
        else if (o->isAnyParentSelected())
            mayFreeze = false;
        return true;
    });
    // As in the solo rule, zero is tested first so that an empty selection shows as off, not on.
    dkrSetState(c.item, frozen == 0 ? 0 : frozen == count ? 1 : -1);
    return count > 0 && mayFreeze;
}

bool dkrRuleUnfreezeSelected(DkrRuleContext& c)
{
    bool any = false;
    // The walk ends at the first frozen node, so a selection that mixes frozen and unfrozen nodes
    // is enough.
    dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) { return !(any = n->isFrozen()); });
    return any;
}

bool dkrRuleUnfreezeAll(DkrRuleContext& c)
{
    return dkrAnyInScene<QVElement>(*c.scene, [](QVElement& e) { return e.isFrozen(); });
}

// Counts only groups; other selected nodes are passed over. A refused group still takes part in
// the mark, so the item can be disabled and yet show the selection's state.
bool dkrRule3DGroup(DkrRuleContext& c)
{
    std::size_t threeD = 0, twoD = 0;
    bool refused = false;
    const bool is360 = c.scene->getSettings().is360Project();
    dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) {
        auto* g = dynamic_cast<QVGroup*>(n);
        if (!g)
            return true;
        // Type 1 counts as 3D and type 0 as 2D. A group of any other type enters neither count.
        const int type = g->getDimensionType();
        threeD += type == 1 ? 1 : 0;
        twoD += type == 0 ? 1 : 0;
        // In a 360 project, a group without a parent may not change unless it is a 360 group. One
        // such group refuses the whole selection.
        if (is360 && !g->getParent() && !g->is360Group())
            refused = true;
        return true;
    });
    if (threeD + twoD == 0) {
        dkrSetState(c.item, 0);
        return false;
    }
    // Two 3D groups show on, two 2D groups show off, and one of each shows mixed.
    dkrSetState(c.item, twoD == 0 ? 1 : threeD == 0 ? 0 : -1);
    return !refused;
}

bool dkrRuleAddClone(DkrRuleContext& c) { return c.responder.canAddClone(); }

bool dkrRuleImageMask(DkrRuleContext& c)
{
    // Every selected object has to be an element passing all three tests, so one locked element or
    // one inside a 360 group disables the command. An empty selection disables it as well.
    return dkrAllSelectedAre<QVElement>(*c.scene, [](QVElement& e) {
        return !e.testNodeFlag(0x8) && !e.isLocked(true) && !e.isDescendantOf360Group();
    });
}

bool dkrRuleRevealSource(DkrRuleContext& c)
{
    // The template is given the base class, so its cast lets every object through and the choice
    // between the two accepted classes is made in this test.
    return dkrAllSelectedAre<QVObjectManipulator>(*c.scene, [](QVObjectManipulator& o) {
        return dynamic_cast<QVImageElement*>(&o) || dynamic_cast<QVAudioTrack*>(&o);
    });
}

bool dkrRuleGroup(DkrRuleContext& c) { return c.scene->validateGroupSelected(); }
bool dkrRuleUngroup(DkrRuleContext& c) { return c.scene->validateUngroupSelected(); }
bool dkrRuleReorder(DkrRuleContext& c) { return c.scene->validateReorderSelected(); }

bool dkrRuleReconnectAll(DkrRuleContext& c)
{
    // Searches the whole scene for missing files; the rule after it looks for them among the
    // selected nodes only.
    return dkrAnyInScene<QVFootage>(*c.scene, [](QVFootage& f) { return f.getIsFileMissing(); });
}

bool dkrRuleReconnectSelected(DkrRuleContext& c)
{
    bool any = false;
    dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) {
        auto* f = dynamic_cast<QVFootage*>(n);
        // A node that is not footage leaves the result false, so the walk goes on past it.
        return !(any = f && f->getIsFileMissing());
    });
    return any;
}

bool dkrRuleRemoveUnused(DkrRuleContext& c)
{
    return dkrAnyInScene<QVFootage>(*c.scene, [](QVFootage& f) { return !f.isInUse(); });
}

bool dkrRuleOpticalFlow(DkrRuleContext& c)
{
    return dkrAnyInScene<QVImageElement>(*c.scene, [](QVImageElement& e) { return e.isUsingOpticalFlow(); });
}

// All selected objects must be footage. For "openInQuickTime:" none of them may be an image
// sequence, so a movie selected together with a sequence can be revealed but not opened there.
bool dkrRuleFootageOnly(DkrRuleContext& c)
{
    const bool noSequence = c.action == "openInQuickTime:";
    return dkrAllSelectedAre<QVFootage>(*c.scene,
                                        [&](QVFootage& f) { return !noSequence || !f.getURL().isSequence(); });
}

// Compares two kinds of objects: masks, which include elements with flag 0x8, and the remaining
// elements. Blend modes are offered only when the selection holds one kind.
bool dkrRuleBlendMode(DkrRuleContext& c)
{
    std::size_t masks = 0, others = 0;
    bool forced = false;
    // The tag tells the items of the blend menu apart, since they share one action. Only the item
    // tagged 34 takes part in the precompose test; without an item that test is skipped.
    const bool mode34 = c.item && c.item->tag() == 34;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        if (dynamic_cast<QVImageMask*>(o))
            ++masks;
        else if (auto* e = dynamic_cast<QVElement*>(o))
            (e->testNodeFlag(0x8) ? masks : others) += 1;
        // The walk is not cut short here, because the counts still need the rest of the selection.
        if (auto* g = dynamic_cast<QVGroup*>(o); g && mode34 && g->isForcedPrecompose(kCMTimeZero, true))
            forced = true;
        return true;
    });
    // One mask with two other elements is refused, as is a selection with neither. Three elements
    // without flag 0x8 go on to the precompose result.
    if (masks + others == 0 || (masks && others))
        return false;
    return !forced;
}

// This rule and the next read the same scene flag with opposite answers, so exactly one of the two
// commands is enabled at a time.
bool dkrRuleLockGuides(DkrRuleContext& c) { return !c.scene->testFlag(0x8); }
bool dkrRuleUnlockGuides(DkrRuleContext& c) { return c.scene->testFlag(0x8); }

// The markers' and keyframes' rules: a marker is at a time when one starts
// exactly there (in its owner's own time); locked roots are left out.
QVChannelObjectRoot* dkrMarkerRoot(QVObjectManipulator* o)
{
    // Gives null for a null object, for an object without a root and for a root of another class.
    // The marker rules test the result before using it.
    return o ? dynamic_cast<QVChannelObjectRoot*>(o->getRootChannel()) : nullptr;
}

// With nothing selected the command is open. With a selection, one eligible object must have the
// current time within its extent; if all the selected objects are ineligible, the command is
// disabled and does not fall back to the empty case.
bool dkrRuleCreateMarker(DkrRuleContext& c)
{
    const CMTime now = c.scene->getCurrentTime();
    const CMTime frame = c.scene->getSettings().getFrameDuration();
    bool any = false, ok = false;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        // Set before the eligibility test, so that a skipped object still counts as a selection.
        any = true;
        QVChannelObjectRootBase* root = o->getRootChannel();
        if (!root || !o->getFactoryBase() || root->isLocked(true) || dkrIsProjectNode(o) ||
            dynamic_cast<QVRigWidget*>(o) || dynamic_cast<QVRig*>(o))
            return true;
        const KWTimeRange extent = root->getTimeExtent();
        // An extent's end is exclusive, so the last usable time is one frame before it. An extent
        // starting at 0 and lasting 10 seconds, at 1/30 second per frame, accepts 299/30 but not
        // 10.
        const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame);
        ok = CMTimeCompare(extent.start, now) <= 0 && CMTimeCompare(now, last) <= 0;
        return !ok;
    });
    return !any || ok;
}

// An object's marker is considered only when exactly one object is selected. If there are several,
// or that object has no marker here, the project's own markers are tried instead.
bool dkrRuleEditMarker(DkrRuleContext& c)
{
    const CMTime now = c.scene->getCurrentTime();
    QVObjectManipulator* only = nullptr;
    // The visitor stores the object and returns false, so the walk is over after the first one.
    if (dkrSelectedCount(*c.scene) == 1)
        dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) { return only = o, false; });
    if (QVChannelObjectRoot* root = dkrMarkerRoot(only);
        root && !root->isLocked(true) && QVDocumentKeyResponder::hasMarkerAt(root, now))
        return true;
    return QVDocumentKeyResponder::hasMarkerAt(c.scene->getRootChannel(), now);
}

// Differs from editing in that any number of objects may be selected; one unlocked object with a
// marker at the current time is enough. Failing that, a project marker at that time still enables
// the command.
bool dkrRuleDeleteMarker(DkrRuleContext& c)
{
    const CMTime now = c.scene->getCurrentTime();
    bool ok = false;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        QVChannelObjectRoot* root = dkrMarkerRoot(o);
        ok = root && !root->isLocked(true) && QVDocumentKeyResponder::hasMarkerAt(root, now);
        return !ok;
    });
    return ok || QVDocumentKeyResponder::hasMarkerAt(c.scene->getRootChannel(), now);
}

// A selection shuts out the project's markers here: if objects are selected and none has an
// unlocked, non-empty marker set, the command is disabled even when the project has markers.
bool dkrRuleDeleteAllMarkers(DkrRuleContext& c)
{
    bool any = false, ok = false;
    dkrEachSelected(*c.scene, [&](QVObjectManipulator* o) {
        any = true;
        QVChannelObjectRoot* root = dkrMarkerRoot(o);
        const QVTimeMarkerSet* markers = root && !root->isLocked(true) ? root->getTimeMarkers() : nullptr;
        ok = markers && !markers->empty();
        return !ok;
    });
    if (any)
        return ok;
    const QVTimeMarkerSet* project = c.scene->getRootChannel()->getTimeMarkers();
    return project && !project->empty();
}

// The comparison is strict, so a finder that returns the current time itself means there is
// nowhere to jump. At 5 seconds, a previous marker at 3 enables the item and a result of 5 does
// not.
bool dkrRuleMarkerJump(DkrRuleContext& c)
{
    const CMTime now = c.scene->getCurrentTime();
    if (c.action == "previousMarker:")
        return CMTimeCompare(QVDocumentKeyResponder::findPreviousMarker(now, *c.scene), now) < 0;
    return CMTimeCompare(QVDocumentKeyResponder::findNextMarker(now, *c.scene), now) > 0;
}

bool dkrRuleKeyframeJump(DkrRuleContext& c)
{
    // The finders get a local copy, so the scene's current time is not exposed to them. Their
    // return value is the answer, with no comparison as for markers.
    CMTime t = c.scene->getCurrentTime();
    return c.action == "previousKeyframe:" ? QVDocumentKeyResponder::findPreviousKeyframe(t, *c.scene)
                                           : QVDocumentKeyResponder::findNextKeyframe(t, *c.scene);
}

// The control point of a shape that a channel is a coordinate of (the
// point's own or one of its tangents', in the point's X or Y folder), or
// null. Add Keyframe keys such a point whole.
QVChannelVertexFolder* dkrPointFolderOf(QVChannelBase* channel)
{
    // The direct parent is tried first, then the one above it, which covers a coordinate held in
    // an X or Y folder. At each step a missing parent casts to null.
    QVChannelFolder* parent = channel->getParent();
    if (auto* folder = dynamic_cast<QVChannelVertexFolder*>(parent))
        return folder;
    return dynamic_cast<QVChannelVertexFolder*>(parent ? parent->getParent() : nullptr);
}

// The name of a shape's control point as the inspector labels its row
// ("Vertex 2"); empty when the point's outline is not found.
std::string dkrPointName(QVChannelVertexFolder& folder)
{
    // Climbs from the point to the folder of vertices and on to the curve, which knows the point's
    // index. A missing link gives -1, the same as an unknown index.
    QVChannelFolder* vertices = folder.getParent();
    auto* curve = dynamic_cast<QVChannelCurve*>(vertices ? vertices->getParent() : nullptr);
    const int index = curve ? curve->getVertexIndexForChannel(&folder) : -1;
    if (index < 0)
        return {};
    char label[128];
    // Indices start at 0 and labels at 1, so index 1 becomes "Vertex 2". The translated text
    // serves as the format, so each translation has to fit the single integer argument. Text
    // beyond the buffer is cut off.
    std::snprintf(label, sizeof label, QVLocalizedString(KWString("Vertex Controller Vertex")).toUTF8().c_str(),
                  index + 1);
    return label;
}

// The first usable channel among the last modified ones decides both the title and the answer, so
// the order of the document's list matters.
bool dkrRuleAddKeyframe(DkrRuleContext& c)
{
    // A menu item keeps the title of its previous validation, so the general one is put back
    // first. Otherwise an old channel name would remain when no channel qualifies.
    if (c.item)
        c.item->setTitle(QVLocalizedString("Menu Item Add Keyframe General").toUTF8());
    QVChannelBase* top = c.scene->getRootChannel();
    for (const QVChannelRef& reference : c.document->getLastModifiedChannels()) {
        // References are resolved from the scene's root channel, and one that leads to no channel
        // is passed over.
        QVChannelBase* channel = reference.getChannel(top);
        if (!channel)
            continue;
        // A coordinate of a shape's point names the point, which the
        // command keys, never the coordinate's own channel ("Vertex",
        // "In Tangent").
        std::string name;
        // A component gives way to its compound parent, and failing that to the shape point it
        // belongs to. A channel that is itself compound is kept.
        if (!dynamic_cast<QVCompoundChannel*>(channel)) {
            QVChannelFolder* parent = channel->getParent();
            if (dynamic_cast<QVCompoundChannel*>(parent)) {
                channel = parent;
            } else if (QVChannelVertexFolder* point = dkrPointFolderOf(channel)) {
                channel = point;
                name = dkrPointName(*point);
            }
        }
        // The flags are tested on the channel finally chosen, not on the component that was
        // modified, so this must follow the replacement above.
        if (channel->testFlag(0x2) || channel->testFlag(0x400000))
            continue;
        if (c.item) {
            // When the point's name could not be worked out, the channel's own name is used. The
            // text needs a variable of its own because its address is passed to the formatter.
            const KWString shown = name.empty() ? channel->getName() : KWString(name);
            c.item->setTitle(
                KWString::ssprintf(QVLocalizedString("Menu Item Add Keyframe Special").toUTF8().c_str(), &shown)
                    .toUTF8());
        }
        return true;
    }
    // No channel qualified, so the item is disabled under the general title set at the start.
    return false;
}

bool dkrRuleRenderSelected(DkrRuleContext& c) { return dkrSelectedCount(*c.scene) > 0; }
bool dkrRuleConvertToMask(DkrRuleContext& c) { return c.responder.validateConvertToMask(c.item); }

bool dkrRuleConvertToBezier(DkrRuleContext& c)
{
    bool any = false;
    dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) {
        auto* shape = dynamic_cast<QVRotoshape*>(n);
        // A node that is not a rotoshape gets -1, which matches neither accepted mode. The mode is
        // read at time zero, whatever the scene's current time.
        const int mode = shape ? shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero) : -1;
        // Modes 4 and 5 qualify, and one such shape is enough.
        return !(any = mode == 4 || mode == 5);
    });
    return any;
}

// The framework must be loaded for all of these actions, so that test comes first. After it, the
// actions differ only in the two cases below.
bool dkrRuleShare(DkrRuleContext& c)
{
    if (!QVShareManager::isEncodraKitLoaded())
        return false;
    // A running modal export blocks the others, while "openInEncodra:" stays available during it.
    if (c.action != "openInEncodra:" && QVDocument::isModalExportRunning())
        return false;
    if (c.action == "exportSelectionMovie:") {
        std::size_t elements = 0;
        // Only elements are counted, so an audio track selected beside one element does not block
        // the export, whereas a second element does.
        dkrEachSelectedNode(*c.scene, [&](QVSceneNode* n) { return elements += dynamic_cast<QVElement*>(n) ? 1 : 0, true; });
        return elements == 1;
    }
    return true;
}

// Built on first use and kept for the life of the program, so the returned reference stays valid.
// A name should stand in one row only, because the lookup takes the first match.
const std::vector<DkrRuleRow>& dkrDocumentRules()
{
    static const std::vector<DkrRuleRow> rows = {
        {{"importFiles:", "importAsUnusedMedia:", "importAsAudio:"}, dkrRuleImport},
        {{"cut:", "delete:"}, dkrRuleCutDelete},
        {{"copy:", "duplicate:"}, dkrRuleCopy},
        {{"selectAll:"}, dkrRuleSelectAll},
        {{"selectNone:"}, dkrRuleSelectNone},
        {{"paste:"}, dkrRulePaste},
        {{"moveSelectedInPoint:", "moveSelectedOutPoint:"}, dkrRuleMovePoints},
        {{"enableObjects:"}, dkrRuleEnable},
        {{"muteObjects:"}, dkrRuleMute},
        {{"soloObjects:"}, dkrRuleSolo},
        {{"isolateCurrentObject:"}, dkrRuleIsolate},
        {{"unsoloAllVideo:"}, dkrRuleUnsoloVideo},
        {{"unsoloAllAudio:"}, dkrRuleUnsoloAudio},
        {{"unsoloAll:"}, dkrRuleUnsoloAll},
        {{"lockObjects:"}, dkrRuleLock},
        {{"freezeSelected:"}, dkrRuleFreeze},
        {{"unfreezeSelected:"}, dkrRuleUnfreezeSelected},
        {{"unfreezeAll:"}, dkrRuleUnfreezeAll},
        {{"change3DGroupState:"}, dkrRule3DGroup},
        {{"addClone:"}, dkrRuleAddClone},
        {{"addImageMask:"}, dkrRuleImageMask},
        {{"revealSourceMedia:"}, dkrRuleRevealSource},
        {{"group:"}, dkrRuleGroup},
        {{"ungroup:"}, dkrRuleUngroup},
        {{"bringToFront:", "sendToBack:", "bringForwards:", "sendBackwards:"}, dkrRuleReorder},
        {{"reconnectAllMedia:"}, dkrRuleReconnectAll},
        {{"reconnectSelectedMedia:"}, dkrRuleReconnectSelected},
        {{"removeUnusedMedia:"}, dkrRuleRemoveUnused},
        {{"removeOpticalFlowCache:"}, dkrRuleOpticalFlow},
        {{"openInViewer:", "revealInFinder:"}, dkrRuleFootageOnly},
        {{"openInQuickTime:"}, dkrRuleFootageOnly},
        {{"blendMode:"}, dkrRuleBlendMode},
        {{"lockGuides:"}, dkrRuleLockGuides},
        {{"unlockGuides:"}, dkrRuleUnlockGuides},
        {{"createMarker:"}, dkrRuleCreateMarker},
        {{"editMarker:"}, dkrRuleEditMarker},
        {{"deleteMarker:"}, dkrRuleDeleteMarker},
        {{"deleteAllMarkers:"}, dkrRuleDeleteAllMarkers},
        {{"previousMarker:"}, dkrRuleMarkerJump},
        {{"nextMarker:"}, dkrRuleMarkerJump},
        {{"previousKeyframe:", "nextKeyframe:"}, dkrRuleKeyframeJump},
        {{"addKeyframeToLastModified:"}, dkrRuleAddKeyframe},
        {{"renderSelectedRange:"}, dkrRuleRenderSelected},
        {{"convertToMask:"}, dkrRuleConvertToMask},
        {{"convertToBezier:"}, dkrRuleConvertToBezier},
        {{"exportAudio:", "exportTunevault:", "burnDVD:", "burnBluray:", "publishYouTube:", "publishFacebook:",
          "publishVimeo:", "sendEmail:", "exportMovie:", "exportImageSequence:", "exportSelectionMovie:",
          "exportHTTPLiveStreaming:", "exportMediaBrowser:", "openInEncodra:", "exportUsingEncodraSettings:",
          "exportCurrentFrame:"},
         dkrRuleShare},
    };
    return rows;
}

// --- General rules -------------------------------------------------------------------------------

bool dkrRuleNever(DkrRuleContext&) { return false; }
// For actions that need no state from the window; listing them here keeps the later fallbacks from
// being asked.
bool dkrRuleAlways(DkrRuleContext&) { return true; }
bool dkrRuleBake(DkrRuleContext& c) { return c.responder.canBake(); }

bool dkrRuleTab(DkrRuleContext& c)
{
    // The number is the tab's place within its own container, so 0 stands for the library in one
    // container and for the layers in the other.
    static const std::pair<const char*, std::size_t> tabs[] = {
        {"showLibraryTab:", 0}, {"showInspectorTab:", 1}, {"showLayersTab:", 0}, {"showMediaTab:", 1},
        {"showAudioTab:", 2}};
    for (const auto& [action, index] : tabs) {
        if (c.action != action)
            continue;
        const bool library = c.action == "showLibraryTab:" || c.action == "showInspectorTab:";
        // The two containers have different classes, and the casts give both branches the common
        // base type that the conditional expression needs.
        QVProTabWrapperModule* container =
            library ? static_cast<QVProTabWrapperModule*>(c.controller.mainLibraryInspectorContainerModule())
                    : static_cast<QVProTabWrapperModule*>(c.controller.mainLayerAudioContainerModule());
        if (container)
            dkrSetState(c.item, container->isSubmoduleVisibleAtIndex(index) ? 1 : 0);
    }
    // The tab decides only the mark. The command stays enabled when the container is missing, and
    // the mark is then left as it was.
    return true;
}

// Null when the window has no canvas or the canvas has no active viewer state, so callers must
// test the result.
QVViewerState* dkrActiveViewerState(DkrRuleContext& c)
{
    QVCanvasModule* canvas = c.controller.mainCanvasModule();
    return canvas ? canvas->activeViewerState() : nullptr;
}

// Without a viewer state the item stays enabled and keeps its mark.
bool dkrRuleSnapping(DkrRuleContext& c)
{
    if (QVViewerState* state = dkrActiveViewerState(c))
        dkrSetState(c.item, state->isSnapping() ? 1 : 0);
    return true;
}

bool dkrRuleTransformPoints(DkrRuleContext& c)
{
    QVCanvasModule* canvas = c.controller.mainCanvasModule();
    return canvas && canvas->validateMenuItem(c.action, c.item);
}

// Camera types 1 to 10 disable the command; type 0 and types from 11 up allow it and put the
// camera's name in the title.
bool dkrRuleSelectCurrentCamera(DkrRuleContext& c)
{
    QVViewerState* state = dkrActiveViewerState(c);
    // A missing state is given type 1, one of the refused types. That is what lets the title code
    // below use the state without a null test; a default of 0 would lead it to a null pointer.
    const QVViewCameraType type = state ? state->getCameraType() : 1;
    if (type != 0 && type < 11)
        return false;
    if (c.item)
        c.item->setTitle(QVLocalizedString("Select Current Camera Name").toUTF8() + state->getCameraName().toUTF8());
    return true;
}

// A hidden list disables its column items without being asked, since the tests stop at the first
// failure.
bool dkrRuleFootageColumns(DkrRuleContext& c)
{
    QVFootageListModule* list = c.responder.footageListModule();
    return list && list->isVisible() && list->validateUserInterfaceItem(c.action, c.item);
}

bool dkrRuleLayerColumns(DkrRuleContext& c)
{
    QVLayerListModule* list = c.responder.layerListModule();
    return list && list->isVisible() && list->validateUserInterfaceItem(c.action, c.item);
}

bool dkrRuleTimeline(DkrRuleContext& c)
{
    // The timing area's own commands: only while it shows, and as it says.
    QVMainTimingModule* timing = c.controller.mainTimingModule();
    // A missing timing module disables the command, and the action name is passed on because four
    // commands share this rule.
    return timing && timing->validateCommand(c.action);
}

bool dkrRuleShapeTool(DkrRuleContext& c)
{
    QVCanvasModule* canvas = c.controller.mainCanvasModule();
    return canvas && canvas->canUseShapeTool();
}

// Without a scene the command is open; with one, the scene must be a 360 project. The mark needs
// both that and the preference, so a disabled item is not shown as on while the preference is set.
bool dkrRuleHeadset(DkrRuleContext& c)
{
    const bool enabled = !c.scene || c.scene->getSettings().is360Project();
    dkrSetState(c.item, enabled && QVPreferenceManager::Instance()->getOutputToHMD() ? 1 : 0);
    return enabled;
}

// Enabled unless the scene refuses a new group; without a project there is
// no scene to refuse it (the command then does nothing).
bool dkrRuleCreateLayer(DkrRuleContext& c) { return !c.scene || c.scene->canAddGroup(); }

// These rows are consulted when no document rule has answered. A row that says no is different
// from having no row: "rippleDelete:" is disabled at once, while an unlisted action is still
// offered to the fallbacks.
const std::vector<DkrRuleRow>& dkrGeneralRules()
{
    static const std::vector<DkrRuleRow> rows = {
        {{"rippleDelete:"}, dkrRuleNever},
        {{"bakeObject:"}, dkrRuleBake},
        {{"showLibraryTab:", "showInspectorTab:"}, dkrRuleTab},
        {{"showLayersTab:", "showMediaTab:", "showAudioTab:"}, dkrRuleTab},
        {{"showCurveEditorTab:", "showPropertiesTab:", "showBehaviorsTab:", "showEffectsTab:", "showObjectTab:",
          "showLibraryFavoritesMenuCategory:"},
         dkrRuleAlways},
        {{"toggleSnapping:"}, dkrRuleSnapping},
        {{"transformPoints:"}, dkrRuleTransformPoints},
        {{"selectCurrentCamera:"}, dkrRuleSelectCurrentCamera},
        {{"toggleLayerPreviewVisibility:", "toggleOpacityVisibility:", "toggleBlendVisibility:"}, dkrRuleLayerColumns},
        {{"toggleMediaPreviewVisibility:", "toggleTypeVisibility:", "toggleDurationVisibility:",
          "toggleInUseVisibility:", "toggleFrameSizeVisibility:", "toggleEncodraVisibility:",
          "toggleDepthVisibility:", "toggleFrameRateVisibility:", "toggleDataRateVisibility:",
          "toggleAudioRateVisibility:", "toggleAudioFormatVisibility:", "toggleFileSizeVisibility:",
          "toggleFileCreatedVisibility:", "toggleFileModifiedVisibility:"},
         dkrRuleFootageColumns},
        {{"zoomTimelineIn:", "zoomTimelineOut:", "resetDisplayRangeToPlayRange:", "resetDisplayRangeToProjectDuration:"},
         dkrRuleTimeline},
        {{"activateRectTool:", "activateCircleTool:", "activateLineTool:", "activateShapeTool:",
          "activateBezierShapeTool:", "activateBSplineShapeTool:", "activatePaintStrokeTool:", "activateTextTool:",
          "activateTextTool2D:", "activateTextTool3D:", "activateMaskTool:", "activateMaskRectTool:",
          "activateMaskCircleTool:", "activateMaskFreeHandTool:", "activateMaskBezierTool:",
          "activateMaskBSplineTool:"},
         dkrRuleShapeTool},
        {{"toggleHMDRendering:"}, dkrRuleHeadset},
        {{"createLayer:"}, dkrRuleCreateLayer},
    };
    return rows;
}

// Compares whole names row by row and returns the first match. Null means that no rule exists,
// which the caller must keep apart from a rule that answers false.
DkrRule dkrFind(const std::vector<DkrRuleRow>& rows, const std::string& action)
{
    for (const DkrRuleRow& row : rows)
        for (const std::string& name : row.actions)
            if (name == action)
                return row.rule;
    return nullptr;
}

} // namespace

// Looks only at the names, so an action with a document rule is reported even when the window has
// no scene and that rule would not run.
bool QVDocumentKeyResponder::hasValidationRule(const std::string& action)
{
    return dkrFind(dkrDocumentRules(), action) || dkrFind(dkrGeneralRules(), action);
}

bool QVDocumentKeyResponder::validateUserInterfaceItem(const std::string& action, ui::MenuItem* item)
{
    // Any link from window to document to scene may be missing, and each step passes the null on.
    QVObjCDocument* window = _controller.document();
    QVDocument* document = window ? window->getDocument() : nullptr;
    QVScene* s = document ? document->getScene() : nullptr;
    DkrRuleContext context{*this, _controller, document, s, item, action};
    // The test is on the scene, because the document rules dereference it. Without one, an action
    // named only there passes to the later steps instead of being refused here.
    if (s)
        if (DkrRule rule = dkrFind(dkrDocumentRules(), action))
            return rule(context);
    // A matching rule's answer is final, even when it is false, so it overrides the check
    // registered with the command. "zoomTimelineIn:", for example, is decided by the timeline
    // rule.
    if (DkrRule rule = dkrFind(dkrGeneralRules(), action))
        return rule(context);
    // No rule: a plug-in target that validates the action decides, then the
    // command's own check, then the canvas module.
    for (QVPlugin* target : _targets)
        if (target && target->respondsToAction(action) && target->respondsToValidateAction())
            return target->validateAction(action);
    // The base class is named explicitly because this class's own validate calls back into this
    // method; calling that one here would recurse without end.
    if (ui::Responder::respondsToCommand(action))
        return ui::Responder::validate(action, item);
    QVCanvasModule* module = canvas();
    // The last resort needs a document as well as a canvas, so in a window without a project an
    // unknown action is disabled.
    return document && module && module->validateMenuItem(action, item);
}

// Sends the responder's validation entry point through the same rules, so both ways of asking
// about an action give the same answer.
bool QVDocumentKeyResponder::validate(const std::string& name, ui::MenuItem* item)
{
    return validateUserInterfaceItem(name, item);
}
