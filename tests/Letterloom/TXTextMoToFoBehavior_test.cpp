// The text framework's motion-to-forces behaviour: a hidden root kept out of
// files, and copies numbered from the built-in behaviours' counter; every
// text layer carries one of its own, which no list shows, no project file
// holds, and a duplicate of the layer gets anew.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextMoToFoBehavior.h>

#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVBehaviorInspectorController.h>
#include <Talvex/UI/QVLayerChildIterator.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace txtextmotofobehavior_test {

// Tests that need a scene add a layer with addTextLayer and then look up its behaviours with
// ownBehaviors. The built-in ID counter is static and shared by every test in the process, so the
// tests read it first and compare with that value instead of fixed numbers.
class TXTextMoToFoBehaviorTest : public txtest::TextLayerFixture {
protected:
    /// The layer's own motion-to-forces behaviours (those of the text one's
    /// factory), in list order.
    static std::vector<TXTextMoToFoBehavior*> ownBehaviors(QVSceneNode& layer)
    {
        std::vector<TXTextMoToFoBehavior*> own;
        // Behaviours are picked by their factory's class ID, not by their C++ type, and those
        // without a factory are passed over. One with the right ID but the wrong class is reported
        // and still added as null, so the count stays true.
        for (QVBehavior* behavior : layer.getBehaviors())
            if (behavior->getFactory() &&
                behavior->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID) {
                auto* typed = dynamic_cast<TXTextMoToFoBehavior*>(behavior);
                EXPECT_NE(typed, nullptr) << "made by its factory as the text framework's class";
                own.push_back(typed);
            }
        return own;
    }

    TXTextInput* addTextLayer(QVDocument& document, const char* name)
    {
        // The layer goes into the document's scene, so callers get a plain pointer and do not
        // delete it.
        TXTextInput* layer = TXTextInput::create(KWString(name), 0);
        layer->setText(kCMTimeZero, KWString(name));
        document.getScene()->addRootNode(layer);
        return layer;
    }
};

TEST_F(TXTextMoToFoBehaviorTest, TheRootIsHiddenAndNotSaved)
{
    TXTextMoToFoBehavior behavior(nullptr, KWString("Motion To Forces"), 0);
    EXPECT_TRUE(behavior.getRootChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(behavior.getRootChannel()->testFlag(kQVChannelFlagNotSaved));
}

TEST_F(TXTextMoToFoBehaviorTest, CopiesWithTheBuiltInFlagCountDown)
{
    TXTextMoToFoBehavior source(nullptr, KWString("Motion To Forces"), 0);
    // The counter holds the next ID to give out and runs downwards. If it reads n, the first copy
    // takes n, the second n - 1, and n - 2 is left for the next.
    const std::uint32_t n = QVSimulationBehavior::_MTF_IDGenerator.load();
    TXTextMoToFoBehavior first(source, TXTextMoToFoBehavior::kCopyBuiltInID);
    TXTextMoToFoBehavior second(source, TXTextMoToFoBehavior::kCopyBuiltInID);
    EXPECT_EQ(first.getRootChannel()->getID(), n);
    EXPECT_EQ(second.getRootChannel()->getID(), n - 1);
    EXPECT_EQ(QVSimulationBehavior::_MTF_IDGenerator.load(), n - 2);
    // Without the flag the copy keeps its source's root ID and takes nothing from the counter, yet
    // it is still kept out of files.
    TXTextMoToFoBehavior plain(source, 0);
    EXPECT_EQ(QVSimulationBehavior::_MTF_IDGenerator.load(), n - 2);
    EXPECT_EQ(plain.getRootChannel()->getID(), source.getRootChannel()->getID());
    EXPECT_TRUE(plain.getRootChannel()->testFlag(kQVChannelFlagNotSaved));
}

TEST_F(TXTextMoToFoBehaviorTest, ANewTextLayerCarriesOneOfItsOwnThatNoListShows)
{
    QVDocument& document = currentDocument();
    // Read before the layer exists, this is the highest ID the new behaviour can get; the check
    // below allows a lower one, as making the layer may use up more than one.
    const std::uint32_t next = QVSimulationBehavior::_MTF_IDGenerator.load();
    TXTextInput* layer = addTextLayer(document, "Title");
    const std::vector<TXTextMoToFoBehavior*> own = ownBehaviors(*layer);
    ASSERT_EQ(own.size(), 1u);
    TXTextMoToFoBehavior* builtIn = own.front();
    EXPECT_TRUE(QVSimulationBehavior::isBuiltInID(builtIn->getInstanceID()));
    EXPECT_LE(builtIn->getInstanceID(), next) << "taken from the built-in counter, downwards";
    EXPECT_EQ(document.getScene()->getObject(builtIn->getInstanceID()), builtIn) << "known to the scene";
    EXPECT_TRUE(builtIn->isHidden());
    EXPECT_TRUE(builtIn->getRootChannel()->testFlag(kQVChannelFlagNotSaved));

    // The layers list, its behaviour count and the behaviours tab show none.
    EXPECT_EQ(layer->getNumVisibleBehaviors(), 0);
    for (QVLayerChildIterator it(layer, true, true, true, KWString()); !it.atEnd(); ++it)
        EXPECT_EQ(dynamic_cast<QVBehavior*>(*it), nullptr) << (*it)->getName().toUTF8();
    // The component registry is shared by the whole process, so it is filled only if no earlier
    // test has done so.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    // A new controller is built on each call, so the page count follows the hidden flag as it
    // stands at that moment.
    auto pages = [&] {
        auto tab = QVAutoInspectorController::makeWithSceneNodes<QVAutoBehaviorsInspectorController>({layer});
        EXPECT_NE(tab, nullptr);
        return tab ? tab->controllers().size() : 0u;
    };
    EXPECT_EQ(pages(), 0u);
    // Shown, it would have the page of its kind.
    builtIn->getRootChannel()->resetFlag(kQVChannelFlagHidden);
    // One page after clearing the flag proves that the earlier zero came from the flag, not from a
    // tab that cannot show this behaviour at all.
    EXPECT_EQ(pages(), 1u);
    EXPECT_EQ(layer->getNumVisibleBehaviors(), 1);
    builtIn->getRootChannel()->setFlag(kQVChannelFlagHidden);
}

TEST_F(TXTextMoToFoBehaviorTest, ProjectFilesLeaveItOutAndEveryLayerReadHasOne)
{
    QVDocument& document = currentDocument();
    TXTextInput* first = addTextLayer(document, "First");
    TXTextInput* second = addTextLayer(document, "Second");
    // The document read back has its own layer objects, so the IDs are noted here to find the same
    // layers in it.
    const std::uint32_t firstID = first->getInstanceID(), secondID = second->getInstanceID();
    const std::string factoryText = TXTextLayout::kMotionToForcesBehaviorID.getUTF8String();

    const std::string saved = save(document);
    // Nothing in the file may name the behaviour's factory, so the behaviours found after reading
    // were made along with their layers.
    EXPECT_EQ(saved.find(factoryText), std::string::npos) << "its factory is not listed\n" << saved;
    QVDocument& reread = read(saved);
    for (std::uint32_t id : {firstID, secondID}) {
        QVSceneNode* layer = reread.getScene()->getNode(id);
        ASSERT_NE(layer, nullptr) << id;
        EXPECT_EQ(ownBehaviors(*layer).size(), 1u) << "made with the layer read, " << id;
    }
    EXPECT_EQ(save(reread).find(factoryText), std::string::npos) << "nor after a second round";
    for (const QVLoadProblem& problem : reread.getLoadReport())
        ADD_FAILURE() << problem.text.toUTF8();

    // A file that holds the behaviour reads it into the layer's own one, with
    // the file's name and ID; a second element of it is dropped.
    std::string holding = saved;
    const std::size_t sceneAt = holding.find("<scene>");
    ASSERT_NE(sceneAt, std::string::npos) << saved;
    // The factory entry goes in ahead of the scene and ties the number 990 to the class ID; both
    // behaviour elements below refer to it by that number.
    holding.insert(sceneAt, "<factory id=\"990\" uuid=\"" + factoryText + "\"/>\n");
    const std::string element = "<behavior name=\"Carried\" id=\"4294900000\" factoryID=\"990\"/>\n";
    const std::size_t layerAt = holding.find("id=\"" + std::to_string(firstID) + "\"");
    ASSERT_NE(layerAt, std::string::npos) << saved;
    // From the layer's ID the search runs on to the end of its opening tag. Adding 2 steps over
    // the bracket and the line break, so the elements land inside the layer, with "Carried" ahead
    // of "Again".
    const std::size_t bodyAt = holding.find(">\n", layerAt);
    ASSERT_NE(bodyAt, std::string::npos);
    holding.insert(bodyAt + 2, element + "<behavior name=\"Again\" id=\"4294900001\" factoryID=\"990\"/>\n");
    QVDocument& held = read(holding);
    QVSceneNode* layer = held.getScene()->getNode(firstID);
    ASSERT_NE(layer, nullptr);
    const std::vector<TXTextMoToFoBehavior*> own = ownBehaviors(*layer);
    // Still one: the element was read into the behaviour the layer already had, not added beside
    // it.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.front()->getName().toUTF8(), "Carried");
    EXPECT_EQ(own.front()->getInstanceID(), 4294900000u);
    // The second layer's part of the file was not edited, so it has the behaviour made with it.
    EXPECT_EQ(ownBehaviors(*held.getScene()->getNode(secondID)).size(), 1u);
    EXPECT_EQ(held.getLoadReport().size(), 1u) << "the second element";
    // Having come from a file changes nothing: on saving, the behaviour is left out again, name
    // and factory alike.
    const std::string again = save(held);
    EXPECT_EQ(again.find(factoryText), std::string::npos) << again;
    EXPECT_EQ(again.find("Carried"), std::string::npos) << again;
}

TEST_F(TXTextMoToFoBehaviorTest, ADuplicatedLayerGetsItsOwnWithTheNextBuiltInID)
{
    QVDocument& document = currentDocument();
    QVScene& scene = *document.getScene();
    TXTextInput* layer = addTextLayer(document, "Title");
    ASSERT_EQ(ownBehaviors(*layer).size(), 1u);
    TXTextMoToFoBehavior* original = ownBehaviors(*layer).front();
    const std::uint32_t originalID = original->getInstanceID();
    // Duplicating works on the scene's selection, so the layer has to be selected first.
    scene.selectObject(layer, false, false);
    // Read after the original has taken its ID and before duplicating, so this is the value the
    // copy's behaviour must get.
    const std::uint32_t next = QVSimulationBehavior::_MTF_IDGenerator.load();
    scene.duplicateSelected();
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 2u);
    // The order of the two layers is not relied on; whichever is not the original is the copy.
    TXTextInput* copy = layers.front() == layer ? layers.back() : layers.front();
    ASSERT_NE(copy, layer);
    const std::vector<TXTextMoToFoBehavior*> own = ownBehaviors(*copy);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_NE(own.front(), original);
    EXPECT_NE(own.front()->getInstanceID(), originalID);
    EXPECT_EQ(own.front()->getInstanceID(), next) << "the counter's current value";
    // One step down means that duplicating drew exactly one ID, with none lost on a behaviour made
    // and thrown away.
    EXPECT_EQ(QVSimulationBehavior::_MTF_IDGenerator.load(), next - 1);
    EXPECT_TRUE(own.front()->isHidden());
    // Both behaviours must be found in the scene under their own IDs; a shared ID would let one
    // hide the other.
    EXPECT_EQ(scene.getObject(own.front()->getInstanceID()), own.front());
    EXPECT_EQ(scene.getObject(originalID), original) << "the original keeps its own";
    EXPECT_EQ(ownBehaviors(*layer).size(), 1u);
}

} // namespace txtextmotofobehavior_test
