/*
 * Joins a core QVDocument to the runtime's document machinery: creation, reading, reverting, undo,
 * activation and closing. The object owns the core document, which points back to it, and reaches
 * windows, canvas and autosave only through process-wide tables of optional hooks, each tested
 * before it is called. Before a scene is replaced or changed by undo, renders are aborted, and on
 * replacement the old undo records are dropped as well. When the application becomes active again,
 * the recorded dates of the project file and its media decide what is read anew. Observers and
 * delayed calls capture the object, so they are withdrawn before it goes.
 */
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVDocumentController.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVTemporaryUndoHandler.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Undo/QVUndoWrapper.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <reelbase/RBPMRSimpleTimer.h>

#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>

#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBase.h>

#include <cctype>

#include <sys/stat.h>

namespace objcdoc {

// Without a scene or a getSettings hook the answer is whatever a default-constructed settings
// value holds.
bool is360Project(QVScene* scene)
{
    QVDocumentSceneSettings settings;
    const QVDocumentSceneHooks& sceneHooks = QVDocument::getSceneHooks();
    if (scene && sceneHooks.getSettings)
        sceneHooks.getSettings(scene, settings);
    return settings.is360Project;
}

// Shared by every document in the process and replaced as a whole by the setters. Members may be
// empty, so each use has to test the one it calls.
QVDocumentInterfaceHooks gInterfaceHooks;
QVDocumentAutosaveHooks gAutosaveHooks;

/// The factory of the layer a new project starts with.
constexpr KWUUID kNewProjectLayerClassID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

/// Notification flag words posted here.
constexpr std::uint32_t kRevertedFlags = 0x80000;
constexpr std::uint32_t kLoadedFlags = 0x33;
constexpr std::uint32_t kMediaReloadedFlags = 0x18;
constexpr std::uint32_t kMediaMissingFlags = 0x8;

// "/a/Show.x" gives "Show.x"; a path that ends in a slash gives an empty string.
std::string lastComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


// Cuts at the last dot only, so "Show.v2.x" becomes "Show.v2". A name whose only dot comes first,
// such as ".x", is kept whole.
std::string withoutExtension(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool headsetOutputOn()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences && preferences->getOutputToHMD();
}

/// Headset output: there is no headset renderer on this platform; the
/// renderer answers "no headset" and every request is a no-op.
void resetHeadsetScene() {}
void enableHeadsetOutput(QVScene*) {}
void disableHeadsetOutputAndWait() {}

rt::UserDefaults& documentDefaults()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences ? preferences->userDefaults() : rt::UserDefaults::standard();
}

/// The footage items of the scene's media list.
template <class Function> void forEachFootage(QVScene* scene, Function&& function)
{
    if (!scene)
        return;
    // The items are gathered before the first one is visited, so the callback never runs while the
    // scene's iterators are in use. The pointers are plain ones: a callback must not delete
    // footage that is still to come.
    std::vector<QVFootage*> footage;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        if (*it)
            footage.push_back(*it);
    for (QVFootage* item : footage)
        function(*item);
}

} // namespace objcdoc


// --- Construction ---------------------------------------------------------------------

QVObjCDocument::QVObjCDocument()
    : QVObjCDocument(std::unique_ptr<QVDocument>(theApp ? theApp->newDocument() : new QVDocument(true)))
{
}

// Takes over the core document and links it back to this object. The link has to be cut or the
// core document destroyed before this object is gone.
QVObjCDocument::QVObjCDocument(std::unique_ptr<QVDocument> document)
    : _document(std::move(document)), _temporaryUndoHandler(std::make_unique<QVTemporaryUndoHandler>(this))
{
    if (_document)
        _document->setObjCDocument(this);
}

QVObjCDocument::~QVObjCDocument()
{
    // The observers and the two delayed calls all hold this pointer, so they go first; one that
    // fired later would reach a destroyed object.
    stopObserving();
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        if (_activationPerform)
            loop->cancelPerform(_activationPerform);
        if (_closePerform)
            loop->cancelPerform(_closePerform);
    }
    if (objcdoc::gAutosaveHooks.releaseAutosaveState)
        objcdoc::gAutosaveHooks.releaseAutosaveState(*this);
    // Done while the core document still exists, so the application is not left pointing at freed
    // memory.
    if (theApp && _document && theApp->currentDocument == _document.get())
        theApp->currentDocument = nullptr;
    // Records still on the undo manager point at this document.
    if (rt::UndoManager* undo = undoManager()) {
        undo->removeAllActionsWithTarget(this);
        undo->removeAllActionsWithTarget(_temporaryUndoHandler.get());
    }
    // Released only after the undo records are removed, since those may still refer to it.
    _document.reset();
    // The last window document gone: the caches hold nothing anyone needs.
    const rt::DocumentController& controller = rt::DocumentController::shared();
    bool othersOpen = false;
    // This document may or may not still be in the controller's list at this point, so it is left
    // out of the count explicitly.
    for (const rt::Document* open : controller.documents())
        othersOpen |= open != this;
    if (!othersOpen && objcdoc::gInterfaceHooks.clearCaches)
        objcdoc::gInterfaceHooks.clearCaches();
}

void QVObjCDocument::setInterfaceHooks(const QVDocumentInterfaceHooks& hooks)
{
    objcdoc::gInterfaceHooks = hooks;
}

const QVDocumentInterfaceHooks& QVObjCDocument::interfaceHooks()
{
    return objcdoc::gInterfaceHooks;
}

void QVObjCDocument::setAutosaveHooks(const QVDocumentAutosaveHooks& hooks)
{
    objcdoc::gAutosaveHooks = hooks;
}

const QVDocumentAutosaveHooks& QVObjCDocument::autosaveHooks()
{
    return objcdoc::gAutosaveHooks;
}

// Builds an untitled document with one active group layer, unless there is no application object
// or scene to make it with. It becomes the application's current document before the layer is
// created.
std::unique_ptr<QVObjCDocument> QVObjCDocument::makeNew()
{
    if (objcdoc::gAutosaveHooks.releaseResourcesOfDocuments)
        objcdoc::gAutosaveHooks.releaseResourcesOfDocuments();
    std::unique_ptr<QVObjCDocument> document(new QVObjCDocument());
    if (theApp)
        theApp->currentDocument = document->getDocument();
    QVScene* scene = document->getDocument() ? document->getDocument()->getScene() : nullptr;
    if (theApp && scene) {
        QVSceneNode* node = theApp->createSceneNode(objcdoc::kNewProjectLayerClassID, QVLocalizedString("Layer Name"),
                                                    QVChannelBase::nextID());
        // A node that is not a group is never given to the scene, so it is deleted here. A null
        // node passes through both the cast and the delete harmlessly.
        if (auto* layer = dynamic_cast<QVGroup*>(node)) {
            scene->addRootNode(layer);
            scene->setActiveLayer(layer);
            layer->setToDefaultDimensionType(false);
        } else {
            delete node;
        }
    }
    document->observeActivation(true);
    if (objcdoc::gAutosaveHooks.resetLastSaveDate)
        objcdoc::gAutosaveHooks.resetLastSaveDate(*document);
    // Without the hook the application is taken to be active. The starting value matters because
    // appBecameActive and appBecameDeActive ignore a notification that matches the flag.
    document->_isAppActive =
        objcdoc::gInterfaceHooks.isApplicationActive ? objcdoc::gInterfaceHooks.isApplicationActive() : true;
    return document;
}

// Wraps a copy of an existing core document. Unlike makeNew it adds no starting layer and follows
// only the application's activation, not that of a main window.
std::unique_ptr<QVObjCDocument> QVObjCDocument::makeCopyOf(const QVDocument& source)
{
    if (objcdoc::gAutosaveHooks.releaseResourcesOfDocuments)
        objcdoc::gAutosaveHooks.releaseResourcesOfDocuments();
    std::unique_ptr<QVObjCDocument> document(new QVObjCDocument(std::make_unique<QVDocument>(source, true)));
    if (theApp)
        theApp->currentDocument = document->getDocument();
    document->observeActivation(false);
    if (objcdoc::gAutosaveHooks.resetLastSaveDate)
        objcdoc::gAutosaveHooks.resetLastSaveDate(*document);
    document->_isAppActive =
        objcdoc::gInterfaceHooks.isApplicationActive ? objcdoc::gInterfaceHooks.isApplicationActive() : true;
    return document;
}

std::unique_ptr<QVObjCDocument> QVObjCDocument::makeWithContentsOfURL(const std::string& path,
                                                                      const std::string& type, std::string* error)
{
    // Starts as an ordinary new document, whose starting layer goes when readFromURL resets the
    // scene. If the reading fails, returning null destroys the document, and its destructor undoes
    // the registrations made so far.
    std::unique_ptr<QVObjCDocument> document = makeNew();
    document->setFileURL(path);
    document->setFileType(type);
    if (!document->readFromURL(path, type, error))
        return nullptr;
    // This date is the baseline that appBecameActiveDelayed compares with the file on disk.
    document->setFileModificationDate(modificationDateOfFile(path));
    // Calls the base version on purpose: the override would mark the document as touched since the
    // last autosave.
    document->rt::Document::updateChangeCount(Change::cleared);
    document->_isUntouched = false;
    return document;
}

void QVObjCDocument::installInDocumentController(rt::DocumentController& controller)
{
    QVRegisterDocumentTypes(controller);
    controller.setDocumentFactory([](const std::string& type) -> std::unique_ptr<rt::Document> {
        // Uses the writable set, which has the package type on top of the readable ones. Any other
        // type gets no document.
        if (!isWritableTypeIdentifier(type))
            return nullptr;
        return makeNew();
    });
}

// --- Types ---------------------------------------------------------------------------------

std::string QVObjCDocument::fileExtensionForDocumentType(std::uint32_t type)
{
    // Compositions and generators share the project extension. Every value not listed, including
    // one outside the enumeration, falls to the effect extension.
    switch (type) {
    case kQVDocumentTypeComposition:
    case kQVDocumentTypeGenerator: return kQVProjectExtension;
    case kQVDocumentTypeTransition: return kQVTransitionExtension;
    case kQVDocumentTypeTitle: return kQVTitleExtension;
    default: return kQVEffectExtension;
    }
}

std::optional<std::string> QVObjCDocument::localizedNameForDocumentType(std::uint32_t type)
{
    // Indexed by the type's number, so the order must follow the enumeration and the test below
    // must keep naming its highest member.
    static const char* const keys[] = {"Project Type Composition", "Project Type Generator",
                                       "Project Type Transition", "Project Type Effect", "Project Type Title"};
    if (type > kQVDocumentTypeTitle)
        return std::nullopt;
    return QVLocalizedString(keys[type]).toUTF8();
}

// A generator has the same type identifier as a composition, so the path decides between them: a
// project anywhere below "Generators.localized" is a generator. An identifier that is not
// recognised also ends up as one of these two.
QVDocumentType QVObjCDocument::documentTypeForTypeIdentifier(const std::string& typeIdentifier,
                                                             const std::string& path)
{
    if (typeIdentifier == kQVEffectTypeIdentifier)
        return kQVDocumentTypeEffect;
    if (typeIdentifier == kQVTransitionTypeIdentifier)
        return kQVDocumentTypeTransition;
    if (typeIdentifier == kQVTitleTypeIdentifier)
        return kQVDocumentTypeTitle;
    return path.find("Generators.localized") != std::string::npos ? kQVDocumentTypeGenerator
                                                                   : kQVDocumentTypeComposition;
}

std::string QVObjCDocument::typeIdentifierForDocumentType(std::uint32_t type)
{
    // Here the default is the project type, not the effect type as for extensions; it covers
    // compositions and generators, which documentTypeForTypeIdentifier later tells apart by path.
    switch (type) {
    case kQVDocumentTypeTransition: return kQVTransitionTypeIdentifier;
    case kQVDocumentTypeEffect: return kQVEffectTypeIdentifier;
    case kQVDocumentTypeTitle: return kQVTitleTypeIdentifier;
    default: return kQVProjectTypeIdentifier;
    }
}

bool QVObjCDocument::isReadableTypeIdentifier(const std::string& typeIdentifier)
{
    return typeIdentifier == kQVProjectTypeIdentifier || typeIdentifier == kQVTransitionTypeIdentifier ||
           typeIdentifier == kQVEffectTypeIdentifier || typeIdentifier == kQVTitleTypeIdentifier;
}

bool QVObjCDocument::isWritableTypeIdentifier(const std::string& typeIdentifier)
{
    return isReadableTypeIdentifier(typeIdentifier) || typeIdentifier == kQVProjectPackageTypeIdentifier;
}

// Has three answers. "/p/Show/Show.x" beside a folder "/p/Show/Media" gives true; a missing
// "Media", or a parent folder named differently from the file, gives false. If the names match but
// "Media" is not a folder, the result is empty and callers keep the value they had.
std::optional<bool> QVObjCDocument::mediaFolderStateForPath(const std::string& path)
{
    const std::string folder = rt::FileSystem::parentFolder(path);
    const std::string media = rt::FileSystem::join(folder, "Media");
    const bool namesMatch = objcdoc::lastComponent(folder) == objcdoc::withoutExtension(objcdoc::lastComponent(path));
    struct stat info{};
    const bool mediaExists = ::stat(media.c_str(), &info) == 0;
    if (mediaExists && S_ISDIR(info.st_mode) && namesMatch)
        return true;
    if (!mediaExists || !namesMatch)
        return false;
    return std::nullopt;
}

// --- Fields -------------------------------------------------------------------------------------

void QVObjCDocument::setSavePanelRan(bool ran, std::uint32_t method)
{
    _savePanelRan = ran;
    _saveMethod = method;
}

void QVObjCDocument::setSaveTemplateRan(bool ran, std::uint32_t method)
{
    _saveTemplateRan = ran;
    _saveTemplateMethod = method;
    // Method 1 is the only one that marks the document as having a media folder; any other value
    // clears the mark, whatever ran says.
    _hasMediaFolder = method == 1;
}

void QVObjCDocument::setTemplateFormat(std::uint32_t flags)
{
    if (_document)
        _document->setTemplateFlags(flags);
}

std::shared_ptr<KWBitmap> QVObjCDocument::renderedImage(double* pixelAspectRatio)
{
    // Set before the provider is asked, so the caller has a usable ratio even when there is no
    // provider and the image is null.
    if (pixelAspectRatio)
        *pixelAspectRatio = 1;
    return renderedImageProvider ? renderedImageProvider(*this, pixelAspectRatio) : nullptr;
}

void QVObjCDocument::setTemplateTheme(const KWString& theme)
{
    if (_document)
        _document->setTheme(theme);
}

void QVObjCDocument::postQVNotification(std::uint32_t flags)
{
    if (_document)
        _document->postNotification(flags);
}

void QVObjCDocument::addObjCQVObserver(void* observer, long priority)
{
    if (_document)
        _document->addObjCObserver(observer, priority);
}

void QVObjCDocument::removeObjCQVObserver(void* observer)
{
    if (_document)
        _document->removeObjCObserver(observer);
}

bool QVObjCDocument::isPlayBack()
{
    return objcdoc::gInterfaceHooks.isPlaying && objcdoc::gInterfaceHooks.isPlaying(*this);
}

void QVObjCDocument::stopPlayBack()
{
    if (objcdoc::gInterfaceHooks.stopPlayback)
        objcdoc::gInterfaceHooks.stopPlayback(*this);
}

void QVObjCDocument::resetAnticipateROI()
{
    if (objcdoc::gInterfaceHooks.resetAnticipateROI)
        objcdoc::gInterfaceHooks.resetAnticipateROI(*this);
}

void QVObjCDocument::showCanvasAlert(const std::map<std::string, std::string>& alert)
{
    if (objcdoc::gInterfaceHooks.showAlert)
        objcdoc::gInterfaceHooks.showAlert(*this, alert);
}

// --- Reading --------------------------------------------------------------------------------------

namespace objcdoc {

/// Turns undo registration back on when the reading ends, however it ends.
class UndoRegistrationPause {
public:
    explicit UndoRegistrationPause(rt::UndoManager* undo) : _undo(undo)
    {
        if (_undo)
            _undo->disableUndoRegistration();
    }
    ~UndoRegistrationPause()
    {
        if (_undo)
            _undo->enableUndoRegistration();
    }
    // A copy would turn registration back on a second time when it is destroyed.
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    rt::UndoManager* _undo;
};

void abortRenders(QVDocument* document)
{
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (document && document->getScene() && hooks.abortPendingRenders)
        hooks.abortPendingRenders(document->getScene());
}

/// Before an undo step changes the scene: no render may still read it.
void abortAllRenders(QVDocument* document)
{
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (!document || !document->getScene())
        return;
    // Prefers the hook that stops every render and falls back to the one for pending renders when
    // the first is not installed.
    if (hooks.abortAllRenders)
        hooks.abortAllRenders(document->getScene());
    else if (hooks.abortPendingRenders)
        hooks.abortPendingRenders(document->getScene());
}

} // namespace objcdoc

// Replaces the content in place. The undo records and the old scene are already gone when the type
// is checked, so false does not mean that the previous project is still there;
// revertToContentsOfURL is the route that keeps it.
bool QVObjCDocument::readFromURL(const std::string& path, const std::string& type, std::string* error)
{
    rt::UndoManager* undo = undoManager();
    if (undo)
        undo->removeAllActions();
    // Lives until the function returns, so nothing built while reading is recorded as an undo
    // step, on the failing paths either.
    const objcdoc::UndoRegistrationPause pause(undo);

    const bool headset = objcdoc::headsetOutputOn();
    if (headset)
        objcdoc::resetHeadsetScene();
    // No render may still read the scene that goes (a canvas's may be under
    // way when a file is read into an open window).
    objcdoc::abortAllRenders(_document.get());
    if (_document)
        _document->resetScene();
    if (headset)
        objcdoc::enableHeadsetOutput(getDocument() ? getDocument()->getScene() : nullptr);
    if (objcdoc::gInterfaceHooks.prepareCanvasForReading)
        objcdoc::gInterfaceHooks.prepareCanvasForReading(*this);

    if (!isReadableTypeIdentifier(type) || !_document) {
        const std::string text = "\"" + type + "\" is not a document type this application reads";
        if (error)
            *error = text;
        setLastError(text);
        return false;
    }
    if (const std::optional<bool> media = mediaFolderStateForPath(path))
        _hasMediaFolder = *media;

    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    // The kind is settled from the identifier and the path before open runs, not afterwards.
    setType(documentTypeForTypeIdentifier(type, path));
    if (objcdoc::gInterfaceHooks.removeAllBlockedDocumentPlugins)
        objcdoc::gInterfaceHooks.removeAllBlockedDocumentPlugins();
    const bool opened = _document->open(KWURL(KWString(path)));
    RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "General", "QVDocument::open", displayName().c_str(), 1.0);

    if (!opened) {
        // The core document's own message is preferred; the generic one makes sure a failure never
        // reports an empty text.
        std::string text = _document->getReadError().toUTF8();
        if (text.empty())
            text = path + ": the project could not be read";
        if (error)
            *error = text;
        setLastError(text);
        return false;
    }
    setLastError({});
    if (objcdoc::gAutosaveHooks.initAutosaveHistory)
        objcdoc::gAutosaveHooks.initAutosaveHistory(*this);
    if (objcdoc::gAutosaveHooks.resetLastSaveDate)
        objcdoc::gAutosaveHooks.resetLastSaveDate(*this);
    _isUntouched = false;
    // Comes after the opening because the footage it walks over exists only then.
    recordMediaDates();
    return true;
}

// --- Windows ------------------------------------------------------------------------------------------

void QVObjCDocument::makeWindowControllers()
{
    // The base class goes first so that the saved layout is applied to window controllers that
    // already exist; the notification follows once the panes are in place.
    rt::Document::makeWindowControllers();
    if (objcdoc::gInterfaceHooks.applySavedModuleLayout)
        objcdoc::gInterfaceHooks.applySavedModuleLayout(*this);
    rt::NotificationCenter::defaultCenter().post(kQVPaneVisibilityChangedNotification, nullptr);
}

void QVObjCDocument::addWindowController(void* windowController)
{
    if (windowController && objcdoc::gInterfaceHooks.insertKeyResponder)
        objcdoc::gInterfaceHooks.insertKeyResponder(*this, windowController);
}

// --- Revert --------------------------------------------------------------------------------------------

bool QVObjCDocument::revertDocumentToSaved()
{
    stopPlayBack();
    objcdoc::abortRenders(_document.get());
    const bool reverted = rt::Document::revertDocumentToSaved();
    // Posted whether or not the base class managed to revert; only the return value tells the two
    // apart.
    postQVNotification(objcdoc::kRevertedFlags);
    return reverted;
}

bool QVObjCDocument::revertToContentsOfURL(const std::string& path, const std::string& type, std::string* error)
{
    // Gives each refusal the same three effects: the caller's text, the last error and a false
    // result.
    const auto fail = [&](std::string text) {
        if (error)
            *error = text;
        setLastError(std::move(text));
        return false;
    };
    if (!_document)
        return fail("the document has no project");
    if (!isReadableTypeIdentifier(type))
        return fail("\"" + type + "\" is not a document type this application reads");

    // The file is read into a scratch core document, so that a file that
    // fails to read leaves this project as it was rather than half read.
    auto scratch = std::make_unique<QVDocument>(false);
    // The scratch document is linked to this object while it reads. Both ways out below cut the
    // link again before the scratch is destroyed.
    scratch->setObjCDocument(this);
    scratch->setDocumentType(documentTypeForTypeIdentifier(type, path));
    QVDocument* previousCurrent = theApp ? theApp->currentDocument : nullptr;
    // The scratch stands in as the application's current document during the opening. Afterwards
    // the previous one is put back, but only if the scratch is still current, so a change made
    // meanwhile is respected.
    if (theApp)
        theApp->currentDocument = scratch.get();
    bool opened = false;
    {
        // The inner block keeps undo registration off for the opening alone; it is back on before
        // the error handling and the adoption.
        const objcdoc::UndoRegistrationPause pause(undoManager());
        if (objcdoc::gInterfaceHooks.removeAllBlockedDocumentPlugins)
            objcdoc::gInterfaceHooks.removeAllBlockedDocumentPlugins();
        opened = scratch->open(KWURL(KWString(path)));
    }
    if (theApp && theApp->currentDocument == scratch.get())
        theApp->currentDocument = previousCurrent;
    if (!opened) {
        std::string text = scratch->getReadError().toUTF8();
        scratch->setObjCDocument(nullptr);
        scratch.reset();
        return fail(text.empty() ? path + ": the project could not be read" : text);
    }

    // Past this point nothing returns false. Playback, renders and undo records all refer to the
    // old scene, so they are dealt with before adoptContent replaces it.
    stopPlayBack();
    // The scene adopted replaces one that no render may still read.
    objcdoc::abortAllRenders(_document.get());
    if (objcdoc::headsetOutputOn())
        objcdoc::resetHeadsetScene();
    // The old scene's undo records go with it.
    if (rt::UndoManager* undo = undoManager())
        undo->removeAllActions();
    _document->adoptContent(*scratch);
    scratch->setObjCDocument(nullptr);
    scratch.reset();
    if (objcdoc::headsetOutputOn())
        objcdoc::enableHeadsetOutput(_document->getScene());
    if (objcdoc::gInterfaceHooks.prepareCanvasForReading)
        objcdoc::gInterfaceHooks.prepareCanvasForReading(*this);
    if (const std::optional<bool> media = mediaFolderStateForPath(path))
        _hasMediaFolder = *media;
    // The dates are keyed by footage instance, and those keys belong to the scene just replaced.
    _mediaDates.clear();
    recordMediaDates();
    if (objcdoc::gAutosaveHooks.initAutosaveHistory)
        objcdoc::gAutosaveHooks.initAutosaveHistory(*this);
    if (objcdoc::gAutosaveHooks.resetLastSaveDate)
        objcdoc::gAutosaveHooks.resetLastSaveDate(*this);
    // The base version again, so that a revert does not count as a change since the last autosave.
    rt::Document::updateChangeCount(Change::cleared);
    // Without the new date the next activation would take the file just read for an external
    // change and revert once more.
    setFileModificationDate(modificationDateOfFile(path));
    setLastError({});
    postQVNotification(objcdoc::kLoadedFlags | objcdoc::kRevertedFlags);
    return true;
}

// --- Undo bridge -------------------------------------------------------------------------------------------

void QVObjCDocument::handleUndo(QVUndoWrapper* wrapper)
{
    if (!wrapper || !wrapper->getAction() || !_document)
        return;
    // The action leaves the wrapper here and is handed on to the core document below, while the
    // description is still read from the wrapper. Registering the same object again after Swap is
    // what lets one action serve both undo and redo.
    QVUndoAction* action = wrapper->takeAction();
    objcdoc::abortAllRenders(_document.get());
    action->Swap();
    _document->addToUndo(action, wrapper->getDescription());
}

void QVObjCDocument::updateChangeCount(Change change)
{
    // An undo follows an edit, which cleared the flag already; an undo back
    // to the untouched state (a conversion undone) sets it again itself.
    if (change != Change::undone)
        _isUntouched = false;
    // Set for every kind of change, undone and cleared included. Code in this class that only
    // wants the count reset calls rt::Document::updateChangeCount directly.
    _touchedSinceLastAutosave = true;
    rt::Document::updateChangeCount(change);
}

QVDocumentType QVObjCDocument::getType() const
{
    return _document ? _document->getDocumentType() : kQVDocumentTypeComposition;
}

void QVObjCDocument::setType(QVDocumentType type)
{
    if (_document)
        _document->setDocumentType(type);
}

// --- Activation ------------------------------------------------------------------------------------------

void QVObjCDocument::observeActivation(bool mainWindowToo)
{
    // Each token is kept because the callbacks capture this object; stopObserving needs them to
    // withdraw the callbacks.
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _observerTokens.push_back(
        center.addObserver(kQVApplicationDidBecomeActiveNotification, nullptr, [this](const rt::Notification&) {
            appBecameActive();
        }));
    _observerTokens.push_back(
        center.addObserver(kQVApplicationDidResignActiveNotification, nullptr, [this](const rt::Notification&) {
            appBecameDeActive();
        }));
    if (!mainWindowToo)
        return;
    _observerTokens.push_back(center.addObserver(
        kQVWindowDidBecomeMainNotification, nullptr,
        [this](const rt::Notification& notification) { windowBecameMain(notification.object); }));
    _observerTokens.push_back(center.addObserver(
        kQVWindowDidResignMainNotification, nullptr,
        [this](const rt::Notification& notification) { windowDidResignMain(notification.object); }));
}

void QVObjCDocument::stopObserving()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    for (std::uint64_t token : _observerTokens)
        center.removeObserver(token);
    // Emptying the list makes a second call harmless: close stops observing, and the destructor
    // does so again.
    _observerTokens.clear();
}

void QVObjCDocument::appBecameActive()
{
    if (_isAppActive)
        return;
    _isAppActive = true;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop) {
        appBecameActiveDelayed();
        return;
    }
    // Restarts the wait. Active at 0 s, inactive at 0.03 s and active again at 0.06 s leads to a
    // single check at about 0.16 s.
    if (_activationPerform)
        loop->cancelPerform(_activationPerform);
    _activationPerform = loop->performAfter(0.1, [this] {
        // Cleared before the work starts, so nobody later cancels a call that has already run.
        _activationPerform = 0;
        appBecameActiveDelayed();
    });
}

void QVObjCDocument::appBecameActiveDelayed()
{
    if (!fileURL().empty()) {
        const std::optional<rt::FileDate> onDisk = fileModificationDateOnDisk();
        // Any difference counts, an older date too, as when a backup is put back. A file whose
        // date cannot be read is passed over without a message.
        if (onDisk && onDisk != fileModificationDate()) {
            // Unsaved edits are never discarded without asking; an unedited document simply
            // follows the file.
            if (isDocumentEdited()) {
                rt::Alert alert;
                alert.style = rt::Alert::Style::warning;
                alert.title = QVLocalizedString("Document changed externally Title").toUTF8();
                alert.message = QVLocalizedString("Document changed externally Message").toUTF8();
                // The order matters: externalChangeAlertDidEnd takes the first button as keeping
                // this version and every other answer as a revert.
                alert.buttons = {QVLocalizedString("Button label Keep Plexa Version").toUTF8(),
                                 QVLocalizedString("Button label Revert").toUTF8()};
                rt::Interaction::current().beginSheet(alert, windowForSheet(),
                                                      [this](int answer) { externalChangeAlertDidEnd(answer); });
            } else {
                revertFromDisk();
            }
        }
    }
    // Media files are checked at every activation, whether or not the project file itself has
    // changed.
    reloadChangedMedia();
}

void QVObjCDocument::externalChangeAlertDidEnd(int returnCode)
{
    if (returnCode == rt::kAlertFirstButton) {
        // Keep this version: the question is not asked again for this change.
        setFileModificationDate(fileModificationDateOnDisk());
        return;
    }
    revertFromDisk();
}

void QVObjCDocument::revertFromDisk()
{
    stopPlayBack();
    objcdoc::abortRenders(_document.get());
    std::string error;
    // A failed revert leaves the project as it was, so the work can go on after the error is
    // shown.
    if (!revertToContentsOfURL(fileURL(), fileType(), &error)) {
        // Reported once for this change of the file, not at every activation.
        setFileModificationDate(fileModificationDateOnDisk());
        presentError(QVLocalizedString("Document revert failed Title").toUTF8(), error);
    }
}

void QVObjCDocument::recordMediaDates()
{
    objcdoc::forEachFootage(_document ? _document->getScene() : nullptr, [this](QVFootage& footage) {
        // Footage whose file has no readable date gets no entry; reloadChangedMedia fills it in
        // once the file can be seen.
        if (const std::optional<rt::FileDate> date = modificationDateOfFile(footage.getURL().getPath().toUTF8()))
            _mediaDates[footage.getInstanceID()] = *date;
    });
}

void QVObjCDocument::reloadChangedMedia()
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    objcdoc::forEachFootage(scene, [this](QVFootage& footage) {
        const std::string path = footage.getURL().getPath().toUTF8();
        if (path.empty())
            return;
        // The footage keeps its own missing mark and the date of its open
        // clip (whole seconds, as the project file stores it); the finer
        // date seen here also catches a file rewritten within one second.
        const bool missing = footage.updateMissingFile();
        // Called on its own line rather than inside a condition, so that the footage refreshes its
        // stored date even when the file turns out to be missing.
        const bool footageSawChange = footage.updateModifiedDate();
        const std::optional<rt::FileDate> date = modificationDateOfFile(path);
        // A missing file is only announced: the clip and the recorded date stay, so a file that
        // returns with another date is noticed as changed.
        if (missing || !date) {
            postQVNotification(objcdoc::kMediaMissingFlags);
            return;
        }
        const auto recorded = _mediaDates.find(footage.getInstanceID());
        const bool changed = footageSawChange || (recorded != _mediaDates.end() && recorded->second != *date);
        if (!changed) {
            // For an item without an entry this stores the first date seen, which later
            // activations compare against.
            _mediaDates[footage.getInstanceID()] = *date;
            return;
        }
        // The old clip is let go before the file is opened again, so when that fails the footage
        // has no clip rather than one of the former content.
        footage.setClip(nullptr);
        if (objcdoc::gInterfaceHooks.cancelMediaQueueJobs)
            objcdoc::gInterfaceHooks.cancelMediaQueueJobs();
        std::shared_ptr<FLClip> clip;
        if (FLMediaManager::getInstance().open(footage.getURL(), clip) == 0 && clip) {
            footage.setClip(clip);
            if (objcdoc::gInterfaceHooks.adjustFootageDependents)
                objcdoc::gInterfaceHooks.adjustFootageDependents(footage);
            // A reopening that failed is tried again at the next activation.
            _mediaDates[footage.getInstanceID()] = *date;
        }
        // Sent after a failed reopening too, since the footage has lost its clip in that case.
        postQVNotification(objcdoc::kMediaReloadedFlags);
    });
}

void QVObjCDocument::appBecameDeActive()
{
    if (!_isAppActive)
        return;
    _isAppActive = false;
    // While the document is processing, clips are not made idle and playback is not stopped. The
    // flag above is changed first, so the next activation is still noticed.
    if (_isProcessing)
        return;
    objcdoc::forEachFootage(_document ? _document->getScene() : nullptr, [](QVFootage& footage) {
        if (footage.getClip())
            footage.getClip()->makeIdle();
    });
    stopPlayBack();
}

void QVObjCDocument::windowBecameMain(const void* window)
{
    // The notification arrives for every window in the application. The null test matters because
    // a document without a window would otherwise match a notification without one.
    if (!window || window != windowForSheet())
        return;
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (objcdoc::is360Project(scene)) {
        if (objcdoc::gInterfaceHooks.mirrorHeadset)
            objcdoc::gInterfaceHooks.mirrorHeadset(*this, true);
        if (objcdoc::headsetOutputOn())
            objcdoc::enableHeadsetOutput(scene);
    }
    // Outside the 360° branch because it applies to every project; windowDidResignMain makes the
    // matching call with false.
    if (objcdoc::gInterfaceHooks.cacheLocks)
        objcdoc::gInterfaceHooks.cacheLocks(*this, true);
}

void QVObjCDocument::windowDidResignMain(const void* window)
{
    if (!window || window != windowForSheet())
        return;
    QVScene* scene = _document ? _document->getScene() : nullptr;
    if (objcdoc::is360Project(scene)) {
        if (objcdoc::gInterfaceHooks.mirrorHeadset)
            objcdoc::gInterfaceHooks.mirrorHeadset(*this, false);
        objcdoc::disableHeadsetOutputAndWait();
    }
    if (objcdoc::gInterfaceHooks.cacheLocks)
        objcdoc::gInterfaceHooks.cacheLocks(*this, false);
}

// --- Closing -------------------------------------------------------------------------------------------

void QVObjCDocument::close()
{
    if (isClosed())
        return;
    if (objcdoc::gInterfaceHooks.removeAllBlockedDocumentPlugins)
        objcdoc::gInterfaceHooks.removeAllBlockedDocumentPlugins();
    // Plugin instances are destroyed and the layout is saved while the scene and the windows still
    // exist, which means before the base class closes.
    if (_document && _document->getScene() && objcdoc::gInterfaceHooks.destroyPluginInstances)
        objcdoc::gInterfaceHooks.destroyPluginInstances(*_document->getScene());
    if (objcdoc::gInterfaceHooks.updateSavedModuleLayout)
        objcdoc::gInterfaceHooks.updateSavedModuleLayout(*this);
    // Copied before the base class closes, so the steps after it do not depend on what the closed
    // document still reports.
    const std::string path = fileURL();
    stopObserving();
    rt::Document::close();
    // An untitled document leaves both the last-opened entry and the recent list as they are.
    if (!path.empty()) {
        objcdoc::documentDefaults().setString(kQVDocumentOpenLastKey,
                                              QVDocumentController::absoluteFileURLString(path));
        // Closed with its file (perhaps saved under a new name): the most recent project.
        QVDocumentController::noteNewRecentDocumentURL(path);
    }
    // This hook still receives the document, so the base close must not have destroyed the object.
    if (objcdoc::gAutosaveHooks.stopAutosaveTimer)
        objcdoc::gAutosaveHooks.stopAutosaveTimer(*this);
    if (objcdoc::gInterfaceHooks.removeTemporaryThemes)
        objcdoc::gInterfaceHooks.removeTemporaryThemes();
    if (objcdoc::gInterfaceHooks.closeFindAndReplace)
        objcdoc::gInterfaceHooks.closeFindAndReplace();
}

void QVObjCDocument::closeAfterDelay()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop) {
        close();
        return;
    }
    // Several requests before the loop gets to run lead to one close.
    if (_closePerform)
        return;
    _closePerform = loop->performAfter(0.0, [this] {
        // Cleared first because close may lead to the destructor, which would otherwise cancel the
        // call now running.
        _closePerform = 0;
        close();
    });
}

// --- File system notifications and URL strings -------------------------------------------------

void QVObjCDocument::postFilesystemChangedWhenIdle()
{
    const auto post = [] { rt::NotificationCenter::defaultCenter().post(kQVFilesystemChangedNotification, nullptr); };
    // Without a main loop there is no idle time to wait for, so the notification goes out at once.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->postWhenIdle(kQVFilesystemChangedNotification, post, true);
    else
        post();
}

std::string QVObjCDocument::fileURLStringForPath(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Undoes fileURLStringForPath. Anything that is not a well-formed local file URL gives an empty
// string, so callers have to treat empty as failure.
std::string QVObjCDocument::pathForFileURLString(const std::string& url)
{
    static const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return {};
    std::string encoded = url.substr(scheme.size());
    // "file://localhost/a" names the local file "/a".
    if (encoded.compare(0, 9, "localhost") == 0)
        encoded.erase(0, 9);
    if (encoded.empty() || encoded.front() != '/')
        return {};
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        // Both digits are checked before std::stoi sees them: it throws when there is no number,
        // and it would accept a blank or a sign in front of one digit. An escape cut off at the
        // end, such as "%4", is refused as well.
        if (i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
            return {};
        const char byte = char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        // A zero byte would end the path early wherever it is used as a C string, as in the stat
        // call above.
        if (byte == '\0')
            return {};
        path += byte;
        // Skips the two digits; the loop's own step skips the percent sign.
        i += 2;
    }
    return path;
}
