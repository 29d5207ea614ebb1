#pragma once

#include <Contourkit/ContourkitExport.h>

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
