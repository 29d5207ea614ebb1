// The rig sample, samples/render/rig.plxn: the layers2d world with a rig of
// a slider (keyed from 0 at frame 0 to 1 at frame 10) moving the red layer
// from x 50 to x -50, a pop-up setting the blue layer's opacity (1, 0.5, 0),
// a checkbox setting the green layer's (0.5, 1), and the project's
// aspect-ratio widget setting the white stencil layer's (0.75 at 4:3, 0.25
// at 16:9). PLEXA_UPDATE_SAMPLES=1 writes it from samples/render/layers2d.plxn;
// otherwise the committed file is read back and checked against what the
// builder put in.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/detail/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWString.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace rigsample_test {

// The layers of layers2d.plxn.
constexpr std::uint32_t kRed = 10013;
constexpr std::uint32_t kGreen = 10011;
constexpr std::uint32_t kBlue = 10009;
constexpr std::uint32_t kStencil = 10015;

std::string samplesDir()
{
    return std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/render")).lexically_normal().string();
}

std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RigSampleTest : public ::testing::Test {
protected:
    RigSampleTest()
    {
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), 0);
    }
    ~RigSampleTest() override
    {
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }
    static QVElement* element(QVScene& scene, std::uint32_t id) { return dynamic_cast<QVElement*>(scene.getNode(id)); }
    static QVChannel* opacity(QVScene& scene, std::uint32_t id)
    {
        QVElement* e = element(scene, id);
        // Properties / Blending / Opacity.
        auto* properties = e ? dynamic_cast<QVChannelFolder*>(e->getRootChannel()->getChildWithID(1)) : nullptr;
        auto* blending = properties ? dynamic_cast<QVChannelFolder*>(properties->getChildWithID(200)) : nullptr;
        return blending ? dynamic_cast<QVChannel*>(blending->getChildWithID(202)) : nullptr;
    }
    static QVChannel* redX(QVScene& scene)
    {
        QVElement* e = element(scene, kRed);
        return e ? dynamic_cast<QVChannel*>(e->getPositionChannel().getChild(0)) : nullptr;
    }

    /// Adds the rig to the loaded layers2d world.
    static void build(QVXDocumentRef& doc)
    {
        QVScene& scene = *doc.document->getScene();
        QVRig* rig = QVRig::AddNewRigToDocument(doc.document);
        ASSERT_NE(rig, nullptr);
        QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
        QVRigWidget* popup = rig->createWidget(QVRigWidget::kPopUp);
        QVRigWidget* slider = rig->createWidget(QVRigWidget::kSlider);
        ASSERT_TRUE(checkbox && popup && slider);
        checkbox->setName(KWString("Green"));
        popup->setName(KWString("Blue"));
        slider->setName(KWString("Move"));

        ASSERT_NE(slider->addChannel(&element(scene, kRed)->getPositionChannel(), nullptr), nullptr);
        slider->setActiveSnapshot(2, true);
        redX(scene)->setValue(kCMTimeZero, -50);
        slider->setActiveSnapshot(1, true);
        slider->getValueChannel()->setValue(scene.getTimeForFrame(0), 0.0);
        slider->getValueChannel()->addKeypointAt(scene.getTimeForFrame(0));
        slider->getValueChannel()->setValue(scene.getTimeForFrame(10), 1.0);

        ASSERT_NE(popup->addChannel(opacity(scene, kBlue), nullptr), nullptr);
        const double blue[] = {1.0, 0.5, 0.0};
        for (std::uint32_t id = 3; id >= 1; --id) {
            popup->setActiveSnapshot(id, true);
            opacity(scene, kBlue)->setValue(kCMTimeZero, blue[id - 1]);
        }
        ASSERT_NE(checkbox->addChannel(opacity(scene, kGreen), nullptr), nullptr);
        checkbox->setActiveSnapshot(2, true);
        opacity(scene, kGreen)->setValue(kCMTimeZero, 1.0);
        checkbox->setActiveSnapshot(1, true);

        QVRigWidgetAspectRatio* ratio = nullptr;
        for (QVSceneNode* node : scene.getRootNodes())
            if (auto* project = dynamic_cast<QVProjectNode*>(node))
                ratio = project->getAspectRatioWidget();
        ASSERT_NE(ratio, nullptr);
        QVRigSnapshot* standard = ratio->createSnapshotWithValue(4.0 / 3.0, kCMTimeZero);
        QVRigSnapshot* wide = ratio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero);
        ASSERT_TRUE(standard && wide);
        ratio->addChannel(opacity(scene, kStencil), nullptr);
        ratio->setTargetDisplayAspectRatio(16.0 / 9.0, true);
        opacity(scene, kStencil)->setValue(kCMTimeZero, 0.25);
        ratio->setTargetDisplayAspectRatio(4.0 / 3.0, true);
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
};

TEST_F(RigSampleTest, TheCommittedSampleHoldsTheRigTheBuilderMakes)
{
    const std::string committed = samplesDir() + "/rig.plxn";
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        QVXDocumentRef* doc = nullptr;
        ASSERT_EQ(QVXLoadDocument((samplesDir() + "/layers2d.plxn").c_str(), &doc, nullptr, 0, 0), 0);
        build(*doc);
        ASSERT_EQ(QVXSaveDocument(doc, committed.c_str()), 0);
        QVXFreeDocument(doc, 1, 1);
        // Stills are named by file name alone, found beside the project.
        const std::string bare = std::regex_replace(readText(committed), std::regex("<pathURL>[^<]*/([^/<]*)</pathURL>"),
                                                    "<pathURL>$1</pathURL>");
        std::ofstream(committed, std::ios::binary | std::ios::trunc) << bare;
    }
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXLoadDocument(committed.c_str(), &doc, nullptr, 0, 0), 0) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVScene& scene = *doc->document->getScene();
    QVRig* rig = nullptr;
    for (QVSceneNode* node : scene.getRootNodes())
        if ((rig = dynamic_cast<QVRig*>(node)))
            break;
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->numberOfDescendants(), 3u);
    auto* slider = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(0));
    auto* popup = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(1));
    auto* checkbox = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(2));
    ASSERT_TRUE(slider && popup && checkbox);
    EXPECT_EQ(slider->getName().toUTF8(), "Move");
    EXPECT_EQ(slider->getRigBehaviors().size(), 1u);
    EXPECT_EQ(popup->getRigBehaviors().size(), 1u);
    EXPECT_EQ(checkbox->getRigBehaviors().size(), 1u);

    // The slider's keys blend the red layer from 50 to -50.
    const double expected[][2] = {{0, 50}, {5, 0}, {10, -50}};
    for (const auto& row : expected)
        EXPECT_NEAR(redX(scene)->getValueAsDouble(scene.getTimeForFrame(row[0])), row[1], 1e-9) << row[0];
    EXPECT_EQ(opacity(scene, kBlue)->getValueAsDouble(kCMTimeZero), 1.0);
    popup->getValueChannel()->setValue(kCMTimeZero, 2.0);
    EXPECT_EQ(opacity(scene, kBlue)->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(opacity(scene, kGreen)->getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_NEAR(opacity(scene, kStencil)->getValueAsDouble(kCMTimeZero), 0.75, 1e-12);
    QVXFreeDocument(doc, 1, 1);
}

} // namespace rigsample_test
