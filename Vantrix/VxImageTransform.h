#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWMatrix44Tmpl.h>

/// Moves its input by a matrix of the image plane; the agent does the
/// resampling. A world matrix may be recorded beside it for prints.
class VX_EXPORT VxImageTransform : public VxImageFilter {
public:
    VxImageTransform();
    ~VxImageTransform() override;
    /// A new transform on the same input with the same matrix.
    KWPtr<VxImageSource> clone() const override;
    /// The input's boundary through the matrix; false when the input has
    /// none or the matrix cannot map it.
    /// @throws KWNullPointerException without an input.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The indent, "VxImageTransform:", the matrix (and the world matrix
    /// when set) at indent + 2, then the input at indent + 1.
    /// @throws KWNullPointerException without an input.
    void print(std::ostream& os, int indent) const override;

    void setMatrix(const KWMatrix44Tmpl<double>& m) { matrix = m; }
    void setWorld(const KWMatrix44Tmpl<double>& m);

    KWMatrix44Tmpl<double> matrix;
    KWMatrix44Tmpl<double> world;
    bool worldSet = false;
};
