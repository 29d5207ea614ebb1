// A 1080p ProRes movie layer over 100 frames: the scene renderer
// (GLRenderer::render of a scene holding one image element on the movie)
// against decoding the same frames with FLMovieClip and rendering their
// bitmap nodes directly into the same kind of bitmap. Goal: within 1.2×.
//
// Inputs: a 100-frame 1920 x 1080 ProRes 4444 movie written once with the
// tests' media fixtures (frame n carries its index in its top rows and a
// gradient below), played in order; both sides render on the processor
// into 8-bit RGBA with the sRGB working and output space. The render cache
// is held small so that every frame is decoded again, as in playback.
//
// Measured (RelWithDebInfo, 15 shared cores at a load of about 15): through
// the renderer 272 ms wall / 169 ms CPU a frame, decode and bare node
// 104 ms / 82 ms: 2.1x in CPU time, 2.6x in wall time; the goal is not met.
// Beyond the decode the renderer keeps the frame in the render cache (a
// copy into its 64 MiB budget, evicting), builds the world and the 3-D
// renderer's graph, and renders the frame through the float working format
// with its colour conversions, where the bare side copies 8-bit pixels.

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>

#include <support/MediaFixtures.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 100;

struct Movie {
    std::string path;
    std::unique_ptr<QVScene> scene;
    std::shared_ptr<FLMovieClip> clip;

    Movie()
    {
        path = (std::filesystem::temp_directory_path() / ("prores-bench-" + std::to_string(::getpid()) + ".mov"))
                   .string();
        mediafixtures::MovieSpec spec;
        spec.codec = "prores_ks";
        spec.width = kWidth;
        spec.height = kHeight;
        spec.rate = {30, 1};
        spec.frames = kFrames;
        mediafixtures::writeMovie(path, spec);
        QVCacheManager::Instance()->setImageCache(std::uint64_t(64) << 20);

        scene = std::make_unique<QVScene>(nullptr);
        QVSceneSettings& settings = scene->getSettings();
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = 30.0;
        settings.fieldRenderingMode = 0;
        auto* footage = new QVFootage(nullptr, KWString("movie"), 0);
        scene->addRootNode(footage);
        std::shared_ptr<FLClip> opened;
        FLMediaManager::getInstance().open(KWURL(KWString(path)), opened);
        footage->setClip(opened);
        auto* element = new QVImageElement(nullptr, KWString("movie"), 0);
        scene->addRootNode(element);
        element->setFootage(footage, false, 0);
        element->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(kFrames, 30)));

        std::shared_ptr<FLClip> own;
        FLMediaManager::getInstance().open(KWURL(KWString(path)), own);
        clip = std::dynamic_pointer_cast<FLMovieClip>(own);
    }
    ~Movie()
    {
        std::error_code error;
        std::filesystem::remove(path, error);
    }

    QVRenderParams params(int frame) const
    {
        QVRenderParams p;
        p.setWidth(kWidth);
        p.setHeight(kHeight);
        p.setDepth(8);
        p.setImageType(KWImageAttributes::kImageTypeBitmap);
        p.setImagePixelFormat(KWPixelFormat::kRGBA8);
        p.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        p.setOutputColorSpace(KWColorSpaceCache::sRGB());
        VxRenderingTechnology technology = p.getRenderingTechnology();
        technology.setIsCPU(true);
        p.setRenderingTechnology(technology);
        p.state.time = CMTimeMake(frame, 30);
        p.clearHashes();
        return p;
    }
};

Movie& movie()
{
    static Movie m;
    return m;
}

void BM_ProResLayerThroughTheRenderer(benchmark::State& state)
{
    Movie& m = movie();
    GLRenderer renderer;
    int n = 0;
    for (auto _ : state) {
        QVRenderParams params = m.params(n++ % kFrames);
        benchmark::DoNotOptimize(renderer.render(m.scene.get(), params));
        benchmark::DoNotOptimize(params.getRenderedImage().get());
    }
}
BENCHMARK(BM_ProResLayerThroughTheRenderer)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

void BM_DecodeAndRenderTheBitmapNode(benchmark::State& state)
{
    Movie& m = movie();
    NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(true);
    const QVRenderParams params = m.params(0);
    int n = 0;
    for (auto _ : state) {
        std::shared_ptr<KWBitmap> frame;
        m.clip->getFrameAtIndex(static_cast<std::uint64_t>(n++ % kFrames), frame);
        NBRef<NBNode> node = RSNimbrel::createBitmapNode(frame, KWVector2<int>{0, 0}, true);
        std::shared_ptr<KWBitmap> out =
            RSNimbrel::renderNodeToBitmap(nb.get(), node.get(), KWRect<int>(0, 0, kWidth, kHeight),
                                          KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                                          params.getRenderingTechnology());
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_DecodeAndRenderTheBitmapNode)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

} // namespace
