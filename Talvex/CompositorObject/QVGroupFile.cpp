/*
 * Saves and restores a group's members in the project file and takes nodes dropped onto the group.
 * Reading runs in stages: parseBegin sets values for older files, parseElement makes a member,
 * attaches it and hands the stream to it, and parseEnd settles what depends on the values read.
 * For drops, allowDrag answers which operations are possible and performDragOperation carries one
 * out. Both halves work on the same _descendants list, whose members' root channels also sit below
 * the group's root channel.
 */
#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/Factories/QVGroup_Factory.h>
#include <Talvex/Application/Factories/QVLayer_Factory.h>
#include <Talvex/Application/Factories/QVRigWidget_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/detail/QVGroupDetail.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>

using namespace groupdetail;

namespace {

// Values 61 to 63 are matched against element tags, the others are passed as attribute numbers
// when a member is read. They are part of the file format: changing one leaves members in existing
// files unrecognised.
enum : std::uint32_t {
    kGroupFileMemberSceneNode = 62,
    kGroupFileMemberGroup = 63,
    kGroupFileMemberLayer = 61,
    kGroupFileName = 110,
    kGroupFileID = 111,
    kGroupFileFactoryID = 113,
    kGroupFilePluginName = 118,
    kGroupFileVersion = 116,
    kGroupFilePluginUUID = 7,
    kGroupFilePluginVersion = 8,
    kGroupFilePluginDynamicParams = 9,
};

/// The node class of an outside plug-in (8B8DF2B5-B33D-11D7-AB89-00039366FB58)
/// that groups never take as a member through a drop. Plug-in bundles register
/// their node factories under it; the class itself is never registered.
constexpr KWUUID kGroupPluginNodeClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};
/// The text generator class (E1A985FA-20FD-4993-A85A-B64F7628BF75).
constexpr KWUUID kGroupTextGeneratorClassID{0xE1A985FAu, 0x20FD4993u, 0xA85AB64Fu, 0x7628BF75u};
// Looks up the group factory in the registry when QVGroup_Factory has no instance.
constexpr KWUUID kGroupGroupClassID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};

void groupNoteSkipped(const QVGroup& group, const KWStreamElement& element, const KWString& text,
                      bool unknownFactory)
{
    // A group being read may not belong to a scene yet, so the note goes to the scene being read.
    // With neither there is nobody to tell and the note is dropped.
    QVScene* scene = group.getScene() ? group.getScene() : QVScene::getSceneBeingRead();
    if (scene)
        scene->noteSkippedElement(element.getLineNumber(), text, unknownFactory);
}

QVSceneNode* groupCreateOfFactory(QVFactory* factory, const KWString& name, std::uint32_t id)
{
    // The application makes the node if it has its factories; otherwise the factory is asked
    // directly. A null factory falls through to the cast and gives null, which the caller treats
    // as a class that is not available.
    if (theApp && theApp->factories && factory)
        return theApp->createSceneNode(factory->getClassID(), name, id);
    auto* nodeFactory = dynamic_cast<QVSceneNodeFactory*>(factory);
    return nodeFactory ? nodeFactory->createNode(name, id) : nullptr;
}

// A null object or one without a factory is simply not of the kind, so callers need no test of
// their own.
bool factoryIsKind(const QVFactoryBase* object, const KWUUID& classID)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->isKindOfClass(classID);
}

// Moves each object root in the tree by the same offset, so nested objects keep their timing
// relative to one another. With an offset of 2 s, a root starting at 1 s moves to 3 s and one
// nested in it at 4 s moves to 6 s. Extent start and time offset shift together.
void shiftRecursive(QVChannelFolder& folder, const CMTime& offset, const CMTime& frameDuration)
{
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(&folder)) {
        KWTimeRange extent = root->getTimeExtent();
        extent.start = CMTimeAdd(extent.start, offset);
        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, CMTimeAdd(root->getTimeOffset(), offset), extent,
                                                          frameDuration);
    }
    // The isFolder test is what makes the static_cast below valid. Plain channels have no extent
    // to move and are passed over.
    for (QVChannelBase* child : folder.getChildren())
        if (child && child->isFolder())
            shiftRecursive(static_cast<QVChannelFolder&>(*child), offset, frameDuration);
}

} // namespace

// --- Writing -----------------------------------------------------------------------------------------

void QVGroup::writeBody(KWSerializerWriteStream& stream, bool flag1, bool withMembers, bool flag3)
{
    // Members go out inside the group scope, which is popped before the element's own data is
    // written; parseElement tells the two apart by that scope.
    if (withMembers) {
        stream.pushScope(QVGroupScope);
        for (QVSceneNode* child : _descendants) {
            // Members flagged as not saved leave no trace in the file, and with them goes whatever
            // they hold.
            if (!child || child->getRootChannel()->testFlag(kQVChannelFlagNotSaved))
                continue;
            // The header opens an element that endElement closes, so the body has to stay between
            // the two. Members are written with their own members, whole subtree included.
            child->writeHeader(stream, false);
            child->writeBody(stream, false, true, flag3);
            stream.endElement();
        }
        stream.popScope();
    }
    QVElement::writeBody(stream, flag1, withMembers, flag3);
}

// --- Reading -----------------------------------------------------------------------------------------

bool QVGroup::parseBegin(KWSerializerReadStream& stream)
{
    QVElement::parseBegin(stream);
    stream.pushScope(QVGroupScope);
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // The -1 marks the aperture as not given. It is set before the elements are read, and parseEnd
    // replaces it if it is still there.
    if (major <= 4) {
        _apertureWidth.setValue(kCMTimeZero, -1, false);
        _apertureHeight.setValue(kCMTimeZero, -1, false);
        _version.setValue(kCMTimeZero, major, false);
    }
    if (minor <= 9)
        _newFixedResBehavior.setValue(kCMTimeZero, 0, false);
    return true;
}

void QVGroup::attachReadMember(QVSceneNode* node, std::uint32_t id)
{
    // An ID of 0 means the file gave none, and the node keeps the one it has. The ID is set before
    // the node enters the channel tree and is registered with the scene, so both see the final
    // one.
    if (id != 0)
        node->getRootChannel()->setID(id);
    node->setOwner(this);
    // The list and the channel tree are both appended to, which keeps them in the same order as
    // the file.
    placeInList(_descendants, _descendants.end(), node);
    getRootChannel()->push_back(node->getRootChannel());
    node->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
    // A group without a scene leaves its member unregistered at this point.
    if (QVScene* scene = getScene()) {
        scene->registerNode(node);
        scene->addAllDependencies(node);
    }
}

bool QVGroup::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVElement::parseElement(stream, element);
    // The base class is shown the element first; only those in the group scope describe members.
    if (element.getScopeTable() != QVGroupScope)
        return true;
    KWString name;
    std::uint32_t id = 0;
    stream.getAttributeAsString(element, kGroupFileName, name);
    stream.getAttributeAsUInt32(element, kGroupFileID, id);
    QVSceneNode* node = nullptr;
    switch (element.getTag()) {
    case kGroupFileMemberGroup:
    case kGroupFileMemberLayer: {
        if (!QVScene::admitObjectRead(stream))
            return true;
        const bool layer = element.getTag() == kGroupFileMemberLayer;
        QVFactory* factory = layer ? static_cast<QVFactory*>(QVLayer_Factory::_instance)
                                   : static_cast<QVFactory*>(QVGroup_Factory::_instance);
        // Only groups have this second look-up; a layer without its factory ends in the skipped
        // branch below.
        if (!factory && !layer)
            factory = QVFactories::getInstance().findFactory(kGroupGroupClassID);
        node = groupCreateOfFactory(factory, name, id);
        if (!node) {
            groupNoteSkipped(*this, element,
                             KWString::ssprintf("member \"%s\" of \"%s\" skipped: its class is not available",
                                                name.toUTF8().c_str(), getName().toUTF8().c_str()),
                             false);
            // Skipping passes over the member's contents, which would otherwise arrive here as if
            // they were the group's own. Returning true lets reading go on with the next member,
            // so one unavailable class does not cost the whole file.
            stream.skip();
            return true;
        }
        break;
    }
    case kGroupFileMemberSceneNode: {
        std::uint32_t factoryID = 0;
        KWString pluginUUID;
        KWString pluginName;
        std::int32_t pluginVersion = 0;
        bool dynamicParams = false;
        double version = 0;
        stream.getAttributeAsUInt32(element, kGroupFileFactoryID, factoryID);
        stream.getAttributeAsString(element, kGroupFilePluginUUID, pluginUUID);
        // Without a stored plug-in name, the member's display name serves for finding the plug-in.
        if (!stream.getAttributeAsString(element, kGroupFilePluginName, pluginName))
            pluginName = name;
        stream.getAttributeAsInt32(element, kGroupFilePluginVersion, pluginVersion);
        stream.getAttributeAsBool(element, kGroupFilePluginDynamicParams, dynamicParams);
        stream.getAttributeAsDouble(element, kGroupFileVersion, version);
        if (!QVScene::admitObjectRead(stream))
            return true;
        QVFactory* factory = QVFactories::getInstance().lookupFactory(factoryID);
        auto* nodeFactory = dynamic_cast<QVSceneNodeFactory*>(factory);
        // The factory number may belong to nothing, or to a factory that does not make scene
        // nodes; the cast catches both.
        if (!nodeFactory) {
            groupNoteSkipped(*this, element,
                             KWString::ssprintf("member \"%s\" of \"%s\" dropped: factory %u is not a known "
                                                "scene-node factory",
                                                name.toUTF8().c_str(), getName().toUTF8().c_str(), factoryID),
                             true);
            stream.skip();
            return true;
        }
        if (QVRigWidget_Factory::_instance && factory->getClassID() == QVRigWidget_Factory::_instance->getClassID()) {
            // Rig widgets are not recreated inside groups.
            stream.skip();
            return true;
        }
        // The identifier is preferred to the name when the file has one.
        const KWString& made = pluginUUID.empty() ? pluginName : pluginUUID;
        try {
            // The order of the branches matters: a version below 1.0 from this factory needs the
            // old node and must be caught before the general cases. From 1.0 on, the same factory
            // goes through one of the branches below.
            if (auto* legacy = dynamic_cast<QVCrystineReplacementGenerator_Factory*>(factory); legacy && version < 1.0) {
                node = legacy->createOldNode(pluginName, id);
            } else if (auto* generators = dynamic_cast<QVFxGenerator_Factory*>(factory)) {
                node = generators->createNode(made, id, pluginVersion, dynamicParams);
                // Made from its identifier, the generator still answers to
                // the plug-in's name.
                if (auto* generator = dynamic_cast<QVFxGenerator*>(node); generator && !pluginUUID.empty())
                    generator->setInternalName(pluginName);
            } else {
                node = nodeFactory->createNode(made, id);
            }
        } catch (const std::exception&) {
            node = nullptr;
        }
        if (!node) {
            groupNoteSkipped(*this, element,
                             KWString::ssprintf("member \"%s\" of \"%s\" dropped: its factory made none",
                                                name.toUTF8().c_str(), getName().toUTF8().c_str()),
                             false);
            stream.skip();
            return true;
        }
        // The factory was given the plug-in's identifier or name, so the member's own name has to
        // be put back here.
        node->setVersion(version);
        node->setName(name, false);
        break;
    }
    default: return true;
    }
    // Attaching comes before the handler is pushed, so the member already has its owner, and the
    // scene if there is one, when its contents arrive.
    attachReadMember(node, id);
    stream.pushHandler(node);
    return true;
}

bool QVGroup::parseEnd(KWSerializerReadStream& stream)
{
    QVElement::parseEnd(stream);
    updateHiddenChannels(true);
    updateDimensionTypeChannel();
    if (getDimensionType() == kDimension360)
        updateBlendModeFor360();
    // One negative value is enough to replace both, so the aperture keeps matching proportions.
    // For an older file with a fixed size of 1920 by 1080, the -1 pair becomes 1920 and 1080.
    if (_apertureWidth.getValueAsDouble(kCMTimeZero) < 0 || _apertureHeight.getValueAsDouble(kCMTimeZero) < 0) {
        _apertureWidth.setValue(kCMTimeZero, _fixedWidth.getValueAsDouble(kCMTimeZero), false);
        _apertureHeight.setValue(kCMTimeZero, _fixedHeight.getValueAsDouble(kCMTimeZero), false);
    }
    return true;
}

// --- Drag and drop -------------------------------------------------------------------------------------

namespace {

// A group dropped into itself or into something below it would become its own ancestor, and walks
// up or down the tree would not end.
bool isThisOrAbove(const QVGroup& group, const QVFactoryBase* dragged)
{
    if (dragged == &group)
        return true;
    auto* draggedGroup = dynamic_cast<const QVGroup*>(dragged);
    return draggedGroup && draggedGroup->hasDescendant(&group);
}

} // namespace

bool QVGroup::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t offered, std::uint32_t* allowed,
                        std::uint32_t* position, std::uint32_t value)
{
    std::uint32_t answer = 0;
    // Each answer leaves through here, so the stored mask and the returned bool agree; allowed may
    // be null.
    auto done = [&](std::uint32_t a) {
        if (allowed)
            *allowed = a;
        return a != 0;
    };
    if (!source || isThisOrAbove(*this, source) || dynamic_cast<QVAudioTrack*>(source))
        return done(0);
    // A camera is taken only in the root world, by a group that neither partitions it nor is 360.
    if (dynamic_cast<QVCamera*>(source) &&
        (!isInRootWorld() || partitionsWorld() || getDimensionType() == kDimension360))
        return done(0);
    if (dynamic_cast<QVProjectNode*>(source))
        return done(0);
    if (dynamic_cast<QVLight*>(source)) {
        if (getDimensionType() != kDimension3D)
            return done(0);
        // A light needs 3D all the way up to the group that partitions the world, that one
        // included, since the owner is tested before the climb moves to it. A 3D group inside a 2D
        // one therefore refuses.
        for (const QVGroup* g = this; !g->partitionsWorld();) {
            auto* owner = dynamic_cast<const QVGroup*>(g->getParent());
            if (!owner)
                break;
            if (owner->getDimensionType() != kDimension3D)
                return done(0);
            g = owner;
        }
    }
    auto* node = dynamic_cast<QVSceneNode*>(source);
    // A 360 group takes only images, image generators and clone generators among nodes. Sources
    // that are not nodes go on to the base class.
    if (node && getDimensionType() == kDimension360 && !dynamic_cast<QVImageElement*>(node) &&
        !dynamic_cast<QVImageGenerator*>(node) && !dynamic_cast<QVCloneGenerator*>(node))
        return done(0);
    if (node && !node->isMask() && !factoryIsKind(source, kGroupPluginNodeClassID) &&
        !dynamic_cast<QVRigWidget*>(node)) {
        // A node of the same scene can only get bit 2, one from elsewhere only bit 1, and only if
        // it can be copied. With 3 offered the answers are 2 and 1; with 1 offered, a node of the
        // same scene is refused.
        if (node->getScene() && node->getScene() == getScene())
            answer = offered & 2;
        else if (node->canCopy())
            answer = offered & 1;
        return done(answer);
    }
    if (node && node->isMask() && getDimensionType() == kDimension3D && !isFlattened())
        return done(0);
    return QVElement::allowDrag(source, target, offered, allowed, position, value);
}

bool QVGroup::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t dragFlags,
                                   std::uint32_t position, std::uint32_t value, std::uint32_t operation,
                                   const CMTime& dropTime)
{
    auto* node = dynamic_cast<QVSceneNode*>(source);
    // The ancestor test is made again because nothing here depends on allowDrag having been
    // called. A node dropped on its own channel is refused too.
    if (!source || isThisOrAbove(*this, source) || (node && node->getRootChannel() == target))
        return false;
    const bool memberDrop = (operation & 0x8) != 0;
    // Handled here are ordinary nodes without bit 0x8 and masks with it, which become members. The
    // other two pairings go to the base class.
    if (!node || node->isMask() != memberDrop)
        return QVElement::performDragOperation(source, target, dragFlags, position, value, operation, dropTime);

    auto* transformNode = dynamic_cast<QVTransformNode*>(node);
    auto* oldOwner = dynamic_cast<QVGroup*>(node->getParent());
    // Baking keeps the node where it appears when its owner changes: to global through the old
    // owner, then to local through this group. Bit 0x20 turns it off, and a move within the same
    // group needs none.
    bool baking = !(dragFlags & 0x20) && oldOwner != this && transformNode;
    const KWString reorder = QVLocalizedString("Undo Reorder");
    if (oldOwner && baking) {
        // The bake rewrites the rotation keypoints: undo brings them back.
        transformNode->getRootChannel()->addToUndo(&transformNode->getRotationChannel(), reorder);
        oldOwner->transformToGlobal(transformNode);
    }
    // Remembered now because removal follows, and the undo step at the end depends on where the
    // node came from.
    const bool fromScene = node->getScene() != nullptr;
    if (fromScene) {
        // Undo is recorded while the node still has its old place, before it is removed.
        node->addToUndo(reorder, memberDrop ? 5 : baking ? 4 : 3);
        node->removeFromParent();
    } else {
        baking = false;
        if (operation & 0x1) {
            // The shift brings the node's start to the drop time: starting at 2 s and dropped at 5
            // s, it moves by 3 s. Without a scene the frame duration is zero.
            const CMTime offset = CMTimeSubtract(dropTime, node->getRootChannel()->getTimeExtent().start);
            const CMTime frame = getScene() ? getScene()->getSettings().getFrameDuration() : kCMTimeZero;
            shiftRecursive(*node->getRootChannel(), offset, frame);
            if (factoryIsKind(node, kGroupTextGeneratorClassID))
                QVMsgTracerLogFeatureUsage("Text Generator", node->getName().toUTF8().c_str());
            else if (dynamic_cast<QVImageGenerator*>(node))
                QVMsgTracerLogExtendaUsage(node, "Generators");
        }
    }
    QVSceneNode* anchor = nullptr;
    QVSceneNode* previous = nullptr;
    // Finds the member to insert after. For A, B, C with B as target, position 3 gives B and other
    // positions give A; before A, or with no match, it stays null. The search has to follow the
    // removal, or a node dropped just before its next neighbour could become its own anchor.
    for (QVSceneNode* child : _descendants) {
        if (child && child->getRootChannel() == target) {
            anchor = position == 3 ? child : previous;
            break;
        }
        previous = child;
    }
    if (node->isMask() && memberDrop)
        node->clearIsMask();
    // The scene is set first, so the conversion to local runs on a node that belongs to it again.
    if (transformNode && baking) {
        transformNode->setScene(getScene());
        transformToLocal(transformNode);
    }
    addDescendantAfter(node, anchor);
    dirty();
    // A node new to the scene records its undo only after insertion, unlike a moved one, which did
    // so before removal.
    if (!fromScene)
        node->addToUndo(QVLocalizedString(dynamic_cast<QVImageGenerator*>(node) ? "Undo New Generator" : "Undo Paste"), 1);
    if (getScene())
        post(*this, kNotifyMembersChanged);
    return true;
}
