// The pen input manager on a fake pen service: Linux's default (writing
// off: nothing is set up), the set-up for each trigger, taking it down when
// gestures are off, the Control trigger with phrases, point and gesture
// events, enable/disable and the preference notification, and which views
// take mouse events as ink.

#include <Talvex/UI/QVInkManager.h>

#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Drives the pen input manager against a fake service that answers from plain fields and records
// what the manager tells it, so a test can set the conditions and then read the outcome. Handler,
// gesture network and phrase calls land in one ordered list of strings, while the mode setters
// keep just the last value. The set-up tests write preferences first, run the set-up directly or
// by posting a notification, and compare the fake's record with the manager's own state. The
// inking flag is static and the preferences belong to the process, so the fixture resets both
// before and after a test.
struct FakeInkService : InkService {
    // The user's system-wide setting as the manager sees it. The default lets ink through; a test
    // that sets it to kQVInkWritingNowhere shows what the manager does when writing is switched
    // off.
    std::uint32_t writingMode = QVInkCode("anyw");
    bool phrase = false;
    bool netAccepted = true;
    std::vector<std::string> calls;
    std::uint32_t appMode = 0;
    // Starts outside the values the tests expect (6 or 3 for recognition, 1 or 2 for drawing), so
    // a setter that was never called shows up as a mismatch.
    int recognition = -1, drawing = -1;
    // {0, 0} is a real setting, expected once gestures are off, so the unset state has to be
    // something else.
    std::pair<int, int> onDemand{-1, -1};

    std::uint32_t userWritingMode() const override { return writingMode; }
    void setApplicationWritingMode(std::uint32_t mode) override { appMode = mode; }
    void setRecognitionMode(int mode) override { recognition = mode; }
    void setDrawingMode(int mode) override { drawing = mode; }
    void setInkOnDemandMode(int a, int b) override { onDemand = {a, b}; }
    bool setApplicationGestureNet(const std::string& path) override
    {
        calls.push_back("net " + path);
        return netAccepted;
    }
    bool isPhraseInProgress() const override { return phrase; }
    void terminateCurrentPhrase(bool) override { calls.push_back("terminate"); }
    // push_back returns nothing; the comma operator records the call first and then yields true as
    // the function's result.
    bool installPointHandler() override { return calls.push_back("install point"), true; }
    bool removePointHandler() override { return calls.push_back("remove point"), true; }
    bool installGestureHandler() override { return calls.push_back("install gesture"), true; }
    bool removeGestureHandler() override { return calls.push_back("remove gesture"), true; }
};

struct Receiver : QVInkGestureReceiver {
    std::vector<QVInkGesture> gestures;
    // Stores a copy of the gesture, so a test can read it after the call without depending on how
    // long the pointed-to value lives.
    void processInkGestureEvent(const QVInkGesture* g) override { gestures.push_back(*g); }
};

class InkManagerTest : public ::testing::Test {
protected:
    InkManagerTest()
    {
        // The keys are removed, not set to false or 0, because a trigger that was never set is a
        // case of its own: it falls back to the registered value 2.
        for (const char* key : kKeys)
            defaults.removeObject(key);
        QVInkManager::setInking(false);
    }
    ~InkManagerTest() override
    {
        for (const char* key : kKeys)
            defaults.removeObject(key);
        QVInkManager::setInking(false);
    }
    // Uses whatever `service` holds at the time of the call, so a test that wants a fresh fake
    // must replace it first. The set-up has not run when this returns.
    std::unique_ptr<QVInkManager> make()
    {
        auto manager = std::make_unique<QVInkManager>(service);
        manager->setGestureNetPath([] { return std::string("/bundle/AppGestNet"); });
        return manager;
    }

    static constexpr const char* kKeys[] = {QVInkManager::kInkTriggerKey, QVInkManager::kInkEnableAppGesturesKey,
                                            QVInkManager::kInkEnableInkInAirKey};
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    std::shared_ptr<FakeInkService> service = std::make_shared<FakeInkService>();
};

} // namespace

TEST_F(InkManagerTest, OnLinuxTheWritingModeIsOffAndNothingIsSetUp)
{
    // The preference is on, so a later false from appGesturesEnabled() must come from the writing
    // mode and not from the preference.
    defaults.setBool(QVInkManager::kInkEnableAppGesturesKey, true);
    QVInkManager manager(InkService::platformDefault());
    manager.kickStart();
    manager.setupInk();
    EXPECT_FALSE(manager.inkEnabled());
    EXPECT_FALSE(manager.appGesturesEnabled()) << "step 1 stops before the preference is read";
    EXPECT_FALSE(manager.pointHandlerInstalled());
    EXPECT_FALSE(manager.gestureHandlerInstalled());
    EXPECT_EQ(manager.inputMethod(), 0);
    // The manager's own switch is separate from whether ink works on this system, so it stays on
    // although nothing was set up.
    EXPECT_TRUE(manager.isEnabled());
    // The fixture removed this key, so the 2 read here comes from the registered defaults, which
    // are in place even though the set-up stopped early.
    EXPECT_EQ(defaults.integerForKey(QVInkManager::kInkTriggerKey), 2) << "the registered trigger";
}

TEST_F(InkManagerTest, SetUpFollowsTheTriggerAndInkInAir)
{
    struct Case {
        const char* what;
        // Empty means that the key is removed before the set-up, which tests the registered
        // default; writing 2 would not.
        std::optional<int> trigger;
        bool inAir;
        // In the rows with another trigger than Control, the first number follows ink in air (2 in
        // air, 1 on the ground) and the second the trigger (2 for trigger 0, 4 for 1 and 5). So
        // trigger 5 on the ground gives {1, 4}. The Control trigger gives {0, 1} although ink in
        // air is on.
        std::pair<int, int> onDemand;
        std::uint32_t appMode;
    };
    const Case cases[] = {
        {"trigger never set: Control", std::nullopt, true, {0, 1}, kQVInkWriteNowhereInApp},
        {"trigger 0, ink in air", 0, true, {2, 2}, kQVInkWriteAnywhereInApp},
        {"trigger 0 on the ground", 0, false, {1, 2}, kQVInkWriteAnywhereInApp},
        {"trigger 1, ink in air", 1, true, {2, 4}, kQVInkWriteAnywhereInApp},
        {"trigger 5 on the ground", 5, false, {1, 4}, kQVInkWriteAnywhereInApp},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case, so calls and modes left by the case before cannot make this
        // one pass.
        service = std::make_shared<FakeInkService>();
        defaults.setBool(QVInkManager::kInkEnableAppGesturesKey, true);
        defaults.setBool(QVInkManager::kInkEnableInkInAirKey, c.inAir);
        if (c.trigger)
            defaults.setInteger(QVInkManager::kInkTriggerKey, *c.trigger);
        else
            defaults.removeObject(QVInkManager::kInkTriggerKey);
        auto manager = make();
        manager->kickStart();
        EXPECT_TRUE(manager->inkEnabled()) << c.what;
        EXPECT_EQ(manager->inputMethod(), 1) << c.what;
        EXPECT_EQ(manager->trigger(), c.trigger.value_or(2)) << c.what;
        EXPECT_EQ(service->onDemand, c.onDemand) << c.what;
        EXPECT_EQ(service->appMode, c.appMode) << c.what;
        EXPECT_EQ(service->recognition, 6) << c.what;
        EXPECT_EQ(service->drawing, 1) << c.what;
        EXPECT_TRUE(manager->gestureNetLoaded()) << c.what;
        // The whole list is compared, so the order counts: the gesture network goes over before
        // the gesture handler is installed, and the point handler comes last.
        EXPECT_EQ(service->calls, (std::vector<std::string>{"net /bundle/AppGestNet", "install gesture", "install point"}))
            << c.what;
        // Set up again: nothing handed over or installed twice.
        manager->setupInk();
        // The mode setters leave nothing in this list, so they may run again unnoticed; the count
        // covers the network and the handlers.
        EXPECT_EQ(service->calls.size(), 3u) << c.what;
    }
}

TEST_F(InkManagerTest, GesturesOffOrDisabledTakesTheHandlersDown)
{
    defaults.setBool(QVInkManager::kInkEnableAppGesturesKey, true);
    auto manager = make();
    manager->setupInk();
    ASSERT_TRUE(manager->pointHandlerInstalled());

    defaults.setBool(QVInkManager::kInkEnableAppGesturesKey, false);
    // setupInk() is not called here, so the handlers can come down only if the manager listens for
    // this notification.
    rt::NotificationCenter::defaultCenter().post(QVInkManager::kInkPreferencesChangedNotification);
    EXPECT_FALSE(manager->pointHandlerInstalled());
    EXPECT_FALSE(manager->gestureHandlerInstalled());
    // The modes are put back as well: the application follows the user's setting again,
    // recognition goes from 6 to 3 and drawing from 1 to 2.
    EXPECT_EQ(service->appMode, kQVInkFollowUser);
    EXPECT_EQ(service->recognition, 3);
    EXPECT_EQ(service->onDemand, std::make_pair(0, 0));
    EXPECT_EQ(service->drawing, 2);
    EXPECT_EQ(service->calls.back(), "remove gesture");

    defaults.setBool(QVInkManager::kInkEnableAppGesturesKey, true);
    rt::NotificationCenter::defaultCenter().post(QVInkManager::kInkStateChangedNotification);
    EXPECT_TRUE(manager->pointHandlerInstalled()) << "the system's ink state runs the set-up too";
    const std::size_t calls = service->calls.size();
    manager->enable();
    EXPECT_EQ(service->calls.size(), calls) << "enable without a change does nothing";
    // The preference is still on, so it is the manager's own switch that takes the handlers down;
    // enable() then installs them again without any notification.
    manager->disable();
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_FALSE(manager->pointHandlerInstalled());
    manager->enable();
    EXPECT_TRUE(manager->pointHandlerInstalled());

    // No gesture network in the bundle: nothing handed over.
    QVInkManager bare(std::make_shared<FakeInkService>());
    // An empty path stands for a missing network. The fake would accept whatever it is given, so
    // the refusal has to come from the manager itself.
    bare.setGestureNetPath([] { return std::string(); });
    EXPECT_FALSE(bare.loadGestureNet());
    EXPECT_FALSE(bare.gestureNetLoaded());
}

TEST_F(InkManagerTest, TheControlKeySwitchesFreeWritingAndAPhraseKeepsIt)
{
    defaults.setBool(QVInkManager::kInkEnableAppGesturesKey, true);
    auto manager = make();
    manager->setupInk();
    // No trigger was set, so the registered one applies. The steps below depend on it, since the
    // other triggers allow writing without a key.
    ASSERT_EQ(manager->trigger(), 2);
    struct Step {
        const char* what;
        bool control;
        bool phrase;
        bool inking;
        std::uint32_t appMode;
    };
    // The steps run in this order on one manager, and each starts from the state the last one
    // left. The third row expects ink without Control just because the second row switched it on
    // and the phrase is not finished.
    const Step steps[] = {
        {"no Control: nothing", false, false, false, kQVInkWriteNowhereInApp},
        {"Control held: ink", true, false, true, kQVInkWriteAnywhereInApp},
        {"released during a phrase: still ink", false, true, true, kQVInkWriteAnywhereInApp},
        {"after the phrase: off", false, false, false, kQVInkWriteNowhereInApp},
        {"held again", true, true, true, kQVInkWriteAnywhereInApp},
    };
    for (const Step& s : steps) {
        service->phrase = s.phrase;
        // The 0x100 bit is present with and without Control, so the manager has to test the
        // Control bit and cannot compare the whole value or check it for zero.
        manager->reconnoiterEvent(s.control ? kQVInkControlKeyMask | 0x100 : 0x100);
        EXPECT_EQ(QVInkManager::isInking(), s.inking) << s.what;
        EXPECT_EQ(service->appMode, s.appMode) << s.what;
    }

    // The system's writing mode off: the handlers stay, Control does nothing.
    QVInkManager::setInking(false);
    service->writingMode = kQVInkWritingNowhere;
    // Here the writing mode is switched off after the handlers went in, and running the set-up
    // again leaves them installed. In the first test it was off from the start, so none were
    // installed.
    manager->setupInk();
    EXPECT_TRUE(manager->pointHandlerInstalled());
    // Clears the recorded mode, so the 0 expected below shows that the Control event set no mode
    // at all.
    service->appMode = 0;
    manager->reconnoiterEvent(kQVInkControlKeyMask);
    EXPECT_FALSE(QVInkManager::isInking());
    EXPECT_EQ(service->appMode, 0u);
}

TEST_F(InkManagerTest, PointAndGestureEvents)
{
    auto manager = make();
    struct Point {
        std::optional<std::int16_t> pressure;
        bool phrase;
        bool terminates;
    };
    // The phrase ends just when the pressure is present and 0 during a phrase. Pressure 12 keeps
    // it going, without a phrase there is nothing to end, and a missing pressure is not taken for
    // 0.
    const Point points[] = {{0, true, true}, {0, false, false}, {12, true, false}, {std::nullopt, true, false}};
    for (const Point& p : points) {
        service->calls.clear();
        service->phrase = p.phrase;
        // A point event is reported as not handled even when it ended the phrase, so it goes on to
        // whoever else wants it.
        EXPECT_EQ(manager->handleInkPointEvent(p.pressure), kQVInkEventNotHandled);
        EXPECT_EQ(!service->calls.empty(), p.terminates);
    }

    Receiver receiver;
    QVInkGestureReceiver* current = nullptr;
    // The lambda captures `current` by reference, so the receiver is looked up when an event
    // arrives. That lets the test start without a document and supply one later.
    manager->setGestureReceiver([&] { return current; });
    QVInkGestureEvent event;
    event.kind = QVInkCode("undo");
    QVInkGesture bounds;
    bounds.x = 10, bounds.y = 20, bounds.width = 30, bounds.height = 40;
    event.bounds = bounds;
    event.modifiers = 0x100;
    EXPECT_EQ(manager->handleInkGestureEvent(event), kQVInkEventNotHandled) << "no document";
    current = &receiver;
    EXPECT_EQ(manager->handleInkGestureEvent(event), 0);
    ASSERT_EQ(receiver.gestures.size(), 1u);
    // A reference into the vector: the next handled event appends to it and may move its elements,
    // so `g` must not be used after that.
    const QVInkGesture& g = receiver.gestures[0];
    EXPECT_EQ(std::tie(g.kind, g.modifiers), std::make_tuple(QVInkCode("undo"), 0x100u));
    EXPECT_EQ(std::tie(g.x, g.y, g.width, g.height), std::make_tuple(10.0, 20.0, 30.0, 40.0));
    // A missing hot spot leaves 0, 0 and the gesture is still delivered, unlike a missing kind,
    // bounds or modifiers.
    EXPECT_EQ(std::tie(g.hotSpotX, g.hotSpotY), std::make_tuple(0.0, 0.0)) << "no hot spot";
    event.hotSpot = std::make_pair(3.5, 4.5);
    EXPECT_EQ(manager->handleInkGestureEvent(event), 0);
    EXPECT_EQ(receiver.gestures.back().hotSpotX, 3.5);
    // Each pass takes the complete event, which was handled above, and removes one field, so the
    // refusal can be blamed on that field alone.
    for (int missing = 0; missing < 3; ++missing) {
        QVInkGestureEvent partial = event;
        if (missing == 0)
            partial.kind.reset();
        else if (missing == 1)
            partial.bounds.reset();
        else
            partial.modifiers.reset();
        EXPECT_EQ(manager->handleInkGestureEvent(partial), kQVInkEventNotHandled) << missing;
    }
    // Two complete events were delivered; the three partial ones never reached the receiver.
    EXPECT_EQ(receiver.gestures.size(), 2u);
}

TEST_F(InkManagerTest, WhichViewsTakeMouseEventsAsInk)
{
    struct Case {
        QVInkViewKind kind;
        bool firstResponder, editable;
        bool notInking, inking;
    };
    // With inking on, all rows are true. With it off, a table view counts just while it is not
    // first responder, an image view just while it is not editable, and the control and split view
    // not at all.
    const Case cases[] = {
        {QVInkViewKind::tableView, false, false, true, true}, {QVInkViewKind::tableView, true, false, false, true},
        {QVInkViewKind::control, false, false, false, true},  {QVInkViewKind::imageView, false, false, true, true},
        {QVInkViewKind::imageView, false, true, false, true}, {QVInkViewKind::splitView, false, false, false, true},
    };
    for (const Case& c : cases) {
        QVInkManager::setInking(false);
        EXPECT_EQ(QVShouldBeTreatedAsInkEvent(c.kind, c.firstResponder, c.editable), c.notInking)
            << static_cast<int>(c.kind);
        QVInkManager::setInking(true);
        EXPECT_EQ(QVShouldBeTreatedAsInkEvent(c.kind, c.firstResponder, c.editable), c.inking)
            << static_cast<int>(c.kind);
    }
}
