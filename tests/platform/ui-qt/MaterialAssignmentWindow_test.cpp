// The material assignment of a text layer's style in a real window under
// the suite's X server: the mode pop-up, clicked, offers its modes as a Qt
// menu; choosing multiple materials shows the five facet tabs, and a click
// on the side tab selects it (drawn in the selected colour) and shows the
// side's material editor.

#include "support/GoldenImage.h"
#include "support/QtWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVFactories.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

namespace {

// Also the key by which SetUp finds the window's QWidget, and the right limit within which the
// add-layer button must lie. The two column widths given to the folder, 110 and 310, add up to it.
constexpr double kWindowWidth = 420;

// Builds a document with one text layer, makes the material assignment folder for the layer's
// first style and shows it in a real window. The tests then send Qt events to widget and read the
// results from the controllers, the style and grabbed pictures.
class MaterialAssignmentWindowTest : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        // Installed before the toolkit and the document, and taken away as the last step of
        // TearDown, so whatever asks for the main loop in between gets this hand-driven one.
        rt::MainLoop::install(&loop);
        // A fatal assertion leaves only the function it stands in; the wrapper makes a failure
        // inside startToolkit end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        TXRegisterTextFramework(*app.factories);
        TXRegisterTextInspectorComponents();
        // theApp is global: the old value is kept so that TearDown can put it back and no pointer
        // to this fixture's app stays behind.
        previousApp = theApp;
        theApp = &app;
        document = std::make_unique<QVObjCDocument>();
        app.setCurrentDoc(document->getDocument());
        scene = document->getDocument()->getScene();
        layer = TXTextInput::create(KWString("extruded"), 0);
        // The text needs two characters: the renaming test splits the style runs at the second one
        // and expects two styles.
        layer->setText(kCMTimeZero, KWString("Ag"));
        scene->addRootNode(layer);
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        delegate = std::make_unique<QVYtViewCtlrDelegate>(scene);
        // The context gets a bare pointer, as the folder does further down, so the delegate has to
        // outlive the controller. TearDown resets folderCtrl first for that reason.
        context.setDelegate(delegate.get());
        QVChannelBase* channel = layer->getStyleList().front()->getExtrusionProperties().getChildWithID(
            QV3DExtrusionProperties::kAssignmentFolderID);
        ASSERT_NE(channel, nullptr);
        folderCtrl = QVControllerClasses::create("TXMaterialAssignmentFolderController", channel, &context);
        // The same object as folderCtrl, seen through its own type. folderCtrl owns it, so folder
        // must not be used once that is reset.
        folder = dynamic_cast<TXMaterialAssignmentFolderController*>(folderCtrl.get());
        ASSERT_NE(folder, nullptr);
        folder->setDelegate(delegate.get());
        folder->resizeColumnsLabelWidth(110, kWindowWidth - 110);
        folder->update();
        window = std::make_unique<ui::Window>(*application, ui::Rect(40, 40, kWindowWidth, 520));
        window->setContentView(folder->sharedView());
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        // The widget is picked by its looks: among the visible top-level widgets, the last one 420
        // wide wins. The wait above has to come first, since a window not yet shown would be
        // skipped and widget would stay null.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->width() == static_cast<int>(kWindowWidth))
                widget = w;
        ASSERT_NE(widget, nullptr);
    }
    void TearDown() override
    {
        // Pending work runs while everything still exists. After that each thing goes before what
        // it leans on: the window before the controller whose view it shows, the controller before
        // its delegate, the app's current document before the document itself, and the application
        // before the backend it refers to.
        settle();
        window.reset();
        folderCtrl.reset();
        delegate.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        application.reset();
        backend.reset();
        // Work queued by the steps above still finds theApp and the installed loop, which go only
        // afterwards.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    void settle() { settleToolkit(loop); }
    static QPoint centreOf(const ui::View& view)
    {
        // Window coordinates serve unchanged as positions in the widget. The casts drop fractions:
        // a view 25 wide starting at x 100 has its middle at 112.5 and is clicked at 112.
        const ui::Rect w = view.convertRectToWindow(view.bounds());
        return QPoint(static_cast<int>(w.minX() + w.width() / 2), static_cast<int>(w.minY() + w.height() / 2));
    }
    QMenu* waitForMenu()
    {
        // Each round handles waiting Qt events for about 10 ms at most and comes back at once when
        // there are none. The 200 rounds are thus a cap of roughly two seconds, often much less,
        // and a menu that never shows gives null instead of a hang.
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                if (m->isVisible())
                    return m;
        }
        return nullptr;
    }
    ui::Image grab(const char* name)
    {
        // The first settle finishes changes under way; the second draws the content view, which
        // has been marked for redrawing in between. Without the second, the picture could show an
        // earlier state.
        settle();
        window->contentView()->setNeedsDisplay();
        settle();
        ui::Image image = ui::qt::grabWindow(*window);
        // The name matters only when this variable gives a directory; otherwise the image is just
        // returned.
        if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(image, std::string(shot) + "/" + name);
        return image;
    }
    /// The colour at a point of a view (its bounds coordinates) in a grab.
    static ui::Color colourAt(const ui::Image& image, const ui::View& view, ui::Point p)
    {
        // Goes from the view's bounds to window points and then, by the image's scale, to pixels:
        // at scale 2 the window point (10.5, 20) is pixel (21, 40). The point has to lie inside
        // the image.
        const ui::Point w = view.convertToWindow(p);
        const double s = image.scale();
        const int x = static_cast<int>(w.x * s), y = static_cast<int>(w.y * s);
        // Counts on rows without padding and four bytes a pixel: pixel (21, 40) of an image 840
        // wide starts at (40 * 840 + 21) * 4 = 134484.
        const unsigned char* px = image.data() + (static_cast<std::size_t>(y) * image.pixelWidth() + x) * 4;
        return ui::Color::bytes(px[0], px[1], px[2], px[3]);
    }
    static bool near(const ui::Color& a, const ui::Color& b)
    {
        // Allows for rounding in drawing: channels 2/255 apart still match, 4/255 apart do not.
        // Alpha is not compared.
        return std::fabs(a.red - b.red) < 3.0 / 255 && std::fabs(a.green - b.green) < 3.0 / 255 &&
               std::fabs(a.blue - b.blue) < 3.0 / 255;
    }

    // Declared first and so destroyed last, because application holds on to it by reference.
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    // scene and layer are borrowed: the fixture never deletes them, and they are not to be used
    // after document is reset.
    QVScene* scene = nullptr;
    TXTextInput* layer = nullptr;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    std::unique_ptr<QVViewController> folderCtrl;
    TXMaterialAssignmentFolderController* folder = nullptr;
    std::unique_ptr<ui::Window> window;
    QWidget* widget = nullptr;
};

TEST_F(MaterialAssignmentWindowTest, MultipleMaterialsShowFiveFacetTabsAndTheSideTabSelectsTheSide)
{
    TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    WGPopUpButton* popUp = folder->materialAssignmentLabelCtrl()->materialModePopUp();
    ASSERT_NE(popUp, nullptr);
    grab("material-assignment-one.png");
    EXPECT_TRUE(summary->materialViewForFacet(kTXFacetSide)->isHidden()) << "one material: the front tab alone";

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*popUp));
    QMenu* menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the mode pop-up's menu";
    QAction* multiple = nullptr;
    // The action is found by the title of the pop-up's item 1, so the test depends neither on the
    // language of the text nor on the action's place in the Qt menu.
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == popUp->itemAtIndex(1)->title())
            multiple = a;
    ASSERT_NE(multiple, nullptr);
    // actionGeometry is in the menu's own coordinates, so the click goes to the menu and not to
    // widget.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(multiple).center());
    settle();
    const TXTextStyle& style = *layer->getStyleList().front();
    ASSERT_EQ(style.getNumberOfMaterials(), 5u) << "one material per facet";
    // Marks the materials as out of date and updates at once, so the tabs checked next show the
    // five materials whenever a refresh would have come by itself.
    summary->setNeedsMaterialUpdate(true);
    summary->update();
    for (std::uint32_t facet : TXMaterialAssignmentController::kFacets)
        EXPECT_FALSE(summary->materialViewForFacet(facet)->isHidden()) << facet;

    TXMaterialAssignmentMaterialView* side = summary->materialViewForFacet(kTXFacetSide);
    // The tab's lower edge, below the link button: nothing else covers it.
    const ui::Point inside{4, side->bounds().height() - 3};
    // The same point is read back as a colour below, so it has to fall on the plain surface of the
    // tab.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(side->convertToWindow(inside).x),
                             static_cast<int>(side->convertToWindow(inside).y)));
    settle();
    EXPECT_EQ(summary->facetSelection(), kTXFacetSide);
    TXMaterialController* sideEditor = folder->materialControllerForFacet(kTXFacetSide);
    ASSERT_NE(sideEditor, nullptr);
    EXPECT_FALSE(sideEditor->view()->isHidden());
    EXPECT_TRUE(folder->materialControllerForFacet(kTXFacetFront)->view()->isHidden());

    const ui::Image shot = grab("material-assignment-side-selected.png");
    EXPECT_TRUE(near(colourAt(shot, *side, inside), TXMaterialAssignmentMaterialView::selectedColor()))
        << "the side tab is drawn selected";
    TXMaterialAssignmentMaterialView* front = summary->materialViewForFacet(kTXFacetFront);
    // The point was worked out from the side tab's height, so reading it here relies on the front
    // tab being about as tall.
    EXPECT_TRUE(near(colourAt(shot, *front, inside), TXMaterialAssignmentMaterialView::defaultColor()))
        << "the front tab is not";

    // The golden: the folder with the mode pop-up, the five facets (their
    // swatches rendered on llvmpipe) and the side's editor. Written with
    // PLEXA_UPDATE_GOLDEN=1 and looked at; the colour checks above are its
    // independent check.
    auto bitmap = std::make_shared<KWBitmap>(shot.pixelWidth(), shot.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied row by row, because image and bitmap may space their rows differently in memory.
    for (int y = 0; y < shot.pixelHeight(); ++y)
        std::copy_n(shot.row(y), 4 * shot.pixelWidth(), bitmap->getRowAddress(y));
    const std::string golden = PLEXA_UI_TEST_DATA_DIR "/material-assignment-window.png";
    // In this mode the picture is written and nothing is compared; the checks above have already
    // run.
    if (plexa::test::updatingGoldenImages()) {
        ui::offscreen::writePNG(shot, golden);
        return;
    }
    plexa::test::expectGoldenImage(bitmap, golden, "the material assignment with the side selected");
}

// The options heading's Add Layer pull-down, clicked: its menu lists the
// add-layer items below the button without the face and with nothing
// checked; the emissive item adds an emissive layer at the top of the
// material.
TEST_F(MaterialAssignmentWindowTest, TheAddLayerPullDownListsItsItemsAndAddsTheChosenLayerAtTheTop)
{
    TXMaterialController* editor = folder->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    WGPopUpButton* add = editor->addLayerButton();
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->pullsDown());
    ASSERT_NE(add->window(), nullptr);
    ASSERT_FALSE(add->isHiddenOrHasHiddenAncestor());
    const ui::Rect inWindow = add->convertRectToWindow(add->bounds());
    ASSERT_LE(inWindow.maxX(), kWindowWidth) << "the button is in view";
    auto* material = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_NE(material, nullptr);
    // Only the count is kept. After the choice the material is fetched again from the style, so
    // the check holds even if adding a layer puts a new material object in place.
    const std::size_t layers = material->getNumberOfLayers();

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*add));
    QMenu* menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the pull-down's menu";
    std::vector<std::string> titles;
    QAction* last = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        titles.push_back(a->text().toStdString());
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
        // Ends up as the last action that is not a separator, which the test takes for the
        // emissive item; the type of layer 0 confirms it at the end.
        last = a;
    }
    // A freshly made menu has the items but not the button's face, so equal titles also prove that
    // the face was left out.
    const std::shared_ptr<ui::Menu> plain = MakeAddLayerMenu(nullptr);
    std::vector<std::string> expected;
    for (const auto& item : plain->items())
        expected.push_back(item->title());
    EXPECT_EQ(titles, expected) << "the add-layer items, the face not among them";
    // The one pixel of slack covers rounding: a button ending at 57.6 is cut to 57, and a menu top
    // from 56 on passes.
    EXPECT_GE(menu->geometry().top(), widget->mapToGlobal(QPoint(0, static_cast<int>(inWindow.maxY()))).y() - 1)
        << "pulled down below the button";
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->menu(), nullptr) << "the emissive item is a command";
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(last).center());
    settle();
    auto* now = dynamic_cast<QVLayeredMaterial*>(layer->getStyleList().front()->getMaterials().front());
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->getNumberOfLayers(), layers + 1);
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(now->getLayer(0)), nullptr) << "at the top";
    EXPECT_EQ(add->cell().shownTitle(),
              QVLocalizedString(KWString("Material Inspector Controller Add Layer")).toUTF8())
        << "the face stays";
}

// A double click on the front material's name in the summary makes it
// editable; the name typed and Return rename the material in both styles of
// the text in one undo step, and undo gives both their old names back.
TEST_F(MaterialAssignmentWindowTest, ANameTypedInTheSummaryRenamesTheMaterialInEveryStyle)
{
    // Location 1, length 1: "Ag" becomes a run for "A" and a run for "g", each with its own style.
    layer->splitStyleRunsInRange(KWRange{1, 1});
    ASSERT_EQ(layer->getStyleList().size(), 2u);
    // Shared pointers keep both styles alive through the rename and the undo, whatever happens to
    // the list.
    const std::shared_ptr<TXTextStyle> first = layer->getStyleList()[0];
    const std::shared_ptr<TXTextStyle> second = layer->getStyleList()[1];
    // With a different name here, the rename has to reach a material that did not share the first
    // one's name, and undo has to restore two distinct names.
    second->getMaterials()[0]->setName(KWString("Other Style"), false);
    const KWString firstName = first->getMaterials()[0]->getName();
    TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    // The summary was last updated in SetUp, before the runs were split, so it is refreshed before
    // its label is read.
    summary->setNeedsMaterialUpdate(true);
    summary->update();
    TXMaterialAssignmentLabelText* name = summary->previewLabelForFacet(kTXFacetFront);
    ASSERT_NE(name, nullptr);
    ASSERT_FALSE(name->isHiddenOrHasHiddenAncestor());
    ASSERT_EQ(name->stringValue(), firstName.toUTF8()) << "the summary shows the selected style's material";

    // A real double click: press and release, the double-click press, and
    // its release (which carries the second click).
    const QPoint p = centreOf(*name);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, p);
    // sendEvent delivers before it returns and does not take the event over, so a local object
    // will do.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &doubleClick);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, p);
    settle();
    ASSERT_TRUE(name->isEditable());
    // The keys go to the window's widget and reach the label through its focus. The name later
    // equals "Brushed" exactly, so typing has to replace the old name and not add to it.
    QTest::keyClicks(widget, "Brushed");
    settle();
    grab("material-assignment-renaming.png");
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    // Cleared after the typing and just before Return, so that the count below covers only what
    // Return records, not the preparation above.
    undo.removeAllActions();
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    grab("material-assignment-renamed.png");
    EXPECT_FALSE(name->isEditable());
    EXPECT_EQ(name->stringValue(), "Brushed");
    for (const auto& style : {first, second}) {
        EXPECT_EQ(style->getMaterials()[0]->getName(), KWString("Brushed"));
        EXPECT_TRUE(style->getMaterials()[0]->isUserNamed());
    }
    // Closes the group that gathers the actions of one event, so the rename counts as a finished
    // step before it is counted and undone.
    undo.closeEventGroup();
    ASSERT_EQ(undo.undoCount(), 1u) << "one step";
    undo.undo();
    EXPECT_EQ(first->getMaterials()[0]->getName(), firstName);
    EXPECT_EQ(second->getMaterials()[0]->getName(), KWString("Other Style"));
}

} // namespace
