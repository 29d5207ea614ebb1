#pragma once

#include <pictora/PictoraExport.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRef.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>

#include <cstddef>
#include <memory>

class KWColorSpaceHandle;

/// A graph bitmap's pixels seen as the pixel memory of a KWBitmap. The
/// representation keeps the graph bitmap (and so whatever owns its memory)
/// alive; the bitmap made from it reads the same rows, nothing is copied.
///
/// The channel order follows the graph format (1 grey, 22 ARGB8, 23 RGBA8,
/// 24 RGBA16, 25 grey half, 26 RGBA half, 27 RGBA float, 28 ARGB float);
/// any other format, or a null bitmap, has channel order 0 and makes no
/// bitmap.
class PC_EXPORT RSBitmapRepNBBitmap : public KWBitmap::Storage {
public:
    explicit RSBitmapRepNBBitmap(NBRef<NBBitmap> bitmap);
    ~RSBitmapRepNBBitmap() override;

    void* getData() override;
    /// Row bytes x height (0 without pixels).
    std::size_t getSize() const override;

    /// The channel order of the graph format, 0 when there is none.
    int getChannelOrder() const { return _order; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    std::size_t getBytesPerRow() const;
    const NBRef<NBBitmap>& getNBBitmap() const { return _bitmap; }

    /// The channel order of a graph format (0 for none).
    static int channelOrderOf(NBFormat format);

    /// A premultiplied bitmap over the graph bitmap's pixels in `space`,
    /// or null when the representation has no channel order 1 to 18 or no
    /// pixels. The bitmap holds the graph bitmap until it is destroyed.
    static std::shared_ptr<KWBitmap> createBitmap(NBRef<NBBitmap> bitmap, const KWColorSpaceHandle& space);

private:
    NBRef<NBBitmap> _bitmap;
    int _order = 0;
    int _width = 0;
    int _height = 0;
};
