#pragma once

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBNode.h>

#include <rasterine/TextureHandle.h>

/// A source reading a GL texture over the rectangle (0, 0, width, height)
/// (optionally flipped: row 0 of the texture is the top row). The GL
/// renderer binds the texture; the CPU renderer cannot read GL memory and
/// renders the node transparent unless pixels were handed over with
/// `SetCPUPixels` (a read-back copy).
class NB_EXPORT NBTexture : public NBNode {
public:
    NBTexture(const Rasterine::TextureHandle& texture, NBFormat format, int width, int height, bool flipped = false);
    const Rasterine::TextureHandle& GetTexture() const { return _texture; }
    NBFormat GetFormat() const { return _format; }
    bool IsFlipped() const { return _flipped; }
    NBRect GetRect() const { return NBRect{0, 0, _width, _height}; }
    /// Float pixels standing for the texture's content on the CPU path
    /// (width x height, top row first).
    void SetCPUPixels(std::vector<NBVec4f> pixels);
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBTexture"; }

private:
    Rasterine::TextureHandle _texture;
    NBFormat _format;
    int _width;
    int _height;
    bool _flipped;
    std::vector<NBVec4f> _pixels;
};
