#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

class KWRecursiveMutex;
class NBGLRenderer;
class NBRenderer;

/// The edge-falloff textures of shape drawing as image-graph nodes: 64 × 64
/// texels at (0, 0), texel (s, t) holding the kernel's profile at s times
/// its profile at t in all four channels (the profile of
/// `NBEdgeKernel::createArray`), 1 deep inside and 0 outside.
///
/// `getNimbrelNode` keeps four nodes under a process-wide recursive lock,
/// by renderer, kernel and the renderer's property 41; the least recently
/// filled entry of the renderer's own or an empty one is replaced, and a
/// fifth renderer gets an uncached node. Entries name renderers by serial
/// and hold no reference to them; they last until
/// `clearNodeCacheForRenderer` (which a `QVShapeEdgeTextureFinalizer` calls
/// when a frame's build ends) or until the renderer ends. A null renderer
/// gets one node per kernel for the process.
class CK_EXPORT QVShapeEdgeTexture {
public:
    enum Kernel { linear = 0, gaussian, sine, erfc_filter, inverseSine, inverseSineMirrored, smoothStep };

    /// A texture description of the kernel at the default resolution (64
    /// texels) and radius 2. It owns no GL texture: nothing is made until a
    /// node is asked for, and nothing is freed.
    explicit QVShapeEdgeTexture(Kernel kernel) : _kernel(kernel) {}
    static int getDefaultResolution() { return kDefaultResolution; }
    int getResolution() const { return _resolution; }
    double getRadius() const { return _radius; }
    Kernel getKernel() const { return _kernel; }
    /// Stores another kernel; resolution and radius stay.
    void setKernel(Kernel kernel)
    {
        if (kernel != _kernel)
            _kernel = kernel;
    }
    /// Nothing to release: the description holds no texture.
    void resetTexture() {}

    /// A node reading the bitmap over its rectangle.
    static NBRef<NBNode> createBitmapNode(const NBRef<NBBitmap>& bitmap);

    /// Throws KWIllegalArgumentException for a kernel outside 0 … 6.
    static NBRef<NBNode> getNimbrelNode(NBRenderer* renderer, Kernel kernel);
    /// A new, uncached node of the kernel.
    static NBRef<NBNode> createNimbrelNode(Kernel kernel);
    /// The 8-bit kernel image of `size` × `size` texels over (0, 0, size,
    /// size) for radius `radius`, as a node for the GL renderer. Two nodes
    /// are kept, by kernel, renderer, size and radius; a miss replaces the
    /// older one. Like the nodes above, entries name their renderer by
    /// serial and go when it ends or is cleared. Throws
    /// KWIllegalArgumentException for a kernel outside 0 … 6.
    static NBRef<NBNode> createNimbrelTexture(Kernel kernel, int size, double radius, NBGLRenderer* renderer);
    /// Drops every cached node of the renderer.
    static void clearNodeCacheForRenderer(NBRenderer* renderer);
    /// The lock over both caches, made on first use and kept until exit.
    static KWRecursiveMutex& getQVShapeEdgeTextureLock();

private:
    static constexpr int kDefaultResolution = 64;
    int _resolution = kDefaultResolution;
    double _radius = 2.0;
    Kernel _kernel;
};

/// Keeps the shape edge-texture cache from holding a renderer beyond a
/// graph build: its destructor clears the renderer's entries.
class CK_EXPORT QVShapeEdgeTextureFinalizer {
public:
    explicit QVShapeEdgeTextureFinalizer(NBRenderer* renderer) : _renderer(renderer) {}
    ~QVShapeEdgeTextureFinalizer();
    QVShapeEdgeTextureFinalizer(const QVShapeEdgeTextureFinalizer&) = delete;
    QVShapeEdgeTextureFinalizer& operator=(const QVShapeEdgeTextureFinalizer&) = delete;

private:
    NBRenderer* _renderer;
};
