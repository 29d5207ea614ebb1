// The PulseAudio output device: one playback stream of float32 samples on a
// threaded main loop; the stream's write requests render the mixer on the
// loop's thread.

#include <sonavel/QXDevice.h>

#include "QXDeviceImpl.h"

#include "SVLazyLibraries.h"

#include <string>
#include <vector>

namespace {

// Control calls come from outside threads and callbacks run on the loop's thread; the threaded
// main loop's lock guards the state both share. The waiting calls follow one pattern: take the
// lock, start an operation, then sleep in pa_threaded_mainloop_wait, which releases the lock until
// a callback signals. connect must succeed before start is called.
class PulseDevice final : public QXDeviceImpl {
public:
    // Order matters: stop() needs the loop still running to drain the stream. The thread is then
    // halted without the lock held, so the context can be torn down with no locking, and the loop
    // goes last because the context uses its API. Must not run on the loop's thread, which
    // pa_threaded_mainloop_stop joins. The null checks let it clean up after a connect that failed
    // at any step.
    ~PulseDevice() override
    {
        stop();
        if (_loop)
            pa_threaded_mainloop_stop(_loop);
        if (_context) {
            pa_context_disconnect(_context);
            pa_context_unref(_context);
        }
        if (_loop)
            pa_threaded_mainloop_free(_loop);
    }

    QXStatus connect(const char* server, const char* name)
    {
        if (!sv::lazy::pulse().load())
            return kQXDeviceErr;
        _loop = pa_threaded_mainloop_new();
        if (!_loop)
            return kQXDeviceErr;
        _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), name ? name : "plexa");
        if (!_context)
            return kQXDeviceErr;
        pa_context_set_state_callback(_context, &PulseDevice::contextState, this);
        if (pa_context_connect(_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return kQXDeviceErr;
        // Held across the thread's start, so no state change can be signalled before the loop
        // below is ready to wait for it.
        pa_threaded_mainloop_lock(_loop);
        if (pa_threaded_mainloop_start(_loop) < 0) {
            pa_threaded_mainloop_unlock(_loop);
            return kQXDeviceErr;
        }
        bool ready = false;
        while (true) {
            const pa_context_state_t state = pa_context_get_state(_context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or terminated context never becomes ready, so waiting on would hang.
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(_loop);
        }
        if (ready) {
            // Only supplies the nominal rate; if the query fails, connect still succeeds and the
            // rate stays 0.
            pa_operation* op = pa_context_get_server_info(_context, &PulseDevice::serverInfo, this);
            while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_threaded_mainloop_wait(_loop);
            if (op)
                pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(_loop);
        return ready ? kQXNoErr : kQXDeviceErr;
    }

    QXStatus start(std::uint32_t channels, double rate, RenderProc render, void* context) override
    {
        stop();
        // Written as !(rate >= 1.0) so that NaN is rejected too. The channel limit also keeps the
        // narrowing to uint8_t below lossless.
        if (channels == 0 || channels > PA_CHANNELS_MAX || !(rate >= 1.0) || rate > PA_RATE_MAX)
            return kQXParamErr;
        pa_threaded_mainloop_lock(_loop);
        _render = render;
        _renderContext = context;
        _channels = channels;
        framesPlayed.store(0);
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32LE;
        // Any fraction is dropped: 44100.9 becomes 44100.
        spec.rate = static_cast<std::uint32_t>(rate);
        spec.channels = static_cast<std::uint8_t>(channels);
        pa_channel_map map;
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        _stream = pa_stream_new(_context, "Playback", &spec, &map);
        QXStatus status = kQXDeviceErr;
        // The first write request may come while the stream gets ready.
        _running = true;
        if (_stream) {
            pa_stream_set_write_callback(_stream, &PulseDevice::writeRequest, this);
            pa_stream_set_state_callback(_stream, &PulseDevice::streamState, this);
            pa_buffer_attr attr;
            attr.maxlength = static_cast<std::uint32_t>(-1);
            // Asks for 50 ms of buffered audio. At 48000 Hz in stereo that is 2400 frames of 8
            // bytes, or 19200 bytes. The fields set to -1 leave the choice to the server.
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(50000, &spec));
            attr.prebuf = static_cast<std::uint32_t>(-1);
            attr.minreq = static_cast<std::uint32_t>(-1);
            attr.fragsize = static_cast<std::uint32_t>(-1);
            if (pa_stream_connect_playback(_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0) {
                while (true) {
                    const pa_stream_state_t state = pa_stream_get_state(_stream);
                    if (state == PA_STREAM_READY) {
                        status = kQXNoErr;
                        break;
                    }
                    if (!PA_STREAM_IS_GOOD(state))
                        break;
                    // Releases the lock while asleep, which lets the loop's thread deliver state
                    // changes and early write requests.
                    pa_threaded_mainloop_wait(_loop);
                }
            }
            if (status != kQXNoErr) {
                pa_stream_unref(_stream);
                _stream = nullptr;
            }
        }
        _running = status == kQXNoErr;
        pa_threaded_mainloop_unlock(_loop);
        return status;
    }

    void stop() override
    {
        if (!_loop)
            return;
        // Callbacks already run with the lock held, and waiting for a drain there would block the
        // very thread that has to complete it. Both the locking and the waiting therefore depend
        // on this.
        const bool inLoop = pa_threaded_mainloop_in_thread(_loop) != 0;
        if (!inLoop)
            pa_threaded_mainloop_lock(_loop);
        _running = false;
        if (_stream && inLoop) {
            // Stopped from a render: what was written still plays out; the
            // stream goes once drained.
            pa_stream* stream = _stream;
            // From here the stream belongs to the drain callback. Clearing the field also tells
            // writeRequest, further up the call stack, that its stream is gone.
            _stream = nullptr;
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_operation* op = pa_stream_drain(stream, &PulseDevice::drainedThenClose, nullptr);
            if (op) {
                // Drops only this reference; the drain carries on and ends in drainedThenClose.
                pa_operation_unref(op);
            } else {
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
        }
        if (_stream) {
            // Cleared before draining so that no further audio is rendered while the tail plays.
            pa_stream_set_write_callback(_stream, nullptr, nullptr);
            pa_stream_set_state_callback(_stream, nullptr, nullptr);
            if (!inLoop) {
                // Let what was written play out before the stream goes.
                pa_operation* op = pa_stream_drain(_stream, &PulseDevice::drained, this);
                while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                    pa_threaded_mainloop_wait(_loop);
                if (op)
                    pa_operation_unref(op);
            }
            pa_stream_disconnect(_stream);
            pa_stream_unref(_stream);
            _stream = nullptr;
        }
        if (!inLoop)
            pa_threaded_mainloop_unlock(_loop);
    }

    // Falls back to 44100 when the server's rate is unknown.
    double nominalSampleRate() const override { return _serverRate > 0 ? double(_serverRate) : 44100.0; }

private:
    static void contextState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseDevice*>(self)->_loop, 0);
    }
    static void streamState(pa_stream*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseDevice*>(self)->_loop, 0);
    }
    static void drained(pa_stream*, int, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseDevice*>(self)->_loop, 0);
    }
    static void drainedThenClose(pa_stream* stream, int, void*)
    {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    static void serverInfo(pa_context*, const pa_server_info* info, void* self)
    {
        auto* device = static_cast<PulseDevice*>(self);
        // A failed query passes null; the signal below is still sent so that connect wakes up.
        if (info)
            device->_serverRate = info->sample_spec.rate;
        pa_threaded_mainloop_signal(device->_loop, 0);
    }
    // Renders in blocks of at most 4096 frames. A stereo request of 80000 bytes is 10000 frames,
    // handled as 4096, 4096 and 1808. Bytes short of a whole frame are left out.
    static void writeRequest(pa_stream* stream, std::size_t bytes, void* self)
    {
        auto* device = static_cast<PulseDevice*>(self);
        const std::size_t frameBytes = sizeof(float) * device->_channels;
        std::size_t frames = bytes / frameBytes;
        while (frames > 0 && device->_running && device->_stream == stream) {
            const std::size_t n = std::min<std::size_t>(frames, 4096);
            device->_buffer.resize(n * device->_channels);
            device->_render(device->_renderContext, device->_buffer.data(), static_cast<std::uint32_t>(n));
            // Compared by pointer only, since the render may have called stop(). The block just
            // rendered is then discarded.
            if (device->_stream != stream)
                return; // stopped from inside the render
            // With no free callback given, PulseAudio copies the data, so the buffer can be reused
            // for the next block.
            pa_stream_write(stream, device->_buffer.data(), n * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            // Counts frames handed to the stream, which run ahead of what has been heard.
            device->framesPlayed.fetch_add(n);
            frames -= n;
        }
    }

    pa_threaded_mainloop* _loop = nullptr;
    pa_context* _context = nullptr;
    pa_stream* _stream = nullptr;
    std::uint32_t _serverRate = 0;
    std::uint32_t _channels = 2;
    // Touched under the loop's lock or on its thread, hence a plain bool.
    bool _running = false;
    RenderProc _render = nullptr;
    void* _renderContext = nullptr;
    // Kept between requests so that its capacity is reused.
    std::vector<float> _buffer;
};

} // namespace

// On success the caller receives the new device through out; on failure the device is deleted and
// *out is left untouched.
QXStatus QXDeviceCreatePulse(const char* server, const char* clientName, QXDeviceRef* out)
{
    if (!out)
        return kQXParamErr;
    auto* device = new PulseDevice;
    const QXStatus status = device->connect(server, clientName);
    if (status != kQXNoErr) {
        delete device;
        return status;
    }
    *out = device;
    return kQXNoErr;
}
