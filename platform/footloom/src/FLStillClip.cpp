/*
 * Opens a single still image and decodes it on demand, either its merged picture or, for a PSD
 * file, one of its layers. Opening reads the file to check format, size, memory budget and
 * completeness, then lets the bytes go; a frame request reads the file again, compares it with
 * what was opened, decodes and keeps the bitmap. Large pictures in formats that can decode reduced
 * are decoded at a power-of-two reduction and budgeted for each request, others once on opening.
 * One mutex covers decoding, the kept bitmaps and the error message.
 */
#include <footloom/FLStillClip.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLResult.h>

#include <imageio/KWImageReader.h>
#include <imageio/KWPSDReader.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFramePhases.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRegularFile.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace {

// A complete PNG file ends with its IEND chunk; a few stray bytes after it
// are tolerated, as other readers do.
constexpr std::size_t kEndSearchBytes = 1024;

// Success as it stands: `return {}` gives kFLNoErr and no reason.
struct ReadResult {
    std::int32_t code = kFLNoErr;
    std::string reason;
};

// The bound goes into the read itself. A file that cannot be opened counts as not found, one over
// the bound as too large, and any other failed read as bad data.
ReadResult readBounded(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>& out)
{
    KWRegularFile file(path);
    if (!file.isOpen())
        return {kFLErrFileNotFound, path + ": " + file.reason()};
    if (!file.readAll(maxBytes, out))
        return {file.status() == KWRegularFile::Status::tooLarge ? kFLErrTooLarge : kFLErrBadData,
                path + ": " + file.reason()};
    return {};
}

bool endsWithEndChunk(const std::vector<unsigned char>& bytes)
{
    // Files shorter than the window are searched from the start; in one of 5000 bytes the search
    // begins at byte 3976.
    const std::size_t from = bytes.size() > kEndSearchBytes ? bytes.size() - kEndSearchBytes : 0;
    const std::string_view tail(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
    return tail.rfind("IEND") != std::string_view::npos;
}

ReadResult checkSize(const std::string& path, std::uint32_t width, std::uint32_t height, const FLMediaLimits& limits)
{
    if (width == 0 || height == 0)
        return {kFLErrBadData, path + ": the picture is empty"};
    // Multiplied in 64 bits: two 32-bit sides can pass what 32 bits hold even when each is within
    // maxSide.
    if (width > limits.maxSide || height > limits.maxSide ||
        std::uint64_t(width) * std::uint64_t(height) > limits.maxPixels)
        return {kFLErrTooLarge, path + ": the picture (" + std::to_string(width) + " x " + std::to_string(height) +
                                    ") exceeds the size limit"};
    return {};
}

// Declared ahead because checkDecodedBytes uses it and its body comes further down.
std::uint64_t wholeDecodedBytes(const KWImageHeader& header);

/// Refuses a still whose decoded pixels would pass the byte budget: a file
/// of a megabyte may claim a picture of gigabytes, and the render makes
/// several copies of it at working depth. `atFrameSize` names the size a
/// frame asked for in the message (a still that decodes reduced is held to
/// the budget at the size each frame needs).
ReadResult checkDecodedBytes(const std::string& path, const KWImageHeader& header, const FLMediaLimits& limits,
                             bool atFrameSize = false)
{
    const std::uint64_t bytes = wholeDecodedBytes(header);
    if (bytes <= limits.maxDecodedBytes)
        return {};
    // In MiB, rounded up, from a megabyte on.
    const auto size = [](std::uint64_t n) {
        constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
        // 1048575 stays in bytes and 1048577 reads "2 MiB". Rounding up lets a picture one byte
        // over a budget of 512 MiB read as 513, not as the same figure.
        return n < kMiB ? std::to_string(n) + " bytes" : std::to_string((n + kMiB - 1) / kMiB) + " MiB";
    };
    return {kFLErrTooLarge, path + ": the picture (" + std::to_string(header.width) + " x " +
                                std::to_string(header.height) + ", " + std::to_string(header.bitsPerComponent) +
                                " bits a component) would take " + size(bytes) + " decoded" +
                                (atFrameSize ? " at the size the frame shows it" : "") + ", more than the " +
                                size(limits.maxDecodedBytes) + " a still may take"};
}

/// Bytes of the whole picture once decoded.
std::uint64_t wholeDecodedBytes(const KWImageHeader& header)
{
    // Counts the format the pixels are decoded into, not the file's own depth: an 8-bit colour
    // JPEG of 4000 × 3000 becomes RGBA at 4 bytes a pixel, 48,000,000 bytes. An order
    // KWPixelFormat does not know is counted at 16 bytes, as much as four floats.
    const std::int32_t order = FLStillClip::decodedChannelOrder(header);
    const std::uint64_t pixelBytes =
        KWPixelFormat::isValid(order)
            ? static_cast<std::uint64_t>(
                  KWPixelFormat(static_cast<KWPixelFormat::ChannelOrder>(order)).getBytesPerPixel())
            : 16;
    return std::uint64_t(header.width) * header.height * pixelBytes;
}

/// Whether the still's merged picture is decoded at the reduction frames
/// allow: a large one whose format decodes reduced.
bool largeAndDecodesReduced(const KWImageHeader& header, const FLMediaLimits& limits)
{
    return KWImageReader::decodesReduced(header) && wholeDecodedBytes(header) > limits.reduceAboveBytes;
}

} // namespace

namespace {

/// The clip's code for an exception of the image readers.
std::int32_t stillErrorCode(const KWException& e)
{
    // Running out of memory is reported like a picture over the limits; anything not singled out
    // here counts as damaged data.
    if (dynamic_cast<const KWOutOfMemoryException*>(&e))
        return kFLErrTooLarge;
    if (dynamic_cast<const KWUnsupportedOperationException*>(&e))
        return kFLErrUnsupportedFormat;
    return kFLErrBadData;
}

// Passes the clip's limits on to the image readers. reduceAboveBytes is not among them, as the
// clip itself decides on the reduction.
KWImageLimits stillImageLimits(const FLMediaLimits& limits)
{
    KWImageLimits l;
    l.maxFileBytes = limits.maxFileBytes;
    l.maxSide = limits.maxSide;
    l.maxPixels = limits.maxPixels;
    l.maxDecodedBytes = limits.maxDecodedBytes;
    return l;
}

FLLayerDescription stillLayerDescription(const KWPSDReader::Layer& layer, const KWImageHeader& header)
{
    FLLayerDescription d;
    // Asks for the order of a layer, which in a one-bit or float PSD differs from that of the
    // merged picture.
    d.channelOrder = FLStillClip::decodedChannelOrder(header, true);
    d.x = layer.x;
    d.y = layer.y;
    d.width = layer.width;
    d.height = layer.height;
    d.flags = layer.flags;
    d.opacity = layer.opacity;
    d.blendMode = layer.blendMode;
    d.name = layer.name;
    return d;
}

} // namespace

// Decodes no pixels. Each check relies on the ones before it: the size is within its limits by the
// time the byte count is multiplied out. On failure `clip` is null and `reason`, when given, says
// why; on success it is emptied.
std::int32_t FLStillClip::open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLStillClip>& clip,
                               std::string* reason)
{
    clip.reset();
    const std::string path = url.getPath().toUTF8();
    auto fail = [&](const ReadResult& r) {
        if (reason)
            *reason = r.reason;
        return r.code;
    };
    std::vector<unsigned char> bytes;
    if (ReadResult r = readBounded(path, limits.maxFileBytes, bytes); r.code != kFLNoErr)
        return fail(r);
    // The format is told from the bytes; the file's extension plays no part.
    const KWImageFormat format = KWImageReader::detect(bytes.data(), bytes.size());
    if (format == KWImageFormat::kUnknown)
        return fail({kFLErrUnsupportedFormat,
            path + ": not a supported still image (PNG, JPEG, TIFF, OpenEXR and PSD files are read)"});
    KWImageHeader header;
    std::vector<FLLayerDescription> layers;
    try {
        if (format == KWImageFormat::kPSD) {
            KWImageLimits psdLimits = stillImageLimits(limits);
            const KWPSDReader reader(bytes.data(), bytes.size(), psdLimits);
            header = reader.getHeader();
            // The reader counts layers from 1, with 0 for the merged picture, so layer i lands at
            // index i - 1 of the list.
            for (std::uint32_t i = 1; i <= reader.getLayerCount(); ++i)
                layers.push_back(stillLayerDescription(reader.getLayer(i), header));
        } else {
            header = KWImageReader::probe(bytes.data(), bytes.size());
        }
    } catch (const KWException& e) {
        return fail({stillErrorCode(e), path + ": " + e.message().toUTF8()});
    }
    if (ReadResult r = checkSize(path, header.width, header.height, limits); r.code != kFLNoErr)
        return fail(r);
    // A large still that decodes reduced is held to the budget at the size
    // each frame shows it.
    if (ReadResult r = checkDecodedBytes(path, header, limits);
        r.code != kFLNoErr && (format == KWImageFormat::kPSD || !largeAndDecodesReduced(header, limits)))
        return fail(r);
    // Only the header has been looked at so far, so a PNG that breaks off among its pixels is
    // caught here, before a clip is made of it.
    if (format == KWImageFormat::kPNG && !endsWithEndChunk(bytes))
        return fail({kFLErrBadData, path + ": the file is cut short (no end chunk)"});
    clip.reset(new FLStillClip(url, header, std::move(layers), limits));
    if (reason)
        reason->clear();
    return kFLNoErr;
}

FLStillClip::FLStillClip(const KWURL& url, const KWImageHeader& header, std::vector<FLLayerDescription> layers,
                         const FLMediaLimits& limits)
    : FLClip(url), _header(header), _formatName(KWImageReader::formatName(header.format)), _width(header.width),
      _height(header.height), _layers(std::move(layers)), _limits(limits)
{
}

FLStillClip::~FLStillClip() = default;

// The one place that says which pixel format a file decodes into; descriptions, the byte budget
// and isFloatOutput all follow it. It must agree with what the decoders deliver, or the budget and
// the descriptions would be wrong. `layer` matters for PSD files alone.
std::int32_t FLStillClip::decodedChannelOrder(const KWImageHeader& header, bool layer)
{
    const std::uint32_t bits = header.bitsPerComponent;
    // Colour always comes with an alpha channel, whether the file has one or not; grey gets one
    // when the file does. An 8-bit RGB file without alpha is kRGBA8, a grey one kGray8.
    auto integer = [&](bool deep) -> KWPixelFormat::ChannelOrder {
        if (header.colour)
            return deep ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8;
        if (header.alpha)
            return deep ? KWPixelFormat::kGrayAlpha16 : KWPixelFormat::kGrayAlpha8;
        return deep ? KWPixelFormat::kGray16 : KWPixelFormat::kGray8;
    };
    switch (header.format) {
    case KWImageFormat::kOpenEXR: {
        // Any depth other than 16 is treated as full 32-bit float.
        const bool half = bits == 16;
        if (header.colour)
            return half ? KWPixelFormat::kRGBAHalf : KWPixelFormat::kRGBAFloat;
        if (header.alpha)
            return half ? KWPixelFormat::kGrayAlphaHalf : KWPixelFormat::kGrayAlphaFloat;
        return half ? KWPixelFormat::kGrayHalf : KWPixelFormat::kGrayFloat;
    }
    case KWImageFormat::kPSD:
        // Layers come as 8 or 16 bits; the merged picture of a one-bit file
        // as grey, of a float file as floats; every other picture with alpha.
        if (!layer && bits == 1)
            return KWPixelFormat::kGray8;
        if (!layer && bits == 32)
            return header.colour ? KWPixelFormat::kRGBAFloat : KWPixelFormat::kGrayAlphaFloat;
        // Reached by layers of any depth and by merged pictures of the remaining ones. Anything
        // but 16 becomes 8 bits, so a layer of a 32-bit file is described as 8-bit.
        return header.colour ? (bits == 16 ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8)
                             : (bits == 16 ? KWPixelFormat::kGrayAlpha16 : KWPixelFormat::kGrayAlpha8);
    case KWImageFormat::kTIFF:
        // Odd depths go through the library's 8-bit RGBA conversion.
        if (bits != 8 && bits != 16 && bits != 32)
            return KWPixelFormat::kRGBA8;
        if (bits == 32)
            return header.colour ? KWPixelFormat::kRGBAFloat
                                 : header.alpha ? KWPixelFormat::kGrayAlphaFloat : KWPixelFormat::kGrayFloat;
        return integer(bits == 16);
    default:
        // Depths other than 16 count as 8 bits, so a one-bit grey PNG is kGray8.
        return integer(bits == 16);
    }
}

// Depends on the header and limits taken at opening, so the answer is the same for each request.
bool FLStillClip::decodesAtFrameSize() const
{
    return _header.format != KWImageFormat::kPSD && largeAndDecodesReduced(_header, _limits);
}

bool FLStillClip::isFloatOutput() const { return KWPixelFormat::isFloat(decodedChannelOrder(_header)); }

std::int32_t FLStillClip::getVideoDescription(FLVideoDescription& description) const
{
    description = FLVideoDescription{};
    description.width = _width;
    description.height = _height;
    // A file without layers still counts as one, its whole picture.
    description.layerCount = _layers.empty() ? 1 : static_cast<std::uint32_t>(_layers.size());
    description.frameCount = 1;
    description.displayFrameRate = 30.0;
    // A still file says nothing of the shape of its pixels: 0, so that the
    // item showing it takes the shape of the project it is made for.
    description.pixelAspectRatio = 0.0;
    description.duration = 1;
    return kFLNoErr;
}

std::int32_t FLStillClip::getLayerDescription(std::int32_t layer, FLLayerDescription& description) const
{
    if (!_layers.empty()) {
        // Layer 0 is the merged picture, so a file with three layers accepts 0 to 3 and refuses 4.
        if (layer < 0 || static_cast<std::size_t>(layer) > _layers.size())
            return kFLErrNoSuchItem;
        if (layer > 0) {
            description = _layers[static_cast<std::size_t>(layer) - 1];
            return kFLNoErr;
        }
    } else if (layer != 0 && layer != 1) {
        return kFLErrNoSuchItem;
    }
    description = FLLayerDescription{};
    description.width = _width;
    description.height = _height;
    description.channelOrder = decodedChannelOrder(_header);
    // A layered file has already returned for layer 1, so this name goes to the single layer of a
    // file without layers.
    if (layer == 1)
        description.name = getShortName().toUTF8();
    return kFLNoErr;
}

// One frame at the 30 frames a second given by getVideoDescription.
CMTime FLStillClip::getFrameDuration() const { return CMTimeMake(1, 30); }

// The lock is held through reading and decoding, so two callers wanting the same picture decode it
// once, the second finding it in the map. On failure `bitmap` is left alone.
std::int32_t FLStillClip::getFrameAsBitmap(CMTime, const FLFrameRequest& request, std::shared_ptr<KWBitmap>& bitmap)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Without layers the requested number is ignored and the whole picture is given.
    std::int32_t layer = _layers.empty() ? 0 : request.layer;
    if (layer < 0 || static_cast<std::size_t>(layer) > _layers.size()) {
        _lastError = "no layer " + std::to_string(request.layer);
        return kFLErrNoSuchItem;
    }
    // A large still comes at the reduction the frame allows (a power of two
    // no larger than the picture), else whole.
    std::uint32_t reduction = 1;
    // The largest power of two within the request: asking for 6 on a picture 4000 wide goes 1, 2,
    // 4 and stops, as 8 is over 6. The bound of 2^15 keeps the doubling from overflowing.
    if (decodesAtFrameSize())
        while (reduction * 2 <= request.reduction && reduction < (1u << 15) &&
               reduction * 2 <= std::max(_width, _height))
            reduction *= 2;
    // Each layer and reduction has its own entry. A hit returns before the file is read, so a
    // picture already decoded stays available when the file has since gone or changed.
    if (const auto it = _bitmaps.find({layer, reduction}); it != _bitmaps.end()) {
        bitmap = it->second;
        return kFLNoErr;
    }
    const std::string path = getURL().getPath().toUTF8();
    auto fail = [&](std::int32_t code, std::string why) {
        _lastError = std::move(why);
        return code;
    };
    if (decodesAtFrameSize()) {
        // Whether the budget is met depends on this request: a picture refused at reduction 1 may
        // pass at 4, which has about a sixteenth of the pixels.
        ReadResult r =
            checkDecodedBytes(path, KWImageReader::reducedHeader(_header, reduction), _limits, true);
        if (r.code != kFLNoErr)
            return fail(r.code, r.reason);
    }
    // Lives to the end of the method, so reading the file counts as part of the decode phase; a
    // picture found in the map never gets here.
    const KWFramePhases::Scope decoding(KWFramePhases::kDecode);
    std::vector<unsigned char> bytes;
    if (ReadResult r = readBounded(path, _limits.maxFileBytes, bytes); r.code != kFLNoErr)
        return fail(r.code, r.reason);
    std::shared_ptr<KWBitmap> decoded;
    try {
        // Checked again: the file may have been replaced since it was opened.
        if (KWImageReader::detect(bytes.data(), bytes.size()) != _header.format)
            return fail(kFLErrBadData, path + ": the file changed since it was opened");
        const KWImageLimits limits = stillImageLimits(_limits);
        if (_header.format == KWImageFormat::kPSD) {
            const KWPSDReader reader(bytes.data(), bytes.size(), limits);
            // The layer number was checked against the list made at opening, so the count must
            // still agree before the reader is asked for that layer.
            if (reader.getHeader().width != _width || reader.getHeader().height != _height ||
                reader.getLayerCount() != _layers.size())
                return fail(kFLErrBadData, path + ": the file changed since it was opened");
            decoded = reader.decodeLayer(static_cast<std::uint32_t>(layer));
        } else {
            const KWImageHeader header = KWImageReader::probe(bytes.data(), bytes.size());
            // Callers have been told the size from opening, so a file that now has another one is
            // refused.
            if (header.width != _width || header.height != _height)
                return fail(kFLErrBadData, path + ": the file changed since it was opened");
            // The reduction is 1 unless the still is a large one that decodes reduced, so other
            // pictures come whole.
            decoded = KWImageReader::decode(bytes.data(), bytes.size(), limits, reduction);
        }
    } catch (const KWException& e) {
        return fail(stillErrorCode(e), path + ": " + e.message().toUTF8());
    }
    _lastError.clear();
    // The map and the caller share the bitmap; drawing into it would alter what later requests
    // get.
    _bitmaps[{layer, reduction}] = decoded;
    bitmap = std::move(decoded);
    return kFLNoErr;
}

// Waits for a decode in progress, as both use the same mutex. The message is emptied by the next
// successful decode, not by a picture found in the map.
std::string FLStillClip::getLastError() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastError;
}

// A still has no sound: any track is refused, and the two calls below give an empty name and
// position 0.
std::int32_t FLStillClip::getAudioDescription(std::uint32_t, FLAudioDescription&) const { return kFLErrNoSuchItem; }

std::string FLStillClip::getAudioChannelName(std::uint32_t, std::uint32_t) const { return {}; }

std::uint32_t FLStillClip::getAudioChannelSpeakerPosition(std::uint32_t, std::uint32_t) const { return 0; }
