/*
 * Reduces a drawing context to the hash under which built programs are cached. Values enter in a
 * fixed sequence, so reordering lights or filters gives a different hash. Whatever alters a
 * generated program must be written here, or a wrong cached program would be reused.
 */
#include <Vantrix/VxContext.h>

#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterialFilter.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <cmath>

VxContext::VxContext() = default;
VxContext::~VxContext() = default;

KWHash128 VxContext::getHash() const
{
    KWHashWriteStream out;
    for (const VxLight& light : lightSet.lights) {
        out.writeValue(static_cast<std::int32_t>(light.solidSceneID));
        out.writeValue(light.type);
        const bool shadowKind =
            light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot;
        // The shadow flag counts only for these three types; on other lights it does not split the
        // cache.
        out.writeValue(shadowKind && light.castsShadows);
        out.writeValue(light.uniformSoftness);
        // Only soft or hard matters: softness 2 and 3 share a program.
        out.writeValue(light.shadowSoftness > 0);
        out.writeValue(VxLightInfo::get(light).pointShadowIn2D.get());
        // A light with a size turns its highlight direction in the program.
        out.writeValue(std::fabs(light.radius) >= 1e-7);
    }
    out.writeValue(static_cast<std::int32_t>(getClipPlaneCount()));
    // Layers 1 and 5 hash alike; just the first layer differs from the later ones.
    out.writeValue(static_cast<std::int32_t>(depthPeel.currentLayer > 0 ? 1 : 0));
    out.writeValue(depthPeel.count);
    out.writeValue(singleMaterial);
    for (const KWPtr<VxMaterialFilter>& filter : materialFilters) {
        // A null filter is an error rather than skipped.
        if (!filter)
            throw_KWNullPointerException(false);
        filter->writeHash(out);
    }
    out.writeValue(perInstance.flag0);
    return out.getHash();
}
