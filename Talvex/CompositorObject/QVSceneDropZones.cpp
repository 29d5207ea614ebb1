// Drop zones: the image elements whose media a user or a host replaces.
// Queries for the host interface and the conversion dialogs, new drop zones
// and title text at the selection, conversion of image elements, and the
// sources an effect or transition document must have.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <memory>

namespace sceneDropZones {
namespace {

// The footage and image element IDs serve to create nodes through the application. The text ID
// both creates title text and recognises it, and the remaining IDs only recognise objects by their
// factory.
constexpr KWUUID kDropFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
constexpr KWUUID kDropImageElementClassID{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
constexpr KWUUID kDropZoneTextInputClassID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};
/// A class no part of the system registers; only the insert position knows it.
constexpr KWUUID kDropZoneParentInsertClassID{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};
constexpr KWUUID kDropZoneRigWidgetClassID{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

// The three notification values go to postNotification. The two option values go to addNode and
// have no effect when a node is inserted below an owner instead.
constexpr std::uint32_t kDropZoneStructureNotification = 16;
constexpr std::uint32_t kDropZoneTextNotification = 0x30;
constexpr std::uint32_t kDropZonePublishNotification = 0x8000000;
constexpr std::uint32_t kDropZoneSourceOptions = 0x120;
constexpr std::uint32_t kDropZonePlainOptions = 0x20;

// The test goes by the object's factory rather than its C++ type, so it also works for classes
// that have no header here. A null object or one without a factory is of no class.
bool dropFactoryIsKindOf(const QVObjectManipulator* object, const KWUUID& classID)
{
    const QVFactory* factory = object ? const_cast<QVObjectManipulator*>(object)->getFactory() : nullptr;
    return factory && factory->isKindOfClass(classID);
}

/// The default name of a kind (kind 3 with title: the title background).
KWString dropZoneDefaultName(int kind, bool title)
{
    switch (kind) {
    case QVImageElement::kDropZoneTransitionA: return QVLocalizedString("Transition A Node Name");
    case QVImageElement::kDropZoneTransitionB: return QVLocalizedString("Transition B Node Name");
    case QVImageElement::kDropZoneEffectSource:
        return QVLocalizedString(title ? "Title Background Node Name" : "Effect Source Node Name");
    default: return QVLocalizedString("Channel Image Element Drop Zone");
    }
}

// The name must equal a default in the language now in use. A default name with anything appended
// to it, such as an index, counts as the user's own. The title background needs its own test
// because it shares kind 3 with the effect source.
bool isDropZoneDefaultName(const KWString& name)
{
    for (int kind = 0; kind <= 3; ++kind)
        if (name == dropZoneDefaultName(kind, false))
            return true;
    return name == dropZoneDefaultName(3, true);
}

/// A footage item for the placeholder media of the kind, added to the scene
/// with options; null when the media does not open or the item cannot be
/// made.
QVFootage* makeDropZonePlaceholderFootage(QVScene& scene, int kind, bool title, const KWString& name, std::uint32_t options)
{
    // The media is opened before any node is made, so media that fails to open leaves the scene
    // untouched. Callers must expect null and go on with an element that has no footage.
    std::shared_ptr<FLClip> clip;
    const KWURL media = QVImageElement::getDefaultDropZoneMedia(kind, title);
    if (media.isEmpty() || FLMediaManager::getInstance().open(media, clip) != kFLNoErr || !clip || !theApp)
        return nullptr;
    auto* footage =
        dynamic_cast<QVFootage*>(theApp->createSceneNode(kDropFootageClassID, name, QVChannelBase::nextID()));
    if (!footage)
        return nullptr;
    scene.addNode(footage, KWString(), options, false, nullptr);
    footage->setClip(std::move(clip), true, true, false);
    return footage;
}

// The extra flag matters only for clearing; setting the channel flag takes no such argument.
void setDropZoneDoNotPublish(QVChannelBase& channel, bool on, bool flag)
{
    if (on)
        channel.setFlag(kQVChannelFlagDoNotPublish);
    else
        channel.resetFlag(kQVChannelFlagDoNotPublish, flag);
}

// Call this once the node has its place and its footage, since it records the parent the node has
// at that moment. A node without a parent gets only its own dependencies, and nothing is recorded
// while the scene has dependencies suspended.
void recordDropZoneDependencies(QVScene& scene, QVSceneNode* node)
{
    if (scene.testFlag(QVScene::kFlagDependenciesSuspended))
        return;
    if (QVSceneNode* parent = node->getParent())
        scene.addNodeDependency(parent->getInstanceID(), node->getInstanceID());
    scene.addAllDependencies(node);
}

/// Gives the element new footage while it keeps its time extent.
void giveDropZoneFootageKeepingExtent(QVImageElement* element, QVFootage* footage)
{
    // Both times are read before the footage changes and written back after it, so whatever the
    // new footage does to them is undone. The extent is set last, on top of the restored offset.
    const KWTimeRange extent = element->getTimeExtent();
    const CMTime offset = element->getRootChannel()->getTimeOffset();
    element->setFootage(footage, false, 0);
    element->setTimeOffset(offset, true);
    element->setTimeExtent(extent, true);
}

/// Takes a template drop zone out of the scene again, with the placeholder
/// footage made for it when nothing else shows that footage.
void deleteDropZoneTemplate(QVScene& scene, std::uint32_t id)
{
    auto* element = dynamic_cast<QVImageElement*>(scene.getNode(id));
    if (!element)
        return;
    // The footage pointer must be fetched now, because the element that leads to it is deleted
    // below.
    QVFootage* footage = element->getFootage();
    // The element leaves the tree, the node registry and the dependency map before it is deleted,
    // so none of the three is left holding a freed node. The footage below goes the same way.
    element->removeFromParent();
    scene.unregisterNode(element);
    scene.removeAllDependencies(element);
    delete element;
    if (footage) {
        // The element's own dependencies are already gone, so an image element found here is
        // another user of the footage. This is how footage handed to a converted element survives:
        // the conversion records that dependency before the template is deleted. A null set means
        // that nothing depends on the footage.
        const std::set<std::uint32_t>* dependants = scene.getDependantNodes(footage->getInstanceID());
        bool shown = false;
        if (dependants)
            for (std::uint32_t dependant : *dependants)
                if (dynamic_cast<QVImageElement*>(scene.getNode(dependant)))
                    shown = true;
        if (!shown) {
            footage->removeFromParent();
            scene.unregisterNode(footage);
            scene.removeAllDependencies(footage);
            delete footage;
        }
    }
}

} // namespace
} // namespace sceneDropZones

using namespace sceneDropZones;

// --- Queries -------------------------------------------------------------------------------------------

namespace {

// Collects the IDs in the scene's iteration order, which decides the single answer of the
// transition queries. Callers get IDs rather than pointers, so the list itself stays valid when
// they change the scene.
template <class Test>
std::vector<std::uint32_t> dropZoneImageElementIDs(QVScene& scene, Test test)
{
    std::vector<std::uint32_t> ids;
    for (auto it = scene.begin_t<QVImageElement>(); it != scene.end_t<QVImageElement>(); ++it)
        if (*it && test(**it))
            ids.push_back((*it)->getInstanceID());
    return ids;
}

} // namespace

std::vector<std::uint32_t> QVScene::getAllDropZones()
{
    return dropZoneImageElementIDs(*this, [](const QVImageElement& e) { return e.isDropZone(); });
}

std::vector<std::uint32_t> QVScene::getAllImageElements()
{
    return dropZoneImageElementIDs(*this, [](const QVImageElement&) { return true; });
}

std::vector<std::uint32_t> QVScene::getAllEffectSources()
{
    return dropZoneImageElementIDs(*this, [](const QVImageElement& e) { return e.isEffectSource(); });
}

std::uint32_t QVScene::getTransitionA()
{
    // With several matching elements the first in scene order counts; 0 means there is none.
    const auto ids = dropZoneImageElementIDs(*this, [](const QVImageElement& e) { return e.isTransitionSourceA(); });
    return ids.empty() ? 0 : ids.front();
}

std::uint32_t QVScene::getTransitionB()
{
    const auto ids = dropZoneImageElementIDs(*this, [](const QVImageElement& e) { return e.isTransitionSourceB(); });
    return ids.empty() ? 0 : ids.front();
}

std::vector<std::uint32_t> QVScene::getAllTextInputElements()
{
    // Two conditions must hold: the factory is of the text class, and the element itself reports
    // that it is editable.
    std::vector<std::uint32_t> ids;
    for (auto it = begin_t<QVElement>(); it != end_t<QVElement>(); ++it)
        if (*it && dropFactoryIsKindOf(*it, kDropZoneTextInputClassID) && (*it)->isRLTEditable())
            ids.push_back((*it)->getInstanceID());
    return ids;
}

std::map<std::uint32_t, std::uint32_t> QVScene::getAllDropZonesMap()
{
    // Without input IDs the keys are positions: three zones give keys 0, 1 and 2. Position entries
    // made before an input ID is met stay in the map: two zones with input IDs 5 and 9 give 0 and
    // 5 for the first zone and 9 for the second.
    std::map<std::uint32_t, std::uint32_t> map;
    // The zones are gathered first because the keying by input ID has to go over all of them
    // again, including those already passed.
    std::vector<QVImageElement*> zones;
    for (auto it = begin_t<QVImageElement>(); it != end_t<QVImageElement>(); ++it)
        if (*it && (*it)->isDropZone())
            zones.push_back(*it);
    std::uint32_t position = 0;
    for (QVImageElement* zone : zones) {
        map[position] = zone->getInstanceID();
        if (zone->getDropZoneInputID() != 0) {
            // From the first drop zone with an input ID on, every drop zone
            // is keyed by its input ID.
            for (QVImageElement* keyed : zones)
                map[keyed->getDropZoneInputID()] = keyed->getInstanceID();
            return map;
        }
        ++position;
    }
    return map;
}

bool QVScene::hasRequiredDropZonesForDocumentType(QVDocumentType type)
{
    // A transition needs both of its sources, an effect at least one. Other document types have no
    // required drop zones.
    switch (type) {
    case kQVDocumentTypeEffect: return !getAllEffectSources().empty();
    case kQVDocumentTypeTransition: return getTransitionA() != 0 && getTransitionB() != 0;
    default: return true;
    }
}

// --- Insert position --------------------------------------------------------------------------------------

void QVScene::getInsertOwnerAndFirstNode(QVSceneNode** owner, QVSceneNode** firstNode)
{
    // Each topmost selected object is reduced to a scene node. The first such node becomes the
    // first node and its parent the owner; later ones only confirm that the parent is shared. With
    // X and Y selected in group G the result is owner G and first node X. If Y sits in group H
    // instead, the owner stays G but the first node becomes null.
    QVSceneNode* foundOwner = nullptr;
    QVSceneNode* foundFirst = nullptr;
    bool haveOwner = false;
    for (auto it = begin_all(); it != end_all(); ++it) {
        QVObjectManipulator* object = *it;
        if (!object)
            continue;
        // An object without a root channel passes as selected. Objects below a selected parent are
        // left out, so that only the top of each selected branch decides the position.
        const bool selected = !object->getRootChannel() || object->isSelected();
        if (!selected || object->isAnyParentSelected())
            continue;
        QVSceneNode* node = nullptr;
        auto* asNode = dynamic_cast<QVSceneNode*>(object);
        // Audio tracks and footage give no insert position, even when they are the only selection.
        if (dynamic_cast<QVAudioTrack*>(object) || dynamic_cast<QVFootage*>(object))
            continue;
        if (dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object)) {
            // An effect or behaviour stands for the scene node it belongs to.
            node = object->getSceneNode();
        } else if (auto* imageMask = dynamic_cast<QVImageMask*>(object)) {
            // The scene node of the mask's source (the owner unless one is
            // named); none without one.
            QVImageNode* source = imageMask->resolveSource();
            QVObjectManipulator* manipulator = source ? source->getObjectManipulator() : nullptr;
            node = manipulator ? manipulator->getSceneNode() : nullptr;
        } else if (asNode && asNode->isMask() && (dynamic_cast<QVRotoshape*>(object) || asNode->getParent())) {
            // A mask stands for the node it masks, so the new object goes beside that node and not
            // among its masks. A shape mask without a parent yields no node and is skipped; other
            // masks without a parent fall through to the cases below.
            node = asNode->getParent();
        } else if (dropFactoryIsKindOf(object, kDropZoneParentInsertClassID) || dropFactoryIsKindOf(object, kDropZoneRigWidgetClassID)) {
            node = asNode ? asNode->getParent() : nullptr;
        } else if (asNode) {
            node = asNode;
            // The climb goes on while the direct parent reports itself locked, so that the new
            // object lands beside a locked group and not inside it. The conversions lift the locks
            // first and so avoid this climb.
            while (node->getParent() && node->getParent()->isLocked(true))
                node = node->getParent();
        }
        if (!node)
            continue;
        if (!foundFirst) {
            foundFirst = node;
            // For a node at the root the owner stays null while the first node is set;
            // placeNewDropZoneObject takes that pair as an insertion at the root.
            if (node->getParent()) {
                foundOwner = node->getParent();
                haveOwner = true;
            }
            continue;
        }
        // A root-level node neither sets nor checks the owner.
        if (haveOwner && node->getParent() && node->getParent() != foundOwner) {
            // Only the first node is cleared, and that is enough: placeNewDropZoneObject ignores
            // an owner that comes without one.
            foundFirst = nullptr;
            break;
        }
    }
    // Either output may be null when the caller does not need it.
    if (owner)
        *owner = foundOwner;
    if (firstNode)
        *firstNode = foundFirst;
}

namespace {

void placeNewDropZoneObject(QVScene& scene, QVSceneNode* node, QVSceneNode* owner, QVSceneNode* first, std::uint32_t options)
{
    // With both nodes known, the new node goes below the owner directly before the first. With
    // only the first, the scene inserts before it. With no first node the scene chooses the place,
    // whatever the owner is.
    if (first && owner)
        owner->addDescendantBefore(node, first);
    else if (first)
        scene.addNode(node, KWString(), options, false, first);
    else
        scene.addNode(node, KWString(), options, false, nullptr);
}

// The element comes back configured but not yet in the scene, without footage and not registered;
// the caller has to place it. Null means that the application or the factory could not supply one.
QVImageElement* makeDropZoneImageElement(const KWString& name, int kind)
{
    if (!theApp)
        return nullptr;
    auto* element =
        dynamic_cast<QVImageElement*>(theApp->createSceneNode(kDropImageElementClassID, name, QVChannelBase::nextID()));
    if (!element)
        return nullptr;
    // The kind is set before the element is placed, so the transition queries can already tell
    // what it is once it is in the scene.
    element->setIsDropZone(1);
    element->setDropZoneType(kind);
    element->setIsPassthroughPlaceholder(0);
    element->getDropPanChannel().setFlag(kQVChannelFlagDoNotPublish);
    element->getDropScaleChannel().setFlag(kQVChannelFlagDoNotPublish);
    return element;
}

} // namespace

// --- Creation -------------------------------------------------------------------------------------------

namespace {

std::uint32_t createSourceDropZoneOfKind(QVScene& scene, int kind, bool title)
{
    // The insert position is taken before anything is added or selected, because the new element
    // becomes the selection further down and would then be its own reference point.
    QVSceneNode* owner = nullptr;
    QVSceneNode* first = nullptr;
    scene.getInsertOwnerAndFirstNode(&owner, &first);
    QVSceneSettings& settings = scene.getSettings();
    // The animate flag stays off while the element is built, and its old value is put back on
    // every way out. A new early return has to restore it as well.
    const bool animate = settings.getAnimateFlag();
    settings.setAnimateFlag(false);
    scene.abortRenders(false);

    const KWString name = dropZoneDefaultName(kind, title);
    // A null footage is no failure here: the drop zone is still created, only without placeholder
    // media.
    QVFootage* footage = makeDropZonePlaceholderFootage(scene, kind, title, name, kDropZoneSourceOptions);
    QVImageElement* element = makeDropZoneImageElement(name, kind);
    if (!element) {
        settings.setAnimateFlag(animate);
        return 0;
    }
    placeNewDropZoneObject(scene, element, owner, first, kDropZoneSourceOptions);

    const bool transition = kind == QVImageElement::kDropZoneTransitionA || kind == QVImageElement::kDropZoneTransitionB;
    // Effect and title sources keep the time extent they get from being placed and from their
    // footage. Only transition sources have theirs computed.
    if (!transition) {
        scene.selectObject(element, false, true);
        element->setName(name);
        if (footage)
            footage->setName(name);
        element->setFootage(footage, true, 0);
        element->showHideDropZoneChannels(true);
    } else {
        element->setFootage(footage, false, 0);
        scene.selectObject(element, false, true);
        const CMTime frame = scene.getFrameDuration();
        const KWTimeRange sceneRange = scene.getTimeRange();
        // With a scene from 0 to 10 s and frames of 1/30 s, half is 5 s. Source A then runs from 0
        // to 5 s plus one frame, source B from 5 s to 10 s, so the two overlap by one frame.
        const CMTime half = KW_CMTimeHalve(sceneRange.duration);
        KWTimeRange extent = element->getTimeExtent();
        extent.duration = half;
        if (kind == QVImageElement::kDropZoneTransitionA) {
            // Taking the start off before adding the frame fixes the end at half plus one frame,
            // wherever the element starts.
            extent.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(half, extent.start), frame);
        } else {
            extent.start = half;
            extent.duration = half;
        }
        // The extent is cut to the scene's range, so the extra frame of A cannot reach past the
        // end of a very short scene.
        extent.setAsIntersectionWith(sceneRange, frame);
        element->setTimeExtent(extent, true);
    }
    recordDropZoneDependencies(scene, element);

    // The two transition sources are kept as neighbours, A directly before B, whichever is created
    // first. If there is no partner, or the partner has no parent, the element stays where the
    // selection put it.
    if (kind == QVImageElement::kDropZoneTransitionA) {
        auto* partner = dynamic_cast<QVImageElement*>(scene.getNode(scene.getTransitionB()));
        if (partner && partner->getParent()) {
            // The element already has a place from placeNewDropZoneObject and must leave it before
            // it is inserted next to its partner.
            element->removeFromParent();
            partner->getParent()->addDescendantBefore(element, partner);
        }
    } else if (kind == QVImageElement::kDropZoneTransitionB) {
        auto* partner = dynamic_cast<QVImageElement*>(scene.getNode(scene.getTransitionA()));
        if (partner && partner->getParent()) {
            element->removeFromParent();
            partner->getParent()->addDescendantAfter(element, partner);
        }
    }
    if (transition)
        element->showHideDropZoneChannels(true);

    settings.setAnimateFlag(animate);
    scene.postNotification(kDropZoneStructureNotification);
    return element->getInstanceID();
}

} // namespace

std::uint32_t QVScene::createEffectSourceDropZone()
{
    return createSourceDropZoneOfKind(*this, QVImageElement::kDropZoneEffectSource, false);
}

std::uint32_t QVScene::createTitleSourceDropZone()
{
    return createSourceDropZoneOfKind(*this, QVImageElement::kDropZoneEffectSource, true);
}

// The kind is passed on as it is. Any kind other than the two transition ones takes the path of an
// effect source, without a computed extent or a partner.
std::uint32_t QVScene::createTransitionDropZoneOfType(int kind) { return createSourceDropZoneOfKind(*this, kind, false); }
std::uint32_t QVScene::createTransitionADropZone() { return createTransitionDropZoneOfType(1); }
std::uint32_t QVScene::createTransitionBDropZone() { return createTransitionDropZoneOfType(2); }

std::uint32_t QVScene::createDropZoneSelected()
{
    QVSceneNode* owner = nullptr;
    QVSceneNode* first = nullptr;
    // As for the source drop zones, the position is read from the user's selection before the new
    // element replaces it.
    getInsertOwnerAndFirstNode(&owner, &first);
    QVSceneSettings& settings = getSettings();
    const bool animate = settings.getAnimateFlag();
    settings.setAnimateFlag(false);
    abortRenders(false);

    const KWString name = dropZoneDefaultName(QVImageElement::kDropZonePlain, false);
    QVFootage* footage = makeDropZonePlaceholderFootage(*this, QVImageElement::kDropZonePlain, false, name, 0x1);
    QVImageElement* element = makeDropZoneImageElement(name, QVImageElement::kDropZonePlain);
    if (!element) {
        settings.setAnimateFlag(animate);
        return 0;
    }
    placeNewDropZoneObject(*this, element, owner, first, kDropZonePlainOptions);
    element->setFootage(footage, false, 0);
    selectObject(element, false, true);
    const CMTime frame = getFrameDuration();
    KWTimeRange extent = element->getTimeExtent();
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // Without a preference manager the current time is used. The length is kept and then cut to
    // the scene: in a scene from 0 to 10 s, a 10 s element dropped at 4 s would end at 14 s and is
    // trimmed to end at 10 s.
    extent.start = (!preferences || preferences->getDropAtTime() == QVPreferenceManager::kQVDropAtCurrentTime) ? _currentTime : kCMTimeZero;
    extent.setAsIntersectionWith(_timeRange, frame);
    element->setTimeExtent(extent, true);

    const KWString undoName = QVLocalizedString("Undo New Drop Zone");
    // The group makes publishing the channel and adding the element one step for the user to undo.
    // Begin and end have the same guard and must stay paired.
    if (_document)
        _document->beginUndoGroup(undoName);
    // The flag that forbids publishing is cleared before the footage channel is published. Pan and
    // scale keep theirs from makeDropZoneImageElement.
    element->getFootageChannel().resetFlag(kQVChannelFlagDoNotPublish);
    publishChannel(&element->getFootageChannel(), true);
    postNotification(kDropZonePublishNotification);
    recordDropZoneDependencies(*this, element);
    element->addToUndo(undoName, 1);
    if (_document)
        _document->endUndoGroup();

    settings.setAnimateFlag(animate);
    element->showHideDropZoneChannels(true);
    postNotification(kDropZoneStructureNotification);
    return element->getInstanceID();
}

std::uint32_t QVScene::createTitleText()
{
    QVSceneNode* owner = nullptr;
    QVSceneNode* first = nullptr;
    getInsertOwnerAndFirstNode(&owner, &first);
    QVSceneSettings& settings = getSettings();
    const bool animate = settings.getAnimateFlag();
    settings.setAnimateFlag(false);
    abortRenders(false);
    QVSceneNode* text = theApp ? theApp->createSceneNode(kDropZoneTextInputClassID, KWString(), QVChannelBase::nextID()) : nullptr;
    if (!text) {
        settings.setAnimateFlag(animate);
        return 0;
    }
    // The text gets its default layout and its localized content before it enters the scene, so it
    // is complete when it is placed and selected.
    text->setupDefaultTitleTextLayout(this);
    text->localizeContent();
    placeNewDropZoneObject(*this, text, owner, first, kDropZoneSourceOptions);
    selectObject(text, false, true);
    settings.setAnimateFlag(animate);
    postNotification(kDropZoneTextNotification);
    return text->getInstanceID();
}

std::vector<std::uint32_t> QVScene::createRequiredDropZonesIfMissingForDocumentType(QVDocumentType type,
                                                                                   QVGroup* group)
{
    std::vector<std::uint32_t> created;
    const bool missingEffect = type == kQVDocumentTypeEffect && getAllEffectSources().empty();
    // Both IDs are read before anything is created, so the decisions below rest on the scene as it
    // was found. The result lists only newly created elements and is empty when nothing was
    // missing.
    const std::uint32_t a = getTransitionA();
    const std::uint32_t b = getTransitionB();
    const bool missingTransition = type == kQVDocumentTypeTransition && (a == 0 || b == 0);
    if (!missingEffect && !missingTransition)
        return created;
    abortRenders(false);
    // The creation functions insert at the selection, so the user's selection is set aside first.
    // With a group given, the group is the only selection and the new elements go before it,
    // beside it rather than inside it.
    clearSelectionThenCallBlockThenRestoreSelection([&] {
        if (group)
            selectObject(group, false, true);
        if (missingEffect) {
            if (std::uint32_t id = createEffectSourceDropZone())
                created.push_back(id);
        } else {
            // With both missing, B is created first and A then places itself before B. The
            // returned list therefore holds the ID of B ahead of that of A.
            if (b == 0)
                if (std::uint32_t id = createTransitionBDropZone())
                    created.push_back(id);
            if (a == 0)
                if (std::uint32_t id = createTransitionADropZone())
                    created.push_back(id);
        }
        return true;
    });
    // The dependencies are worked out again for the whole scene, since the new elements may have
    // been moved next to each other after theirs were recorded.
    recalcDependencies();
    return created;
}

// --- Conversion ---------------------------------------------------------------------------------------------

void QVScene::convertNodeToBackgroundTypeDropZone(std::uint32_t id, bool resetLayout, bool flag)
{
    auto* element = dynamic_cast<QVImageElement*>(getNode(id));
    if (!element)
        return;
    abortRenders(false);
    // The element and its ancestors are unlocked for the whole change and get their locks back
    // afterwards, so a locked layer can be converted too.
    unlockIncludingAncestorsThenCallBlockThenRestoreLocks(element, [&] {
        // Only a default name is replaced; a name the user gave stays. Clearing the flag marks the
        // new name as set.
        if (isDropZoneDefaultName(element->getName())) {
            element->setName(dropZoneDefaultName(QVImageElement::kDropZonePlain, false));
            element->appendIndexToName();
            element->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
        }
        element->setIsDropZone(1, flag);
        element->setDropZoneType(QVImageElement::kDropZonePlain, flag);
        element->setIsPassthroughPlaceholder(0, flag);
        // Outside transition documents a media type of 1 is put back to 0. A scene without a
        // document is treated like one outside a transition.
        if ((!_document || _document->getDocumentType() != kQVDocumentTypeTransition) &&
            element->getDropZoneMediaType() == 1) {
            element->getDropMediaTypeChannel().setValue(kCMTimeZero, 0.0, flag);
            element->updateDropZoneMediaType();
        }
        setDropZoneDoNotPublish(element->getDropPanChannel(), false, flag);
        setDropZoneDoNotPublish(element->getDropScaleChannel(), false, flag);
        if (resetLayout) {
            // Scale and size are measured from the footage at the current time but written at time
            // zero.
            QVRenderState state(_currentTime);
            FLFrameRequest request;
            request.layer = element->getLayerNumber();
            QVFootage* footage = element->getFootage();
            const double scale = footage ? getDefaultFootageScale(footage, state, request, true, false) : 1.0;
            element->setScale(scale, scale, scale, kCMTimeZero);
            // The negative size means unknown. Without footage, or if no size is filled in, the
            // drop zone keeps its width and height.
            KWRect<double> texture(0.0, 0.0, -1.0, -1.0);
            if (footage)
                footage->getTextureResolution(texture, state, request);
            if (texture.width >= 0 && texture.height >= 0) {
                element->getDropWidthChannel().setValue(kCMTimeZero, texture.width, flag);
                element->getDropHeightChannel().setValue(kCMTimeZero, texture.height, flag);
            }
            element->getDropFitFactorChannel().setValue(kCMTimeZero, 1.0, 1.0, flag);
        }
        // Scale and pan inside the zone and the fit mode are reset in any case; resetLayout only
        // decides about the element's own scale, the zone's size, the fit factor and the crop.
        element->getDropScaleChannel().setValue(kCMTimeZero, 1.0, 1.0, flag);
        element->getDropPanChannel().setValue(kCMTimeZero, 0.0, 0.0, flag);
        element->resetFitMode();
        if (resetLayout) {
            element->getCropChannel().setValue(kCMTimeZero, 0.0, 0.0, 0.0, 0.0, flag);
            element->setCrop(false);
        }
        // The flag has to be off before the channel is published, the same order as in
        // createDropZoneSelected.
        setDropZoneDoNotPublish(element->getFootageChannel(), false, flag);
        publishChannel(&element->getFootageChannel(), true);
        postNotification(kDropZonePublishNotification);
        QVFootage* footage = element->getFootage();
        // Media of the user's own is kept and marked as replaced with 1. Missing footage, or
        // footage that is still some kind's default media, is exchanged for the plain placeholder
        // and marked 0. The mark becomes 0 even if no placeholder could be made.
        if (!footage || QVImageElement::isDefaultDropZoneFootage(footage->getURL())) {
            if (QVFootage* placeholder =
                    makeDropZonePlaceholderFootage(*this, QVImageElement::kDropZonePlain, false,
                                           dropZoneDefaultName(QVImageElement::kDropZonePlain, false), 0x1))
                giveDropZoneFootageKeepingExtent(element, placeholder);
            element->getDropReplacedChannel().setValue(kCMTimeZero, 0.0, flag);
        } else {
            element->getDropReplacedChannel().setValue(kCMTimeZero, 1.0, flag);
        }
        // This comes after the exchange of footage, so that the dependency on the new placeholder
        // is the one recorded.
        recordDropZoneDependencies(*this, element);
        element->showHideDropZoneChannels(flag);
        // A background zone of a hosted template takes the host's media
        // through a reference of its own.
        element->makeMediaRef();
    });
    postNotification(kDropZoneStructureNotification);
}

void QVScene::convertNodeToInputTypeDropZone(std::uint32_t id, std::uint32_t templateID, int kind, bool isTitle,
                                             bool flag)
{
    auto* element = dynamic_cast<QVImageElement*>(getNode(id));
    if (!element)
        return;
    // The template is optional: without it the element keeps its footage, size and fit factor, and
    // only the kind, name, layout and publishing change.
    auto* source = dynamic_cast<QVImageElement*>(getNode(templateID));
    abortRenders(false);
    unlockIncludingAncestorsThenCallBlockThenRestoreLocks(element, [&] {
        // Unlike the conversion to a background zone, this replaces the name even if the user
        // chose it.
        element->setName(dropZoneDefaultName(kind, isTitle));
        element->setIsDropZone(1, flag);
        element->setDropZoneType(kind, flag);
        element->setIsPassthroughPlaceholder(0, flag);
        setDropZoneDoNotPublish(element->getDropPanChannel(), true, flag);
        setDropZoneDoNotPublish(element->getDropScaleChannel(), true, flag);
        QVFootage* footage = element->getFootage();
        // The template's placeholder is taken over only where the element has no media or still
        // shows default media; anything the user placed there stays. From then on both elements
        // share the footage, which deleteDropZoneTemplate takes into account.
        if (source && source->getFootage() &&
            (!footage || QVImageElement::isDefaultDropZoneFootage(footage->getURL())))
            giveDropZoneFootageKeepingExtent(element, source->getFootage());
        // The size and fit factor come from the template even when its footage was not taken over.
        // They are read at time zero only, so animation on the template's channels is not carried
        // over.
        if (source) {
            double x = 1.0, y = 1.0;
            source->getDropFitFactorChannel().getValue(kCMTimeZero, x, y);
            element->getDropFitFactorChannel().setValue(kCMTimeZero, x, y, flag);
            element->getDropWidthChannel().setValue(
                kCMTimeZero, source->getDropWidthChannel().getValueAsDouble(kCMTimeZero), flag);
            element->getDropHeightChannel().setValue(
                kCMTimeZero, source->getDropHeightChannel().getValueAsDouble(kCMTimeZero), flag);
        }
        element->setScale(1.0, 1.0, 1.0, kCMTimeZero);
        element->getDropScaleChannel().setValue(kCMTimeZero, 1.0, 1.0, flag);
        element->getDropPanChannel().setValue(kCMTimeZero, 0.0, 0.0, flag);
        element->getCropChannel().setValue(kCMTimeZero, 0.0, 0.0, 0.0, 0.0, flag);
        element->setCrop(false);
        // deleteDropZoneTemplate finds the users of the footage through these dependencies, so
        // they must be recorded before the template goes.
        recordDropZoneDependencies(*this, element);
        // The reverse of the background conversion: publishing is forbidden first, and then the
        // channel is withdrawn from the published ones.
        setDropZoneDoNotPublish(element->getFootageChannel(), true, flag);
        publishChannel(&element->getFootageChannel(), false);
        postNotification(kDropZonePublishNotification);
        element->showHideDropZoneChannels(flag);
    });
    postNotification(kDropZoneStructureNotification);
}

void QVScene::convertNodeToEffectOrTitleDropZone(std::uint32_t id, bool isTitle, bool flag)
{
    auto* element = dynamic_cast<QVImageElement*>(getNode(id));
    if (!element)
        return;
    abortRenders(false);
    // The conversion borrows the normal creation path: it makes a complete template drop zone,
    // copies what is needed from it and deletes it again. That path changes the selection, which
    // is why the selection is saved around the whole sequence.
    clearSelectionThenCallBlockThenRestoreSelection([&] {
        std::uint32_t templateID = 0;
        // With the element selected, the template is inserted beside it. The locks are lifted
        // meanwhile because getInsertOwnerAndFirstNode would otherwise climb out of a locked
        // parent.
        unlockIncludingAncestorsThenCallBlockThenRestoreLocks(element, [&] {
            selectObject(element, false, true);
            templateID = isTitle ? createTitleSourceDropZone() : createEffectSourceDropZone();
        });
        // The conversion reads the template by its ID, so it has to run before the template is
        // deleted.
        convertNodeToInputTypeDropZone(id, templateID, QVImageElement::kDropZoneEffectSource, isTitle, flag);
        deleteDropZoneTemplate(*this, templateID);
        return true;
    });
    postNotification(kDropZoneStructureNotification);
}

std::uint32_t QVScene::convertNodeToTransitionDropZone(std::uint32_t id, int kind, bool createOnly, bool flag)
{
    // The target is checked before the template is made, so an ID that names no image element
    // leaves the scene unchanged. With createOnly the ID is not looked at.
    if (id == 0 && !createOnly)
        return 0;
    if (!createOnly && !dynamic_cast<QVImageElement*>(getNode(id)))
        return 0;
    abortRenders(false);
    // The template goes to the current selection or next to its transition partner, not to the
    // element being converted; the selection is not saved here.
    const std::uint32_t templateID = createTransitionDropZoneOfType(kind);
    if (createOnly)
        return templateID;
    convertNodeToInputTypeDropZone(id, templateID, kind, false, flag);
    deleteDropZoneTemplate(*this, templateID);
    // A conversion returns 0 even when it succeeds, because no new element remains. Only
    // createOnly returns an ID, so callers cannot take 0 as a sign of failure.
    return 0;
}
