#include <Talvex/Application/QVApplication.h>

#include <Talvex/Application/Factories/QVChannelShape_Factory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPlugin.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/UI/QVShapeVerticesController_UIComponent.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>

#include <kernwell/KWException.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVIDGenerator.h>
#include <rasterine/Context.h>
#include <rasterine/RSContext.h>
#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRContext.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test of the framework runs with missing localisation keys turned
// into assertions, so a key that a string table lacks fails its test.
class LocalizationAssertions : public ::testing::Environment {
public:
    void SetUp() override { QVSetLocalizationAssertions(true); }
};
[[maybe_unused]] const auto* const kLocalizationAssertions = ::testing::AddGlobalTestEnvironment(new LocalizationAssertions);

using Step = QVApplication::StartupStep;

// Class identifiers of built-in factories the tests create through.
constexpr KWUUID kGroupFactory{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
constexpr KWUUID kLinkBehaviorFactory{0x68FBA2C1u, 0xAA094655u, 0xBF4B8158u, 0x7EFEC626u};
constexpr KWUUID kRotoshapeStyleFactory{0x9F0E69D3u, 0x64F44D58u, 0xB1F4502Du, 0xE48DF903u};
constexpr KWUUID kFxFilterFactory{0xDECA4859u, 0xB16011D7u, 0xA1210003u, 0x936F6F92u};
constexpr KWUUID kSceneNodeFactory{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u};
constexpr KWUUID kUnregistered{0x504C5853u, 0x54455354u, 0u, 1u};

// Resets the process-wide state the start-up touches that tests change.
class QVApplicationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        theApp = nullptr;
        QVApplication::setMasterGLContextQuery({});
        QVApplication::setTextureSetUpHook({});
        QVApplication::setPasteboardCleanupHook({});
        QVApplication::setLibraryCleanupHook({});
        RBPerformanceController::setSwitchSource({});
        RBPMR::setEnabled(false);
    }

    // An application started as the host render interface starts it.
    std::unique_ptr<QVApplication> startApplication()
    {
        auto application = std::make_unique<QVApplication>(nullptr);
        application->noUI = true;
        theApp = application.get();
        application->initialize();
        return application;
    }
};

// ---------------------------------------------------------------------------
// Construction and start-up

TEST_F(QVApplicationTest, ConstructorFindsTheBundleAndRegistersNothing)
{
    const std::size_t registered = QVFactories::getInstance().getFactories().size();
    const int uiPasses = QVUIComponentRegistrationCount();
    const int scans = QVPluginScan::scanCount();
    int delegate = 0;

    QVApplication application(&delegate);

    EXPECT_EQ(theApp, nullptr);
    ASSERT_NE(application.frameworkBundle, nullptr);
    EXPECT_EQ(application.frameworkBundle->identifier(), QVTalvexBundleID());
    ASSERT_NE(application.hostDelegateHandler, nullptr);
    EXPECT_EQ(application.hostDelegateHandler->getDelegate(), &delegate);
    EXPECT_EQ(application.factories, nullptr);
    EXPECT_EQ(application.getCurrentDoc(), nullptr);
    EXPECT_FALSE(application.noUI);
    EXPECT_FALSE(application.hosted);
    EXPECT_TRUE(application.plugins.empty());
    EXPECT_EQ(QVFactories::getInstance().getFactories().size(), registered);
    EXPECT_EQ(QVUIComponentRegistrationCount(), uiPasses);
    EXPECT_EQ(QVPluginScan::scanCount(), scans);
}

struct StartupCase {
    const char* name;
    bool masterGLContext;
    bool noUI;
    bool monitoring;
    std::vector<Step> steps;
    bool measuring; // the measurement facility is on afterwards
};

void PrintTo(const StartupCase& c, std::ostream* out)
{
    *out << c.name;
}

class QVApplicationStartupTest : public QVApplicationTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(QVApplicationStartupTest, RunsItsStepsInOrderEachAfterThePreviousOneTookEffect)
{
    const StartupCase& c = GetParam();
    RBPMR::setEnabled(false);
    RBPerformanceController::setSwitchSource([&] { return c.monitoring; });
    QVApplication::setMasterGLContextQuery([&] { return c.masterGLContext; });
    int textureSetUps = 0;
    QVApplication::setTextureSetUpHook([&] { ++textureSetUps; });
    const int uiPasses = QVUIComponentRegistrationCount();
    const int scans = QVPluginScan::scanCount();
    const KWUUID lastRow = QVBuiltInFactoryRows().back().classID;

    QVApplication application(nullptr);
    application.noUI = c.noUI;
    theApp = &application;
    std::vector<Step> steps;
    application.setStartupObserver([&](Step step) {
        steps.push_back(step);
        switch (step) {
        case Step::textures:
            EXPECT_EQ(textureSetUps, 1);
            break;
        case Step::performance:
            EXPECT_EQ(RBPMR::isEnabled(), c.monitoring);
            break;
        case Step::preferences:
            EXPECT_NE(QVPreferenceManager::_instance, nullptr);
            EXPECT_EQ(application.factories, nullptr);
            break;
        case Step::registry:
            EXPECT_EQ(application.factories, &QVFactories::getInstance());
            break;
        case Step::factories:
            EXPECT_NE(application.factories->findFactory(lastRow), nullptr);
            EXPECT_EQ(QVUIComponentRegistrationCount(), uiPasses);
            break;
        case Step::uiComponents:
            EXPECT_EQ(QVUIComponentRegistrationCount(), uiPasses + 1);
            EXPECT_EQ(QVPluginScan::scanCount(), scans);
            break;
        case Step::plugins:
            EXPECT_EQ(QVPluginScan::scanCount(), scans + 1);
            break;
        }
    });

    application.initialize();

    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(textureSetUps, c.masterGLContext ? 1 : 0);
    EXPECT_EQ(RBPMR::isEnabled(), c.measuring);
    if (c.measuring) {
        EXPECT_TRUE(pmrIsInitialized());
        EXPECT_EQ(RBPMRContext::sharedInstance().parameter("enable"), "YES");
        EXPECT_EQ(RBPMRContext::sharedInstance().parameter("defaultInstrument"), "XML");
    }
}

const std::vector<Step> kWithoutGL = {Step::performance, Step::preferences, Step::registry,
                                      Step::factories, Step::uiComponents, Step::plugins};
const std::vector<Step> kAll = {Step::textures, Step::performance, Step::preferences, Step::registry,
                                Step::factories, Step::uiComponents, Step::plugins};
const std::vector<Step> kQuiet = {Step::preferences, Step::registry, Step::factories, Step::uiComponents,
                                  Step::plugins};
const std::vector<Step> kQuietWithGL = {Step::textures, Step::preferences, Step::registry,
                                        Step::factories, Step::uiComponents, Step::plugins};

INSTANTIATE_TEST_SUITE_P(
    QVApplication, QVApplicationStartupTest,
    ::testing::Values(StartupCase{"interfaceMonitoring", false, false, true, kWithoutGL, true},
                      StartupCase{"interfaceNotMonitoring", false, false, false, kWithoutGL, false},
                      StartupCase{"masterContext", true, false, true, kAll, true},
                      StartupCase{"noUIWhileMonitoring", false, true, true, kQuiet, false},
                      StartupCase{"noUIWithMasterContext", true, true, true, kQuietWithGL, false}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

TEST_F(QVApplicationTest, KeepsAFactorySingletonMadeBeforeStartup)
{
    QVFactories& registry = QVFactories::getInstance();
    // Start from "not made yet", whatever earlier tests of this process did.
    QVChannelShape_Factory* previous = QVChannelShape_Factory::_instance;
    if (previous)
        registry.removeFactory(previous);
    QVChannelShape_Factory::_instance = nullptr;

    // As the shapes framework does when a shape channel is built early.
    QVChannelShape_Factory* early = QVChannelShape_Factory::getInstance();
    ASSERT_NE(early, nullptr);
    auto application = startApplication();

    EXPECT_EQ(QVChannelShape_Factory::_instance, early);
    EXPECT_EQ(registry.findFactory(QVChannelShape_Factory::kClassID), early);

    if (previous) {
        delete early; // also leaves the registry
        QVChannelShape_Factory::_instance = previous;
        registry.addFactory(previous);
    }
}

TEST_F(QVApplicationTest, AStartupExceptionLeavesInitialize)
{
    QVApplication::setMasterGLContextQuery([] { return true; });
    QVApplication::setTextureSetUpHook([] { throw KWSystemException("no texture unit"); });
    QVApplication application(nullptr);
    application.noUI = true;
    theApp = &application;
    std::vector<Step> steps;
    application.setStartupObserver([&](Step step) { steps.push_back(step); });

    EXPECT_THROW(application.initialize(), KWSystemException);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(application.factories, nullptr);
}

// A test program that runs many suites in one process empties the
// component registry between them: the next start-up fills it as in a
// fresh process, and a start-up after that adds nothing. A plug-in's
// component may be there first (a session without a window loads the
// plug-ins before it asks for the interface components).
TEST_F(QVApplicationTest, AStartupAddsTheCoreComponentsToARegistryWithoutThemAndLeavesAFilledOneAlone)
{
    QVUIComponents& registry = QVUIComponents::getInstance();
    registry.removeAllForTesting();
    ASSERT_EQ(registry.size(), 0u);
    registry.addUIComponent(std::make_unique<QVUIComponent>(kUnregistered, KWUUID()));
    const int uiPasses = QVUIComponentRegistrationCount();

    startApplication().reset();
    const std::size_t filled = registry.size();
    EXPECT_GE(filled, QVCoreUIComponentRows().size() + 1);
    EXPECT_EQ(registry.components().front()->getClassID(), kUnregistered);
    EXPECT_NE(registry.findByClassID<QVUIComponent>(QVCoreUIComponentRows().front().classID), nullptr);
    std::vector<QVShapeVerticesController_UIComponent*> vertices;
    registry.getAllUIComponents(vertices);
    EXPECT_EQ(vertices.size(), 1u) << "the shapes framework's vertex list comes back too";

    startApplication().reset();
    EXPECT_EQ(registry.size(), filled);
    vertices.clear();
    registry.getAllUIComponents(vertices);
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(QVUIComponentRegistrationCount(), uiPasses + 2);
}

// ---------------------------------------------------------------------------
// Tear-down

class RecordingPlugin : public QVPlugin {
public:
    explicit RecordingPlugin(std::vector<std::string>& log) : _log(log) {}
    ~RecordingPlugin() override { _log.push_back("plugin released"); }
    void applicationDidFinishLaunching() override { _log.push_back("plugin finished launching"); }

private:
    std::vector<std::string>& _log;
};

TEST_F(QVApplicationTest, TearsDownInOrder)
{
    struct Case {
        bool masterGLContext;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, {"pasteboard", "library", "plugin released"}},
        {false, {"library", "plugin released"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masterGLContext ? "with a master context" : "without a master context");
        std::vector<std::string> log;
        QVApplication::setMasterGLContextQuery([&] { return c.masterGLContext; });
        QVApplication::setPasteboardCleanupHook([&] { log.push_back("pasteboard"); });
        QVApplication::setLibraryCleanupHook([&] { log.push_back("library"); });
        auto application = std::make_unique<QVApplication>(nullptr);
        application->plugins.push_back(std::make_shared<RecordingPlugin>(log));

        application.reset();

        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(QVApplicationTest, WithoutAQueryTheGraphicsLayerTellsWhetherAMasterContextExists)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    for (const bool master : {false, true}) {
        SCOPED_TRACE(master ? "with a master context" : "without a master context");
        if (master)
            ASSERT_TRUE(RSInitRSContext());
        else
            RSCleanupRSContext();
        int textureSetUps = 0;
        QVApplication::setTextureSetUpHook([&] { ++textureSetUps; });
        auto application = startApplication();
        EXPECT_EQ(textureSetUps, master ? 1 : 0);
        application.reset();
        theApp = nullptr;
    }
    RSCleanupRSContext();
}

// Without hooks the application does the graphics and library work itself:
// the textures are set up with the calling thread's own context current (and
// the previous current context back afterwards), the pasteboard goes with a
// context of the shared group current, and the library's root folders are
// forgotten.
TEST_F(QVApplicationTest, WithoutHooksStartUpAndTearDownDoTheirOwnGraphicsAndLibraryWork)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    ASSERT_TRUE(RSInitRSContext());
    Rasterine::releasePerThreadContext();
    const Rasterine::ContextPtr own = Rasterine::makeContext(Rasterine::masterContext());
    {
        RSSetCurrentContextSentry current(own.get());
        rt::LogCapture log;
        auto application = startApplication();
        EXPECT_NE(Rasterine::findPerThreadContext(), nullptr) << "the textures were set up without the thread's context";
        EXPECT_EQ(Rasterine::currentContext(), own.get());

        QVLibraryEntry::kUserRootPath = "/user/Library/";
        QVLibraryEntry::kPreTollanUserRootPath = "/user/Legacy/Library/";
        QVLibraryEntry::kGlobalRootPath = "/shared/Library/";
        QVLibraryEntry::kAppBundleRootPath = "/bundle/LibraryContent/";
        application.reset();
        theApp = nullptr;

        EXPECT_FALSE(log.contains("no OpenGL context to free the pasteboard with"));
        EXPECT_EQ(Rasterine::currentContext(), own.get());
        EXPECT_EQ(QVLibraryEntry::kUserRootPath, "");
        EXPECT_EQ(QVLibraryEntry::kPreTollanUserRootPath, "");
        EXPECT_EQ(QVLibraryEntry::kGlobalRootPath, "");
        EXPECT_EQ(QVLibraryEntry::kAppBundleRootPath, "");
    }
    RSCleanupRSContext();
}

// With measurements on, making a document reports its time in milliseconds
// under "Plexa Effect"; the caller owns the document.
TEST_F(QVApplicationTest, NewDocumentIsTimedAndBelongsToTheCaller)
{
    auto application = startApplication();
    RBPMR::setEnabled(true);
    rt::LogCapture log;
    std::unique_ptr<QVDocument> document(application->newDocument());
    RBPMR::setEnabled(false);

    ASSERT_NE(document, nullptr);
    EXPECT_NE(document->getScene(), nullptr);
    bool reported = false;
    for (const std::string& line : log.messages())
        if (line.rfind("PMR [Plexa Effect] QVApplication::newDocument: ", 0) == 0 &&
            line.size() > 13 && line.compare(line.size() - 13, 13, " milliseconds") == 0)
            reported = true;
    EXPECT_TRUE(reported) << "no timer line for the new document";
}

TEST_F(QVApplicationTest, PluginObjectsHeldElsewhereOutliveTheApplication)
{
    std::vector<std::string> log;
    auto application = std::make_unique<QVApplication>(nullptr);
    auto kept = std::make_shared<RecordingPlugin>(log);
    application->plugins.push_back(kept);
    application->plugins.push_back(std::make_shared<RecordingPlugin>(log));

    application->FinishInitializingPlugins();
    application.reset();

    EXPECT_EQ(log, (std::vector<std::string>{"plugin finished launching", "plugin finished launching",
                                             "plugin released"}));
    EXPECT_EQ(kept.use_count(), 1);
}

// ---------------------------------------------------------------------------
// Creation by class identifier

TEST_F(QVApplicationTest, CreationAnswersNullForUnknownIdentifiersAndWrongKinds)
{
    auto application = startApplication();
    QVApplication& app = *application;
    struct Case {
        const char* what;
        std::function<void*()> create;
    };
    const Case cases[] = {
        {"object, unknown", [&] { return static_cast<void*>(app.createObject(kUnregistered)); }},
        {"scene node, unknown", [&] { return static_cast<void*>(app.createSceneNode(kUnregistered, "n", 0)); }},
        {"scene node, behaviour factory",
         [&] { return static_cast<void*>(app.createSceneNode(kLinkBehaviorFactory, "n", 0)); }},
        {"behaviour, unknown", [&] { return static_cast<void*>(app.createBehavior(kUnregistered, "b", 0)); }},
        {"behaviour by identifier, unknown", [&] { return static_cast<void*>(app.createBehavior(kUnregistered)); }},
        {"behaviour, scene-node factory", [&] { return static_cast<void*>(app.createBehavior(kGroupFactory, "b", 0)); }},
        {"behaviour by identifier, abstract base", [&] { return static_cast<void*>(app.createBehavior(kSceneNodeFactory)); }},
        {"effect, unknown", [&] { return static_cast<void*>(app.createEffect(kUnregistered, "e", 0)); }},
        {"effect by identifier, style factory", [&] { return static_cast<void*>(app.createEffect(kRotoshapeStyleFactory)); }},
        {"style, unknown", [&] { return static_cast<void*>(app.createStyle(kUnregistered, "s", 0)); }},
        {"style, effect factory", [&] { return static_cast<void*>(app.createStyle(kFxFilterFactory, "s", 0)); }},
        {"style copy, no style", [&] { return static_cast<void*>(app.createStyleCopy(nullptr, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.create(), nullptr);
    }
}

TEST_F(QVApplicationTest, CreatesSceneNodesAndStylesWithTheirNamesAndIDs)
{
    auto application = startApplication();

    std::unique_ptr<QVSceneNode> group(application->createSceneNode(kGroupFactory, "Backdrop", 40001));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getFactory(), application->factories->findFactory(kGroupFactory));
    EXPECT_EQ(group->getName().toUTF8(), "Backdrop");
    EXPECT_EQ(group->getObjectID(), 40001u);

    std::unique_ptr<QVStyle> style(application->createStyle(kRotoshapeStyleFactory, "Outline", 40002));
    ASSERT_NE(style, nullptr);
    std::unique_ptr<QVStyle> copy(application->createStyleCopy(style.get(), 40003));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), style.get());
    EXPECT_EQ(copy->getFactory(), style->getFactory());
}

TEST_F(QVApplicationTest, CreateBehaviorByIdentifierNamesWithTheDescriptionAndTakesConsecutiveIDs)
{
    auto application = startApplication();
    const std::string description = application->factories->findFactory(kLinkBehaviorFactory)->description().toUTF8();

    std::unique_ptr<QVBehavior> first(application->createBehavior(kLinkBehaviorFactory));
    std::unique_ptr<QVBehavior> second(application->createBehavior(kLinkBehaviorFactory));

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getObjectID(), first->getObjectID() + 1);
    EXPECT_EQ(QVPeekIDGenerator(), second->getObjectID() + 1);
    EXPECT_EQ(first->getName().toUTF8(), description);
    EXPECT_EQ(second->getName().toUTF8(), description);
}

// The generic creation gives an unnamed object of the type; the effect
// creation by identifier hands the factory its description as the name and
// object ID 0.
class RecordingEffectFactory : public QVEffectFactory {
public:
    explicit RecordingEffectFactory(const KWUUID& classID) : QVEffectFactory(classID, KWUUID(), 0) {}
    KWString description() const override { return "Recorded Effect"; }
    QVEffect* createEffect(const KWString& name, std::uint32_t objectID) override
    {
        calls.push_back(name.toUTF8() + " " + std::to_string(objectID));
        return nullptr;
    }
    QVEffect* createEffectCopy(QVEffect*, std::uint32_t) override { return nullptr; }
    QVEffect* createEffectInstance(QVEffect*) override { return nullptr; }
    std::vector<std::string> calls;
};

TEST_F(QVApplicationTest, CreateObjectAndCreateEffectByIdentifierUseTheFactorysOwnForms)
{
    auto application = startApplication();

    std::unique_ptr<QVFactoryBase> object(application->createObject(kGroupFactory));
    auto* group = dynamic_cast<QVSceneNode*>(object.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getFactory(), application->factories->findFactory(kGroupFactory));
    EXPECT_EQ(group->getName().toUTF8(), "");

    // The factory leaves the registry when it is destroyed.
    RecordingEffectFactory effects(KWUUID(0x504C5853u, 0x54455354u, 0u, 4u));
    ASSERT_TRUE(application->factories->addFactory(&effects));
    EXPECT_EQ(application->createEffect(effects.getClassID()), nullptr);
    EXPECT_EQ(application->createEffect(effects.getClassID(), "Keyer", 40004), nullptr);
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"Recorded Effect 0", "Keyer 40004"}));
}

// A factory registered by the test whose every operation throws.
template <class Kind>
class ThrowingFactory : public Kind {
public:
    explicit ThrowingFactory(const KWUUID& classID) : Kind(classID, KWUUID(), 0) {}
    KWString description() const override
    {
        if (throwOnDescription)
            throw KWIllegalArgumentException("no description");
        return "Throwing";
    }
    bool throwOnDescription = false;
};

class ThrowingEffectFactory : public ThrowingFactory<QVEffectFactory> {
public:
    using ThrowingFactory::ThrowingFactory;
    QVEffect* createEffect(const KWString&, std::uint32_t) override { throw std::runtime_error("effect"); }
    QVEffect* createEffectCopy(QVEffect*, std::uint32_t) override { throw std::runtime_error("effect copy"); }
    QVEffect* createEffectInstance(QVEffect*) override { throw std::runtime_error("effect instance"); }
};

class ThrowingSceneNodeFactory : public ThrowingFactory<QVSceneNodeFactory> {
public:
    using ThrowingFactory::ThrowingFactory;
    QVSceneNode* createNode(const KWString&, std::uint32_t) override { throw KWIOException("node"); }
    QVSceneNode* createNodeCopy(QVSceneNode*, std::uint32_t) override { throw KWIOException("node copy"); }
    QVSceneNode* createNodeInstance(QVSceneNode*) override { throw KWIOException("node instance"); }
};

TEST_F(QVApplicationTest, EffectCreationSwallowsFactoryExceptionsOtherCreationsPassThemOn)
{
    auto application = startApplication();
    // Each factory leaves the registry when it is destroyed.
    ThrowingEffectFactory effects(KWUUID(0x504C5853u, 0x54455354u, 0u, 2u));
    ThrowingSceneNodeFactory nodes(KWUUID(0x504C5853u, 0x54455354u, 0u, 3u));
    ASSERT_TRUE(application->factories->addFactory(&effects));
    ASSERT_TRUE(application->factories->addFactory(&nodes));

    EXPECT_EQ(application->createEffect(effects.getClassID(), "e", 0), nullptr);
    EXPECT_EQ(application->createEffect(effects.getClassID()), nullptr);
    effects.throwOnDescription = true;
    EXPECT_EQ(application->createEffect(effects.getClassID()), nullptr);

    EXPECT_THROW(application->createSceneNode(nodes.getClassID(), "n", 0), KWIOException);
    EXPECT_THROW(application->createObject(nodes.getClassID()), KWIOException);
}

// ---------------------------------------------------------------------------
// Current document

// A thread that runs the tasks it is given, one at a time, and keeps its
// per-thread state between them.
class Worker {
public:
    Worker() : _thread([this] { loop(); }) {}
    ~Worker()
    {
        run(nullptr);
        _thread.join();
    }

    // Runs task on the worker and waits for it; null ends the worker.
    void run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _task = std::move(task);
        _stop = !_task;
        _pending = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return !_pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _pending; });
            if (_stop) {
                _pending = false;
                _changed.notify_all();
                return;
            }
            _task();
            _pending = false;
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _task;
    bool _pending = false;
    bool _stop = false;
    std::thread _thread;
};

QVDocument* fakeDocument(int& storage)
{
    // Documents are only compared, never used: any distinct address will do.
    return reinterpret_cast<QVDocument*>(&storage);
}

TEST_F(QVApplicationTest, PerThreadDocumentOverridesTheProcessWideOneOnItsThreadOnly)
{
    int a = 0, b = 0, c = 0, d = 0;
    QVDocument* const docA = fakeDocument(a);
    QVDocument* const docB = fakeDocument(b);
    QVDocument* const docC = fakeDocument(c);
    QVDocument* const docD = fakeDocument(d);
    QVApplication app(nullptr);
    Worker worker;
    QVDocument* seen = nullptr;
    auto seenByWorker = [&] {
        worker.run([&] { seen = app.getCurrentDoc(); });
        return seen;
    };

    app.setCurrentDoc(docA);
    worker.run([&] { app.setPerThreadCurrentDoc(docB); });
    EXPECT_EQ(seenByWorker(), docB);
    EXPECT_EQ(app.getCurrentDoc(), docA);

    // setCurrentDoc on the worker replaces its own document only.
    worker.run([&] { app.setCurrentDoc(docC); });
    EXPECT_EQ(seenByWorker(), docC);
    EXPECT_EQ(app.currentDocument, docA);

    // On a thread without one, it changes the process-wide document.
    app.setCurrentDoc(docD);
    EXPECT_EQ(app.currentDocument, docD);
    EXPECT_EQ(seenByWorker(), docC);

    // A thread of its own has no per-thread document.
    Worker other;
    other.run([&] { seen = app.getCurrentDoc(); });
    EXPECT_EQ(seen, docD);

    // Clearing the per-thread document falls back to the process-wide one.
    worker.run([&] { app.setPerThreadCurrentDoc(nullptr); });
    EXPECT_EQ(seenByWorker(), docD);
}

TEST_F(QVApplicationTest, DocumentWillDieForgetsOnlyTheProcessWideDocument)
{
    int a = 0, d = 0;
    QVDocument* const docA = fakeDocument(a);
    QVDocument* const docD = fakeDocument(d);
    QVApplication app(nullptr);
    Worker worker;
    QVDocument* seen = nullptr;

    app.setCurrentDoc(docD);
    worker.run([&] { app.setPerThreadCurrentDoc(docD); });
    app.documentWillDie(docA); // not current: nothing happens
    EXPECT_EQ(app.getCurrentDoc(), docD);

    app.documentWillDie(docD);

    EXPECT_EQ(app.currentDocument, nullptr);
    EXPECT_EQ(app.getCurrentDoc(), nullptr);
    worker.run([&] { seen = app.getCurrentDoc(); });
    EXPECT_EQ(seen, docD);
    worker.run([&] { app.setPerThreadCurrentDoc(nullptr); });
}

// ---------------------------------------------------------------------------
// Other operations

TEST_F(QVApplicationTest, IsPrimaryObjectLooksTheIDUp)
{
    QVApplication app(nullptr);
    EXPECT_FALSE(app.isPrimaryObject(0));
    EXPECT_FALSE(app.isPrimaryObject(10001));

    app.primaryObjectIDs = {10001, 10007, 4294967295u};
    for (std::uint32_t id : {10001u, 10007u, 4294967295u})
        EXPECT_TRUE(app.isPrimaryObject(id)) << id;
    for (std::uint32_t id : {0u, 10000u, 10002u})
        EXPECT_FALSE(app.isPrimaryObject(id)) << id;
}

TEST_F(QVApplicationTest, AMissingLocalizationKeyAssertsWithTheKey)
{
    try {
        QVLocalizedString("No Such Key Anywhere");
        FAIL() << "no assertion";
    } catch (const KWAssertionException& assertion) {
        EXPECT_EQ(assertion.message().toUTF8(), "Unknown localized string 'No Such Key Anywhere' requested");
        EXPECT_NE(assertion.line(), 0);
    }
}

TEST_F(QVApplicationTest, AMissingLocalizationKeyIsLoggedWhenAssertionsAreOff)
{
    QVSetLocalizationAssertions(false);
    rt::LogCapture log;

    const KWString text = QVLocalizedString("No Such Key Anywhere", "QVKBSLocalizable");

    QVSetLocalizationAssertions(true);
    EXPECT_EQ(text.toUTF8(), rt::Bundle::kInvalidString);
    EXPECT_TRUE(log.contains("Unknown localized string 'No Such Key Anywhere' requested"));
}

} // namespace
