// The curve editor's audio on samples/hello: which track the waveform
// shows for each selection of the audio layer's members (one track: that
// track; two: none; none: the master), the track menu with and without an
// audio layer, the no-audio item switching the waveform off, the change
// tests, and scrubbing (one mixer kept; the scrub ends at the play range's
// last frame).

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/state/QVCurveEditorState.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvytcurveaudio_test {

// Loads a sample project into a complete curve editor (document, application delegate, controller
// and view) and tests the audio delegate that the controller hands out. The tests change the
// scene's selection, tracks or current time, then either call the delegate directly or send the
// controller a notification and let it pass the change on. The shown track is kept as an object
// id, and the menu's check marks and the waveform are tested against that choice. A new selection
// does not count until the delegate is asked to choose again.
constexpr KWUUID kAudioTrackClassID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};

class CurveEditorAudioDelegateTest : public ::testing::Test {
protected:
    // Order matters here: the main loop and the application are in place before the document is
    // read, and the controller has its view before setUp(). A failed ASSERT leaves SetUp early and
    // the test body is skipped, but TearDown still runs, which is harmless for pointers that are
    // still empty.
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        // setSink hands back the sink it replaces; it is kept so that TearDown can restore logging
        // for later tests.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        document = std::make_unique<QVObjCDocument>();
        std::string why;
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        delegate = std::make_unique<QVYtCurveEditorAppDelegate>(document->getDocument());
        controller = std::make_unique<QVYtCurveEditorCtrl>(delegate.get());
        view = std::make_unique<QVYtCurveEditorView>(ui::Rect(0, 0, 600, 200));
        controller->setView(view.get());
        controller->setUp();
        // Borrowed from the controller, so it must not be used once the controller has been reset.
        audio = controller->audioDelegate();
    }
    // Takes things down from the user end: controller, view, delegate, then document. The loop is
    // drained while the application and the loop are still installed, so work queued during
    // destruction can finish; only then are the previous application, the log sink and the empty
    // main loop put back.
    void TearDown() override
    {
        controller.reset();
        view.reset();
        delegate.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    // Creates the node through the application by class id and adds it to the scene. The sample
    // starts without a master track, and the callers find one through master() right after this
    // call. A wrong node type is reported here and returned as null, which callers that use the
    // track check with ASSERT_TRUE.
    QVAudioTrack* addTrack(const char* name)
    {
        auto* track = dynamic_cast<QVAudioTrack*>(app.createSceneNode(kAudioTrackClassID, KWString(name), 0));
        EXPECT_NE(track, nullptr) << name;
        if (track)
            scene().addNode(track, KWString(), 0, true, nullptr);
        return track;
    }
    // Takes the first master found in the scene, or null when there is none, as before any track
    // is added.
    QVAudioMasterTrack* master()
    {
        auto it = scene().begin_t<QVAudioMasterTrack>();
        return it != scene().end_t<QVAudioMasterTrack>() ? *it : nullptr;
    }
    // Clears the whole scene's selection before selecting, so an empty list means nothing selected
    // and no earlier row leaks into the next one.
    void selectOnly(const std::vector<QVSceneNode*>& nodes)
    {
        for (auto it = scene().begin_t<QVSceneNode>(); it != scene().end_t<QVSceneNode>(); ++it)
            if (*it && (*it)->isSelected())
                (*it)->deselect();
        for (QVSceneNode* node : nodes)
            node->select();
    }
    // Writes separators as "-", so one list comparison checks titles, order and dividers together.
    static std::vector<std::string> titles(const ui::Menu& menu)
    {
        std::vector<std::string> out;
        for (const auto& item : menu.items())
            out.push_back(item->isSeparator() ? "-" : item->title());
        return out;
    }
    // The pointers belong to the menu and are compared by identity, so they must be taken from the
    // same menu as the expected item.
    static std::vector<ui::MenuItem*> itemsOn(const ui::Menu& menu)
    {
        std::vector<ui::MenuItem*> out;
        for (const auto& item : menu.items())
            if (item->state() == ui::ControlState::on)
                out.push_back(item.get());
        return out;
    }

    // Declared before the application, and so destroyed after it, since members go in reverse
    // order.
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVYtCurveEditorAppDelegate> delegate;
    std::unique_ptr<QVYtCurveEditorCtrl> controller;
    std::unique_ptr<QVYtCurveEditorView> view;
    QVYtCurveEditorAudioDelegate* audio = nullptr;
};

TEST_F(CurveEditorAudioDelegateTest, OneSelectedTrackShowsItsWaveformSeveralShowNoneAndNoSelectionTheMaster)
{
    QVAudioTrack* a = addTrack("Drums");
    QVAudioTrack* b = addTrack("Voice");
    ASSERT_TRUE(a && b && master());
    const std::uint32_t m = master()->getObjectID();
    // "shown" is the id behind the waveform, be it track or master; "track" is filled only when
    // that is a track. A shown master therefore gives {m, 0}, a track gives its own id twice, and
    // two selected tracks give {0, 0}.
    struct Case {
        const char* what;
        std::vector<QVSceneNode*> selected;
        bool preferMaster;
        std::uint32_t shown;
        std::uint32_t track;
    };
    const Case cases[] = {
        {"nothing selected", {}, false, m, 0},
        {"one track", {a}, false, a->getObjectID(), a->getObjectID()},
        {"the other track", {b}, false, b->getObjectID(), b->getObjectID()},
        {"two tracks", {a, b}, false, 0, 0},
        {"one track, the master asked for", {a}, true, m, 0},
    };
    for (const Case& c : cases) {
        selectOnly(c.selected);
        // Passing true puts the master ahead of the selection, which is why the last row shows m
        // although a track is selected.
        audio->resetCurrAudioTrack(c.preferMaster);
        EXPECT_EQ(audio->getMasterTrackID(), m) << c.what;
        EXPECT_EQ(audio->getCurrAudioTrackID(), c.shown) << c.what;
        EXPECT_EQ(audio->getCurrTrackID(), c.track) << c.what;
        EXPECT_EQ(audio->getCurrTrack() != nullptr, c.track != 0) << c.what;
        EXPECT_EQ(audio->getCurrMaster() != nullptr, c.shown == m) << c.what;
    }
    // The selection notification chooses again, the master first.
    selectOnly({b});
    audio->resetCurrAudioTrack(false);
    // Makes sure a track is showing before the notification; otherwise the master seen afterwards
    // could be left over from earlier.
    ASSERT_EQ(audio->getCurrTrackID(), b->getObjectID());
    controller->notify(0x10);
    EXPECT_EQ(audio->getCurrAudioTrackID(), m);
    EXPECT_EQ(audio->getCurrTrackID(), 0u);
    EXPECT_EQ(audio->getMasterTrack(), master());
}

TEST_F(CurveEditorAudioDelegateTest, WithoutAnAudioLayerTheMenuOffersOneMasterItemAndTheShownTrackStays)
{
    // An arbitrary id that no node is expected to have. With no master to fall back on, the reset
    // leaves the number alone, while the lookups by node answer null.
    audio->setCurrTrackID(1234);
    audio->resetCurrAudioTrack(true);
    EXPECT_EQ(audio->getMasterTrackID(), 0u);
    EXPECT_EQ(audio->getCurrAudioTrackID(), 1234u);
    EXPECT_EQ(audio->getCurrAudioNode(), nullptr);
    EXPECT_EQ(audio->getCurrTrack(), nullptr);
    // Null until a menu has been built, so callers must allow for that.
    EXPECT_EQ(audio->getAudioTrackMenu(), nullptr);
    const ui::Menu& menu = *audio->buildAudioTrackMenu();
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"", "Master", "-", "No Audio"}));
    EXPECT_EQ(menu.items()[0]->imageName(), "M_KeyframeEditor_ShowAudioWaveform");
    // The tags carry the choice: -1 stands for no audio, and the master's item has 0 here,
    // matching the master id of a scene without a master.
    EXPECT_EQ(menu.items()[1]->tag(), 0);
    EXPECT_EQ(menu.items()[3]->tag(), -1);
    // The shown id is still 1234, which matches no item's tag, so nothing is checked.
    EXPECT_TRUE(itemsOn(menu).empty());
    // Neither change test sees anything without audio.
    EXPECT_FALSE(audio->audioMasterHasChanged());
    EXPECT_FALSE(audio->audioLayerHasChanged());
}

TEST_F(CurveEditorAudioDelegateTest, TheMenuListsTheLayersMembersAndNoAudioHidesTheWaveform)
{
    QVAudioTrack* a = addTrack("Drums");
    ASSERT_TRUE(a && master());
    selectOnly({a});
    controller->showHideAudio(true);
    ASSERT_TRUE(controller->displayAudioWaveform());
    ASSERT_TRUE(document->getDocument()->getCurveEditorState()->getDisplayAudioWaveform());
    // refreshAudio chose the master (no master was known); the selection picks the track.
    EXPECT_EQ(audio->getCurrAudioTrackID(), master()->getObjectID());
    // The reset only changes the chosen track; the pop-up is refreshed after it so that the check
    // mark lands on the new choice.
    audio->resetCurrAudioTrack(false);
    controller->refreshAudioPopUp();
    ui::Menu* menu = audio->getAudioTrackMenu();
    ASSERT_NE(menu, nullptr);
    // The expected titles follow the layer's own order of descendants rather than a fixed list.
    // The master appears as "Master" whatever its name, between the untitled image item and the
    // closing separator.
    std::vector<std::string> expected{""};
    QVAudioLayer* layer = *scene().begin_t<QVAudioLayer>();
    for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it)
        expected.push_back(*it == master() ? "Master" : (*it)->getName().toUTF8());
    expected.push_back("-");
    expected.push_back("No Audio");
    EXPECT_EQ(titles(*menu), expected);
    ui::MenuItem* drums = menu->itemWithTitle("Drums");
    ASSERT_NE(drums, nullptr);
    // A track's item carries the track's object id as its tag, which links the menu choice to the
    // scene node.
    EXPECT_EQ(drums->tag(), static_cast<long>(a->getObjectID()));
    EXPECT_EQ(controller->selectedAudioItem(), drums);
    EXPECT_EQ(itemsOn(*menu), std::vector<ui::MenuItem*>{drums});

    // No audio: the waveform goes, the pop-up shows only the no-audio item on.
    ASSERT_TRUE(audio->performMenuItem(menu->itemWithTitle("No Audio")));
    EXPECT_FALSE(view->showAudio());
    EXPECT_FALSE(controller->displayAudioWaveform());
    EXPECT_FALSE(document->getDocument()->getCurveEditorState()->getDisplayAudioWaveform());
    // Fetched again after the action, so the checks look at the delegate's current menu even if
    // the action rebuilt it.
    menu = audio->getAudioTrackMenu();
    EXPECT_EQ(itemsOn(*menu), std::vector<ui::MenuItem*>{menu->itemWithTitle("No Audio")});
    // Validation sets item states too, so it is run over the whole menu to show that it does not
    // check a track again while the waveform is off.
    for (const auto& item : menu->items())
        audio->validateMenuItem(item.get());
    EXPECT_EQ(itemsOn(*menu), std::vector<ui::MenuItem*>{menu->itemWithTitle("No Audio")});

    // Choosing the master shows the waveform again, of the master.
    ASSERT_TRUE(audio->performMenuItem(menu->itemWithTitle("Master")));
    EXPECT_TRUE(view->showAudio());
    EXPECT_EQ(audio->getCurrAudioTrackID(), master()->getObjectID());
    menu = audio->getAudioTrackMenu();
    EXPECT_EQ(itemsOn(*menu), std::vector<ui::MenuItem*>{menu->itemWithTitle("Master")});
    // An item of another menu is not the delegate's.
    ui::MenuItem other("Drums", "menuSetTrackID:");
    // The tag equals the id of the track now showing, so a test on the tag alone would check this
    // item. It is reported as enabled but stays off because it is not in the delegate's menu.
    other.setTag(static_cast<long>(master()->getObjectID()));
    EXPECT_TRUE(audio->validateMenuItem(&other));
    EXPECT_EQ(other.state(), ui::ControlState::off);
}

TEST_F(CurveEditorAudioDelegateTest, ChangeTestsAnswerOnceForEachChangeAndATrackWithoutFootageNever)
{
    EXPECT_FALSE(audio->audioMasterHasChanged());
    EXPECT_FALSE(audio->audioLayerHasChanged());
    QVAudioTrack* a = addTrack("Drums");
    ASSERT_TRUE(a && master());
    // Asking uses up the change: the first call after the track is added answers true and the next
    // one false. An extra call, even in a log line, would swallow the answer meant for the
    // refresh.
    EXPECT_TRUE(audio->audioMasterHasChanged());
    EXPECT_EQ(audio->getMasterTrackID(), master()->getObjectID());
    EXPECT_FALSE(audio->audioMasterHasChanged());
    // The layer's change is remembered separately, so it is still reported after the master's has
    // been asked for twice.
    EXPECT_TRUE(audio->audioLayerHasChanged());
    EXPECT_FALSE(audio->audioLayerHasChanged());
    selectOnly({a});
    audio->resetCurrAudioTrack(false);
    ASSERT_EQ(audio->getCurrTrack(), a);
    // The track was created bare, with no footage, so even the first question about it answers
    // false.
    EXPECT_FALSE(audio->trackHasChanged());
    EXPECT_FALSE(audio->trackHasChanged());
    // The refresh on a track notification happens only when something changed.
    controller->showHideAudio(true);
    // Read after showHideAudio, so any refresh made by switching the waveform on is already in the
    // count and only the notification is measured.
    const int refreshes = controller->audioRefreshCount();
    controller->notify(0x8);
    EXPECT_EQ(controller->audioRefreshCount(), refreshes);
}

TEST_F(CurveEditorAudioDelegateTest, ScrubbingKeepsOneMixerAndEndsAtThePlayRangesLastFrame)
{
    addTrack("Drums");
    const KWTimeRange play = scene().getPlayRange();
    // The range's end is exclusive, so the last frame begins one frame earlier: in a range from 0
    // to 10 s at 30 frames a second that is 299/30 s, not 10 s.
    scene().setCurrentTime(KW_CMTimeSaferSubtract(play.getEnd(), scene().getFrameDuration()));
    bool scrubbing = true;
    // The controller asks through this callback, and the lambda captures the local by reference,
    // so flipping the bool is all it takes to let go of the ruler.
    controller->setScrubbingAudioQuery([&scrubbing] { return scrubbing; });
    // The mixer is made on demand: none exists until the first scrub notification.
    EXPECT_EQ(audio->audioMixer(), nullptr);
    controller->notify(0x1);
    QVAudioMixer* mixer = audio->audioMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(mixer->isScrubbing());
    // Compared with CMTimeCompare because equal times can be held with different timescales, so
    // comparing the fields could fail.
    EXPECT_EQ(CMTimeCompare(audio->lastScrubEnd(),
                            KW_CMTimeSaferSubtract(play.getEnd(), scene().getFrameDuration())),
              0);
    const CMTime firstEnd = audio->lastScrubEnd();
    // The second scrub only moves the time: same mixer, still scrubbing, no new start.
    scene().setCurrentTime(play.start);
    controller->notify(0x1);
    EXPECT_EQ(audio->audioMixer(), mixer);
    EXPECT_TRUE(mixer->isScrubbing());
    // The time has jumped to the start of the range, so an unchanged end shows that the running
    // scrub was moved and not started again.
    EXPECT_EQ(CMTimeCompare(audio->lastScrubEnd(), firstEnd), 0);
    // The ruler let go: the scrub stops and the mixer stays.
    scrubbing = false;
    // The scrub ends when the controller is next notified, not when the bool changes; the mixer
    // survives, so a later scrub can use it again.
    controller->notify(0x2);
    EXPECT_EQ(audio->audioMixer(), mixer);
    EXPECT_FALSE(mixer->isScrubbing());
}

} // namespace qvytcurveaudio_test
