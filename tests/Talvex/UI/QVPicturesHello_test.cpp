// The inspector's pictures of samples/hello against `plexa render` of the
// same objects (tests/data/Talvex/UI/README.md says how the references were
// made): the levels histogram of the still's layer (the title, which holds
// the still alone, six times enlarged) at frame 0 counts every sample of the
// layer's render once, its blacks exactly and its mean level within 5/255,
// and its bars match their golden; the image well of the title layer shows
// the same render within 2/255.

#include "../CompositorObject/ElementTestSupport.h"
#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVHistogramView.h>
#include <Talvex/UI/QVImagePreview.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVFactories.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace qvpictureshello_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/");

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

/// The levels of one filter, for the histogram view.
class LevelsOf final : public QVHistogramManager {
public:
    QVChannelHistogram* histogramChannel() override { return channel; }
    int histogramColorChannel() override { return 0; }
    QVChannelHistogram* channel = nullptr;
};

class PicturesHelloTest : public ::testing::Test {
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
        if (!scene().getRenderManager())
            scene().setRenderManager(new QVRenderManager(&scene()));
        scene().setCurrentTime(kCMTimeZero);
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    QVSceneNode* node(std::uint32_t id) { return dynamic_cast<QVSceneNode*>(scene().getObject(id)); }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
};

} // namespace qvpictureshello_test

using namespace qvpictureshello_test;

TEST_F(PicturesHelloTest, TheStillsHistogramCountsTheSamplesOfItsLayersRender)
{
    // The layer's render by `plexa render --node 10001 --frames 0` (96 x 96,
    // sRGB). The histogram renders in Rec. 709: each sample of the reference
    // is taken through the sRGB curve to light and back through BT.709's.
    const std::shared_ptr<KWBitmap> still = plexa::test::readGoldenImage(kData + "hello-title-render.png");
    ASSERT_NE(still, nullptr);
    auto toRec709 = [](int v) {
        const double s = v / 255.0;
        const double light = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        return (light < 0.018 ? 4.5 * light : 1.099 * std::pow(light, 0.45) - 0.099) * 255.0;
    };
    std::uint64_t blacks = 0;
    double sum = 0;
    for (int y = 0; y < still->getHeight(); ++y) {
        const unsigned char* p = still->getRowAddress(y);
        for (int x = 0; x < still->getWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = toRec709(p[4 * x + c]);
                blacks += std::floor(v + 0.5 + 1e-7) == 0.0;
                sum += v;
            }
    }
    const std::uint64_t samples = 3ull * still->getWidth() * still->getHeight();

    QVSceneNode* image = node(10001);
    ASSERT_NE(image, nullptr);
    auto* levels = new QVEffect(app.factories->findFactory(elementtest::classOf("QVEffect_Factory")),
                                KWString("Levels"), 0);
    image->addEffect(levels, nullptr);
    // Switched off: the layer renders as `plexa render` shows it (the
    // histogram shows what reaches the filter all the same).
    levels->disable(false);
    auto manager = std::make_shared<LevelsOf>();
    manager->channel = new QVChannelHistogram(KWString("Histogram"), levels->getRootChannel(), 40, 0);
    QVHistogramView view(ui::Rect(0, 0, 256, 100));
    view.setHistogramManager(manager);
    view.updateImage(ui::Size{256, 100});
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    ASSERT_FALSE(view.isHistogramOutOfDate()) << "the render came back and was counted";
    std::uint64_t counted = 0;
    double viewSum = 0;
    for (std::size_t v = 0; v < view.lastBins().size(); ++v) {
        counted += view.lastBins()[v];
        viewSum += double(v) * view.lastBins()[v];
    }
    EXPECT_EQ(counted, samples) << "every sample of the framed layer, once";
    EXPECT_EQ(view.lastBins()[0], blacks) << "the samples that are black in Rec. 709";
    // The colour module's BT.709 profile and the formula part by up to
    // four levels in the mid-tones.
    EXPECT_NEAR(viewSum / double(counted), sum / double(samples), 5.0) << "the mean level";
    plexa::test::expectGoldenImage(bitmapOf(view.histogramImage()), kData + "histogram-hello-title.png", "bars");
}

TEST_F(PicturesHelloTest, TheTitleLayersWellShowsItsRender)
{
    // The layer's render by `plexa render --node 10001 --frames 0` (96 x 96);
    // the well is as large, without inset, so the layer fills it exactly.
    const std::shared_ptr<KWBitmap> title = plexa::test::readGoldenImage(kData + "hello-title-render.png");
    ASSERT_NE(title, nullptr);
    QVSceneNode* layer = node(10001);
    ASSERT_NE(layer, nullptr);
    auto well = std::make_shared<QVImagePreview>(ui::Rect(0, 0, title->getWidth(), title->getHeight()));
    well->setImageFrameStyle(QVImagePreview::FrameStyle::none);
    well->display(dynamic_cast<QVRenderNode*>(layer));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    const ui::Image picture = well->image();
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.pixelWidth(), title->getWidth());
    ASSERT_EQ(picture.pixelHeight(), title->getHeight());
    const plexa::test::ImageDifference d = plexa::test::imageDifference(*bitmapOf(picture), *title);
    EXPECT_LE(d.worst, 2) << "at " << d.worstX << ", " << d.worstY << " channel " << d.worstChannel;
    EXPECT_TRUE(d.withinGoldenBounds()) << d.beyondOne << " pixels beyond 1/255";
}
