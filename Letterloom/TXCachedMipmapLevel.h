#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXGlyphRequest.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

class KWBitmap;
class RSTexture;
class TXMipmapPrefilter;
class TXTextObject;

/// One level of a glyph's mipmap: the request it is drawn for, the filter
/// it is drawn through, the rectangle the filtered image covers and its key
/// in the render cache. The image is drawn on first use and kept in the
/// render cache (drawn again when the cache dropped it); the texture is made
/// from it on first use and kept by the level.
///
/// Image pixels: the filtered coverage, one byte a pixel, or premultiplied
/// white in four channels for the processor's renderer; rows in the glyph
/// bitmap's order (top row first).
///
/// Threads: any thread; one recursive lock makes the image and the texture
/// happen once a level.
class TX_EXPORT TXCachedMipmapLevel : public std::enable_shared_from_this<TXCachedMipmapLevel> {
public:
    TXCachedMipmapLevel(std::shared_ptr<const TXMipmapPrefilter> filter, std::shared_ptr<TXTextObject> textObject,
                        const std::pair<KWRect<int>, TXSyncedGlyphRequest>& request, const KWRect<int>& outDOD,
                        bool rgba, const KWHash128& key);
    ~TXCachedMipmapLevel();

    /// The filtered image; empty when the glyph draws nothing.
    std::shared_ptr<KWBitmap> getImage();
    /// A rectangle texture of the image in the calling thread's GL context
    /// (the image is its backing bitmap); empty without an image or a
    /// context.
    std::shared_ptr<RSTexture> getTexture();
    /// The texture when one was made, without making it.
    std::shared_ptr<RSTexture> getTextureIfMade();
    /// The unfiltered glyph image of the level's request.
    std::shared_ptr<KWBitmap> getSrcBitmap();
    const KWRect<int>& getOutDOD() const { return outDOD; }
    const KWRect<int>& getSrcRect() const { return srcRect; }
    bool isRGBA() const { return rgba; }
    const KWHash128& getKey() const { return key; }
    /// Bytes the level's image takes (drawn or not).
    std::size_t imageBytes() const;
    /// Times the image was drawn (filtered) by this level.
    int drawCount() const;

    std::shared_ptr<const TXMipmapPrefilter> filter;
    std::shared_ptr<TXTextObject> textObject;
    KWRect<int> srcRect;
    TXSyncedGlyphRequest request;
    KWRect<int> outDOD;
    bool rgba = false;
    std::shared_ptr<RSTexture> texture;
    mutable std::recursive_mutex mutex;
    KWHash128 key;

private:
    int _draws = 0;
};

std::shared_ptr<TXCachedMipmapLevel> TX_EXPORT MakeNewTXCachedMipmapLevel(
    std::shared_ptr<const TXMipmapPrefilter> filter, std::shared_ptr<TXTextObject> textObject,
    const std::pair<KWRect<int>, TXSyncedGlyphRequest>& request, const KWRect<int>& outDOD, bool rgba,
    const KWHash128& key);
