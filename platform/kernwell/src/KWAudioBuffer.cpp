/*
 * Constructs sample buffers, either zero-filled or from given samples, keeping storage in floats
 * whatever the element size.
 */
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWException.h>

KWAudioBuffer::KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount)
    : _frames(channelCount == 0 ? 0 : frameCount), _channels(channelCount),
      _samples(std::size_t(_frames) * channelCount, 0.0f)
{
}

KWAudioBuffer::KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount, std::vector<float> samples)
    : _frames(frameCount), _channels(channelCount), _samples(std::move(samples))
{
    // Widening before multiplying keeps the product from wrapping at 32 bits.
    if (_samples.size() != std::size_t(frameCount) * channelCount)
        throw KWIllegalArgumentException("KWAudioBuffer: sample count is not frames x channels");
}

// Bytes are rounded up to whole floats: 3 frames of one 2-byte channel need 6 bytes, so 2 floats.
// `_frames` must be declared before `_samples`, whose size reads it.
KWAudioBuffer::KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount, std::uint32_t elementSize,
                             bool interleaved, double sampleRate)
    : _frames(channelCount == 0 || elementSize == 0 ? 0 : frameCount), _channels(channelCount),
      _elementSize(elementSize), _interleaved(interleaved), _sampleRate(sampleRate),
      _samples((std::size_t(_frames) * channelCount * elementSize + 3) / 4, 0.0f)
{
}
