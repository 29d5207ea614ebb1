/*
 * Computes a soft edge falloff on the CPU, uploads it as an alpha texture and caches that texture
 * for the process. On a miss, getEdgeAATexture goes through createEdgeAATexture to
 * createEdgeAATexels, which samples edgeProfile by row and column. A purge callback registered at
 * static initialization reaches the store through gPolygonAA and empties the cache.
 */
#include <Talvex/RenderEngine/QVPolygonAA.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSContext.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <atomic>
#include <cmath>
#include <rasterine/GLConstants.h>

namespace {

std::atomic<QVPolygonAA*> gPolygonAA{nullptr};

/// The graphics library's purge drops the texture (when the store exists).
const bool gPolygonAAPurgeAdded = [] {
    RSAddPurge(
        [] {
            // Loads the pointer instead of calling getInstance, so a purge before the first use
            // creates nothing.
            if (QVPolygonAA* aa = gPolygonAA.load(std::memory_order_acquire))
                aa->purgeAll();
        },
        0);
    return true;
}();

constexpr double kEdgeFloor = 0.0024787521766663585; // e^-6, the profile at distance 2
constexpr double kEdgeSpan = 0.9975212478233336;     // 1 - e^-6

constexpr unsigned kGLTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kGLAlpha = Rasterine::GLenums::kAlpha;
constexpr unsigned kGLUnsignedByte = Rasterine::GLenums::kUnsignedByte;
constexpr unsigned kGLUnpackAlignment = Rasterine::GLenums::kUnpackAlignment;
constexpr unsigned kGLLinear = Rasterine::GLenums::kLinear;
constexpr unsigned kGLClampToEdge = Rasterine::GLenums::kClampToEdge;
constexpr unsigned kGLMinFilter = Rasterine::GLenums::kTextureMinFilter;
constexpr unsigned kGLMagFilter = Rasterine::GLenums::kTextureMagFilter;
constexpr unsigned kGLWrapS = Rasterine::GLenums::kTextureWrapS;
constexpr unsigned kGLWrapT = Rasterine::GLenums::kTextureWrapT;

} // namespace

QVPolygonAA::QVPolygonAA() : KWSingleton(60) {}

QVPolygonAA::~QVPolygonAA()
{
    purgeAll();
    QVPolygonAA* self = this;
    gPolygonAA.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

QVPolygonAA* QVPolygonAA::getInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { gPolygonAA.store(new QVPolygonAA, std::memory_order_release); });
    return gPolygonAA.load(std::memory_order_acquire);
}

double QVPolygonAA::edgeProfile(double d)
{
    // Subtracting the floor and dividing by the span pins g(0) to 1 and g(2) to 0; past 2 the
    // result turns slightly negative, which createEdgeAATexels has to cut off.
    return (std::exp(-1.5 * d * d) - kEdgeFloor) / kEdgeSpan;
}

std::vector<std::uint8_t> QVPolygonAA::createEdgeAATexels(std::int64_t n, double range, double gamma)
{
    if (n < 2)
        return {};
    const double step = range / static_cast<double>(n - 1);
    const double exponent = 1.0 / gamma;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(n * n));
    std::size_t k = 0;
    // With n = 3, range 2 and gamma 1 the distances run 2, 1, 0 and g gives 0, 0.2212, 1, so the
    // rows come out as 0 0 0, then 0 12 56, then 0 56 255.
    for (std::int64_t r = n - 1; r >= 0; --r) {
        const double dr = static_cast<double>(r) * step;
        const double wr = dr < 2.0 ? edgeProfile(dr) : 0.0;
        for (std::int64_t c = n - 1; c >= 0; --c) {
            const double dc = static_cast<double>(c) * step;
            double vc;
            if (dc >= 2.0) {
                vc = std::pow(0.0, exponent);
            } else {
                const double g = edgeProfile(dc);
                // Rounding just below distance 2 may leave g a hair negative, and pow of that with
                // a fractional exponent would be NaN.
                vc = g < 0.0 ? 0.0 : std::pow(g, exponent);
            }
            const double texel = std::floor(vc * wr * 255.0 + 0.5 + 1e-7);
            texels[k++] = static_cast<std::uint8_t>(texel < 0.0 ? 0.0 : (texel > 255.0 ? 255.0 : texel));
        }
    }
    return texels;
}

std::shared_ptr<RSTexture> QVPolygonAA::createEdgeAATexture() const
{
    const int n = static_cast<int>(size);
    const std::vector<std::uint8_t> texels = createEdgeAATexels(size, range, gamma);
    RSPerThreadSetCurrentContextSentry current;
    Rasterine::GL gl;
    const Rasterine::TextureHandle handle =
        Rasterine::TextureHandle::create(gl, Rasterine::TextureDescription(kGLTexture2D, n, n, static_cast<int>(kGLAlpha)));
    gl.bindTexture(kGLTexture2D, handle.getName());
    // Rows are n bytes without padding; the default alignment of 4 would misread them for an n not
    // divisible by 4.
    gl.pixelStorei(kGLUnpackAlignment, 1);
    gl.texImage2D(kGLTexture2D, 0, static_cast<int>(kGLAlpha), n, n, 0, kGLAlpha, kGLUnsignedByte, texels.data());
    gl.pixelStorei(kGLUnpackAlignment, 4);
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, without which
    // the texture would be incomplete.
    gl.texParameteri(kGLTexture2D, kGLMinFilter, static_cast<int>(kGLLinear));
    gl.texParameteri(kGLTexture2D, kGLMagFilter, static_cast<int>(kGLLinear));
    gl.texParameteri(kGLTexture2D, kGLWrapS, static_cast<int>(kGLClampToEdge));
    gl.texParameteri(kGLTexture2D, kGLWrapT, static_cast<int>(kGLClampToEdge));
    gl.bindTexture(kGLTexture2D, 0);
    // Other contexts of the share group use it next.
    gl.flush();
    return RSTexture::make(handle);
}

std::shared_ptr<RSTexture> QVPolygonAA::getEdgeAATexture()
{
    std::lock_guard<std::mutex> guard(textureMutex);
    // If the build throws, edgeTexture stays null and the next call tries again.
    if (!edgeTexture)
        edgeTexture = createEdgeAATexture();
    return edgeTexture;
}

bool QVPolygonAA::hasEdgeAATexture()
{
    std::lock_guard<std::mutex> guard(textureMutex);
    return edgeTexture != nullptr;
}

void QVPolygonAA::purgeAll()
{
    // Declared outside the locked block so that a last reference is released after the mutex,
    // keeping texture destruction out of the lock.
    std::shared_ptr<RSTexture> dropped;
    {
        std::lock_guard<std::mutex> guard(textureMutex);
        dropped.swap(edgeTexture);
    }
    // The GL name goes with the last reference, on its own context.
}
