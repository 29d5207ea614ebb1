/*
 * Stateless helpers that work on the group passed to them: they find its channels by ID, swap its
 * blend-mode menu, copy members in, resolve a flat index to a child, search its subtree and choose
 * its icon. Channel lookup is the base for the blend-mode functions. Several helpers accept a
 * const group and cast the const away to reach non-const operations.
 */
#include <Talvex/CompositorObject/detail/QVGroupDetail.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>

#include <kernwell/KWBlend.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>

#include <set>
#include <vector>

namespace groupdetail {

KWString dimensionItems(bool with360)
{
    // The localised list may separate its items with "|" or ";"; the
    // channel takes them separated by ";".
    std::string text = QVLocalizedString("Channel Group Dimension Type Enum").toUTF8();
    // Done before the cut below, which then has to look for only one separator.
    for (char& c : text)
        if (c == '|')
            c = ';';
    // Cuts the list at its second separator, keeping two items: "A|B|C" has become "A;B;C" and
    // ends as "A;B". A list with fewer than two separators is left whole.
    if (!with360) {
        const std::size_t first = text.find(';');
        // The test for npos matters: npos + 1 wraps to 0 and would search again from the start.
        const std::size_t second = first == std::string::npos ? first : text.find(';', first + 1);
        if (second != std::string::npos)
            text.resize(second);
    }
    return KWString(text);
}

namespace {

// Looks at the direct children first, then goes depth first into subfolders, so a shallower match
// in the same folder wins. Object roots are not entered, because the channels below them belong to
// other objects and may carry the same ID.
QVChannelBase* findBelow(QVChannelFolder& folder, std::uint32_t id)
{
    if (QVChannelBase* child = folder.getChildWithID(id))
        return child;
    for (QVChannelBase* child : folder.getChildren())
        if (child->isFolder() && !dynamic_cast<QVChannelObjectRootBase*>(child))
            if (QVChannelBase* found = findBelow(static_cast<QVChannelFolder&>(*child), id))
                return found;
    return nullptr;
}

} // namespace

// The object folder is searched before the properties folder, so it wins if both hold the ID. Null
// when neither does.
QVChannelBase* elementChannel(QVGroup& group, std::uint32_t id)
{
    if (QVChannelBase* channel = findBelow(group.getObjectFolder(), id))
        return channel;
    return findBelow(group.getPropertiesFolder(), id);
}

const QVChannelBase* elementChannel(const QVGroup& group, std::uint32_t id)
{
    return elementChannel(const_cast<QVGroup&>(group), id);
}

// Null also when the ID belongs to something that isn't a QVChannel.
QVChannel* blendModeChannel(QVGroup& group) { return dynamic_cast<QVChannel*>(elementChannel(group, kBlendModeID)); }

namespace {

void applyBlendSet(QVGroup& group, bool layerSet)
{
    auto* blend = dynamic_cast<QVChannelEnum*>(elementChannel(group, kBlendModeID));
    if (!blend)
        return;
    // The current choice and the default are read before the menu is replaced and written back
    // afterwards, so both carry over whatever the replacement does to them. The choice is sampled
    // at time zero.
    const double value = blend->getCurveValue(kCMTimeZero);
    const double defaultValue = blend->getDefaultValue();
    const KWBlendMode* modes = layerSet ? KWBlend::getLayerBlendModes() : KWBlend::getElementBlendModes();
    blend->setStrings(KWBlend::modeMenuString(layerSet));
    // Strings, tags and count must come from the same layerSet: tag i names the mode of menu entry
    // i, and the count bounds the read from the mode array.
    blend->setTags(std::vector<std::int32_t>(modes, modes + KWBlend::modeCount(layerSet)));
    blend->setDefaultValue(defaultValue);
    blend->setInitialValue(value);
}

} // namespace

void applyGroupBlendModes(QVGroup& group) { applyBlendSet(group, true); }

void applyElementBlendModes(QVGroup& group) { applyBlendSet(group, false); }

void copyMembers(QVGroup& group, const QVGroup& source, std::uint32_t copyFlags)
{
    const QVSceneNodeList& from = source.descendantList();
    // Walking backwards while inserting at the front keeps the order: for A, B, C the copies go in
    // as C, B, A and end up as A, B, C, ahead of members already there.
    for (auto it = from.rbegin(); it != from.rend(); ++it) {
        QVSceneNode* member = *it;
        if (!member)
            continue;
        // Members that refuse copying are left out unless the flag overrides them.
        if (!(copyFlags & kCopyEvenRefused) && !member->canCopy())
            continue;
        auto* copy = QVFactoryCopyAs<QVSceneNode>(member, copyFlags);
        if (!copy)
            continue;
        if (!(copyFlags & kCopyKeepNames)) {
            copy->appendCopyToName();
            copy->getRootChannel()->setNameUnset(true);
        }
        // The callback puts the copy at the front of both the member list and the root channel's
        // children, so the two orders agree.
        QVScene* scene = group.joinNode(copy, [&] {
            QVSceneNode::placeInList(group.descendantList(), group.descendantList().begin(), copy);
            group.getRootChannel()->push_front(copy->getRootChannel());
        });
        // Dependencies are added after the copy has joined, and only if joining gave a scene.
        if (scene)
            scene->addAllDependencies(copy);
    }
}

// Numbers the children in one run: masks, effects, visible behaviours, then members. With two
// masks, one effect and three behaviours of which the second is hidden, 2 is the effect, 3 and 4
// are the first and third behaviours, and 5 is member 0.
QVObjectManipulator* descendantAtIndex(QVGroup& group, std::uint32_t index)
{
    std::uint32_t i = index;
    if (i < group.maskList().size())
        return *std::next(group.maskList().begin(), i);
    // Can't wrap below zero, since an index smaller than the size has already returned.
    i -= static_cast<std::uint32_t>(group.maskList().size());
    if (i < group.getEffects().size())
        return *std::next(group.getEffects().begin(), i);
    i -= static_cast<std::uint32_t>(group.getEffects().size());
    for (QVBehavior* behavior : group.getBehaviors()) {
        // Hidden behaviours take up no index, so i is not lowered for them.
        if (!behavior || behavior->getRootChannel()->testFlag(kQVChannelFlagHidden))
            continue;
        if (i == 0)
            return behavior;
        --i;
    }
    return group.getMemberAtIndex(i);
}

void recomputeTimeRange(QVGroup& group)
{
    // The group spans its members, and each object root above it (the
    // enclosing groups and the scene's root) spans what it holds.
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(group.getRootChannel()))
        root->recomputeTimeRangeFromChildren(true, true, false, true, false);
}

namespace {

// Depth-first search by pointer identity, going through each child's masks before its members.
bool listHolds(const QVSceneNodeList& list, const QVSceneNode* node)
{
    for (QVSceneNode* child : list) {
        if (!child)
            continue;
        if (child == node || listHolds(child->maskList(), node) || listHolds(child->descendantList(), node))
            return true;
    }
    return false;
}

} // namespace

bool holdsBelow(const QVGroup& group, const QVSceneNode* node)
{
    // The search starts at the members, so the group itself and its own masks don't count, while
    // masks of members do. A null node gives false.
    return node && listHolds(group.descendantList(), node);
}

bool isLockedDropZone(const QVSceneNode* node)
{
    const auto* image = dynamic_cast<const QVImageElement*>(node);
    return image && image->isLockedDropZone();
}

void post(const QVGroup& group, std::uint32_t flags)
{
    // A group without a scene, or a scene without a document, drops the notification silently.
    if (QVScene* scene = group.getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(flags);
}

void requestFreeze(QVScene& scene, QVGroup& group)
{
    // The set is local, so the pointer given to freeze is good only until this function returns.
    const std::set<std::uint32_t> ids{group.getInstanceID()};
    scene.freeze(&ids);
    post(group, QVGroup::kNotifyFreezeRequested);
}

KWString iconName(const QVGroup& group, bool color)
{
    const char* kind = color ? "Color" : "Grey";
    const int type = group.getDimensionType();
    const char* suffix = "3DGroup";
    // The order decides: 360 comes before precomposed, and precomposed before plain 2D. A
    // precomposed 2D group in colour gives "M_LayersList_ObjectIconColor-2DGroupRasterized".
    if (type == QVGroup::kDimension360)
        suffix = "360Group";
    else if (const_cast<QVGroup&>(group).isPrecomposed(kCMTimeZero))
        suffix = type == QVGroup::kDimension2D ? "2DGroupRasterized" : "3DGroupRasterized";
    else if (type == QVGroup::kDimension2D)
        suffix = "2DGroup";
    return KWString::ssprintf("M_LayersList_ObjectIcon%s-%s", kind, suffix);
}

// Tests in the same order as iconName, so the two should change together. A 360 group shares 0
// with a plain 3D group, even when it is precomposed.
std::uint32_t iconID(const QVGroup& group)
{
    const int type = group.getDimensionType();
    if (type == QVGroup::kDimension360)
        return 0;
    if (const_cast<QVGroup&>(group).isPrecomposed(kCMTimeZero))
        return type == QVGroup::kDimension2D ? 27 : 26;
    return type == QVGroup::kDimension2D ? 1 : 0;
}

} // namespace groupdetail
