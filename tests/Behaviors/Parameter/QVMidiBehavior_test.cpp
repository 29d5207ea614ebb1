// MIDI on position X through the MIDI layer's test driver: learning a note
// and a controller, other notes ignored, Note Off, all 16 channels, two
// messages in one packet, an overlong packet length, a source appearing
// later, behaviours that hear nothing (outside a scene, without interface),
// Scale and the extent, and deletion while messages arrive.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/BHMidiInput.h>
#include <Behaviors/Parameter/QVMidiMainThreadObject.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannelEnum.h>
#include <runtime/ManualLoop.h>
#include <sonavel/SVMidiTestDriver.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace bhparamtest {
namespace {

// Each test runs with a private main loop and a private MIDI driver, so no real device is needed.
// Packets go in through the driver's control, and a behaviour's channels change only once the test
// runs the loop. The shared input outlives the tests, which is why it is closed at both ends.
class MidiBehaviorTest : public ParameterFixture {
protected:
    MidiBehaviorTest()
    {
        rt::MainLoop::install(&_loop);
        // The shared input may still be open from earlier use, so it is closed before the driver
        // under it is replaced.
        BHMidiInput::shared().close();
        auto driver = std::make_unique<SVMidiTestDriver>();
        // The control has to be taken before the driver is moved away. It is held by shared
        // pointer, so the test can go on injecting after it gives up the driver.
        _midi = driver->control();
        SVMidiInstallDriver(std::move(driver));
        _keyboard = _midi->addSource();
    }
    ~MidiBehaviorTest() override
    {
        // Undone in reverse: the input closes while its driver is still installed, and the loop is
        // uninstalled before the member it points to is destroyed.
        BHMidiInput::shared().close();
        SVMidiInstallDriver(nullptr);
        rt::MainLoop::install(nullptr);
    }

    QVMidiBehavior* midi(double start = 0, double frames = 60)
    {
        return attach<QVMidiBehavior>(QVMidiBehavior_Factory::_instance, start, frames);
    }
    /// Plays `bytes` as one packet and lets the main thread take it.
    void play(std::initializer_list<std::uint8_t> bytes, MIDIEndpointRef source = 0)
    {
        // A source of 0 stands for the keyboard added by the constructor.
        _midi->inject(source ? source : _keyboard, bytes);
        _loop.runUntilIdle();
    }

    rt::ManualLoop _loop;
    std::shared_ptr<SVMidiTestDriver::Control> _midi;
    MIDIEndpointRef _keyboard = 0;
};

TEST_F(MidiBehaviorTest, LearnsANoteAndFollowsOnlyIt)
{
    positionX()->setValue(kCMTimeZero, 3.0);
    QVMidiBehavior* b = midi();
    EXPECT_TRUE(BHMidiInput::shared().isListening(b));
    EXPECT_EQ(b->getNoteTypeChannel()->getValueAsInt(kCMTimeZero), QVMidiBehavior::kLearn);
    b->getScaleChannel()->setValue(kCMTimeZero, 10);
    play({0x90, 60, 100});
    EXPECT_EQ(b->getNoteChannel()->getValueAsDouble(kCMTimeZero), 60.0);
    EXPECT_EQ(b->getNoteTypeChannel()->getValueAsInt(kCMTimeZero), 0);
    // Value is the data byte over 127, so 100 gives about 0.787. Scale multiplies it and the
    // result is added to the parameter: 3 + 10 × 0.787 = 10.87.
    EXPECT_NEAR(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 100 / 127.0, 1e-12);
    EXPECT_NEAR(x(10), 3 + 10 * 100 / 127.0, 1e-12);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        double value;
    };
    // The cases share one behaviour and run in order. Where a message is ignored, the expected
    // value is the one left by the case before: the missing value byte still shows 30/127 from the
    // running status case. The status byte's low half is the channel, which plays no part in the
    // match.
    const Case cases[] = {
        {"another note", {0x90, 61, 50}, 100 / 127.0},
        {"a controller of the same number", {0xB0, 60, 50}, 100 / 127.0},
        {"key pressure", {0xA0, 60, 50}, 100 / 127.0},
        {"note off", {0x80, 60, 64}, 0},
        {"channel 16", {0x9F, 60, 127}, 1},
        {"channel 2", {0x91, 60, 0}, 0},
        {"channel 9", {0x98, 60, 64}, 64 / 127.0},
        {"two messages in one packet: the last wins", {0x90, 60, 100, 0x90, 60, 20}, 20 / 127.0},
        {"running status is not followed", {0x90, 60, 30, 60, 90}, 30 / 127.0},
        {"a value byte missing", {0x90, 60}, 30 / 127.0},
        {"note off needs no value", {0x80, 60}, 0},
    };
    for (const Case& c : cases) {
        // The list is built by hand because play() takes only an initializer list. All bytes of a
        // case go into one packet.
        MIDIPacketList list;
        list.add(0, c.bytes);
        _midi->inject(_keyboard, list);
        _loop.runUntilIdle();
        EXPECT_NEAR(b->getValueChannel()->getValueAsDouble(kCMTimeZero), c.value, 1e-12) << c.what;
        // Ignored messages must not leave the flag set either.
        EXPECT_FALSE(b->getCachedState().midiPending) << c.what;
    }
    // Scale −1 inverts, 0 leaves the parameter, and outside the extent the
    // parameter is its own whatever Value holds.
    play({0x90, 60, 127});
    // Value is now 1, so the parameter becomes 3 − 1 = 2.
    b->getScaleChannel()->setValue(kCMTimeZero, -1);
    EXPECT_NEAR(x(10), 2, 1e-12);
    b->getScaleChannel()->setValue(kCMTimeZero, 0);
    EXPECT_EQ(x(10), 3.0);
    b->getScaleChannel()->setValue(kCMTimeZero, 5);
    // Frame 60 is the first one outside an extent of 60 frames from 0. Inside, this scale would
    // give 8.
    EXPECT_EQ(x(60), 3.0);
}

TEST_F(MidiBehaviorTest, LearnsAControllerAndIgnoresItsNote)
{
    QVMidiBehavior* b = midi();
    // Controller 7 on channel 4, which is learnt as kind 1; notes are kind 0.
    play({0xB3, 7, 127});
    EXPECT_EQ(b->getNoteTypeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(b->getNoteChannel()->getValueAsDouble(kCMTimeZero), 7.0);
    EXPECT_EQ(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 1.0);
    // The number matches but the kind does not, so Value stays at 1.
    play({0x90, 7, 10});
    EXPECT_EQ(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 1.0);
    play({0xB0, 7, 0});
    EXPECT_EQ(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    // Learning again once the user chose learn.
    b->getNoteTypeChannel()->setValue(kCMTimeZero, QVMidiBehavior::kLearn);
    x(5); // a solve re-arms learning
    // Note 62 matches neither the learnt number nor the learnt kind, so only a new learning pass
    // can accept it.
    play({0x90, 62, 127});
    EXPECT_EQ(b->getNoteChannel()->getValueAsDouble(kCMTimeZero), 62.0);
    EXPECT_EQ(b->getNoteTypeChannel()->getValueAsInt(kCMTimeZero), 0);
}

TEST_F(MidiBehaviorTest, RecordsAtTheScenesCurrentTime)
{
    QVMidiBehavior* b = midi();
    // With a key at frame 0 the curve can show the difference between a value recorded at frame 20
    // and one written over the whole curve.
    b->getValueChannel()->getCurve()->setKeyframe(frame(0), 0.0);
    // The time must be set before play(), since the message is taken during the loop run inside
    // it.
    scene().setCurrentTime(frame(20));
    play({0x90, 60, 127});
    EXPECT_EQ(b->getValueChannel()->getValueAsDouble(frame(20)), 1.0);
    EXPECT_EQ(b->getValueChannel()->getValueAsDouble(frame(0)), 0.0);
}

TEST_F(MidiBehaviorTest, AnOverlongPacketEndsTheWalk)
{
    QVMidiBehavior* b = midi();
    MIDIPacketList list;
    const std::uint8_t first[] = {0x90, 60, 64};
    const std::uint8_t second[] = {0x90, 60, 127};
    list.add(0, first);
    list.add(0, second);
    std::vector<std::uint8_t> bytes(list.bytes(), list.bytes() + list.size());
    const std::uint16_t tooLong = 4000;
    // The second packet's length field is overwritten. It lies after the 4-byte packet count, the
    // first packet's 10-byte header and 3 data bytes, and the second packet's 8-byte time stamp,
    // at offset 25. A length of 4000 runs far past the list's end, so the second message's 127
    // must not arrive while the first one's 64 still does.
    std::memcpy(&bytes[4 + 10 + 3 + 8], &tooLong, 2);
    _midi->inject(_keyboard, MIDIPacketList::fromBytes(bytes));
    _loop.runUntilIdle();
    EXPECT_NEAR(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 64 / 127.0, 1e-12);
}

// Calls the read procedure directly, without the driver, to see the state between its two stages:
// the call updates the cached state at once, and the loop later carries the value to the channel.
TEST_F(MidiBehaviorTest, TheReadProcedureHandsTheListToTheBehaviourItNamesAndKeepsItPending)
{
    QVMidiBehavior* b = midi();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        double number;
        int kind;
        double value;
        bool pending;
    };
    // Learning takes the first message; then only the learnt note counts.
    const Case cases[] = {
        {"learns note 60", {0x90, 60, 100}, 60, 0, 100 / 127.0, true},
        {"another note: unchanged", {0x90, 61, 10}, 60, 0, 100 / 127.0, false},
        {"a controller 60: unchanged", {0xB0, 60, 10}, 60, 0, 100 / 127.0, false},
        {"note off", {0x85, 60, 99}, 60, 0, 0, true},
    };
    for (const Case& c : cases) {
        MIDIPacketList list;
        list.add(0, c.bytes);
        QVMidiBehavior::midiReadProcStub(&list, b, nullptr);
        QVMidiBehavior::midiReadProcStub(&list, nullptr, nullptr); // names no behaviour: nothing
        // A copy taken before the loop runs, while an accepted message is still pending. An
        // ignored one never sets the flag.
        const QVMidiBehavior::CachedState state = b->getCachedState();
        EXPECT_EQ(state.midiNumber, c.number) << c.what;
        EXPECT_EQ(state.midiKind, c.kind) << c.what;
        EXPECT_NEAR(state.midiValue, c.value, 1e-12) << c.what;
        EXPECT_EQ(state.midiPending, c.pending) << c.what;
        // Running the loop clears the flag and brings Value in line with the cached value.
        _loop.runUntilIdle();
        EXPECT_FALSE(b->getCachedState().midiPending) << c.what;
        EXPECT_NEAR(b->getValueChannel()->getValueAsDouble(kCMTimeZero), c.value, 1e-12) << c.what;
    }
}

TEST_F(MidiBehaviorTest, ASourceAppearingLaterIsHeard)
{
    QVMidiBehavior* b = midi();
    const MIDIEndpointRef later = _midi->addSource();
    // Nothing runs the loop between adding the source and its first packet, and the behaviour is
    // not attached again.
    play({0x90, 40, 127}, later);
    EXPECT_EQ(b->getNoteChannel()->getValueAsDouble(kCMTimeZero), 40.0);
    EXPECT_EQ(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 1.0);
}

TEST_F(MidiBehaviorTest, BehavioursOutsideAScenesOrWithoutInterfaceHearNothing)
{
    // Made but never added: no input at all.
    std::unique_ptr<QVBehavior> loose(QVMidiBehavior_Factory::_instance->createBehavior(KWString("Loose"), 0));
    auto* outside = dynamic_cast<QVMidiBehavior*>(loose.get());
    EXPECT_FALSE(BHMidiInput::shared().isListening(outside));
    play({0x90, 60, 100});
    EXPECT_FALSE(outside->getCachedState().midiPending);
    EXPECT_EQ(outside->getNoteTypeChannel()->getValueAsInt(kCMTimeZero), QVMidiBehavior::kLearn);
    // A copy (the undo history keeps them) listens to nothing either.
    QVMidiBehavior* inScene = midi();
    std::unique_ptr<QVBehavior> copy(QVMidiBehavior_Factory::_instance->createBehaviorCopy(inScene, 2));
    EXPECT_FALSE(BHMidiInput::shared().isListening(dynamic_cast<QVMidiBehavior*>(copy.get())));
    // Removed from its node: deaf again.
    layer()->removeBehavior(inScene);
    // Removal alone must end the listening. The node no longer owns the behaviour, so the test
    // deletes it.
    EXPECT_FALSE(BHMidiInput::shared().isListening(inScene));
    delete inScene;
    // Without interface (plexa): the stored Value plays back.
    _app.noUI = true;
    // Attached while the flag is set, so it never starts to listen. Its stored 0.5 times Scale 10
    // gives the 5 expected below.
    QVMidiBehavior* headless = midi();
    headless->getValueChannel()->setValue(kCMTimeZero, 0.5);
    headless->getScaleChannel()->setValue(kCMTimeZero, 10);
    play({0x90, 60, 127});
    EXPECT_FALSE(BHMidiInput::shared().isListening(headless));
    EXPECT_EQ(headless->getValueChannel()->getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_EQ(x(3), 5.0);
    _app.noUI = false;
}

TEST_F(MidiBehaviorTest, DeletionWhileMessagesArriveIsSafe)
{
    // Repeated because the two threads interleave differently each round.
    for (int round = 0; round < 20; ++round) {
        QVMidiBehavior* b = midi();
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread player([&] {
            while (!stop.load()) {
                // The player keeps sending the same note with values cycling through 0 to 127.
                _midi->inject(_keyboard, {0x90, 60, std::uint8_t(sent.fetch_add(1) % 128)});
            }
        });
        // Let some messages reach the main thread, then delete mid-stream.
        while (sent.load() < 50)
            std::this_thread::yield();
        // One pass only: while the player keeps sending, running until idle might not come to an
        // end.
        _loop.runOnePass();
        layer()->removeBehavior(b);
        delete b;
        // Waits for further messages, so that some are sent after the deletion.
        while (sent.load() < 100)
            std::this_thread::yield();
        // The thread uses this round's locals by reference, so it must be joined before they go
        // out of scope.
        stop.store(true);
        player.join();
        // Callbacks queued for the deleted behaviour find no owner.
        _loop.runUntilIdle();
        // With the behaviour gone, nothing it received may still move the parameter.
        EXPECT_EQ(positionX()->getValueAsDouble(frame(5)), 0.0);
        EXPECT_TRUE(layer()->getBehaviors().size() >= 1u); // the layer's own behaviours stay
    }
}

TEST_F(MidiBehaviorTest, CopiesAndLoadsKeepTheLearntNote)
{
    QVMidiBehavior* b = midi();
    play({0x90, 64, 127});
    std::unique_ptr<QVBehavior> copy(QVMidiBehavior_Factory::_instance->createBehaviorCopy(b, 2));
    auto* c = dynamic_cast<QVMidiBehavior*>(copy.get());
    EXPECT_EQ(c->getCachedState().midiNumber, 64.0);
    EXPECT_EQ(c->getCachedState().midiKind, 0);
    // Assignment keeps the recorded Value of the one assigned to.
    c->getValueChannel()->setValue(kCMTimeZero, 0.25);
    *c = static_cast<const QVBehavior&>(*b);
    // The source's Value is 1, so 0.25 shows that assignment left this channel alone.
    EXPECT_EQ(c->getValueChannel()->getValueAsDouble(kCMTimeZero), 0.25);
    // Saved and read back: the cached state comes from the stored channels.
    const std::string text = save(*_document);
    QVDocument& reopened = read(text);
    QVMidiBehavior* loaded = nullptr;
    for (QVSceneNode* node : reopened.getScene()->getRootNodes())
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* m = dynamic_cast<QVMidiBehavior*>(behavior))
                loaded = m;
    // Stops here if the search found nothing, as the checks below dereference the pointer.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getCachedState().midiNumber, 64.0);
    EXPECT_EQ(loaded->getCachedState().midiKind, 0);
    EXPECT_FALSE(loaded->getCachedState().midiPending);
    EXPECT_TRUE(BHMidiInput::shared().isListening(loaded)) << "a project opened hears MIDI";
}

// Gathers the flags of all notifications into one union, so it does not matter how many calls
// bring them.
class FlagRecorder : public QVCPPObserver {
public:
    void notify(unsigned int flags) override { all |= flags; }
    unsigned int all = 0;
};

TEST_F(MidiBehaviorTest, TheWindowRefreshesAfterAMessageOnlyWhenItDoesNotPlayBack)
{
    struct Case {
        const char* what;
        bool playing;
        bool refreshed;
    };
    const Case cases[] = {{"stopped", false, true}, {"playing back", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVObjCDocument window(std::make_unique<QVDocument>(true));
        QVDocument& document = *window.getDocument();
        document.getScene()->getSettings().setFrameRate(30, false);
        QVLayer* other = makeLayer("Other");
        document.getScene()->addRootNodeBefore(other, nullptr);
        auto* b = attach<QVMidiBehavior>(QVMidiBehavior_Factory::_instance, 0, 60, positionX(other));
        // Delivers what the set-up queued before the recorder is added, so the recorder sees only
        // what the message causes.
        document.getNotificationManager()->processNotifications();
        QVDocumentInterfaceHooks hooks;
        // Playback is reported for this window alone. The hook refers to the window and the case,
        // so it is cleared before either goes away.
        hooks.isPlaying = [&window, &c](QVObjCDocument& d) { return &d == &window && c.playing; };
        QVObjCDocument::setInterfaceHooks(hooks);
        FlagRecorder recorder;
        document.addCPPObserver(&recorder, 0);
        play({0x90, 61, 127});
        // Notifications are queued, so they must be processed before the recorded flags are read.
        document.getNotificationManager()->processNotifications();
        // The message is taken either way; only the refresh waits for playback to stop.
        EXPECT_EQ(b->getNoteChannel()->getValueAsDouble(kCMTimeZero), 61.0);
        EXPECT_EQ(b->getValueChannel()->getValueAsDouble(kCMTimeZero), 1.0);
        EXPECT_EQ((recorder.all & 0x4u) != 0, c.refreshed);
        // The recorder is destroyed before the document, so it has to be taken off first.
        document.removeCPPObserver(&recorder);
        QVObjCDocument::setInterfaceHooks({});
    }
}

} // namespace
} // namespace bhparamtest
