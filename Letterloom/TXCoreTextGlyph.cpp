#include <Letterloom/TXCoreTextGlyph.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXGlyphRequest.h>

#include <kernwell/KWHashWriteStream.h>

#include <typeset/TSFontData.h>

#include <algorithm>
#include <cmath>

TXCoreTextGlyph::TXCoreTextGlyph(std::uint16_t glyphID_, std::uint16_t character_, TXFont* font_)
    : glyphID(glyphID_), character(character_), font(dynamic_cast<TXCoreTextFont*>(font_))
{
    if (font)
        if (const std::shared_ptr<TSFontData>& data = font->getFontData())
            outlineShape = data->isScalable() && !data->hasColor();
}

TXCoreTextGlyph::~TXCoreTextGlyph() = default;

KWHash128 TXCoreTextGlyph::getCacheHashKey(const TXGlyphRequest& request) const
{
    KWHashWriteStream stream;
    stream.reset();
    stream.writeValue(glyphID);
    stream.writeValue(font ? font->getFontID() : std::uint32_t(0));
    stream.writeValue(request.faceID);
    stream.writeValue(request.size);
    stream.writeValue(request.outline);
    stream.writeValue(request.outlineWidth);
    stream.writeValue(request.pad);
    const KWMatrix33Tmpl<double> identity;
    const KWMatrix33Tmpl<double>& m = request.transform ? *request.transform : identity;
    for (const double v : {m(0, 0), m(0, 1), m(1, 0), m(1, 1), m(0, 2), m(1, 2)})
        stream.writeValue(v);
    stream.close();
    return stream.getHash();
}

TXTextureGlyphRep* TXCoreTextGlyph::makeTextureGlyphRep(const TXGlyphRequest& request) const
{
    auto* rep = new TXTextureGlyphRep;
    rep->size = request.size;
    rep->outline = request.outline;
    rep->outlineWidth = request.outlineWidth;
    rep->faceID = request.faceID;
    if (request.transform)
        rep->transform = *request.transform;
    if (!font || !std::isfinite(request.size))
        return rep;
    const TXGlyphMetrics metrics = font->getMetricsForGlyph(glyphID, request.size, request.transform);
    double x0 = metrics.boundsX, y0 = metrics.boundsY;
    double x1 = x0 + metrics.boundsWidth, y1 = y0 + metrics.boundsHeight;
    if (request.outline && request.outlineWidth > 0.0) {
        const double scale = request.transform
                                 ? std::max(std::abs((*request.transform)(0, 0)), std::abs((*request.transform)(1, 1)))
                                 : 1.0;
        const double grow = 0.5 * request.outlineWidth * scale;
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
    }
    const double margin = request.pad ? 2.0 : 0.0;
    x0 = std::floor(x0) - margin, y0 = std::floor(y0) - margin;
    x1 = std::ceil(x1) + margin, y1 = std::ceil(y1) + margin;
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))
        rep->bounds = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
    rep->pivotX = -rep->bounds.x;
    return rep;
}

std::shared_ptr<const TXTextureGlyphRep> TXCoreTextGlyph::getGlyphRep(const TXGlyphRequest& request)
{
    const KWHash128 key = getCacheHashKey(request);
    std::shared_ptr<const TXTextureGlyphRep> rep = getCachedMetrics(key);
    if (rep) {
        if (request.transform && request.returnTransform)
            *request.transform = rep->transform;
        return rep;
    }
    cacheMetrics(key, makeTextureGlyphRep(request));
    rep = getCachedMetrics(key);
    if (!rep) // trimmed away by another thread at once: answer a fresh one
        rep.reset(makeTextureGlyphRep(request));
    return rep;
}

void TXCoreTextGlyph::getBounds(KWRect<double>* out, const TXGlyphRequest& request)
{
    if (out)
        *out = getGlyphRep(request)->bounds;
}

void TXCoreTextGlyph::getPivot(double* x, double* y, const TXGlyphRequest& request)
{
    const std::shared_ptr<const TXTextureGlyphRep> rep = getGlyphRep(request);
    if (x)
        *x = rep->pivotX;
    if (y)
        *y = rep->pivotY;
}

double TXCoreTextGlyph::getAdvanceWidth(const TXGlyphRequest& request)
{
    return getGlyphRep(request)->bounds.width;
}

KWMatrix33Tmpl<double> TXCoreTextGlyph::getTransform(const TXGlyphRequest& request)
{
    return getGlyphRep(request)->transform;
}
