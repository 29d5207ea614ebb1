/*
 * Keeps the process's output format in three separate atomics; a refused value leaves the earlier
 * one in place.
 */
#include <Talvex/Audio/QVAudioHardwareSettings.h>

#include <cmath>

QVAudioHardwareSettings& QVAudioHardwareSettings::getInstance()
{
    // Never destroyed: scene settings may be made during process teardown.
    static QVAudioHardwareSettings* settings = new QVAudioHardwareSettings;
    return *settings;
}

void QVAudioHardwareSettings::setNumChannels(std::uint32_t channels)
{
    if (channels != 0)
        _numChannels.store(channels, std::memory_order_relaxed);
}

void QVAudioHardwareSettings::setBytesPerSample(std::uint32_t bytes)
{
    if (bytes != 0)
        _bytesPerSample.store(bytes, std::memory_order_relaxed);
}

bool QVAudioHardwareSettings::setSampleRate(double rate)
{
    // NaN <= 0 is false, so the comparison alone would let NaN through.
    if (!std::isfinite(rate) || rate <= 0)
        return false;
    _sampleRate.store(rate, std::memory_order_relaxed);
    return true;
}

void QVAudioHardwareSettings::reset()
{
    // Each store is atomic by itself; a reader running alongside may see some values reset and
    // others not yet.
    _numChannels.store(kDefaultNumChannels, std::memory_order_relaxed);
    _bytesPerSample.store(kDefaultBytesPerSample, std::memory_order_relaxed);
    _sampleRate.store(kDefaultSampleRate, std::memory_order_relaxed);
}
