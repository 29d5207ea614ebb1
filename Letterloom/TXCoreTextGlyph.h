#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextureGlyph.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>

class TXCoreTextFont;
class TXFont;

/// The glyph object of one glyph of a TXCoreTextFont: the glyph ID, the
/// character it was made for and its font; the renderers build its outline
/// from the font's data (TXCoreTextFont::getGlyphOutline). Its metrics per
/// request are sized from the font's glyph box at the request's size and
/// scale, whole pixels, grown by half the stroke for an outline and by the
/// 2-pixel margin when the request pads.
class TX_EXPORT TXCoreTextGlyph : public TXTextureGlyph {
public:
    /// `font` must be a TXCoreTextFont (null otherwise is kept as none).
    /// Glyphs of scalable faces without colour glyphs tessellate their
    /// outline (the outline-shape flag).
    TXCoreTextGlyph(std::uint16_t glyphID, std::uint16_t character, TXFont* font);
    ~TXCoreTextGlyph() override;

    std::uint16_t getGlyphID() const { return glyphID; }
    std::uint16_t getCharacter() const { return character; }
    TXCoreTextFont* getFont() const { return font; }
    /// Whether the glyph tessellates its outline (set when it is made).
    bool isOutlineShape() const { return outlineShape; }

    void getBounds(KWRect<double>* out, const TXGlyphRequest& request) override;
    /// x: the glyph origin's distance from the image's left edge; y: 0.
    void getPivot(double* x, double* y, const TXGlyphRequest& request) override;
    double getAdvanceWidth(const TXGlyphRequest& request) override;
    KWMatrix33Tmpl<double> getTransform(const TXGlyphRequest& request) override;

    /// The key of the request's metrics and images: glyph, font ID, face ID,
    /// size, stroke, margin and the six affine values of the scale.
    KWHash128 getCacheHashKey(const TXGlyphRequest& request) const;
    /// The cached metrics for the request, made and cached on a miss.
    std::shared_ptr<const TXTextureGlyphRep> getGlyphRep(const TXGlyphRequest& request);
    /// New metrics for the request, owned by the caller.
    TXTextureGlyphRep* makeTextureGlyphRep(const TXGlyphRequest& request) const;

private:
    std::uint16_t glyphID;
    std::uint16_t character;
    TXCoreTextFont* font;
    bool outlineShape = false;
};
