/*
 * Builds small node graphs out of bitmaps, texture handles and existing nodes; nothing is rendered
 * here. The node-building functions hand back the topmost node they made. Those that make source
 * nodes answer unusable input with null, so their callers must test the result, while the others
 * wire up what they get unchecked. The input indexes are a contract with the node classes, which
 * read their inputs by the same numbers.
 */
#include <nimbrel/fx/Effectry.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/fx/NBCubeToEquirect.h>
#include <nimbrel/fx/NBDither.h>
#include <nimbrel/fx/NBGradientMap.h>
#include <nimbrel/fx/NBWeightedAdd.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBTexture.h>
#include <nimbrel/nodes/NBXForm.h>

#include <kernwell/KWBitmap.h>
#include <rasterine/TextureHandle.h>

// Channel orders without a case here give kNBFormatNone, which createBitmapNode turns into a null
// node.
NBFormat makeNimbrelFormat(KWPixelFormat::ChannelOrder order)
{
    switch (order) {
    case KWPixelFormat::kRGBA8: return kNBFormatRGBA8;
    case KWPixelFormat::kARGB8: return kNBFormatARGB8;
    case KWPixelFormat::kGray8: return kNBFormatGray8;
    case KWPixelFormat::kRGBA16: return kNBFormatRGBA16;
    case KWPixelFormat::kRGBAHalf: return kNBFormatRGBAHalf;
    case KWPixelFormat::kGrayHalf: return kNBFormatGrayHalf;
    case KWPixelFormat::kRGBAFloat: return kNBFormatRGBAFloat;
    case KWPixelFormat::kARGBFloat: return kNBFormatARGBFloat;
    default: return kNBFormatNone;
    }
}

NBRef<NBNode> createBitmapNode(const std::shared_ptr<KWBitmap>& bitmap, KWVector2<int> size)
{
    if (!bitmap || size.x < 1 || size.y < 1 || bitmap->getWidth() < 1 || bitmap->getHeight() < 1)
        return nullptr;
    const NBFormat format = makeNimbrelFormat(bitmap->getChannelOrder());
    if (format == kNBFormatNone)
        return nullptr;
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(),
                                                 NBRect{0, 0, bitmap->getWidth(), bitmap->getHeight()}, format);
    // The constructor above got only a raw pointer, which keeps nothing alive, so the shared owner
    // of those pixels is handed over as well.
    pixels->SetStorage(bitmap);
    NBRef<NBNode> source = NBMakeRef<NBBitmapLoader>(pixels.get());
    if (size.x == bitmap->getWidth() && size.y == bitmap->getHeight())
        return source;
    // Row-major scale from bitmap to requested size: 200x100 asked for at 100x50 gives 0.5 and 0.5
    // on the diagonal. The casts matter, as integer division would give 0 here.
    const double h[9] = {static_cast<double>(size.x) / bitmap->getWidth(), 0, 0,
                         0, static_cast<double>(size.y) / bitmap->getHeight(), 0, 0, 0, 1};
    NBRef<NBXForm> scale = NBMakeRef<NBXForm>();
    NBTransform t;
    t.SetH(h);
    scale->SetTransform(t);
    scale->SetPreFilter(1.0f, 0);
    scale->SetInput(0, source);
    return scale;
}

NBRef<NBNode> createTextureHandleNode(const Rasterine::TextureHandle& texture, NBFormat format, NBRenderer*,
                                      KWVector2<int> size)
{
    if (texture.isNull() || size.x < 1 || size.y < 1)
        return nullptr;
    return NBMakeRef<NBTexture>(texture, format, size.x, size.y);
}

NBRef<NBNode> makeDither(NBNode* node)
{
    NBRef<NBNode> d = NBMakeRef<NBDither>();
    d->SetInput(0, node);
    return d;
}

NBRef<NBNode> FxApplyGradientBlendRequest(NBNode* input, NBNode* gradientTextureNode)
{
    NBRef<NBNode> m = NBMakeRef<NBGradientMap>();
    m->SetInput(0, input);
    m->SetInput(1, gradientTextureNode);
    return m;
}

// The weights are used as given, not normalised, and they scale alpha too: 0.25 and 0.75 keep two
// opaque pictures opaque, while 0.5 and 0.25 give alpha 0.75.
NBRef<NBNode> FxSupport::makeRetimeAddBlend2(const FxBalancedBlendRecord& a, const FxBalancedBlendRecord& b)
{
    NBRef<NBWeightedAdd> add = NBMakeRef<NBWeightedAdd>(2);
    add->SetInput(0, a.node);
    add->SetInput(1, b.node);
    add->SetWeight(0, a.weight);
    add->SetWeight(1, b.weight);
    return add;
}

NBRef<NBNode> fx_RenderToEquirect(NBNode* right, NBNode* left, NBNode* top, NBNode* bottomFlipped, NBNode* front,
                                  NBNode* back, int faceSize, int width, int height, const double* rotation)
{
    NBRef<NBNode> e = NBMakeRef<NBCubeToEquirect>(faceSize, width, height, rotation);
    // The position in this array becomes the input index, and NBCubeToEquirect reads the input
    // that FaceOf names, so the order must agree with its face constants.
    NBNode* faces[6] = {right, left, top, bottomFlipped, front, back};
    for (int i = 0; i < 6; ++i)
        e->SetInput(i, faces[i]);
    return e;
}
