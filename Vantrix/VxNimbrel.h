#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>

#include <memory>

class KWBitmap;
class KWColorSpaceHandle;
class NBBitmap;
class NBGLRenderer;
class NBNode;
class NBRenderQueue;
class NBRenderer;
class VxRenderingTechnology;
struct NBGLTexture;
struct NBRect;
template <class T> class KWMatrix44Tmpl;
namespace Rasterine {
class TextureHandle;
}

/// The renderer's helpers around the image-graph library: configuring a
/// graph renderer from the render settings, making the common nodes, rendering
/// a node into a bitmap or a texture and converting blend modes. Everything
/// is static; the only state is the process-wide render queue and the two
/// render mutexes of VxRendererMutexLocker.
class VX_EXPORT VxNimbrel {
public:
    VxNimbrel() = delete;

    /// Renderer option numbers used here.
    enum Option : int {
        kOptionCores = 5,
        kOptionStatus = 13,
        kOptionLogging = 15,
        kOptionPluginRenderTimeLog = 17,
        kOptionPageSize = 18,
        kOptionIntermediateFormat = 19,
        kOptionConcatenation = 22,
        kOptionSoftwareMode = 23,
        kOptionGraphFileLogging = 28,
        kOptionGLCapability = 30,
    };

    /// The graph format of a channel order.
    static NBFormat makeNimbrelFormat(KWPixelFormat::ChannelOrder order);
    /// A node reading a GL texture over (0, 0, size.x, size.y).
    static NBRef<NBNode> createTextureHandleNode(const Rasterine::TextureHandle& texture, NBFormat format,
                                                 NBGLRenderer* renderer, KWVector2<int> size);
    /// A node reading a bitmap over (0, 0, size.x, size.y).
    static NBRef<NBNode> createBitmapNode(const std::shared_ptr<KWBitmap>& bitmap, KWVector2<int> size);

    /// A transform node (NBXForm) resampling `input` through `m` (input
    /// pixels to output pixels); the input itself when m is a 2-D identity.
    /// Without highQuality plain sampling; with it, a transform that shrinks
    /// (or has perspective) averages each output pixel's footprint:
    /// anisotropically (8) when `anisotropic`, with the -0.25 level-of-detail
    /// bias when `lodBias` too, else through the pre-filter.
    static NBRef<NBNode> createTransformNode(const KWMatrix44Tmpl<double>& m, const NBRef<NBNode>& input,
                                             bool highQuality, bool anisotropic, const KWVector2<float>& filterSize,
                                             bool lodBias);

    /// The GL renderer's texture of a bitmap (a rectangle texture of the
    /// current context holding the bitmap's pixels); null for a null bitmap.
    static NBRef<NBGLTexture> bitmapToTexture(NBRef<NBBitmap>& bitmap, NBGLRenderer* renderer);

    /// The graph's blend operator of a blend mode (9, plain over, for the
    /// modes without one of their own).
    static int convertPlexaBlendMode(KWBlendMode mode);
    /// How far a blur of `radius` reaches: ceil((pow(r + 1, 0.72) * 4 - 3) * 3)
    /// in single precision. A negative or non-finite radius counts as 0 (3);
    /// the extent is at most kNBRectLimit.
    static int getBlurExtent(float radius);
    /// An NBBlur with parameter 0 = (first, second, 0, 0).
    static NBRef<NBNode> createBlurNode(float first, float second);
    /// The input converted from one colour space and premultiply state to
    /// another; the input itself when nothing changes.
    static NBRef<NBNode> createColorConformNode(const NBRef<NBNode>& input, const KWColorSpaceHandle& from,
                                                bool fromPremultiplied, const KWColorSpaceHandle& to,
                                                bool toPremultiplied);

    /// Configures a graph renderer from the render settings. The renderer
    /// must not be null.
    static void initRenderer(NBRenderer* renderer, const VxRenderingTechnology& technology);
    /// Prepares a GL render in `format`: intermediate format, page size on
    /// small texture memories; an empty graph becomes transparent black.
    static void setUpGLRenderer(NBGLRenderer* renderer, NBFormat format, NBRef<NBNode>& node);
    /// The intermediate format of the settings' bit depth: 32 bits -> 27,
    /// 16 -> 26, else 23.
    static NBFormat intermediateFormat(const VxRenderingTechnology& technology);

    /// The node's pixels over `rect` as a premultiplied bitmap (1 x 1 for a
    /// rectangle under one pixel); null when the render fails.
    static std::shared_ptr<KWBitmap> renderNodeToBitmap(NBRenderer* renderer, const NBRef<NBNode>& node,
                                                        const KWRect<int>& rect, KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space,
                                                        const VxRenderingTechnology& technology);
    /// The node's pixels over `rect` in a texture the caller owns, marked as
    /// being in `space` (unmarked for a null handle); empty when the render
    /// fails.
    static Rasterine::TextureHandle renderNodeToTexture(NBRenderer* renderer, const NBRef<NBNode>& node,
                                                        const KWRect<int>& rect, KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space,
                                                        const VxRenderingTechnology& technology);
    /// The colour space a texture was marked with when it was rendered; a
    /// null handle for an unmarked or empty texture.
    static KWColorSpaceHandle getTextureColorSpace(const Rasterine::TextureHandle& texture);

    /// The process-wide render queue (null until set).
    static void setRenderQueue(NBRenderQueue* queue);
    static NBRenderQueue* getRenderQueue();
    /// The primary GL virtual screen, asked once and then kept.
    static int getMainVirtualScreen();

    /// (x0, y0, x1, y1) as (x, y, width, height): a null rectangle gives
    /// (0, 0, -1, -1); otherwise x0, y0 are raised to at least -1073741823
    /// and x1, y1 lowered to at most 1073741822.
    static KWRect<int> convertNBRect(const NBRect& r);
};
