/*
 * Plays numbered stills, or an explicit list of files, as one clip. The first frame is opened to
 * learn the size and pixel format, which then stand for the whole sequence; the others are opened
 * when their time is asked for and must have the same size. A request goes from time to index to
 * file, and the last decoded frame is kept. The mutex guards the rate, that kept frame and the
 * error message, and is not held while a file is read or decoded.
 */
#include <footloom/FLSequenceClip.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLResult.h>
#include <footloom/FLStillClip.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>

#include <algorithm>
#include <cmath>

// A missing or damaged later frame does not fail here but when it is shown. When the first frame
// cannot be opened, its own code and reason are passed on.
std::int32_t FLSequenceClip::open(const KWURL& url, const FLMediaLimits& limits,
                                  std::shared_ptr<FLSequenceClip>& clip, std::string* reason)
{
    clip.reset();
    if (!url.isSequence() || url.getSequenceLength() < 1) {
        if (reason)
            *reason = url.getPath().toUTF8() + ": not an image sequence";
        return kFLErrFileNotFound;
    }
    std::shared_ptr<FLStillClip> first;
    const std::int32_t code = FLStillClip::open(url.getURLforIndex(0), limits, first, reason);
    if (code != kFLNoErr)
        return code;
    clip.reset(new FLSequenceClip(url, *first, limits));
    return kFLNoErr;
}

// The list sets the frame order, so the files need neither numbers nor a gapless run. `url` names
// the clip and is not used to find frames.
std::int32_t FLSequenceClip::openFiles(const KWURL& url, const std::vector<std::string>& files,
                                       const FLMediaLimits& limits, std::shared_ptr<FLSequenceClip>& clip,
                                       std::string* reason)
{
    clip.reset();
    if (files.empty()) {
        if (reason)
            *reason = url.getPath().toUTF8() + ": no frames";
        return kFLErrFileNotFound;
    }
    std::shared_ptr<FLStillClip> first;
    const std::int32_t code = FLStillClip::open(KWURL(KWString(files.front())), limits, first, reason);
    if (code != kFLNoErr)
        return code;
    clip.reset(new FLSequenceClip(url, *first, limits, files));
    return kFLNoErr;
}

// The frame count reads _files, not the parameter, which has been moved from by then; _files must
// therefore be declared ahead of _frames. Both ways of opening ensure at least one frame, which
// the `_frames - 1` in frameIndexAt relies on.
FLSequenceClip::FLSequenceClip(const KWURL& url, const FLStillClip& first, const FLMediaLimits& limits,
                               std::vector<std::string> files)
    : FLClip(url), _files(std::move(files)), _header(first.getImageHeader()), _formatName(first.getFormatName()),
      _width(first.getWidth()), _height(first.getHeight()),
      _frames(_files.empty() ? static_cast<std::uint64_t>(url.getSequenceLength()) : _files.size()),
      _limits(limits)
{
}

FLSequenceClip::~FLSequenceClip() = default;

bool FLSequenceClip::isFloatOutput() const
{
    return KWPixelFormat::isFloat(FLStillClip::decodedChannelOrder(_header));
}

std::int32_t FLSequenceClip::getVideoDescription(FLVideoDescription& description) const
{
    description = FLVideoDescription{};
    description.width = _width;
    description.height = _height;
    description.layerCount = 1;
    description.frameCount = _frames;
    // getFrameRate takes the mutex itself, and std::mutex cannot be locked twice by one thread, so
    // this must not be called with _mutex held.
    description.displayFrameRate = getFrameRate();
    // Numbered stills say nothing of the shape of their pixels (0), as a
    // single still does not.
    description.pixelAspectRatio = 0.0;
    description.duration = _frames;
    return kFLNoErr;
}

std::int32_t FLSequenceClip::getLayerDescription(std::int32_t layer, FLLayerDescription& description) const
{
    if (layer != 0 && layer != 1)
        return kFLErrNoSuchItem;
    description = FLLayerDescription{};
    description.width = _width;
    description.height = _height;
    description.channelOrder = FLStillClip::decodedChannelOrder(_header);
    if (layer == 1)
        description.name = getShortName().toUTF8();
    return kFLNoErr;
}

bool FLSequenceClip::setFrameRate(double rate)
{
    // NaN, infinities, zero and negative rates are refused and the old rate stays, so a rate
    // accepted here is positive and finite.
    if (!std::isfinite(rate) || rate < 0.001)
        return false;
    std::lock_guard<std::mutex> lock(_mutex);
    _rate = rate;
    return true;
}

double FLSequenceClip::getFrameRate() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _rate;
}

CMTime FLSequenceClip::getFrameDuration() const
{
    // Exact for whole rates and for the NTSC rates (n × 1000/1001).
    const double rate = getFrameRate();
    const double ntsc = rate * 1001.0 / 1000.0;
    // 24000/1001 times 1.001 is 24, giving 1001/24000 of a second. A typed 23.976 gives 23.999976,
    // too far off, and ends as 1000000/23976000 below. The second test keeps whole rates out: 1000
    // would give 1001 here, but belongs to 1/1000.
    if (std::fabs(ntsc - std::round(ntsc)) < 1e-6 && std::fabs(rate - std::round(rate)) > 1e-6)
        return CMTimeMake(1001, static_cast<std::int32_t>(std::round(ntsc) * 1000));
    if (std::fabs(rate - std::round(rate)) < 1e-9)
        return CMTimeMake(1, static_cast<std::int32_t>(std::round(rate)));
    return CMTimeMake(1000000, static_cast<std::int32_t>(std::round(rate * 1000000.0)));
}

KWURL FLSequenceClip::getFrameURL(std::uint64_t index) const
{
    // An index past the end of the list gives the last file.
    if (!_files.empty())
        return KWURL(KWString(_files[static_cast<std::size_t>(std::min<std::uint64_t>(index, _files.size() - 1))]));
    return getURL().getURLforIndex(static_cast<long>(index));
}

std::uint64_t FLSequenceClip::frameIndexAt(CMTime time) const
{
    const double seconds = CMTimeGetSeconds(time);
    // Times that are not finite, and those at or before zero, show the first frame.
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0;
    // A frame's start counts as that frame despite rounding in the product.
    const double frame = std::floor(seconds * getFrameRate() + 1e-9);
    // Times past the end hold the last frame. Comparing as doubles first also keeps a value too
    // large for 64 bits from reaching the cast.
    if (frame >= static_cast<double>(_frames - 1))
        return _frames - 1;
    return static_cast<std::uint64_t>(frame);
}

// The lock is taken twice, around the cache lookup and around storing the result. Two threads may
// thus decode at once, and the one that finishes last leaves its frame in the cache.
std::int32_t FLSequenceClip::getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                              std::shared_ptr<KWBitmap>& bitmap)
{
    const std::uint64_t index = frameIndexAt(time);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_cached && _cachedIndex == index) {
            bitmap = _cached;
            return kFLNoErr;
        }
    }
    const KWURL frameURL = getFrameURL(index);
    std::shared_ptr<FLStillClip> still;
    std::string reason;
    std::int32_t code = FLStillClip::open(frameURL, _limits, still, &reason);
    std::shared_ptr<KWBitmap> frame;
    // The size was already promised by getVideoDescription, so a frame of another size is refused,
    // not scaled.
    if (code == kFLNoErr && (still->getWidth() != _width || still->getHeight() != _height)) {
        code = kFLErrBadData;
        reason = frameURL.getPath().toUTF8() + ": the frame's size differs from the sequence's";
    }
    if (code == kFLNoErr) {
        FLFrameRequest merged = request;
        // Layer 0 is the merged picture. The sequence shows a single layer, and passing its number
        // 1 on would pick the first layer of a layered PSD frame.
        merged.layer = 0;
        code = still->getFrameAsBitmap(time, merged, frame);
        if (code != kFLNoErr)
            reason = still->getLastError();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // A failure leaves the kept frame and the caller's `bitmap` as they were.
    if (code != kFLNoErr) {
        _lastError = reason;
        return code;
    }
    _lastError.clear();
    // Cache and caller share one bitmap, so writing into the one handed out would change the kept
    // frame.
    _cached = frame;
    _cachedIndex = index;
    bitmap = std::move(frame);
    return kFLNoErr;
}

std::string FLSequenceClip::getLastError() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastError;
}

// Frees the clip's hold on the frame; a caller that still has the bitmap keeps it alive. The next
// request decodes again.
void FLSequenceClip::makeIdle()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _cached.reset();
    _cachedIndex = UINT64_MAX;
}

std::int32_t FLSequenceClip::getAudioDescription(std::uint32_t, FLAudioDescription&) const
{
    return kFLErrNoSuchItem;
}

std::string FLSequenceClip::getAudioChannelName(std::uint32_t, std::uint32_t) const { return {}; }

std::uint32_t FLSequenceClip::getAudioChannelSpeakerPosition(std::uint32_t, std::uint32_t) const { return 0; }
