// Cache keys of a glyph object's images: the face, outline, glow and
// drop-shadow images, their blurred forms, the textures of each attribute,
// the mipmap of a glyph and the scale an attribute is drawn at.

#include <Letterloom/TXTextObject.h>

#include <reelbase/RBMD5.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWHashWriteStreamRecycler.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <rasterine/RSInfo.h>

#include <algorithm>
#include <cmath>

namespace {

// Builds the 128-bit keys under which a glyph object's images and textures are cached, by writing
// what affects the pixels into a hash stream. Each key method works on a pooled stream, which must
// be closed before its hash is read; the number and order of the writes are part of the key, so
// changing either changes the keys. Image keys share writeHead and add the state of the fill
// channels, the blur keys build on the face key, and texture keys start from
// getCommonTextureCacheHash. Most of them call syncGlyph first, so that the font written is the
// current one. The scale methods also hand back the scale they hashed.
KWHashWriteStreamRecycler& hashWriteStreamRecycler()
{
    // Never destroyed: glyph keys are made on render threads that may
    // still run while the process ends.
    static auto* recycler = new KWHashWriteStreamRecycler();
    return *recycler;
}

// A pooled stream for one key, given back when the key is made.
class PooledStream {
public:
    // A recycled stream may still hold the state of its last key, so it is reset before use.
    PooledStream() : _stream(hashWriteStreamRecycler().getWriteStream()) { _stream->reset(); }
    // Returns the stream on every way out of a key method, including an early return or an
    // exception.
    ~PooledStream() { hashWriteStreamRecycler().recycleStream(std::move(_stream)); }
    // Copying is barred because two holders would give the same stream back twice.
    PooledStream(const PooledStream&) = delete;
    PooledStream& operator=(const PooledStream&) = delete;
    KWHashWriteStream& operator*() { return *_stream; }
    KWHashWriteStream* operator->() { return _stream.get(); }
    // For getCommonTextureCacheHash, which takes the shared pointer. A caller that keeps a copy
    // past the key would share the stream with its next user.
    const std::shared_ptr<KWHashWriteStream>& shared() { return _stream; }

private:
    std::shared_ptr<KWHashWriteStream> _stream;
};

// The state hash of a channel at the time, from a stream of its own.
KWHash128 stateHash(QVChannelBase* channel, const CMTime& time)
{
    KWHashWriteStream stream;
    stream.reset();
    // A null channel gives the hash of an empty stream, so callers need not test for one.
    if (channel)
        channel->calcHashForState(stream, time);
    stream.close();
    return stream.getHash();
}

// The state of an attribute's texture and gradient fills at the time.
KWHash128 fillStateHash(const TXTextStyle* style, int attribute, const CMTime& time)
{
    KWHash128 key;
    if (style) {
        // Both fills are added whichever colour source is chosen, so a change to a gradient not in
        // use also makes a new key. Without a style the key stays as constructed.
        key += stateHash(style->getTextureChannel(attribute), time);
        key += stateHash(style->getGradientChannel(attribute), time);
    }
    return key;
}

std::uint32_t fontIDOf(TXTextureGlyph* glyph)
{
    // A glyph that is null, not a Core Text glyph or without a font gives 0.
    auto* core = dynamic_cast<TXCoreTextGlyph*>(glyph);
    return core && core->getFont() ? core->getFont()->getFontID() : 0;
}

KWString fontNameOf(TXTextureGlyph* glyph)
{
    auto* core = dynamic_cast<TXCoreTextGlyph*>(glyph);
    return core && core->getFont() ? core->getFont()->getFontName() : KWString();
}

int colorSource(const TXTextStyle& style, int attribute)
{
    // As used in getTextureCacheHashForAttribute, 2 is a texture, 1 a gradient and any other value
    // a plain colour. It is read at time zero, so keyframes on it do not change the key over time.
    return style.getColorSourceChannel(attribute).getValueAsInt(kCMTimeZero);
}

} // namespace

// --- Image keys -----------------------------------------------------------------------------------

namespace {

// The head of the face, outline, glow and drop-shadow keys.
void writeHead(KWHashWriteStream& s, TXTextObject& glyph, const QVRenderParams& params, TXTextureGlyph* font,
               float size)
{
    s.reset();
    // The reset above drops anything written before, so the head has to come first in a key.
    const int quality = params.getTextRenderQuality();
    s.writeValue(static_cast<std::int32_t>(quality));
    s.writeValue(fontIDOf(font));
    s.writeValue(glyph.glyphID);
    s.writeValue(glyph.uniChar);
    s.writeValue(size);
    // Only at this quality does the glyph's scale enter the head; at the others, two scales of one
    // glyph share a key.
    if (quality == 2) {
        double sx = 1.0, sy = 1.0, sz = 1.0;
        glyph.getScale(params, sx, sy, sz, true, true, true);
        s.writeValue(sx);
        s.writeValue(sy);
    }
}

float sizeAt(const TXTextObject& glyph, const CMTime& time)
{
    const std::shared_ptr<TXTextStyle> style = glyph.styleRun ? glyph.styleRun->getStyle() : nullptr;
    // With no style the size counts as 0, so a key can still be made.
    return style ? style->getSize(time) : 0.0f;
}

double glowRadius(const TXTextObject& glyph, const TXTextStyle& style, const CMTime& time)
{
    double r = style.getGlowRadiusChannel().getValueAsDouble(time);
    // The sequence's radius for this character is added to the style's: 4 with an offset of 2.5
    // gives 6.5. A disabled sequence channel adds nothing.
    if (QVChannelBase* s = txglyph::sequenceChannel(glyph.layout, TXSequenceChannels::kGlowRadiusID))
        if (s->isEnabled(false, true))
            r += txglyph::valueOf(s, time, glyph.charIndex, 0.0);
    return r;
}

// The glow's part of its keys: pivot, scale, colour source, blur, radius.
void writeGlowPart(KWHashWriteStream& s, TXTextObject& glyph, const TXTextStyle* style, const CMTime& t)
{
    double px = 0.0, py = 0.0, pz = 0.0, gx = 1.0, gy = 1.0, bx = 0.0, by = 0.0;
    glyph.getPivot(&px, &py, &pz, t);
    glyph.getGlowScale(t, gx, gy, true);
    glyph.getGlowBlur(t, &bx, &by);
    // The attribute's number, used as a tag: 1 outline, 2 glow, 3 drop shadow. It keeps apart the
    // keys of attributes whose other values happen to agree.
    s.writeValue(std::int32_t(2));
    s.writeValue(px);
    s.writeValue(py);
    s.writeValue(gx);
    s.writeValue(gy);
    // A missing style writes zeros rather than skipping the value, so each value keeps its place
    // in the stream.
    s.writeValue(static_cast<std::int32_t>(style ? colorSource(*style, 2) : 0));
    s.writeValue(bx);
    s.writeValue(by);
    s.writeValue(style ? glowRadius(glyph, *style, t) : 0.0);
}

// The drop shadow's part of its keys: pivot, scale, colour source, blur;
// answers whether it is blurred.
bool writeDropShadowPart(KWHashWriteStream& s, TXTextObject& glyph, const TXTextStyle* style, const CMTime& t)
{
    double px = 0.0, py = 0.0, pz = 0.0, dx = 1.0, dy = 1.0, bx = 0.0, by = 0.0;
    glyph.getPivot(&px, &py, &pz, t);
    // The scale is read apart from the blur, since either can change the shadow's pixels alone.
    glyph.getDropShadowScale(t, dx, dy, true);
    glyph.getDropShadowBlur(t, &bx, &by);
    s.writeValue(std::int32_t(3));
    s.writeValue(px);
    s.writeValue(py);
    s.writeValue(dx);
    s.writeValue(dy);
    s.writeValue(static_cast<std::int32_t>(style ? colorSource(*style, 3) : 0));
    s.writeValue(bx);
    s.writeValue(by);
    // Blur along one axis is enough. The texture key uses the answer to decide whether the drawing
    // scale belongs in it; the image key ignores it.
    return bx > 0.0 || by > 0.0;
}

} // namespace

KWHash128 TXTextObject::getCacheHash(const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // Must precede writeHead, which takes the font ID from this glyph. It locks the layout's group
    // itself and gives null when no font is found, which is hashed as font ID 0.
    TXTextureGlyph* font = syncGlyph(t, nullptr);
    PooledStream s;
    writeHead(*s, *this, params, font, sizeAt(*this, t));
    double bx = 0.0, by = 0.0;
    getFaceBlur(t, &bx, &by);
    // Only the kind of fill goes into the stream. A plain face colour is left out, so faces that
    // differ in colour alone share this key; getCacheHashForFaceBlur adds the colour.
    s->writeValue(static_cast<std::int32_t>(style ? colorSource(*style, 0) : 0));
    s->writeValue(bx);
    s->writeValue(by);
    s->close();
    // The fill's state is hashed in streams of its own and added afterwards, so it does not depend
    // on this stream.
    return s->getHash() + fillStateHash(style.get(), 0, t);
}

KWHash128 TXTextObject::getCacheHashForOutline(const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    TXTextureGlyph* font = syncGlyph(t, nullptr);
    PooledStream s;
    writeHead(*s, *this, params, font, sizeAt(*this, t));
    double bx = 0.0, by = 0.0;
    getOutlineBlur(t, &bx, &by);
    // The outline's tag. The width follows it because it changes the drawn shape even when blur
    // and fill stay the same.
    s->writeValue(std::int32_t(1));
    s->writeValue(getOutlineWidth(t));
    s->writeValue(static_cast<std::int32_t>(style ? colorSource(*style, 1) : 0));
    s->writeValue(bx);
    s->writeValue(by);
    // Stored as a yes or no: any non-zero method gives the same key. Like the colour source, it is
    // read at time zero.
    s->writeValue(style && style->getOutlineMethodChannel().getValueAsDouble(kCMTimeZero) != 0.0);
    s->close();
    return s->getHash() + fillStateHash(style.get(), 1, t);
}

KWHash128 TXTextObject::getCacheHashForGlow(const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    TXTextureGlyph* font = syncGlyph(t, nullptr);
    PooledStream s;
    writeHead(*s, *this, params, font, sizeAt(*this, t));
    // The glow's scale, pivot and radius vary over time, so all of them are taken at the render
    // time t.
    writeGlowPart(*s, *this, style.get(), t);
    s->close();
    return s->getHash() + fillStateHash(style.get(), 2, t);
}

KWHash128 TXTextObject::getCacheHashForDropShadow(const QVRenderParams& params)
{
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    TXTextureGlyph* font = syncGlyph(t, nullptr);
    PooledStream s;
    writeHead(*s, *this, params, font, sizeAt(*this, t));
    // The answer about blur is not needed here, since this key takes its scale from the head
    // alone.
    writeDropShadowPart(*s, *this, style.get(), t);
    s->close();
    return s->getHash() + fillStateHash(style.get(), 3, t);
}

namespace {

// The colour in the params' working space (linear Rec. 709 when they name
// none), as four floats.
void writeColor(KWHashWriteStream& s, const KWColor& c, const QVRenderParams& params)
{
    // Converted first, so one colour rendered in two working spaces gives two keys. Alpha has no
    // colour space and is written as it is.
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    float r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    c.getRGB(space.isNull() ? KWColorSpaceCache::linearRec709() : space, r, g, b);
    s.writeValue(r);
    s.writeValue(g);
    s.writeValue(b);
    s.writeValue(c.getAlpha());
}

} // namespace

KWHash128 TXTextObject::getCacheHashForOutlineBlur(const QVRenderParams& params)
{
    // The base is the face key, not the outline key; the outline's own values are added below.
    KWHash128 key = getCacheHash(params);
    // A default-constructed key means there is none. It is passed on unchanged, because adding to
    // it would make it look valid.
    if (key == KWHash128())
        return key;
    const CMTime& t = params.getTime();
    KWColor color;
    // Unlike getCacheHashForOutline, this key contains the colour itself, so recolouring the
    // outline gives a new one.
    getOutlineColor(t, 0.0, color);
    double bx = 0.0, by = 0.0;
    getOutlineBlur(t, &bx, &by);
    PooledStream s;
    s->writeValue(std::int32_t(1));
    s->writeValue(getOutlineWidth(t));
    s->writeValue(bx);
    s->writeValue(by);
    writeColor(*s, color, params);
    s->close();
    key += s->getHash();
    return key;
}

KWHash128 TXTextObject::getCacheHashForDropShadowBlur(const QVRenderParams& params)
{
    // Starts from the face key, as the outline's blur key does, and passes an empty key through in
    // the same way.
    KWHash128 key = getCacheHash(params);
    if (key == KWHash128())
        return key;
    PooledStream s;
    // The tag alone goes into the stream; the shadow's settings come from the folder's hash below.
    s->writeValue(std::int32_t(3));
    s->close();
    key += s->getHash();
    // The whole drop-shadow folder as written, every time of it.
    if (const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr)
        if (QVChannelBase* folder = style->getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID))
            key += folder->getHash();
    return key;
}

KWHash128 TXTextObject::getCacheHashForFaceBlur(const QVRenderParams& params)
{
    KWHash128 key = getCacheHash(params);
    if (key == KWHash128())
        return key;
    const CMTime& t = params.getTime();
    KWColor color;
    // The face colour is asked for by character, so two characters of one style can get different
    // keys.
    getFaceColor(t, charIndex, color);
    double bx = 0.0, by = 0.0;
    getFaceBlur(t, &bx, &by);
    PooledStream s;
    // Tag 0 for the face, keeping this sum apart from the outline's and the shadow's, which build
    // on the same face key.
    s->writeValue(std::int32_t(0));
    s->writeValue(bx);
    s->writeValue(by);
    writeColor(*s, color, params);
    s->close();
    key += s->getHash();
    return key;
}

// --- Texture keys ---------------------------------------------------------------------------------

void TXTextObject::getCommonTextureCacheHash(const std::shared_ptr<KWHashWriteStream>& stream,
                                             const QVRenderParams& params, double& sx, double& sy)
{
    // Without a stream nothing is written, and sx and sy keep the caller's values.
    if (!stream)
        return;
    KWHashWriteStream& s = *stream;
    const CMTime& t = params.getTime();
    // Nothing is reset or closed here: the caller owns the stream and goes on writing to it.
    TXTextureGlyph* font = syncGlyph(t, nullptr);
    s.writeValue(glyphID);
    s.writeValue(uniChar);
    s.writeValue(static_cast<std::int32_t>(params.getRenderQuality()));
    s.writeValue(static_cast<std::int32_t>(params.getDepth()));
    const int quality = params.getTextRenderQuality();
    s.writeValue(static_cast<std::int32_t>(quality));
    // The font goes in by name here, while the image and mipmap keys use its ID.
    s.writeValue(fontNameOf(font));
    s.writeValue(sizeAt(*this, t));
    s.writeValue(static_cast<std::int32_t>(layout ? layout->getDirectionChannel().getValueAsInt(kCMTimeZero) : 0));
    s.writeValue(params.getReducedResolutionMedia());
    // The colour space is represented by its digest, so equal spaces give equal keys.
    s.writeValue(params.getWorkingColorSpace().getMD5());
    if (quality == 0) {
        // The pixel transform's scale is measured at the origin, so under perspective it holds for
        // that point alone.
        const KWVector3<double> scale = ::getScale(params.getPixelTransform(), KWVector3<double>(0, 0, 0));
        sx = scale.x, sy = scale.y;
        s.writeValue(sx);
        s.writeValue(sy);
    } else if (quality == 2) {
        double sz = 1.0;
        getScale(params, sx, sy, sz, true, true, true);
        s.writeValue(sx);
        s.writeValue(sy);
    }
    s.writeValue(params.getResolution().x);
    s.writeValue(params.getResolution().y);
}

KWHash128 TXTextObject::getTextureCacheHashForAttribute(const QVRenderParams& params, unsigned attribute, double& sx,
                                                        double& sy, bool includeColor)
{
    const CMTime& t = params.getTime();
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    PooledStream pooled;
    KWHashWriteStream& s = *pooled;
    getCommonTextureCacheHash(pooled.shared(), params, sx, sy);
    // With includeColor off, neither the opacity factor nor a plain colour below is written (the
    // glow's colour excepted), so one texture can serve several colours.
    if (includeColor)
        s.writeValue(getOpacityFactor(t));
    // An attribute above 3 is treated as the face: 7 becomes 0.
    const int a = attribute <= 3 ? static_cast<int>(attribute) : 0;
    double bx = 0.0, by = 0.0;
    switch (a) {
    case 0:
        getFaceBlur(t, &bx, &by);
        s.writeValue(static_cast<std::int32_t>(style ? colorSource(*style, 0) : 0));
        // The face has a tag too, although here it comes after the colour source rather than
        // before it.
        s.writeValue(std::int32_t(0));
        s.writeValue(bx);
        s.writeValue(by);
        break;
    case 1: {
        getOutlineBlur(t, &bx, &by);
        s.writeValue(std::int32_t(1));
        s.writeValue(getOutlineWidth(t));
        s.writeValue(static_cast<std::int32_t>(style ? colorSource(*style, 1) : 0));
        s.writeValue(bx);
        s.writeValue(by);
        s.writeValue(style && style->getOutlineMethodChannel().getValueAsDouble(kCMTimeZero) != 0.0);
        // The outline's texture differs while the font menu is open, so the two states must not
        // share a key.
        s.writeValue(layout && layout->isFontMenuOpen());
        // At quality 0 the common part set sx and sy from the pixel transform; the outline
        // replaces them with the glyph's own scale and hands that back.
        if (params.getTextRenderQuality() == 0) {
            double sz = 1.0;
            getScale(params, sx, sy, sz, true, true, true);
            s.writeValue(sx);
            s.writeValue(sy);
        }
        break;
    }
    case 2: writeGlowPart(s, *this, style.get(), t); break;
    default: {
        // A blurred shadow depends on the glyph's scale, so the scale is added and returned. An
        // unblurred one keeps what the common part gave.
        if (writeDropShadowPart(s, *this, style.get(), t)) {
            double sz = 1.0;
            getScale(params, sx, sy, sz, true, true, true);
            s.writeValue(sx);
            s.writeValue(sy);
        }
        break;
    }
    }
    if (style) {
        // The fill: a texture's state, a gradient's, or the colour's (the
        // glow's always, the others' when colour counts); then the opacity.
        const int source = colorSource(*style, a);
        if (source == 2) {
            if (QVChannelImageWithOptions* texture = style->getTextureChannel(a)) {
                texture->calcHashForState(s, t);
                // The picture the texture shows changes the pixels as well:
                // the element's state, and for the face a picture that
                // moves the time.
                if (QVSceneNode* node = style->getTextureNode(*texture)) {
                    if (auto* element = dynamic_cast<QVElement*>(node)) {
                        // Starts empty for each key; it is the element's record of the objects
                        // already walked.
                        QVObjectList visited;
                        element->calcHashForState(s, params, visited, true);
                    }
                    // Writing the time gives each frame its own key. A still picture, such as
                    // footage with a single frame, is left without it, so its texture is reused
                    // from frame to frame.
                    if (a == 0) {
                        auto* generator = dynamic_cast<QVImageGenerator*>(node);
                        auto* footage = dynamic_cast<QVFootage*>(node);
                        if ((generator && generator->variesOverTime()) || (footage && footage->getFrames() >= 2))
                            s.writeValue(t);
                    }
                }
            }
        } else if (source == 1) {
            if (QVChannelGradientPositioned* gradient = style->getGradientChannel(a))
                gradient->calcHashForState(s, t);
        } else if (includeColor || a == 2) {
            if (QVChannelColorNoAlpha* color = style->getColorChannel(a))
                color->calcHashForState(s, t);
        }
        // Written for each kind of fill and whether or not includeColor is set, unlike the opacity
        // factor above.
        style->getOpacityChannel(a).calcHashForState(s, t);
    }
    s.close();
    return s.getHash();
}

KWHash128 TXTextObject::getMipmapCacheHash(const QVRenderParams& params, bool strokeOutline, double strokeWidth)
{
    const CMTime& t = params.getTime();
    TXTextureGlyph* font = syncGlyph(t, nullptr);
    PooledStream s;
    s->writeValue(static_cast<std::int32_t>(params.getDepth()));
    // The glyph is named by font ID and glyph ID; the character itself is not part of this key.
    s->writeValue(fontIDOf(font));
    s->writeValue(glyphID);
    s->writeValue(static_cast<double>(sizeAt(*this, t)));
    s->writeValue(static_cast<std::int32_t>(layout ? layout->getDirectionChannel().getValueAsInt(kCMTimeZero) : 0));
    s->writeValue(params.getResolution().x);
    s->writeValue(params.getResolution().y);
    s->writeValue(strokeOutline);
    // The width counts only when the outline is stroked: unstroked calls with widths 3 and 5 share
    // one mipmap.
    s->writeValue(strokeOutline ? strokeWidth : 0.0);
    // buildGlyphRequest asks for RGBA on the CPU and linear gray elsewhere, so the two must not
    // share a mipmap.
    s->writeValue(params.getRenderingTechnology().getIsCPU());
    s->writeValue(params.getWorkingColorSpace().getMD5());
    s->close();
    return s->getHash();
}

KWHash128 TXTextObject::getScaleAndHashForPixelTransform(const QVRenderParams& params, double& sx, double& sy,
                                                         const KWMatrix44Tmpl<double>* pixelTransform,
                                                         unsigned attribute, KWRect<int>& rect)
{
    const CMTime& t = params.getTime();
    PooledStream s;
    // A copy, so the work below does not touch the caller's matrix; none given means the identity.
    KWMatrix44Tmpl<double> C = pixelTransform ? *pixelTransform : KWMatrix44Tmpl<double>();
    if (attribute == 0 || attribute == 2 || attribute == 3) {
        double bx = 0.0, by = 0.0;
        if (attribute == 0)
            getFaceBlur(t, &bx, &by);
        else if (attribute == 2)
            getGlowBlur(t, &bx, &by);
        else
            getDropShadowBlur(t, &bx, &by);
        // Without blur the texture is drawn at the pixel transform's own scale, taken from its
        // diagonal.
        if (bx <= 0.0 && by <= 0.0) {
            const KWRect<double> B = getTextureBounds(params, false, 0.0, C, true, false);
            sx = C(0, 0), sy = C(1, 1);
            s->writeValue(sx);
            s->writeValue(sy);
            // The casts cut toward zero, so a width of 12.9 gives 12.
            rect = KWRect<int>(static_cast<int>(B.x), static_cast<int>(B.y), static_cast<int>(B.width),
                               static_cast<int>(B.height));
        } else {
            double sz = 1.0;
            getScale(params, sx, sy, sz, true, true, true);
            getTextureBounds(params, false, 0.0, C, true, false);
            // One factor for both axes keeps the ratio of sx to sy while neither exceeds the
            // transform's scale. With sx = 2, sy = 4 and a diagonal of 1 and 1, f = min(0.5, 0.25)
            // = 0.25, giving 0.5 and 1. This path leaves rect as the caller passed it.
            const double f = std::min(C(0, 0) / sx, C(1, 1) / sy);
            sx *= f, sy *= f;
            s->writeValue(sx);
            s->writeValue(sy);
        }
    } else if (attribute == 1) {
        const double w = getOutlineWidth(t);
        double sz = 1.0;
        getScale(params, sx, sy, sz, true, true, true);
        KWRect<double> B = getTextureBounds(params, false, 0.0, C, true, true);
        double f = 0.0, tt = 0.0;
        // A scale near zero would make the division meaningless; f and tt then stay 0, and so do
        // the resulting sx and sy.
        if (!(std::abs(sx) < 1e-7 || std::abs(sy) < 1e-7)) {
            f = std::min(C(0, 0) / sx, C(1, 1) / sy);
            // Enlarges f just enough for the scaled outline width to be a whole number. With w = 3
            // and f = 0.5, w * f = 1.5 is raised to 2, so tt = 0.5 * 2 / 1.5 = 0.667 and w * tt =
            // 2. A zero width keeps f as it is.
            tt = w * f != 0.0 ? f * std::ceil(w * f) / (w * f) : f;
        }
        // The outline adds its width on both sides, hence the factor of 2.
        B.width += 2.0 * w * tt * sx;
        B.height += 2.0 * w * tt * sy;
        // The largest texture of the render's screen and depth (the glyph
        // object's own limit before any context has told it).
        const int largest = RSInfo::getMaxTextureSize(params.getVirtualScreen(), params.getDepth());
        const double side = largest > 0 ? static_cast<double>(largest) : TXCoreTextGlyph::kMaxImageSide;
        if (B.width > side || B.height > side) {
            // Shrinks by the longer side so both fit: 2000 by 800 with a limit of 1000 gives m =
            // 0.5.
            const double m = side / std::max(B.width, B.height);
            B.width *= m, B.height *= m;
            const double fp = f * m;
            // Rounds down this time, since rounding up could pass the limit again. The 1e-7 keeps
            // a product such as 3.99999999 from dropping to 3. With w = 6 and fp = 0.75, 4.5
            // becomes 4 and tt = 0.667.
            tt = w * fp != 0.0 ? fp * std::floor(w * fp + 1e-7) / (w * fp) : fp;
            // A width under one pixel rounds down to 0 and would erase the texture, so it is
            // rounded up instead: w = 3 and fp = 0.25 give 0.75, then 1, and tt = 0.333.
            if (!(tt > 0.0))
                tt = w * fp != 0.0 ? fp * std::ceil(w * fp) / (w * fp) : fp;
        }
        sx *= tt, sy *= tt;
        s->writeValue(sx);
        s->writeValue(sy);
        KWRect<double> box;
        // The rectangle comes from the outline's own bounds; B above serves for the size limit.
        getImageBoundsOfAttribute(&box, params.getRenderState(), 1, true, false, true, 0.0, 0.0, 0.0, 0.0);
        rect = KWRect<int>(static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.width * tt),
                           static_cast<int>(box.height * tt));
    }
    // The key holds sx and sy alone, so it identifies a scale, not a glyph or an attribute, and
    // has to be combined with a key that does. An attribute above 3 gets the key of an empty
    // stream, with sx, sy and rect untouched.
    s->close();
    return s->getHash();
}

void KWHash128ToRBMD5(const KWHash128& hash, RBMD5& md5)
{
    // Packs the words with the lower index in the lower half: w0 = 1 and w1 = 2 give low =
    // 0x0000000200000001. Each word is widened before the shift, because shifting a 32-bit value
    // by 32 is undefined.
    md5.low = std::uint64_t(hash.w0) | (std::uint64_t(hash.w1) << 32);
    md5.high = std::uint64_t(hash.w2) | (std::uint64_t(hash.w3) << 32);
}
