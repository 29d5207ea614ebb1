#pragma once

#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

/// A bitmap image the interface draws: 8-bit RGBA with straight alpha, rows
/// from the top, in sRGB. `scale` is pixels per point (2 for an image made
/// for a 2x screen); the size in points is the pixel size divided by it.
class UI_EXPORT Image {
public:
    Image() = default;
    /// A transparent image of w × h pixels.
    Image(int w, int h, double scale = 1);

    int pixelWidth() const { return _width; }
    int pixelHeight() const { return _height; }
    double scale() const { return _scale; }
    Size size() const { return {_width / _scale, _height / _scale}; }
    bool isNull() const { return _width <= 0 || _height <= 0; }
    /// Whether the colours are only a mask: drawn, a template takes the
    /// tint's colour and keeps its own alpha.
    bool isTemplate() const { return _template; }
    void setTemplate(bool t) { _template = t; }

    std::uint8_t* row(int y) { return _pixels.data() + static_cast<std::size_t>(y) * _width * 4; }
    const std::uint8_t* row(int y) const { return _pixels.data() + static_cast<std::size_t>(y) * _width * 4; }
    std::uint8_t* data() { return _pixels.data(); }
    const std::uint8_t* data() const { return _pixels.data(); }

    /// The four bytes of pixel (x, y), x and y inside the image.
    std::uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

    bool operator==(const Image& other) const;

private:
    int _width = 0;
    int _height = 0;
    double _scale = 1;
    bool _template = false;
    std::vector<std::uint8_t> _pixels;
};

} // namespace ui
