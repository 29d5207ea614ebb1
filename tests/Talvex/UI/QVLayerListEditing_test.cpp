// Edits made in the layers list: each column's click or value reaches the
// row's setter as one undo step, undone and redone with the saved project
// equal byte for byte to before and after; Option-click solo; renames in
// place and the names refused; the drop-position table and the drop record;
// rows dragged to another place, Option-dragged (copied only when dropped),
// cancelled, and dragged to the trash.

#include "LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/state/QVProjectPanelState.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/UndoManager.h>
#include <ui/Accessibility.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <support/RecordingPainter.h>
#include <widgetry/WGCommandsController.h>
#include <Talvex/Undo/QVPasteList.h>
#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

namespace layerlistediting_test {

class LayerListEditingTest : public layerdoc::LayerDocumentFixture {
protected:
    LayerListEditingTest()
    {
        std::string pattern = ::testing::TempDir() + "listedit-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        // Undo finds the objects through the current document.
        app.setCurrentDoc(objc->getDocument());
        a = layer("A");
        b = layer("B");
        g = group("G");
        c = layer("C", g);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 480, 480));
        module = std::make_shared<QVLayerListModule>();
        module->setNSDocument(objc.get());
        module->view()->setFrame(ui::Rect(0, 0, 480, 480));
        module->installView(*window->contentView());
        module->setOpacityVisibility(true);
        module->setBlendVisibility(true);
        module->updateLayerList();
        undo().closeEventGroup();
    }
    ~LayerListEditingTest() override
    {
        app.setCurrentDoc(nullptr);
        module->removeView();
        module.reset();
        window.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    rt::UndoManager& undo() { return *objc->undoManager(); }
    QVLayerListOutlineView& outline() { return *module->outlineView(); }
    QVLayerNodeWrapper* rowOf(QVSceneNode* node)
    {
        for (long r = 0; r < outline().numberOfRows(); ++r)
            if (auto* w = static_cast<QVLayerNodeWrapper*>(outline().itemAtRow(r)); w && w->nodeID() == node->getObjectID())
                return w;
        return nullptr;
    }
    WGTableColumn* column(const char* id) { return outline().tableColumns()[outline().columnWithIdentifier(id)].get(); }
    /// A click on the column's cell of node's row (at dx from its left, or
    /// on the lock cell's button).
    void click(const char* id, QVSceneNode* node, unsigned modifiers = 0, int lockButton = -1)
    {
        QVLayerListOutlineView& o = outline();
        const long r = o.rowForItem(rowOf(node));
        ASSERT_GE(r, 0);
        const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier(id), r);
        ui::Point p{f.minX() + f.width() / 2, f.minY() + f.height() / 2};
        if (lockButton >= 0) {
            auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column(id)->dataCell());
            ASSERT_NE(cell, nullptr);
            // The cell shows the row's buttons before it is hit.
            module->willDisplayCell(o, *cell, column(id), rowOf(node));
            const ui::Rect button = cell->buttonCellRect(f, lockButton);
            p = {button.minX() + button.width() / 2, button.minY() + button.height() / 2};
        }
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.modifierFlags = modifiers;
        e.locationInWindow = o.convertToWindow(p);
        o.mouseDown(e);
        e.type = ui::EventType::leftMouseUp;
        o.mouseUp(e);
    }
    /// A value reported for node's row without an event (a slider, a menu).
    void report(const char* id, QVSceneNode* node, double value)
    {
        module->setObjectValue(outline(), value, column(id), rowOf(node));
    }
    std::string xml()
    {
        const std::string path = folder + "/p" + std::to_string(++saves) + ".plxn";
        const KWURL url{KWString(path)};
        EXPECT_TRUE(objc->getDocument()->save(url, url));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool solo(QVSceneNode* n) { return n->getRootChannel()->isSolo(); }

    std::string folder;
    int saves = 0;
    QVSceneNode* a = nullptr;
    QVSceneNode* b = nullptr;
    QVGroup* g = nullptr;
    QVSceneNode* c = nullptr;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVLayerListModule> module;
};

TEST_F(LayerListEditingTest, EveryColumnEditIsOneUndoStepThatRestoresTheProjectExactly)
{
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> changed;
    };
    const Case cases[] = {
        {"Show off", [&] { click("Show", a); }, [&] { return !a->isEnabled(false, false); }},
        {"Lock on", [&] { click("Lock", b, 0, QVLayerLockStatusCell::kLockButton); },
         [&] { return b->isLocked(true); }},
        {"Option-solo", [&] { click("Show", b, ui::kOptionKeyMask); }, [&] { return solo(b) && !solo(a); }},
        {"3D on from the lock cell", [&] { click("Lock", g, 0, QVLayerLockStatusCell::k3DButton); },
         [&] { return g->getDimensionType() == 1; }},
        {"opacity", [&] { report("Opacity", a, 0.25); },
         [&] { return std::abs(dynamic_cast<QVElement*>(a)->getOpacity(scene().getCurrentTime()) - 0.25) < 1e-9; }},
        {"blend", [&] { report("Blend", c, 3); }, [&] { return rowOf(c)->blendMode() == 3; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string before = xml();
        const std::size_t steps = undo().undoCount();
        k.edit();
        undo().closeEventGroup();
        ASSERT_TRUE(k.changed());
        EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
        const std::string after = xml();
        EXPECT_NE(after, before);
        undo().undo();
        EXPECT_FALSE(k.changed());
        EXPECT_EQ(xml(), before);
        undo().redo();
        EXPECT_TRUE(k.changed());
        EXPECT_EQ(xml(), after);
        undo().undo();
    }
}

TEST_F(LayerListEditingTest, TheOrderedBoxOfAGroupTurnsIt3DAsOneStepNamedForItAndLayersHaveNone)
{
    QVLayerListOutlineView& o = outline();
    WGTableColumn* ordered = column("LayerOrdered");
    ASSERT_NE(ordered, nullptr);
    EXPECT_FALSE(ordered->isHidden());
    EXPECT_LE(ordered->width(), 24);
    auto* cell = dynamic_cast<QVLayerEnableCell*>(ordered->dataCell());
    ASSERT_NE(cell, nullptr);
    // A box on the group's row only; 1 while the group is not 3D.
    module->willDisplayCell(o, *cell, ordered, rowOf(g));
    EXPECT_TRUE(cell->showValue());
    EXPECT_TRUE(cell->isEnabled());
    EXPECT_EQ(wgDoubleValue(module->objectValueForTableColumn(o, ordered, rowOf(g))), 1.0);
    module->willDisplayCell(o, *cell, ordered, rowOf(a));
    EXPECT_FALSE(cell->showValue());
    EXPECT_FALSE(cell->isEnabled());

    // The click selects the group's row (selections are not undone): the
    // project is compared from the selection on.
    o.selectRowIndexes({o.rowForItem(rowOf(g))}, false);
    const std::string before = xml();
    click("LayerOrdered", g);
    undo().closeEventGroup();
    EXPECT_EQ(g->getDimensionType(), 1);
    EXPECT_EQ(wgDoubleValue(module->objectValueForTableColumn(o, ordered, rowOf(g))), 0.0);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo 3D Group State Change").toUTF8());
    // A second click makes it 2D again; undo walks back one click at a time.
    click("LayerOrdered", g);
    undo().closeEventGroup();
    EXPECT_EQ(g->getDimensionType(), 0);
    undo().undo();
    EXPECT_EQ(g->getDimensionType(), 1);
    undo().undo();
    EXPECT_EQ(g->getDimensionType(), 0);
    EXPECT_EQ(xml(), before);

    // A layer's empty box and a locked group's box take no click.
    const std::size_t steps = undo().undoCount();
    click("LayerOrdered", a);
    rowOf(g)->lock(true);
    undo().closeEventGroup();
    click("LayerOrdered", g);
    undo().closeEventGroup();
    EXPECT_EQ(g->getDimensionType(), 0);
    EXPECT_EQ(undo().undoCount(), steps + 1) << "only the lock";
}

TEST_F(LayerListEditingTest, EveryRowsCellsReadAsItsObjectsNameWithNothingSelected)
{
    QVEffect* blur = effect(a, "Blur");
    QVBehavior* spin = behavior(b, "Spin");
    QVSceneNode* matte = mask(c, "Matte");
    c->setName(KWString("Ünïcode"));
    module->updateLayerList();
    QVLayerListOutlineView& o = outline();
    struct Case {
        QVObjectManipulator* object;
        std::string name;
        std::int64_t length; // in UTF-16 units
    };
    const Case cases[] = {{a, "A", 1}, {g, "G", 1}, {c, "Ünïcode", 7}, {blur, "Blur", 4}, {spin, "Spin", 4}, {matte, "Matte", 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        long row = -1;
        for (long r = 0; r < o.numberOfRows(); ++r)
            if (static_cast<QVLayerNodeWrapper*>(o.itemAtRow(r))->objectManipulator() == k.object)
                row = r;
        ASSERT_GE(row, 0);
        ui::AccessibilityElement* element = o.accessibilityElementForRow(row);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->accessibilityDescriptionValue(), k.name);
        const std::vector<ui::AccessibilityElement*> cells = element->accessibilityChildren();
        ASSERT_FALSE(cells.empty());
        for (ui::AccessibilityElement* cell : cells) {
            EXPECT_EQ(cell->accessibilityDescriptionValue(), k.name);
            EXPECT_EQ(cell->accessibilityNumberOfCharacters(), k.length);
            EXPECT_EQ(cell->accessibilityVisibleCharacterRange(), (ui::AccessibilityRange{0, k.length}));
            EXPECT_EQ(cell->accessibilitySelectedTextRange(), (ui::AccessibilityRange{0, 0}));
            EXPECT_TRUE(std::holds_alternative<std::string>(
                cell->accessibilityAttributeValue(ui::AccessibilityAttribute::selectedText)));
            EXPECT_EQ(cell->accessibilitySelectedText(), "");
        }
    }
}

TEST_F(LayerListEditingTest, UncheckingShowOnASelectedRowDisablesTheWholeSelection)
{
    outline().selectRowIndexes({outline().rowForItem(rowOf(a)), outline().rowForItem(rowOf(b))}, false);
    click("Show", a);
    EXPECT_FALSE(a->isEnabled(false, false));
    EXPECT_FALSE(b->isEnabled(false, false));
    EXPECT_TRUE(g->isEnabled(false, false));
    undo().closeEventGroup();
    undo().undo();
    EXPECT_TRUE(a->isEnabled(false, false));
    EXPECT_TRUE(b->isEnabled(false, false));
    // An unselected row changes alone.
    click("Show", g);
    EXPECT_FALSE(g->isEnabled(false, false));
    EXPECT_TRUE(a->isEnabled(false, false));
}

TEST_F(LayerListEditingTest, OptionClickFlipsTheRowsSoloAndOptionShiftClearsEverySolo)
{
    click("Show", a, ui::kOptionKeyMask);
    undo().closeEventGroup();
    EXPECT_TRUE(solo(a));
    click("Show", b, ui::kOptionKeyMask);
    undo().closeEventGroup();
    EXPECT_TRUE(solo(b));
    EXPECT_TRUE(solo(a)) << "the other rows keep their solo";
    EXPECT_TRUE(a->isEnabled(false, false)) << "an Option-click does not change the enable state";
    // Option-click on a solo row takes its solo away, and only its.
    click("Show", b, ui::kOptionKeyMask);
    EXPECT_FALSE(solo(b));
    EXPECT_TRUE(solo(a));
    undo().closeEventGroup();
    undo().undo();
    EXPECT_TRUE(solo(b)) << "each flip is one undo step";
    EXPECT_TRUE(solo(a));
    // Option-Shift on any box, solo or not, clears them all.
    click("Show", c, ui::kOptionKeyMask | ui::kShiftKeyMask);
    EXPECT_FALSE(solo(a));
    EXPECT_FALSE(solo(b));
    EXPECT_FALSE(solo(c));
}

TEST_F(LayerListEditingTest, TheEnableCellsNextStateStaysOnAnOptionClickAndAdvancesOtherwise)
{
    QVLayerListOutlineView& o = outline();
    const long row = o.rowForItem(rowOf(b));
    ASSERT_GE(row, 0);
    const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier("Show"), row);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    e.locationInWindow = o.convertToWindow({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
    struct Case {
        const char* name;
        double before;
        bool option, enabled;
        double after;
    };
    const Case cases[] = {
        {"on, plain click", 1, false, true, 0},
        {"off, plain click", 0, false, true, 1},
        {"mixed, plain click", -1, false, true, 0},
        {"on, Option-click", 1, true, true, 1},
        {"off, Option-click on a disabled box", 0, true, false, 0},
        {"mixed, Option-click", -1, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVLayerEnableCell cell;
        cell.setObjectValue(c.before);
        cell.setEnabled(c.enabled);
        e.modifierFlags = c.option ? ui::kOptionKeyMask : 0;
        EXPECT_TRUE(cell.trackMouse(e, f, o, true));
        EXPECT_EQ(cell.doubleValue(), c.after);
        EXPECT_EQ(cell.isEnabled(), c.enabled) << "enabled only for the click";
        EXPECT_EQ(QVLayerEnableCell::trackingRow(), row);
        // Outside a click the next state always advances.
        cell.setObjectValue(c.before);
        cell.setNextState();
        EXPECT_EQ(cell.doubleValue(), c.before == 0 ? 1.0 : 0.0);
    }
    // A disabled box without Option takes no click.
    QVLayerEnableCell off;
    off.setEnabled(false);
    off.setObjectValue(1.0);
    e.modifierFlags = 0;
    EXPECT_FALSE(off.trackMouse(e, f, o, true));
    EXPECT_EQ(off.doubleValue(), 1.0);
}

TEST_F(LayerListEditingTest, EditingANameReadiesTheFieldEditorAfterTheIconInTheDefaultEditColour)
{
    QVLayerListOutlineView& o = outline();
    const long row = o.rowForItem(rowOf(b));
    const long nameColumn = o.columnWithIdentifier("Name");
    const ui::Rect f = o.frameOfCellAtColumn(nameColumn, row);
    QVLayerNameStatusCell cell;
    cell.setNameValue("B", false);
    const ui::Color drawing = ui::Color::white(0.9, 1.0);
    cell.setTextColor(drawing);
    struct Case {
        const char* name;
        bool icon, event;
    };
    for (const Case& c : {Case{"with an icon and a click", true, true}, Case{"without icon or event", false, false}}) {
        SCOPED_TRACE(c.name);
        cell.setImage(c.icon ? ui::Image(12, 12, 1.0) : ui::Image());
        o.setEditingRow(-1);
        o.setEditingColumn(-1);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 2;
        e.locationInWindow = o.convertToWindow({f.minX() + 30, f.minY() + f.height() / 2});
        WGTextFieldCell editor;
        editor.setTextColor(ui::Color::white(0.5, 1.0));
        const ui::Rect edit = cell.editWithFrame(f, o, editor, c.event ? &e : nullptr);
        EXPECT_TRUE(o.isEditingName());
        EXPECT_EQ(o.editingRow(), c.event ? row : -1);
        EXPECT_EQ(o.editingColumn(), c.event ? nameColumn : -1);
        const ui::Rect name = cell.nameRect(f);
        const double shift = c.icon ? 12 + 8 : 0;
        EXPECT_DOUBLE_EQ(edit.minX(), name.minX() + shift);
        EXPECT_DOUBLE_EQ(edit.width(), name.width() - shift);
        EXPECT_EQ(edit.height(), name.height());
        EXPECT_EQ(editor.stringValue(), "B");
        EXPECT_TRUE(editor.isEditable());
        EXPECT_EQ(editor.font().size, cell.nameField().font().size);
        EXPECT_TRUE(editor.textColor() == ContextSpecificAdditions::qvLayerListCellEditTextDefaultColor());
        EXPECT_TRUE(cell.nameField().textColor() == drawing) << "the cell draws in its own colour again";
        o.setEditingName(false);
    }
}

TEST_F(LayerListEditingTest, RenamesAreUndoableAndEmptyNamesAreRefused)
{
    QVLayerNodeWrapper* w = rowOf(a);
    const std::string before = xml();
    EXPECT_TRUE(w->setNodeName(KWString("Logo")));
    undo().closeEventGroup();
    EXPECT_EQ(a->getName().toUTF8(), "Logo");
    undo().undo();
    EXPECT_EQ(a->getName().toUTF8(), "A");
    EXPECT_EQ(xml(), before);
    for (const char* refused : {"", " ", "  \t "}) {
        EXPECT_FALSE(w->setNodeName(KWString(refused))) << "'" << refused << "'";
        EXPECT_EQ(a->getName().toUTF8(), "A");
    }
    // A row whose object is gone renames nothing.
    const std::uint32_t id = b->getObjectID();
    QVLayerNodeWrapper* gone = rowOf(b);
    scene().deleteNodes({id}, 0, KWString("Delete"), 0, false);
    EXPECT_FALSE(gone->setNodeName(KWString("X")));
    gone->enable(false);
    gone->lock(true);
    gone->setOpacity(0.5);
}

TEST_F(LayerListEditingTest, AFrozenLayerIsNotLockedOrUnlockedFromTheList)
{
    QVLayerNodeWrapper* w = rowOf(a);
    w->lock(true);
    undo().closeEventGroup();
    EXPECT_TRUE(a->isLocked(true));
    const std::size_t steps = undo().undoCount();
    if (a->isFreezable()) {
        a->freeze();
        w->lock(false);
        undo().closeEventGroup();
        EXPECT_TRUE(a->isLocked(true));
        EXPECT_EQ(undo().undoCount(), steps) << "nothing recorded";
    }
}

TEST_F(LayerListEditingTest, TheDropPositionTableGivesTheRecordsPlaceAndKind)
{
    QVSceneNode* project = scene().getRootNodes().front();
    ASSERT_NE(project, nullptr);
    struct Case {
        const char* what;
        QVObjectManipulator* item;
        long index;
        bool validating;
        bool allowed;
        std::uint32_t kind;
        QVSceneNode* after;
    };
    const Case cases[] = {
        {"onto a group", g, -1, true, true, 1, nullptr},
        {"at the top of a group", g, 0, true, true, 1, nullptr},
        {"below a group's first child", g, 1, true, true, 3, c},
        {"onto the project row", project, -1, true, false, 1, nullptr},
        {"at the end of the top level", nullptr, -1, true, true, 3, project},
        {"above the first root row while dragging", nullptr, 0, true, false, 0, nullptr},
        {"above the first root row when dropped anyway", nullptr, 0, false, true, 0, nullptr},
        {"between root rows", nullptr, 2, true, true, 3, g},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QVLayerListModule::DropPosition p = QVLayerListModule::dropPosition(&scene(), k.item, k.index, k.validating);
        EXPECT_EQ(p.allowed, k.allowed);
        EXPECT_EQ(p.kind, k.kind);
        EXPECT_EQ(p.afterNode, k.after);
    }
    // The record: a move from the list between rows, over the opacity column.
    QVDropTargetInfo info;
    QVLayerListModule::fillDropInfo(info, &scene(), a, nullptr, 1, "Opacity", ui::kDragOperationMove, false, false);
    EXPECT_EQ(info.target, a);
    EXPECT_EQ(info.channel, &dynamic_cast<QVElement*>(a)->getOpacityChannel());
    EXPECT_TRUE(info.hasNoDropPoint());
    EXPECT_EQ(info.targetKinds, 0x58u);
    EXPECT_TRUE(info.fromLayerList);
    EXPECT_EQ(info.dropLocation, 1u);
    QVLayerListModule::fillDropInfo(info, &scene(), g, c, 3, "Name", ui::kDragOperationCopy, true, false);
    EXPECT_EQ(info.parent, g) << "a group receives";
    EXPECT_EQ(info.reference, c);
    EXPECT_EQ(info.targetKinds, 0x858u) << "a copying drag";
    EXPECT_EQ(info.channel, nullptr);
}

TEST_F(LayerListEditingTest, DraggingARowAboveAnotherMovesItAndUndoPutsItBack)
{
    // Rows: Project, then the root nodes in order.
    auto rootNames = [&] {
        std::vector<std::string> out;
        for (QVSceneNode* n : scene().getRootNodes())
            out.push_back(n->getName().toUTF8());
        return out;
    };
    QVLayerListOutlineView& o = outline();
    // A second group H comes first; G is dragged above it.
    QVGroup* h = group("H");
    module->updateLayerList();
    const std::vector<std::string> start = rootNames();
    ASSERT_LT(std::find(start.begin(), start.end(), "H"), std::find(start.begin(), start.end(), "G"));
    const std::vector<std::string> before = start;
    const long from = o.rowForItem(rowOf(g));
    const long to = o.rowForItem(rowOf(h));
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    o.selectRowIndexes({from}, false);
    // Press on the group's name, drag past the threshold: the drag starts.
    const ui::Rect name = o.frameOfCellAtColumn(o.columnWithIdentifier("Name"), from);
    ui::Event down;
    down.type = ui::EventType::leftMouseDown;
    down.clickCount = 1;
    down.locationInWindow = o.convertToWindow({name.minX() + 40, name.minY() + name.height() / 2});
    o.mouseDown(down);
    ui::Event drag = down;
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow.y += 10;
    o.mouseDragged(drag);
    ui::DragSession* session = o.dragSession();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->isActive());
    // Over the upper quarter of A's row: before A.
    const ui::Rect target = o.rectOfRow(to);
    const ui::Point over = o.convertToWindow({target.minX() + 60, target.minY() + 2});
    const ui::DragOperation op = session->moveTo(*window, over, 0);
    EXPECT_NE(op, ui::kDragOperationNone);
    EXPECT_EQ(o.dropHighlight().row, to);
    EXPECT_EQ(session->drop(), op);
    undo().closeEventGroup();
    const std::vector<std::string> after = rootNames();
    EXPECT_NE(after, before);
    const auto at = [](const std::vector<std::string>& v, const char* n) {
        return std::find(v.begin(), v.end(), n) - v.begin();
    };
    EXPECT_EQ(at(after, "G") + 1, at(after, "H")) << "G now right before H";
    undo().undo();
    EXPECT_EQ(rootNames(), before);
}

TEST_F(LayerListEditingTest, ADragOverTheListIsRefusedWhileItsWindowShowsASheet)
{
    QVLayerListOutlineView& o = outline();
    QVGroup* h = group("H");
    module->updateLayerList();
    const long from = o.rowForItem(rowOf(g));
    const long to = o.rowForItem(rowOf(h));
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    o.selectRowIndexes({from}, false);
    const ui::Rect name = o.frameOfCellAtColumn(o.columnWithIdentifier("Name"), from);
    ui::Event down;
    down.type = ui::EventType::leftMouseDown;
    down.clickCount = 1;
    down.locationInWindow = o.convertToWindow({name.minX() + 40, name.minY() + name.height() / 2});
    o.mouseDown(down);
    ui::Event drag = down;
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow.y += 10;
    o.mouseDragged(drag);
    ui::DragSession* session = o.dragSession();
    ASSERT_NE(session, nullptr);
    const ui::Rect target = o.rectOfRow(to);
    const ui::Point over = o.convertToWindow({target.minX() + 60, target.minY() + 2});
    // The same place takes the rows once the sheet is gone.
    ui::Window sheet(application, ui::Rect(0, 0, 120, 60));
    ASSERT_TRUE(window->beginSheet(sheet));
    EXPECT_EQ(session->moveTo(*window, over, 0), ui::kDragOperationNone);
    window->endSheet(sheet);
    EXPECT_NE(session->moveTo(*window, over, 0), ui::kDragOperationNone);
    session->cancel();
    loop.runUntilIdle();
}

TEST_F(LayerListEditingTest, AnOptionDragCopiesOnlyWhenDroppedAndACancelledOneLeavesEverything)
{
    QVLayerListOutlineView& o = outline();
    const long row = o.rowForItem(rowOf(g));
    o.selectRowIndexes({row}, false);
    ASSERT_TRUE(g->isSelected());
    const std::size_t nodes = scene().getRootNodes().size();
    auto startDrag = [&](unsigned modifiers) {
        const ui::Rect name = o.frameOfCellAtColumn(o.columnWithIdentifier("Name"), o.rowForItem(rowOf(g)));
        ui::Event down;
        down.type = ui::EventType::leftMouseDown;
        down.clickCount = 1;
        down.modifierFlags = modifiers;
        down.locationInWindow = o.convertToWindow({name.minX() + 40, name.minY() + name.height() / 2});
        o.mouseDown(down);
        ui::Event drag = down;
        drag.type = ui::EventType::leftMouseDragged;
        drag.locationInWindow.y += 8;
        o.mouseDragged(drag);
        return o.dragSession();
    };
    // Cancelled: no copy anywhere, the selection as it was.
    ui::DragSession* session = startDrag(ui::kOptionKeyMask);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(module->dropClone());
    session->cancel();
    loop.runUntilIdle();
    EXPECT_EQ(scene().getRootNodes().size(), nodes);
    EXPECT_TRUE(g->isSelected()) << "the original keeps its selection";
    EXPECT_FALSE(QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard::drag())) << "the copies are freed";

    // Dropped at the end of the list: a copy named with the suffix.
    session = startDrag(ui::kOptionKeyMask);
    ASSERT_NE(session, nullptr);
    const ui::Point below = o.convertToWindow({60, o.totalRowsHeight() + 20});
    ASSERT_NE(session->moveTo(*window, below, ui::kOptionKeyMask), ui::kDragOperationNone);
    session->drop();
    loop.runUntilIdle();
    EXPECT_EQ(scene().getRootNodes().size(), nodes + 1);
    bool copy = false;
    for (QVSceneNode* n : scene().getRootNodes())
        copy = copy || (n != g && n->getName().toUTF8().rfind("G", 0) == 0 && n->getName().toUTF8() != "G");
    std::string names;
    for (QVSceneNode* n : scene().getRootNodes())
        names += n->getName().toUTF8() + "|";
    EXPECT_TRUE(copy) << "a copy of G: " << names;
}

// What a drag of rows writes: the objects the rows stand for, less those a
// dragged parent carries, those under a locked parent and the project;
// copies for a copying drag; the nodes they reference once, as referenced
// objects.
TEST_F(LayerListEditingTest, TheDraggedRowsWriteTheirObjectsAndWhatTheyReferenceOnce)
{
    QVSceneNode* project = nullptr;
    for (QVSceneNode* node : scene().getRootNodes())
        if (dynamic_cast<QVProjectNode*>(node))
            project = node;
    ASSERT_NE(project, nullptr);
    struct Written {
        bool any = false;
        std::vector<QVObjectManipulator*> objects;
        std::vector<QVObjectManipulator*> referenced;
        std::vector<std::uint32_t> flags, referencedFlags, referencedBy;
    };
    int boards = 0;
    auto write = [&](std::vector<QVObjectManipulator*> objects, bool clone) {
        Written out;
        rt::Pasteboard board("rows-" + std::to_string(++boards));
        out.any = QVLayerListModule::writeObjects(scene(), objects, board, clone);
        if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board)) {
            for (const auto& e : list->getEntries()) {
                out.objects.push_back(dynamic_cast<QVObjectManipulator*>(e->getObject()));
                out.flags.push_back(e->getFlags());
            }
            for (const auto& e : list->linkedEntries()) {
                out.referenced.push_back(dynamic_cast<QVObjectManipulator*>(e->getObject()));
                out.referencedFlags.push_back(e->getFlags());
                out.referencedBy.push_back(e->getLinkedToID());
            }
        }
        return out;
    };
    using Objects = std::vector<QVObjectManipulator*>;

    // A group dragged with its selected child: the group alone.
    g->select();
    c->select();
    Written w = write({g, c}, false);
    EXPECT_TRUE(w.any);
    EXPECT_EQ(w.objects, (Objects{g}));
    ASSERT_EQ(w.flags.size(), 1u);
    EXPECT_TRUE(w.flags[0] & 0x2);
    g->deselect();
    c->deselect();
    // The project row never goes; a layer in a locked group only as a copy.
    w = write({project}, false);
    EXPECT_FALSE(w.any);
    EXPECT_TRUE(w.objects.empty());
    g->lock();
    EXPECT_FALSE(write({c}, false).any);
    g->unlock();

    // A copying drag of a locked, selected layer: an unlocked copy with the
    // copy suffix, new identifiers and the selection.
    a->lock();
    a->select();
    w = write({a}, true);
    ASSERT_TRUE(w.any);
    ASSERT_EQ(w.objects.size(), 1u);
    QVObjectManipulator* copy = w.objects[0];
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_NE(copy->getName().toUTF8(), "A");
    EXPECT_EQ(copy->getName().toUTF8().rfind("A", 0), 0u) << copy->getName().toUTF8();
    EXPECT_FALSE(copy->isLocked(true));
    EXPECT_TRUE(a->isLocked(true)) << "the dragged layer keeps its lock";
    EXPECT_NE(copy->getObjectID(), a->getObjectID());
    EXPECT_TRUE(copy->getRootChannel()->isNameUnset());
    EXPECT_TRUE(copy->isSelected());
    a->unlock();
    a->deselect();

    // B references A, and A references C inside the group G.
    scene().addNodeDependency(a->getInstanceID(), b->getInstanceID());
    scene().addNodeDependency(c->getInstanceID(), a->getInstanceID());
    w = write({b}, false);
    EXPECT_EQ(w.objects, (Objects{b}));
    EXPECT_EQ(w.referenced, (Objects{a, c})) << "directly and through A, each once";
    for (std::size_t i = 0; i < w.referencedFlags.size(); ++i) {
        EXPECT_EQ(w.referencedFlags[i] & 0x6, 0x6u);
        EXPECT_EQ(w.referencedBy[i], b->getInstanceID());
    }
    // A dragged too is not written again (C, which only A leads to, still
    // is); C inside a dragged G is not either.
    w = write({b, a}, false);
    EXPECT_EQ(w.objects, (Objects{b, a}));
    EXPECT_EQ(w.referenced, (Objects{c}));
    w = write({b, g}, false);
    EXPECT_EQ(w.objects, (Objects{b, g}));
    EXPECT_EQ(w.referenced, (Objects{a}));

    // A media item goes without the 0x2 entry flag that every other object
    // carries.
    auto* footage = new QVFootage(nullptr, KWString("Movie"), 0);
    scene().addRootNodeBefore(footage, nullptr);
    w = write({footage, b}, false);
    EXPECT_EQ(w.objects, (Objects{footage, b}));
    ASSERT_EQ(w.flags.size(), 2u);
    EXPECT_EQ(w.flags[0] & 0x2, 0u);
    EXPECT_EQ(w.flags[1] & 0x2, 0x2u);
}

TEST_F(LayerListEditingTest, ADragThatEndsOnTheTrashDeletesTheRowsObjects)
{
    QVLayerListOutlineView& o = outline();
    o.selectRowIndexes({o.rowForItem(rowOf(b))}, false);
    const std::uint32_t id = b->getObjectID();
    std::vector<QVObjectManipulator*> objects{b};
    rt::Pasteboard& board = rt::Pasteboard::drag();
    ASSERT_TRUE(QVLayerListModule::writeObjects(scene(), objects, board, false));
    module->dragEnded(board, ui::kDragOperationDelete);
    undo().closeEventGroup();
    EXPECT_EQ(scene().getObject(id), nullptr);
    undo().undo();
    EXPECT_NE(scene().getObject(id), nullptr);
}

TEST_F(LayerListEditingTest, ANameIsEditedInPlaceWithReturnAndEscape)
{
    QVLayerListOutlineView& o = outline();
    auto key = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        o.keyDown(e);
    };
    auto type = [&](const std::string& text) {
        for (char ch : text)
            key(std::string(1, ch));
    };
    const long row = o.rowForItem(rowOf(a));
    // Double-click on the name begins; Backspace, typing and Return commit.
    const ui::Rect name = o.frameOfCellAtColumn(o.columnWithIdentifier("Name"), row);
    ui::Event dbl;
    dbl.type = ui::EventType::leftMouseDown;
    dbl.clickCount = 2;
    dbl.locationInWindow = o.convertToWindow({name.minX() + 40, name.minY() + name.height() / 2});
    o.mouseDown(dbl);
    ASSERT_TRUE(o.isEditingName());
    EXPECT_EQ(o.editedName(), "A");
    key(std::string(1, static_cast<char>(0x7F)));
    type("Logo");
    key("\r");
    EXPECT_FALSE(o.isEditingName());
    EXPECT_EQ(a->getName().toUTF8(), "Logo");
    undo().closeEventGroup();
    undo().undo();
    EXPECT_EQ(a->getName().toUTF8(), "A");

    // Return on the selected row begins; Escape cancels.
    o.selectRowIndexes({o.rowForItem(rowOf(a))}, false);
    key("\r");
    ASSERT_TRUE(o.isEditingName());
    type("xyz");
    key("\x1b");
    EXPECT_FALSE(o.isEditingName());
    EXPECT_EQ(a->getName().toUTF8(), "A");

    // An emptied name is refused and the old one kept.
    key("\r");
    key(std::string(1, static_cast<char>(0x7F)));
    type("   ");
    key("\r");
    EXPECT_EQ(a->getName().toUTF8(), "A");

    // A locked row is not edited: neither by a double click nor by Return.
    rowOf(a)->lock(true);
    o.mouseDown(dbl);
    EXPECT_FALSE(o.isEditingName());
    o.selectRowIndexes({o.rowForItem(rowOf(a))}, false);
    key("\r");
    EXPECT_FALSE(o.isEditingName());
    EXPECT_FALSE(o.beginEditingName(o.rowForItem(rowOf(a))));
}

TEST_F(LayerListEditingTest, AClickOnTheHeaderEndsTheEditOfANameOrAValueFirst)
{
    QVLayerListOutlineView& o = outline();
    auto* header = dynamic_cast<QVLayerListOutlineHeaderView*>(o.headerView().get());
    ASSERT_NE(header, nullptr);
    auto key = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        o.keyDown(e);
    };
    auto doubleClick = [&](const char* column) {
        const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier(column), o.rowForItem(rowOf(a)));
        ui::Event dbl;
        dbl.type = ui::EventType::leftMouseDown;
        dbl.clickCount = 2;
        dbl.locationInWindow = o.convertToWindow({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
        o.mouseDown(dbl);
    };
    auto clickHeader = [&] {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = header->convertToWindow({header->bounds().width() / 2, 4});
        header->mouseDown(e);
    };
    // A name being typed is committed.
    doubleClick("Name");
    ASSERT_TRUE(o.isEditingName());
    key(std::string(1, static_cast<char>(0x7F)));
    for (char ch : std::string("Logo"))
        key(std::string(1, ch));
    clickHeader();
    EXPECT_FALSE(o.isEditingName());
    EXPECT_EQ(a->getName().toUTF8(), "Logo");
    // A value being typed is committed.
    doubleClick("Opacity");
    ASSERT_TRUE(o.isEditingParameter());
    for (char ch : std::string("0.25"))
        key(std::string(1, ch));
    clickHeader();
    EXPECT_FALSE(o.isEditingParameter());
    EXPECT_DOUBLE_EQ(rowOf(a)->opacity(), 0.25);
    // One that is no number yet is dropped, the value kept.
    doubleClick("Opacity");
    ASSERT_TRUE(o.isEditingParameter());
    key("-");
    clickHeader();
    EXPECT_FALSE(o.isEditingParameter());
    EXPECT_DOUBLE_EQ(rowOf(a)->opacity(), 0.25);
    EXPECT_EQ(window->firstResponder(), &o);
}

TEST_F(LayerListEditingTest, TheRowKindsTakeTheirInterfaceColours)
{
    const struct {
        int kind;
        ui::Color colour;
    } cases[] = {
        {1, ContextSpecificAdditions::qvLayerListLayerRowColor()},
        {2, ContextSpecificAdditions::qvLayerListBehaviorEffectRowColor()},
        {3, ContextSpecificAdditions::qvLayerListRelatedRowColor()},
        {0, ContextSpecificAdditions::qvLayerListRowColor()},
        {4, ContextSpecificAdditions::qvLayerListRowColor()},
        {-1, ContextSpecificAdditions::qvLayerListRowColor()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVLayerListOutlineView::getRowColor(c.kind), c.colour) << "kind " << c.kind;
    }
    // The list's rows with an object are of kind 1, the others 0.
    EXPECT_EQ(module->backgroundColorForRow(outline(), outline().rowForItem(rowOf(a))), 1);
    EXPECT_EQ(module->backgroundColorForRow(outline(), outline().numberOfRows()), 0);
}

TEST_F(LayerListEditingTest, FiltersAndBehavioursDroppedOntoANodeGoWhereTheRowSays)
{
    QVEffect* e1 = effect(c, "One");
    QVEffect* e2 = effect(c, "Two");
    QVEffect* e3 = effect(c, "Three");
    auto order = [&](QVSceneNode* n) {
        std::vector<std::string> out;
        for (QVEffect* e : n->getEffects())
            out.push_back(e->getName().toUTF8());
        return out;
    };
    auto fx = order(c);
    ASSERT_EQ(fx.size(), 3u);
    // Location 3 onto a filter's row: right after it; 1 or 2: right before.
    const std::string first = fx[0], second = fx[1], third = fx[2];
    QVEffect* byName[3] = {nullptr, nullptr, nullptr};
    for (QVEffect* e : {e1, e2, e3})
        for (int i = 0; i < 3; ++i)
            if (e->getName().toUTF8() == fx[i])
                byName[i] = e;
    EXPECT_TRUE(c->performDragOperation(byName[2], byName[0]->getRootChannel(), 2, 3, 1, 0, kCMTimeZero));
    EXPECT_EQ(order(c), (std::vector<std::string>{first, third, second})) << "after the first";
    EXPECT_TRUE(c->performDragOperation(byName[1], byName[0]->getRootChannel(), 2, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(order(c), (std::vector<std::string>{second, first, third})) << "before the first";
    EXPECT_TRUE(c->performDragOperation(byName[0], byName[1]->getRootChannel(), 2, 2, 1, 0, kCMTimeZero));
    EXPECT_EQ(order(c).front(), first) << "location 2 is before too";

    // A behaviour moved from one layer to another: removed there, selected.
    QVBehavior* b1 = behavior(a, "Spin");
    ASSERT_EQ(b1->getOwner(), a);
    EXPECT_TRUE(c->performDragOperation(b1, c->getRootChannel(), 2, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(b1->getOwner(), c);
    EXPECT_TRUE(std::find(a->getBehaviors().begin(), a->getBehaviors().end(), b1) == a->getBehaviors().end());
    EXPECT_TRUE(b1->isSelected());

    // A node reference only for one node of the same scene, onto the root.
    EXPECT_FALSE(c->performDragOperation(a, e1->getRootChannel(), 2, 1, 1, 0, kCMTimeZero)) << "not the root";
    EXPECT_FALSE(c->performDragOperation(a, c->getRootChannel(), 2, 1, 2, 0, kCMTimeZero)) << "two nodes";
}

TEST_F(LayerListEditingTest, FoldingAGroupsRowIsOneUndoStepKeptWithTheGroup)
{
    QVLayerListOutlineView& o = outline();
    QVLayerNodeWrapper* row = rowOf(g);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(o.isItemExpanded(row)) << "unfolded groups open with the list";
    struct Case {
        const char* what;
        bool collapse;
    };
    for (const Case k : {Case{"collapse", true}, Case{"expand", false}}) {
        SCOPED_TRACE(k.what);
        const std::string before = xml();
        const std::size_t steps = undo().undoCount();
        if (k.collapse)
            o.collapseItem(rowOf(g));
        else
            o.expandItem(rowOf(g));
        undo().closeEventGroup();
        EXPECT_EQ(g->getRootChannel()->testFoldFlag(kQVFoldFlagCollapsed), k.collapse);
        EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
        const std::string after = xml();
        undo().undo();
        EXPECT_NE(g->getRootChannel()->testFoldFlag(kQVFoldFlagCollapsed), k.collapse);
        EXPECT_EQ(xml(), before);
        // The list follows the object's flag, not what it last saw.
        module->updateLayerList();
        EXPECT_EQ(o.isItemExpanded(rowOf(g)), k.collapse);
        undo().redo();
        EXPECT_EQ(xml(), after);
        module->updateLayerList();
        EXPECT_EQ(o.isItemExpanded(rowOf(g)), !k.collapse);
    }
    // The list's own expansions while it rebuilds are not edits.
    const std::size_t steps = undo().undoCount();
    module->updateLayerList();
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps);
    // Folding to the state the row already has records nothing.
    rowOf(g)->collapse(false);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps);
}

TEST_F(LayerListEditingTest, TheOpacityCellTakesATypedNumberAsOneStepAndRefusesTheRest)
{
    QVLayerListOutlineView& o = outline();
    auto* element = dynamic_cast<QVElement*>(a);
    ASSERT_NE(element, nullptr);
    auto opacity = [&] { return element->getOpacity(scene().getCurrentTime()); };
    auto key = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        o.keyDown(e);
    };
    auto type = [&](const std::string& text) {
        for (char ch : text)
            key(std::string(1, ch));
    };
    auto begin = [&](QVSceneNode* node) {
        const long row = o.rowForItem(rowOf(node));
        const ui::Rect cell = o.frameOfCellAtColumn(o.columnWithIdentifier("Opacity"), row);
        ui::Event dbl;
        dbl.type = ui::EventType::leftMouseDown;
        dbl.clickCount = 2;
        dbl.locationInWindow = o.convertToWindow({cell.minX() + cell.width() / 2, cell.minY() + cell.height() / 2});
        o.mouseDown(dbl);
        return o.isEditingParameter();
    };
    struct Case {
        const char* typed;
        bool committed;
        double value; // when committed
    };
    const Case cases[] = {
        {"0.25", true, 0.25},
        {"+.5", true, 0.5},
        {"2", true, 1.0},     // clamped as the channel clamps
        {"-3", true, 0.0},
        {"1e-1", true, 0.1},
        {"\x7f", false, 0},   // the value taken away
        {"-", false, 0},      // no number yet
        {"1e", false, 0},
        {"abc", false, 0},    // letters never get in
        {"1e999", false, 0},  // not finite
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const std::string before = xml();
        const double old = opacity();
        const std::size_t steps = undo().undoCount();
        const int beeps = interaction.beepCount();
        ASSERT_TRUE(begin(a));
        type(k.typed);
        key("\r");
        undo().closeEventGroup();
        if (k.committed) {
            EXPECT_FALSE(o.isEditingParameter());
            EXPECT_NEAR(opacity(), k.value, 1e-9);
            if (std::abs(k.value - old) > 1e-12) {
                EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
                const std::string after = xml();
                undo().undo();
                EXPECT_NEAR(opacity(), old, 1e-12);
                EXPECT_EQ(xml(), before);
                undo().redo();
                EXPECT_EQ(xml(), after);
                undo().undo();
            }
        } else {
            EXPECT_TRUE(o.isEditingParameter()) << "the edit stays open";
            EXPECT_EQ(interaction.beepCount(), beeps + 1);
            EXPECT_EQ(undo().undoCount(), steps);
            EXPECT_DOUBLE_EQ(opacity(), old);
            key("\x1b");
            EXPECT_FALSE(o.isEditingParameter());
        }
    }
    // Escape drops what was typed.
    ASSERT_TRUE(begin(a));
    EXPECT_EQ(o.editedValue(), "1") << "the edit starts from the value";
    type("0.5");
    EXPECT_EQ(o.editedValue(), "0.5") << "the first key replaces the value";
    key("\x1b");
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    // A locked row and a row without opacity do not edit.
    rowOf(b)->lock(true);
    EXPECT_FALSE(begin(b));
    module->setOpacityVisibility(false);
    EXPECT_FALSE(begin(a)) << "a hidden column";
}

TEST_F(LayerListEditingTest, ANumberBeingTypedIsToldFromWhatCannotBecomeOne)
{
    for (const char* partial : {"", "-", "+", ".", "-.", "1.", "12.5", "1e", "1e-", "2E+3"})
        EXPECT_TRUE(QVLayerListOutlineView::isValidPartialNumber(partial)) << partial;
    for (const char* wrong : {"a", "1a", "--1", "1..2", "1.2.3", "e1", ".e", "1e1.5", " 1", "0x1", "inf", "nan"})
        EXPECT_FALSE(QVLayerListOutlineView::isValidPartialNumber(wrong)) << wrong;
    double v = 7;
    for (const char* refused : {"", "-", ".", "1e", "1e400", "-1e400", "inf", "nan"}) {
        EXPECT_FALSE(QVLayerListOutlineView::parseNumber(refused, v)) << refused;
        EXPECT_EQ(v, 7) << refused;
    }
    ASSERT_TRUE(QVLayerListOutlineView::parseNumber("+0.125", v));
    EXPECT_EQ(v, 0.125);
    ASSERT_TRUE(QVLayerListOutlineView::parseNumber("-2.5e-1", v));
    EXPECT_EQ(v, -0.25);
}

TEST_F(LayerListEditingTest, AParameterDroppedOntoANodeLandsOnItsParameterOfTheSameKind)
{
    auto* to = dynamic_cast<QVElement*>(a);
    auto* from = dynamic_cast<QVElement*>(b);
    ASSERT_NE(to, nullptr);
    ASSERT_NE(from, nullptr);
    const CMTime now = scene().getCurrentTime();
    QVChannel& source = from->getOpacityChannel();
    source.setValue(now, 0.4, true);
    undo().closeEventGroup();
    struct Case {
        const char* what;
        std::uint32_t flags;
    };
    for (const Case k : {Case{"a copy", 0u}, Case{"the value now", 0x2u}}) {
        SCOPED_TRACE(k.what);
        const std::string before = xml();
        const std::size_t steps = undo().undoCount();
        EXPECT_TRUE(a->performDragOperation(&source, a->getRootChannel(), 1, 1, 1, k.flags, now));
        undo().closeEventGroup();
        EXPECT_NEAR(to->getOpacity(now), 0.4, 1e-9);
        EXPECT_NEAR(from->getOpacity(now), 0.4, 1e-9) << "the dropped parameter stays";
        EXPECT_EQ(undo().undoCount(), steps + 1);
        undo().undo();
        EXPECT_NEAR(to->getOpacity(now), 1.0, 1e-9);
        EXPECT_EQ(xml(), before);
    }
    // A parameter of the node itself onto the node: nothing to take over.
    EXPECT_FALSE(a->performDragOperation(&to->getOpacityChannel(), a->getRootChannel(), 1, 1, 1, 0, now));
    EXPECT_NEAR(to->getOpacity(now), 1.0, 1e-9);
}

TEST_F(LayerListEditingTest, AClickOnTheBlendCellPopsUpTheRowsModesAndTheChoiceIsOneStep)
{
    QVLayerListOutlineView& o = outline();
    auto* element = dynamic_cast<QVElement*>(a);
    ASSERT_NE(element, nullptr);
    const CMTime now = scene().getCurrentTime();
    const int before = element->getBlendMode(now);
    // Another row selected: the click does not change the selection.
    o.selectRowIndexes({o.rowForItem(rowOf(b))}, false);
    click("Blend", a);
    ui::Menu* menu = o.blendCellMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected());
    // The row's own mode is checked; the menu is the one the cell shows.
    ui::Menu shown;
    ASSERT_TRUE(module->buildBlendmodeMenu(shown, rowOf(a)));
    ASSERT_EQ(menu->items().size(), shown.items().size());
    const long position = rowOf(a)->blendMode();
    EXPECT_EQ(menu->items()[static_cast<std::size_t>(position)]->state(), ui::ControlState::on);
    // The fourth position (a mode of the list, not a separator).
    std::size_t pick = 0;
    for (std::size_t i = 1; i < menu->items().size(); ++i)
        if (!menu->items()[i]->isSeparator() && static_cast<long>(i) != position) {
            pick = i;
            break;
        }
    ASSERT_NE(pick, 0u);
    const std::string xmlBefore = xml();
    const std::size_t steps = undo().undoCount();
    menu->chosen(menu->items()[pick].get());
    menu->closed();
    loop.runUntilIdle();
    undo().closeEventGroup();
    EXPECT_EQ(rowOf(a)->blendMode(), static_cast<long>(pick));
    EXPECT_NE(element->getBlendMode(now), before);
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
    EXPECT_EQ(o.blendCellMenu(), nullptr) << "let go once closed";
    const std::string xmlAfter = xml();
    undo().undo();
    EXPECT_EQ(element->getBlendMode(now), before);
    EXPECT_EQ(xml(), xmlBefore);
    undo().redo();
    EXPECT_EQ(xml(), xmlAfter);
    // Closed without a choice: nothing changes.
    click("Blend", a);
    ASSERT_NE(o.blendCellMenu(), nullptr);
    o.blendCellMenu()->closed();
    loop.runUntilIdle();
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    // A locked row's cell does not pop up.
    rowOf(b)->lock(true);
    click("Blend", b);
    EXPECT_EQ(o.blendCellMenu(), nullptr);
}

TEST_F(LayerListEditingTest, ARightClickOnTheHeaderOpensTheColumnMenuWhoseSwitchesShowAndHideColumns)
{
    auto* header = dynamic_cast<QVLayerListOutlineHeaderView*>(outline().headerView().get());
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->menu(), module->columnMenu()) << "the header carries the column menu";
    ui::Menu& menu = *module->columnMenu();
    ASSERT_EQ(menu.items().size(), 3u);
    ui::Event e;
    e.type = ui::EventType::rightMouseDown;
    e.clickCount = 1;
    e.locationInWindow = header->convertToWindow({header->bounds().width() / 2, 4});
    struct Case {
        const char* command;
        WGTableColumn* column;
    };
    const Case cases[] = {
        {"toggleLayerPreviewVisibility:", column("Preview")},
        {"toggleOpacityVisibility:", column("Opacity")},
        {"toggleBlendVisibility:", column("Blend")},
    };
    QVProjectPanelState* state = objc->getDocument()->getProjectPanelState();
    ASSERT_NE(state, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.command);
        ASSERT_EQ(menu.items()[i]->command(), c.command);
        for (int round = 0; round < 2; ++round) {
            const bool shown = !c.column->isHidden();
            header->rightMouseDown(e);
            ASSERT_TRUE(menu.isOpen());
            EXPECT_EQ(menu.items()[i]->state(), shown ? ui::ControlState::on : ui::ControlState::off)
                << "checked while its column shows";
            menu.chosen(menu.items()[i].get());
            menu.closed();
            EXPECT_EQ(c.column->isHidden(), shown) << "the choice switches the column";
            const bool kept = i == 0   ? state->getLayersPreviewColumn()
                              : i == 1 ? state->getLayersOpacityColumn()
                                       : state->getLayersBlendColumn();
            EXPECT_EQ(kept, !shown) << "the panel state keeps it";
        }
    }
    // A sender without a menu opens nothing.
    QVLayerListOutlineHeaderView bare;
    EXPECT_FALSE(module->openColumnMenu(&bare));
    EXPECT_FALSE(module->openColumnMenu(nullptr));
}

TEST_F(LayerListEditingTest, TheModuleReportsItsTitleAndTheKeyOfItsItem)
{
    EXPECT_EQ(module->label(), "Layers");
    EXPECT_EQ(module->keyEquivalentMenuItem().command(), "showLayersTab:");
    EXPECT_EQ(module->keyEquivalent(), module->keyEquivalentMenuItem().keyEquivalent());
    EXPECT_EQ(module->keyEquivalent(), "4");
    EXPECT_EQ(module->keyEquivalentModifierMask(), static_cast<unsigned>(ui::kCommandKeyMask));
    // A column menu may carry the show column's switch: checked, enabled.
    ui::MenuItem show("Show", "toggleShowVisibility:");
    EXPECT_TRUE(module->validateUserInterfaceItem(show.command(), &show));
    EXPECT_EQ(show.state(), ui::ControlState::on);
    EXPECT_FALSE(module->validateUserInterfaceItem("cut:", nullptr)) << "not the list's";
}

TEST_F(LayerListEditingTest, ADragRestingOnAClosedGroupOpensItAfterOneAndAHalfSeconds)
{
    QVLayerListOutlineView& o = outline();
    o.collapseItem(rowOf(g));
    undo().closeEventGroup();
    ASSERT_FALSE(o.isItemExpanded(rowOf(g)));
    EXPECT_DOUBLE_EQ(o.autoExpandDelay(), 1.5 * WGOutlineView::kAutoExpandDelay);
    std::vector<QVObjectManipulator*> objects{a};
    rt::Pasteboard board("list-hover");
    ASSERT_TRUE(QVLayerListModule::writeObjects(scene(), objects, board, false));
    ui::DraggingInfo info;
    info.pasteboard = &board;
    info.sourceOperationMask = ui::kDragOperationMove;
    auto over = [&](QVSceneNode* node, double fraction) {
        const ui::Rect r = o.rectOfRow(o.rowForItem(rowOf(node)));
        info.locationInWindow = o.convertToWindow({r.minX() + 60, r.minY() + r.height() * fraction});
    };
    // Onto the group's row: it stays closed for a second, opens by 1.5 s.
    over(g, 0.5);
    o.draggingEntered(info);
    loop.advance(1.2);
    EXPECT_FALSE(o.isItemExpanded(rowOf(g))) << "the kit's own second is not enough";
    loop.advance(0.4);
    EXPECT_TRUE(o.isItemExpanded(rowOf(g)));
    EXPECT_EQ(o.autoExpandedItems().size(), 1u);
    o.draggingExited(info);
    EXPECT_TRUE(o.isItemExpanded(rowOf(g))) << "it stays open when the drag goes";

    // Between rows (above the group) nothing opens; moving away before the
    // delay withdraws the opening.
    o.collapseItem(rowOf(g));
    over(g, 0.1);
    o.draggingEntered(info);
    loop.advance(2);
    EXPECT_FALSE(o.isItemExpanded(rowOf(g))) << "a drop between rows opens nothing";
    over(g, 0.5);
    o.draggingUpdated(info);
    loop.advance(1);
    over(a, 0.5);
    o.draggingUpdated(info);
    loop.advance(1);
    EXPECT_FALSE(o.isItemExpanded(rowOf(g)));
    o.draggingExited(info);
    undo().closeEventGroup();
}


/// The notification flags a document posts, ORed.
struct FlagsHeard : QVCPPObserver {
    void notify(unsigned int flags) override { words |= flags; }
    unsigned int words = 0;
};

/// Delivers the document's pending notifications now.
void deliver(QVObjCDocument& document) { document.getDocument()->getNotificationManager()->processNotifications(); }

TEST_F(LayerListEditingTest, TheOrderedValueOfASelectedGroupTurnsEverySelectedGroup3DInOneStep)
{
    QVGroup* h = group("H");
    module->updateLayerList();
    undo().closeEventGroup();
    QVLayerListOutlineView& o = outline();
    FlagsHeard heard;
    objc->getDocument()->addCPPObserver(&heard, 0);
    deliver(*objc);
    heard.words = 0;
    // Both groups selected: the box's value reported for one turns both 3D
    // in one step.
    o.selectRowIndexes({o.rowForItem(rowOf(g)), o.rowForItem(rowOf(h))}, false);
    const std::size_t steps = undo().undoCount();
    report("LayerOrdered", g, 0);
    undo().closeEventGroup();
    deliver(*objc);
    EXPECT_EQ(g->getDimensionType(), 1);
    EXPECT_EQ(h->getDimensionType(), 1);
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(heard.words & 0xCu, 0xCu);
    undo().undo();
    EXPECT_EQ(g->getDimensionType(), 0);
    EXPECT_EQ(h->getDimensionType(), 0);
    // An unselected group's box changes that group alone.
    o.selectRowIndexes({o.rowForItem(rowOf(h))}, false);
    click("LayerOrdered", g);
    undo().closeEventGroup();
    EXPECT_EQ(g->getDimensionType(), 1);
    EXPECT_EQ(h->getDimensionType(), 0);
    objc->getDocument()->removeCPPObserver(&heard);
}

TEST_F(LayerListEditingTest, AClickOnTheOrderedBoxOfOneOfTwoSelectedGroupsTurnsBoth3DInOneStep)
{
    QVGroup* h = group("H");
    module->updateLayerList();
    undo().closeEventGroup();
    QVLayerListOutlineView& o = outline();
    FlagsHeard heard;
    objc->getDocument()->addCPPObserver(&heard, 0);
    deliver(*objc);
    heard.words = 0;
    // The list's window has the keyboard (a click into an inactive window
    // selects its row as a first click does).
    application.makeKey(window.get());
    const std::set<long> both{o.rowForItem(rowOf(g)), o.rowForItem(rowOf(h))};
    o.selectRowIndexes(both, false);
    const std::size_t steps = undo().undoCount();
    click("LayerOrdered", h);
    undo().closeEventGroup();
    deliver(*objc);
    EXPECT_EQ(o.selectedRowIndexes(), both) << "the click kept both rows selected";
    EXPECT_EQ(g->getDimensionType(), 1);
    EXPECT_EQ(h->getDimensionType(), 1);
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo 3D Group State Change").toUTF8());
    EXPECT_EQ(heard.words & 0xCu, 0xCu);
    undo().undo();
    EXPECT_EQ(g->getDimensionType(), 0);
    EXPECT_EQ(h->getDimensionType(), 0);

    // An unselected group's box: that group alone, and its row selected.
    o.selectRowIndexes({o.rowForItem(rowOf(h))}, false);
    click("LayerOrdered", g);
    undo().closeEventGroup();
    EXPECT_EQ(g->getDimensionType(), 1);
    EXPECT_EQ(h->getDimensionType(), 0);
    EXPECT_EQ(o.selectedRowIndexes(), std::set<long>{o.rowForItem(rowOf(g))});
    objc->getDocument()->removeCPPObserver(&heard);
}

TEST_F(LayerListEditingTest, APlainClickOnASelectedRowsNameNarrowsTheSelectionAndAClickOnItsLockColumnKeepsIt)
{
    QVLayerListOutlineView& o = outline();
    application.makeKey(window.get());
    const long ra = o.rowForItem(rowOf(a)), rb = o.rowForItem(rowOf(b));
    // The lock column where a layer shows no button (the 3D place): no cell
    // tracks, and the column keeps the selection to the mouse-up.
    o.selectRowIndexes({ra, rb}, false);
    click("Lock", a, 0, 1);
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{ra, rb}));
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    // A drag from the name takes both rows and keeps them selected.
    const ui::Rect name = o.frameOfCellAtColumn(o.columnWithIdentifier("Name"), ra);
    ui::Event down;
    down.type = ui::EventType::leftMouseDown;
    down.clickCount = 1;
    down.locationInWindow = o.convertToWindow({name.minX() + 40, name.minY() + name.height() / 2});
    o.mouseDown(down);
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{ra, rb}));
    ui::Event drag = down;
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow.y += 8;
    o.mouseDragged(drag);
    ui::DragSession* session = o.dragSession();
    ASSERT_NE(session, nullptr);
    // The drag carries both layers, not only the pressed one.
    std::vector<QVObjectManipulator*> dragged;
    if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag())) {
        for (const auto& entry : list->getEntries())
            dragged.push_back(dynamic_cast<QVObjectManipulator*>(entry->getObject()));
    }
    EXPECT_EQ(dragged.size(), 2u);
    EXPECT_NE(std::find(dragged.begin(), dragged.end(), a), dragged.end());
    EXPECT_NE(std::find(dragged.begin(), dragged.end(), b), dragged.end());
    session->cancel();
    loop.runUntilIdle();
    ui::Event up = drag;
    up.type = ui::EventType::leftMouseUp;
    o.mouseUp(up);
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{ra, rb}));
    EXPECT_TRUE(b->isSelected());
    // The name: the row alone at the mouse-up, in the list and in the scene.
    click("Name", a);
    EXPECT_EQ(o.selectedRowIndexes(), std::set<long>{ra});
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
}

TEST_F(LayerListEditingTest, ANameIsTypedIntoTheFieldEditorTheNameCellReadiesWhereTheCellSays)
{
    QVLayerListOutlineView& o = outline();
    FlagsHeard heard;
    objc->getDocument()->addCPPObserver(&heard, 0);
    auto key = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        o.keyDown(e);
    };
    const long row = o.rowForItem(rowOf(b));
    const long nameColumn = o.columnWithIdentifier("Name");
    const ui::Rect f = o.frameOfCellAtColumn(nameColumn, row);
    ui::Event dbl;
    dbl.type = ui::EventType::leftMouseDown;
    dbl.clickCount = 2;
    dbl.locationInWindow = o.convertToWindow({f.minX() + 40, f.minY() + f.height() / 2});
    o.mouseDown(dbl);
    ASSERT_TRUE(o.isEditingName());
    EXPECT_EQ(o.editingRow(), row);
    EXPECT_EQ(o.editingColumn(), nameColumn);
    // The cell readied the editor: its text, font and edit colour, placed
    // in the name rectangle after the icon.
    auto* cell = dynamic_cast<QVLayerNameStatusCell*>(column("Name")->dataCell());
    ASSERT_NE(cell, nullptr);
    module->willDisplayCell(o, *cell, column("Name"), rowOf(b));
    EXPECT_EQ(o.fieldEditor().stringValue(), "B");
    EXPECT_EQ(o.fieldEditor().font().size, cell->nameField().font().size);
    EXPECT_TRUE(o.fieldEditor().textColor() == ContextSpecificAdditions::qvLayerListCellEditTextDefaultColor());
    const ui::Rect name = cell->nameRect(f);
    const double icon = cell->icon().isNull() ? 0 : cell->icon().size().width + 8;
    EXPECT_DOUBLE_EQ(o.editFrame().minX(), name.minX() + icon);
    EXPECT_DOUBLE_EQ(o.editFrame().width(), name.width() - icon);
    EXPECT_DOUBLE_EQ(o.editFrame().minY(), name.minY());

    // The typed text is the editor's, drawn inside its frame.
    key("L");
    key("o");
    EXPECT_EQ(o.fieldEditor().stringValue(), "Lo") << "the first key replaced the whole name";
    EXPECT_EQ(o.editedName(), "Lo");
    plexa::test::RecordingPainter painter;
    o.draw(painter, o.bounds());
    const auto typed = std::find_if(painter.marks.begin(), painter.marks.end(), [](const auto& m) {
        return m.kind == plexa::test::RecordingPainter::Mark::text && m.characters == "Lo";
    });
    ASSERT_NE(typed, painter.marks.end());
    EXPECT_TRUE(o.editFrame().contains(ui::Point{typed->bounds.minX(), typed->bounds.minY()}));

    // Return: the name is set, the list reloads and a change is posted.
    deliver(*objc);
    heard.words = 0;
    key("\r");
    deliver(*objc);
    EXPECT_FALSE(o.isEditingName());
    EXPECT_EQ(b->getName().toUTF8(), "Lo");
    EXPECT_NE(heard.words & 8u, 0u);
    undo().closeEventGroup();

    // An emptied name leaves the old one, and still posts the change.
    o.selectRowIndexes({o.rowForItem(rowOf(b))}, false);
    key("\r");
    ASSERT_TRUE(o.isEditingName());
    EXPECT_EQ(o.editingRow(), o.rowForItem(rowOf(b))) << "a key's edit is the selected row's";
    key(std::string(1, static_cast<char>(0x7F)));
    EXPECT_EQ(o.fieldEditor().stringValue(), "");
    deliver(*objc);
    heard.words = 0;
    EXPECT_FALSE(o.commitEditing()) << "nothing reached the data source";
    deliver(*objc);
    EXPECT_FALSE(o.isEditingName());
    EXPECT_EQ(b->getName().toUTF8(), "Lo");
    EXPECT_NE(heard.words & 8u, 0u);

    // A locked row: the edit is refused before the cell starts.
    rowOf(b)->lock(true);
    undo().closeEventGroup();
    EXPECT_FALSE(o.editColumn(nameColumn, o.rowForItem(rowOf(b)), nullptr, true));
    EXPECT_FALSE(o.isEditingName());
    o.setEditingRow(o.rowForItem(rowOf(b)));
    EXPECT_FALSE(o.textShouldBeginEditing());
    o.setEditingRow(o.rowForItem(rowOf(a)));
    EXPECT_TRUE(o.textShouldBeginEditing());
    objc->getDocument()->removeCPPObserver(&heard);
}

TEST_F(LayerListEditingTest, TheEditedNamesFocusRingIsDrawnOnlyWhenTheClipIsAsWideAsTheFrame)
{
    QVLayerListOutlineView& o = outline();
    const long row = o.rowForItem(rowOf(b));
    const long nameColumn = o.columnWithIdentifier("Name");
    auto* cell = dynamic_cast<QVLayerNameStatusCell*>(column("Name")->dataCell());
    ASSERT_NE(cell, nullptr);
    const ui::Rect f = o.frameOfCellAtColumn(nameColumn, row);
    o.setEditingRow(row);
    o.setEditingColumn(nameColumn);
    o.setEditingName(true);
    using Mark = plexa::test::RecordingPainter::Mark;
    struct Case {
        const char* what;
        double clipWidth; // 0: no clip at all
        double translate; // the context moved after clipping
        bool ring;
    };
    const Case cases[] = {
        {"no clip", 0, 0, true},
        {"a clip wider than the frame", f.width() + 10, 0, true},
        {"a clip exactly as wide", f.width(), 0, true},
        {"a clip half a point narrower", f.width() - 0.5, 0, false},
        {"a clip of half the frame", f.width() / 2, 0, false},
        {"an as-wide clip in a moved context", f.width(), 25, true},
    };
    for (const Case& c : cases) {
        plexa::test::RecordingPainter painter;
        if (c.clipWidth > 0)
            painter.clipRect(ui::Rect(f.minX(), f.minY(), c.clipWidth, f.height()));
        painter.translate(c.translate, 0);
        const ui::Rect frame = f.offsetBy(-c.translate, 0);
        cell->nameField().drawInteriorWithFrame(painter, frame, o);
        const long fills = std::count_if(painter.marks.begin(), painter.marks.end(), [&](const Mark& m) {
            return m.kind == Mark::fill && m.bounds == frame;
        });
        const long rings = std::count_if(painter.marks.begin(), painter.marks.end(), [&](const Mark& m) {
            return m.kind == Mark::stroke && m.bounds == frame;
        });
        EXPECT_EQ(fills, 1) << c.what << ": the background is filled either way";
        EXPECT_EQ(rings, c.ring ? 1 : 0) << c.what;
        EXPECT_TRUE(std::none_of(painter.marks.begin(), painter.marks.end(),
                                 [](const Mark& m) { return m.kind == Mark::text; }))
            << c.what << ": the editor draws the text, not the cell";
    }

    // Outside the edited cell the text is drawn and no ring, whatever the clip.
    o.setEditingRow(o.rowForItem(rowOf(a)));
    plexa::test::RecordingPainter painter;
    cell->nameField().setObjectValue(std::string("B"));
    cell->nameField().drawInteriorWithFrame(painter, f, o);
    EXPECT_TRUE(std::none_of(painter.marks.begin(), painter.marks.end(),
                             [](const Mark& m) { return m.kind == Mark::stroke; }));
    EXPECT_TRUE(std::any_of(painter.marks.begin(), painter.marks.end(),
                            [](const Mark& m) { return m.kind == Mark::text && m.characters == "B"; }));
    o.setEditingName(false);
}

TEST_F(LayerListEditingTest, ATypedValueLosesFromItsEndWhatCannotBeginANumberAndEndsOnlyAsOne)
{
    QVLayerListOutlineView& o = outline();
    ASSERT_TRUE(o.beginEditingValue(o.rowForItem(rowOf(a))));
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (const Case& c : {Case{"12x", "12"}, Case{"0.5e-", "0.5e-"}, Case{"1..", "1."}, Case{"-", "-"},
                          Case{"abc", ""}}) {
        SCOPED_TRACE(c.typed);
        ui::Event del;
        del.type = ui::EventType::keyDown;
        del.characters = del.charactersIgnoringModifiers = std::string(1, static_cast<char>(0x7F));
        for (int i = 0; i < 8; ++i)
            o.keyDown(del);
        for (const char* p = c.typed; *p; ++p) {
            ui::Event e;
            e.type = ui::EventType::keyDown;
            e.characters = e.charactersIgnoringModifiers = std::string(1, *p);
            o.keyDown(e);
        }
        EXPECT_EQ(o.editedValue(), c.kept);
    }
    // "" is no number: the edit may not end (a beep), and stays open.
    EXPECT_FALSE(o.textShouldEndEditing());
    EXPECT_TRUE(o.isEditingParameter());
    o.abortEditing();
}

TEST_F(LayerListEditingTest, TheEnableCellsHitTestKeepsTheRowAndLetsOptionReachADisabledBox)
{
    QVLayerListOutlineView& o = outline();
    const long row = o.rowForItem(rowOf(c));
    const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier("Show"), row);
    struct Case {
        const char* name;
        bool enabled, option;
        bool trackable;
    };
    for (const Case& k : {Case{"enabled", true, false, true}, Case{"disabled", false, false, false},
                          Case{"disabled, Option held", false, true, true}, Case{"enabled, Option held", true, true, true}}) {
        SCOPED_TRACE(k.name);
        QVLayerEnableCell cell;
        cell.setEnabled(k.enabled);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.modifierFlags = k.option ? ui::kOptionKeyMask : 0;
        e.locationInWindow = o.convertToWindow({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
        const WGCellHitResult hit = cell.hitTestForEvent(e, f, o);
        EXPECT_NE(hit & kWGCellHitContentArea, 0u);
        EXPECT_EQ((hit & kWGCellHitTrackableArea) != 0, k.trackable);
        EXPECT_EQ(cell.isEnabled(), k.enabled) << "enabled only for the hit test";
        EXPECT_EQ(QVLayerEnableCell::trackingRow(), row);
        // Outside the frame nothing is hit.
        e.locationInWindow = o.convertToWindow({f.maxX() + 200, f.minY() + f.height() / 2});
        EXPECT_EQ(cell.hitTestForEvent(e, f, o), kWGCellHitNone);
    }
}

// The lock cell's buttons report their value as the name cell's do: the
// OR of the tags of the buttons that are on, for the row clicked, whose cell
// is then drawn again.
TEST_F(LayerListEditingTest, TheLockCellsButtonValueGoesToItsRowAndRedrawsItsCell)
{
    QVLayerListOutlineView& o = outline();
    const long row = o.rowForItem(rowOf(b));
    const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier("Lock"), row);
    o.clearNeedsDisplay();
    click("Lock", b, 0, QVLayerLockStatusCell::kLockButton);
    EXPECT_TRUE(b->isLocked(true)) << "the lock bit reached the row's object";
    EXPECT_EQ(o.dirtyRect().united(f), o.dirtyRect()) << "the clicked cell is drawn again";
}

TEST_F(LayerListEditingTest, TheLockCellsHitTestGoesToItsButtonsAndTellsTheDocumentWhatChanges)
{
    QVLayerListOutlineView& o = outline();
    FlagsHeard heard;
    objc->getDocument()->addCPPObserver(&heard, 0);
    EXPECT_EQ(QVLayerLockStatusCell::notificationForButton(QVLayerLockStatusCell::kLinkButton), 0x40000u);
    EXPECT_EQ(QVLayerLockStatusCell::notificationForButton(QVLayerLockStatusCell::k3DButton), 136u);
    EXPECT_EQ(QVLayerLockStatusCell::notificationForButton(QVLayerLockStatusCell::kLockButton), 128u);
    auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column("Lock")->dataCell());
    ASSERT_NE(cell, nullptr);
    const long row = o.rowForItem(rowOf(a));
    const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier("Lock"), row);
    module->willDisplayCell(o, *cell, column("Lock"), rowOf(a));
    ASSERT_TRUE(cell->isButtonShown(QVLayerLockStatusCell::kLockButton));
    auto at = [&](ui::Point p) {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = o.convertToWindow(p);
        return e;
    };
    const ui::Rect lock = cell->buttonCellRect(f, QVLayerLockStatusCell::kLockButton);
    deliver(*objc);
    heard.words = 0;
    const WGCellHitResult hit = cell->hitTestForEvent(at({lock.minX() + 8, lock.minY() + 8}), f, o);
    EXPECT_NE(hit & kWGCellHitTrackableArea, 0u) << "the enabled lock button tracks";
    deliver(*objc);
    EXPECT_NE(heard.words & 128u, 0u);
    EXPECT_FALSE(rowOf(a)->isLocked()) << "a hit test changes nothing";
    // Right of the three squares: the base cell's answer, nothing posted.
    heard.words = 0;
    const WGCellHitResult outside = cell->hitTestForEvent(at({f.minX() + 60, lock.minY() + 8}), f, o);
    EXPECT_EQ(outside & kWGCellHitTrackableArea, 0u);
    deliver(*objc);
    EXPECT_EQ(heard.words & (128u | 136u | 0x40000u), 0u);
    // A disabled lock button answers without the trackable area.
    cell->setEnabledValues(0);
    heard.words = 0;
    EXPECT_EQ(cell->hitTestForEvent(at({lock.minX() + 8, lock.minY() + 8}), f, o) & kWGCellHitTrackableArea, 0u);
    objc->getDocument()->removeCPPObserver(&heard);
}

TEST_F(LayerListEditingTest, TheOpacityCellIsMeasuredAsAHorizontalSliderWhateverFrameItWasDrawnIn)
{
    QVLayerListOutlineView& o = outline();
    plexa::test::RecordingPainter painter;
    const ui::Rect tall(0, 0, 10, 40);
    QVLayerOpacityCell opacity;
    WGSliderCell plain;
    EXPECT_EQ(opacity.isVertical(), -1);
    opacity.drawWithFrame(painter, tall, o);
    plain.drawWithFrame(painter, tall, o);
    EXPECT_EQ(opacity.isVertical(), 1) << "the kit decides by the frame it was drawn in";
    EXPECT_EQ(plain.isVertical(), 1);
    EXPECT_EQ(plain.cellSizeForBounds(tall), (ui::Size{10, 40}));
    EXPECT_EQ(opacity.cellSizeForBounds(tall), (ui::Size{10, WGSliderCell::kThickness}));
    EXPECT_EQ(opacity.isVertical(), 0);
    const ui::Rect wide(0, 0, 80, 25);
    EXPECT_EQ(opacity.cellSizeForBounds(wide), (ui::Size{80, WGSliderCell::kThickness}));
}

/// A command table whose actions all go to one responder.
struct OneTargetTable : WGCommandsController {
    ui::Responder* targetForCommand(const WGCommand&) const override { return target; }
    ui::Responder* menuTargetForCommand(const WGCommand&) const override { return target; }
    ui::Responder* target = nullptr;
};

struct ActionsHeard : ui::Responder {
    bool respondsToCommand(const std::string& name) const override { return name.back() == ':'; }
    bool validate(const std::string& name, ui::MenuItem*) override { return respondsToCommand(name); }
    bool perform(const std::string& name, void* sender) override
    {
        performed.push_back(name);
        tags.push_back(sender ? static_cast<ui::MenuItem*>(sender)->tag() : -1);
        return true;
    }
    std::vector<std::string> performed;
    std::vector<long> tags;
};

TEST_F(LayerListEditingTest, KeysBoundOnlyInTheCommandTableReachTheirActionsGoingDownAndComingUp)
{
    QVLayerListOutlineView& o = outline();
    ActionsHeard heard;
    OneTargetTable table;
    table.target = &heard;
    // No main menu: the table is the only binding.
    table.addCommand({" ", 0, "togglePlay:", "togglePlayUp:", 7});
    table.addCommand({"\xEF\x9C\x82", 0, "previousFrame:", "", 0});
    table.addCommand({"\xEF\x9C\xAB", ui::kCommandKeyMask, "goToEnd:", "", 0});
    table.addCommand({"\xEF\x9C\x80", 0, "notTheLists:", "", 0});
    WGCommandsController::setSharedController(&table);
    auto key = [&](ui::EventType type, const char* characters, ui::ModifierFlags flags = 0) {
        ui::Event e;
        e.type = type;
        e.characters = e.charactersIgnoringModifiers = characters;
        // The low device-dependent bits do not take part.
        e.modifierFlags = flags | 0x100;
        if (type == ui::EventType::keyDown)
            o.keyDown(e);
        else
            o.keyUp(e);
    };
    key(ui::EventType::keyDown, " ");
    key(ui::EventType::keyUp, " ");
    key(ui::EventType::keyDown, "\xEF\x9C\x82");
    key(ui::EventType::keyDown, "\xEF\x9C\xAB", ui::kCommandKeyMask);
    EXPECT_EQ(heard.performed, (std::vector<std::string>{"togglePlay:", "togglePlayUp:", "previousFrame:", "goToEnd:"}));
    EXPECT_EQ(heard.tags[1], 7) << "the up action's stand-in item carries the command's tag";
    // Up without Command is the list's own selection key, not the table's.
    o.selectRowIndexes({0}, false);
    key(ui::EventType::keyDown, "\xEF\x9C\x80");
    EXPECT_EQ(heard.performed.size(), 4u);
    // While a name is edited Space types, going down and coming up.
    ASSERT_TRUE(o.beginEditingName(o.rowForItem(rowOf(a))));
    key(ui::EventType::keyDown, "x");
    key(ui::EventType::keyDown, " ");
    key(ui::EventType::keyUp, " ");
    EXPECT_EQ(o.editedName(), "x ");
    EXPECT_EQ(heard.performed.size(), 4u);
    o.abortEditing();
    WGCommandsController::setSharedController(nullptr);
}

// The lock column's buttons by kind: a group shows link (when linkable), 3D
// (unless a 360 group) and lock; any other object link (when linkable) and
// lock, never 3D.
TEST_F(LayerListEditingTest, TheLockColumnShowsTheButtonsOfTheRowsKind)
{
    QVLayerListOutlineView& o = outline();
    auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column("Lock")->dataCell());
    ASSERT_NE(cell, nullptr);
    struct Case {
        const char* what;
        QVSceneNode* node;
        bool group;
    };
    for (const Case& k : {Case{"group", g, true}, Case{"layer", a, false}, Case{"layer in a group", c, false}}) {
        SCOPED_TRACE(k.what);
        QVLayerNodeWrapper* w = rowOf(k.node);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->has3DFlag(), k.group);
        module->willDisplayCell(o, *cell, column("Lock"), w);
        EXPECT_EQ(cell->isButtonShown(QVLayerLockStatusCell::kLinkButton), w->isLinkable());
        EXPECT_EQ(cell->isButtonShown(QVLayerLockStatusCell::k3DButton), k.group && !w->is360Group());
        EXPECT_TRUE(cell->isButtonShown(QVLayerLockStatusCell::kLockButton));
    }
}

// The lock column's buttons, states and enabling for fixed rows: a layer
// with links shows its link button, whose toggle is on while the layer is
// unlinked; a group shows its 3D toggle on while it is not 3D and a locked
// one its lock on; under a locked group a layer's 3D and lock buttons are
// disabled.
TEST_F(LayerListEditingTest, TheLockColumnsStatesAndEnablingFollowLinksLocksAndAncestors)
{
    QVGroup* h = group("H");
    h->setDimensionType(1, false);
    b->addLinkedID(a->getObjectID());
    b->link();
    g->setDimensionType(0, false);
    g->lock();
    module->updateLayerList();
    QVLayerListOutlineView& o = outline();
    auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column("Lock")->dataCell());
    ASSERT_NE(cell, nullptr);
    using L = QVLayerLockStatusCell;
    struct Case {
        const char* what;
        QVSceneNode* node;
        bool linkShown, threeDShown;
        int linkState, threeDState, lockState;
        bool threeDEnabled, lockEnabled;
    };
    const Case cases[] = {
        // A layer is never 3D: its (hidden) 3D toggle reads on.
        {"plain layer", a, false, false, 1, 1, 0, true, true},
        {"linked layer", b, true, false, 0, 1, 0, true, true},
        {"3D group", h, false, true, 1, 0, 0, true, true},
        {"locked 2D group", g, false, true, 1, 1, 1, true, true},
        {"layer in the locked group", c, false, false, 1, 1, 1, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QVLayerNodeWrapper* w = rowOf(k.node);
        ASSERT_NE(w, nullptr);
        module->willDisplayCell(o, *cell, column("Lock"), w);
        EXPECT_EQ(cell->isButtonShown(L::kLinkButton), k.linkShown);
        EXPECT_EQ(cell->isButtonShown(L::k3DButton), k.threeDShown);
        EXPECT_TRUE(cell->isButtonShown(L::kLockButton));
        EXPECT_EQ(cell->button(L::kLinkButton).state(), k.linkState);
        EXPECT_EQ(cell->button(L::k3DButton).state(), k.threeDState);
        EXPECT_EQ(cell->button(L::kLockButton).state(), k.lockState);
        EXPECT_EQ(cell->button(L::k3DButton).isEnabled(), k.threeDEnabled);
        EXPECT_EQ(cell->button(L::kLockButton).isEnabled(), k.lockEnabled);
    }
    // Unlinked again, the link toggle turns on.
    b->unlink();
    module->willDisplayCell(o, *cell, column("Lock"), rowOf(b));
    EXPECT_TRUE(cell->isButtonShown(L::kLinkButton));
    EXPECT_EQ(cell->button(L::kLinkButton).state(), 1);
}

TEST_F(LayerListEditingTest, TheLockColumnDrawsTheLinkAnd3DButtonsByKindAndAFrozenRowCannotBeSwitched)
{
    // A linkable 2D group draws all three buttons; a linkable 360 group no
    // 3D button; a frozen layer draws its lock but cannot switch it.
    QVGroup* wide = group("Wide");
    QVGroup* round = group("Round");
    round->setDimensionType(QVGroup::kDimension360, false);
    wide->addLinkedID(round->getObjectID());
    round->addLinkedID(wide->getObjectID());
    a->freeze();
    module->updateLayerList();
    QVLayerListOutlineView& o = outline();
    auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column("Lock")->dataCell());
    ASSERT_NE(cell, nullptr);
    using L = QVLayerLockStatusCell;
    const struct {
        const char* what;
        QVSceneNode* node;
        bool linkShown, threeDShown, switchable;
    } cases[] = {
        {"linkable 2D group", wide, true, true, true},
        {"linkable 360 group", round, true, false, true},
        {"frozen layer", a, false, false, false},
        {"layer beside it", b, false, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QVLayerNodeWrapper* w = rowOf(k.node);
        ASSERT_NE(w, nullptr);
        module->willDisplayCell(o, *cell, column("Lock"), w);
        EXPECT_EQ(cell->isButtonShown(L::kLinkButton), k.linkShown);
        EXPECT_EQ(cell->isButtonShown(L::k3DButton), k.threeDShown);
        EXPECT_TRUE(cell->isButtonShown(L::kLockButton));
        EXPECT_EQ(cell->button(L::k3DButton).isEnabled(), k.switchable);
        EXPECT_EQ(cell->button(L::kLockButton).isEnabled(), k.switchable);
    }
}

} // namespace layerlistediting_test
