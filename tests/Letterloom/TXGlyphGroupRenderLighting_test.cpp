// A glyph group's lighting: the layer's own first, then the group's plane
// placed in the light filter and the geode lit when it needs lights; nothing
// without a layer.

#include "TextLayerFixture.h"

#include <Letterloom/TXGlyphGroupRender.h>

#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <gtest/gtest.h>

namespace txglyphgrouprenderlighting_test {

class TXGlyphGroupRenderLightingTest : public txtest::TextLayerFixture {};

// The z scale stays 1, so a plane's depth is not changed.
KWMatrix44Tmpl<double> scaled(double s)
{
    KWMatrix44Tmpl<double> m;
    m.rightScale(s, s, 1.0);
    return m;
}

KWMatrix44Tmpl<double> moved(double x, double y)
{
    KWMatrix44Tmpl<double> m;
    m.rightTranslate(x, y, 0.0);
    return m;
}

TEST_F(TXGlyphGroupRenderLightingTest, TheGroupsPlaneJoinsTheLightFilterWhenTheGeodeNeedsLights)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    const VxLightSet none;
    struct Case {
        const char* what;
        bool withLayout;
        bool receivesShadows; // the geode needs lights
        bool lit;
        double mapX; // the filter's map's x translation afterwards
    };
    // The filter's map scales by 2, the geode stands at (10, 20): the map
    // becomes scale(2) · translate(10, 20), which moves x by 20.
    const Case cases[] = {
        {"no layout", false, true, true, 0.0},
        {"no lights, nothing needed", true, false, false, 0.0},
        {"a receiver of shadows", true, true, true, 20.0},
    };
    for (const Case& c : cases) {
        TXGlyphGroupRender render(c.withLayout ? layer.get() : nullptr, params, 0);
        // The geode holds a group render of its own through KWPtr. The one under test lives on the
        // stack and has just buildLighting called on it.
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new TXGlyphGroupRender(layer.get(), params, 0))));
        geode->setTransform(moved(10, 20));
        VxLightFilter& filter = *geode->getLightFilter();
        filter.litObjectMap = scaled(2);
        filter.material.receivesShadows = c.receivesShadows;
        // Each case starts from the state that would expose a mistake: without a layout the geode
        // starts lit and must be left so, with one it starts unlit, so a lit result was set by the
        // call.
        geode->setLit(!c.withLayout);
        render.buildLighting(*geode, none, params);
        EXPECT_EQ(geode->isLit(), c.lit) << c.what;
        EXPECT_DOUBLE_EQ(geode->getLightFilter()->litObjectMap[0][3], c.mapX) << c.what;
        // The y translation is twice the x one because the geode stands at (10, 20): 2 · 10 = 20
        // and 2 · 20 = 40. Where the map is left alone both are 0.
        EXPECT_DOUBLE_EQ(geode->getLightFilter()->litObjectMap[1][3], c.mapX * 2.0) << c.what;
        EXPECT_DOUBLE_EQ(geode->getLightFilter()->litObjectMap[0][0], 2.0) << c.what;
    }
}

TEST_F(TXGlyphGroupRenderLightingTest, AGroupTakingOrCastingShadowsGivesTheFilterItsGlyphsBox)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 24);
    // A point light that casts shadows, for a layer whose glyphs cast them.
    VxLightSet point;
    VxLight light;
    light.type = 2;
    light.castsShadows = true;
    point.add(light);
    // The cast to a reference throws if the folder has another type, so the test stops here and
    // does not go on with a null pointer.
    auto& shadows = dynamic_cast<QVFolderElementShadows&>(layer->getElementShadowsFolder());
    struct Case {
        const char* what;
        bool receives, casts;
        int quality;
        bool filterCasts;
    };
    // The two casters differ in quality alone: 6 makes the filter cast the shadows, 2 does not.
    // The receiver's last value is not read, since that row takes the other branch below.
    const Case cases[] = {
        {"a receiver", true, false, 2, false},
        {"a caster at best quality", false, true, 6, true},
        {"a caster at normal quality", false, true, 2, false},
    };
    for (const Case& c : cases) {
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        params.setTextRenderQuality(c.quality);
        params.setShowShadows(c.casts);
        // The layer is shared by the cases, so each one writes the channel, 0 included, and does
        // not inherit the value of the case before.
        shadows.cast().setValue(kCMTimeZero, c.casts ? 1 : 0, false);
        // The group holds the first glyph only: its box is not the layer's.
        TXGlyphGroupRender render(layer.get(), params, 0);
        render.addGlyph(0, layer->getTextObjects().front(), KWMatrix44Tmpl<double>());
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new TXGlyphGroupRender(layer.get(), params, 0))));
        geode->setTransform(moved(10, 20));
        VxMaterialProperties& m = geode->getLightFilter()->material;
        m.receivesShadows = c.receives;
        // The receiver gets no light at all, so its geode is lit because of the material's flag,
        // not because of a light.
        render.buildLighting(*geode, c.casts ? point : VxLightSet(), params);
        ASSERT_TRUE(geode->isLit()) << c.what;
        // The expected box comes from the group itself: what is tested is that it reaches the
        // material unchanged. The width check matters because a group without glyphs reports -1,
        // which would also equal itself.
        const KWRect<double> want = render.getLightingBounds();
        ASSERT_GT(want.width, 0.0);
        EXPECT_DOUBLE_EQ(m.bounds.x, want.x) << c.what;
        EXPECT_DOUBLE_EQ(m.bounds.width, want.width) << c.what;
        EXPECT_DOUBLE_EQ(m.bounds.height, want.height) << c.what;
        // A receiver's material also gets the geode's placement, seen here as the translation (10,
        // 20).
        if (c.receives) {
            EXPECT_DOUBLE_EQ(m.matrix(0, 3), 10.0) << c.what;
            EXPECT_DOUBLE_EQ(m.matrix(1, 3), 20.0) << c.what;
        } else {
            EXPECT_EQ(m.filterCastShadows, c.filterCasts) << c.what;
        }
    }
}

} // namespace txglyphgrouprenderlighting_test
