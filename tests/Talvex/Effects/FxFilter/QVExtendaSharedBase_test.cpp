// Plug-in instances: how they find their plug-in, what a missing, killed or
// blocked one reports, the generation of host protocols they register, the
// third-party warning, and bundle plug-ins made from the test bundles.

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBMediaRefChannel.h>
#include <cmtime/KWTimeRange.h>

#include <cmtime/CMTime.h>
#include <extenda/ADNAddonry.h>
#include <extenda/FxBundle.h>
#include <extenda/FxPlugIn.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <rasterine/Context.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace sharedbasetest {

// Upper case here, while the lookup test passes the same UUID in lower case and still finds
// TestParameterFilter. The scanned test bundles supply this plug-in, and it counts as external:
// earlier protocol generation, frame-number times.
constexpr const char* kFilterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
// The counterpart of kFilterUUID. It also comes from the scanned bundles but counts as in-house,
// so its instances get the newer protocols and the version-four parameter handler, and run on
// rational time.
constexpr const char* kInHouseUUID = "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D";
// Listed in the blocked list that SetUp loads, so an instance made from it finds its record but
// gets no API manager, and its bundle is not loaded.
constexpr const char* kBlockedUUID = "0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F63";

// A record with an identity and nothing to build: it overrides no inProcessClass(), unlike
// SetUpProbeRecord further down. That is enough for tests that ask which class name an identifier
// resolves to.
class NamedPlugIn : public QVEffectPlugIn {
public:
    NamedPlugIn(std::string uuid, std::string className, std::string version = {})
        : _uuid(std::move(uuid)), _className(std::move(className)), _version(std::move(version))
    {
    }
    std::string uuid() const override { return _uuid; }
    std::string className() const override { return _className; }
    std::string versionProperty() const override { return _version; }

private:
    std::string _uuid, _className, _version;
};

// The log sink installed in SetUp is a lambda without captures, so it reaches the running
// fixture's lines through this pointer. It is null between tests, and the sink checks for that
// before writing.
std::vector<std::string>* gLines = nullptr;

// Shared state for the tests: the process-wide plug-in registry and plug-in manager are filled in
// SetUp and emptied in TearDown, so no test sees what another one registered, blocked or loaded.
class SharedBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is a single shared object. Resetting it first means that recorded blocked
        // plug-ins and scanned bundles start from nothing, which the exact count of 1 in the
        // blocked plug-in test depends on.
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        ASSERT_TRUE(ADNAddonry::sharedAddonry().loadBlockedList(PLEXA_EXTENDA_TEST_BLOCKED_LIST));
        auto& manager = QVDefaultEffectPlugInManager::shared();
        // These class names are targets of the lookup test. KOLGlow and KOLOverdrive must both be
        // present: the identifier "Glow" has to end at KOLOverdrive even though a plain KOL prefix
        // would also find a registered class.
        manager.addPlugIn(std::make_shared<NamedPlugIn>("11111111-0000-4000-8000-000000000001", "KOLReduceBanding"));
        manager.addPlugIn(std::make_shared<NamedPlugIn>("11111111-0000-4000-8000-000000000002", "KOLOverdrive"));
        manager.addPlugIn(std::make_shared<NamedPlugIn>("11111111-0000-4000-8000-000000000003", "KOLGlow"));
        manager.addPlugIn(std::make_shared<NamedPlugIn>("11111111-0000-4000-8000-000000000004", "KOLWidget", ""));
        gLines = &lines;
        // The former sink is kept for TearDown. Messages below Warning are dropped here, so tests
        // that expect exactly one line are not upset by informational output.
        previous = rt::Log::setSink([](rt::LogLevel level, const std::string& message) {
            if (gLines && level >= rt::LogLevel::Warning)
                gLines->push_back(message);
        });
    }
    void TearDown() override
    {
        // The sink goes back before the pointer is cleared, and both happen before the fixture and
        // its lines are destroyed, so no later message is written into a dead vector.
        rt::Log::setSink(previous);
        gLines = nullptr;
        QVDefaultEffectPlugInManager::shared().removeAllPlugIns();
        ADNAddonry::sharedAddonry().reset();
    }
    // Builds an instance over a fresh parameter folder. The instance gets a raw pointer while the
    // fixture owns the folder, which therefore outlives the instances held as locals in a test
    // body. After the call folders.back() is the folder of the newest instance, a fact several
    // tests use. A version of -1 asks for the plug-in's own version.
    std::unique_ptr<QVExtendaSharedBase> make(const char* identifier, int version = -1)
    {
        folders.push_back(std::make_unique<QVChannelFolder>(nullptr, KWString("Parameters"), 1));
        return std::make_unique<QVExtendaSharedBase>(KWString(identifier), folders.back().get(), version, false);
    }

    // Holds pointers rather than folders, so growth of the vector leaves the folders where they
    // are and the raw pointers inside earlier instances stay valid.
    std::vector<std::unique_ptr<QVChannelFolder>> folders;
    std::vector<std::string> lines;
    rt::Log::Sink previous{};
};

TEST_F(SharedBaseTest, LooksUpByUUIDClassNameLegacyNameAndKOLPrefix)
{
    struct Case {
        const char* identifier;
        const char* className; // null: missing
    };
    // The rows show the precedence. "Glow" is in the legacy table and becomes KOLOverdrive,
    // although KOLGlow exists; "Widget" is not in the table and gets the prefix, giving KOLWidget.
    // Class and legacy names are case-sensitive: "glowfx" misses the table entry "GlowFx", becomes
    // KOLglowfx and matches nothing, while a UUID in lower case does match.
    const Case cases[] = {
        {"3f2a1c55-7d0e-4b1a-9c61-5e2b7a0d4f10", "TestParameterFilter"},
        {"TestDynamicFilter", "TestDynamicFilter"},
        {"NoiseDither", "KOLReduceBanding"},
        {"Deband", "KOLReduceBanding"},
        {"Glow", "KOLOverdrive"},
        {"GlowFx", "KOLGlow"},
        {"Widget", "KOLWidget"},
        {"glowfx", nullptr},
        {"Nothing", nullptr},
    };
    for (const Case& c : cases) {
        // The lookup reports a failure on stderr, so capture is started and ended around each
        // construction. That lets the text be compared per identifier: nothing for a hit, one
        // exact line for a miss.
        testing::internal::CaptureStderr();
        const auto instance = make(c.identifier);
        const std::string errors = testing::internal::GetCapturedStderr();
        KWString name;
        EXPECT_EQ(instance->isExtendaPluginMissing(&name), c.className == nullptr) << c.identifier;
        if (c.className) {
            ASSERT_NE(instance->getPlugIn(), nullptr) << c.identifier;
            EXPECT_EQ(instance->getPlugIn()->className(), c.className);
            EXPECT_EQ(instance->getStoredPluginName().toUTF8(), c.className);
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_EQ(name.toUTF8(), c.identifier);
            // A missing plug-in keeps the identifier it was asked for, unchanged, both as its UUID
            // and as the name reported to the caller, so the user can be told what was sought.
            EXPECT_EQ(instance->getPluginUUID().toUTF8(), c.identifier);
            EXPECT_EQ(errors, std::string("couldn't find plugin class for '") + c.identifier + "'\n");
        }
    }
}

// Killed and missing exclude each other here: an instance on the killed list answers true to
// isPluginKilled and false to isExtendaPluginMissing, even though no plug-in was found for it.
// Callers that warn about missing plug-ins stay silent about these.
TEST_F(SharedBaseTest, KilledPlugInsByNameOrUUIDAreNotReportedMissing)
{
    for (const char* identifier : {"Swirly", "b7f71e12-4e10-11d9-a0da-000a95afc10a", "SetMatte"}) {
        testing::internal::CaptureStderr();
        const auto instance = make(identifier);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(instance->isPluginKilled()) << identifier;
        EXPECT_FALSE(instance->isExtendaPluginMissing(nullptr)) << identifier;
    }
    testing::internal::CaptureStderr();
    // Names on the killed list are compared with case, so "swirly" is not "Swirly". The UUID in
    // the loop above is in lower case and still matches, because UUIDs go through a comparison
    // that ignores case.
    EXPECT_FALSE(make("swirly")->isPluginKilled());
    testing::internal::GetCapturedStderr();
}

// Two instances of the same blocked plug-in are made on purpose: the registry's list of blocked
// plug-ins met in documents must hold one entry for both, not one per instance.
TEST_F(SharedBaseTest, BlockedPlugInIsMissingAndRecordedOnce)
{
    testing::internal::CaptureStderr();
    const auto first = make(kBlockedUUID);
    const auto second = make(kBlockedUUID);
    testing::internal::GetCapturedStderr();
    KWString name;
    EXPECT_TRUE(first->isBlocked());
    EXPECT_TRUE(first->isExtendaPluginMissing(&name));
    EXPECT_EQ(name.toUTF8(), kBlockedUUID);
    EXPECT_EQ(first->getAPIManager(), nullptr);
    EXPECT_EQ(ADNAddonry::sharedAddonry().blockedDocumentPlugins().size(), 1u);
    // Blocking has to take effect before the bundle's code is brought into the process. Finding
    // the record is allowed, since plugInWithUUID still returns it, but its bundle must not be
    // loaded.
    EXPECT_FALSE(ADNAddonry::sharedAddonry().isBundleLoaded(
        ADNAddonry::sharedAddonry().plugInWithUUID(kBlockedUUID)->bundlePath));
}

TEST_F(SharedBaseTest, VersionsAtCreation)
{
    // With the default of -1 the instance takes the version its plug-in states, here 2. A version
    // handed in, such as 7 from a document, is kept even though it differs from the plug-in's own.
    EXPECT_EQ(make(kFilterUUID)->getPluginVersionAtCreation(), 2);
    EXPECT_EQ(make(kFilterUUID, 7)->getPluginVersionAtCreation(), 7);
    EXPECT_EQ(make("KOLWidget")->getPluginVersionAtCreation(), 0);
}

TEST_F(SharedBaseTest, ExternalBundlesGetTheEarlierGenerationAndInHouseOnesTheNewer)
{
    const auto external = make(kFilterUUID);
    const auto inHouse = make(kInHouseUUID);
    ASSERT_NE(external->getPlugInObject(), nullptr);
    ASSERT_NE(inHouse->getPlugInObject(), nullptr);
    EXPECT_TRUE(external->isExternal());
    EXPECT_FALSE(inHouse->isExternal());
    struct Case {
        const char* protocol;
        bool external;
        bool inHouse;
    };
    // Each row gives a protocol and whether the external and the in-house instance serve it. The
    // second generation is additive: the in-house plug-in gets the older protocols as well as the
    // newer ones, whereas the external one gets null for a newer one.
    const Case cases[] = {
        {"FxParameterCreationAPI_v3", true, true}, {"FxParameterCreationAPI_v4", false, true},
        {"FxTimingAPI", true, true},               {"FxTimingAPI_v3", false, true},
        {"FxLightingAPI", true, true},             {"FxLightingAPI_v2", false, true},
        {"FxAppearanceAPI", false, true},          {"FxHostPropertiesAPI", true, true},
        {"FxPrincipalAPI", true, true},            {"FxVersioningAPI", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(external->getAPIManager()->apiForProtocol(c.protocol) != nullptr, c.external) << c.protocol;
        EXPECT_EQ(inHouse->getAPIManager()->apiForProtocol(c.protocol) != nullptr, c.inHouse) << c.protocol;
    }
    auto* versioning = fxAPI<FxVersioningAPI>(external->getAPIManager());
    ASSERT_NE(versioning, nullptr);
    EXPECT_EQ(versioning->versionAtCreation(), 2u);
    // The versioning protocol writes through to the instance: after the update to 5, both the
    // protocol object and getPluginVersionAtCreation answer 5, so there is one stored version and
    // not a copy per API object.
    EXPECT_TRUE(versioning->updateVersionAtCreation(5));
    EXPECT_EQ(versioning->versionAtCreation(), 5u);
    EXPECT_EQ(external->getPluginVersionAtCreation(), 5);
    // Plug-ins in the host's process have no service behind their principal.
    for (const auto* instance : {external.get(), inHouse.get()}) {
        // The cast goes from the protocol interface to the host's handler class, to reach the
        // delegate. The delegate itself exists; it is the service proxy it hands out that is null,
        // and so the service principal is null too.
        auto* principal = dynamic_cast<FxPrincipalAPIHandler*>(fxAPI<FxPrincipalAPI>(instance->getAPIManager()));
        ASSERT_NE(principal, nullptr);
        ASSERT_NE(principal->delegate(), nullptr);
        EXPECT_EQ(principal->delegate()->fxServiceProxy(), nullptr);
        EXPECT_EQ(principal->servicePrincipal(), nullptr);
    }
    auto* properties = fxAPI<FxHostPropertiesAPI>(external->getAPIManager());
    double hostVersion = 0;
    ASSERT_TRUE(properties->numberProperty("HostVersion", &hostVersion));
    // The version is a whole number passed as a double. Integers of this size are represented
    // exactly, so plain equality is sound.
    EXPECT_EQ(hostVersion, double(0x5308000));
}

TEST_F(SharedBaseTest, TheBundleFilterDeclaresItsParametersAsChannels)
{
    const auto instance = make(kFilterUUID);
    ASSERT_NE(instance->getPlugInObject(), nullptr);
    const QVExtendaParameterHandler& handler = instance->getParameterHandler();
    std::vector<std::string> names;
    // Walks the direct children only, in the order the plug-in declared them. A parameter inside a
    // group is therefore absent from the list: ID 12 sits under the group with ID 11 and is
    // checked separately below.
    for (const QVChannelBase* child : folders.back()->getChildren())
        names.push_back(child->getName().toUTF8());
    EXPECT_EQ(names, (std::vector<std::string>{"Amount", "Count", "Enabled", "Angle", "Tint", "Fill", "Centre", "Mode",
                                               "Image", "Custom", "Histogram", "Group", "Text", "Percent", "Path",
                                               "Gradient"}))
        << "a bundle outside the service process is offered no font menus or buttons";
    EXPECT_EQ(handler.channelWithID(12)->getParent(), handler.channelWithID(11));
    double amount = 0;
    // No value has been written yet, so 0.5 is the default the plug-in declared for parameter 1,
    // read back through the handler and its channel.
    EXPECT_TRUE(handler.getFloatValue(&amount, 1, kCMTimeZero));
    EXPECT_EQ(amount, 0.5);
    EXPECT_TRUE(instance->isPixelIndependent(kCMTimeZero));
    EXPECT_TRUE(instance->canRenderThreadSafely());
}

// The bundle declares its custom parameter (10) as drawing its own view: a
// copy of the filter keeps the inspector row that embeds it.
TEST_F(SharedBaseTest, ACopiedFilterKeepsItsCustomParametersOwnInspectorRow)
{
    const auto instance = make(kFilterUUID);
    ASSERT_NE(instance->getPlugInObject(), nullptr);
    const QVChannelBase* custom = instance->getParameterHandler().channelWithID(10);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->getParameterCtlrClassName(), "QVExtendaCustomParameterController");
    // The channels are copied first, and the copied instance is then laid over them. The argument
    // is evaluated before push_back appends, so *folders.back() is still the original folder here;
    // on the next line folders.back() is already the copy.
    folders.push_back(std::make_unique<QVChannelFolder>(*folders.back(), nullptr));
    const QVExtendaSharedBase copy(*instance, folders.back().get(), int(folders.back()->getChildren().size()));
    const QVChannelBase* copied = copy.getParameterHandler().channelWithID(10);
    ASSERT_NE(copied, nullptr);
    // The same ID must lead to the copied folder's channel. If the copy's handler still pointed at
    // the original channel, the class name check below would pass without proving anything.
    EXPECT_NE(copied, custom);
    EXPECT_EQ(copied->getParameterCtlrClassName(), "QVExtendaCustomParameterController");
    EXPECT_EQ(instance->getParameterHandler().channelWithID(1)->getParameterCtlrClassName(), "")
        << "a slider names no class of its own";
}

TEST_F(SharedBaseTest, CustomParameterActionsCountWritesAndAnswerTheFirstVersionOnly)
{
    const auto instance = make(kFilterUUID);
    ASSERT_NE(instance->getPlugInObject(), nullptr);
    auto* action = fxAPI<FxCustomParameterActionAPI>(instance->getAPIManager());
    // The same instance serves the first two versions of the action protocol. The null third
    // version follows from the plug-in being external, not from a missing registration: the
    // in-house plug-in gets it in the registration test.
    auto* v2 = fxAPI<FxCustomParameterActionAPI_v2>(instance->getAPIManager());
    auto* v3 = fxAPI<FxCustomParameterActionAPI_v3>(instance->getAPIManager());
    ASSERT_NE(action, nullptr);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v3, nullptr) << "the third version is for the newer generation";
    EXPECT_TRUE(action->conformsToProtocol("FxCustomParameterActionAPI", 3));
    EXPECT_FALSE(action->conformsToProtocol("FxCustomParameterActionAPI_v2", 1)) << "though it serves it";

    QVExtendaParameterHandler& handler = instance->getParameterHandler();
    // Writes are counted between startAction and endAction. Trace: start gives 0, a custom value
    // and a float give 2, end sets it back to 0, and a further float write outside leaves it at 0.
    action->startAction();
    EXPECT_EQ(handler.numWriteActions(), 0);
    const std::uint32_t bytes = 9;
    // A custom parameter is an opaque run of bytes with a length; the four bytes of the integer
    // are the whole value. It has to count as a write just as the float after it does.
    ASSERT_TRUE(handler.setCustomParameterValue(&bytes, sizeof bytes, 10));
    ASSERT_TRUE(handler.setFloatValue(0.25, 1, FxTime{0.0}));
    EXPECT_EQ(handler.numWriteActions(), 2);
    action->endAction();
    EXPECT_EQ(handler.numWriteActions(), 0);
    ASSERT_TRUE(handler.setFloatValue(0.5, 1, FxTime{0.0}));
    EXPECT_EQ(handler.numWriteActions(), 0) << "not counted outside an action";

    // The object reaches its instance's two handlers.
    auto* object = dynamic_cast<QVExtendaCustomParameterActionAPI*>(action);
    // The protocol pointer is cast to the concrete class to see which handlers it works on. They
    // belong to the instance and must be the very same objects, since the write count above is
    // kept in the parameter handler.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->_parmHandler(), &handler);
    EXPECT_EQ(object->_tempHandler(), instance->getTemporalImageHandler());
    EXPECT_NE(object->_tempHandler(), nullptr);
    EXPECT_EQ(QVExtendaCustomParameterActionAPI()._parmHandler(), nullptr);

    // Without a scene: time zero and no bounds.
    EXPECT_EQ(action->currentTime(), 0.0);
    // Starts at 7 and the bounds below at 1 to 4, so that an output left untouched would be
    // noticed. Without a scene the calls must still write every result, as zeros.
    FxTime now{7.0};
    QVExtendaCustomParameterActionAPI(instance.get()).currentFxTime(&now);
    EXPECT_EQ(now.frame, 0.0);
    double bounds[4] = {1, 2, 3, 4};
    v2->documentBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
    EXPECT_EQ(std::vector<double>(bounds, bounds + 4), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(SharedBaseTest, HostedParameterReadsAndWritesTakeTheHostsLocksAndTiming)
{
    EXPECT_EQ(make(kFilterUUID)->getPlexaEffect(), nullptr) << "off-host";

    auto host = std::make_shared<HostBridgeFake>();
    auto effect = std::make_shared<RBPlexaEffectFake>();
    host->setPlexaEffect(effect);
    // The host is in force for the lifetime of this object. The instance is made after it and
    // after setPlexaEffect, so that it finds the effect; the instance made at the top, before any
    // host, found none.
    const HostBridge::Scope hosted(host);
    const auto instance = make(kFilterUUID);
    ASSERT_EQ(instance->getPlexaEffect(), effect.get());
    QVExtendaParameterHandler& handler = instance->getParameterHandler();
    // The fake records its calls in order. Clearing them drops whatever construction caused, so
    // the exact lists that follow describe one operation each; the same is done before the later
    // steps.
    effect->clearCalls();

    double value = 0;
    ASSERT_TRUE(handler.getFloatValue(&value, 1, FxTime{0.0}));
    EXPECT_EQ(effect->calls(), (std::vector<std::string>{"readLock", "readUnlock"}));
    effect->clearCalls();
    // The parameter is looked up before the lock is taken, so an unknown ID fails early and leaves
    // the call list empty.
    EXPECT_FALSE(handler.getFloatValue(&value, 999, FxTime{0.0}));
    EXPECT_TRUE(effect->calls().empty()) << "no lock for an unknown parameter";

    // Each write is one action of the application, announced around the
    // lock.
    ASSERT_TRUE(handler.setFloatValue(0.25, 1, FxTime{0.0}));
    // The order is the point of this list: the change is announced, then the lock is taken, then
    // the timing operation opens, and all are closed in reverse. Swapping any pair would change
    // the nesting the host sees.
    EXPECT_EQ(effect->calls(),
              (std::vector<std::string>{"beginChannelChanges -[QVExtendaParameterHandler preChannelChange:flagsOnly:]",
                                        "willSetChannel 1", "writeLock", "beginTimingOperation 1", "endTimingOperation",
                                        "writeUnlock", "didSetChannel 1", "endChannelChanges"}));
    effect->clearCalls();
    ASSERT_TRUE(handler.setParameterFlags(0x2, 1));
    // Flags have no time, so no timing operation appears. Once the action has closed, the lock is
    // taken a second time for the two notifications, which are posted only if the flags really
    // changed.
    EXPECT_EQ(effect->calls(),
              (std::vector<std::string>{"beginChannelChanges -[QVExtendaParameterHandler preChannelChange:flagsOnly:]",
                                        "willSetChannel 1 flags", "writeLock", "writeUnlock", "didSetChannel 1 flags",
                                        "endChannelChanges", "writeLock", "RBChannelChangedNotification 1",
                                        "RBEffectsDisplayedChannelsChangedNotification 0", "writeUnlock"}));
    // The same flags again change nothing: no action, nothing posted.
    effect->clearCalls();
    ASSERT_TRUE(handler.setParameterFlags(0x2, 1));
    // Compared with the list above, the second writeLock and the two notifications fall away. The
    // bracket with the first lock is still recorded.
    EXPECT_EQ(effect->calls(),
              (std::vector<std::string>{"beginChannelChanges -[QVExtendaParameterHandler preChannelChange:flagsOnly:]",
                                        "willSetChannel 1 flags", "writeLock", "writeUnlock", "didSetChannel 1 flags",
                                        "endChannelChanges"}));
    // A colour is announced inside the lock and the timing operation.
    ASSERT_TRUE(handler.addColorParameter("Tint", 5, 1, 0, 0, 0));
    effect->clearCalls();
    ASSERT_TRUE(handler.setRGBColor(0, 1, 0, 5, FxTime{0.0}));
    EXPECT_EQ(effect->calls(),
              (std::vector<std::string>{"writeLock", "beginTimingOperation 5",
                                        "beginChannelChanges -[QVExtendaParameterHandler preChannelChange:flagsOnly:]",
                                        "willSetChannel 5", "didSetChannel 5", "endChannelChanges", "endTimingOperation",
                                        "writeUnlock"}));

    // The plug-in's undo group is the application's: one change per
    // channel, and the writes inside it open no action of their own.
    effect->clearCalls();
    ASSERT_TRUE(handler.startUndoGroup("Nudge"));
    EXPECT_TRUE(handler.suppressUpdates());
    std::vector<std::string> begun;
    // One change is expected per parameter, in the order of parameterIDs. The text carries the ID
    // of the channel itself, asked from the channel, and the name of the undo group.
    for (std::uint32_t id : handler.parameterIDs())
        begun.push_back("beginChannelChange " + std::to_string(handler.channelWithID(id)->getID()) + " Nudge");
    EXPECT_EQ(effect->calls(), begun);
    effect->clearCalls();
    ASSERT_TRUE(handler.setFloatValue(0.75, 1, FxTime{0.0}));
    // Inside the group the outer beginChannelChanges and endChannelChanges are absent, since the
    // group is already open. The will and did announcements, the lock and the timing remain as for
    // a single write.
    EXPECT_EQ(effect->calls(), (std::vector<std::string>{"willSetChannel 1", "writeLock", "beginTimingOperation 1",
                                                         "endTimingOperation", "writeUnlock", "didSetChannel 1"}));
    effect->clearCalls();
    EXPECT_TRUE(handler.endUndoGroup());
    EXPECT_FALSE(handler.suppressUpdates());
    EXPECT_EQ(effect->calls().size(), begun.size());

    // A change that cannot be ended stops the rest and fails the group.
    ASSERT_TRUE(handler.startUndoGroup("Twice"));
    // Makes the fake refuse to end the change of channel 1. As that channel is the first in the
    // group, the loop stops at once and one call is recorded; updates are nevertheless no longer
    // suppressed, so a failed group does not leave the handler stuck.
    effect->failEndChannelChange(1);
    effect->clearCalls();
    // Drops earlier messages, such as the third-party warning that making the instance can log, so
    // that the single expected line is the one from the undo group.
    lines.clear();
    EXPECT_FALSE(handler.endUndoGroup());
    EXPECT_EQ(effect->calls(), (std::vector<std::string>{"endChannelChange 1"})) << "ID 1 comes first";
    EXPECT_FALSE(handler.suppressUpdates());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Error ending undo group: channel 1 is locked"), std::string::npos) << lines[0];
    effect->failEndChannelChange(0);

    // A refused write touches nothing of the host.
    effect->clearCalls();
    bool refused = true;
    // A write from a thread other than the one that made the instance is refused. The variable
    // starts true, so false must come from the call, and it is read after join, which orders the
    // two threads' accesses.
    std::thread render([&] { refused = handler.setFloatValue(0.5, 1, FxTime{0.0}); });
    render.join();
    EXPECT_FALSE(refused);
    EXPECT_TRUE(effect->calls().empty());
}

// A table of the exact host calls for each kind of write. Whether the announcement goes round the
// lock or inside it, and whether a timing operation is opened, differs per kind, so nothing
// learned from one setter may be assumed of another.
TEST_F(SharedBaseTest, EachKindOfWriteBracketsItsChannelLockAndTimingInItsOwnOrderAndCountsWhereItIsAnEdit)
{
    auto host = std::make_shared<HostBridgeFake>();
    auto effect = std::make_shared<RBPlexaEffectFake>();
    host->setPlexaEffect(effect);
    const HostBridge::Scope hosted(host);
    const auto instance = make(kFilterUUID);
    QVExtendaParameterHandler& handler = instance->getParameterHandler();
    // The parameters written here are added by hand under IDs from 50 on, which gives each kind of
    // write a channel of its own and makes the recorded calls easy to tell apart.
    constexpr std::uint32_t kPoint = 50, kCustom = 51, kHistogram = 52, kLevels = 53, kText = 54, kGradient = 55,
                            kPath = 56;
    const std::uint8_t byte = 7;
    ASSERT_TRUE(handler.addPointParameter("Centre", kPoint, 0.5, 0.5, 0));
    ASSERT_TRUE(handler.addCustomParameter("Custom", kCustom, &byte, 1, 0));
    ASSERT_TRUE(handler.addHistogram("Histogram", kHistogram, 0));
    ASSERT_TRUE(handler.addLevels("Levels", kLevels, false, 0));
    ASSERT_TRUE(handler.addStringParameter("Text", kText, "hello", 0));
    ASSERT_TRUE(handler.addGradient("Gradient", kGradient, 0));
    ASSERT_TRUE(handler.addPathPicker("Path", kPath, 0));
    auto* gradient = dynamic_cast<QVChannelGradientPositioned*>(handler.channelWithID(kGradient));
    ASSERT_NE(gradient, nullptr);
    const auto id = [](const QVChannelBase& c) { return std::to_string(c.getID()); };
    // A gradient is made of sub-channels with IDs of their own. The host is told of a change to
    // the start, end or type channel, not to the gradient, so the expected text needs these IDs,
    // while the timing operation names the gradient's ID.
    const std::string start = id(gradient->getStartChannel()), end = id(gradient->getEndChannel()),
                      type = id(gradient->getTypeChannel());

    const std::string begin = "beginChannelChanges -[QVExtendaParameterHandler preChannelChange:flagsOnly:]";
    // The opening half of an announcement; post below is its closing half. A flag change differs
    // from a value change by the suffix " flags" on the channel line.
    const auto pre = [&](const std::string& channel, const char* flags = "") {
        return std::vector<std::string>{begin, "willSetChannel " + channel + flags};
    };
    const auto post = [&](const std::string& channel, const char* flags = "") {
        return std::vector<std::string>{"didSetChannel " + channel + flags, "endChannelChanges"};
    };
    // Strings the pieces together in order. For the point row, lock, pre, post and unlock
    // contribute two calls each, so the whole expected list has eight entries.
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const auto lock = [](const std::string& parm) {
        return std::vector<std::string>{"writeLock", "beginTimingOperation " + parm};
    };
    const std::vector<std::string> unlock = {"endTimingOperation", "writeUnlock"};
    const std::string point = std::to_string(kPoint), custom = std::to_string(kCustom),
                      histogram = std::to_string(kHistogram), levels = std::to_string(kLevels),
                      text = std::to_string(kText), gradientID = std::to_string(kGradient),
                      path = std::to_string(kPath);
    // The setter is kept as a function so that it runs inside the loop, after the call list has
    // been cleared. The closures refer to locals of this test and must not outlive it.
    struct Case {
        const char* what;
        std::function<bool()> write;
        std::vector<std::string> calls;
        int counted; // the writes a custom-parameter action counts
    };
    // The last number separates edits from the rest: the gradient and path setters expect 0,
    // although they take the lock and announce the change like the others. Being announced to the
    // host and being counted are independent.
    const Case cases[] = {
        {"point: lock and timing, then the bracket",
         [&] { return handler.setXYValue(0.25, 0.75, kPoint, FxTime{0.0}); },
         join({lock(point), pre(point), post(point), unlock}), 1},
        {"custom, untimed: the bracket round the lock, no timing",
         [&] { return handler.setCustomParameterValue(&byte, 1, kCustom); },
         join({pre(custom), {"writeLock", "writeUnlock"}, post(custom)}), 1},
        {"custom, timed: lock and timing, then the bracket",
         [&] { return handler.setCustomParameterValue(&byte, 1, kCustom, FxTime{0.0}); },
         join({lock(custom), pre(custom), post(custom), unlock}), 1},
        {"histogram: the bracket round lock and timing",
         [&] { return handler.setHistogram(0.1, 0.2, 0.8, 0.9, 1.2, 2, kHistogram, FxTime{0.0}); },
         join({pre(histogram), lock(histogram), unlock, post(histogram)}), 1},
        {"levels: lock and timing, then the bracket",
         [&] { return handler.setLevels(0.1, 0.9, 1.5, kLevels, FxTime{0.0}); },
         join({lock(levels), pre(levels), post(levels), unlock}), 1},
        {"string: the bracket round the lock, no timing", [&] { return handler.setStringValue("changed", kText); },
         join({pre(text), {"writeLock", "writeUnlock"}, post(text)}), 1},
        {"gradient ends: one bracket per end inside lock and timing",
         [&] { return handler.setGradientStartEnd(0.1, 0.2, 0.8, 0.9, kGradient, FxTime{0.0}); },
         join({lock(gradientID), pre(start), post(start), pre(end), post(end), unlock}), 0},
        {"gradient flags: three flag brackets inside the lock, no timing",
         [&] { return handler.setGradientFlags(false, kGradient); },
         join({{"writeLock"}, pre(start, " flags"), post(start, " flags"), pre(end, " flags"), post(end, " flags"),
               pre(type, " flags"), post(type, " flags"), {"writeUnlock"}}),
         0},
        {"path: lock and timing, then the bracket", [&] { return handler.setPathID(0, kPath, FxTime{0.0}); },
         join({lock(path), pre(path), post(path), unlock}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opens a new action for each row, so the count starts at 0. It has to be read before
        // actionEnded, which sets it back to 0.
        handler.actionStarted();
        effect->clearCalls();
        EXPECT_TRUE(c.write());
        EXPECT_EQ(effect->calls(), c.calls);
        EXPECT_EQ(handler.numWriteActions(), c.counted);
        handler.actionEnded();
    }
}

/// A hosted effect with the application's lock as it is there: a readers-
/// writer lock that lets no new reader in while a writer waits. The clip's
/// frames are converted through unclampedPlexaTimeFromComponentTime, which
/// notes whether the converting thread holds the read lock and runs what
/// the test hooks in there.
class TimelineEffect : public RBPlexaEffectFake {
public:
    // A first read on a thread waits while someone writes or a writer is waiting. A nested read
    // goes straight through and is counted instead: waiting would deadlock, since the writer waits
    // for this thread's outer read to end and this thread would wait for the writer.
    void readLock() override
    {
        std::unique_lock<std::mutex> lock(_state);
        if (_readsHere[std::this_thread::get_id()] > 0)
            ++nestedReads; // the application's lock would wait here behind a waiting writer
        else
            _changed.wait(lock, [&] { return !_writing && _waitingWriters == 0; });
        ++_readers;
        ++_readsHere[std::this_thread::get_id()];
    }
    // Wakes all waiters because readers, writers and awaitWriter share one condition variable and
    // wait for different things; waking a single one could pick a thread whose condition still
    // does not hold.
    void readUnlock() override
    {
        std::lock_guard<std::mutex> lock(_state);
        --_readers;
        --_readsHere[std::this_thread::get_id()];
        _changed.notify_all();
    }
    void writeLock() override
    {
        std::unique_lock<std::mutex> lock(_state);
        // Counted before the wait starts, which is what shuts out new readers from this moment on.
        // The notification after it is meant for awaitWriter, which waits to see this counter
        // rise.
        ++_waitingWriters;
        _changed.notify_all();
        _changed.wait(lock, [&] { return !_writing && _readers == 0; });
        --_waitingWriters;
        _writing = true;
    }
    void writeUnlock() override
    {
        std::lock_guard<std::mutex> lock(_state);
        _writing = false;
        _changed.notify_all();
    }
    // Returns the time unchanged; its purpose is the side effects. The method is const in the base
    // class, hence the mutable members it writes.
    CMTime unclampedPlexaTimeFromComponentTime(const CMTime& time) const override
    {
        {
            // Held in a scope of its own. The hook run further down makes calls that lock _state
            // themselves, here and on another thread, so the mutex must be free again by then or
            // the thread would lock it twice.
            std::lock_guard<std::mutex> lock(_state);
            const auto here = _readsHere.find(std::this_thread::get_id());
            conversions.push_back(here != _readsHere.end() && here->second > 0);
        }
        if (duringConversion) {
            // The hook is taken out and cleared before it runs, so it fires for one conversion and
            // a conversion caused by the hook itself cannot start it again.
            const std::function<void()> hook = std::move(duringConversion);
            duringConversion = nullptr;
            hook();
        }
        return time;
    }
    /// Blocks until a writer waits for the lock or has had it.
    void awaitWriter(const bool& written)
    {
        std::unique_lock<std::mutex> lock(_state);
        // Two ways out are needed. If the read lock is held during the conversion, the writer is
        // seen waiting. If it were not, the writer could get in and finish before this wait
        // begins, and without the written flag the thread would wait for ever.
        _changed.wait(lock, [&] { return _waitingWriters > 0 || written; });
    }
    // Sets the flag under the same mutex that awaitWriter holds when it tests it, so the change
    // cannot slip between that test and the wait.
    void wrote(bool& written)
    {
        std::lock_guard<std::mutex> lock(_state);
        written = true;
        _changed.notify_all();
    }

    /// Per conversion, whether its thread held the read lock.
    mutable std::vector<bool> conversions;
    mutable std::function<void()> duringConversion;
    int nestedReads = 0;

private:
    mutable std::mutex _state;
    mutable std::condition_variable _changed;
    int _readers = 0;
    int _waitingWriters = 0;
    bool _writing = false;
    // Read holds per thread. An entry stays in the map with 0 after the last unlock, so callers
    // test for a count above zero and not for the entry's presence.
    std::map<std::thread::id, int> _readsHere;
};

TEST_F(SharedBaseTest, HostedReadsConvertTheirTimeUnderTheReadLockTheyTakeOnce)
{
    auto host = std::make_shared<HostBridgeFake>();
    auto effect = std::make_shared<TimelineEffect>();
    host->setPlexaEffect(effect);
    const HostBridge::Scope hosted(host);
    const auto instance = make(kFilterUUID);
    ASSERT_EQ(instance->getPlexaEffect(), effect.get());
    QVExtendaParameterHandler& handler = instance->getParameterHandler();
    // A precondition: with rational time the plug-in's time would not be a frame number, and the
    // conversion this test observes concerns the frame 3.0 given to each read.
    ASSERT_FALSE(handler.usesRationalTime());

    // Every timed read of a value: the plug-in's frame is put on the host's
    // timeline while the read lock is held, and the lock is taken once.
    double number = 0, x = 0, y = 0;
    std::int32_t integer = 0;
    bool flag = false;
    const struct {
        const char* what;
        std::function<bool()> read;
    } reads[] = {
        {"float", [&] { return handler.getFloatValue(&number, 1, FxTime{3.0}); }},
        {"integer", [&] { return handler.getIntValue(&integer, 2, FxTime{3.0}); }},
        {"boolean", [&] { return handler.getBoolValue(&flag, 3, FxTime{3.0}); }},
        {"angle", [&] { return handler.getAngle(&number, 4, FxTime{3.0}); }},
        {"point", [&] { return handler.getXYValue(&x, &y, 7, FxTime{3.0}); }},
    };
    // One conversion and one true means that the frame was converted once and with this thread
    // holding the read lock. A conversion before the lock would record false.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        effect->conversions.clear();
        ASSERT_TRUE(r.read());
        EXPECT_EQ(effect->conversions, std::vector<bool>{true});
    }
    EXPECT_EQ(number, 90.0) << "the angle in degrees";
    EXPECT_EQ(integer, 3);
    EXPECT_TRUE(flag);
    EXPECT_EQ(effect->nestedReads, 0);

    // The application writing the parameter once the frame was converted
    // waits for the read to finish: the value read is the one of before.
    auto* amount = dynamic_cast<QVChannel*>(handler.channelWithID(1));
    ASSERT_NE(amount, nullptr);
    bool written = false;
    std::thread writer;
    // While the read is converting its time, a second thread asks for the write lock. The reader
    // holds the lock, so the writer waits, awaitWriter returns, and the read completes with 0.5;
    // then the writer stores 0.75. Were the time converted before locking, the writer would come
    // first and the read would give 0.75.
    effect->duringConversion = [&] {
        writer = std::thread([&] {
            effect->writeLock();
            amount->setValue(kCMTimeZero, 0.75);
            effect->writeUnlock();
            effect->wrote(written);
        });
        effect->awaitWriter(written);
    };
    number = 0;
    ASSERT_TRUE(handler.getFloatValue(&number, 1, FxTime{3.0}));
    // The writer can finish only once the read has released its lock, so it is joined here and not
    // in the hook, where the join would wait for ever.
    writer.join();
    EXPECT_EQ(number, 0.5) << "the value before the application's write";
    EXPECT_EQ(amount->getValueAsDouble(kCMTimeZero), 0.75);
    EXPECT_EQ(effect->nestedReads, 0);
}

// Shows the rule of the lock guard: one real lock per thread and effect, however many guards are
// nested. Other effects and other threads are tracked apart.
TEST(PlexaEffectLockTest, AThreadTakesTheReadLockOnceUnderItsOwnReadOrWriteHold)
{
    RBPlexaEffectFake effect, other;
    {
        const RBPlexaEffectLock outer(&effect, false);
        EXPECT_TRUE(RBPlexaEffectLock::isHeldByThisThread(&effect));
        EXPECT_FALSE(RBPlexaEffectLock::isHeldByThisThread(&other));
        // Nested under the outer guard on the same thread, so it takes and releases nothing. The
        // call list at the end holds a single readLock and readUnlock for the two guards on this
        // effect.
        const RBPlexaEffectLock inner(&effect, false);
        const RBPlexaEffectLock otherRead(&other, false);
        bool heldElsewhere = true;
        std::thread([&] { heldElsewhere = RBPlexaEffectLock::isHeldByThisThread(&effect); }).join();
        EXPECT_FALSE(heldElsewhere) << "another thread takes its own";
    }
    EXPECT_FALSE(RBPlexaEffectLock::isHeldByThisThread(&effect));
    {
        const RBPlexaEffectLock write(&effect, true);
        // A thread that holds the write lock may read already. Asking for the read lock as well
        // would block on a readers-writer lock, so this guard too leaves no call.
        const RBPlexaEffectLock read(&effect, false);
    }
    {
        // A guard over no effect is allowed and holds nothing, which lets code take it without
        // first asking whether the instance is hosted.
        const RBPlexaEffectLock none(nullptr, false);
        EXPECT_FALSE(RBPlexaEffectLock::isHeldByThisThread(nullptr));
    }
    EXPECT_EQ(effect.calls(), (std::vector<std::string>{"readLock", "readUnlock", "writeLock", "writeUnlock"}));
    EXPECT_EQ(other.calls(), (std::vector<std::string>{"readLock", "readUnlock"}));
}

TEST_F(SharedBaseTest, TheChangeControllerAnnouncesAWriteOnTheEffectsTimelineObjectAndWithoutOneNothingIs)
{
    // Announcing a change takes a change controller. An anchored object is optional: without one
    // the announcements are the same, and changedObject is null.
    struct Clip : RBAnchoredObject {
        KWTimeRange clippedRange() const override { return KWTimeRange(); }
    } clip;
    struct OnClip : RBPlexaEffectFake {
        RBAnchoredObject* anchored = nullptr;
        RBAnchoredObject* effectStackAnchoredObject() const override { return anchored; }
    };
    // Derives from OnClip so that both kinds fit the same pointer in the loop. It differs in
    // having no change controller, in which case no change is announced at all.
    struct NoController : OnClip {
        RBChangeController* changeController() const override { return nullptr; }
    };
    struct Case {
        const char* what;
        bool controller, onClip;
        std::vector<std::string> announced; // the calls other than locks and timing
    };
    const std::string begin = "beginChannelChanges -[QVExtendaParameterHandler preChannelChange:flagsOnly:]";
    const Case cases[] = {
        {"on a clip", true, true, {begin, "willSetChannel 1", "didSetChannel 1", "endChannelChanges"}},
        {"on no clip", true, false, {begin, "willSetChannel 1", "didSetChannel 1", "endChannelChanges"}},
        {"without a change controller", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = std::make_shared<HostBridgeFake>();
        std::shared_ptr<OnClip> effect = c.controller ? std::make_shared<OnClip>() : std::make_shared<NoController>();
        effect->anchored = c.onClip ? &clip : nullptr;
        host->setPlexaEffect(effect);
        const HostBridge::Scope hosted(host);
        const auto instance = make(kFilterUUID);
        QVExtendaParameterHandler& handler = instance->getParameterHandler();
        effect->clearCalls();
        ASSERT_TRUE(handler.setFloatValue(0.25, 1, FxTime{0.0}));
        std::vector<std::string> announced;
        // Leaves out the lock and timing calls. Both spellings are searched for: "writeLock"
        // contains "Lock", while "writeUnlock" contains only "lock" in lower case.
        for (const std::string& call : effect->calls())
            if (call.find("Lock") == std::string::npos && call.find("lock") == std::string::npos &&
                call.find("TimingOperation") == std::string::npos)
                announced.push_back(call);
        EXPECT_EQ(announced, c.announced);
        EXPECT_EQ(effect->changedObject(), c.controller && c.onClip ? &clip : nullptr);
        double value = 0;
        ASSERT_TRUE(handler.getFloatValue(&value, 1, FxTime{0.0}));
        EXPECT_EQ(value, 0.25) << "the write itself happens either way";
        effect->clearCalls();
        ASSERT_TRUE(handler.startUndoGroup("Nudge"));
        EXPECT_TRUE(handler.endUndoGroup());
        // An undo group consists of nothing but changes sent to the controller, so without one the
        // call list stays empty, and both starting and ending the group still succeed.
        EXPECT_EQ(effect->calls().empty(), !c.controller) << "the undo group's changes go to the controller too";
    }
}

TEST_F(SharedBaseTest, PlugInsOfTheVersionFourInterfaceGetTheVersionFourHandler)
{
    const struct {
        const char* what;
        const char* identifier;
        bool v4;
    } cases[] = {
        {"a third party's bundle in process", kFilterUUID, false},
        {"the host's own", kInHouseUUID, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto instance = make(c.identifier);
        QVExtendaParameterHandler& handler = instance->getParameterHandler();
        // The kind of handler is chosen when the instance is made. Code that needs version-four
        // calls has to test for it like this, because an external plug-in has the base class.
        EXPECT_EQ(dynamic_cast<QVExtendaParameterHandler_v4*>(&handler) != nullptr, c.v4);
        // Conformance names the first generations' protocols only; the
        // newer handler serves the newer ones all the same.
        EXPECT_FALSE(handler.conformsToProtocol("FxParameterCreationAPI_v4", 1));
        // Serving a protocol and conforming to it are separate questions. For the in-house plug-in
        // this lookup succeeds, while conformsToProtocol denies the same name one line earlier.
        EXPECT_EQ(handler.interfaceForProtocol("FxParameterCreationAPI_v4") != nullptr, c.v4);
        EXPECT_EQ(handler.interfaceForProtocol("FxParameterRetrievalAPI_v4") != nullptr, c.v4);
        EXPECT_TRUE(handler.conformsToProtocol("FxParameterCreationAPI_v3", 1));
        EXPECT_EQ(handler.getSharedBase(), instance.get());
        EXPECT_EQ(handler.baseChannel(), folders.back().get());
        // A copy keeps the kind.
        folders.push_back(std::make_unique<QVChannelFolder>(nullptr, KWString("Copy"), 1));
        const QVExtendaSharedBase copy(*instance, folders.back().get());
        EXPECT_EQ(dynamic_cast<const QVExtendaParameterHandler_v4*>(&copy.getParameterHandler()) != nullptr, c.v4);
        // The copy's handler must point back at the copy. A handler still bound to the source
        // would send the copy's parameter work to another instance, and would dangle once the
        // source is gone.
        EXPECT_EQ(copy.getParameterHandler().getSharedBase(), &copy);
    }
}

TEST_F(SharedBaseTest, ThirdPartyWarningOncePerIdentifier)
{
    // The warning is given once per process: start as a fresh one would,
    // whatever ran before in this process.
    QVExtendaSharedBase::forgetWarnings();
    // Four instances lead to one line. The second is a repeat, TestDynamicFilter adds no warning
    // of its own after the first, and the in-house plug-in is exempt.
    make(kFilterUUID);
    make(kFilterUUID);
    make("TestDynamicFilter");
    make(kInHouseUUID);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WARNING! 3rd Party Extenda \"Test Parameter Filter\" with invalid CFBundleIdentifier: "
                        "com.plexa.tests.extenda.filters. This plug-in will be blocked in the future.");
    // A false result means that no warning was given for this identifier, so a third-party bundle
    // is not warned about merely for being external.
    EXPECT_FALSE(QVExtendaSharedBase::warnIfNecessary("Other", "org.example.other"));
}

TEST_F(SharedBaseTest, EveryInstanceRegistersTheProtocolsOfItsGeneration)
{
    const auto external = make(kFilterUUID);
    const auto inHouse = make(kInHouseUUID);
    ASSERT_NE(external->getPlugInObject(), nullptr);
    ASSERT_NE(inHouse->getPlugInObject(), nullptr);
    // Both tables of the registry, in their order; true: the newer
    // generation only.
    const std::pair<const char*, bool> rows[] = {
        {"FxParameterCreationAPI", false}, {"FxParameterCreationAPI_v2", false},
        {"FxParameterCreationAPI_v3", false}, {"FxOptionalParameterCreationAPI", false},
        {"FxParameterRetrievalAPI", false}, {"FxParameterRetrievalAPI_v2", false},
        {"FxParameterRetrievalAPI_v3", false}, {"FxParameterRetrievalAPIPrivate", false},
        {"FxParameterSettingAPI", false}, {"FxParameterSettingAPI_v2", false},
        {"FxParameterSettingAPI_v3", false}, {"FxParameterSettingAPIPrivate", false},
        {"FxOptionalParameterRetrievalAPI", false}, {"FxOptionalParameterSettingAPI", false},
        {"FxVersioningAPI", false}, {"FxDynamicParameterAPI", false},
        {"FxParameterAPIPrivate", false}, {"FxParameterCreationAPI_v4", true},
        {"FxParameterRetrievalAPI_v4", true}, {"FxParameterRetrievalAPI_v5", true},
        {"FxOptionalParameterRetrievalAPI_v2", true}, {"FxOptionalParameterSettingAPI_v2", true},
        {"FxParameterSettingAPI_v4", true}, {"FxDynamicParameterAPI_v2", true},
        {"FxRenderNotificationAPI", false}, {"FxUndoAPI", false},
        {"FxKeyframeAPI", false}, {"FxHostPrivateAPI", false},
        {"Fx3DAPI_v2", false}, {"Fx3DAPI", false},
        {"FxRenderModelAPIPrivate", false}, {"FxTimingAPI", false},
        {"FxPixelTransformsAPI", false}, {"FxHostResourcesAPI", false},
        {"FxColorGamutAPI", false}, {"FxTimingAPI_v3", true},
        {"FxKeyframeAPI_v2", true}, {"Fx3DAPI_v3", true},
        {"FxPathAPI", false}, {"FxPathAPI_v2", false},
        {"FxTemporalImageAPI", false}, {"FxTemporalImageAPI_v2", false},
        {"FxWindowAPI", false}, {"FxCustomParameterActionAPI", false},
        {"FxCustomParameterActionAPI_v2", false}, {"FxLightingAPI", false},
        {"FxLightingAPI_v2", true}, {"FxCustomParameterActionAPI_v3", true},
        {"FxAppearanceAPI", true},
    };
    // Guards the table itself: 24 and 25 rows for the two registration tables. A protocol added to
    // or dropped from the list above by accident is caught here, before the lookups.
    ASSERT_EQ(std::size(rows), 24u + 25u);
    for (const auto& [protocol, newerOnly] : rows) {
        SCOPED_TRACE(protocol);
        EXPECT_NE(inHouse->getAPIManager()->apiForProtocol(protocol), nullptr);
        // The external plug-in must serve exactly the rows marked false. The in-house one serves
        // all of them, as the line before requires, so the two generations differ by the true rows
        // alone.
        EXPECT_EQ(external->getAPIManager()->apiForProtocol(protocol) != nullptr, !newerOnly);
    }
    EXPECT_EQ(inHouse->getAPIManager()->apiForProtocol("FxNoSuchAPI"), nullptr);
}

TEST_F(SharedBaseTest, TheSettingWarningNamesThePlugInByItsDisplayName)
{
    const auto instance = make(kFilterUUID);
    ASSERT_EQ(instance->getDisplayName().toUTF8(), "Test Parameter Filter");
    QVExtendaParameterHandler& handler = instance->getParameterHandler();
    const std::vector<std::uint32_t> ids = handler.parameterIDs();
    ASSERT_FALSE(ids.empty());
    // Making the instance can log the third-party warning. It is dropped, so that the one line
    // expected below is the message for the refused write.
    lines.clear();
    bool written = true;
    // The write comes from a second thread and is refused, as in the hosted test. Here the log is
    // examined: the message leads with the plug-in's display name, not its class name or UUID.
    std::thread render([&] { written = handler.setFloatValue(0.5, ids.front(), FxTime{0.0}); });
    render.join();
    EXPECT_FALSE(written);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("ERROR in Plugin: Test Parameter Filter:\n ") +
                            QVExtendaParameterHandler::parameterSettingWarning());
}

TEST(QVExtendaSharedBaseNames, LegacyNameTable)
{
    struct Case {
        const char* legacy;
        const char* className;
    };
    // "Stripes" and "StripesFx" lead to different classes, so the suffix cannot simply be
    // stripped. The table is matched with case: "Lumakey" becomes KOLLumaKey, while "lumakey" is
    // not found and falls back to the bare prefix, giving KOLlumakey.
    const Case cases[] = {{"CircleBlurFx", "KOLCircleBlur"}, {"Lumakey", "KOLLumaKey"}, {"TriangleTilefx", "KOLTriangleTile"},
                          {"Stripes", "KOLStripesFilter"},   {"StripesFx", "KOLStripesGenerator"}, {"Unknown", "KOLUnknown"},
                          {"lumakey", "KOLlumakey"}};
    for (const Case& c : cases)
        EXPECT_EQ(QVExtendaSharedBase::getNewFilterName(KWString(c.legacy)).toUTF8(), c.className) << c.legacy;
}

TEST_F(SharedBaseTest, KeyframeQueriesAnswerUnsupportedAZeroCountAndTheEmptyRecord)
{
    const auto external = make(kFilterUUID);
    const auto inHouse = make(kInHouseUUID);
    ASSERT_NE(external->getPlugInObject(), nullptr);
    ASSERT_NE(inHouse->getPlugInObject(), nullptr);
    // One object for the dynamic-parameter rows, made over the instance's
    // parameter handler.
    auto* handler = external->getAPIObject<ExtendaAPIHandler>(static_cast<int>(QVExtendaAPIManager::Role::dynamicParameter));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->delegate(), &external->getParameterHandler());
    auto* keyframes = fxAPI<FxKeyframeAPI>(external->getAPIManager());
    // The handler implements several protocols, and the address of a base part can differ from
    // that of the whole object. The cast makes the comparison one between pointers of the same
    // type, which shows that both lookups reach one object.
    ASSERT_EQ(keyframes, static_cast<FxKeyframeAPI*>(handler));
    EXPECT_EQ(external->getAPIManager()->apiForProtocol("FxKeyframeAPI_v2"), nullptr);
    EXPECT_NE(inHouse->getAPIManager()->apiForProtocol("FxKeyframeAPI_v2"), nullptr);

    struct Case {
        std::uint32_t parmId, channel, index;
    };
    // The answer does not depend on the arguments: ordinary values, zero and the largest 32-bit
    // numbers all give "unsupported", so no index is used to look anything up.
    const Case cases[] = {{1, 0, 0}, {1, 3, 5}, {77, 0, 0}, {0, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parmId) + "/" + std::to_string(c.channel) + "/" + std::to_string(c.index));
        FxError error{};
        // Starts at 99 so that the zero proves the call wrote it. A failing query still has to
        // leave a defined result, since a plug-in may read the count without looking at the return
        // value.
        std::uint64_t count = 99;
        EXPECT_FALSE(keyframes->channelCount(&count, c.parmId, &error));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(error.code, kExtendaError_Unsupported);
        EXPECT_STREQ(error.description, ExtendaAPIHandler::kNoKeyframesText);
        error = {};
        count = 99;
        EXPECT_FALSE(keyframes->keyframeCount(&count, c.parmId, c.channel, &error));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(error.code, kExtendaError_Unsupported);
        error = {};
        FxKeyframeInfo info;
        // Every field is filled with something other than its empty value first. After the failing
        // call the record reads kind 2, frame 0, value 0 and no interpolation, so nothing stale is
        // left to be taken for a keyframe.
        info.timeKind = 1;
        info.time.frame = -123.0;
        info.value = 42.0;
        info.interpolation = FxKeyframeInfo::kBezier;
        EXPECT_FALSE(keyframes->keyframeInfo(&info, c.parmId, c.channel, c.index, &error));
        EXPECT_EQ(error.code, kExtendaError_Unsupported);
        EXPECT_EQ(info.timeKind, 2u);
        EXPECT_EQ(info.time.frame, 0.0);
        EXPECT_EQ(info.value, 0.0);
        EXPECT_EQ(info.interpolation, FxKeyframeInfo::kNone);
        // Null results and errors are taken.
        EXPECT_FALSE(keyframes->channelCount(nullptr, c.parmId, nullptr));
        EXPECT_FALSE(keyframes->keyframeCount(nullptr, c.parmId, c.channel, nullptr));
        EXPECT_FALSE(keyframes->keyframeInfo(nullptr, c.parmId, c.channel, c.index, nullptr));
    }

    // A plug-in on rational time keeps the time it points at.
    ASSERT_TRUE(inHouse->getParameterHandler().usesRationalTime());
    // The record stores a pointer to this time, so it has to live as long as the record is used.
    // The call resets kind and value but leaves the pointer alone, so the plug-in's own time is
    // still reachable.
    const CMTime own = CMTimeMake(3, 25);
    FxKeyframeInfo info;
    info.timeKind = 1;
    info.time.time = &own;
    info.value = 42.0;
    FxError error{};
    EXPECT_FALSE(fxAPI<FxKeyframeAPI>(inHouse->getAPIManager())->keyframeInfo(&info, 1, 0, 0, &error));
    EXPECT_EQ(info.time.time, &own);
    EXPECT_EQ(info.timeKind, 2u);
    EXPECT_EQ(info.value, 0.0);
}

// --- Set-up once the effect is placed ---------------------------------------------------------

constexpr const char* kSetUpUUID = "22222222-0000-4000-8000-000000000001";

/// What the set-up probe does; set by each case.
struct SetUpProbe {
    // The first four members steer the filter and are read when it is built or called; set them
    // before making the instance, because points takes effect while the parameters are being
    // declared.
    bool points = true;
    bool publishable = true;
    bool finishes = true;
    const char* reason = nullptr;
    // What it saw.
    int made = 0;
    int madeWithAContext = 0;
    int released = 0;
    int releasedWithAContext = 0;
    int finishCalls = 0;
    // Starts true so that the expected false can only come from finishInitialSetup having run and
    // noted the flag.
    bool recordingDuringFinish = true;
    std::vector<std::uint32_t> changed;
    bool recordingDuringChange = false;
    bool rationalTime = false;
    std::vector<std::pair<std::string, std::uint32_t>> selectors;
};
// The factory passes the filter nothing but the API manager, so settings and observations travel
// through this global. SetUp clears it, and loops that count calls clear it again per case.
SetUpProbe gProbe;

// A filter made in process that records how the host treats it. It reports whether a graphics
// context is current at its birth and death, whether key recording is on during its calls, and
// which parameters and selectors it is told about.
class SetUpProbeFilter : public FxFilter {
public:
    explicit SetUpProbeFilter(const ADNAPIAccessing* manager) : FxFilter(manager)
    {
        ++gProbe.made;
        // Adds 1 if a context is current and 0 if not. Comparing this sum with made tells whether
        // all the constructions had one.
        gProbe.madeWithAContext += Rasterine::currentContext() != nullptr;
    }
    ~SetUpProbeFilter() override
    {
        ++gProbe.released;
        gProbe.releasedWithAContext += Rasterine::currentContext() != nullptr;
    }
    // The host asks for these bits before it uses an optional step. Without the finishing bit, for
    // instance, finishInitialSetup would not be called, as the parameter filter from the bundle
    // shows.
    std::uint64_t capabilities() const override
    {
        return kFxCapability_OSCIsPublishable | kFxCapability_FinishInitialSetup | kFxCapability_PushButtonSelectors |
               kFxCapability_EdgeMode | kFxCapability_ParameterChanged;
    }
    bool parameterChanged(std::uint32_t parmId) override
    {
        gProbe.changed.push_back(parmId);
        gProbe.recordingDuringChange = QVCoreGlobals::getAnimateFlag();
        return true;
    }
    bool properties(FxPropertySink& sink) const override
    {
        if (gProbe.rationalTime)
            sink.setBool("UsesRationalTime", true);
        return true;
    }
    // Parameter 1 is declared in any case; the point, ID 2, only if the case asks for it. With
    // points off the condition is true without a call, so the method still reports success.
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addFloatSlider("Level", 1, 1, 0, 2, 0, 2, 0.1, 0) &&
               (!gProbe.points || creation->addPointParameter("Centre", 2, 0.5, 0.5, 0));
    }
    bool oscIsPublishable() const override { return gProbe.publishable; }
    // The error is filled in only for a failure with a reason. A failure without one leaves it as
    // it came, which makes the host word its own message.
    bool finishInitialSetup(FxError* error) override
    {
        ++gProbe.finishCalls;
        gProbe.recordingDuringFinish = QVCoreGlobals::getAnimateFlag();
        if (!gProbe.finishes && gProbe.reason) {
            error->code = 7;
            error->description = gProbe.reason;
        }
        return gProbe.finishes;
    }
    void addPushButtonSelector(const char* selectorName, std::uint32_t parmId) override
    {
        gProbe.selectors.emplace_back(selectorName, parmId);
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return true; }
};

class SetUpProbeRecord : public QVEffectPlugIn {
public:
    std::string uuid() const override { return kSetUpUUID; }
    std::string className() const override { return "SetUpProbe"; }
    // Hands out the class entry with a matching pair of functions: one makes the filter with new,
    // the other destroys it with delete. The entry is static, so the returned pointer stays valid
    // after the call.
    const FxPlugInClassEntry* inProcessClass() const override
    {
        static const FxPlugInClassEntry entry{
            "SetUpProbe", kFxProtocol_Filter,
            [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new SetUpProbeFilter(manager); },
            [](FxPlugIn* plugIn) { delete plugIn; }};
        return &entry;
    }
};

/// An instance that counts the owning effect's last construction step.
class CountingInstance : public QVExtendaSharedBase {
public:
    using QVExtendaSharedBase::QVExtendaSharedBase;
    // Replaces the step and only counts it, so a test can tell that the set-up ends with exactly
    // one call, however often the effect is placed.
    void completeConstruction() override { ++completed; }
    int completed = 0;
};

// Title and message of each error dialog. The presenter is a lambda without captures, so it writes
// here.
std::vector<std::pair<std::string, std::string>> gDialogs;

class SetUpTest : public SharedBaseTest {
protected:
    QVErrorDialogPresenter _presenter = nullptr;
    // The base fixture goes first because it fills the plug-in manager; the probe's record is then
    // added. The dialog presenter is swapped last, and the one it returns is kept for TearDown.
    void SetUp() override
    {
        SharedBaseTest::SetUp();
        QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<SetUpProbeRecord>());
        gProbe = {};
        gDialogs.clear();
        _presenter = QVSetErrorDialogPresenter([](const KWString& title, const KWString& message, const KWString*) {
            gDialogs.emplace_back(title.toUTF8(), message.toUTF8());
        });
    }
    void TearDown() override
    {
        // The interface's presenter back, for the tests after these.
        QVSetErrorDialogPresenter(_presenter);
        SharedBaseTest::TearDown();
    }
    // As make, but with the counting subclass and a choice of dynamic parameters, where the
    // channels come from the document and the test adds them itself.
    std::unique_ptr<CountingInstance> makeCounting(const char* identifier, bool dynamicParams = false)
    {
        folders.push_back(std::make_unique<QVChannelFolder>(nullptr, KWString("Parameters"), 1));
        return std::make_unique<CountingInstance>(KWString(identifier), folders.back().get(), -1, dynamicParams);
    }
};

TEST_F(SetUpTest, OnscreenControlSearchAndThePublishCheckbox)
{
    struct Case {
        const char* what;
        const char* identifier;
        bool points, publishable, dynamicParams;
        bool hasOSC, isPoint, checkbox;
    };
    // A control found for the plug-in sets hasOSC; failing that, a point parameter sets isPoint.
    // The checkbox needs one of the two, a publishable plug-in and parameters not read from a
    // file: the row "points from the file" has a point and is publishable, yet gets no checkbox.
    const Case cases[] = {
        // The test onscreen-control bundle serves the parameter filter.
        {"served by a control", kFilterUUID, true, true, false, true, false, true},
        {"points, no control", kSetUpUUID, true, true, false, false, true, true},
        {"points, not publishable", kSetUpUUID, true, false, false, false, true, false},
        {"no points, no control", kSetUpUUID, false, true, false, false, false, false},
        {"points from the file", kSetUpUUID, true, true, true, false, true, false},
        {"missing", "NoSuchPlugIn", false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        gProbe.points = c.points;
        gProbe.publishable = c.publishable;
        testing::internal::CaptureStderr();
        const auto instance = makeCounting(c.identifier, c.dynamicParams);
        testing::internal::GetCapturedStderr();
        QVExtendaParameterHandler& handler = instance->getParameterHandler();
        if (c.dynamicParams) { // the file's channels come before the effect is placed
            ASSERT_TRUE(handler.addPointParameter("Centre", 2, 0.5, 0.5, 0)) << c.what;
        }
        EXPECT_FALSE(instance->hasOSC()) << c.what << ": not known before";
        // The onscreen control is searched for here and not during construction, since channels
        // read from a file are added in between. The call also marks the adding of parameters as
        // done and finishes with completeConstruction.
        instance->doPostConstructionActions();
        EXPECT_EQ(instance->hasOSC(), c.hasOSC) << c.what;
        EXPECT_EQ(instance->OSCIsPoint(), c.isPoint) << c.what;
        EXPECT_EQ(handler.publishOSCChannel() != nullptr, c.checkbox) << c.what;
        EXPECT_TRUE(handler.doneAddingParams()) << c.what;
        EXPECT_EQ(instance->completed, 1) << c.what;
        EXPECT_FALSE(instance->isOSCPublished()) << c.what << ": the checkbox starts off";
        if (QVChannelBool* publish = handler.publishOSCChannel()) {
            EXPECT_EQ(publish->getID(), QVExtendaParameterHandler::kPublishOSCID);
            // The checkbox is an ordinary channel with a fixed ID. isOSCPublished reads its value,
            // so switching the channel on is all it takes to publish the control.
            publish->setValue(kCMTimeZero, 1.0);
            EXPECT_TRUE(instance->isOSCPublished()) << c.what;
        }
        // Placed again (undo, redo): nothing more.
        const std::size_t channels = handler.baseChannel()->getChildren().size();
        instance->doPostConstructionActions();
        EXPECT_EQ(instance->completed, 1) << c.what;
        EXPECT_EQ(handler.baseChannel()->getChildren().size(), channels) << c.what;
    }
}

TEST_F(SetUpTest, FinishingTheSetUpRecordsNoKeysAndShowsThePlugInsReason)
{
    struct Case {
        const char* what;
        bool finishes;
        const char* reason;
        const char* dialog; // null: none
    };
    const Case cases[] = {
        {"finishes", true, nullptr, nullptr},
        {"fails with a reason", false, "The licence has run out",
         "The plug-in \"\" could not finish setting itself up.\nThe licence has run out\nExtendaErrorDomain 7"},
        {"fails without one", false, nullptr,
         "The plug-in \"\" could not finish setting itself up.\nThe plug-in gave no reason."},
    };
    for (const Case& c : cases) {
        gProbe = {};
        gProbe.finishes = c.finishes;
        gProbe.reason = c.reason;
        gDialogs.clear();
        const auto instance = makeCounting(kSetUpUUID);
        ASSERT_NE(instance->getPlugInObject(), nullptr);
        // Recording is on when the set-up is finished. It has to be off while the plug-in runs, or
        // values it sets would become keyframes, and on again afterwards, also when the plug-in
        // fails.
        QVCoreGlobals::setAnimateFlag(true);
        instance->finishPluginSetup();
        // Read before the next line switches the flag off. The flag is global, so leaving it on
        // would let later tests record keys.
        const bool recordingAfter = QVCoreGlobals::getAnimateFlag();
        QVCoreGlobals::setAnimateFlag(false);
        EXPECT_EQ(gProbe.finishCalls, 1) << c.what;
        EXPECT_FALSE(gProbe.recordingDuringFinish) << c.what;
        EXPECT_TRUE(recordingAfter) << c.what << ": the flag is put back";
        if (c.dialog) {
            ASSERT_EQ(gDialogs.size(), 1u) << c.what;
            EXPECT_EQ(gDialogs[0].first, "Plug-in Error");
            EXPECT_EQ(gDialogs[0].second, c.dialog);
        } else {
            EXPECT_TRUE(gDialogs.empty()) << c.what;
        }
        // The step is not repeated, not even after a failure, so a plug-in that cannot finish
        // shows its dialog once.
        instance->finishPluginSetup();
        EXPECT_EQ(gProbe.finishCalls, 1) << c.what << ": once";
    }
    // A plug-in without the finishing step, or a missing one, is not asked.
    gDialogs.clear();
    testing::internal::CaptureStderr();
    make(kFilterUUID)->finishPluginSetup();
    make("NoSuchPlugIn")->finishPluginSetup();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gDialogs.empty());
}

TEST_F(SetUpTest, NamesVersionsCapabilitiesAndTheInstanceRelease)
{
    const auto bundle = make(kFilterUUID);
    const auto probe = make(kSetUpUUID);
    testing::internal::CaptureStderr();
    const auto missing = make("NoSuchPlugIn");
    testing::internal::GetCapturedStderr();
    struct Case {
        const QVExtendaSharedBase* instance;
        const char* displayName;
        const char* version;
        bool edgeMode;
    };
    const Case cases[] = {
        {bundle.get(), "Test Parameter Filter", "2", false},
        {probe.get(), "", "", true},
        {missing.get(), "", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.instance->getDisplayName().toUTF8(), c.displayName);
        EXPECT_EQ(c.instance->getPluginVersion().toUTF8(), c.version);
        EXPECT_EQ(c.instance->implementsGetEdgeMode(), c.edgeMode) << c.displayName;
        EXPECT_FALSE(c.instance->implementsFilteredEdges());
        EXPECT_FALSE(c.instance->isPKPlugIn()) << "no service behind these";
        EXPECT_EQ(c.instance->getExtendaPixelAspectRatio(), 1.0) << "no node";
    }
    // The selector names of push buttons go to plug-ins that take them.
    probe->setSelectorNameForParameterID("resetAll", 3);
    // The bundle's filter does not take selectors, so its call is dropped and the probe's log
    // holds one entry. The probe declares the capability for it.
    bundle->setSelectorNameForParameterID("resetAll", 3);
    EXPECT_EQ(gProbe.selectors, (std::vector<std::pair<std::string, std::uint32_t>>{{"resetAll", 3}}));

    probe->setPluginClassName(KWString("Renamed"));
    EXPECT_EQ(probe->getStoredPluginName().toUTF8(), "Renamed");
    // Releases the plug-in but leaves the instance alive. From then on it counts as missing and
    // reports its stored name, here the one just set, and a selector sent to it goes nowhere.
    probe->destroyPluginInstance();
    EXPECT_EQ(probe->getPlugInObject(), nullptr);
    KWString name;
    EXPECT_TRUE(probe->isExtendaPluginMissing(&name)) << "missing once released";
    EXPECT_EQ(name.toUTF8(), "Renamed");
    probe->setSelectorNameForParameterID("resetAll", 4);
    EXPECT_EQ(gProbe.selectors.size(), 1u);
}

TEST_F(SetUpTest, ThePlugInIsMadeAndReleasedWithTheThreadsContextCurrentAndLeavesTheCallersAlone)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    const struct {
        const char* what;
        bool callerHasOne;
    } cases[] = {{"no context current before", false}, {"the caller's own current", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gProbe = {};
        // The second case makes a context of its own and keeps it current, to show that the
        // instance puts the caller's context back. In the first case "back" means none at all.
        Rasterine::ContextPtr own = c.callerHasOne ? Rasterine::makeSharedContext() : nullptr;
        if (own) {
            ASSERT_TRUE(own->makeCurrent());
        } else {
            Rasterine::Context::clearCurrent();
        }
        Rasterine::Context* const before = Rasterine::currentContext();
        {
            const auto instance = make(kSetUpUUID);
            ASSERT_NE(instance->getPlugInObject(), nullptr);
            EXPECT_EQ(Rasterine::currentContext(), before) << "made";
            // Copying an instance makes a second plug-in object, which is why made and released
            // are expected to be 2. The block around both ends their lives before the counts are
            // read.
            const QVExtendaSharedBase copy(*instance, instance->getParameterHandler().baseChannel());
            EXPECT_EQ(Rasterine::currentContext(), before) << "copied";
        }
        EXPECT_EQ(Rasterine::currentContext(), before) << "released";
        EXPECT_EQ(gProbe.made, 2);
        // Equal to made, so both constructions ran with a context current, even in the case where
        // the caller had none.
        EXPECT_EQ(gProbe.madeWithAContext, 2);
        EXPECT_EQ(gProbe.released, 2);
        EXPECT_EQ(gProbe.releasedWithAContext, 2);
        Rasterine::Context::clearCurrent();
    }
}

TEST(QVExtendaSharedBaseNames, KilledPlugInsAndTheirUUIDComparison)
{
    ASSERT_EQ(std::size(QVExtendaSharedBase::killedPlugins), 7u);
    EXPECT_STREQ(QVExtendaSharedBase::killedPlugins[0].name, "CIEdgeWork");
    EXPECT_STREQ(QVExtendaSharedBase::killedPlugins[6].uuid, "7B3C336C-10B8-42B7-8114-FB87FECE240B");
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"A417EA22-7BF3-44E4-BA42-D091E3355BBB", "a417ea22-7bf3-44e4-ba42-d091e3355bbb", 0},
        {"A417EA22-7BF3-44E4-BA42-D091E3355BBB", "B417EA22-7BF3-44E4-BA42-D091E3355BBB", -1},
        {"b417ea22-7bf3-44e4-ba42-d091e3355bbb", "A417EA22-7BF3-44E4-BA42-D091E3355BBB", 1},
        {"A417EA22", "A417EA22-7BF3", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const int order = QVExtendaSharedBase::KilledPlugin::compareUUIDs(c.a, c.b);
        // Reduces the result to its sign, as only that is promised: 5 becomes 1, -5 becomes -1 and
        // 0 stays 0. The rows also show that a string sorts before a longer one it begins.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " " << c.b;
    }
}

TEST_F(SetUpTest, DocumentNotificationsReachThePlugInOnlyForParameterChanges)
{
    // The notification manager takes changes only with an application.
    QVApplication app;
    QVApplication* const previous = theApp;
    theApp = &app;
    // Puts the former application back on any way out, including an early return from a failed
    // assertion. It is declared after app and is therefore destroyed first, so theApp does not
    // point at a dead object; the instance and document, declared later, are gone by then.
    struct Restore {
        QVApplication* app;
        ~Restore() { theApp = app; }
    } restore{previous};
    const auto instance = makeCounting(kSetUpUUID);
    ASSERT_NE(instance->getPlugInObject(), nullptr);
    app.noUI = true;
    QVDocument document(true);
    ASSERT_NE(document.getNotificationManager(), nullptr);
    QVChannelBase* level = instance->getParameterHandler().channelWithID(1);
    ASSERT_NE(level, nullptr);
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool ready;
        bool told;
        bool recording; // during the call, with record mode on
    };
    // The value and key bits reach the plug-in; other changes do not. A change marked as not for
    // plug-ins is held back even if a further bit is set, and one bit lets the call through but
    // turns recording off for its duration.
    const Case cases[] = {
        {"a change of value", 0x2, true, true, true},
        {"of keys", 0x8, true, true, true},
        {"something else", 0x1, true, false, false},
        {"marked as not for plug-ins", 0x4 | 0x20000000, true, false, false},
        {"while the document loads", 0x2, false, false, false},
        {"without recording", 0x2 | 0x800000, true, true, false},
    };
    for (const Case& c : cases) {
        gProbe.changed.clear();
        // Set to the opposite of what is expected, so that a callback that never ran cannot pass
        // the check.
        gProbe.recordingDuringChange = !c.recording;
        document.setIsReady(c.ready);
        // The document's manager has to know which channel changed. notify then asks it, tells the
        // plug-in and returns the IDs, which is why the result is compared with what the probe
        // noted.
        document.getNotificationManager()->willModifyChannel(level, 0);
        QVCoreGlobals::setAnimateFlag(true);
        const std::vector<std::uint32_t> told = instance->notify(c.flags, &document);
        const bool recordingAfter = QVCoreGlobals::getAnimateFlag();
        QVCoreGlobals::setAnimateFlag(false);
        EXPECT_EQ(told, c.told ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{}) << c.what;
        EXPECT_EQ(gProbe.changed, told) << c.what;
        if (c.told) {
            EXPECT_EQ(gProbe.recordingDuringChange, c.recording) << c.what;
        }
        EXPECT_TRUE(recordingAfter) << c.what;
    }
    EXPECT_TRUE(instance->notify(0x2, nullptr).empty()) << "no document";
}

TEST_F(SetUpTest, RationalTimeOfExternalPlugInsAndTheGradientRule)
{
    // The probe is made in process (in-house): always on rational time.
    gProbe.rationalTime = false;
    // The probe states nothing about time, and is still put on rational time, because it is
    // in-house. The external filter below also states nothing and gets frame numbers, so the
    // default depends on where the plug-in comes from.
    EXPECT_TRUE(make(kSetUpUUID)->usesRationalTime());
    // The external parameter filter states nothing: frame numbers.
    const auto external = make(kFilterUUID);
    EXPECT_TRUE(external->isExternal());
    EXPECT_FALSE(external->usesRationalTime());
    EXPECT_FALSE(external->getParameterHandler().isNewGradientColorize());
}

TEST_F(SetUpTest, ChannelStatesOfOlderDocumentsGetThePlugInsFlagsBack)
{
    const auto instance = makeCounting(kSetUpUUID);
    QVChannelBase* level = instance->getParameterHandler().channelWithID(1);
    ASSERT_NE(level, nullptr);
    const std::uint64_t saved = level->getFlags();
    struct Case {
        std::uint32_t major, minor;
        bool restored;
    };
    // The limit is version 5.5, and major and minor are compared as numbers: 4.9 is older despite
    // its larger minor, and 5.10 is newer than 5.5, though as a decimal it would be smaller.
    const Case cases[] = {{4, 9, true}, {5, 4, true}, {5, 5, false}, {5, 10, false}};
    for (const Case& c : cases) {
        QVDocument document(false);
        document.setFileVersion(c.major, c.minor);
        // Flips one bit against the saved flags, so equality afterwards means the plug-in's own
        // flags were put back and inequality means the document's state was kept.
        level->setFlags(saved ^ 0x20); // a flag the plug-in may set, changed since
        instance->didChangeChannelState(document.getScene(), level);
        EXPECT_EQ(level->getFlags() == saved, c.restored) << c.major << "." << c.minor;
    }
    level->setFlags(saved);
    // Without a scene there is no file version to go by. The call is accepted and leaves the flags
    // as they were.
    instance->didChangeChannelState(nullptr, level);
    EXPECT_EQ(level->getFlags(), saved);
}

} // namespace sharedbasetest
