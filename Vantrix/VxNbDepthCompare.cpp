/*
 * Fills the parameters that the inherited program reads from two matrices and a projection mode,
 * then passes input 0's rectangles through unchanged.
 */
#include <Vantrix/VxNbDepthCompare.h>

#include <Vantrix/VxLight.h>

#include <kernwell/KWVector4.h>

VxNbDepthCompare::VxNbDepthCompare(const NBRef<NBNode>& input, bool directional, const KWMatrix44Tmpl<double>& a,
                                   const KWMatrix44Tmpl<double>& b)
{
    // The slots run against the argument order: b fills 0 to 3 and a fills 4 to 7.
    VxLight::copyPCMatrixToVec4(b, *this, 0);
    VxLight::copyPCMatrixToVec4(a, *this, 4);
    SetInput(0, input);
    SetParameter(9, directional ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
    KWMatrix44Tmpl<double> inverse;
    if (inverse.invert(a, 0.0)) {
        // Dividing by w makes (2, 4, 6, 2) the point (1, 2, 3).
        const KWVector4<double> o = inverse.transform(KWVector4<double>(0, 0, 0, 1));
        SetParameter(8, static_cast<float>(o.x / o.w), static_cast<float>(o.y / o.w), static_cast<float>(o.z / o.w),
                     1.0f);
    }
}

VxNbDepthCompare::~VxNbDepthCompare() = default;

NBRect VxNbDepthCompare::GetDOD(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

NBRect VxNbDepthCompare::GetROI(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }
