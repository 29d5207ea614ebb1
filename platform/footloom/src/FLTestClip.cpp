/*
 * Acts as a clip whose answers come from values set in memory, with frames painted on request
 * instead of decoded. Setup calls fill in the video and layer fields, the description methods
 * report them, and the frame method uses the same layer lookup to size its picture. One mutex
 * guards the request list, the forced error and the last error text. The other fields are read
 * without it, so set them before other threads start asking.
 */
#include <footloom/FLTestClip.h>

#include <footloom/FLResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <algorithm>
#include <cmath>
#include <cstring>

FLTestClip::FLTestClip(const KWURL& url) : FLClip(url) {}

FLTestClip::~FLTestClip() = default;

void FLTestClip::setVideo(std::uint32_t width, std::uint32_t height, std::uint64_t frameCount, CMTime frameDuration)
{
    _hasVideo = true;
    _width = width;
    _height = height;
    _frameCount = frameCount;
    _frameDuration = frameDuration;
}

void FLTestClip::removeVideo()
{
    // The size and frame count stay behind, but the queries here test this flag first. Dropping
    // the layer list means a later setVideo starts again with a single picture.
    _hasVideo = false;
    _layers.reset();
}

// Even an empty vector counts as a list: the layer count becomes 0 and layer 1 is refused, while
// layer 0 still answers.
void FLTestClip::setLayers(std::vector<FLLayerDescription> layers) { _layers = std::move(layers); }

void FLTestClip::setFrameError(std::int32_t code, std::string reason)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // kFLNoErr switches the forced failure off again; the reason reaches getLastError only once a
    // frame request has failed.
    _frameError = code;
    _frameErrorReason = std::move(reason);
}

std::int32_t FLTestClip::getVideoDescription(FLVideoDescription& description) const
{
    if (!_hasVideo)
        return kFLErrNoSuchItem;
    description = FLVideoDescription{};
    description.width = _width;
    description.height = _height;
    description.layerCount = _layers ? static_cast<std::uint32_t>(_layers->size()) : 1u;
    description.frameCount = _frameCount;
    const double seconds = CMTimeGetSeconds(_frameDuration);
    // A rate accepted by setFrameRate wins over the frame duration. Otherwise a duration of 1/25 s
    // gives 25, and a zero or invalid one (NaN fails the comparison) gives 0.
    description.displayFrameRate = _displayRate > 0.0 ? _displayRate : seconds > 0 ? 1.0 / seconds : 0.0;
    description.pixelAspectRatio = _pixelAspectRatio;
    description.fieldRenderingMode = _fieldDominance;
    // Counted in frames, not seconds.
    description.duration = _frameCount;
    return kFLNoErr;
}

bool FLTestClip::setFrameRate(double rate)
{
    // NaN compares false with everything, so the range test alone would let it through. A refused
    // rate leaves the earlier one in force.
    if (!std::isfinite(rate) || rate < 0.001)
        return false;
    _displayRate = rate;
    return true;
}

bool FLTestClip::setFrameCount(std::uint64_t count)
{
    if (!_followsProject || !_hasVideo)
        return false;
    _frameCount = count;
    return true;
}

bool FLTestClip::isOverrideColorSpaceSupported(const KWColorSpaceHandle& space) const
{
    if (!_hasVideo)
        return false;
    // No list at all accepts any space, whereas an empty list accepts none.
    if (!_supportedSpaces)
        return true;
    for (int id : *_supportedSpaces)
        if (KWColorSpaceHandle::isSameColorSpace(KWColorSpaceCache::getColorSpaceByID(id), space))
            return true;
    return false;
}

std::int32_t FLTestClip::getLayerDescription(std::int32_t layer, FLLayerDescription& description) const
{
    if (!_hasVideo || layer < 0)
        return kFLErrNoSuchItem;
    // Layer 0 is the whole picture and listed layers count from 1. With three layers, 1 to 3 map
    // to indexes 0 to 2 and 4 is refused; without a list, layer 1 is the whole picture too.
    if (layer == 0 || (!_layers && layer == 1)) {
        description = FLLayerDescription{};
        description.width = _width;
        description.height = _height;
        description.channelOrder = _channelOrder;
        return kFLNoErr;
    }
    if (!_layers || static_cast<std::size_t>(layer) > _layers->size())
        return kFLErrNoSuchItem;
    description = (*_layers)[static_cast<std::size_t>(layer) - 1];
    return kFLNoErr;
}

std::int32_t FLTestClip::getFrameAsBitmap(CMTime, const FLFrameRequest& request, std::shared_ptr<KWBitmap>& bitmap)
{
    {
        // This scope must end before the layer lookup, because the failure path below locks the
        // same non-recursive mutex again. The request is recorded before the error test, so failed
        // requests are listed as well.
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(request);
        if (_frameError != kFLNoErr) {
            _lastError = _frameErrorReason;
            return _frameError;
        }
    }
    FLLayerDescription layer;
    if (const std::int32_t code = getLayerDescription(request.layer, layer); code != kFLNoErr) {
        std::lock_guard<std::mutex> lock(_mutex);
        _lastError = "no such layer: " + std::to_string(request.layer);
        return code;
    }
    // A layer with a zero side still yields a bitmap, one pixel along that side.
    const int width = static_cast<int>(std::max<std::uint32_t>(layer.width, 1));
    const int height = static_cast<int>(std::max<std::uint32_t>(layer.height, 1));
    auto frame = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8,
                                            KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false);
    // Each layer its own grey, so that a test can tell which one it got.
    const unsigned char grey = static_cast<unsigned char>((request.layer * 40) & 0xFF);
    for (int y = 0; y < height; ++y) {
        // Rows are found by the bitmap's own stride, which may be more than four bytes per pixel.
        unsigned char* row = static_cast<unsigned char*>(frame->getData()) + frame->getBytesPerRow() * std::size_t(y);
        for (int x = 0; x < width; ++x) {
            // Layer 3 gives 120, while layer 7 wraps from 280 to 24; the greys repeat every 32
            // layers.
            row[4 * x + 0] = grey;
            row[4 * x + 1] = grey;
            row[4 * x + 2] = grey;
            row[4 * x + 3] = 255;
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // Success clears the text of an earlier failure. The caller's bitmap is replaced only here, so
    // a failed request leaves it as it was.
    _lastError.clear();
    bitmap = std::move(frame);
    return kFLNoErr;
}

std::string FLTestClip::getLastError() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastError;
}

std::int32_t FLTestClip::getAudioDescription(std::uint32_t track, FLAudioDescription& description) const
{
    if (track >= _tracks.size())
        return kFLErrNoSuchItem;
    const AudioTrack& t = _tracks[track];
    description = FLAudioDescription{};
    description.channels = static_cast<std::uint32_t>(t.channels.size());
    description.sampleRate = t.sampleRate;
    description.bytesPerSample = t.bytesPerSample;
    description.sampleCount = t.sampleCount;
    return kFLNoErr;
}

// The pointer leads into _tracks and holds only while that container is unchanged; null means that
// the track or the channel is out of range.
const FLTestClip::AudioChannel* FLTestClip::channel(std::uint32_t track, std::uint32_t channel) const
{
    if (track >= _tracks.size() || channel >= _tracks[track].channels.size())
        return nullptr;
    return &_tracks[track].channels[channel];
}

std::string FLTestClip::getAudioChannelName(std::uint32_t track, std::uint32_t ch) const
{
    const AudioChannel* c = channel(track, ch);
    return c ? c->name : std::string();
}

std::uint32_t FLTestClip::getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t ch) const
{
    const AudioChannel* c = channel(track, ch);
    return c ? c->speakerPosition : 0u;
}

std::vector<FLFrameRequest> FLTestClip::getFrameRequests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}
