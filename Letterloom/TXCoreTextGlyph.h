#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXGlyph.h>

#include <cstdint>

class TXCoreTextFont;
class TXFont;

/// The glyph object of one glyph of a TXCoreTextFont: the glyph ID, the
/// character it was made for and its font; the renderers build its outline
/// from the font's data (TXCoreTextFont::getGlyphOutline).
class TX_EXPORT TXCoreTextGlyph : public TXGlyph {
public:
    /// `font` must be a TXCoreTextFont (null otherwise is kept as none).
    TXCoreTextGlyph(std::uint16_t glyphID, std::uint16_t character, TXFont* font);
    ~TXCoreTextGlyph() override;

    std::uint16_t getGlyphID() const { return glyphID; }
    std::uint16_t getCharacter() const { return character; }
    TXCoreTextFont* getFont() const { return font; }
    /// Whether the glyph tessellates its outline (set when it is made).
    bool isOutlineShape() const { return outlineShape; }

private:
    std::uint16_t glyphID;
    std::uint16_t character;
    TXCoreTextFont* font;
    bool outlineShape = false;
};
