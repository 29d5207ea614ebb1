#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

#include <rasterine/Context.h>
#include <rasterine/TextureHandle.h>

#include <cstddef>

class KWRecursiveMutex;
class NBRenderer;

/// Edge-falloff kernels: profiles that are 1 inside an edge and fall to 0
/// over a radius (2 in the kernel's units), their images, GL textures and
/// image-graph nodes.
///
/// One object per kernel (`getObject`) holds that kernel's GL textures,
/// made on first request in the current context. Two process-wide caches
/// share one recursive lock: GL textures by kernel, virtual screen and
/// share group (`createNimbrelTexture`, four entries, the oldest replaced;
/// a texture of contexts since torn down is never handed out) and nodes by
/// renderer, kernel and the renderer's property 41 (`getNimbrelNode`, four
/// entries, the least recently filled of the renderer's own or empty ones
/// replaced; a node for a fifth renderer is not cached). A renderer's
/// entries last until `clearNodeCacheForRenderer`, which a
/// `VxEdgeTextureFinalizer` calls when a frame's build ends, or until the
/// renderer itself ends. Entries name renderers by serial and hold no
/// reference to them.
class VX_EXPORT VxEdgeTexture {
public:
    enum Kernel { linear = 0, gaussian, sine, erfc_filter, inverseSine, inverseSineMirrored, smoothStep };
    /// The kernel value of an empty cache entry.
    static constexpr int kNoKernel = 7;

    /// The process-wide object of a kernel (resolution 64, radius 2), made
    /// on first call; throws KWIllegalArgumentException outside 0 … 6.
    static VxEdgeTexture& getObject(int kernel);
    /// The 2-D and rectangle GL textures of that object (a current GL
    /// context is needed).
    static Rasterine::TextureHandle getInstance(int kernel);
    static Rasterine::TextureHandle getInstanceRect(int kernel);

    /// The kernel image as a one-channel 8-bit GL texture (GL_TEXTURE_2D or
    /// GL_TEXTURE_RECTANGLE), linear filters, clamped; made on first call in
    /// the current context and kept until reset, or until it is asked for in
    /// a context of another share group, which gets one of its own.
    Rasterine::TextureHandle getTexture();
    Rasterine::TextureHandle getTextureRect();
    void resetTexture();
    /// A different kernel frees both textures.
    void setKernel(int kernel);
    int getKernel() const { return _kernel; }
    int getResolution() const { return _resolution; }
    double getRadius() const { return _radius; }

    /// Texel (row, column) of the N × N kernel image of radius R:
    /// K((N − 2 − column)·s) · K((N − 2 − row)·s), s = R / (N − 3).
    static double evalTexel(int row, int column, int N, double R, int kernel);
    /// The same as a byte: floor(v·255 + 0.5 + 1e-7), clamped.
    static unsigned char evalTexel8(int row, int column, int N, double R, int kernel);
    /// Fills the N × N kernel image of radius R (row 0 first): `channels`
    /// bytes a texel, each the byte of evalTexel8, rows `rowBytes` apart.
    static void evalBitmap(unsigned char* texels, std::size_t rowBytes, int channels, int N, double R, int kernel);
    /// The same in four floats a texel, the value clamped to 0 … 1.
    static void evalBitmap(float* texels, std::size_t rowBytes, int N, double R, int kernel);
    /// The kernel image over (0, 0, N, N): four floats a texel (format 27)
    /// with `floats`, else four bytes (format 23).
    static NBRef<NBBitmap> createNimbrelBitmap(bool floats, int kernel, int N, double R);
    /// A kernel node, uncached: for a GPU renderer whose property 41 is 0,
    /// the cached rectangle texture of its context (`createNimbrelTexture`,
    /// 64 x 64, radius 2, 8 bits a texel); else a loader of the 64 x 64
    /// float image. Row r, column c of the image is pixel (c, r).
    static NBRef<NBNode> createNimbrelNode(NBRenderer* renderer, int kernel);
    /// The cached rectangle GL texture of a kernel for the virtual screen and
    /// share group of `context` (of the current context when null; size and
    /// radius are not part of the key).
    static Rasterine::TextureHandle createNimbrelTexture(const Rasterine::ContextPtr& context, int kernel, int size,
                                                         double radius);
    /// Drops every cached node of `renderer`.
    static void clearNodeCacheForRenderer(NBRenderer* renderer);
    /// The lock both caches are kept under.
    static KWRecursiveMutex& getVxEdgeTextureLock();

    static int getDefaultResolution() { return 64; }
    /// Falloff of kernel at distance d for radius r; throws
    /// KWIllegalArgumentException for an unknown kernel.
    static double eval(double d, double r, int kernel);
    /// n samples (64 when n is 0) from outside (0) to inside (1): element i
    /// is eval((n − 2 − i)·2/(n − 3), 2, kernel). n must exceed 3.
    static NBRef<NBArray<float>> createArray(int n, int kernel);
    /// The edge-falloff texture of kernel as a node: 64 × 64 texels at
    /// (0, 0), texel (s, t) holding falloff s times falloff t (the samples of
    /// createArray) in all four channels, cached per renderer (see above); a
    /// null renderer gets one node per kernel per process. Throws
    /// KWIllegalArgumentException for an unknown kernel.
    static NBRef<NBNode> getNimbrelNode(NBRenderer* renderer, int kernel);

    ~VxEdgeTexture();

private:
    explicit VxEdgeTexture(int kernel);
    Rasterine::TextureHandle makeTexture(unsigned target) const;

    Rasterine::TextureHandle _texture;
    Rasterine::TextureHandle _textureRect;
    int _resolution = 64;
    double _radius = 2.0;
    int _kernel;
};

/// Keeps the edge node cache from holding a renderer beyond a graph build:
/// its destructor clears the renderer's entries.
class VX_EXPORT VxEdgeTextureFinalizer {
public:
    explicit VxEdgeTextureFinalizer(NBRenderer* renderer) : _renderer(renderer) {}
    ~VxEdgeTextureFinalizer();
    VxEdgeTextureFinalizer(const VxEdgeTextureFinalizer&) = delete;
    VxEdgeTextureFinalizer& operator=(const VxEdgeTextureFinalizer&) = delete;

private:
    NBRenderer* _renderer;
};
