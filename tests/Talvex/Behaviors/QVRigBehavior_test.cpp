// Rig behaviours on a layer of a new document: the stored state of each
// widget snapshot, the blend a slider's value selects (per component, held
// and eased segments, menus not blended), passing the channel's own value
// through on the active snapshot, making a snapshot active load the stored
// states, the selection cached for a frame build, and a round trip of the
// rig through a saved project.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace rigbehavior_test {

// Class IDs for createSceneNode. The fixture casts the created nodes to QVGroup and QVRigWidget,
// so each ID must name a class of that kind.
const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

class RigBehaviorTest : public ::testing::Test {
protected:
    // Log sink and interaction are in place before the library starts. If no scene results, the
    // constructor returns early with layer and slider still null, which is why each test begins by
    // asserting that slider is set.
    RigBehaviorTest()
    {
        // Silences the log for the test. setSink returns the sink it replaces, which the
        // destructor puts back.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        layer = dynamic_cast<QVGroup*>(theApp->createSceneNode(kLayerClass, KWString("layer"), 0));
        scene->addRootNode(layer);
        slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Amount"), 0));
        slider->setWidgetType(QVRigWidget::kSlider);
        scene->addRootNode(slider);
    }
    // Undoes the setup in reverse: the document goes before the library is shut down, and the
    // interaction is uninstalled while the member it points to still exists.
    ~RigBehaviorTest() override
    {
        QVXFreeDocument(doc, 1, 0);
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    QVChannel* component(std::size_t i)
    {
        return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(i));
    }
    // Reads the evaluated value, with the rig's blend applied. getCurveValue, used in some tests,
    // reads what is stored in the channel itself, and the two differ whenever the slider is off
    // the active snapshot.
    double x(double frame = 0) { return component(0)->getValueAsDouble(scene->getTimeForFrame(frame)); }
    double y(double frame = 0) { return component(1)->getValueAsDouble(scene->getTimeForFrame(frame)); }
    // Writes the channel's own value, which is an edit of the active snapshot. It reaches that
    // snapshot's stored state only when setActiveSnapshot is next called with true.
    void setPosition(double px, double py)
    {
        component(0)->setValue(kCMTimeZero, px);
        component(1)->setValue(kCMTimeZero, py);
    }
    // Moves the widget's value without making a snapshot active. Snapshot 1 sits at 0.0 and
    // snapshot 2 at 1.0, so 0.5 is halfway between them.
    void setSlider(double value) { slider->getValueChannel()->setValue(kCMTimeZero, value); }

    /// Rigs the layer's position with (0, 0) at snapshot 1 and (100, 50) at
    /// snapshot 2, leaving snapshot 1 active.
    QVRigBehavior* rigPosition()
    {
        QVRigBehavior* rig = slider->addChannel(&layer->getPositionChannel(), nullptr);
        EXPECT_NE(rig, nullptr);
        setPosition(0, 0);
        // The true keeps the pending edit: (0, 0) goes into snapshot 1 before snapshot 2 is
        // loaded. The next switch stores (100, 50) in snapshot 2 the same way; with false both
        // edits would be lost.
        slider->setActiveSnapshot(2, true);
        setPosition(100, 50);
        slider->setActiveSnapshot(1, true);
        return rig;
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
    QVRigWidget* slider = nullptr;
};

TEST_F(RigBehaviorTest, AddingAChannelStoresItsStateForEverySnapshot)
{
    ASSERT_NE(slider, nullptr);
    // Set before the channel is rigged, because adding it copies the current value into the state
    // of both snapshots.
    setPosition(7, 3);
    QVRigBehavior* rig = slider->addChannel(&layer->getPositionChannel(), nullptr);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->getWidget(), slider);
    EXPECT_EQ(rig->getWidgetRef()->getID(), QVRigBehavior::kWidgetRefID);
    EXPECT_EQ(rig->getSnapshotFolder()->getID(), QVRigBehavior::kSnapshotFolderID);
    ASSERT_EQ(slider->getRigBehaviorIDs().size(), 1u);
    // The widget refers to its rigs by object ID, and the same link is looked for again after a
    // project is read back.
    EXPECT_EQ(slider->getRigBehaviorIDs()[0], rig->getObjectID());
    ASSERT_EQ(rig->getSnapshotFolder()->getNumberOfChildren(), 2u);
    // Snapshot IDs count from 1, whereas the children of a state folder are indexed from 0.
    for (std::uint32_t id : {1u, 2u}) {
        auto* state = dynamic_cast<QVChannelFolder*>(rig->getChannelForSnapshot(id));
        ASSERT_NE(state, nullptr) << id;
        EXPECT_EQ(dynamic_cast<QVChannel*>(state->getChild(0))->getValueAsDouble(kCMTimeZero), 7.0) << id;
    }
    // On its active snapshot the channel shows its own, freely edited value.
    setPosition(20, 30);
    EXPECT_EQ(x(), 20.0);
    EXPECT_EQ(y(), 30.0);
}

// A rig on a layer's opacity: while the widget's value has no animation the
// rig alone leaves the opacity's value to say whether it is at its default;
// an animated widget makes it non-default. A layer whose opacity is zero
// and only rigged is hidden by the rig, not visible in it.
TEST_F(RigBehaviorTest, ARiggedOpacityIsNonDefaultOnlyByItsValueUntilTheWidgetAnimates)
{
    ASSERT_NE(slider, nullptr);
    QVChannel& opacity = layer->getOpacityChannel();
    QVRigBehavior* rig = slider->addChannel(&opacity, nullptr);
    ASSERT_NE(rig, nullptr);
    // The precondition for the first half: with no animation from the widget, the opacity's own
    // value alone decides the answers below.
    ASSERT_FALSE(rig->doesCreateAnimation());
    EXPECT_FALSE(QVElement::IsChannelForcingRasterize(opacity));
    opacity.setValue(kCMTimeZero, 0.0);
    EXPECT_TRUE(QVElement::IsChannelForcingRasterize(opacity));
    EXPECT_FALSE(layer->isVisibleInRig());
    opacity.setValue(kCMTimeZero, opacity.getDefaultValue());
    // Back at the default value, so the change expected after the keypoints can only come from the
    // widget's animation.
    EXPECT_FALSE(QVElement::IsChannelForcingRasterize(opacity));

    QVChannel* value = slider->getValueChannel();
    value->addKeypointAt(kCMTimeZero);
    value->addKeypointAt(scene->getTimeForFrame(10));
    // Gives the second keypoint a different value, so the widget's value really changes over
    // frames 0 to 10.
    value->setValue(scene->getTimeForFrame(10), 1.0);
    ASSERT_TRUE(rig->doesCreateAnimation());
    EXPECT_TRUE(QVElement::IsChannelForcingRasterize(opacity));
}

TEST_F(RigBehaviorTest, MakingASnapshotActiveLoadsItsStoredStates)
{
    ASSERT_NE(slider, nullptr);
    QVRigBehavior* rig = rigPosition();
    ASSERT_NE(rig, nullptr);
    // Snapshot 1 active, and loaded.
    EXPECT_EQ(slider->getActiveSnapshotID(), 1u);
    EXPECT_EQ(x(), 0.0);
    slider->setActiveSnapshot(2, false);
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
    // Making a snapshot active also moves the widget's value to that snapshot's position.
    EXPECT_EQ(slider->getValueChannel()->getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(component(0)->getCurveValue(kCMTimeZero), 100.0) << "the stored state is in the channel itself";
    EXPECT_EQ(component(1)->getCurveValue(kCMTimeZero), 50.0);

    // Without keeping edits, an edit on the active snapshot is not stored.
    setPosition(60, 60);
    // The detour through snapshot 1 is needed: coming back to snapshot 2 loads its stored state
    // over the edited channel, showing that (60, 60) was dropped.
    slider->setActiveSnapshot(1, false);
    slider->setActiveSnapshot(2, false);
    EXPECT_EQ(x(), 100.0);
    // Kept, it is.
    setPosition(80, 40);
    slider->setActiveSnapshot(1, true);
    // The kept edit went to snapshot 2, the one being left, and not to snapshot 1, the one being
    // loaded.
    EXPECT_EQ(x(), 0.0);
    slider->setActiveSnapshot(2, true);
    EXPECT_EQ(x(), 80.0);
    EXPECT_EQ(y(), 40.0);
}

TEST_F(RigBehaviorTest, TheSliderValueBlendsTheStoredStates)
{
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(rigPosition(), nullptr);
    struct Case {
        const char* what;
        int interpolation; // of snapshot 1, towards snapshot 2
        double value, wantX, wantY;
    };
    // Snapshot 1 stays active throughout. A linear segment gives x = 100 × value and y = 50 ×
    // value, so 0.25 yields 25 and 12.5. Past the last snapshot the value 3.0 does not extrapolate
    // to 300, and a held segment keeps snapshot 1's state even at 0.75.
    const Case cases[] = {
        {"on the active snapshot: the channel's own value", 1, 0.0, 0.0, 0.0},
        {"halfway", 1, 0.5, 50.0, 25.0},
        {"a quarter", 1, 0.25, 25.0, 12.5},
        {"on the other snapshot", 1, 1.0, 100.0, 50.0},
        {"beyond the last snapshot: held", 1, 3.0, 100.0, 50.0},
        {"held segment", 0, 0.75, 0.0, 0.0},
        {"eased segment, symmetric at the middle", 2, 0.5, 50.0, 25.0},
    };
    for (const Case& c : cases) {
        // The interpolation of a segment is read from the snapshot at its lower end, so setting it
        // on the first one shapes the whole stretch from 0.0 to 1.0.
        slider->getSnapshots()[0]->getInterpolationChannel().setValue(kCMTimeZero, c.interpolation);
        setSlider(c.value);
        EXPECT_DOUBLE_EQ(x(), c.wantX) << c.what;
        EXPECT_DOUBLE_EQ(y(), c.wantY) << c.what;
    }
    // Easing pulls a quarter of the way towards the lower snapshot.
    slider->getSnapshots()[0]->getInterpolationChannel().setValue(kCMTimeZero, 2);
    setSlider(0.25);
    // Only bounds are checked: the eased value must lie below the linear 25 and above the lower
    // state, whatever the exact shape of the curve.
    EXPECT_LT(x(), 25.0);
    EXPECT_GT(x(), 0.0);

    // Moving off the active snapshot's position and back: the channel's own
    // value goes through again, edits included.
    setSlider(0.0);
    setPosition(5, 5);
    EXPECT_EQ(x(), 5.0);
    setSlider(1.0);
    // The edit to (5, 5) belongs to snapshot 1, so the stored state of snapshot 2 is still 100.
    EXPECT_EQ(x(), 100.0);
}

TEST_F(RigBehaviorTest, AMenuIsNotBlended)
{
    ASSERT_NE(slider, nullptr);
    // A slider drives a menu: the lower stored state holds inside a segment.
    auto* blend = new QVChannelEnum(0, KWString("A;B;C;D"), KWString("Mode"), &layer->getObjectFolder(), 900, 0);
    // Set before rigging, so both snapshots start out with entry 1; the edit further down changes
    // snapshot 2 to entry 3.
    blend->setValue(kCMTimeZero, 1);
    QVRigBehavior* rig = slider->addChannel(blend, nullptr);
    ASSERT_NE(rig, nullptr);
    slider->setActiveSnapshot(2, true);
    blend->setValue(kCMTimeZero, 3);
    slider->setActiveSnapshot(1, true);
    EXPECT_EQ(blend->getValueAsInt(kCMTimeZero), 1);
    // Blending 1 and 3 would give 2 at the middle, an entry nobody chose. At 0.99 the lower state
    // still holds, so the value is not rounded to the nearer snapshot either.
    for (double value : {0.25, 0.5, 0.99}) {
        setSlider(value);
        EXPECT_EQ(blend->getValueAsInt(kCMTimeZero), 1) << value;
    }
    setSlider(1.0);
    EXPECT_EQ(blend->getValueAsInt(kCMTimeZero), 3);
}

TEST_F(RigBehaviorTest, AFrameBuildReadsTheSelectionCachedForIt)
{
    ASSERT_NE(slider, nullptr);
    QVRigBehavior* rig = rigPosition();
    ASSERT_NE(rig, nullptr);
    setSlider(0.5);
    // Works out the selection once, from the slider's value at this moment. Until the cache is
    // cleared, evaluation uses it instead of the live value.
    rig->cacheCurrentSnapshotID(kCMTimeZero);
    QVRigBehaviorSnapshotID selection;
    ASSERT_TRUE(rig->getCurrentSnapshotID(selection));
    EXPECT_EQ(selection.lower, 1u);
    EXPECT_EQ(selection.upper, 2u);
    // The weight of the upper state: 0.5 between 0 and 100 gives the 50 read below.
    EXPECT_EQ(selection.mix, 0.5);
    // The slider is off the active snapshot's position, so the stored states are blended and the
    // channel's own value is not used.
    EXPECT_FALSE(selection.passThrough);
    setSlider(1.0);
    EXPECT_EQ(x(), 50.0) << "the cached selection holds for the build";
    rig->clearCurrentSnapshotIDCache();
    // Without a cache the query reports false, and evaluation goes back to the live slider value,
    // now 1.0.
    EXPECT_FALSE(rig->getCurrentSnapshotID(selection));
    EXPECT_EQ(x(), 100.0);
}

TEST_F(RigBehaviorTest, TheStateHashFollowsTheWidgetsValue)
{
    ASSERT_NE(slider, nullptr);
    QVRigBehavior* rig = rigPosition();
    ASSERT_NE(rig, nullptr);
    // The stream, parameters and visited list are new on each call, so the slider's value is the
    // one thing that differs between two hashes.
    auto hashAt = [&](double value) {
        setSlider(value);
        KWHashWriteStream stream;
        QVRenderParams params;
        QVObjectList visited;
        rig->calcHashForState(stream, params, visited);
        return stream.getHash();
    };
    const auto at0 = hashAt(0.0);
    EXPECT_NE(hashAt(0.5), at0);
    // Returning to 0.0 gives the first hash again: it depends on the current value and not on the
    // changes made on the way.
    EXPECT_EQ(hashAt(0.0), at0);
}

TEST_F(RigBehaviorTest, ARigRoundTripsThroughASavedProject)
{
    ASSERT_NE(slider, nullptr);
    QVRigBehavior* rig = rigPosition();
    ASSERT_NE(rig, nullptr);
    // Saved between the snapshots, so the file must bring back both stored states and the slider's
    // value for the blend to come out at 50.
    setSlider(0.5);
    // Object IDs are kept in the project file, so they find the same layer and widget in the
    // loaded document, where the pointers of this one mean nothing.
    const std::uint32_t layerID = layer->getObjectID();
    const std::uint32_t widgetID = slider->getObjectID();
    const std::string file = ::testing::TempDir() + "/rigbehavior-roundtrip.plxn";
    ASSERT_EQ(QVXSaveDocument(doc, file.c_str()), QVX_SUCCESS);

    QVXDocumentRef* loaded = nullptr;
    ASSERT_EQ(QVXLoadDocument(file.c_str(), &loaded, nullptr, 0, 0), QVX_SUCCESS);
    QVScene* read = loaded->document->getScene();
    auto* readLayer = dynamic_cast<QVGroup*>(read->getNode(layerID));
    auto* readWidget = dynamic_cast<QVRigWidget*>(read->getNode(widgetID));
    ASSERT_NE(readLayer, nullptr);
    ASSERT_NE(readWidget, nullptr);
    QVRigBehavior* readRig = nullptr;
    for (QVBehavior* behavior : readLayer->getBehaviors())
        if (auto* found = dynamic_cast<QVRigBehavior*>(behavior))
            readRig = found;
    ASSERT_NE(readRig, nullptr);
    // The reference must resolve to the widget of the loaded scene. The widget's own list of rig
    // IDs, checked below, is the other half of the link.
    EXPECT_EQ(readRig->getWidget(), readWidget);
    EXPECT_TRUE(readRig->isEnabled());
    ASSERT_EQ(readWidget->getRigBehaviorIDs().size(), 1u);
    EXPECT_EQ(readWidget->getRigBehaviorIDs()[0], readRig->getObjectID());
    ASSERT_EQ(readRig->getSnapshotFolder()->getNumberOfChildren(), 2u);
    auto* readX = dynamic_cast<QVChannel*>(readLayer->getPositionChannel().getChild(0));
    EXPECT_DOUBLE_EQ(readX->getValueAsDouble(kCMTimeZero), 50.0) << "the blend at the saved value";
    readWidget->setActiveSnapshot(2, false);
    EXPECT_EQ(readX->getCurveValue(kCMTimeZero), 100.0) << "the stored state read back";
    // The host's rig value drives the rigged channel.
    EXPECT_EQ(QVXSetRigValue(loaded, 0.25), QVX_SUCCESS);
    // Snapshot 2 is active by now, but 0.25 is off its position, so the stored states are blended
    // again: a quarter of the way from 0 to 100.
    EXPECT_DOUBLE_EQ(readX->getValueAsDouble(kCMTimeZero), 25.0);
    QVXFreeDocument(loaded, 1, 1);
    std::remove(file.c_str());
}

TEST_F(RigBehaviorTest, AnOlderFilesTwoComponentStatesBecomeThreeComponentOnes)
{
    // A project of the format before three-component positions: the rig's
    // stored states are the plain two-component kind. Made from a saved
    // project of today: the version lowered, the states' kind replaced and
    // their Z dropped.
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(rigPosition(), nullptr);
    const std::uint32_t layerID = layer->getObjectID();
    const std::uint32_t widgetID = slider->getObjectID();
    const std::string file = ::testing::TempDir() + "/rigbehavior-older.plxn";
    ASSERT_EQ(QVXSaveDocument(doc, file.c_str()), QVX_SUCCESS);
    std::string text;
    {
        // Binary mode here and on writing keeps the bytes as saved, so the edits below are the
        // only differences in the file.
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the first match only, and records a failure if the text is not there, which would
    // mean the saved format no longer looks as this test expects.
    const auto replaceOnce = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replaceOnce("<qvml version=\"5.10\">", "<qvml version=\"5.09\">");
    // One more factory row: the two-component kind.
    const std::size_t build = text.find("\t<build>");
    ASSERT_NE(build, std::string::npos);
    // The new row gives the two-component kind the file-local id 90, which the rewritten states
    // refer to. It goes in before the offsets below are searched for, since the insertion shifts
    // everything after it.
    text.insert(build, "\t<factory id=\"90\" uuid=\"D4BEC6CA-28EF-11D7-9E3B-00039389B702\"/>\n");
    const std::size_t begin = text.find("<parameter name=\"Snapshots\" id=\"202\"");
    // Searching from begin finds the end of the rig's own element. The edits stay inside its
    // stored states, and the position parameter of the layer itself is left as it was.
    const std::size_t end = text.find("</behavior>", begin);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string states = text.substr(begin, end - begin);
    std::string rewritten;
    std::istringstream lines(states);
    int kinds = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("name=\"Z\" id=\"3\"") != std::string::npos)
            continue;
        if (const std::size_t at = line.find("name=\"Position\""); at != std::string::npos) {
            const std::size_t kind = line.find("factoryID=\"", at);
            // The 11 is the length of factoryID=" with its opening quote, so the search starts at
            // the first character of the id and finds the closing quote. The replacement covers
            // both ends: for factoryID="7" it takes out 13 characters.
            const std::size_t close = line.find('"', kind + 11);
            line.replace(kind, close + 1 - kind, "factoryID=\"90\"");
            ++kinds;
        }
        // getline strips the line end, so it is put back here.
        rewritten += line + "\n";
    }
    // One state per snapshot. Any other count means the rewrite missed its target, and the load
    // below would no longer test the conversion.
    ASSERT_EQ(kinds, 2);
    text.replace(begin, end - begin, rewritten);
    {
        // Overwrites the saved project. The block closes the stream, so the text is written out
        // before the file is loaded.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    QVXDocumentRef* loaded = nullptr;
    ASSERT_EQ(QVXLoadDocument(file.c_str(), &loaded, nullptr, 0, 0), QVX_SUCCESS);
    QVScene* read = loaded->document->getScene();
    auto* readLayer = dynamic_cast<QVGroup*>(read->getNode(layerID));
    auto* readWidget = dynamic_cast<QVRigWidget*>(read->getNode(widgetID));
    ASSERT_NE(readLayer, nullptr);
    ASSERT_NE(readWidget, nullptr);
    QVRigBehavior* readRig = nullptr;
    for (QVBehavior* behavior : readLayer->getBehaviors())
        if (auto* found = dynamic_cast<QVRigBehavior*>(behavior))
            readRig = found;
    ASSERT_NE(readRig, nullptr);
    ASSERT_EQ(readRig->getSnapshotFolder()->getNumberOfChildren(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The cast is the check of kind: the file names the two-component kind, so a state that
        // kept it would not come back as a QVChannelPosition3D.
        auto* state = dynamic_cast<QVChannelPosition3D*>(readRig->getSnapshotFolder()->getChild(i));
        ASSERT_NE(state, nullptr) << "state " << i << " rebuilt as the target's kind";
        EXPECT_EQ(state->getID(), i + 1);
        // Three children although the Z lines were removed from the file: the missing component is
        // supplied when the state is rebuilt.
        EXPECT_EQ(state->getNumberOfChildren(), 3u);
    }
    readWidget->setActiveSnapshot(2, false);
    auto* readX = dynamic_cast<QVChannel*>(readLayer->getPositionChannel().getChild(0));
    auto* readY = dynamic_cast<QVChannel*>(readLayer->getPositionChannel().getChild(1));
    // The rebuilt state must keep its stored numbers too: loading snapshot 2 puts the 100 and 50
    // from the older file into the channel.
    EXPECT_EQ(readX->getCurveValue(kCMTimeZero), 100.0);
    EXPECT_EQ(readY->getCurveValue(kCMTimeZero), 50.0);
    QVXFreeDocument(loaded, 1, 1);
    std::remove(file.c_str());
}

} // namespace rigbehavior_test
