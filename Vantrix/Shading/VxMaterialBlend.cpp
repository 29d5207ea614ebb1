/*
 * Builds compositing expressions in which a blend function counts only where source and
 * destination overlap.
 */
#include <Vantrix/Shading/VxMaterialBlend.h>

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

VxMaterialBlend::Var VxMaterialBlend::Multiply::operator()(const Var& dc, const Var& sc) const { return dc * sc; }

VxMaterialBlend::Var VxMaterialBlend::Add::operator()(const Var& dc, const Var& sc) const { return dc + sc; }

template <class Function>
VxMaterialBlend::Var VxMaterialBlend::composite(const Var& d, const Var& s, Function blend)
{
    const Var dc(d.rgb);
    const Var da(d.a);
    const Var sc(s.rgb);
    const Var sa(s.a);
    const Var ra = da + sa - da * sa;
    const Var share = sa / Tintwork::max(ra, Var(1e-6));
    // Over an opaque destination with source alpha 0.5, the share is 0.5. Multiply with dc = 0.8
    // and sc = 0.5 then gives 0.5 · 0.8 + 0.5 · 0.4 = 0.6.
    const Var rc = (1.0 - share) * dc + share * ((1.0 - da) * sc + da * blend(dc, sc));
    return Tintwork::Vec4(rc, ra);
}

// The template's body is visible only here, so a further blend function needs its own
// instantiation.
template VX_EXPORT VxMaterialBlend::Var VxMaterialBlend::composite<VxMaterialBlend::Multiply>(
    const Var&, const Var&, VxMaterialBlend::Multiply);
template VX_EXPORT VxMaterialBlend::Var VxMaterialBlend::composite<VxMaterialBlend::Add>(const Var&, const Var&,
                                                                                          VxMaterialBlend::Add);
