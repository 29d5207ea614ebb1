#pragma once

#include <Letterloom/LetterloomExport.h>

#include <memory>

class KWBitmap;
class RSTexture;

/// A rectangle texture of a glyph image in the calling thread's GL context:
/// one alpha byte a texel for a one-channel image, RGBA8 otherwise, backed
/// by the image (kept alive with it). Empty without a context or an image.
TX_EXPORT std::shared_ptr<RSTexture> TXMakeGlyphTexture(const std::shared_ptr<KWBitmap>& image);
