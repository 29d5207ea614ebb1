// The item's frames: the keys they are cached under, reading each frame once
// however many render threads ask for it, the missing-media and error
// pictures, and what a frame costs a render in memory.

#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVShowTooLargeDialog.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <footloom/FLAudioRequest.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequenceClip.h>
#include <kernwell/KWBitDepth.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWGetColorInColorSpace.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>
#include <rasterine/RSTexture1D.h>
#include <rasterine/GLConstants.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelGammaFootage.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace GLe = Rasterine::GLenums;

namespace {

/// The media time floored to a whole multiple of the frame duration.
CMTime ffFloorToDuration(const CMTime& time, const CMTime& duration)
{
    // A time or duration that cannot be divided comes back untouched instead of as an error. The
    // test also keeps the denominator below positive, so the division cannot be by zero.
    if (!CMTIME_IS_NUMERIC(time) || !CMTIME_IS_NUMERIC(duration) || duration.value <= 0 || time.timescale <= 0)
        return time;
    // Counts whole durations in exact integer arithmetic; a 64-bit value times a 32-bit timescale
    // needs more than 64 bits. For 50/600 s and a duration of 1/30 s this is 1500 / 600, so count
    // is 2 and the result 2/30 s.
    const __int128 numerator = static_cast<__int128>(time.value) * duration.timescale;
    const __int128 denominator = static_cast<__int128>(duration.value) * time.timescale;
    __int128 count = numerator / denominator;
    // Integer division rounds toward zero, which is up for a negative time. With -50/600 s and
    // 1/30 s the quotient is -2 with a remainder, so it steps down to -3 and the result is -3/30
    // s.
    if (numerator % denominator != 0 && (numerator < 0) != (denominator < 0))
        --count;
    const __int128 value = count * duration.value;
    // A result that does not fit CMTimeValue would be cut by the cast, so the time is returned
    // without flooring.
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        return time;
    return CMTimeMake(static_cast<CMTimeValue>(value), duration.timescale);
}

/// A crop component at the time, floored (0 when absent or not finite).
double ffCrop(const QVChannelCrop& crop, std::uint32_t id, const CMTime& time)
{
    // The cast gives null both for a missing child and for one that is not a QVChannel; either
    // counts as no crop on that side.
    auto* component = dynamic_cast<const QVChannel*>(crop.getChildWithID(id));
    const double value = component ? component->getValueAsDouble(time) : 0.0;
    // Flooring goes toward minus infinity, so 10.9 gives 10 and -0.5 gives -1. NaN and infinity
    // become 0 before they can reach an integer cast or a hash key.
    return std::isfinite(value) ? std::floor(value) : 0.0;
}

/// A side of max(1, trunc(length × scale)) pixels, held to what a bitmap
/// side can be.
std::int32_t ffScaledSide(double length, double scale)
{
    const double side = std::trunc(length * scale);
    // Written as a negated comparison so that NaN also ends here. A length of 3 at scale 0.25
    // gives 0 after truncation and so 1 pixel; 25 at 0.5 gives 12.
    if (!(side >= 1.0))
        return 1;
    // The bound is 2 to the power 30; comparing as a double first keeps the cast to 32 bits in
    // range.
    return side > 1073741824.0 ? 1073741824 : static_cast<std::int32_t>(side);
}

/// What the render cache counts for a bitmap: the pixels plus 1024 bytes,
/// in whole 32 KiB blocks above 200 KiB.
std::uint64_t ffAllocationSize(std::uint64_t width, std::uint64_t height)
{
    // Four bytes a pixel are assumed whatever the bitmap's real depth. 1920 × 1080 gives 8295424
    // bytes, which rounds up to 254 blocks or 8323072; 100 × 100 gives 41024 and stays as it is.
    std::uint64_t size = width * height * 4 + 1024;
    if (size > 204800)
        size = (size + 32767) / 32768 * 32768;
    return size;
}

// An 8-bit colour without alpha; ffPaintPattern writes the opaque alpha itself.
struct ffRGB {
    unsigned char red, green, blue;
};

/// Fills an ARGB8 bitmap with a border of the border colour, 3 × sy rows
/// and 4 × sx columns deep, around checker cells 25 × sx by 25 × sy; a cell
/// whose column plus row index is even takes `even`.
void ffPaintPattern(KWBitmap& bitmap, double sx, double sy, ffRGB border, ffRGB even, ffRGB odd,
                    const KWColorSpaceHandle& space)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    // The colours passed in are taken as linear Rec. 709 and converted to the bitmap's space. When
    // either space is null the bytes are used as given. Each colour is converted once here, so the
    // pixel loop only copies.
    auto convert = [&](ffRGB colour) {
        ffRGB out = colour;
        if (!space.isNull() && !linear.isNull())
            KWGetColorInColorSpace<unsigned char, unsigned char>(linear, colour.red, colour.green, colour.blue, space,
                                                                 &out.red, &out.green, &out.blue);
        return out;
    };
    border = convert(border);
    even = convert(even);
    odd = convert(odd);
    const std::int32_t width = bitmap.getWidth(), height = bitmap.getHeight();
    // ffScaledSide never returns less than 1, so the border stays visible at small scales and the
    // cell sizes are valid divisors in the loop.
    const std::int32_t borderRows = ffScaledSide(3.0, sy), borderColumns = ffScaledSide(4.0, sx);
    const std::int32_t cellWidth = ffScaledSide(25.0, sx), cellHeight = ffScaledSide(25.0, sy);
    for (std::int32_t y = 0; y < height; ++y) {
        unsigned char* row = bitmap.getRowAddress(y);
        // In a bitmap no taller than two borders every row counts as border: with height 5 and 3
        // border rows, rows 0 to 2 pass the first test and rows 2 to 4 the second.
        const bool borderRow = y < borderRows || y >= height - borderRows;
        for (std::int32_t x = 0; x < width; ++x) {
            ffRGB colour = border;
            // Cells are counted from the bitmap's corner, not from the inner edge of the border,
            // so the border covers part of the outer cells. At scale 1, pixel (30, 10) lies in
            // column 1, row 0; the sum is odd and it takes `odd`.
            if (!borderRow && x >= borderColumns && x < width - borderColumns)
                colour = ((x / cellWidth + y / cellHeight) % 2 == 0) ? even : odd;
            unsigned char* pixel = row + static_cast<std::size_t>(x) * 4;
            // The bytes are written as alpha, red, green, blue, so the bitmap must be ARGB8. With
            // alpha at 255 the pixels are the same premultiplied or straight, which lets callers
            // mark the bitmap premultiplied.
            pixel[0] = 255;
            pixel[1] = colour.red;
            pixel[2] = colour.green;
            pixel[3] = colour.blue;
        }
    }
}

/// A rectangle texture of the current context holding the bitmap's pixels,
/// first row the top: 8-bit pictures as RGBA8, deeper ones as RGBA half or
/// float. Null without a current context or for an empty bitmap.
std::shared_ptr<RSTexture> ffUploadTexture(const KWBitmap& bitmap, Rasterine::Context* context, int storageHint)
{
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    if (width < 1 || height < 1 || !bitmap.getData())
        return nullptr;
    const int order = bitmap.getChannelOrder();
    const bool deep = KWPixelFormat::bitsPerChannel(order) > 8;
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeTexture;
    attributes.width = width;
    attributes.height = height;
    attributes.channels = 4;
    // Only exact 32-bit channels get a 32-bit texture; other depths above 8 bits are stored as 16
    // bits a channel, although their pixels are handed over as floats below.
    attributes.bitsPerChannel = deep ? (KWPixelFormat::bitsPerChannel(order) == 32 ? 32 : 16) : 8;
    attributes.channelOrder = static_cast<KWPixelFormat::ChannelOrder>(order);
    attributes.colorSpace = bitmap.getAttributes().colorSpace;
    attributes.imageContext = context;
    attributes.textureTarget = GLe::kTextureRectangle;
    attributes.storageHint = storageHint;
    // Declared at function level so that the given context stays current for both the creation of
    // the texture and the upload. With a null context the work happens in whichever context is
    // already current.
    std::unique_ptr<Rasterine::CurrentContextSentry> sentry;
    if (context && context != Rasterine::currentContext())
        sentry = std::make_unique<Rasterine::CurrentContextSentry>(context);
    std::shared_ptr<RSTexture> texture = RSCreatePooledImage(attributes);
    if (!texture)
        return nullptr;
    // Every order goes up as RGBA, in the bitmap's own colour space.
    KWBitmap packed(width, height, deep ? KWPixelFormat::kRGBAFloat : KWPixelFormat::kRGBA8,
                    bitmap.getAttributes().colorSpace, bitmap.isPremultiplied());
    copyWithColorSpaceConversion(bitmap, packed);
    // A row is width × 16 bytes for four 32-bit floats, or width × 4 for RGBA8.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (deep ? 16 : 4);
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(height));
    // Rows are copied one at a time because the bitmap's rows may be padded, while the upload
    // expects them back to back.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + rowBytes * static_cast<std::size_t>(y), packed.getRowAddress(y), rowBytes);
    Rasterine::GL gl;
    // The rows in `pixels` have no padding, so GL must be told to assume none.
    gl.pixelStorei(GLe::kUnpackAlignment, 1);
    texture->getHandle().texImage2D(gl, 0, GLe::kRGBA, deep ? GLe::kFloat : GLe::kUnsignedByte,
                                    pixels.data());
    // Puts back GL's default of 4, since pixel store settings belong to the context and would
    // otherwise affect later uploads in it.
    gl.pixelStorei(GLe::kUnpackAlignment, 4);
    return texture;
}

/// What a pixel of a frame in the channel order counts for in a render's
/// memory estimate.
std::uint64_t bytesPerPixelForChannelOrder(std::int32_t order)
{
    // These are weights for the estimate, not exact sizes: the gray layouts listed all count 4
    // whatever their channels. Layers in kRGB16 arrive here as kRGBAHalf, because
    // getClipBitmapInfo replaces that order, and so count 8.
    switch (order) {
    case KWPixelFormat::kRGBA16: return 8;
    case KWPixelFormat::kGrayHalf: return 4;
    case KWPixelFormat::kGrayAlphaHalf: return 4;
    case KWPixelFormat::kRGBAHalf: return 8;
    case KWPixelFormat::kGrayFloat: return 4;
    case KWPixelFormat::kGrayAlphaFloat: return 4;
    case KWPixelFormat::kRGBAFloat: return 16;
    default: return 4;
    }
}

/// The key a missing item's placeholder takes in a render's memory
/// estimate: the item, its placeholder size and the render resolution.
KWHash128 missingFootageHash(const QVFootage& item, std::uint32_t width, std::uint32_t height, double rx, double ry)
{
    // The instance ID keeps two missing items of equal size apart, so each is counted, while the
    // same item met again at the same resolution gives the same key and is counted once.
    KWHashWriteStream stream;
    stream.writeValue(item.getInstanceID());
    stream.writeValue(width);
    stream.writeValue(height);
    stream.writeValue(rx);
    stream.writeValue(ry);
    stream.close();
    return stream.getHash();
}

} // namespace

// --- Requests and keys --------------------------------------------------------------------------

void QVFootage::setClipInterpretation(const QVRenderParams& params, FLFrameRequest& request) const
{
    // The alpha settings are read at time zero and so hold for the whole item; the background
    // switch and its colour are read at the render time and may change from frame to frame.
    const CMTime time = params.getTime();
    request.fieldOrder = getFieldDominanceWithOverride(params);
    request.alphaType = _alphaType->getValueAsInt(kCMTimeZero);
    request.alphaInvert = _invertAlpha->getValueAsInt(kCMTimeZero) != 0;
    if (hasMedia() && _clip->isResolutionIndependent()) {
        // Mode 2 stands unless the background colour is switched on; then mode 1 goes with an
        // opaque matte in that colour.
        request.backgroundMode = 2;
        if (_useBGColor->getValueAsDouble(time) > 0.5) {
            request.backgroundMode = 1;
            KWColor colour;
            _bgColor->getColor(time, colour);
            request.matteColor = {static_cast<float>(colour.getRed()), static_cast<float>(colour.getGreen()),
                                  static_cast<float>(colour.getBlue()), 1.0f};
        }
    } else {
        // The matte is reset to opaque black, not left as it came: it is part of the cache key,
        // and a leftover colour would give the same frame several keys.
        request.backgroundMode = 0;
        request.matteColor = {0.0f, 0.0f, 0.0f, 1.0f};
    }
}

// Completes the request in place with everything the item, its scene and the render decide.
// Returns 0, or 2 when there is no clip or the clip has no such layer. Other layer errors pass
// here; generateHashKey turns those away later. Callers hand in a copy so that the original
// request stays as it was.
std::int32_t QVFootage::prepareFrameRequest(const QVRenderParams& params, FLFrameRequest& request) const
{
    // The local shared pointer keeps the clip alive for the whole call even if the item is given
    // another one meanwhile. The other methods here take it the same way.
    const std::shared_ptr<FLClip> clip = _clip;
    FLLayerDescription layer;
    if (!clip || clip->getLayerDescription(request.layer, layer) == kFLErrNoSuchItem)
        return 2;
    setClipInterpretation(params, request);
    // The item's gamma applies when there is no media, or when the clip is neither resolution
    // independent nor OpenEXR and does not ignore the setting. Otherwise the request keeps the
    // gamma it came with.
    const bool userGamma = !hasMedia() || (!_clip->isResolutionIndependent() && !_clip->isOpenEXR() &&
                                           !_clip->ignoresUserGamma());
    if (userGamma)
        request.gamma = _gamma->getValueAsDouble(kCMTimeZero);
    // Frames are asked for at the scene's rate; an item outside a scene
    // goes by its clip's.
    const QVScene* owner = getScene();
    request.frameDuration = owner ? owner->getFrameDuration() : getFrameDuration();
    // The first argument is true when the render is not done on the CPU, so the clip learns where
    // its image will be used and on which virtual screen.
    request.setImageLocationHint(!params.getRenderingTechnology().getIsCPU(), params.getVirtualScreen());
    request.secondRenderFlag = params.getImageRequest();
    // The document's media resolution; reduced-resolution media read at
    // least at mode 1, and the override reads them at full resolution.
    std::int32_t mode = 0;
    if (const QVScene* scene = getScene())
        if (const QVDocument* document = scene->getDocument())
            mode = document->getMediaResolutionMode();
    // Raises mode 0 to 1 but leaves a mode the document has already set: 0 becomes 1, 2 stays 2.
    if (params.getReducedResolutionMedia() && mode == 0)
        mode = 1;
    // Tested last so that the override wins over both the document's mode and the
    // reduced-resolution flag.
    if (params.getReducedResolutionOverride())
        mode = 0;
    request.setResolutionMode(mode);
    return 0;
}

// Hashes whatever can change a frame's pixels, in a fixed order. The request must already have
// been through prepareFrameRequest, or the key describes other settings than the ones the frame is
// read with. A new request field that affects the picture has to be written here too; otherwise
// the cache returns frames made with its old value.
KWHash128 QVFootage::getCacheHashKey(const CMTime& mediaTime, const FLFrameRequest& request,
                                     const QVRenderParams& params) const
{
    const bool bound = hasMedia();
    const bool independent = bound && _clip->isResolutionIndependent();
    KWHashWriteStream stream;
    if (bound)
        stream.writeValue(KWString(_clip->getURL().getPath()));
    // The date goes in beside the path so that a file changed in place gets new keys and its old
    // frames are no longer found.
    stream.writeValue(static_cast<std::uint32_t>(_modificationDate));
    // The two fields of a frame are keyed apart, two times within one frame
    // (or field) alike.
    const CMTime duration = bound ? _clip->getFrameDuration() : CMTimeMake(1, 30);
    // With a duration of 1/30 s, the times 0.04 s and 0.05 s both floor to 1/30 s and share a key.
    CMTime quantised = ffFloorToDuration(mediaTime, duration);
    if (request.fieldOrder != 0) {
        // For fields the doubled time is floored and then halved, which gives steps of half a
        // frame. At 1/30 s, 0.04 s becomes 2/60 s and 0.05 s becomes 3/60 s: the same frame, but
        // separate keys.
        const CMTime doubled = ffFloorToDuration(CMTimeMultiply(mediaTime, 2), duration);
        quantised = CMTimeMultiplyByRatio(doubled, 1, 2);
    }
    stream.writeValue(quantised);
    // The matte's fourth component is left out; setClipInterpretation writes 1 there whenever it
    // sets the colour.
    stream.writeValue(request.matteColor[0]);
    stream.writeValue(request.matteColor[1]);
    stream.writeValue(request.matteColor[2]);
    stream.writeValue(request.backgroundMode);
    stream.writeValue(static_cast<std::uint32_t>(request.layer));
    stream.writeValue(request.page);
    stream.writeValue(request.alphaType);
    stream.writeValue(request.alphaInvert);
    stream.writeValue(request.renderFlag);
    stream.writeValue(request.fieldOrder);
    stream.writeValue(request.gamma);
    // The transform, like the region below, counts only for resolution-independent clips, which
    // are drawn for the request. For other clips a different transform leaves the key unchanged,
    // so the cached frame is found again.
    if (independent)
        for (double value : request.transform)
            stream.writeValue(value);
    stream.writeValue(params.getResolution().x);
    stream.writeValue(params.getResolution().y);
    stream.writeValue(request.requestedWidth);
    stream.writeValue(request.requestedHeight);
    // Only a reduced still's key changes: every other stays as it was.
    if (request.reduction > 1)
        stream.writeValue(request.reduction);
    if (independent)
        for (std::int32_t value : request.region)
            stream.writeValue(value);
    // The item's extent in time is part of the key, so a change of its start or duration gives new
    // keys.
    const auto extent = getTimeExtent();
    stream.writeValue(extent.start);
    stream.writeValue(extent.duration);
    stream.writeValue(_fileMissing);
    // The crop is read at the exact media time, not the floored one, so an animated crop can give
    // several keys within one frame. Its values are floored, so 10.2 and 10.9 give the same key.
    for (std::uint32_t id : {QVChannelCrop::kLeftID, QVChannelCrop::kRightID, QVChannelCrop::kTopID,
                             QVChannelCrop::kBottomID})
        stream.writeValue(ffCrop(*_crop, id, mediaTime));
    // Float frames that fit a float texture go up as one.
    bool floatTexture = false;
    FLLayerDescription layer;
    if (bound && _clip->isFloatOutput() && _clip->getLayerDescription(request.layer, layer) == kFLNoErr &&
        KWPixelFormat::isFloat(layer.channelOrder)) {
        // The limit asked for is that of 32-bit textures on the render's virtual screen, so the
        // same frame may be keyed differently for two screens. Both sides of the clip must fit.
        const std::int64_t largest = RSInfo::getMaxTextureSize(params.getVirtualScreen(), 32);
        floatTexture = static_cast<std::int64_t>(_clip->getWidth()) <= largest &&
                       static_cast<std::int64_t>(_clip->getHeight()) <= largest;
    }
    stream.writeValue(floatTexture);
    stream.close();
    return stream.getHash();
}

// The index of the frame, or field, shown at the time, held to 0 through count - 1. A missing file
// and a clip of one frame give 0 at every time, so the part of the state hash taken from this
// index does not change as time runs.
std::uint32_t QVFootage::stateFrameIndex(const CMTime& time) const
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip || _fileMissing)
        return 0;
    std::uint64_t count = clip->getFrameCount();
    if (count <= 1)
        return 0;
    double rate = clip->getFrameRate();
    // A sequence's rate is rounded up to a whole number, with 0.01 of slack so that a rate just
    // above one is not pushed to the next: 29.97 becomes 30 and 24.005 stays 24.
    if (dynamic_cast<const FLSequenceClip*>(clip.get()))
        rate = std::ceil(rate - 0.01);
    double seconds = CMTIME_IS_NUMERIC(time) ? CMTimeGetSeconds(time) : 0.0;
    // With fields, time and count are both doubled so that the index counts fields. At 30 frames a
    // second, 1.02 s gives floor(2.04 × 30) = 61 where the frame index would be 30.
    if (getFieldDominance(time) != 0) {
        seconds *= 2.0;
        count *= 2;
    }
    const double frame = std::floor(seconds * rate);
    // Negative times end here, and so does NaN, for which the comparison is false.
    if (!(frame > 0.0))
        return 0;
    // count is at least 2 by now, so the subtraction cannot wrap. The bound also keeps the cast to
    // 32 bits in range for very long clips.
    const double last = static_cast<double>(std::min<std::uint64_t>(count - 1, std::numeric_limits<std::uint32_t>::max()));
    return static_cast<std::uint32_t>(std::min(frame, last));
}

// Adds to a node's state what this item contributes: the frame index rather than the time, the
// field setting, the missing flag and, with media, the file's path and date. Two times that fall
// on the same frame therefore add the same values here.
void QVFootage::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                                 bool)
{
    const CMTime time = params.getTime();
    stream.startElement(0);
    stream.writeValue(stateFrameIndex(time));
    stream.endElement();
    stream.startElement(0);
    stream.writeValue(static_cast<std::int32_t>(_fieldDominance->getValueAsInt(time)));
    stream.endElement();
    stream.startElement(0);
    stream.writeValue(static_cast<std::int32_t>(_fileMissing ? 1 : 0));
    stream.endElement();
    if (hasMedia()) {
        stream.writeValue(KWString(_clip->getURL().getPath()));
        stream.writeValue(static_cast<std::uint32_t>(_modificationDate));
    }
    // The base class is always passed true, whatever the caller gave for the unnamed last
    // parameter.
    QVSceneNode::calcHashForState(stream, params, visited, true);
}

// Finds the media time for the render's time and builds the cache key from it. `result` is written
// only when the layer cannot be described, so the caller has to set it to 0 beforehand, as
// getKWImage does. Without a clip an empty key comes back and `result` is left alone.
KWHash128 QVFootage::generateHashKey(const QVRenderParams& params, const FLFrameRequest& request,
                                     std::int32_t& result) const
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return KWHash128();
    FLLayerDescription layer;
    if (clip->getLayerDescription(request.layer, layer) != kFLNoErr) {
        result = 2;
        return KWHash128();
    }
    CMTime mediaTime = kCMTimeZero;
    getFootageTime(params.getTime(), mediaTime);
    return getCacheHashKey(mediaTime, request, params);
}

// Works out the frame's size before and after cropping, its channel order, and whether it needs
// scaling or cropping. Returns 2 and leaves `info` untouched when the layer cannot be described.
// The sizes are at full resolution; callers apply the render resolution themselves.
std::int32_t QVFootage::getClipBitmapInfo(const CMTime& mediaTime, const FLFrameRequest& request,
                                          const QVRenderParams& params, FrameInfo& info) const
{
    const std::shared_ptr<FLClip> clip = _clip;
    FLLayerDescription layer;
    if (!clip || clip->getLayerDescription(request.layer, layer) != kFLNoErr)
        return 2;
    info.crop.left = static_cast<std::int32_t>(ffCrop(*_crop, QVChannelCrop::kLeftID, mediaTime));
    info.crop.right = static_cast<std::int32_t>(ffCrop(*_crop, QVChannelCrop::kRightID, mediaTime));
    info.crop.top = static_cast<std::int32_t>(ffCrop(*_crop, QVChannelCrop::kTopID, mediaTime));
    info.crop.bottom = static_cast<std::int32_t>(ffCrop(*_crop, QVChannelCrop::kBottomID, mediaTime));
    // A layer that reports no size counts as one pixel, and the upper bound keeps the value within
    // a signed 32-bit side.
    info.width = static_cast<std::int32_t>(std::clamp<std::uint32_t>(layer.width, 1u, 1u << 30));
    info.height = static_cast<std::int32_t>(std::clamp<std::uint32_t>(layer.height, 1u, 1u << 30));
    // The fixed size applies only when both sides are set, to layer 0 of a clip that is not
    // resolution independent. It replaces the layer's size before the crop is taken off: a 1920 ×
    // 1080 layer fixed at 1280 × 720 with 40 cropped left and right becomes 1200 × 720.
    const std::uint32_t a = getFixedWidth(mediaTime), b = getFixedHeight(mediaTime);
    const bool independent = !_fileMissing && clip->isResolutionIndependent();
    info.needsScale = false;
    if (!independent && a != 0 && b != 0 && request.layer == 0 &&
        (static_cast<std::int64_t>(a) != info.width || static_cast<std::int64_t>(b) != info.height)) {
        info.needsScale = true;
        info.width = static_cast<std::int32_t>(std::min<std::uint32_t>(a, 1u << 30));
        info.height = static_cast<std::int32_t>(std::min<std::uint32_t>(b, 1u << 30));
    }
    // A render resolution other than 1 calls for scaling too, but the width and height recorded
    // here do not change.
    if (params.getResolution().x != 1.0 || params.getResolution().y != 1.0)
        info.needsScale = true;
    // Subtracted in 64 bits because the crop values may be large enough to overflow 32.
    const std::int64_t w = static_cast<std::int64_t>(info.width) - info.crop.horizontalCrop();
    const std::int64_t h = static_cast<std::int64_t>(info.height) - info.crop.verticalCrop();
    // A crop beyond the frame leaves one pixel, never a negative size.
    info.croppedWidth = static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 1, 1 << 30));
    info.croppedHeight = static_cast<std::int32_t>(std::clamp<std::int64_t>(h, 1, 1 << 30));
    info.needsCrop = info.croppedWidth != info.width || info.croppedHeight != info.height;
    // The requested size is already at render resolution, so it is divided by it: 960 requested at
    // 0.5 is recorded as 1920. frameBitmapSize and estimateRenderMemory multiply by the resolution
    // again and arrive back at 960. The clip draws the window itself, so neither crop nor scale is
    // left to do.
    if (independent && request.requestedWidth != 0 && request.requestedHeight != 0) {
        const double rx = params.getResolution().x > 0.0 ? params.getResolution().x : 1.0;
        const double ry = params.getResolution().y > 0.0 ? params.getResolution().y : 1.0;
        info.croppedWidth = ffScaledSide(request.requestedWidth, 1.0 / rx);
        info.croppedHeight = ffScaledSide(request.requestedHeight, 1.0 / ry);
        info.needsCrop = info.needsScale = false;
    }
    info.channelOrder = layer.channelOrder == KWPixelFormat::kRGB16 ? KWPixelFormat::kRGBAHalf : layer.channelOrder;
    info.croppedWidth = std::max(info.croppedWidth, 1);
    info.croppedHeight = std::max(info.croppedHeight, 1);
    return 0;
}

// The factors that lead from the fixed-size picture back to the picture's own size: a width of
// 1920 fixed at 1280 gives x = 1920 / 1280 = 1.5. The default value is returned when there is
// nothing to scale or a size is unknown, so callers have to look at `scaled` first.
QVFootage::FixedSizeScale QVFootage::fixedSizeScale(const CMTime& mediaTime, const FLFrameRequest& request,
                                                    const QVRenderParams& params) const
{
    FixedSizeScale fixed;
    const std::shared_ptr<FLClip> clip = _clip;
    FrameInfo info;
    if (!clip || getClipBitmapInfo(mediaTime, request, params, info) != 0 || !info.needsScale)
        return fixed;
    const double W = info.width, H = info.height;
    // The picture's own size: its layer's, else the clip's.
    double w = clip->getWidth(), h = clip->getHeight();
    FLLayerDescription layer;
    const bool ofLayer = clip->getLayerDescription(request.layer, layer) == kFLNoErr;
    if (ofLayer) {
        if (layer.width < 1 || layer.height < 1)
            return fixed;
        w = layer.width;
        h = layer.height;
    }
    if (!(w >= 1.0) || !(h >= 1.0))
        return fixed;
    // The fixed-size channels have upper limits, and a picture beyond them cannot be given its own
    // size. With the layer's size known, one factor serves both axes when the picture is over a
    // limit and the fixed size sits at one; with only the clip's size, being over a limit is
    // enough.
    const double Mw = _fixedWidth->getMax(), Mh = _fixedHeight->getMax();
    bool uniform = false;
    if (!ofLayer)
        uniform = w > Mw || h > Mh;
    else if (!(w <= Mw && h <= Mh))
        uniform = W == Mw || H == Mh;
    // Suppose both limits are 4000, the picture is 8000 × 2000 and the fixed size 4000 × 1500. The
    // ratios are 0.5 and 0.75; the smaller gives 2 for both axes, where separate factors would be
    // 2 and 1.33.
    if (uniform) {
        fixed.x = fixed.y = 1.0 / std::min(W / w, H / h);
    } else {
        fixed.x = w / W;
        fixed.y = h / H;
    }
    fixed.scaled = true;
    fixed.width = W;
    fixed.height = H;
    return fixed;
}

// Fills in the region only if the request does not already have one with a positive width and
// height. requestedWidth and requestedHeight must be set beforehand, since the window takes its
// size from them.
void QVFootage::setPageRegion(const CMTime& mediaTime, FLFrameRequest& request, const double scale[2]) const
{
    // The clip draws the window (x, y, width, height) of the page drawn at
    // the request's scale, rows from the top: the page less its crop.
    if (request.region[2] > 0 && request.region[3] > 0)
        return;
    const std::shared_ptr<FLClip> clip = _clip;
    FLLayerDescription layer;
    if (!clip || clip->getLayerDescription(request.layer, layer) != kFLNoErr)
        return;
    const double W = std::max<std::uint32_t>(layer.width, 1u), H = std::max<std::uint32_t>(layer.height, 1u);
    const double left = ffCrop(*_crop, QVChannelCrop::kLeftID, mediaTime);
    const double right = ffCrop(*_crop, QVChannelCrop::kRightID, mediaTime);
    const double top = ffCrop(*_crop, QVChannelCrop::kTopID, mediaTime);
    const double bottom = ffCrop(*_crop, QVChannelCrop::kBottomID, mediaTime);
    // Where the two crops of an axis overlap, the window starts at the far edge instead of beyond
    // it: on a page 600 wide with 500 cropped left and 200 right, x is 400. With 50 cropped left
    // at scale 2 the window starts at pixel 100.
    const double x = std::min(W - right, left), y = std::min(top, H - bottom);
    // Rounds to the nearest pixel; a scale that makes the product infinite or NaN gives 0, and the
    // bounds keep the result inside 32 bits. Negative origins are allowed.
    auto side = [](double v) {
        return static_cast<std::int32_t>(std::clamp<long>(std::lround(std::isfinite(v) ? v : 0.0), -(1l << 30), 1l << 30));
    };
    // The window is the requested size: the page less its crop at the
    // request's scale.
    request.region = {side(x * scale[0]), side(y * scale[1]),
                      static_cast<std::int32_t>(std::min<std::uint32_t>(request.requestedWidth, 1u << 30)),
                      static_cast<std::int32_t>(std::min<std::uint32_t>(request.requestedHeight, 1u << 30))};
}

// --- Frames -------------------------------------------------------------------------------------

std::shared_ptr<KWBitmap> QVFootage::getBitmap(const QVRenderParams& params, const FLFrameRequest& request,
                                               const KWHash128& key, const KWColorSpaceHandle& colorSpace)
{
    // An item without usable media gives its placeholder instead of null, so a render still has
    // something to draw.
    const std::shared_ptr<FLClip> clip = _clip;
    FLLayerDescription layer;
    if (!hasMedia() || !clip || clip->getLayerDescription(request.layer, layer) != kFLNoErr)
        return getPlaceHolderBitmap(params, colorSpace);
    const QVProfilerSection timed("QVFootage::getBitmap");
    // The media time is found as generateHashKey finds it. The frame is stored under `key`, so
    // key, request and time all have to describe the same frame.
    CMTime mediaTime = kCMTimeZero;
    getFootageTime(params.getTime(), mediaTime);
    return getCachedBitmap(params, request, mediaTime, key, colorSpace);
}

std::shared_ptr<KWBitmap> QVFootage::getCachedBitmap(const QVRenderParams& params, const FLFrameRequest& request,
                                                     const CMTime& mediaTime, const KWHash128& key,
                                                     const KWColorSpaceHandle& colorSpace)
{
    return cachedFrame(params, request, mediaTime, key, colorSpace, true);
}

// Returns the cached frame or reads it, with at most one thread reading a given key at a time. The
// first thread to miss puts the key on _pendingLoads and reads without the lock; the others sleep
// until that key is released and then look in the cache. When the read fails the result is a
// placeholder or null, or just null if placeholderOnFailure is false.
std::shared_ptr<KWBitmap> QVFootage::cachedFrame(const QVRenderParams& params, const FLFrameRequest& request,
                                                 const CMTime& mediaTime, const KWHash128& key,
                                                 const KWColorSpaceHandle& colorSpace, bool placeholderOnFailure)
{
    QVCacheManager* cache = QVCacheManager::Instance();
    {
        // The cache lookup and the entry in the pending list happen under one lock. Otherwise two
        // threads could both miss and both start reading the same frame.
        std::unique_lock<std::mutex> lock(_frameLock);
        if (std::shared_ptr<KWBitmap> hit = cache->getImageForKey(key))
            return hit;
        // A loop, because a wake-up may be for another key or for none. After a failed read the
        // key is neither cached nor pending, so one waiter leaves the loop and tries the read
        // itself, while the rest find the key pending again and go back to sleep.
        while (std::find(_pendingLoads.begin(), _pendingLoads.end(), key) != _pendingLoads.end()) {
            // Counted under the lock, which wait() gives up while the thread sleeps, so
            // getFrameWaiters can see the number.
            ++_frameWaiters;
            _loadCondition.wait(lock);
            --_frameWaiters;
            if (std::shared_ptr<KWBitmap> hit = cache->getImageForKey(key))
                return hit;
        }
        // From here on this thread owns the read. The lock is dropped at the end of the block so
        // that other frames can be read at the same time.
        _pendingLoads.push_back(key);
    }
    // However the read ends (a bitmap, nothing, an exception) the key leaves
    // the pending list and every thread waiting for it looks again.
    struct PendingRelease {
        QVFootage& footage;
        const KWHash128& key;
        ~PendingRelease()
        {
            std::lock_guard<std::mutex> lock(footage._frameLock);
            auto it = std::find(footage._pendingLoads.begin(), footage._pendingLoads.end(), key);
            if (it != footage._pendingLoads.end())
                footage._pendingLoads.erase(it);
            // One condition variable serves all keys, so all waiters are woken; waking a single
            // one might pick a thread that waits for a different frame.
            footage._loadCondition.notify_all();
        }
    };
    std::shared_ptr<KWBitmap> bitmap, placeholder;
    {
        PendingRelease release{*this, key};
        // Clips are read from several threads at once; only one reads this
        // frame.
        bool read = false;
        bitmap = loadFrame(params, request, mediaTime, colorSpace, read);
        if (!read)
            placeholder = std::move(bitmap);
        if (bitmap && bitmap->getData()) {
            // A frame that takes as much cache memory as a picture of the scene's size is stored
            // with 100 instead of 150. Sizes are compared after rounding to blocks, so near
            // matches count too: 1920 × 1082 and 1920 × 1080 both come to 8323072 bytes.
            double priority = 150.0;
            if (QVScene* scene = getScene()) {
                const QVSceneSettings& settings = scene->getSettings();
                if (settings.width > 0 && settings.height > 0 &&
                    ffAllocationSize(bitmap->getWidth(), bitmap->getHeight()) ==
                        ffAllocationSize(settings.width, settings.height))
                    priority = 100.0;
            }
            // Stored before the waiters wake, so that they find it.
            cache->addImage(bitmap, key, priority, mediaTime);
            maybeDumpBitmap(bitmap);
            return bitmap;
        }
    }
    // Only a failed read gets here, and the key has already been released, so another thread may
    // be trying the same frame by now.
    if (!placeholderOnFailure)
        return nullptr;
    // A read that failed may succeed next time: its placeholder is not
    // cached under the frame's key.
    if (placeholder)
        return placeholder;
    // Without a placeholder from loadFrame there are two cases. If the frame cannot even be
    // described, the item's own placeholder is shown; otherwise a bitmap could not be made or had
    // no data, and the caller gets null.
    FrameInfo info;
    if (getClipBitmapInfo(mediaTime, request, params, info) != 0)
        return getPlaceHolderBitmap(params, colorSpace);
    return nullptr;
}

// Asks the clip for the frame and returns it premultiplied, or null when there is no clip, the
// file is missing, there is no video or the read fails. A frame that needs no change is the clip's
// own bitmap, not a copy, so callers must not write to it.
std::shared_ptr<KWBitmap> QVFootage::readFrame(const CMTime& mediaTime, const FLFrameRequest& request)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip || _fileMissing || !clip->hasVideo())
        return nullptr;
    std::shared_ptr<KWBitmap> frame;
    if (clip->getFrameAsBitmap(mediaTime, request, frame) != kFLNoErr || !frame)
        return nullptr;
    if (frame->isPremultiplied() || !KWPixelFormat::hasAlpha(frame->getChannelOrder()))
        return frame;
    // The graph works on premultiplied pixels; the clip keeps its own copy
    // straight.
    auto pixels = std::make_shared<KWBitmap>(frame->getWidth(), frame->getHeight(), frame->getChannelOrder(),
                                             frame->getAttributes().colorSpace, false);
    // The two bitmaps may pad their rows differently; the shorter length keeps the copy inside
    // both.
    const std::size_t rowBytes = std::min(frame->getBytesPerRow(), pixels->getBytesPerRow());
    for (int y = 0; y < frame->getHeight(); ++y)
        std::memcpy(pixels->getRowAddress(y), frame->getRowAddress(y), rowBytes);
    // The copy was created as straight, matching the pixels just copied, so this multiplies them
    // by alpha exactly once.
    pixels->premultiply();
    return pixels;
}

// Goes straight to loadFrame, past the cache and the pending list, so every call reads the clip
// again. The flag that tells a real frame from a placeholder is dropped.
std::shared_ptr<KWBitmap> QVFootage::loadBitmapNimbrel(const QVRenderParams& params, const FLFrameRequest& request,
                                                       const CMTime& mediaTime, const KWColorSpaceHandle& colorSpace)
{
    bool read = false;
    return loadFrame(params, request, mediaTime, colorSpace, read);
}

// The frame's size at the render resolution, rounded up (1919 at 0.5 gives 960), or a reduced size
// with `limited` set when the pixels would not fit one allocation.
QVFootage::FrameBitmapSize QVFootage::frameBitmapSize(const FrameInfo& info, std::int32_t channelOrder,
                                                      const QVRenderParams& params) const
{
    const double rx = params.getResolution().x, ry = params.getResolution().y;
    FrameBitmapSize size;
    const double width = std::ceil(info.croppedWidth * rx), height = std::ceil(info.croppedHeight * ry);
    const int bytes = KWPixelFormat::isValid(channelOrder)
                          ? KWPixelFormat(static_cast<KWPixelFormat::ChannelOrder>(channelOrder)).getBytesPerPixel()
                          : 4;
    // Kept at 1 or more because it is a divisor below.
    const double pixelBytes = std::max(bytes, 1);
    // Computed in doubles so that the byte count cannot wrap round and look small. A NaN side
    // fails the comparisons and takes the limited path.
    const bool fits = width >= 0.0 && height >= 0.0 && width <= std::numeric_limits<int>::max() &&
                      height <= std::numeric_limits<int>::max() &&
                      width * height * pixelBytes <= static_cast<double>(KWBitmap::kMaxVMAllocSize);
    if (fits) {
        size.width = static_cast<std::int32_t>(width);
        size.height = static_cast<std::int32_t>(height);
        return size;
    }
    // Too large for one allocation: the user hears of it once, and each
    // side of the frame is held to the largest square bitmap of its depth.
    size.limited = true;
    QVShowBitmapTooLargeDialog(getName(), QVLocalizedString("Footage bitmap is too big message"), true,
                               KWBitDepth::fromBitsPerChannel(KWPixelFormat::bitsPerChannel(channelOrder)));
    // If the allocation limit were 1 GiB, four bytes a pixel would leave 268435456 pixels and a
    // side of 16384. The cropped size is held to that first and the resolution applied afterwards,
    // so at 0.5 a wider frame comes out 8192 wide.
    const double side = std::floor(std::sqrt(static_cast<double>(KWBitmap::kMaxVMAllocSize / static_cast<std::size_t>(pixelBytes))));
    const double limitedWidth = std::min<double>(info.croppedWidth, side);
    const double limitedHeight = std::min<double>(info.croppedHeight, side);
    // Negative values and NaN become 0, so a side may be 0 here; loadFrame raises it to 1 before
    // it makes a bitmap.
    auto clampSide = [](double value) {
        value = std::trunc(value);
        return !(value >= 0.0) ? 0 : value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                             : static_cast<std::int32_t>(value);
    };
    size.width = clampSide(rx * limitedWidth);
    size.height = clampSide(ry * limitedHeight);
    return size;
}

// Opens the media if needed, reads the frame and, failing that, draws a placeholder of the frame's
// size. Null means that there is no frame description or that a bitmap could not be made. Nothing
// is cached here and `_frameLock` is not taken; cachedFrame sees to both.
std::shared_ptr<KWBitmap> QVFootage::loadFrame(const QVRenderParams& params, const FLFrameRequest& request,
                                               const CMTime& mediaTime, const KWColorSpaceHandle& colorSpace,
                                               bool& read)
{
    read = false;
    {
        // One thread opens the media while the others wait here and then find it open. getAudio
        // takes the same lock, so sound and picture cannot both open it.
        std::lock_guard<std::mutex> lock(_openLock);
        if (!_mediaOpened)
            openMedia();
    }
    // Taken after the media is opened, so that everything below works on the clip the item holds
    // then.
    const std::shared_ptr<FLClip> clip = _clip;
    FrameInfo info;
    if (!clip || getClipBitmapInfo(mediaTime, request, params, info) != 0)
        return nullptr;
    // Movies shown as textures take their 8-bit frames blue first.
    std::int32_t order = info.channelOrder;
    // The clip must have at least two frames: a still keeps ARGB8 even when it is to become a
    // texture.
    if (order == KWPixelFormat::kARGB8 && params.getImageType() != KWImageAttributes::kImageTypeBitmap &&
        clip->getFrameCount() >= 2)
        order = KWPixelFormat::kBGRA8;
    // The size itself is used only for the placeholder below, but the call also shows the message
    // about a frame that is too large, so it runs whether or not the read succeeds.
    const FrameBitmapSize size = frameBitmapSize(info, order, params);
    const KWColorSpaceHandle space = colorSpace.isNull() ? params.getWorkingColorSpace() : colorSpace;
    std::shared_ptr<KWBitmap> frame = readFrame(mediaTime, request);
    if (frame) {
        // Set before the reordering, so a failure there returns null with `read` true and is not
        // taken for a placeholder.
        read = true;
        if (frame->getChannelOrder() == KWPixelFormat::kARGB8 && order == KWPixelFormat::kBGRA8) {
            std::shared_ptr<KWBitmap> reordered;
            try {
                reordered = KWCreateBitmap(frame->getWidth(), frame->getHeight(), KWPixelFormat::kBGRA8,
                                           frame->getAttributes().colorSpace, frame->isPremultiplied());
            } catch (const KWException&) {
                return nullptr;
            }
            // Both bitmaps have the same colour space, so only the order of the channels changes.
            copyWithColorSpaceConversion(*frame, *reordered);
            return reordered;
        }
        return frame;
    }
    // A frame that cannot be read shows the placeholder at its size (held
    // to one allocation); none when even that cannot be made.
    try {
        // The scale is 1 because the size already includes the render resolution; border and
        // checker cells keep their full size in pixels.
        return createPlaceHolderBitmap(std::max(size.width, 1), std::max(size.height, 1), 1.0, 1.0, space);
    } catch (const KWException&) {
        return nullptr;
    }
}

// Takes the lock that cachedFrame holds when it changes the counter. The number covers waiters for
// all keys of this item.
std::size_t QVFootage::getFrameWaiters() const
{
    std::lock_guard<std::mutex> lock(_frameLock);
    return _frameWaiters;
}

int QVFootage::maybeDumpBitmap(const std::shared_ptr<KWBitmap>& bitmap)
{
    // Read on every call, so the setting can change while the program runs. Unset, zero or text
    // that is not a number means no dump; the level read is returned either way.
    const char* value = std::getenv("DUMP_RSBITMAPS_AFTER_LOAD");
    const int level = value ? std::atoi(value) : 0;
    if (level != 0 && bitmap)
        bitmap->dumpImage(std::cerr);
    return level;
}

// --- Placeholder and error pictures ---------------------------------------------------------------

std::shared_ptr<KWBitmap> QVFootage::getPlaceHolderBitmap(const QVRenderParams& params,
                                                          const KWColorSpaceHandle& colorSpace)
{
    // The lock is not recursive, so no caller may hold `_frameLock` here. cachedFrame calls this
    // after its locked blocks have ended, and getPlaceHolderTexture calls it before it locks.
    std::lock_guard<std::mutex> lock(_frameLock);
    // The picture is made on first use and then kept; only one made at a scale other than 1 is
    // replaced.
    if (!_placeHolderBitmap || _placeHolderScale[0] != 1.0 || _placeHolderScale[1] != 1.0) {
        std::int32_t width = _missingWidth, height = _missingHeight;
        // With no missing size recorded on either side the placeholder takes the render's size. If
        // just one side is zero the getters still decide both.
        if (width == 0 && height == 0) {
            width = params.getWidth();
            height = params.getHeight();
        } else {
            width = getMissingWidth();
            height = getMissingHeight();
        }
        const KWColorSpaceHandle space = colorSpace.isNull() ? params.getWorkingColorSpace() : colorSpace;
        _placeHolderBitmap = createPlaceHolderBitmap(width, height, 1.0, 1.0, space);
        _placeHolderScale[0] = _placeHolderScale[1] = 1.0;
        // The texture was made from the previous bitmap, so it is dropped with it and uploaded
        // again when next asked for.
        _placeHolderTexture.reset();
        _placeHolderTextureValid = false;
    }
    return _placeHolderBitmap;
}

// Makes a new picture on every call and keeps nothing; getPlaceHolderBitmap does the keeping. The
// size is given before scaling, and the border and cells scale with it. A KWException from making
// the bitmap reaches the caller, and loadFrame catches it.
std::shared_ptr<KWBitmap> QVFootage::createPlaceHolderBitmap(std::int32_t width, std::int32_t height, double sx,
                                                             double sy, const KWColorSpaceHandle& colorSpace)
{
    auto bitmap = std::make_shared<KWBitmap>(ffScaledSide(width, sx), ffScaledSide(height, sy), KWPixelFormat::kARGB8,
                                             colorSpace, true);
    ffPaintPattern(*bitmap, sx, sy, {204, 0, 0}, {155, 108, 115}, {204, 210, 222}, colorSpace);
    return bitmap;
}

// Unlike the missing-media picture this one is made afresh each time and follows the render
// resolution. A 1920 × 1080 render at 0.5 gives 960 × 540 pixels with cells of 12, a border 1 row
// deep at top and bottom and 2 columns deep at the sides.
std::shared_ptr<KWBitmap> QVFootage::createErrorBitmap(const QVRenderParams& params,
                                                       const KWColorSpaceHandle& colorSpace)
{
    const double sx = params.getResolution().x, sy = params.getResolution().y;
    const KWColorSpaceHandle space = colorSpace.isNull() ? KWColorSpaceCache::linearRec709() : colorSpace;
    auto bitmap = std::make_shared<KWBitmap>(ffScaledSide(params.getWidth(), sx), ffScaledSide(params.getHeight(), sy),
                                             KWPixelFormat::kARGB8, space, true);
    ffPaintPattern(*bitmap, sx, sy, {204, 204, 0}, {100, 200, 100}, {204, 100, 222}, space);
    return bitmap;
}

// --- Memory ---------------------------------------------------------------------------------------

std::uint64_t QVFootage::estimateRenderMemory(std::set<KWHash128>& keys, const QVRenderParams& params,
                                              const FLFrameRequest& request)
{
    // Returns the bytes this item's frame adds to a render. `keys` gathers what has been counted
    // so far, so a frame met a second time adds 0. The same set has to be passed through the whole
    // estimate.
    const double rx = params.getResolution().x, ry = params.getResolution().y;
    // A negative, NaN or infinite side counts as 0 and makes the item's share 0.
    auto side = [](double scale, double length) {
        const double value = std::ceil(scale * length);
        return value > 0.0 && std::isfinite(value) ? static_cast<std::uint64_t>(value) : 0u;
    };
    const std::shared_ptr<FLClip> clip = _clip;
    FLLayerDescription layer;
    if (!hasMedia() || !clip || clip->getLayerDescription(request.layer, layer) != kFLNoErr) {
        if (!keys.insert(missingFootageHash(*this, static_cast<std::uint32_t>(getMissingWidth()),
                                            static_cast<std::uint32_t>(getMissingHeight()), rx, ry))
                 .second)
            return 0;
        // Bytes per channel, at least 1. A missing 1920 × 1080 item at 0.5 with 16 bits and 4
        // channels counts 2 × 4 × 540 × 960 = 4147200 bytes.
        const std::uint64_t depth = static_cast<std::uint64_t>(std::max(params.getDepth(), 8)) / 8;
        const std::uint64_t channels = static_cast<std::uint64_t>(std::max(params.getNumChannels(), 1));
        return depth * channels * side(ry, getMissingHeight()) * side(rx, getMissingWidth());
    }
    CMTime mediaTime = kCMTimeZero;
    getFootageTime(params.getTime(), mediaTime);
    FrameInfo info;
    getClipBitmapInfo(mediaTime, request, params, info);
    // The frame's cache key does not name the item. Its instance ID is added here, so two items
    // that show the same file are each counted.
    KWHashWriteStream identity;
    identity.writeValue(getInstanceID());
    identity.close();
    const KWHash128 key = getCacheHashKey(mediaTime, request, params) + identity.getHash();
    if (!keys.insert(key).second)
        return 0;
    // The cropped size is at full resolution, so the render resolution is applied here, rounded up
    // as in frameBitmapSize.
    return bytesPerPixelForChannelOrder(info.channelOrder) * side(ry, info.croppedHeight) *
           side(rx, info.croppedWidth);
}

// --- Images and textures --------------------------------------------------------------------------

std::shared_ptr<KWImage> QVFootage::getKWImage(const QVRenderParams& params, const FLFrameRequest& request,
                                               const KWColorSpaceHandle& colorSpace, std::int32_t& result)
{
    // Has to be cleared first: generateHashKey writes it only on failure, and it is tested right
    // after that call.
    result = 0;
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0) {
        result = 2;
        return nullptr;
    }
    // The key is built from the prepared request, not the caller's, because preparing it sets
    // field order, alpha and gamma, which are part of the key.
    const KWHash128 key = generateHashKey(params, prepared, result);
    if (result != 0)
        return nullptr;
    switch (params.getImageType()) {
    case KWImageAttributes::kImageTypeBitmap:
        return getBitmap(params, prepared, key, colorSpace);
    case KWImageAttributes::kImageTypeTexture:
        // When the renderer is in desperation mode no texture is tried and the frame is returned
        // as a bitmap.
        if (!GLRenderer::inDesperationMode()) {
            if (std::shared_ptr<RSTexture> texture = getTexture(params, prepared, key, colorSpace)) {
                const KWColorSpaceHandle space = colorSpace.isNull() ? params.getWorkingColorSpace() : colorSpace;
                return std::make_shared<QVTextureImage>(std::move(texture), space, true);
            }
        }
        // Also reached when no texture could be had, for instance because the frame is larger than
        // a texture may be. The key is the same, so a bitmap that getTexture has just cached can
        // be found again instead of being read twice.
        return getBitmap(params, prepared, key, colorSpace);
    default:
        result = 2;
        return nullptr;
    }
}

std::shared_ptr<KWImage> QVFootage::getPlaceHolderImage(const QVRenderParams& params,
                                                        const KWColorSpaceHandle& colorSpace)
{
    // Falls back to the bitmap in the same way as getKWImage when textures are ruled out or the
    // upload gives none.
    if (params.getImageType() == KWImageAttributes::kImageTypeTexture && !GLRenderer::inDesperationMode())
        if (std::shared_ptr<RSTexture> texture = getPlaceHolderTexture(params, colorSpace)) {
            const KWColorSpaceHandle space = colorSpace.isNull() ? params.getWorkingColorSpace() : colorSpace;
            return std::make_shared<QVTextureImage>(std::move(texture), space, true);
        }
    return getPlaceHolderBitmap(params, colorSpace);
}

std::shared_ptr<KWImage> QVFootage::getErrorImage(const QVRenderParams& params, const KWColorSpaceHandle& colorSpace)
{
    // The bitmap is made first in every case: it is the source of the texture and the answer when
    // there is no texture.
    std::shared_ptr<KWBitmap> bitmap = createErrorBitmap(params, colorSpace);
    if (bitmap && params.getImageType() == KWImageAttributes::kImageTypeTexture && !GLRenderer::inDesperationMode())
        if (std::shared_ptr<RSTexture> texture = ffUploadTexture(*bitmap, params.getImageContext(), GLe::kStoragePrivate)) {
            const KWColorSpaceHandle space = colorSpace.isNull() ? params.getWorkingColorSpace() : colorSpace;
            return std::make_shared<QVTextureImage>(std::move(texture), space, true);
        }
    return bitmap;
}

// Returns the layer's texture from the cache, or makes it from the frame's bitmap and stores it.
// Null means that the layer is out of range, there is no bitmap, the bitmap is too large or the
// upload failed; getKWImage then uses the bitmap itself.
std::shared_ptr<RSTexture> QVFootage::getTexture(const QVRenderParams& params, const FLFrameRequest& request,
                                                 const KWHash128& key, const KWColorSpaceHandle& colorSpace)
{
    if (!hasMedia())
        return getPlaceHolderTexture(params, colorSpace);
    const std::shared_ptr<FLClip> clip = _clip;
    // A negative layer must be refused before the cast below, which would turn it into a huge slot
    // number.
    if (!clip || request.layer < 0 || static_cast<std::uint32_t>(request.layer) > clip->getLayerCount())
        return nullptr;
    const std::uint64_t slot = static_cast<std::uint64_t>(request.layer);
    // Counts this call as a lookup in progress until the function returns by any path.
    // reloadResources empties the texture cache only when the count is zero.
    struct Lookup {
        std::atomic<int>& count;
        explicit Lookup(std::atomic<int>& c) : count(c) { ++count; }
        ~Lookup() { --count; }
    } lookup(_textureLookups);
    if (std::shared_ptr<RSTexture> hit = _textureCache.findTexture(slot, key))
        return hit;
    // Each layer has its own slot. On a miss the slot is emptied before the new frame is loaded,
    // and the textures of other layers stay.
    _textureCache.clear(slot);
    const std::shared_ptr<KWBitmap> bitmap = getBitmap(params, request, key, colorSpace);
    if (!bitmap)
        return nullptr;
    // A limit of 0 or less is taken as unknown and skips the size check.
    const int largest = RSInfo::getMaxTextureSize(0, KWPixelFormat::bitsPerChannel(bitmap->getChannelOrder()));
    if (largest > 0 && (bitmap->getWidth() > largest || bitmap->getHeight() > largest))
        return nullptr;
    const bool deep = KWPixelFormat::isFloat(bitmap->getChannelOrder()) ||
                      KWPixelFormat::bitsPerChannel(bitmap->getChannelOrder()) == 16;
    // Float and 16-bit bitmaps are uploaded with the shared storage hint, 8-bit ones with the
    // cached hint.
    std::shared_ptr<RSTexture> texture = ffUploadTexture(*bitmap, params.getImageContext(), deep ? GLe::kStorageShared : GLe::kStorageCached);
    if (!texture)
        return nullptr;
    if (auto* rect = dynamic_cast<RSTextureRect*>(texture.get()))
        rect->setBitmapRef(bitmap);
    _textureCache.storeTexture(slot, key, texture);
    return texture;
}

// Passes straight to ffUploadTexture and caches nothing. A null context means the current one, and
// null comes back for an empty bitmap or when no texture can be made.
std::shared_ptr<RSTexture> QVFootage::createRectangleTexture(const KWBitmap& bitmap, Rasterine::Context* context,
                                                             int storageHint)
{
    return ffUploadTexture(bitmap, context, storageHint);
}

std::shared_ptr<RSTexture> QVFootage::getPlaceHolderTexture(const QVRenderParams& params,
                                                            const KWColorSpaceHandle& colorSpace)
{
    // Fetched before locking, because getPlaceHolderBitmap takes `_frameLock` itself and locking
    // it twice in one thread would hang.
    const std::shared_ptr<KWBitmap> bitmap = getPlaceHolderBitmap(params, colorSpace);
    std::lock_guard<std::mutex> lock(_frameLock);
    // The upload runs under the lock, so threads that ask together share one texture.
    if (!_placeHolderTextureValid || !_placeHolderTexture) {
        // The placeholder's four channels (alpha, red, green, blue) go up as
        // they are.
        _placeHolderTexture = bitmap ? ffUploadTexture(*bitmap, params.getImageContext(), GLe::kStoragePrivate) : nullptr;
        // After a failed upload the flag stays false and the next call tries again.
        _placeHolderTextureValid = _placeHolderTexture != nullptr;
    }
    return _placeHolderTexture;
}

void QVFootage::reloadResources()
{
    if (const std::shared_ptr<FLClip> clip = _clip)
        clip->reloadResources();
    // Skipped while any getTexture call is running, since that call may be using the cache.
    if (_textureLookups.load() == 0)
        _textureCache.clear();
    std::lock_guard<std::mutex> lock(_frameLock);
    // Only the texture goes; the placeholder bitmap stays and is uploaded again on the next
    // request.
    _placeHolderTexture.reset();
    _placeHolderTextureValid = false;
}

// Only looks: nothing is read or uploaded, and a miss does not empty the slot as it does in
// getTexture. A negative layer gives false.
bool QVFootage::hasCachedTexture(std::int32_t layer, const KWHash128& key)
{
    return layer >= 0 && _textureCache.findTexture(static_cast<std::uint64_t>(layer), key) != nullptr;
}

// --- Sound and playback ---------------------------------------------------------------------------

bool QVFootage::getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest& request,
                         std::vector<std::vector<float>>& buffers)
{
    // Fills the buffers with the clip's sound and opens the media first if nothing has done so
    // yet. False means no clip or an error from the clip.
    std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return false;
    {
        std::lock_guard<std::mutex> lock(_openLock);
        if (!_mediaOpened)
            openMedia();
        // Read again after opening, under the same lock, so that the request goes to the clip the
        // item holds now; hence the second null check.
        clip = _clip;
    }
    if (!clip)
        return false;
    // Requests above the 32-bit maximum are shortened to it, and the call can still return true.
    const std::uint64_t samples = std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max());
    return clip->getAudio(first, samples, request, buffers) == kFLNoErr;
}

namespace {

/// The clip's answer as the item's: 2 for any error.
std::int64_t ffPlaybackResult(std::int32_t result) { return result != kFLNoErr ? 2 : 0; }

} // namespace

// The playback calls from here to getTokensImage share one pattern: without a clip there is
// nothing to do and 0 comes back; a request that cannot be prepared gives 2; otherwise the clip's
// answer is reduced to 0 or 2.
std::int64_t QVFootage::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                     RBPrerollSync* sync)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return 0;
    // The reference is not const, but the item's settings go into a copy, so the caller's request
    // stays unchanged.
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0)
        return 2;
    // The clip is passed the render's own time; the conversion by getFootageTime that frame reads
    // use is not applied here.
    return ffPlaybackResult(clip->prerollBegin(params.getTime(), prepared, rate, sync));
}

// Prepares the request just as prerollBegin does, so both calls describe the same frame settings
// to the clip as long as the item has not changed in between.
std::int64_t QVFootage::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return 0;
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0)
        return 2;
    return ffPlaybackResult(clip->prerollEnd(params.getTime(), prepared));
}

// An item without a clip accepts any rate and reports 0.
std::int64_t QVFootage::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return 0;
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0)
        return 2;
    return ffPlaybackResult(clip->setRate(params.getTime(), prepared, rate));
}

// `tokens` goes to the clip unchanged and is not touched when there is no clip or the request
// cannot be prepared, so a result of 0 does not prove that it was filled.
std::int64_t QVFootage::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                       FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return 0;
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0)
        return 2;
    return ffPlaybackResult(clip->scheduleTokens(params.getTime(), requests, prepared, tokens));
}

std::int64_t QVFootage::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                            FLFrameRequest& request)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return 0;
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0)
        return 2;
    return ffPlaybackResult(clip->hintTokensWillImage(params.getTime(), requests, prepared));
}

// Despite the name no image is returned here; the caller gets only 0 or 2.
std::int64_t QVFootage::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                       FLFrameRequest& request)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return 0;
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0)
        return 2;
    return ffPlaybackResult(clip->getTokensImage(params.getTime(), requests, prepared));
}

// The pruning calls need no prepared request and report nothing; without a clip they do nothing.
// The time is passed on without conversion, as in the playback calls above, so both name tokens by
// the same clock.
void QVFootage::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    if (const std::shared_ptr<FLClip> clip = _clip)
        clip->pruneTokensAtTime(time, reason);
}

void QVFootage::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    if (const std::shared_ptr<FLClip> clip = _clip)
        clip->pruneTokensExceptAtTime(time, reason);
}

void QVFootage::pruneAllTokens(const char* reason)
{
    if (const std::shared_ptr<FLClip> clip = _clip)
        clip->pruneAllTokens(reason);
}
