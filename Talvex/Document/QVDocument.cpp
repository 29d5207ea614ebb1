/*
 * Holds one project: its scene, the interface states beside it, and the routes by which edits,
 * undo and the project file reach them. The scene is made, copied and destroyed through one
 * process-wide hook table, which must be installed before a document is constructed, as the
 * constructor asks it for a scene. Edits arrive at willModifyChannel, which notifies, stops
 * renders and records undo while a capture is open. Reading runs from open to readFrom, with the
 * document as the parser's handler: parseBegin blanks, parseElement delegates, parseEnd fills
 * gaps. Writing runs from save through writeTo to writeBody.
 */
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <runtime/MainLoop.h>

#include <Talvex/Application/Factories/QVCamera_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <paramlink/QVChannelLibraryFactories.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVCurveEditorState.h>
#include <Talvex/UI/state/QVInspectorState.h>
#include <Talvex/UI/state/QVProjectPanelState.h>
#include <Talvex/UI/state/QVTimelineState.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Document/QVTemporaryUndoHandler.h>
#include <Talvex/Undo/QVLastModifiedChannelsUndo.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Undo/QVUndoWrapper.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/Reelbase.h>

#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>

#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <errno.h>
#include <sys/random.h>

/// The export tokens of the documents that take part in a modal export, and
/// the lock that guards the list (render threads read it).
std::vector<std::uint64_t> gDocumentsInExport;
// Guards the documents' _exportToken as well as the list, because isEncodraDoc compares the two
// and must see them agree. The hook calls in modalExportBegin and modalExportEnd are made without
// holding it.
KWMutex gDocListLock;

namespace {

// One table for all documents of the process. A hook may be null, so the code here tests the hook
// it needs before calling it; an absent hook simply makes that step drop out.
QVDocumentSceneHooks gDocumentSceneHooks;

// Tags of the document's table.
enum DocDocTag : std::uint32_t {
    // Of the two root elements this one is read without a version. The version then stays at the
    // 0.0 that parseBegin set, and parseEnd raises that to the current version.
    kDocXmeml = 90,
    kDocQvml = 91,
    kDocFactory = 92,
    kDocScene = 60,
    kDocDescription = 93,
    kDocTemplate = 21,
    kDocIsEncodraDoc = 22,
    kDocBuild = 24,
    kDocDisplayVersion = 36,
    kDocViewer = 83,
    kDocCanvas = 84,
    kDocProjectPanel = 80,
    kDocTimeline = 81,
    kDocCurveEditor = 500,
    kDocInspector = 85,
    kDocRLTOriginated = 25,
};
// The version attribute stands on the root element, the identifier and UUID on an entry of the
// factory table, and the subview number on a viewer element.
enum DocDocAttribute : std::uint32_t {
    kDocVersionAttribute = 116,
    kDocIdAttribute = 111,
    kDocUUIDAttribute = 117,
    kDocSubviewAttribute = 9,
};
// These numbers count only while TemplateScope is pushed, as writeBody and DocTemplateParser do
// around the template's children. They are a separate set from DocDocTag, so a tag must be
// compared with the enum of the scope it was read in.
enum DocTemplateTag : std::uint32_t {
    kDocTheme = 35,
    kDocFlags = 37,
};

// The longest scene the engine makes, in frames.
constexpr std::uint32_t kDocMaxSceneDurationFrames = 432000;

// The particle emitter's and the layered material's factories: their hidden
// channels are undone with their objects.
constexpr KWUUID kDocParticleEmitterFactoryID{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u};
constexpr KWUUID kDocLayeredMaterialFactoryID{0xAEE0A639u, 0x27494ED1u, 0x9A9667C9u, 0xF83BADFDu};

// Without an application object the answer is false, so a bare process behaves like the standalone
// application. A hosted document constructs no timeline, curve editor or inspector state, skips
// those elements when reading, and shows no alert for a newer file.
bool documentIsHosted()
{
    return theApp && theApp->hosted;
}

// The major number decides first and the minor number counts only when the majors are equal. Were
// the current version 5.2, then 5.3 and 6.0 would be newer, 4.9 older, and 5.2 itself neither, so
// that an equal version passes both this test and fileIsOlder as false.
bool fileIsNewer(std::uint32_t major, std::uint32_t minor)
{
    return major > QVDocument::kCurrentMajorVersion ||
           (major == QVDocument::kCurrentMajorVersion && minor > QVDocument::kCurrentMinorVersion);
}

bool fileIsOlder(std::uint32_t major, std::uint32_t minor)
{
    return major < QVDocument::kCurrentMajorVersion ||
           (major == QVDocument::kCurrentMajorVersion && minor < QVDocument::kCurrentMinorVersion);
}

// Takes the application's framework bundle when there is one and falls back to the library's own
// bundle; with neither the result is an empty string. The short version is what goes into the file
// as the display version, the build as the build element.
std::string mainBundleValue(bool shortVersion)
{
    std::shared_ptr<rt::Bundle> bundle = theApp && theApp->frameworkBundle ? theApp->frameworkBundle : QVTalvexBundle();
    if (!bundle)
        return {};
    return shortVersion ? bundle->shortVersion() : bundle->build();
}

// A token for an export: four random bytes, least significant first. A draw
// that fails, or draws 0, is tried again; as a last resort a process counter
// stands in, so the token is never 0 (0 is "not in an export").
std::uint64_t drawExportToken()
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        unsigned char bytes[4];
        if (getrandom(bytes, sizeof bytes, 0) == ssize_t(sizeof bytes)) {
            // Shifting after widening to 64 bits keeps the top byte from landing in a sign bit.
            // The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
            std::uint64_t token = std::uint64_t(bytes[0]) | std::uint64_t(bytes[1]) << 8 |
                                  std::uint64_t(bytes[2]) << 16 | std::uint64_t(bytes[3]) << 24;
            if (token != 0)
                return token;
        } else if (attempt == 0) {
            // Only a failure of the first attempt is reported, so a source that keeps failing
            // leaves one line instead of four. A draw of 0 is retried silently.
            std::perror("randgetter");
        }
    }
    // The first token from here is 4294967296, one more than the largest drawn one, 4294967295.
    // The counter is atomic because exports of different documents may ask for a token at the same
    // time.
    static std::atomic<std::uint64_t> counter{0};
    // Above the 32-bit range of drawn tokens, so the two never meet.
    return (std::uint64_t(1) << 32) + counter.fetch_add(1);
}

// The reader of the "template" element. The document owns it: a file that
// breaks off inside the element never reaches its parseEnd.
class DocTemplateParser : public KWSerializer {
public:
    explicit DocTemplateParser(QVDocument* document) : _document(document) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(TemplateScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        switch (element.getTag()) {
        case kDocTheme: {
            KWString theme;
            // The document is changed only when the value could be read, so an unreadable theme
            // leaves the one it already has. The flags below follow the same rule.
            if (stream.getAsString(element, theme))
                _document->setTheme(theme);
            break;
        }
        case kDocFlags: {
            std::uint32_t flags = 0;
            if (stream.getAsUInt32(element, flags))
                _document->setTemplateFlags(flags);
            break;
        }
        default: break;
        }
        return true;
    }

private:
    QVDocument* _document;
};

} // namespace

std::uint32_t QVDocumentDefaultDurationInFrames(double preferenceFrames)
{
    // NaN, infinities and negative values give the maximum, as an unsigned
    // comparison of a negative value would; others are truncated and capped.
    if (!std::isfinite(preferenceFrames) || preferenceFrames < 0.0 ||
        preferenceFrames >= double(kDocMaxSceneDurationFrames))
        return kDocMaxSceneDurationFrames;
    // The range test above has to come first: converting a double that does not fit the unsigned
    // type is undefined behaviour. What arrives here lies from 0 up to just below 432000, so 300.7
    // gives 300 and 0.4 gives 0.
    return std::uint32_t(preferenceFrames);
}

namespace {
// Asked by parseEnd when a file leaves out part of its format. A null hook, or one that returns
// false, leads to the built-in preset there.
QVDocumentPresetHook gDefaultPresetHook = nullptr;
// Told false when a reading starts and given the scene's own flag when the reading succeeds, so
// after a failed reading it stays at false.
void (*gAnimateFlagHook)(bool) = nullptr;
void (*gModalExportRunningHook)(bool) = nullptr;
} // namespace

void QVDocument::setDefaultPresetHook(QVDocumentPresetHook hook)
{
    gDefaultPresetHook = hook;
}

// --- Construction ---------------------------------------------------------------

void QVDocument::registerWithPreferences()
{
    // The hook keeps the raw address of the notification manager, so this must run after the
    // constructor has made the manager, and the destructor must take the hook away before the
    // manager goes. A manager that readFrom makes for one reading is not known to the preferences.
    QVPreferenceManager::DocumentHook hook;
    hook.notificationManager = _notificationManager.get();
    // The lambda looks up _scene when it is called rather than keeping the pointer, so it follows
    // the document through resetScene and adoptContent.
    hook.abortRender = [this] {
        if (_scene && gDocumentSceneHooks.abortPendingRenders)
            gDocumentSceneHooks.abortPendingRenders(_scene);
    };
    _preferenceHook = QVPreferenceManager::addDocumentHook(std::move(hook));
}

QVDocument::QVDocument(bool withNotifications)
{
    // The create hook receives a document that has neither a notification manager nor interface
    // states yet. Notifications it posts through the document are dropped, and it must not ask for
    // a viewer or the canvas state.
    createScene();
    if (withNotifications) {
        _notificationManager = std::make_unique<QVNotificationManager>(this, true);
        _notificationManager->postNotification(0x30);
    }
    // The project panel state is absent here even in the standalone case, because
    // getProjectPanelState makes it on first use.
    if (!documentIsHosted()) {
        _timelineState = std::make_unique<QVTimelineState>();
        _curveEditorState = std::make_unique<QVCurveEditorState>();
        _inspectorState = std::make_unique<QVInspectorState>();
    }
    _canvasState = std::make_unique<QVCanvasState>();
    // All four viewer states exist from here until the destructor. resetScene, parseElement and
    // convertViewerQualities use them without a null test and depend on that.
    for (std::uint32_t i = 0; i < 4; ++i)
        _viewerStates[i] = std::make_unique<QVViewerState>(i);
    registerWithPreferences();
}

// The states and the scene are duplicated, the scene through the copy hook, so the two documents
// share neither. The export token is copied as it stands: a copy made during an export therefore
// answers isEncodraDoc like its source for as long as that token stays in the export list.
QVDocument::QVDocument(const QVDocument& source, bool withNotifications)
    : KWSerializer(source), KWSafe(source), _captureDepth(source._captureDepth),
      _undoRegistered(source._undoRegistered), _temporaryUndo(source._temporaryUndo),
      _hostCorrectionLevel(source._hostCorrectionLevel), _templateFlags(source._templateFlags),
      _exportToken(source._exportToken), _majorVersion(source._majorVersion), _minorVersion(source._minorVersion),
      _rendersUndisturbed(source._rendersUndisturbed), _mediaResolutionMode(source._mediaResolutionMode),
      _documentType(source._documentType)
{
    if (withNotifications) {
        _notificationManager = std::make_unique<QVNotificationManager>(this, true);
        _notificationManager->postNotification(0x30);
    }
    if (source._projectPanelState)
        _projectPanelState = std::make_unique<QVProjectPanelState>(*source._projectPanelState);
    if (documentIsHosted()) {
        // A hosted copy starts with a fresh canvas state instead of the source's, and gets none of
        // the timeline, curve editor and inspector states.
        _canvasState = std::make_unique<QVCanvasState>();
    } else {
        _canvasState = source._canvasState ? std::make_unique<QVCanvasState>(*source._canvasState)
                                            : std::make_unique<QVCanvasState>();
        if (source._timelineState)
            _timelineState = std::make_unique<QVTimelineState>(*source._timelineState);
        if (source._curveEditorState)
            _curveEditorState = std::make_unique<QVCurveEditorState>(*source._curveEditorState);
        if (source._inspectorState)
            _inspectorState = std::make_unique<QVInspectorState>(*source._inspectorState);
    }
    // The source's viewer states are used without a test: both constructors make all four, and
    // adoptContent never takes one away from a document that has them.
    for (int i = 0; i < 4; ++i)
        _viewerStates[i] = std::make_unique<QVViewerState>(*source._viewerStates[i]);
    if (source._scene)
        copyScene(*source._scene);
    registerWithPreferences();
}

// The order matters. The application hears of the end while the document is still whole, the
// preference hook goes before the scene and the manager it reaches into, and the widget leaves
// edit mode while its scene still exists. The notification manager outlives the scene, so anything
// posted during the scene's teardown still finds it.
QVDocument::~QVDocument()
{
    if (theApp)
        theApp->documentWillDie(this);
    QVPreferenceManager::removeDocumentHook(_preferenceHook);
    // Edit mode ends with the document: the widget dies with the scene.
    if (QVRigWidget* widget = _rigWidgetInEdit)
        widget->cancelEditMode();
    _rigWidgetInEdit = nullptr;
    destroyScene();
    _notificationManager.reset();
    _projectPanelState.reset();
    _timelineState.reset();
    _curveEditorState.reset();
    _canvasState.reset();
    _inspectorState.reset();
    for (auto& state : _viewerStates)
        state.reset();
}

void QVDocument::setSceneHooks(const QVDocumentSceneHooks& hooks)
{
    gDocumentSceneHooks = hooks;
}

const QVDocumentSceneHooks& QVDocument::getSceneHooks()
{
    return gDocumentSceneHooks;
}

// --- Scene ------------------------------------------------------------------------

void QVDocument::createScene()
{
    if (gDocumentSceneHooks.create)
        _scene = gDocumentSceneHooks.create(*this);
}

void QVDocument::destroyScene()
{
    // The member is cleared before the hook runs, so code that calls back into the document during
    // the teardown sees no scene instead of a half-destroyed one.
    QVScene* scene = _scene;
    _scene = nullptr;
    if (scene && gDocumentSceneHooks.destroy)
        gDocumentSceneHooks.destroy(scene);
}

// Replaces the scene with a new empty one. Pending renders are aborted and the viewers' cameras
// reset while the old scene is still there. A document that has no scene is left without one.
void QVDocument::resetScene()
{
    if (!_scene)
        return;
    if (gDocumentSceneHooks.abortPendingRenders)
        gDocumentSceneHooks.abortPendingRenders(_scene);
    for (auto& viewer : _viewerStates)
        viewer->resetCamera();
    destroyScene();
    createScene();
}

// The present scene is destroyed before the copy is made, so source must never be this document's
// own scene. Without a copy hook the document ends up with no scene.
void QVDocument::copyScene(const QVScene& source)
{
    destroyScene();
    if (gDocumentSceneHooks.copy)
        _scene = gDocumentSceneHooks.copy(*this, source);
}

// Does nothing when the scene already holds a camera or when no camera factory is registered, so
// it can be called repeatedly and adds at most one camera. The new camera spans the scene's whole
// time range.
void QVDocument::addDefaultCamera()
{
    if (!_scene || _scene->begin_t<QVCamera>() != _scene->end_t<QVCamera>())
        return;
    QVCamera_Factory* factory = QVCamera_Factory::_instance;
    if (!factory)
        return;
    std::unique_ptr<QVSceneNode> camera(factory->createNode(QVLocalizedString("Camera Name"), QVChannelBase::nextID()));
    if (!camera)
        return;
    camera->setTimeExtent(_scene->getTimeRange());
    // The raw pointer is kept to see who owns the camera afterwards. If looking up its identifier
    // returns this very node, the scene took it and the unique_ptr lets go; if it returns another
    // node or none, the unique_ptr still owns the refused camera and deletes it on return.
    QVSceneNode* node = camera.get();
    _scene->addRootNode(node);
    // The scene refuses a node whose identifier it already holds.
    if (_scene->getNode(node->getInstanceID()) == node)
        camera.release();
}

// Takes over what another document has read while this one keeps its identity: the notification
// manager, the preference hook and the connection to the undo manager stay where they are.
// Afterwards the source holds this document's former scene, and that scene goes when the source
// does.
void QVDocument::adoptContent(QVDocument& source)
{
    if (&source == this)
        return;
    if (_scene && gDocumentSceneHooks.abortPendingRenders)
        gDocumentSceneHooks.abortPendingRenders(_scene);
    std::swap(_scene, source._scene);
    // After the swap both scenes still refer to their former document, so each is told its new
    // one. Otherwise the adopted scene would go on pointing at a source that may soon be
    // destroyed.
    if (gDocumentSceneHooks.setDocument) {
        gDocumentSceneHooks.setDocument(_scene, this);
        gDocumentSceneHooks.setDocument(source._scene, &source);
    }
    // The interface states a window shows (its viewers, canvas, panels,
    // timeline, curve editor and inspector hold them) stay where they are:
    // they are taken from the source only where this document has none, so
    // that no open view is left with a state that goes with the source.
    auto adopt = [](auto& mine, auto& theirs) {
        if (!mine)
            std::swap(mine, theirs);
    };
    for (int i = 0; i < 4; ++i)
        adopt(_viewerStates[i], source._viewerStates[i]);
    adopt(_canvasState, source._canvasState);
    adopt(_projectPanelState, source._projectPanelState);
    adopt(_timelineState, source._timelineState);
    adopt(_curveEditorState, source._curveEditorState);
    adopt(_inspectorState, source._inspectorState);
    // What a project file sets.
    _description = source._description;
    _theme = source._theme;
    _templateFlags = source._templateFlags;
    _hostCorrectionLevel = source._hostCorrectionLevel;
    _mediaSearchBase = source._mediaSearchBase;
    _majorVersion = source._majorVersion;
    _minorVersion = source._minorVersion;
    _displayVersion = source._displayVersion;
    _documentType = source._documentType;
    _readError = source._readError;
    _readErrorLine = source._readErrorLine;
    _loadReport = source._loadReport;
    // The widget belongs to the scene that has just been handed away. Keeping the pointer would
    // let willModifyChannel reach into a scene this document no longer owns.
    _rigWidgetInEdit = nullptr;
    _postLoadDone = false;
    // The remembered channels belong to the former scene. They are cleared in both places, since
    // getLastModifiedChannels chooses between them by whether a manager exists.
    _ownModifiedChannels.clear();
    if (_notificationManager)
        _notificationManager->getLastModifiedChannels().clear();
}

bool QVDocument::isSceneBeingRead() const
{
    // The document's own flag covers the parse in readFrom, and the hook covers loading that the
    // scene does by itself. While either holds, starting and ending a capture do nothing, so
    // reading a project leaves no undo steps.
    if (_sceneBeingRead)
        return true;
    return _scene && gDocumentSceneHooks.isLoading && gDocumentSceneHooks.isLoading(_scene);
}

// --- Notifications --------------------------------------------------------------

void QVDocument::postNotification(std::uint32_t flags)
{
    if (_notificationManager)
        _notificationManager->postNotification(flags);
}

void QVDocument::addObjCObserver(void* observer, long order)
{
    if (_notificationManager)
        _notificationManager->addObjCObserver(observer, order);
}

void QVDocument::addCPPObserver(QVCPPObserver* observer, long order)
{
    if (_notificationManager)
        _notificationManager->addCPPObserver(observer, order);
}

void QVDocument::removeObjCObserver(void* observer)
{
    if (_notificationManager)
        _notificationManager->removeObjCObserver(observer);
}

void QVDocument::removeCPPObserver(QVCPPObserver* observer)
{
    if (_notificationManager)
        _notificationManager->removeCPPObserver(observer);
}

bool QVDocument::hasObjCObserver(void* observer) const
{
    return _notificationManager && _notificationManager->hasObjCObserver(observer);
}

bool QVDocument::hasCPPObserver(QVCPPObserver* observer) const
{
    return _notificationManager && _notificationManager->hasCPPObserver(observer);
}

void QVDocument::ignoreObserver(void* observer, bool on, unsigned int mask)
{
    if (_notificationManager)
        _notificationManager->ignoreObserver(observer, on, mask);
}

void QVDocument::ignoreObserverOnce(void* observer, unsigned int mask)
{
    if (_notificationManager)
        _notificationManager->ignoreObserverOnce(observer, mask);
}

void QVDocument::unignoreObserverOnce(void* observer, unsigned int mask)
{
    if (_notificationManager)
        _notificationManager->unignoreObserverOnce(observer, mask);
}

void QVDocument::setIsProcessingNotificationsAutomatically(bool on)
{
    if (_notificationManager)
        _notificationManager->setIsProcessingAutomatically(on);
}

// One shared bit is enough. With 0x6 pending, asking for 0x3 gives true and asking for 0x8 gives
// false; without a manager nothing is ever pending.
bool QVDocument::isNotificationPending(std::uint32_t flags) const
{
    return _notificationManager && (_notificationManager->getPendingFlags() & flags) != 0;
}

// The reference must not be kept across a reading. For a document without a manager readFrom
// installs one for a while, so the list meant here changes, and a reference into that manager
// dangles once it is gone.
std::vector<QVChannelRef>& QVDocument::getLastModifiedChannels()
{
    return _notificationManager ? _notificationManager->getLastModifiedChannels() : _ownModifiedChannels;
}

void QVDocument::clearLastModifiedChannels()
{
    if (_notificationManager)
        _notificationManager->clearLastModifiedChannels();
    else
        _ownModifiedChannels.clear();
}

// --- Capture and undo -------------------------------------------------------------

void QVDocument::startCaptureModifiedChannels(const KWString& undoName)
{
    // Captures nest, and only the outermost one opens an undo group and supplies its name. Start,
    // start, end, end takes the depth through 1, 2, 1, 0: the group opens at the first call and
    // closes at the last. Starts and ends must be paired on the same side of a reading, because
    // both are ignored while one runs.
    if (isSceneBeingRead())
        return;
    if (_captureDepth == 0) {
        _captureName = undoName;
        _capturedChannels.clear();
        beginUndoGroup(undoName);
    }
    ++_captureDepth;
}

void QVDocument::endCaptureModifiedChannels()
{
    // An end with no capture open is ignored; the depth would otherwise fall below zero and the
    // undo manager would be asked to close a group that was never opened here.
    if (isSceneBeingRead() || _captureDepth == 0)
        return;
    if (--_captureDepth == 0) {
        _capturedChannels.clear();
        endUndoGroup();
    }
}

void QVDocument::willModifyChannel(const QVChannelBase* channel, std::uint32_t flags)
{
    // Only the main thread edits the document: a render job bringing an
    // object up to its frame (a text generator setting its string) is no
    // edit, and announcing it from there would race the main thread's
    // notifications, captures and render aborts.
    if (rt::MainLoop::main() && !rt::MainLoop::isMainThread())
        return;
    // The widget being edited hears of the change before the observers do. A null channel stands
    // for a change of no particular channel: it still notifies and stops renders, but there is
    // nothing to record for undo.
    if (_rigWidgetInEdit && channel)
        _rigWidgetInEdit->willModifyChannel(const_cast<QVChannelBase*>(channel), flags);
    if (_notificationManager)
        _notificationManager->willModifyChannel(channel, flags);
    // Renders under way may be reading the values about to change, so they are aborted unless the
    // document has been told to leave them undisturbed.
    if (!_rendersUndisturbed && _scene && gDocumentSceneHooks.abortPendingRenders)
        gDocumentSceneHooks.abortPendingRenders(_scene);
    if (channel && _captureDepth > 0)
        recordChannel(channel);
}

// Adds a channel to the open undo group at most once per capture. A slider drag that announces the
// same channel a hundred times thus makes one undo record, taken at the first announcement.
void QVDocument::recordChannel(const QVChannelBase* channel)
{
    QVChannelRef ref(channel, nullptr);
    if (std::find(_capturedChannels.begin(), _capturedChannels.end(), ref) != _capturedChannels.end())
        return;
    // Channels that are not saved are normally left out of undo. The exception needs three things
    // together: the channel is an object root, it has an object with a factory, and that factory
    // is one of the two kinds named above.
    if (channel->getFlags() & kQVChannelFlagNotSaved) {
        // Hidden channels of particle emitters and layered materials are
        // part of what their objects' undo restores.
        if (!(channel->getFlags() & kQVChannelFlagObjectRoot))
            return;
        const QVObjectManipulator* object = channel->getObjectManipulator();
        const QVFactory* factory = object ? object->getFactory() : nullptr;
        if (!factory || !(factory->isKindOfClass(kDocParticleEmitterFactoryID) ||
                          factory->isKindOfClass(kDocLayeredMaterialFactoryID)))
            return;
    }
    if (QVChannelObjectRootBase* root = channel->getChannelRoot())
        root->addToUndo(channel, _captureName);
    // The channel is listed even when it has no root to make an undo record, which spares later
    // announcements in the same capture the same checks.
    _capturedChannels.push_back(ref);
}

// Null for a document with no QVObjCDocument attached, and the undo methods then do nothing. A
// manager that is not null therefore also proves that _objCDocument is set, which addToUndo and
// clearTemporaryUndoItems rely on.
rt::UndoManager* QVDocument::getUndoManager() const
{
    return _objCDocument ? _objCDocument->undoManager() : nullptr;
}

// Takes ownership of the action whatever happens: with no undo manager it is deleted at once,
// otherwise the wrapper receives it. Callers must not touch the action afterwards.
void QVDocument::addToUndo(QVUndoAction* action, const KWString& description)
{
    rt::UndoManager* undo = getUndoManager();
    if (!undo) {
        delete action;
        return;
    }
    auto wrapper = std::make_shared<QVUndoWrapper>();
    wrapper->setUndoAction(action);
    wrapper->setDescription(description);
    // A record made outside any group names the step it opens; the name is
    // given once the record has opened it (before, it would rename the
    // previous step).
    const bool namesItsStep = undo->groupingLevel() == 0 && !_plugInCallback;
    // Temporary and plug-in records get the temporary handler as their target instead of the
    // document. clearTemporaryUndoItems removes records by target, so it can drop these in one
    // call and leave the lasting ones alone.
    if (_temporaryUndo || _plugInCallback) {
        QVTemporaryUndoHandler* handler = _objCDocument->getTemporaryUndoHandler();
        undo->registerUndo(handler, [handler, wrapper] { handler->handleUndo(wrapper.get()); });
    } else {
        QVObjCDocument* target = _objCDocument;
        // The lambda holds the wrapper by shared_ptr, which keeps the wrapper alive for as long as
        // the undo manager keeps the record.
        undo->registerUndo(target, [target, wrapper] { target->handleUndo(wrapper.get()); });
    }
    if (namesItsStep)
        undo->setActionName(description.toUTF8());
    _undoRegistered = true;
}

void QVDocument::beginUndoGroup(const KWString& name)
{
    rt::UndoManager* undo = getUndoManager();
    if (!undo)
        return;
    // The level is read before the group opens to tell an outermost group from a nested one. An
    // outermost group gets the list of last modified channels as its first record. That record is
    // made after the group has opened, so it lands inside it and addToUndo, finding a level above
    // 0, does not name the step after it.
    const int level = undo->groupingLevel();
    undo->beginUndoGrouping();
    if (level == 0 && !_temporaryUndo)
        addToUndo(new QVLastModifiedChannelsUndo(_scene, getLastModifiedChannels()),
                  QVLocalizedString("Undo Description Text"));
    // A group opened from level 1 stands at level 2 and names the step. One opened from level 2
    // stands at 3 and leaves the name alone, so inner operations do not rename the step the user
    // sees.
    if (undo->groupingLevel() == 2)
        undo->setActionName(name.toUTF8());
}

void QVDocument::endUndoGroup()
{
    if (rt::UndoManager* undo = getUndoManager())
        undo->endUndoGrouping();
}

void QVDocument::discardUndoGroup()
{
    if (rt::UndoManager* undo = getUndoManager())
        undo->discardUndoGrouping();
}

bool QVDocument::isUndoing() const
{
    rt::UndoManager* undo = getUndoManager();
    return undo && undo->isUndoing();
}

bool QVDocument::isRedoing() const
{
    rt::UndoManager* undo = getUndoManager();
    return undo && undo->isRedoing();
}

KWString QVDocument::getUndoDescription() const
{
    rt::UndoManager* undo = getUndoManager();
    return undo ? KWString(undo->undoActionName()) : KWString();
}

void QVDocument::setUndoDescription(const KWString& name)
{
    if (rt::UndoManager* undo = getUndoManager())
        undo->setActionName(name.toUTF8());
}

void QVDocument::clearTemporaryUndoItems()
{
    if (rt::UndoManager* undo = getUndoManager())
        undo->removeAllActionsWithTarget(_objCDocument->getTemporaryUndoHandler());
}

KWString QVDocument::getFilename() const
{
    return _objCDocument ? KWString(_objCDocument->fileURL()) : KWString();
}

void QVDocument::resetFilename()
{
    if (_objCDocument)
        _objCDocument->setFileURL(std::string());
}

// --- Fields ------------------------------------------------------------------------

void QVDocument::setIsTemplateDesignedFor4k(bool on)
{
    _templateFlags = on ? (_templateFlags | kQVTemplateDesignedFor4k) : (_templateFlags & ~kQVTemplateDesignedFor4k);
}

void QVDocument::setOverrideRLTColorSpace(bool on)
{
    _templateFlags = on ? (_templateFlags | kQVTemplateOverrideRLTColorSpace)
                        : (_templateFlags & ~kQVTemplateOverrideRLTColorSpace);
}

void QVDocument::setFileVersion(std::uint32_t major, std::uint32_t minor)
{
    _majorVersion = major;
    _minorVersion = minor;
}

// Sets up the canvas and the first two viewers for a 360 project; the other two viewers keep their
// settings. False means that nothing was changed, either because the project is of another kind or
// because its settings could not be asked for.
bool QVDocument::adjustCanvasStateFor360Projection()
{
    if (!_scene || !gDocumentSceneHooks.getSettings)
        return false;
    QVDocumentSceneSettings settings;
    gDocumentSceneHooks.getSettings(_scene, settings);
    if (!settings.is360Project)
        return false;
    _canvasState->setLayout(2);
    _viewerStates[0]->setCameraType(10);
    _viewerStates[1]->setCameraType(9);
    for (int i = 0; i < 2; ++i) {
        _viewerStates[i]->setCameraTypeLoaded(true);
        _viewerStates[i]->setZoomMode(2);
    }
    return true;
}

QVViewerState* QVDocument::getViewerState(std::uint32_t subview) const
{
    // The index is unsigned, so a negative number passed by mistake becomes a very large one and
    // also gives null.
    return subview < 4 ? _viewerStates[subview].get() : nullptr;
}

// The state is made on first request, and until then the member is null. A project whose panel was
// never asked for is therefore written without a project panel element.
QVProjectPanelState* QVDocument::getProjectPanelState()
{
    if (!_projectPanelState)
        _projectPanelState = std::make_unique<QVProjectPanelState>();
    return _projectPanelState.get();
}

// --- Export participation ------------------------------------------------------------

void QVDocument::modalExportBegin()
{
    // The token is drawn before the lock is taken, so render threads do not wait for the system's
    // random source. List entry and member are then set under one lock, and isEncodraDoc sees both
    // or neither. Calls to begin and end are to be paired without nesting, as the document
    // remembers a single token.
    const std::uint64_t token = drawExportToken();
    {
        KWLockGuard<KWMutex> guard(gDocListLock);
        gDocumentsInExport.push_back(token);
        _exportToken = token;
    }
    // Called after the guard's block has closed, so the hook may itself ask isModalExportRunning,
    // which takes the same lock.
    if (gModalExportRunningHook)
        gModalExportRunningHook(true);
}

void QVDocument::modalExportEnd()
{
    // The hook runs before the token is removed, so isModalExportRunning still answers true inside
    // it. It also runs before the lock is taken, for the same reason as in modalExportBegin.
    if (gModalExportRunningHook)
        gModalExportRunningHook(false);
    KWLockGuard<KWMutex> guard(gDocListLock);
    auto it = std::find(gDocumentsInExport.begin(), gDocumentsInExport.end(), _exportToken);
    if (it != gDocumentsInExport.end())
        gDocumentsInExport.erase(it);
    _exportToken = 0;
}

// Answers for the whole process: true while any document is between its begin and its end.
bool QVDocument::isModalExportRunning()
{
    KWLockGuard<KWMutex> guard(gDocListLock);
    return !gDocumentsInExport.empty();
}

// The editing application is ruled out first, whatever the token says. A token read from a project
// file counts only while this process's list holds it, so a file written during a running export
// is recognised when read back, while a token left in a file from an earlier run normally matches
// nothing.
bool QVDocument::isEncodraDoc() const
{
    if (Reelbase::isEditingApp())
        return false;
    {
        KWLockGuard<KWMutex> guard(gDocListLock);
        const std::uint64_t token = _exportToken;
        if (token != 0 && std::find(gDocumentsInExport.begin(), gDocumentsInExport.end(), token) !=
                              gDocumentsInExport.end())
            return true;
    }
    // The media server's renderer renders exported projects for the
    // encoding application.
    const char* program = program_invocation_name;
    // Only the part after the last slash is compared, so the tool is recognised wherever it is
    // installed. "/opt/bin/ZavrinRendererTool" matches, and so does the bare name, but the match
    // is exact and case counts.
    const char* slash = program ? std::strrchr(program, '/') : nullptr;
    const char* last = slash ? slash + 1 : program;
    return last && std::strcmp(last, "ZavrinRendererTool") == 0;
}

void QVDocument::setAnimateFlagHook(void (*hook)(bool on))
{
    gAnimateFlagHook = hook;
}

void QVDocument::setModalExportRunningHook(void (*hook)(bool running))
{
    gModalExportRunningHook = hook;
}

// --- Project file ----------------------------------------------------------------------

bool QVDocument::save(const KWURL& fileURL, const KWURL& documentURL)
{
    // The bytes go to fileURL, while the stream is then told to go by documentURL, so a project
    // can be written in one place and carry the address of another.
    KWFileWriteStream file(fileURL);
    file.setURL(documentURL);
    KWXMLWriteStream stream(file, int(kCurrentMajorVersion), int(kCurrentMinorVersion));
    writeTo(stream);
    // The XML stream is closed before the file beneath it, so that whatever it still has to write
    // finds the file open.
    stream.close();
    file.close();
    return true;
}

void QVDocument::writeTo(KWXMLWriteStream& stream)
{
    // Saving changes the document too: its display version becomes that of the running
    // application, replacing the one read from the file.
    _displayVersion = KWString(mainBundleValue(true));
    stream.pushScope(QVDocumentScope);
    // The display version is written ahead of everything else under the root. A reader that finds
    // a newer root version refuses at the next element, and can name the application version only
    // if that element is this one.
    stream.startElement(kDocDisplayVersion);
    stream.writeValue(_displayVersion);
    stream.endElement();
    stream.writeBlankLine();
    stream.popScope();
    // The table lists what this project uses: marks left by earlier writings
    // of other projects go first.
    QVFactories::getInstance().clearNeedsSaving();
    // Marking comes after the clearing and before the table is written, as the marks choose its
    // entries. The table in turn precedes the body, because parseElement binds the factory numbers
    // from it before the scene's elements refer to them.
    markFactoriesForSerialization(stream, true);
    stream.pushScope(QVDocumentScope);
    if (theApp)
        theApp->saveFactories(stream);
    else
        QVFactories::getInstance().saveFactories(stream);
    stream.popScope();
    writeBody(stream, true, true, false);
}

namespace {

// Times one reading of a project, reported when it ends either way.
class DocumentOpenTimer {
public:
    DocumentOpenTimer() { RBPMRSimpleTimerStart(&_timer); }
    ~DocumentOpenTimer()
    {
        RBPMRSimpleTimerStopAndReportElapsedTime(&_timer, "Plexa Effect", "QVDocument::open", "milliseconds",
                                                 1000.0);
    }
    // A copy would stop the timer and report the same reading a second time.
    DocumentOpenTimer(const DocumentOpenTimer&) = delete;
    DocumentOpenTimer& operator=(const DocumentOpenTimer&) = delete;

private:
    RBPMRSimpleTimer _timer{};
};

} // namespace

bool QVDocument::open(const KWURL& url)
{
    // Declared first and so destroyed last: the reported time includes the parse, the localising
    // and the closing of the stream, on success as on failure.
    const DocumentOpenTimer timer;
    // Reading and showing the project lean on the cache manager.
    QVCacheManager::Instance();
    KWXMLReadStream stream(url);
    // The host's load callback goes with the reading of every project.
    stream.setLoadCallback(theApp ? theApp->loadCallback : nullptr);
    // A null address tells readFrom to leave the content as it is in the file.
    return readFrom(stream, _localizesContent ? &url : nullptr);
}

namespace {
std::vector<std::string> gSystemTemplatePaths;
} // namespace

void QVDocument::setSystemTemplatePaths(const std::vector<std::string>& paths)
{
    gSystemTemplatePaths = paths;
}

std::vector<std::string> QVDocument::getSystemTemplatePaths()
{
    return gSystemTemplatePaths;
}

// Translates the names in a template's scene when the user's first language is not English.
// Content is taken to be English already, so "en" and "en-GB" both return here, before the marker
// file is looked for, and an empty language list does the same.
void QVDocument::localizeContent(const KWURL& url)
{
    const std::vector<std::string> languages = rt::Bundle::preferredLanguages();
    if (languages.empty() || languages.front().rfind("en", 0) == 0)
        return;
    const std::string path = url.getPath().toUTF8();
    std::vector<std::string> markers = gSystemTemplatePaths;
    for (const char* folder : {"PlexaEffect.etbx/Contents/Resources/Templates.localized",
                               "PlexaEffect.etbx/Contents/Resources/PETemplates.localized",
                               "PlexaEffect.etbx/Contents/Resources/CETemplates.localized"})
        markers.emplace_back(folder);
    bool systemTemplate = false;
    // An empty marker is passed over because searching for an empty string succeeds in any path
    // and would make every project a system template.
    for (const std::string& marker : markers)
        systemTemplate |= !marker.empty() && path.find(marker) != std::string::npos;
    bool localize = systemTemplate;
    // The marker file asks for one localisation of a template outside the known folders. It is
    // removed as soon as it is found, so a later opening does not translate again on its account.
    // The path must be that of the project's folder for the marker to be found.
    const std::string translateMe = path + "/.translateMe";
    if (rt::FileSystem::exists(translateMe)) {
        rt::FileSystem::removeConfined(path, translateMe);
        localize = true;
    }
    if (localize && _scene && gDocumentSceneHooks.localizeContent)
        gDocumentSceneHooks.localizeContent(_scene);
}

// The extension decides first and the folder only when the extension is none of the three.
// "/a/Wipe.PLXT" is a transition whatever its folder; a file of another extension is a generator
// anywhere below "Generators.localized" and a composition elsewhere.
QVDocumentType QVDocument::documentTypeForPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // The dot has to come after the last slash, or a dotted folder would lend its name:
    // "/a.plxt/Project" has no extension.
    std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                ? path.substr(dot + 1)
                                : std::string();
    // The cast matters for names beyond ASCII: tolower is undefined for a negative value other
    // than EOF, and a plain char may be negative.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "plxt")
        return kQVDocumentTypeTransition;
    if (extension == "plxe")
        return kQVDocumentTypeEffect;
    if (extension == "plxi")
        return kQVDocumentTypeTitle;
    return path.find("Generators.localized") != std::string::npos ? kQVDocumentTypeGenerator
                                                                   : kQVDocumentTypeComposition;
}

bool QVDocument::readFrom(KWXMLReadStream& stream)
{
    return readFrom(stream, nullptr);
}

// Runs one reading from start to end. False comes with the reason in _readError and a freshly
// reset scene; true means the scene is complete, localised if asked, and announced. A manager made
// for this reading alone is removed on each way out.
bool QVDocument::readFrom(KWXMLReadStream& stream, const KWURL* localizeFrom)
{
    _readError = KWString();
    _readErrorLine = 0;
    _newerFile = false;
    _rootVersionText.clear();
    _loadReport.clear();
    bool temporaryManager = false;
    // The notification posted after loading needs a manager. A document without one borrows one
    // for the reading, and its notifications are processed by hand at the end, since the manager
    // is destroyed before anything else could deliver them.
    if (!_notificationManager) {
        _notificationManager = std::make_unique<QVNotificationManager>(this, false);
        temporaryManager = true;
    }
    if (gAnimateFlagHook)
        gAnimateFlagHook(false);
    // A project of more objects than the reading admits is refused before
    // any of them is made: each costs tens of kilobytes, so finding the
    // bound while building them takes gigabytes first. The elements that
    // are objects are counted (the shortest, "<layer/>", takes 8 bytes);
    // the reading's own count stays the bound's last word.
    const std::uint64_t mostObjects = QVScene::getMaxObjectsRead();
    const KWXMLReadStream::ElementCount objects = stream.countElements(
        {"layer", "group", "audio", "footage", "scenenode", "behavior", "filter"}, mostObjects, 8);
    if (objects.count > mostObjects) {
        _readError = KWString::ssprintf("the project holds more than %llu objects, the most a project may hold",
                                        static_cast<unsigned long long>(mostObjects));
        _readErrorLine = objects.lineBeyond;
        resetScene();
        if (temporaryManager)
            _notificationManager.reset();
        return false;
    }
    // Set around the parse alone, so that captures are ignored while the scene is being built and
    // work again for the localising that follows.
    _sceneBeingRead = true;
    stream.pushHandler(this);
    const bool parsed = stream.parse();
    _sceneBeingRead = false;
    if (!parsed) {
        // Said on the diagnostics stream: standard output carries what the
        // command line answers (its --json documents among them).
        std::fputs("parse failed\n", stderr);
        // Refusing a newer file, a bad version or a negative size sets its own reason before
        // aborting the stream. The stream's message is used only when none of them did, as it
        // would otherwise hide the real cause behind the abort.
        if (_readError.empty()) {
            _readError = stream.errorMessage();
            _readErrorLine = stream.errorLine();
        }
        // What was read before the failure is incomplete: the document keeps
        // an empty scene rather than part of one.
        resetScene();
        if (temporaryManager)
            _notificationManager.reset();
        return false;
    }
    // The content is localised before the notification that it was loaded.
    if (localizeFrom)
        localizeContent(*localizeFrom);
    if (_scene && gDocumentSceneHooks.getSettings) {
        QVDocumentSceneSettings settings;
        gDocumentSceneHooks.getSettings(_scene, settings);
        if (gAnimateFlagHook)
            gAnimateFlagHook(settings.animateFlag);
    }
    _notificationManager->postNotification(0x33);
    if (temporaryManager) {
        // Processed while the temporary manager still exists; resetting it first would lose the
        // loaded notification.
        _notificationManager->processNotifications();
        _notificationManager.reset();
    }
    return true;
}

void QVDocument::addLoadProblem(QVLoadProblem::Kind kind, std::uint64_t line, const KWString& text)
{
    _loadReport.push_back(QVLoadProblem{kind, line, text});
}

void QVDocument::writeHeader(KWSerializerWriteStream&, bool) {}

namespace {

// Used for states whose writeHeader opens their element and leaves it open across writeBody; the
// closing call here completes it. The scene in writeBody is written by the same pattern.
void writeInterfaceState(KWSerializerWriteStream& stream, KWSerializer* state, bool flag2)
{
    state->writeHeader(stream, true);
    state->writeBody(stream, true, flag2, true);
    stream.endElement();
}

} // namespace

void QVDocument::writeBody(KWSerializerWriteStream& stream, bool, bool flag2, bool flag3)
{
    stream.pushScope(QVDocumentScope);
    // The template element appears only when there is something in it, and the same holds for its
    // two children. A plain project has neither theme nor flags and gets no such element.
    if (!_theme.empty() || _templateFlags != 0) {
        stream.startElement(kDocTemplate);
        stream.pushScope(TemplateScope);
        if (!_theme.empty()) {
            stream.startElement(kDocTheme);
            stream.writeValue(_theme);
            stream.endElement();
        }
        if (_templateFlags != 0) {
            stream.startElement(kDocFlags);
            stream.writeValue(_templateFlags);
            stream.endElement();
        }
        stream.popScope();
        stream.endElement();
        stream.writeBlankLine();
    }
    // The token is written only while it is not 0, which lets a renderer that reads this project
    // back during the export find the same token. It is fetched through the locking getter because
    // render threads read it as well.
    if (const std::uint64_t token = getExportToken()) {
        stream.startElement(kDocIsEncodraDoc);
        stream.writeValue(token);
        stream.endElement();
    }
    stream.startElement(kDocBuild);
    stream.writeValue(KWString(mainBundleValue(false)));
    stream.endElement();
    stream.writeBlankLine();
    stream.startElement(kDocDescription);
    stream.writeValue(_description);
    stream.endElement();
    stream.writeBlankLine();
    if (_canvasState) {
        writeInterfaceState(stream, _canvasState.get(), flag2);
        stream.writeBlankLine();
    }
    for (const auto& viewer : _viewerStates)
        if (viewer && viewer->isToBeWritten())
            writeInterfaceState(stream, viewer.get(), flag2);
    stream.writeBlankLine();
    const bool saveUI = QVPreferenceManager::Instance()->getShouldSaveUISettings();
    KWSerializer* states[] = {_projectPanelState.get(), _timelineState.get(), _curveEditorState.get(),
                              _inspectorState.get()};
    // The blank line is written even when a state is missing or the preference holds it back, so
    // the layout of the file does not depend on which states exist.
    for (KWSerializer* state : states) {
        if (state && saveUI)
            writeInterfaceState(stream, state, flag2);
        stream.writeBlankLine();
    }
    if (_scene && gDocumentSceneHooks.serializer) {
        KWSerializer* scene = gDocumentSceneHooks.serializer(_scene);
        scene->writeHeader(stream, true);
        scene->writeBody(stream, true, flag2, flag3);
        stream.endElement();
    }
    stream.popScope();
}

void QVDocument::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool)
{
    if (_scene && gDocumentSceneHooks.serializer)
        gDocumentSceneHooks.serializer(_scene)->markFactoriesForSerialization(stream, false);
}

bool QVDocument::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVDocumentScope);
    // The numbers in a factory table hold for one file. Without clearing them, a number bound by
    // an earlier project could resolve to the wrong factory in this one.
    QVFactories::getInstance().clearFactoryLoadIDs();
    // The factory table names the channel library's kinds, whose factories
    // are otherwise registered only when a first channel of each is made.
    QVRegisterChannelLibraryFactories();
    if (theApp)
        theApp->primaryObjectIDs.clear();
    // The values a new scene comes with are set to zero, so parseEnd can tell what the file did
    // not give. Left in place, the defaults would pass for values that were read.
    if (_scene && gDocumentSceneHooks.getSettings && gDocumentSceneHooks.setSettings) {
        QVDocumentSceneSettings settings;
        gDocumentSceneHooks.getSettings(_scene, settings);
        settings.width = 0;
        settings.height = 0;
        settings.duration = 0;
        settings.frameRate = 0.0;
        settings.pixelAspectRatio = 0.0;
        gDocumentSceneHooks.setSettings(_scene, settings);
    }
    _majorVersion = 0;
    _minorVersion = 0;
    if (_scene && gDocumentSceneHooks.setRange) {
        // Emptied for the same reason: parseEnd fills a range whose duration is still zero. Range
        // 1 is the play range and falls back to range 0.
        gDocumentSceneHooks.setRange(_scene, 0, QVDocumentSceneRange{kCMTimeZero, kCMTimeZero});
        gDocumentSceneHooks.setRange(_scene, 1, QVDocumentSceneRange{kCMTimeZero, kCMTimeZero});
    }
    _hostCorrectionLevel = 0;
    return true;
}

// The single way out for a file that is too new. It shows the alert when there is a user to show
// it to, records the reason, aborts the stream and always returns false, so that callers can
// return its result directly.
bool QVDocument::refuseNewerFile(KWSerializerReadStream& stream, const KWString& versionText)
{
    if (!documentIsHosted())
        showNewerVersionAlert(versionText);
    // The file's format version is what decides: named with the newest this
    // version reads.
    const std::string format =
        _rootVersionText.empty() ? std::to_string(_majorVersion) + "." + std::to_string(_minorVersion) : _rootVersionText;
    const std::string version = versionText.toUTF8();
    // The application version is added in brackets only when it says something beyond the format.
    // Text "7.2" with format "9.1" gives "newer version (7.2) in project format 9.1", while "9.1"
    // with format "9.1" gives no brackets.
    const std::string by = version.empty() || version == format ? std::string() : " (" + version + ")";
    _readError = KWString::ssprintf("The project was saved by a newer version%s in project format %s, newer than "
                                    "the %u.%u this version reads, and cannot be opened",
                                    by.c_str(), format.c_str(), unsigned(kCurrentMajorVersion),
                                    unsigned(kCurrentMinorVersion));
    stream.abort();
    return false;
}

std::string QVDocument::applicationVersionString() { return mainBundleValue(true); }

void QVDocument::showNewerVersionAlert(const KWString& displayVersion)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = QVLocalizedString("Document file version newer Title").toUTF8();
    const std::string format = QVLocalizedString("Document file version newer Message").toUTF8();
    const std::string version = displayVersion.toUTF8();
    std::string text;
    // The first "%@" is cut out, two characters wide, and the version is put in its place. A
    // translation without the placeholder is shown unchanged.
    const std::size_t at = format.find("%@");
    text = at == std::string::npos ? format : format.substr(0, at) + version + format.substr(at + 2);
    alert.informativeText = text;
    rt::Interaction::current().runAlert(alert);
}

bool QVDocument::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    const std::uint32_t tag = element.getTag();
    // A newer root is refused at the next element: after reading it when it
    // is the display version (so that the alert can name that), else naming
    // the root's own version.
    if (_newerFile && tag != kDocQvml && tag != kDocXmeml) {
        if (tag == kDocDisplayVersion && _displayVersion.empty())
            stream.getAsString(element, _displayVersion);
        return refuseNewerFile(stream, _displayVersion.empty() ? KWString(_rootVersionText) : _displayVersion);
    }
    switch (tag) {
    case kDocTemplate:
        if (!_templateReader)
            _templateReader = std::make_unique<DocTemplateParser>(this);
        stream.pushHandler(_templateReader.get());
        break;
    case kDocIsEncodraDoc: {
        std::uint64_t token = 0;
        if (stream.getAsUInt64(element, token))
            setExportToken(token);
        break;
    }
    case kDocRLTOriginated: {
        std::uint32_t level = 0;
        // A level outside 1 to 3 is ignored and leaves the 0 set by parseBegin. The level is only
        // remembered here; the corrections run from parseEnd, when the scene has been read in
        // full.
        if (stream.getAsUInt32(element, level) && _scene && level >= 1 && level <= 3)
            _hostCorrectionLevel = level;
        break;
    }
    case kDocDisplayVersion:
        // The first display version wins. It is also not read when the root was found to be older,
        // because checkVersionForReadStream has by then put its own text here.
        if (_displayVersion.empty()) {
            stream.getAsString(element, _displayVersion);
            checkVersionForReadStream(stream);
        }
        break;
    case kDocScene:
        if (_scene && gDocumentSceneHooks.serializer) {
            stream.pushHandler(gDocumentSceneHooks.serializer(_scene));
        } else {
            addLoadProblem(QVLoadProblem::skippedElement, element.getLineNumber(),
                           KWString("the scene was not read (no scene reader)"));
            stream.skip();
        }
        break;
    // The four panel elements are skipped when hosted. Otherwise a missing state is made first, so
    // the stream gets a reader that the document owns and that stays alive while the element is
    // parsed.
    case kDocProjectPanel:
        if (documentIsHosted())
            stream.skip();
        else
            stream.pushHandler(getProjectPanelState());
        break;
    case kDocTimeline:
        if (documentIsHosted())
            stream.skip();
        else {
            if (!_timelineState)
                _timelineState = std::make_unique<QVTimelineState>();
            stream.pushHandler(_timelineState.get());
        }
        break;
    case kDocCurveEditor:
        if (documentIsHosted())
            stream.skip();
        else {
            if (!_curveEditorState)
                _curveEditorState = std::make_unique<QVCurveEditorState>();
            stream.pushHandler(_curveEditorState.get());
        }
        break;
    case kDocInspector:
        if (documentIsHosted())
            stream.skip();
        else {
            if (!_inspectorState)
                _inspectorState = std::make_unique<QVInspectorState>();
            stream.pushHandler(_inspectorState.get());
        }
        break;
    case kDocViewer: {
        // A viewer element without the attribute belongs to the first viewer. Numbers above 3 have
        // no viewer state and are skipped with their content.
        std::uint32_t subview = 0;
        if (stream.findAttribute(element, kDocSubviewAttribute) &&
            !stream.getAttributeAsUInt32(element, kDocSubviewAttribute, subview))
            subview = 4; // unreadable: skipped like a number above 3
        if (subview <= 3)
            stream.pushHandler(_viewerStates[subview].get());
        else
            stream.skip();
        break;
    }
    case kDocCanvas: stream.pushHandler(_canvasState.get()); break;
    case kDocQvml:
    case kDocXmeml: {
        if (tag == kDocXmeml)
            break; // no version: the file counts as 0.0, which reads as current
        KWString text;
        if (!stream.getAttributeAsString(element, kDocVersionAttribute, text))
            break;
        _rootVersionText = text.toUTF8();
        int major = 0, minor = 0;
        // Negative parts are rejected before the conversion to unsigned, where -1 would turn into
        // 4294967295 and pass for a very new file.
        if (!KWSerializerReadStream::parseVersion(_rootVersionText, major, minor) || major < 0 || minor < 0) {
            _readError = KWString::ssprintf("line %llu: the version \"%s\" is not a project-file version",
                                            (unsigned long long)element.getLineNumber(), _rootVersionText.c_str());
            _readErrorLine = element.getLineNumber();
            stream.abort();
            return false;
        }
        stream.setVersion(major, minor);
        _majorVersion = std::uint32_t(major);
        _minorVersion = std::uint32_t(minor);
        // The refusal waits: the application version that the alert should name has not been read
        // yet. The flag makes the next element, or parseEnd if there is none, carry it out.
        if (fileIsNewer(_majorVersion, _minorVersion)) {
            _newerFile = true;
            break;
        }
        checkVersionForReadStream(stream);
        break;
    }
    case kDocFactory: {
        std::uint32_t number = 0;
        const bool hasNumber = stream.getAttributeAsUInt32(element, kDocIdAttribute, number);
        std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, kDocUUIDAttribute);
        QVFactory* factory = uuid ? QVFactories::getInstance().findFactory(*uuid) : nullptr;
        // A number whose factory is unknown is still bound, to null, and its UUID is kept beside
        // it. Reading goes on and the load report gets a line, so one missing kind of object does
        // not make the project unreadable.
        if (hasNumber)
            QVFactories::getInstance().setFactoryLoadID(number, factory);
        if (hasNumber && uuid)
            QVFactories::getInstance().setFactoryLoadUUID(number, *uuid);
        if (!factory) {
            const std::string* text = stream.findAttribute(element, kDocUUIDAttribute);
            addLoadProblem(QVLoadProblem::unknownFactory, element.getLineNumber(),
                           KWString::ssprintf("factory %u: unknown identifier %s", number,
                                              text ? text->c_str() : "(none)"));
        }
        stream.skip();
        break;
    }
    case kDocDescription: stream.getAsString(element, _description); break;
    default:
        // A tag that the scope knows but this switch does not handle is skipped silently; only a
        // name the scope does not know is reported.
        if (tag == KWStreamElement::kUnknownTag)
            addLoadProblem(QVLoadProblem::unknownElement, element.getLineNumber(),
                           KWString::ssprintf("element \"%s\" skipped", element.getName().c_str()));
        stream.skip();
        break;
    }
    return true;
}

void QVDocument::checkVersionForReadStream(KWSerializerReadStream& stream)
{
    if (!_displayVersion.empty() && fileIsNewer(_majorVersion, _minorVersion)) {
        refuseNewerFile(stream, _displayVersion);
        return;
    }
    // A major version of 0 means that no version was given and is not taken for an old format. The
    // comparison with the marker text keeps the report to one entry, since this method may be
    // called for the root and again for the display version.
    if (_majorVersion != 0 && _displayVersion != KWString(kOlderVersionText) &&
        fileIsOlder(_majorVersion, _minorVersion)) {
        _displayVersion = KWString(kOlderVersionText);
        addLoadProblem(QVLoadProblem::olderFormat, 0,
                       KWString::ssprintf("older format %u.%u", _majorVersion, _minorVersion));
    }
}

bool QVDocument::parseEnd(KWSerializerReadStream& stream)
{
    // Reached with the flag set when a newer root had no child element at which to refuse it.
    if (_newerFile)
        return refuseNewerFile(stream, _displayVersion.empty() ? KWString(_rootVersionText) : _displayVersion);
    // Done before the version tests below, so that a file without a version is treated as current
    // and is not converted like one of version 3 or less.
    if (_majorVersion == 0 && _minorVersion == 0) {
        _majorVersion = kCurrentMajorVersion;
        _minorVersion = kCurrentMinorVersion;
    }
    if (!_scene || !gDocumentSceneHooks.getSettings || !gDocumentSceneHooks.setSettings)
        return true;
    QVDocumentSceneSettings settings;
    gDocumentSceneHooks.getSettings(_scene, settings);
    // The scene keeps its size in signed numbers: a negative one is no size
    // a scene can be drawn at.
    const auto width = static_cast<std::int32_t>(settings.width), height = static_cast<std::int32_t>(settings.height);
    if (width < 0 || height < 0) {
        _readError = KWString::ssprintf("the scene's size, %d x %d, is negative: no picture has that size", width,
                                        height);
        stream.abort();
        return false;
    }
    // One missing value replaces the whole format, because the values belong together. With the
    // built-in preset, a file that gives 1920 x 1080 but no frame rate becomes 720 x 486 at 30.
    if (settings.width == 0 || settings.height == 0 || settings.frameRate == 0.0 || settings.pixelAspectRatio == 0.0) {
        QVDocumentPresetSettings preset;
        if (!(gDefaultPresetHook && gDefaultPresetHook(preset))) {
            preset.width = 720;
            preset.height = 486;
            preset.frameRate = 30.0;
            preset.pixelAspectRatio = 10.0 / 11.0;
            preset.fieldRenderingMode = 2;
        }
        settings.width = preset.width;
        settings.height = preset.height;
        settings.frameRate = preset.frameRate;
        settings.pixelAspectRatio = preset.pixelAspectRatio;
        settings.fieldRenderingMode = preset.fieldRenderingMode;
    }
    // A hosted document keeps the engine's maximum as its default length, 432000 frames or four
    // hours at 30 frames a second. Otherwise the preference is asked, and it needs the frame rate,
    // so the format has to be settled first.
    std::uint32_t defaultFrames = kDocMaxSceneDurationFrames;
    if (!documentIsHosted())
        defaultFrames = QVDocumentDefaultDurationInFrames(
            QVPreferenceManager::Instance()->getDefaultProjectDurInFrames(settings.frameRate));
    if (settings.duration == 0)
        settings.duration = defaultFrames;
    if (_majorVersion <= 3)
        settings.parameterColorSpaceID = 2;
    // The settings go back before the ranges are looked at, because the frame duration asked for
    // below is the scene's own and depends on the frame rate just stored.
    gDocumentSceneHooks.setSettings(_scene, settings);
    if (gDocumentSceneHooks.getRange && gDocumentSceneHooks.setRange) {
        QVDocumentSceneRange range;
        gDocumentSceneHooks.getRange(_scene, 0, range);
        if (CMTimeCompare(range.duration, kCMTimeZero) == 0) {
            const CMTime frame = gDocumentSceneHooks.frameDuration ? gDocumentSceneHooks.frameDuration(_scene) : CMTimeMake(1, 30);
            // The length is a frame's duration times the default frame count: 300 frames of 1/30
            // second make a range of 10 seconds from zero. The maximum of 432000 fits the signed
            // multiplier.
            range = QVDocumentSceneRange{kCMTimeZero, CMTimeMultiply(frame, std::int32_t(defaultFrames))};
            gDocumentSceneHooks.setRange(_scene, 0, range);
        }
        QVDocumentSceneRange play;
        gDocumentSceneHooks.getRange(_scene, 1, play);
        // An empty play range takes over range 0, whether that came from the file or was just
        // filled in.
        if (CMTimeCompare(play.duration, kCMTimeZero) == 0)
            gDocumentSceneHooks.setRange(_scene, 1, range);
    }
    runHostCorrections();
    convertViewerQualities(settings.antialiasing);
    return true;
}

// A level of 0, the usual case, does nothing. The preference set here is reached through the
// shared preference manager, so the correction acts beyond this one document.
void QVDocument::runHostCorrections()
{
    if (_hostCorrectionLevel < 1 || _hostCorrectionLevel > 3)
        return;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // Level 1 sets the preference last, the others first.
    if (_hostCorrectionLevel != 1)
        preferences->setCompensateAspectRatio(true);
    if (gDocumentSceneHooks.correctForHost)
        gDocumentSceneHooks.correctForHost(_scene, _hostCorrectionLevel);
    if (_hostCorrectionLevel == 1)
        preferences->setCompensateAspectRatio(true);
    addLoadProblem(QVLoadProblem::correction, 0,
                   KWString::ssprintf("corrections for the host editor, level %u", _hostCorrectionLevel));
}

// Fills in viewer settings that files of major version 3 and below do not carry separately. Later
// versions are left as read, and so are files without a version, which parseEnd has already raised
// to the current one.
void QVDocument::convertViewerQualities(std::uint32_t antialiasing)
{
    if (_majorVersion < 3) {
        // Before version 3 the scene's one antialiasing value serves all viewers: 0 stays 0, 6
        // stays 6 and anything else becomes 2. A value of 4 thus gives quality 2 with shape
        // antialiasing on, but resampling and intersection antialiasing off.
        const std::uint32_t q = antialiasing == 0 ? 0 : antialiasing == 6 ? 6 : 2;
        for (auto& viewer : _viewerStates) {
            viewer->setRenderQuality(q);
            viewer->setTextRenderQuality(q);
            viewer->setHighQualityResampling(antialiasing == 6);
            viewer->setShapeAntialiasing(q != 0);
            viewer->set3DIntersectionAntialiasing(antialiasing == 6);
        }
    } else if (_majorVersion == 3) {
        for (auto& viewer : _viewerStates) {
            // In version 3 each viewer has its own render quality, which is kept; the other
            // settings are derived from it. A viewer of quality 5 gets text quality 2, shape
            // antialiasing on and the other two off.
            const std::uint32_t r = viewer->getRenderQuality();
            viewer->setTextRenderQuality(r == 0 ? 0 : r == 6 ? 6 : 2);
            viewer->setHighQualityResampling(r == 6);
            viewer->setShapeAntialiasing(r != 0);
            viewer->set3DIntersectionAntialiasing(r == 6);
        }
    }
}

std::uint64_t QVDocument::getExportToken() const
{
    KWLockGuard<KWMutex> guard(gDocListLock);
    return _exportToken;
}

// Stores the token without entering it in the list of running exports, so setting one does not by
// itself make isModalExportRunning true.
void QVDocument::setExportToken(std::uint64_t token)
{
    KWLockGuard<KWMutex> guard(gDocListLock);
    _exportToken = token;
}
