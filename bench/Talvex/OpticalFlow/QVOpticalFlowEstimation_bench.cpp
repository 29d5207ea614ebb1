// Fields per second of optical-flow estimation on a 1280 × 720 clip at half
// resolution, the analysis's setting: the motion estimator over Ostrel (grey
// conversion, flip, downscale, DIS, the copies into the vector fields) with
// each field appended to a cache file and the table flushed, against bare
// cv::DISOpticalFlow::calc on the same frames already grey and downscaled.
// Rendering the source frames, the rest of the analysis loop, is not in
// either figure; the third figure is the whole loop (the analyzer rendering
// each frame of the clip through the render queue, then estimating and
// writing) on the same frames served by a test clip.
//
// Inputs: 12 frames of a smooth random texture, each shifted by a random
// whole-pixel step of up to 6 pixels from the previous one.
//
// Measured (13 shared cores under the load of several builds, real time,
// 11 fields a run): bare calc 337 ms (32.6 fields/s, OpenCV's default
// threads), the estimator with the cache file 320 ms (34.4 fields/s, its
// fixed 4 worker stripes): about 0.95 times the bare figure's time, within
// the goal of 1.3. The estimator's own work (grey conversion, flip and
// downscale of the RGBA frames, two 2 MB vector fields written and flushed
// a field) is small beside DIS itself.
//
// The whole loop (measured under a load average of 36, real time): 1,082 ms
// for the 11 fields (10.2 fields/s) against the bare calc's 328 ms (33.5
// fields/s) in the same run, 3.3 times the bare time (goal 1.3, not met).
// The difference is the twelve source frames rendered one at a time through
// the render queue at full size (1280 × 720 through the processor renderer's
// float pipeline and colour conversion) while the estimator waits: the loop
// keeps one request in flight. Meeting the goal would take rendering at the
// estimation size (half) and rendering the next frame while the current
// step estimates.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowMotionEstimator.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 12;

struct Clip {
    std::vector<std::shared_ptr<KWBitmap>> frames;
    std::vector<cv::Mat> grey;

    Clip()
    {
        std::mt19937 random(108);
        std::uniform_real_distribution<double> phase(0.0, 6.283);
        std::uniform_int_distribution<int> step(-6, 6);
        const double p1 = phase(random), p2 = phase(random), p3 = phase(random);
        int ox = 0, oy = 0;
        for (int f = 0; f < kFrames; ++f) {
            auto bitmap = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8,
                                                     KWColorSpaceCache::sRGB(), true);
            for (int y = 0; y < kHeight; ++y) {
                unsigned char* row = bitmap->getRowAddress(y);
                for (int x = 0; x < kWidth; ++x) {
                    const double u = x - ox, v = y - oy;
                    const double g = 128 + 50 * std::sin(u * 0.071 + p1) * std::cos(v * 0.053 + p2) +
                                     40 * std::sin((u + 2 * v) * 0.031 + p3) + 20 * std::cos(u * 0.19 - v * 0.13);
                    row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = static_cast<unsigned char>(std::lround(g));
                    row[4 * x + 3] = 255;
                }
            }
            cv::Mat rgba(kHeight, kWidth, CV_8UC4, bitmap->getData());
            cv::Mat g, small;
            cv::cvtColor(rgba, g, cv::COLOR_RGBA2GRAY);
            cv::resize(g, small, cv::Size(kWidth / 2, kHeight / 2), 0, 0, cv::INTER_AREA);
            grey.push_back(small);
            frames.push_back(bitmap);
            ox += step(random);
            oy += step(random);
        }
    }
};

const Clip& clip()
{
    static const Clip c;
    return c;
}

void BM_BareDISCalc(benchmark::State& state)
{
    const Clip& c = clip();
    cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
    std::int64_t fields = 0;
    for (auto _ : state) {
        for (int f = 0; f + 1 < kFrames; ++f) {
            cv::Mat flow;
            dis->calc(c.grey[f], c.grey[f + 1], flow);
            benchmark::DoNotOptimize(flow.data);
            ++fields;
        }
    }
    state.counters["fields/s"] = benchmark::Counter(double(fields), benchmark::Counter::kIsRate);
}

void BM_EstimatorWithCacheFile(benchmark::State& state)
{
    const Clip& c = clip();
    std::string folder = (std::filesystem::temp_directory_path() / "plexa-flowbench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    QVOpticalFlow::Private::MotionEstimator estimator;
    std::int64_t fields = 0;
    for (auto _ : state) {
        QVOpticalFlow::CacheFileInfo info;
        info.sourceWidth = kWidth;
        info.sourceHeight = kHeight;
        info.totalFields = kFrames - 1;
        QVOpticalFlow::CacheFile file;
        std::filesystem::remove(folder + "/clip.mv");
        if (QVOpticalFlow::CacheFile::openForWriting(KWURL(KWString(folder + "/clip.mv")), info, file) != 0) {
            state.SkipWithError("cannot write the cache file");
            break;
        }
        estimator.initForNextSequence(0, kFrames - 1, kWidth, kHeight, 0, 0, 1);
        std::vector<QVOpticalFlow::Private::VectorFieldInfo> out;
        for (int f = 0; f < kFrames; ++f) {
            // The estimator flips what it is given: a copy per run.
            state.PauseTiming();
            auto copy = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                                                   true);
            std::memcpy(copy->getData(), c.frames[f]->getData(), c.frames[f]->getSize());
            state.ResumeTiming();
            estimator.addFrame(std::uint32_t(f), copy);
            if (f == kFrames - 1)
                estimator.flush();
            for (;;) {
                out.clear();
                if (estimator.estimateMotion(out) != 0 || out.empty())
                    break;
                for (const auto& field : out) {
                    file.writeField(field.field, *field.vectors);
                    file.flush();
                    ++fields;
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["fields/s"] = benchmark::Counter(double(fields), benchmark::Counter::kIsRate);
}


/// The clip's frames, by frame number.
class BenchClip : public FLTestClip {
public:
    explicit BenchClip(const std::string& path) : FLTestClip(KWURL(KWString(path)))
    {
        setVideo(kWidth, kHeight, kFrames, CMTimeMake(1, 30));
    }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap) override
    {
        const long n = std::lround(std::floor(KW_CMTimeDivideToFloat64(time, CMTimeMake(1, 30)) + 1e-9));
        bitmap = clip().frames[std::size_t(std::clamp<long>(n, 0, kFrames - 1))];
        return 0;
    }
};

void BM_WholeAnalysisLoop(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "plexa-flowloop-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    QVApplication app;
    app.factories = &QVFactories::getInstance();
    registerBuiltInFactories(*app.factories);
    theApp = &app;
    rt::UserDefaults defaults(folder + "/preferences");
    QVPreferenceManager preferences(defaults);
    QVPreferenceManager* previous = QVPreferenceManager::_instance;
    QVPreferenceManager::_instance = &preferences;
    preferences.setOpticalFlowCacheMode(QVPreferenceManager::kQVOpticalFlowCacheOff);
    {
        QVDocument document(false);
        QVScene* scene = document.getScene();
        scene->getSettings().width = kWidth;
        scene->getSettings().height = kHeight;
        scene->getSettings().setFrameRate(30, false);
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        auto* footage = new QVFootage(nullptr, "clip", 7501);
        scene->addRootNodeBefore(footage, nullptr);
        footage->setClip(std::make_shared<BenchClip>(folder + "/clip.mov"));
        auto* element = new QVImageElement(nullptr, "clip", 7502);
        scene->addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
        root->setTimeOffset(kCMTimeZero, true);
        root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(kFrames, 30)), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
        element->setRetimeSamplingValue(3);
        const std::string cache = QVOpticalFlow::GetMotionVectorFileForClip(*footage).getPath().toUTF8();
        NBRenderQueue* queue = RSNBRenderQueue::getQueue();
        std::int64_t fields = 0;
        for (auto _ : state) {
            state.PauseTiming();
            element->setRetimeSamplingValue(1);
            element->setRetimeSamplingValue(3);
            std::filesystem::remove(cache);
            auto analyzer = std::make_unique<QVOpticalFlow::Private::AnalyzerImpl>();
            state.ResumeTiming();
            analyzer->analyze(element);
            do
                queue->WaitUntilIdle();
            while (analyzer->isAnalyzing());
            state.PauseTiming();
            QVOpticalFlow::CacheFile file;
            Chronalg::IntervalSet<std::uint32_t> present;
            if (QVOpticalFlow::CacheFile::openForReading(KWURL(KWString(cache)), file) == 0)
                file.getVectorFieldSet(present);
            fields += std::int64_t(QVOpticalFlow::count(present));
            file.reset();
            analyzer.reset();
            state.ResumeTiming();
        }
        state.counters["fields/s"] = benchmark::Counter(double(fields), benchmark::Counter::kIsRate);
    }
    QVPreferenceManager::_instance = previous;
    theApp = nullptr;
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_BareDISCalc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EstimatorWithCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeAnalysisLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
