#pragma once

#include <Talvex/TalvexExport.h>

#include <atomic>
#include <cstdint>

/// The audio format of the machine's output: channel count, sample size in
/// bytes and sample rate in Hz. New scene settings copy the three values.
///
/// There is one per process (getInstance), made on first use with 2
/// channels, 4 bytes per sample and 44100 Hz. The audio output layer, once
/// it has asked the default output device, stores the device's rate here
/// (setSampleRate); rates that are not finite and positive are refused.
/// Values are atomic: any thread may read them.
class QV_EXPORT QVAudioHardwareSettings {
public:
    static constexpr std::uint32_t kDefaultNumChannels = 2;
    static constexpr std::uint32_t kDefaultBytesPerSample = 4;
    static constexpr double kDefaultSampleRate = 44100.0;

    /// The process-wide settings (made on the first call, from any thread).
    static QVAudioHardwareSettings& getInstance();

    QVAudioHardwareSettings() = default;
    QVAudioHardwareSettings(const QVAudioHardwareSettings&) = delete;
    QVAudioHardwareSettings& operator=(const QVAudioHardwareSettings&) = delete;

    std::uint32_t getNumChannels() const { return _numChannels.load(std::memory_order_relaxed); }
    std::uint32_t getBytesPerSample() const { return _bytesPerSample.load(std::memory_order_relaxed); }
    double getSampleRate() const { return _sampleRate.load(std::memory_order_relaxed); }

    /// 0 is refused.
    void setNumChannels(std::uint32_t channels);
    /// 0 is refused.
    void setBytesPerSample(std::uint32_t bytes);
    /// Answers whether the rate was taken.
    bool setSampleRate(double rate);
    /// Back to 2, 4 and 44100.
    void reset();

private:
    std::atomic<std::uint32_t> _numChannels{kDefaultNumChannels};
    std::atomic<std::uint32_t> _bytesPerSample{kDefaultBytesPerSample};
    std::atomic<double> _sampleRate{kDefaultSampleRate};
};
