/*
 * Turns the samples of a gradient into image-graph nodes. The samples are copied into a one-row
 * float bitmap, converted to the target colour space when it differs, and fed as input 0 to a
 * generator node that also receives the aspect ratio, the two points and the transform. Both
 * constructors fill the samples at time zero, so a lookup texture can be made before the first
 * update.
 */
#include <Contourkit/QVGradient1D.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBGradient.h>

#include <algorithm>
#include <memory>

QVGradient1D::QVGradient1D(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space)
    : QVGradient(channel, sampleCount, space)
{
    fill(kCMTimeZero);
}

QVGradient1D::QVGradient1D(const QVGradient1D& other) : KWShared_base(), QVGradient(other)
{
    fill(kCMTimeZero);
}

QVGradient1D::~QVGradient1D() = default;

NBRef<NBNode> QVGradient1D::colorCorrectIfNecessary(const NBRef<NBNode>& node, const KWColorSpaceHandle& target) const
{
    // A null node passes straight through, so callers need no test of their own; equal spaces skip
    // the extra node.
    if (!node || KWColorSpaceHandle::isSameColorSpace(_colorSpace, target))
        return node;
    // Premultiplied samples in, premultiplied out; a pair of spaces that
    // cannot be converted keeps its numbers.
    NBRef<NBColorConform> conform = NBMakeRef<NBColorConform>();
    conform->SetPremultiplyState(true, true);
    conform->SetConversion(_colorSpace, target);
    conform->SetInput(0, node);
    return NBRef<NBNode>(conform.get());
}

NBRef<NBNode> QVGradient1D::makeLUT() const
{
    // The row holds the samples as they are now: a later refill for another
    // time (a render of the same shape at that time, on another thread)
    // must not change a graph already built.
    const int n = std::max(getSampleCount(), 0);
    const NBRect rect = NBRectMake4i(0, 0, n, 1);
    NBRef<NBBitmap> bitmap = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
    // Each group of four floats is read as one pixel, so 256 samples give a 256 by 1 row.
    if (n > 0)
        bitmap->WriteTile(rect, reinterpret_cast<const NBVec4f*>(_data->values), n);
    return NBRef<NBNode>(new NBBitmapLoader(bitmap.get()));
}

NBRef<NBNode> QVGradient1D::getNimbrelLUT(const KWColorSpaceHandle& target)
{
    return colorCorrectIfNecessary(makeLUT(), target);
}

void QVGradient1D::setTransformParameters(NBNode& node) const
{
    node.SetParameter(0, float(_aspect), 1.0f, 1.0f, 1.0f);
    // Row and column 2 belong to z, which a flat image lacks; rows 0, 1 and 3 land in parameters
    // 3, 4 and 5.
    const int rows[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const int r = rows[i];
        node.SetParameter(3 + i, float(_transform(r, 0)), float(_transform(r, 1)), 0.0f, float(_transform(r, 3)));
    }
}

NBRef<NBNode> QVGradient1D::getNimbrelGradientTexture(const KWColorSpaceHandle& target)
{
    NBRef<NBGradient> node(new NBGradient(0));
    setTransformParameters(*node);
    node->SetParameter(1, _start.x, _start.y, 0.0f, 0.0f);
    node->SetParameter(2, _end.x, _end.y, 0.0f, 0.0f);
    node->SetInput(0, getNimbrelLUT(target));
    return node;
}

NBRef<NBNode> QVGradient1D::getNimbrelGradientTexture(const KWMatrix44Tmpl<double>& transform, const double& aspect,
                                                      const KWVector2<double>& start, const KWVector2<double>& end,
                                                      const KWColorSpaceHandle& target)
{
    // The arguments replace the stored placement and stay in force for later calls; the last line
    // dispatches virtually, so a radial gradient builds its own generator.
    _transform = transform;
    _aspect = aspect;
    _start = KWVector2<float>(float(start.x), float(start.y));
    _end = KWVector2<float>(float(end.x), float(end.y));
    return getNimbrelGradientTexture(target);
}
