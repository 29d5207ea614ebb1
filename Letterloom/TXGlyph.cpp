/*
 * Defines the virtual destructor through which fonts delete their glyph objects.
 */
#include <Letterloom/TXGlyph.h>

TXGlyph::~TXGlyph() = default;
