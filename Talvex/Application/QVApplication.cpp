/*
 * Starts up the process's object model, creates objects through the registered factories, tracks
 * the current document and tears the subsystems down again. Start-up fills `factories`, and the
 * create methods look class identifiers up there, so before `initialize` they return null. The
 * current document is a process-wide pointer that a thread can override for itself. Process-wide
 * hooks can replace the graphics and clean-up steps of start-up and teardown.
 */
#include <Talvex/Application/QVApplication.h>

#include <runtime/NotificationCenter.h>
#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPlugin.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Application/QVStyleFactory.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <paneline/QVUIComponents.h>

#include <kernwell/KWException.h>
#include <kernwell/KWThreadSpecific.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <rasterine/RSContext.h>
#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/RBPMRContext.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <algorithm>
#include <atomic>

// Neither the constructor nor the destructor touches this pointer, so whoever sets it also has to
// clear it.
QVApplication* theApp = nullptr;

// The per-thread current document only refers to documents (the application
// and the windows own them), so a slot of documents never deletes one; this
// also keeps the slot from needing the document's definition.
template <>
void KWThreadSpecific<QVDocument>::destroy(QVDocument*)
{
}

namespace {

// Has to stay below the specialization of destroy: C++ requires an explicit specialization to be
// declared before the first use that would instantiate the generic one.
KWThreadSpecific<QVDocument> gPerThreadDocument(KWThreadSpecific<QVDocument>::Ownership::refers);

// An empty function means that the built-in step runs. The hooks belong to the process and outlive
// any one application object; access is not synchronised.
struct Hooks {
    std::function<bool()> masterGLContext;
    std::function<void()> textureSetUp;
    std::function<void()> pasteboardCleanup;
    std::function<void()> libraryCleanup;
};

// A function-local static is built on first use, so hooks can be set before any application object
// exists.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

// Asked afresh by both `initialize` and the destructor, so the two may get different answers if
// the context comes or goes in between.
bool hasMasterGLContext()
{
    if (hooks().masterGLContext)
        return hooks().masterGLContext();
    return RSLMasterCGLContext() != nullptr;
}

// Start-up's texture set-up: the graphics library's shared texture state,
// read with the calling thread's own context current.
void setUpTextures()
{
    RSPerThreadSetCurrentContextSentry current;
    RSInitTextures();
}

// The pasteboard's copied objects may hold objects of the shared context: a
// context of that share group (sharing with the calling thread's own one) is
// current while they go, and released afterwards.
void freePasteboardWithContext()
{
    // This runs inside the destructor, where an escaping exception would end the process. After a
    // KWException the destructor still frees the pasteboard, just without a context.
    try {
        const Rasterine::ContextPtr context = Rasterine::makeContext(RSGetPerThreadContext());
        // Declared after `context`, so it is destroyed first: the context stops being current
        // before its last reference here is dropped.
        RSSetCurrentContextSentry current(context.get());
        QVPasteList::freePasteBoard();
    } catch (const KWException& error) {
        rt::Log::warning(std::string("QVApplication: no OpenGL context to free the pasteboard with: ") +
                         error.what());
    }
}

// The factory registered under classID, as the kind Kind; null when there is
// none or it is of another kind.
template <class Kind>
Kind* findFactoryOfKind(QVFactories* registry, const KWUUID& classID)
{
    if (!registry)
        return nullptr;
    // The cast yields null both for an unknown identifier and for a factory of another kind, so
    // callers need a single null check.
    return dynamic_cast<Kind*>(registry->findFactory(classID));
}

} // namespace

QVApplication::QVApplication(void* hostDelegate)
    : hostDelegateHandler(std::make_unique<QVHostApplicationDelegateHandler>(hostDelegate)),
      frameworkBundle(QVTalvexBundle())
{
}

// The pasteboard goes first, while the library state, the plug-in objects and the host delegate
// handler still exist for whatever its objects use. The handler goes last, after the plug-in
// objects held here.
QVApplication::~QVApplication()
{
    if (hasMasterGLContext()) {
        if (hooks().pasteboardCleanup)
            hooks().pasteboardCleanup();
        else
            freePasteboardWithContext();
    }
    // Objects kept on the pasteboards go while the application still exists,
    // also when no context could be had for them.
    QVPasteList::freePasteBoard();
    if (hooks().libraryCleanup)
        hooks().libraryCleanup();
    else
        cleanupLibrary();
    // Drops this object's references only; a plug-in object shared elsewhere lives on.
    plugins.clear();
    ReleasePlugins();
    hostDelegateHandler.reset();
}

// Each step is reported after it succeeds, so an observer never hears of a skipped or throwing
// step. Nothing is rolled back when an exception leaves.
void QVApplication::initialize()
{
    if (hasMasterGLContext()) {
        if (hooks().textureSetUp)
            hooks().textureSetUp();
        else
            setUpTextures();
        reached(StartupStep::textures);
    }
    if (!noUI) {
        initPMR();
        reached(StartupStep::performance);
    }
    // Called for its effect of bringing the preference store into being; the result is not needed.
    QVPreferenceManager::Instance();
    reached(StartupStep::preferences);
    // Must precede registration, which dereferences the pointer, and any create call, which looks
    // factories up through it.
    factories = &QVFactories::getInstance();
    reached(StartupStep::registry);
    registerBuiltInFactories(*factories);
    reached(StartupStep::factories);
    addUIComponents();
    reached(StartupStep::uiComponents);
    // Runs last, so the built-in factories and interface components are already registered when
    // plug-ins load.
    ScanPlugins();
    reached(StartupStep::plugins);
}

// Runs synchronously on the starting thread; an exception from the observer ends start-up like one
// from a step.
void QVApplication::reached(StartupStep step)
{
    if (_startupObserver)
        _startupObserver(step);
}

void QVApplication::initPMR()
{
    if (!RBPerformanceController::performanceMonitoringEnabled())
        return;
    pmrInit(nullptr);
    RBPMRContext::sharedInstance().setParameters({{"enable", "YES"}, {"defaultInstrument", "XML"}});
    RBPMR::setEnabled(true);
}

// The new document is not made current; the caller does that through setCurrentDoc if it wants it.
QVDocument* QVApplication::newDocument()
{
    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    auto* document = new QVDocument(true);
    RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "Plexa Effect", "QVApplication::newDocument", "milliseconds",
                                             1000.0);
    return document;
}

namespace {
// Relaxed order is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> gUserIsScrollingThroughFonts{false};
} // namespace

bool QVApplication::userIsScrollingThroughFonts()
{
    return gUserIsScrollingThroughFonts.load(std::memory_order_relaxed);
}

void QVApplication::setUserIsScrollingThroughFonts(bool on)
{
    gUserIsScrollingThroughFonts.store(on, std::memory_order_relaxed);
}

void QVApplication::addUIComponents()
{
    // The inspector kit's, the shapes framework's and the core's go into a
    // registry that lacks them (QVRegisterCoreUIComponents, in that order):
    // once per process, however many application objects start up in it,
    // whether plug-ins registered theirs first or not, and again after a
    // test emptied the registry.
    QVUIComponents& registry = QVUIComponents::getInstance();
    // The first core row stands for the whole set: if it is absent, all of them are registered.
    // The row table must therefore never be empty.
    if (!registry.findByClassID<QVUIComponent>(QVCoreUIComponentRows().front().classID))
        QVRegisterCoreUIComponents(registry);
    // Counts each call, also when the registry already had the components.
    QVCountUIComponentRegistration();
}

void QVApplication::ScanPlugins()
{
    QVPluginScan::scanPlugins(*this);
}

// `initialize` does not call this; the owner does once launching is over. A plug-in must not add
// to or remove from `plugins` during the call, as that would invalidate the iteration.
void QVApplication::FinishInitializingPlugins()
{
    for (const std::shared_ptr<QVPlugin>& plugin : plugins)
        plugin->applicationDidFinishLaunching();
}

void QVApplication::ReleasePlugins()
{
}

QVFactoryBase* QVApplication::createObject(const KWUUID& classID)
{
    QVFactory* factory = findFactoryOfKind<QVFactory>(factories, classID);
    return factory ? factory->create(KWString(), 0) : nullptr;
}

// Only the lookup failures become null; an exception from the factory passes through to the
// caller, unlike in createEffect.
QVSceneNode* QVApplication::createSceneNode(const KWUUID& classID, const KWString& name, std::uint32_t objectID)
{
    QVSceneNodeFactory* factory = findFactoryOfKind<QVSceneNodeFactory>(factories, classID);
    return factory ? factory->createNode(name, objectID) : nullptr;
}

QVBehavior* QVApplication::createBehavior(const KWUUID& classID, const KWString& name, std::uint32_t objectID)
{
    QVBehaviorFactory* factory = findFactoryOfKind<QVBehaviorFactory>(factories, classID);
    return factory ? factory->createBehavior(name, objectID) : nullptr;
}

QVBehavior* QVApplication::createBehavior(const KWUUID& classID)
{
    QVBehaviorFactory* factory = findFactoryOfKind<QVBehaviorFactory>(factories, classID);
    if (!factory)
        return nullptr;
    const KWString name = factory->description();
    // The ID is drawn only once a factory is found and described, so a failed lookup uses up no
    // number.
    return factory->createBehavior(name, QVChannelBase::nextID());
}

QVEffect* QVApplication::createEffect(const KWUUID& classID, const KWString& name, std::uint32_t objectID)
{
    QVEffectFactory* factory = findFactoryOfKind<QVEffectFactory>(factories, classID);
    if (!factory)
        return nullptr;
    // Catches everything, so a caller sees a failing effect exactly as it sees an unregistered
    // one: as null.
    try {
        return factory->createEffect(name, objectID);
    } catch (...) {
        return nullptr;
    }
}

QVEffect* QVApplication::createEffect(const KWUUID& classID)
{
    QVEffectFactory* factory = findFactoryOfKind<QVEffectFactory>(factories, classID);
    if (!factory)
        return nullptr;
    try {
        // The description is fetched inside the try block as well, since it may throw too. Unlike
        // the behaviour overload, this one draws no ID and passes 0.
        return factory->createEffect(factory->description(), 0);
    } catch (...) {
        return nullptr;
    }
}

QVStyle* QVApplication::createStyle(const KWUUID& classID, const KWString& name, std::uint32_t objectID)
{
    QVStyleFactory* factory = findFactoryOfKind<QVStyleFactory>(factories, classID);
    return factory ? factory->createStyle(name, objectID) : nullptr;
}

QVStyle* QVApplication::createStyleCopy(QVStyle* style, std::uint32_t objectID)
{
    if (!style || !style->getFactory())
        return nullptr;
    // Goes through the registry by class identifier instead of using the style's own factory
    // pointer, so a style whose factory is not registered gives null.
    QVStyleFactory* factory = findFactoryOfKind<QVStyleFactory>(factories, style->getFactory()->getClassID());
    return factory ? factory->createStyleCopy(style, objectID) : nullptr;
}

void QVApplication::saveFactories(KWSerializerWriteStream& stream)
{
    // Uses the shared registry directly, so it works even while `factories` is still null.
    QVFactories::getInstance().saveFactories(stream);
}

bool QVApplication::isPrimaryObject(std::uint32_t objectID) const
{
    return std::find(primaryObjectIDs.begin(), primaryObjectIDs.end(), objectID) != primaryObjectIDs.end();
}

QVDocument* QVApplication::getCurrentDoc() const
{
    QVDocument* perThread = gPerThreadDocument.value();
    return perThread ? perThread : currentDocument;
}

// A thread with an override changes only that override. Passing null there clears it, and
// getCurrentDoc falls back to currentDocument; a second null call would then clear currentDocument
// itself.
void QVApplication::setCurrentDoc(QVDocument* document)
{
    QVDocument* perThread = gPerThreadDocument.value();
    if (perThread) {
        if (perThread != document)
            gPerThreadDocument.setValue(document);
    } else if (currentDocument != document) {
        currentDocument = document;
    }
}

// The way to begin an override: setCurrentDoc replaces an existing one but never starts one.
void QVApplication::setPerThreadCurrentDoc(QVDocument* document)
{
    gPerThreadDocument.setValue(document);
}

void QVApplication::documentWillDie(QVDocument* document)
{
    // Cleared before the notification goes out, so observers no longer find the dying document
    // through currentDocument. A thread that has it as its override must clear that itself.
    if (currentDocument == document)
        currentDocument = nullptr;
    // Whoever keeps the document (the HUD) lets go of it now: the
    // notification "QVDocumentWillDie" with the document.
    rt::NotificationCenter::defaultCenter().post("QVDocumentWillDie", document);
}

// As with the other hook setters, passing an empty function brings the built-in behaviour back.
void QVApplication::setMasterGLContextQuery(std::function<bool()> query)
{
    hooks().masterGLContext = std::move(query);
}

void QVApplication::setTextureSetUpHook(std::function<void()> hook)
{
    hooks().textureSetUp = std::move(hook);
}

void QVApplication::setPasteboardCleanupHook(std::function<void()> hook)
{
    hooks().pasteboardCleanup = std::move(hook);
}

// The hook replaces cleanupLibrary rather than adding to it, so it takes over the whole job.
void QVApplication::setLibraryCleanupHook(std::function<void()> hook)
{
    hooks().libraryCleanup = std::move(hook);
}
