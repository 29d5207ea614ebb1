// How one glyph's geode is prepared for scene lighting.

#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>

// The layout works on the geode first, because the test after it reads the geode's state. A geode
// that needs no lights is still lit if there are lights and the layout says it is lit.
void TXTextObject::buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params,
                                 unsigned attribute)
{
    if (!layout)
        return;
    layout->buildLighting(geode, lights, params);
    if (!geode.needsLights() && (lights.count() == 0 || !layout->isLit(params)))
        return;
    VxLightFilter& filter = *geode.getLightFilter();
    const KWMatrix44Tmpl<double> world = filter.litObjectMap * geode.transform;
    filter.setWorldMap(world);
    geode.setLit(true);
    filter.material.shadowScale.x = layout->castShadowMaxScale(params);
    // Bounds are measured only when shadows are in play. A glyph that receives shadows gets the
    // world matrix, even if it casts them too.
    if (filter.material.receivesShadows || filter.material.castsShadows) {
        KWRect<double> bounds;
        getImageBoundsOfAttribute(&bounds, params.getRenderState(), attribute, false, false, true, 0, 0, 0, 0);
        filter.material.bounds = bounds;
        if (filter.material.receivesShadows)
            filter.material.matrix = world;
        else
            filter.material.filterCastShadows = params.getTextRenderQuality() == 6;
    }
}
