#pragma once

#include <pictora/PictoraExport.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/region/NBRect.h>

#include <rasterine/TextureHandle.h>

#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KernwellFwd.h>

#include <memory>
#include <mutex>

struct NBGLTexture;

class KWBitmap;
class KWColorSpaceHandle;
class NBCPURenderer;
class NBGLRenderer;
class NBTransform;

/// The pool of graph renderers shared by the process, and the helpers that
/// render nodes into bitmaps and textures and wrap images as nodes.
///
/// A rendering technology is anything that answers `getIsCPU()` (and, for
/// the intermediate format, `getBitDepth()`: 32 renders in float, 16 in
/// half float, else 8-bit). One CPU renderer and one GL renderer are shared;
/// the GL renderer draws in the calling thread's context. The pool empties
/// the CPU renderer's kept memory whenever the graphics library purges.
class PC_EXPORT RSNimbrel {
public:
    static RSNimbrel& Instance();

    /// The shared renderer: CPU when `cpu`, otherwise GL (null when no GL
    /// context can be made on this machine).
    NBRef<NBRenderer> acquireRenderer(bool cpu);
    template <class Technology>
        requires requires(const Technology& t) { t.getIsCPU(); }
    NBRef<NBRenderer> acquireRenderer(const Technology& technology)
    {
        return acquireRenderer(static_cast<bool>(technology.getIsCPU()));
    }
    /// Renderers are shared: releasing only drops the caller's reference.
    void releaseRenderer(NBRef<NBRenderer>& renderer) { renderer.reset(); }

    /// The node's pixels over `rect` as a premultiplied bitmap of the channel
    /// order (a 1 x 1 bitmap for a rectangle under 1 pixel); null when the
    /// render fails or the order has no graph format. Rendered under the
    /// renderer's mutex with kNBOptionIntermediateFormat = the intermediate format of bitDepth
    /// bits per channel (8, 16 or 32).
    static std::shared_ptr<KWBitmap> renderNodeToBitmap(NBRenderer* renderer, NBNode* node, NBRect rect,
                                                        KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space, int bitDepth = 32);
    /// The same at the technology's bits per channel: intermediate results
    /// (a conversion to a linear working space among them) keep the depth
    /// the render asks for.
    template <class Technology>
        requires requires(const Technology& t) { t.getBitsPerChannel(); }
    static std::shared_ptr<KWBitmap> renderNodeToBitmap(NBRenderer* renderer, NBNode* node, const KWRect<int>& rect,
                                                        KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space, const Technology& technology)
    {
        return renderNodeToBitmap(renderer, node, toRect(rect), order, space,
                                  static_cast<int>(technology.getBitsPerChannel()));
    }
    /// The node's pixels over `rect` in a texture the caller owns: a GL
    /// renderer renders into it; the CPU renderer renders a bitmap that is
    /// uploaded into a rectangle texture of the calling thread's context.
    /// Empty on failure.
    /// The handle of a texture a GL render handed out (`kNBBufferGLTexture`):
    /// the page's own handle when it is one of the renderer's pooled pages,
    /// else a handle that owns the name and deletes it when let go. Null
    /// when the name cannot be owned.
    static Rasterine::TextureHandle adoptOutputTexture(const NBGLTexture& texture);
    static Rasterine::TextureHandle renderNodeToTexture(NBRenderer* renderer, NBNode* node, NBRect rect,
                                                        KWPixelFormat::ChannelOrder order, int bitDepth = 32);
    template <class Technology>
        requires requires(const Technology& t) { t.getBitsPerChannel(); }
    static Rasterine::TextureHandle renderNodeToTexture(NBRenderer* renderer, NBNode* node, const KWRect<int>& rect,
                                                        KWPixelFormat::ChannelOrder order, const Technology& technology)
    {
        return renderNodeToTexture(renderer, node, toRect(rect), order, static_cast<int>(technology.getBitsPerChannel()));
    }

    /// A source reading the texture with its top-left pixel at `origin`
    /// (`flipped`: the texture's rows are stored bottom-up), cut to `crop`
    /// when one is given. Null for an empty texture.
    static NBRef<NBNode> createTextureNode(const Rasterine::TextureHandle& texture, NBRenderer* renderer,
                                           KWVector2<int> origin, bool flipped, const NBRect* crop = nullptr);
    /// A source reading the bitmap (kept alive by the node) with its top-left
    /// pixel at `origin`, cut to `crop` when one is given. Null for a null
    /// bitmap or a channel order without a graph format.
    static NBRef<NBNode> createBitmapNode(const std::shared_ptr<KWBitmap>& bitmap, KWVector2<int> origin,
                                          bool flipped, const NBRect* crop = nullptr);
    /// A transparent source of `width` x `height` pixels with its top-left
    /// pixel at `origin` (a stand-in whose domain other nodes sample, such
    /// as a mipmap under a transform), cut to `crop` when one is given.
    /// Null for a size under 1 pixel.
    static NBRef<NBNode> createBitmapNode(int width, int height, KWVector2<int> origin, bool flipped,
                                          const NBRect* crop = nullptr);
    /// A transform that mirrors its input 0 top to bottom within `region`
    /// (rows y0 and y1 - 1 swap places; pixels move, nothing is resampled).
    static NBRef<NBNode> createVerticalFlipNode(NBRect region);
    template <class T>
    static NBRef<NBNode> createVerticalFlipNode(const KWRect<T>& region)
    {
        return createVerticalFlipNode(toRect(region));
    }

    /// The graph format of a channel order (0 for orders without one).
    static NBFormat makeFormat(KWPixelFormat::ChannelOrder order);
    /// The graph format of `bitsPerChannel` and `channels` (1 grey, else
    /// RGBA; `alphaFirst` for ARGB): 8 bits -> 1 / 23 / 22, 16 -> 25 / 26,
    /// 32 -> 27 / 28. Others give 0.
    static NBFormat convertBitsPerChannel(int bitsPerChannel, int channels, bool alphaFirst);
    /// Intermediate format by bit depth: 32 -> 27, 16 -> 26, else 23.
    static NBFormat intermediateFormat(int bitDepth);

    /// Whether images stored in the channel order must be clamped first: the
    /// integer orders (1 to 10) hold only [0, 1] with colour at most alpha.
    static bool needsClamp(KWPixelFormat::ChannelOrder order);
    /// `node` under an `NBColorClamp` when the order needs it, else `node`
    /// itself (also for a null node).
    static NBRef<NBNode> clampIfNeeded(const NBRef<NBNode>& node, KWPixelFormat::ChannelOrder order);

    /// The plane map of a 4x4 matrix acting on (x, y, 0, 1) (rows and
    /// columns 0, 1 and 3; the z row and column are dropped), ready for
    /// `NBXForm::SetTransform`.
    static NBRef<NBTransform> convertKWMatrix44(const KWMatrix44& matrix);
    static NBRef<NBTransform> convertKWMatrix44(const KWMatrix44f& matrix);

    /// Sets a renderer's intermediate format (kNBOptionIntermediateFormat) for a scope and
    /// puts the previous one back at its end.
    class PC_EXPORT IntermediateFormatSentry {
    public:
        IntermediateFormatSentry(NBRenderer* renderer, int format);
        ~IntermediateFormatSentry();
        IntermediateFormatSentry(const IntermediateFormatSentry&) = delete;
        IntermediateFormatSentry& operator=(const IntermediateFormatSentry&) = delete;

    private:
        NBRef<NBRenderer> _renderer;
        int _previous = 0;
    };

    /// Drops what the pooled renderers keep between renders.
    void purge();

private:
    RSNimbrel();
    template <class T>
    static NBRect toRect(const KWRect<T>& r)
    {
        const int x = static_cast<int>(r.x);
        const int y = static_cast<int>(r.y);
        return NBRect{x, y, x + static_cast<int>(r.width), y + static_cast<int>(r.height)};
    }

    std::mutex _mutex;
    NBRef<NBCPURenderer> _cpu;
    NBRef<NBGLRenderer> _gl;
    bool _glTried = false;
};
