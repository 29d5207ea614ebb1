#include <Talvex/UI/QVLibraryPreviewScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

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

std::shared_ptr<QVLibraryPreviewCtrl> QVMakeLibraryPreviewController(QVLibraryEntry& entry,
                                                                     const QVUIComponents* registry)
{
    std::optional<std::string> path = entry.getPreviewPath();
    if (!path && (entry.getFlags() & QVLibraryEntry::kDocumentFile))
        path = entry.getAbsolutePath(true);
    if (!path)
        return nullptr;
    auto* document = new QVDocument(false);
    if (QVScene* scene = document->getScene())
        scene->setRenderManager(new QVRenderManager(scene));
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
    return QVLibraryPreviewControllerStep(*scene, nullptr, registry ? *registry : QVUIComponents::getInstance());
}

void QVInstallLibraryPreviewControllers()
{
    QVLibraryEntry::setPreviewControllerMaker(
        [](QVLibraryEntry& entry) { return QVMakeLibraryPreviewController(entry); });
}
