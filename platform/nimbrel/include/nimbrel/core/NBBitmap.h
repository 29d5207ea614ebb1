#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/region/NBRect.h>

#include <cstddef>
#include <memory>

/// Pixels in memory over a rectangle, in one of the byte formats (1, 22, 23,
/// 24, 25, 26, 27, 28). The memory is the caller's (a KWBitmap's rows, a
/// buffer); `SetStorage` keeps an owner of it alive with the bitmap.
/// Colours are premultiplied like every pixel of the graph.
class NB_EXPORT NBBitmap : public NBObject {
public:
    NBBitmap(void* data, std::size_t rowBytes, NBRect rect, NBFormat format);
    /// A bitmap owning zeroed memory of the rectangle's size.
    NBBitmap(NBRect rect, NBFormat format);
    ~NBBitmap() override;

    void SetStorage(std::shared_ptr<void> owner) { _owner = std::move(owner); }
    NBRect GetRect() const { return _rect; }
    NBFormat GetFormat() const { return _format; }
    void* GetData() const { return _data; }
    std::size_t GetRowBytes() const { return _rowBytes; }

    /// Bytes per pixel of a format (0 for a format the bitmap cannot hold).
    static int BytesPerPixel(NBFormat format);
    /// Reads `rect` (clipped to the bitmap; the rest transparent) as floats
    /// into `out`, `stride` pixels a row.
    void ReadTile(NBRect rect, NBVec4f* out, int stride) const;
    /// Writes floats of `rect` (clipped to the bitmap) into the bitmap's format.
    void WriteTile(NBRect rect, const NBVec4f* in, int stride);

private:
    void* _data = nullptr;
    std::size_t _rowBytes = 0;
    NBRect _rect;
    NBFormat _format;
    std::shared_ptr<void> _owner;
};
