/*
 * Turns camera settings into the inputs of the depth blurs: the lens values with a near and far
 * focus limit, and the matrix leading to eye space. Both functions accept a missing camera, the
 * first by working from the values init() sets and the second by leaving the world-to-eye matrix
 * as constructed.
 */
#include <Vantrix/VxDofCamera.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWVector4.h>

#include <algorithm>
#include <cmath>

void setVxDofInfoFromCamera(VxDofInfo& info, const VxCamera* camera)
{
    info.init();
    if (camera) {
        info.aperture = static_cast<float>(camera->getAperture());
        info.focalDistance = static_cast<float>(camera->getFocalDistance() + camera->getDOFOffset());
        info.focalDistanceNear = static_cast<float>(camera->getDOFNear());
        info.focalDistanceFar = static_cast<float>(camera->getDOFFar());
        info.nearPlane = static_cast<float>(camera->getNearPlane());
        info.farPlane = static_cast<float>(camera->getFarPlane());
        info.depthMode = static_cast<int32_t>(camera->getDOFDepthMode());
        info.filterSides = static_cast<float>(camera->getDOFFilterSides());
        info.filter = camera->getDOFFilter();
        info.filterShape = camera->getDOFFilterShape();
    }
    // Until here the two focus fields hold the near and far ranges.
    const float focus = info.focalDistance;
    const float nearRange = info.focalDistanceNear;
    const float farRange = info.focalDistanceFar;
    // With focus 100, a near range of 30 gives 70, while a range of 150 is cut to 100 and gives 0,
    // so the limit never falls behind the eye.
    info.focalDistanceNear = std::max(focus - std::min(nearRange, focus), 0.0f);
    if (camera && camera->getDOFFarInfinite())
        info.focalDistanceFar = focus / 0.000001f;
    else
        info.focalDistanceFar = focus + farRange;
}

KWMatrix44Tmpl<double> CalcEyeSpaceTransform(const VxAgent& agent, bool objectRelative)
{
    KWMatrix44Tmpl<double> W;
    const VxCamera* camera = agent.renderParameters ? agent.renderParameters->camera : nullptr;
    if (camera)
        W = camera->worldToEyeMatrix();
    // Applied right to left: pixel to image, image to world, world to eye.
    if (!objectRelative)
        return W * agent.getImageToWorldTransform() * agent.getInversePixelTransform();
    const KWMatrix44Tmpl<double> T = W * agent.getObjectToWorldTransform();
    const KWVector4<double> o = T.transform(KWVector4<double>(0.0, 0.0, 0.0, 1.0));
    // Treats a zero w as 1 to avoid dividing by zero.
    const double w = o.w != 0.0 ? o.w : 1.0;
    const double x = o.x / w, y = o.y / w, z = o.z / w;
    KWMatrix44Tmpl<double> result;
    // Uses the full distance to the object's origin, not its z: an origin at (3, 4, -12) in eye
    // space gives -13.
    result[2][3] = -std::sqrt(x * x + y * y + z * z);
    return result;
}
