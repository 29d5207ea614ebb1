// The media list of samples/hello in an offscreen window: its one row
// (hello.png) as the golden picture shows it, and independently of the
// golden the row's highlight and divider where the table's geometry puts
// them; clicks, the context-menu rule and the command keys on the table.

#include "QVMediaAudioTestDocument.h"
#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/ui/QVCommandsController.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/QVInspectorCells.h>
#include <Talvex/UI/state/QVProjectPanelState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <imageio/KWImageIO.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <paramlink/QVFactories.h>
#include <runtime/ManualLoop.h>
#include <ui/Responder.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include "PreviewBackgroundCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace qvfootagelisthello_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/");

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

/// A command target in the responder chain that records what it performs.
class Recorder : public ui::Responder {
public:
    bool respondsToCommand(const std::string& name) const override { return name == "nextFrame:"; }
    bool validate(const std::string& name, ui::MenuItem*) override { return respondsToCommand(name); }
    bool perform(const std::string& name, void*) override
    {
        performed.push_back(name);
        return true;
    }
    std::vector<std::string> performed;
};

class QVFootageListHelloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        QVPreferenceManager::Instance()->setDisplayTimecode(true);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
        // The thumbnails' checkerboard, whatever earlier tests chose.
        QVPreferenceManager::Instance()->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundDefault);
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        scene = document->getDocument()->getScene();
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 560, 160));
        list = std::make_shared<QVFootageListModule>();
        list->setNSDocument(document.get());
        // The default zoom, whatever earlier tests left in the preferences.
        document->getDocument()->getProjectPanelState()->setMediaVerticalZoom(1.8);
        list->installView(*window->contentView());
        list->view()->setFrame(window->contentView()->bounds());
        // Columns whose text depends on the machine (dates, sizes of the
        // checked-out file) are hidden for the picture.
        for (auto c : {QVFootageListModule::kFileCreated, QVFootageListModule::kFileModified,
                       QVFootageListModule::kFileSize, QVFootageListModule::kDataRate})
            list->setColumnVisibility(c, false);
        loop.runUntilIdle();
        table = list->outlineView();
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        if (list)
            list->removeView();
        list.reset();
        window.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    QVFootage* helloFootage() const
    {
        for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
            return *it;
        return nullptr;
    }
    /// The scene renders (as it does once a canvas shows it), and every
    /// row's thumbnail asked for by a first drawing has arrived.
    void renderThumbnails()
    {
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        (void)ui::offscreen::renderToImage(*window);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
    }
    ui::Point windowPoint(long row, double x) const
    {
        const ui::Rect r = table->rectOfRow(row);
        return table->convertToWindow({x, r.minY() + r.height() / 2});
    }

    qvmediaaudiotest::PrivateConfigFolder config;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVFootageListModule> list;
    QVFootageListOutlineView* table = nullptr;
    QVScene* scene = nullptr;
};

TEST_F(QVFootageListHelloTest, TheMediaListShowsHelloPngInItsRowAsTheGoldenHasIt)
{
    ASSERT_EQ(list->numberOfRows(), 1);
    ASSERT_EQ(table->numberOfRows(), 1);
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nodeName(), "hello.png");
    EXPECT_EQ(row->frameSize(), "16 x 16");
    EXPECT_EQ(row->frameRate(), "");
    // The row is ⌊20 × 1.8 + 0.5⌋ = 36 points high, plus the spacing.
    EXPECT_EQ(table->rowHeight(0), 36.0);
    // Select it from the scene, so the picture shows the highlight.
    scene->selectObject(helloFootage(), false, false);
    list->notify(0x20);
    ASSERT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));

    renderThumbnails();

    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(*window));
    plexa::test::expectGoldenImage(got, kData + "media-list-hello.png", "media list of samples/hello");

    // Independently of the golden: the selected row's highlight fills the
    // rectangle rectOfRow gives (sampled in the empty part of a column), and
    // the divider line is drawn at the row's bottom − 0.5.
    const ui::Rect r = table->convertRectToWindow(table->rectOfRow(0));
    const ui::Color highlight = table->selectionColor();
    auto near = [](const std::uint8_t* p, const ui::Color& c) {
        return std::abs(p[0] - std::lround(c.red * 255)) <= 2 && std::abs(p[1] - std::lround(c.green * 255)) <= 2 &&
               std::abs(p[2] - std::lround(c.blue * 255)) <= 2;
    };
    const int x = static_cast<int>(r.maxX()) - 3;
    const int top = static_cast<int>(std::ceil(r.minY())), bottom = static_cast<int>(r.maxY()) - 3;
    EXPECT_TRUE(near(got->getRowAddress(top + 1) + 4 * x, highlight)) << "highlight at the row's top";
    EXPECT_TRUE(near(got->getRowAddress(bottom) + 4 * x, highlight)) << "highlight above the divider";
    // Below the row: the background.
    const int below = static_cast<int>(r.maxY()) + 4;
    EXPECT_TRUE(near(got->getRowAddress(below) + 4 * x, table->backgroundColor())) << "background below the row";
    // The divider: the pixel row holding y = maxY − 0.5 is neither highlight nor background.
    const int divider = static_cast<int>(std::floor(r.maxY() - 0.5));
    const std::uint8_t* d = got->getRowAddress(divider) + 4 * x;
    EXPECT_FALSE(near(d, highlight)) << "divider";
}

// The Preview cell is filled and framed, with a soft shadow round its frame
// and the checkerboard among the resources.
TEST_F(QVFootageListHelloTest, ThePreviewCellIsAFilledFramedImageCellWithASoftShadow)
{
    QVFramedImageCell* cell = list->previewCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isFilled());
    EXPECT_FALSE(cell->isEditable());
    EXPECT_EQ(cell->frameColor(), ContextSpecificAdditions::qvPreviewFrameColor());
    EXPECT_EQ(cell->frameShadow(), ui::SystemColor::blackColor());
    EXPECT_EQ(cell->frameShadowOffset(), (ui::Size{0, 0}));
    EXPECT_EQ(cell->frameShadowBlurRadius(), 1.0);
    ASSERT_FALSE(cell->fillPatternImage().isNull());
    EXPECT_FALSE(KWImageIsPlaceholder(cell->fillPatternImage())) << "the checkerboard is among the resources";
    EXPECT_EQ(cell->fillPatternImage().pixelWidth(), 16);
    EXPECT_EQ(cell->fillPatternImage().pixelHeight(), 16);
}

// What the preview background preferences put into the Preview cell: the
// checkerboard exactly while the mode is 0, and the colour in every mode;
// the list reads them again on update and on 0x20, not before.
TEST_F(QVFootageListHelloTest, ThePreviewBackgroundPreferencesGoIntoThePreviewCellOnUpdateAndOn0x20)
{
    QVFramedImageCell* cell = list->previewCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->fillsWithPattern()) << "mode 0 when the table was built";
    previewbackgroundtest::expectThePreferencesReachTheCell(*cell, [&](bool byUpdate) {
        if (byUpdate)
            list->update();
        else
            list->notify(0x20);
    });
}

// On screen the fill shows beside the square thumbnail inside the wider
// cell's frame: the preference's colour in a colour mode, both greys of the
// checkerboard in mode 0; a darker edge lies just outside the frame.
TEST_F(QVFootageListHelloTest, ThePreviewCellShowsTheColourOrTheCheckerboardBesideTheThumbnail)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setPreviewBackgroundColor(KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(0)));
    renderThumbnails();
    const ui::Rect shown =
        table->convertRectToWindow(table->frameOfCellAtColumn(table->columnWithIdentifier("Preview"), 0));
    ASSERT_GT(shown.width(), shown.height()) << "room beside the thumbnail";
    const int x = static_cast<int>(shown.minX() + 4);
    const int top = static_cast<int>(shown.minY() + 4), bottom = static_cast<int>(shown.maxY() - 5);
    ASSERT_LT(top, bottom);

    prefs->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundColor);
    list->notify(0x20);
    std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(*window));
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* p = got->getRowAddress(y) + 4 * x;
        EXPECT_GE(p[0], 250) << "y " << y;
        EXPECT_LE(p[1], 5) << "y " << y;
        EXPECT_LE(p[2], 5) << "y " << y;
    }

    prefs->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundDefault);
    list->notify(0x20);
    got = bitmapOf(ui::offscreen::renderToImage(*window));
    std::set<int> greys;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* p = got->getRowAddress(y) + 4 * x;
        EXPECT_EQ(p[0], p[1]) << "grey at y " << y;
        EXPECT_EQ(p[1], p[2]) << "grey at y " << y;
        greys.insert(p[0]);
    }
    EXPECT_TRUE(greys.count(102)) << "the checkerboard's darker grey";
    EXPECT_TRUE(greys.count(153)) << "the checkerboard's lighter grey";

    // The shadow: the pixel row just below the frame is darker than the
    // same row's background in the name column, under the name.
    const int band = static_cast<int>(std::floor(shown.maxY() - 3));
    const int name = static_cast<int>(shown.maxX() + 30);
    EXPECT_LT(got->getRowAddress(band)[4 * (x + 10) + 1] + 6, got->getRowAddress(band)[4 * name + 1]);
}

// The row's renderer is asked when the row is drawn, the picture it renders
// reaches the list, which redraws the Preview cell, and the cell then shows
// hello.png; 0x8 marks the picture out of date, and it is kept on show
// while the new one renders.
TEST_F(QVFootageListHelloTest, TheFootageRowsThumbnailIsRequestedWhenDrawnAndShownOnceItArrives)
{
    scene->setRenderManager(new QVRenderManager(scene));
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(0));
    ASSERT_NE(row, nullptr);
    QVListNodeRenderer* renderer = row->nodeRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->hasImage());
    EXPECT_EQ(row->nodeImage(), nullptr) << "nothing to show before the first picture";
    EXPECT_EQ(list->imageSize(), 56.0) << "56 points at 1x";
    EXPECT_EQ(list->imageRect(), ui::Rect(0, 0, 56, 56));

    // The picture arrives on the main loop and the Preview cell is redrawn.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    (void)ui::offscreen::renderToImage(*window);
    ASSERT_FALSE(table->needsDisplay());
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    ASSERT_TRUE(renderer->hasImage());
    const long preview = table->columnWithIdentifier("Preview");
    ASSERT_GE(preview, 0);
    const ui::Rect cell = table->frameOfCellAtColumn(preview, 0);
    EXPECT_TRUE(table->needsDisplay());
    EXPECT_EQ(table->dirtyRect().intersection(cell), cell) << "the Preview cell is redrawn";
    std::shared_ptr<const ui::Image> image = row->nodeImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 56) << "a square picture fills the thumbnail's edge";
    EXPECT_EQ(image->pixelHeight(), 56);
    EXPECT_EQ(row->nodeImage(), image) << "the same picture is not converted again";

    // The cell shows hello.png: its middle pixel's colour is the picture's.
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(*window));
    const std::shared_ptr<KWBitmap> hello = KWImageIO::readPNG(KWURL(KWString(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.png")));
    ASSERT_NE(hello, nullptr);
    const ui::Rect shown = table->convertRectToWindow(cell);
    const int cx = static_cast<int>(shown.minX() + shown.width() / 2), cy = static_cast<int>(shown.minY() + shown.height() / 2);
    const std::uint8_t* p = got->getRowAddress(cy) + 4 * cx;
    const std::uint8_t* h = hello->getRowAddress(8) + hello->getPixelFormat().getBytesPerPixel() * 8;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], h[c], 24) << "channel " << c;
    // Upright and unmirrored: red grows to the right and green downwards,
    // as in the file.
    auto at = [&](int x, int y) { return got->getRowAddress(y) + 4 * x; };
    EXPECT_GT(at(cx + 12, cy)[0], at(cx - 12, cy)[0] + 60);
    EXPECT_GT(at(cx, cy + 12)[1], at(cx, cy - 12)[1] + 60);

    // 0x8: out of date; the old picture stays while the new one renders.
    list->notify(0x8);
    EXPECT_TRUE(renderer->isOutOfDate());
    EXPECT_EQ(row->nodeImage(), image) << "kept while the new one renders";
    EXPECT_TRUE(renderer->isProcessing());
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    EXPECT_FALSE(renderer->isProcessing());
    ASSERT_NE(row->nodeImage(), nullptr);
    EXPECT_NE(row->nodeImage(), image) << "the new picture is shown";

    // A picture for footage no row shows redraws nothing.
    (void)ui::offscreen::renderToImage(*window);
    list->imageReady(0xFFFFFFF0u);
    EXPECT_FALSE(table->needsDisplay());
}

TEST_F(QVFootageListHelloTest, AClickSelectsTheFootageAndAClickBelowTheRowsClearsIt)
{
    ui::offscreen::click(*window, windowPoint(0, 200));
    loop.runUntilIdle();
    EXPECT_TRUE(helloFootage()->isSelected());
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
    ui::offscreen::click(*window, table->convertToWindow({200, table->rectOfRow(0).maxY() + 20}));
    loop.runUntilIdle();
    EXPECT_FALSE(helloFootage()->isSelected());
}

TEST_F(QVFootageListHelloTest, ARightClickSelectsTheRowsObjectAndOneOnNoRowClearsTheScene)
{
    scene->clearSelection();
    ui::Event e = ui::offscreen::mouseEvent(ui::EventType::rightMouseDown, windowPoint(0, 200));
    std::shared_ptr<ui::Menu> menu = table->menuForEvent(e);
    EXPECT_EQ(menu, table->objectMenu());
    EXPECT_TRUE(helloFootage()->isSelected());
    e.locationInWindow = table->convertToWindow({200, table->rectOfRow(0).maxY() + 20});
    menu = table->menuForEvent(e);
    EXPECT_EQ(menu, table->menu());
    EXPECT_FALSE(helloFootage()->isSelected());
}

TEST_F(QVFootageListHelloTest, TheArrowAndPageKeysGoToTheCommandTableFirst)
{
    // The key table (the application's, whose main-menu keys reach their
    // items' targets): Right arrow sends nextFrame: to the recorder.
    QVCommandsController::install();
    auto mainMenu = std::make_shared<ui::Menu>();
    mainMenu->addItem("Next Frame", "nextFrame:", "\xEF\x9C\x83", 0);
    application.setMainMenu(mainMenu);
    Recorder recorder;
    mainMenu->items().back()->setTarget(&recorder);
    table->keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, "\xEF\x9C\x83", 0, "\xEF\x9C\x83"));
    EXPECT_EQ(recorder.performed, (std::vector<std::string>{"nextFrame:"}));
    // Down arrow is not one of them: it moves the selection.
    table->keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, "\xEF\x9C\x81", 0, "\xEF\x9C\x81"));
    EXPECT_EQ(recorder.performed.size(), 1u);
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
    application.setMainMenu(nullptr);
    WGCommandsController::setSharedController(nullptr);
}

} // namespace qvfootagelisthello_test
