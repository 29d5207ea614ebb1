#pragma once

#include <Letterloom/LetterloomExport.h>

/// A glyph object of a font: what the glyph renderers build and cache per
/// glyph (outline, bitmaps, textures). Fonts own their glyph objects and
/// delete them through this base.
class TX_EXPORT TXGlyph {
public:
    TXGlyph() = default;
    virtual ~TXGlyph();
    TXGlyph(const TXGlyph&) = delete;
    TXGlyph& operator=(const TXGlyph&) = delete;
};
