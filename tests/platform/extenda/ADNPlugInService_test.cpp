// The service of an out-of-process plug-in: one start shared by every
// instance, every wait bounded, a start that holds no lock others need, and
// plexa-fxhost loading the plug-in's bundle.

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <extenda/ADNPlugInService.h>
#include <extenda/ExtendaAPIRegistry.h>
#include <extenda/FxAPI.h>
#include <kernwell/KWInfo.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Has to be the UUID of a plug-in in the scanned test folder, otherwise the helper test stops at
// its first assertion.
constexpr const char* kServiceUUID = "6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B190";

// Builds the smallest record a service can be asked for. It names no bundle, so it suits the tests
// that replace the starter and never load anything.
ADNPlugIn record(const char* uuid, const char* className = "TestServiceFilter")
{
    ADNPlugIn plugIn;
    plugIn.uuid = uuid;
    plugIn.className = className;
    plugIn.service = true;
    return plugIn;
}

/// A start that blocks until released, then answers `succeeds`.
struct Gate {
    // Guards entered and released. Both flags only ever go from false to true, so a waiter that
    // comes late still sees what happened before it.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Set this before the starter is handed to the service: a test writes it without the mutex,
    // while the start reads it on its way out.
    bool succeeds = true;
    // Atomic because the start counts itself before it takes the mutex and the tests read the
    // count without taking it.
    std::atomic<int> starts{0};

    /// The start keeps the gate alive as long as it runs.
    static ADNPlugInService::Starter starter(const std::shared_ptr<Gate>& gate)
    {
        // Counting comes before entered is set, so once waitEntered has returned the count already
        // includes that start. The start then sleeps on the condition variable, which gives the
        // mutex up and lets release and waitEntered take it.
        return [gate](const ADNPlugIn&, std::string* reason) {
            ++gate->starts;
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            // The predicate is checked before sleeping, so a gate released ahead of the start lets
            // it run straight through. The failed-start test depends on this.
            gate->changed.wait(lock, [&] { return gate->released; });
            // A caller may ask without wanting a reason, so the pointer is tested before it is
            // written.
            if (!gate->succeeds && reason)
                *reason = "refused";
            return gate->succeeds;
        };
    }
    // Blocks the test until a start is inside the gate. There is no time limit here, so a start
    // that never runs would hang the test.
    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The starter, wait limit and helper path are set through static functions and outlive a single
// test. The fixture puts them back after each one, and the tests with made-up records use
// different UUIDs so that no service carries its state from one test into another.
class ServiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ADNPlugInService::setStarter(nullptr);
        ADNPlugInService::setWaitLimit(std::chrono::milliseconds(10000));
        ADNPlugInService::setHelperPath("");
        ADNPlugInService::stopAll();
    }
};

// The gate stays shut, so ensureRunning can only return through the 100 ms limit. The limit also
// appears in the expected reason, so the two have to change together.
TEST_F(ServiceTest, TheWaitIsBoundedAndAStartThatDoesNotEndFails)
{
    auto gate = std::make_shared<Gate>();
    ADNPlugInService::setStarter(Gate::starter(gate));
    ADNPlugInService::setWaitLimit(std::chrono::milliseconds(100));
    ADNPlugInService& service = ADNPlugInService::forPlugIn(record("00000000-0000-4000-8000-0000000000A1"));
    std::string reason;
    EXPECT_FALSE(service.ensureRunning(&reason));
    EXPECT_EQ(service.state(), ADNPlugInService::kFailed);
    EXPECT_EQ(reason, "the service did not start within 100 ms");
    // The start that ended late changes nothing any more.
    gate->release();
    // The start may not have reached the gate when the limit ran out. Waiting for it here makes
    // the count below dependable, and since entered is never cleared it does not matter that the
    // gate was released first.
    gate->waitEntered();
    EXPECT_EQ(gate->starts.load(), 1);
}

// The UUIDs ending in A2 and a2 must lead to the same object, compared by address. After that,
// three asks from three threads may cause only one start.
TEST_F(ServiceTest, InstancesShareOneStartAndARunningServiceIsNotStartedAgain)
{
    auto gate = std::make_shared<Gate>();
    ADNPlugInService::setStarter(Gate::starter(gate));
    ADNPlugInService& service = ADNPlugInService::forPlugIn(record("00000000-0000-4000-8000-0000000000A2"));
    EXPECT_EQ(&service, &ADNPlugInService::forPlugIn(record("00000000-0000-4000-8000-0000000000a2")))
        << "one service per UUID, in any case";
    bool first = false, second = false;
    // The first ask needs a thread of its own because it blocks until the gate opens. The results
    // are plain bools, which is fine as they are read only after the joins.
    std::thread a([&] { first = service.ensureRunning(); });
    gate->waitEntered();
    // The first start is under way (it waits for the gate): this one waits
    // for it instead of starting its own.
    std::thread b([&] { second = service.ensureRunning(); });
    // Whether b asks before or after this release, it meets either a start under way or a running
    // service, so the count stays at one in both orders.
    gate->release();
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(service.ensureRunning());
    EXPECT_EQ(gate->starts.load(), 1);
    EXPECT_EQ(service.state(), ADNPlugInService::kRunning);
}

TEST_F(ServiceTest, AFailedStartGivesItsReasonAndTheNextAskStartsAgain)
{
    auto gate = std::make_shared<Gate>();
    gate->succeeds = false;
    // Opened in advance, so that both starts below fail at once instead of blocking this thread.
    gate->release();
    ADNPlugInService::setStarter(Gate::starter(gate));
    ADNPlugInService& service = ADNPlugInService::forPlugIn(record("00000000-0000-4000-8000-0000000000A3"));
    std::string reason;
    EXPECT_FALSE(service.ensureRunning(&reason));
    EXPECT_EQ(reason, "refused");
    EXPECT_EQ(service.failure(), "refused");
    // A failure is not remembered as a final answer: this ask runs the starter a second time,
    // which is why the count ends at 2. It also passes no reason, which must be allowed.
    EXPECT_FALSE(service.ensureRunning());
    EXPECT_EQ(gate->starts.load(), 2);
}

TEST_F(ServiceTest, AStartUnderWayHoldsNoLockOthersNeed)
{
    // The start of A (spawn and hand-shake) blocks; meanwhile B starts, A
    // answers its queries and a new service is made.
    auto gate = std::make_shared<Gate>();
    const ADNPlugIn a = record("00000000-0000-4000-8000-0000000000A5");
    ADNPlugInService::Starter blocking = Gate::starter(gate);
    // Only the record with A's UUID goes through the gate, and any other start succeeds at once.
    // The lambda holds copies of the gate's starter and of the record, so it does not depend on
    // this test's locals.
    ADNPlugInService::setStarter([blocking, a](const ADNPlugIn& plugIn, std::string* reason) {
        return plugIn.uuid == a.uuid ? blocking(plugIn, reason) : true;
    });
    ADNPlugInService& first = ADNPlugInService::forPlugIn(a);
    bool started = false;
    std::thread starting([&] { started = first.ensureRunning(); });
    // Without this wait the checks below could run before A's start had begun, and they would
    // prove nothing about a start in progress.
    gate->waitEntered();
    ADNPlugInService& other = ADNPlugInService::forPlugIn(record("00000000-0000-4000-8000-0000000000A6"));
    EXPECT_TRUE(other.ensureRunning());
    // These queries come back while A's start is still blocked. If the start held the lock they
    // need, the test would hang here, because the gate is released only afterwards.
    EXPECT_EQ(first.state(), ADNPlugInService::kStarting);
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(first.sessionCount(), 0u);
    EXPECT_EQ(first.channel(), nullptr);
    gate->release();
    starting.join();
    EXPECT_TRUE(started);
}

// Uses real helper processes. Each failing case changes one thing in a record that has just
// worked, so the failure can be traced to that change: the class name, the bundle path, then the
// path of the helper itself.
TEST_F(ServiceTest, TheHelperProcessLoadsThePlugInsBundle)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    const auto plugIn = addonry.plugInWithUUID(kServiceUUID);
    // Has to be an assertion that ends the test, as the pointer is dereferenced right below.
    ASSERT_NE(plugIn, nullptr);
    ASSERT_TRUE(plugIn->service);
    std::string reason;
    EXPECT_TRUE(ADNPlugInService::startHelperProcess(*plugIn, &reason)) << reason;

    ADNPlugIn wrongClass = *plugIn;
    wrongClass.className = "NoSuchClass";
    EXPECT_FALSE(ADNPlugInService::startHelperProcess(wrongClass, &reason));
    EXPECT_EQ(reason, "the bundle exports no class \"NoSuchClass\"");

    ADNPlugIn noBundle = *plugIn;
    noBundle.bundlePath = "/nonexistent/Missing.qvb";
    EXPECT_FALSE(ADNPlugInService::startHelperProcess(noBundle, &reason));
    EXPECT_FALSE(reason.empty());

    ADNPlugInService::setHelperPath("/nonexistent/plexa-fxhost");
    EXPECT_FALSE(ADNPlugInService::startHelperProcess(*plugIn, &reason));
    EXPECT_NE(reason.find("cannot start /nonexistent/plexa-fxhost"), std::string::npos) << reason;

    // Through the service, with the default start.
    ADNPlugInService::setHelperPath("");
    ADNPlugInService& service = ADNPlugInService::forPlugIn(*plugIn);
    service.reset();
    EXPECT_TRUE(service.ensureRunning(&reason)) << reason;
    ADNPlugInService::stopAll();
    // The reference is still usable after stopAll: the service object stays and only its state
    // goes back.
    EXPECT_EQ(service.state(), ADNPlugInService::kIdle);
}

} // namespace

namespace {

/// Host properties holding one version, or none.
class VersionProperties final : public FxHostPropertiesAPI {
public:
    // Can be changed between queries. The registry is given this object's address, so the next
    // query sees the new value.
    std::optional<double> version;
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    bool numberProperty(const char* key, double* value) const override
    {
        // When the key or the version is missing, the caller's value is left untouched and false
        // is the only answer.
        if (!version || std::string(key) != "HostVersion")
            return false;
        *value = *version;
        return true;
    }
    unsigned numberListProperty(const char*, double*, unsigned) const override { return 0; }
};

} // namespace

TEST(FxHostCapabilitiesTest, TheHostIDAndVersionAPlugInProcessIsTold)
{
    struct Case {
        const char* bundle;
        bool testing;
        const char* hostID;
    };
    const Case cases[] = {
        {"com.quellix.editor", false, "com.quellix.editor"},
        {"com.quellix.editor", true, "com.quellix.editor"},
        {"", true, "org.plexa.Plexa"},
        {"", false, "Unknown Extenda Host"},
    };
    // The flag belongs to the whole process, so it is saved here and put back after the loop for
    // the tests that follow.
    const bool was = KWInfo_IsUnitTesting();
    for (const Case& c : cases) {
        KWInfo_SetUnitTesting(c.testing);
        EXPECT_EQ(FxHostCapabilities::hostIDForBundleIdentifier(c.bundle), c.hostID) << c.bundle << c.testing;
    }
    KWInfo_SetUnitTesting(was);

    // Declared before the registry, which keeps a pointer to it, so that it is destroyed after the
    // registry.
    VersionProperties properties;
    ExtendaAPIRegistry registry;
    registry.registerAPI<FxHostPropertiesAPI>(&properties);
    struct Version {
        const ADNAPIAccessing* registry;
        std::optional<double> property;
        // held is the version stored in the capabilities and answered is what hostVersionNumber
        // must return. A property counts only if it fits the unsigned 32-bit result: 87031808.0 is
        // taken, while -1.0 and 1e12 fall back to the held 7. In the last row the 5.0 cannot be
        // reached without a registry, so 9 is answered.
        std::uint32_t held, answered;
    };
    const Version versions[] = {
        {&registry, 87031808.0, 7, 87031808u}, // the registry's property
        {&registry, std::nullopt, 7, 7u},      // no property: the version held
        {&registry, -1.0, 7, 7u},              // not a version
        {&registry, 1e12, 7, 7u},
        {nullptr, 5.0, 9, 9u},                 // no registry
    };
    for (const Version& v : versions) {
        properties.version = v.property;
        FxHostCapabilities caps = FxHostCapabilities::initWithAPIManager(v.registry);
        // Set after creation, so the fallback is a number chosen by the row and not whatever
        // initWithAPIManager stored.
        caps.hostVersion = v.held;
        EXPECT_EQ(caps.apiManager, v.registry);
        EXPECT_EQ(caps.hostVersionNumber(), v.answered);
    }
}

