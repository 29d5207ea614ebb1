// A scene node's element in the project file: its header (element name by
// class, name, ID, factory), its body (flags, linked objects, channels,
// effects, behaviours), the reading of each child and the marking of the
// factories the element names.

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVNULLBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace {

// Elements of the node's scopes.
enum : std::uint32_t {
    kSnfNodeLayer = 61,
    kSnfNodeSceneNode = 62,
    kSnfNodeGroup = 63,
    kSnfNodeAudio = 64,
    kSnfNodeAudioTrack = 65,
    kSnfNodeFootage = 66,
    kSnfNodeClip = 67,
    kSnfNodeFilter = 68,
    kSnfNodeBehavior = 69,
    kSnfNodeMask = 70,
    kSnfNodeFlags = 200,
    kSnfNodeLinkedObjects = 201,
};

// Attributes.
enum : std::uint32_t {
    kSnfAttrPluginUUID = 7,
    kSnfAttrPluginVersion = 8,
    kSnfAttrPluginDynamicParams = 9,
    kSnfAttrName = 110,
    kSnfAttrID = 111,
    kSnfAttrFactoryID = 113,
    kSnfAttrVersion = 116,
    kSnfAttrPluginName = 118,
};

constexpr KWUUID kSnfRigBehaviorClassID{0xDD0036F9u, 0x6C9E4BFDu, 0xADB82F71u, 0xFBF5C9D8u};
constexpr KWUUID kSnfNULLBehaviorClassID{0x74EE4FCAu, 0x46E811D8u, 0x931B000Au, 0x95B0025Au};
constexpr KWUUID kSnfMotionToForcesClassID{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au};
// Built-in behaviours count down from the top of the ID space; ordinary IDs
// count up from 10000 and never reach the upper half.
constexpr std::uint32_t kSnfBuiltInRangeStart = 0x80000000u;

/// The scene to report a dropped element to: the node's, or the one being
/// read (a node whose ID was taken joins its scene only when reading ends).
QVScene* snfReportingScene(const QVSceneNode& node)
{
    return node.getScene() ? node.getScene() : QVScene::getSceneBeingRead();
}

void snfNoteSkipped(const QVSceneNode& node, const KWStreamElement& element, const KWString& text,
                 bool unknownFactory = false)
{
    if (QVScene* scene = snfReportingScene(node))
        scene->noteSkippedElement(element.getLineNumber(), text, unknownFactory);
}

KWSerializer* snfSerializerOf(QVObjectManipulator* object) { return object; }

bool snfIsNotSaved(QVObjectManipulator* object)
{
    return object->getRootChannel() && object->getRootChannel()->testFlag(kQVChannelFlagNotSaved);
}

/// The element a node is written as; its class decides, a mask whatever its
/// class.
std::uint32_t snfElementFor(QVSceneNode& node)
{
    if (node.testNodeFlag(kQVSceneNodeIsMask))
        return kSnfNodeMask;
    if (dynamic_cast<QVLayer*>(&node))
        return kSnfNodeLayer;
    if (dynamic_cast<QVGroup*>(&node))
        return kSnfNodeGroup;
    if (dynamic_cast<QVFootageLayer*>(&node))
        return kSnfNodeFootage;
    if (dynamic_cast<QVFootage*>(&node))
        return kSnfNodeClip;
    if (dynamic_cast<QVAudioLayer*>(&node))
        return kSnfNodeAudio;
    if (dynamic_cast<QVAudioTrack*>(&node))
        return kSnfNodeAudioTrack;
    return kSnfNodeSceneNode;
}

/// Whether the element's name stands for the node's class (so that its
/// factory need not be listed in the file).
bool snfClassIsImplied(QVSceneNode& node)
{
    return dynamic_cast<QVLayer*>(&node) || dynamic_cast<QVGroup*>(&node) || dynamic_cast<QVFootageLayer*>(&node) ||
           dynamic_cast<QVFootage*>(&node) || dynamic_cast<QVAudioLayer*>(&node) ||
           dynamic_cast<QVAudioTrack*>(&node);
}

void snfWriteChildObject(KWSerializerWriteStream& stream, KWSerializer& child, bool c)
{
    child.writeHeader(stream, false);
    child.writeBody(stream, false, true, c);
    stream.endElement();
}

} // namespace

// =============================================================================================
// Writing
// =============================================================================================

void QVSceneNode::writeHeader(KWSerializerWriteStream& stream, bool)
{
    const bool internalName = saveInternalName();
    stream.pushScope(QVSceneNodeWriteScope);
    const std::uint32_t element = snfElementFor(*this);
    stream.startElement(element);
    stream.writeAttribute(kSnfAttrName, getName());
    stream.writeAttribute(kSnfAttrID, getInstanceID());
    const bool namesFactory = element == kSnfNodeMask || element == kSnfNodeSceneNode;
    // Per-file factory numbers differ between files of one state: hashes
    // leave them out.
    if (namesFactory && !stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kSnfAttrFactoryID, factory->fileRefID());
    // The mask element has no plug-in attributes in its scope.
    if (element != kSnfNodeMask)
        writePluginAttributes(stream);
    if (internalName)
        stream.writeAttribute(kSnfAttrPluginName, getInternalName());
    if (element == kSnfNodeSceneNode)
        stream.writeAttribute(kSnfAttrVersion, getVersion());
    stream.popScope();
}

void QVSceneNode::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(QVSceneNodeWriteScope);
    writeDynamicParamsInBody(stream);
    stream.startElement(kSnfNodeFlags);
    stream.writeValue(std::uint32_t(getFlags() & ~kQVSceneNodeWritten));
    stream.endElement();
    for (std::uint32_t id : _linkedIDs) {
        stream.startElement(kSnfNodeLinkedObjects);
        stream.writeValue(id);
        stream.endElement();
    }
    _rootChannel.serializeSelfOnly(stream, a, b);
    for (QVChannelFolder* folder : {&_propertiesFolder, &_objectFolder}) {
        folder->writeHeader(stream, false);
        folder->writeBody(stream, false, true, c);
        stream.endElement();
    }
    if (b) {
        for (QVEffect* effect : _effects)
            if (effect && !snfIsNotSaved(effect))
                snfWriteChildObject(stream, *snfSerializerOf(effect), c);
        for (QVBehavior* behavior : _behaviors)
            if (behavior && !snfIsNotSaved(behavior))
                snfWriteChildObject(stream, *snfSerializerOf(behavior), c);
    }
    stream.popScope();
    // Hashing is no save, and render threads hash one node at once.
    if (!stream.isHashStream())
        _flags.fetch_or(kQVSceneNodeWritten, std::memory_order_relaxed);
}

void QVSceneNode::writeDynamicParamsInBody(KWSerializerWriteStream&) {}

void QVSceneNode::writePluginAttributes(KWSerializerWriteStream&) {}

void QVSceneNode::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool)
{
    if (!snfClassIsImplied(*this))
        if (QVFactory* factory = getFactory())
            factory->setNeedsSaving(true);
    for (QVBehavior* behavior : _behaviors)
        if (behavior && !snfIsNotSaved(behavior))
            behavior->markFactoriesForSerialization(stream, false);
    for (QVEffect* effect : _effects)
        if (effect && !snfIsNotSaved(effect))
            effect->markFactoriesForSerialization(stream, false);
    if (hasDescendants())
        for (QVSceneNode* child : _descendants)
            if (child)
                child->markFactoriesForSerialization(stream, false);
    if (hasMasks())
        for (QVSceneNode* mask : _masks)
            if (mask)
                mask->markFactoriesForSerialization(stream, false);
    _rootChannel.markChannelFactoriesForSerialization(stream);
}

// =============================================================================================
// Reading
// =============================================================================================

bool QVSceneNode::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVSceneNodeReadScope);
    _rootChannel.parseBegin(stream);
    _linkedIDs.clear();
    _behaviorsHeldAtParseBegin.assign(_behaviors.begin(), _behaviors.end());
    return true;
}

bool QVSceneNode::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The root sees every element: it reads its own channels and skips what
    // nobody knows.
    _rootChannel.parseElement(stream, element);
    const KWScope* table = element.getScopeTable();
    if (element.getTag() == KWStreamElement::kUnknownTag) {
        // The root skipped it: no reader of this system knows it.
        snfNoteSkipped(*this, element,
                       KWString::ssprintf("unknown element \"%s\" inside \"%s\" was not read",
                                          element.getName().c_str(), getName().toUTF8().c_str()));
        return true;
    }
    if (table == QVSceneScope || table == QVDocumentScope) {
        // Named only by the vocabulary of an element around this one: no
        // reader of this node takes it (a container that does not read its
        // children yet), and its content must not reach this node.
        snfNoteSkipped(*this, element,
                    KWString::ssprintf("\"%s\" inside \"%s\" was not read", element.getName().c_str(),
                                       getName().toUTF8().c_str()));
        stream.skip();
        return true;
    }
    if (table != QVSceneNodeReadScope)
        return true;
    switch (element.getTag()) {
    case kSnfNodeFilter: readEffectElement(stream, element); break;
    case kSnfNodeBehavior: readBehaviorElement(stream, element); break;
    case kSnfNodeFlags: {
        std::uint32_t flags = getFlags();
        stream.getAsUInt32(element, flags);
        setFlags(flags);
        break;
    }
    case kSnfNodeLinkedObjects: {
        std::uint32_t id = 0;
        if (stream.getAsUInt32(element, id))
            _linkedIDs.push_back(id);
        break;
    }
    default: break;
    }
    return true;
}

void QVSceneNode::readEffectElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t factoryID = 0;
    std::uint32_t id = 0;
    KWString name;
    KWString pluginUUID;
    KWString internalName;
    double version = 0.0;
    stream.getAttributeAsUInt32(element, kSnfAttrFactoryID, factoryID);
    stream.getAttributeAsString(element, kSnfAttrName, name);
    stream.getAttributeAsUInt32(element, kSnfAttrID, id);
    stream.getAttributeAsString(element, kSnfAttrPluginUUID, pluginUUID);
    if (!stream.getAttributeAsString(element, kSnfAttrPluginName, internalName))
        internalName = name;
    stream.getAttributeAsDouble(element, kSnfAttrVersion, version);
    std::int32_t pluginVersion = 0;
    bool dynamicParams = false;
    stream.getAttributeAsInt32(element, kSnfAttrPluginVersion, pluginVersion);
    stream.getAttributeAsBool(element, kSnfAttrPluginDynamicParams, dynamicParams);
    if (!QVScene::admitObjectRead(stream))
        return;

    QVFactory* factory = QVFactories::getInstance().lookupFactory(factoryID);
    auto* effectFactory = dynamic_cast<QVEffectFactory*>(factory);
    QVEffect* effect = nullptr;
    if (!effectFactory) {
        snfNoteSkipped(*this, element,
                    KWString::ssprintf("effect \"%s\" of \"%s\" dropped: factory %u is not a known effect factory",
                                       name.toUTF8().c_str(), getName().toUTF8().c_str(), factoryID),
                    true);
    } else if (auto* replacements = dynamic_cast<QVCrystineReplacementEffect_Factory*>(factory)) {
        // Older files name the legacy filter only: plug-in version 0.
        effect = pluginUUID.empty() ? replacements->createOldEffect(internalName, id, version)
                                    : replacements->createEffect(pluginUUID, id, pluginVersion);
    } else if (auto* plugInFilters = dynamic_cast<QVFxFilter_Factory*>(factory)) {
        try {
            effect = plugInFilters->createEffect(pluginUUID.empty() ? internalName : pluginUUID, id, pluginVersion,
                                                 dynamicParams);
        } catch (const std::exception& error) {
            // A plug-in that fails while it is made takes its element with it.
            snfNoteSkipped(*this, element,
                           KWString::ssprintf("effect \"%s\" of \"%s\" dropped: its plug-in could not be made (%s)",
                                              name.toUTF8().c_str(), getName().toUTF8().c_str(), error.what()));
            effect = nullptr;
        }
        // Made from its identifier, the filter keeps the name it was saved
        // under as its plug-in name.
        if (auto* filter = dynamic_cast<QVFxFilter*>(effect); filter && !pluginUUID.empty())
            filter->setInternalName(internalName);
    } else {
        effect = effectFactory->createEffect(pluginUUID.empty() ? internalName : pluginUUID, id);
        if (!effect)
            snfNoteSkipped(*this, element,
                        KWString::ssprintf("effect \"%s\" of \"%s\" dropped: its factory made none",
                                           name.toUTF8().c_str(), getName().toUTF8().c_str()));
    }
    if (!effect) {
        // Its parameters would otherwise reach this node's channels.
        stream.skip();
        return;
    }
    effect->setVersion(version);
    effect->setName(name, false);
    effect->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
    insertEffectBefore(effect, nullptr);
    stream.pushHandler(snfSerializerOf(effect));
}

void QVSceneNode::readBehaviorElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t factoryID = 0;
    std::uint32_t id = 0;
    KWString name;
    stream.getAttributeAsUInt32(element, kSnfAttrFactoryID, factoryID);
    stream.getAttributeAsString(element, kSnfAttrName, name);
    stream.getAttributeAsUInt32(element, kSnfAttrID, id);
    if (!QVScene::admitObjectRead(stream))
        return;

    // Behaviours read go before those the node held when reading began (the
    // built-in one stays last), in file order; into a node that held none
    // they are appended.
    QVBehavior* heldFirst = nullptr;
    for (QVBehavior* held : _behaviorsHeldAtParseBegin)
        if (std::find(_behaviors.begin(), _behaviors.end(), held) != _behaviors.end()) {
            heldFirst = held;
            break;
        }

    QVFactory* factory = QVFactories::getInstance().lookupFactory(factoryID);
    auto* behaviorFactory = dynamic_cast<QVBehaviorFactory*>(factory);
    if (!behaviorFactory) {
        // A stand-in keeps the behaviour's name and ID in the list.
        QVBehavior* placeholder = nullptr;
        if (theApp && theApp->factories)
            placeholder = theApp->createBehavior(kSnfNULLBehaviorClassID, name, id);
        else if (auto* nullFactory =
                     dynamic_cast<QVBehaviorFactory*>(QVFactories::getInstance().findFactory(kSnfNULLBehaviorClassID)))
            placeholder = nullFactory->createBehavior(name, id);
        snfNoteSkipped(*this, element,
                    KWString::ssprintf("behaviour \"%s\" of \"%s\": factory %u is not a known behaviour factory; "
                                       "its settings are kept unread",
                                       name.toUTF8().c_str(), getName().toUTF8().c_str(), factoryID),
                    true);
        if (placeholder) {
            placeholder->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
            insertBehaviorBefore(placeholder, heldFirst);
        }
        // The placeholder keeps the element as read, for a later open with
        // the plug-in; nothing of it reaches this node's readers.
        if (auto* kept = dynamic_cast<QVNULLBehavior*>(placeholder))
            kept->keepMissingElement(stream, factoryID);
        else
            stream.skip();
        return;
    }

    if (factory->isKindOfClass(kSnfMotionToForcesClassID)) {
        // A transform node is built with its motion-to-forces behaviour: the
        // element is read into that one, never into a second.
        QVMotionToForcesBehavior* builtIn = nullptr;
        for (QVBehavior* held : _behaviorsHeldAtParseBegin)
            if (auto* forces = dynamic_cast<QVMotionToForcesBehavior*>(held);
                forces && std::find(_behaviors.begin(), _behaviors.end(), held) != _behaviors.end()) {
                builtIn = forces;
                break;
            }
        const bool hasOne = std::any_of(_behaviors.begin(), _behaviors.end(), [](QVBehavior* behavior) {
            return dynamic_cast<QVMotionToForcesBehavior*>(behavior) != nullptr;
        });
        if (builtIn) {
            // Claimed: a second element finds it no longer held.
            _behaviorsHeldAtParseBegin.erase(
                std::find(_behaviorsHeldAtParseBegin.begin(), _behaviorsHeldAtParseBegin.end(), builtIn));
            adoptBuiltInBehavior(builtIn, name, id);
            stream.pushHandler(snfSerializerOf(builtIn));
            return;
        }
        if (hasOne) {
            snfNoteSkipped(*this, element,
                        KWString::ssprintf("a second motion-to-forces behaviour of \"%s\" was dropped",
                                           getName().toUTF8().c_str()));
            stream.skip();
            return;
        }
        if (id >= kSnfBuiltInRangeStart)
            QVSimulationBehavior::reserveBuiltInID(id);
    } else {
        // Another behaviour the node is built with (one kept out of files,
        // such as a text layer's own motion-to-forces behaviour) takes the
        // element of its factory too, never a second behaviour.
        const auto builtInOfFactory = [&](QVBehavior* held) {
            return held->getFactory() == factory && held->getRootChannel() &&
                   held->getRootChannel()->testFlag(kQVChannelFlagNotSaved) &&
                   std::find(_behaviors.begin(), _behaviors.end(), held) != _behaviors.end();
        };
        const auto claimed =
            std::find_if(_behaviorsHeldAtParseBegin.begin(), _behaviorsHeldAtParseBegin.end(), builtInOfFactory);
        if (claimed != _behaviorsHeldAtParseBegin.end()) {
            QVBehavior* builtIn = *claimed;
            _behaviorsHeldAtParseBegin.erase(claimed);
            adoptBuiltInBehavior(builtIn, name, id);
            stream.pushHandler(snfSerializerOf(builtIn));
            return;
        }
        if (std::any_of(_behaviors.begin(), _behaviors.end(), builtInOfFactory)) {
            snfNoteSkipped(*this, element,
                        KWString::ssprintf("a second built-in behaviour \"%s\" of \"%s\" was dropped",
                                           name.toUTF8().c_str(), getName().toUTF8().c_str()));
            stream.skip();
            return;
        }
    }

    QVBehavior* behavior = behaviorFactory->createBehavior(name, id);
    if (!behavior) {
        snfNoteSkipped(*this, element,
                    KWString::ssprintf("behaviour \"%s\" of \"%s\" dropped: its factory made none",
                                       name.toUTF8().c_str(), getName().toUTF8().c_str()));
        stream.skip();
        return;
    }
    // A rig behaviour goes last, after every other.
    QVBehavior* before = factory->isKindOfClass(kSnfRigBehaviorClassID) ? nullptr : heldFirst;
    behavior->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
    insertBehaviorBefore(behavior, before);
    stream.pushHandler(snfSerializerOf(behavior));
}

void QVSceneNode::adoptBuiltInBehavior(QVBehavior* builtIn, const KWString& name, std::uint32_t id)
{
    builtIn->setName(name, false);
    builtIn->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
    const std::uint32_t oldID = builtIn->getInstanceID();
    if (id == 0 || id == oldID)
        return;
    // The file's ID, so that the next save writes what was read; the
    // built-in range moves below it so that no later node takes it again.
    if (id >= kSnfBuiltInRangeStart)
        QVSimulationBehavior::reserveBuiltInID(id);
    QVScene* scene = getScene();
    if (scene) {
        scene->unregisterObject(builtIn);
        scene->removeObjectFromLoadObjectsWithDuplicateIDs(builtIn);
        scene->removeAllDependencies(oldID);
    }
    builtIn->getRootChannel()->setID(id);
    if (scene) {
        scene->registerObject(builtIn);
        scene->addNodeDependency(id, getInstanceID());
    }
}

bool QVSceneNode::parseEnd(KWSerializerReadStream& stream)
{
    _rootChannel.parseEnd(stream);
    _behaviorsHeldAtParseBegin.clear();
    // A copy: a behaviour may change the list when told.
    const std::vector<QVBehavior*> behaviors(_behaviors.begin(), _behaviors.end());
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it)
        if (*it)
            (*it)->sceneNodeDidLoad();
    finishInitializing();
    return true;
}
