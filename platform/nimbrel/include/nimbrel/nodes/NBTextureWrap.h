#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 inside a crop rectangle (`SetCropRect`; default: the input's
/// domain) continued over the plane, which every mode defines: mode 0
/// transparent black outside the crop, 1 clamp (edge pixels repeated),
/// 2 repeat (tiles), 3 mirror (tiles flipped at every edge). Pixels of the
/// crop are read unchanged.
class NB_EXPORT NBTextureWrap : public NBNode {
public:
    enum Mode { kTransparent = 0, kClamp = 1, kRepeat = 2, kMirror = 3 };

    explicit NBTextureWrap(int mode = kTransparent);
    void SetMode(int mode);
    void SetCropRect(NBRect rect);
    int GetMode() const { return _mode; }
    /// The crop in use for the renderer (the input's domain when none is set).
    NBRect GetCropRect(NBRenderer* renderer);
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBTextureWrap"; }

private:
    int _mode;
    bool _hasCrop = false;
    NBRect _crop;
};
