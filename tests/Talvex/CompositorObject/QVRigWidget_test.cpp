// Rig widgets in a new document: the selection each kind makes of a value,
// a new pop-up's entries, snapshots added, sorted, hidden and deleted with
// the states the rigged channels store, the active snapshot, the channels a
// widget accepts, edit mode, copying, renaming, deletion with the rig
// behaviours it drives, and the widget's file body read back (slider range,
// a kind missing from the file, damaged values the reader mends).

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <kernwell/KWMath.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2DOverRange.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace rigwidget_test {

// Class IDs passed to createSceneNode. The fixture makes its group node from the first. The second
// makes a rig widget through the factory instead of QVRigWidget::create, so no kind is given and
// the widget starts without a value channel.
const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

// Collects the three results of getSnapshotIDsForValue. ID 0 stands for no snapshot, so {2, 0,
// 0.0} means snapshot 2 alone. The mix runs from lower to upper and may leave 0..1, since the
// aspect ratio widget extrapolates.
struct Selection {
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
    double mix = 0.0;
};

// googletest builds a new fixture for each test, so each one starts with a fresh document holding
// one group and one rig. If the document or its scene can't be made, rig stays null, which is why
// the tests begin by asserting rig or scene. Nodes added to the scene go with the document; a test
// deletes a widget itself after taking it out of the rig.
class RigWidgetTest : public ::testing::Test {
protected:
    RigWidgetTest()
    {
        // setSink hands back the sink it replaces, kept so that the destructor can restore it. The
        // lambda captures this, so it must not stay installed after the fixture is gone. It is set
        // before QVXInitialize, so messages from start-up are collected too.
        _sink = rt::Log::setSink([this](rt::LogLevel, const std::string& message) { logged += message + "\n"; });
        rt::Interaction::install(&_interaction);
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and can't
        // be used in a constructor. A failure is recorded and the null checks below keep the
        // set-up from going on.
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        layer = dynamic_cast<QVGroup*>(theApp->createSceneNode(kLayerClass, KWString("layer"), 0));
        scene->addRootNode(layer);
        rig = dynamic_cast<QVRig*>(theApp->createSceneNode(qvChanRefClassID::kRig, KWString("Rig"), 0));
        scene->addRootNode(rig);
    }
    ~RigWidgetTest() override
    {
        // Runs after TearDown, so the loaded documents are already freed. The order matters: the
        // document goes while the library is still up, and the interaction and log sink, which
        // both point into this fixture, stay installed until the library has finished with them.
        QVXFreeDocument(doc, 1, 0);
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }
    QVRigWidget* widget(const char* name, std::uint32_t kind)
    {
        // The new widget goes to the front of the rig's list: widgets made in the order C, B, A
        // read back as A, B, C. A failed create returns null and adds nothing.
        QVRigWidget* w = QVRigWidget::create(KWString(name), kind, 0);
        if (w)
            rig->addWidget(w);
        return w;
    }
    static Selection select(const QVRigWidget& w, double value)
    {
        // Each call starts from a zeroed Selection, so a result can't carry over from the value
        // tested before.
        Selection s;
        w.getSnapshotIDsForValue(value, s.lower, s.upper, s.mix);
        return s;
    }
    // Child i of the layer's position: 0 is X and 1 is Y. The result is null if the child isn't a
    // value channel.
    QVChannel* component(std::size_t i) { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(i)); }
    // Reads the evaluated value, so once X is rigged it shows the state the widget selects, not
    // just the last number written by setX. A number set while a snapshot is active is saved into
    // that snapshot at the next setActiveSnapshot(id, true).
    double x() { return component(0)->getValueAsDouble(kCMTimeZero); }
    void setX(double v) { component(0)->setValue(kCMTimeZero, v); }
    /// Saves the document and reads it back; the loaded document is freed
    /// with the fixture.
    QVScene* roundTrip(const char* name)
    {
        // Each caller passes its own name, so the files of different tests don't collide in the
        // shared temporary directory.
        const std::string file = ::testing::TempDir() + "/" + name + ".plxn";
        EXPECT_EQ(QVXSaveDocument(doc, file.c_str()), QVX_SUCCESS);
        QVXDocumentRef* read = nullptr;
        EXPECT_EQ(QVXLoadDocument(file.c_str(), &read, nullptr, 0, 0), QVX_SUCCESS);
        // Deleted as soon as it is read, whether or not loading succeeded, so no file is left
        // behind when a later assertion ends the test.
        std::remove(file.c_str());
        // Kept even when loading failed; TearDown skips null entries. The scene returned below
        // belongs to this document and is valid until then.
        _loaded.push_back(read);
        return read ? read->document->getScene() : nullptr;
    }
    // The aspect ratio widget hangs on the project node among the scene's roots, not on the
    // fixture's rig. A scene without a project node gives null.
    static QVRigWidgetAspectRatio* aspectRatioWidget(QVScene& s)
    {
        for (QVSceneNode* node : s.getRootNodes())
            if (auto* project = dynamic_cast<QVProjectNode*>(node))
                return project->getAspectRatioWidget();
        return nullptr;
    }
    // googletest calls this before the destructor, so the documents read back are freed before
    // QVXCleanup shuts the library down.
    void TearDown() override
    {
        for (QVXDocumentRef* read : _loaded)
            if (read)
                QVXFreeDocument(read, 1, 1);
        _loaded.clear();
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    std::string logged;
    std::vector<QVXDocumentRef*> _loaded;
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
    QVRig* rig = nullptr;
};

// Runs a table of values through getSnapshotIDsForValue for the four kinds. A slider blends
// between neighbours and holds at its ends, a checkbox and a pop-up pick a single snapshot, and
// the aspect ratio widget goes on past its outermost snapshots.
TEST_F(RigWidgetTest, EachKindSelectsSnapshotsForAValue)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Slider", QVRigWidget::kSlider);
    QVRigWidget* checkbox = widget("Check", QVRigWidget::kCheckbox);
    QVRigWidget* popup = widget("Menu", QVRigWidget::kPopUp);
    QVRigWidgetAspectRatio* ratio = aspectRatioWidget(*scene);
    ASSERT_NE(ratio, nullptr);
    ASSERT_EQ(ratio->getWidgetType(), QVRigWidget::kAspectRatio);
    // This widget starts with no snapshots, unlike the other kinds, so two are stored here. Their
    // IDs are read from the list, so the table does not depend on how they are numbered.
    ratio->createSnapshotWithValue(1.5, kCMTimeZero);
    ratio->createSnapshotWithValue(2.0, kCMTimeZero);
    const std::uint32_t r15 = ratio->getSnapshots()[0]->getID();
    const std::uint32_t r2 = ratio->getSnapshots()[1]->getID();
    double eased = 0.0;
    // The mix expected for an eased slider at a quarter of the way, computed with the library's
    // own easing so the table holds no rounded constant.
    KWMath::easeInOut(0.25, 0.5, 0.5, 0.0, 1.0, &eased, nullptr);

    struct Row {
        QVRigWidget* widget;
        int firstInterpolation; // -1: as made (linear)
        double value;
        Selection expected;
    };
    // A new slider has snapshot 1 at 0 and snapshot 2 at 1. Interpolation 0 on the lower snapshot
    // holds its state, so the mix stays 0 at 0.25. For the ratios 1.5 and 2.0 the mix is (value -
    // 1.5) / 0.5: 2.5 gives 2, 1.0 gives -1 and 1.75 gives 0.5. A value exactly on a snapshot
    // names that one alone, and 1.5 on a pop-up matches no entry.
    const Row rows[] = {
        {slider, -1, 0.25, {1, 2, 0.25}},
        {slider, -1, 1.5, {2, 0, 0.0}},
        {slider, -1, -0.5, {1, 0, 0.0}},
        {slider, -1, 1.0, {2, 0, 0.0}},
        {slider, 0, 0.25, {1, 2, 0.0}},
        {slider, 2, 0.25, {1, 2, eased}},
        {checkbox, -1, 0.0, {1, 0, 0.0}},
        {checkbox, -1, 1.0, {2, 0, 0.0}},
        {popup, -1, 2.0, {3, 0, 0.0}},
        {popup, -1, 1.5, {0, 0, 0.0}},
        {ratio, -1, 2.5, {r15, r2, 2.0}},
        {ratio, -1, 1.0, {r15, r2, -1.0}},
        {ratio, -1, 1.75, {r15, r2, 0.5}},
        {ratio, -1, 2.0, {r2, 0, 0.0}},
    };
    for (const Row& row : rows) {
        // The interpolation belongs to the lower snapshot of the pair, here the first. Rows share
        // one slider, so the setting is put back to 1 (linear) after the checks.
        if (row.firstInterpolation >= 0)
            row.widget->getSnapshots()[0]->getInterpolationChannel().setValue(kCMTimeZero, row.firstInterpolation);
        const Selection s = select(*row.widget, row.value);
        EXPECT_EQ(s.lower, row.expected.lower) << row.widget->getName().toUTF8() << " at " << row.value;
        EXPECT_EQ(s.upper, row.expected.upper) << row.widget->getName().toUTF8() << " at " << row.value;
        EXPECT_NEAR(s.mix, row.expected.mix, 1e-12) << row.widget->getName().toUTF8() << " at " << row.value;
        if (row.firstInterpolation >= 0)
            row.widget->getSnapshots()[0]->getInterpolationChannel().setValue(kCMTimeZero, 1);
    }
    // No snapshots: nothing selected.
    QVRigWidget* empty = widget("Empty", QVRigWidget::kSlider);
    // deleteSnapshot takes a position on the slider, not an ID or index. Removing the ones at 0
    // and 1 leaves the widget with none, a state the selection has to cope with.
    empty->deleteSnapshot(0.0);
    empty->deleteSnapshot(1.0);
    EXPECT_EQ(empty->numberOfSnapshots(), 0u);
    const Selection none = select(*empty, 0.5);
    EXPECT_EQ(none.lower + none.upper, 0u);
}

// Checks the pop-up as made, then inserts an entry. IDs count from 1 because 0 means no snapshot,
// while tags and positions count from 0: the first entry has ID 1, tag 0 and position 0.0.
TEST_F(RigWidgetTest, ANewPopUpHasThreeEntriesAndTheFirstActive)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* popup = widget("Menu", QVRigWidget::kPopUp);
    auto* menu = dynamic_cast<QVChannelEnum*>(popup->getValueChannel());
    ASSERT_NE(menu, nullptr);
    // The expected names are built from the localized text, so the test passes in whichever
    // language the strings come from.
    const std::string entry = QVLocalizedString("Rig Widget Initial Entry").toUTF8();
    ASSERT_EQ(menu->getNumberOfStrings(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(menu->getString(i).toUTF8(), entry + " " + std::to_string(i + 1));
        EXPECT_EQ(menu->getTag(i), static_cast<std::int32_t>(i));
        EXPECT_EQ(popup->getSnapshots()[i]->getID(), i + 1);
        EXPECT_EQ(popup->getSnapshots()[i]->getPosition(), static_cast<double>(i));
    }
    EXPECT_EQ(popup->getActiveSnapshotID(), 1u);
    EXPECT_NE(popup->getInitialValue(), nullptr);
    EXPECT_EQ(popup->getInitialValue()->getID(), QVRigWidget::kInitialValueID);
    EXPECT_FALSE(popup->getValueChannel()->isKeyframable());

    // A new entry after the second starts with the second's stored states.
    popup->addChannel(component(0), nullptr);
    // Making 2 active, writing 40 and going back to 1 with edits kept stores 40 in entry 2. The
    // entry added below has to copy that, not the state of entry 1, which is active by then.
    popup->setActiveSnapshot(2, true);
    setX(40);
    popup->setActiveSnapshot(1, true);
    // The index counts from 1 and names the entry to insert after, so 2 gives folder child 2. The
    // ID and position are the next free ones, 4 and 3.0, so the new entry sits third in the folder
    // while its position is the highest.
    QVRigSnapshot* added = popup->createSnapshotAtIndex(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getID(), 4u);
    EXPECT_EQ(added->getPosition(), 3.0);
    EXPECT_EQ(popup->getSnapshotsFolder()->getChild(2), &added->getRootFolder()) << "placed after the second entry";
    QVRigBehavior* behavior = popup->getRigBehaviors().front();
    auto* stored = dynamic_cast<QVChannel*>(behavior->getChannelForSnapshot(4));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getValueAsDouble(kCMTimeZero), 40.0);
    // Index 0 and an index beyond the entries are both refused with null; nothing is clamped to
    // the nearest entry.
    EXPECT_EQ(popup->createSnapshotAtIndex(0), nullptr);
    EXPECT_EQ(popup->createSnapshotAtIndex(9), nullptr);
}

TEST_F(RigWidgetTest, ANewSnapshotStoresWhatTheRiggedChannelsShowThere)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVRigBehavior* behavior = slider->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    // Snapshot 1 is active when the channel is rigged, so 10 goes into it on the switch to 2, and
    // 20 goes into 2 on the switch back.
    setX(10);
    slider->setActiveSnapshot(2, true);
    setX(20);
    slider->setActiveSnapshot(1, true);

    // Halfway between the stored 10 and 20 the channel shows 10 + (20 - 10) * 0.5 = 15, and that
    // blended value is what the new snapshot stores, although snapshot 1 is the active one.
    QVRigSnapshot* middle = slider->createSnapshotWithValue(0.5, kCMTimeZero);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->getID(), 3u) << "one above the highest ID";
    auto* stored = dynamic_cast<QVChannel*>(behavior->getChannelForSnapshot(3));
    ASSERT_NE(stored, nullptr);
    EXPECT_DOUBLE_EQ(stored->getValueAsDouble(kCMTimeZero), 15.0);

    // Appended unsorted; sorting reorders list and folder once.
    EXPECT_EQ(slider->getSnapshots().back().get(), middle);
    // The result tells whether the order changed. With true the channel folder is reordered along
    // with the list, so folder child 1 is the middle snapshot as well.
    EXPECT_TRUE(slider->sortSnapshots(true));
    EXPECT_EQ(slider->getSnapshots()[1].get(), middle);
    EXPECT_EQ(slider->getSnapshotsFolder()->getChild(1), &middle->getRootFolder());
    EXPECT_FALSE(slider->sortSnapshots(true)) << "an ordered list is left alone";

    // Hidden, the snapshot keeps its folder and states; shown, it sorts in.
    std::unique_ptr<QVRigSnapshot> hidden = slider->hideSnapshot(middle);
    ASSERT_EQ(hidden.get(), middle);
    EXPECT_EQ(slider->numberOfSnapshots(), 2u);
    // The rig behaviour still finds the state for ID 3, since hiding touches the widget's list and
    // not what the behaviours store.
    EXPECT_NE(behavior->getChannelForSnapshot(3), nullptr);
    slider->showSnapshot(std::move(hidden));
    EXPECT_EQ(slider->getSnapshots()[1].get(), middle);

    // Deleting takes the states with it.
    slider->deleteSnapshot(0.5);
    EXPECT_EQ(slider->numberOfSnapshots(), 2u);
    EXPECT_EQ(behavior->getChannelForSnapshot(3), nullptr);
    // The highest ID is worked out from the folder's children, so it falls back to 2 once snapshot
    // 3 has been deleted.
    EXPECT_EQ(QVRigWidget::getHighestSubchanID(slider->getSnapshotsFolder()), 2u);
}

// setActiveSnapshot ignores an ID that belongs to no snapshot, accepts 0 as none active, and
// leaves alone a change bracket opened by its caller.
TEST_F(RigWidgetTest, TheActiveSnapshotMovesOnlyToAKnownOtherSnapshot)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    slider->addChannel(component(0), nullptr);
    setX(10);
    slider->setActiveSnapshot(2, true);
    setX(20);
    slider->setActiveSnapshot(1, true);
    EXPECT_EQ(x(), 10.0);

    slider->setActiveSnapshot(99, true);
    EXPECT_EQ(slider->getActiveSnapshotID(), 1u) << "an ID of no snapshot is ignored";
    EXPECT_EQ(x(), 10.0);
    EXPECT_FALSE(slider->isInActiveSnapshotChange());

    // A drag: several changes in one bracket.
    slider->willSetActiveSnapshot();
    EXPECT_TRUE(slider->isInActiveSnapshotChange());
    slider->setActiveSnapshot(2, true);
    EXPECT_TRUE(slider->isInActiveSnapshotChange()) << "the caller's bracket stays open";
    slider->didSetActiveSnapshot();
    EXPECT_EQ(x(), 20.0);
    // No snapshot has ID 0, yet it is accepted, unlike 99 above: it clears the active snapshot.
    slider->setActiveSnapshot(0, true);
    EXPECT_EQ(slider->getActiveSnapshotID(), 0u);
}

TEST_F(RigWidgetTest, TheEditsOfAHiddenActiveSnapshotAreSavedIntoIt)
{
    ASSERT_NE(rig, nullptr);
    // Snapshot 1 stores 10 and snapshot 2 stores 20; 1 is active and the
    // rigged channel is edited to 33. While 1 is hidden from the list (a
    // drag), making 2 active still saves the edit into 1: its folder and
    // stored states are there. Without keeping edits nothing is saved.
    for (const bool keepEdits : {true, false}) {
        // The second pass needs a widget and a channel of its own, because a channel that one
        // widget has rigged can't be rigged again.
        SCOPED_TRACE(keepEdits ? "keeping edits" : "not keeping edits");
        QVRigWidget* slider = widget(keepEdits ? "Kept" : "Dropped", QVRigWidget::kSlider);
        // Each case rigs a channel of its own.
        QVChannel* rigged = component(keepEdits ? 0 : 1);
        const auto value = [rigged] { return rigged->getValueAsDouble(kCMTimeZero); };
        const auto set = [rigged](double v) { rigged->setValue(kCMTimeZero, v); };
        QVRigBehavior* behavior = slider->addChannel(rigged, nullptr);
        ASSERT_NE(behavior, nullptr);
        set(10);
        slider->setActiveSnapshot(2, true);
        set(20);
        slider->setActiveSnapshot(1, true);
        // Guards the set-up: snapshot 1 must be loaded before 33 is written, or the edit would
        // belong to snapshot 2.
        ASSERT_EQ(value(), 10.0);
        set(33);

        QVRigSnapshot* first = slider->getSnapshotWithID(1);
        ASSERT_NE(first, nullptr);
        std::unique_ptr<QVRigSnapshot> hidden = slider->hideSnapshot(first);
        ASSERT_EQ(hidden.get(), first);
        // The list no longer knows ID 1, so saving the edit can't rely on finding the outgoing
        // snapshot there.
        ASSERT_EQ(slider->getSnapshotWithID(1), nullptr);
        slider->setActiveSnapshot(2, keepEdits);
        EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
        EXPECT_EQ(value(), 20.0) << "snapshot 2's state is loaded";
        // Handed back before snapshot 1 is made active again below, since an ID missing from the
        // list would be ignored.
        slider->showSnapshot(std::move(hidden));

        auto* stored = dynamic_cast<QVChannel*>(behavior->getChannelForSnapshot(1));
        ASSERT_NE(stored, nullptr);
        // The stored state is read from the behaviour itself: 33 when edits are kept, still 10
        // when they aren't. The check after it loads snapshot 1 and expects the live channel to
        // agree.
        EXPECT_EQ(stored->getValueAsDouble(kCMTimeZero), keepEdits ? 33.0 : 10.0);
        slider->setActiveSnapshot(1, true);
        EXPECT_EQ(value(), keepEdits ? 33.0 : 10.0);
    }
}

TEST_F(RigWidgetTest, MakingASnapshotActiveMovesAStillValueOntoItButLeavesAKeyedValueAsItIs)
{
    ASSERT_NE(rig, nullptr);
    // A value without keys moves onto the snapshot made active, so the
    // rigged channels show that snapshot's states as their own.
    QVRigWidget* still = widget("Still", QVRigWidget::kSlider);
    // Snapshot 2 of a new slider lies at position 1, so the value channel moves from 0 to 1.0.
    still->setActiveSnapshot(2, true);
    EXPECT_EQ(still->getValueChannel()->getValueAsDouble(kCMTimeZero), 1.0);

    // A keyed value keeps its keys: the animation is the user's, and a
    // value written at time zero would move its first key.
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVChannel* value = slider->getValueChannel();
    // With one key at time zero, writing at frame 10 adds a second, giving an animation from 0 to
    // 1. The assertions confirm this before the snapshot changes, so a failure later points at
    // setActiveSnapshot.
    value->addKeypointAt(kCMTimeZero);
    const CMTime ten = scene->getTimeForFrame(10);
    value->setValue(ten, 1.0);
    ASSERT_EQ(value->getNumberOfKeyframes(), 2u);
    ASSERT_EQ(value->getValueAsDouble(kCMTimeZero), 0.0);
    slider->setActiveSnapshot(2, true);
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
    EXPECT_EQ(value->getNumberOfKeyframes(), 2u);
    EXPECT_EQ(value->getValueAsDouble(kCMTimeZero), 0.0) << "the first key stays where it was";
    EXPECT_EQ(value->getValueAsDouble(ten), 1.0);
}

// Covers who may be rigged, what counts as rigged, drops onto a widget and the lists of rigged
// objects. A channel can have one rig at most, a widget's range and snapshot channels can't be
// rigged, but its value can be, by another widget.
TEST_F(RigWidgetTest, WhichChannelsAWidgetRigs)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVRigWidget* other = widget("Other", QVRigWidget::kSlider);
    QVChannel* xChannel = component(0);
    EXPECT_TRUE(QVRigWidget::CanRigChannel(xChannel));
    ASSERT_NE(slider->addChannel(xChannel, nullptr), nullptr);
    EXPECT_TRUE(QVRigWidget::IsChannelRigged(xChannel));
    EXPECT_TRUE(QVRigWidget::IsChannelRigged(&layer->getPositionChannel())) << "a folder with a rigged channel";
    EXPECT_TRUE(layer->getRootChannel()->isChannelRigged(xChannel)) << "the layer's root answers the channel library";
    EXPECT_FALSE(layer->getRootChannel()->isChannelRigged(component(1)));
    EXPECT_FALSE(QVRigWidget::CanRigChannel(xChannel)) << "rigged once, by any widget";
    EXPECT_FALSE(QVRigWidget::CanRigChannel(slider->getSliderMin())) << "a widget's own range";
    EXPECT_FALSE(QVRigWidget::CanRigChannel(slider->getSnapshotsFolder()));
    EXPECT_TRUE(QVRigWidget::CanRigChannel(slider->getValueChannel())) << "its value, by another widget";
    EXPECT_TRUE(QVRigWidget::CanRigChannel(component(1)));
    EXPECT_FALSE(QVRigWidget::CanRigChannel(nullptr));
    // Below a folder of the unriggable kind nothing is rigged, however deep;
    // below any other folder a channel is.
    static QVFactory unriggable(KWUUID(0x59BA7052u, 0x578511D8u, 0xA438000Au, 0x95A6EEFAu), KWUUID(), 0);
    // Channels made with a parent folder belong to that folder and aren't deleted here. The deep
    // one has an ordinary folder as its direct parent, so refusing it requires looking further up
    // than one level.
    auto* closed = new QVChannelFolder(&unriggable, KWString("Closed"), &layer->getObjectFolder(), 9001, 0);
    auto* inner = new QVChannelFolder(nullptr, KWString("Inner"), closed, 1, 0);
    auto* deep = new QVChannelDouble(0.0, KWString("Deep"), inner, 1, 0);
    auto* open = new QVChannelFolder(nullptr, KWString("Open"), &layer->getObjectFolder(), 9002, 0);
    auto* plain = new QVChannelDouble(0.0, KWString("Plain"), open, 1, 0);
    EXPECT_FALSE(QVRigWidget::CanRigChannel(deep));
    EXPECT_TRUE(QVRigWidget::CanRigChannel(plain));

    // Dropping on a widget: its own channels are refused.
    std::uint32_t operation = 9, position = 0;
    slider->allowDrag(slider->getSliderMax(), slider->getRootChannel(), 3, &operation, &position, 1);
    EXPECT_EQ(operation, 0u);
    slider->allowDrag(component(1), slider->getRootChannel(), 3, &operation, &position, 1);
    EXPECT_EQ(operation, 1u);
    EXPECT_EQ(position, 1u);
    // Takes the operation and position that allowDrag just gave. Y becomes the second rigged
    // channel, hence two rig behaviours on this widget.
    EXPECT_TRUE(slider->performDragOperation(component(1), slider->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(slider->getRigBehaviorIDs().size(), 2u);
    other->addChannel(slider->getValueChannel(), nullptr);

    std::set<std::uint32_t> objects, nodes;
    // X and Y both belong to the layer, and the results are sets, so two rigged channels give one
    // ID. The other widget's rig on this slider's value doesn't show up here.
    slider->getRiggedObjectIDs(objects);
    slider->getRiggedNodeIDs(nodes);
    EXPECT_EQ(objects, std::set<std::uint32_t>{layer->getObjectID()});
    EXPECT_EQ(nodes, std::set<std::uint32_t>{layer->getObjectID()});
}

// Puts refused channels next to an accepted one and runs CanRigChannel over the table.
TEST_F(RigWidgetTest, ChannelsNotSavedFoldersCurvesOverRangesAndARigBehavioursOwnAreNotRigged)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVChannelFolder& object = layer->getObjectFolder();
    // Each refused channel sits beside a plain one that is accepted, so the
    // refusal is the kind's or the flag's, not the folder's.
    auto* plain = new QVChannelDouble(0.0, KWString("Plain"), &object, 9101, 0);
    auto* notSaved = new QVChannelDouble(0.0, KWString("Not Saved"), &object, 9102, kQVChannelFlagNotSaved);
    auto* folder = new QVChannelFolder(nullptr, KWString("Folder"), &object, 9103, 0);
    auto* curve = new QVChannelCurve(nullptr, KWString("Curve"), &object, 9104, 0);
    auto* percent = new QVChannelPercentOverRange(0.5, KWString("Percent"), &object, 9105, 0);
    auto* pair = new QVChannel2DOverRange(0.0, 0.0, KWString("Pair"), &object, 9106, 0);
    QVRigBehavior* behavior = slider->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    // Making the channel under the behaviour's root is what ties it to the behaviour. The
    // assertion makes sure of that, since otherwise the refusal could have some other cause.
    auto* behaviours = new QVChannelDouble(0.0, KWString("Of The Rig Behaviour"), behavior->getRootChannel(), 9107, 0);
    ASSERT_EQ(behaviours->getObjectManipulator(), behavior);
    // Has no parent, so nothing else frees it and it is deleted by hand at the end.
    auto* loose = new QVChannelDouble(0.0, KWString("Loose"), nullptr, 9108, 0);
    const struct {
        const char* what;
        // The base class, because a folder is one of the cases and is not a QVChannel.
        const QVChannelBase* channel;
        bool rigged;
    } cases[] = {
        {"a plain channel of the layer", plain, true},
        {"no object", loose, false},
        {"not saved (flag 8)", notSaved, false},
        {"a folder, neither plain nor compound", folder, false},
        {"a curve channel", curve, false},
        {"a percent over a range", percent, false},
        {"a 2D value over a range", pair, false},
        {"a rig behaviour's own channel", behaviours, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVRigWidget::CanRigChannel(c.channel), c.rigged) << c.what;
    }
    delete loose;
}

// Follows edit mode through its three exits: ended, cancelled, and cut short by removing the
// widget. Between start and end each changed channel leaves an entry; ending compares old and new
// states and rigs what differs.
TEST_F(RigWidgetTest, EditModeRigsTheChannelsThatReallyChanged)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    // X = 5 and Y = 6 are the states from before edit mode, which snapshot 1 must hold afterwards.
    setX(5);
    component(1)->setValue(kCMTimeZero, 6);
    // On the second snapshot; the opacity is changed and changed back.
    slider->getValueChannel()->setValue(kCMTimeZero, 1.0);
    // From here the document names this widget as the one in edit mode, and its value channel is
    // disabled, so the value can't move off snapshot 2 while changes are gathered.
    slider->willStartEditMode();
    EXPECT_EQ(doc->document->editModeWidget(), slider);
    EXPECT_FALSE(slider->getValueChannel()->isEnabled());
    setX(50);
    component(1)->setValue(kCMTimeZero, 60);
    ASSERT_EQ(slider->getEditModeEntries().size(), 1u) << "X then Y: the whole position, once";
    // An entry is resolved against a scene to get its channel. Two components of one compound
    // channel collapse into an entry for their parent.
    EXPECT_EQ(slider->getEditModeEntries()[0].resolve(scene), &layer->getPositionChannel());
    auto* scale = dynamic_cast<QVChannel*>(layer->getScaleChannel().getChild(0));
    ASSERT_NE(scale, nullptr);
    const double scaleBefore = scale->getValueAsDouble(kCMTimeZero);
    // The first write makes an entry, and putting the old value back doesn't remove it, so there
    // are two entries now. The scale is dropped when edit mode ends, because its value is the same
    // as before.
    scale->setValue(kCMTimeZero, scaleBefore + 1);
    scale->setValue(kCMTimeZero, scaleBefore);
    EXPECT_EQ(slider->getEditModeEntries().size(), 2u);

    slider->willEndEditMode();
    EXPECT_EQ(doc->document->editModeWidget(), nullptr);
    EXPECT_FALSE(slider->isInEditMode());
    EXPECT_TRUE(slider->getValueChannel()->isEnabled());
    EXPECT_TRUE(QVRigWidget::IsChannelRigged(&layer->getPositionChannel()));
    EXPECT_FALSE(QVRigWidget::IsChannelRigged(scale)) << "changed and changed back: not rigged";
    ASSERT_EQ(slider->getRigBehaviors().size(), 1u);
    QVRigBehavior* behavior = slider->getRigBehaviors().front();
    // Position was rigged as a whole, so the state stored for a snapshot is a folder and c picks
    // the component inside it. With id 2 and c 1 it reads the Y stored for snapshot 2.
    auto stored = [&](std::uint32_t id, std::size_t c) {
        auto* folder = dynamic_cast<QVChannelFolder*>(behavior->getChannelForSnapshot(id));
        return dynamic_cast<QVChannel*>(folder->getChild(c))->getValueAsDouble(kCMTimeZero);
    };
    EXPECT_EQ(stored(2, 0), 50.0) << "the snapshot at the value holds the new state";
    EXPECT_EQ(stored(2, 1), 60.0);
    EXPECT_EQ(stored(1, 0), 5.0) << "the others the old one";
    EXPECT_EQ(stored(1, 1), 6.0);

    // Cancelled: changes kept, nothing rigged.
    slider->willStartEditMode();
    component(2)->setValue(kCMTimeZero, 9);
    slider->willCancelEditMode();
    EXPECT_EQ(doc->document->editModeWidget(), nullptr);
    EXPECT_TRUE(slider->getEditModeEntries().empty());
    EXPECT_EQ(slider->getRigBehaviors().size(), 1u);

    // Taking the widget out of its scene in edit mode ends edit mode.
    slider->willStartEditMode();
    // Taking the widget out gives it to the test, which deletes it below. If edit mode didn't end
    // here, the document would go on pointing at a deleted widget.
    rig->removeDescendant(slider);
    EXPECT_EQ(doc->document->editModeWidget(), nullptr);
    EXPECT_FALSE(slider->isInEditMode());
    delete slider;
}

TEST_F(RigWidgetTest, CopiesRenamingAndAssignment)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    slider->createSnapshotWithValue(0.5, kCMTimeZero);
    slider->getSliderMax()->setValue(kCMTimeZero, 30);
    // Snapshot 2 is made active so that the copy has something other than the starting ID 1 to
    // carry over.
    slider->setActiveSnapshot(2, false);

    // Lives on the stack and is in no rig or scene, so the copy must stand without them. It takes
    // over the snapshots, range and active ID, but not an open change bracket or edit mode
    // entries.
    QVRigWidget copy(*slider, 0);
    EXPECT_EQ(copy.getWidgetType(), QVRigWidget::kSlider);
    EXPECT_EQ(copy.numberOfSnapshots(), 3u);
    EXPECT_EQ(copy.getActiveSnapshotID(), 2u);
    EXPECT_EQ(copy.getRigBehaviorIDs(), slider->getRigBehaviorIDs());
    ASSERT_NE(copy.getSliderMax(), nullptr);
    EXPECT_EQ(copy.getSliderMax()->getValueAsDouble(kCMTimeZero), 30.0);
    EXPECT_FALSE(copy.isInActiveSnapshotChange());
    EXPECT_TRUE(copy.getEditModeEntries().empty());

    QVRigWidget* checkbox = widget("Check", QVRigWidget::kCheckbox);
    // Goes through the base class on purpose, so that the virtual assignment of the scene node is
    // the one tested. It replaces the kind too: the checkbox becomes a slider with three snapshots
    // and a value channel of its own. Unlike a copy, it ends with no active snapshot.
    static_cast<QVSceneNode&>(*checkbox) = *slider;
    EXPECT_EQ(checkbox->getWidgetType(), QVRigWidget::kSlider);
    EXPECT_EQ(checkbox->numberOfSnapshots(), 3u);
    EXPECT_EQ(checkbox->getSnapshotsFolder()->getNumberOfChildren(), 3u);
    EXPECT_EQ(checkbox->getActiveSnapshotID(), 0u) << "no snapshot active after assignment";
    EXPECT_NE(checkbox->getValueChannel(), slider->getValueChannel());
    // A layer is not a rig widget, so the assignment throws, as a failed reference cast does.
    EXPECT_THROW(static_cast<QVSceneNode&>(*checkbox) = *layer, std::bad_cast);

    // Renaming the widget has to rename its value channel as well.
    slider->setName(KWString("Size"), false);
    EXPECT_EQ(slider->getValueChannel()->getName().toUTF8(), "Size");
}

TEST_F(RigWidgetTest, DeletingAWidgetDeletesTheRigBehavioursItDrives)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVRigBehavior* a = slider->addChannel(component(0), nullptr);
    QVRigBehavior* b = slider->addChannel(component(1), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Taken before the deletion, because a and b must not be used once their behaviours are gone.
    const std::uint32_t ids[] = {a->getObjectID(), b->getObjectID()};
    EXPECT_TRUE(slider->deleteThis(slider->getRootChannel()));
    for (std::uint32_t id : ids)
        EXPECT_EQ(scene->getObject(id), nullptr);
    // With the behaviour gone the channel no longer counts as rigged, and the rig has no widgets
    // left.
    EXPECT_FALSE(QVRigWidget::IsChannelRigged(component(0)));
    EXPECT_EQ(rig->numberOfDescendants(), 0u);
}

// Saves four widgets, one ordinary slider and three with something unusual, and checks each after
// loading: range, snapshots, entries, kind, and the stored states that are dropped.
TEST_F(RigWidgetTest, TheBodyReadsBackWithItsKindRangeAndSnapshots)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Range", QVRigWidget::kSlider);
    // The value channel holds 0..1 and the range turns it into what is displayed: minimum 10 is
    // the offset and 30 - 10 = 20 the scale. So 0.5 shows as 10 + 0.5 * 20 = 20, and displaying 15
    // stores (15 - 10) / 20 = 0.25.
    slider->getSliderMin()->setValue(kCMTimeZero, 10);
    slider->getSliderMax()->setValue(kCMTimeZero, 30);
    QVRigWidget* flat = widget("Flat", QVRigWidget::kSlider);
    flat->getSliderMin()->setValue(kCMTimeZero, 50);
    flat->getSliderMax()->setValue(kCMTimeZero, 50);
    QVRigWidget* popup = widget("Menu", QVRigWidget::kPopUp);
    // The pop-up's entries are an editable list that travels with the
    // project: one entry renamed and one inserted, as its inspector row does.
    auto* entries = dynamic_cast<QVChannelEnumWithList*>(popup->getValueChannel());
    ASSERT_NE(entries, nullptr) << "a pop-up widget's value is an editable list";
    ASSERT_EQ(entries->getNumberOfStrings(), 3u);
    entries->insertString(KWString("Wide"), 1, 7);
    // A widget with no kind read: kind 1 and no value channel.
    auto* bare = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Bare"), 0));
    rig->addWidget(bare);
    // A stored state for a snapshot the widget does not have.
    QVRigBehavior* behavior = slider->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    // Rigging X stored states for snapshots 1 and 2. State 77 has no snapshot and the second state
    // 2 is a repeat, which makes four children; after loading, two must be left, 1 and 2 in that
    // order.
    behavior->createDefaultSnapshot(77, nullptr);
    behavior->createDefaultSnapshot(2, nullptr);
    ASSERT_EQ(behavior->getSnapshotFolder()->getNumberOfChildren(), 4u);
    // Object IDs survive saving, so they find the same widgets in the loaded scene, where the
    // pointers above mean nothing.
    const std::uint32_t ids[] = {slider->getObjectID(), flat->getObjectID(), popup->getObjectID(),
                                 bare->getObjectID()};

    // Cleared so that the message searched for below must come from this round trip and not from
    // the set-up.
    logged.clear();
    QVScene* read = roundTrip("rig-widget-body");
    ASSERT_NE(read, nullptr);
    auto* readSlider = dynamic_cast<QVRigWidget*>(read->getNode(ids[0]));
    auto* readFlat = dynamic_cast<QVRigWidget*>(read->getNode(ids[1]));
    auto* readPopup = dynamic_cast<QVRigWidget*>(read->getNode(ids[2]));
    auto* readBare = dynamic_cast<QVRigWidget*>(read->getNode(ids[3]));
    ASSERT_TRUE(readSlider && readFlat && readPopup && readBare);
    EXPECT_EQ(readSlider->getValueOffset(), 10.0);
    EXPECT_EQ(readSlider->getValueScale(), 20.0);
    EXPECT_DOUBLE_EQ(readSlider->getValueChannel()->toDisplayValue(0.5), 20.0) << "shown from 10 to 30";
    EXPECT_DOUBLE_EQ(readSlider->getValueChannel()->toDisplayValue(0.0), 10.0);
    readSlider->setDisplayedValue(kCMTimeZero, 15);
    EXPECT_DOUBLE_EQ(readSlider->getValueChannel()->getValueAsDouble(kCMTimeZero), 0.25);
    // A maximum not above the minimum keeps the least span, logged.
    EXPECT_EQ(readFlat->getSliderMax()->getValueAsDouble(kCMTimeZero), 50.01);
    // Compared with a tolerance because 50.01 - 50 is not exactly 0.01 in binary floating point.
    EXPECT_NEAR(readFlat->getValueScale(), 0.01, 1e-9);
    EXPECT_NE(logged.find("not above its minimum"), std::string::npos) << logged;
    EXPECT_EQ(readPopup->getWidgetType(), QVRigWidget::kPopUp);
    // Still three, although four strings come back: inserting a string into the list doesn't add a
    // snapshot.
    EXPECT_EQ(readPopup->numberOfSnapshots(), 3u);
    auto* readEntries = dynamic_cast<QVChannelEnumWithList*>(readPopup->getValueChannel());
    ASSERT_NE(readEntries, nullptr);
    ASSERT_EQ(readEntries->getNumberOfStrings(), 4u) << "the entries were read back";
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(readEntries->getString(i).toUTF8(), entries->getString(i).toUTF8()) << i;
        EXPECT_EQ(readEntries->getTag(i), entries->getTag(i)) << i;
    }
    EXPECT_EQ(readBare->getWidgetType(), QVRigWidget::kCheckbox);
    EXPECT_EQ(readBare->getValueChannel(), nullptr);
    // Stored states of unknown or repeated snapshots are dropped on load.
    ASSERT_EQ(readSlider->getRigBehaviors().size(), 1u);
    QVRigBehavior* readBehavior = readSlider->getRigBehaviors().front();
    ASSERT_EQ(readBehavior->getSnapshotFolder()->getNumberOfChildren(), 2u);
    EXPECT_EQ(readBehavior->getSnapshotFolder()->getChild(0)->getID(), 1u);
    EXPECT_EQ(readBehavior->getSnapshotFolder()->getChild(1)->getID(), 2u);
}

TEST_F(RigWidgetTest, AnActiveIDOfNoSnapshotFromAFileIsLeftForTheNextKnownOne)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    slider->addChannel(component(0), nullptr);
    setX(10);
    slider->setActiveSnapshot(2, true);
    setX(20);
    slider->setActiveSnapshot(1, true);
    // Written straight into the channel, since setActiveSnapshot would ignore 99. This is how an
    // unknown ID gets into the file.
    slider->getActiveSnapshotChannel()->setValue(kCMTimeZero, 99);
    const std::uint32_t id = slider->getObjectID();
    QVScene* read = roundTrip("rig-unknown-active");
    ASSERT_NE(read, nullptr);
    auto* readSlider = dynamic_cast<QVRigWidget*>(read->getNode(id));
    ASSERT_NE(readSlider, nullptr);
    EXPECT_EQ(readSlider->getActiveSnapshotID(), 99u);
    // Swapping one unknown ID for another is refused, so 99 stays. The move to 2 then has to work
    // with edits kept, although the outgoing ID has no snapshot to save them into.
    readSlider->setActiveSnapshot(98, true);
    EXPECT_EQ(readSlider->getActiveSnapshotID(), 99u);
    readSlider->setActiveSnapshot(2, true);
    EXPECT_EQ(readSlider->getActiveSnapshotID(), 2u);
}

TEST_F(RigWidgetTest, TheAspectRatioWidgetNamesAndChoosesItsSnapshots)
{
    ASSERT_NE(scene, nullptr);
    struct Row {
        double ratio;
        std::string name;
    };
    // A ratio close to a known one takes its name: 1.78 is near 16/9 = 1.7778 and 1.82 near 1.8.
    // The ratio 1.7 is about 0.08 from 16:9, too far, so it is written out with two decimals.
    const Row rows[] = {
        {1.78, QVLocalizedString("Rig Aspect Ratio 16:9").toUTF8()},
        {1.82, QVLocalizedString("Rig Aspect Ratio 1.8:1").toUTF8()},
        {1.3333, QVLocalizedString("Rig Aspect Ratio 4:3").toUTF8()},
        {1.5, QVLocalizedString("Rig Aspect Ratio 3:2").toUTF8()},
        {1.7, "1.70:1"},
        {2.39, "2.39:1"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QVRigWidgetAspectRatio::GetNameForAspectRatio(row.ratio).toUTF8(), row.name) << row.ratio;

    QVRigWidgetAspectRatio* ratio = aspectRatioWidget(*scene);
    ASSERT_NE(ratio, nullptr);
    ratio->createSnapshotWithValue(4.0 / 3.0, kCMTimeZero);
    ratio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero);
    ratio->addChannel(component(0), nullptr);
    const std::uint32_t wide = ratio->getSnapshots()[1]->getID();
    // A target ratio that a snapshot holds makes that snapshot active, so 100 is written while
    // 16:9 is active and 40 while 4:3 is. Each is saved on the switch that follows.
    ratio->setTargetDisplayAspectRatio(16.0 / 9.0, true);
    EXPECT_EQ(ratio->getActiveSnapshotID(), wide);
    setX(100);
    ratio->setTargetDisplayAspectRatio(4.0 / 3.0, true);
    setX(40);
    ratio->setTargetDisplayAspectRatio(2.0, true);
    EXPECT_EQ(ratio->getActiveSnapshotID(), 0u) << "no snapshot at 2";
    // Past 16:9 the channel extrapolates from the two stored states.
    const double t = (2.0 - 4.0 / 3.0) / (16.0 / 9.0 - 4.0 / 3.0);
    EXPECT_NEAR(x(), 40 + (100 - 40) * t, 1e-9);

    // Read back, the snapshots are named from their positions; two at one
    // ratio show the lower alone.
    ratio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero);
    // Replaces the folder's name before saving, to show that loading takes the name from the
    // position and not from the file.
    ratio->getSnapshots()[0]->getRootFolder().setName(KWString("saved name"), false);
    QVScene* read = roundTrip("rig-aspect-ratio");
    ASSERT_NE(read, nullptr);
    QVRigWidgetAspectRatio* readRatio = aspectRatioWidget(*read);
    ASSERT_NE(readRatio, nullptr);
    ASSERT_EQ(readRatio->numberOfSnapshots(), 3u);
    EXPECT_EQ(readRatio->getSnapshots()[0]->getRootFolder().getName().toUTF8(),
              QVLocalizedString("Rig Aspect Ratio 4:3").toUTF8());
    readRatio->sortSnapshots(false);
    Selection s = select(*readRatio, 1.9);
    EXPECT_TRUE(std::isfinite(s.mix));
    EXPECT_EQ(s.mix, 0.0);
    EXPECT_EQ(s.upper, 0u);
    EXPECT_EQ(s.lower, readRatio->getSnapshots()[1]->getID());
}

// The first ratio stored gets ID 1, which the widget already names as active, so the value moves
// onto it. A ratio stored later changes neither the active snapshot nor the value.
TEST_F(RigWidgetTest, TheAspectRatioWidgetsFirstSnapshotIsTheActiveOne)
{
    ASSERT_NE(scene, nullptr);
    // The widget names snapshot 1 active from the start, so the first ratio
    // stored is the one the rigged channels then show as their own.
    QVRigWidgetAspectRatio* ratio = aspectRatioWidget(*scene);
    ASSERT_NE(ratio, nullptr);
    ASSERT_EQ(ratio->numberOfSnapshots(), 0u);
    QVRigSnapshot* first = ratio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getID(), 1u);
    EXPECT_EQ(ratio->getActiveSnapshotID(), 1u);
    ratio->createSnapshotWithValue(4.0 / 3.0, kCMTimeZero);
    EXPECT_EQ(ratio->getActiveSnapshotID(), 1u) << "a second ratio leaves the first active";
    ASSERT_NE(ratio->getValueChannel(), nullptr);
    EXPECT_NEAR(ratio->getValueChannel()->getValueAsDouble(kCMTimeZero), 16.0 / 9.0, 1e-12);
    // The value sits on the active snapshot, so the rigged channels pass their own values through.
    EXPECT_TRUE(ratio->doPassThrough(kCMTimeZero));

    // Loaded into a host's effect, the rigged channels' states go into the
    // active snapshot.
    QVRigBehavior* behavior = ratio->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    // Changes the live channel while the stored state stays as it was, which the assertion before
    // the call makes sure of. didFinishLoadingIntoPlexaEffect must then copy 70 into snapshot 1
    // and leave snapshot 2 alone.
    setX(70);
    auto* stored = dynamic_cast<QVChannel*>(behavior->getChannelForSnapshot(1));
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->getValueAsDouble(kCMTimeZero), 70.0);
    ratio->didFinishLoadingIntoPlexaEffect();
    EXPECT_EQ(stored->getValueAsDouble(kCMTimeZero), 70.0);
    auto* other = dynamic_cast<QVChannel*>(behavior->getChannelForSnapshot(2));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->getValueAsDouble(kCMTimeZero), 70.0) << "the other ratio keeps its state";
}

TEST_F(RigWidgetTest, TheAspectRatioWidgetsValueIsReadBackWithoutAStoredRatio)
{
    ASSERT_NE(scene, nullptr);
    // A project that never used the widget reads back without its channels
    // (its body stays as it was).
    QVScene* untouched = roundTrip("rig-aspect-untouched");
    ASSERT_NE(untouched, nullptr);
    QVRigWidgetAspectRatio* plain = aspectRatioWidget(*untouched);
    ASSERT_NE(plain, nullptr);
    // Before its first use the widget has no channels at all, so code that reads its value, active
    // snapshot or snapshot folder has to expect null.
    EXPECT_EQ(plain->getValueChannel(), nullptr);
    EXPECT_EQ(plain->getActiveSnapshotChannel(), nullptr);
    EXPECT_EQ(plain->getSnapshotsFolder(), nullptr);

    // The project's ratio set to 2 with no ratio stored: the file holds the
    // widget's value, and reading it back keeps it.
    QVRigWidgetAspectRatio* ratio = aspectRatioWidget(*scene);
    ASSERT_NE(ratio, nullptr);
    bool changed = false;
    // Set through the scene this time. That makes the widget's channels without storing a
    // snapshot, and the active ID becomes 0.
    ASSERT_TRUE(scene->setTargetDisplayAspectRatio(2.0, true, &changed));
    ASSERT_TRUE(changed);
    ASSERT_NE(ratio->getValueChannel(), nullptr);
    ASSERT_EQ(ratio->numberOfSnapshots(), 0u);
    ASSERT_EQ(ratio->getActiveSnapshotID(), 0u);
    QVScene* read = roundTrip("rig-aspect-value");
    ASSERT_NE(read, nullptr);
    QVRigWidgetAspectRatio* readRatio = aspectRatioWidget(*read);
    ASSERT_NE(readRatio, nullptr);
    ASSERT_NE(readRatio->getValueChannel(), nullptr) << "the value is read back";
    EXPECT_EQ(readRatio->getValueChannel()->getValueAsDouble(kCMTimeZero), 2.0);
    ASSERT_NE(readRatio->getActiveSnapshotChannel(), nullptr);
    EXPECT_EQ(readRatio->getActiveSnapshotID(), 0u);
    ASSERT_NE(readRatio->getSnapshotsFolder(), nullptr);
    EXPECT_EQ(readRatio->numberOfSnapshots(), 0u);

    // The first ratio stored later starts from the value read.
    QVRigSnapshot* first = readRatio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readRatio->getValueChannel()->getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_EQ(readRatio->getActiveSnapshotID(), 0u);
    EXPECT_FALSE(readRatio->doPassThrough(kCMTimeZero));
}

// One thread evaluates the rigged channel while the test switches snapshots a hundred times. With
// 10, 15 and 20 stored, a value outside 10..20 would mean a half-made change had been seen.
TEST_F(RigWidgetTest, EvaluationOnAnotherThreadWhileTheActiveSnapshotChanges)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVRigBehavior* behavior = slider->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    setX(10);
    slider->setActiveSnapshot(2, true);
    setX(20);
    slider->setActiveSnapshot(1, true);
    slider->createSnapshotWithValue(0.5, kCMTimeZero);
    slider->sortSnapshots(false);
    // The reader sees only stored or blended states, whatever it meets.
    std::atomic<bool> done{false};
    std::atomic<int> outside{0};
    std::thread reader([&] {
        QVChannel* channel = component(0);
        while (!done.load()) {
            // The snapshot choice is cached for the length of one evaluation and cleared after it,
            // so the next pass picks up the current snapshot.
            behavior->cacheCurrentSnapshotID(kCMTimeZero);
            const double v = channel->getValueAsDouble(kCMTimeZero);
            behavior->clearCurrentSnapshotIDCache();
            // Written as a negated range so that a NaN counts as outside as well; comparing v < 10
            // || v > 20 would let it through.
            if (!(v >= 10.0 && v <= 20.0))
                outside.fetch_add(1);
        }
    });
    const std::uint32_t ids[] = {1, 3, 2};
    for (int i = 0; i < 100; ++i)
        slider->setActiveSnapshot(ids[i % 3], true);
    // Must come before join, or the reader's loop would never end.
    done = true;
    reader.join();
    EXPECT_EQ(outside.load(), 0);
    // 99 % 3 is 0, so the last switch goes to ids[0], snapshot 1.
    EXPECT_EQ(slider->getActiveSnapshotID(), ids[99 % 3]);
}

TEST_F(RigWidgetTest, DuplicatingARiggedFilterRigsTheDuplicatesParameterToo)
{
    ASSERT_NE(rig, nullptr);
    KWUUID keyer;
    // The keyer's class ID is looked up by factory name among the built-in rows, so the test
    // carries no copy of it.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVPrimatteRT_Factory")
            keyer = row.classID;
    QVEffect* filter = theApp->createEffect(keyer, KWString("Key"), 0);
    ASSERT_NE(filter, nullptr);
    layer->addEffect(filter, nullptr);
    QVChannel* parameter = nullptr;
    // Takes the first parameter that may be rigged, so the test doesn't depend on the filter's
    // parameter layout.
    for (QVChannelBase* channel : filter->getRootChannel()->getAllDescendantsFlattened())
        if (auto* value = dynamic_cast<QVChannel*>(channel); value && QVRigWidget::CanRigChannel(value)) {
            parameter = value;
            break;
        }
    ASSERT_NE(parameter, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    ASSERT_NE(slider->addChannel(parameter, nullptr), nullptr);
    // Counted after rigging, because the rig behaviour of a filter's parameter sits on the layer.
    // Duplicating the filter must then add exactly one.
    const std::size_t before = layer->getBehaviors().size();

    scene->selectObject(filter, false, false);
    scene->duplicateSelected();
    ASSERT_EQ(layer->getEffects().size(), 2u);
    // Works out which of the two is new, without relying on where the duplicate is put.
    QVEffect* duplicate = layer->getEffects().front() == filter ? layer->getEffects().back() : layer->getEffects().front();
    ASSERT_NE(duplicate, filter);
    EXPECT_EQ(layer->getBehaviors().size(), before + 1);
    int onDuplicate = 0;
    for (QVBehavior* behavior : layer->getBehaviors())
        if (auto* rigged = dynamic_cast<QVRigBehavior*>(behavior); rigged && rigged->getAffectedObject() == duplicate) {
            ++onDuplicate;
            // The new behaviour is driven by the same widget, so one slider moves both filters.
            EXPECT_EQ(rigged->getWidget(), slider);
        }
    EXPECT_EQ(onDuplicate, 1);

    // Copied to the pasteboard, a filter carries the rig driving it.
    QVPasteList list;
    QVRigBehavior::AddAffectingRigBehaviorsToPasteList(filter, list, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(dynamic_cast<QVRigBehavior*>(list.at(0)->getInstance()), nullptr);
    // Adds to the same list, so a size still at 1 shows that passing a layer appends nothing.
    QVRigBehavior::AddAffectingRigBehaviorsToPasteList(layer, list, false);
    EXPECT_EQ(list.size(), 1u) << "only filters and behaviours carry their rigs";
}

TEST_F(RigWidgetTest, ARigAnimatesWhenItsWidgetsValueIsKeyed)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVRigBehavior* behavior = slider->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    // The widget's value decides: without keys the rig gives one constant state, and with keys at
    // 0 and 1 the rigged channel changes over time.
    EXPECT_FALSE(behavior->doesCreateAnimation());
    slider->getValueChannel()->addKeypointAt(kCMTimeZero);
    slider->getValueChannel()->setValue(scene->getTimeForFrame(10), 1.0);
    EXPECT_TRUE(behavior->doesCreateAnimation());
}

TEST_F(RigWidgetTest, ABehaviourWhoseWidgetIsGoneIsSwitchedOffOnLoadAndPassesItsInput)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = widget("Amount", QVRigWidget::kSlider);
    QVRigBehavior* behavior = slider->addChannel(component(0), nullptr);
    ASSERT_NE(behavior, nullptr);
    setX(10);
    slider->setActiveSnapshot(2, true);
    setX(20);
    slider->setActiveSnapshot(1, true);
    const std::uint32_t id = behavior->getObjectID();
    // Gone outside undo: the behaviour stays behind.
    rig->removeDescendant(slider);
    delete slider;
    QVScene* read = roundTrip("rig-widget-gone");
    ASSERT_NE(read, nullptr);
    auto* readBehavior = dynamic_cast<QVRigBehavior*>(read->getObject(id));
    ASSERT_NE(readBehavior, nullptr);
    EXPECT_FALSE(readBehavior->isEnabled());
    EXPECT_EQ(readBehavior->getWidget(), nullptr);
    // Without a widget the behaviour has no state to choose, so the input 33.0 comes back
    // unchanged.
    EXPECT_EQ(readBehavior->solveNode(1, kCMTimeZero, 0.0, 33.0), 33.0);
}

// --- The rig node ------------------------------------------------------------------------------

TEST_F(RigWidgetTest, RigsGatherAheadOfTheFrontmostAndMakeNamedWidgets)
{
    ASSERT_NE(rig, nullptr);
    QVRig* added = QVRig::AddNewRigToDocument(doc->document);
    ASSERT_NE(added, nullptr);
    std::vector<QVSceneNode*> roots(scene->getRootNodes().begin(), scene->getRootNodes().end());
    // Gives a node's index among the roots. A node that isn't there gives the number of roots, so
    // a missing one would fail the comparison below.
    const auto at = [&](QVSceneNode* node) { return std::find(roots.begin(), roots.end(), node) - roots.begin(); };
    EXPECT_EQ(at(added) + 1, at(rig)) << "right before the frontmost rig";
    EXPECT_TRUE(added->isSelected());

    const struct {
        std::uint32_t kind;
        const char* key;
    } kinds[] = {{1, "Widget Type Checkbox"}, {2, "Widget Type Pop Up"}, {3, "Widget Type Slider"}};
    for (const auto& k : kinds) {
        QVRigWidget* w = added->createWidget(k.kind);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getWidgetType(), k.kind);
        EXPECT_EQ(w->getName().toUTF8(), QVLocalizedString(k.key).toUTF8());
        EXPECT_EQ(added->getDescendantAtIndex(0), w) << "at the front";
    }
    // A kind that doesn't exist gives null and no widget.
    EXPECT_EQ(added->createWidget(9), nullptr);
    // Makes the widget, rigs the channel on it and selects it in a single step.
    QVRigWidget* made = added->addChannelToNewWidget(component(2), QVRigWidget::kCheckbox);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getRigBehaviorIDs().size(), 1u);
    EXPECT_TRUE(made->isSelected());
}

TEST_F(RigWidgetTest, ChannelsDroppedOnARigMakeOneSliderAndWidgetsReorder)
{
    ASSERT_NE(rig, nullptr);
    QVChannelBase* dropped[] = {component(0), component(1), component(2)};
    // Position 1 means onto the target, 2 before it and 3 after it. An operation of 0 is a
    // refusal.
    std::uint32_t operation = 0, position = 1;
    rig->allowDrag(dropped[0], rig->getRootChannel(), 3, &operation, &position, 3);
    EXPECT_EQ(operation, 1u);
    position = 2;
    rig->allowDrag(dropped[0], rig->getRootChannel(), 3, &operation, &position, 3);
    EXPECT_EQ(operation, 0u) << "channels go onto the rig only";
    QVPasteList list;
    for (QVChannelBase* channel : dropped)
        list.append(new QVPasteEntry(channel, nullptr, nullptr, KWString(), KWString(), 0));
    // Called once with the whole list, before the drops. The three performDragOperation calls then
    // share one new slider instead of making one each.
    ASSERT_TRUE(rig->prepareForDragOperation(&list, rig->getRootChannel(), 0, 0));
    for (QVChannelBase* channel : dropped)
        EXPECT_TRUE(rig->performDragOperation(channel, rig->getRootChannel(), 1, 1, 3, 0, kCMTimeZero));
    ASSERT_EQ(rig->numberOfDescendants(), 1u);
    auto* slider = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(0));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getWidgetType(), QVRigWidget::kSlider);
    EXPECT_EQ(slider->getRigBehaviorIDs().size(), 3u);
    EXPECT_TRUE(slider->isSelected());

    // Widgets A, B, C: B onto A goes before it; then B onto C after it.
    rig->removeDescendant(slider);
    delete slider;
    // Made in reverse because each new widget goes to the front, which leaves the order A, B, C.
    QVRigWidget* c = widget("C", QVRigWidget::kCheckbox);
    QVRigWidget* b = widget("B", QVRigWidget::kCheckbox);
    QVRigWidget* a = widget("A", QVRigWidget::kCheckbox);
    (void)c;
    // Writes the widget order and the channel folder order side by side, such as "ABC|ABC". A
    // reorder has to change both, and a mismatch shows at once.
    auto names = [&] {
        std::string text;
        for (std::uint32_t i = 0; i < rig->numberOfDescendants(); ++i)
            text += dynamic_cast<QVSceneNode*>(rig->getDescendantAtIndex(i))->getName().toUTF8();
        text += "|";
        for (QVChannelBase* channel : rig->getWidgetsFolder()->getChildren())
            text += channel->getName().toUTF8();
        return text;
    };
    ASSERT_EQ(names(), "ABC|ABC");
    QVPasteList widgets;
    widgets.append(new QVPasteEntry(b, nullptr, nullptr, KWString(), KWString(), 0));
    operation = 0;
    // A widget drag answers with operation 2, where channels got 1. The side depends on the
    // direction: B comes after A in the list, so it goes before A and gives BAC. From there B
    // comes before C, so dropping it on C puts it after and gives ACB.
    rig->allowDrag(b, a->getRootChannel(), 3, &operation, &position, 1);
    EXPECT_EQ(operation, 2u);
    EXPECT_EQ(position, 2u);
    ASSERT_TRUE(rig->prepareForDragOperation(&widgets, a->getRootChannel(), 0, 0));
    rig->performDragOperation(b, a->getRootChannel(), operation, position, 1, 0, kCMTimeZero);
    EXPECT_EQ(names(), "BAC|BAC");
    rig->allowDrag(b, c->getRootChannel(), 3, &operation, &position, 1);
    EXPECT_EQ(position, 3u);
    ASSERT_TRUE(rig->prepareForDragOperation(&widgets, c->getRootChannel(), 0, 0));
    rig->performDragOperation(b, c->getRootChannel(), operation, position, 1, 0, kCMTimeZero);
    EXPECT_EQ(names(), "ACB|ACB");
}

// The colour and grey icon names share their suffix, which depends on the kind, and each kind has
// its own icon ID.
TEST_F(RigWidgetTest, EachKindHasItsListIcons)
{
    struct Row {
        std::uint32_t kind;
        const char* suffix;
        std::uint32_t id;
    };
    for (const Row& row : {Row{QVRigWidget::kCheckbox, "RigCheckbox", 34u}, Row{QVRigWidget::kPopUp, "RigPopup", 33u},
                           Row{QVRigWidget::kSlider, "RigSlider", 32u}}) {
        QVRigWidget* w = widget("Icon", row.kind);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getIconName().toUTF8(), std::string("M_LayersList_ObjectIconColor-") + row.suffix);
        EXPECT_EQ(w->getIconNameBW().toUTF8(), std::string("M_LayersList_ObjectIconGrey-") + row.suffix);
        EXPECT_EQ(w->getIconID(), row.id);
    }
}

} // namespace rigwidget_test
