// Layered materials: layer IDs follow the stack, each ID has one uniform
// record shared by every material, the uniform list keeps repeated entries
// in order (first answers a query, last is in force), the diffuse layer's
// blend modes and the Fresnel coat's opacity rule.

#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(VxLayeredMaterial, LayersTakeTheirStackPositionAsID)
{
    VxLayeredMaterial a;
    VxLayeredMaterial b;
    // The constructor's ID does not survive: appendLayer() turns −1 into 0 here, and the 1 given
    // to the coat of the second material becomes 0 as well.
    KWPtr<VxMaterialLayer> d(new DiffuseMaterialLayer(-1));
    KWPtr<VxMaterialLayer> f(new FresnelLayer(1));
    a.appendLayer(d);
    a.appendLayer(f);
    EXPECT_EQ(d->getID(), 0);
    EXPECT_EQ(f->getID(), 1);
    KWPtr<VxMaterialLayer> g(new FresnelLayer(1));
    b.appendLayer(g);
    // Equal IDs share the record, whatever the material.
    EXPECT_EQ(VxMaterialLayerUniform::get(&a, d), VxMaterialLayerUniform::get(&b, g));
    EXPECT_NE(VxMaterialLayerUniform::get(&a, d), VxMaterialLayerUniform::get(&a, f));
    // The ID ends the name of a layer's uniform, while a uniform of the whole material carries no
    // number.
    EXPECT_EQ(std::string(VxMaterialLayerUniform::get(&a, f)->shininess->repr().c_str()), "shininess_1");
    EXPECT_EQ(std::string(VxMaterial::globalAlpha()->repr().c_str()), "globalAlpha");
}

TEST(VxLayeredMaterial, UniformListKeepsEveryEntryInOrder)
{
    VxLayeredMaterial m;
    // forID() needs no material, as the record is the same for all of them.
    const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(0);
    EXPECT_EQ(m.get(u.shininess), nullptr);
    // The entry for the colour stands between the two for shininess, so the test also shows that a
    // repeated uniform need not be adjacent.
    m.addUniformValue(u.shininess, 90.0);
    m.addUniformValue(u.color, 0.1, 0.2, 0.3, 0.4);
    m.addUniformValue(u.shininess, 0.9);
    ASSERT_EQ(m.getUniformValues().size(), 3u);
    // get() stops at the first entry, 90, while getInForce() answers with the last, 0.9. Code that
    // asks about a value has to choose between the two.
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
    // The steps act on one layer in this order. Mode 9 follows mode 5 and must keep its multiply
    // operator, so moving or removing a step changes what is tested.
    const Step steps[] = {{2, DiffuseMaterialLayer::ColorOperator::OverDiffuseColor},
                          {5, DiffuseMaterialLayer::ColorOperator::MultiplyDiffuseColor},
                          {9, DiffuseMaterialLayer::ColorOperator::MultiplyDiffuseColor}, // above 8: operator kept
                          {8, DiffuseMaterialLayer::ColorOperator::OverBlackScreenDiffuseColor},
                          {0, DiffuseMaterialLayer::ColorOperator::None}};
    DiffuseMaterialLayer layer(-1);
    for (const Step& s : steps) {
        layer.setBlendMode(s.mode);
        // The mode is stored even when it is out of range and leaves the operator alone.
        EXPECT_EQ(layer.getBlendMode(), s.mode);
        EXPECT_EQ(layer.getColorOperator(), s.op) << s.mode;
    }
}

bool layerOpaque(const VxMaterialLayer& layer, VxLayeredMaterial& m)
{
    // Starts at false, so a true result means that the layer set it; a layer that leaves the flag
    // untouched reads as not opaque.
    bool opaque = false;
    layer.isOpaque(opaque, &m, nullptr);
    return opaque;
}

TEST(FresnelLayer, OpaqueOnlyWhenBothForegroundsAreOne)
{
    struct Case {
        double face, edge;
        bool opaque;
    };
    // The foregrounds may differ from 1 by a small tolerance on either side: 5e-8 still counts as
    // one, 2e-7 no longer does.
    const Case cases[] = {{1, 1, true}, {1 - 5e-8, 1 + 5e-8, true}, {1, 0.2, false}, {0.1, 1, false},
                          {1 - 2e-7, 1, false}};
    for (const Case& c : cases) {
        VxLayeredMaterial m;
        KWPtr<VxMaterialLayer> f(new FresnelLayer(1));
        m.appendLayer(f);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, f);
        m.addUniformValue(u.faceForeground, c.face);
        m.addUniformValue(u.edgeForeground, c.edge);
        // A later entry does not change what the opacity rule reads.
        m.addUniformValue(u.faceForeground, 0.0);
        EXPECT_EQ(layerOpaque(*f, m), c.opaque) << c.face << ", " << c.edge;
        // With the coat as its single layer the material must give the same answer. The last entry
        // for the face is 0, so it is the first one that counts in both.
        EXPECT_EQ(m.isOpaque(nullptr), c.opaque);
    }
    // A coat whose foregrounds have no value at all must not count as opaque.
    VxLayeredMaterial empty;
    KWPtr<VxMaterialLayer> f(new FresnelLayer(1));
    empty.appendLayer(f);
    EXPECT_FALSE(layerOpaque(*f, empty)) << "no values: not opaque";
}

} // namespace

// --- Uniform records, stack, hash and queries ---------------------------------------

#include "LayerTestSupport.h"

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <rasterine/TextureHandle.h>

#include <sstream>

namespace {

// Two overloads, since uniforms and samplers are unrelated handle types here that both keep their
// name in the node.
std::string nameOf(const Tintwork::Uniform& u) { return u->name.str(); }
std::string nameOf(const Tintwork::Sampler& s) { return s->name.str(); }

TEST(VxMaterialLayerUniform, RecordsAreMadeInIDOrderWithNumberedNames)
{
    VxLayeredMaterial m;
    // Record 3 is asked for first. Records 0 to 2 then have to exist with their own numbers, and
    // the loop checks all four.
    VxMaterialLayerUniform* third = VxMaterialLayerUniform::get(&m, 3);
    for (int i = 0; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const VxMaterialLayerUniform& r = *VxMaterialLayerUniform::get(&m, i);
        const std::string n = "_" + std::to_string(i);
        EXPECT_EQ(r.id, i);
        EXPECT_EQ(nameOf(r.textureMap), "textureMap" + n);
        // A sampler has a placement matrix whose name is the sampler's name with "_pt" appended.
        EXPECT_EQ(nameOf(r.textureMap.textureMatrix), "textureMap" + n + "_pt");
        EXPECT_EQ(nameOf(r.maskMap.textureMatrix), "maskMap" + n + "_pt");
        EXPECT_EQ(nameOf(r.shininess), "shininess" + n);
        EXPECT_EQ(nameOf(r.maskAmount), "maskAmount" + n);
        EXPECT_EQ(nameOf(r.occlusion), "occlusion" + n);
        EXPECT_EQ(r.shininess->domain(), Tintwork::ParameterDomain::material);
        EXPECT_EQ(r.maskAmount->shape, Tintwork::ShapeVec4);
        EXPECT_EQ(r.textureMapMatrix->shape, Tintwork::ShapeMat4);
        // Every record's default attributes reached the asking material.
        const VxMaterialSamplerInfo* bump = m.getSamplerInfo(r.bumpMap.get());
        ASSERT_NE(bump, nullptr);
        EXPECT_TRUE(bump->hasAttributes);
        EXPECT_EQ(bump->attributes.bumpKind, 1);
        const VxMaterialSamplerInfo* angle = m.getSamplerInfo(r.specularAnisotropicAngleMap.get());
        ASSERT_NE(angle, nullptr);
        // The angle map departs from the others in what the loop checks: it repeats, has no
        // mipmaps and carries lastFlag.
        EXPECT_EQ(angle->attributes.wrapMode, Tintwork::WrapRepeat);
        EXPECT_FALSE(angle->attributes.mipmap);
        EXPECT_TRUE(angle->attributes.lastFlag);
        // Of the two maps compared here, the texture map is examined for transparency and the mask
        // map is not.
        EXPECT_TRUE(m.getSamplerInfo(r.textureMap.get())->attributes.checkTransparency);
        EXPECT_FALSE(m.getSamplerInfo(r.maskMap.get())->attributes.checkTransparency);
    }
    // The same address must come back, because callers keep references to a record.
    EXPECT_EQ(VxMaterialLayerUniform::get(&m, 3), third);
    // The record is shared but the attributes are kept by each material: a new one knows nothing
    // of the sampler until it asks for a record itself.
    VxLayeredMaterial other;
    EXPECT_EQ(other.getSamplerInfo(third->textureMap.get()), nullptr);
    EXPECT_EQ(VxMaterialLayerUniform::get(&other, 3), third) << "records are shared";
    ASSERT_NE(other.getSamplerInfo(third->textureMap.get()), nullptr) << "written on the first request";
    // A negative ID and an empty layer handle are refused with different exceptions.
    EXPECT_THROW(VxMaterialLayerUniform::get(&m, -1), KWBadIndexException);
    EXPECT_THROW(VxMaterialLayerUniform::get(&m, KWPtr<VxMaterialLayer>()), KWNullPointerException);
}

TEST(VxLayeredMaterial, InsertingGivesTheNextFreeID)
{
    VxLayeredMaterial m;
    std::vector<KWPtr<VxMaterialLayer>> added;
    for (int i = 0; i < 3; ++i) {
        // The IDs passed in equal the positions, so after the loop the stack holds the IDs 0, 1
        // and 2.
        added.emplace_back(new DiffuseMaterialLayer(i));
        m.appendLayer(added.back());
    }
    KWPtr<VxMaterialLayer> bottom(new FresnelLayer(9));
    m.insertLayer(0, bottom);
    // The new layer lies at the bottom but gets ID 3, the next one free. From here on an ID no
    // longer tells the position: the top layer still has ID 2.
    EXPECT_EQ(bottom->getLayerID(), 3);
    EXPECT_EQ(m.getLayer(0).get(), bottom.get());
    EXPECT_EQ(m.getTopLayer()->getLayerID(), 2);
    // Reading outside the stack yields an empty handle, whereas inserting outside it throws.
    EXPECT_FALSE(m.getLayer(-1));
    EXPECT_FALSE(m.getLayer(4));
    KWPtr<VxMaterialLayer> stray(new FresnelLayer(9));
    // The stack holds four layers, so 5 lies beyond the end as well as beyond the place after the
    // last layer.
    EXPECT_THROW(m.insertLayer(5, stray), KWBadIndexException);
    EXPECT_THROW(m.insertLayer(-1, stray), KWBadIndexException);
    EXPECT_THROW(m.insertLayer(0, KWPtr<VxMaterialLayer>()), KWNullPointerException);
    EXPECT_EQ(m.getLayers().size(), 4u) << "a refused insertion leaves the stack";
    m.setUnlimitedSamplers(false);
    // The material's setting is copied into its layers, which is where the code of a layer reads
    // it.
    for (const auto& layer : m.getLayers())
        EXPECT_FALSE(layer->unlimitedSamplers);
    m.clearLayers();
    EXPECT_FALSE(m.getTopLayer());
}

TEST(VxLayeredMaterial, HashFollowsWhatChangesTheProgram)
{
    // Both variants hold two equal diffuse layers. Inserting the second at the bottom swaps the
    // IDs while the layers look the same from the bottom up.
    auto twoLayers = [](bool inserted) {
        auto* m = new VxLayeredMaterial();
        KWPtr<VxMaterialLayer> a(new DiffuseMaterialLayer(1)), b(new DiffuseMaterialLayer(1));
        m->appendLayer(a);
        if (inserted)
            m->insertLayer(0, b); // stack [ID 1, ID 0]
        else
            m->appendLayer(b); // stack [ID 0, ID 1]
        return KWPtr<VxLayeredMaterial>(m);
    };
    // The hash of the unchanged stack, against which all the changes below are compared.
    const KWHash128 base = twoLayers(false)->getHash();
    struct Case {
        const char* what;
        std::function<void(VxLayeredMaterial&)> change;
        bool same;
    };
    // What ends up as data at draw time leaves the hash alone, such as a uniform's value; what
    // alters the generated program must change it.
    const std::vector<Case> cases = {
        {"a uniform value", [](VxLayeredMaterial& m) { m.addUniformValue(VxMaterialLayerUniform::forID(0).color, 1, 0, 0, 1); }, true},
        {"a bound texture", [](VxLayeredMaterial& m) {
             m.setTexture(VxMaterialLayerUniform::forID(0).emissionMap, Rasterine::TextureHandle::wrap(3), KWMatrix44Tmpl<double>());
         }, false},
        {"the error state", [](VxLayeredMaterial& m) { m.setErrorState(); }, true},
        {"useSpecularContributions", [](VxLayeredMaterial& m) { m.setUseSpecularContributions(false); }, false},
        {"useShadows", [](VxLayeredMaterial& m) { m.useShadows = true; }, false},
        {"jitter z", [](VxLayeredMaterial& m) { m.jitterAxes.z = true; }, false},
        {"working colour space", [](VxLayeredMaterial& m) { m.workingColorSpace = 2; }, false},
        {"a layer flag", [](VxLayeredMaterial& m) { m.getLayer(1)->onlyWhereOpaque = true; }, false},
    };
    for (const Case& c : cases) {
        // A fresh material for each case, so that one change cannot hide behind an earlier one.
        KWPtr<VxLayeredMaterial> m = twoLayers(false);
        c.change(*m);
        EXPECT_EQ(m->getHash() == base, c.same) << c.what;
    }
    // Handles 3 and 4 are mere numbers here. That a texture is bound changes the program, but
    // which one does not.
    auto bound = [&](unsigned texture) {
        KWPtr<VxLayeredMaterial> m = twoLayers(false);
        m->setTexture(VxMaterialLayerUniform::forID(1).textureMap, Rasterine::TextureHandle::wrap(texture),
                      KWMatrix44Tmpl<double>());
        return m->getHash();
    };
    EXPECT_EQ(bound(3), bound(4)) << "which texture is bound stays out";
    EXPECT_NE(twoLayers(true)->getHash(), base)
        << "same layers, other IDs: the programs read other uniforms";
}

TEST(VxLayeredMaterial, EverySamplersAttributesReachTheHashButTheMaskMaps)
{
    // Two equal diffuse layers with the IDs 0 and 1; the cases below alter samplers of the upper
    // record.
    auto twoLayers = [] {
        auto* m = new VxLayeredMaterial();
        m->appendLayer(KWPtr<VxMaterialLayer>(new DiffuseMaterialLayer(1)));
        m->appendLayer(KWPtr<VxMaterialLayer>(new DiffuseMaterialLayer(1)));
        // As the core does: each layer's record gives the samplers their attributes.
        VxMaterialLayerUniform::get(m, 0);
        VxMaterialLayerUniform::get(m, 1);
        return KWPtr<VxLayeredMaterial>(m);
    };
    const VxMaterialLayerUniform& top = VxMaterialLayerUniform::forID(1);
    struct Case {
        const char* what;
        const Tintwork::Sampler* sampler;
        std::function<void(SamplerAttributes&)> change;
        bool same;
    };
    // The mask map is the exception whose attributes stay out of the hash. The last case writes
    // the value that was already there, so the act of setting must not count. lastFlag is inverted
    // instead of set, which is a change whatever its default.
    const std::vector<Case> cases = {
        {"texture map triplanar", &top.textureMap, [](SamplerAttributes& a) { a.triplanar = true; }, false},
        {"texture map wrap", &top.textureMap, [](SamplerAttributes& a) { a.wrapMode = Tintwork::WrapRepeat; }, false},
        {"emission map basis", &top.emissionMap, [](SamplerAttributes& a) { a.placementBasis = 1; }, false},
        {"angle map mipmap", &top.specularAnisotropicAngleMap, [](SamplerAttributes& a) { a.mipmap = true; }, false},
        {"second LEAN map side turn", &top.bumpMapLean2, [](SamplerAttributes& a) { a.rotateSideTexture = true; }, false},
        {"blurred cube invert", &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh(),
         [](SamplerAttributes& a) { a.invert = true; }, false},
        {"diffuse gradient last flag", &VxLayeredMaterial::textureDiffEnvGradient(),
         [](SamplerAttributes& a) { a.lastFlag = !a.lastFlag; }, false},
        {"mask map triplanar", &top.maskMap, [](SamplerAttributes& a) { a.triplanar = true; }, true},
        {"texture map set to what it was", &top.textureMap, [](SamplerAttributes& a) { a.triplanar = false; }, true},
    };
    const KWHash128 base = twoLayers()->getHash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxLayeredMaterial> m = twoLayers();
        // A second material built and changed in the same way shows that a differing hash comes
        // from the attributes and not from the object.
        KWPtr<VxLayeredMaterial> twin = twoLayers();
        for (VxLayeredMaterial* each : {m.get(), twin.get()}) {
            VxMaterialSamplerInfo* info = each->obtainSamplerInfo(c.sampler->get());
            ASSERT_NE(info, nullptr);
            // The attributes must already be there from the two record requests in twoLayers(), or
            // the comparison would be between different starting points.
            ASSERT_TRUE(info->hasAttributes);
            c.change(info->attributes);
        }
        EXPECT_EQ(m->getHash() == base, c.same);
        EXPECT_EQ(m->getHash(), twin->getHash()) << "equal attributes hash equally";
    }
}

TEST(VxLayeredMaterial, SamplersInUseAndTheEnvironment)
{
    VxLayeredMaterial fresh;
    // With no layer to object, an empty material counts as opaque.
    EXPECT_TRUE(fresh.isOpaque(nullptr));
    EXPECT_FALSE(fresh.usesEnvironmentMap());
    EXPECT_EQ(fresh.getAllSamplersInUse(), 0);
    struct Case {
        const char* what;
        const Tintwork::Sampler* sampler;
        bool environment;
        int count;
    };
    // The two answers are independent. A blurred cube by itself is counted but makes no
    // environment, while the diffuse gradient makes one without being counted. A layer's mask map
    // is not counted either.
    const std::vector<Case> cases = {
        {"blur-low cube only", &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(), false, 1},
        {"diffuse gradient only", &VxLayeredMaterial::textureDiffEnvGradient(), true, 0},
        {"sharp cube", &VxLayeredMaterial::textureSpecEnvCubeMap(), true, 1},
        {"a layer's texture map", &VxMaterialLayerUniform::forID(0).textureMap, false, 1},
        {"a layer's mask map", &VxMaterialLayerUniform::forID(0).maskMap, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxLayeredMaterial m;
        m.appendLayer(KWPtr<VxMaterialLayer>(new DiffuseMaterialLayer(0)));
        // The handle's number is arbitrary, since nothing is sampled: binding alone decides both
        // answers.
        m.setTexture(*c.sampler, Rasterine::TextureHandle::wrap(5), KWMatrix44Tmpl<double>());
        EXPECT_EQ(m.usesEnvironmentMap(), c.environment);
        EXPECT_EQ(m.getAllSamplersInUse(), c.count);
    }
}

/// A layer kind with nothing of its own, and an operator that overrides nothing.
class PlainLayer : public VxMaterialLayer {
public:
    // The ID 0 stands unless a test sets it or a material assigns another.
    PlainLayer() : VxMaterialLayer(0) {}
    void computeColor(const LayerContext&, SurfaceProperties&) override {}
};
class PlainOperator : public VxMaterialLayerOperator {};

TEST(VxMaterialLayer, HashPrintAndTheEmptyOperator)
{
    PlainLayer fresh;
    KWHashWriteStream expected;
    // The base hash is spelled out by hand as three flags at their defaults. Both the order and
    // the values matter, so a further flag in the base hash makes this comparison fail.
    expected.writeValue(false);
    expected.writeValue(false);
    expected.writeValue(true);
    EXPECT_EQ(fresh.getHash(), expected.getHash());
    PlainLayer moved;
    // These three fields change without any effect on the hash, so layers that differ in nothing
    // else compare equal.
    moved.setID(4);
    moved.sourceID = 99;
    moved.affectedByBump = false;
    EXPECT_EQ(moved.getHash(), fresh.getHash()) << "ID, source and bump flag stay out";
    std::ostringstream plain;
    fresh.print(plain, 1);
    // An indent of 1 prints as two spaces, and a layer with default flags prints no more than its
    // type's name.
    EXPECT_EQ(plain.str(), "  (anonymous namespace)::PlainLayer\n");
    PlainLayer flagged;
    flagged.onlyWhereOpaque = true;
    std::ostringstream text;
    flagged.print(text, 0);
    // A flag is listed one step deeper than the layer, and just when it differs from its default.
    EXPECT_EQ(text.str(), "(anonymous namespace)::PlainLayer\n  onlyWhereOpaque: true\n");

    PlainOperator op;
    LayerContext context;
    SurfaceProperties surface;
    Tintwork::VarT<Tintwork::Node> value(2.0);
    // The node's address is kept because an eval() that does nothing must leave the handle on the
    // very same node, not on an equal copy.
    const Tintwork::Node* before = value.get();
    testing::internal::CaptureStderr();
    op.eval(context, surface);
    // The base class has one eval() for a surface and one for a value; both merely print a line,
    // hence two in the captured text.
    op.eval(context, value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no op\nno op\n");
    EXPECT_EQ(value.get(), before);
    // The surface's colour handle was empty at the start and must still be so.
    EXPECT_FALSE(surface.diffuseColor.get());

    VxLayeredMaterial empty;
    testing::internal::CaptureStderr();
    empty.debugPrintLayers();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "----------------\n0 layers:\n----------------\n");
}

TEST(VxLayeredMaterial, ListingShowsTheLayersBottomUpBeforeUniformsAndTextures)
{
    VxLayeredMaterial m;
    // The name is set because the first line of the listing quotes it.
    m.name = VxString("lacquer");
    KWPtr<VxMaterialLayer> bottom(new PlainLayer());
    KWPtr<VxMaterialLayer> top(new PlainLayer());
    top->separateEnvResponse = true;
    m.appendLayer(bottom);
    m.appendLayer(top);
    std::ostringstream out;
    m.print(out, 0);
    const std::string text = out.str();
    // Bottom layer first, indented below the heading, with the top layer's flag one step deeper.
    // The first layer has no flag line because its flags are at their defaults.
    const std::string layers = "  Layers:\n"
                               "    (anonymous namespace)::PlainLayer\n"
                               "    (anonymous namespace)::PlainLayer\n"
                               "      separateEnvResponse: true\n";
    // Position 0 means that the listing begins with this text; what follows on the same line is
    // left open.
    EXPECT_EQ(text.find("VxMaterial(\"lacquer\", parts 1"), 0u) << text;
    const std::size_t at = text.find(layers);
    ASSERT_NE(at, std::string::npos) << text;
    // The uniforms' heading must follow the last layer line directly, so nothing may be printed
    // between the two sections.
    EXPECT_EQ(text.find("  Uniforms:\n"), at + layers.size()) << text;
    EXPECT_NE(text.find("  Textures:\n"), std::string::npos) << text;

    // The sampler lines of each layer's record, by the layer's ID.
    m.setTexture(VxMaterialLayerUniform::forID(1).bumpMap, Rasterine::TextureHandle::wrap(4), KWMatrix44Tmpl<double>());
    testing::internal::CaptureStderr();
    m.debugPrintLayers();
    const std::string dump = testing::internal::GetCapturedStderr();
    std::string want = "----------------\n2 layers:\n";
    for (int id = 0; id < 2; ++id) {
        want += "(anonymous namespace)::PlainLayer\n";
        // The label "bumpMap " is matched with its trailing blank, which tells it apart from
        // "bumpMapLean1" and "bumpMapLean2". Of the twenty sampler lines, one ends in 1.
        for (const char* label :
             {"    textureMap                  = ", "    extraTextureMap             = ",
              "    bumpMap                     = ", "    bumpMapLean1                = ",
              "    bumpMapLean2                = ", "    specularShininessMap        = ",
              "    specularIntensityMap        = ", "    specularAnisotropicAngleMap = ",
              "    emissionMap                 = ", "    maskMap                     = "})
            want += std::string(label) + (id == 1 && std::string(label).find("bumpMap ") != std::string::npos ? "1" : "0") + "\n";
    }
    want += "----------------\n";
    EXPECT_EQ(dump, want);
}

} // namespace

// --- The diffuse layer's light and opacity ---------------------------------------

#include "ShadingGLSupport.h"

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/YDOp.h>

#include <cmath>

namespace {

TEST(DiffuseMaterialLayer, OpacityByModeAlphaAndMask)
{
    // The first value stands for passing a null evaluator, the other two for evaluators with a
    // fixed answer.
    enum Evaluator { kNoEvaluator, kSaysOpaque, kSaysTransparent };
    struct Case {
        const char* what;
        std::int32_t mode;
        // When false, no diffuseAlpha is written at all, and the number in the alpha column has no
        // effect.
        bool hasAlpha;
        double alpha;
        bool masked;
        // The flag's value before the call. A layer may set it, clear it or leave it, and pairs of
        // cases with both starts tell leaving apart from the other two.
        bool start;
        bool expected;
        bool onlyWhereOpaque = false;
        bool textured = false; // a texture bound to "textureMap"
        Evaluator evaluator = kNoEvaluator;
        double laterAlpha = -1.0; // set again after the first value when not negative
    };
    // Modes 1 and 2 can turn the flag on but do not turn it off: alpha 0.5 over an opaque start
    // leaves it set. Mode 6 works the other way and can merely clear it.
    const std::vector<Case> cases = {
        {"over, alpha 1", 2, true, 1.0, false, false, true},
        {"over, alpha within 1e-7", 2, true, 1.0 - 5e-8, false, false, true},
        {"over, alpha 0.5 leaves it", 2, true, 0.5, false, true, true},
        {"over, masked never sets it", 2, true, 1.0, true, false, false},
        {"no diffuseAlpha value leaves it (set)", 2, false, 0.0, false, true, true},
        {"no diffuseAlpha value leaves it (clear)", 2, false, 0.0, false, false, false},
        {"simple multiply, alpha 1: unchanged", 6, true, 1.0, false, true, true},
        {"simple multiply, alpha 0.5 clears it", 6, true, 0.5, false, true, false},
        {"over, only where opaque leaves it (clear)", 2, true, 1.0, false, false, false, true},
        {"over, only where opaque leaves it (set)", 2, true, 1.0, false, true, true, true},
        {"over, a texture the evaluator calls opaque sets it", 2, true, 1.0, false, false, true, false, true,
         kSaysOpaque},
        {"over, a texture the evaluator calls transparent leaves it", 2, true, 1.0, false, false, false, false, true,
         kSaysTransparent},
        {"over, a texture without an evaluator leaves it", 2, true, 1.0, false, false, false, false, true},
        {"replace, a transparent texture never clears it", 1, true, 1.0, false, true, true, false, true,
         kSaysTransparent},
        {"simple multiply, a transparent texture clears it", 6, true, 1.0, false, true, false, false, true,
         kSaysTransparent},
        {"simple multiply, an opaque texture leaves it", 6, true, 1.0, false, true, true, false, true, kSaysOpaque},
        {"simple multiply ignores only where opaque", 6, true, 0.5, false, true, false, true},
        {"over, a later alpha 0.5 is in force over the first 1", 2, true, 1.0, false, false, false, false, false,
         kNoEvaluator, 0.5},
        {"over, a later alpha 1 is in force over the first 0.5", 2, true, 0.5, false, false, true, false, false,
         kNoEvaluator, 1.0},
        {"simple multiply, a later alpha 0.5 clears it", 6, true, 1.0, false, true, false, false, false, kNoEvaluator,
         0.5},
    };
    // Made once before the loop, since the layer is given plain pointers to them.
    const layertest::FixedTextureEvaluator saysOpaque(true), saysTransparent(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxLayeredMaterial m;
        KWPtr<DiffuseMaterialLayer> layer(new DiffuseMaterialLayer(0));
        layer->setBlendMode(c.mode);
        layer->masked = c.masked;
        layer->onlyWhereOpaque = c.onlyWhereOpaque;
        m.appendLayer(layer);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer);
        if (c.hasAlpha)
            m.addUniformValue(u.diffuseAlpha, c.alpha);
        // Written after the first value so that it is the one in force. This rule reads the last
        // entry, unlike that of the Fresnel coat, which reads the first.
        if (c.laterAlpha >= 0.0)
            m.addUniformValue(u.diffuseAlpha, c.laterAlpha);
        if (c.textured)
            m.setTexture(u.textureMap, Rasterine::TextureHandle::wrap(7), KWMatrix44Tmpl<double>());
        // Stays null when a case names no evaluator; a bound texture is then not taken to be
        // opaque.
        const VxTextureEvaluator* evaluator =
            c.evaluator == kSaysOpaque ? &saysOpaque : c.evaluator == kSaysTransparent ? &saysTransparent : nullptr;
        bool opaque = c.start;
        // The flag is passed by reference and carries the answer from layer to layer, so the call
        // both reads and writes it.
        layer->isOpaque(opaque, &m, evaluator);
        EXPECT_EQ(opaque, c.expected);
    }
}

TEST(DiffuseMaterialLayer, HashTakesModeAndSwitches)
{
    DiffuseMaterialLayer a(0), b(0);
    // Two layers built alike must hash alike, or the inequalities below would prove nothing.
    EXPECT_EQ(a.getHash(), b.getHash());
    b.orenNayar = true;
    EXPECT_NE(a.getHash(), b.getHash());
    DiffuseMaterialLayer c(0);
    c.setBlendMode(5);
    EXPECT_NE(a.getHash(), c.getHash());

    // Each of the five switches alone gives a hash of its own.
    bool DiffuseMaterialLayer::* const switches[] = {
        &DiffuseMaterialLayer::orenNayar, &DiffuseMaterialLayer::colorAdjust, &DiffuseMaterialLayer::coversSpecular,
        &DiffuseMaterialLayer::masked, &DiffuseMaterialLayer::colorMix};
    // The plain layer's hash comes first, then one for each switch. All fifteen pairs are
    // compared, so two switches that hashed the same way would be noticed.
    std::vector<KWHash128> hashes = {a.getHash()};
    for (bool DiffuseMaterialLayer::* flag : switches) {
        DiffuseMaterialLayer one(0);
        one.*flag = true;
        hashes.push_back(one.getHash());
    }
    for (std::size_t i = 0; i < hashes.size(); ++i)
        for (std::size_t j = i + 1; j < hashes.size(); ++j)
            EXPECT_NE(hashes[i], hashes[j]) << i << " " << j;
}

// Fixture for the test that draws the light term; the hash and opacity tests of the same layer do
// without a context.
class DiffuseLightGL : public plexa::test::GLContextTest {};

TEST_F(DiffuseLightGL, OrenNayarAtRoughnessZeroIsLambert)
{
    using namespace shadingtest;
    using Var = Tintwork::VarT<Tintwork::Node>;
    VxLayeredMaterial m;
    KWPtr<DiffuseMaterialLayer> layer(new DiffuseMaterialLayer(0));
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer);
    VxLight light;
    light.type = VxLight::kDirectional;
    light.solidSceneID = 11;
    // The light record is found by number, so 11 has to agree with the light's solidSceneID above.
    VxLightInfo& info = VxLightInfo::get(11);
    const Tintwork::Uniform zero("diffuseZero", Tintwork::TypeFloat, Tintwork::ShapeScalar, Tintwork::material);
    const Var x(Tintwork::vertex.gl_MultiTexCoord[0].x);
    SurfaceProperties surface;
    // Adds nothing, because the uniform is set to 0, but makes position, normal and eye vector
    // depend on a vertex input, so they are not plain constants in the program.
    const Var wobble = Tintwork::Vec3(x, x, x) * Var(zero);
    surface.position = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0)) + wobble;
    surface.normal = Tintwork::Vec3(Var(0.0), Var(0.0), Var(1.0)) + wobble;
    // Three different channels show a mix-up of components. The alpha of 1 must not come through,
    // as the light term's own alpha is expected to be 0.
    surface.diffuseColor = Tintwork::Vec4(Var(0.5), Var(1.0), Var(0.25), Var(1.0));
    const double t = 0.6; // the light 0.6 rad from the normal
    struct Case {
        const char* what;
        bool orenNayar;
        double roughness;
        double viewAngle;
        // Roughness 0 gives 1 from any view. For roughness 0.5 the factor is about 0.7845 · 1.305
        // = 1.0238, slightly brighter than Lambert.
        double expectedFactor; // of the Lambert colour
    };
    const std::vector<Case> cases = {
        {"Lambert", false, 0.0, 0.3, 1.0},
        {"Oren-Nayar, roughness 0", true, 0.0, 0.3, 1.0},
        {"Oren-Nayar, roughness 0, viewed along the normal", true, 0.0, 0.0, 1.0},
        // σ² = 0.25: A = 1 − 0.125/0.58; seen along the normal there is no
        // azimuth term; times 1 + 0.61 · 0.5.
        {"Oren-Nayar, roughness 0.5, viewed along the normal", true, 0.5, 0.0, (1 - 0.125 / 0.58) * 1.305},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->orenNayar = c.orenNayar;
        // The eye leans towards +x while the light below leans towards −x; at a view angle of 0 it
        // lies on the normal.
        surface.eyeVector = Tintwork::Vec3(Var(std::sin(c.viewAngle)), Var(0.0), Var(std::cos(c.viewAngle))) + wobble;
        // Made after the eye vector is replaced, as the light's properties are worked out from the
        // surface passed in.
        VxLightProperties lp(light, info, surface, false);
        const Var out = layer->getDiffuse(u, lp, surface);
        const std::vector<UniformSetting> settings = {
            {info.position, floatValue(Tintwork::ShapeVec4, {-std::sin(t), 0, std::cos(t), 0})},
            {info.diffuse, floatValue(Tintwork::ShapeVec4, {1, 1, 1, 1})},
            {info.radius, floatValue(Tintwork::ShapeScalar, {0.0})},
            {u.diffuseIntensity, floatValue(Tintwork::ShapeScalar, {0.8})},
            {u.roughness, floatValue(Tintwork::ShapeScalar, {c.roughness})},
            {u.soften, floatValue(Tintwork::ShapeScalar, {0.0})},
            {zero, floatValue(Tintwork::ShapeScalar, {0.0})},
        };
        // For Lambert this is cos 0.6 · 0.8, about 0.6603, so the wanted red is half of it, about
        // 0.3301.
        const double lambert = std::cos(t) * 0.8 * c.expectedFactor;
        const double want[4] = {0.5 * lambert, 1.0 * lambert, 0.25 * lambert, 0.0};
        Tintwork::ValueVisitor visitor;
        // The expression is also evaluated without GL, for which its inputs need values: the
        // texture coordinate here and the uniforms below. The coordinate's value does not matter,
        // as it is multiplied by 0.
        visitor.addResult(Tintwork::vertex.gl_MultiTexCoord[0].get(), floatValue(Tintwork::ShapeVec4, {0.5, 0.5, 0, 1}));
        for (const auto& s : settings)
            visitor.addResult(s.uniform.get(), s.value);
        Tintwork::Value cpu;
        out->getValue(cpu, visitor);
        KWPtr<Tintwork::Program> program(new Tintwork::Program());
        program->fragmentProgram.gl_FragColor = out;
        const std::vector<float> pixels = drawProgram(*program, settings);
        for (int k = 0; k < 4; ++k) {
            // The evaluation in double precision is held to a tighter tolerance than the drawn
            // floats.
            EXPECT_NEAR(cpu.elementAsDouble(k), want[k], 1e-6) << "CPU " << k;
            for (std::size_t i = 0; i < pixels.size() / 4; ++i)
                ASSERT_NEAR(pixels[4 * i + k], want[k], 1e-5) << "GPU pixel " << i << " component " << k;
        }
    }
}

} // namespace
