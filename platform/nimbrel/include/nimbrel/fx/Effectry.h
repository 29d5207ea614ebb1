#pragma once

// The plug-in support library's image helpers, as graph nodes.

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBNode.h>

#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWVector2.h>

#include <memory>

class KWBitmap;
namespace Rasterine {
class TextureHandle;
}

/// The graph format of a channel order: 8-bit RGBA 23, ARGB 22, grey 1;
/// 16-bit RGBA 24; half RGBA 26, grey half 25; float RGBA 27, ARGB 28;
/// orders without a graph format give 0.
NB_EXPORT NBFormat makeNimbrelFormat(KWPixelFormat::ChannelOrder order);

/// A node reading the bitmap (kept alive by the node) over (0, 0, size.x,
/// size.y): the bitmap as it is when the size matches, otherwise scaled to
/// the size. Pixels are read as premultiplied. Null for a null bitmap, a
/// size below 1 or a channel order without a graph format.
NB_EXPORT NBRef<NBNode> createBitmapNode(const std::shared_ptr<KWBitmap>& bitmap, KWVector2<int> size);

/// A node reading a GL texture over (0, 0, size.x, size.y) (an NBTexture).
/// Null for an empty handle or a size below 1.
NB_EXPORT NBRef<NBNode> createTextureHandleNode(const Rasterine::TextureHandle& texture, NBFormat format,
                                                NBRenderer* renderer, KWVector2<int> size);

/// The node with an ordered dither of plus or minus half an 8-bit step
/// added to its colour (4 x 4 Bayer pattern), for 8-bit output.
NB_EXPORT NBRef<NBNode> makeDither(NBNode* node);

/// The input's colours mapped through a gradient row (the gradient texture
/// node, as `NBGradient`'s lookup row) by their luma: out = row(luma of the
/// unpremultiplied colour) * alpha.
NB_EXPORT NBRef<NBNode> FxApplyGradientBlendRequest(NBNode* input, NBNode* gradientTextureNode);

/// One frame of a retimed mix and its weight.
struct NB_EXPORT FxBalancedBlendRecord {
    NBRef<NBNode> node;
    float weight = 0.0f;
};

struct NB_EXPORT FxSupport {
    /// a.weight * a + b.weight * b, pixel by pixel (a retimed frame between two).
    static NBRef<NBNode> makeRetimeAddBlend2(const FxBalancedBlendRecord& a, const FxBalancedBlendRecord& b);
};

/// Six cube faces (each size x size at (0, 0)) made into an equirectangular
/// image of width x height: the faces in the order right (+x), left (-x),
/// top (+y), bottom (-y, stored upside down), front (+z), back (-z).
/// `rotation` (3 x 3, rows; null = none) turns the view directions first.
/// Column x, row y of the output looks along longitude
/// (x + 0.5) / width * 2 pi - pi and latitude pi / 2 - (y + 0.5) / height pi.
NB_EXPORT NBRef<NBNode> fx_RenderToEquirect(NBNode* right, NBNode* left, NBNode* top, NBNode* bottomFlipped,
                                            NBNode* front, NBNode* back, int faceSize, int width, int height,
                                            const double* rotation);
