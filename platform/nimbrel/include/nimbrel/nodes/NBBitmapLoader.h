#pragma once

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>

/// A source reading an `NBBitmap`: its pixels over the bitmap's rectangle,
/// transparent elsewhere. With `flipped`, the bitmap's rows are stored
/// bottom-up (row 0 of memory is the rectangle's last row).
class NB_EXPORT NBBitmapLoader : public NBNode {
public:
    explicit NBBitmapLoader(NBBitmap* bitmap, bool flipped = false);
    NBBitmap* GetBitmap() const { return _bitmap.get(); }
    bool IsFlipped() const { return _flipped; }
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBBitmapLoader"; }
    bool GetDirectPixels(NBRect* rect, const NBVec4f** pixels, int* stride) override;

protected:
    /// Points the loader at other pixels (a loader that fills its bitmap
    /// late); not while the loader is being rendered.
    void SetBitmap(NBBitmap* bitmap) { _bitmap = NBRef<NBBitmap>(bitmap); }

private:
    NBRef<NBBitmap> _bitmap;
    bool _flipped;
};
