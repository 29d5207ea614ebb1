// The toolbar's tools and the application menu's File and Help items in the
// real Qt window of samples/hello, under an X server of the test's own:
// every tool segment shows its picture and, with the pointer resting on it,
// its tip; a click on the rectangle's segment makes the rectangle tool
// current and a QTest drag on the canvas then draws a rectangle; the
// segment's menu zone pops its menu up, whose Circle item takes the segment
// over. The File menu begins (New) and opens (Open, Open Recent) projects
// in windows of their own and imports media; the Help menu tells what the
// program is and opens the manuals from the application's bundle.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <runtime/UndoManager.h>
#include <paramlink/QVFactories.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVApplicationCommands.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <paneline/QVUIComponents.h>

#include <runtime/Bundle.h>
#include <runtime/Interaction.h>
#include <runtime/Process.h>
#include <runtime/Workspace.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGSegmentedControl.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolTip>
#include <QtTest/QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace toolbartoolswindow_test {

std::vector<QVRotoshape*> shapesOf(QVScene* scene)
{
    std::vector<QVRotoshape*> out;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* s = dynamic_cast<QVRotoshape*>(static_cast<QVObjectManipulator*>(*it)))
            out.push_back(s);
    return out;
}

class ToolbarToolsWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The tools are made from the registry when the canvas builds its
        // tool controls.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // The text tools, as the application registers them.
        TXRegisterTextToolComponents();
    }
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        toolbar = controller->mainToolbarModule();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(toolbar, nullptr);
    }
    /// The tip the window shows with the pointer resting at `at` (window
    /// coordinates), as the toolkit asks for it.
    std::string tipAt(const QPoint& at)
    {
        QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        settle();
        QToolTip::hideText();
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i)
            QCoreApplication::processEvents();
        QWidget* under = widget->childAt(at);
        QWidget* receiver = under ? under : widget;
        const QPoint local = receiver->mapFrom(widget, at);
        QHelpEvent help(QEvent::ToolTip, local, receiver->mapToGlobal(local));
        QCoreApplication::sendEvent(receiver, &help);
        for (int i = 0; i < 200 && !QToolTip::isVisible(); ++i)
            QCoreApplication::processEvents();
        const std::string tip = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
        QToolTip::hideText();
        return tip;
    }
    /// The centre of a segment's picture (left of a menu zone), window
    /// coordinates.
    static QPoint segmentPoint(const WGSegmentedControl& control, int segment)
    {
        ui::Rect r = control.rectForSegment(segment);
        if (control.menuForSegment(segment))
            r = ui::Rect(r.minX(), r.minY(), r.width() - QVToolbarSegmentedControl::kMenuZoneWidth, r.height());
        return centreOf(control, r);
    }
    /// A point of the viewer (its points from the top left) in the window.
    QPoint viewerPoint(QVGLViewer& viewer, double x, double y) const
    {
        const ui::Rect r = viewer.convertRectToWindow(viewer.bounds());
        return QPoint(static_cast<int>(std::lround(r.minX() + x)), static_cast<int>(std::lround(r.minY() + y)));
    }

    QVCanvasModule* canvas = nullptr;
    QVToolbarModule* toolbar = nullptr;
};

TEST_F(ToolbarToolsWindowTest, TheToolbarShowsEveryToolWithItsPictureAndTip)
{
    QVToolbarSegmentedControl* left = canvas->viewToolControl();
    QVToolbarSegmentedControl* right = canvas->shapeToolControl();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(left->segmentCount(), 3);
    ASSERT_EQ(right->segmentCount(), 5);
    ui::View* strip = toolbar->view().get();
    ASSERT_NE(strip, nullptr);
    // Both controls sit in the toolbar, left of the transport, inside it.
    for (QVToolbarSegmentedControl* c : {left, right}) {
        EXPECT_EQ(c->superview(), strip);
        EXPECT_FALSE(c->isHidden());
        EXPECT_LT(c->frame().maxX(), toolbar->transportControls()->frame().minX());
        EXPECT_LE(c->frame().maxY(), strip->bounds().maxY());
    }
    EXPECT_LT(left->frame().maxX(), right->frame().minX());

    struct Segment {
        QVToolbarSegmentedControl* control;
        int index;
        const char* image;
    };
    const Segment segments[] = {
        {left, 0, "M_Toolbar_Select"},         {left, 1, "M_Toolbar_3DTransform"}, {left, 2, "M_Toolbar_Hand"},
        {right, 0, "M_Toolbar_RectangleShape"}, {right, 1, "M_Toolbar_BezierShape"}, {right, 2, "M_Toolbar_Paintbrush"},
        {right, 3, "M_Toolbar_Text"},          {right, 4, "M_Toolbar_RectangleMask"},
    };
    for (const Segment& s : segments) {
        SCOPED_TRACE(s.image);
        const WGSegmentedControl::Segment& shown = s.control->segment(s.index);
        EXPECT_EQ(shown.imageName, s.image);
        ASSERT_FALSE(shown.image.isNull()) << "the segment draws its picture";
        EXPECT_FALSE(KWImageIsPlaceholder(shown.image)) << "the picture is shipped";
        EXPECT_FALSE(shown.toolTip.empty());
        EXPECT_EQ(tipAt(segmentPoint(*s.control, s.index)), shown.toolTip) << "the resting pointer shows the tip";
    }
    EXPECT_EQ(left->segment(0).toolTip, QVLocalizedUTF8("Toolbar Edit Transform Tooltip"));
    // Every entry of every segment's menu is a tool with its picture.
    for (QVToolbarSegmentedControl* c : {left, right})
        for (int i = 0; i < c->segmentCount(); ++i)
            if (ui::Menu* menu = c->menuForSegment(i)) {
                EXPECT_TRUE(c->segment(i).showsMenuIndicator);
                for (const auto& item : menu->items()) {
                    SCOPED_TRACE(item->title());
                    EXPECT_FALSE(item->title().empty());
                    EXPECT_FALSE(KWImageIsPlaceholder(KWImageForResource(item->imageName())));
                }
            }
    // The transport buttons and the timeline buttons have tips as well.
    for (WGSegmentedControl* button : {toolbar->startControl(), toolbar->playControl(), toolbar->loopControl(),
                                       toolbar->muteControl(), toolbar->recordControl()}) {
        EXPECT_FALSE(button->segment(0).toolTip.empty());
        EXPECT_EQ(tipAt(centreOf(*button, button->bounds())), button->segment(0).toolTip);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tipAt(segmentPoint(*toolbar->timelineControls(), i)), toolbar->timelineControls()->segment(i).toolTip);

    // The strip as the screen shows it, beside the test's output for a look.
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shown = ui::qt::grabWindow(*window);
    const ui::Rect bar = strip->convertRectToWindow(strip->bounds());
    ui::Image picture(static_cast<int>(bar.width()), static_cast<int>(bar.height()));
    for (int y = 0; y < picture.pixelHeight(); ++y)
        std::memcpy(picture.row(y), shown.row(y + static_cast<int>(bar.minY())) + 4 * static_cast<int>(bar.minX()),
                    static_cast<std::size_t>(picture.pixelWidth()) * 4);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "plexa-toolbar-tools.png";
    EXPECT_TRUE(ui::offscreen::writePNG(picture, out.string()));
    // The tools' pictures are drawn: the select segment is not the plain
    // ground of the strip.
    const QPoint select = segmentPoint(*left, 0);
    bool drawn = false;
    for (int dy = -6; dy <= 6 && !drawn; ++dy)
        for (int dx = -6; dx <= 6 && !drawn; ++dx) {
            const std::uint8_t* p = shown.row(select.y() + dy) + 4 * (select.x() + dx);
            drawn = p[0] > 150 && p[1] > 150 && p[2] > 150;
        }
    EXPECT_TRUE(drawn) << "the select tool's arrow is on the screen";
}

TEST_F(ToolbarToolsWindowTest, TheRectangleToolChosenInTheToolbarDrawsARectangleOnTheCanvas)
{
    QVToolbarSegmentedControl* right = canvas->shapeToolControl();
    ASSERT_NE(right, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    settle();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, segmentPoint(*right, 0));
    settle();
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVRectTool"));
    EXPECT_EQ(right->selectedSegment(), 0);
    EXPECT_EQ(canvas->viewToolControl()->selectedSegment(), -1) << "the other control lets go";

    const std::size_t before = shapesOf(scene).size();
    const ui::Rect area = viewer->bounds();
    const QPoint from = viewerPoint(*viewer, area.width() * 0.35, area.height() * 0.35);
    const QPoint to = viewerPoint(*viewer, area.width() * 0.55, area.height() * 0.55);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    ASSERT_EQ(shapesOf(scene).size(), before + 1) << "the drag drew a shape";
    auto* rect = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(rect, nullptr);
    double w = 0, h = 0;
    rect->getShape().getEllipseRadiusChannel()->getValue(kCMTimeZero, w, h);
    EXPECT_GT(w, 20);
    EXPECT_GT(h, 20);

    // The menu zone pops the segment's menu up; its Circle item chooses the
    // circle tool, which the segment then shows.
    const ui::Rect segment = right->convertRectToWindow(right->rectForSegment(0));
    const QPoint zone(static_cast<int>(segment.maxX() - QVToolbarSegmentedControl::kMenuZoneWidth / 2),
                      static_cast<int>(segment.minY() + segment.height() / 2));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, zone);
    QMenu* popup = nullptr;
    for (int i = 0; i < 200 && !popup; ++i) {
        QCoreApplication::processEvents();
        popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    ASSERT_NE(popup, nullptr) << "the segment's menu is up";
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVRectTool")) << "opening it chose nothing";
    QAction* circle = nullptr;
    for (QAction* a : popup->actions())
        if (a->text() == QString::fromStdString(right->menuForSegment(0)->items()[1]->title()))
            circle = a;
    ASSERT_NE(circle, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(circle).center());
    settle();
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVCircleTool"));
    EXPECT_EQ(right->segment(0).imageName, "M_Toolbar_CircleShape");
    EXPECT_EQ(right->selectedSegment(), 0);
}

// The tool bar's segments are wider than their own widths by the room the
// controls' rounded ends take (4 for the first, 1 for a middle one, 3 for
// the last): the controls are as wide as their widened segments, and a
// click just right of where the 3D transform's segment would end at its own
// width still lands on it. The time display's menu button keeps its own
// width, and a press anywhere on it opens its menu.
TEST_F(ToolbarToolsWindowTest, TheToolSegmentsTakeTheRoomOfTheControlsEnds)
{
    QVToolbarSegmentedControl* left = canvas->viewToolControl();
    QVToolbarSegmentedControl* right = canvas->shapeToolControl();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    settle();
    for (QVToolbarSegmentedControl* c : {left, right}) {
        const int n = c->segmentCount();
        ASSERT_GE(n, 3);
        double own = 0;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const double extra = i == 0 ? 4 : i == n - 1 ? 3 : 1;
            EXPECT_EQ(c->rectForSegment(i).width(), c->segment(i).width + extra);
            own += c->segment(i).width;
        }
        EXPECT_EQ(c->frame().width(), own + 4 + (n - 2) + 3) << "the control holds its widened segments";
    }
    EXPECT_LT(left->frame().maxX(), right->frame().minX()) << "the controls do not overlap";

    // Past the 3D transform's own width, inside its widened one.
    ASSERT_EQ(left->menuForSegment(1), nullptr) << "the 3D transform's segment has no menu";
    const double x = left->segment(0).width + left->segment(1).width + 2;
    const ui::Rect row = left->convertRectToWindow(left->bounds());
    const QPoint at(static_cast<int>(row.minX() + x), static_cast<int>(row.minY() + row.height() / 2));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(left->selectedSegment(), 1);
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVEditTool"));
    EXPECT_EQ(canvas->getCurrentOSCClass(), QVOSCComponentClassID("QVTransform3DOSC_UIComponent"))
        << "the 3D transform, not the navigation segment beside it";

    // The strip as the screen shows it, beside the test's output for a look.
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    {
        const ui::Image shown = ui::qt::grabWindow(*window);
        ui::View* strip = toolbar->view().get();
        const ui::Rect bar = strip->convertRectToWindow(strip->bounds());
        ui::Image picture(static_cast<int>(bar.width()), static_cast<int>(bar.height()));
        for (int y = 0; y < picture.pixelHeight(); ++y)
            std::memcpy(picture.row(y),
                        shown.row(y + static_cast<int>(bar.minY())) + 4 * static_cast<int>(bar.minX()),
                        static_cast<std::size_t>(picture.pixelWidth()) * 4);
        const std::filesystem::path out = std::filesystem::temp_directory_path() / "plexa-toolbar-widened.png";
        EXPECT_TRUE(ui::offscreen::writePNG(picture, out.string()));
    }

    // The time display's menu button: its own width, its menu from its left end.
    WGSegmentedControl* display = toolbar->timeDisplaySwitch();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->menuForSegment(0), nullptr);
    EXPECT_EQ(display->rectForSegment(0).width(), display->segment(0).width);
    EXPECT_EQ(display->frame().width(), display->segment(0).width);
    const ui::Rect button = display->convertRectToWindow(display->bounds());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(button.minX() + 3), static_cast<int>(button.minY() + button.height() / 2)));
    QMenu* popup = nullptr;
    for (int i = 0; i < 200 && !popup; ++i) {
        QCoreApplication::processEvents();
        popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    ASSERT_NE(popup, nullptr) << "the time display's menu is up";
    popup->hide();
    settle();
}

// A double click on a tool's segment goes to the tool instead of choosing
// it again: the pan tool's centres the frame in the view.
TEST_F(ToolbarToolsWindowTest, ADoubleClickOnAToolsSegmentGoesToTheTool)
{
    QVToolbarSegmentedControl* left = canvas->viewToolControl();
    ASSERT_NE(left, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    settle();
    ASSERT_NE(left->menuForSegment(2), nullptr) << "the navigation tools' menu";
    ASSERT_EQ(left->segment(2).tag, 0) << "showing the pan tool";

    // Where the pan tool's double click puts the frame: the view's centre.
    viewer->panToCenter();
    const double centreX = viewer->getPanX(), centreY = viewer->getPanY();
    viewer->setPan(centreX + 120, centreY - 80);
    settle();
    const QPoint at = segmentPoint(*left, 2);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVPanTool"));
    EXPECT_DOUBLE_EQ(viewer->getPanX(), centreX + 120) << "a single click only chooses the tool";
    EXPECT_DOUBLE_EQ(viewer->getPanY(), centreY - 80);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVPanTool"));
    EXPECT_DOUBLE_EQ(viewer->getPanX(), centreX) << "the pan tool's double click centres the frame";
    EXPECT_DOUBLE_EQ(viewer->getPanY(), centreY);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/toolbar-double-click.png");
}

// The toolbar's mute button in the window: a click mutes the master track's
// sound (its mute channel; the track stays enabled) and the button shows
// the muted picture; Ctrl+Z gives the sound back and the button follows.
TEST_F(ToolbarToolsWindowTest, TheMuteButtonMutesTheMasterTrackAndCtrlZGivesTheSoundBack)
{
    QVAudioMasterTrack* master = canvas->masterAudioTrack();
    if (!master) {
        master = new QVAudioMasterTrack(QVFactories::getInstance().findFactory(qvChanRefClassID::kMasterAudioTrack),
                                        KWString("Master"), 0);
        scene->addRootNode(master);
        toolbar->updateMuteButton();
    }
    WGSegmentedControl* mute = toolbar->muteControl();
    ASSERT_NE(mute, nullptr);
    settle();
    ASSERT_FALSE(master->getMute());
    ASSERT_TRUE(mute->isSelectedForSegment(0)) << "selected while the sound is on";
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    undo.removeAllActions();

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*mute, mute->bounds()));
    settle();
    EXPECT_TRUE(master->getMute());
    EXPECT_TRUE(master->isEnabled());
    EXPECT_FALSE(mute->isSelectedForSegment(0));
    EXPECT_EQ(mute->segment(0).imageName, "M_TransportControls_AudioMuted");
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/toolbar-muted.png");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "one step";

    // The application's menus, as the program shows them: Ctrl+Z is the key
    // of Edit ▸ Undo, which names the step.
    application->setMainMenu(QVMakeMainMenu());
    settle();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QAction* undoItem = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Edit" && a->menu()) {
            emit a->menu()->aboutToShow();
            for (QAction* item : a->menu()->actions())
                if (item->text().startsWith("Undo"))
                    undoItem = item;
            emit a->menu()->aboutToHide();
        }
    ASSERT_NE(undoItem, nullptr);
    EXPECT_TRUE(undoItem->isEnabled());
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(master->getMute()) << "Ctrl+Z gives the sound back";
    EXPECT_TRUE(mute->isSelectedForSegment(0));
    EXPECT_EQ(mute->segment(0).imageName, "M_TransportControls_AudioActive");
}

/// Answers the open panel with a path, and counts the alerts.
class AnsweringInteraction : public rt::Interaction {
public:
    int runAlert(const rt::Alert& alert) override
    {
        alerts.push_back(alert);
        return 0;
    }
    rt::OpenPanelResult runOpenPanel(const rt::OpenPanel& panel) override
    {
        panels.push_back(panel);
        if (answer.empty())
            return rt::OpenPanelResult::cancelled();
        return {true, {answer}};
    }
    std::string answer;
    std::vector<rt::Alert> alerts;
    std::vector<rt::OpenPanel> panels;
};

class FileHelpMenusWindowTest : public ToolbarToolsWindowTest {
protected:
    void afterShown() override
    {
        ToolbarToolsWindowTest::afterShown();
        rt::Interaction::install(&interaction);
        rt::Process::setLauncher([this](const std::string& program, const std::vector<std::string>& arguments) {
            launched.push_back({program, arguments});
            return true;
        });
        mainBundle = rt::Bundle::mainBundle();
        rt::Bundle::setMainBundle(rt::Bundle::open(PLEXA_APP_BUNDLE_DIR));
        application->setMainMenu(QVMakeMainMenu());
        QVApplicationCommands::install(*application);
    }
    void beforeClosing() override
    {
        rt::Process::setLauncher({});
        rt::Interaction::install(nullptr);
        rt::Bundle::setMainBundle(mainBundle);
    }
    QMenu* openMenu(const QString& title)
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        if (!bar)
            return nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == title && a->menu()) {
                emit a->menu()->aboutToShow();
                return a->menu();
            }
        return nullptr;
    }
    static QAction* actionTitled(QMenu& menu, const std::string& key)
    {
        const QString title = QString::fromStdString(QVLocalizedUTF8(key.c_str()));
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }

    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
    };
    AnsweringInteraction interaction;
    std::vector<Launch> launched;
    std::shared_ptr<rt::Bundle> mainBundle;
};

TEST_F(FileHelpMenusWindowTest, TheFileMenuBeginsOpensAndImportsAndHelpOpensTheManuals)
{
    QMenu* file = openMenu("File");
    ASSERT_NE(file, nullptr);
    struct Item {
        const char* key;
        const char* shortcut;
    };
    // In this order, with their keys by their whole names.
    const Item items[] = {{"Main Menu New", "Ctrl+N"}, {"Main Menu Open", "Ctrl+O"}, {"Main Menu Open Recent", ""},
                          {"Main Menu Save", "Ctrl+S"}, {"Main Menu Import", "Ctrl+I"}, {"Main Menu Close", "Ctrl+W"},
                          {"Main Menu Quit", "Ctrl+Q"}};
    int last = -1;
    for (const Item& item : items) {
        SCOPED_TRACE(item.key);
        QAction* action = actionTitled(*file, item.key);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().section('\t', 1).toStdString(), item.shortcut);
        const int at = static_cast<int>(file->actions().indexOf(action));
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_NE(actionTitled(*file, "Main Menu Open Recent")->menu(), nullptr) << "Open Recent is a submenu";
    for (const char* key : {"Main Menu New", "Main Menu Open", "Main Menu Open Recent", "Main Menu Import"})
        EXPECT_TRUE(actionTitled(*file, key)->isEnabled()) << key;

    // New: the template browser, in a program of its own.
    actionTitled(*file, "Main Menu New")->trigger();
    settle();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].program, rt::Process::executablePath());
    EXPECT_EQ(launched[0].arguments, QVApplicationCommands::newProjectArguments());

    // Open: the open panel for projects; cancelled, nothing starts.
    actionTitled(*openMenu("File"), "Main Menu Open")->trigger();
    settle();
    ASSERT_EQ(interaction.panels.size(), 1u);
    EXPECT_EQ(interaction.panels[0].allowedFileTypes, std::vector<std::string>{"plxn"});
    EXPECT_EQ(launched.size(), 1u);
    // A chosen project opens in its own window and becomes the most recent.
    const std::string project = std::filesystem::absolute(PLEXA_UI_TEST_DATA_DIR "/../../../samples/text/hello.plxn")
                                    .lexically_normal()
                                    .string();
    interaction.answer = project;
    actionTitled(*openMenu("File"), "Main Menu Open")->trigger();
    settle();
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1].arguments, std::vector<std::string>{project});
    ASSERT_FALSE(QVDocumentController::recentDocumentURLs().empty());
    EXPECT_EQ(QVDocumentController::pathFromURLString(QVDocumentController::recentDocumentURLs().front()), project);

    // Open Recent lists it by its name and opens it again.
    QMenu* recent = actionTitled(*openMenu("File"), "Main Menu Open Recent")->menu();
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_EQ(recent->actions().front()->text().toStdString(), "hello.plxn");
    recent->actions().front()->trigger();
    settle();
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[2].arguments, std::vector<std::string>{project});
    // A recent project whose file is gone is taken off the list, with a word.
    const std::string gone =
        (std::filesystem::temp_directory_path() / ("plexa-gone-" + std::to_string(::getpid()) + ".plxn")).string();
    std::ofstream(gone) << "x";
    QVDocumentController::noteNewRecentDocumentURL(gone);
    std::filesystem::remove(gone);
    QVApplicationCommands::refreshRecentDocumentsMenu();
    recent = actionTitled(*openMenu("File"), "Main Menu Open Recent")->menu();
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().front()->text().toStdString(), std::filesystem::path(gone).filename().string());
    recent->actions().front()->trigger();
    settle();
    EXPECT_EQ(launched.size(), 3u);
    EXPECT_EQ(interaction.alerts.size(), 1u);
    EXPECT_EQ(QVDocumentController::pathFromURLString(QVDocumentController::recentDocumentURLs().front()), project);
    // Clear Menu empties it.
    recent = actionTitled(*openMenu("File"), "Main Menu Open Recent")->menu();
    emit recent->aboutToShow();
    QAction* clear = actionTitled(*recent, "Main Menu Clear Recent");
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    settle();
    EXPECT_TRUE(QVDocumentController::recentDocumentURLs().empty());

    // Import: the project's import panel.
    static std::vector<std::string> importTitles;
    importTitles.clear();
    QVDocumentImportHooks hooks = QVDocument::getImportHooks();
    const QVDocumentImportHooks kept = hooks;
    hooks.runOpenPanel = [](const QVImportOpenPanel& panel) {
        importTitles.push_back(panel.title);
        return QVImportOpenPanelResult{};
    };
    QVDocument::setImportHooks(hooks);
    actionTitled(*openMenu("File"), "Main Menu Import")->trigger();
    settle();
    QVDocument::setImportHooks(kept);
    EXPECT_EQ(importTitles, std::vector<std::string>{QVLocalizedUTF8("Import Files Window Title")});

    // Help: About tells the version; the manuals open from the bundle.
    QMenu* help = openMenu("Help");
    ASSERT_NE(help, nullptr);
    const std::size_t alerts = interaction.alerts.size();
    actionTitled(*help, "Main Menu About")->trigger();
    settle();
    ASSERT_EQ(interaction.alerts.size(), alerts + 1);
    EXPECT_NE(interaction.alerts.back().message.find(rt::Bundle::mainBundle()->shortVersion()), std::string::npos);
    rt::RecordingWorkspace workspace;
    rt::WorkspaceScope scope(workspace);
    QAction* manual = actionTitled(*openMenu("Help"), "Main Menu Help Manual");
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->text().section('\t', 1).toStdString(), "F1");
    EXPECT_TRUE(manual->isEnabled());
    manual->trigger();
    QAction* reference = actionTitled(*openMenu("Help"), "Main Menu Help Command Line");
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->isEnabled());
    reference->trigger();
    settle();
    ASSERT_EQ(workspace.calls.size(), 2u);
    for (const auto& call : workspace.calls) {
        EXPECT_EQ(call.kind, rt::RecordingWorkspace::Call::Kind::open);
        ASSERT_EQ(call.paths.size(), 1u);
        EXPECT_TRUE(std::filesystem::is_regular_file(call.paths[0])) << call.paths[0];
        EXPECT_EQ(call.paths[0].rfind(rt::Bundle::mainBundle()->path(), 0), 0u) << "read from the bundle";
    }
    EXPECT_EQ(std::filesystem::path(workspace.calls[0].paths[0]).filename(), "README.md");
    EXPECT_EQ(std::filesystem::path(workspace.calls[1].paths[0]).filename(), "cli.md");
}

} // namespace toolbartoolswindow_test

namespace toolbartoolswindow_test {

// The menus show every key by its whole name, the keys without a printable
// character too.
TEST_F(FileHelpMenusWindowTest, TheMenusShowTheirKeysByTheirWholeNames)
{
    struct Item {
        const char* menu;
        const char* key;
        const char* shortcut;
    };
    const Item items[] = {
        {"Mark", "Main Menu Play", "Space"},
        {"Mark", "Main Menu Play Backward", "Shift+Space"},
        {"Mark", "Main Menu Play from Start", "Alt+Space"},
        {"Mark", "Main Menu Go to Start", "Home"},
        {"Mark", "Main Menu Go to End", "End"},
        {"Mark", "Main Menu Next Frame", "Right"},
        {"Mark", "Main Menu Back 10 Frames", "Shift+Left"},
        {"Mark", "Main Menu Clear In", "Ctrl+Alt+I"},
        {"Edit", "Main Menu Delete", "Del"},
        {"View", "Main Menu Expose All Layers", "F9"},
        {"View", "Main Menu Expose Objects", "Shift+F10"},
        {"Window", "Main Menu Previous HUD", "Alt+Shift+F7"},
        {"Help", "Main Menu Help Manual", "F1"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.key);
        QMenu* menu = openMenu(item.menu);
        ASSERT_NE(menu, nullptr);
        QAction* action = actionTitled(*menu, item.key);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().section('\t', 1).toStdString(), item.shortcut);
    }
}

} // namespace toolbartoolswindow_test
