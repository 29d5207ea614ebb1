// Out-of-process plug-in instances: the instance starts its plug-in's
// helper process, has its plug-in object made there and reaches it across
// the two processes (parameters declared, read and written, properties
// asked), each instance in a session of its own that ends with it; a
// helper that ended is started again by the next instance.

#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <cmtime/CMTime.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugInService.h>
#include <extenda/ExtendaAPIRegistry.h>
#include <extenda/FxAPI.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWInfo.h>
#include <runtime/Bundle.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/HostBridgeFake.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/Channels/QVChannelFontBase.h>
#include <paramlink/QVChannelButton.h>

#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <paramlink/QVChannelFlags.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace servicetest {

// make() falls back to this plug-in, and SetUp resolves its record. The member service therefore
// belongs to this UUID, whichever plug-in a test asks make() for.
constexpr const char* kServiceUUID = "6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B190";
// The render test bundle's filter that crashes its process on frame 2.
constexpr const char* kCrashUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A02";
// Ids under which the test plug-in declares these parameters, so they must match its declarations.
// The tests write kFloat, call parameterChanged(kFloat) and look for the answer in the other
// three: kInt becomes ten times the float, kString gains a "!" and kCustom goes up by one.
enum : std::uint32_t { kFloat = 1, kInt = 2, kCustom = 10, kString = 13 };

// The service table, the add-on registry and the helper path are shared by the whole test process.
// Each test therefore starts from stopped services and a fresh scan, and cleans up the same state
// when it ends.
class ServiceInstanceTest : public ::testing::Test {
protected:
    // Services are stopped before the registry is emptied and scanned again, so no helper of an
    // earlier test is still running when the record is looked up. The first instance test relies
    // on this when it asserts kIdle.
    void SetUp() override
    {
        ADNPlugInService::stopAll();
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        const auto record = ADNAddonry::sharedAddonry().plugInWithUUID(kServiceUUID);
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // use service without a null check. TearDown still runs.
        ASSERT_NE(record, nullptr);
        service = &ADNPlugInService::forPlugIn(*record);
    }
    // Instances go first, while their helper can still be told that their sessions end; then the
    // helpers are stopped and the registry is emptied. The folders are left to the fixture's
    // destructor because the instances hold raw pointers to them.
    void TearDown() override
    {
        instances.clear();
        // The path outlives the test that set it. Setting it here rather than at the end of that
        // test also covers a test that an assertion ended early.
        ADNPlugInService::setHelperPath("");
        ADNPlugInService::stopAll();
        ADNAddonry::sharedAddonry().reset();
    }
    // Makes an instance over a parameter folder of its own and keeps both. The reference stays
    // good while the vectors grow, since the objects live on the heap, but ends with
    // instances.clear() or a reset of its pointer.
    QVExtendaSharedBase& make(const char* uuid = kServiceUUID)
    {
        folders.push_back(std::make_unique<QVChannelFolder>(nullptr, KWString("Parameters"), 1));
        // The instance gets the folder as a raw pointer, so the folder has to be pushed first and
        // has to outlive it.
        instances.push_back(std::make_unique<QVExtendaSharedBase>(KWString(uuid), folders.back().get(), -1,
                                                                  false));
        return *instances.back();
    }
    // Reads the string parameter at time 0. The cast is needed because getStringValue is not a
    // const member. The longest text read here is "hello" with twenty "!", 25 characters, well
    // inside the buffer.
    static std::string text(const QVExtendaParameterHandler& handler)
    {
        // Zeroed, so that a read which writes nothing gives an empty string to compare instead of
        // stray bytes.
        char value[64] = {};
        EXPECT_TRUE(const_cast<QVExtendaParameterHandler&>(handler).getStringValue(value, sizeof value, kString,
                                                                                  FxTime{0.0}));
        return value;
    }
    // Reads the custom parameter as raw bytes and checks that exactly four came back, since a
    // shorter value would leave part of the number at zero. The checks are EXPECT because ASSERT
    // needs a function returning void.
    static std::uint32_t custom(QVExtendaParameterHandler& handler)
    {
        std::uint32_t value = 0, size = 0;
        EXPECT_TRUE(handler.getCustomParameterValue(&value, sizeof value, &size, kCustom, FxTime{0.0}));
        EXPECT_EQ(size, sizeof value);
        return value;
    }

    // Not owned. The tests go on using it after stopAll(), so stopping has to leave the service
    // object in place and change its state alone.
    ADNPlugInService* service = nullptr;
    // Declared before instances, so it is destroyed after them; swapping the two would leave
    // instances pointing at freed folders during destruction.
    std::vector<std::unique_ptr<QVChannelFolder>> folders;
    std::vector<std::unique_ptr<QVExtendaSharedBase>> instances;
};

// Needs no fixture, as no plug-in is started: it sets the capabilities up in this process and
// reads them back, once for each value of the unit testing flag.
TEST(ServiceHostCapabilities, EveryProcessIsToldTheHostsIdentityVersionAndProperties)
{
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxHostPropertiesAPI>(&QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI());
    // The flag is global to the process, so the value found here is put back after the loop for
    // the tests that follow.
    const bool was = KWInfo_IsUnitTesting();
    std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    const std::string identifier = main ? main->identifier() : std::string();
    for (bool testing : {false, true}) {
        KWInfo_SetUnitTesting(testing);
        QVExtendaSharedBase::setupRemoteHostCapabilities(&registry);
        const std::optional<FxHostCapabilities> told = FxHostCapabilities::getRemoteHostCapabilities();
        ASSERT_TRUE(told.has_value());
        // A bundle identifier wins in both rounds. Without one the flag decides: false expects
        // "Unknown Extenda Host", true expects "org.plexa.Plexa".
        const char* expected = !identifier.empty() ? identifier.c_str()
                               : testing           ? "org.plexa.Plexa"
                                                   : "Unknown Extenda Host";
        EXPECT_EQ(told->hostID, expected) << testing;
        EXPECT_EQ(told->hostVersion, QVExtendaHostPropertiesAPI::kHostVersion);
        EXPECT_EQ(told->hostProperties, QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI().hostProperties());
        EXPECT_EQ(told->hostProperties.at("HostVersion"), double(QVExtendaHostPropertiesAPI::kHostVersion));
        // The registry is a local of this test, so a pointer kept in the shared capabilities would
        // dangle once the test returns.
        EXPECT_EQ(told->apiManager, nullptr) << "the registry is not kept";
    }
    KWInfo_SetUnitTesting(was);
}

TEST_F(ServiceInstanceTest, TheInstanceStartsItsHelperAndDeclaresReadsAndWritesItsParametersThroughIt)
{
    // Nothing runs yet, so the kRunning seen further down can be credited to the instance.
    ASSERT_EQ(service->state(), ADNPlugInService::kIdle);
    QVExtendaSharedBase& instance = make();
    ASSERT_NE(instance.getPlugInObject(), nullptr) << "the plug-in is not missing";
    EXPECT_FALSE(instance.isExtendaPluginMissing(nullptr));
    EXPECT_EQ(service->state(), ADNPlugInService::kRunning) << "the instance started the service";
    EXPECT_TRUE(instance.isXPCBasedPlugin());
    EXPECT_TRUE(instance.restartPluginXPCIfNecessary());
    EXPECT_EQ(instance.getPluginVersionAtCreation(), 1);
    // The instance's principal is the service its objects run in.
    auto* principal = dynamic_cast<FxPrincipalAPIHandler*>(fxAPI<FxPrincipalAPI>(instance.getAPIManager()));
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(principal->delegate()->fxServiceProxy(), service);
    EXPECT_EQ(principal->servicePrincipal(), service) << "while it runs";
    EXPECT_TRUE(instance.isPKPlugIn());
    EXPECT_EQ(instance.getDisplayName().toUTF8(), "Test Service Filter");
    const QVChannelBase* customChannel = instance.getParameterHandler().channelWithID(kCustom);
    ASSERT_NE(customChannel, nullptr);
    EXPECT_FALSE(customChannel->getFlags() & kQVChannelFlagDoNotPublish) << "a service's custom values may be published";

    // The parameters the plug-in declared in its own process are channels here.
    std::vector<std::string> names;
    for (const QVChannelBase* child : folders.back()->getChildren())
        names.push_back(child->getName().toUTF8());
    // The vector comparison checks the order as well as the names: the channels must stand in the
    // folder in this sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"Amount", "Count", "Enabled", "Angle", "Tint", "Fill", "Centre", "Mode",
                                               "Image", "Custom", "Histogram", "Group", "Text", "Percent", "Path",
                                               "Gradient", "Font", "Reset"}));
    QVExtendaParameterHandler& handler = instance.getParameterHandler();
    EXPECT_EQ(text(handler), "hello");
    EXPECT_EQ(custom(handler), 7u);

    // A change the plug-in answers by reading and writing through the host.
    ASSERT_TRUE(handler.setFloatValue(0.8, kFloat, FxTime{0.0}));
    // setFloatValue changes the host's channel, and this call tells the plug-in about it. The
    // plug-in then reads 0.8 back through the host and writes 0.8 * 10 = 8 into the count, adds
    // "!" to the text and raises the custom value from 7 to 8.
    ASSERT_TRUE(instance.getPlugInObject()->parameterChanged(kFloat));
    std::int32_t count = 0;
    ASSERT_TRUE(handler.getIntValue(&count, kInt, FxTime{0.0}));
    EXPECT_EQ(count, 8);
    EXPECT_EQ(text(handler), "hello!");
    EXPECT_EQ(custom(handler), 8u);

    // Static properties, and a dynamic one asked at a time.
    EXPECT_TRUE(instance.isPixelIndependent(kCMTimeZero));
    EXPECT_EQ(instance.getPixelTransformSupport(kCMTimeZero), 2);
    EXPECT_TRUE(instance.doesSupportLargeRenderScale(kCMTimeZero));
    EXPECT_FALSE(instance.doesSupportStableAnimation(kCMTimeZero));
}

// Follows one press through both processes: the button's channel calls the plug-in's selector in
// the helper, which reads the font channel through the host and writes the text and the amount
// back.
TEST_F(ServiceInstanceTest, AButtonPressReachesThePlugInInItsProcessWhichReadsTheFontMenuThroughTheHost)
{
    QVExtendaSharedBase& instance = make();
    ASSERT_NE(instance.getPlugInObject(), nullptr);
    QVExtendaParameterHandler& handler = instance.getParameterHandler();
    // 18 and 19 are the plug-in's own ids for its font menu and its button. The casts also check
    // that the declarations became channels of the right classes.
    const auto* font = dynamic_cast<const QVChannelFontBase*>(handler.channelWithID(18));
    auto* button = dynamic_cast<QVChannelButton*>(handler.channelWithID(19));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(handler.pushButtonSelectorNameForParameterID(19), "resetAmount:");
    button->press();
    double amount = 0;
    ASSERT_TRUE(handler.getFloatValue(&amount, kFloat, FxTime{0.0}));
    // Exact comparison works here because 0.25 has an exact binary form and passes between the
    // processes as a double.
    EXPECT_EQ(amount, 0.25);
    // The plug-in puts the font name it read into the text parameter, so equality with the
    // channel's own name shows that the read through the host gave the right font.
    EXPECT_EQ(text(handler), font->getFontName().toUTF8());
}

TEST_F(ServiceInstanceTest, EachInstanceHasASessionOfItsOwnThatEndsWithIt)
{
    QVExtendaSharedBase& first = make();
    QVExtendaSharedBase& second = make();
    ASSERT_NE(first.getPlugInObject(), nullptr);
    ASSERT_NE(second.getPlugInObject(), nullptr);
    EXPECT_NE(first.getPluginSessionID(), second.getPluginSessionID());
    EXPECT_EQ(service->remoteSessionCount(), 2) << "one helper serves both";

    ASSERT_TRUE(first.getParameterHandler().setFloatValue(0.3, kFloat, FxTime{0.0}));
    ASSERT_TRUE(first.getPlugInObject()->parameterChanged(kFloat));
    std::int32_t count = 0;
    ASSERT_TRUE(second.getParameterHandler().getIntValue(&count, kInt, FxTime{0.0}));
    EXPECT_EQ(count, 3) << "the second instance's parameters are its own";
    ASSERT_TRUE(first.getParameterHandler().getIntValue(&count, kInt, FxTime{0.0}));
    EXPECT_EQ(count, 3);

    // A copy is a third session with the copied values.
    folders.push_back(std::make_unique<QVChannelFolder>(*folders.front(), nullptr));
    // Held in a local, not in instances, so it can be released on its own below, and an early
    // return destroys it before TearDown reaches the folders.
    auto copy = std::make_unique<QVExtendaSharedBase>(first, folders.back().get());
    ASSERT_NE(copy->getPlugInObject(), nullptr);
    EXPECT_EQ(service->remoteSessionCount(), 3);
    ASSERT_TRUE(copy->getParameterHandler().getIntValue(&count, kInt, FxTime{0.0}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(text(copy->getParameterHandler()), "hello!");
    EXPECT_EQ(custom(copy->getParameterHandler()), 8u);
    ASSERT_TRUE(copy->getParameterHandler().setFloatValue(0.5, kFloat, FxTime{0.0}));
    // 0.5 * 10 gives 5, and the copied "hello!" grows to "hello!!". The source still reading
    // "hello!" shows that the two do not share channels.
    ASSERT_TRUE(copy->getPlugInObject()->parameterChanged(kFloat));
    ASSERT_TRUE(copy->getParameterHandler().getIntValue(&count, kInt, FxTime{0.0}));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(text(copy->getParameterHandler()), "hello!!");
    EXPECT_EQ(text(first.getParameterHandler()), "hello!") << "the source keeps its own";

    copy.reset();
    // Leaves a null pointer in the vector, which the later clear() accepts, and makes the
    // reference first unusable. With the copy gone as well, the three sessions fall to one, that
    // of second.
    instances.front().reset();
    EXPECT_EQ(service->remoteSessionCount(), 1) << "released with their instances";
}

TEST_F(ServiceInstanceTest, AnInstanceWhoseProcessEndedIsRestartedInTheNextOne)
{
    QVExtendaSharedBase& before = make();
    ASSERT_NE(before.getPlugInObject(), nullptr);
    // Ends the helper under a living instance. Its channels are in this process and keep their
    // values; what is lost is the plug-in object on the other side.
    ADNPlugInService::stopAll();
    EXPECT_EQ(service->state(), ADNPlugInService::kIdle);
    // The old instance's next call starts a process and its session again.
    ASSERT_TRUE(before.getParameterHandler().setFloatValue(0.4, kFloat, FxTime{0.0}));
    EXPECT_TRUE(before.getPlugInObject()->parameterChanged(kFloat));
    std::int32_t count = 0;
    ASSERT_TRUE(before.getParameterHandler().getIntValue(&count, kInt, FxTime{0.0}));
    // 0.4 * 10: the restarted plug-in could read the new amount and write the count, so the link
    // works in both directions again.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(service->state(), ADNPlugInService::kRunning);

    QVExtendaSharedBase& after = make();
    ASSERT_NE(after.getPlugInObject(), nullptr);
    ASSERT_TRUE(after.getParameterHandler().setFloatValue(0.2, kFloat, FxTime{0.0}));
    EXPECT_TRUE(after.getPlugInObject()->parameterChanged(kFloat));
    // One session is the one begun again for before, the other belongs to after; the session that
    // died with the old process is not counted.
    EXPECT_EQ(service->remoteSessionCount(), 2);
    // A helper that ended once does not turn the instance off, unlike the three crashes in a row
    // of the misbehaving test.
    EXPECT_TRUE(before.isConnectionValid());
}

TEST_F(ServiceInstanceTest, RenderThreadsAskPropertiesWhileTheMainThreadTalksToThePlugIn)
{
    QVExtendaSharedBase& instance = make();
    ASSERT_NE(instance.getPlugInObject(), nullptr);
    // Both asking threads add to it, so it has to be atomic. Full success is 2 threads * 50
    // questions = 100.
    std::atomic<int> answered{0};
    // Dynamic properties go to the helper each time: the calls of the three
    // threads take turns on the one connection.
    auto asker = [&] {
        // The lambda captures by reference, so instance and answered must stay alive until both
        // threads are joined.
        for (int i = 0; i < 50; ++i)
            if (instance.doesSupportLargeRenderScale(kCMTimeZero))
                ++answered;
    };
    std::thread first(asker);
    std::thread second(asker);
    QVExtendaParameterHandler& handler = instance.getParameterHandler();
    // Each round sends one change, so the text gains twenty "!" in all. The last round writes 20 /
    // 20.0 = 1.0, which makes the final count 10.
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(handler.setFloatValue(i / 20.0, kFloat, FxTime{0.0}));
        ASSERT_TRUE(instance.getPlugInObject()->parameterChanged(kFloat));
    }
    // Joined before the count of answers is read, otherwise questions still under way would be
    // missed.
    first.join();
    second.join();
    EXPECT_EQ(answered.load(), 100);
    std::int32_t count = 0;
    ASSERT_TRUE(handler.getIntValue(&count, kInt, FxTime{0.0}));
    EXPECT_EQ(count, 10);
    EXPECT_EQ(text(handler), "hello" + std::string(20, '!'));
}

TEST_F(ServiceInstanceTest, AServiceThatCannotStartLeavesAMissingInstance)
{
    // Has to come before make(), because the instance starts the helper.
    ADNPlugInService::setHelperPath("/nonexistent/plexa-fxhost");
    QVExtendaSharedBase& instance = make();
    EXPECT_EQ(instance.getPlugInObject(), nullptr);
    KWString name;
    // Missing here means there is no plug-in object although the record exists, so the name can
    // still be filled in. It is the record's name, "TestServiceFilter", not the display name with
    // spaces seen in the first test.
    EXPECT_TRUE(instance.isExtendaPluginMissing(&name));
    EXPECT_EQ(name.toUTF8(), "TestServiceFilter") << "the record was found";
    EXPECT_EQ(service->state(), ADNPlugInService::kFailed);
    std::string reason;
    // Asking again after the failure still returns false and hands out the reason, which names the
    // path that was tried.
    EXPECT_FALSE(service->ensureRunning(&reason));
    EXPECT_NE(reason.find("cannot start /nonexistent/plexa-fxhost"), std::string::npos) << reason;
}

TEST_F(ServiceInstanceTest, AMisbehavingPlugInTurnsEveryInstanceOffAndTellsTheUserOnce)
{
    // The clock function holds its own share of this time point, so the value stays alive as long
    // as the clock is installed, even if an assertion ends the test early. The test moves it by
    // hand and never has to wait.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    ADNPlugInService::setClock([now] { return *now; });
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    // Hosted by the editing application: its effect hears of it too, and
    // without a window the user is told modally.
    auto host = std::make_shared<HostBridgeFake>();
    auto effect = std::make_shared<RBPlexaEffectFake>();
    host->setPlexaEffect(effect);
    host->setHosted(true);
    host->setEditingApp(true);
    // Put in place before the instances are made; the check on getPlexaEffect() below shows that
    // they find the effect through it.
    const HostBridge::Scope hosted(host);
    QVExtendaSharedBase& first = make(kCrashUUID);
    QVExtendaSharedBase& second = make(kCrashUUID);
    ASSERT_EQ(first.getPlexaEffect(), effect.get());
    ASSERT_NE(first.getPlugInObject(), nullptr);
    ASSERT_NE(second.getPlugInObject(), nullptr);
    EXPECT_TRUE(first.isConnectionValid());

    // 8 by 8 pixels of 4 bytes. The row length set below is therefore 8 * 4 = 32 bytes.
    std::vector<unsigned char> in(8 * 8 * 4, 200), out(8 * 8 * 4, 0);
    FxImageInfo shape;
    shape.width = shape.height = 8;
    FxBitmap input, output;
    input.setInfo(shape);
    output.setInfo(shape);
    input.data = in.data();
    output.data = out.data();
    input.rowBytes = output.rowBytes = 32;
    FxRenderInfo info;
    info.time.frame = 2; // the frame the plug-in crashes on
    for (int crash = 0; crash < 3; ++crash) {
        *now += std::chrono::seconds(1);
        // The helper dies during the call, so the render reports failure. The object is asked for
        // anew each round, and the helper has to run again for the next crash. The clock puts the
        // three crashes one second apart.
        EXPECT_FALSE(static_cast<FxFilter*>(first.getPlugInObject())->renderOutput(&output, &input, info));
    }
    EXPECT_FALSE(first.isConnectionValid());
    // second never rendered anything: it is turned off because it belongs to the same plug-in.
    EXPECT_FALSE(second.isConnectionValid());
    ASSERT_EQ(interaction.alerts().size(), 1u) << "one instance tells the user";
    std::vector<std::string> disabling;
    // A copy of the recorded calls, so that the neighbours of each entry can be looked at by
    // index.
    const std::vector<std::string> calls = effect->calls();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("disableMisbehavingPlugin ", 0) == 0) {
            disabling.push_back(calls[i]);
            // These two bounds are fatal checks because the next lines read the entries before and
            // after this one.
            ASSERT_GT(i, 0u);
            ASSERT_LT(i + 1, calls.size());
            EXPECT_EQ(calls[i - 1], "writeLock");
            EXPECT_EQ(calls[i + 1], "writeUnlock");
        }
    EXPECT_EQ(disabling, (std::vector<std::string>{"disableMisbehavingPlugin Test Service Crash",
                                                   "disableMisbehavingPlugin Test Service Crash"}))
        << "each instance, under the effect's write lock";
    EXPECT_EQ(interaction.alerts()[0].title, "A plug-in stopped working");
    EXPECT_EQ(interaction.alerts()[0].informativeText,
              "The plug-in \"Test Service Crash\" stopped responding too often and has been turned off. The export "
              "goes on without it.");
    EXPECT_TRUE(interaction.sheetWindows().empty()) << "no window: modal";
    // Both instances' channels are off.
    for (const auto& folder : {folders[0].get(), folders[1].get()}) {
        // An empty folder would let the loop below pass without checking a single channel.
        ASSERT_FALSE(folder->getChildren().empty());
        for (const QVChannelBase* channel : folder->getChildren())
            EXPECT_FALSE(channel->isEnabled()) << channel->getName().toUTF8();
    }
    // The installed interaction is a local of this test, so the global pointer has to be cleared
    // before it goes out of scope. The clock is global too and is put back next.
    rt::Interaction::install(nullptr);
    ADNPlugInService::setClock(nullptr);
}

// Who is told of a misbehaving plug-in, and with which texts: the
// application itself and the host editing application name the failure,
// another host (an export) says its work goes on; without a document
// window only the host editing application shows an alert (modally), the
// others write the texts to the system log.
TEST_F(ServiceInstanceTest, TheMisbehavingPlugInsTextsAndWhereTheyShowFollowTheHost)
{
    // One row per kind of host. title and text are keys handed to QVLocalizedString, not the words
    // shown to the user, so they have to be kept letter for letter.
    const struct {
        const char* what;
        bool hosted;
        bool editingApp;
        bool alert;
        const char* title;
        const char* text;
    } cases[] = {
        {"the host editing application without a window: modal", true, true, true, "Extenda Misbehaving Message Text",
         "Extenda Misbehaving Infomative Text Share"},
        {"another host without a window: the log", true, false, false, "Extenda Misbehaving Message Text Share",
         "Extenda Misbehaving Infomative Text Share"},
        {"the application itself without a window: the log", false, false, false, "Extenda Misbehaving Message Text",
         "Extenda Misbehaving Informative Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = std::make_shared<HostBridgeFake>();
        host->setHosted(c.hosted);
        host->setEditingApp(c.editingApp);
        const HostBridge::Scope scope(host);
        rt::ScriptedInteraction interaction;
        rt::Interaction::install(&interaction);
        rt::LogCapture log;
        QVExtendaSharedBase& instance = make(kServiceUUID);
        ASSERT_NE(instance.getPlugInObject(), nullptr);
        // Turns the instance off directly, without crashing a helper, since this test is about the
        // message and not about what leads to it.
        instance.setConnectionInvalid(true);
        instance.setConnectionInvalid(true); // once per instance
        std::string text = QVLocalizedString(c.text).toUTF8();
        // Builds the expected text by putting the display name in place of "%@". None of the keys
        // contains "%@", so if a lookup just returned its key, find() would give npos and
        // replace() would throw.
        text.replace(text.find("%@"), 2, "Test Service Filter");
        const std::string title = QVLocalizedString(c.title).toUTF8();
        if (c.alert) {
            ASSERT_EQ(interaction.alerts().size(), 1u);
            EXPECT_EQ(interaction.alerts()[0].title, title);
            EXPECT_EQ(interaction.alerts()[0].informativeText, text);
            EXPECT_TRUE(interaction.sheetWindows().empty());
        } else {
            EXPECT_TRUE(interaction.alerts().empty());
            const std::vector<std::string> logged = log.messages();
            // In the log, title and text form one message joined by a space. A count of exactly 1
            // also covers the second setConnectionInvalid(true) above.
            EXPECT_EQ(std::count(logged.begin(), logged.end(), title + " " + text), 1) << "told once, in the log";
        }
        rt::Interaction::install(nullptr);
        // The instances go while this row's host scope still stands, and the helper is stopped so
        // that the next row begins without a running process. The folders stay behind, which is
        // harmless to make() as it uses the newest one.
        instances.clear();
        ADNPlugInService::stopAll();
    }
}

// A custom parameter's view brackets its edits: each end of the bracket
// makes sure the plug-in's process runs before the edits reach it.
TEST_F(ServiceInstanceTest, ACustomParameterActionStartsThePlugInsProcessAtEachEnd)
{
    QVExtendaSharedBase& instance = make();
    ASSERT_NE(instance.getPlugInObject(), nullptr);
    auto* action = fxAPI<FxCustomParameterActionAPI>(instance.getAPIManager());
    ASSERT_NE(action, nullptr);
    QVExtendaParameterHandler& handler = instance.getParameterHandler();

    // Stopped on purpose after the plug-in object was made, so that a running service afterwards
    // can only come from startAction().
    ADNPlugInService::stopAll();
    ASSERT_EQ(service->state(), ADNPlugInService::kIdle);
    action->startAction();
    EXPECT_EQ(service->state(), ADNPlugInService::kRunning) << "started by the action's start";
    ASSERT_TRUE(handler.setFloatValue(0.25, kFloat, FxTime{0.0}));
    // The write falls inside the open bracket and one write action is counted; endAction() below
    // has to bring the count back to 0 even though the helper was stopped in between.
    EXPECT_EQ(handler.numWriteActions(), 1);

    ADNPlugInService::stopAll();
    ASSERT_EQ(service->state(), ADNPlugInService::kIdle);
    action->endAction();
    EXPECT_EQ(service->state(), ADNPlugInService::kRunning) << "started by the action's end";
    EXPECT_EQ(handler.numWriteActions(), 0) << "the action ended";
}

TEST_F(ServiceInstanceTest, AServicePlugInSaysWhichFramesOfAnImageParameterToSchedule)
{
    // The schedule plug-in reads one frame before and two after each time asked.
    QVExtendaSharedBase& instance = make("7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A08");
    ASSERT_NE(instance.getPlugInObject(), nullptr);
    ASSERT_TRUE(instance.isXPCBasedPlugin());
    // Frame numbers at 30 fps (no scene).
    const QVTokenRequestList times{{CMTimeMake(1, 30), {CMTimeMake(1, 30), CMTimeMake(2, 30)}},
                                   {CMTimeMake(5, 30), {}}};
    QVTokenRequestList out;
    // The 1 is the id of the image parameter. The result keeps one entry per render time, in the
    // order given.
    instance.getTimesToSchedule(times, 1, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(CMTimeCompare(out[0].first, CMTimeMake(1, 30)), 0);
    // Frame 1 gives 1 - 1 = 0 and 1 + 2 = 3, then frame 2 gives 2 - 1 = 1 and 2 + 2 = 4. The pairs
    // follow one another in the order asked and are not sorted.
    const double expected[] = {0.0, 3.0, 1.0, 4.0};
    ASSERT_EQ(out[0].second.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(CMTimeGetSeconds(out[0].second[i]), expected[i] / 30.0, 1e-9) << i;
    // CMTimeCompare looks at the time itself, so an equal time written with another timescale
    // would pass as well.
    EXPECT_EQ(CMTimeCompare(out[1].first, CMTimeMake(5, 30)), 0);
    EXPECT_TRUE(out[1].second.empty());
    // Another parameter needs nothing: the render times alone.
    out.clear();
    // Same times, other parameter id: both entries must remain, with the frames asked for frame 1
    // dropped. The list was emptied first, so the size of 2 comes from this call.
    instance.getTimesToSchedule(times, 2, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].second.empty());
    // A service plug-in that does not schedule lists the render times alone.
    out.clear();
    make(kServiceUUID).getTimesToSchedule(times, 1, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].second.empty());
}

} // namespace servicetest
