// The document key responder's media, cache and help commands, and the
// renders of a range into the RAM cache. Nothing a
// project file names is ever started: the media's folders go to the file
// manager and only http and https addresses to the browser, each as an
// argument of its own (rt::Workspace), never through a shell.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVRamCacheProgressPanel.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWPtr.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/Workspace.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <memory>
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
    // The first is the current object (the inspector shows it); the others
    // join the selection without taking that away.
    s->setCurrentObject(media.front());
    for (std::size_t i = 1; i < media.size(); ++i)
        media[i]->select();
    if (QVLayerAudioContainerModule* lists = _controller.mainLayerAudioContainerModule())
        lists->showMediaListModule();
    // The inspector comes forward on its object tab, as its menu item brings it.
    perform("showObjectTab:", nullptr);
    if (QVDocument* document = s->getDocument())
        document->postNotification(0x20);
}

void QVDocumentKeyResponder::reconnectAllMedia(void*)
{
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!document)
        return;
    // The document's stand-in location when it has one, else its file.
    const std::string base = document->getMediaSearchBase().toUTF8();
    if (base.empty()) {
        QVObjCDocument* window = _controller.document();
        const std::string file = window ? window->fileURL() : std::string();
        s->findAllMissingItems(KWURL(KWString(file.c_str())), true);
    } else {
        s->findAllMissingItems(KWURL(KWString(base.c_str())), !(theApp && theApp->hosted));
    }
}

void QVDocumentKeyResponder::addShareCommands()
{
    // Every share destination: playback stops in every window, then the
    // share manager shows the destination's sheet on the main window.
    using Sheet = void (QVShareManager::*)(const void*);
    static const std::pair<const char*, Sheet> sheets[] = {
        {"exportMovie:", &QVShareManager::exportMovieModalForWindow},
        {"exportCurrentFrame:", &QVShareManager::exportCurrentFrameModalForWindow},
        {"exportSelectionMovie:", &QVShareManager::exportSelectionMovieModalForWindow},
        {"exportTunevault:", &QVShareManager::exportTunevaultModalForWindow},
        {"burnDVD:", &QVShareManager::burnDVDModalForWindow},
        {"burnBluray:", &QVShareManager::burnBlurayModalForWindow},
        {"sendEmail:", &QVShareManager::sendEmailModalForWindow},
        {"publishYouTube:", &QVShareManager::publishYouTubeModalForWindow},
        {"publishVimeo:", &QVShareManager::publishVimeoModalForWindow},
        {"exportImageSequence:", &QVShareManager::exportImageSequenceModalForWindow},
        {"exportAudio:", &QVShareManager::exportAudioModalForWindow},
        {"exportHTTPLiveStreaming:", &QVShareManager::exportHTTPLiveStreamingModalForWindow},
        {"exportMediaBrowser:", &QVShareManager::exportMediaBrowserModalForWindow},
        {"exportUsingEncodraSettings:", &QVShareManager::exportUsingEncodraSettingsModalForWindow},
    };
    for (const auto& [action, method] : sheets) {
        const Sheet sheet = method;
        addCommand(action, [this, sheet](void*) {
            stopPlaybackInAllDocuments();
            QVObjCDocument* window = _controller.document();
            if (!window)
                return;
            ui::Application* app = ui::Application::shared();
            const void* mainWindow = app && app->mainWindow() ? app->mainWindow() : _controller.window();
            if (std::shared_ptr<QVShareManager> manager = QVShareManager::shareManagerWithDocument(window))
                ((*manager).*sheet)(mainWindow);
        });
    }
    // Handing the project to the compression application leaves playback
    // running.
    addCommand("openInEncodra:", [this](void*) {
        if (QVObjCDocument* window = _controller.document())
            if (std::shared_ptr<QVShareManager> manager = QVShareManager::shareManagerWithDocument(window))
                manager->openInEncodra();
    });
}

void QVDocumentKeyResponder::clearCache(void*)
{
    if (QVCacheManager* cache = QVCacheManager::Instance()) {
        cache->clearImageCache();
        cache->clearAudioCache();
        cache->clearTextureCache();
        cache->clearHashCache();
    }
    if (QVCanvasModule* module = canvas())
        module->cacheDisplayManager()->clearCached();
}

bool QVDocumentKeyResponder::ramPreviewRange(const std::string& action, CMTime& start, CMTime& last) const
{
    QVScene* s = scene();
    if (!s)
        return false;
    const CMTime frame = s->getSettings().getFrameDuration();
    KWTimeRange range;
    if (action == "renderPlayRange:") {
        range = s->getPlayRange();
    } else if (action == "renderAll:") {
        range = s->getTimeRange();
    } else if (action == "renderSelectedRange:") {
        bool any = false;
        for (auto it = s->begin_all_sel(); it != s->end_all_sel(); ++it) {
            QVChannelObjectRootBase* root = *it ? (*it)->getRootChannel() : nullptr;
            if (!root)
                continue;
            if (!any)
                range = root->getTimeExtent();
            else
                range.setAsUnionWith(root->getTimeExtent(), frame);
            any = true;
        }
        if (!any)
            return false;
        range.setAsIntersectionWith(s->getTimeRange(), frame);
    } else {
        return false;
    }
    if (CMTimeCompare(range.duration, frame) < 0)
        return false;
    start = range.start;
    last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), frame);
    return true;
}

void QVDocumentKeyResponder::renderRamPreview(const CMTime& start, const CMTime& last)
{
    QVCanvasModule* module = canvas();
    QVScene* s = scene();
    if (!module || !s)
        return;
    module->stopPause();
    // What stopping posted reaches the viewers now: a time change delivered
    // while the preview runs would make the viewer cancel the scene's queued
    // renders, the preview's among them, and end it at its first frame.
    if (QVDocument* document = s->getDocument())
        if (QVNotificationManager* notifications = document->getNotificationManager())
            notifications->processNotifications();
    // The viewer outlives the render: the panel's modal run holds the
    // window, and the manager asks for no parameters once it returned.
    std::shared_ptr<QVGLViewer> viewer = module->activeViewShared();
    if (!viewer)
        return;
    QVGLViewer* parameters = viewer.get();
    // The canvas's own parameters: the frames are cached under the key of
    // the canvas's requests (the manager renders them as bitmaps in the
    // canvas's row order), so playing shows them.
    auto filler = [parameters](QVRenderParams* params, const CMTime& time) {
        return params && parameters->getRenderRequestRenderParams(*params, time);
    };
    // The progress window is key while it shows; the window the preview was
    // asked from takes the keys back after it (Space plays the cached frames).
    ui::Application* app = ui::Application::shared();
    ui::Window* previous = app ? app->keyWindow() : nullptr;
    if (!_ramPreviewPanel)
        _ramPreviewPanel = std::make_unique<QVRamCacheProgressPanel>();
    // The one manager, given this window's filler, panel and document for
    // this preview. Once it is over the manager keeps only the panel (frames
    // still arriving are stored and marked, ask for no parameters, and the
    // last one stays as the panel's picture) until this window goes.
    QVRamCacheManager& manager = QVRamCacheManager::sharedInstance();
    manager.setParamsFiller(filler);
    manager.setProgressView(_ramPreviewPanel.get());
    manager.setJobSink({});
    manager.setDocument(_controller.document());
    _ramPreviewPanel->setController(&manager.getController());
    _ramPreviewPanel->show();
    manager.renderScene(s, module->cacheDisplayManager(), start, last);
    manager.stopRamPreview();
    manager.setParamsFiller({});
    manager.setDocument(nullptr);
    _ramPreviewPanel->hide();
    _ramPreviewPanel->setController(nullptr);
    if (app && previous)
        for (ui::Window* open : app->windows())
            if (open == previous && previous->isVisible() && app->keyWindow() != previous) {
                previous->makeKeyAndOrderFront();
                break;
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
    for (const char* action : {"renderPlayRange:", "renderSelectedRange:", "renderAll:"}) {
        const std::string name = action;
        addCommand(
            name,
            [this, name](void*) {
                CMTime start, last;
                if (ramPreviewRange(name, start, last))
                    renderRamPreview(start, last);
            },
            [this, name](ui::MenuItem*) {
                CMTime start, last;
                return ramPreviewRange(name, start, last);
            });
    }
    addCommand("reconnectAllMedia:", [this](void* sender) { reconnectAllMedia(sender); });
    addCommand("removeOpticalFlowCache:", [this](void*) {
        if (QVScene* s = scene())
            s->removeOpticalFlowCache();
    });
    addCommand("openInViewer:", [this](void*) {
        if (QVObjCDocument* window = _controller.document())
            window->openSelectedInViewer(1);
    });
    addCommand("openInQuickTime:", [this](void*) {
        if (QVObjCDocument* window = _controller.document())
            window->openSelectedInQuickTime(1);
    });
    // Import through the document's open panel: into the project, as unused
    // media (the media list shows) or as audio (the audio list shows).
    addCommand("importFiles:", [this](void*) {
        QVScene* s = scene();
        if (QVDocument* document = s ? s->getDocument() : nullptr)
            document->importFiles(s->getSettings().get360ProjectMode() == 1 ? 0x1028 : 0x28);
    });
    addCommand("importAsUnusedMedia:", [this](void*) {
        QVScene* s = scene();
        if (QVDocument* document = s ? s->getDocument() : nullptr)
            document->importFiles(0x1);
        perform("showMediaTab:", nullptr);
    });
    addCommand("importAsAudio:", [this](void*) {
        QVScene* s = scene();
        if (QVDocument* document = s ? s->getDocument() : nullptr)
            document->importFiles(0x4);
        perform("showAudioTab:", nullptr);
    });
    // Nothing to do for these two here.
    addCommand("exportSceneAsCAAR:", [](void*) {});
    addCommand("previewSceneAsCAAR:", [](void*) {});
    addShareCommands();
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
