// The drop menu's Pick Layer in the real window under Xvfb: the pick-layer
// panel is the toolkit's list dialog over the project window, and the layer
// chosen in it (by QTest keys, or ended by the drag manager's OK) is what
// the drop imports into the scene.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>
#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>
#include <ui-qt/QtInteraction.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QListView>

#include <cstdlib>
#include <string>
#include <vector>

namespace dropmenuwindow_test {
namespace {

// Registers a clip of ten named layers, writes a footage of it to a pasteboard, and drives the
// drag manager's Pick Layer item against a real modal dialog. A round goes through validateDrop,
// setDropMenuPresenter and draggingUpdated, then chooseDropMenuItem, which stays in the panel's
// own event loop while a timer started beforehand acts on it. The outcome is read from the
// layerChoice of the manager's drop info and from how many image elements the target group gained.
// The rounds end the panel by keys, by Escape, and by the manager's own OK and Cancel.
const KWUUID kDropMenuFootageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
const KWUUID kDropMenuLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

class DropMenuWindowTest : public uitest::HelloWindowFixture {};

std::size_t elementsIn(QVGroup* group)
{
    // The group keeps what earlier rounds dropped, so callers compare a count from before the drop
    // with one from after it.
    std::size_t n = 0;
    for (QVSceneNode* node : group->descendantList())
        if (dynamic_cast<QVImageElement*>(node))
            ++n;
    return n;
}

TEST_F(DropMenuWindowTest, PickLayerShowsTheToolkitsListOverTheWindowAndDropsTheLayerChosen)
{
    settle();
    const KWURL url{KWString("drop-menu-window-layers")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(16, 16, 1);
    std::vector<FLLayerDescription> layers;
    // Names count up from the first entry, but the panel lists from the top layer down: below the
    // two fixed rows, row r holds layer 12 - r, so row 2 is Layer 10 and row 4 is Layer 8.
    for (int i = 1; i <= 10; ++i) {
        FLLayerDescription description;
        description.width = description.height = 16;
        description.name = "Layer " + std::to_string(i);
        layers.push_back(description);
    }
    clip->setLayers(layers);
    FLMediaManager::getInstance().registerClip(url, clip);
    // A destructor does the unregistering because a failing ASSERT returns from the test at once,
    // and the clip would otherwise stay in the shared media manager.
    struct Unregister {
        KWURL u;
        ~Unregister() { FLMediaManager::getInstance().unregisterClip(u); }
    } unregister{url};

    auto* group = dynamic_cast<QVGroup*>(app.createSceneNode(kDropMenuLayerClass, KWString("Drop Here"), 0));
    ASSERT_NE(group, nullptr);
    scene->addRootNode(group);
    auto* footage = dynamic_cast<QVFootage*>(app.createSceneNode(kDropMenuFootageClass, KWString("layers"), 0));
    ASSERT_NE(footage, nullptr);
    ASSERT_EQ(footage->openURL(url), 0);
    rt::Pasteboard board("drop-menu-window");
    {
        // The list ends with this block, before the board is used for a drop.
        QVPasteList list;
        QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        ASSERT_TRUE(list.writeToPasteboard(board));
    }

    QVDragManager& drag = QVDragManager::dragManager();
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.scene = scene;
    info.parent = group;
    info.dropLocation = 1;
    ASSERT_NE(drag.validateDrop(board, &info), 0u);
    ASSERT_EQ(drag.mainTexts().size(), 3u) << "merged, all layers, pick a layer";
    // The pending record, as the drop-menu window's showing leaves it.
    QVDragManager::DropMenuPresenter presenter;
    // The menu counts as due at the first draggingUpdated, and show opens nothing, so the item is
    // picked by calling chooseDropMenuItem directly.
    presenter.menuIsDue = [] { return true; };
    presenter.show = [](double, double, const std::any&, std::size_t) {};
    drag.setDropMenuPresenter(presenter);
    drag.draggingUpdated(board, &info, 200, 200, 1);

    ui::qt::QtInteraction dialogs;
    // The installed pointer is to a local object, so no ASSERT stands between here and
    // install(nullptr): an early return would leave it dangling.
    rt::Interaction::install(&dialogs);
    // Once the panel shows: its rows are read, a picture is kept, and from
    // the top layer, chosen at first, two Down keys then Return choose the
    // third layer from the top.
    QStringList rows;
    QString label;
    QImage picture;
    int firstRow = -1;
    QTimer poll;
    // A zero interval fires whenever the running event loop is idle, the dialog's modal loop
    // included; until the panel is visible the callback just returns and is called again.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        auto* list = dialog->findChild<QListView*>();
        if (!list)
            return;
        // Stopped before acting, so the keys go to the panel only once.
        poll.stop();
        label = dialog->labelText();
        for (int r = 0; r < list->model()->rowCount(); ++r)
            rows << list->model()->index(r, 0).data().toString();
        picture = dialog->grab().toImage();
        // Read before the keys are sent: from row 2, two Downs lead to row 4, which is Layer 8.
        firstRow = list->currentIndex().row();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        // Return may already have closed the dialog through the list; accept covers the case where
        // it has not, so the modal loop is sure to end.
        if (dialog->isVisible())
            dialog->accept();
    });
    poll.start();
    const std::size_t before = elementsIn(group);
    // Index 2 is the last of the three main texts. The call returns after the panel has closed, so
    // the values captured by the timer are ready below.
    drag.chooseDropMenuItem(2);
    poll.stop();
    rt::Interaction::install(nullptr);
    settle();
    if (const char* keep = std::getenv("PLEXA_KEEP_PICTURES"))
        picture.save(QString::fromStdString(std::string(keep) + "/pick-layer-panel.png"));
    drag.clearDropMenu();
    drag.setDropMenuPresenter({});

    EXPECT_EQ(label.toStdString(), "drop-menu-window-layers") << "the file's name";
    // An ASSERT, since the rows are indexed next; 2 fixed rows and 10 layers make 12.
    ASSERT_EQ(rows.size(), 12) << "merged, all layers, then the ten layers from the top";
    EXPECT_EQ(rows[0].toStdString(), "Merged Layers");
    EXPECT_EQ(rows[4].toStdString(), "Layer 8");
    EXPECT_EQ(firstRow, 2) << "the top layer (the footage's layer count) chosen at first";
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(drag.dropMenuDropInfo()->layerChoice, 8) << "the row chosen: Layer 8";
    EXPECT_EQ(elementsIn(group) - before, 1u) << "one layer imported";

    // Escape closes the panel without a choice: nothing is dropped.
    info.layerChoice = 5;
    // The preset choice of 5 differs from both the 8 picked before and the top layer's 10, so
    // finding it afterwards shows that cancelling wrote nothing.
    ASSERT_NE(drag.validateDrop(board, &info), 0u);
    drag.setDropMenuPresenter(presenter);
    drag.draggingUpdated(board, &info, 200, 200, 1);
    rt::Interaction::install(&dialogs);
    // Without this flag the round would also pass if the panel had never opened, as nothing would
    // have changed then either.
    bool shown = false;
    QTimer escape;
    escape.setInterval(0);
    QObject::connect(&escape, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        escape.stop();
        shown = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
        if (dialog->isVisible())
            dialog->reject();
    });
    escape.start();
    const std::size_t kept = elementsIn(group);
    drag.chooseDropMenuItem(2);
    escape.stop();
    rt::Interaction::install(nullptr);
    settle();
    drag.clearDropMenu();
    drag.setDropMenuPresenter({});
    EXPECT_TRUE(shown);
    EXPECT_EQ(drag.dropMenuDropInfo()->layerChoice, 5) << "cancelled";
    EXPECT_EQ(elementsIn(group), kept);

    // The drag manager's OK and Cancel end the panel while it shows: OK
    // takes the row chosen in it, Cancel nothing.
    struct ButtonCase {
        const char* name;
        bool ok;
        // The choice expected afterwards. No key moves the row here, so OK takes the top layer,
        // 10, although 5 was preset; Cancel leaves the 5.
        std::int32_t layerChoice;
        std::size_t added;
    };
    const ButtonCase buttons[] = {{"OK: the top layer", true, 10, 1}, {"Cancel: nothing", false, 5, 0}};
    for (const ButtonCase& c : buttons) {
        SCOPED_TRACE(c.name);
        info.layerChoice = 5;
        ASSERT_NE(drag.validateDrop(board, &info), 0u);
        drag.setDropMenuPresenter(presenter);
        drag.draggingUpdated(board, &info, 200, 200, 1);
        rt::Interaction::install(&dialogs);
        bool pressed = false;
        QTimer press;
        press.setInterval(0);
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            press.stop();
            pressed = true;
            // Called from within the panel's modal loop, while chooseDropMenuItem is still waiting
            // further up the stack.
            if (c.ok)
                drag.loadLayerDoOK(std::any());
            else
                drag.loadLayerDoCancel(std::any());
        });
        press.start();
        const std::size_t count = elementsIn(group);
        drag.chooseDropMenuItem(2);
        press.stop();
        rt::Interaction::install(nullptr);
        settle();
        drag.clearDropMenu();
        drag.setDropMenuPresenter({});
        EXPECT_TRUE(pressed);
        EXPECT_EQ(drag.dropMenuDropInfo()->layerChoice, c.layerChoice);
        EXPECT_EQ(elementsIn(group) - count, c.added);
    }
}

} // namespace
} // namespace dropmenuwindow_test
