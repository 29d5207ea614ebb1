#include <Talvex/UI/QVProjectWindowController.h>

#include <Talvex/Application/QVProfiler.h>
#include <Talvex/UI/QVClickableProgressIndicator.h>
#include <Talvex/UI/QVOpticalFlowProgressController.h>
#include <Talvex/UI/QVBakeSheetController.h>
#include <Talvex/UI/QVConvertProjectToXController.h>
#include <Talvex/UI/QVSaveAsTemplateController.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <runtime/Document.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVSceneNodeUndo.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <kernwell/KWBitmap.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVModuleLayoutManager.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <pictora/RSNBRenderQueue.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <runtime/MainLoop.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSFunctionStripView.h>

#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <ui/Window.h>
#include <ui/Application.h>
#include <extenda/ADNAddonry.h>
#include <widgetry/WGModuleLayoutManager.h>

namespace {
/// The share of the window's width the library and inspector column takes
/// at first, never less than the column's smallest width.
constexpr double kLibraryInspectorShare = 0.3;
/// The curve editor's first height when it is shown under the timeline,
/// and the room the canvas row keeps above the timing area meanwhile (the
/// layer/audio pane's smallest height).
constexpr double kCurveEditorFirstHeight = 220;
constexpr double kCanvasRowLeast = 360;

/// Sets the width of the library and inspector column for a window
/// content `newWidth` wide that was `oldWidth` wide (0: first placed).
void fitLibraryInspectorColumn(WGContainerModule& root, const QVLibraryInspectorContainerModule& module, double oldWidth,
                               double newWidth)
{
    WGContainerNode* column = root.nodeOfItemWithIdentifier(module.identifier());
    if (!column || newWidth <= 0)
        return;
    const double least = module.viewMinSize().width;
    double extent = column->fixedExtent();
    // First placed (no width before): its share of the window; later the
    // column keeps its share of the window as the window changes size, so
    // a width the user chose by the divider scales along.
    if (oldWidth <= 0)
        extent = std::floor(newWidth * kLibraryInspectorShare + 0.5);
    else if (oldWidth != newWidth)
        extent = std::floor(extent * newWidth / oldWidth + 0.5);
    column->setFixedExtent(std::max(least, extent));
}

/// Shown under the timeline (`shown`), the keyframe editor gets room of its
/// own: the timing area grows by the editor's height, so that the timeline
/// keeps its rows, as far as the canvas row keeps its least height; hidden
/// again, the timing area gives that height back.
void fitTimingAreaToCurveEditor(WGContainerModule& root, QVMainTimingModule& timing, bool shown)
{
    WGContainerNode* area = root.nodeOfItemWithIdentifier(timing.identifier());
    QVTimelineCurveEditorModule* stack = timing.timelineCurveEditorModule();
    QVCurveEditorModule* curves = timing.curveEditorModule();
    WGContainerNode* pane = stack && curves ? stack->nodeOfItemWithIdentifier(curves->identifier()) : nullptr;
    if (!area || !pane || !root.hasView())
        return;
    const double editor = pane->fixedExtent() > 0 ? pane->fixedExtent() : kCurveEditorFirstHeight;
    const double usual = QVProjectWindowController::kTimingHeight;
    double wanted = area->fixedExtent();
    if (shown) {
        const double room = root.view()->bounds().height() - QVProjectWindowController::kToolbarHeight - kCanvasRowLeast;
        wanted = std::max(wanted, std::min(usual + editor, room));
    } else {
        wanted = std::max(usual, wanted - editor);
    }
    if (wanted == area->fixedExtent())
        return;
    area->setFixedExtent(wanted);
    // The container lays its items out when its frame changes: one point
    // taller and back places them for the new height.
    const ui::Rect f = root.view()->frame();
    root.view()->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + 1));
    root.view()->setFrame(f);
}

/// Every live controller (main thread only).
std::vector<QVProjectWindowController*>& liveControllers()
{
    static std::vector<QVProjectWindowController*> controllers;
    return controllers;
}
} // namespace

std::vector<QVProjectWindowController*> QVProjectWindowController::controllersOfDocument(const QVObjCDocument* document)
{
    std::vector<QVProjectWindowController*> found;
    for (QVProjectWindowController* c : liveControllers())
        if (document && c->document() == document)
            found.push_back(c);
    return found;
}

QVProjectWindowController* QVProjectWindowController::controllerOfWindow(const ui::Window* window)
{
    if (!window)
        return nullptr;
    for (QVProjectWindowController* c : liveControllers())
        if (c->window() == window)
            return c;
    return nullptr;
}

void QVProjectWindowController::installDropWindowRequests()
{
    // What a drop asks of a window goes to the key responder of the first
    // window of the scene's document: the 3D question of cameras and lights
    // (the one rule the window's add commands follow too), and isolating an
    // element dragged within its own 3D scene in that window's canvas. A
    // scene without a window gets the question put through the scene alone.
    auto responderOf = [](QVScene* scene) -> QVDocumentKeyResponder* {
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        for (QVProjectWindowController* c : controllersOfDocument(document ? document->getObjCDocument() : nullptr))
            if (c->keyResponder())
                return c->keyResponder();
        return nullptr;
    };
    QVDragManager::DropWindowRequests requests;
    requests.checkFor3DScene = [responderOf](QVScene& scene, int type) {
        QVDocumentKeyResponder* responder = responderOf(&scene);
        return responder ? responder->checkFor3DSceneWithType(type)
                         : QVConvertSceneTo3DController::checkFor3DScene(&scene, type);
    };
    requests.isolateObject = [responderOf](QVSceneNode* node) {
        if (QVDocumentKeyResponder* responder =
                responderOf(node ? dynamic_cast<QVScene*>(node->getScene()) : nullptr))
            responder->isolateObject(node);
    };
    QVDragManager::dragManager().setDropWindowRequests(std::move(requests));
}

void QVProjectWindowController::installUndoWindowRequests()
{
    QVBehaviorUndo::setTrackerControlsRefresh([](QVDocument& document) {
        for (QVProjectWindowController* c : controllersOfDocument(document.getObjCDocument()))
            if (QVCanvasModule* canvas = c->mainCanvasModule())
                for (QVGLViewer* viewer : canvas->viewers())
                    viewer->updateOnScreenControls();
    });
}

void QVProjectWindowController::installCanvasRequests()
{
    // The window sheets run on and that becomes main: the document's first
    // project window that has one.
    rt::DocumentWindowHooks windowHooks = rt::Document::windowHooks();
    if (!windowHooks.windowForSheet) {
        windowHooks.windowForSheet = [](const rt::Document& document) -> const void* {
            for (QVProjectWindowController* c : controllersOfDocument(dynamic_cast<const QVObjCDocument*>(&document)))
                if (c->window())
                    return c->window();
            return nullptr;
        };
        rt::Document::setWindowHooks(windowHooks);
    }
    QVDocumentInterfaceHooks hooks = QVObjCDocument::interfaceHooks();
    if (hooks.stopPlayback && hooks.showAlert && hooks.mirrorHeadset && hooks.cacheLocks && hooks.prepareCanvasForReading &&
        hooks.isPlaying && hooks.resetAnticipateROI && hooks.cancelMediaQueueJobs && hooks.adjustFootageDependents &&
        hooks.clearCaches && hooks.removeTemporaryThemes && hooks.applySavedModuleLayout &&
        hooks.updateSavedModuleLayout && hooks.insertKeyResponder && hooks.removeAllBlockedDocumentPlugins &&
        hooks.destroyPluginInstances && hooks.isApplicationActive)
        return;
    // The windows of a project come up in the layout they were last left in.
    // The layout manager holds no windows of its own here: a project window
    // takes the current layout as it is assembled.
    if (!hooks.applySavedModuleLayout)
        hooks.applySavedModuleLayout = [](QVObjCDocument&) {
            QVModuleLayoutManager::installSharedManager();
            WGModuleLayoutManager& layouts = WGModuleLayoutManager::sharedInstance();
            const WGModuleLayout saved = layouts.savedStateModuleLayout();
            layouts.applyModuleLayout(saved);
        };
    if (!hooks.updateSavedModuleLayout)
        hooks.updateSavedModuleLayout = [](QVObjCDocument&) {
            WGModuleLayoutManager::sharedInstance().updateSavedStateLayoutIfNeeded();
        };
    if (!hooks.insertKeyResponder)
        hooks.insertKeyResponder = [](QVObjCDocument& document, void* windowController) {
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (static_cast<void*>(c) == windowController)
                    c->insertKeyResponderBehindWindow();
        };
    // Plug-ins a project found blocked are forgotten as another is read and
    // as it closes; its plug-in instances go before its objects do.
    if (!hooks.removeAllBlockedDocumentPlugins)
        hooks.removeAllBlockedDocumentPlugins = [] { ADNAddonry::sharedAddonry().removeAllBlockedDocumentPlugins(); };
    if (!hooks.destroyPluginInstances)
        hooks.destroyPluginInstances = [](QVScene& scene) { scene.destroyAllPlugins(); };
    // Without the toolkit's application (a program with no windows) the
    // application counts as active.
    if (!hooks.isApplicationActive)
        hooks.isApplicationActive = [] {
            const ui::Application* application = ui::Application::shared();
            return !application || application->isActive();
        };
    if (!hooks.isPlaying)
        hooks.isPlaying = [](QVObjCDocument& document) {
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (QVCanvasModule* canvas = c->mainCanvasModule())
                    return canvas->isPlaying();
            return false;
        };
    if (!hooks.resetAnticipateROI)
        hooks.resetAnticipateROI = [](QVObjCDocument& document) {
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (QVCanvasModule* canvas = c->mainCanvasModule())
                    canvas->resetAnticipateROI();
        };
    // A media file about to be opened again: nothing may still read the old
    // clip on the audio or prefetch queue.
    if (!hooks.cancelMediaQueueJobs)
        hooks.cancelMediaQueueJobs = [] {
            RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_audioQueueID, true);
            RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_prefetchQueueID, true);
        };
    if (!hooks.adjustFootageDependents)
        hooks.adjustFootageDependents = [](QVFootage& footage) { footage.adjustDependentsForReplacement(nullptr); };
    // The last project closed: the render caches hold nothing anyone needs.
    if (!hooks.clearCaches)
        hooks.clearCaches = [] {
            if (QVCacheManager* caches = QVCacheManager::Instance()) {
                caches->clearImageCache();
                caches->clearAudioCache();
                caches->clearTextureCache();
                caches->clearHashCache();
            }
        };
    // Themes made only for this session (by saving as a template) go with
    // the project that made them.
    if (!hooks.removeTemporaryThemes)
        hooks.removeTemporaryThemes = [] { TMManager::sharedManager().removeAllTemporaryThemes(); };
    if (!hooks.prepareCanvasForReading)
        hooks.prepareCanvasForReading = [](QVObjCDocument& document) {
            // A file read into an open window (Revert): nothing of the old
            // scene may stay in the canvas, least of all a tool that edits
            // one of its objects.
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (QVCanvasModule* canvas = c->mainCanvasModule()) {
                    canvas->invalidatePendingRenders();
                    canvas->updateRenderManager();
                    canvas->selectCamera(0, false);
                    // The controls were made for objects of the scene just
                    // replaced: they go before the new selection's are made.
                    for (QVGLViewer* viewer : canvas->viewers())
                        viewer->removeAllOnScreenControls();
                    canvas->updateOnScreenControls();
                    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr);
                }
        };
    if (!hooks.mirrorHeadset)
        hooks.mirrorHeadset = [](QVObjCDocument& document, bool becameMain) {
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (QVCanvasModule* canvas = c->mainCanvasModule())
                    for (QVGLViewer* viewer : canvas->viewers()) {
                        if (becameMain) {
                            viewer->enableMirrorHMDTimer();
                            viewer->postRenderInstruction();
                        } else {
                            viewer->disableMirrorHMDTimer();
                        }
                    }
        };
    if (!hooks.cacheLocks)
        hooks.cacheLocks = [](QVObjCDocument& document, bool becameMain) {
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (QVCanvasModule* canvas = c->mainCanvasModule())
                    if (QVCacheDisplayManager* cache = canvas->cacheDisplayManager()) {
                        if (becameMain)
                            cache->reacquireCacheLocks();
                        else
                            cache->surrenderCacheLocks();
                    }
        };
    if (!hooks.stopPlayback)
        hooks.stopPlayback = [](QVObjCDocument& document) {
            for (QVProjectWindowController* c : controllersOfDocument(&document))
                if (QVCanvasModule* canvas = c->mainCanvasModule())
                    canvas->stopPause();
        };
    if (!hooks.showAlert)
        hooks.showAlert = [](QVObjCDocument& document, const std::map<std::string, std::string>& alert) {
            // The sheet comes up in a coming pass of the main loop, on the
            // first window of the document still open then; the caller does
            // not wait for it.
            const QVObjCDocument* target = &document;
            auto show = [target, alert] {
                for (QVProjectWindowController* c : controllersOfDocument(target))
                    if (QVCanvasModule* canvas = c->mainCanvasModule()) {
                        canvas->showAlert(alert);
                        return;
                    }
            };
            if (rt::MainLoop* loop = rt::MainLoop::main())
                loop->post(std::move(show));
            else
                show();
        };
    QVObjCDocument::setInterfaceHooks(hooks);
}

QVProjectWindowController::QVProjectWindowController(QVObjCDocument* document)
    : _document(document), _root(std::make_shared<QVMainContainerModule>()),
      _toolbar(std::make_shared<QVToolbarModule>()),
      _layerAudio(std::make_shared<QVLayerAudioContainerModule>()), _canvas(std::make_shared<QVCanvasModule>()),
      _libraryInspector(std::make_shared<QVLibraryInspectorContainerModule>()), _timing(std::make_shared<QVMainTimingModule>()),
      _keyResponder(std::make_unique<QVDocumentKeyResponder>(*this)),
      _documentResponder(std::make_unique<QVDocumentWindowResponder>(document))
{
    // The main container's delegate places each module: the tabs under the
    // toolbar, the canvas right of them, the timing area below the rest.
    liveControllers().push_back(this);
    installDropWindowRequests();
    installUndoWindowRequests();
    installCanvasRequests();
    QVOpticalFlowProgressController::install();
    // The canvas's spinner shows or hides the background-task window.
    if (QVClickableProgressIndicator* spinner = _canvas->progressIndicator())
        spinner->setTarget(QVOpticalFlowProgressController::progressButtonTarget());
    _documentResponder->setWindowController(this);
    QVModuleLayoutManager::installSharedManager();
    QVRestoreProjectController::installAsRestorePicker();
    if (document && !document->showConversionSheet)
        QVInstallConversionSheets(*document);
    QVSaveAsTemplateController::installSavingHooks();
    QVTextSearchDelegate::installAsFindAndReplace();
    if (document && !document->renderedImageProvider) {
        // Posters show the frame as the canvas draws it.
        std::weak_ptr<QVCanvasModule> canvas = _canvas;
        document->renderedImageProvider = [canvas](QVObjCDocument& doc, double* aspect) -> std::shared_ptr<KWBitmap> {
            std::shared_ptr<QVCanvasModule> module = canvas.lock();
            QVGLViewer* viewer = module ? module->activeView() : nullptr;
            if (aspect && doc.getDocument() && doc.getDocument()->getScene())
                *aspect = doc.getDocument()->getScene()->getPixelAspectRatio();
            return viewer ? viewer->createRenderedImage() : nullptr;
        };
    }
    _root->setWindowController(this);
    _root->addSubmodule(_toolbar, kToolbarHeight);
    _root->addSubmodule(_layerAudio, kLayerAudioWidth);
    _root->addSubmodule(_canvas);
    // The library and inspector column is never narrower than its module's
    // smallest width; it widens with the window once the window is known.
    _root->addSubmodule(_libraryInspector, std::max(kLibraryInspectorWidth, _libraryInspector->viewMinSize().width));
    _root->addSubmodule(_timing, kTimingHeight);
    // The project panel and the library/inspector column widen or narrow by
    // the edge they share with the canvas, the timing area grows or shrinks
    // by its top edge.
    if (WGContainerNode* panel = _root->nodeOfItemWithIdentifier(_layerAudio->identifier()))
        panel->setResizable(true);
    if (WGContainerNode* panel = _root->nodeOfItemWithIdentifier(_libraryInspector->identifier()))
        panel->setResizable(true);
    if (WGContainerNode* area = _root->nodeOfItemWithIdentifier(_timing->identifier()))
        area->setResizable(true);
    // The keyframe editor takes a height of its own under the timeline, by
    // a divider the user can drag; the timeline keeps the rest.
    if (QVTimelineCurveEditorModule* stack = _timing->timelineCurveEditorModule())
        if (QVCurveEditorModule* curves = _timing->curveEditorModule())
            if (WGContainerNode* pane = stack->nodeOfItemWithIdentifier(curves->identifier())) {
                pane->setFixedExtent(kCurveEditorFirstHeight);
                pane->setResizable(true);
            }
    _libraryInspector->showInspectorModule();
    // The column stays folded away until the inspector is asked for.
    if (!_root->hideContainerItemWithIdentifier(_libraryInspector->identifier()))
        _libraryInspector->hide(nullptr);
}

void QVProjectWindowController::showLibraryInspector()
{
    if (_libraryInspector->isVisible())
        return;
    if (!_root->showContainerItemWithIdentifier(_libraryInspector->identifier()))
        _libraryInspector->show(nullptr);
}

QVProjectWindowController::~QVProjectWindowController()
{
    close();
    _root->setWindowController(nullptr);
    setSecondaryWindowModule(nullptr);
    std::erase(liveControllers(), this);
}

void QVProjectWindowController::showInWindow(ui::Window& window)
{
    install(*window.contentView());
    _window = &window;
    _keyResponder->setNextResponder(_documentResponder.get());
    if (_document)
        _document->addWindowController(this);
    if (window.nextResponder() != _keyResponder.get())
        insertKeyResponderBehindWindow();
    _documentResponder->setWindow(&window);
    window.didResize = [this](ui::Size) { layoutContent(); };
    window.willDisplay = [] { QVProfiler::start("documentWindowDisplay"); };
    window.didDisplay = [] { QVProfiler::stop("documentWindowDisplay"); };
    if (QVPreferenceManager::Instance()->getBool(KWString(kShowFunctionStripDefault)))
        setFunctionStripShown(true);
}

void QVProjectWindowController::insertKeyResponderBehindWindow()
{
    if (!_window)
        return;
    ui::Responder* key = _keyResponder.get();
    ui::Responder* former = _window->nextResponder();
    if (former == key)
        return;
    _window->setNextResponder(key);
    // The window document's responder stays right behind the key responder;
    // what followed the window follows it.
    if (former != _documentResponder.get())
        _documentResponder->setNextResponder(former);
}

void QVProjectWindowController::layoutContent()
{
    if (!_content)
        return;
    const ui::Rect b = _content->bounds();
    const double strip = _functionStripShown && _functionStrip ? QVKBSFunctionStripView::kHeight : 0;
    if (_root->hasView())
        fitLibraryInspectorColumn(*_root, *_libraryInspector, _root->view()->frame().width(), b.size.width);
    if (_root->hasView())
        _root->view()->setFrame(ui::Rect(0, 0, b.size.width, std::max(0.0, b.size.height - strip)));
    if (_functionStrip && _functionStripShown)
        _functionStrip->setStripFrame(ui::Rect(0, b.size.height - strip, b.size.width, strip));
}

void QVProjectWindowController::setFunctionStripShown(bool shown)
{
    if (shown == _functionStripShown)
        return;
    _functionStripShown = shown;
    if (shown) {
        if (!_functionBar) {
            _functionBar = std::make_unique<QVKBSDocumentFunctionBarManager>(_document ? _document->getDocument()
                                                                                      : nullptr);
            _functionStrip = std::make_shared<QVKBSFunctionStripView>(*_functionBar);
        }
        _functionBar->updateToCurrentState();
        _functionStrip->reloadItems();
        if (_content)
            _content->addSubview(_functionStrip);
    } else if (_functionStrip) {
        _functionStrip->endOpenDrags();
        _functionStrip->closePopover();
        _functionStrip->removeFromSuperview();
    }
    layoutContent();
}

void QVProjectWindowController::install(ui::View& content)
{
    close();
    fitLibraryInspectorColumn(*_root, *_libraryInspector, 0, content.bounds().width());
    _root->view()->setFrame(content.bounds());
    _root->installView(content);
    _installed = true;
    _content = &content;
    if (_functionStripShown && _functionStrip)
        content.addSubview(_functionStrip);
    layoutContent();
}

void QVProjectWindowController::close()
{
    // The find window searches the document of the window that closes.
    if (_window)
        QVTextSearchDelegate::documentWindowWillClose();
    if (_window) {
        _window->didResize = nullptr;
        _window->willDisplay = nullptr;
        _window->didDisplay = nullptr;
        // The window gets back the responder it had behind it.
        if (_window->nextResponder() == _keyResponder.get())
            _window->setNextResponder(_documentResponder->nextResponder());
        _documentResponder->setNextResponder(nullptr);
        _keyResponder->setNextResponder(nullptr);
        _documentResponder->setWindow(nullptr);
    }
    _window = nullptr;
    if (_functionStrip) {
        _functionStrip->endOpenDrags();
        _functionStrip->removeFromSuperview();
    }
    _content = nullptr;
    if (!_installed)
        return;
    _installed = false;
    _root->removeView();
}

QVToolbarModule* QVProjectWindowController::mainToolbarModule() const { return _toolbar.get(); }
QVCanvasModule* QVProjectWindowController::mainCanvasModule() const { return _canvas.get(); }
QVMainContainerModule* QVProjectWindowController::mainContainerModule() const { return _root.get(); }
QVLayerAudioContainerModule* QVProjectWindowController::mainLayerAudioContainerModule() const
{
    return _layerAudio.get();
}
QVMainTimingModule* QVProjectWindowController::mainTimingModule() const { return _timing.get(); }
QVLibraryInspectorContainerModule* QVProjectWindowController::mainLibraryInspectorContainerModule() const
{
    return _libraryInspector.get();
}
QVInspectorModule* QVProjectWindowController::mainInspectorModule() const
{
    return _libraryInspector->inspectorModule();
}
QVTimelineModule* QVProjectWindowController::mainTimelineModule() const { return _timing->timelineModule(); }
QVCurveEditorModule* QVProjectWindowController::mainCurveEditorModule() const { return _timing->curveEditorModule(); }
QVTimelineCurveEditorModule* QVProjectWindowController::mainTimelineCurveEditorModule() const
{
    return _timing->timelineCurveEditorModule();
}
QVTimingControlModule* QVProjectWindowController::mainTimingControlModule() const
{
    return _timing->timingControlModule();
}

void QVProjectWindowController::toggleMainTimingModuleWhenTogglingModule(WGViewModule* module)
{
    if (!module)
        return;
    if (module->isVisible()) {
        module->hide(nullptr);
        if (module == mainCurveEditorModule())
            fitTimingAreaToCurveEditor(*_root, *_timing, false);
        // Nothing of the container left shown: the area folds away.
        QVTimelineModule* timeline = mainTimelineModule();
        QVCurveEditorModule* curves = mainCurveEditorModule();
        if ((!timeline || !timeline->isVisible()) && (!curves || !curves->isVisible()) && _timing->isVisible())
            _timing->hide(nullptr);
    } else {
        module->unhide(nullptr);
        if (module == mainCurveEditorModule())
            fitTimingAreaToCurveEditor(*_root, *_timing, true);
    }
}

QVToolbarModule* QVProjectWindowController::secondaryToolbarModule() const
{
    return _secondary ? dynamic_cast<QVToolbarModule*>(_secondary->moduleWithIdentifier(QVSecondaryToolbarModuleID))
                      : nullptr;
}

void QVProjectWindowController::setSecondaryWindowModule(std::shared_ptr<WGViewModule> module)
{
    if (_secondary)
        _secondary->setWindowController(nullptr);
    _secondary = std::move(module);
    if (_secondary)
        _secondary->setWindowController(this);
}
WGViewModule* QVProjectWindowController::rootModule() const { return _root.get(); }

void QVProjectWindowController::togglePlayerMode(void*)
{
    _playerMode = !_playerMode;
    // The library/inspector column comes back only when it was shown.
    if (_playerMode) {
        _libraryShownBeforePlayerMode = _libraryInspector->isVisible();
        if (_libraryShownBeforePlayerMode)
            _libraryInspector->hide(nullptr);
    } else if (_libraryShownBeforePlayerMode) {
        _libraryInspector->show(nullptr);
    }
    for (WGViewModule* module : {static_cast<WGViewModule*>(_toolbar.get()), static_cast<WGViewModule*>(_layerAudio.get()),
                                 static_cast<WGViewModule*>(_timing.get())}) {
        if (_playerMode)
            module->hide(nullptr);
        else
            module->show(nullptr);
    }
}
