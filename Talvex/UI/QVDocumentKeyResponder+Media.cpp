// The document key responder's media, cache and help commands. Nothing a
// project file names is ever started: the media's folders go to the file
// manager and only http and https addresses to the browser, each as an
// argument of its own (rt::Workspace), never through a shell.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <runtime/Workspace.h>

#include <string>
#include <vector>

namespace {

bool dkrHasMissingFootage(QVScene& scene, bool selectedOnly)
{
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (auto* footage = dynamic_cast<QVFootage*>(*it);
            footage && footage->getIsFileMissing() && (!selectedOnly || footage->isSelected()))
            return true;
    return false;
}

bool dkrHasUnusedFootage(QVScene& scene)
{
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (auto* footage = dynamic_cast<QVFootage*>(*it); footage && !footage->isInUse())
            return true;
    return false;
}

} // namespace

void QVDocumentKeyResponder::revealSourceMedia(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    std::vector<QVSceneNode*> media;
    for (auto it = s->begin_sel(); it != s->end_sel(); ++it) {
        QVFootage* footage = nullptr;
        if (auto* image = dynamic_cast<QVImageElement*>(*it))
            footage = image->getFootage();
        else if (auto* track = dynamic_cast<QVAudioTrack*>(*it))
            footage = track->getFootage();
        if (footage)
            media.push_back(footage);
    }
    if (media.empty())
        return;
    s->setCurrentObject(media.front());
    for (std::size_t i = 1; i < media.size(); ++i)
        s->selectObject(media[i], true, true);
    if (QVLayerAudioContainerModule* lists = _controller.mainLayerAudioContainerModule())
        lists->showMediaListModule();
    if (QVInspectorModule* inspector = _controller.mainInspectorModule())
        inspector->showObjectTab();
    if (QVDocument* document = s->getDocument())
        document->postNotification(0x20);
}

void QVDocumentKeyResponder::clearCache(void*)
{
    if (QVCacheManager* cache = QVCacheManager::Instance()) {
        cache->clearImageCache();
        cache->clearAudioCache();
        cache->clearTextureCache();
        cache->clearHashCache();
    }
}

bool QVDocumentKeyResponder::openHelpPage(const char* key)
{
    // The address is the string table's; one that is missing reads as its
    // key and, like any other that is not a web address, opens nothing.
    const std::string url = QVLocalizedString(key).toUTF8();
    return rt::Workspace::isWebAddress(url) && rt::Workspace::current().openURL(url);
}

void QVDocumentKeyResponder::addMediaCommands()
{
    addCommand("revealSourceMedia:", [this](void* sender) { revealSourceMedia(sender); },
               [this](ui::MenuItem*) {
                   QVScene* s = scene();
                   if (!s || s->begin_sel() == s->end_sel())
                       return false;
                   for (auto it = s->begin_sel(); it != s->end_sel(); ++it)
                       if (!dynamic_cast<QVImageElement*>(*it) && !dynamic_cast<QVAudioTrack*>(*it))
                           return false;
                   return true;
               });
    addCommand(
        "revealInFinder:",
        [this](void*) {
            if (QVObjCDocument* window = _controller.document())
                window->revealSelectedInFinder(1);
        },
        [this](ui::MenuItem*) {
            QVScene* s = scene();
            if (!s || s->begin_sel() == s->end_sel())
                return false;
            for (auto it = s->begin_sel(); it != s->end_sel(); ++it)
                if (!dynamic_cast<QVFootage*>(*it))
                    return false;
            return true;
        });
    addCommand(
        "reconnectSelectedMedia:",
        [this](void*) {
            if (QVScene* s = scene())
                s->reconnectMissingFootageSelected();
        },
        [this](ui::MenuItem*) {
            QVScene* s = scene();
            return s && dkrHasMissingFootage(*s, true);
        });
    addCommand(
        "removeUnusedMedia:",
        [this](void*) {
            if (QVScene* s = scene())
                s->deleteUnusedFootage(QVLocalizedString("Undo Remove Unused Media"));
        },
        [this](ui::MenuItem*) {
            QVScene* s = scene();
            return s && dkrHasUnusedFootage(*s);
        });
    addCommand("clearCache:", [this](void* sender) { clearCache(sender); });
    static const std::pair<const char*, const char*> pages[] = {
        {"openFeedbackPage:", "Feedback URL"},
        {"openOnTheWebPage:", "On the Web URL"},
        {"openLateBreakingNewsWebPage:", "Late Breaking News URL"},
        {"openSupportWebPage:", "Support URL"},
        {"openQuickToursWebPage:", "Quick Tours URL"},
    };
    for (const auto& [action, key] : pages) {
        const char* page = key;
        addCommand(action, [this, page](void*) { openHelpPage(page); });
    }
}
