/*
 * Keeps an RGBA bitmap in memory and draws it as a textured quad with fixed-function GL.
 * drawInto() fills the bitmap and marks it dirty; drawAtOrigin() and drawQuad() call upload(),
 * which makes the texture if needed and sends the pixels if they changed, then draw. The texture
 * name goes together with the generation of the context that made it, which decides whether the
 * name can be used or deleted later.
 */
#include <rasterine/RSDrawableTexture.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <epoxy/gl.h>

#include <algorithm>

// Sizes below 1 are raised to 1, here and in resize(), so the divisions by _width and _height when
// drawing never meet zero. The cast widens the product before it can overflow an int.
RSDrawableTexture::RSDrawableTexture(int width, int height)
    : _width(std::max(width, 1)), _height(std::max(height, 1)),
      _pixels(static_cast<std::size_t>(_width) * _height * 4, 0)
{
}

RSDrawableTexture::~RSDrawableTexture()
{
    // The name is deleted through the context that made it. If that context is gone, there is
    // nothing left to call.
    if (_name)
        if (Rasterine::ContextPtr context = Rasterine::findContextByGeneration(_contextGeneration))
            context->deleteObject(Rasterine::ObjectKind::texture, _name);
}

void RSDrawableTexture::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == _width && height == _height)
        return;
    _width = width;
    _height = height;
    _pixels.assign(static_cast<std::size_t>(_width) * _height * 4, 0);
    _usedWidth = std::min(_usedWidth, _width);
    _usedHeight = std::min(_usedHeight, _height);
    if (_name)
        if (Rasterine::ContextPtr context = Rasterine::findContextByGeneration(_contextGeneration))
            context->deleteObject(Rasterine::ObjectKind::texture, _name);
    // Name 0 makes the next upload() create a texture, which then gets the new size.
    _name = 0;
    _dirty = true;
}

// The callback gets the full bitmap size, not the used part, because rows are _width pixels apart.
// It should write straight alpha, since upload() does the premultiplying. A used size of 0 makes
// the draw methods do nothing.
void RSDrawableTexture::drawInto(int usedWidth, int usedHeight,
                                 const std::function<void(std::uint8_t*, int, int)>& draw)
{
    std::fill(_pixels.begin(), _pixels.end(), 0);
    _usedWidth = std::clamp(usedWidth, 0, _width);
    _usedHeight = std::clamp(usedHeight, 0, _height);
    if (draw)
        draw(_pixels.data(), _width, _height);
    _dirty = true;
}

void RSDrawableTexture::upload()
{
    Rasterine::GL gl;
    Rasterine::Context* context = Rasterine::currentContext();
    if (_name && context && context->generation() != _contextGeneration) {
        // A name of another share group means nothing here: make a new one.
        const Rasterine::ContextPtr owner = Rasterine::findContextByGeneration(_contextGeneration);
        // A different context of the same share group sees the same textures, so the name is kept
        // there, along with the generation of its maker.
        if (!owner || owner->shareGroup() != context->shareGroup())
            _name = 0;
    }
    if (!_name) {
        gl.genTextures(1, &_name);
        _contextGeneration = context ? context->generation() : 0;
        _dirty = true;
    }
    gl.bindTexture(GL_TEXTURE_2D, _name);
    if (_dirty) {
        // Premultiplied, so that filtering and blending keep edges clean.
        std::vector<std::uint8_t> premultiplied(_pixels.size());
        for (std::size_t i = 0; i < _pixels.size(); i += 4) {
            const unsigned a = _pixels[i + 3];
            // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600 + 127)
            // / 255 = 100. Alpha 255 leaves the colour as it is, and alpha 0 makes it 0.
            for (int k = 0; k < 3; ++k)
                premultiplied[i + k] = static_cast<std::uint8_t>((_pixels[i + k] * a + 127) / 255);
            premultiplied[i + 3] = static_cast<std::uint8_t>(a);
        }
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The rows are tightly packed, so unpack settings left by other code must not change the
        // stride.
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.pixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      premultiplied.data());
        _dirty = false;
    }
}

void RSDrawableTexture::drawAtOrigin(double x, double y, double scale)
{
    if (_usedWidth <= 0 || _usedHeight <= 0 || !Rasterine::currentContext())
        return;
    // Written as a negated test so that NaN also falls back to 1.
    if (!(scale > 0.0))
        scale = 1.0;
    upload();
    Rasterine::GL gl;
    gl.pushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    gl.enable(GL_TEXTURE_2D);
    gl.bindTexture(GL_TEXTURE_2D, _name);
    gl.enable(GL_BLEND);
    // The source factor is GL_ONE because upload() has already multiplied the colours by alpha.
    gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // White leaves the texels unchanged where the texture environment multiplies by the current
    // colour.
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Only the used part is shown: 200 used columns of 256 end at s = 0.78125, and at scale 2 they
    // cover 100 units.
    const double s = static_cast<double>(_usedWidth) / _width;
    const double t = static_cast<double>(_usedHeight) / _height;
    const double w = _usedWidth / scale;
    const double h = _usedHeight / scale;
    // Row 0 of the bitmap is the texture's first row (t = 0): the top.
    gl.begin(GL_QUADS);
    gl.texCoord2f(0.0f, static_cast<float>(t));
    gl.vertex2d(x, y);
    gl.texCoord2f(static_cast<float>(s), static_cast<float>(t));
    gl.vertex2d(x + w, y);
    gl.texCoord2f(static_cast<float>(s), 0.0f);
    gl.vertex2d(x + w, y + h);
    gl.texCoord2f(0.0f, 0.0f);
    gl.vertex2d(x, y + h);
    gl.end();
    gl.bindTexture(GL_TEXTURE_2D, 0);
    gl.popAttrib();
}

// texCoords are in bitmap pixels, so (128, 64) in a 256 by 256 bitmap becomes (0.5, 0.25). The
// current colour is not set here, so a modulating texture environment tints the bitmap with the
// caller's colour.
void RSDrawableTexture::drawQuad(const double (&corners)[4][2], const double (&texCoords)[4][2])
{
    if (_usedWidth <= 0 || _usedHeight <= 0 || !Rasterine::currentContext())
        return;
    upload();
    Rasterine::GL gl;
    gl.pushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    gl.enable(GL_TEXTURE_2D);
    gl.bindTexture(GL_TEXTURE_2D, _name);
    gl.enable(GL_BLEND);
    gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        gl.texCoord2f(static_cast<float>(texCoords[i][0] / _width), static_cast<float>(texCoords[i][1] / _height));
        gl.vertex2d(corners[i][0], corners[i][1]);
    }
    gl.end();
    gl.bindTexture(GL_TEXTURE_2D, 0);
    gl.popAttrib();
}
