#include <Talvex/UI/QVLibraryPreviewScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVIDGenerator.h>

#include <map>
#include <vector>

#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <paneline/QVUIComponents.h>

const KWUUID& QVLibraryScenePreviewComponentID()
{
    static const KWUUID id(0xe07a14b0, 0x075311d8, 0xbdd4000a, 0x95b0025a);
    return id;
}

std::shared_ptr<QVLibraryPreviewCtrl> QVLibraryPreviewControllerStep(QVScene& scene, QVSceneNode* node,
                                                                     const QVUIComponents& registry)
{
    QVDocument* document = scene.getDocument();
    const QVLibraryPreviewComponent* component =
        node ? registry.findAlongFactoryChain<QVLibraryPreviewComponent>(static_cast<const QVFactoryBase*>(node))
             : registry.findByClassID<QVLibraryPreviewComponent>(QVLibraryScenePreviewComponentID());
    if (!component) {
        delete document;
        return nullptr;
    }
    // The component's rows make no objects for the inspector's preview yet;
    // the library's previews are made with the node preview's creator.
    QVRenderNode* renderNode = node ? dynamic_cast<QVRenderNode*>(node) : static_cast<QVRenderNode*>(&scene);
    std::shared_ptr<QVLibraryPreviewCtrl> controller = QVLibraryNodePreviewCtrl::create(renderNode, &scene);
    if (node)
        controller->setSceneNodeID(node->getInstanceID());
    controller->setShouldDeleteDocument(document != nullptr);
    controller->setTimeRange(scene.getTimeRange());
    return controller;
}

namespace {

const KWUUID kPreviewSceneShapeType(0x712462a4, 0x323911d7, 0x8f840003, 0x9389b702);
const KWUUID kPreviewSceneEmitterType(0xeb05a238, 0xb3c511d7, 0xa70f0003, 0x9366fb58);

/// Two seconds at the library's timescale.
CMTime previewSceneTwoSeconds() { return CMTimeMake(2 * 262144, 262144); }

/// A new document for one preview, its scene with a render manager of its own.
QVDocument* newPreviewDocument()
{
    auto* document = new QVDocument(false);
    if (QVScene* scene = document->getScene())
        scene->setRenderManager(new QVRenderManager(scene));
    return document;
}

/// A new preview document that has a scene, or null (nothing left behind).
QVDocument* newPreviewDocumentWithScene()
{
    QVDocument* document = newPreviewDocument();
    if (!document->getScene()) {
        delete document;
        return nullptr;
    }
    return document;
}

bool previewFactoryIsKindOf(const QVFactoryBase* object, const KWUUID& type)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->isKindOfClass(type);
}

/// The entry's objects, as a drag of it would carry them.
std::unique_ptr<QVPasteList> previewPasteEntries(QVLibraryEntry& entry)
{
    QVLibraryPresetsMapDatum datum(&entry);
    return QVLibraryModule::getObjectForPreset(&datum);
}

/// Drops `object` onto `node` as a drag onto its root channel would; false
/// when the node refuses it.
bool previewDropOnto(QVSceneNode& node, QVFactoryBase* object, QVPasteList& list)
{
    std::uint32_t operation = 0;
    std::uint32_t flag = 0;
    node.allowDrag(object, node.getRootChannel(), 11, &operation, &flag, 1);
    if (operation == 0)
        return false;
    node.prepareForDragOperation(&list, nullptr, operation, flag);
    return node.performDragOperation(object, nullptr, operation, flag, 1, 0, kCMTimeZero);
}

/// Places an element so that its bounds are centred on the origin. The
/// bounds are the element's own, before its translation, so the
/// translation is set (a second centring leaves it where it is).
void previewCentre(QVElement& element)
{
    KWRect<double> bounds;
    element.getBounds(&bounds, QVRenderState());
    element.setTranslation(-(bounds.x + bounds.width / 2), -(bounds.y + bounds.height / 2), kCMTimeZero);
}

/// A gradient preset shown filling a 244 × 176 rectangle.
std::shared_ptr<QVLibraryPreviewCtrl> gradientPreviewController(QVLibraryEntry& entry, const QVUIComponents& registry)
{
    QVDocument* document = newPreviewDocument();
    QVScene* scene = document->getScene();
    QVSceneNode* node =
        theApp && scene ? theApp->createSceneNode(kPreviewSceneShapeType, KWString(), QVNextObjectID()) : nullptr;
    auto* shape = dynamic_cast<QVRotoshape*>(node);
    if (!shape) {
        delete node;
        delete document;
        return nullptr;
    }
    shape->addVertex(kCMTimeZero, -122, -88);
    shape->addVertex(kCMTimeZero, 122, -88);
    shape->addVertex(kCMTimeZero, 122, 88);
    shape->addVertex(kCMTimeZero, -122, 88);
    shape->closeCurve();
    scene->addNode(shape, KWString(), 0, false, nullptr);
    std::unique_ptr<QVPasteList> list = previewPasteEntries(entry);
    if (list && !list->empty() && list->at(0) && list->at(0)->getObject())
        previewDropOnto(*shape, list->at(0)->getObject(), *list);
    return QVLibraryPreviewControllerStep(*scene, shape, registry);
}

QVObjectManipulator* previewEnabledManipulator(QVPasteEntry* paste)
{
    auto* object = paste ? dynamic_cast<QVObjectManipulator*>(paste->getObject()) : nullptr;
    return object && object->isEnabled(true, true) ? object : nullptr;
}

/// A content item (a filter, a behaviour, a library object) playing in a
/// scene of its own.
std::shared_ptr<QVLibraryPreviewCtrl> contentPreviewController(QVLibraryEntry& entry, const QVUIComponents& registry)
{
    // The item's first enabled object is the one previewed; an item without one has no preview.
    std::unique_ptr<QVPasteList> list = previewPasteEntries(entry);
    if (!list)
        return nullptr;
    std::size_t first = 0;
    QVObjectManipulator* object = nullptr;
    for (; first < list->size() && !object; ++first)
        object = previewEnabledManipulator(list->at(first));
    if (!object)
        return nullptr;
    // The preview plays in a scene of its own, two seconds long; the item's timing is read at that scene's frame
    // rate.
    QVDocument* document = newPreviewDocumentWithScene();
    if (!document)
        return nullptr;
    QVScene* scene = document->getScene();
    const KWTimeRange twoSeconds(kCMTimeZero, previewSceneTwoSeconds());
    scene->setTimeRange(twoSeconds);
    const CMTime frame = scene->getFrameDuration();
    list->adjustForUnknownFrameRate(frame);
    // The object's own sample node shows it; failing that, the sample node of a later object.
    QVSceneNode* preview = object->getPreviewSceneNode();
    QVSceneNode* own = object->getSceneNode();
    if (!preview && !own)
        for (std::size_t i = first; i < list->size() && !preview; ++i)
            if (QVObjectManipulator* later = previewEnabledManipulator(list->at(i)))
                preview = later->getPreviewSceneNode();
    // A sample node that shows the item.
    if (preview && preview != own) {
        auto* element = dynamic_cast<QVElement*>(preview);
        if (!preview->getScene()) {
            preview->setTimeExtent(twoSeconds);
            scene->addNode(preview, KWString(), 0, false, nullptr);
            if (element)
                previewCentre(*element);
        }
        KWTimeRange collected;
        std::vector<QVBehavior*> behaviors;
        for (std::size_t i = 0; i < list->size(); ++i) {
            QVFactoryBase* source = list->at(i) ? list->at(i)->getObject() : nullptr;
            QVFactory* factory = source ? source->getFactory() : nullptr;
            QVFactoryBase* copy = factory ? factory->createCopy(source, 0) : nullptr;
            if (!copy)
                continue;
            auto* manipulator = dynamic_cast<QVObjectManipulator*>(copy);
            if (auto* node = dynamic_cast<QVSceneNode*>(copy); i > 0 && manipulator && node) {
                scene->addNode(node, KWString(), 0, false, nullptr);
                continue;
            }
            if (manipulator && manipulator->getRootChannel())
                collected.setAsUnionWith(manipulator->getRootChannel()->getTimeExtent(), frame);
            if (!previewDropOnto(*preview, copy, *list)) {
                delete copy;
                continue;
            }
            if (auto* behavior = dynamic_cast<QVBehavior*>(copy))
                behaviors.push_back(behavior);
        }
        for (const auto& linked : list->linkedEntries()) {
            QVFactoryBase* source = linked ? linked->getObject() : nullptr;
            QVFactory* factory = source ? source->getFactory() : nullptr;
            if (auto* node = dynamic_cast<QVSceneNode*>(factory ? factory->createCopy(source, 0) : nullptr))
                scene->addNode(node, KWString(), 0, false, nullptr);
        }
        if (collected.isEmpty())
            collected = twoSeconds;
        scene->setTimeRange(collected);
        QVSceneSettings& settings = scene->getSettings();
        settings.width = 140;
        settings.height = 105;
        if (element && !entry.isTypeOfObject(QVLibraryEntry::kNoDefaultPreviewType1())) {
            KWRect<double> bounds;
            element->getBounds(&bounds, QVRenderState());
            if (bounds.width > 140 || bounds.height > 105) {
                settings.width = static_cast<std::int32_t>(bounds.width);
                settings.height = static_cast<std::int32_t>(bounds.height);
                previewCentre(*element);
            }
        }
        for (QVBehavior* behavior : behaviors)
            behavior->sceneNodeDidLoad();
        settings.setBGColor(KWColor());
        preview->setTimeExtent(scene->getTimeRange());
        if (QVSceneNode* parent = preview->getParent())
            parent->setTimeExtent(scene->getTimeRange());
        return QVLibraryPreviewControllerStep(*scene, nullptr, registry);
    }
    // The item's own scene nodes.
    if (own) {
        scene->setTimeRange(own->getTimeExtent());
        scene->setIsLoading(true);
        std::map<std::uint32_t, std::uint32_t> oldToNew;
        std::vector<QVSceneNode*> copies;
        QVSceneNode* shown = nullptr;
        auto add = [&](QVPasteEntry* paste, bool fromObjects) {
            auto* source = paste ? dynamic_cast<QVSceneNode*>(paste->getObject()) : nullptr;
            QVFactory* factory = source ? source->getFactory() : nullptr;
            auto* copy = dynamic_cast<QVSceneNode*>(factory ? factory->createCopy(source, 0) : nullptr);
            if (!copy)
                return;
            copy->clearIsMask();
            copy->renumberIDs(oldToNew, true);
            scene->addNode(copy, KWString(), 0, false, nullptr);
            copies.push_back(copy);
            if (fromObjects && !shown && copy->isEnabled())
                shown = copy;
        };
        for (std::size_t i = 0; i < list->size(); ++i)
            add(list->at(i), true);
        for (const auto& linked : list->linkedEntries())
            add(linked.get(), false);
        for (QVSceneNode* copy : copies) {
            copy->updateReferenceIDs(oldToNew);
            copy->updateLinkedIDs(oldToNew);
            copy->didFinishLoadingIntoScene();
        }
        scene->setIsLoading(false);
        scene->recalcDependencies();
        if (!shown) {
            delete document;
            return nullptr;
        }
        const bool byFactory = previewFactoryIsKindOf(shown, kPreviewSceneEmitterType) || list->size() == 1;
        return QVLibraryPreviewControllerStep(*scene, byFactory ? shown : nullptr, registry);
    }
    // Nothing to show: the preview's document goes.
    delete document;
    return nullptr;
}

} // namespace

std::shared_ptr<QVLibraryPreviewCtrl> QVMakeLibraryPreviewController(QVLibraryEntry& entry,
                                                                     const QVUIComponents* registry)
{
    const QVUIComponents& components = registry ? *registry : QVUIComponents::getInstance();
    std::optional<std::string> path = entry.getPreviewPath();
    if (!path && (entry.getFlags() & QVLibraryEntry::kDocumentFile))
        path = entry.getAbsolutePath(true);
    if (!path) {
        if (entry.isTypeOfObject(QVLibraryModule::kGradientType))
            return gradientPreviewController(entry, components);
        return contentPreviewController(entry, components);
    }
    QVDocument* document = newPreviewDocument();
    // The file is read as the current document.
    QVDocument* previous = theApp ? theApp->getCurrentDoc() : nullptr;
    if (theApp)
        theApp->setCurrentDoc(document);
    const bool opened = document->open(KWURL(KWString(*path)));
    if (theApp)
        theApp->setCurrentDoc(previous);
    QVScene* scene = document->getScene();
    if (!opened || !scene) {
        delete document;
        return nullptr;
    }
    // Media kept beside the entry's own file (the preview file may lie in
    // another library folder) are looked for there.
    if (scene->isMissingFootage())
        if (const std::optional<std::string> own = entry.getAbsolutePath(true))
            scene->findAllMissingItems(KWURL(KWString(*own)), false);
    return QVLibraryPreviewControllerStep(*scene, nullptr, components);
}

std::shared_ptr<QVLibraryPreviewCtrl> QVMakeGeneratorPreviewController(QVLibraryEntry& entry,
                                                                       const QVUIComponents* registry)
{
    if (entry.getPreviewPath())
        return QVMakeLibraryPreviewController(entry, registry);
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(entry.getFactory());
    if (!factory)
        return nullptr;
    // The preview plays in a scene of its own.
    QVDocument* document = newPreviewDocumentWithScene();
    if (!document)
        return nullptr;
    QVScene* scene = document->getScene();
    // A plug-in shown by its display name is made by its class name.
    const std::string& name = entry.getName();
    const std::size_t slash = name.rfind('/');
    std::string plainName = slash == std::string::npos ? name : name.substr(slash + 1);
    auto* plugInFactory = dynamic_cast<QVFxGenerator_Factory*>(factory);
    if (plugInFactory)
        for (const auto& plugIn : ADNAddonry::sharedAddonry().plugInsForProtocol("FxFilter"))
            if (plugIn && plugIn->displayName == plainName) {
                plainName = plugIn->className;
                break;
            }
    const KWString nodeName(plainName);
    // Sixty frames from zero.
    const CMTime frame = scene->getFrameDuration();
    scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(frame.value * 60, frame.timescale)));
    // The generator's node, made by its factory; one that cannot be made leaves no preview.
    QVSceneNode* node = nullptr;
    try {
        if (plugInFactory)
            node = plugInFactory->createNode(nodeName, 0, -1, false);
        else
            node = factory->createNode(nodeName, 0);
    } catch (...) {
        node = nullptr;
    }
    if (!node) {
        delete document;
        return nullptr;
    }
    scene->addNode(node, KWString(), 0, false, nullptr);
    // The step also deletes the document when no component answers.
    return QVLibraryPreviewControllerStep(*scene, node, registry ? *registry : QVUIComponents::getInstance());
}

void QVInstallLibraryPreviewControllers()
{
    QVLibraryEntry::setPreviewControllerMaker(
        [](QVLibraryEntry& entry) { return QVMakeLibraryPreviewController(entry); });
    QVLibraryEntry::setGeneratorPreviewControllerMaker(
        [](QVLibraryEntry& entry) { return QVMakeGeneratorPreviewController(entry); });
}
