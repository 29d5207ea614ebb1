// The inspector rows around image wells and object lists: the image well's
// frame rows (a still, a movie, an image layer, none), its row in a HUD and
// in the inspector, the object root row, the footage's linked objects and
// the applied-to list of a simulation behaviour (drops, groups, explicit
// lists, copy-only drags, Delete of selected rows, undo).

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelAffectedNodes.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVAffectedNodesController.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/UI/QVChannelImageWithOptionsBaseController.h>
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVLinkedObjectsController.h>
#include <Talvex/UI/QVMaterialTextureTransformsController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRotation3D.h>
#include <Talvex/UI/QVRigInspectorController.h>
#include <Talvex/UI/QVChannelEnumWithListController.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanParamControllers.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <footloom/FLTestClip.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>

#include <ui/DragSession.h>
#include <ui/Event.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace inspectorlistrows_test {

// Builds inspector rows on a real scene document and checks what they show and what they change.
// The helpers make the sources, a still or movie footage and layers that show it, and a drag puts
// objects on the shared drag pasteboard just as a drop reads them. Rows are bound to channels
// through a build context, which also says whether they are built for a HUD; the tests change the
// model, call notify() or update(), and then read the row's views or table. Edits are counted as
// undo steps, so event groups are closed before and after an action that is measured.
class InspectorListRowsTest : public layerdoc::LayerDocumentFixture {
protected:
    // The base class is complete before the members are made, so scene() may already be used to
    // initialise the delegate.
    InspectorListRowsTest() : delegate(&scene())
    {
        // The tests compare undo counts before and after an edit, which needs a document that
        // registers undo.
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    ~InspectorListRowsTest() override
    {
        // The drag pasteboard outlives the test, and the list dragOf() left there was made from
        // this scene's objects. It is dropped here, while the base class and its scene still
        // exist.
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        app.setCurrentDoc(nullptr);
    }
    rt::UndoManager& undo() { return *objc->undoManager(); }
    // An object is referred to by the identifier of its root channel; image references, the
    // linked-objects list and scene deletion all take this number.
    std::uint32_t idOf(QVObjectManipulator* o) { return o->getRootChannel()->getID(); }

    /// Footage of `frames` frames in the scene.
    QVFootage* footage(const char* name, int frames)
    {
        auto* f = new QVFootage(app.factories->findFactory(qvChanRefClassID::kFootage), KWString(name), 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString(std::string("/media/") + name + ".mov")));
        clip->setVideo(8, 8, frames);
        f->setClip(clip);
        scene().addNode(f, KWString(), 0, true, nullptr);
        return f;
    }
    QVImageElement* imageLayer(const char* name, QVFootage* shows)
    {
        auto* l = dynamic_cast<QVImageElement*>(layer(name));
        if (shows) {
            // The reference is set in the footage channel and also on the element itself, so both
            // agree on which footage the layer shows.
            l->getFootageChannel().setFootage(shows);
            l->setFootage(shows, false, 0);
        }
        return l;
    }
    QVChannelImageWithOptions* well(QVSceneNode* on)
    {
        // The channel hangs under the node's root channel; the tests use the bare pointer and do
        // not delete it.
        return new QVChannelImageWithOptions(KWString("Texture"), on->getRootChannel(), 9100, 0);
    }
    /// A drag of `objects` offering `mask`.
    ui::DraggingInfo dragOf(std::vector<QVObjectManipulator*> objects, ui::DragOperation mask = ui::kDragOperationEvery)
    {
        auto list = std::make_shared<QVPasteList>();
        for (QVObjectManipulator* o : objects)
            list->append(new QVPasteEntry(o, o, nullptr, KWString(), KWString(), 0));
        EXPECT_TRUE(list->writeToPasteboard(rt::Pasteboard::drag()));
        ui::DraggingInfo info;
        info.pasteboard = &rt::Pasteboard::drag();
        info.sourceOperationMask = mask;
        return info;
    }
    QVTransitiveBehavior* attractor(QVSceneNode* on)
    {
        auto* b = dynamic_cast<QVTransitiveBehavior*>(
            app.createBehavior(elementtest::classOf("QVTransitiveBehavior_Factory"), KWString("Attractor"), 0));
        EXPECT_NE(b, nullptr);
        on->addBehavior(b, nullptr);
        return b;
    }
    // Reads the list through the table's own data methods and not from the behaviour, so it gives
    // what a user sees. The two can differ: an identifier whose object was deleted stays in the
    // behaviour but has no row.
    std::vector<std::string> rows(QVAffectedNodesController& list)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list.numberOfRowsInTableView(*list._pObjectsTableView); ++r)
            out.push_back(list.objectValueForTableColumn(*list._pObjectsTableView, "Object", r));
        return out;
    }

    // Declared before the context, which is given its address. Members are destroyed in reverse
    // order, so the context goes first and does not outlive its delegate.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext context{false, KWString("test")};
};

TEST_F(InspectorListRowsTest, TheImageWellShowsItsFrameRowsOnlyForSourcesOfSeveralFrames)
{
    QVFootage* still = footage("Still", 1);
    QVFootage* movie = footage("Movie", 12);
    QVImageElement* showsMovie = imageLayer("Shows Movie", movie);
    QVSceneNode* owner = layer("Owner");
    QVChannelImageWithOptions* texture = well(owner);

    QVChannelImageWithOptionsBaseController row(texture, &context);
    ASSERT_NE(row.containingGroup(), nullptr);
    ASSERT_NE(row.imageController(), nullptr);
    ASSERT_NE(row.frameController(), nullptr);
    ASSERT_NE(row.holdFrameController(), nullptr);
    // The well is one channel with parts; its rows are bound to those parts, the image to one and
    // the frame number to another.
    EXPECT_EQ(row.imageController()->channel(), &texture->getImage());
    EXPECT_EQ(row.frameController()->channel(), &texture->getFrameChannel());

    struct Case {
        const char* what;
        QVObjectManipulator* source;
        bool shown;
    } cases[] = {
        {"no source", nullptr, false},
        {"a still", still, false},
        {"a movie", movie, true},
        {"an image layer showing a movie", showsMovie, true},
        {"back to none", nullptr, false},
    };
    // One row object goes through all cases in turn, so the frame rows have to appear when a movie
    // is chosen and vanish again when the source is cleared.
    for (const Case& c : cases) {
        // Identifier 0 means that no source is chosen.
        texture->getImage().setObjectID(c.source ? idOf(c.source) : 0);
        // The free function answers straight from the reference. For a layer it looks through to
        // the footage the layer shows, which is why a layer showing a movie gets frame rows.
        EXPECT_EQ(ShowFrameControllersForObjectManipRef(&texture->getImage()), c.shown) << c.what;
        // The row's views are checked after a notification, since changing the reference alone is
        // not what the test relies on to refresh them.
        row.notify(0x8);
        EXPECT_EQ(row.frameController()->view()->isHidden(), !c.shown) << c.what;
        EXPECT_EQ(row.holdFrameController()->view()->isHidden(), !c.shown) << c.what;
    }
    // A null reference is allowed and counts as a source without frames.
    EXPECT_FALSE(ShowFrameControllersForObjectManipRef(nullptr));
}

TEST_F(InspectorListRowsTest, AnImageWellIsAMoveableWellInAHUDAndAFolderInTheInspector)
{
    QVChannelImageWithOptions* texture = well(layer("Owner"));
    // The fixture's context is made with false for the HUD, so this builds the inspector's form of
    // the row, bound to the whole well.
    std::unique_ptr<QVViewController> inspector = QVChanImageWithOptionsCtlr::make(texture, &context);
    ASSERT_NE(inspector, nullptr);
    EXPECT_NE(dynamic_cast<QVChanFolderController*>(inspector.get()), nullptr);
    EXPECT_EQ(inspector->channel(), texture);

    // Differs from the fixture's context in its first argument alone; the delegate and the
    // indicator setting are the same, so the other kind of row comes from the HUD flag.
    YNBuildContext hud{true, KWString("test")};
    hud.setDelegate(&delegate);
    hud.setShouldDisplayAnimIndicator(false);
    std::unique_ptr<QVViewController> inHUD = QVChanImageWithOptionsCtlr::make(texture, &hud);
    ASSERT_NE(inHUD, nullptr);
    EXPECT_TRUE(inHUD->isKindOfClass("QVChannelMoveableImageController"));
    // The HUD row is bound to the image part and not to the well as a whole, so it edits the
    // source and not the frame options.
    EXPECT_EQ(inHUD->channel(), &texture->getImage());
}

TEST_F(InspectorListRowsTest, TheObjectRootRowGivesItsObject)
{
    QVSceneNode* owner = layer("Owner");
    QVBehavior* b = behavior(owner, "Wobble");
    QVChanObjectRootController behaviourRow(b->getRootChannel(), &context);
    EXPECT_EQ(behaviourRow.objectManipulator(), b);
    QVChanObjectRootController layerRow(owner->getRootChannel(), &context);
    EXPECT_EQ(layerRow.objectManipulator(), owner);
    // A row without a channel can be built and gives a null object, so callers have to expect
    // null.
    QVChanObjectRootController none(nullptr, &context);
    EXPECT_EQ(none.objectManipulator(), nullptr);
}

TEST_F(InspectorListRowsTest, TheLinkedObjectsListTheFootagesUsersButNotTheMediaContainer)
{
    QVFootage* movie = footage("Movie", 12);
    QVGroup* g = group("Group");
    std::vector<QVImageElement*> users;
    for (const char* name : {"One", "Two", "Three"})
        users.push_back(imageLayer(name, movie));
    place(users[2], nullptr);
    // Puts "Two" inside the group, so one row has a layer name to show.
    g->addDescendantAfter(users[1], nullptr);
    // The folder is looked up by its identifier anywhere below the root channel, so the test does
    // not depend on how deep it lies.
    auto* folder = dynamic_cast<QVChannelFolder*>(movie->getRootChannel()->findMatchingDescendant(
        [](const QVChannelBase* c) { return c->getID() == QVFootage::kLinkedObjectsFolderID; }));
    ASSERT_NE(folder, nullptr);

    QVLinkedObjectsController list(folder, &context);
    ASSERT_NE(list.document(), nullptr);
    EXPECT_TRUE(list.objects().empty()) << "empty until the first notification";
    // A new list is empty, and 0x8, which makes the image well refresh its frame rows, does not
    // fill this one.
    list.notify(0x8);
    EXPECT_TRUE(list.objects().empty()) << "only 0x10 and 0x20 rebuild";
    list.notify(0x10);
    ASSERT_EQ(list.objects().size(), 3u) << "the media container is not listed";
    WGTableView& table = *list._objectsTableView;
    EXPECT_EQ(list.numberOfRowsInTableView(table), 3);
    std::vector<std::string> names, layers;
    for (int r = 0; r < 3; ++r) {
        names.push_back(list.objectValueForTableColumn(table, "Object", r));
        layers.push_back(list.objectValueForTableColumn(table, "Layer", r));
    }
    // The rows follow the objects' identifiers and not their names, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_NE(std::find(layers.begin(), layers.end(), "Group"), layers.end());
    EXPECT_NE(std::find(layers.begin(), layers.end(), ""), layers.end()) << "a top-level object has no layer";
    // An unknown column gives an empty text and not an error.
    EXPECT_EQ(list.objectValueForTableColumn(table, "Other", 0), "");
    // The rebuild also writes the number of users into the folder's name, which serves as the
    // heading.
    EXPECT_EQ(folder->getName().toUTF8(), "Linked Objects (3)");
    // Ascending identifiers.
    for (std::size_t i = 1; i < list.objects().size(); ++i)
        EXPECT_LT(std::stoul(list.objects()[i - 1]), std::stoul(list.objects()[i]));

    // A row whose object was deleted since shows empty cells.
    const std::uint32_t gone = idOf(users[0]);
    // The row is searched by identifier, because the order of the identifiers decides where "One"
    // stands. The identifier was taken before the deletion, after which the object may no longer
    // be used.
    int row = -1;
    for (int r = 0; r < 3; ++r)
        if (list.objects()[r] == std::to_string(gone))
            row = r;
    ASSERT_GE(row, 0);
    // No notification follows, so the list keeps its row. The cells look their object up when
    // asked and come back empty because it is gone.
    scene().deleteNodes({gone}, 0, KWString("Delete"), 0, false);
    EXPECT_EQ(list.objectValueForTableColumn(table, "Object", row), "");
    EXPECT_EQ(list.objectValueForTableColumn(table, "Layer", row), "");
}

// The media tab of the footage holds the list in its linked-objects brick,
// above the replace button; a notification of changed objects fills it and
// the folder's heading counts the users.
TEST_F(InspectorListRowsTest, TheMediaTabListsTheFootagesUsersInItsLinkedObjectsBrick)
{
    QVFootage* movie = footage("Movie", 12);
    for (const char* name : {"One", "Two", "Three"})
        imageLayer(name, movie);
    auto tab = QVAutoInspectorController::makeWithSceneNodes<QVFootageInspectorController>({movie});
    ASSERT_NE(tab, nullptr);
    // The tab hands out the row by its general type; the cast shows that it is the list itself.
    auto* list = dynamic_cast<QVLinkedObjectsController*>(tab->linkedObjectsRow());
    ASSERT_NE(list, nullptr) << "the media tab lists the objects that use the footage";
    QVChannelBase* folder = movie->getObjectFolder().getDescendant(QVFootage::kLinkedObjectsFolderID);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(list->channel(), folder);
    // The list sits in the brick of the linked-objects folder, before the
    // replace button.
    ASSERT_EQ(tab->controllers().size(), 4u) << "media controls, timing, linked objects, summary";
    QVViewController* brick = tab->controllers()[2].get();
    bool inBrick = false;
    // Climbs from the list through its parents until it meets the brick; if it reaches the top
    // first, `inBrick` stays false.
    for (QVViewController* up = list->parentController(); up && !inBrick; up = up->parentController())
        inBrick = up == brick;
    EXPECT_TRUE(inBrick);
    QVViewController* rows = list->parentController();
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->controllers().size(), 2u);
    EXPECT_EQ(rows->controllers()[0].get(), list);
    EXPECT_EQ(rows->controllers()[1].get(), tab->replaceRow());

    // The notification goes to the tab, not to the list, so this also shows that it is passed down
    // through the nested groups.
    tab->notify(0x10);
    ASSERT_EQ(list->objects().size(), 3u);
    std::vector<std::string> names;
    for (int r = 0; r < 3; ++r)
        names.push_back(list->objectValueForTableColumn(*list->_objectsTableView, "Object", r));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_EQ(folder->getName().toUTF8(), "Linked Objects (3)");

    // A hidden linked-objects folder gets no list.
    folder->setFlag(kQVChannelFlagHidden, true);
    // A new tab is made because the rows are chosen while a tab is built; the first tab already
    // has its list.
    auto hidden = QVAutoInspectorController::makeWithSceneNodes<QVFootageInspectorController>({movie});
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->linkedObjectsRow(), nullptr);
}

TEST_F(InspectorListRowsTest, DroppingOnTheAppliedToListAddsNodesAndAGroupsDirectChildren)
{
    QVSceneNode* owner = layer("Owner");
    // The behaviour sits on a layer that is not dragged itself, so the list starts out empty.
    QVTransitiveBehavior* b = attractor(owner);
    QVGroup* g = group("G");
    QVSceneNode* inG1 = layer("In G 1", g);
    QVGroup* nested = group("Nested", g);
    layer("Deep", nested);
    QVSceneNode* loose = layer("Loose");

    QVAffectedNodesController list(b->getAffectedNodesChannel(), &context);
    ASSERT_EQ(list.behavior(), b);
    list.update();
    EXPECT_TRUE(rows(list).empty());

    EXPECT_EQ(list.validateDrop(dragOf({loose}, ui::kDragOperationCopy)), ui::kDragOperationNone)
        << "a copy-only source is refused";
    EXPECT_EQ(list.validateDrop(dragOf({loose})), ui::kDragOperationLink);

    // Closes the undo group that the preparation above filled. Without this the drop could join
    // that group and the count would not go up by exactly one.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // A single drop of the group and the loose layer adds three nodes, and they make one undo step
    // together.
    EXPECT_TRUE(list.acceptDrop(dragOf({g, loose})));
    undo().closeEventGroup();
    // (The fixture puts each new node first in its group.)
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Nested", "In G 1", "Loose"}))
        << "the group's direct children, not the group nor the grandchildren";
    EXPECT_EQ(list._pNumObjectsTextField->stringValue(), "3");
    // Row 1 is "In G 1", so the layer column must name the group it lies in.
    EXPECT_EQ(list.objectValueForTableColumn(*list._pObjectsTableView, "Layer", 1), "G");
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Transitive Behavior Undo Add Node").toUTF8());

    // Outside the explicit-list mode the same node goes in again.
    EXPECT_EQ(list.validateDrop(dragOf({inG1})), ui::kDragOperationLink);
    // One undo takes back all three nodes. The list is then told to read the behaviour again
    // before its rows are compared.
    undo().undo();
    list.update();
    EXPECT_TRUE(rows(list).empty()) << "undo takes the drop back";
}

TEST_F(InspectorListRowsTest, AnExplicitListRefusesANodeAlreadyListed)
{
    QVTransitiveBehavior* b = attractor(layer("Owner"));
    QVSceneNode* a = layer("A");
    // Scope 2 is the explicit-list mode, in which a node may be listed once. In the test above,
    // without it, a node already listed was still accepted.
    b->setScope(2);
    // Announces the change of scope before the list is built.
    scene().getDocument()->postNotification(0x8);
    QVAffectedNodesController list(b->getAffectedNodesChannel(), &context);
    ASSERT_TRUE(list.acceptDrop(dragOf({a})));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"A"}));
    // The drag is refused as soon as it is checked, so the user sees that the node cannot go in.
    EXPECT_EQ(list.validateDrop(dragOf({a})), ui::kDragOperationNone);
    // acceptDrop() is called although the check said no: it looks for duplicates itself and
    // returns true even when it adds nothing, so a mixed drag can still deliver its other nodes.
    ASSERT_TRUE(list.acceptDrop(dragOf({a})));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"A"})) << "skipped silently";
}

TEST_F(InspectorListRowsTest, DeleteRemovesTheObjectsOfTheSelectedRows)
{
    QVTransitiveBehavior* b = attractor(layer("Owner"));
    // The objects are kept in the order they are dropped, so R0 to R3 become rows 0 to 3 and a row
    // number can be used as an index here.
    std::vector<QVObjectManipulator*> four;
    for (const char* name : {"R0", "R1", "R2", "R3"})
        four.push_back(layer(name));
    QVAffectedNodesController list(b->getAffectedNodesChannel(), &context);
    ASSERT_TRUE(list.acceptDrop(dragOf(four)));
    QVAffectedNodesTableView& table = *list._pObjectsTableView;

    list.removeNodes();
    EXPECT_EQ(rows(list).size(), 4u) << "nothing selected, nothing removed";

    // Rows 1 and 2 are R1 and R2. Both must be resolved to objects before one is removed, or the
    // shift of the rows would hit R3 in place of R2.
    table.selectRowIndexes({1, 2}, false);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    ui::Event del;
    del.type = ui::EventType::keyDown;
    // 0x7f is the ASCII delete character. It is set with and without modifiers, so the table finds
    // it whichever of the two it reads.
    del.characters = del.charactersIgnoringModifiers = "\x7f";
    table.keyDown(del);
    undo().closeEventGroup();
    EXPECT_EQ(rows(list), (std::vector<std::string>{"R0", "R3"}));
    EXPECT_EQ(list._pNumObjectsTextField->stringValue(), "2");
    // Two objects go with one key press, yet it is a single undo step.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Transitive Behavior Undo Remove Node").toUTF8());

    // The edit menu's Delete reaches the same action.
    table.selectRowIndexes({0}, false);
    // After the first deletion row 0 is R0, so R3 is left. The command arrives by name, as from a
    // menu, and not as a key event.
    EXPECT_TRUE(table.perform("delete", nullptr));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"R3"}));

    // An object deleted from the scene stays in the behaviour's list but
    // the row disappears at the next refresh.
    scene().deleteNodes({idOf(four[3])}, 0, KWString("Delete"), 0, false);
    // Removing the object from the scene does not touch the behaviour. The refresh leaves out an
    // identifier that no longer leads to an object.
    list.update();
    EXPECT_TRUE(rows(list).empty());
    // The one identifier still stored is R3's, so the behaviour's count and the number of rows
    // differ from here on.
    EXPECT_EQ(b->getAffectedNodeIDs().size(), 1u);

    // The remove button under the table removes the selected rows too, as
    // one undo step.
    ASSERT_TRUE(list.acceptDrop(dragOf({four[0], four[1]})));
    // R3's stored identifier still gives no row, so the two new nodes stand at 0 and 1.
    EXPECT_EQ(rows(list), (std::vector<std::string>{"R0", "R1"}));
    ASSERT_NE(list._pDeleteButton, nullptr);
    EXPECT_EQ(list._pDeleteButton->superview(), table.superview()) << "the button is in the row";
    table.selectRowIndexes({0}, false);
    // Separates the drop above from the click, so the click is counted by itself.
    undo().closeEventGroup();
    const std::size_t beforeButton = undo().undoCount();
    list._pDeleteButton->performClick();
    undo().closeEventGroup();
    EXPECT_EQ(rows(list), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(undo().undoCount(), beforeButton + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Transitive Behavior Undo Remove Node").toUTF8());
    table.deselectAll();
    // A click without a selection must not register an empty undo step. If it did, the undo below
    // would take back that step and R0 would not return.
    list._pDeleteButton->performClick();
    undo().closeEventGroup();
    EXPECT_EQ(rows(list), (std::vector<std::string>{"R1"})) << "nothing selected, nothing removed";
    EXPECT_EQ(undo().undoCount(), beforeButton + 1);
    undo().undo();
    list.update();
    EXPECT_EQ(rows(list), (std::vector<std::string>{"R0", "R1"})) << "undo brings the removed object back";
}

} // namespace inspectorlistrows_test

namespace inspectorlistrows_test {

TEST_F(InspectorListRowsTest, ARigsPageHoldsItsFolderTheCreateRowAndOnePagePerWidget)
{
    auto* rig = make<QVRig>("QVRig_Factory", "Rig");
    ASSERT_NE(rig, nullptr);
    // The rig joins the scene as a root object before a page is made for it.
    scene().addRootNodeAfter(rig, nullptr);
    QVSceneNode* other = layer("Other");

    std::unique_ptr<QVRigInspectorController> empty =
        QVAutoInspectorController::makeWithSceneNodes<QVRigInspectorController>({rig}, &delegate);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->createWidgetController(), nullptr);
    EXPECT_EQ(empty->rig(), rig);
    int pages = 0;
    // Counts by class name, because the page also holds controllers that are not widget pages,
    // such as the row that creates widgets.
    for (const auto& c : empty->controllers())
        pages += c->isKindOfClass("QVRigWidgetInspectorCtlr") ? 1 : 0;
    EXPECT_EQ(pages, 0) << "no widgets, no widget pages";

    // Widgets made through the create row, front first.
    ASSERT_NE(empty->createWidgetController()->createWidget(QVRigWidget::kSlider), nullptr);
    // The checkbox is made second and goes to the front, so the rig's order is checkbox, then
    // slider, the reverse of creation.
    ASSERT_NE(empty->createWidgetController()->createWidget(QVRigWidget::kCheckbox), nullptr);
    // A new page is built, since the widgets were added after the first one was made. The rig
    // comes first in the list, and that is what gives a page.
    std::unique_ptr<QVRigInspectorController> page =
        QVAutoInspectorController::makeWithSceneNodes<QVRigInspectorController>({rig, other}, &delegate);
    ASSERT_NE(page, nullptr) << "the rig first: its page, the other node ignored";
    std::vector<QVRigWidget*> widgets;
    for (const auto& c : page->controllers())
        if (auto* w = dynamic_cast<QVRigWidgetInspectorCtlr*>(c.get())) {
            // A widget page inside a rig's page has to know that it is nested.
            EXPECT_TRUE(w->isNested());
            widgets.push_back(w->widget());
        }
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets[0]->getWidgetType(), QVRigWidget::kCheckbox) << "in the rig's order";
    EXPECT_EQ(widgets[1]->getWidgetType(), QVRigWidget::kSlider);

    EXPECT_EQ((QVAutoInspectorController::makeWithSceneNodes<QVRigInspectorController>({other, rig}, &delegate)),
              nullptr)
        << "a list that starts with another object gives no rig page";
}

} // namespace inspectorlistrows_test

namespace inspectorlistrows_test {

/// A pop-up widget of a rig with an editable list of its three snapshots.
class EditableListTest : public InspectorListRowsTest {
protected:
    // Fills the list from the pop-up's snapshots, so item i of the list belongs to snapshot i at
    // the start. The tests then check that both change together.
    EditableListTest()
    {
        rig = make<QVRig>("QVRig_Factory", "Rig");
        scene().addRootNodeAfter(rig, nullptr);
        widget = rig->createWidget(QVRigWidget::kPopUp);
        list = new QVChannelEnumWithList(KWString(""), KWString("Look"), &widget->getObjectFolder(), 900, 0);
        const char* names[] = {"Day", "Dusk", "Night"};
        // Bounded by the snapshots and by the three names, so neither is read past its end. The
        // tag is the snapshot's position rounded to a whole number (0.9999999 would give 1), and
        // this number leads from an item to its snapshot.
        for (std::size_t i = 0; i < widget->getSnapshots().size() && i < 3; ++i)
            list->addString(KWString(names[i]),
                            static_cast<std::int32_t>(std::lround(widget->getSnapshots()[i]->getPosition())));
        // Starts on the first item, so a changed value later is the result of the action under
        // test.
        list->setValue(CMTime{}, list->getTag(0));
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < list->getNumberOfStrings(); ++i)
            out.push_back(list->getString(i).toUTF8());
        return out;
    }
    QVRig* rig = nullptr;
    QVRigWidget* widget = nullptr;
    QVChannelEnumWithList* list = nullptr;
};

TEST_F(EditableListTest, RemovingTakesTheSnapshotAndChoosesTheItemBefore)
{
    ASSERT_EQ(list->getNumberOfStrings(), 3u);
    QVChannelEnumWithListController row(list, &context);
    ASSERT_EQ(row.enumChannel(), list);
    // The tags are read before anything is removed: afterwards the indices shift, and Night's tag
    // can no longer be asked for.
    const std::int32_t dusk = list->getTag(1), night = list->getTag(2);
    const std::size_t snapshots = widget->getSnapshots().size();

    // Remove item 3: the value becomes the tag of the item before it.
    row.popUp()->selectItemAtIndex(2);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // The argument is the segment that was clicked: 1 removes the chosen item, 0 adds one after
    // it.
    row.addRemoveEntry(1);
    undo().closeEventGroup();
    EXPECT_EQ(names(), (std::vector<std::string>{"Day", "Dusk"}));
    // Item 2 went away, so the value moves to item 1, Dusk. Without this step the value would name
    // a tag that is not in the list.
    EXPECT_EQ(list->getValueAsInt(CMTime{}), dusk);
    EXPECT_EQ(widget->getSnapshots().size(), snapshots - 1);
    // The snapshot is looked up by its position with a small tolerance, as positions are
    // floating-point numbers. Finding none shows that the right snapshot went and not just any.
    EXPECT_EQ(widget->getSnapshotForValue(night, 1e-7), nullptr);
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one undo step";

    // Remove the first: the new first item's tag; the default follows when
    // it was the removed one.
    list->setDefaultValue(list->getTag(0));
    list->setValue(CMTime{}, list->getTag(0));
    // The list was changed directly, so the pop-up is refreshed before an item is chosen in it.
    row.update();
    row.popUp()->selectItemAtIndex(0);
    row.addRemoveEntry(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Dusk"}));
    // There is no item before the first, so the new first one takes over. Dusk was item 1 and is
    // now item 0, with the same tag.
    EXPECT_EQ(list->getValueAsInt(CMTime{}), dusk);
    // The default was Day's tag and went with the item; it moves to Dusk as well, so a reset still
    // finds an existing item.
    EXPECT_DOUBLE_EQ(list->getDefaultValue(), dusk);

    // The only item left cannot be removed (its tag is the value).
    EXPECT_FALSE(row.segmentedControl()->isEnabledForSegment(1));
    // Called although the segment is disabled: the method has to refuse by itself and not rely on
    // the button.
    row.addRemoveEntry(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Dusk"}));
    // Adding stays possible with one item left, which is the way back to a list that can be
    // shortened.
    EXPECT_TRUE(row.segmentedControl()->isEnabledForSegment(0));
}

// A keyframed pop-up: the choice after a removal or an addition is its
// value at time zero, the key there.
TEST_F(EditableListTest, AKeyframedListTakesTheNewChoiceAtTimeZero)
{
    // Tags are kept by name, because the indices change when an item is removed.
    const std::int32_t day = list->getTag(0), dusk = list->getTag(1), night = list->getTag(2);
    // 30 at a scale of 30 to the second is one second, well after the key at zero.
    const CMTime later = CMTimeMake(30, 30);
    // Two keys make the channel animated. The first holds the item to be removed, the second one
    // that stays.
    list->getCurve()->setKeyframe(kCMTimeZero, night);
    list->getCurve()->setKeyframe(later, day);
    ASSERT_TRUE(list->isAnimated());
    QVChannelEnumWithListController row(list, &context);
    row.popUp()->selectItemAtIndex(2);
    row.addRemoveEntry(1);
    // Night is removed; its key at zero has to move to Dusk, while the key at one second holds Day
    // and must be left alone.
    EXPECT_EQ(names(), (std::vector<std::string>{"Day", "Dusk"}));
    EXPECT_EQ(list->getValueAsInt(kCMTimeZero), dusk) << "the item before the removed one, at time zero";
    EXPECT_EQ(list->getValueAsInt(later), day) << "later keys stay";

    // Brings the pop-up in line with the shortened list before the next choice.
    row.update();
    row.popUp()->selectItemAtIndex(0);
    row.addRemoveEntry(0);
    ASSERT_EQ(list->getNumberOfStrings(), 3u);
    // The entry was added while item 0 was chosen, so it stands at index 1, and its tag is written
    // to the key at zero.
    EXPECT_EQ(list->getValueAsInt(kCMTimeZero), list->getTag(1)) << "the new entry, at time zero";
}

TEST_F(EditableListTest, AddingAtTheFirstItemInsertsASnapshotAfterItAndRenamesIt)
{
    QVChannelEnumWithListController row(list, &context);
    const std::size_t snapshots = widget->getSnapshots().size();
    // The new item goes in after the chosen one, so with item 0 chosen it must appear at index 1,
    // ahead of Dusk.
    row.popUp()->selectItemAtIndex(0);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    row.addRemoveEntry(0);
    undo().closeEventGroup();
    ASSERT_EQ(list->getNumberOfStrings(), 4u);
    // The new item carries a localised placeholder name until the user types one.
    EXPECT_EQ(list->getString(1).toUTF8(), QVLocalizedString("Rig Widget New Entry").toUTF8());
    EXPECT_EQ(widget->getSnapshots().size(), snapshots + 1);
    EXPECT_EQ(list->getValueAsInt(CMTime{}), list->getTag(1)) << "the new item is chosen";
    // The item's tag must lead to a snapshot of its own; an item without one would have nothing to
    // show when chosen.
    EXPECT_NE(widget->getSnapshotForValue(list->getTag(1), 1e-7), nullptr);
    // The new item, the new snapshot and the changed value together count as one undo step.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    // Adding goes straight on to renaming, without a call to renameEntry().
    EXPECT_TRUE(row.isRenaming());
    EXPECT_FALSE(row.segmentedControl()->isEnabledForSegment(0)) << "both segments off while renaming";
    EXPECT_FALSE(row.segmentedControl()->isEnabledForSegment(1));

    row.renameField()->setStringValue("Dawn");
    // Takes the text from the field, gives it to the chosen item and ends the renaming, which also
    // frees the segments again.
    row.setEntryName();
    EXPECT_FALSE(row.isRenaming());
    EXPECT_EQ(names(), (std::vector<std::string>{"Day", "Dawn", "Dusk", "Night"}));
    EXPECT_TRUE(row.segmentedControl()->isEnabledForSegment(1));

    // The edit button renames the chosen item in place.
    row.popUp()->selectItemAtIndex(3);
    // With Dawn inserted, Night is item 3. The field is filled with the current name first, so the
    // user edits it and does not start from nothing.
    row.renameEntry();
    EXPECT_EQ(row.renameField()->stringValue(), "Night");
    row.renameField()->setStringValue("Midnight");
    row.setEntryName();
    EXPECT_EQ(names().back(), "Midnight");
}

TEST_F(EditableListTest, AHUDShowsThePlainPopUp)
{
    YNBuildContext hud{true, KWString("test")};
    hud.setDelegate(&delegate);
    // Apart from the HUD flag this context is set up like the fixture's, so the plain row comes
    // from the flag alone.
    hud.setShouldDisplayAnimIndicator(false);
    std::unique_ptr<QVViewController> row = QVChannelEnumWithListController::make(list, &hud);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isKindOfClass("QVChannelEnumWithListController"));
    EXPECT_TRUE(row->isKindOfClass("QVChanEnumController") || dynamic_cast<QVChanEnumController*>(row.get()));
    // A channel that is not a list with entries gives no row at all, even in the inspector, so
    // callers have to expect null.
    EXPECT_EQ(QVChannelEnumWithListController::make(widget->getRootChannel(), &context), nullptr);
}

// ---- Material folders -----------------------------------------------------------------------

class MaterialFoldersTest : public InspectorListRowsTest {
protected:
    // The component table is a singleton that outlives a test, so it is filled just when it is
    // empty. The folder controllers are registered whenever this fixture is made.
    MaterialFoldersTest()
    {
        // As the program does at start-up: placement folders get their row
        // from the component table.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVRegisterMaterialFolderControllers();
    }
    QVChannelMaterialLayerMap* map(QVSceneNode* on, std::uint32_t id = 9200)
    {
        return new QVChannelMaterialLayerMap(KWString("Map"), on->getRootChannel(), id, 0);
    }
    // Gives the channels in row order and includes hidden rows, so it shows which rows were built
    // and not which are visible.
    static std::vector<QVChannelBase*> rowChannels(const QVViewController& group)
    {
        std::vector<QVChannelBase*> out;
        for (const auto& row : group.controllers())
            out.push_back(row->channel());
        return out;
    }
};

TEST_F(MaterialFoldersTest, ATextureMapShowsItsRowsInTheirOrder)
{
    QVChannelMaterialLayerMap* plain = map(layer("Plain"));
    QVChannelMaterialLayerMap* full = map(layer("Full"));
    // Levels, bump type and invert are opened in different ways: the first two by a setting of the
    // map, invert by clearing its hidden flag.
    full->setEnableWhiteBlackLevels(true);
    full->setEnableBumpType(true);
    full->getInvert().resetFlag(kQVChannelFlagHidden);
    // The folder's controller is chosen from the channel, and registering the material controllers
    // is what makes this lookup succeed.
    EXPECT_EQ(QVControllerClasses::classNameForChannel(plain), "QVMaterialTextureTransformsController");

    struct Case {
        const char* what;
        QVChannelMaterialLayerMap* map;
        std::vector<QVChannelBase*> rows;
    } cases[] = {
        {"levels off, bump type and invert hidden", plain,
         {&plain->getImage(), &plain->getWrapMode(), &plain->getFrameChannel(), &plain->getHoldFrame(),
          &plain->getTransform()}},
        {"levels on, bump type and invert shown", full,
         {&full->getImage(), &full->getWhiteLevel(), &full->getBlackLevel(), &full->getBumpType(), &full->getInvert(),
          &full->getWrapMode(), &full->getFrameChannel(), &full->getHoldFrame(), &full->getTransform()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVMaterialTextureTransformsController folder(c.map, &context);
        ASSERT_NE(folder.group(), nullptr);
        EXPECT_TRUE(folder.group()->isInnerGroup());
        // Channels are compared as pointers and in order. The plain map gives 5 rows, the full one
        // 9: white, black, bump type and invert come between the image and the wrap mode.
        EXPECT_EQ(rowChannels(*folder.group()), c.rows) << "the wrap-around and offset get no row";
        EXPECT_EQ(folder.imageCtrl()->channel(), &c.map->getImage());
        EXPECT_EQ(folder.transformCtrl()->channel(), &c.map->getTransform());
        EXPECT_TRUE(folder.transformCtrl()->isKindOfClass("QVChannelMaterialMapTransformController"));
        // The placement is a folder within this folder. The outer controller gives direct access
        // to its position, scale and rotation rows, and these must be bound to this map's own
        // placement.
        QVChannelMaterialMapTransform& placement = c.map->getTransform();
        ASSERT_NE(folder.positionCtrl(), nullptr);
        EXPECT_EQ(folder.positionCtrl()->channel(), &placement.getOffset());
        EXPECT_EQ(folder.scaleCtrl()->channel(), &placement.getScale());
        EXPECT_EQ(folder.rotationCtrl()->channel(), &placement.getRotation());
        EXPECT_EQ(folder.transformModeCtrl()->channel(), &placement.getTransformMode());
        // The plain map has no level rows, so its pointer is null and the checks are left out for
        // it.
        if (folder.whiteCtrl()) {
            EXPECT_FALSE(folder.whiteCtrl()->view()->isHidden()) << "enabled levels are shown";
            // Works out the visibility once more; levels that are enabled must not be hidden by a
            // second pass.
            folder.group()->updateHideShowState();
            EXPECT_FALSE(folder.blackCtrl()->view()->isHidden()) << "and stay shown";
        }
        // The shown rows are stacked in order, one below the other.
        double y = -1;
        // Hidden rows are skipped, since their frames say nothing about the visible order. `y`
        // starts at -1 so that a first row at 0 passes the strict comparison.
        for (const auto& row : folder.group()->controllers())
            if (!row->view()->isHidden()) {
                EXPECT_GT(row->view()->frame().minY(), y);
                y = row->view()->frame().minY();
            }
    }
}

TEST_F(MaterialFoldersTest, TheFrameRowsFollowTheTexturesSource)
{
    QVFootage* still = footage("Still", 1);
    QVFootage* movie = footage("Movie", 12);
    QVChannelMaterialLayerMap* texture = map(layer("Owner"));
    QVMaterialTextureTransformsController folder(texture, &context);
    struct Case {
        const char* what;
        QVObjectManipulator* source;
        bool shown;
    } cases[] = {{"none", nullptr, false}, {"a movie", movie, true}, {"a still", still, false}, {"a movie again", movie, true}};
    // A movie is followed by a still and then a movie again, so the rows have to hide and come
    // back in the same folder.
    for (const Case& c : cases) {
        texture->getImage().setObjectID(c.source ? idOf(c.source) : 0);
        folder.notify(0x8);
        EXPECT_EQ(folder.frameCtrl()->view()->isHidden(), !c.shown) << c.what;
        EXPECT_EQ(folder.holdFrameCtrl()->view()->isHidden(), !c.shown) << c.what;
    }
}

TEST_F(MaterialFoldersTest, TwoSelectedTextureMapsAreEditedTogether)
{
    QVChannelMaterialLayerMap* first = map(layer("First"));
    QVChannelMaterialLayerMap* second = map(layer("Second"));
    QVMaterialTextureTransformsController folder(first, &context);
    // The second argument true adds the channel to those already edited. The folder passes it on,
    // so the return value also depends on the placement folder accepting its part.
    EXPECT_TRUE(folder.addOrResetAssociatedChannel(second, true, false)) << "the placement folder took its own";
    // Pairs each row of the first map with the matching channel of the second, down to the
    // position inside the placement, and ends with the folder itself.
    for (auto [row, counterpart] : std::vector<std::pair<QVViewController*, QVChannelBase*>>{
             {folder.imageCtrl(), &second->getImage()},
             {folder.wrapModeCtrl(), &second->getWrapMode()},
             {folder.frameCtrl(), &second->getFrameChannel()},
             {folder.holdFrameCtrl(), &second->getHoldFrame()},
             {folder.transformCtrl(), &second->getTransform()},
             {folder.positionCtrl(), &second->getTransform().getOffset()},
             {&folder, second}}) {
        ASSERT_NE(row, nullptr);
        // The list must hold exactly the one counterpart: none would leave the second map
        // unedited, and a duplicate would edit it twice.
        EXPECT_EQ(row->associatedChannelList(), std::vector<QVChannelBase*>{counterpart}) << row->channel()->getName().toUTF8();
    }
    // An edit of the wrap mode reaches both maps.
    folder.wrapModeCtrl()->performEdit([](QVChannelBase* c) { dynamic_cast<QVChannel*>(c)->setValue(kCMTimeZero, 1.0); });
    // performEdit() runs its function on the row's own channel and on the associated ones, so both
    // maps get the value 1.
    EXPECT_EQ(first->getWrapMode().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(second->getWrapMode().getValueAsInt(kCMTimeZero), 1);
    // A reset keeps the folder closed unless forced; a reset to none opens it.
    folder.collapse(true);
    // With false as the second argument the folder returns to this one channel and forgets the
    // others.
    folder.addOrResetAssociatedChannel(first, false, false);
    EXPECT_TRUE(folder.isCollapsed());
    EXPECT_TRUE(folder.wrapModeCtrl()->associatedChannelList().empty());
    // The reset must reach the rows inside the placement too, or a later edit there would still
    // change the second map.
    EXPECT_TRUE(folder.positionCtrl()->associatedChannelList().empty());
    folder.addOrResetAssociatedChannel(first, false, true);
    EXPECT_TRUE(folder.isCollapsed()) << "forced: left as it is";
    // Resetting to no channel at all is allowed, and it leaves the folder open.
    folder.addOrResetAssociatedChannel(nullptr, false, false);
    EXPECT_FALSE(folder.isCollapsed());
    // A root channel has none of a texture map's parts, so there is nothing to pair the rows with
    // and the call reports false.
    EXPECT_FALSE(folder.addOrResetAssociatedChannel(layer("Other")->getRootChannel(), true, false))
        << "a channel that is no texture map";
}

TEST_F(MaterialFoldersTest, TheSharedPlacementGetsTheWideHeading)
{
    QVSceneNode* owner = layer("Owner");
    // The identifier kSharedTransformID is what marks a placement as shared; the name plays no
    // part in the heading.
    auto* shared = new QVChannelMaterialMapTransform(KWString("Shared"), owner->getRootChannel(),
                                                     MaterialTextureTransformer::kSharedTransformID, 0, 0);
    QVChannelMaterialLayerMap* texture = map(owner);
    // The second placement belongs to a texture map and serves as the contrast: same class,
    // different identifier, ordinary heading.
    for (auto [placement, wide] : std::vector<std::pair<QVChannelMaterialMapTransform*, bool>>{
             {shared, true}, {&texture->getTransform(), false}}) {
        QVChannelMaterialMapTransformController folder(placement, &context);
        auto* heading = dynamic_cast<QVCustomWidthLabeledParamController*>(folder.heading());
        // Both heading types are tested, so exactly one of them must match: a missing heading
        // would fail the second check for the map's own placement.
        EXPECT_EQ(heading != nullptr, wide) << placement->getName().toUTF8();
        EXPECT_EQ(dynamic_cast<QVFolderLabelController*>(folder.heading()) != nullptr, !wide);
        // The heading is the one thing that differs; both kinds have the same rows, bound to their
        // own placement.
        EXPECT_EQ(folder.transformSourceCtrl()->channel(), &placement->getTransformSource());
        EXPECT_EQ(folder.transformModeCtrl()->channel(), &placement->getTransformMode());
        EXPECT_EQ(folder.placementModeCtrl()->channel(), &placement->getPlacement());
        EXPECT_EQ(folder.positionCtrl()->channel(), &placement->getOffset());
        EXPECT_EQ(folder.scaleCtrl()->channel(), &placement->getScale());
        EXPECT_EQ(folder.rotationCtrl()->channel(), &placement->getRotation());
    }
}

TEST_F(MaterialFoldersTest, PlainMapOptionsAndExtrusionFolders)
{
    // A texture map shown as a plain folder: indented unless it asks not.
    QVChannelMaterialLayerMap* texture = map(layer("Owner"));
    // The order matters: the flag is set in the second pass and not cleared again, so the indented
    // case has to come first.
    for (bool flat : {false, true}) {
        if (flat)
            texture->setFoldFlag(0x400000, true);
        QVChannelMaterialLayerMapController folder(texture, &context);
        EXPECT_EQ(folder.group()->isIndented(), !flat);
        // The flag changes the indent alone; the image stays the first row either way.
        EXPECT_EQ(folder.group()->controllers().front()->channel(), &texture->getImage());
    }

    // The options folder's heading names the material, after a rename too.
    auto material = std::make_unique<QVLayeredMaterial>(nullptr, KWString("Gold"), 600);
    // The options folder is fetched by identifier from the material, which gives the controller
    // its channel but not the name shown in its heading.
    QVChannelBase* options = material->getRootChannel()->getChildWithID(QVLayeredMaterial::kOptionsFolderID);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(QVControllerClasses::classNameForChannel(options), "QVMaterialOptionsFolderGroupController");
    QVMaterialOptionsFolderGroupController folder(options, &context);
    auto* label = dynamic_cast<QVChanLabelController*>(folder.heading());
    ASSERT_NE(label, nullptr);
    // The heading is put together from the material's name and not from the folder's own.
    EXPECT_EQ(label->customLabelString().toUTF8(), "Gold Options");
    material->setName(KWString("Copper"));
    // The label is read after an update, which is when the heading picks up the new name.
    folder.update();
    EXPECT_EQ(label->customLabelString().toUTF8(), "Copper Options");

    // Extrusion properties: other extrusion folders only.
    QVSceneNode* owner = layer("Text");
    auto* extrusion = new QV3DExtrusionProperties(KWString("3D Text"), owner->getRootChannel(), 9300, 0, 0);
    // Has the same name and identifier as the first, but hangs under another layer, as when two
    // text objects are selected.
    auto* other = new QV3DExtrusionProperties(KWString("3D Text"), layer("Text 2")->getRootChannel(), 9300, 0, 0);
    QV3DExtrusionPropertiesFolderGroupController properties(extrusion, &context);
    // A texture map is refused because of its type, and the folder's list of associated channels
    // must stay as it was: the next check finds `other` alone in it.
    EXPECT_FALSE(properties.addOrResetAssociatedChannel(texture, true, false));
    EXPECT_TRUE(properties.addOrResetAssociatedChannel(other, true, false));
    EXPECT_EQ(properties.associatedChannelList(), std::vector<QVChannelBase*>{other});
    // The heading takes the second channel as well, so an action on it reaches both objects.
    EXPECT_EQ(properties.heading()->associatedChannelList(), std::vector<QVChannelBase*>{other});
    EXPECT_TRUE(properties.addOrResetAssociatedChannel(other, false, false));
    // A reset with another channel binds the folder to that channel; `extrusion` is no longer the
    // one it edits.
    EXPECT_EQ(properties.channel(), other);
    EXPECT_TRUE(properties.associatedChannelList().empty());
}

namespace {

/// The parent a style attribute folder tells when it built its rows.
class StyleFolderParent final : public QVViewController, public QVTXStyleAttributeFolderGroupController::Parent {
public:
    using QVViewController::QVViewController;
    void styleAttributeControllerDidCreateEnclosingGroup(QVTXStyleAttributeFolderGroupController* folder) override
    {
        // Appends on every call and does not look for duplicates, so a folder that reports twice
        // is noticed.
        told.push_back(folder);
    }
    std::vector<QVTXStyleAttributeFolderGroupController*> told;
};

} // namespace

TEST_F(MaterialFoldersTest, AStyleFolderBuildsItsRowsOnItsFirstOpening)
{
    QVSceneNode* owner = layer("Text");
    auto* face = new QVChannelFolder(nullptr, KWString("Face"), owner->getRootChannel(), 9400, 0);
    new QVChannelDouble(1.0, KWString("Opacity"), face, 1, 0);
    new QVChannelDouble(0.0, KWString("Blur"), face, 2, 0);
    // The collapsed flag has to be set before the controller is made, since the controller decides
    // while it is built whether to make its rows.
    face->setFoldFlag(kQVFoldFlagCollapsed, true);
    StyleFolderParent parent(owner->getRootChannel(), &context);
    // The folder is added to a controller that also implements Parent, which is how it finds
    // someone to tell.
    parent.addController(std::make_unique<QVTXStyleAttributeFolderGroupController>(face, &context), true);
    auto* folder = dynamic_cast<QVTXStyleAttributeFolderGroupController*>(parent.controllers().back().get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->controllers().size(), 1u) << "only the heading until it opens";
    // Null stands for rows that were not built yet, so code that uses the group has to check for
    // it while the folder has never been opened.
    EXPECT_EQ(folder->group(), nullptr);

    struct Step {
        bool collapsed;
    } steps[] = {{false}, {true}, {false}};
    for (const Step& s : steps) {
        // One call flips the state, so three of them open, close and open the folder again.
        folder->twiddle();
        EXPECT_EQ(folder->isCollapsed(), s.collapsed);
        // Closing keeps the group, so the second opening finds the rows and does not build them
        // again.
        ASSERT_NE(folder->group(), nullptr);
        // One heading and one group; a second build would make it 3.
        EXPECT_EQ(folder->controllers().size(), 2u);
        EXPECT_EQ(folder->group()->controllers().size(), 2u) << "built once";
        EXPECT_EQ(parent.told, std::vector<QVTXStyleAttributeFolderGroupController*>{folder}) << "told once";
    }
    // The layout must have grown with the rows: an open folder is taller than its heading.
    EXPECT_GT(folder->view()->frame().height(), folder->heading()->view()->frame().height());

    // A folder open from the start has its rows at once.
    face->setFoldFlag(kQVFoldFlagCollapsed, false);
    // This one has no parent controller, so building the rows must also work when there is nobody
    // to tell.
    QVTXStyleAttributeFolderGroupController open(face, &context);
    EXPECT_NE(open.group(), nullptr);
}

} // namespace inspectorlistrows_test
