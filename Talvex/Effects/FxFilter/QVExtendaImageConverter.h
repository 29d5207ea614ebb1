#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWPtr.h>

#include <array>
#include <cstdint>
#include <memory>

class FxBitmap;
class FxImage;
class FxTexture;
class KWBitmap;
class KWImage;
class QVExtendaFxBitmap;
class QVExtendaFxTexture;
class RSTexture;
class KWColorSpaceHandle;
class NBNode;
class NBRenderer;
class QVExtendaSharedBase;
class QVFootage;
class QVRenderParams;
class QVSceneNode;
class VxAgent;
class VxImageSource;
struct CMTime;
struct FxRenderInfo;
union FxTime;
template <class T> class KWRect;

/// Turns the engine's images into the images of the plug-in interface and
/// back. Plug-in bitmaps hold four components per pixel, alpha first, at 8
/// bits, 16 bits (half float) or 32 bits (float) per component. No state;
/// the GL functions work in the current context.
class QV_EXPORT QVExtendaImageConverter {
public:
    /// For each output component, the source component it takes.
    using ChannelMap = std::array<std::uint8_t, 4>;
    static constexpr ChannelMap inToOutMap{0, 1, 2, 3};
    /// Red-green-blue-alpha sources to alpha-first order.
    static constexpr ChannelMap rgbaToArgbMap{3, 0, 1, 2};
    /// The four components reversed.
    static constexpr ChannelMap permuteMap{3, 2, 1, 0};

    /// Image kinds asked for.
    static constexpr KWImageType kBitmap = kImageTypeBitmap;
    static constexpr KWImageType kTexture = kImageTypeTexture;

    /// The plug-in image of `region` (in the coordinates of `imageRect`, the
    /// rectangle the image covers) at `bitsPerChannel` bits; null for a null
    /// image or one it cannot read.
    ///
    /// A bitmap is the region's pixels of a bitmap (with `reorder`, taken
    /// from red-green-blue-alpha to alpha-first order) or of a texture read
    /// back (always alpha first); pixels of the region outside the image
    /// are zero. A texture wanted of a texture wraps it; of a bitmap it is a
    /// new rectangle texture of the region at the bitmap's own depth.
    static std::unique_ptr<FxImage> convertImageWithROI(KWImage* image, KWImageType kind, double pixelAspectRatio,
                                                        const KWRect<int>& imageRect, const KWRect<int>& region,
                                                        int bitsPerChannel, bool reorder);

    /// `convertBitmapDepthWithChannelMap` with `inToOutMap`.
    static void convertBitmapDepth(const KWBitmap& source, QVExtendaFxBitmap& target);
    /// Gives `target` new pixels of its info's size and depth, each output
    /// component k converted from source component map[k] of the pixel at
    /// the same place (the source's top-left pixels). Between depths the
    /// value goes through float: 8 bits read as v / 255, half floats as
    /// their value, floats written to 8 bits as trunc(f × 255) clamped to
    /// 0..255. Equal depths copy the components unchanged.
    static void convertBitmapDepthWithChannelMap(const KWBitmap& source, QVExtendaFxBitmap& target,
                                                 const ChannelMap& map);

    /// A new rectangle texture with the bitmap's pixels at its own depth
    /// (RGBA 8-bit, half float or float texels); the bitmap is unchanged.
    /// Null for a bitmap without pixels.
    static std::unique_ptr<QVExtendaFxTexture> createFxTextureFromFxBitmap(const FxBitmap& bitmap);

    /// Gives `bitmap` zeroed pixels of its info's size and depth, rows packed;
    /// sizes are computed in 64 bits. False, with nothing given, for a
    /// negative size or pixels over the bitmap limit (2 GiB).
    static bool allocateBitmap(QVExtendaFxBitmap& bitmap);
    /// A host bitmap of a plug-in bitmap's pixels at the bitmap's depth:
    /// 8-bit or float ARGB, half-float RGBA (the image graph has no
    /// alpha-first half floats), premultiplied as the info says. Null for a
    /// bitmap without pixels.
    static std::shared_ptr<KWBitmap> createKWBitmapFromFxBitmap(const FxBitmap& bitmap);

    /// The pixels of a plug-in texture read back in the current context as
    /// float alpha-first pixels (a host bitmap of its info's size). Null
    /// for a texture without a name or size.
    static std::shared_ptr<KWBitmap> createKWBitmapFromFxTexture(const FxTexture& texture);
    /// A host bitmap over the pixels of a plug-in bitmap the host made,
    /// which it keeps alive: 8-bit or float ARGB (half floats are copied, as
    /// createKWBitmapFromFxBitmap does). Null for a bitmap without pixels.
    static std::shared_ptr<KWBitmap> adoptFxBitmap(std::unique_ptr<QVExtendaFxBitmap> bitmap);

    /// A new rectangle texture of the bitmap's size with its pixels at its
    /// own depth, as the engine's renderers pass textures; the bitmap is
    /// unchanged. Null for a bitmap without pixels.
    static std::shared_ptr<RSTexture> createRSTextureFromFxBitmap(const FxBitmap& bitmap);
    /// Reorders the four components of every pixel of a bitmap the caller
    /// owns, in place: component k becomes the pixel's component map[k]
    /// (8, 16 or 32 bits each, by the bitmap's depth). Nothing for a bitmap
    /// without pixels.
    static void swizzleData(FxBitmap& bitmap, const ChannelMap& map);

    /// The footage's field dominance at time zero; 0 for none.
    static std::int64_t getFootageFieldMode(const QVFootage* footage);

    /// The node's pixels over `region` rendered in `order` (kARGB8 or
    /// kRGBAFloat) as a plug-in bitmap of `bounds` (truncated to whole
    /// pixels, inside `region`), alpha first at the order's depth, stamped
    /// with the field order, the field of `time` for it, the colour
    /// information and colour space, and `region` as its bounds. False, with
    /// `out` untouched, when the render or the conversion fails.
    static bool renderNodeToBitmap(std::shared_ptr<FxBitmap>& out, NBNode* node, NBRenderer* renderer,
                                   KWPixelFormat::ChannelOrder order, const KWRect<int>& region,
                                   double pixelAspectRatio, const KWRect<double>& bounds, std::int64_t fieldMode,
                                   const FxTime& time, std::uint64_t colorInfo, const KWColorSpaceHandle& space,
                                   const QVExtendaSharedBase* base);

    /// The picture of `node` (an element, its bounds with effects, or
    /// another image node) at `time` as a plug-in bitmap, pulled by a copy
    /// of `agent` with an identity pixel transform in the parameters'
    /// working colour space, at the request's depth (8-bit alpha-first
    /// below 32 bits, float above). The source is `source` at that time when
    /// given (`flag` false asks it for the image beneath), else the node's
    /// own. The field order is that of an image element's footage, else
    /// the parameters'. With `graph`, the pulled node becomes the input of
    /// the last node along its first inputs and the picture is the graph's
    /// over its domain; with `region`, that region. True with nothing made
    /// for a null node; false for bounds of negative size, an empty or
    /// endless domain, or a failed pull or render.
    static bool getBitmapAtTime(std::shared_ptr<FxBitmap>& out, const CMTime& time, QVSceneNode* node,
                                const QVExtendaSharedBase* base, const KWPtr<VxImageSource>& source,
                                const QVRenderParams& params, VxAgent& agent, const FxRenderInfo& info, bool flag,
                                NBNode* graph = nullptr, const KWRect<int>* region = nullptr);

    /// The value of a half float, and the nearest half float (ties to even)
    /// of a float.
    static float halfToFloat(std::uint16_t half);
    static std::uint16_t floatToHalf(float value);
};
