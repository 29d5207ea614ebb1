// Undo of a text layer's material changes (a material dropped on the text),
// the scene dependencies the record keeps, and the behaviours told before a
// material or a material layer of the text goes.

#include "TextLayerFixture.h"
#include "TextMaterialSupport.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayoutUndo.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace txmaterialchangeundo_test {

using txtest::layered;
using txtest::newSubstanceLayer;

/// Writes down what it is told is about to be deleted, by name, as it is
/// told (the objects are gone afterwards).
class ProbeBehavior : public QVBehavior {
public:
    // Built without a parent and attached later through addBehavior; the tests keep the raw
    // pointer so they can read what was told.
    ProbeBehavior() : QVBehavior(nullptr, KWString("Probe"), 0) {}
    void willDeleteObject(QVObjectManipulator* object) override
    {
        // The cast gives null for a null pointer and for an object that is no material, and the
        // entry then reads "material ?", so an unexpected call shows up in the compared list
        // instead of crashing the test.
        auto* material = dynamic_cast<QVMaterialBase*>(object);
        told.push_back("material " + (material ? material->getName().toUTF8() : std::string("?")));
    }
    void willDeleteMaterialLayer(QVMaterialLayerBase* layer) override
    {
        told.push_back("layer " + (layer ? layer->getName().toUTF8() : std::string("?")));
    }
    // Entries stay in the order of the calls. Tests clear the list between steps, since each
    // expectation compares the whole list and not just its tail.
    std::vector<std::string> told;
};

/// A channel behaviour acting on channels it is given, with no curve nodes.
class AffectingBehavior : public QVChannelBehavior {
public:
    // The channels come later through addAffectedChannel, so a test can choose one inside a layer
    // that goes and one inside a layer that stays.
    AffectingBehavior() : QVChannelBehavior(nullptr, KWString("Affecting"), 0) {}
};

/// A parameter behaviour that passes values through.
class ParameterBehavior : public QVSingleChannelBehavior {
public:
    explicit ParameterBehavior(const char* name) : QVSingleChannelBehavior(nullptr, KWString(name), 0) {}
};

// Gives each test a document with a scene and an undo manager. Most of the setup hangs on the
// application's current document: the constructor sets it, the destructor clears it, and a test
// that wants a layer without a scene clears it for a while and sets it again.
class TXMaterialChangeUndoTest : public txtest::TextLayerFixture {
protected:
    TXMaterialChangeUndoTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        // Whatever the setup registered is dropped, so an undoCount() of 1 in a test means the
        // step that test made.
        undo().removeAllActions();
    }
    ~TXMaterialChangeUndoTest() override
    {
        // The destructor's body runs while the member document still exists, so the undo records,
        // which refer to layers of its scene, are let go before the scene is.
        undo().removeAllActions();
        _app.setCurrentDoc(nullptr);
    }

    // The manager belongs to the test's document and is dereferenced unchecked, so the document
    // must have one.
    rt::UndoManager& undo() { return *window.undoManager(); }

    /// "AB" laid out in the scene, with a sequence behaviour.
    TXTextLayout* textInScene()
    {
        std::unique_ptr<TXTextLayout> made = laidOutLayer(u"AB", "NimbusSans-Bold", 72.0);
        // The scene is given a raw pointer, so the unique_ptr has to let go here; otherwise the
        // layer would be deleted on return while still in the scene.
        TXTextLayout* layer = made.release();
        scene->addRootNode(layer);
        // The cast keeps the concrete type because tests call getSequenceChannels() and
        // addMaterial() on it. The member is overwritten by each call, so it refers to the
        // behaviour of the layer made last.
        sequence = dynamic_cast<TXSequenceBehavior*>(
            TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        layer->addBehavior(sequence, nullptr);
        return layer;
    }

    /// A layered material with an empty stack (its default layer deleted).
    static QVMaterialBase* newMaterial(const char* name)
    {
        QVMaterialBase* material = QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name),
                                                                                            QVChannelBase::nextID());
        // A material comes with a default layer. Taking it away lets a test decide the exact
        // number of layers by what it appends.
        if (auto* layered = dynamic_cast<QVLayeredMaterial*>(material))
            layered->deleteDefaultLayers();
        // The caller owns the result. The text is handed a raw pointer and makes its own material
        // from it, so the tests hold this one in a unique_ptr.
        return material;
    }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    // Null until textInScene() has run; tests that build a layer with laidOutLayer alone must not
    // use it.
    TXSequenceBehavior* sequence = nullptr;
};

// Drops a material whose every checked value differs from the text's own, then runs one set of
// checks over four states: dropped, undone, redone and undone again. The second undo shows that
// the redo left a record as complete as the first one.
TEST_F(TXMaterialChangeUndoTest, AMaterialDroppedOnTheTextIsOneUndoStepThatRedoes)
{
    TXTextLayout* layer = textInScene();
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVMaterialBase* first = style->getMaterials().front();
    // The drop copies into the material already there, so this identifier has to stay the same in
    // all four states; a replaced material would show here.
    const std::uint32_t firstID = first->getObjectID();
    // The three values set here differ from what the drop leaves: preset 2 against 5, facets 1
    // against 31, sequence ID 40 against 80. Equal values would hide a drop or an undo that did
    // nothing.
    first->presetChannel().setValue(kCMTimeZero, 2.0);
    first->facetAssignmentChannel().setValue(kCMTimeZero, 1.0);
    first->sequenceIDChannel().setValueAndIgnoreRecordOption(kCMTimeZero, 40.0);
    // The sequence folders of the first material carry its sequence ID.
    while (layer->getSequenceChannels().getNumberOfMaterialFolders() > 0)
        layer->getSequenceChannels().removeMaterialChannelsAtIndex(0);
    // The folder is built anew after the sequence ID was set to 40. Built before that, it would
    // not stand for the material as it is now.
    layer->getSequenceChannels().addMaterialChannels(first, 0);
    while (sequence->getSequenceChannels().getNumberOfMaterialFolders() > 0)
        sequence->removeMaterial(0);
    // The behaviour has its own set of folders beside the layer's, brought to the same state
    // because the checks below go through both sets.
    sequence->addMaterial(first, 0);
    ASSERT_NE(layer->getSequenceChannels().materialSequenceFolder(0), nullptr);
    // The folder's identifier, its number of children and the number of layers are read before the
    // drop, as the values each undo has to bring back.
    const std::uint32_t folderBefore = layer->getSequenceChannels().materialSequenceFolder(0)->getID();
    const std::size_t childrenBefore = layer->getSequenceChannels().materialSequenceFolder(0)->getNumberOfChildren();
    const std::size_t layersBefore = layered(style, 0).getNumberOfLayers();

    int posted = 0;
    auto& center = rt::NotificationCenter::defaultCenter();
    // The null object means that posts from any sender count. The lambda refers to the local
    // counter, so the observer has to be removed before the test returns.
    const auto token =
        center.addObserver(QVMaterialAddRemoveNotification, nullptr, [&](const rt::Notification&) { ++posted; });

    // The test stays the owner: the text copies from this material, which lets the layer counts be
    // compared with it after the drop.
    std::unique_ptr<QVMaterialBase> dropped(newMaterial("Dropped"));
    dropped->presetChannel().setValue(kCMTimeZero, 5.0);
    dropped->sequenceIDChannel().setValueAndIgnoreRecordOption(kCMTimeZero, 80.0);
    // A cast to a reference throws if the factory gave another kind of material, so no null check
    // is needed before the layers are appended.
    auto& droppedLayers = dynamic_cast<QVLayeredMaterial&>(*dropped);
    // Two layers: the text's own material holds one, its default layer.
    droppedLayers.appendLayer(newSubstanceLayer("Substance"));
    droppedLayers.appendLayer(newSubstanceLayer("Second Substance"));
    ASSERT_TRUE(layer->performDragOperation(dropped.get(), layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    // Ends the group of the current event, so that all the drop registered is counted and undone
    // as one step.
    undo().closeEventGroup();

    ASSERT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Drop").toUTF8());
    const std::uint32_t folderDropped = layer->getSequenceChannels().materialSequenceFolder(0)->getID();
    const std::size_t childrenDropped = layer->getSequenceChannels().materialSequenceFolder(0)->getNumberOfChildren();
    // If the identifier were the same before and after, the folder checks below would pass even
    // when undo left the dropped folder in place.
    ASSERT_NE(folderDropped, folderBefore) << "the dropped material brings its own sequence folder";
    const std::size_t layersDropped = layered(style, 0).getNumberOfLayers();
    ASSERT_EQ(layersDropped, droppedLayers.getNumberOfLayers());
    // Two layers against one: with equal counts the check of the layer stack after undo would
    // prove nothing.
    ASSERT_NE(layersDropped, layersBefore);

    // One state of the text as the checks expect it. The number of posts is a running total since
    // the observer was added, not the posts of that step.
    struct Expected {
        const char* step;
        double preset;
        int facets;
        std::uint32_t folder;
        std::size_t children;
        std::size_t layers;
        int posted;
    };
    // An ASSERT that fails in here leaves the lambda and not the test, so the later steps still
    // run; the trace names the step that failed.
    auto expect = [&](const Expected& e) {
        SCOPED_TRACE(e.step);
        ASSERT_EQ(style->getNumberOfMaterials(), 1u);
        QVMaterialBase* material = style->getMaterials().front();
        EXPECT_EQ(material->getObjectID(), firstID);
        EXPECT_DOUBLE_EQ(material->presetChannel().getValueAsDouble(kCMTimeZero), e.preset);
        EXPECT_EQ(material->facetAssignmentChannel().getValueAsInt(kCMTimeZero), e.facets);
        EXPECT_EQ(layered(style, 0).getNumberOfLayers(), e.layers);
        // The layer's folders and the behaviour's must agree in every state, with the same
        // identifier and the same children, or the behaviour would address a folder the text no
        // longer has.
        for (const TXSequenceChannels* set : {&layer->getSequenceChannels(), &sequence->getSequenceChannels()}) {
            ASSERT_EQ(set->getNumberOfMaterialFolders(), 1u);
            ASSERT_NE(set->materialSequenceFolder(0), nullptr);
            EXPECT_EQ(set->materialSequenceFolder(0)->getID(), e.folder);
            EXPECT_EQ(set->materialSequenceFolder(0)->getNumberOfChildren(), e.children);
        }
        EXPECT_EQ(posted, e.posted);
    };
    // The facets read 31 = 1 + 2 + 4 + 8 + 16, all five, where the text's material had 1. The drop
    // posts no add or remove notification, so the total is still 0.
    expect({"dropped", 5.0, 31, folderDropped, childrenDropped, layersDropped, 0});
    undo().undo();
    // Each undo or redo posts the notification once, which takes the total to 1 here and to 2 and
    // 3 in the next two steps.
    expect({"undone", 2.0, 1, folderBefore, childrenBefore, layersBefore, 1});
    undo().redo();
    expect({"redone", 5.0, 31, folderDropped, childrenDropped, layersDropped, 2});
    undo().undo();
    expect({"undone again", 2.0, 1, folderBefore, childrenBefore, layersBefore, 3});
    // Removed while the counter is still alive; the default center outlives this test and would go
    // on calling the lambda.
    center.removeObserver(token);
}

// A material or a text style dropped on the text posts document
// notification 0x80000 first; a gradient does not.
TEST_F(TXMaterialChangeUndoTest, DroppedMaterialsAndStylesPostTheMaterialNotification)
{
    TXTextLayout* layer = textInScene();
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();

    // Handling what is pending clears the flags, so a bit found after the drop was set by the drop
    // and not by the setup.
    manager->processNotifications();
    std::unique_ptr<QVMaterialBase> dropped(newMaterial("Dropped"));
    ASSERT_TRUE(layer->performDragOperation(dropped.get(), layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    EXPECT_NE(manager->getPendingFlags() & 0x80000u, 0u) << "a material";

    manager->processNotifications();
    TXTextStyle other(*style, nullptr, 2);
    layer->performDragOperation(&other, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero);
    EXPECT_NE(manager->getPendingFlags() & 0x80000u, 0u) << "a text style";

    // The style drop has just set the same bit. Without clearing it here the gradient check would
    // see that earlier post.
    manager->processNotifications();
    TXTextStyle source(*style, nullptr, 2);
    // The drop has to succeed, so that the clear bit below tells something about gradients and not
    // about a drop that was refused.
    ASSERT_TRUE(layer->performDragOperation(source.getGradientChannel(TXTextStyle::kFace), layer->getRootChannel(), 1,
                                            1, 1, 0, kCMTimeZero));
    EXPECT_EQ(manager->getPendingFlags() & 0x80000u, 0u) << "a gradient";
    undo().closeEventGroup();
}

// Deleting a material layer posts the material notification.
TEST_F(TXMaterialChangeUndoTest, DeletingAMaterialLayerPostsTheMaterialNotification)
{
    TXTextLayout* layer = textInScene();
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // The layer added to the text is a copy; this one stays with the test and goes with the
    // unique_ptr.
    std::unique_ptr<QVChannelFolder> added(newSubstanceLayer("Added"));
    layer->addNewMaterialLayer(added.get(), 0, 0);
    // Cleared after the layer was added and before it is deleted, because adding may post as well.
    // The assertion that follows makes sure the bit starts out clear.
    manager->processNotifications();
    ASSERT_EQ(manager->getPendingFlags() & 0x80000u, 0u);
    layer->deleteMaterialLayer(0, 0);
    EXPECT_NE(manager->getPendingFlags() & 0x80000u, 0u);
}

// A text style dropped on the layer is copied into the layer's styles in
// place (as a text style preset is applied): undo brings back what they
// held, redo the dropped style again, for a whole style and for its face
// alone.
TEST_F(TXMaterialChangeUndoTest, AStyleDroppedOnTheTextIsUndoneWithWhatItsStylesHeld)
{
    TXTextLayout* layer = textInScene();
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    struct Case {
        const char* what;
        std::uint32_t copyFlags;
        double droppedSize; // the size the layer has after the drop
    };
    // Read once for both rounds. That works because each round ends with an undo that gives the
    // size back.
    const double size = style->getSizeChannel().getValueAsDouble(kCMTimeZero);
    // The face-only case drops a style of the larger size too but expects the old one: the copy
    // flags, and not equal values, must keep the size out.
    for (const Case& c : {Case{"whole style", TXTextStyle::kCopyAll, size + 20.0},
                          Case{"face only", TXTextStyle::kCopyFace, size}}) {
        undo().removeAllActions();
        // Taken anew in each round as the value undo has to restore. Its colour space is reused
        // for the dropped colour, so the red of 0.9 can be compared as it was given.
        const KWColor face = style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero);
        TXTextStyle dropped(*style, nullptr, 2);
        dropped.getColorChannel(TXTextStyle::kFace)
            ->setColor(kCMTimeZero, KWColor(0.9f, 0.1f, 0.1f, face.getColorSpace()));
        // Both rounds change the size of the dropped style, for example from 72 to 92, so the
        // face-only round would notice a size that was copied by mistake.
        dropped.getSizeChannel().setValue(kCMTimeZero, size + 20.0);
        dropped.setCopyFlags(c.copyFlags);
        ASSERT_TRUE(layer->performDragOperation(&dropped, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero)) << c.what;
        undo().closeEventGroup();
        ASSERT_EQ(undo().undoCount(), 1u) << c.what;
        EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getRed(), 0.9f) << c.what;
        EXPECT_DOUBLE_EQ(style->getSizeChannel().getValueAsDouble(kCMTimeZero), c.droppedSize) << c.what;
        undo().undo();
        // The drop and its undo write into the style object already there. A new object in the
        // list would leave the shared pointer held here, and other holders, with a style the text
        // no longer uses.
        ASSERT_EQ(layer->getStyleList().front(), style) << c.what << ": the same style object";
        EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getRed(), face.getRed())
            << c.what;
        EXPECT_DOUBLE_EQ(style->getSizeChannel().getValueAsDouble(kCMTimeZero), size) << c.what;
        undo().redo();
        EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getRed(), 0.9f) << c.what;
        EXPECT_DOUBLE_EQ(style->getSizeChannel().getValueAsDouble(kCMTimeZero), c.droppedSize) << c.what;
        // Leaves the layer as the round found it, so the next case starts from the same colour and
        // size.
        undo().undo();
    }
}

// Drops a gradient once on the whole text and once on the face's own gradient channel. Both are
// one undo step of the same name; they differ in whether the face is also switched to draw from
// the gradient.
TEST_F(TXMaterialChangeUndoTest, AGradientDroppedIsOneGradientChangeStepAndKeepsTheFoldOfItsTarget)
{
    TXTextLayout* layer = textInScene();
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    // The fold flags belong to channel folders, so the channel is cast to one here. The pointer is
    // used in both rounds, as the drop fills this folder in place.
    auto* face = dynamic_cast<QVChannelFolder*>(style->getGradientChannel(TXTextStyle::kFace));
    ASSERT_NE(face, nullptr);
    struct Case {
        const char* what;
        bool onTheText; // else on the face gradient itself
        int colorSource; // the face's colour source after the drop
    };
    // Dropped on the text, the face's colour source goes from 0 to 1; dropped on the gradient
    // itself, it stays at 0.
    for (const Case& c : {Case{"on the text", true, 1}, Case{"on the face gradient", false, 0}}) {
        undo().removeAllActions();
        style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.0);
        TXTextStyle other(*style, nullptr, 2);
        auto* dropped = dynamic_cast<QVChannelFolder*>(other.getGradientChannel(TXTextStyle::kFace));
        ASSERT_NE(dropped, nullptr) << c.what;
        // The two values share no bit: taking over the dropped fold would give 0x2 and merging the
        // two would give 0x7, so only an untouched 0x5 passes the check below.
        face->setFoldFlags(0x5);
        dropped->setFoldFlags(0x2);
        // Cleared a second time, because setting the colour source and building the other style
        // may have registered steps since the first time.
        undo().removeAllActions();
        // The two branches have different pointer types, so one is cast to the common base to let
        // the conditional compile.
        QVChannelBase* target = c.onTheText ? static_cast<QVChannelBase*>(layer->getRootChannel()) : face;
        ASSERT_TRUE(layer->performDragOperation(dropped, target, 1, 1, 1, 0, kCMTimeZero)) << c.what;
        undo().closeEventGroup();
        // On the text the drop changes both the gradient and the colour source, and still has to
        // be a single step.
        ASSERT_EQ(undo().undoCount(), 1u) << c.what;
        EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Gradient Change").toUTF8()) << c.what;
        EXPECT_EQ(face->getFoldFlags(), 0x5u) << c.what;
        EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), c.colorSource)
            << c.what;
        // In the first round this takes the colour source from 1 back to 0; in the second it was 0
        // all along and must stay so.
        undo().undo();
        EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 0) << c.what;
    }
}

// Drives a record by hand through undo, redo and undo, outside the undo manager. Each Swap puts
// back the materials and scene dependencies it holds and keeps those it found, so that what
// getDependencies() returns is the state just before the latest Swap.
TEST_F(TXMaterialChangeUndoTest, EachSwapReinstatesTheDependenciesInForceBeforeThePreviousOne)
{
    TXTextLayout* layer = textInScene();
    // A second text layer serves as the node the materials depend on. It is released for the same
    // reason as the layer in textInScene(): the scene takes the raw pointer.
    TXTextLayout* image = laidOutLayer(u"I", "NimbusSans-Bold", 72.0).release();
    scene->addRootNode(image);
    const std::uint32_t node = image->getInstanceID();
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    const std::uint32_t firstID = style->getMaterials().front()->getInstanceID();
    scene->addNodeDependency(node, firstID); // the first material refers to the node

    // Made before the change, as it has to hold the state with one material. Its map of
    // dependencies stays empty until the first Swap.
    TXMaterialChangeUndo record(layer, kQVUndoState);
    EXPECT_TRUE(record.getDependencies().empty());
    std::unique_ptr<QVMaterialBase> added(newMaterial("Second"));
    layer->addNewMaterial(added.get());
    ASSERT_EQ(style->getNumberOfMaterials(), 2u);
    const std::uint32_t secondID = style->getMaterials()[1]->getInstanceID();
    // The link is added after the record was made, so the record can learn of it only by
    // collecting the dependencies when it swaps.
    scene->addNodeDependency(node, secondID); // so does the material added

    TXDependencyMap before;
    // Collected with the two materials in place and right before the Swap. The record must end up
    // with this very map.
    CollectMaterialDependentNodeIDs(layer, scene, before);
    EXPECT_EQ(before[firstID], std::set<std::uint32_t>{node});
    EXPECT_EQ(before[secondID], std::set<std::uint32_t>{node});
    EXPECT_EQ(before.count(style->getInstanceID()), 1u) << "the style reaches the node through its materials";

    record.Swap(); // undo: the second material goes, the first keeps its link
    ASSERT_EQ(style->getNumberOfMaterials(), 1u);
    // What the record now holds is the state it replaced, links of the removed material included;
    // the redo needs them to link that material again.
    EXPECT_EQ(record.getDependencies(), before);
    // At least one, since the scene counts links and reinstating may add to a count. For the
    // material that is gone the count must be exactly 0.
    EXPECT_GE(scene->getDependencyCount(node, firstID), 1u);
    EXPECT_EQ(scene->getDependencyCount(node, secondID), 0u);
    // The sequence folders follow the materials, one for each, in the layer's set and in the
    // behaviour's: 1 here and 2 after the redo.
    EXPECT_EQ(layer->getSequenceChannels().getNumberOfMaterialFolders(), 1u);
    EXPECT_EQ(sequence->getSequenceChannels().getNumberOfMaterialFolders(), 1u);

    record.Swap(); // redo: it comes back and depends on the node again
    ASSERT_EQ(style->getNumberOfMaterials(), 2u);
    // The material comes back under the same identifier, and the scene must find the very object
    // the style holds by it; the dependencies are kept by identifier and would otherwise point at
    // nothing.
    EXPECT_EQ(style->getMaterials()[1]->getInstanceID(), secondID);
    EXPECT_EQ(scene->getObject(secondID), style->getMaterials()[1]);
    EXPECT_GE(scene->getDependencyCount(node, secondID), 1u);
    EXPECT_GE(scene->getDependencyCount(node, firstID), 1u);
    EXPECT_GE(scene->getDependencyCount(secondID, style->getInstanceID()), 1u) << "registered with its style";
    EXPECT_EQ(layer->getSequenceChannels().getNumberOfMaterialFolders(), 2u);
    EXPECT_EQ(sequence->getSequenceChannels().getNumberOfMaterialFolders(), 2u);
    // Now the record holds the state before the redo, when the first material was the only one. An
    // entry for the second would bring back a link to a material the next undo removes.
    EXPECT_EQ(record.getDependencies().at(firstID), std::set<std::uint32_t>{node});
    EXPECT_EQ(record.getDependencies().count(secondID), 0u) << "it was not there before the redo";

    record.Swap();
    EXPECT_EQ(style->getNumberOfMaterials(), 1u);
    EXPECT_EQ(scene->getDependencyCount(node, secondID), 0u);
    // Equal to the map of the first undo, which shows that the redo lost no link and added none.
    EXPECT_EQ(record.getDependencies(), before);

    // The function by itself: the map goes from a dependent's identifier to the nodes it depends
    // on. The count was 0 after the last Swap and becomes exactly 1.
    ReinstateDependencies(scene, {{secondID, {node}}});
    EXPECT_EQ(scene->getDependencyCount(node, secondID), 1u);
}

// The record keeps each style's material assignment mode with its
// materials: one material made into one per facet comes back as the one
// material in the mode before, and the redo makes the five again.
TEST_F(TXMaterialChangeUndoTest, TheAssignmentModeComesBackWithTheMaterials)
{
    TXTextLayout* layer = textInScene();
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    ASSERT_EQ(style->getNumberOfMaterials(), 1u);
    const std::uint32_t firstID = style->getMaterials()[0]->getObjectID();
    ASSERT_EQ(layer->getMaterialAssignmentModeValue(), 0u);

    // Taken while the mode is 0 and there is one material, ahead of all the changes below.
    TXMaterialChangeUndo record(layer, kQVUndoState);
    layer->setMaterialAssignmentModeValue(1);
    // Front 1, front edge 2, side 4, back edge 8, back 16.
    for (std::uint32_t facets : {2u, 4u, 8u, 16u}) {
        std::unique_ptr<QVMaterialBase> copy(newMaterial("Facet"));
        // Together with the first material, which is cut down to the front, the five cover 1 + 2 +
        // 4 + 8 + 16 = 31, each facet once.
        copy->facetAssignmentChannel().setValue(kCMTimeZero, static_cast<double>(facets));
        layer->addNewMaterial(copy.get());
    }
    // The first material gives up every facet but the front, so undo has to restore a value inside
    // a material that stayed as well as remove the four that were added.
    layer->setFacetAssignmentForMaterialAtIndex(1, 0);
    ASSERT_EQ(style->getNumberOfMaterials(), 5u);

    record.Swap();
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 0u) << "the mode before";
    ASSERT_EQ(style->getNumberOfMaterials(), 1u);
    // The material that survives the undo must be the original one and not one of the four added
    // for the other facets.
    EXPECT_EQ(style->getMaterials()[0]->getObjectID(), firstID);
    // All five facets again, although the material was cut down to 1 after the record was made.
    EXPECT_EQ(style->getMaterials()[0]->facetAssignmentChannel().getValueAsInt(kCMTimeZero),
              31);

    record.Swap();
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u) << "redone";
    EXPECT_EQ(style->getNumberOfMaterials(), 5u);
}

// The flag that a user named the material is part of what the record restores. Two rounds cover a
// change that keeps the number of materials and one that does not.
TEST_F(TXMaterialChangeUndoTest, AnUndoGivesTheMaterialsBackWhetherTheUserNamedThem)
{
    TXTextLayout* layer = textInScene();
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    ASSERT_EQ(style->getNumberOfMaterials(), 1u);
    QVMaterialBase* material = style->getMaterials()[0];
    material->setUserNamed(true);

    // The same material (its stack and identity kept) with the flag cleared,
    // and a second material added: both undo paths.
    for (bool addOne : {false, true}) {
        SCOPED_TRACE(addOne);
        // A fresh record for each round. The flag is set when the second one is made, because the
        // Swap of the first round put it back.
        TXMaterialChangeUndo record(layer, kQVUndoState);
        // Cleared after the record was made, which leaves the flag as the difference the Swap has
        // to undo.
        style->getMaterials()[0]->setUserNamed(false);
        if (addOne) {
            std::unique_ptr<QVMaterialBase> extra(newMaterial("Extra"));
            layer->addNewMaterial(extra.get());
        }
        record.Swap();
        ASSERT_EQ(style->getNumberOfMaterials(), 1u);
        EXPECT_TRUE(style->getMaterials()[0]->isUserNamed()) << "named as before the change";
    }
}

// A name typed for a style's material (the facet summary's rename) names
// that material in every style of the text, marks each named by the user and
// renames its sequence folders, as one undo step that gives every old name
// back.
TEST_F(TXMaterialChangeUndoTest, NamingAStylesMaterialNamesItInEveryStyleInOneUndoStep)
{
    TXTextLayout* layer = textInScene();
    // Splits "AB" between its two characters, which gives each one its own run and style.
    layer->splitStyleRunsInRange(KWRange{1, 1});
    ASSERT_EQ(layer->getStyleList().size(), 2u);
    const std::shared_ptr<TXTextStyle> first = layer->getStyleList()[0];
    const std::shared_ptr<TXTextStyle> second = layer->getStyleList()[1];
    ASSERT_TRUE(first && second && first != second);
    ASSERT_EQ(second->getNumberOfMaterials(), first->getNumberOfMaterials());
    // The second style's material gets a name of its own, so an undo that wrote one old name into
    // both styles would fail.
    second->getMaterials()[0]->setName(KWString("Second's"), false);
    const std::vector<TXSequenceChannels*> sets{&layer->getSequenceChannels(), &sequence->getSequenceChannels()};
    std::vector<KWString> folderNames;
    for (TXSequenceChannels* set : sets) {
        ASSERT_NE(set->materialSequenceFolder(0), nullptr);
        // The folder names are kept as they were and not assumed to equal the material's name, and
        // undo is compared with these copies.
        folderNames.push_back(set->materialSequenceFolder(0)->getName());
    }
    const KWString firstName = first->getMaterials()[0]->getName();
    // The split and the renaming above may have registered steps; without them the naming can be
    // counted alone.
    undo().removeAllActions();

    // Called on the first style with its own material. Everything checked for the second style and
    // for the folders has to come from this one call.
    first->setNameOfMaterial(KWString("Brushed"), first->getMaterials()[0], true, false);
    undo().closeEventGroup();
    for (const auto& style : {first, second}) {
        EXPECT_EQ(style->getMaterials()[0]->getName(), KWString("Brushed"));
        EXPECT_TRUE(style->getMaterials()[0]->isUserNamed());
    }
    for (TXSequenceChannels* set : sets)
        EXPECT_EQ(set->materialSequenceFolder(0)->getName(), KWString("Brushed"));
    ASSERT_EQ(undo().undoCount(), 1u);

    undo().undo();
    EXPECT_EQ(first->getMaterials()[0]->getName(), firstName);
    EXPECT_EQ(second->getMaterials()[0]->getName(), KWString("Second's"));
    // Each set is compared with its own saved name, in the order in which the names were gathered.
    for (std::size_t i = 0; i < sets.size(); ++i)
        EXPECT_EQ(sets[i]->materialSequenceFolder(0)->getName(), folderNames[i]) << i;
    undo().redo();
    for (const auto& style : {first, second})
        EXPECT_EQ(style->getMaterials()[0]->getName(), KWString("Brushed"));
}

// The drop must work in both cases but leave no step in the document's undo manager: once because
// the layer has no scene, once because its scene is hosted by something else.
TEST_F(TXMaterialChangeUndoTest, NoUndoStepWithoutASceneOrInAHostedScene)
{
    struct Case {
        const char* name;
        bool inScene;
        bool hosted;
    };
    for (const Case& c : {Case{"no scene", false, false}, Case{"hosted", true, true}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TXTextLayout> owned;
        TXTextLayout* layer = nullptr;
        if (c.inScene) {
            layer = textInScene();
            // Set after the layer has been put in the scene, so building it is like in the other
            // tests and only the drop meets the hosted scene.
            scene->setHostKind(c.hosted ? 1 : 0);
        } else {
            // With no current document the layer is built outside any scene. It then has no scene
            // to own it, so the unique_ptr declared in the round keeps it.
            _app.setCurrentDoc(nullptr);
            owned = laidOutLayer(u"AB", "NimbusSans-Bold", 72.0);
            layer = owned.get();
        }
        std::unique_ptr<QVMaterialBase> dropped(newMaterial("Dropped"));
        ASSERT_TRUE(layer->performDragOperation(dropped.get(), layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
        EXPECT_EQ(undo().undoCount(), 0u);
        // The facets read 31, all five, which shows that the material arrived although no step was
        // recorded.
        EXPECT_EQ(layer->getStyleList().front()->getMaterials().front()->facetAssignmentChannel().getValueAsInt(
                      kCMTimeZero),
                  31)
            << "the drop itself is made";
        // A record of a layer without a scene has nothing to swap.
        if (!c.inScene) {
            // Without a scene the record must be harmless: the preset set to 9 after it was made
            // is still 9 after the Swap.
            TXMaterialChangeUndo record(layer, kQVUndoState);
            layer->getStyleList().front()->getMaterials().front()->presetChannel().setValue(kCMTimeZero, 9.0);
            record.Swap();
            EXPECT_DOUBLE_EQ(
                layer->getStyleList().front()->getMaterials().front()->presetChannel().getValueAsDouble(kCMTimeZero),
                9.0);
        }
        // The next case builds its layer in this document's scene, so the current document has to
        // be back before the round ends.
        _app.setCurrentDoc(window.getDocument());
    }
    // The scene is back to being unhosted before the fixture takes it down.
    scene->setHostKind(0);
}

// Follows what a layer's behaviours are told when parts of its text's materials are removed: a
// layer of a material, a whole material, and objects with and without an owner that leads to the
// scene node.
TEST_F(TXMaterialChangeUndoTest, BehavioursAreToldBeforeAMaterialOrOneOfItsLayersGoes)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0);
    // Cuts "abcdef" into "abc" and "def", each with its own style, so one removal from the text
    // touches two materials.
    layer->splitStyleRunsInRange(KWRange{3, 3});
    const auto& styles = layer->getStyleList();
    ASSERT_EQ(styles.size(), 2u);
    // Handed to the layer with addBehavior; the pointer kept here is for reading the entries.
    auto* probe = new ProbeBehavior;
    layer->addBehavior(probe, nullptr);

    // Two layers in the first material of every style: "Doomed" above
    // "Kept".
    const std::size_t layersBefore = layered(styles[0], 0).getNumberOfLayers();
    std::unique_ptr<QVChannelFolder> kept(newSubstanceLayer("Kept"));
    std::unique_ptr<QVChannelFolder> doomed(newSubstanceLayer("Doomed"));
    layer->addNewMaterialLayer(kept.get(), 0, 0);
    // Both are put in at the top, so the later one ends above the earlier: "Doomed" is layer 0,
    // "Kept" is layer 1, and the default layer lies below them.
    layer->addNewMaterialLayer(doomed.get(), 0, 0);
    // A channel behaviour acting inside both layers of the first style.
    auto* affecting = new AffectingBehavior;
    layer->addBehavior(affecting, nullptr);
    // Channels inside the copies the text made, not inside the two layers built above, which the
    // text does not use.
    QVChannelBase* inDoomed = layered(styles[0], 0).getLayer(0)->getChildren().front();
    QVChannelBase* inKept = layered(styles[0], 0).getLayer(1)->getChildren().front();
    affecting->addAffectedChannel(inDoomed);
    affecting->addAffectedChannel(inKept);

    layer->deleteMaterialLayer(0, 0);
    // One removal reaches both styles. The names can be read because the call comes before the
    // layer is deleted.
    EXPECT_EQ(probe->told, (std::vector<std::string>{"layer Doomed", "layer Doomed"})) << "once in each style";
    // Only the channel inside the deleted layer is dropped from the list; the one in "Kept" stays,
    // although both belong to the same material.
    EXPECT_EQ(affecting->getAffectedChannels(), std::vector<QVChannelBase*>{inKept});
    // Two layers were added and one was removed, which leaves one more than at the start.
    EXPECT_EQ(layered(styles[0], 0).getNumberOfLayers(), layersBefore + 1);
    EXPECT_EQ(layered(styles[1], 0).getLayer(0)->getName().toUTF8(), "Kept");

    // A second material, then its removal from every style.
    std::unique_ptr<QVMaterialBase> second(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Second"), QVChannelBase::nextID()));
    layer->addNewMaterial(second.get());
    probe->told.clear();
    // Index 1 is the material just added. It was made with its default layer, yet the behaviours
    // are told of the material alone, once for each style, and not of the layer in it.
    layer->deleteMaterialAtIndex(1, true);
    EXPECT_EQ(probe->told, (std::vector<std::string>{"material Second", "material Second"}));
    EXPECT_EQ(styles[0]->getNumberOfMaterials(), 1u);

    // A material owned by the scene node itself tells that node's
    // behaviours; one without an owner tells no one.
    std::unique_ptr<QVMaterialBase> own(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Own"), QVChannelBase::nextID()));
    probe->told.clear();
    // With no owner set there is no way from the material to a scene node, so the call must do
    // nothing.
    own->removeThisFromBehaviors();
    EXPECT_TRUE(probe->told.empty());
    // Now the layer's behaviours can be reached through the owner. The material is declared after
    // the layer and so destroyed before it, which keeps the owner pointer valid for as long as the
    // material lives.
    own->setOwner(layer.get());
    EXPECT_EQ(own->getOwnerSceneNode(), layer.get());
    own->removeThisFromBehaviors();
    EXPECT_EQ(probe->told, std::vector<std::string>{"material Own"});

    // A layer outside any material tells no one.
    std::unique_ptr<QVChannelFolder> loose(newSubstanceLayer("Loose"));
    probe->told.clear();
    // The layer is in no material, so there is no owner to follow either.
    dynamic_cast<QVMaterialLayerBase&>(*loose).removeThisFromBehaviors();
    EXPECT_TRUE(probe->told.empty());
}

// A parameter behaviour on a channel of a material layer remembers its
// target when the layer goes, and finds it again when it comes back; one on
// another layer of the material keeps its target.
TEST_F(TXMaterialChangeUndoTest, AParameterBehaviourRemembersItsTargetWhenItsMaterialLayerGoes)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abc", "NimbusSans-Bold", 72.0);
    const auto& styles = layer->getStyleList();
    ASSERT_EQ(styles.size(), 1u);
    std::unique_ptr<QVChannelFolder> kept(newSubstanceLayer("Kept"));
    std::unique_ptr<QVChannelFolder> doomed(newSubstanceLayer("Doomed"));
    layer->addNewMaterialLayer(kept.get(), 0, 0);
    layer->addNewMaterialLayer(doomed.get(), 0, 0);
    QVLayeredMaterial& material = layered(styles[0], 0);
    // Finds the first keyframable channel below a folder, in the order of the flattened
    // descendants. Gives null for null, for a channel that is no folder and for a folder without
    // such a channel.
    auto firstPlain = [](QVChannelBase* folder) -> QVChannel* {
        auto* f = dynamic_cast<QVChannelFolder*>(folder);
        for (QVChannelBase* child : f ? f->getAllDescendantsFlattened() : std::vector<QVChannelBase*>{})
            if (auto* plain = dynamic_cast<QVChannel*>(child); plain && plain->isKeyframable())
                return plain;
        return nullptr;
    };
    QVChannel* inDoomed = firstPlain(material.getLayer(0));
    QVChannel* inKept = firstPlain(material.getLayer(1));
    ASSERT_NE(inDoomed, nullptr);
    ASSERT_NE(inKept, nullptr);
    // Kept as a number, since the layer itself is gone when the identifier is compared.
    const std::uint32_t doomedID = material.getLayer(0)->getID();

    auto* onDoomed = new ParameterBehavior("On doomed");
    auto* onKept = new ParameterBehavior("On kept");
    layer->addBehavior(onDoomed, nullptr);
    layer->addBehavior(onKept, nullptr);
    onDoomed->addToChannel(inDoomed);
    onKept->addToChannel(inKept);
    // The behaviour refers to its target by way of the material that holds the layer, and the
    // material outlives the layer. That is what lets the target be found again.
    ASSERT_EQ(onDoomed->getAffectingObjectRef()->getObjectID(), material.getInstanceID());

    layer->deleteMaterialLayer(0, 0);
    EXPECT_EQ(onDoomed->getChanBase(), nullptr);
    // The target pointer has to be cleared as its channel is deleted; the pending reference takes
    // its place and keeps enough to find the channel later.
    ASSERT_NE(onDoomed->getPendingReference(), nullptr) << "remembered from the material";
    EXPECT_EQ(onDoomed->getAffectingFactory(), material.getFactory()->getClassID());
    EXPECT_EQ(onKept->getChanBase(), inKept);
    EXPECT_EQ(onKept->getPendingReference(), nullptr);

    // The layer back under its identifiers: the channel it brings is found.
    layer->addNewMaterialLayer(doomed.get(), 0, 0);
    QVChannelBase* back = material.getLayer(0);
    // The text takes the identifiers of the layer it is given, so the second copy of "Doomed" has
    // that of the first. The lookup below depends on it.
    ASSERT_EQ(back->getID(), doomedID);
    // Called by hand here, as nothing was undone through the undo manager: it tells the layer that
    // a channel has come back, and the pending reference is then resolved.
    layer->didUndoDeleteChannel(back);
    // The same channel by position inside the layer that came back, found without attaching the
    // behaviour again.
    EXPECT_EQ(onDoomed->getChanBase(), firstPlain(back));
    EXPECT_EQ(onDoomed->getPendingReference(), nullptr);
    // Taken off the layer before they are deleted, so the layer keeps no pointer to them; once
    // removed, they are the test's to delete.
    layer->removeBehavior(onDoomed);
    layer->removeBehavior(onKept);
    delete onDoomed;
    delete onKept;
}

// Copies one material's stack into another twice: first over a different stack, where layers are
// replaced, then over a matching one, where the layer objects stay and take the new values.
TEST_F(TXMaterialChangeUndoTest, AMaterialTakesTheLayerStackOfTheOneItCopies)
{
    std::unique_ptr<TXTextLayout> owner = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    auto* probe = new ProbeBehavior;
    owner->addBehavior(probe, nullptr);
    // Null when the layer at that index is not a substance layer, which the test checks before it
    // reads the copy's type.
    auto substanceOf = [](QVLayeredMaterial& material, std::size_t i) {
        return dynamic_cast<QVMaterialSubstanceLayer*>(material.getLayer(i));
    };

    std::unique_ptr<QVMaterialBase> a(newMaterial("A")), b(newMaterial("B"));
    auto& mine = dynamic_cast<QVLayeredMaterial&>(*a);
    auto& theirs = dynamic_cast<QVLayeredMaterial&>(*b);
    mine.appendLayer(newSubstanceLayer("X"));
    theirs.appendLayer(newSubstanceLayer("Y"));
    theirs.appendLayer(newSubstanceLayer("Z"));
    // Set to another type than the one used later, so both copies have a value to carry over:
    // plastic the first time, generic the second.
    substanceOf(theirs, 1)->setSubstanceType(QVMaterialSubstanceLayer::kPlastic);
    // Without an owner the removal of "X" would be told to no one. The owner is declared first and
    // so outlives the material.
    a->setOwner(owner.get());

    // A different stack: the old layer goes (its behaviours told), copies of
    // the other's come.
    a->copyMaterialAndParts(*b);
    EXPECT_EQ(probe->told, std::vector<std::string>{"layer X"});
    ASSERT_EQ(mine.getNumberOfLayers(), 2u);
    EXPECT_EQ(mine.getLayer(0)->getName().toUTF8(), "Y");
    EXPECT_EQ(mine.getLayer(1)->getName().toUTF8(), "Z");
    // The copy has layers of its own; a shared one would belong to two materials at once.
    EXPECT_NE(mine.getLayer(1), theirs.getLayer(1));
    ASSERT_NE(substanceOf(mine, 1), nullptr);
    EXPECT_EQ(substanceOf(mine, 1)->getSubstanceType(), QVMaterialSubstanceLayer::kPlastic);
    EXPECT_EQ(mine.indexOfLayer(mine.getLayer(1)), 1u);
    // The copied layer must answer with its new material, not with the one it was copied from.
    EXPECT_EQ(mine.getLayer(1)->getObjectManipulator(), a.get());

    // The same stack: the layers stay and take the values.
    QVChannelFolder* kept = mine.getLayer(1);
    substanceOf(theirs, 1)->setSubstanceType(QVMaterialSubstanceLayer::kGeneric);
    probe->told.clear();
    a->copyMaterialAndParts(*b);
    EXPECT_TRUE(probe->told.empty());
    // The very same object as before the second copy, so channels and behaviours that point into
    // the layer stay valid.
    EXPECT_EQ(mine.getLayer(1), kept);
    EXPECT_EQ(substanceOf(mine, 1)->getSubstanceType(), QVMaterialSubstanceLayer::kGeneric);
}

/// What a layer's subtype pop-up holds: its value, items, images and tags,
/// and whether the inspector shows it. The items of a hidden pop-up are
/// shown nowhere (a type without subtypes leaves them as they were), so two
/// hidden ones compare by type and value alone.
struct SubtypeState {
    std::int32_t type = 0;
    std::int32_t value = 0;
    std::string items;
    std::string images;
    std::vector<std::int32_t> tags;
    bool shown = false;

    static SubtypeState of(const QVMaterialCompoundLayer& layer)
    {
        const QVChannelEnum& subtype = *layer.getSubTypeChannel();
        // The values are listed in the order the fields are declared, which is how they are
        // matched; a field moved or added above has to be moved or added here.
        return {static_cast<std::int32_t>(layer.getLayerTypeChannel()->getValueAsInt(kCMTimeZero)),
                static_cast<std::int32_t>(subtype.getValueAsInt(kCMTimeZero)),
                subtype.getStrings().toUTF8(),
                subtype.getImages().toUTF8(),
                subtype.getTags(),
                !subtype.testFlag(kQVChannelFlagHiddenForNow)};
    }
    bool operator==(const SubtypeState& o) const
    {
        // The shown flags are compared first, so testing this one's flag speaks for both. Two
        // hidden states of the same type and value are equal even if one still holds the items of
        // an earlier type.
        return type == o.type && value == o.value && shown == o.shown &&
               (!shown || (items == o.items && images == o.images && tags == o.tags));
    }
};

// Lets a failed comparison print both states in words. It has to stand in the namespace of the
// type for the test library to find it.
std::ostream& operator<<(std::ostream& out, const SubtypeState& s)
{
    out << "type " << s.type << ", subtype " << s.value << (s.shown ? " shown" : " hidden") << ", items \""
        << s.items << "\", images \"" << s.images << "\", " << s.tags.size() << " tags";
    return out;
}

// A layer's type set in one edit and undone: the subtype comes back with
// the items, images and tags of the type that came back, not those of the
// type undone; redo brings the new type's again. For each kind of layer
// with subtypes, and for a type without subtypes (the row hidden again).
TEST_F(TXMaterialChangeUndoTest, UndoingALayersTypeGivesItsSubtypeTheItemsOfTheTypeThatComesBack)
{
    using S = QVMaterialSubstanceLayer;
    using F = QVMaterialFinishLayer;
    using D = QVMaterialDistressLayer;
    TXTextLayout* text = textInScene();
    QVLayeredMaterial& material = layered(text->getStyleList().front(), 0);
    QVDocument& document = *window.getDocument();
    struct Case {
        const char* kind;
        QVChannelFactory* factory;
        // The type and subtype the layer has before the edit, then the type the edit gives it. The
        // subtype after the edit is not listed: it is whatever setting the type leaves.
        std::int32_t from;
        std::int32_t fromSubtype;
        std::int32_t to;
    };
    const Case cases[] = {
        {"substance", QVMaterialSubstanceLayer_Factory::getInstance(), S::kPlastic, 1, S::kMetal},
        {"substance to a type without subtypes", QVMaterialSubstanceLayer_Factory::getInstance(), S::kMetal, 4,
         S::kFlat},
        {"substance from a type without subtypes", QVMaterialSubstanceLayer_Factory::getInstance(), S::kFlat, 0,
         S::kStone},
        {"finish", QVMaterialFinishLayer_Factory::getInstance(), F::kBrushed, 2, F::kTextured},
        {"distress", QVMaterialDistressLayer_Factory::getInstance(), D::kScratches, 3, D::kStains},
    };
    // What a layer of the kind holds once set to the type (and subtype) by
    // hand, as the heading's pop-up sets it.
    auto expected = [](const Case& c, std::int32_t type, std::int32_t subtype) {
        // A separate layer that goes when the lambda returns, so the expected state does not come
        // from the layer whose undo is tested.
        std::unique_ptr<QVChannelBase> made(c.factory->createChannel(KWString("Fresh"), QVChannelBase::nextID()));
        auto& fresh = dynamic_cast<QVMaterialCompoundLayer&>(*made);
        fresh.setLayerType(type);
        // A negative subtype means that none is chosen by hand and the one left by setting the
        // type is kept; 0 is a real value and is set.
        if (subtype >= 0)
            fresh.getSubTypeChannel()->setValue(kCMTimeZero, static_cast<double>(subtype));
        return SubtypeState::of(fresh);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* layer = dynamic_cast<QVMaterialCompoundLayer*>(c.factory->createChannel(KWString(c.kind),
                                                                                       QVChannelBase::nextID()));
        ASSERT_NE(layer, nullptr);
        // Handed over to the material, which stays the same for all the cases: the layers pile up,
        // and each case looks at its own.
        material.pushLayer(layer);
        layer->setLayerType(c.from);
        layer->getSubTypeChannel()->setValue(kCMTimeZero, static_cast<double>(c.fromSubtype));
        const SubtypeState before = expected(c, c.from, c.fromSubtype);
        const SubtypeState after = expected(c, c.to, -1);
        ASSERT_EQ(SubtypeState::of(*layer), before);
        // If both types had the same items, a subtype left with the wrong ones would go unnoticed.
        ASSERT_NE(before.items, after.items) << "the two types' items differ";

        undo().removeAllActions();
        // Changes between start and end are gathered into one step, so the type and the subtype
        // that follows from it are undone together.
        document.startCaptureModifiedChannels(KWString("Type"));
        layer->setLayerType(c.to);
        document.endCaptureModifiedChannels();
        undo().closeEventGroup();
        ASSERT_EQ(undo().undoCount(), 1u);
        EXPECT_EQ(SubtypeState::of(*layer), after) << "set";
        undo().undo();
        EXPECT_EQ(SubtypeState::of(*layer), before) << "undone";
        undo().redo();
        EXPECT_EQ(SubtypeState::of(*layer), after) << "redone";
        // The second undo shows that the redo did not leave the new type's items in the record.
        undo().undo();
        EXPECT_EQ(SubtypeState::of(*layer), before) << "undone again";
    }
}

// An undo record that kept the whole layer (not its type pop-up alone) puts
// the layer back by value as well: the subtype comes back with the items of
// the type that came back, and redo brings the other type's again.
TEST_F(TXMaterialChangeUndoTest, AWholeLayerPutBackByUndoGivesItsSubtypeTheItemsOfItsType)
{
    using S = QVMaterialSubstanceLayer;
    TXTextLayout* text = textInScene();
    QVLayeredMaterial& material = layered(text->getStyleList().front(), 0);
    QVDocument& document = *window.getDocument();
    // Made by the factory under a new identifier, then given to the material by pushLayer; only
    // after that does it have a channel root to record through.
    auto* layer = dynamic_cast<QVMaterialCompoundLayer*>(
        QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Whole"), QVChannelBase::nextID()));
    ASSERT_NE(layer, nullptr);
    material.pushLayer(layer);
    layer->setLayerType(S::kPlastic);
    layer->getSubTypeChannel()->setValue(kCMTimeZero, 1.0);
    const SubtypeState before = SubtypeState::of(*layer);
    ASSERT_TRUE(before.shown);
    // Pins the items to the plastics' own list, so the comparison after undo is with a known list
    // and not just with an earlier reading.
    ASSERT_EQ(before.items, QVLocalizedString("Material Plastic Selection Enum").toUTF8());
    ASSERT_NE(layer->getChannelRoot(), nullptr);

    undo().removeAllActions();
    document.startCaptureModifiedChannels(KWString("Type"));
    // Records the layer as a whole before the type is changed. The step thus holds the plastic
    // state, and undo must rebuild the metal layer from it.
    layer->getChannelRoot()->addToUndo(layer, KWString("Type"));
    document.endCaptureModifiedChannels();
    undo().closeEventGroup();
    ASSERT_EQ(undo().undoCount(), 1u);
    // Outside the capture: only the whole layer is recorded.
    layer->setLayerType(S::kMetal);
    // Read from the changed layer itself, as the state redo has to bring back.
    const SubtypeState after = SubtypeState::of(*layer);
    ASSERT_EQ(after.type, S::kMetal);
    ASSERT_NE(after.items, before.items);

    undo().undo();
    EXPECT_EQ(SubtypeState::of(*layer), before) << "undone";
    EXPECT_EQ(SubtypeState::of(*layer).items, before.items) << "the plastics' items, not the metals'";
    undo().redo();
    EXPECT_EQ(SubtypeState::of(*layer), after) << "redone";
    // Compared on its own, because the equality above leaves the items out when the pop-up is
    // hidden, and nothing here requires it to be shown for the new type.
    EXPECT_EQ(SubtypeState::of(*layer).items, after.items);
}

} // namespace txmaterialchangeundo_test

namespace txmaterialchangeundo_test {

// Deletes a text layer from the scene and brings it back twice, finding it by its identifier each
// time.
TEST_F(TXMaterialChangeUndoTest, ADeletedTextLayerComesBackWithItsTextUnderItsID)
{
    TXTextLayout* layer = textInScene();
    const std::uint32_t id = layer->getInstanceID();
    // A copy of the text taken beforehand, to compare with once the layer has been away and back.
    const KWString text = layer->getString();
    // Closes what building the layer may have opened, so the deletion is a step of its own and
    // undoing it takes back nothing else.
    undo().closeEventGroup();
    scene->deleteNodes({id}, 0, KWString("Undo Delete"), 0, false);
    undo().closeEventGroup();
    ASSERT_EQ(scene->getNode(id), nullptr);
    undo().undo();
    auto* back = dynamic_cast<TXTextLayout*>(scene->getNode(id));
    ASSERT_NE(back, nullptr);
    // Undo has to return the same object and not a rebuilt one, so pointers held to the layer from
    // before are good again.
    EXPECT_EQ(back, layer) << "the layer the record kept";
    EXPECT_EQ(back->getString(), text);
    undo().redo();
    EXPECT_EQ(scene->getNode(id), nullptr);
    // Once more after the redo, which must have kept the layer for this undo and not destroyed it.
    undo().undo();
    EXPECT_NE(scene->getNode(id), nullptr);
}

} // namespace txmaterialchangeundo_test

