/*
 * Provides an output device that discards its sound, and the calls that create, drive and destroy
 * devices. One private step renders a block through the caller's procedure and counts its frames;
 * either a paced thread or QXDeviceAdvance repeats that step. Rendering needs a start first and
 * ends once stop clears the running flag. State passes between threads under one mutex, but the
 * render procedure runs without it.
 */
#include <sonavel/QXDevice.h>

#include "QXDeviceImpl.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

double QXDeviceImpl::hostTime() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr std::uint32_t kNullBlockFrames = 512;

/// Renders into nothing: on the caller's thread (manual) or on a thread of
/// its own in step with the steady clock.
class NullDevice final : public QXDeviceImpl {
public:
    explicit NullDevice(bool realTime) : _realTime(realTime) {}
    ~NullDevice() override { stop(); }

    QXStatus start(std::uint32_t channels, double rate, RenderProc render, void* context) override
    {
        // Ends an earlier run and joins a thread left over from a stop made inside its own render
        // call; assigning to a joinable _thread below would terminate the program.
        stop();
        std::lock_guard<std::mutex> guard(_lock);
        _channels = channels;
        _rate = rate;
        _render = render;
        _context = context;
        _running = true;
        framesPlayed.store(0);
        if (_realTime)
            _thread = std::thread([this] { run(); });
        return kQXNoErr;
    }

    void stop() override
    {
        std::thread finished;
        {
            std::unique_lock<std::mutex> guard(_lock);
            _running = false;
            _wake.notify_all();
            // A thread cannot join itself, so a stop from inside the render call leaves _thread
            // for a later stop. Otherwise it is moved out and joined after the lock is released,
            // since it needs _lock to finish its block.
            if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
                finished = std::move(_thread);
            // A manual render in progress on another thread ends first.
            while (_rendering && _renderThread != std::this_thread::get_id())
                _idle.wait(guard);
        }
        if (finished.joinable())
            finished.join();
    }

    QXStatus advance(std::uint32_t frames)
    {
        if (_realTime)
            return kQXParamErr;
        std::uint32_t done = 0;
        while (done < frames) {
            // 1000 frames go out as 512 and then 488. A stop in between ends the loop, and the
            // answer is still kQXNoErr.
            const std::uint32_t n = std::min(frames - done, kNullBlockFrames);
            if (!renderOnce(n))
                break;
            done += n;
        }
        return kQXNoErr;
    }

private:
    /// One block; false when not running.
    bool renderOnce(std::uint32_t n)
    {
        RenderProc render;
        void* context;
        std::uint32_t channels;
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (!_running || !_render)
                return false;
            _rendering = true;
            _renderThread = std::this_thread::get_id();
            render = _render;
            context = _context;
            channels = _channels;
        }
        _buffer.resize(std::size_t(n) * channels);
        // Called without _lock, so the procedure may itself call stop(). _rendering and
        // _renderThread tell stop() whether to wait for this block or to return because it is the
        // same thread.
        render(context, _buffer.data(), n);
        framesPlayed.fetch_add(n);
        {
            std::lock_guard<std::mutex> guard(_lock);
            _rendering = false;
        }
        _idle.notify_all();
        return true;
    }

    void run()
    {
        const auto begin = std::chrono::steady_clock::now();
        std::uint64_t rendered = 0;
        while (true) {
            // Taken from the total rendered, not from the last wake, so lateness does not add up:
            // at 44100 Hz the block after the first 512 frames is due about 11.6 ms after begin.
            const auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(double(rendered) / _rate));
            {
                std::unique_lock<std::mutex> guard(_lock);
                _wake.wait_until(guard, due, [this] { return !_running; });
                if (!_running)
                    return;
            }
            if (!renderOnce(kNullBlockFrames))
                return;
            rendered += kNullBlockFrames;
        }
    }

    const bool _realTime;
    std::mutex _lock;
    std::condition_variable _wake, _idle;
    std::thread _thread;
    std::thread::id _renderThread;
    bool _running = false;
    bool _rendering = false;
    std::uint32_t _channels = 2;
    double _rate = 44100.0;
    RenderProc _render = nullptr;
    void* _context = nullptr;
    std::vector<float> _buffer;
};

} // namespace

QXStatus QXDeviceCreateNull(bool realTime, QXDeviceRef* out)
{
    if (!out)
        return kQXParamErr;
    *out = new NullDevice(realTime);
    return kQXNoErr;
}

QXStatus QXDeviceDestroy(QXDeviceRef device)
{
    if (!device)
        return kQXParamErr;
    device->stop();
    delete device;
    return kQXNoErr;
}

QXStatus QXDeviceGetNominalSampleRate(QXDeviceRef device, double* rate)
{
    if (!device || !rate)
        return kQXParamErr;
    *rate = device->nominalSampleRate();
    return kQXNoErr;
}

QXStatus QXDeviceAdvance(QXDeviceRef device, std::uint32_t frames)
{
    auto* null = dynamic_cast<NullDevice*>(device);
    // The cast gives null for a null handle as well as for another device type.
    return null ? null->advance(frames) : kQXParamErr;
}

QXStatus QXDeviceGetFramesPlayed(QXDeviceRef device, std::uint64_t* frames)
{
    if (!device || !frames)
        return kQXParamErr;
    *frames = device->framesPlayed.load();
    return kQXNoErr;
}
