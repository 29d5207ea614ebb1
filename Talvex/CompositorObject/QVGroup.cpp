/*
 * Keeps a group's members in two parallel orders, the list _descendants and the children of the
 * root channel, and updates both as nodes come and go. The add methods look up the anchor, change
 * list and channel tree inside joinNode, then record scene dependencies, the time range and the
 * dirty state. removeDescendant takes a node out without deleting it, while the destructor deletes
 * the members still held. Lock queries, hashes and link updates walk the same list, where null
 * entries are tolerated and skipped.
 */
#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <paramlink/QVFactory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/detail/QVGroupDetail.h>
#include <Talvex/CompositorObject/detail/QVHashAhead.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurveInt.h>

#include <algorithm>
#include <limits>

namespace {

constexpr double kGroupMaxDouble = std::numeric_limits<double>::max();

// The shared records, made with the code unit (before any group exists) and
// kept for the life of the process.
const QVChannelImpl* groupMakeImpl(QVCurve* curve, double value, double lo, double hi)
{
    return new QVChannelImpl(curve, value, 0, true, lo, hi);
}

// The element's copy brought clones of the group's own channels along: the
// group's members take their places.
QVChannelFolder* groupWithoutClones(QVChannelFolder& folder)
{
    // Each ID is looked up until none is left, so several clones with one ID all go. The members
    // folder's ID is absent because that folder hangs from the root channel, not from the object
    // folder.
    for (std::uint32_t id : {QVGroup::kDimensionTypeID, QVGroup::kFixedResolutionID, QVGroup::kFixedWidthID,
                             QVGroup::kFixedHeightID, QVGroup::kIsFlattenedID, QVGroup::kIsLayerOrderID,
                             QVGroup::kFreezeActionID, QVGroup::kApertureWidthID, QVGroup::kApertureHeightID,
                             QVGroup::kVersionID, QVGroup::kNewFixedResBehaviorID})
        while (QVChannelBase* clone = folder.getChildWithID(id))
            folder.deleteDescendant(clone);
    // Returning the folder lets the clean-up run inside a member initialiser of the copy
    // constructor.
    return &folder;
}

void groupApplyHardRange(QVChannel& channel)
{
    // A channel without a shared record keeps the range it has.
    if (const QVChannelImpl* impl = channel.getImpl()) {
        channel.setMin(impl->getHardMin());
        channel.setMax(impl->getHardMax());
    }
}

} // namespace

// The curve and the record are given the same starting value, 5.0, and the limits of plus and
// minus the largest double leave the version practically unbounded.
const QVChannelImpl* const QVGroup::QVGroup_versionImpl =
    groupMakeImpl(new QVCurveDouble(kCurrentVersion), kCurrentVersion, -kGroupMaxDouble, kGroupMaxDouble);
const QVChannelImpl* const QVGroup::QVGroup_dimensionTypeImpl = groupMakeImpl(new QVCurveEnum(0), 0, 0, 4294967295.0);
// The upper limit 4294967295 is the largest 32-bit unsigned value, the full range of the channel's
// type.
const QVChannelImpl* const QVGroup::QVGroup_fixedWidthImpl = groupMakeImpl(new QVCurveInt(0), 0, 0, 4294967295.0);
const QVChannelImpl* const QVGroup::QVGroup_fixedHeightImpl = groupMakeImpl(new QVCurveInt(0), 0, 0, 4294967295.0);
const QVChannelInfo* const QVGroup::QVGroup_fixedWidthInfo = new QVChannelInfo(0, 2000, 1, 1, 1, "");
const QVChannelInfo* const QVGroup::QVGroup_fixedHeightInfo = new QVChannelInfo(0, 2000, 1, 1, 1, "");

QVGroup::QVGroup(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID),
      _membersFolder(nullptr, QVLocalizedString("Channel Group Members"), getRootChannel(), kMembersFolderID, 0),
      _dimensionType(0, groupdetail::dimensionItems(false), QVLocalizedString("Channel Group Dimension Type"),
                     &getObjectFolder(), kDimensionTypeID, 0, QVGroup_dimensionTypeImpl),
      _fixedResolution(false, QVLocalizedString("Channel Group Fixed Resolution"), &getObjectFolder(),
                       kFixedResolutionID, 0),
      _fixedWidth(0u, QVLocalizedString("Channel Group Fixed Width"), &getObjectFolder(), kFixedWidthID, 0,
                  QVGroup_fixedWidthImpl, QVGroup_fixedWidthInfo),
      _fixedHeight(0u, QVLocalizedString("Channel Group Fixed Height"), &getObjectFolder(), kFixedHeightID, 0,
                   QVGroup_fixedHeightImpl, QVGroup_fixedHeightInfo),
      _isFlattened(false, QVLocalizedString("Channel Group Is Flattened"), &getObjectFolder(), kIsFlattenedID, 0),
      _isLayerOrder(false, QVLocalizedString("Channel Group Is Layer Order"), &getObjectFolder(), kIsLayerOrderID, 0),
      _freezeAction("Channel Group Freeze Action", &getObjectFolder(), kFreezeActionID,
                    kQVChannelFlagHidden | kQVChannelFlagNotSaved, &QVGroup::freezeCallbackStub, this),
      _apertureWidth(0.0, QVLocalizedString("Channel Group Aperture Width"), &getObjectFolder(), kApertureWidthID, 0),
      _apertureHeight(0.0, QVLocalizedString("Channel Group Aperture Height"), &getObjectFolder(),
                      kApertureHeightID, 0),
      _version(kCurrentVersion, KWString("Hidden Channel"), &getObjectFolder(), kVersionID, kQVChannelFlagHidden,
               QVGroup_versionImpl),
      _newFixedResBehavior(1.0, QVLocalizedString("Channel Group New Fixed Res Behavior"), &getObjectFolder(),
                           kNewFixedResBehaviorID, 0)
{
    // These are the four channels built on the shared records above; the others have no record of
    // this class to take limits from.
    for (QVChannel* channel : {static_cast<QVChannel*>(&_dimensionType), static_cast<QVChannel*>(&_fixedWidth),
                               static_cast<QVChannel*>(&_fixedHeight), static_cast<QVChannel*>(&_version)})
        groupApplyHardRange(*channel);
    _membersFolder.setFlag(kQVChannelFlagNotSaved);
    // Flags go on before saveStateAsDefault here and below, so that they belong to the saved
    // default and do not count as a later change.
    _fixedResolution.setFlag(kQVChannelFlagForceRasterize);
    _fixedResolution.saveStateAsDefault();
    for (QVChannelDouble* aperture : {&_apertureWidth, &_apertureHeight}) {
        aperture->setFlag(kQVChannelFlagHidden);
        aperture->saveStateAsDefault();
    }
    _newFixedResBehavior.setFlag(groupdetail::kFlag360Dimension);
    _newFixedResBehavior.saveStateAsDefault();
    finishConstruction();
}

// Members are initialised in the order the class declares them, which makes _dimensionType the
// first one attached to the object folder. Its initialiser therefore clears out the clones before
// any real channel arrives. Run later, the clean-up would find channels already attached under the
// same IDs and delete those members of the object.
QVGroup::QVGroup(const QVGroup& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags),
      _membersFolder(source._membersFolder, getRootChannel(), false),
      _dimensionType(source._dimensionType, groupWithoutClones(getObjectFolder())),
      _fixedResolution(source._fixedResolution, &getObjectFolder()),
      _fixedWidth(source._fixedWidth, &getObjectFolder()),
      _fixedHeight(source._fixedHeight, &getObjectFolder()),
      _isFlattened(source._isFlattened, &getObjectFolder()),
      _isLayerOrder(source._isLayerOrder, &getObjectFolder()),
      _freezeAction(source._freezeAction, &getObjectFolder()),
      _apertureWidth(source._apertureWidth, &getObjectFolder()),
      _apertureHeight(source._apertureHeight, &getObjectFolder()),
      _version(source._version, &getObjectFolder()),
      _newFixedResBehavior(source._newFixedResBehavior, &getObjectFolder())
{
    // freezeCallbackStub casts its context to a group, so the copy's button has to point at the
    // copy and not at the source.
    _freezeAction.setContext(this);
    groupdetail::applyGroupBlendModes(*this);
    // The same flag bit makes copyLinkedIDs and copyLinkedObjects leave the members alone, so a
    // copy made without members is never paired with the source's.
    if (!(copyFlags & groupdetail::kCopyWithoutMembers))
        groupdetail::copyMembers(*this, source, copyFlags);
    updateHiddenChannels(true);
}

QVGroup::~QVGroup()
{
    // Done first, while the members and all channels still exist.
    detachBehaviorsFromChannels();
    while (!_descendants.empty()) {
        QVSceneNode* child = _descendants.front();
        // The child leaves the list before it is deleted, so that nothing reached from its
        // destructor can find a dying node among the members.
        _descendants.pop_front();
        if (!child)
            continue;
        // The child's root channel belongs to the child and is about to go with it; left in the
        // tree, it would be a dangling entry below the group's root.
        getRootChannel()->removeDescendant(child->getRootChannel());
        if (QVScene* scene = getScene()) {
            // The scene must drop its registration and dependencies while the pointer is still
            // valid, hence before the delete.
            scene->unregisterNode(child);
            scene->removeAllDependencies(child);
        }
        delete child;
    }
    // The members folder is a member of this object: it leaves the root
    // before the root goes.
    getRootChannel()->removeDescendant(&_membersFolder);
}

// Runs at the end of the normal constructor, when every channel exists. Virtual calls made here,
// such as updateHiddenChannels, reach this class's version even when a derived layer is being
// built, because the derived part does not exist yet.
void QVGroup::finishConstruction()
{
    groupdetail::applyGroupBlendModes(*this);
    // A new group starts as pass-through (34): reset makes the channel take the default just set.
    // This comes before updateHiddenChannels, whose result depends on the group's modes.
    if (QVChannel* blend = groupdetail::blendModeChannel(*this)) {
        blend->setDefaultValue(kPassThroughBlendMode);
        blend->reset();
    }
    updateHiddenChannels(true);
    for (std::uint32_t id : {groupdetail::kOpacityID, groupdetail::kBlendModeID, groupdetail::kFourCornerID,
                             groupdetail::kCropID, groupdetail::kDropShadowID, groupdetail::kPreserveTransparencyID})
        if (QVChannelBase* channel = groupdetail::elementChannel(*this, id)) {
            channel->setFlag(kQVChannelFlagForceRasterize);
            channel->saveStateAsDefault();
        }
    _fixedResolution.setFlag(kQVChannelFlagForceRasterize);
    _fixedResolution.saveStateAsDefault();
}

// --- Members -----------------------------------------------------------------------------------

bool QVGroup::canHaveDescendants() const { return true; }

// Counts members only, unlike numberOfDescendants: a group with one mask, two effects and no
// members answers false here and 3 there.
bool QVGroup::hasDescendants() const { return !_descendants.empty(); }

std::uint32_t QVGroup::numberOfMembers() const { return static_cast<std::uint32_t>(_descendants.size()); }

std::uint32_t QVGroup::numberOfDescendants() const
{
    return static_cast<std::uint32_t>(_masks.size() + getEffects().size() + getBehaviors().size() +
                                      _descendants.size());
}

QVObjectManipulator* QVGroup::getMemberAtIndex(std::uint32_t index)
{
    // The bound is tested first because stepping an iterator past the end is undefined. The step
    // itself walks from the front, so the cost grows with the index.
    if (index >= _descendants.size())
        return nullptr;
    return *std::next(_descendants.begin(), index);
}

QVObjectManipulator* QVGroup::getDescendantAtIndex(std::uint32_t index)
{
    return groupdetail::descendantAtIndex(*this, index);
}

// The node goes in front of `at`, which is why callers pass the position after an anchor to insert
// behind it, or end() to append.
void QVGroup::insertMember(QVSceneNode* node, QVSceneNodeList::iterator at)
{
    placeInList(_descendants, at, node);
}

// With members A, B and a new node N, the anchor A gives A, N, B, and a null or foreign anchor
// gives N, A, B. A null node is ignored.
void QVGroup::addDescendantAfter(QVSceneNode* node, QVSceneNode* anchor)
{
    if (!node)
        return;
    auto at = std::find(_descendants.begin(), _descendants.end(), anchor);
    // The list may hold null entries, so a search for a null anchor could succeed; testing the
    // anchor itself makes null count as no member.
    const bool anchorIsMember = anchor && at != _descendants.end();
    QVScene* scene = joinNode(node, [&] {
        insertMember(node, anchorIsMember ? std::next(at) : _descendants.begin());
        // An anchor that is no member counts as none for the channel tree
        // too, so that the list and the tree keep the same order.
        QVChannelFolder* root = getRootChannel();
        if (anchorIsMember)
            root->insertDescendantAfter(node->getRootChannel(), anchor->getRootChannel());
        else
            root->push_front(node->getRootChannel());
    });
    // Dependencies are recorded only once the node stands in both the list and the channel tree.
    // joinNode's result is null when there is no scene to tell.
    if (scene)
        scene->addAllDependencies(node);
    groupdetail::recomputeTimeRange(*this);
    dirty();
}

// Mirrors addDescendantAfter with the opposite fallback: for members A, B and a new node N, the
// anchor B gives A, N, B, and a null or foreign anchor gives A, B, N.
void QVGroup::addDescendantBefore(QVSceneNode* node, QVSceneNode* anchor)
{
    if (!node)
        return;
    auto at = std::find(_descendants.begin(), _descendants.end(), anchor);
    const bool anchorIsMember = anchor && at != _descendants.end();
    QVScene* scene = joinNode(node, [&] {
        insertMember(node, anchorIsMember ? at : _descendants.end());
        QVChannelFolder* root = getRootChannel();
        if (anchorIsMember)
            root->insertDescendantBefore(node->getRootChannel(), anchor->getRootChannel());
        else
            root->push_back(node->getRootChannel());
    });
    if (scene)
        scene->addAllDependencies(node);
    groupdetail::recomputeTimeRange(*this);
    dirty();
}

// The node survives and ends up without owner, list position or scene registration, so the caller
// must keep or delete it.
void QVGroup::removeDescendant(QVSceneNode* node)
{
    if (!node)
        return;
    auto at = std::find(_descendants.begin(), _descendants.end(), node);
    {
        // The edit object covers the changes to both the channel tree and the list, and ends with
        // this block, before the owner and the scene are updated.
        QVSceneTreeEdit edit;
        getRootChannel()->removeDescendant(node->getRootChannel());
        // A node that is not a member keeps its owner and its registration, and the group is not
        // marked dirty.
        if (at == _descendants.end())
            return;
        _descendants.erase(at);
    }
    node->setOwner(nullptr);
    // The stored iterator pointed at the cell just erased and must not be used again, so it is
    // replaced by an empty one.
    node->setListPosition(QVSceneNodeList::iterator{});
    dirty();
    // The scene is taken from the group, since the node has no owner any more.
    if (QVScene* scene = getScene()) {
        scene->unregisterNode(node);
        scene->removeAllDependencies(node);
    }
}

bool QVGroup::hasDescendant(const QVSceneNode* node) const { return groupdetail::holdsBelow(*this, node); }

bool QVGroup::hasLockedDescendant(bool recursive) const
{
    for (QVSceneNode* child : _descendants) {
        if (!child)
            continue;
        // The member itself is tested first; without recursion, locked parts inside a member group
        // go unnoticed. An empty group answers false.
        if (child->isLocked(true) || groupdetail::isLockedDropZone(child))
            return true;
        // A member group ends the walk only when it finds a locked part:
        // later members may still be locked.
        if (recursive)
            if (auto* group = dynamic_cast<const QVGroup*>(child); group && group->hasDescendants())
                if (group->hasLockedDescendant(true))
                    return true;
    }
    return false;
}

bool QVGroup::hasUnlockedDescendant(bool recursive) const
{
    for (QVSceneNode* child : _descendants) {
        if (!child)
            continue;
        auto* group = dynamic_cast<const QVGroup*>(child);
        // A member group counts as unlocked only when nothing at any depth inside it is locked,
        // even if `recursive` is false. Take an unlocked member group holding a locked A and an
        // unlocked B: the plain query answers false for it, while the recursive one goes inside,
        // finds B and answers true.
        const bool unlocked = !child->isLocked(true) && !(group && group->hasLockedDescendant(true)) &&
                              !groupdetail::isLockedDropZone(child);
        if (unlocked)
            return true;
        if (recursive && group && group->hasDescendants() && group->hasUnlockedDescendant(true))
            return true;
    }
    return false;
}

// Uses the same test as hasUnlockedDescendant. Identifiers are appended in list order, a member
// group's own before those of its members, and whatever `ids` held before stays.
void QVGroup::getUnlockedDescendants(bool recursive, std::vector<std::uint32_t>& ids, std::uint32_t* commonID) const
{
    for (QVSceneNode* child : _descendants) {
        if (!child)
            continue;
        auto* group = dynamic_cast<const QVGroup*>(child);
        const bool unlocked = !child->isLocked(true) && !(group && group->hasLockedDescendant(true)) &&
                              !groupdetail::isLockedDropZone(child);
        if (unlocked) {
            const std::uint32_t id = child->getInstanceID();
            ids.push_back(id);
            // The caller puts the expected identifier in first. Starting from 7, the identifiers
            // 7, 7 leave 7, while 7, 9 turn it into 0, and a later 7 does not bring it back.
            if (commonID && id != *commonID)
                *commonID = 0;
        }
        if (recursive && group && group->hasDescendants())
            group->getUnlockedDescendants(true, ids, commonID);
    }
}

bool QVGroup::canDelete() const
{
    if (isLocked(true))
        return false;
    // One unlocked node at any depth is enough, even beside locked ones. A group whose members are
    // all locked, with nothing unlocked inside them, falls through to the last test and is refused
    // because it is not empty.
    if (hasUnlockedDescendant(true))
        return true;
    return _descendants.empty();
}

bool QVGroup::is360Group() const { return getDimensionType() == kDimension360; }

CMTime QVGroup::getNaturalDuration()
{
    QVScene* scene = getScene();
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

bool QVGroup::isFreezable()
{
    // A locked parent rules freezing out. A group without a parent is judged by its dimension type
    // alone, and 3D and 360 groups never qualify.
    if (QVSceneNode* owner = getParent(); owner && owner->isLocked(true))
        return false;
    return getDimensionType() == kDimension2D;
}

bool QVGroup::hasValidFreezeFootage()
{
    if (!isFrozen() || testNodeFlag(kQVSceneNodeFrozenRendersLive))
        return false;
    const QVFootage* footage = getFreezeFootage();
    // The footage may be missing although the group is frozen, so the pointer is tested before its
    // layers.
    return footage && footage->getLayers() != 0;
}

// The button channel holds a plain function and an untyped context, so this static function leads
// back to the object. Both constructors set the context to the group itself.
void QVGroup::freezeCallbackStub(void* group)
{
    if (group)
        static_cast<QVGroup*>(group)->freezeCallback();
}

void QVGroup::freezeCallback()
{
    QVScene* scene = getScene();
    // The conditions are checked again on each press, because the button can be used after the
    // group was frozen, became 3D or left its scene.
    if (isFrozen() || !isFreezable() || !scene)
        return;
    groupdetail::requestFreeze(*scene, *this);
}

// Disabled members have no say, so a group that is empty or has only disabled members answers
// true.
bool QVGroup::shouldWrapTexture()
{
    for (QVSceneNode* child : _descendants)
        if (child && child->getRootChannel()->isEnabled(false, true) && !child->shouldWrapTexture())
            return false;
    return true;
}

KWString QVGroup::getIconName() const { return groupdetail::iconName(*this, true); }
KWString QVGroup::getIconNameBW() const { return groupdetail::iconName(*this, false); }
std::uint32_t QVGroup::getIconID() const { return groupdetail::iconID(*this); }

void QVGroup::copyLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags)
{
    QVSceneNode::copyLinkedIDs(other, copyFlags);
    if (!(copyFlags & groupdetail::kCopyWithoutMembers))
        copyMembersLinkedIDs(other, copyFlags);
}

void QVGroup::copyLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies, std::uint32_t copyFlags)
{
    QVSceneNode::copyLinkedObjects(source, list, copyFlags != 0, 0);
    if (!(copyFlags & groupdetail::kCopyWithoutMembers))
        copyMembersLinkedObjects(source, list, makeCopies, copyFlags);
}

// The call is virtual, so a member group passes the map on to its own members and the whole tree
// is reached. The cast yields null for null entries and for members that are not elements, which
// are skipped.
void QVGroup::updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVSceneNode::updateLinkedIDs(oldToNew);
    for (QVSceneNode* child : _descendants)
        if (auto* element = dynamic_cast<QVElement*>(child))
            element->updateLinkedIDs(oldToNew);
}

bool QVGroup::hitCheck(const KWRect<double>&, const QVRenderState&, const VxCamera*) { return false; }

// --- Hashes ------------------------------------------------------------------------------------

// In a scene the node's own step already adds its members: they are nodes
// it refers to (a member depends on its group). Out of a scene the group
// adds them itself, once each.
void QVGroup::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects)
{
    // The base step leaves the node's own hash in the stream; the members' hashes are added to it
    // below.
    QVElement::calcStaticHash(stream, visited, withEffects);
    if (getScene())
        return;
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    // The members are handed the same stream while they compute their hashes, so the running sum
    // is kept in a local and put back only after the loop.
    KWHash128 hash = hashStream.getHash();
    // The members' trees are asked for a few members ahead; `lead` runs
    // that far ahead of the loop, asking for its list cell one step early.
    QVHashAhead ahead;
    auto lead = _descendants.begin();
    const auto end = _descendants.end();
    // Hands on one member per call, and null once the list is used up, so that the number of calls
    // stays in step with the loop. The next cell is touched only after the test against the end,
    // as end() must not be dereferenced.
    auto handOn = [&] {
        QVSceneNode* node = nullptr;
        if (lead != end) {
            node = *lead;
            if (++lead != end)
                QVChannelPrefetch::touch(&*lead, sizeof(QVSceneNode*));
        }
        ahead.next(node);
    };
    // Gives the helper its head start. If the distance were 4 and there were six members, members
    // 0 to 3 would be handed on here, 4 and 5 in the first two rounds of the loop, and null from
    // the third round on.
    for (std::size_t k = 0; k < QVHashAhead::kDistance; ++k)
        handOn();
    for (QVSceneNode* child : _descendants) {
        handOn();
        ahead.reach();
        if (child)
            hash += child->getStaticHash(stream, visited);
    }
    hashStream.setHash(hash);
}

// Follows calcStaticHash for the state at the given parameters: the base step first, then, only
// out of a scene, the sum of the members' hashes. The members are taken one by one without looking
// ahead.
void QVGroup::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                               bool withEffects)
{
    QVElement::calcHashForState(stream, params, visited, withEffects);
    if (getScene())
        return;
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    KWHash128 hash = hashStream.getHash();
    for (QVSceneNode* child : _descendants)
        if (child)
            hash += child->getHashForState(stream, params, visited);
    hashStream.setHash(hash);
}

// Asks the members both in and out of a scene, since their hashes enter the group's hash either
// way. The first invalid one ends the walk.
bool QVGroup::areStaticHashesInvalid()
{
    if (QVElement::areStaticHashesInvalid())
        return true;
    for (QVSceneNode* child : _descendants)
        if (child && child->areStaticHashesInvalid())
            return true;
    return false;
}
