/*
 * Applies a blurred shadow map to a light's contribution, and takes itself out of the graph when
 * the map covers nothing. The constructor fills the inputs and parameters that the inherited
 * program reads; GetOutput decides which node really renders.
 */
#include <Vantrix/VxNbShadowSoft.h>

#include <Vantrix/VxNbLightInitPass.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>

VxNbShadowSoft::VxNbShadowSoft(const NBRef<NBNode>& contribution, const NBRef<NBNode>& shadowMap,
                               const KWWorkingColorVector& shadowColor, bool shadowOnly)
    : _shadowOnly(shadowOnly)
{
    SetInput(0, contribution);
    SetInput(1, shadowMap);
    SetParameter(0, shadowColor[0], shadowColor[1], shadowColor[2], shadowColor[3]);
    // The flag lives twice, here for the shading program and in _shadowOnly for GetOutput, and the
    // two must agree.
    SetParameter(1, shadowOnly ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
}

VxNbShadowSoft::~VxNbShadowSoft() = default;

NBFormat VxNbShadowSoft::IntermediateFormat(NBFormat format)
{
    return static_cast<int>(format) < kNBFormatRGBAHalf ? kNBFormatRGBAHalf : format;
}

NBNode* VxNbShadowSoft::GetOutput(NBRenderer* renderer)
{
    // Without a renderer the map's domain cannot be asked for, so the node stays in place.
    if (!renderer)
        return this;
    NBNode* map = GetInput(1);
    if (map && !NBRectIsNull(renderer->GetDOD(map)))
        return this;
    // An empty map means no shadow, so the contribution passes unchanged.
    if (!_shadowOnly)
        return GetInput(0);
    // Several renders may ask at once; the black start is made once.
    std::lock_guard<std::mutex> lock(_blackMutex);
    if (!_black)
        _black = NBMakeRef<VxNbLightInitPass>(KWWorkingColorVector(0, 0, 0, 0));
    // The pointer stays owned by _black, so it lasts as long as this node holds it.
    return _black.get();
}

NBRect VxNbShadowSoft::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

NBRect VxNbShadowSoft::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

int VxNbShadowSoft::RenderPage(NBPage* page) { return VxNbShadowProgramSoft::RenderPage(page); }
