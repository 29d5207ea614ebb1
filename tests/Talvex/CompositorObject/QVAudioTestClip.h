/*
 * Computes audio on request from a function the test supplies. The constructor describes the
 * tracks to the base clip and keeps the channel counts, from which getAudio later sizes its
 * buffers. A read returns either one interleaved buffer for a single track or one buffer per
 * channel across the tracks. The failure switch and the read counter are atomic, so a test can use
 * them while another thread reads.
 */
#pragma once

// A clip whose sound a test knows sample by sample, for the audio tracks'
// tests: frame f of channel c of track t holds value(t, c, f).

#include <footloom/FLAudioRequest.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>

#include <atomic>
#include <functional>
#include <vector>

namespace qvaudiotest {

class SoundClip : public FLTestClip {
public:
    using Value = std::function<float(std::uint32_t track, std::uint32_t channel, std::uint64_t frame)>;

    /// Tracks of the given channel counts, `frames` frames each at `rate`.
    SoundClip(std::vector<std::uint32_t> channels, std::uint64_t frames, double rate, Value value,
              const char* url = "/media/sound.wav")
        : FLTestClip(KWURL(KWString(url))), _value(std::move(value))
    {
        std::vector<AudioTrack> tracks;
        for (std::uint32_t n : channels) {
            AudioTrack track;
            track.sampleRate = rate;
            track.sampleCount = frames;
            for (std::uint32_t c = 0; c < n; ++c)
                track.channels.push_back({"ch" + std::to_string(c + 1), c + 1});
            tracks.push_back(track);
        }
        _frames = frames;
        setAudioTracks(tracks);
        // Moved last, because the loop above still reads the counts.
        _channels = std::move(channels);
    }

    /// Reads fail from now on (or succeed again).
    void setFailing(bool on) { _failing = on; }

    std::int32_t getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest& request,
                          std::vector<std::vector<float>>& buffers) override
    {
        // Counted before the failure check, so failed reads count too.
        reads.fetch_add(1);
        if (_failing)
            return kFLErrBadData;
        buffers.clear();
        // A read past the end is shortened, not refused: with 100 frames, 20 from frame 90 give
        // 10, and a start at or beyond 100 gives empty buffers without an error.
        const std::uint64_t end = std::min<std::uint64_t>(first + count, _frames);
        const std::uint64_t n = end > first ? end - first : 0;
        if (request.layout == FLAudioRequest::kSplitAllTracks) {
            // Buffers come track by track: counts {2, 1} give three buffers, the last for track 1.
            for (std::uint32_t t = 0; t < _channels.size(); ++t)
                for (std::uint32_t c = 0; c < _channels[t]; ++c) {
                    std::vector<float> one(n);
                    for (std::uint64_t f = 0; f < n; ++f)
                        one[f] = _value(t, c, first + f);
                    buffers.push_back(std::move(one));
                }
            return kFLNoErr;
        }
        if (request.track >= _channels.size())
            return kFLErrNoSuchItem;
        const std::uint32_t ch = _channels[request.track];
        // Channels are interleaved, so in stereo frame 3 of channel 1 is at index 7.
        std::vector<float> out(n * ch);
        for (std::uint64_t f = 0; f < n; ++f)
            for (std::uint32_t c = 0; c < ch; ++c)
                out[f * ch + c] = _value(request.track, c, first + f);
        buffers.push_back(std::move(out));
        return kFLNoErr;
    }

    std::atomic<int> reads{0};

private:
    Value _value;
    std::vector<std::uint32_t> _channels;
    std::uint64_t _frames = 0;
    std::atomic<bool> _failing{false};
};

} // namespace qvaudiotest
