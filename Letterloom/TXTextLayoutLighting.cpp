// What a text layer answers the renderer about lighting, materials, cast
// shadows and reflections: a layer drawn glyph by glyph is not lit while
// precomposed, never reflects and reports its own shadow scale; a
// flattened layer behaves as any element.

#include <Letterloom/TXTextLayout.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxMaterialProperties.h>

void TXTextLayout::buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params)
{
    if (isFlattened() || !shouldDoLocalRender()) {
        QVLockingElement::buildLighting(geode, lights, params);
        if (!isFlattened() && isPrecomposed(kCMTimeZero))
            geode.setLit(false);
    }
    if (is3D())
        geode.setLit(false);
}

VxMaterialProperties TXTextLayout::buildMaterials(const QVRenderParams& params, const VxLightSet& lights,
                                                  VxGeode& geode)
{
    VxMaterialProperties properties = QVLockingElement::buildMaterials(params, lights, geode);
    if (properties.castsShadows)
        properties.filterCastShadows = params.getTextRenderQuality() == 6;
    if (is3D()) {
        properties.castsShadows = true;
        properties.receivesShadows = false;
    }
    return properties;
}

double TXTextLayout::castShadowMaxScale(const QVRenderParams& params)
{
    if (isPrecomposed(params.getTime()))
        return QVLockingElement::castShadowMaxScale(params);
    return params.getTextRenderQuality() == 6 ? 10.0 : 1.0;
}

void TXTextLayout::setShadowBounds(const QVRenderState& state, VxMaterialProperties& properties, VxGeode& geode)
{
    if (isFlattened())
        QVLockingElement::setShadowBounds(state, properties, geode);
}

bool TXTextLayout::canReflect()
{
    return QVLockingElement::canReflect() && isFlattened();
}
