#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>

/// Separable compositing of premultiplied colours as shading expressions.
class VX_EXPORT VxMaterialBlend {
public:
    using Var = Tintwork::VarT<Tintwork::Node>;

    /// B = Dc · Sc.
    struct Multiply {
        Var operator()(const Var& dc, const Var& sc) const;
    };
    /// B = Dc + Sc.
    struct Add {
        Var operator()(const Var& dc, const Var& sc) const;
    };

    /// Source s over destination d through the blend function B:
    /// Ra = Da + Sa − Da·Sa, Rc = (1 − Sa/Ra)·Dc + (Sa/Ra)·((1 − Da)·Sc + Da·B);
    /// vec4(Rc, Ra). Ra is floored at 1e-6 in the divisions, so two
    /// transparent colours give transparent black instead of NaN.
    template <class Function>
    static Var composite(const Var& d, const Var& s, Function blend);
};

extern template VX_EXPORT VxMaterialBlend::Var VxMaterialBlend::composite<VxMaterialBlend::Multiply>(
    const Var&, const Var&, VxMaterialBlend::Multiply);
extern template VX_EXPORT VxMaterialBlend::Var VxMaterialBlend::composite<VxMaterialBlend::Add>(
    const Var&, const Var&, VxMaterialBlend::Add);
