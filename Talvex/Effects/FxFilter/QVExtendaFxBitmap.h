#pragma once

#include <extenda/FxTypes.h>

#include <cstdint>
#include <memory>

/// A plug-in bitmap the host made: it owns its pixels, four components per
/// pixel, alpha first, rows `rowBytes` apart.
class QVExtendaFxBitmap : public FxBitmap {
public:
    QVExtendaFxBitmap() = default;
    explicit QVExtendaFxBitmap(const FxImageInfo& info) { setInfo(info); }

    /// Takes `pixels` as the bitmap's own memory.
    void adoptData(std::unique_ptr<std::uint8_t[]> pixels, std::int64_t bytesPerRow)
    {
        _owned = std::move(pixels);
        data = _owned.get();
        rowBytes = bytesPerRow;
    }
    /// Bytes of one component at the bitmap's depth (1, 2 or 4).
    int bytesPerComponent() const { return info().depth / 8; }

private:
    std::unique_ptr<std::uint8_t[]> _owned;
};
