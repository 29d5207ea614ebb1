#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWWorkingColorVector.h>

/// The drop shadow of its input: the input moved by `offsetTransform`,
/// blurred, its coverage filled with the shadow colour at `opacity`, and,
/// when `compositeWithSource` is set, the input blended in front of it.
/// Callers fill the fields directly. Render parameters that override the
/// render camera (shadow passes) get the input alone.
class VX_EXPORT VxDropShadow : public VxImageFilter {
public:
    VxDropShadow();
    ~VxDropShadow() override;
    /// A new drop shadow on the same input with the same priority and fields.
    KWPtr<VxImageSource> clone() const override;
    /// The input's answer. @throws KWNullPointerException without an input.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    bool filteredEdges() override;
    /// 6 without blur, else 4.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    /// Copies input (shared), priority and every field of another shadow.
    void copyFrom(const VxDropShadow* other);

    /// Places the shadow relative to the input.
    KWMatrix44Tmpl<double> offsetTransform;
    /// The offset is meant in film space; else in the object's own space.
    bool inFilmSpace = true;
    /// Shadow colour, straight.
    KWWorkingColorVector color;
    /// Blur radius (x, y) in the object's units, before the pixel transform.
    KWVector2<double> blurRadius{0.0, 0.0};
    double opacity = 1.0;
    /// Blend the input with its shadow; else the shadow alone.
    bool compositeWithSource = true;
    /// 0: the input in front of the shadow (blend input 1, the shadow on
    /// input 0); 1: the two swapped.
    uint8_t sourceInput = 0;
};
