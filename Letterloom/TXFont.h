#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWRect.h>

#include <cstdint>
#include <map>

class TXGlyph;

/// The size at which fonts and glyph outlines are made: 1000.
TX_EXPORT double TXFontGetPathFontSize();

/// A font of the text framework: a font ID, metrics and glyph bounds at any
/// size, and the glyph objects made for it, one per glyph ID, which it owns.
///
/// Threads: getGlyph may be called from any thread; `glyphCacheMutex` (not
/// recursive) serialises lookups and creation, so each glyph ID gets one
/// object. Metric queries are the subclass's.
class TX_EXPORT TXFont {
public:
    TXFont();
    /// Deletes the glyph objects, in glyph-ID order.
    virtual ~TXFont();
    TXFont(const TXFont&) = delete;
    TXFont& operator=(const TXFont&) = delete;

    virtual std::uint32_t getFontID() const = 0;
    virtual float getCapHeight(double size) const = 0;
    virtual float getXHeight(double size) const = 0;
    virtual float getAscender(double size) const = 0;
    virtual float getDescender(double size) const = 0;
    virtual float getLeading(double size) const = 0;
    virtual KWRect<double> getBoundingRectForGlyph(std::uint16_t glyph, double size) const = 0;
    /// A new glyph object, owned by the caller.
    virtual TXGlyph* createGlyph(std::uint16_t glyph, std::uint16_t character) = 0;

    /// The glyph object of the glyph ID, made (with this character) on the
    /// first request; later requests get the same object whatever character
    /// they pass.
    TXGlyph* getGlyph(std::uint16_t glyph, std::uint16_t character);
    /// The number of glyph objects made so far.
    std::size_t getNumberOfCachedGlyphs();

protected:
    std::map<std::uint16_t, TXGlyph*> glyphCache;
    KWMutex glyphCacheMutex;
};
