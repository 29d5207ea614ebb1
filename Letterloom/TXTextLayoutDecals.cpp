// Texture fills of glyph attributes: the decal that places a style's
// texture under a glyph, shared by the attribute sources and the glyphs
// drawn on screen.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextureDecal.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/RenderEngine/QVRBMediaRefRender.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>

// Builds the decal for one attribute of one glyph from the style's texture channel or, when that
// holds no texture, from the attribute's media reference. An empty pointer means there is nothing
// to place, as for a glyph without a style or a fill that is not a texture. Both sources take
// their offset from the glyph's own bounds, but only the channel adds an offset, a wrap mode and a
// scale.
KWPtr<TXTextureDecal> TXTextLayout::makeTextureDecal(const TXTextObject& glyph, const QVRenderParams& params,
                                                     int attribute, bool applyScale, double scaleX, double scaleY,
                                                     double pivotX, double pivotY) const
{
    TXTextStyle* style = glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
    if (!style || style->getFillType(attribute) != TXTextStyle::kFillTexture)
        return KWPtr<TXTextureDecal>();
    const CMTime& time = params.getTime();
    const KWRect<double> image = glyph.getImageBounds(params.getRenderState());
    const KWRect<double>& typographic = glyph.getTypographicBounds();
    QVChannelImageWithOptions* channel = style->getTextureChannel(attribute);
    if (channel && style->hasTexture(attribute)) {
        KWPtr<VxImageSource> texture = style->getTextureVxImageSource(params, channel);
        // A texture without an image source ends the search: the media reference below is not
        // tried instead.
        if (!texture)
            return KWPtr<TXTextureDecal>();
        KWPtr<TXTextureDecal> decal(new TXTextureDecal(texture));
        double ox = 0.0, oy = 0.0;
        if (QVChannelPosition* offset = channel->getOffset())
            offset->getValue(time, ox, oy);
        decal->wrapMode = channel->getWrapMode().getValueAsInt(time);
        // Only a positive left edge adds to the half width: with ox 5 and width 40, image.x 10
        // gives 35, while image.x -10 gives 25.
        decal->offsetX = ox + image.width * 0.5 + (image.x > 0.0 ? image.x : 0.0);
        decal->offsetY = oy + (typographic.y + typographic.height) / 3.0;
        // The version is the major number of the file read, set in parseBegin; below 4 the decal
        // keeps its initial scale and pivot.
        if (applyScale && _version->getValueAsDouble(kCMTimeZero) >= 4.0) {
            decal->scaleX = scaleX, decal->scaleY = scaleY;
            decal->pivotX = pivotX, decal->pivotY = pivotY;
        }
        return decal;
    }
    // A clip of the host editing application, by the attribute's media
    // reference: placed by the glyph as it comes, not centred on itself.
    if (style->hasMediaRef(attribute)) {
        KWPtr<VxImageSource> media(
            new QVRBMediaRefRender(style->getMediaRef(attribute), params, const_cast<TXTextLayout*>(this)));
        KWPtr<TXTextureDecal> decal(new TXTextureDecal(media));
        decal->offsetX = image.width * 0.5 + (image.x > 0.0 ? image.x : 0.0);
        decal->offsetY = (typographic.y + typographic.height) / 3.0;
        decal->keepPosition = true;
        return decal;
    }
    // Reached when the fill type is texture but the style holds neither a texture nor a media
    // reference.
    return KWPtr<TXTextureDecal>();
}
