// Deleting objects and footage: linked objects and their alerts, the audio
// master, footage and the objects that show it, locked children, behaviours
// and the remove-unused-media preference.

#include "QVSceneCommandTestKit.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>

using namespace qvcmdtest;

namespace {

// Tests what a delete takes along, refuses or asks about, using a new scene per test that starts
// with one group, "Layer", holding one element, "Picture". The tests share a pattern: build nodes,
// save their IDs, call undoSteps() to reset the count, delete, then check alerts, survivors and
// undo steps.
class QVSceneDeleteTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        QVSetLocalizationAssertions(true);
        layer = rootGroup("Layer");
        picture = element(layer, "Picture");
        // Closes the undo group of the setup and moves the baseline, so a later undoSteps() counts
        // only what the test itself did.
        undoSteps();
    }

    // Adds only the track. The tests that use it also count a master track and an audio layer,
    // which no test creates itself, so those have to come with the adding.
    QVAudioTrack* addTrack(const char* name)
    {
        auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, name);
        scene->addNode(track, KWString(), 0, true, nullptr);
        return track;
    }
    QVFootage* addFootage(const char* name)
    {
        auto* footage = make<QVFootage>(kCmdFootageClass, name);
        scene->addNode(footage, KWString(), 0, true, nullptr);
        return footage;
    }
    // Both directions are recorded before link() is called on either node, so neither is linked
    // while its partner still lacks the matching ID.
    static void link(QVSceneNode* a, QVSceneNode* b)
    {
        a->addLinkedID(b->getInstanceID());
        b->addLinkedID(a->getInstanceID());
        a->link();
        b->link();
    }
    // Compares the pointer without dereferencing it, so it may be called after the node was
    // deleted, provided the ID was read beforehand. The last operand makes a null node fail even
    // when the lookup also gives null.
    bool exists(QVSceneNode* node, std::uint32_t id) { return scene->getNode(id) == node && node; }
    template <class T>
    int count()
    {
        int n = 0;
        for (auto it = scene->begin_t<T>(); it != scene->end_t<T>(); ++it)
            ++n;
        return n;
    }

    // Initialised after the base constructor has set up the application, and from the same key the
    // tests pass to text(), so the undo action name can be compared directly.
    const KWString deleteName = QVLocalizedString("Undo Delete");
    QVGroup* layer = nullptr;
    CmdTestElement* picture = nullptr;
};

TEST_F(QVSceneDeleteTest, LinkedObjectsAskOnlyWithTheAudioListFlag)
{
    QVAudioTrack* track = addTrack("Sound");
    link(picture, track);
    // The IDs are read while both nodes exist; after the second delete the pointers may no longer
    // be used, only the IDs looked up.
    const std::uint32_t pictureID = picture->getInstanceID();
    const std::uint32_t trackID = track->getInstanceID();
    undoSteps();

    // From the audio list (0x4): asked; cancelled, nothing goes.
    interaction.queueAnswer(rt::kAlertSecondButton);
    scene->deleteNodes({pictureID}, 0, deleteName, QVScene::kDeleteAskLinkedToAudio, true);
    // An ASSERT, because the lines below index alerts()[0] and must not run on an empty list.
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, text("Delete Linked Objects To Audio"));
    EXPECT_EQ(interaction.alerts()[0].informativeText, text("Delete Linked Objects To Audio Info"));
    EXPECT_EQ(interaction.alerts()[0].buttons,
              (std::vector<std::string>{text("Delete Linked Objects OK"), text("Delete Linked Objects Cancel")}));
    EXPECT_TRUE(exists(picture, pictureID));
    EXPECT_TRUE(exists(track, trackID));
    EXPECT_EQ(undoSteps().first, 0u);

    // From the canvas (0): both go without asking, and with the last track
    // the master track and the audio layer.
    scene->posted.clear();
    scene->deleteNodes({pictureID}, 0, deleteName, 0, true);
    // The list accumulates over the test, so a total still at 1 is the cancelled alert from before
    // and shows that this delete raised none.
    EXPECT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(scene->getNode(pictureID), nullptr);
    EXPECT_EQ(scene->getNode(trackID), nullptr);
    EXPECT_EQ(count<QVAudioMasterTrack>(), 0);
    EXPECT_EQ(count<QVAudioLayer>(), 0);
    EXPECT_EQ(layer->descendantList().size(), 0u);
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Delete")));
    // One notification for the whole delete, although picture, track, master track and audio layer
    // all went. The list was cleared just before, so earlier posts don't count.
    EXPECT_EQ(scene->countPosted(0x30), 1);
}

// The alert names only the partner, not the object being deleted, with a newline after the name.
// The first button confirms, and then both leave the layer.
TEST_F(QVSceneDeleteTest, TheLinkedListFlagAsksWithTheNames)
{
    CmdTestElement* partner = element(layer, "Partner");
    link(picture, partner);
    interaction.queueAnswer(rt::kAlertFirstButton);
    scene->deleteNodes({picture->getInstanceID()}, 0, deleteName, QVScene::kDeleteAskLinkedObjects, true);
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, text("Delete Linked Objects Confirmation"));
    EXPECT_EQ(interaction.alerts()[0].informativeText, "Partner\n");
    EXPECT_TRUE(layer->descendantList().empty());
}

TEST_F(QVSceneDeleteTest, ALockedLinkedObjectRefusesEvenWithAlertsOff)
{
    CmdTestElement* partner = element(layer, "Partner");
    link(picture, partner);
    partner->lock();
    const std::uint32_t pictureID = picture->getInstanceID();
    // Cleared after the setup so that an entry found later could only come from the delete.
    undoLog().clear();
    scene->deleteNodes({pictureID}, 0, deleteName, 0, false);
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, text("Delete Linked Objects Locked Message"));
    EXPECT_EQ(interaction.alerts()[0].informativeText, "Partner\n");
    EXPECT_EQ(interaction.alerts()[0].buttons, (std::vector<std::string>{text("Delete Linked Objects Locked OK")}));
    EXPECT_EQ(childNames(layer), (std::vector<std::string>{"Picture", "Partner"}));
    // The refusal has to come before any element is asked for an undo record; checking the lock
    // halfway through the delete would leave entries here.
    EXPECT_TRUE(undoLog().empty());
    EXPECT_EQ(undoSteps().first, 0u);
}

// Counterpart of the single-track case: with 2 - 1 = 1 track left, the master track and audio
// layer stay.
TEST_F(QVSceneDeleteTest, OneOfTwoTracksLeavesTheMaster)
{
    QVAudioTrack* first = addTrack("First");
    addTrack("Second");
    scene->deleteNodes({first->getInstanceID()}, 0, deleteName, 0, true);
    EXPECT_EQ(count<QVAudioTrack>(), 1);
    EXPECT_EQ(count<QVAudioMasterTrack>(), 1);
    EXPECT_EQ(count<QVAudioLayer>(), 1);
}

TEST_F(QVSceneDeleteTest, FootageShownByThreeElementsGoesWithThemAfterAsking)
{
    QVFootage* footage = addFootage("Clip");
    std::vector<CmdTestElement*> shows = {picture, element(layer, "Second"), element(layer, "Third")};
    for (CmdTestElement* e : shows)
        scene->addNodeDependency(footage->getInstanceID(), e->getInstanceID());
    const std::uint32_t footageID = footage->getInstanceID();
    EXPECT_TRUE(footage->isInUse());
    EXPECT_TRUE(scene->unusedFootageIDs().empty());
    // Makes one of the elements about to be deleted the current object, so the later checks for no
    // current object and no selection have something to clear.
    scene->setCurrentObject(shows[1]);
    undoSteps();

    interaction.queueAnswer(rt::kAlertSecondButton);
    // Cancelling is reported as false, and the footage and its three elements all stay.
    EXPECT_FALSE(scene->deleteFootageNodes({footageID}, deleteName));
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, text("Delete Footage Confirmation"));
    EXPECT_EQ(interaction.alerts()[0].informativeText, "Picture\nSecond\nThird\n") << "in ID order";
    EXPECT_EQ(layer->descendantList().size(), 3u);
    EXPECT_EQ(scene->getNode(footageID), footage);

    scene->posted.clear();
    EXPECT_TRUE(scene->deleteFootageNodes({footageID}, deleteName));
    EXPECT_TRUE(layer->descendantList().empty());
    EXPECT_EQ(scene->getNode(footageID), nullptr);
    EXPECT_EQ(scene->getCurrentObject(), nullptr);
    EXPECT_FALSE(scene->isAnyObjectSelected());
    EXPECT_EQ(scene->countPosted(0x30), 1);
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Delete")));

    // An empty ID list counts as success, not as a cancelled delete.
    EXPECT_TRUE(scene->deleteFootageNodes({}, deleteName)) << "nothing to delete";
}

TEST_F(QVSceneDeleteTest, UnusedFootageGoesWithoutAskingAndKeepsTheSelection)
{
    QVFootage* unused = addFootage("Unused");
    scene->setCurrentObject(picture);
    scene->posted.clear();
    EXPECT_EQ(scene->unusedFootageIDs(), (std::vector<std::uint32_t>{unused->getInstanceID()}));
    EXPECT_TRUE(scene->deleteUnusedFootage(deleteName));
    EXPECT_TRUE(interaction.alerts().empty());
    EXPECT_TRUE(scene->unusedFootageIDs().empty());
    EXPECT_EQ(scene->getCurrentObject(), picture);
    // Here the 0x10 notification is expected once, where the footage delete that took elements
    // along expects 0x30.
    EXPECT_EQ(scene->countPosted(0x10), 1);
    // A null argument answers false, unlike the empty list given to deleteFootageNodes, which
    // answers true.
    EXPECT_FALSE(scene->deleteUnusedFootageForNodes(nullptr, deleteName));
}

// Covers three cases: a placeholder nobody shows goes, a placeholder that picture depends on
// stays, and unused footage with another URL stays. Both conditions, unused and placeholder, must
// hold.
TEST_F(QVSceneDeleteTest, UnusedDropZoneFootageGoesOnlyWhenItHoldsAPlaceholder)
{
    const KWURL placeholder = QVImageElement::getDefaultDropZoneMedia(0, false);
    // Without a placeholder URL the three cases could not be told apart, so the test stops here.
    ASSERT_FALSE(placeholder.isEmpty());
    QVFootage* unusedPlaceholder = addFootage("Unused placeholder");
    unusedPlaceholder->setURL(placeholder);
    QVFootage* usedPlaceholder = addFootage("Used placeholder");
    usedPlaceholder->setURL(placeholder);
    scene->addNodeDependency(usedPlaceholder->getInstanceID(), picture->getInstanceID());
    QVFootage* unusedMedia = addFootage("Unused media");
    unusedMedia->setURL(KWURL(KWString("/media/shot.png")));
    const std::uint32_t goneID = unusedPlaceholder->getInstanceID();
    const std::uint32_t usedID = usedPlaceholder->getInstanceID();
    const std::uint32_t mediaID = unusedMedia->getInstanceID();
    EXPECT_TRUE(usedPlaceholder->isInUse());
    EXPECT_FALSE(unusedPlaceholder->isInUse());
    undoSteps();

    EXPECT_TRUE(scene->deleteUnusedDropZoneFootage(deleteName));
    EXPECT_TRUE(interaction.alerts().empty());
    EXPECT_EQ(scene->getObject(goneID), nullptr);
    EXPECT_NE(scene->getObject(usedID), nullptr);
    EXPECT_NE(scene->getObject(mediaID), nullptr);
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Delete")));
    EXPECT_TRUE(scene->deleteUnusedDropZoneFootage(deleteName)) << "nothing left to delete";
}

// Only the group is selected, yet the delete reaches its children: Picture goes, Locked stays, and
// the group survives with it. The partial delete is still one undo step.
TEST_F(QVSceneDeleteTest, AGroupWithALockedChildLosesOnlyItsUnlockedChildren)
{
    CmdTestElement* locked = element(layer, "Locked");
    locked->lock();
    selectOnly({layer});
    scene->deleteSelected(deleteName, 0);
    EXPECT_EQ(scene->getNode(layer->getInstanceID()), layer);
    EXPECT_EQ(childNames(layer), (std::vector<std::string>{"Locked"}));
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Delete")));
}

TEST_F(QVSceneDeleteTest, ADeletedBehaviourLeavesItsOwnerSelected)
{
    auto* behavior = new qvnodetest::TestBehavior("Spin");
    picture->addBehavior(behavior, nullptr);
    const std::uint32_t behaviorID = behavior->getInstanceID();
    // Picture is deselected here, so finding it selected after the delete shows that the delete
    // itself moved the selection to the owner.
    selectOnly({behavior});
    EXPECT_TRUE(scene->validateDeleteSelected());
    scene->deleteSelected(deleteName, 0);
    EXPECT_EQ(scene->getObject(behaviorID), nullptr);
    EXPECT_EQ(picture->getBehavior(behaviorID), nullptr);
    EXPECT_EQ(scene->getCurrentObject(), picture);
    EXPECT_TRUE(picture->isSelected());

    // A deleted node selects nothing afterwards.
    scene->deleteSelected(deleteName, 0);
    // Nothing was selected by hand for this second delete; it removes Picture only because the
    // first one left it selected.
    EXPECT_TRUE(layer->descendantList().empty());
    EXPECT_EQ(scene->getCurrentObject(), nullptr);
    EXPECT_FALSE(scene->validateDeleteSelected());
}

TEST_F(QVSceneDeleteTest, TheRemoveUnusedMediaPreferenceTakesTheFootageInTheSameStep)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const bool saved = preferences->getRemoveUnusedMedia();
    // Off runs first, then on, and each round builds its own element and footage because the
    // delete uses them up.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        preferences->setRemoveUnusedMedia(on);
        CmdTestElement* shows = element(layer, "Shows");
        QVFootage* footage = addFootage("Clip");
        const std::uint32_t footageID = footage->getInstanceID();
        scene->addNodeDependency(footageID, shows->getInstanceID());
        undoSteps();
        scene->deleteNodes({shows->getInstanceID()}, 0, deleteName, 0, true);
        EXPECT_TRUE(interaction.alerts().empty());
        // The footage must be gone exactly when the preference is on: in the off round the lookup
        // finds it, giving false == false.
        EXPECT_EQ(scene->getNode(footageID) == nullptr, on);
        // One step in both rounds, so the footage removed in the on round shares the element's
        // undo step instead of adding a second.
        EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Delete")));
        // Clears the footage left by the off round, so the on round starts without it. The undo
        // step this makes is absorbed by the undoSteps() call before the next delete.
        if (!on)
            scene->deleteFootageNodes({footageID}, deleteName);
    }
    // The preference manager is a shared instance that outlives the test. The loop uses only
    // EXPECT checks, which don't return early, so a failed check still reaches this restore.
    preferences->setRemoveUnusedMedia(saved);
}

} // namespace
