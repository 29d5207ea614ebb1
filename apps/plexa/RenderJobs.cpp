#include "ErrorText.h"
#include "RenderJobs.h"

#include "RenderCacheBudget.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Vantrix/VxGL.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <extenda/ADNPlugInService.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWInfo.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/TexturePool.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sched.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace plexa {

namespace {

/// The first word of the keys of a run's frames ("plxj").
constexpr std::uint32_t kRunKeyWord = 0x706c786au;

int depthCodeOf(int bitsPerChannel)
{
    return bitsPerChannel == 8 ? 0 : bitsPerChannel == 16 ? 1 : 2;
}

} // namespace

/// Shared by the run (main thread) and the client (workers).
struct RenderJobs::State {
    QVDocument* document = nullptr;
    VxRenderingTechnology technology;
    double scale = 1.0;
    std::optional<int> quality;
    unsigned colorMode = 0;
    RenderOutput::Encoding encoding; // 8-bit PNG unless set
    int jobs = 1;
    int tileThreads = 1;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<JobFrame>* frames = nullptr;
    RenderInterruption* interruption = nullptr;
    std::vector<NBRef<NBRenderer>> freeRenderers; // CPU only
    std::vector<NBRef<NBRenderer>> rendererOf;    // per frame in flight
    std::vector<std::chrono::steady_clock::time_point> startOf;
    std::vector<char> ended;
    bool stop = false; // a write failed: render no more
    std::size_t endedCount = 0;

    bool stopping() const { return stop || RenderInterruption::requested() != 0; }
    /// Ends frame i (under the mutex): its renderer goes back.
    void end(std::size_t i);
};

void RenderJobs::State::end(std::size_t i)
{
    if (ended[i])
        return;
    ended[i] = 1;
    ++endedCount;
    (*frames)[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startOf[i]).count();
    if (rendererOf[i]) {
        freeRenderers.push_back(rendererOf[i]);
        rendererOf[i].reset();
    }
    changed.notify_all();
}

namespace {

/// Writes each finished frame where it was rendered; a cancelled frame is
/// noted. Answers arrive on render-queue workers.
class FrameWriter : public QVRenderClient {
public:
    explicit FrameWriter(RenderJobs::State* state) : _state(state) {}

    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        const auto i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>((*result)->userData));
        JobFrame& frame = (*_state->frames)[i];
        const KWFramePhases::Bind phases(&frame.phases);
        // The idle pages of the frames drawn so far are deleted here, on a
        // worker whose context shares them: the frames of a moving scene
        // seldom ask for the same page sizes again, and kept for reuse they
        // would add up frame after frame.
        Rasterine::clearTexturePool();
        std::string error;
        std::string writeError;
        bool written = false;
        bool abandoned = false;
        // A plug-in process lost while the frame was under way fails it:
        // nothing is written, so a later run renders it again.
        std::vector<std::string> lost = ADNPlugInService::lossesSince(frame.lossesBefore);
        std::vector<std::string> skipped;
        for (const std::string& name : ADNPlugInService::misbehavingPlugIns())
            if (std::find(lost.begin(), lost.end(), name) == lost.end())
                skipped.push_back(name);
        try {
            const std::shared_ptr<KWImage>& image = (*result)->image;
            std::shared_ptr<KWBitmap> bitmap;
            if (image) {
                const KWFramePhases::Scope readingBack(KWFramePhases::kReadBack);
                bitmap = image->toBitmap();
            }
            if (!lost.empty()) {
                std::string names;
                for (const std::string& name : lost)
                    names += (names.empty() ? "" : ", ") + name;
                error = "the plug-in process of " + names + " was lost";
            } else if (!bitmap) {
                error = image ? "the scene renderer gave no bitmap" : "the scene renderer gave no image";
            } else if (_state->stopping()) {
                abandoned = true;
            } else {
                std::vector<unsigned char> png;
                {
                    const KWFramePhases::Scope encoding(KWFramePhases::kEncode);
                    png = RenderOutput::encodeFrame(*bitmap, _state->colorMode, _state->encoding);
                }
                try {
                    const KWFramePhases::Scope writing(KWFramePhases::kWrite);
                    written = RenderOutput::writeAtomically(frame.file, png, [&] {
                        _state->interruption->testPoint(frame.frame, RenderInterruption::Stage::writing);
                        return !_state->stopping();
                    });
                    abandoned = !written;
                } catch (const std::exception& e) {
                    writeError = errorText(e);
                }
            }
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        if (written)
            _state->interruption->testPoint(frame.frame, RenderInterruption::Stage::written);
        std::lock_guard lock(_state->mutex);
        frame.written = written;
        frame.notRendered = abandoned;
        frame.error = error;
        frame.writeError = writeError;
        frame.lostPlugIns = std::move(lost);
        frame.skippedPlugIns = std::move(skipped);
        if (!writeError.empty())
            _state->stop = true;
        _state->end(i);
    }

    void renderNodeCancelled(const CMTime*, void* userData) override
    {
        const auto i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(userData));
        std::lock_guard lock(_state->mutex);
        JobFrame& frame = (*_state->frames)[i];
        if (_state->stopping())
            frame.notRendered = true;
        else
            frame.error = "the scene renderer failed";
        _state->end(i);
    }

private:
    RenderJobs::State* _state;
};

} // namespace

int RenderJobs::defaultJobCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count >= 1 ? std::min(count, KWInfo::kMaxWorkerCount) : 1;
}

int RenderJobs::defaultGLJobCount()
{
    return std::min(2, defaultJobCount());
}

bool renderOnProcessor(bool cpu, bool gl)
{
    if (cpu || gl)
        return cpu;
    return VxGLIsSoftware();
}

int RenderJobs::defaultCPUJobCount()
{
    return NBCPURenderer::FusedByDefault() ? defaultGLJobCount() : defaultJobCount();
}

std::optional<int> RenderJobs::parseJobCount(const char* text)
{
    if (!text || !*text || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end || errno || n < 1 || n > KWInfo::kMaxWorkerCount)
        return std::nullopt;
    return static_cast<int>(n);
}

RenderJobs::RenderJobs(QVDocument& document, const VxRenderingTechnology& technology, double scale,
                       std::optional<int> quality, unsigned colorMode, int jobs)
    : _state(std::make_unique<State>())
{
    _state->document = &document;
    _state->technology = technology;
    _state->scale = scale;
    _state->quality = quality;
    _state->colorMode = colorMode;
    _state->jobs = std::max(1, jobs);
    _state->tileThreads = std::max(1, KWInfo::getWorkerCount());
    RenderCacheBudget::applyTo(document, !technology.getIsCPU());
    // Every frame in flight needs a worker of its own, and a run's queue
    // has no more: each worker that builds or draws a frame keeps a GL
    // context of its own, and the driver's state of a context (its
    // rasterizer, binning memory, compiled shaders) is large. With more
    // workers the frames would land on ever more of them as the render goes
    // on. The processor's renderers take their tile threads from one pool
    // they share. A queue of another size is made again (nothing runs on it
    // yet).
    if (RSNBRenderQueue::getQueue()->GetWorkerCount() != _state->jobs) {
        RSNBRenderQueue::setWorkerCount(_state->jobs);
        RSNBRenderQueue::shutdown();
    }
    if (_state->technology.getIsCPU()) {
        _state->technology.setNumberOfCoresToUse(_state->tileThreads);
        for (int i = 0; i < _state->jobs; ++i)
            _state->freeRenderers.push_back(NBRef<NBRenderer>(new NBCPURenderer()));
    }
    QVScene* scene = document.getScene();
    if (scene && !scene->getRenderManager())
        scene->setRenderManager(new QVRenderManager(scene));
}

RenderJobs::~RenderJobs() = default;

void RenderJobs::setCompression(RenderOutput::Compression compression)
{
    _state->encoding.compression = compression;
}

void RenderJobs::setEncoding(const RenderOutput::Encoding& encoding)
{
    _state->encoding = encoding;
}

int RenderJobs::getTileThreads() const
{
    return _state->tileThreads;
}

bool RenderJobs::run(std::vector<JobFrame>& frames, RenderInterruption& interruption,
                     const std::function<void(const JobFrame&)>& progress)
{
    State& s = *_state;
    QVScene* scene = s.document->getScene();
    s.frames = &frames;
    s.interruption = &interruption;
    s.rendererOf.assign(frames.size(), {});
    s.startOf.assign(frames.size(), {});
    s.ended.assign(frames.size(), 0);
    s.endedCount = 0;
    s.stop = false;
    if (!scene) {
        for (JobFrame& f : frames)
            if (!f.skipped)
                f.error = "the project has no scene";
        return true;
    }
    const std::uint32_t tag = scene->getRenderManager()->getJobTag();
    KWPtr<QVRenderClient> writer(new FrameWriter(&s));
    NBRenderQueue* queue = RSNBRenderQueue::getQueue();

    std::size_t next = 0;
    std::size_t started = 0;
    std::size_t reported = 0;
    bool cancelled = false;
    std::vector<std::size_t> order; // frames in the order they were requested
    std::unique_lock lock(s.mutex);
    for (;;) {
        while (!s.stopping() && started - s.endedCount < static_cast<std::size_t>(s.jobs) && next < frames.size()) {
            const std::size_t i = next++;
            if (frames[i].skipped)
                continue;
            // The export's render parameters, read on this thread.
            QVRenderParams params;
            const float scale = static_cast<float>(s.scale);
            QVFillExportRenderParams(*s.document, frames[i].time, s.quality.value_or(-1), false, scale, scale,
                                     depthCodeOf(s.technology.getBitsPerChannel()), KWColorSpaceCache::sRGB(),
                                     scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap,
                                     s.technology, 0, params);
            // A key of the run's own per frame: nothing of a run is stored in
            // the image cache, and no worker hashes the scene (hashing marks
            // its nodes) while this thread reads it for the next frame.
            const KWHash128 key(kRunKeyWord, static_cast<std::uint32_t>(tag),
                                static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) >> 32),
                                static_cast<std::uint32_t>(i) + 1u);
            NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, scene, frames[i].time, QVNBBuilderJob::kDontCare,
                                                         tag, key, false, writer));
            job->userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(i));
            job->SetFramePhases(&frames[i].phases);
            job->getProcessControl().setProgressHandler(&RenderInterruption::abortTest);
            if (!s.freeRenderers.empty()) {
                s.rendererOf[i] = s.freeRenderers.back();
                s.freeRenderers.pop_back();
                job->SetRenderer(s.rendererOf[i].get());
            }
            s.startOf[i] = std::chrono::steady_clock::now();
            frames[i].lossesBefore = ADNPlugInService::lossCount();
            ++started;
            order.push_back(i);
            if (queue->EnqueueRenderJob(job.get()) != 0) {
                frames[i].error = "the render queue refused the frame";
                s.end(i);
            }
        }
        // Report what ended, in request order.
        while (reported < order.size() && s.ended[order[reported]]) {
            const JobFrame& done = frames[order[reported++]];
            lock.unlock();
#ifdef __GLIBC__
            // What the frame's threads freed goes back to the system: each
            // worker keeps an arena of its own, and a frame's pages are large.
            malloc_trim(0);
#endif
            if (progress)
                progress(done);
            lock.lock();
        }
        if (reported == order.size() && (s.stopping() || next >= frames.size()))
            break;
        if (s.stopping()) {
            // The frames in flight are cancelled at each look, not once: a
            // frame's build hands its render on to the queue as a job of
            // its own, which may come after an earlier cancel. A cancel
            // aborts the renders under way (their renderers stop between
            // tiles and draws).
            lock.unlock();
            RSNBRenderQueue::CancelRenderJobsWithTag(tag, true);
            lock.lock();
            if (!cancelled) {
                cancelled = true;
                continue;
            }
        }
        if (reported < order.size() && s.ended[order[reported]])
            continue;
        if (!s.stopping() && started - s.endedCount < static_cast<std::size_t>(s.jobs) && next < frames.size())
            continue;
        // Signals only set a flag: look at it now and then.
        s.changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    for (std::size_t i = next; i < frames.size(); ++i)
        if (!frames[i].skipped)
            frames[i].notRendered = true;
    return std::none_of(frames.begin(), frames.end(), [](const JobFrame& f) { return !f.writeError.empty(); });
}

} // namespace plexa
