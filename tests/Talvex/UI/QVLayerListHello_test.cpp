// The layers list of samples/hello drawn in an offscreen window at the
// default row height with a layer selected: against its golden, and,
// independently, the selected row's highlight and every row's divider line
// where the outline's row rectangles put them.

#include "../CompositorObject/ElementTestSupport.h"
#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Behaviors/QVBehavior.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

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

} // namespace qvlayerlisthello_test
