/*
 * Hands out one glyph object per glyph ID from a map the font owns, with one mutex around lookup,
 * creation and deletion.
 */
#include <Letterloom/TXFont.h>

#include <Letterloom/TXGlyph.h>

#include <mutex>

double TXFontGetPathFontSize()
{
    return 1000.0;
}

TXFont::TXFont() = default;

TXFont::~TXFont()
{
    std::lock_guard lock(glyphCacheMutex);
    for (auto& [id, glyph] : glyphCache)
        delete glyph;
    glyphCache.clear();
}

TXGlyph* TXFont::getGlyph(std::uint16_t glyph, std::uint16_t character)
{
    std::lock_guard lock(glyphCacheMutex);
    const auto found = glyphCache.find(glyph);
    if (found != glyphCache.end())
        return found->second;
    // Runs with the mutex held, so an override of createGlyph must not call getGlyph on this font.
    TXGlyph* made = createGlyph(glyph, character);
    glyphCache.emplace(glyph, made);
    return made;
}

std::size_t TXFont::getNumberOfCachedGlyphs()
{
    std::lock_guard lock(glyphCacheMutex);
    return glyphCache.size();
}
