// The swatch of a material whose picture is in the render cache against a
// bare render-cache hit, in the same program.
//
// 64 text layers, each with a layered material of six substance layers of
// random colours; each material's swatch picture (80 × 80) is put into the
// render cache under the swatch's key beforehand. Each iteration takes the
// next material in a shuffled order:
//
// - Swatch: TXMaterialImagePreview::display with the material's node (the
//    state key of the material at the scene's time, the cache hit, the
//    picture handed to the view as the interface image made once for that
//    cached bitmap).
// - Bare: QVCacheManager::getImageForKey with the key computed beforehand.
//
// Goal: (1) within 1.2x of (2).
//
// And, reported: the style preview of "Ag" at resolution 0.5 as the presets
// pop-up renders it (TXLibraryPresetsSavePanel::getPreviewBitmap: the
// temporary document and layer, the render) against rendering an equal
// layer, made once, directly with the same parameters (GLRenderer::render).

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>

#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The two counts give 64 × 6 = 384 substance layers. Each draws one number from the generator that
// later shuffles the order, so changing either count also changes the order in which the swatches
// are visited.
constexpr int kMaterials = 64;
constexpr int kLayersPerMaterial = 6;

// State shared by the benchmarks in this program. The entries of layers, nodes and keys at index m
// belong to the same material, and order is a permutation of those indices. Members are built in
// declaration order before the constructor body runs, so app and preview already exist when the
// main loop is installed.
struct SwatchFixture {
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    // Raw pointers to layers handed to the document's scene; the fixture never deletes them.
    std::vector<TXTextInput*> layers;
    std::vector<std::unique_ptr<TXMaterialRenderNode>> nodes;
    std::vector<KWHash128> keys;
    std::vector<int> order;
    TXMaterialImagePreview preview{ui::Rect(0, 0, 56, 56)};

    SwatchFixture()
    {
        // The global hooks below (main loop, factories, theApp, current document) are set before
        // the first layer is created. They point into this object, so it has to stay at one
        // address while they are in use.
        rt::MainLoop::install(&loop);
        // Drops every log message, so that logging does not mix with the benchmark's printed
        // results.
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        TXRegisterTextFramework(*app.factories);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        app.setCurrentDoc(document.get());
        // The fixed seed makes the substance types and the visiting order repeat from run to run
        // with the same standard library.
        std::mt19937 random(132);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int m = 0; m < kMaterials; ++m) {
            TXTextInput* layer = TXTextInput::create(KWString("Text " + std::to_string(m)), 0);
            document->getScene()->addRootNode(layer);
            layer->setText(kCMTimeZero, KWString("Ag"));
            layers.push_back(layer);
            // Relies on a new text layer having at least one style whose first material is a
            // QVLayeredMaterial.
            auto* material = dynamic_cast<QVLayeredMaterial*>(layer->getStyleList().front()->getMaterials().front());
            for (int l = 0; l < kLayersPerMaterial; ++l) {
                auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(
                    QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Substance"),
                                                                                   QVChannelBase::nextID()));
                substance->makeShadingChannels();
                // The draw lies in [0, 1), so truncation gives a type from 0 to 3: 0.6 becomes 2.4
                // and then 2.
                substance->setSubstanceType(static_cast<std::int32_t>(unit(random) * 4));
                material->pushLayer(substance);
            }
            nodes.push_back(std::make_unique<TXMaterialRenderNode>(material));
            // The key is taken only after all six substances are pushed. It stands for the
            // material's state, so a change to the material after this point would leave the
            // cached picture under an outdated key.
            const KWHash128 key = TXMaterialImagePreview::stateHash(nodes.back().get(), kCMTimeZero);
            keys.push_back(key);
            // Nothing is drawn into this bitmap, because the benchmarks need a hit and not a
            // particular picture. The fixture keeps only its key, so an entry that leaves the
            // cache is not put back.
            auto bitmap = std::make_shared<KWBitmap>(80, 80, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
            QVCacheManager::Instance()->addImage(bitmap, key, TXMaterialImagePreview::kCacheCost, kCMTimeZero);
            order.push_back(m);
        }
        std::shuffle(order.begin(), order.end(), random);
    }
};

// Builds the fixture on the first call, which each benchmark makes before its timed loop, so the
// setup is not measured. The object is never deleted, so its members have no teardown order to
// respect at exit.
SwatchFixture& fixture()
{
    static SwatchFixture* f = new SwatchFixture;
    return *f;
}

void BM_SwatchOfACachedMaterial(benchmark::State& state)
{
    SwatchFixture& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        // The counter wraps through the modulus, so step 64 shows order[0] again and every 64
        // steps visit each material once.
        f.preview.display(f.nodes[static_cast<std::size_t>(f.order[i++ % kMaterials])].get());
        // A render here would be timed in place of a cache hit, so the run is reported as an error
        // instead of giving a misleading figure.
        if (f.preview.lastDisplayRendered())
            state.SkipWithError("the swatch rendered: the cache missed");
        benchmark::DoNotOptimize(f.preview.swatchImage().get());
    }
}
BENCHMARK(BM_SwatchOfACachedMaterial);

void BM_BareCacheHit(benchmark::State& state)
{
    SwatchFixture& f = fixture();
    QVCacheManager* cache = QVCacheManager::Instance();
    std::size_t i = 0;
    for (auto _ : state) {
        // Follows the same order as the swatch benchmark, so both look up the same sequence of
        // keys. Releasing the shared pointer at the end of each pass is part of the measured time.
        std::shared_ptr<KWBitmap> hit = cache->getImageForKey(f.keys[static_cast<std::size_t>(f.order[i++ % kMaterials])]);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_BareCacheHit);

/// The preview's style and an equal layer framed as the preview frames it.
struct StylePreviewFixture {
    std::shared_ptr<TXTextStyle> style;
    QVDocument document{false};
    TXTextInput* layer = nullptr;
    QVRenderParams params;

    StylePreviewFixture()
    {
        // Also makes sure that the application, factories and main loop are set up before this
        // fixture's layer is created.
        SwatchFixture& f = fixture();
        style = f.layers.front()->getStyleList().front();
        QVScene& scene = *document.getScene();
        scene.setRenderManager(new QVRenderManager(&scene));
        layer = TXTextInput::create(KWString(""), QVChannelBase::nextID());
        layer->setText(kCMTimeZero, KWString("Ag"));
        layer->didFinishInitializing(true);
        scene.addNode(layer, KWString(""), 0, false, nullptr);
        // Works on a copy, so the size and scale set below do not alter the style that the preview
        // benchmark copies from.
        auto same = std::make_shared<TXTextStyle>(*style, nullptr, 2);
        same->getSizeChannel().setValue(kCMTimeZero, TXLibraryPresetsSavePanel::kPreviewTextSize);
        same->setPreviewStyle(true);
        same->setCopyFlags(TXTextStyle::kCopyAll);
        same->getScaleChannel().getX().setValue(kCMTimeZero, 1.0);
        same->getScaleChannel().getY().setValue(kCMTimeZero, 1.0);
        layer->setStyle(same);
        KWRect<double> bounds(0, 0, -1, -1);
        // Measured after the style is set, since the text size decides the bounds.
        layer->getImageBounds(&bounds, QVRenderState());
        // The scale is 0.5 unless a side would then exceed 512 pixels. A width of 400 gives 1.28
        // and leaves 0.5, while a width of 2048 gives 0.25.
        const double r = std::min({0.5, 512.0 / bounds.width, 512.0 / bounds.height});
        VxRenderingTechnology technology;
        technology.setSharpText(false);
        QVFillExportRenderParams(document, kCMTimeZero, -1, false, static_cast<float>(r), static_cast<float>(r), 1,
                                 KWColorSpaceCache::sRGB(), scene.getWorkingColorSpace(),
                                 KWImageAttributes::kImageTypeBitmap, technology, 0, params);
        // These settings follow the general export fill, which writes into the same params, so
        // that they have the last word.
        params.setCamera(KWPtr<VxCamera>());
        params.setBackgroundMode(0);
        params.setMotionBlur(false);
        params.setTextRenderQuality(6);
        params.setDoHighQualityResampling(true);
        params.setDo3DIntersectionAntialiasing(false);
        params.state.useNodeBounds = true;
        // Width and height stay at full size while the ROI is scaled by r. A width of 401 at 0.5
        // gives a ROI 201 pixels wide, rounded up so that no partial pixel is cut off.
        params.setWidth(static_cast<int>(std::ceil(bounds.width)));
        params.setHeight(static_cast<int>(std::ceil(bounds.height)));
        params.setROI(KWRect<int>(0, 0, static_cast<int>(std::ceil(bounds.width * r)),
                                  static_cast<int>(std::ceil(bounds.height * r))));
    }
};

StylePreviewFixture& stylePreview()
{
    static StylePreviewFixture* f = new StylePreviewFixture;
    return *f;
}

void BM_StylePreviewOfAg(benchmark::State& state)
{
    StylePreviewFixture& f = stylePreview();
    for (auto _ : state) {
        // The style is copied anew for each preview, so the copy counts towards the measured time.
        auto copy = std::make_shared<TXTextStyle>(*f.style, nullptr, 2);
        std::shared_ptr<KWBitmap> preview = TXLibraryPresetsSavePanel::getPreviewBitmap(KWString("Ag"), 0.5, copy, nullptr);
        if (!preview)
            state.SkipWithError("no preview (no GL context?)");
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_StylePreviewOfAg)->Unit(benchmark::kMillisecond);

void BM_DirectRenderOfTheSameLayer(benchmark::State& state)
{
    StylePreviewFixture& f = stylePreview();
    // Made once outside the loop, so the renderer's construction is not timed.
    GLRenderer renderer;
    for (auto _ : state) {
        // The rendered image is read back from the params, so each pass renders into its own copy
        // and the fixture's set stays as prepared.
        QVRenderParams params = f.params;
        if (renderer.render(f.layer, params) != GLRenderer::kSucceeded)
            state.SkipWithError("the render failed (no GL context?)");
        benchmark::DoNotOptimize(params.getRenderedImage());
    }
}
BENCHMARK(BM_DirectRenderOfTheSameLayer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
