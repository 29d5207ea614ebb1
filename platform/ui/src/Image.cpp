/*
 * Stores an image as rows of four bytes per pixel, in the order red, green, blue, alpha, starting
 * out all zero.
 */
#include <ui/Image.h>

#include <kernwell/KWException.h>

namespace ui {

Image::Image(int w, int h, double scale) : _width(w), _height(h), _scale(scale)
{
    // Written as a negation so that a NaN scale is refused too; a width or height of zero is
    // allowed.
    if (w < 0 || h < 0 || !(scale > 0))
        throw KWIllegalArgumentException("image size or scale out of range");
    // Widened before multiplying, as the product can exceed an int.
    _pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
}

std::uint32_t Image::pixel(int x, int y) const
{
    const std::uint8_t* p = row(y) + x * 4;
    // Bytes 11 22 33 44 give 0x11223344.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void Image::setPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    std::uint8_t* p = row(y) + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

void Image::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    for (std::size_t i = 0; i < _pixels.size(); i += 4) {
        _pixels[i] = r;
        _pixels[i + 1] = g;
        _pixels[i + 2] = b;
        _pixels[i + 3] = a;
    }
}

bool Image::operator==(const Image& o) const
{
    return _width == o._width && _height == o._height && _scale == o._scale && _pixels == o._pixels;
}

} // namespace ui
