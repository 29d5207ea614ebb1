// Rigs in a new document: widgets as the rig's descendants in list and
// folder order, only widgets accepted, a rig whose slider drives a layer's
// position read back from a saved project with its widgets in file order,
// and the host's rig value reaching a widget inside a rig.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactoryCopy.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rig_test {

// Each test gets a new document with one layer and one rig, adds widgets, and checks that the
// rig's descendant list and its widgets folder agree. names() joins both orders into one string,
// so a single comparison covers them. The last test also goes through a file: object IDs taken
// before saving find the same nodes in the loaded document. Setup order matters: the engine is
// initialized before a document is made, and the destructor undoes the steps in reverse.
const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

class RigTest : public ::testing::Test {
protected:
    RigTest()
    {
        // Log output is discarded while a test runs; the value returned is kept so that the
        // destructor can put it back.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        // An EXPECT does not stop the constructor, so doc can still be null here. Without a scene,
        // layer and rig stay null, which is why each test begins by asserting that rig is not
        // null.
        scene = doc ? doc->document->getScene() : nullptr;
        if (!scene)
            return;
        layer = dynamic_cast<QVGroup*>(theApp->createSceneNode(kLayerClass, KWString("layer"), 0));
        scene->addRootNode(layer);
        rig = dynamic_cast<QVRig*>(theApp->createSceneNode(qvChanRefClassID::kRig, KWString("Rig"), 0));
        scene->addRootNode(rig);
    }
    ~RigTest() override
    {
        QVXFreeDocument(doc, 1, 0);
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }
    // The new widget has no rig yet; the tests then hand it over with addWidget or one of the
    // addDescendant calls.
    QVRigWidget* widget(const char* name, std::uint32_t kind = QVRigWidget::kSlider)
    {
        auto* w = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString(name), 0));
        w->setWidgetType(kind);
        return w;
    }
    // Descendants by index come first, then the folder's children after a bar. Names are joined
    // without separators, so four widgets in the order D, A, B, C read "DABC|DABC".
    static std::string names(QVRig& r)
    {
        std::string list;
        for (std::uint32_t i = 0; i < r.numberOfDescendants(); ++i)
            list += dynamic_cast<QVSceneNode*>(r.getDescendantAtIndex(i))->getName().toUTF8();
        list += "|";
        for (QVChannelBase* channel : r.getWidgetsFolder()->getChildren())
            list += channel->getName().toUTF8();
        return list;
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    // The fixture frees doc but never deletes the scene, layer or rig itself.
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
    QVRig* rig = nullptr;
};

TEST_F(RigTest, WidgetsKeepOneOrderInTheListAndTheFolder)
{
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->getWidgetsFolder()->getID(), QVRig::kWidgetsFolderID);
    EXPECT_EQ(rig->getWidgetsFolder()->getName().toUTF8(), "Channel Widgets");
    QVRigWidget* a = widget("A");
    QVRigWidget* b = widget("B");
    QVRigWidget* c = widget("C");
    QVRigWidget* d = widget("D");
    rig->addWidget(a);
    EXPECT_EQ(a->getParent(), rig);
    EXPECT_EQ(scene->getNode(a->getObjectID()), a) << "registered with the scene";
    // With a null reference node, "before" appends and "after" prepends. The list grows as A, then
    // AB, then ABC when C goes before null, then DABC when D goes after null.
    rig->addDescendantAfter(b, a);
    rig->addDescendantBefore(c, nullptr);
    rig->addDescendantAfter(d, nullptr);
    EXPECT_EQ(names(*rig), "DABC|DABC");
    EXPECT_TRUE(rig->hasDescendant(c));

    // Only widgets are members.
    rig->addDescendantBefore(layer, nullptr);
    // The layer was refused without an error, so the count is still four; index 4 is one past the
    // last widget and gives null.
    EXPECT_EQ(rig->numberOfDescendants(), 4u);
    EXPECT_EQ(rig->getDescendantAtIndex(4), nullptr);

    // Removal detaches the widget and takes it out of the scene's lookup but does not destroy it,
    // so the test can still query it and must delete it.
    rig->removeDescendant(a);
    EXPECT_EQ(names(*rig), "DBC|DBC");
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(scene->getNode(a->getObjectID()), nullptr);
    delete a;
}

TEST_F(RigTest, ACopiedRigCopiesItsWidgetsInOrderNamedAsCopiesUnlessTheyKeepTheirNames)
{
    ASSERT_NE(rig, nullptr);
    // addWidget puts a widget at the front: adding B and then A gives the order A, B that the
    // cases below expect.
    rig->addWidget(widget("B"));
    rig->addWidget(widget("A"));
    // Asks a throwaway widget for its copy name, so the expected text follows the naming format in
    // use and is not spelled out here.
    auto copied = [](const char* name) {
        auto* w = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString(name), 0));
        w->appendCopyToName();
        const std::string text = w->getName().toUTF8();
        delete w;
        return text;
    };
    // If the copy name equalled the plain name, both cases below would want the same text and
    // could not tell renamed widgets from kept names.
    ASSERT_NE(copied("A"), "A") << "the copy format names copies";
    struct Case {
        std::uint32_t flags;
        std::string want;
        bool unset;
    };
    // A copy with new IDs alone renames the widgets and marks their names unset; adding flag 8
    // keeps "A" and "B" and leaves the names set.
    const Case cases[] = {
        {kQVCopyNewID, copied("A") + copied("B") + "|" + copied("A") + copied("B"), true},
        {kQVCopyNewID | 8u, "AB|AB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The copy is not added to the scene, so the unique_ptr owns it and deletes it at the end
        // of each case.
        std::unique_ptr<QVRig> copy(QVFactoryCopyAs<QVRig>(rig, c.flags));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->numberOfDescendants(), 2u);
        EXPECT_EQ(names(*copy), c.want);
        for (std::uint32_t i = 0; i < 2; ++i) {
            auto* w = dynamic_cast<QVRigWidget*>(copy->getDescendantAtIndex(i));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->getRootChannel()->isNameUnset(), c.unset) << i;
            ASSERT_NE(w->getValueChannel(), nullptr);
            EXPECT_EQ(w->getValueChannel()->getName().toUTF8(), w->getName().toUTF8()) << "the value follows";
        }
    }
    // Flag 1 copies the rig alone.
    std::unique_ptr<QVRig> bare(QVFactoryCopyAs<QVRig>(rig, 1u));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->numberOfDescendants(), 0u);
    EXPECT_EQ(bare->getWidgetsFolder()->getNumberOfChildren(), 0u);
}

TEST_F(RigTest, ARigDrivingALayerReadsBackAndTakesTheHostsValue)
{
    ASSERT_NE(rig, nullptr);
    QVRigWidget* second = widget("Second", QVRigWidget::kCheckbox);
    QVRigWidget* slider = widget("Amount");
    rig->addWidget(second);
    rig->addWidget(slider);
    // A widget flagged unsaved is left out of the file.
    QVRigWidget* unsaved = widget("Unsaved");
    // A null reference appends, giving Amount, Second, Unsaved in memory; the loaded rig should
    // show only the first two.
    rig->addDescendantBefore(unsaved, nullptr);
    unsaved->getRootChannel()->setFlag(kQVChannelFlagNotSaved);

    auto* x = dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(0));
    QVRigBehavior* rigged = slider->addChannel(x, nullptr);
    ASSERT_NE(rigged, nullptr);
    // The value set while snapshot 2 is active belongs to that snapshot. Going back to snapshot 1
    // reads 0 again, so the slider now drives the channel between 0 and 100.
    slider->setActiveSnapshot(2, true);
    x->setValue(kCMTimeZero, 100.0);
    slider->setActiveSnapshot(1, true);
    EXPECT_EQ(x->getValueAsDouble(kCMTimeZero), 0.0);

    // The host's value reaches the widget inside the rig.
    EXPECT_EQ(QVXSetRigValue(doc, 0.5), QVX_SUCCESS);
    // Halfway between the snapshots: 0 + 0.5 * (100 - 0) = 50.
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(kCMTimeZero), 50.0);

    const std::uint32_t rigID = rig->getObjectID();
    const std::uint32_t sliderID = slider->getObjectID();
    const std::uint32_t layerID = layer->getObjectID();
    const std::string file = ::testing::TempDir() + "/rig-roundtrip.plxn";
    ASSERT_EQ(QVXSaveDocument(doc, file.c_str()), QVX_SUCCESS);

    QVXDocumentRef* loaded = nullptr;
    ASSERT_EQ(QVXLoadDocument(file.c_str(), &loaded, nullptr, 0, 0), QVX_SUCCESS);
    QVScene* read = loaded->document->getScene();
    auto* readRig = dynamic_cast<QVRig*>(read->getNode(rigID));
    ASSERT_NE(readRig, nullptr);
    EXPECT_EQ(names(*readRig), "AmountSecond|AmountSecond") << "file order, unsaved widget left out";
    auto* readSlider = dynamic_cast<QVRigWidget*>(read->getNode(sliderID));
    ASSERT_NE(readSlider, nullptr);
    EXPECT_EQ(readSlider->getParent(), readRig);
    EXPECT_EQ(readSlider->getRigBehaviorIDs().size(), 1u);
    auto* readLayer = dynamic_cast<QVGroup*>(read->getNode(layerID));
    ASSERT_NE(readLayer, nullptr);
    auto* readX = dynamic_cast<QVChannel*>(readLayer->getPositionChannel().getChild(0));
    // Read before any host value is given to the loaded document, so the 50 shows that the
    // slider's position was saved as well.
    EXPECT_DOUBLE_EQ(readX->getValueAsDouble(kCMTimeZero), 50.0);
    EXPECT_EQ(QVXSetRigValue(loaded, 1.0), QVX_SUCCESS);
    EXPECT_DOUBLE_EQ(readX->getValueAsDouble(kCMTimeZero), 100.0);
    // Snapshot 2 must still hold its 100 after loading, this time read through the channel's curve
    // value.
    readSlider->setActiveSnapshot(2, false);
    EXPECT_EQ(readX->getCurveValue(kCMTimeZero), 100.0);
    // The loaded document is separate from the fixture's doc, which is the only one the destructor
    // frees.
    QVXFreeDocument(loaded, 1, 1);
    std::remove(file.c_str());
}

} // namespace rig_test
