#pragma once

#include <extenda/FxTypes.h>

#include <cstdint>
#include <memory>

/// A plug-in bitmap the host made: four components per pixel, alpha first,
/// rows `rowBytes` apart. Its pixels are either its own (freed with it) or
/// memory it only points at, which whoever made it frees.
class QVExtendaFxBitmap : public FxBitmap {
public:
    QVExtendaFxBitmap() = default;
    explicit QVExtendaFxBitmap(const FxImageInfo& info) { setInfo(info); }
    /// Points at `pixels` (rows `bytesPerRow` apart) without owning them.
    QVExtendaFxBitmap(const FxImageInfo& info, std::int64_t bytesPerRow, void* pixels)
    {
        setInfo(info);
        rowBytes = bytesPerRow;
        data = pixels;
    }

    /// Takes `pixels` as the bitmap's own memory.
    void setOwnedDataPtr(std::unique_ptr<std::uint8_t[]> pixels, std::int64_t bytesPerRow)
    {
        _owned = std::move(pixels);
        data = _owned.get();
        rowBytes = bytesPerRow;
    }
    /// Whether the pixels are the bitmap's own.
    bool _ownsData() const { return data && _owned.get() == data; }
    /// With true, the memory the bitmap points at becomes its own (it must
    /// come from `new std::uint8_t[]`); with false, the bitmap gives its own
    /// memory up, still pointing at it, and the caller frees it.
    void _setOwned(bool owned)
    {
        if (owned) {
            if (data && _owned.get() != data) {
                (void)_owned.release();
                _owned.reset(static_cast<std::uint8_t*>(data));
            }
        } else {
            (void)_owned.release();
        }
    }
    /// Bytes of one component at the bitmap's depth (1, 2 or 4).
    int bytesPerComponent() const { return info().depth / 8; }

private:
    std::unique_ptr<std::uint8_t[]> _owned;
};
