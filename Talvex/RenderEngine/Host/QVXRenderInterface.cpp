// The host render interface: the engine's start and stop, the render-engine
// lock and the document calls.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRecentScenes.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/Transcode/QVShareMovieExporter.h>

#include <footloom/FLMediaManager.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWString.h>
#include <kernwell/KWTimer.h>
#include <kernwell/KWURL.h>
#include <rasterine/RSContext.h>
#include <reelbase/RBPMRSimpleTimer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// C hosts pass times in the C record of the interface header.
static_assert(sizeof(QVXTimeLayout) == sizeof(CMTime) && alignof(QVXTimeLayout) == alignof(CMTime));
// Equal size and alignment would still hold if timescale and flags, both 32 bits wide, changed
// places, so each offset is checked as well.
static_assert(offsetof(QVXTimeLayout, value) == offsetof(CMTime, value));
static_assert(offsetof(QVXTimeLayout, timescale) == offsetof(CMTime, timescale));
static_assert(offsetof(QVXTimeLayout, flags) == offsetof(CMTime, flags));
static_assert(offsetof(QVXTimeLayout, epoch) == offsetof(CMTime, epoch));
static_assert(QVX_TIME_VALID == kCMTimeFlags_Valid);

namespace {

constexpr int kVersion = 0x20000;
// Used at the start and again after each freed handle, so that both places set the same limit.
constexpr std::uint64_t kAudioCacheBytes = 1048576;

/// Whether the initialisers started the engine (or found it running).
std::atomic<bool> gInitialised{false};
/// The application object the engine made itself (null when it found one).
QVApplication* gOwnApplication = nullptr;
/// Documents loaded from files and not yet freed with the purge flag.
std::atomic<std::int32_t> gDocumentCount{0};

/// The document type of a loaded file, from its path.
QVDocumentType documentTypeForPath(std::string_view path)
{
    // The extension comes from the last path component alone, so a dot in a folder name does not
    // count: "/a.plxe/clip" gives the name "clip", an empty extension and, in the end, a
    // composition.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // The comparison is case-sensitive: "x.PLXE" matches none of the extensions and goes on to the
    // folder test.
    if (extension == "plxe")
        return kQVDocumentTypeEffect;
    if (extension == "plxt")
        return kQVDocumentTypeTransition;
    if (extension == "plxi")
        return kQVDocumentTypeTitle;
    // Looked for anywhere in the path, and only after the extensions: a .plxt file under such a
    // folder is still a transition.
    if (path.find("Generators.localized") != std::string_view::npos)
        return kQVDocumentTypeGenerator;
    return kQVDocumentTypeComposition;
}

void processPendingNotifications(QVDocument& document)
{
    if (QVNotificationManager* notifications = document.getNotificationManager())
        notifications->processNotifications();
}

/// Stops the load timer on every way out and tells the host core.
class LoadTimer {
public:
    LoadTimer() { RBPMRSimpleTimerStart(&_timer); }
    ~LoadTimer()
    {
        RBPMRSimpleTimerStopAndReportElapsedTime(&_timer, "Plexa Effect", "QVXLoadDocument", "milliseconds",
                                                 1000.0);
    }
    // A copy would stop and report the same measurement a second time.
    LoadTimer(const LoadTimer&) = delete;
    LoadTimer& operator=(const LoadTimer&) = delete;

private:
    RBPMRSimpleTimer _timer{};
};

/// Every footage item among node's descendants, in descendant order.
void idleFootage(QVSceneNode& node)
{
    for (auto it = node.begin_descendants(); it != node.end_descendants(); ++it) {
        QVSceneNode* child = *it;
        if (!child)
            continue;
        if (auto* footage = dynamic_cast<QVFootage*>(child))
            footage->makeClipIdle();
        idleFootage(*child);
    }
}

// Takes the document out of everything that refers to it, then deletes it. The caller must hold
// the engine lock, because the list of recent scenes has none of its own. Null is accepted.
void deleteDocument(QVDocument* document)
{
    if (!document)
        return;
    // The list holds bare pointers. An entry left behind could later be returned by push() as a
    // scene whose resources are to be released, after the scene is gone.
    if (QVScene* scene = document->getScene())
        QVXRecentScenes::shared().forget(scene);
    // Told while the document is still whole, so the application can drop its references before
    // the memory is freed.
    if (theApp)
        theApp->documentWillDie(document);
    delete document;
}

} // namespace

namespace qvx {

// The mutex is recursive, so a thread already inside an interface call can build a second
// EngineLock without blocking itself. Each lock is matched by the unlock in the destructor.
EngineLock::EngineLock()
{
    QVX_getRenderEngineMutex()->lock();
}

EngineLock::~EngineLock()
{
    QVX_getRenderEngineMutex()->unlock();
}

} // namespace qvx

KWRecursiveMutex* QVX_getRenderEngineMutex()
{
    // Kept out of the exit teardown. Its number, 0, would destroy it before
    // every other singleton, while host threads that outlive the exit may
    // still be inside the interface holding it, and singletons destroyed
    // later may still take it; a recursive lock destroyed while held, or
    // made again and unlocked by a thread that never took the new one,
    // would leave two threads inside the engine.
    static KWRecursiveMutex* const mutex = [] {
        // Runs once, on the first call, even when several threads arrive together: the language
        // guards the initialisation of a local static. Later calls return the stored pointer and
        // do not go through the singleton again.
        KWRecursiveMutex* lock = &QVXRenderEngineLock::object();
        QVXRenderEngineLock::instance()->keepUntilProcessEnd();
        return lock;
    }();
    return mutex;
}

// ---- the engine ----

int QVXInitialize(void)
{
    return QVXInitializeWithDelegateAndBundlePath(nullptr);
}

int QVXInitializeWithPath(void)
{
    return QVXInitializeWithDelegateAndBundlePath(nullptr);
}

// Works in three stages: the process-wide render setup, the two early ways out for an engine that
// is already there, and the making of an application object. A failure in either try block leaves
// gInitialised unset on a first start, so the host can call again.
int QVXInitializeWithDelegateAndBundlePath(void* hostDelegate)
{
    try {
        // This block runs on every call, also a repeated one, before gInitialised is looked at. A
        // repeated call can therefore still answer QVX_NOT_STARTED if the setup throws.
        QVCacheManager::setHosted(true);
        RSInitRSContext();
        RSInitTextures();
    } catch (...) {
        return QVX_NOT_STARTED;
    }
    if (gInitialised.load())
        return QVX_SUCCESS;
    // gOwnApplication stays null on this path, which is how QVXCleanup knows to leave the
    // application and the render context alone.
    if (theApp) {
        // Inside the application, which made its object and its modes.
        gInitialised.store(true);
        return QVX_SUCCESS;
    }
    QVApplication* application = nullptr;
    try {
        application = new QVApplication(hostDelegate);
        theApp = application;
        // Both flags are set before initialize(), so they already hold while it runs.
        application->noUI = true;
        application->hosted = true;
        application->initialize();
        FLMediaManager::_isRenderEngine.store(true);
        {
            qvx::ThreadContextScope context;
            QVCacheManager::Instance()->setAudioCache(kAudioCacheBytes);
        }
    } catch (...) {
        // Cleared before the deletion so that theApp is not left pointing at a dead object. If the
        // constructor itself threw, application is still null and the delete does nothing.
        if (theApp == application)
            theApp = nullptr;
        delete application;
        return QVX_NOT_STARTED;
    }
    // Recorded only once the whole start has succeeded; a failed start leaves QVXCleanup nothing
    // to delete.
    gOwnApplication = application;
    // A host's shares of movies export in this process.
    if (!RBQTMovieExporter::shared())
        QVShareMovieExporter::installShared();
    gInitialised.store(true);
    return QVX_SUCCESS;
}

void QVXCleanup(void)
{
    if (!gInitialised.load())
        return;
    // Only the object the engine made: an application that hosts the engine
    // keeps its own.
    if (gOwnApplication) {
        // Only the exporter installed by the start is taken out; a shared exporter that somebody
        // else set stays.
        if (RBQTMovieExporter::shared() == &QVShareMovieExporter::instance())
            RBQTMovieExporter::setShared(nullptr);
        if (theApp == gOwnApplication)
            theApp = nullptr;
        delete gOwnApplication;
        gOwnApplication = nullptr;
        // The reverse of the start: the context was made before the application, so it goes after
        // it.
        RSCleanupRSContext();
    }
    // A later call of an initialiser then starts the engine afresh.
    gInitialised.store(false);
}

int QVXVersion(void)
{
    return kVersion;
}

void QVXSetLoadCallbackPtr(void* callback)
{
    // Without an application object the callback is dropped, not remembered, so a host sets it
    // after the start, and again after a cleanup and a new start.
    if (theApp)
        theApp->loadCallback = callback;
}

void QVXSetCacheControl(void) {}

void QVXGetReferencedMedia(void) {}

int QVXIsFloatRenderingAvailable(void)
{
    qvx::ThreadContextScope context;
    return 1;
}

// ---- documents ----

int QVXNewDocument(QVXDocumentRef** out)
{
    if (!out)
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        qvx::ThreadContextScope context;
        qvx::RenderEngineFlagScope flag;
        auto* document = new QVDocument(false);
        if (theApp)
            theApp->setCurrentDoc(document);
        auto* handle = new QVXDocumentRef;
        handle->document = document;
        // Done before *out is set, so notifications already queued for the new document are
        // processed before the host holds its handle.
        processPendingNotifications(*document);
        *out = handle;
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_DOCUMENT_FAILED;
    }
}

int QVXCopyDocument(QVXDocumentRef* source, QVXDocumentRef** out)
{
    if (!out)
        return QVX_SUCCESS;
    *out = nullptr;
    if (!qvx::hasDocument(source))
        return QVX_SUCCESS;
    qvx::EngineLock lock;
    try {
        // Unlike a new or loaded document, the copy is not made the application's current one
        // here.
        auto* document = new QVDocument(*source->document, false);
        auto* handle = new QVXDocumentRef;
        handle->document = document;
        *out = handle;
    } catch (...) {
        *out = nullptr;
    }
    return QVX_SUCCESS;
}

int QVXLoadDocument(const char* filePath, QVXDocumentRef** out, double* loadSeconds, int hostProjectWidth,
                    int hostProjectHeight)
{
    // Built before the lock and so destroyed after it: the reported time includes the wait for the
    // lock, and calls refused for bad arguments are reported too. *loadSeconds covers only open().
    LoadTimer timer;
    // The outputs are cleared before the arguments are judged, so they hold defined values on
    // every failure.
    if (out)
        *out = nullptr;
    if (loadSeconds)
        *loadSeconds = 0.0;
    if (!out || !filePath)
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    QVDocument* document = nullptr;
    try {
        qvx::ThreadContextScope context;
        qvx::RenderEngineFlagScope flag;
        // Must read the current document before setCurrentDoc() below replaces it. The per-thread
        // entry is set back to null after the reading and in the outer catch, so it does not
        // outlast the load.
        if (theApp)
            theApp->setPerThreadCurrentDoc(theApp->getCurrentDoc());
        document = new QVDocument(false);
        if (theApp)
            theApp->setCurrentDoc(document);
        // The host's project size and the document type are set before open(), so they are in
        // place while the file is read.
        if (QVScene* scene = document->getScene()) {
            scene->getSettings().setHostAppProjectWidth(hostProjectWidth);
            scene->getSettings().setHostAppProjectHeight(hostProjectHeight);
        }
        document->setDocumentType(documentTypeForPath(filePath));

        KWTimer stopwatch;
        stopwatch.start();
        bool opened = false;
        // An open() that throws is turned into one that answers false. Both kinds of failure then
        // pass through the same steps: the stopwatch stops, the time is handed out and the
        // document is deleted.
        try {
            opened = document->open(KWURL(KWString::fromUTF8(filePath)));
        } catch (...) {
            opened = false;
        }
        stopwatch.stop();
        if (loadSeconds)
            *loadSeconds = stopwatch.elapsedSeconds();
        if (theApp)
            theApp->setPerThreadCurrentDoc(nullptr);
        if (!opened) {
            // Nothing refers to the document any more.
            deleteDocument(document);
            return QVX_DOCUMENT_FAILED;
        }
        gDocumentCount.fetch_add(1);
        auto* handle = new QVXDocumentRef;
        handle->document = document;
        // The handle refers to the document from here on; null keeps the outer catch from deleting
        // it underneath the handle.
        document = nullptr;
        processPendingNotifications(*handle->document);
        *out = handle;
        return QVX_SUCCESS;
    } catch (...) {
        if (theApp)
            theApp->setPerThreadCurrentDoc(nullptr);
        if (document)
            deleteDocument(document);
        return QVX_DOCUMENT_FAILED;
    }
}

int QVXOpenDocumentMedia(QVXDocumentRef* doc)
{
    if (!qvx::hasDocument(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene* scene = doc->document->getScene();
        if (!scene)
            return QVX_MEDIA_NOT_OPEN;
        // Any non-zero answer of openMedia() counts as a failure, and its value is not passed on
        // to the host.
        return scene->openMedia() != 0 ? QVX_MEDIA_NOT_OPEN : QVX_SUCCESS;
    } catch (...) {
        return QVX_DOCUMENT_FAILED;
    }
}

int QVXCloseDocumentMedia(QVXDocumentRef* doc)
{
    if (!qvx::hasDocument(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        if (QVScene* scene = doc->document->getScene()) {
            for (auto it = scene->begin_descendants(); it != scene->end_descendants(); ++it) {
                if (auto* media = dynamic_cast<QVFootageLayer*>(*it)) {
                    idleFootage(*media);
                    // Only the first footage layer in descendant order is idled.
                    break;
                }
            }
        }
        // Also the answer when there is no scene or no footage layer, so the code does not tell
        // whether anything was idled.
        return QVX_MEDIA_NOT_OPEN;
    } catch (...) {
        return QVX_DOCUMENT_FAILED;
    }
}

int QVXSaveDocument(QVXDocumentRef* doc, const char* filePath)
{
    if (!qvx::hasDocument(doc) || !filePath)
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        const KWURL url(KWString::fromUTF8(filePath));
        return doc->document->save(url, url) ? QVX_SUCCESS : QVX_INVALID_ARGUMENT;
    } catch (const KWIOException&) {
        // The file could not be written: the save failed.
        return QVX_INVALID_ARGUMENT;
    } catch (...) {
        // Takes every exception other than KWIOException, so that a failed write (7) stays
        // distinct from other failures (4).
        return QVX_DOCUMENT_FAILED;
    }
}

// Tears down from the users to the used: renderer, mixer, document, then the handle itself. The
// caller must not touch the handle afterwards, whatever the flags.
void QVXFreeDocument(QVXDocumentRef* doc, int freeDocument, int purgeWhenLast)
{
    if (!doc)
        return;
    qvx::EngineLock lock;
    {
        qvx::ThreadContextScope context;
        try {
            delete doc->sceneRenderer;
            doc->sceneRenderer = nullptr;
            // The mixer reads the document's audio tracks: it goes first.
            delete doc->audioMixer;
            doc->audioMixer = nullptr;
            // Without freeDocument the document outlives its handle.
            if (freeDocument)
                deleteDocument(doc->document);
        } catch (...) {
        }
        // Outside the try blocks, so the handle is freed even when the teardown above threw.
        delete doc;
        try {
            QVCacheManager::Instance()->clearAudioCache();
            QVCacheManager::Instance()->setAudioCache(kAudioCacheBytes);
        } catch (...) {
        }
        // Given up before the purge below, which runs outside this scope but still under the
        // engine lock.
        context.release();
    }
    try {
        // fetch_sub answers the count before the subtraction, so 1 means the last one. With two
        // loaded documents the first such call sees 2 and leaves 1; the second sees 1 and purges.
        // Without purgeWhenLast the count is not touched.
        if (purgeWhenLast && gDocumentCount.fetch_sub(1) == 1)
            RSPurgeAll();
    } catch (...) {
    }
}

int QVXSetAbortFunction(QVXDocumentRef* doc, int (*abortFunction)(void))
{
    if (!qvx::hasDocument(doc))
        return QVX_INVALID_ARGUMENT;
    // Stored atomically instead of under the engine lock: a render holds that lock, so a call that
    // waited for it could not reach the render it is meant to stop. A null function is stored as
    // it is.
    doc->abortFunction.store(abortFunction);
    return QVX_SUCCESS;
}
