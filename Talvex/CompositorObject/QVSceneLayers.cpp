// Placing nodes in the scene: where a node of each kind belongs, and the
// containers (layers, the footage layer, the audio layer and its master
// track) made for it on the way.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Contourkit/QVShape.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <vector>

namespace sceneLayers {
namespace {

// addNode finds nodes by C++ type and makes containers by these class IDs. The values identify
// registered classes, so they must match what the factories answer; changing one makes creation or
// matching fail without a build error.
constexpr KWUUID kLayerClassID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
constexpr KWUUID kFootageLayerClassID{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu};
constexpr KWUUID kAudioLayerClassID{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu};
constexpr KWUUID kAudioMasterTrackClassID{0x6B337E9Cu, 0x21AA11D7u, 0xA0870003u, 0x9375D2BAu};
constexpr KWUUID kLightClassID{0xC8607B29u, 0x4C0446CEu, 0xA658E7C2u, 0x90B295F5u};
constexpr KWUUID kRigClassID{0x40224638u, 0x5249454Bu, 0x90E08B2Eu, 0xE1B6BF06u};
// Classes defined outside the core, told apart for the usage log.
constexpr KWUUID kTextInputClassID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};
constexpr KWUUID kTextGeneratorClassID{0xE1A985FAu, 0x20FD4993u, 0xA85AB64Fu, 0x7628BF75u};
constexpr KWUUID kRotoshapeClassID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};
constexpr KWUUID kParticlesClassID{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u};
constexpr KWUUID kReplicatorClassID{0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au};
constexpr KWUUID kImageGeneratorClassID{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u};

// A node without a factory matches no class, so callers may pass any non-null node.
bool factoryIsKindOf(QVSceneNode* node, const KWUUID& classID)
{
    QVFactory* factory = node->getFactory();
    return factory && factory->isKindOfClass(classID);
}

// Compares the class ID itself: a class registered under an ID of its own does not match here,
// even where factoryIsKindOf would accept it.
bool factoryIs(QVSceneNode* node, const KWUUID& classID)
{
    QVFactory* factory = node->getFactory();
    return factory && factory->getClassID() == classID;
}

/// A container made through the application's factories, with a fresh ID.
QVSceneNode* createContainer(const KWUUID& classID, const char* nameKey)
{
    // Null from here makes addNode give up before it has detached the node, so a failed creation
    // leaves the node where it was. Callers must test the result.
    if (!theApp)
        return nullptr;
    return theApp->createSceneNode(classID, QVLocalizedString(nameKey), QVChannelBase::nextID());
}

/// Whether one of the shape's own folders (fill or outline) is on.
bool folderEnabled(const QVChannelFolder* folder) { return folder && folder->isEnabled(true, true); }

/// The usage-log entry of a node new to the scene: the first class that
/// matches.
void logFeatureUsage(QVSceneNode* node)
{
    // Kept in a local so that the c_str() pointers passed below stay valid during each call.
    const std::string name = node->getName().toUTF8();
    if (factoryIsKindOf(node, kTextInputClassID)) {
        QVMsgTracerLogFeatureUsage("Text", nullptr);
    } else if (factoryIsKindOf(node, kTextGeneratorClassID)) {
        QVMsgTracerLogFeatureUsage("Text Generator", name.c_str());
    } else if (factoryIs(node, kRotoshapeClassID)) {
        // The shape names its fill and outline folders by their keys, not by
        // the words shown: they are asked for, not searched for by name.
        auto* rotoshape = dynamic_cast<QVRotoshape*>(node);
        // Stays null when the factory claims the class but the object is of another type; such a
        // node is logged as "Shapes" by the last branch.
        const QVShape* shape = rotoshape ? &rotoshape->getShape() : nullptr;
        // The fill is asked first: fill and outline both on gives "Shapes", the outline alone
        // gives "Paint", and neither gives "Shapes" again.
        if (shape && folderEnabled(shape->getFillFolder()))
            QVMsgTracerLogFeatureUsage("Shapes", nullptr);
        else if (shape && folderEnabled(shape->getStrokeFolder()))
            QVMsgTracerLogFeatureUsage("Paint", nullptr);
        else
            QVMsgTracerLogFeatureUsage("Shapes", nullptr);
    } else if (factoryIs(node, kParticlesClassID)) {
        QVMsgTracerLogFeatureUsage("Particles", name.c_str());
    } else if (factoryIs(node, kReplicatorClassID)) {
        QVMsgTracerLogFeatureUsage("Replicators", name.c_str());
    } else if (factoryIsKindOf(node, kImageGeneratorClassID)) {
        QVMsgTracerLogExtendaUsage(node, "Generators");
    }
}

/// The usage-log entry of media placed in the footage layer: what kind of
/// media it is, its format and codec, and the size it shows at.
void logMediaUsage(const QVFootage* footage)
{
    // The casts cut off a fraction rather than round it.
    QVMsgTracerLogMediaUsage(footage->getKindName(), footage->getFormatName(), footage->getCodecName(),
                             static_cast<int>(footage->getDisplayWidth()),
                             static_cast<int>(footage->getDisplayHeight()));
}

void recomputeTimeRange(QVSceneNode* container)
{
    container->getRootChannel()->recomputeTimeRangeFromChildren(true, true, true, true, false);
}

} // namespace
} // namespace sceneLayers

// Sorts the node by its C++ type and finds or makes the container that type belongs in. The
// branches share one order: container first, then detach() from the old place, insertion, and the
// undo record of a new node. Because a container is secured before detach(), a failed creation
// returns with the node still in its old place. before and sibling give the position, among the
// roots or inside the container depending on the branch.
void QVScene::addNode(QVSceneNode* node, const KWString& undoName, std::uint32_t options, bool before,
                      QVSceneNode* sibling)
{
    using namespace sceneLayers;
    if (!node)
        return;
    const bool recordUndo = (options & kAddNodeRecordUndo) != 0;
    // Looked up once, before anything moves: after detach() the node has left the scene and the
    // answer would be lost. It decides between a move and an addition in the steps below.
    const bool wasInScene = getNode(node->getInstanceID()) != nullptr;
    // An empty name from the caller falls back to the paste wording for additions and the reorder
    // wording for moves.
    const KWString additionName = undoName.empty() ? QVLocalizedString("Undo Paste") : undoName;
    const KWString moveName = undoName.empty() ? QVLocalizedString("Undo Reorder") : undoName;

    // For a node already in the scene, records the undo while it still stands in its old place,
    // then takes it out. A new node has no place to leave.
    auto detach = [&] {
        if (!wasInScene)
            return;
        if (recordUndo)
            node->addToUndo(moveName, 3);
        node->removeFromParent();
    };
    auto recordAddition = [&](QVSceneNode* added) {
        if (recordUndo)
            added->addToUndo(additionName, 1);
    };
    // A moved node was recorded by detach(); only a new one is recorded here, after insertion, so
    // the node gets one record per call.
    auto recordNewNode = [&] {
        if (!wasInScene)
            recordAddition(node);
    };
    auto insertInto = [&](QVSceneNode* container, QVSceneNode* at) {
        if (before)
            container->addDescendantBefore(node, at);
        else
            container->addDescendantAfter(node, at);
    };
    // Takes the root as an argument because it may be the node itself or a layer made to hold it;
    // sibling positions that root either way.
    auto placeAmongRoots = [&](QVSceneNode* root) {
        if (before)
            addRootNodeBefore(root, sibling);
        else
            addRootNodeAfter(root, sibling);
    };
    // The empty test is needed because back() must not be called on an empty list.
    auto appendRoot = [&](QVSceneNode* root) {
        if (_rootNodes.empty())
            addRootNode(root);
        else
            addRootNodeAfter(root, _rootNodes.back());
    };

    if (dynamic_cast<QVFootage*>(node)) {
        // The first footage layer of the scene is reused whatever the options say, so footage does
        // not follow the active layer.
        QVSceneNode* layer = begin_t<QVFootageLayer>() != end_t<QVFootageLayer>() ? *begin_t<QVFootageLayer>() : nullptr;
        if (!layer) {
            layer = createContainer(kFootageLayerClassID, "Footage Layer Name");
            if (!layer)
                return;
            appendRoot(layer);
            recordAddition(layer);
        }
        detach();
        insertInto(layer, sibling);
        logMediaUsage(static_cast<QVFootage*>(node));
        recordNewNode();
    } else if (dynamic_cast<QVAudioTrack*>(node)) {
        QVSceneNode* layer = begin_t<QVAudioLayer>() != end_t<QVAudioLayer>() ? *begin_t<QVAudioLayer>() : nullptr;
        if (!layer) {
            layer = createContainer(kAudioLayerClassID, "Audio Layer Name");
            if (!layer)
                return;
            appendRoot(layer);
            recordAddition(layer);
        }
        // The whole scene is searched, so a master track is made for the first audio track and
        // found again for the next. It goes in before the node, which needs the layer complete.
        if (begin_t<QVAudioMasterTrack>() == end_t<QVAudioMasterTrack>()) {
            QVSceneNode* master = createContainer(kAudioMasterTrackClassID, "Audio Master Track Name");
            if (!master)
                return;
            layer->addDescendantAfter(master, nullptr);
        }
        detach();
        insertInto(layer, sibling);
        recomputeTimeRange(layer);
        postNotification(0x20);
        recordNewNode();
    } else if (dynamic_cast<QVImageElement*>(node)) {
        // Without kAddNodeIntoActiveLayer, or with no active layer, each image element gets a new
        // layer of its own.
        QVGroup* layer = (options & kAddNodeIntoActiveLayer) ? _activeLayer : nullptr;
        if (!layer) {
            QVSceneNode* created = createContainer(kLayerClassID, "Layer Name");
            layer = dynamic_cast<QVGroup*>(created);
            // The container must be a group. Anything else has no owner yet and is deleted here;
            // deleting null is harmless.
            if (!layer) {
                delete created;
                return;
            }
            placeAmongRoots(layer);
            // An existing active layer stays active and the selection is left alone; compare the
            // last branch, where a new layer takes over in every case.
            if (!_activeLayer) {
                _activeLayer = layer;
                clearSelection();
                selectObject(layer, false, true);
                setCurrentObject(layer);
            }
            layer->setToDefaultDimensionType(false);
            recordAddition(layer);
        }
        detach();
        // sibling has served to place a new layer among the roots; inside the layer the node gets
        // no sibling to stand by.
        insertInto(layer, nullptr);
        // The range is worked out from the children, so this has to follow the insertion.
        recomputeTimeRange(layer);
        postNotification(0x20);
        recordNewNode();
    } else if (auto* incoming = dynamic_cast<QVAudioLayer*>(node)) {
        // Looks for an audio layer other than the incoming one. If there is one, the tracks are
        // merged into it and the incoming layer itself is not placed.
        QVAudioLayer* existing = nullptr;
        for (auto it = begin_t<QVAudioLayer>(); it != end_t<QVAudioLayer>(); ++it)
            if (*it && *it != incoming) {
                existing = *it;
                break;
            }
        if (existing) {
            // The tracks change hands: each leaves the incoming layer first,
            // so that no track is owned (and deleted) by two layers.
            std::vector<QVSceneNode*> tracks;
            // Gathered first, because taking a track out changes the list being walked.
            for (QVSceneNode* child : incoming->descendantList())
                if (dynamic_cast<QVAudioTrack*>(child))
                    tracks.push_back(child);
            for (QVSceneNode* track : tracks) {
                incoming->removeDescendant(track);
                if (before)
                    existing->addDescendantBefore(track, nullptr);
                else
                    existing->addDescendantAfter(track, nullptr);
                if (!wasInScene)
                    recordAddition(track);
                // Done per track, since the return below skips the step at the end of the
                // function.
                addAllDependencies(track);
            }
            return;
        }
        addRootNode(node);
        recordNewNode();
    } else if (dynamic_cast<QVCamera*>(node) || dynamic_cast<QVLight*>(node) || dynamic_cast<QVRig*>(node) ||
               factoryIsKindOf(node, kLightClassID) || factoryIsKindOf(node, kRigClassID) ||
               dynamic_cast<QVGroup*>(node)) {
        // These kinds may stand among the roots, so no layer is made for them: they join the
        // active layer when asked to, otherwise they become roots beside sibling.
        QVGroup* layer = (options & kAddNodeIntoActiveLayer) ? _activeLayer : nullptr;
        detach();
        if (layer) {
            insertInto(layer, sibling);
            recomputeTimeRange(layer);
        } else {
            placeAmongRoots(node);
        }
        recordNewNode();
    } else {
        QVGroup* active = _activeLayer;
        // True when the active layer would be used but is a 360 group the caller wants kept clear.
        // With both options set and a 360 group active, layer below becomes null and a new one is
        // made; with kAddNodeIntoActiveLayer alone, the 360 group takes the node.
        const bool into360 = (options & kAddNodeIntoActiveLayer) && active && (options & kAddNodeNotInto360Layer) &&
                             active->is360Group();
        QVGroup* layer = (options & kAddNodeIntoActiveLayer) && !into360 ? active : nullptr;
        QVGroup* created = nullptr;
        if (!layer) {
            QVSceneNode* made = createContainer(kLayerClassID, "Layer Name");
            created = dynamic_cast<QVGroup*>(made);
            if (!created) {
                delete made;
                return;
            }
            // In the 360 case sibling is not used for placing the new layer.
            if (into360)
                addRootNode(created);
            else
                placeAmongRoots(created);
            _activeLayer = created;
            // Either keep flag leaves the selection and current object as they were, although the
            // active layer has already changed.
            if (!(options & (kAddNodeKeepSelection | kAddNodeKeepSelection2))) {
                clearSelection();
                selectObject(created, false, true);
                setCurrentObject(created);
                postNotification(0x20);
            }
            created->setToDefaultDimensionType(false);
            recordAddition(created);
        }
        detach();
        // A layer made above takes the node directly. Otherwise the walk goes up from the current
        // object to the nearest group that itself has a parent. With the current object in group G
        // inside layer L, G is chosen; with it directly in L, a root, the walk finds nothing and
        // the active layer is used.
        QVSceneNode* container = created;
        if (!container) {
            for (QVSceneNode* at = _currentObject; at && !container; at = at->getParent())
                if (at->getParent() && dynamic_cast<QVGroup*>(at))
                    container = at;
        }
        if (!container)
            container = layer;
        if (!container)
            return;
        insertInto(container, sibling);
        recomputeTimeRange(container);
        // Only additions are logged, so reordering a node does not count as using the feature
        // again.
        if (!wasInScene)
            logFeatureUsage(node);
        recordNewNode();
    }

    // While dependencies are suspended nothing is added here. The early returns above do not reach
    // this step.
    if (!testFlag(kFlagDependenciesSuspended))
        addAllDependencies(node);
}
