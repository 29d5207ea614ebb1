// Groups in project files: nested groups of every mode written back byte
// for byte, older files converted, and drops onto groups.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <cmath>
#include <memory>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qvgroupfile_test {

// Looks the class ID up by comparing the text of the factory name against the built-in table, so
// these tests hold no IDs of their own. An unknown name records a failure without stopping the
// test, and the caller gets a default-constructed ID.
KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The first line where the texts differ ("" when equal).
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(sa, la));
        const bool gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb)
            return "";
        if (la != lb || ga != gb)
            return "line " + std::to_string(line) + ":\n  " + la + "\n  " + lb;
    }
}

// The closing scene tag follows sceneBody directly, so the body brings its own last newline. The
// version lands in the root element, where a test can pose as an older file.
std::string project(const std::string& sceneBody, const std::string& version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"" + version + "\">\n<scene>\n" + sceneBody +
           "</scene>\n</qvml>\n";
}

class QVGroupFileTest : public doctest::ProjectFileFixture {
protected:
    QVGroupFileTest() : ProjectFileFixture("qvgroupfile") {}

    // Creates a node through the application by factory name and casts it to T. A failed creation
    // and a node of another type both give nullptr, which is recorded without ending the test, so
    // a caller that dereferences the result at once relies on the name and T matching. The node
    // belongs to no scene until the test adds it; nodes that are never added are deleted by the
    // test itself.
    template <class T = QVSceneNode>
    T* make(const char* factoryName, const char* name)
    {
        auto* typed = dynamic_cast<T*>(_app.createSceneNode(classOf(factoryName), KWString(name), 0));
        EXPECT_NE(typed, nullptr) << factoryName;
        return typed;
    }
};

} // namespace qvgroupfile_test

using namespace qvgroupfile_test;

// Builds a layer holding "Flat 3D" (with "2D" inside it) and "Deep 3D" (with a light inside it),
// plus a 360 group at the root. The tree is saved, read and saved again, and then the read objects
// are checked too, since equal text alone would not show that the modes were understood.
TEST_F(QVGroupFileTest, NestedGroupsOfEveryModeComeBackByteForByte)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    scene.getSettings().setFrameRate(25, false);
    auto* layer = make<QVLayer>("QVLayer_Factory", "Layer");
    scene.addRootNodeBefore(layer, nullptr);
    layer->setDimensionType(QVGroup::kDimension3D, false);
    auto* flat = make<QVGroup>("QVGroup_Factory", "Flat 3D");
    layer->addDescendantAfter(flat, nullptr);
    flat->setDimensionType(QVGroup::kDimension3D, false);
    flat->setIsFlattened(true);
    auto* twoD = make<QVGroup>("QVGroup_Factory", "2D");
    flat->addDescendantAfter(twoD, nullptr);
    twoD->getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
    twoD->updateHiddenChannels(false);
    // An explicit width that is looked for again after reading, to show that a value set on a
    // nested group survives.
    twoD->getFixedWidthChannel().setValue(kCMTimeZero, 101, false);
    auto* deep = make<QVGroup>("QVGroup_Factory", "Deep 3D");
    // Naming flat as the sibling puts this group second, so flat stays member 0, which the checks
    // after reading rely on.
    layer->addDescendantAfter(deep, flat);
    deep->setDimensionType(QVGroup::kDimension3D, false);
    deep->addDescendantAfter(make<QVLight>("QVLight_Factory", "Light"), nullptr);
    auto* sphere = make<QVGroup>("QVGroup_Factory", "360");
    scene.addRootNodeBefore(sphere, nullptr);
    sphere->setDimensionType(QVGroup::kDimension360, false);

    const std::string first = save(document);
    EXPECT_NE(first.find("name=\"Deep 3D\""), std::string::npos);
    QVDocument& again = read(first);
    const std::string second = save(again);
    // The scene's nodes come back byte for byte (the settings' frame count
    // of a document never read is the document's business).
    auto nodes = [](const std::string& text) { return text.substr(text.find("<layer ")); };
    // Only the text from the layer on is compared here, because the first save comes from a
    // document built in memory. If no layer had been written, substr would throw and fail the
    // test.
    EXPECT_EQ(firstDifference(nodes(second), nodes(first)), "");
    // Both texts now come from documents that were read, so the whole file must match, settings
    // included.
    EXPECT_EQ(firstDifference(save(read(second)), second), "");

    // Looking the node up by the original's ID also proves that instance IDs survive the file.
    // This document is used after a further read, so the fixture has to keep earlier documents
    // alive.
    auto* readLayer = dynamic_cast<QVGroup*>(again.getScene()->getNode(layer->getInstanceID()));
    ASSERT_NE(readLayer, nullptr);
    // Only direct members count: the flattened and the deep group, not the 2D group or the light
    // below them.
    ASSERT_EQ(readLayer->numberOfMembers(), 2u);
    auto* readFlat = dynamic_cast<QVGroup*>(readLayer->getMemberAtIndex(0));
    ASSERT_NE(readFlat, nullptr);
    EXPECT_EQ(readFlat->getName().toUTF8(), "Flat 3D");
    EXPECT_TRUE(readFlat->isFlattened());
    auto* readTwoD = dynamic_cast<QVGroup*>(readFlat->getMemberAtIndex(0));
    ASSERT_NE(readTwoD, nullptr);
    EXPECT_EQ(readTwoD->getFixedWidthChannel().getValueAsInt(kCMTimeZero), 101);
    auto* readSphere = dynamic_cast<QVGroup*>(again.getScene()->getNode(sphere->getInstanceID()));
    ASSERT_NE(readSphere, nullptr);
    EXPECT_TRUE(readSphere->is360Group());
    EXPECT_EQ(readSphere->getDimensionTypeChannel().getNumberOfStrings(), 3u);
}

TEST_F(QVGroupFileTest, OldFilesAreConverted)
{
    struct Case {
        const char* version;
        double apertureWidth;
        double version5;
        double newFixedRes;
    } cases[] = {
        {"4.0", 640, 4, 0},
        {"5.9", 0, 5, 0},
        {"5.10", 0, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A group whose fixed width is 640 and which holds no aperture or
        // behaviour channels.
        const std::string body =
            "<group name=\"G\" id=\"30001\"><parameter name=\"Object\" id=\"2\">"
            "<parameter name=\"Fixed Width\" id=\"302\" value=\"640\"/></parameter></group>\n";
        QVDocument& document = read(project(body, c.version));
        auto* group = dynamic_cast<QVGroup*>(document.getScene()->getNode(30001));
        // A failed ASSERT leaves the whole test function, so the remaining rows are not run; the
        // EXPECT lines below let them continue.
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getApertureWidthChannel().getValueAsDouble(kCMTimeZero), c.apertureWidth);
        EXPECT_EQ(group->getVersionChannel().getValueAsDouble(kCMTimeZero), c.version5);
        EXPECT_EQ(group->getNewFixedResBehaviorChannel().getValueAsDouble(kCMTimeZero), c.newFixedRes);
    }
}

// A plug-in generator read as a member: made from its identifier when the
// file names one, and then still called by the plug-in's name; made from
// the plug-in's name otherwise (and then answering with its own name).
TEST_F(QVGroupFileTest, AGeneratorMadeFromItsIdentifierKeepsThePlugInsName)
{
    // Declares the generator's class under the file-local number 1, which the node's factoryID
    // then refers to.
    const std::string head = "<factory id=\"1\" uuid=\"" + qvgroupfile_test::classOf("QVFxGenerator_Factory").getUTF8String() + "\"/>\n";
    struct Case {
        const char* what;
        const char* attributes;
        const char* internalName;
    };
    const Case cases[] = {
        {"with an identifier", "pluginName=\"Stripes\" pluginUUID=\"5F7E00AA-0000-0000-0000-000000000009\"",
         "Stripes"},
        {"without one: no internal name of its own", "pluginName=\"Stripes\"", "Generated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node name differs from the plug-in name on purpose: the first must come back in both
        // cases, while the internal name depends on whether an identifier is present.
        const std::string body = "<group name=\"G\" id=\"30001\">\n<scenenode name=\"Generated\" id=\"30002\" "
                                 "factoryID=\"1\" " +
                                 std::string(c.attributes) + "/>\n</group>\n";
        // Assembled by hand because the factory entry has to stand before the scene element, and
        // project() leaves no room for it there.
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n" + head +
                                 "<scene>\n" + body + "</scene>\n</qvml>\n";
        QVDocument& document = read(text);
        auto* group = dynamic_cast<QVGroup*>(document.getScene()->getNode(30001));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->numberOfMembers(), 1u);
        auto* generator = dynamic_cast<QVFxGenerator*>(group->getMemberAtIndex(0));
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(generator->getName().toUTF8(), "Generated");
        EXPECT_EQ(generator->getInternalName().toUTF8(), c.internalName);
    }
}

TEST_F(QVGroupFileTest, DropsOntoGroups)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* twoD = make<QVGroup>("QVGroup_Factory", "2D");
    scene.addRootNodeBefore(twoD, nullptr);
    twoD->setDimensionType(QVGroup::kDimension2D, false);
    auto* threeD = make<QVGroup>("QVGroup_Factory", "3D");
    scene.addRootNodeBefore(threeD, nullptr);
    threeD->setDimensionType(QVGroup::kDimension3D, false);
    auto* member = make<QVGroup>("QVGroup_Factory", "Member");
    twoD->addDescendantAfter(member, nullptr);

    // Returns the answer that allowDrag writes for a drop on the group's root channel. As the
    // checks below use it, 0 refuses, 1 copies and 2 moves. Starting from 99 makes a call that
    // writes nothing fail every comparison instead of passing as a refusal.
    auto allowed = [](QVGroup& group, QVFactoryBase* dragged) {
        std::uint32_t answer = 99;
        std::uint32_t position = 0;
        group.allowDrag(dragged, group.getRootChannel(), 3, &answer, &position, 0);
        return answer;
    };
    // Accepting this would put a group inside its own descendant and close a loop in the tree.
    EXPECT_EQ(allowed(*member, twoD), 0u) << "a group onto its own member";
    EXPECT_EQ(allowed(*twoD, twoD), 0u) << "a group onto itself";
    QVCamera* camera = make<QVCamera>("QVCamera_Factory", "Camera");
    QVLight* light = make<QVLight>("QVLight_Factory", "Light");
    // The same camera and light are refused by the 2D group and accepted by the 3D one, so the
    // answer depends on the target's dimension type as well as on the node.
    EXPECT_EQ(allowed(*twoD, camera), 0u);
    EXPECT_EQ(allowed(*twoD, light), 0u);
    EXPECT_EQ(allowed(*threeD, camera), 1u) << "a copy from outside the scene";
    EXPECT_EQ(allowed(*threeD, light), 1u);
    // The member already sits in the 2D group, unlike the camera and the light, which were never
    // added to the scene; hence 2 and not 1.
    EXPECT_EQ(allowed(*threeD, member), 2u) << "a move within the scene";
    QVSceneNode* track = make<QVSceneNode>("QVAudioTrack_Factory", "Track");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(allowed(*twoD, track), 0u) << "an audio track is never taken";
    EXPECT_EQ(allowed(*threeD, track), 0u);
    // The track was only asked about and never joined the scene, so the test still has to free it.
    delete track;

    // Dropped after the member with position 3; a moved node is baked.
    twoD->setTranslation(100, 0, 0, kCMTimeZero);
    threeD->setTranslation(0, 0, 0, kCMTimeZero);
    auto* image = make<QVElement>("QVImageElement_Factory", "Image");
    twoD->addDescendantAfter(image, member);
    image->setTranslation(5, 0, 0, kCMTimeZero);
    ASSERT_TRUE(threeD->performDragOperation(image, threeD->getRootChannel(), 0, 2, 0, 0, kCMTimeZero));
    EXPECT_EQ(image->getParent(), threeD);
    // The 2D group held the member and the image; one is left, so the image was moved and not
    // copied.
    EXPECT_EQ(twoD->numberOfMembers(), 1u);
    // allowDrag only answers and takes nothing over, so the camera and the light are still the
    // test's to delete. The image is not deleted here, since it now has a parent.
    delete camera;
    delete light;
}

// A node moved from a rotated group into another keeps its place and turn
// in the world; undo gives its rotation back. With drag flag 0x20 its
// values are taken over as they are.
TEST_F(QVGroupFileTest, AMovedNodeIsBakedAndUndoGivesItsRotationBack)
{
    struct Case {
        const char* what;
        std::uint32_t dragFlags;
        double x, y, turn;
    };
    // A quarter turn in radians, as the arc cosine of 0 is pi/2.
    const double quarter = std::acos(0.0);
    // In the baked case the local point (5, 0) turns by 90 degrees to (0, 5) and is then shifted
    // by the source group's 100, giving (100, 5) with a quarter turn. The target group has no
    // transform of its own, so these are also the new local values. Taken over, the node keeps its
    // local (5, 0) and no turn.
    const Case cases[] = {
        {"baked", 0, 100, 5, quarter},
        {"taken over", 0x20, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop must be installed before the document exists and must outlive it. Work queued
        // on it runs only when runUntilIdle is called, so the test decides when that happens.
        rt::ManualLoop loop;
        rt::MainLoop::install(&loop);
        auto window = std::make_unique<QVObjCDocument>();
        QVScene& scene = *window->getDocument()->getScene();
        auto* from = make<QVGroup>("QVGroup_Factory", "From");
        auto* into = make<QVGroup>("QVGroup_Factory", "Into");
        scene.addRootNodeBefore(from, nullptr);
        scene.addRootNodeBefore(into, nullptr);
        from->setDimensionType(QVGroup::kDimension3D, false);
        into->setDimensionType(QVGroup::kDimension3D, false);
        from->setTranslation(100, 0, 0, kCMTimeZero);
        from->setRotation(quarter, kCMTimeZero);
        auto* moved = make<QVElement>("QVImageElement_Factory", "Moved");
        from->addDescendantAfter(moved, nullptr);
        moved->setTranslation(5, 0, 0, kCMTimeZero);
        // Lets work left over from building the scene finish first, so that it does not run after
        // the drop.
        loop.runUntilIdle();

        ASSERT_TRUE(into->performDragOperation(moved, into->getRootChannel(), c.dragFlags, 2, 0, 0, kCMTimeZero));
        loop.runUntilIdle();
        EXPECT_EQ(moved->getParent(), into);
        QVChannelPosition3D& position = moved->getPositionChannel();
        EXPECT_NEAR(position.getX().getValueAsDouble(kCMTimeZero), c.x, 1e-9);
        EXPECT_NEAR(position.getY().getValueAsDouble(kCMTimeZero), c.y, 1e-9);
        // This reference is used again after the undo, so undoing has to restore the same node
        // object and not replace it.
        QVChannelRotation3D& rotation = moved->getRotationChannel();
        EXPECT_NEAR(rotation.getZ().getValueAsDouble(kCMTimeZero), c.turn, 1e-9);

        rt::UndoManager* undo = window->getDocument()->getUndoManager();
        ASSERT_NE(undo, nullptr);
        // Undoes everything on the stack, which may hold more than the drop, and lets the loop
        // settle after each step. Only the rotation is checked afterwards: the node was never
        // turned by itself, so it must be back at 0.
        while (undo->canUndo()) {
            undo->undo();
            loop.runUntilIdle();
        }
        EXPECT_NEAR(rotation.getZ().getValueAsDouble(kCMTimeZero), 0.0, 1e-9);
        // The document goes before the loop is uninstalled, so its teardown still finds one.
        // Uninstalling then keeps the main loop from pointing at a local object that ends with
        // this turn.
        window.reset();
        rt::MainLoop::install(nullptr);
    }
}

// A generator new to the scene dropped with operation bit 0x1 starts at the
// drop time and is logged as a use of a generator; without the bit it stays
// where it starts and nothing is logged.
TEST_F(QVGroupFileTest, ANewGeneratorDroppedAtATimeStartsThereAndIsLogged)
{
    struct Case {
        const char* what;
        std::uint32_t operation;
        double start;
        bool logged;
    };
    for (const Case& c : {Case{"at the drop time", 0x1, 4, true}, Case{"where it was", 0, 0, false}}) {
        SCOPED_TRACE(c.what);
        QVDocument document(false);
        QVScene& scene = *document.getScene();
        auto* group = make<QVGroup>("QVGroup_Factory", "Into");
        scene.addRootNodeBefore(group, nullptr);
        group->setDimensionType(QVGroup::kDimension2D, false);
        auto* generator = make<QVElement>("QVImageGenerator_Factory", "Made");
        // The generator runs from 0 for 2 seconds. Dropped at 4 seconds, a start of 4 can only
        // come from the drop, and a start of 0 means it was left alone.
        generator->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        std::vector<std::string> features;
        // Collects the usage messages only, joining their two signature fields with a space; a
        // missing field counts as empty. The lambda holds a reference to features, so it has to be
        // removed before that vector goes out of scope.
        QVMsgTracerSetMessageObserver([&features](const QVMsgTracerMessage& m) {
            if (m.value("domain") == std::string("org.plexa.Plexa.feature_usage"))
                features.push_back(m.value("signature").value_or("") + " " + m.value("signature2").value_or(""));
        });
        QVMsgTracerEnableSentry logging(true);
        ASSERT_TRUE(group->performDragOperation(generator, group->getRootChannel(), 0, 2, 0, c.operation,
                                                CMTimeMake(4, 1)));
        QVMsgTracerSetMessageObserver({});
        EXPECT_EQ(generator->getParent(), group);
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(generator->getRootChannel()->getTimeExtent().start), c.start);
        // Comparing whole vectors also pins the count: exactly one message with the bit set, none
        // without it.
        EXPECT_EQ(features, c.logged ? std::vector<std::string>{"Generators Made"} : std::vector<std::string>{});
    }
}

// Whatever flags the file gives the Timing folder, reading must leave it hidden and saving must
// write 4098. The rows cover 4096, the 4098 that is written anyway, and no flags at all.
TEST_F(QVGroupFileTest, ATimingFolderStoredShownIsHiddenAgainOnRead)
{
    struct Case {
        const char* flags;
    } cases[] = {{"4096"}, {"4098"}, {"0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string body = std::string("<group name=\"G\" id=\"30001\"><parameter name=\"Properties\" id=\"1\">"
                                             "<parameter name=\"Timing\" id=\"233\" flags=\"") +
                                 c.flags + "\" foldFlags=\"0\"/></parameter></group>\n";
        QVDocument& document = read(project(body, "5.10"));
        auto* group = dynamic_cast<QVGroup*>(document.getScene()->getNode(30001));
        ASSERT_NE(group, nullptr);
        // Checked before saving, which shows that the flag is put right while reading and not
        // merely in the text written later.
        EXPECT_TRUE(group->getTimingFolder().testFlag(kQVChannelFlagHidden));
        const std::string saved = save(document);
        EXPECT_NE(saved.find("name=\"Timing\" id=\"233\" flags=\"4098\""), std::string::npos);
        // The search above is satisfied by one match anywhere, so this one rules out a second
        // Timing entry that kept the old value.
        EXPECT_EQ(saved.find("name=\"Timing\" id=\"233\" flags=\"4096\""), std::string::npos);
    }
}
