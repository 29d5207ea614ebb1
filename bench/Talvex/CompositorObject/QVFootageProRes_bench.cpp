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
// Profiled again (perf, load about 14): 256 ms against 141 ms CPU a frame,
// 1.8x. A fifth of the renderer's time is pow() in the footage's colour
// conversion (the movie's Rec. 709 curve into the working space and back
// out, per channel and pixel), a third the processor renderer rounding its
// working pixels to half floats (frexp and scalbn per channel); decoding is
// under a tenth. Tabulated transfer curves and a half-float rounding
// without libm calls would take it near the goal.
//
// A cached frame's hit hands out the cached bitmap itself: about 0.2 us
// against 5 ms for copying the frame's pixels.

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>

#include <support/MediaFixtures.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>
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
    QVFootage* item = nullptr;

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
        item = footage;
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

// A frame the render cache holds: the footage's cached-frame look-up
// against copying the frame's pixels (the least a hit could cost if it
// handed out a copy). Frames are asked in a shuffled order over 16 cached
// frames (all within the cache's budget), so no single entry stays hot.
constexpr int kCachedFrames = 16;

struct CachedFrames {
    QVFootage* footage = nullptr;
    QVRenderParams params;
    FLFrameRequest request;
    std::vector<CMTime> times;
    std::vector<KWHash128> keys;
    std::vector<std::shared_ptr<KWBitmap>> frames;
    std::vector<int> order;
    CachedFrames()
    {
        Movie& m = movie();
        QVCacheManager::Instance()->setImageCache(std::uint64_t(1) << 30);
        footage = m.item;
        params = m.params(0);
        for (int i = 0; i < kCachedFrames; ++i) {
            times.push_back(CMTimeMake(i, 30));
            keys.push_back(footage->getCacheHashKey(times.back(), request, params));
            frames.push_back(footage->getCachedBitmap(params, request, times.back(), keys.back(), KWColorSpaceHandle()));
            order.push_back(i);
        }
        std::mt19937 random(5);
        std::shuffle(order.begin(), order.end(), random);
    }
};

CachedFrames& cached()
{
    static CachedFrames c;
    return c;
}

void BM_CachedFrameHit(benchmark::State& state)
{
    CachedFrames& c = cached();
    std::size_t n = 0;
    for (auto _ : state) {
        const int i = c.order[n++ % c.order.size()];
        benchmark::DoNotOptimize(
            c.footage->getCachedBitmap(c.params, c.request, c.times[static_cast<std::size_t>(i)],
                                       c.keys[static_cast<std::size_t>(i)], KWColorSpaceHandle())
                .get());
    }
}
BENCHMARK(BM_CachedFrameHit)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheCachedBitmap(benchmark::State& state)
{
    CachedFrames& c = cached();
    std::vector<unsigned char> copy(c.frames.front()->getSize());
    std::size_t n = 0;
    for (auto _ : state) {
        const KWBitmap& frame = *c.frames[static_cast<std::size_t>(c.order[n++ % c.order.size()])];
        std::memcpy(copy.data(), frame.getData(), std::min(copy.size(), frame.getSize()));
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_MemcpyOfTheCachedBitmap)->Unit(benchmark::kMicrosecond);

} // namespace
