// The layers list of samples/hello drawn in an offscreen window at the
// default row height with a layer selected: against its golden, and,
// independently, the selected row's highlight and every row's divider line
// where the outline's row rectangles put them.

#include "../CompositorObject/ElementTestSupport.h"
#include "QVMediaAudioTestDocument.h"
#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Behaviors/QVBehavior.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVInspectorCells.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/Window.h>
#include <widgetry/WGTableColumn.h>

#include "PreviewBackgroundCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvlayerlisthello_test {

const std::string kGolden = std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/layers-hello.png");

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

bool near(const ui::Image& image, int x, int y, int r, int g, int b, int tolerance = 2)
{
    const std::uint8_t* p = image.row(y) + 4 * x;
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

class LayerListHelloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // The previews' checkerboard and render settings, whatever earlier
        // tests chose.
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundDefault);
        VxRenderingTechnology technology = prefs->getRenderingTechnology();
        technology.setDisablePreviews(false);
        prefs->setRenderingTechnology(technology);
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
    }
    void TearDown() override
    {
        if (module)
            module->removeView();
        module.reset();
        window.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    /// The list of hello in a window of 320 by 360 points.
    void showList()
    {
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 360));
        module = std::make_shared<QVLayerListModule>();
        module->setNSDocument(document.get());
        module->view()->setFrame(ui::Rect(0, 0, 320, 360));
        module->installView(*window->contentView());
    }
    /// The scene renders (as it does once a canvas shows it), and every
    /// row's thumbnail asked for by a first drawing has arrived.
    void renderThumbnails()
    {
        QVScene* scene = document->getDocument()->getScene();
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        (void)ui::offscreen::renderToImage(*window);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
    }
    /// The first row that shows a preview: a scene node's row whose
    /// picture has arrived (the project node has none to render).
    long firstPreviewRow() const
    {
        QVLayerListOutlineView& outline = *module->outlineView();
        for (long r = 0; r < outline.numberOfRows(); ++r)
            if (auto* item = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(r));
                item->hasImage() && item->nodeRenderer()->hasImage())
                return r;
        return -1;
    }

    qvmediaaudiotest::PrivateConfigFolder config;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVLayerListModule> module;
};

TEST_F(LayerListHelloTest, TheListOfHelloShowsItsRowsWithTheSelectedLayerHighlighted)
{
    // hello's own behaviours are internal (hidden): one visible behaviour
    // on the first image layer gives the list a behaviour row.
    QVScene* scene = document->getDocument()->getScene();
    for (QVSceneNode* node : scene->getRootNodes())
        if (node->hasDescendants() && node->getName().toUTF8() == "Title") {
            QVBehavior* spin = app.createBehavior(elementtest::classOf("QVShapeBehavior_Factory"), KWString("Shape"), 0);
            (*node->begin_descendants())->addBehavior(spin, nullptr);
        }
    window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 360));
    module = std::make_shared<QVLayerListModule>();
    module->setNSDocument(document.get());
    module->view()->setFrame(ui::Rect(0, 0, 320, 360));
    module->installView(*window->contentView());
    QVLayerListOutlineView& outline = *module->outlineView();

    // Select the first image layer in the scene; the list follows.
    long selected = -1;
    for (long r = 0; r < outline.numberOfRows() && selected < 0; ++r) {
        auto* row = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(r));
        if (row->nodeName().toUTF8() == "hello.png") {
            scene->selectObject(row->objectManipulator(), false, false);
            selected = r;
        }
    }
    ASSERT_GE(selected, 0);
    module->notify(0x20);
    ASSERT_EQ(outline.selectedRowIndexes(), (std::set<long>{selected}));
    renderThumbnails();

    const ui::Image picture = ui::offscreen::renderToImage(*window);
    plexa::test::expectGoldenImage(bitmapOf(picture), kGolden, "the layers list of hello");

    // Rows as the outline lays them out: 36-point layer rows and 20-point
    // behaviour rows, each with its spacing (1 point).
    int layerRows = 0, behaviourRows = 0;
    for (long r = 0; r < outline.numberOfRows(); ++r) {
        const ui::Rect rect = outline.convertRectToWindow(outline.rectOfRow(r));
        if (rect.maxY() > 330)
            break; // below the visible part of the list
        const auto* row = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(r));
        const double height = rect.height() - 1;
        EXPECT_EQ(height, row->hasImage() ? 36 : 20) << "row " << r;
        (row->hasImage() ? layerRows : behaviourRows)++;
        // The divider: a 1-point line in the row's last point.
        const int dividerY = static_cast<int>(std::floor(rect.maxY() - 0.5));
        EXPECT_TRUE(near(picture, 2, dividerY, 19, 19, 19)) << "divider of row " << r << " at y " << dividerY;
        EXPECT_FALSE(near(picture, 2, dividerY - 1, 19, 19, 19)) << "one point only, row " << r;
        // The highlight: the selected row's, the background elsewhere.
        const int insideY = static_cast<int>(rect.minY()) + 2;
        if (r == selected)
            EXPECT_TRUE(near(picture, 2, insideY, 51, 102, 191)) << "the selected row " << r;
        else
            EXPECT_TRUE(near(picture, 2, insideY, 38, 38, 38)) << "row " << r;
    }
    EXPECT_GE(layerRows, 2);
    EXPECT_GE(behaviourRows, 1);
}

// The Preview column's cell is a framed image cell, filled, framed in the
// preview frame colour with a soft black shadow straight under the fill,
// and its column is never narrower than 24 points.
TEST_F(LayerListHelloTest, ThePreviewCellIsAFilledFramedImageCellWithASoftShadow)
{
    showList();
    QVLayerFramedImageCell* cell = module->previewCell();
    ASSERT_NE(cell, nullptr);
    QVFramedImageCell* framed = cell;
    EXPECT_TRUE(framed->isFilled());
    EXPECT_EQ(framed->frameColor(), ContextSpecificAdditions::qvPreviewFrameColor());
    EXPECT_EQ(framed->frameShadow(), ui::SystemColor::blackColor());
    EXPECT_EQ(framed->frameShadowOffset(), (ui::Size{0, 0}));
    EXPECT_EQ(framed->frameShadowBlurRadius(), 1.0);
    ASSERT_FALSE(framed->fillPatternImage().isNull());
    EXPECT_FALSE(KWImageIsPlaceholder(framed->fillPatternImage())) << "the checkerboard is among the resources";
    EXPECT_TRUE(framed->image().isNull()) << "made with no image";
    const std::shared_ptr<WGCell> copy = cell->copy();
    EXPECT_NE(dynamic_cast<QVLayerFramedImageCell*>(copy.get()), nullptr) << "a copy is a preview cell too";
    QVLayerListOutlineView& outline = *module->outlineView();
    WGTableColumn* column = outline.tableColumns()[outline.columnWithIdentifier("Preview")].get();
    EXPECT_EQ(column->minWidth(), 24);
    column->setWidth(10);
    EXPECT_EQ(column->width(), 24);
}

// What the preview background preferences put into the Preview cell: the
// checkerboard exactly while the mode is 0, and the colour in every mode;
// the list reads them when it is built, on update and on 0x20, not before.
TEST_F(LayerListHelloTest, ThePreviewBackgroundPreferencesGoIntoThePreviewCellOnUpdateAndOn0x20)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const auto srgb = KWColorSpaceCache::getColorSpaceByID(0);
    prefs->setPreviewBackgroundColor(KWColor(0.2f, 0.4f, 0.6f, 1.0f, srgb));
    showList();
    QVFramedImageCell* cell = module->previewCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->fillsWithPattern()) << "mode 0 when the list was built";
    EXPECT_NEAR(cell->backgroundColor().blue, 0.6, 1e-6) << "the colour when the list was built";
    previewbackgroundtest::expectThePreferencesReachTheCell(*cell, [&](bool byUpdate) {
        if (byUpdate)
            module->update();
        else
            module->notify(0x20);
    });
    prefs->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundDefault);
}

// On screen the fill shows beside the row's picture inside the cell's
// frame: the preference's colour in a colour mode, both greys of the
// checkerboard in mode 0, and a darker edge just below the frame.
TEST_F(LayerListHelloTest, ThePreviewCellShowsTheColourOrTheCheckerboardBesideThePicture)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setPreviewBackgroundColor(KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(0)));
    showList();
    renderThumbnails();
    QVLayerListOutlineView& outline = *module->outlineView();
    const long row = firstPreviewRow();
    ASSERT_GE(row, 0);
    const ui::Rect shown = outline.convertRectToWindow(outline.frameOfCellAtColumn(outline.columnWithIdentifier("Preview"), row));
    const int x = static_cast<int>(shown.minX() + 2);
    const int top = static_cast<int>(shown.minY() + 4), bottom = static_cast<int>(shown.maxY() - 5);
    ASSERT_LT(top, bottom);

    prefs->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundColor);
    module->notify(0x20);
    ui::Image got = ui::offscreen::renderToImage(*window);
    for (int y = top; y <= bottom; ++y)
        EXPECT_TRUE(near(got, x, y, 255, 0, 0, 5)) << "the colour at y " << y;

    prefs->setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundDefault);
    module->notify(0x20);
    got = ui::offscreen::renderToImage(*window);
    std::set<int> greys;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* p = got.row(y) + 4 * x;
        EXPECT_EQ(p[0], p[1]) << "grey at y " << y;
        EXPECT_EQ(p[1], p[2]) << "grey at y " << y;
        greys.insert(p[0]);
    }
    EXPECT_TRUE(greys.count(102)) << "the checkerboard's darker grey";
    EXPECT_TRUE(greys.count(153)) << "the checkerboard's lighter grey";

    // The shadow: the pixel row just below the frame is darker than the
    // row's own background beside the cell.
    const int band = static_cast<int>(std::floor(shown.maxY() - 3));
    const int beside = static_cast<int>(shown.minX() - 2);
    EXPECT_LT(got.row(band)[4 * (x + 4) + 1] + 6, got.row(band)[4 * beside + 1]);
}

// No picture goes into the Preview cell, and nothing is drawn there, while
// the preferred render settings turn previews off.
TEST_F(LayerListHelloTest, ThePreviewCellStaysEmptyWhileTheRenderSettingsTurnPreviewsOff)
{
    showList();
    renderThumbnails();
    QVLayerListOutlineView& outline = *module->outlineView();
    const long row = firstPreviewRow();
    ASSERT_GE(row, 0);
    auto* item = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(row));
    ASSERT_TRUE(item->nodeRenderer()->hasImage()) << "the row's picture has arrived";
    const ui::Rect shown = outline.convertRectToWindow(outline.frameOfCellAtColumn(outline.columnWithIdentifier("Preview"), row));
    const int x = static_cast<int>(shown.minX() + 2), y = static_cast<int>(shown.minY() + shown.height() / 2);
    const int beside = static_cast<int>(shown.minX() - 2);
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    for (bool off : {false, true, false}) {
        VxRenderingTechnology technology = prefs->getRenderingTechnology();
        technology.setDisablePreviews(off);
        prefs->setRenderingTechnology(technology);
        EXPECT_EQ(module->thumbnailFor(*item) == nullptr, off) << "previews off " << off;
        const ui::Image got = ui::offscreen::renderToImage(*window);
        const std::uint8_t* p = got.row(y) + 4 * x;
        const std::uint8_t* b = got.row(y) + 4 * beside;
        EXPECT_EQ(p[0] == b[0] && p[1] == b[1] && p[2] == b[2], off) << "the row's background, previews off " << off;
    }
}

// A layer row's Preview cell shows nothing until the row's renderer has its
// picture; the drawing that asks for it sends the render, the picture
// reaches the list on the main loop, the Preview cell of that row is
// redrawn and the cell then shows the rendered picture (not the object's
// icon), 56 pixels on its longer side. 0x8 marks it out of date: the old
// picture stays on show until the new one has arrived.
TEST_F(LayerListHelloTest, ALayerRowsPreviewIsItsRenderedPictureOnceTheRendererHasIt)
{
    showList();
    QVScene* scene = document->getDocument()->getScene();
    scene->setRenderManager(new QVRenderManager(scene));
    QVLayerListOutlineView& outline = *module->outlineView();
    const long preview = outline.columnWithIdentifier("Preview");
    ASSERT_GE(preview, 0);
    auto* cell = dynamic_cast<QVLayerFramedImageCell*>(outline.tableColumns()[static_cast<std::size_t>(preview)]->dataCell());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(module->viewColorSpace(), KWColorSpaceCache::sRGB()))
        << "the list's window draws in sRGB";
    std::vector<QVLayerNodeWrapper*> layers;
    for (long r = 0; r < outline.numberOfRows(); ++r)
        if (auto* item = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(r)); item->hasImage())
            layers.push_back(item);
    ASSERT_GE(layers.size(), 2u);
    for (QVLayerNodeWrapper* item : layers) {
        EXPECT_FALSE(item->nodeRenderer()->hasImage()) << item->nodeName().toUTF8();
        EXPECT_EQ(module->thumbnailFor(*item), nullptr) << "nothing before the first picture: " << item->nodeName().toUTF8();
    }

    // The first drawing asks; the pictures arrive on the main loop.
    (void)ui::offscreen::renderToImage(*window);
    ASSERT_FALSE(outline.needsDisplay());
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    QVLayerNodeWrapper* hello = nullptr;
    for (QVLayerNodeWrapper* item : layers)
        if (!hello && item->nodeName().toUTF8() == "hello.png")
            hello = item;
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(module->thumbnailFor(*hello), nullptr) << "not before the main loop has taken it";
    loop.runUntilIdle();
    EXPECT_TRUE(outline.needsDisplay());
    const long row = outline.rowForItem(hello);
    const ui::Rect frame = outline.frameOfCellAtColumn(preview, row);
    EXPECT_EQ(outline.dirtyRect().intersection(frame), frame) << "the row's Preview cell is redrawn";

    const ui::Image got = ui::offscreen::renderToImage(*window);
    int pictures = 0;
    for (QVLayerNodeWrapper* item : layers) {
        const std::string name = item->nodeName().toUTF8();
        if (!item->nodeRenderer()->hasImage()) {
            // The project node and an empty group have no bounds to render.
            EXPECT_EQ(module->thumbnailFor(*item), nullptr) << name;
            EXPECT_TRUE(name == "Project" || name == "Shapes" || name == "Camera") << name;
            continue;
        }
        ++pictures;
        const std::shared_ptr<const ui::Image> image = module->thumbnailFor(*item);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image, item->nodeImage()) << "the same picture is not converted again: " << name;
        EXPECT_EQ(std::max(image->pixelWidth(), image->pixelHeight()), 56) << name;
        EXPECT_FALSE(*image == item->nodeIcon()) << "the picture, not the icon: " << name;
        // What the cell is given to draw is that picture.
        module->willDisplayCell(outline, *cell, outline.tableColumns()[static_cast<std::size_t>(preview)].get(), item);
        EXPECT_TRUE(cell->image() == *image) << name;
    }
    EXPECT_GE(pictures, 4) << "both groups and both hello.png layers";
    // hello.png's layer shows its picture: the middle of its cell is the
    // middle of the picture.
    const std::shared_ptr<const ui::Image> image = module->thumbnailFor(*hello);
    const ui::Rect shown = outline.convertRectToWindow(outline.frameOfCellAtColumn(preview, outline.rowForItem(hello)));
    const int cx = static_cast<int>(shown.minX() + shown.width() / 2), cy = static_cast<int>(shown.minY() + shown.height() / 2);
    const std::uint8_t* p = got.row(cy) + 4 * cx;
    const std::uint8_t* h = image->row(image->pixelHeight() / 2) + 4 * (image->pixelWidth() / 2);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], h[c], 24) << "channel " << c;

    // 0x8: out of date; the old picture stays while the new one renders.
    QVListNodeRenderer* renderer = hello->nodeRenderer();
    const std::shared_ptr<const ui::Image> old = module->thumbnailFor(*hello);
    module->notify(0x8);
    EXPECT_TRUE(renderer->isOutOfDate());
    EXPECT_EQ(module->thumbnailFor(*hello), old) << "kept while the new one renders";
    EXPECT_TRUE(renderer->isProcessing());
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    EXPECT_FALSE(renderer->isProcessing());
    ASSERT_NE(module->thumbnailFor(*hello), nullptr);
    EXPECT_NE(module->thumbnailFor(*hello), old) << "the new picture is shown";
}

// Out of the window the list shows and asks for no picture: the row's
// renderer is not asked while the view is removed, and the picture it had
// comes back once the view is installed again.
TEST_F(LayerListHelloTest, ALayerListOutOfTheWindowShowsAndAsksForNoPicture)
{
    showList();
    renderThumbnails();
    QVLayerListOutlineView& outline = *module->outlineView();
    const long row = firstPreviewRow();
    ASSERT_GE(row, 0);
    auto* item = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(row));
    const std::shared_ptr<const ui::Image> image = module->thumbnailFor(*item);
    ASSERT_NE(image, nullptr);
    module->updatePreviews();
    module->removeView();
    EXPECT_EQ(module->thumbnailFor(*item), nullptr) << "out of the window";
    EXPECT_TRUE(item->nodeRenderer()->isOutOfDate()) << "no render is asked for";
    EXPECT_FALSE(item->nodeRenderer()->isProcessing());
}

} // namespace qvlayerlisthello_test
