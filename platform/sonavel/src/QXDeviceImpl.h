#pragma once

// The device side the mixer sees (private to the layer).

#include <sonavel/QXDevice.h>

#include <atomic>
#include <cstdint>

struct QXDeviceImpl {
    /// Called on the device's rendering thread for `frames` interleaved
    /// frames of the channel count given to start.
    using RenderProc = void (*)(void* context, float* out, std::uint32_t frames);

    virtual ~QXDeviceImpl() = default;
    /// Opens a stream and starts rendering through `render`.
    virtual QXStatus start(std::uint32_t channels, double rate, RenderProc render, void* context) = 0;
    /// Stops rendering. From another thread it waits for a render in
    /// progress; from the rendering thread itself it only marks the stop.
    virtual void stop() = 0;
    virtual double nominalSampleRate() const { return 44100.0; }
    /// Seconds on the steady clock.
    double hostTime() const;

    std::atomic<std::uint64_t> framesPlayed{0};
};
