/*
 * Answers what a layers-list row needs to know about one scene object and carries out the row's
 * edits on it. The object is held by identifier, not by pointer: a query goes from the document to
 * its scene and looks the identifier up again, so an object that has been removed gives null,
 * false or another neutral answer. Name, fold, state, opacity and blend edits run inside a capture
 * of modified channels that makes them undoable, while selection flags and the frozen, masks,
 * behaviours and effects switches are written without one. Child identifiers are cached per
 * rebuild generation of the list. A wrapper made from a document alone has no list, and so no
 * children, thumbnail or menu target.
 */
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVLayerChildIterator.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <cctype>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>
#include <ui/Menu.h>

// Tested against the factory in hasOpacity, which refuses opacity to this kind by class identifier
// where the other kinds are told apart by dynamic_cast.
const KWUUID QVLayerNodeWrapper::kNoOpacityClassID{0x8b8df2b5u, 0xb33d11d7u, 0xab890003u, 0x9366fb58u};

// A null root gives identifier 0 and an expanded row. The renderer exists only when there is a
// list, because it draws with the list's settings.
QVLayerNodeWrapper::QVLayerNodeWrapper(QVChannelObjectRootBase* root, QVLayerListModule* list)
    : _id(root ? root->getID() : 0), _list(list),
      _nodeRenderer(list ? KWPtr<QVListNodeRenderer>(new QVListNodeRenderer(list)) : nullptr),
      _isCollapsed(root && root->testFoldFlag(kQVFoldFlagCollapsed))
{
}

// Without a list no renderer is made, so nodeImage answers null and walkChildren finds nothing;
// the queries about the object itself work as usual.
QVLayerNodeWrapper::QVLayerNodeWrapper(QVChannelObjectRootBase* root, QVDocument* document)
    : _id(root ? root->getID() : 0), _document(document),
      _isCollapsed(root && root->testFoldFlag(kQVFoldFlagCollapsed))
{
}

QVLayerNodeWrapper::~QVLayerNodeWrapper()
{
    // A render still under way keeps the renderer alive; it must not call
    // back into a list that may be gone by then.
    if (_nodeRenderer)
        _nodeRenderer->forgetList();
}

// --- The object

QVDocument* QVLayerNodeWrapper::document() const { return _list ? _list->currentQVDocument() : _document; }

QVScene* QVLayerNodeWrapper::scene() const
{
    QVDocument* d = document();
    return d ? d->getScene() : nullptr;
}

// Looked up afresh on each call, so a caller should use the pointer at once and not keep it across
// edits. A non-null result also proves that scene() is non-null, which the edits below rely on.
QVObjectManipulator* QVLayerNodeWrapper::objectManipulator() const
{
    QVScene* s = scene();
    return s ? s->getObject(_id) : nullptr;
}

QVSceneNode* QVLayerNodeWrapper::sceneNode() const
{
    QVScene* s = scene();
    return s ? s->getNode(_id) : nullptr;
}

QVChannelObjectRootBase* QVLayerNodeWrapper::channelRoot() const
{
    QVObjectManipulator* o = objectManipulator();
    return o ? o->getRootChannel() : nullptr;
}

// Null both when the object is gone and when it is something other than a group; callers treat the
// two alike.
QVGroup* QVLayerNodeWrapper::getGroup() const { return dynamic_cast<QVGroup*>(objectManipulator()); }

// --- Name and pictures

KWString QVLayerNodeWrapper::nodeName() const
{
    QVObjectManipulator* o = objectManipulator();
    return o ? o->getName() : KWString();
}

// Needs at least one byte that is not white space: "" and "  " are refused, " a" is accepted. The
// cast matters because isspace is undefined for negative char values, which bytes of non-ASCII
// UTF-8 can be.
bool QVLayerNodeWrapper::isAcceptableName(const KWString& name)
{
    for (char c : name.toUTF8())
        if (!std::isspace(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// False means the object is gone or the name is blank. An unchanged name counts as success but
// returns before the capture, so it leaves no undo step.
bool QVLayerNodeWrapper::setNodeName(const KWString& name)
{
    QVObjectManipulator* o = objectManipulator();
    if (!o || !isAcceptableName(name))
        return false;
    if (o->getName() == name)
        return true;
    QVScene* s = scene();
    const KWString undoName = QVLocalizedString("Undo Rename");
    s->startCaptureModifiedChannels(undoName);
    // Recorded before setName runs, so that the undo holds the old name.
    if (QVChannelObjectRootBase* root = o->getRootChannel())
        root->addToUndo(root, undoName);
    o->setName(name, false);
    s->endCaptureModifiedChannels();
    return true;
}

// An object that is gone is compared as an empty name.
bool QVLayerNodeWrapper::matchesSearch(const KWString& search) const
{
    return QVLayerChildIterator::nameContains(nodeName(), search);
}

namespace {

/// The object whose icon a row shows: a clone of an image node shows its
/// source's.
QVObjectManipulator* iconObject(QVObjectManipulator* o)
{
    // A clone whose source is missing or is no image node keeps its own icon. Only one step is
    // followed. A null object passes through as null, since dynamic_cast accepts it, and the
    // callers check afterwards.
    if (auto* clone = dynamic_cast<QVCloneGenerator*>(o))
        if (QVSceneNode* source = clone->getSourceNode(); source && dynamic_cast<QVImageNode*>(source))
            return source;
    return o;
}

} // namespace

ui::Image QVLayerNodeWrapper::nodeIcon() const
{
    QVObjectManipulator* o = iconObject(objectManipulator());
    if (!o || !o->getFactory())
        return ui::Image();
    // The object's answer is its factory's unless its kind draws its own
    // (groups by dimension, shapes by kind). The picture comes from the
    // bundle the factory names (a plug-in's own resources), the core
    // framework's resources standing in for a bundle that is not known or
    // lacks it. A factory that names no icon (the behaviours of the
    // bundle's rows without one) leaves the row to its kind's.
    std::string name = o->getIconNameBW().toUTF8();
    // The fallback can be empty too, for an object that is neither a behaviour nor an effect; the
    // row then gets an empty image.
    if (name.empty())
        name = defaultIconName(o);
    const char* bundle = o->getFactory()->getBundleID();
    return name.empty() ? ui::Image() : KWImageForResource(name, bundle ? bundle : "");
}

std::string QVLayerNodeWrapper::defaultIconName(QVObjectManipulator* o)
{
    // The narrower kind is tested first; an object that is also a QVBehavior would otherwise be
    // given the general behaviour icon.
    if (dynamic_cast<QVChannelBehavior*>(o))
        return "M_LayersList_ObjectIconGrey-ParameterBehavior";
    if (dynamic_cast<QVBehavior*>(o))
        return "M_LayersList_ObjectIconGrey-Behavior";
    if (dynamic_cast<QVEffect*>(o))
        return "M_LayersList_ObjectIconGrey-Filter";
    return {};
}

// 0 stands for no icon: the object is gone or has no factory. Clones of image nodes answer with
// their source's identifier, in step with nodeIcon.
std::uint32_t QVLayerNodeWrapper::nodeIconID() const
{
    QVObjectManipulator* o = iconObject(objectManipulator());
    return o && o->getFactory() ? o->getIconID() : 0;
}

// Renders the node at the scene's current time in the list's colour space, then lets the thumbnail
// turn that picture into one of the list's image size. Both the list and the renderer are needed,
// so a wrapper made from a document answers null.
std::shared_ptr<const ui::Image> QVLayerNodeWrapper::nodeImage() const
{
    QVSceneNode* node = sceneNode();
    QVScene* s = scene();
    if (!node || !s || !_list || !_nodeRenderer)
        return nullptr;
    const CMTime now = s->getCurrentTime();
    const QVEncodedImage* picture = _nodeRenderer->imageFor(node, &now, s, _list->viewColorSpace());
    return _thumbnail.image(*_nodeRenderer, picture, _list->imageSize());
}

// Says whether the row's kind has a picture at all; nodeImage may still answer null for such a
// row, for example without a list.
bool QVLayerNodeWrapper::hasImage() const { return sceneNode() != nullptr; }

// --- Children

void QVLayerNodeWrapper::walkChildren() const
{
    // The cache holds for one generation: after a walk at generation 7, calls return at once until
    // the list reports another number. Changed filters or search text are therefore seen only with
    // a new generation. Generation 0, also used when there is no list, is not cached and walks
    // again on each call.
    const std::uint64_t generation = _list ? _list->rebuildGeneration() : 0;
    if (_childrenGeneration == generation && generation != 0)
        return;
    // Stored before the node is looked up, so that an empty result is also kept for the
    // generation.
    _childrenGeneration = generation;
    _children.clear();
    QVSceneNode* node = sceneNode();
    if (!node || !_list)
        return;
    // Identifiers are kept instead of node pointers, so the cache holds nothing that dangles if a
    // child is deleted before the next walk.
    for (QVLayerChildIterator it(node, _list->showMasks(), _list->showBehaviors(), _list->showEffects(),
                                 _list->searchString());
         !it.atEnd(); ++it)
        _children.push_back((*it)->getObjectID());
}

long QVLayerNodeWrapper::numberOfChildren() const
{
    walkChildren();
    return static_cast<long>(_children.size());
}

// 0 means no such child. An index taken from numberOfChildren stays valid only within the same
// generation, since either call may walk again.
std::uint32_t QVLayerNodeWrapper::childIDAtIndex(long index) const
{
    walkChildren();
    return index >= 0 && index < static_cast<long>(_children.size()) ? _children[index] : 0;
}

// --- States

bool QVLayerNodeWrapper::isCollapsed() const
{
    // The object's flag as it stands (an undo may have changed it since the
    // row last looked); the mirror once the object is gone.
    if (QVChannelObjectRootBase* root = channelRoot())
        _isCollapsed = root->testFoldFlag(kQVFoldFlagCollapsed);
    return _isCollapsed;
}

// Writes the flag and makes an undo step only when the state really changes: collapsing a
// collapsed layer records nothing.
void QVLayerNodeWrapper::collapse(bool collapsed)
{
    QVChannelObjectRootBase* root = channelRoot();
    QVScene* s = scene();
    if (root && s && root->testFoldFlag(kQVFoldFlagCollapsed) != collapsed) {
        // The folded state is saved with the object: one undo step, so that
        // undoing the edits around it gives back the project as it was.
        const KWString name = QVLocalizedString(collapsed ? "Undo Collapse Layer" : "Undo Expand Layer");
        s->startCaptureModifiedChannels(name);
        root->addToUndo(root, name);
        if (collapsed)
            root->setFoldFlag(kQVFoldFlagCollapsed);
        else
            root->resetFoldFlag(kQVFoldFlagCollapsed);
        s->endCaptureModifiedChannels();
    }
    // Set even when the object was not found, so isCollapsed then reports the state last asked
    // for.
    _isCollapsed = collapsed;
}

bool QVLayerNodeWrapper::isSelected() const
{
    QVChannelObjectRootBase* root = channelRoot();
    return root && root->testFlag(kQVChannelFlagSelected);
}

// The selection lives on the object's root channel, so wrappers of the same object agree on it. No
// capture is opened, so selecting makes no undo step here.
void QVLayerNodeWrapper::select(bool selected)
{
    if (QVChannelObjectRootBase* root = channelRoot())
        root->setFlag(kQVChannelFlagSelected, selected);
}

bool QVLayerNodeWrapper::isLastSelected() const
{
    QVChannelObjectRootBase* root = channelRoot();
    return root && root->testFlag(kQVChannelFlagLastSelected);
}

// Changes this object's flag alone; the flag of a previously last-selected object is not cleared
// here.
void QVLayerNodeWrapper::setIsLastSelected(bool last)
{
    if (QVChannelObjectRootBase* root = channelRoot())
        root->setFlag(kQVChannelFlagLastSelected, last);
}

bool QVLayerNodeWrapper::isInTime() const
{
    QVScene* s = scene();
    QVChannelObjectRootBase* root = channelRoot();
    if (!s || !root)
        return false;
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime now = s->getCurrentTime();
    // The extent's end is exclusive, so one frame is taken off to get the start of the last frame.
    // With start 2 s, duration 3 s and 30 frames a second, last is 5 s less 1/30 s: a current time
    // of 5 s is outside. A duration shorter than one frame puts last before start, and the answer
    // is false at any time.
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), s->getFrameDuration());
    return CMTimeCompare(extent.start, now) <= 0 && CMTimeCompare(now, last) <= 0;
}

bool QVLayerNodeWrapper::isActive() const
{
    QVObjectManipulator* o = objectManipulator();
    if (!o)
        return false;
    // Rigs, their widgets and the project node are not asked about time: they count as active as
    // long as they exist.
    if (dynamic_cast<QVRig*>(o) || dynamic_cast<QVRigWidget*>(o) || dynamic_cast<QVProjectNode*>(o))
        return true;
    QVScene* s = scene();
    return s && o->isActiveAtTime(s->getCurrentTime(), true, false, true);
}

bool QVLayerNodeWrapper::isEnabled() const
{
    QVObjectManipulator* o = objectManipulator();
    return o && o->isEnabled(false, false);
}

bool QVLayerNodeWrapper::isAnyAncestorDisabled() const
{
    QVChannelObjectRootBase* root = channelRoot();
    return root && root->isAnyAncestorDisabled();
}

namespace {

/// Whether anything beneath the node (masks and child nodes at every level,
/// depth first) is disabled.
bool anyDisabledBeneath(QVSceneNode* node)
{
    // The node's own state is not tested, only what lies beneath it, and the search ends at the
    // first disabled object. Enabled masks and children are searched in turn, so a disabled mask
    // deep down is found.
    if (node->hasMasks())
        for (auto it = node->masks_begin(); it != node->masks_end(); ++it)
            if (!(*it)->isEnabled(false, false) || anyDisabledBeneath(*it))
                return true;
    if (node->hasDescendants())
        for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
            if (!(*it)->isEnabled(false, false) || anyDisabledBeneath(*it))
                return true;
    return false;
}

} // namespace

// 1 is enabled, 0 disabled or gone, -1 mixed. An enabled group with one disabled child gives -1;
// an enabled node without child nodes gives 1 even if one of its masks is disabled.
int QVLayerNodeWrapper::getEnableState() const
{
    QVObjectManipulator* o = objectManipulator();
    if (!o)
        return 0;
    if (QVSceneNode* node = sceneNode(); node && node->isEnabled(false, false)) {
        // A node without child nodes is checked or not by itself; under one
        // with children, any disabled mask or node makes it mixed.
        if (!node->hasDescendants())
            return 1;
        return anyDisabledBeneath(node) ? -1 : 1;
    }
    // Reached by disabled nodes and by objects that are no scene nodes, such as those sceneNode()
    // cannot find; neither can be mixed.
    return o->isEnabled(false, true) ? 1 : 0;
}

// True for a top-level group that is not itself a 360 group although the project is one.
bool QVLayerNodeWrapper::isRootGroupIn360Project() const
{
    QVGroup* g = getGroup();
    QVScene* s = scene();
    return g && s && !g->getParent() && !g->is360Group() && s->getSettings().is360Project();
}

bool QVLayerNodeWrapper::is360Group() const
{
    QVGroup* g = getGroup();
    return g && g->is360Group();
}

bool QVLayerNodeWrapper::isFrozen() const
{
    QVSceneNode* n = sceneNode();
    return n && n->isFrozen();
}

// Asks the direct parent alone; a top-level node has none and answers false.
bool QVLayerNodeWrapper::isAnyAncestorFrozen() const
{
    QVSceneNode* n = sceneNode();
    return n && n->getParent() && n->getParent()->isFrozen();
}

// The bit means "off", so a clear bit answers true: flags of 0x10 give false, 0 gives true.
// useMasks, useEffects and useBehaviors read their bits the same way round, and a node that is
// gone answers false.
bool QVLayerNodeWrapper::useFrozen() const
{
    QVSceneNode* n = sceneNode();
    return n && !n->testNodeFlag(0x10);
}

bool QVLayerNodeWrapper::isLocked() const
{
    QVObjectManipulator* o = objectManipulator();
    return o && o->isLocked(true);
}

bool QVLayerNodeWrapper::isAnyAncestorLocked() const
{
    QVChannelObjectRootBase* root = channelRoot();
    return root && root->isAnyAncestorLocked();
}

bool QVLayerNodeWrapper::isLinked() const
{
    QVSceneNode* n = sceneNode();
    return n && n->isLinked();
}

bool QVLayerNodeWrapper::isLinkable() const
{
    QVSceneNode* n = sceneNode();
    return n && n->isLinkable();
}

bool QVLayerNodeWrapper::getSoloState() const
{
    QVChannelObjectRootBase* root = channelRoot();
    if (!root)
        return false;
    // Roots with this flag are soloed by themselves or through an ancestor. The others, masks
    // among them, take the solo state of the node they belong to, and false without one.
    if (root->testFlag(kQVChannelFlagNonMaskRoot))
        return root->isSolo() || root->isAnyAncestorSolo();
    QVObjectManipulator* o = objectManipulator();
    QVSceneNode* owner = o ? o->getSceneNode() : nullptr;
    if (owner && owner->getObjectID() == _id) // a mask: the node it masks
        owner = owner->getParent();
    return owner && owner->getSolo();
}

// Any group has the flag, flat or 3D; is3DEnabled tells which, by the dimension type that enable3D
// writes.
bool QVLayerNodeWrapper::has3DFlag() const { return getGroup() != nullptr; }

bool QVLayerNodeWrapper::is3DEnabled() const
{
    QVGroup* g = getGroup();
    return g && g->getDimensionType() == 1;
}

bool QVLayerNodeWrapper::hasMasks() const
{
    QVSceneNode* n = sceneNode();
    return n && n->hasMasks();
}

bool QVLayerNodeWrapper::useMasks() const
{
    QVSceneNode* n = sceneNode();
    return n && !n->testNodeFlag(kQVSceneNodeMasksOff);
}

bool QVLayerNodeWrapper::hasEffects() const
{
    QVSceneNode* n = sceneNode();
    return n && !n->getEffects().empty();
}

bool QVLayerNodeWrapper::useEffects() const
{
    QVSceneNode* n = sceneNode();
    return n && !n->testNodeFlag(kQVSceneNodeEffectsOff);
}

// Counts visible behaviours, so a node whose behaviours are all hidden answers false, and
// getBehaviorsMenu then gives null.
bool QVLayerNodeWrapper::hasBehaviors() const
{
    QVSceneNode* n = sceneNode();
    return n && n->getNumVisibleBehaviors() > 0;
}

bool QVLayerNodeWrapper::useBehaviors() const
{
    QVSceneNode* n = sceneNode();
    return n && !n->testNodeFlag(kQVSceneNodeBehaviorsOff);
}

bool QVLayerNodeWrapper::hasOpacity() const
{
    QVObjectManipulator* o = objectManipulator();
    // An unknown object is reported as having opacity, yet opacity() gives 0 and setOpacity does
    // nothing for one that is gone. The check also protects the factory call further down.
    if (!o || !o->getFactory())
        return true;
    if (dynamic_cast<QVEffect*>(o) || dynamic_cast<QVBehavior*>(o))
        return false;
    if (o->getFactory()->isKindOfClass(kNoOpacityClassID))
        return false;
    if (dynamic_cast<QVCamera*>(o) || dynamic_cast<QVLight*>(o) || dynamic_cast<QVRig*>(o) ||
        dynamic_cast<QVRigWidget*>(o) || dynamic_cast<QVProjectNode*>(o))
        return false;
    return true;
}

double QVLayerNodeWrapper::opacity() const
{
    auto* e = dynamic_cast<QVElement*>(objectManipulator());
    QVScene* s = scene();
    return e && s ? e->getOpacity(s->getCurrentTime()) : 0.0;
}

namespace {

// A shape counts only while its isMask says so, whereas a QVRotoMask counts without being asked.
// Null gives false.
bool layerNodeIsShapeMask(QVObjectManipulator* o)
{
    if (dynamic_cast<QVRotoMask*>(o))
        return true;
    auto* shape = dynamic_cast<QVRotoshape*>(o);
    return shape && shape->isMask();
}

} // namespace

QVChannelEnum* QVLayerNodeWrapper::blendModeChannel() const
{
    QVObjectManipulator* o = objectManipulator();
    if (auto* mask = dynamic_cast<QVImageMask*>(o))
        return &mask->getBlendModeChannel();
    // The cast is unchecked and relies on layerNodeIsShapeMask accepting nothing but rotoshapes; a
    // kind added there must derive from QVRotoshape. Both mask tests come before the element test
    // so that a mask gets its mask channel even if it is an element as well.
    if (layerNodeIsShapeMask(o))
        return static_cast<QVRotoshape*>(o)->getShape().getMaskBlendModeChannel();
    if (auto* e = dynamic_cast<QVElement*>(o))
        return &e->getBlendModeChannel();
    return nullptr;
}

// Tests the kinds in the same order as blendModeChannel, so that the mode read belongs to the
// channel that setBlendMode writes. 0 also stands for an object without a blend mode.
int QVLayerNodeWrapper::blendMode() const
{
    QVObjectManipulator* o = objectManipulator();
    QVScene* s = scene();
    if (!o || !s)
        return 0;
    if (auto* mask = dynamic_cast<QVImageMask*>(o))
        return mask->getMaskBlendMode();
    if (layerNodeIsShapeMask(o)) {
        // A shape mask's mode is not animated: the value at time zero.
        const QVChannelEnum* channel = blendModeChannel();
        return channel ? channel->getValueAsInt(kCMTimeZero) : 0;
    }
    if (auto* e = dynamic_cast<QVElement*>(o)) {
        const CMTime now = s->getCurrentTime();
        // With tags the index of the mode is returned, not its stored value; setBlendMode does the
        // opposite conversion.
        return e->getBlendModeChannel().hasTags() ? e->getBlendModeIndex(now) : e->getBlendMode(now);
    }
    return 0;
}

namespace {

/// Whether a viewer shows the node alone: its isolated node (one still
/// animating into isolation counts), or the node its state's camera type
/// names (8, and 11 and above, are the identifiers of scene nodes looked
/// through), which holds before the viewer has made that camera.
bool isolatesNode(QVGLViewer& viewer, const QVSceneNode& node, std::uint32_t nodeID)
{
    if (viewer.getIsolatedIncludeAnimating() == &node)
        return true;
    const QVViewerState* state = viewer.getViewerState();
    if (!state)
        return false;
    const QVViewCameraType type = state->getCameraType();
    // Other camera types are not identifiers and must not be compared: type 3 does not match a
    // node whose identifier is 3, while type 12 matches node 12.
    return (type == 8 || type >= 11) && type == nodeID;
}

} // namespace

bool QVLayerNodeWrapper::isInActiveView() const
{
    QVCanvasModule* canvas = _list ? _list->canvasModule() : nullptr;
    QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
    QVSceneNode* node = sceneNode();
    if (!viewer || !node)
        return false;
    return isolatesNode(*viewer, *node, _id);
}

bool QVLayerNodeWrapper::isInAnyView() const
{
    QVCanvasModule* canvas = _list ? _list->canvasModule() : nullptr;
    QVSceneNode* node = sceneNode();
    if (!canvas || !node || !canvas->canvasView())
        return false;
    // Looks at every viewer of the canvas, not just the active one; subviews that are no viewers
    // are skipped.
    for (const auto& sub : canvas->canvasView()->subviews())
        if (auto* viewer = dynamic_cast<QVGLViewer*>(sub.get()); viewer && isolatesNode(*viewer, *node, _id))
            return true;
    return false;
}

// --- Edits

namespace {

/// Runs change inside one capture of the scene's modified channels under
/// the localised undo name; the object's root channel (its states and
/// flags, which change without passing through the channels' values) is
/// recorded first as it stands.
template <class Change>
void captured(QVScene* scene, const char* undoKey, QVObjectManipulator* object, Change change)
{
    // The scene must not be null; callers make sure by finding an object or channel through it
    // first. The object may be null when the change is a plain channel value, which the capture
    // records without help. The order is fixed: open the capture, record the old state, change,
    // close.
    const KWString name = QVLocalizedString(undoKey);
    scene->startCaptureModifiedChannels(name);
    if (QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr)
        root->addToUndo(root, name);
    change();
    scene->endCaptureModifiedChannels();
}

} // namespace

void QVLayerNodeWrapper::enable(bool on)
{
    QVObjectManipulator* o = objectManipulator();
    if (!o)
        return;
    captured(scene(), "Undo Enable State Change", o, [&] {
        if (on)
            o->enable(false);
        else
            o->disable(false);
    });
}

void QVLayerNodeWrapper::lock(bool on)
{
    QVObjectManipulator* o = objectManipulator();
    // A frozen node can be neither locked nor unlocked; the request is dropped without an undo
    // step.
    if (!o || isFrozen())
        return;
    captured(scene(), "Undo Lock State Change", o, [&] {
        if (on)
            o->lock();
        else
            o->unlock();
    });
}

void QVLayerNodeWrapper::link(bool on)
{
    QVSceneNode* n = sceneNode();
    if (!n)
        return;
    captured(scene(), "Undo Link State Change", n, [&] {
        if (on)
            n->link();
        else
            n->unlink();
    });
}

void QVLayerNodeWrapper::solo(bool on)
{
    QVChannelObjectRootBase* root = channelRoot();
    if (!root)
        return;
    QVScene* s = scene();
    captured(s, "Undo Solo State Change", objectManipulator(), [&] {
        root->solo(on);
        // Runs after root->solo, so that the scene's flag reflects the new state, and inside the
        // same capture.
        s->updateSoloFlag();
    });
}

void QVLayerNodeWrapper::enable3D(bool on)
{
    QVGroup* g = getGroup();
    if (!g)
        return;
    captured(scene(), "Undo 3D Group State Change", g, [&] { g->setDimensionType(on ? 1 : 0, true); });
}

namespace {

// Sets or clears one bit and leaves the others: flags 0x12 with bit 0x10 cleared become 0x02. The
// node is marked dirty after the write. Null is accepted, so callers can pass sceneNode() straight
// in.
void setNodeFlagBit(QVSceneNode* n, std::uint32_t bit, bool set)
{
    if (!n)
        return;
    n->setFlags(set ? (n->getFlags() | bit) : (n->getFlags() & ~bit));
    n->dirty();
}

} // namespace

// These four pass !on because the bits mean "off": switching on clears the bit, as the matching
// use... queries expect.
void QVLayerNodeWrapper::enableFrozen(bool on) { setNodeFlagBit(sceneNode(), 0x10, !on); }
void QVLayerNodeWrapper::enableMasks(bool on) { setNodeFlagBit(sceneNode(), kQVSceneNodeMasksOff, !on); }
void QVLayerNodeWrapper::enableBehaviors(bool on) { setNodeFlagBit(sceneNode(), kQVSceneNodeBehaviorsOff, !on); }
void QVLayerNodeWrapper::enableEffects(bool on) { setNodeFlagBit(sceneNode(), kQVSceneNodeEffectsOff, !on); }

void QVLayerNodeWrapper::setOpacity(double opacity)
{
    auto* e = dynamic_cast<QVElement*>(objectManipulator());
    QVScene* s = scene();
    // hasOpacity is asked as well as the element cast, because an element may be of a kind that is
    // refused opacity. The value is written at the current time as given, without clamping here.
    if (!e || !s || !hasOpacity())
        return;
    captured(s, "Undo Opacity Change", nullptr, [&] { e->getOpacityChannel().setValue(s->getCurrentTime(), opacity, true); });
}

void QVLayerNodeWrapper::setBlendMode(int mode)
{
    QVScene* s = scene();
    QVChannelEnum* channel = blendModeChannel();
    if (!s || !channel)
        return;
    // The mode is a position among the channel's tags and is turned into the tag to store: with
    // tags 10, 20, 30, mode 1 stores 20. A negative mode, or a channel without tags, stores the
    // number unchanged.
    const int value = channel->hasTags() && mode >= 0 ? channel->getTag(static_cast<std::uint32_t>(mode)) : mode;
    captured(s, "Undo Blend Mode Change", nullptr, [&] { channel->setValue(s->getCurrentTime(), value, true); });
}

// --- Menus

namespace {

template <class List>
std::shared_ptr<ui::Menu> itemMenu(const List& objects, const char* command, ui::Responder* target)
{
    auto menu = std::make_shared<ui::Menu>("");
    for (auto* object : objects) {
        // Null entries and hidden objects get no item, so the menu may end up empty, but it is not
        // null.
        if (!object || object->getRootChannel()->testFlag(kQVChannelFlagHidden))
            continue;
        ui::MenuItem& item = menu->addItem(object->getRootChannel()->getName().toUTF8(), command);
        // Cast to the common base so that whoever reads the item gets the same pointer type,
        // whichever list it was built from.
        item.setRepresentedObject(static_cast<QVObjectManipulator*>(object));
        // The list finds the object again by identifier when the item is
        // chosen.
        item.setTag(static_cast<long>(object->getObjectID()));
        item.setTarget(target);
    }
    return menu;
}

} // namespace

// The outline view receives the chosen item's command; without a list the items have no target.
ui::Responder* QVLayerNodeWrapper::menuTarget() const { return _list ? _list->outlineView() : nullptr; }

std::shared_ptr<ui::Menu> QVLayerNodeWrapper::getMasksMenu() const
{
    QVSceneNode* n = sceneNode();
    if (!n || !n->hasMasks())
        return nullptr;
    // The masks come as a pair of iterators, so they are copied into a vector that itemMenu can
    // loop over.
    std::vector<QVSceneNode*> masks(n->masks_begin(), n->masks_end());
    return itemMenu(masks, "inspectMask:", menuTarget());
}

std::shared_ptr<ui::Menu> QVLayerNodeWrapper::getBehaviorsMenu() const
{
    QVSceneNode* n = sceneNode();
    if (!n || !hasBehaviors())
        return nullptr;
    return itemMenu(n->getBehaviors(), "inspectBehavior:", menuTarget());
}

std::shared_ptr<ui::Menu> QVLayerNodeWrapper::getEffectsMenu() const
{
    QVSceneNode* n = sceneNode();
    if (!n || n->getEffects().empty())
        return nullptr;
    return itemMenu(n->getEffects(), "inspectEffect:", menuTarget());
}
