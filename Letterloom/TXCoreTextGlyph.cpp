#include <Letterloom/TXCoreTextGlyph.h>

#include <Letterloom/TXCoreTextFont.h>

TXCoreTextGlyph::TXCoreTextGlyph(std::uint16_t glyphID_, std::uint16_t character_, TXFont* font_)
    : glyphID(glyphID_), character(character_), font(dynamic_cast<TXCoreTextFont*>(font_))
{
}

TXCoreTextGlyph::~TXCoreTextGlyph() = default;
