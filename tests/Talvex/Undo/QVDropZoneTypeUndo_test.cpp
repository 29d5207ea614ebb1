// Changing a drop zone's type: which changes may run and which ask for
// confirmation, the record a change leaves, and undoing it from that record.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Undo/QVDropZoneTypeUndo.h>

namespace qvcommandtest {
namespace {

class QVDropZoneTypeUndoTest : public SceneCommandTest {
protected:
    // The layer goes into the scene first, so that elements added to it later belong to the scene
    // and can be found there by ID.
    void SetUp() override
    {
        layer = make<QVGroup>(kLayerClass, "layer");
        scene->addRootNode(layer);
    }
    // A negative kind leaves the element an ordinary image. Otherwise it becomes a drop zone first
    // and gets its type second.
    QVImageElement* addElement(const char* name, int kind)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        layer->addDescendantBefore(element, nullptr);
        if (kind >= 0) {
            element->setIsDropZone(1);
            element->setDropZoneType(kind);
        }
        return element;
    }
    QVGroup* layer = nullptr;
};

TEST_F(QVDropZoneTypeUndoTest, WhichChangesMayRunAndWhichAskFirst)
{
    // For each document type, the present and the wanted type with both answers. Plain to plain is
    // refused, as is -1 to -1, while 3 to 3 may run. Confirmation is asked when an effect's type 3
    // or a transition's type 1 turns into 0. The same step from 3 to 0 in a title needs none.
    struct Case {
        QVDocumentType document;
        int current; // -1: not a drop zone
        int target;
        bool may;
        bool confirm;
    };
    const Case cases[] = {
        {kQVDocumentTypeComposition, -1, -1, false, false},
        {kQVDocumentTypeComposition, 0, 0, false, false},
        {kQVDocumentTypeComposition, 3, 3, true, false},
        {kQVDocumentTypeComposition, -1, 3, true, false},
        {kQVDocumentTypeEffect, 3, 0, true, true},
        {kQVDocumentTypeEffect, 3, 3, true, false},
        {kQVDocumentTypeTransition, 1, 0, true, true},
        {kQVDocumentTypeTransition, 1, 2, true, false},
        {kQVDocumentTypeTitle, 3, 0, true, false},
    };
    for (const Case& c : cases) {
        // The document type takes part in the answer, so it is set before the question is asked.
        window.getDocument()->setDocumentType(c.document);
        QVImageElement* element = addElement("e", c.current);
        // Starts as the opposite of the expected answer, so a call that does not set it fails.
        bool confirm = !c.confirm;
        EXPECT_EQ(element->canConvertDropZoneToDropZoneTypeValue(c.target, confirm), c.may)
            << c.document << ": " << c.current << " -> " << c.target;
        EXPECT_EQ(confirm, c.confirm) << c.document << ": " << c.current << " -> " << c.target;
    }
}

TEST_F(QVDropZoneTypeUndoTest, UndoGivesTheElementAndTheOthersTheirTypesAndNamesBack)
{
    QVImageElement* a = addElement("Clip A", QVImageElement::kDropZoneTransitionA);
    QVImageElement* background = addElement("Backdrop", QVImageElement::kDropZonePlain);
    QVImageElement* plain = addElement("Photo", -1);

    QVDropZoneTypeUndoParams record;
    // Besides the element's own old type and name, the record takes in the other drop zones by ID
    // and name. That is what lets undo restore elements this change did not touch.
    ASSERT_TRUE(plain->convertDropZoneToDropZoneTypeValue(QVImageElement::kDropZoneEffectSource, false, record));
    EXPECT_TRUE(plain->isEffectSource());
    EXPECT_EQ(record.dropZoneID, plain->getObjectID());
    EXPECT_EQ(record.previousType, -1);
    EXPECT_EQ(record.previousName, "Photo");
    EXPECT_EQ(record.newType, QVImageElement::kDropZoneEffectSource);
    EXPECT_EQ(record.transitionAZoneID, a->getObjectID());
    EXPECT_EQ(record.transitionAZoneName, "Clip A");
    EXPECT_EQ(record.backgroundZoneIDs, std::vector<std::uint32_t>{background->getObjectID()});
    EXPECT_EQ(record.backgroundZoneNames.at(background->getObjectID()), "Backdrop");

    // Someone renames and retypes the others afterwards; undo restores them.
    a->setName(KWString("renamed"), false);
    QVDropZoneTypeUndoParams scratch;
    // This second change fills a record of its own, so the one under test still describes the
    // first change.
    ASSERT_TRUE(a->convertDropZoneToDropZoneTypeValue(QVImageElement::kDropZonePlain, false, scratch));
    QVDropZoneTypeUndo action(scene, record);
    action.undo(true);
    EXPECT_FALSE(plain->isDropZone());
    EXPECT_EQ(plain->getName().toUTF8(), "Photo");
    // The element was renamed and made plain after the record was taken, so both its type and its
    // name come from the record.
    EXPECT_TRUE(a->isTransitionSourceA());
    EXPECT_EQ(a->getName().toUTF8(), "Clip A");
    EXPECT_EQ(background->getDropZoneTypeValue(), QVImageElement::kDropZonePlain);

    // The element is an ordinary image again at this point, so the refreshed record has -1 as the
    // previous type once more.
    action.redo();
    EXPECT_TRUE(plain->isEffectSource());
    EXPECT_EQ(action.getParams().previousType, -1) << "redo refreshes the record";
}

TEST_F(QVDropZoneTypeUndoTest, AMissingElementOrSceneChangesNothing)
{
    QVDropZoneTypeUndoParams record;
    // An ID that no element in the scene has. Swap, undo and redo must each cope with a lookup
    // that finds nothing, and Swap also with having no scene.
    record.dropZoneID = 987654;
    record.previousType = 0;
    QVDropZoneTypeUndo gone(scene, record);
    gone.Swap();
    gone.undo(true);
    gone.redo();
    QVDropZoneTypeUndo noScene(nullptr, record);
    noScene.Swap();
    EXPECT_EQ(scene->getAllDropZones().size(), 0u);
}

} // namespace
} // namespace qvcommandtest
