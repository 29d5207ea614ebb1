/*
 * Loads an image in a 1x and an optional 2x version and draws it through OpenGL textures. Assets
 * are decoded to unpremultiplied RGBA with the bottom row first; the pixels stay in memory, and
 * bindLevel premultiplies and uploads them the first time a version is needed in a GL context. The
 * drawing calls choose the version by backing scale and restore the GL state they change. In a
 * selection pass drawInRect emits a plain box and drawQuad nothing.
 */
#include <handlewick/HKMultiResTexture.h>

#include <handlewick/HKOnScreenControl.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

// The kit's compiled-in images (HKEmbeddedAssets.cpp, generated from assets/).
const unsigned char* hkEmbeddedAsset(const char* name, std::size_t& size);

namespace {

namespace GLenums = Rasterine::GLenums;

class HKKitBundle final : public HKBundle {
public:
    HKKitBundle() : HKBundle("com.plexa.handlewick") {}
    std::vector<unsigned char> assetData(const std::string& name) const override
    {
        std::size_t size = 0;
        const unsigned char* bytes = hkEmbeddedAsset(name.c_str(), size);
        // An unknown name gives an empty vector, which decodeLevel turns into an empty level.
        return bytes ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
    }
};

/// The PNG's pixels as unpremultiplied RGBA, bottom row first; an empty
/// level when it does not decode as 8-bit RGBA.
HKMultiResTexture::Level decodeLevel(const std::vector<unsigned char>& png)
{
    HKMultiResTexture::Level level;
    if (png.empty() || !KWImageIO::isPNG(png.data(), png.size()))
        return level;
    std::shared_ptr<KWBitmap> bitmap;
    try {
        bitmap = KWImageIO::decodePNG(png.data(), png.size());
    } catch (...) {
        // A PNG that makes the decoder throw is treated like a missing one, so no exception
        // reaches the caller.
        return level;
    }
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 ||
        bitmap->getChannelOrder() != KWPixelFormat::kRGBA8)
        return level;
    const bool premultiplied = bitmap->isPremultiplied();
    level.width = bitmap->getWidth();
    level.height = bitmap->getHeight();
    level.rgba.resize(static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height) * 4);
    for (int y = 0; y < level.height; ++y) {
        // Reads the rows in reverse: in an image 4 high, output row 0 comes from bitmap row 3.
        // Texture coordinate 0 then falls on the image's bottom edge.
        const unsigned char* row = bitmap->getRowAddress(level.height - 1 - y);
        unsigned char* out = level.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(level.width) * 4;
        for (int x = 0; x < level.width * 4; x += 4) {
            const unsigned a = row[x + 3];
            // Undoes premultiplication with rounding: a stored 64 at alpha 128 becomes (64 * 255 +
            // 64) / 128 = 128. The cap at 255 handles a colour larger than its alpha, and pixels
            // with alpha 0 are copied, which avoids dividing by zero.
            for (int c = 0; c < 3; ++c)
                out[x + c] = premultiplied && a > 0 ? static_cast<unsigned char>(std::min(255u, (row[x + c] * 255u + a / 2) / a))
                                                    : row[x + c];
            out[x + 3] = row[x + 3];
        }
    }
    return level;
}

} // namespace

HKBundle::~HKBundle() = default;

std::vector<unsigned char> HKBundle::assetData(const std::string&) const { return {}; }

const HKBundle* handlewickBundle()
{
    // Built at the first call and kept until the program ends; callers get a plain pointer and
    // must not delete it.
    static const HKKitBundle bundle;
    return &bundle;
}

struct HKMultiResTexture::Impl {
    /// The texture of each version, per GL context it was made in, by the
    /// context's generation (a later context at the same address is
    /// another context, without these textures).
    std::map<std::uint64_t, unsigned> names[2];
};

HKMultiResTexture::HKMultiResTexture(Level at1x, Level at2x) : _impl(std::make_unique<Impl>())
{
    // No GL work happens here, so an image can be loaded without a current context.
    _levels[0] = std::move(at1x);
    _levels[1] = std::move(at2x);
}

HKMultiResTexture::~HKMultiResTexture()
{
    // Only the current context's textures can go; the others go with their contexts.
    const Rasterine::Context* current = Rasterine::currentContext();
    if (!current)
        return;
    const std::uint64_t context = current->generation();
    Rasterine::GL gl;
    for (auto& names : _impl->names)
        if (auto it = names.find(context); it != names.end())
            gl.deleteTextures(1, &it->second);
}

// The 2x version is used from a scale of 1.5 up: 1.25 takes 1x and 2 takes 2x. Without a 2x
// version, index 0 serves every scale.
int HKMultiResTexture::levelForBackingScale(double scale) const { return scale >= 1.5 && hasLevel2x() ? 1 : 0; }

void HKMultiResTexture::drawCentred(double x, double y) const
{
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    // Half the scaled size is taken off each coordinate: an image 32 wide at scale 2 covers 64
    // pixels and starts at x - 32.
    draw(x - width() * s / 2, y - height() * s / 2);
}

void HKMultiResTexture::draw(double x, double y) const
{
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    drawInRect(x, y, width() * s, height() * s);
}

unsigned HKMultiResTexture::bindLevel(int index) const
{
    const Rasterine::Context* current = Rasterine::currentContext();
    if (!current)
        return 0;
    const std::uint64_t context = current->generation();
    const Level& level = _levels[index == 1 ? 1 : 0];
    Rasterine::GL gl;
    auto& names = _impl->names[index];
    auto it = names.find(context);
    // The upload happens once per version and context; later calls find the name in the map and
    // just bind it.
    if (it == names.end()) {
        // Premultiplied for blending with one / one minus source alpha.
        std::vector<unsigned char> pre(level.rgba);
        // Adding 127 rounds the division: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. This
        // works on a copy, so the level can be uploaded again in another context.
        for (std::size_t i = 0; i + 3 < pre.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                pre[i + c] = static_cast<unsigned char>((pre[i + c] * pre[i + 3] + 127) / 255);
        unsigned name = 0;
        gl.genTextures(1, &name);
        gl.bindTexture(GLenums::kTexture2D, name);
        gl.pixelStorei(GLenums::kUnpackAlignment, 1);
        // A single level is uploaded. OpenGL's default minifying filter expects mipmaps and would
        // leave the texture incomplete, so a plain linear filter is needed.
        gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureMinFilter, static_cast<int>(GLenums::kLinear));
        gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureMagFilter, static_cast<int>(GLenums::kLinear));
        // Clamping stops linear filtering from blending in colours from the opposite edge.
        gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureWrapS, static_cast<int>(GLenums::kClampToEdge));
        gl.texParameteri(GLenums::kTexture2D, GLenums::kTextureWrapT, static_cast<int>(GLenums::kClampToEdge));
        gl.texImage2D(GLenums::kTexture2D, 0, static_cast<int>(GLenums::kRGBA8), level.width, level.height, 0,
                      GLenums::kRGBA, GLenums::kUnsignedByte, pre.data());
        it = names.emplace(context, name).first;
    }
    gl.enable(GLenums::kTexture2D);
    gl.bindTexture(GLenums::kTexture2D, it->second);
    return it->second;
}

void HKMultiResTexture::drawQuad(const double (&corners)[4][2], const double (&texCoords)[4][2], float r, float g,
                                 float b, float a) const
{
    // Nothing is drawn in a selection pass, so a quad drawn here does not count as a hit.
    if (!Rasterine::currentContext() || width() <= 0 || height() <= 0 || HKIsSelecting())
        return;
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    const int index = levelForBackingScale(s);
    Rasterine::GL gl;
    // Pushed before bindLevel, which enables texturing, so that popAttrib undoes that along with
    // the blending and the colour.
    gl.pushAttrib(GLenums::kEnableBit | GLenums::kColorBufferBit | GLenums::kTextureBit | GLenums::kCurrentBit);
    bindLevel(index);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kOne, GLenums::kOneMinusSrcAlpha);
    // The texture holds premultiplied colours: so must the tint.
    gl.color4f(r * a, g * a, b * a, a);
    gl.begin(GLenums::kQuads);
    for (int i = 0; i < 4; ++i) {
        // Coordinates come in the units of width() and height(), whichever version is bound: 16 in
        // an image 32 wide becomes 0.5.
        gl.texCoord2f(static_cast<float>(texCoords[i][0] / width()), static_cast<float>(texCoords[i][1] / height()));
        gl.vertex2d(corners[i][0], corners[i][1]);
    }
    gl.end();
    gl.bindTexture(GLenums::kTexture2D, 0);
    gl.popAttrib();
}

void HKMultiResTexture::drawInRect(double x, double y, double w, double h) const
{
    if (!Rasterine::currentContext() || width() <= 0 || height() <= 0 || !(w > 0) || !(h > 0))
        return;
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    const int index = levelForBackingScale(s);
    Rasterine::GL gl;
    if (HKIsSelecting()) {
        // Picking: the image's box under the current name.
        gl.begin(GLenums::kQuads);
        gl.vertex2d(x, y);
        gl.vertex2d(x + w, y);
        gl.vertex2d(x + w, y + h);
        gl.vertex2d(x, y + h);
        gl.end();
        return;
    }
    gl.pushAttrib(GLenums::kEnableBit | GLenums::kColorBufferBit | GLenums::kTextureBit | GLenums::kCurrentBit);
    bindLevel(index);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kOne, GLenums::kOneMinusSrcAlpha);
    // The texture is multiplied by the current colour, so white keeps the image as it is, whatever
    // colour the caller had set.
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl.begin(GLenums::kQuads);
    gl.texCoord2f(0.0f, 0.0f);
    gl.vertex2d(x, y);
    gl.texCoord2f(1.0f, 0.0f);
    gl.vertex2d(x + w, y);
    gl.texCoord2f(1.0f, 1.0f);
    gl.vertex2d(x + w, y + h);
    gl.texCoord2f(0.0f, 1.0f);
    gl.vertex2d(x, y + h);
    gl.end();
    gl.bindTexture(GLenums::kTexture2D, 0);
    gl.popAttrib();
}

std::shared_ptr<HKMultiResTexture> HKMakeTextureFromAssetName(const std::string& name, const HKBundle* bundle)
{
    // A null bundle stands for the kit's own images.
    if (!bundle)
        bundle = handlewickBundle();
    HKMultiResTexture::Level at1x = decodeLevel(bundle->assetData(name));
    // The 1x version is required, even when a 2x one exists.
    if (at1x.width <= 0)
        return nullptr;
    HKMultiResTexture::Level at2x = decodeLevel(bundle->assetData(name + "@2x"));
    // The 2x version has to be exactly twice the size, 32 x 32 for a 16 x 16 image. Any other is
    // dropped and the image is made with 1x alone, since both versions share one set of drawing
    // sizes.
    if (at2x.width != 2 * at1x.width || at2x.height != 2 * at1x.height)
        at2x = HKMultiResTexture::Level();
    return std::make_shared<HKMultiResTexture>(std::move(at1x), std::move(at2x));
}
