// Converting a project into another kind of document: which conversions the
// menu offers, how each arranges the drop zones, and that one undo puts the
// types, the document type and the created nodes back.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <algorithm>
#include <vector>

namespace qvcommandtest {
namespace {

// Builds small scenes of layers and drop zones on top of SceneCommandTest, which supplies scene,
// window, make and undo(). Nodes that undo may delete are tracked by object id, the others by
// pointer.
class QVProjectConversionTest : public SceneCommandTest {
protected:
    QVGroup* addLayer(const char* name)
    {
        auto* layer = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(layer);
        return layer;
    }
    // The type is set after the drop zone flag, so the zone starts with exactly the kind asked
    // for, whatever setIsDropZone gives it by itself.
    QVImageElement* addDropZone(QVGroup* layer, const char* name, int kind)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        layer->addDescendantBefore(element, nullptr);
        element->setIsDropZone(1);
        element->setDropZoneType(kind);
        return element;
    }
    // Gives null both for an id the scene no longer has and for a node that is no image element,
    // so a test can assert on a zone that should be gone.
    QVImageElement* zone(std::uint32_t id) { return dynamic_cast<QVImageElement*>(scene->getNode(id)); }
    QVDocument& document() { return *window.getDocument(); }
    // Closing the event group first ends the group that gathers the changes made so far, so the
    // undo that follows takes back the whole conversion as one step.
    void undoLast()
    {
        undo().closeEventGroup();
        undo().undo();
    }
};

TEST_F(QVProjectConversionTest, TheMenuOffersEveryConversionButToTheCurrentType)
{
    document().setDocumentType(kQVDocumentTypeEffect);
    // The document is an Effect at this point, so the item must be enabled for each of the values
    // 0 to 4 except kQVDocumentTypeEffect.
    for (int target = 0; target <= 4; ++target)
        EXPECT_EQ(window.validateConvertProjectItem(target), target != kQVDocumentTypeEffect) << target;

    struct Case {
        int from, to;
        const char* key;
    };
    // The last three rows expect no summary: the same type on both sides, Transition to
    // Composition, and a starting value of 7, which is outside the range 0 to 4. The function then
    // returns an empty string.
    const Case summaries[] = {
        {0, 3, "Convert Project Type: from: Composition to: Effect"},
        {1, 2, "Convert Project Type: from: Generator to: Transition"},
        {4, 3, "Convert Project Type: from: Title to: Effect"},
        {3, 3, nullptr},
        {2, 0, nullptr},
        {7, 3, nullptr},
    };
    for (const Case& c : summaries)
        EXPECT_EQ(QVObjCDocument::localizedSummaryForConversionFromDocumentType(c.from, c.to).toUTF8(),
                  c.key ? localized(c.key) : std::string())
            << c.from << " -> " << c.to;
}

// The three zones start with three different kinds, so undo has to bring back each zone's own
// earlier kind. Resetting them all to one default would fail on source or third.
TEST_F(QVProjectConversionTest, AnExistingDropZoneBecomesTheEffectSourceAndUndoPutsEverythingBack)
{
    QVGroup* layer = addLayer("layer");
    QVImageElement* first = addDropZone(layer, "first", QVImageElement::kDropZonePlain);
    QVImageElement* source = addDropZone(layer, "source", QVImageElement::kDropZoneTransitionA);
    QVImageElement* third = addDropZone(layer, "third", QVImageElement::kDropZoneTransitionB);
    // Gives the document a file to lose. Without it the URL could be empty below even if the
    // conversion left it alone.
    window.setFileURL("/projects/old.plxn");
    // With false and the id of an existing zone the conversion turns that zone into the effect
    // source, where the next test passes 0 and true and gets a new one.
    window.convertToEffectSheetDidEnd(1, false, source->getObjectID());

    EXPECT_EQ(document().getDocumentType(), kQVDocumentTypeEffect);
    EXPECT_EQ(source->getDropZoneTypeValue(), QVImageElement::kDropZoneEffectSource);
    EXPECT_EQ(first->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
    EXPECT_EQ(third->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
    EXPECT_EQ(window.fileURL(), "") << "a converted project is untitled";
    EXPECT_TRUE(window.isDocumentEdited());
    EXPECT_EQ(lastUndoName(), localized("Undo Convert Project Type"));

    undoLast();
    EXPECT_EQ(document().getDocumentType(), kQVDocumentTypeComposition);
    EXPECT_EQ(source->getDropZoneTypeValue(), QVImageElement::kDropZoneTransitionA);
    EXPECT_EQ(third->getDropZoneTypeValue(), QVImageElement::kDropZoneTransitionB);
    EXPECT_EQ(first->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
    EXPECT_EQ(window.fileURL(), "") << "undo does not give the old file back";

    // This conversion retypes zones the test already holds, so the same pointers serve for the
    // checks after the redo.
    undo().redo();
    EXPECT_EQ(document().getDocumentType(), kQVDocumentTypeEffect);
    EXPECT_EQ(source->getDropZoneTypeValue(), QVImageElement::kDropZoneEffectSource);
    EXPECT_EQ(third->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
}

TEST_F(QVProjectConversionTest, ANewEffectSourceIsCreatedAndUndoDeletesIt)
{
    QVGroup* layer = addLayer("layer");
    QVImageElement* kept = addDropZone(layer, "kept", QVImageElement::kDropZoneTransitionA);
    // convertProjectTypeWithBlock runs the conversion handed to it and returns a record of what
    // changed, including the ids of the nodes made on the way. This record is how the test learns
    // which node is new.
    const QVDocumentTypeUndoParams record =
        window.convertProjectTypeWithBlock([&] { return window.convertProjectToEffectWithNodeID(0, true); });
    ASSERT_EQ(record.createdNodeIDs.size(), 1u) << "the source; the layer existed";
    // Kept as an id because undo deletes the node. A pointer would dangle, while getNode can still
    // be asked for the id and answers null.
    const std::uint32_t made = record.createdNodeIDs[0];
    ASSERT_NE(zone(made), nullptr);
    EXPECT_TRUE(zone(made)->isEffectSource());
    EXPECT_EQ(kept->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
    EXPECT_EQ(scene->getAllEffectSources(), std::vector<std::uint32_t>{made});

    undoLast();
    EXPECT_EQ(scene->getNode(made), nullptr);
    EXPECT_EQ(kept->getDropZoneTypeValue(), QVImageElement::kDropZoneTransitionA);
    EXPECT_TRUE(window.isUntouched()) << "undone back to an empty undo stack";
}

// With both ids 0 and both flags true two nodes are made, and the record lists them in order of
// creation, B at index 0 and A at index 1. After the undo there is no transition source, which
// getTransitionA and getTransitionB report as 0.
TEST_F(QVProjectConversionTest, TransitionSourcesAreMadeBThenAAndANewAGoesJustBeforeB)
{
    QVGroup* layer = addLayer("layer");
    QVDocumentTypeUndoParams both =
        window.convertProjectTypeWithBlock([&] { return window.convertProjectToTransitionWithNodeIDA(0, 0, true, true); });
    ASSERT_EQ(both.createdNodeIDs.size(), 2u);
    EXPECT_EQ(both.createdNodeIDs[0], scene->getTransitionB());
    EXPECT_EQ(both.createdNodeIDs[1], scene->getTransitionA());
    undoLast();
    EXPECT_EQ(scene->getTransitionA(), 0u);
    EXPECT_EQ(scene->getTransitionB(), 0u);

    // Only A new: the kept B (in another layer) gets A right before it.
    QVGroup* other = addLayer("other");
    QVImageElement* b = addDropZone(other, "B", QVImageElement::kDropZonePlain);
    // The two extra zones rule out a lucky placement: "after B" catches an A that is simply put
    // last in the layer, and "elsewhere" an A that goes to the first layer instead of B's.
    addDropZone(other, "after B", QVImageElement::kDropZonePlain);
    addDropZone(layer, "elsewhere", QVImageElement::kDropZonePlain);
    const QVDocumentTypeUndoParams onlyA = window.convertProjectTypeWithBlock(
        [&] { return window.convertProjectToTransitionWithNodeIDA(0, b->getObjectID(), true, false); });
    EXPECT_TRUE(b->isTransitionSourceB());
    QVSceneNode* a = scene->getNode(scene->getTransitionA());
    ASSERT_NE(a, nullptr);
    // The record is searched for A and not compared as a whole, so the check does not depend on
    // what else it lists.
    EXPECT_NE(std::find(onlyA.createdNodeIDs.begin(), onlyA.createdNodeIDs.end(), a->getObjectID()),
              onlyA.createdNodeIDs.end());
    ASSERT_EQ(a->getParent(), other);
    const QVSceneNodeList& siblings = other->descendantList();
    const auto at = std::find(siblings.begin(), siblings.end(), a);
    ASSERT_NE(at, siblings.end());
    // The neighbour is dereferenced below, so it must not be the end of the list, as it would be
    // if A had been put last.
    ASSERT_NE(std::next(at), siblings.end());
    EXPECT_EQ(*std::next(at), b);
}

// Conversion to a composition only retypes: the count of drop zones stays the same and both
// special kinds become plain. The type is set to Generator first because the fixture's document
// starts as a Composition, and the change would not show otherwise.
TEST_F(QVProjectConversionTest, AGeneratorBecomesACompositionKeepingEveryNode)
{
    document().setDocumentType(kQVDocumentTypeGenerator);
    QVGroup* layer = addLayer("layer");
    QVImageElement* a = addDropZone(layer, "a", QVImageElement::kDropZoneTransitionA);
    QVImageElement* s = addDropZone(layer, "s", QVImageElement::kDropZoneEffectSource);
    const std::size_t before = scene->getAllDropZones().size();
    window.convertProjectToComposition();
    EXPECT_EQ(document().getDocumentType(), kQVDocumentTypeComposition);
    EXPECT_EQ(scene->getAllDropZones().size(), before);
    EXPECT_EQ(a->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
    EXPECT_EQ(s->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);
}

TEST_F(QVProjectConversionTest, ATitleWithoutBackgroundGetsALayerForItsTextThatUndoRemoves)
{
    // The text itself needs the text objects' factory, which this program
    // does not register: the layer made to hold it is what can be checked.
    const std::size_t rootsBefore = scene->getRootNodes().size();
    // The new layer is found by elimination. The ids of all roots are noted before the conversion,
    // and the root whose id is not among them afterwards is the layer. The count check below makes
    // sure there is one root more, and layer stays 0 if none is found.
    std::vector<std::uint32_t> before;
    for (QVSceneNode* root : scene->getRootNodes())
        before.push_back(root->getObjectID());
    const QVDocumentTypeUndoParams record = window.convertProjectTypeWithBlock(
        [&] { return window.convertProjectToTitleWithNodeID(0, true, false); });
    EXPECT_EQ(document().getDocumentType(), kQVDocumentTypeTitle);
    ASSERT_EQ(scene->getRootNodes().size(), rootsBefore + 1) << "a layer for the text";
    std::uint32_t layer = 0;
    for (QVSceneNode* root : scene->getRootNodes())
        if (std::find(before.begin(), before.end(), root->getObjectID()) == before.end())
            layer = root->getObjectID();
    EXPECT_NE(std::find(record.createdNodeIDs.begin(), record.createdNodeIDs.end(), layer),
              record.createdNodeIDs.end());
    EXPECT_TRUE(record.dropZoneChanges.empty()) << "no drop zone to retype";

    undoLast();
    EXPECT_EQ(scene->getNode(layer), nullptr);
    EXPECT_EQ(scene->getRootNodes().size(), rootsBefore);
    EXPECT_EQ(document().getDocumentType(), kQVDocumentTypeComposition);
}

} // namespace
} // namespace qvcommandtest
