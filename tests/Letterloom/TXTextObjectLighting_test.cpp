// One glyph's geode lighting: after the layer's own, a geode that needs
// lights gets its world map (a flat glyph plane made invertible), is lit,
// takes the layer's shadow scale and, as a receiver or caster of shadows,
// the glyph attribute's bounds.

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>

#include <gtest/gtest.h>

#include <cmath>

namespace txtextobjectlighting_test {

class TXTextObjectLightingTest : public txtest::TextLayerFixture {};

TEST_F(TXTextObjectLightingTest, AGeodeThatNeedsLightsGetsItsWorldMapShadowScaleAndBounds)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"H", "DejaVuSans", 40);
    const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
    // One light: a lit layer (lighting as its parent, none) then needs it.
    VxLightSet one;
    one.lights.push_back(VxLight());
    // A point light that casts shadows, for a layer whose glyphs cast them.
    VxLightSet point;
    VxLight light;
    light.type = 2;
    light.castsShadows = true;
    point.add(light);
    auto& shadows = dynamic_cast<QVFolderElementShadows&>(layer->getElementShadowsFolder());
    struct Case {
        const char* what;
        int quality;
        bool receives, lights, lit;
        bool flat;
        bool casts = false;
    };
    const Case cases[] = {
        {"nothing needed", 2, false, false, false, false},
        {"a receiver", 2, true, false, true, false},
        // Lights reach a lit layer: the layer's own lighting sets the
        // material (no shadows here), the glyph places the map.
        {"lights, best quality", 6, false, true, true, false},
        {"lights, normal quality", 2, false, true, true, false},
        {"a receiver in a flat plane", 2, true, false, true, true},
        {"a caster at best quality", 6, false, true, true, false, true},
        {"a caster at normal quality", 2, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        params.setTextRenderQuality(c.quality);
        params.setShowShadows(c.casts);
        shadows.cast().setValue(kCMTimeZero, c.casts ? 1 : 0, false);
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new TXCachedGlyphRender(layer.get(), glyph, params, 0))));
        KWMatrix44Tmpl<double> placed;
        placed.rightTranslate(10, 20, 0);
        placed.rightScale(2, 2, c.flat ? 0.0 : 1.0);
        geode->setTransform(placed);
        VxLightFilter& filter = *geode->getLightFilter();
        filter.material.receivesShadows = c.receives;
        glyph->buildLighting(*geode, c.casts ? point : c.lights ? one : VxLightSet(), params, 0);
        EXPECT_EQ(geode->isLit(), c.lit) << c.what;
        const KWMatrix44Tmpl<double>& W = geode->getLightFilter()->litObjectMap;
        const VxMaterialProperties& m = geode->getLightFilter()->material;
        if (!c.lit) {
            EXPECT_EQ(W(0, 3), 0.0) << c.what << ": the map is left alone";
            EXPECT_EQ(m.bounds.width, KWRect<double>().width) << c.what;
            continue;
        }
        EXPECT_EQ(W(0, 3), 10.0) << c.what;
        EXPECT_EQ(W(1, 3), 20.0) << c.what;
        EXPECT_EQ(W(0, 0), 2.0) << c.what;
        if (c.flat) {
            KWVector4<double> plane(0, 0, 1, 0);
            ASSERT_TRUE(vxFindMatrixPlane(placed, plane));
            EXPECT_EQ(W(2, 2), plane.z) << c.what;
            EXPECT_GT(std::fabs(W.determinant()), 1e-7) << c.what;
        } else {
            EXPECT_EQ(W(2, 2), 1.0) << c.what;
        }
        EXPECT_EQ(m.shadowScale.x, layer->castShadowMaxScale(params)) << c.what;
        EXPECT_EQ(m.castsShadows, c.casts) << c.what;
        if (!m.receivesShadows && !m.castsShadows) {
            EXPECT_EQ(m.bounds.width, KWRect<double>().width) << c.what << ": no shadows, no bounds";
            continue;
        }
        KWRect<double> bounds;
        glyph->getImageBoundsOfAttribute(&bounds, params.getRenderState(), 0, false, false, true, 0, 0, 0, 0);
        EXPECT_GT(bounds.width, 0.0);
        EXPECT_EQ(m.bounds.x, bounds.x) << c.what;
        EXPECT_EQ(m.bounds.width, bounds.width) << c.what;
        if (c.receives) {
            EXPECT_EQ(m.matrix(0, 3), 10.0) << c.what << ": the receiver's shadow matrix is the world map";
        } else {
            EXPECT_EQ(m.filterCastShadows, c.quality == 6) << c.what;
        }
    }
}

} // namespace txtextobjectlighting_test
