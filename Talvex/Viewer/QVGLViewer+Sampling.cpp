// The colour the viewer shows at a point, from its last picture.

#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <ui/GLView.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace GLe = Rasterine::GLenums;

namespace {

/// The 32 × 32 float framebuffer a colour is sampled through. Made, it is
/// bound and cleared to transparent, with the viewport on it, depth test,
/// blending and shading programs off, all four channels written and the
/// current colour white; gone, it puts back the viewport it found (the
/// framebuffer binding is its user's to restore).
class ColorSampleFBO {
public:
    // One film unit spans these 32 pixels in getImageSample's projection, so the single pixel it
    // reads back covers 1/32 of a unit each way.
    static constexpr int kSize = 32;

    explicit ColorSampleFBO(Rasterine::GL& gl)
        : _gl(gl), _framebuffer(gl),
          _renderbuffer(Rasterine::RenderbufferHandle::create(gl, GLe::kRGBA32F, kSize, kSize))
    {
        // Saved before the viewport call below replaces it; read any later, it would hold 0, 0,
        // 32, 32 and the destructor would leave the view with that.
        gl.getIntegerv(GLe::kViewport, _viewport);
        _framebuffer.attachRenderbuffer(gl, GLe::kColorAttachment0, _renderbuffer);
        _framebuffer.bind(gl);
        gl.viewport(0, 0, kSize, kSize);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit);
        gl.disable(GLe::kDepthTest);
        gl.disable(GLe::kBlend);
        gl.useProgram(0);
        gl.colorMask(1, 1, 1, 1);
        gl.color4f(1, 1, 1, 1);
    }
    ColorSampleFBO(const ColorSampleFBO&) = delete;
    ColorSampleFBO& operator=(const ColorSampleFBO&) = delete;
    ~ColorSampleFBO() { _gl.viewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]); }

private:
    Rasterine::GL& _gl;
    Rasterine::Framebuffer _framebuffer;
    Rasterine::RenderbufferHandle _renderbuffer;
    int _viewport[4] = {0, 0, 0, 0};
};

// One over 255 and one over 65535, bringing integer channels to 0..1: byte 51 gives 0.2, byte 255
// and word 65535 give 1.
constexpr double kSampleByte = 0.00392156862745098;
constexpr double kSampleWord = 1.5259021896696422e-05;

// Scales the integer mantissa by a power of two. Exponent 0 has no hidden bit, so mantissa 1 gives
// 2^-24. Otherwise 0x400 adds that bit: 0x3C00 has exponent 15 and mantissa 0, hence 1024 ×
// 2^(15-25) = 1. Exponent 31 is infinity, or NaN when the mantissa is not zero.
float sampleHalfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    float v;
    if (exponent == 0)
        v = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -v : v;
}

/// One pixel's bytes: its size and the place of R, G, B, A among its four
/// channels, by format code of the sampling table.
struct SamplePixelLayout {
    int size;
    int r, g, b, a;
    enum Kind { byte, word, half, single } kind;
};

// Returns false for a code it does not know and leaves out as it was. Code 6 gives red index 2 and
// blue index 0: stored blue, green, red, alpha, one byte each.
bool sampleLayoutOf(int code, SamplePixelLayout& out)
{
    switch (code) {
    case 3: out = {4, 1, 2, 3, 0, SamplePixelLayout::byte}; return true;
    case 4: out = {4, 3, 2, 1, 0, SamplePixelLayout::byte}; return true;
    case 5: out = {4, 0, 1, 2, 3, SamplePixelLayout::byte}; return true;
    case 6: out = {4, 2, 1, 0, 3, SamplePixelLayout::byte}; return true;
    case 10: out = {8, 0, 1, 2, 3, SamplePixelLayout::word}; return true;
    case 13: out = {8, 0, 1, 2, 3, SamplePixelLayout::half}; return true;
    case 16: out = {16, 0, 1, 2, 3, SamplePixelLayout::single}; return true;
    case 17: out = {16, 2, 1, 0, 3, SamplePixelLayout::single}; return true;
    case 18: out = {16, 1, 2, 3, 0, SamplePixelLayout::single}; return true;
    default: return false;
    }
}

} // namespace

// Does not clamp: an unknown channel order or a point outside the bitmap returns false and leaves
// color alone.
bool QVGLViewer::getBitmapPixel(const KWBitmap& bitmap, int x, int y, KWColor& color)
{
    SamplePixelLayout layout;
    if (!sampleLayoutOf(static_cast<int>(bitmap.getChannelOrder()), layout))
        return false;
    if (x < 0 || y < 0 || x >= bitmap.getWidth() || y >= bitmap.getHeight())
        return false;
    // The pixel's last byte must lie within the row too: at 8 bytes a pixel, x = 10 starts at byte
    // 80 and needs a row of at least 88.
    const std::size_t offset = static_cast<std::size_t>(x) * static_cast<std::size_t>(layout.size);
    if (offset + static_cast<std::size_t>(layout.size) > bitmap.getBytesPerRow())
        return false;
    const unsigned char* p = bitmap.getRowAddress(y) + offset;
    float c[4];
    for (int i = 0; i < 4; ++i) {
        switch (layout.kind) {
        case SamplePixelLayout::byte: c[i] = static_cast<float>(p[i] * kSampleByte); break;
        case SamplePixelLayout::word: {
            std::uint16_t w;
            // Copied with memcpy because p need not be aligned for a 16-bit read.
            std::memcpy(&w, p + 2 * i, 2);
            c[i] = static_cast<float>(w * kSampleWord);
            break;
        }
        case SamplePixelLayout::half: {
            std::uint16_t h;
            std::memcpy(&h, p + 2 * i, 2);
            c[i] = sampleHalfToFloat(h);
            break;
        }
        case SamplePixelLayout::single: std::memcpy(&c[i], p + 4 * i, 4); break;
        }
    }
    color = KWColor(c[layout.r], c[layout.g], c[layout.b], c[layout.a], bitmap.getColorSpace());
    return true;
}

// Keeps what getImageSample reads later. Either picture may be null; with both set, the bitmap is
// sampled and the texture ignored. The transform takes film coordinates to picture pixels, and the
// region places the texture in that pixel space.
void QVGLViewer::setDisplayedPicture(std::shared_ptr<KWBitmap> bitmap, std::shared_ptr<RSTexture> texture,
                                     const KWMatrix44Tmpl<double>& pixelTransform, const KWRect<int>& roi)
{
    _pRenderBitmap = std::move(bitmap);
    _pRenderTex = std::move(texture);
    _renderPixelTransform = pixelTransform;
    _roi = roi;
}

// Leaves color untouched when nothing can be sampled, so the caller should fill it beforehand. The
// background joins in only when asked for, with a scene at hand and its backgroundMode below 1.
void QVGLViewer::getImageSample(KWColor& color, double filmX, double filmY, bool includeBGColor)
{
    if (!_pRenderBitmap && !_pRenderTex)
        return;
    QVScene* scene = getScene();
    const QVSceneSettings* settings = scene ? &scene->getSettings() : nullptr;
    const bool withBG = includeBGColor && settings && settings->backgroundMode < 1;
    const KWMatrix44Tmpl<double>& m = _renderPixelTransform;
    if (_pRenderBitmap) {
        const KWBitmap& bitmap = *_pRenderBitmap;
        const int w = bitmap.getWidth(), h = bitmap.getHeight();
        const double px = m(0, 0) * filmX + m(0, 1) * filmY + m(0, 3);
        const double py = m(1, 0) * filmX + m(1, 1) * filmY + m(1, 3);
        // An empty picture has no pixel to clamp to, and a point that is not
        // finite has no integer: the colour stays as it is.
        if (w <= 0 || h <= 0 || !std::isfinite(px) || !std::isfinite(py))
            return;
        // Clamped while still a double, since converting an out-of-range double to int is
        // undefined. A point off the picture takes the nearest edge pixel: with w = 10, px = 12.7
        // gives 9 and px = -3 gives 0.
        const int x = static_cast<int>(std::clamp(std::trunc(px), 0.0, static_cast<double>(w - 1)));
        const int y = static_cast<int>(std::clamp(std::trunc(py), 0.0, static_cast<double>(h - 1)));
        KWColor sample;
        if (!getBitmapPixel(bitmap, x, y, sample))
            return;
        if (withBG && sample.getColorSpace() && settings->backgroundColor.getColorSpace()) {
            // The sample is taken as premultiplied, and the background is multiplied by its alpha
            // here: r = 0.1, a = 0.25 over R = 0.8, A = 1 gives 0.1 + 0.8 × 0.75 = 0.7.
            float r = sample.getRed(), g = sample.getGreen(), b = sample.getBlue(), a = sample.getAlpha();
            float R, G, B, A;
            settings->backgroundColor.getRGBA(sample.getColorSpace(), R, G, B, A);
            sample = KWColor(r + R * A * (1 - a), g + G * A * (1 - a), b + B * A * (1 - a), a + A * (1 - a),
                             sample.getColorSpace());
        }
        color = sample;
        return;
    }
    // The texture: drawn through the inverse pixel transform into a 32 × 32
    // float framebuffer, one pixel read back.
    if (!std::isfinite(filmX) || !std::isfinite(filmY))
        return;
    ui::GLView::CurrentSentry current(*this);
    if (!Rasterine::currentContext())
        return;
    Rasterine::GL gl;
    // Destroyed before gl and current, which are declared earlier, so the viewport is put back
    // while they still exist.
    const ColorSampleFBO sampleTarget(gl);
    if (withBG) {
        float R = 0, G = 0, B = 0, A = 0;
        if (settings->backgroundColor.getColorSpace())
            settings->backgroundColor.getRGBA(scene->getWorkingColorSpace(), R, G, B, A);
        // Premultiplied, to match the blend function set for the quad; a background without a
        // colour space counts as transparent.
        gl.clearColor(R * A, G * A, B * A, A);
        gl.clear(GLe::kColorBufferBit);
    }
    gl.matrixMode(GLe::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(filmX, filmX + 1, filmY - 1, filmY, -1, 1);
    gl.matrixMode(GLe::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // The inverse of the projective 3 × 3 part (rows and columns 0, 1, 3).
    const double a = m(0, 0), b = m(0, 1), c = m(0, 3), d = m(1, 0), e = m(1, 1), f = m(1, 3), g = m(3, 0),
                 h = m(3, 1), k = m(3, 3);
    // The quad is given in picture pixels and the projection in film units, so the modelview must
    // undo m. With a = e = 0.5, c = 100, k = 1 and the rest 0, det is 0.25, i00 is 2 and i02 is
    // -200: pixel 110 lands on film 20. A zero or non-finite det leaves the identity.
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    double inv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (det != 0.0 && std::isfinite(det)) {
        const double i00 = (e * k - f * h) / det, i01 = (c * h - b * k) / det, i02 = (b * f - c * e) / det;
        const double i10 = (f * g - d * k) / det, i11 = (a * k - c * g) / det, i12 = (c * d - a * f) / det;
        const double i20 = (d * h - e * g) / det, i21 = (b * g - a * h) / det, i22 = (a * e - b * d) / det;
        // Column-major 4 × 4 with the 3 × 3 in rows/columns 0, 1, 3.
        const double cm[16] = {i00, i10, 0, i20, i01, i11, 0, i21, 0, 0, 1, 0, i02, i12, 0, i22};
        std::memcpy(inv, cm, sizeof inv);
    }
    gl.multMatrixd(inv);
    if (withBG) {
        gl.pushAttrib(GLe::kColorBufferBit);
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(1, Rasterine::GLenums::kOneMinusSrcAlpha);
    }
    const unsigned target = _pRenderTex->getTarget();
    gl.bindTexture(target, _pRenderTex->getID());
    gl.enable(target);
    if (_roi.width >= 0 && _roi.height >= 0) {
        // Rectangle textures are addressed in texels, the others in 0..1: a region 960 wide on a
        // texture 1920 wide ends at 960 or at 0.5.
        const bool rect = target == GLe::kTextureRectangle;
        const float sw = rect ? 1.0f : 1.0f / std::max(1, _pRenderTex->getWidth());
        const float sh = rect ? 1.0f : 1.0f / std::max(1, _pRenderTex->getHeight());
        const float x0 = static_cast<float>(_roi.x), y0 = static_cast<float>(_roi.y);
        const float x1 = x0 + static_cast<float>(_roi.width), y1 = y0 + static_cast<float>(_roi.height);
        gl.begin(Rasterine::GLenums::kQuads);
        gl.texCoord2f(0, 0);
        gl.vertex2f(x0, y0);
        gl.texCoord2f((x1 - x0) * sw, 0);
        gl.vertex2f(x1, y0);
        gl.texCoord2f((x1 - x0) * sw, (y1 - y0) * sh);
        gl.vertex2f(x1, y1);
        gl.texCoord2f(0, (y1 - y0) * sh);
        gl.vertex2f(x0, y1);
        gl.end();
    }
    gl.disable(target);
    gl.bindTexture(target, 0);
    float rgba[4] = {0, 0, 0, 0};
    // Has to come before the unbind below, while the sampling framebuffer is still the one read
    // from.
    gl.readPixels(0, 0, 1, 1, GLe::kRGBA, GLe::kFloat, rgba);
    color = KWColor(rgba[0], rgba[1], rgba[2], rgba[3], scene ? scene->getWorkingColorSpace() : color.getColorSpace());
    if (withBG)
        gl.popAttrib();
    gl.matrixMode(GLe::kProjection);
    gl.popMatrix();
    gl.matrixMode(GLe::kModelview);
    gl.popMatrix();
    Rasterine::Framebuffer::unbind(gl);
    // The view may draw into a framebuffer of its own; if so, that one is bound again instead of
    // the default.
    if (const unsigned fb = framebuffer())
        gl.bindFramebuffer(GLe::kFramebuffer, fb);
}
