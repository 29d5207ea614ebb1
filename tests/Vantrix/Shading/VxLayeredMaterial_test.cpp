// Layered materials: layer IDs follow the stack, each ID has one uniform
// record shared by every material, the uniform list keeps repeated entries
// in order (first answers a query, last is in force), the diffuse layer's
// blend modes and the Fresnel coat's opacity rule.

#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VxLayeredMaterial, LayersTakeTheirStackPositionAsID)
{
    VxLayeredMaterial a;
    VxLayeredMaterial b;
    KWPtr<VxMaterialLayer> d(new DiffuseMaterialLayer(-1));
    KWPtr<VxMaterialLayer> f(new FresnelLayer(1));
    a.appendLayer(d);
    a.appendLayer(f);
    EXPECT_EQ(d->getID(), 0);
    EXPECT_EQ(f->getID(), 1);
    KWPtr<VxMaterialLayer> g(new FresnelLayer(1));
    b.appendLayer(g);
    // Equal IDs share the record, whatever the material.
    EXPECT_EQ(&VxMaterialLayerUniform::get(&a, d), &VxMaterialLayerUniform::get(&b, g));
    EXPECT_NE(&VxMaterialLayerUniform::get(&a, d), &VxMaterialLayerUniform::get(&a, f));
    EXPECT_EQ(std::string(VxMaterialLayerUniform::get(&a, f).shininess->repr().c_str()), "shininess_1");
    EXPECT_EQ(std::string(VxMaterial::globalAlpha()->repr().c_str()), "globalAlpha");
}

TEST(VxLayeredMaterial, UniformListKeepsEveryEntryInOrder)
{
    VxLayeredMaterial m;
    const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(0);
    EXPECT_EQ(m.get(u.shininess), nullptr);
    m.addUniformValue(u.shininess, 90.0);
    m.addUniformValue(u.color, 0.1, 0.2, 0.3, 0.4);
    m.addUniformValue(u.shininess, 0.9);
    ASSERT_EQ(m.getUniformValues().size(), 3u);
    EXPECT_EQ(m.get(u.shininess)->elementAsDouble(0), 90.0);
    EXPECT_EQ(m.getInForce(u.shininess)->elementAsDouble(0), 0.9);
    const Tintwork::Value* color = m.get(u.color);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->type, Tintwork::TypeFloat);
    EXPECT_EQ(color->shape, Tintwork::ShapeVec4);
    EXPECT_EQ(color->elementAsDouble(3), 0.4);
}

TEST(DiffuseMaterialLayer, BlendModesSetTheColourOperator)
{
    struct Step {
        int mode;
        DiffuseMaterialLayer::ColorOperator op;
    };
    const Step steps[] = {{2, DiffuseMaterialLayer::OverDiffuseColor},
                          {5, DiffuseMaterialLayer::MultiplyDiffuseColor},
                          {9, DiffuseMaterialLayer::MultiplyDiffuseColor}, // above 8: operator kept
                          {8, DiffuseMaterialLayer::OverBlackScreenDiffuseColor},
                          {0, DiffuseMaterialLayer::None}};
    DiffuseMaterialLayer layer(-1);
    for (const Step& s : steps) {
        layer.setBlendMode(s.mode);
        EXPECT_EQ(layer.getBlendMode(), s.mode);
        EXPECT_EQ(layer.getColorOperator(), s.op) << s.mode;
    }
}

TEST(FresnelLayer, OpaqueOnlyWhenBothForegroundsAreOne)
{
    struct Case {
        double face, edge;
        bool opaque;
    };
    const Case cases[] = {{1, 1, true}, {1 - 5e-8, 1 + 5e-8, true}, {1, 0.2, false}, {0.1, 1, false},
                          {1 - 2e-7, 1, false}};
    for (const Case& c : cases) {
        VxLayeredMaterial m;
        KWPtr<VxMaterialLayer> f(new FresnelLayer(1));
        m.appendLayer(f);
        const VxMaterialLayerUniform& u = VxMaterialLayerUniform::get(&m, f);
        m.addUniformValue(u.faceForeground, c.face);
        m.addUniformValue(u.edgeForeground, c.edge);
        // A later entry does not change what the opacity rule reads.
        m.addUniformValue(u.faceForeground, 0.0);
        EXPECT_EQ(f->isOpaque(m), c.opaque) << c.face << ", " << c.edge;
        EXPECT_EQ(m.isOpaque(nullptr), c.opaque);
    }
    VxLayeredMaterial empty;
    KWPtr<VxMaterialLayer> f(new FresnelLayer(1));
    empty.appendLayer(f);
    EXPECT_FALSE(f->isOpaque(empty)) << "no values: not opaque";
}

} // namespace
