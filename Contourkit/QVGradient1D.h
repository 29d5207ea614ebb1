#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/QVGradient.h>

class NBNode;

/// A linear gradient and the image-graph nodes drawn from it: a one-row
/// lookup texture of the samples and a gradient generator coloured by it.
class CK_EXPORT QVGradient1D : public QVGradient {
public:
    /// Fills the samples at time zero in `space`.
    QVGradient1D(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space);
    /// Shares the other's samples and refills them at time zero.
    QVGradient1D(const QVGradient1D& other);
    ~QVGradient1D() override;

    /// A linear gradient generator (mode 0) over the lookup texture for
    /// `target`.
    virtual NBRef<NBNode> getNimbrelGradientTexture(const KWColorSpaceHandle& target);
    /// Stores transform, aspect ratio and vector, then the virtual form.
    NBRef<NBNode> getNimbrelGradientTexture(const KWMatrix44Tmpl<double>& transform, const double& aspect,
                                            const KWVector2<double>& start, const KWVector2<double>& end,
                                            const KWColorSpaceHandle& target);
    /// The samples as a (sample count × 1) float image, converted from the
    /// gradient's colour space to `target` when they differ. The node holds
    /// a copy of the samples as they are now, so later refills leave it as
    /// it is and it outlives the gradient.
    NBRef<NBNode> getNimbrelLUT(const KWColorSpaceHandle& target);

    const KWMatrix44Tmpl<double>& getTransform() const { return _transform; }
    void setTransform(const KWMatrix44Tmpl<double>& transform) { _transform = transform; }
    const KWVector2<float>& getStart() const { return _start; }
    const KWVector2<float>& getEnd() const { return _end; }

protected:
    /// The gradient generator's parameters 0 to 5 (aspect, the two points
    /// as the mode needs them, the transform rows 0, 1 and 3 without z).
    void setTransformParameters(NBNode& node) const;
    /// The loader of the sample row (no conversion).
    NBRef<NBNode> makeLUT() const;
    /// `node` unchanged when `target` is the gradient's colour space, else
    /// converted from it to `target`.
    NBRef<NBNode> colorCorrectIfNecessary(const NBRef<NBNode>& node, const KWColorSpaceHandle& target) const;
};
