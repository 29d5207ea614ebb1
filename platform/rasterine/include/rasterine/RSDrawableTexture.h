#pragma once

// A texture the interface draws into on the CPU (text labels of canvas
// overlays, say) and shows with GL: a bitmap of the texture's size whose
// used part is uploaded the next time the texture is drawn.

#include <rasterine/RasterineExport.h>

#include <cstdint>
#include <functional>
#include <vector>

class RS_EXPORT RSDrawableTexture {
public:
    /// A texture of width × height pixels (512 × 256 unless given); no GL
    /// object is made until the first draw with a context current.
    explicit RSDrawableTexture(int width = 512, int height = 256);
    ~RSDrawableTexture();
    RSDrawableTexture(const RSDrawableTexture&) = delete;
    RSDrawableTexture& operator=(const RSDrawableTexture&) = delete;

    /// Changes the texture's size; the content is cleared.
    void resize(int width, int height);
    int width() const { return _width; }
    int height() const { return _height; }

    /// Clears the bitmap and lets draw fill it: 8-bit RGBA with straight
    /// alpha, top row first, rows of width × 4 bytes. usedWidth × usedHeight
    /// (clamped to the texture) is the part drawAtOrigin shows.
    void drawInto(int usedWidth, int usedHeight,
                  const std::function<void(std::uint8_t* rgba, int width, int height)>& draw);
    int usedWidth() const { return _usedWidth; }
    int usedHeight() const { return _usedHeight; }
    const std::vector<std::uint8_t>& pixels() const { return _pixels; }

    /// Draws the used part as a textured quad with its bottom-left corner at
    /// (x, y) of the current GL space, one unit per pixel divided by scale,
    /// the bitmap's top row at the top (y up). Uploads first when changed;
    /// blending follows the caller's state (premultiplied alpha).
    void drawAtOrigin(double x, double y, double scale = 1.0);

    /// Draws the bitmap over any quad of the current space: corner i
    /// (x, y) takes the bitmap point texCoords[i] in pixels, (0, 0) the top
    /// left of the used part, (usedWidth, usedHeight) its bottom right; so a
    /// piece of the bitmap can be shown (a label cut at a margin). Blended
    /// as drawAtOrigin, tinted by the current colour.
    void drawQuad(const double (&corners)[4][2], const double (&texCoords)[4][2]);
    /// The GL texture name, 0 before the first upload.
    unsigned textureName() const { return _name; }

private:
    void upload();

    int _width;
    int _height;
    int _usedWidth = 0;
    int _usedHeight = 0;
    std::vector<std::uint8_t> _pixels;
    unsigned _name = 0;
    std::uint64_t _contextGeneration = 0;
    bool _dirty = true;
};
