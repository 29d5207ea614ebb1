// The sequence folders of material layers: the factories and their order,
// each kind's channels and initial state, copies, hashing, the folders a
// layered material makes for its layers, emptying a material's folder, and
// the per-glyph values the layers read from them while a renderer material
// is built.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qvmateriallayersequencefolders_test {

// Bit 32 of the channel flags, so the constant has to be 64 bits wide: narrowed to 32 bits it
// becomes zero and testFlag would be asked about nothing. The same bit is part of the 0x300000002
// mask that is checked on the folders a layered material makes.
constexpr std::uint64_t kAlwaysSave = 0x100000000ull;

/// A style that hands out one folder for every layer of its materials.
class FolderStyle : public QVStyle {
public:
    // Built with no factory and ID 0, since the tests use the style just as the owner of a
    // material and as the place where a layer's sequence folder is looked up.
    FolderStyle() : QVStyle(nullptr, KWString("style"), 0) {}
    ~FolderStyle() override
    {
        // Materials go while this class's part of the object is still alive, so a lookup made
        // during removal still reaches the override below. Index 0 is removed repeatedly because
        // the remaining materials move down; the loop ends when the count reaches zero.
        while (getNumberOfMaterials() > 0)
            removeMaterialAtIndex(0);
    }
    // The same folder is returned whatever the indices are, so a test needs one layer whose kind
    // matches the folder. The indices are recorded for checking which layer and material were
    // asked about.
    QVChannelBase* getSequenceChannelsForMaterialLayer(int layerIndex, int materialIndex) const override
    {
        asked.push_back({layerIndex, materialIndex});
        return folder;
    }
    // Not owned. The test that sets it keeps the folder in a unique_ptr and sets this back to null
    // before that pointer goes out of scope; null stands for a layer without sequence channels.
    QVChannelBase* folder = nullptr;
    // Mutable because the lookup that fills it is const. Entries are appended, so back() is the
    // latest request.
    mutable std::vector<std::pair<int, int>> asked;
};

/// Halves whatever reaches it: a sequence change applied to the layer's value.
class HalvingNode : public QVCurveNode {
public:
    // The result depends on the incoming value alone, which makes the input readable from the
    // output: a layer red of 0.8 comes out as 0.4, while a sequence channel's own red of 0 would
    // come out as 0. The evaluation argument is kept so a test can see what the build passed down.
    double solveNode(const CMTime&, double evalArg, double incoming) override
    {
        lastArgument = evalArg;
        return incoming * 0.5;
    }
    // Starts at a value no test passes as an argument, so a node that was never solved can be told
    // from one that was.
    double lastArgument = -1.0;
};

class QVMaterialLayerSequenceFoldersTest : public doctest::ProjectFileFixture {
protected:
    QVMaterialLayerSequenceFoldersTest() : ProjectFileFixture("qvseqfolders")
    {
        // The tests set their colours in sRGB. With sRGB as the working space too, the components
        // read back from a built material can be compared with the numbers that were set, without
        // a conversion between them.
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setShowLighting(false);
    }
    // Yields null when the factory's product is not a QVLayeredMaterial. The caller owns the
    // result; tests that need a style release it into addMaterial, and FolderStyle's destructor
    // then removes it. With the default layers gone, the first layer a test appends has index 0,
    // which the lookups by getLayers().at(0) count on.
    static std::unique_ptr<QVLayeredMaterial> material()
    {
        // The test fills the stack: without the new material's default layer.
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
        if (m)
            m->deleteDefaultLayers();
        return m;
    }
    // Lists the child IDs in child order, so comparing two results checks the order and number of
    // channels as well as the IDs.
    static std::vector<std::uint32_t> ids(const QVChannelFolder& folder)
    {
        std::vector<std::uint32_t> out;
        for (const QVChannelBase* child : folder.getChildren())
            out.push_back(child->getID());
        return out;
    }
    // Runs parallel to ids(): entry i here is the state of the channel whose ID is entry i there.
    static std::vector<bool> enabled(const QVChannelFolder& folder)
    {
        std::vector<bool> out;
        for (const QVChannelBase* child : folder.getChildren())
            out.push_back(child->isEnabled());
        return out;
    }
    // The cast is to a reference, so a child that is not a single-valued channel throws
    // std::bad_cast and fails the test instead of being read through a null pointer.
    static double number(const QVChannelBase& c) { return dynamic_cast<const QVChannel&>(c).getValueAsDouble(kCMTimeZero); }

    QVRenderParams params;
    QVRenderGraphState state;
};

TEST_F(QVMaterialLayerSequenceFoldersTest, TheTwelveFactoriesAreRegisteredWithTheirIdentifiers)
{
    // The order matters: entry 0 is the folder for a whole layered material, and the eleven after
    // it are folders for single layers. The loop picks the expected base class by this index.
    const KWUUID expected[] = {
        {0x03ce4d4fu, 0x0ea74b3bu, 0x9af072a0u, 0xe4a61ab7u}, {0x4a3b94f3u, 0xc0d34c7eu, 0xadce5671u, 0x404ad0e9u},
        {0xcc9abf40u, 0x78a1433cu, 0x9cb2b55cu, 0x0214ec42u}, {0x8d1de1b8u, 0x334840e8u, 0x942b8bf9u, 0x448b5f1du},
        {0x3a57634cu, 0xa0364634u, 0xac5bff96u, 0x88a3f818u}, {0xf6fd9187u, 0x7fe743bfu, 0xa297573bu, 0x59f7381bu},
        {0x047bf83bu, 0x7513420cu, 0x9a72cd95u, 0x0bff19beu}, {0xf4c2c6efu, 0x713f4a18u, 0xae987242u, 0xc8b7f619u},
        {0x7f795e40u, 0xde944c7fu, 0x9e3642c6u, 0xcbd732bau}, {0x754ae148u, 0x16fe487cu, 0xbb4be00eu, 0x503f3589u},
        {0xfc639f7bu, 0xd58e447au, 0x9169bd63u, 0xbfecce96u}, {0xf538fae7u, 0x07f34245u, 0xbc048d19u, 0x646b0000u},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        QVFactory* factory = QVFactories::getInstance().findFactory(expected[i]);
        ASSERT_NE(factory, nullptr) << i;
        // create() hands back a general object, so the cast is checked before use. The folder is
        // given no parent, which is why the loop deletes it itself at the end of each pass.
        auto* made = dynamic_cast<QVChannelBase*>(factory->create(KWString("f"), 7));
        ASSERT_NE(made, nullptr) << i;
        EXPECT_EQ(made->getID(), 7u);
        // Comparing with the factory that was looked up catches a subclass whose constructor
        // passes on its base class's factory. Such a folder would still pass the type checks
        // below, because those ask for a common base.
        EXPECT_EQ(made->getFactory(), factory) << "every folder carries its own class's factory";
        EXPECT_NE(dynamic_cast<QVChannelFolder*>(made), nullptr);
        if (i == 0)
            EXPECT_NE(dynamic_cast<QVLayeredMaterialSequenceFolder*>(made), nullptr);
        else
            EXPECT_NE(dynamic_cast<QVMaterialLayerSequenceFolder*>(made), nullptr) << i;
        delete made;
    }
}

TEST_F(QVMaterialLayerSequenceFoldersTest, EachKindHasItsChannelsAndInitialState)
{
    // One row per kind. The ids and enabled lists are matched by position. textureAccessors says
    // whether the base class's translation, scale and rotation accessors lead to a channel for
    // this kind, which is a separate matter from whether it has texture channels.
    struct Case {
        const char* kind;
        QVMaterialLayerSequenceFolder* folder;
        std::vector<std::uint32_t> ids;
        std::vector<bool> enabled;
        bool textureAccessors;
    };
    const KWString n("L");
    // A few rows are easy to misread. Fresnel has seven channels but its IDs skip 6 and 8, so an
    // ID is not a position plus one. Finish has three sets of texture channels, IDs 5 to 13, yet
    // the common accessors are null because they can return one set at most. Emissive, paint and
    // substance start with colour and alpha off but their texture channels on.
    Case cases[] = {
        {"diffuse", new QVMaterialDiffuseLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5, 6, 7}, std::vector<bool>(7, false), true},
        {"emit", new QVMaterialEmitLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5, 6, 7}, std::vector<bool>(7, false), true},
        {"emissive", new QVMaterialEmissiveLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5}, {false, false, true, true, true}, true},
        {"paint", new QVMaterialPaintLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5}, {false, false, true, true, true}, true},
        {"substance", new QVMaterialSubstanceLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5}, {false, false, true, true, true}, true},
        {"distress", new QVMaterialDistressLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5}, std::vector<bool>(5, true), true},
        {"bump map", new QVMaterialBumpMapLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4}, std::vector<bool>(4, false), true},
        {"Fresnel", new QVMaterialFresnelLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5, 7, 9}, std::vector<bool>(7, false), false},
        {"specular", new QVMaterialSpecularLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5}, std::vector<bool>(5, false), false},
        {"finish", new QVMaterialFinishLayerSequenceFolder(n, nullptr, 5, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, std::vector<bool>(13, true), false},
    };
    for (Case& c : cases) {
        // The table holds plain pointers, so ownership is taken first thing in each pass and the
        // folder is freed when the pass ends.
        std::unique_ptr<QVMaterialLayerSequenceFolder> folder(c.folder);
        EXPECT_EQ(ids(*folder), c.ids) << c.kind;
        EXPECT_EQ(enabled(*folder), c.enabled) << c.kind;
        for (const QVChannelBase* child : folder->getChildren())
            EXPECT_TRUE(child->testFlag(kQVChannelFlagHidden)) << c.kind << " " << child->getID();
        EXPECT_EQ(folder->translationChannel() != nullptr, c.textureAccessors) << c.kind;
        EXPECT_EQ(folder->scaleChannel() != nullptr, c.textureAccessors) << c.kind;
        EXPECT_EQ(folder->rotationChannel() != nullptr, c.textureAccessors) << c.kind;
        if (c.textureAccessors) {
            // Asked only where an accessor is expected, since the pointer is null for the other
            // kinds. The parent check shows that the accessor returns the folder's own member and
            // not a channel of some other folder.
            EXPECT_EQ(folder->translationChannel()->getParent(), folder.get()) << c.kind;
        }
    }
}

// Each kind's channels in order of creation: the key each is named by, its
// type, its ID and the value it starts with (none where the type's own
// default is taken).
TEST_F(QVMaterialLayerSequenceFoldersTest, EveryKindsChannelsCarryTheirKeysTypesIDsAndDefaults)
{
    // Names the channel class a row expects. Percent and Double are kept apart because they are
    // different classes, although both are read as one number.
    enum Type { Percent, Double, Colour, Position, Scale, Rotation };
    struct Row {
        const char* key;
        Type type;
        std::uint32_t id;
        // The length must match what the values helper returns for the type: one number for
        // Percent and Double, two for Position and Scale, three for Colour and Rotation.
        std::vector<double> value; // empty: the type's own default
    };
    // Diffuse and emit have the same seven channels and differ in the keys of the first four. The
    // texture rows carry no values, so just their names, types and IDs are checked.
    auto lit = [](const char* intensity, const char* alpha, const char* color, const char* environment) {
        return std::vector<Row>{
            {intensity, Percent, 1, {1}},
            {alpha, Percent, 2, {1}},
            {color, Colour, 3, {1, 1, 1}},
            {environment, Double, 4, {1}},
            {"Material Layer Sequence Texture Position", Position, 5, {}},
            {"Material Layer Sequence Texture Scale", Scale, 6, {}},
            {"Material Layer Sequence Texture Rotation", Rotation, 7, {}},
        };
    };
    // Emissive, paint and substance share this layout. The starting grey is a parameter because
    // substance begins at 0.8 where the other two begin at 1.0; it is used for red, green and blue
    // alike.
    auto tint = [](const char* color, const char* alpha, double grey) {
        return std::vector<Row>{
            {color, Colour, 1, {grey, grey, grey}},
            {alpha, Percent, 2, {1}},
            {"Channel Map Position Label", Position, 3, {0, 0}},
            {"Channel Map Scale Label", Scale, 4, {1, 1}},
            {"Channel Map Rotation Label", Rotation, 5, {0, 0, 0}},
        };
    };
    struct Kind {
        const char* kind;
        QVMaterialLayerSequenceFolder* folder;
        std::vector<Row> rows;
    };
    const KWString n("K");
    // Rows are in creation order, since the loop below pairs row i with child i. Moving a row
    // without moving the channel in the folder's constructor breaks the match even if the IDs are
    // right.
    Kind kinds[] = {
        {"diffuse", new QVMaterialDiffuseLayerSequenceFolder(n, nullptr, 5, 0),
         lit("Material Diffuse Intensity", "Material Diffuse Alpha", "Material Diffuse Color",
             "Material Diffuse Environment Intensity")},
        {"emit", new QVMaterialEmitLayerSequenceFolder(n, nullptr, 5, 0),
         lit("Material Emit Intensity", "Material Emit Alpha", "Material Emit Color",
             "Material Emit Environment Intensity")},
        {"emissive", new QVMaterialEmissiveLayerSequenceFolder(n, nullptr, 5, 0),
         tint("Material Glow Color", "Material Glow Alpha", 1.0)},
        {"paint", new QVMaterialPaintLayerSequenceFolder(n, nullptr, 5, 0),
         tint("Material Paint Color", "Material Paint Alpha", 1.0)},
        {"substance", new QVMaterialSubstanceLayerSequenceFolder(n, nullptr, 5, 0),
         tint("Material Plastic Color", "Material Generic Alpha", 0.8)},
        {"distress",
         new QVMaterialDistressLayerSequenceFolder(n, nullptr, 5, 0),
         {{"Material Distress Gain", Double, 1, {1}},
          {"Material Distress Opacity", Percent, 2, {1}},
          {"Channel Map Position Label", Position, 3, {0, 0}},
          {"Channel Map Scale Label", Scale, 4, {1, 1}},
          {"Channel Map Rotation Label", Rotation, 5, {0, 0, 0}}}},
        {"bump map",
         new QVMaterialBumpMapLayerSequenceFolder(n, nullptr, 5, 0),
         {{"Material Bump Map Diffuse Gain", Percent, 1, {1}},
          {"Material Layer Sequence Texture Position", Position, 2, {}},
          {"Material Layer Sequence Texture Scale", Scale, 3, {}},
          {"Material Layer Sequence Texture Rotation", Rotation, 4, {}}}},
        {"Fresnel",
         new QVMaterialFresnelLayerSequenceFolder(n, nullptr, 5, 0),
         {{"Material Fresnel Color", Colour, 1, {1, 1, 1}},
          {"Material Fresnel Diffuse Brightness", Percent, 2, {1}},
          {"Material Fresnel Specular Brightness", Percent, 3, {1}},
          {"Material Fresnel Shininess", Percent, 4, {0.5}},
          {"Material Fresnel Face Opacity", Percent, 5, {0.2}},
          {"Material Fresnel Edge Opacity", Percent, 7, {0.9}},
          {"Material Fresnel Fresnel Exponent", Double, 9, {5}}}},
        {"specular",
         new QVMaterialSpecularLayerSequenceFolder(n, nullptr, 5, 0),
         {{"Material Specular Intensity", Percent, 1, {1}},
          {"Material Specular Shininess", Percent, 2, {1}},
          {"Material Specular Metallic", Percent, 3, {1}},
          {"Material Specular Environment Intensity", Double, 4, {0}},
          {"Material Specular Environment Shininess", Double, 5, {0}}}},
        {"finish",
         new QVMaterialFinishLayerSequenceFolder(n, nullptr, 5, 0),
         {{"Material Specular Brightness", Scale, 1, {1, 1}},
          {"Material Specular Shininess", Scale, 2, {1, 1}},
          {"Material Specular Metallic", Percent, 3, {1}},
          {"Material Layer Sequence Specular Metallic Color", Colour, 4, {1, 1, 1}},
          {"Material Layer Sequence Specular Brightness Texture Position", Position, 5, {0, 0}},
          {"Material Layer Sequence Specular Brightness Texture Scale", Scale, 6, {1, 1}},
          {"Material Layer Sequence Specular Brightness Texture Rotation", Rotation, 7, {0, 0, 0}},
          {"Material Layer Sequence Specular Shininess Texture Position", Position, 8, {0, 0}},
          {"Material Layer Sequence Specular Shininess Texture Scale", Scale, 9, {1, 1}},
          {"Material Layer Sequence Specular Shininess Texture Rotation", Rotation, 10, {0, 0, 0}},
          {"Material Layer Sequence Specular Metallic Texture Position", Position, 11, {0, 0}},
          {"Material Layer Sequence Specular Metallic Texture Scale", Scale, 12, {1, 1}},
          {"Material Layer Sequence Specular Metallic Texture Rotation", Rotation, 13, {0, 0, 0}}}},
    };
    // Flattens a channel's value at time zero into a list, so one comparison loop serves every
    // type. The casts are to references and throw on a mismatch, so call this after isOfType has
    // accepted the channel.
    auto values = [](const QVChannelBase& c, Type type) {
        std::vector<double> out;
        switch (type) {
        case Percent:
        case Double:
            out.push_back(dynamic_cast<const QVChannel&>(c).getValueAsDouble(kCMTimeZero));
            break;
        case Colour: {
            const KWColor color = dynamic_cast<const QVChannelColorNoAlpha&>(c).getColor(kCMTimeZero);
            out = {color.getRed(), color.getGreen(), color.getBlue()};
            break;
        }
        case Position:
        case Scale: {
            // Position and scale are both read through their common two-part base, so one branch
            // serves the two types.
            const auto& pair = dynamic_cast<const QVChannel2D&>(c);
            out = {pair.getX().getValueAsDouble(kCMTimeZero), pair.getY().getValueAsDouble(kCMTimeZero)};
            break;
        }
        case Rotation: {
            const auto& r = dynamic_cast<const QVChannel3D&>(c);
            out = {r.getX().getValueAsDouble(kCMTimeZero), r.getY().getValueAsDouble(kCMTimeZero),
                   r.getZ().getValueAsDouble(kCMTimeZero)};
            break;
        }
        }
        return out;
    };
    // Uses dynamic_cast, so a class derived from the expected one is accepted as well. The return
    // after the switch covers a value outside the enumerators.
    auto isOfType = [](const QVChannelBase* c, Type type) {
        switch (type) {
        case Percent:
            return dynamic_cast<const QVChannelPercent*>(c) != nullptr;
        case Double:
            return dynamic_cast<const QVChannelDouble*>(c) != nullptr;
        case Colour:
            return dynamic_cast<const QVChannelColorNoAlpha*>(c) != nullptr;
        case Position:
            return dynamic_cast<const QVChannelPosition*>(c) != nullptr;
        case Scale:
            return dynamic_cast<const QVChannelScale*>(c) != nullptr;
        case Rotation:
            return dynamic_cast<const QVChannelRotation3D*>(c) != nullptr;
        }
        return false;
    };
    for (Kind& k : kinds) {
        std::unique_ptr<QVMaterialLayerSequenceFolder> folder(k.folder);
        const auto& children = folder->getChildren();
        // Stops the test on a wrong count, because the loop advances through the rows once per
        // child and would read past the end of the table if the folder had more children than
        // rows.
        ASSERT_EQ(children.size(), k.rows.size()) << k.kind;
        std::size_t i = 0;
        for (const QVChannelBase* child : children) {
            const Row& row = k.rows[i++];
            SCOPED_TRACE(std::string(k.kind) + ": " + row.key);
            // The key goes through the same localisation as the folder's own names, so the check
            // does not depend on the language the tests run in.
            EXPECT_EQ(child->getName(), QVLocalizedString(KWString(row.key)));
            EXPECT_EQ(child->getID(), row.id);
            // An assertion and not an expectation: reading the value of a channel of the wrong
            // type would throw from the reference casts in values.
            ASSERT_TRUE(isOfType(child, row.type));
            if (!row.value.empty()) {
                const std::vector<double> got = values(*child, row.type);
                ASSERT_EQ(got.size(), row.value.size());
                // The tolerance allows for values held in single precision, such as substance's
                // 0.8, which is not exactly the double 0.8.
                for (std::size_t j = 0; j < got.size(); ++j)
                    EXPECT_NEAR(got[j], row.value[j], 1e-6) << j;
            }
        }
    }
}

TEST_F(QVMaterialLayerSequenceFoldersTest, InitialisationSettlesRangesAndNames)
{
    // The constructors run the initialisation, so these objects are examined just as built, with
    // no setter called first.
    QVMaterialDiffuseLayerSequenceFolder diffuse(KWString("D"), nullptr, 1, 0);
    // The three channels have different classes. Casting each to the common base gives the braced
    // list a single element type, without which the loop would not compile.
    for (const QVChannelBase* c : {static_cast<QVChannelBase*>(&diffuse.intensityChannel()),
                                   static_cast<QVChannelBase*>(&diffuse.colorChannel()),
                                   static_cast<QVChannelBase*>(&diffuse.texturePositionChannel())})
        EXPECT_TRUE(c->testFlag(kAlwaysSave)) << c->getID();
    EXPECT_FALSE(diffuse.textureScaleChannel().testFlag(kAlwaysSave)) << "scale and rotation are saved when changed";
    EXPECT_FALSE(diffuse.textureRotationChannel().testFlag(kAlwaysSave));
    EXPECT_FALSE(diffuse.texturePositionChannel().showsMotionPath());
    EXPECT_DOUBLE_EQ(number(diffuse.environmentIntensityChannel()), 1.0);

    QVMaterialFresnelLayerSequenceFolder fresnel(KWString("F"), nullptr, 1, 0);
    // The hard limit lies far above the starting value of 1, so brightness can be driven well past
    // it, while shininess two lines down stops at 1.0.
    EXPECT_DOUBLE_EQ(fresnel.diffuseBrightnessChannel().getMax(), 1000000.0);
    EXPECT_DOUBLE_EQ(fresnel.shininessChannel().getDefaultValue(), 0.5);
    EXPECT_DOUBLE_EQ(fresnel.shininessChannel().getMax(), 1.0);
    EXPECT_DOUBLE_EQ(fresnel.fresnelExponentChannel().getSliderMax(), 10.0);
    EXPECT_DOUBLE_EQ(number(fresnel.fresnelExponentChannel()), 5.0);
    EXPECT_DOUBLE_EQ(number(fresnel.faceOpacityChannel()), 0.2);
    EXPECT_DOUBLE_EQ(number(fresnel.edgeOpacityChannel()), 0.9);

    QVMaterialDistressLayerSequenceFolder distress(KWString("X"), nullptr, 1, 0);
    // The hard limit and the slider's end are separate settings: gain may be set up to 2.0, but
    // its slider stops at 1.0. The Fresnel exponent's slider reaches 10.0 around its starting
    // value of 5.0.
    EXPECT_DOUBLE_EQ(distress.gainChannel().getMax(), 2.0);
    EXPECT_DOUBLE_EQ(distress.gainChannel().getMin(), 0.0);
    EXPECT_DOUBLE_EQ(distress.gainChannel().getSliderMax(), 1.0);

    QVMaterialFinishLayerSequenceFolder finish(KWString("G"), nullptr, 1, 0);
    // Brightness is a two-part scale channel, and its X and Y must not share one label. The lines
    // below look at one part each: the lower limit on Y, the slider on X of shininess.
    EXPECT_NE(finish.brightnessChannel().getX().getName(), finish.brightnessChannel().getY().getName());
    EXPECT_DOUBLE_EQ(finish.brightnessChannel().getY().getMin(), 0.0);
    EXPECT_DOUBLE_EQ(finish.shininessChannel().getX().getSliderMax(), 1.0);
    EXPECT_DOUBLE_EQ(number(finish.brightnessChannel().getX()), 1.0);

    QVMaterialSubstanceLayerSequenceFolder substance(KWString("S"), nullptr, 1, 0);
    EXPECT_NEAR(substance.colorChannel().getColor(kCMTimeZero).getRed(), 0.8f, 1e-6);
    EXPECT_DOUBLE_EQ(number(substance.textureScaleChannel().getX()), 1.0);
}

TEST_F(QVMaterialLayerSequenceFoldersTest, ACopyKeepsTheSourcesStateAndKind)
{
    QVMaterialDiffuseLayerSequenceFolder source(KWString("D"), nullptr, 3, 0);
    // Alpha starts disabled in this kind, so enabling it gives the copy a state that differs from
    // a freshly built folder. If copying ran the initialisation again, alpha would come out off
    // and the 0.25 and 2.0 set here could be lost.
    source.alphaChannel().enable(true, false);
    source.alphaChannel().setValue(kCMTimeZero, 0.25);
    source.textureScaleChannel().getX().setValue(kCMTimeZero, 2.0);
    // Goes through the factory, as a copy made by class does, and the cast confirms that the
    // result is of the source's kind and not a plain folder.
    auto* copy = dynamic_cast<QVMaterialDiffuseLayerSequenceFolder*>(
        QVMaterialDiffuseLayerSequenceFolder_Factory::getInstance()->createChannelCopy(&source, 0));
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<QVChannelBase> owned(copy);
    // A copy that took over the source's children and then also added its own members would list
    // more than the seven IDs of the source.
    EXPECT_EQ(ids(*copy), ids(source)) << "no member is added twice";
    EXPECT_TRUE(copy->alphaChannel().isEnabled()) << "a copy does not run the initialisation";
    EXPECT_DOUBLE_EQ(number(copy->alphaChannel()), 0.25);
    EXPECT_DOUBLE_EQ(number(copy->textureScaleChannel().getX()), 2.0);
    // Left untouched in the source, so it must still be off: the copy takes the state channel by
    // channel and does not switch everything on.
    EXPECT_FALSE(copy->intensityChannel().isEnabled());
    EXPECT_EQ(copy->getFactory(), source.getFactory());
    // The typed accessor must lead to a channel inside the copy. If it pointed at the source's
    // child, edits to the copy would change the source.
    EXPECT_EQ(copy->alphaChannel().getParent(), copy);

    // A clone is of the kind too, with the edited state.
    std::unique_ptr<QVChannelBase> cloned(source.clone());
    auto* kind = dynamic_cast<QVMaterialDiffuseLayerSequenceFolder*>(cloned.get());
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->alphaChannel().isEnabled());
    // A clone belongs to no folder until someone adds it, so the unique_ptr above is its one owner
    // here.
    EXPECT_EQ(kind->getParent(), nullptr);
}

TEST_F(QVMaterialLayerSequenceFoldersTest, HashesLeaveOutTheIdentifiers)
{
    // The four folders differ from the first in one respect each: b in its ID, c in its name, d in
    // a flag. An unequal hash can therefore be traced to one cause.
    QVMaterialBumpMapLayerSequenceFolder a(KWString("B"), nullptr, 3, 0);
    QVMaterialBumpMapLayerSequenceFolder b(KWString("B"), nullptr, 44, 0);
    QVMaterialBumpMapLayerSequenceFolder c(KWString("C"), nullptr, 3, 0);
    QVMaterialBumpMapLayerSequenceFolder d(KWString("B"), nullptr, 3, 0);
    // This is bit 33. A hash that took in just the low 32 bits of the flags would not notice it,
    // and a and d would compare equal.
    d.setFlag(0x200000000ull);
    EXPECT_EQ(a.getHash(), b.getHash()) << "no id in a hash";
    EXPECT_NE(a.getHash(), c.getHash()) << "the name is hashed";
    EXPECT_NE(a.getHash(), d.getHash()) << "the flags are hashed";
}

TEST_F(QVMaterialLayerSequenceFoldersTest, ALayeredMaterialMakesOneFolderPerLayerOfTheLayersKind)
{
    auto empty = material();
    // A material without layers still yields a folder, with the ID passed in and no children. No
    // parent is given, so the test owns the result.
    std::unique_ptr<QVLayeredMaterialSequenceFolder> none(empty->makeSequenceChannelFolder(nullptr, 2000));
    EXPECT_EQ(none->getNumberOfChildren(), 0u);
    EXPECT_EQ(none->getID(), 2000u);
    EXPECT_FALSE(none->testFlag(0x10000));

    auto m = material();
    m->appendLayer(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("Diffuse"), 11));
    // A flat layer stands between two layers with folders of their own kind. It shows that a layer
    // without a special kind is not skipped, so that child i of the folder keeps matching layer i
    // of the material.
    m->appendLayer(new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("Flat"), 12));
    m->appendLayer(new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Shine"), 13));
    QVChannelFolder set(nullptr, KWString("set"), 1);
    // With a parent given, the new folder becomes a child of the set, so the test keeps a plain
    // pointer and does not delete it.
    QVLayeredMaterialSequenceFolder* folder = m->makeSequenceChannelFolder(&set, 2200);
    EXPECT_EQ(folder->getParent(), &set);
    ASSERT_EQ(folder->getNumberOfChildren(), 3u);
    EXPECT_NE(dynamic_cast<QVMaterialDiffuseLayerSequenceFolder*>(folder->getChild(0)), nullptr);
    EXPECT_NE(dynamic_cast<QVMaterialSpecularLayerSequenceFolder*>(folder->getChild(2)), nullptr);
    auto* flat = dynamic_cast<QVMaterialLayerSequenceFolder*>(folder->getChild(1));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->getFactory(), QVMaterialLayerSequenceFolder_Factory::getInstance());
    // The general folder has a single channel, ID 9998, which starts disabled. None of it
    // describes a texture, so the accessor is null and the placement methods below fall back to
    // neutral values.
    EXPECT_EQ(ids(*flat), (std::vector<std::uint32_t>{9998}));
    EXPECT_FALSE(flat->getChild(0)->isEnabled());
    EXPECT_TRUE(flat->getChild(0)->testFlag(0x8000));
    EXPECT_EQ(flat->translationChannel(), nullptr);
    // The starting values and the order of the calls make a method that writes nothing fail.
    // Untouched, the position sum would be -2 and not 0; the scale would keep the zeros from the
    // position call and give a product of 0 and not 1; the rotation sum would be 1 + 1 - 1 = 1 and
    // not 0.
    double x = -1, y = -1, z = -1;
    flat->getImagePosition(kCMTimeZero, x, y, 2.0);
    EXPECT_EQ(x + y, 0.0);
    flat->getImageScale(kCMTimeZero, x, y, 2.0);
    EXPECT_EQ(x * y, 1.0);
    flat->getImageRotation(kCMTimeZero, x, y, z, 2.0);
    EXPECT_EQ(x + y + z, 0.0);
    for (std::size_t i = 0; i < 3; ++i) {
        // Masking and comparing with the whole mask demands that bits 1, 32 and 33 are all set;
        // testing for a nonzero result would pass with one of them.
        EXPECT_EQ(folder->getChild(i)->getFlags() & 0x300000002ull, 0x300000002ull) << i;
        // The folder takes its ID and name from the layer, here 11, 12 and 13, so the two can be
        // matched by ID as well as by position.
        EXPECT_EQ(folder->getChild(i)->getID(), m->getLayer(i)->getID()) << i;
        EXPECT_EQ(folder->getChild(i)->getName(), m->getLayer(i)->getName()) << i;
    }

    // Emptying leaves the folder, detached children gone.
    folder->deleteLayerSequenceFolders();
    EXPECT_EQ(folder->getNumberOfChildren(), 0u);
    // Just the children go. The emptied folder is still in the set, so the pointer stays valid for
    // the second call, which has to cope with an empty folder.
    EXPECT_EQ(set.getNumberOfChildren(), 1u);
    folder->deleteLayerSequenceFolders();
    EXPECT_EQ(folder->getNumberOfChildren(), 0u);
}

TEST_F(QVMaterialLayerSequenceFoldersTest, TheTexturePlacementOfAGlyphComesFromTheFolder)
{
    QVMaterialBumpMapLayerSequenceFolder bump(KWString("B"), nullptr, 3, 0);
    // X and Y get different values, so a method that swapped them, or used one for both, would
    // fail.
    bump.textureScaleChannel().getX().setValue(kCMTimeZero, 2.0);
    bump.textureScaleChannel().getY().setValue(kCMTimeZero, 0.5);
    bump.texturePositionChannel().getX().setValue(kCMTimeZero, 4.0);
    double x = 0, y = 0, z = 0;
    bump.getImageScale(kCMTimeZero, x, y, 3.0);
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 0.5);
    bump.getImagePosition(kCMTimeZero, x, y, 3.0);
    EXPECT_DOUBLE_EQ(x, 4.0);
    bump.getImageRotation(kCMTimeZero, x, y, z, 3.0);
    EXPECT_DOUBLE_EQ(z, 0.0);

    // The emissive kind has the channels but reads none of them.
    QVMaterialEmissiveLayerSequenceFolder emissive(KWString("E"), nullptr, 3, 0);
    // The 3.0 must not come back: getImageScale gives the neutral 1.0 for this kind. The accessor
    // does return the channel, so a non-null scaleChannel() does not mean that the placement
    // methods use it.
    emissive.textureScaleChannel().getX().setValue(kCMTimeZero, 3.0);
    emissive.getImageScale(kCMTimeZero, x, y, 1.0);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_EQ(emissive.scaleChannel(), &emissive.textureScaleChannel());
}

TEST_F(QVMaterialLayerSequenceFoldersTest, AGlyphsColourAndAlphaComeFromTheLayersFolder)
{
    FolderStyle style;
    // Released because the style takes the material over. The plain pointer stays usable until the
    // style is destroyed at the end of the test.
    QVLayeredMaterial* m = material().release();
    style.addMaterial(m);
    auto* diffuse =
        new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("Diffuse"), 11);
    m->appendLayer(diffuse);
    // Red, green and blue all differ, so a result built from the wrong component, or halved in the
    // wrong one, shows up.
    dynamic_cast<QVChannelColorNoAlpha&>(*diffuse->colorChannel())
        .setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, KWColorSpaceCache::sRGB()));
    dynamic_cast<QVChannel&>(*diffuse->alphaChannel()).setValue(kCMTimeZero, 0.8);

    // Made by the layer, so it is of the layer's kind, which the reference cast on the next line
    // relies on. It has no parent and belongs to the test; the style just points at it.
    std::unique_ptr<QVMaterialLayerSequenceFolder> folder(diffuse->makeMaterialLayerSequenceChannelFolder());
    auto& typed = dynamic_cast<QVMaterialDiffuseLayerSequenceFolder&>(*folder);
    style.folder = folder.get();
    // The layer does not hold its folder. It asks the style of its material, passing its own
    // position, and both indices are 0 because this is the only layer of the only material.
    EXPECT_EQ(diffuse->getSequenceChannels(), folder.get());
    ASSERT_FALSE(style.asked.empty());
    EXPECT_EQ(style.asked.back(), (std::pair<int, int>{0, 0})) << "layer index, then material index";

    // The sequence colour channel holds a value of its own, which a glyph
    // never sees: the behaviour's change applies to the layer's colour.
    typed.colorChannel().setColor(kCMTimeZero, KWColor(0.0f, 1.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
    auto* node = new HalvingNode;
    // Attached to red alone, so green and blue must come through unchanged and serve as the
    // control.
    typed.colorChannel().getRed().appendCurveProcessingNode(node);
    // The diffuse folder's channels start disabled, and without these two calls the folder would
    // have no effect on the glyph.
    typed.colorChannel().enable(true, false);
    typed.alphaChannel().enable(true, false);
    typed.alphaChannel().setValue(kCMTimeZero, 0.5);

    // An index of -1 builds the material outside a sequence and gives the layer's own values.
    // Index 3 stands for a glyph: red is 0.8 halved by the node to 0.4, and alpha is 0.8 times the
    // folder's 0.5, also 0.4.
    struct Case {
        double index;
        std::vector<double> color;
        double alpha;
    } cases[] = {
        {-1.0, {0.8, 0.4, 0.2, 1.0}, 0.8},
        {3.0, {0.4, 0.4, 0.2, 1.0}, 0.4},
    };
    for (const Case& c : cases) {
        QVMaterialConstructionInfo info;
        info.sequenceIndex = c.index;
        // Differs from both indices, so the check on lastArgument can tell the argument from the
        // glyph's index.
        info.sequenceArgument = 17.0;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = m->makeVxMaterial(params, state, info, statistics);
        auto* layered = dynamic_cast<VxLayeredMaterial*>(made.get());
        ASSERT_NE(layered, nullptr);
        // The uniforms are looked up per layer of the finished material. Layer 0 is the diffuse
        // layer, as the default layers were removed.
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(layered, layered->getLayers().at(0));
        double v[16] = {};
        ASSERT_TRUE(layered->get(u.color, v));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], c.color[static_cast<std::size_t>(i)], 1e-5) << c.index << " " << i;
        ASSERT_TRUE(layered->get(u.diffuseAlpha, v));
        EXPECT_NEAR(v[0], c.alpha, 1e-6) << c.index;
    }
    // Read before the node is taken out below; the test does not touch the node after that. The
    // value comes from the last pass, the one with index 3.
    EXPECT_DOUBLE_EQ(node->lastArgument, 17.0) << "the glyph's argument reaches the sequence nodes";
    typed.colorChannel().getRed().deleteCurveProcessingNode(node);
    // Read with the node gone, so this is the stored value and not a processed one. It must still
    // be the green set above: the layer's colour was fed through the channel's nodes without being
    // written to the channel.
    const KWColor stored = typed.colorChannel().getColor(kCMTimeZero);
    EXPECT_EQ(stored.getRed(), 0.0f) << "the build writes no channel";
    EXPECT_EQ(stored.getGreen(), 1.0f);
    // Locals are destroyed in reverse order, so the folder goes before the style, whose destructor
    // then removes the material. Clearing the pointer keeps a lookup made during that removal from
    // returning a destroyed folder.
    style.folder = nullptr;
}

TEST_F(QVMaterialLayerSequenceFoldersTest, AGlyphsGlowAlphaIsTheLayersTimesTheFolders)
{
    FolderStyle style;
    QVLayeredMaterial* m = material().release();
    style.addMaterial(m);
    auto* glow = new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("Glow"), 12);
    m->appendLayer(glow);
    glow->alphaChannel().setValue(kCMTimeZero, 0.8);
    std::unique_ptr<QVMaterialLayerSequenceFolder> folder(glow->makeMaterialLayerSequenceChannelFolder());
    auto& typed = dynamic_cast<QVMaterialEmissiveLayerSequenceFolder&>(*folder);
    style.folder = folder.get();
    // Alpha starts disabled in the emissive folder and has to be switched on to count. The colour
    // channel is left off, so this test concerns alpha alone.
    typed.alphaChannel().enable(true, false);
    typed.alphaChannel().setValue(kCMTimeZero, 0.5);

    // Outside a sequence the folder's alpha is ignored.
    for (const auto& [index, alpha] : {std::pair{-1.0, 0.8}, std::pair{3.0, 0.4}}) {
        QVMaterialConstructionInfo info;
        info.sequenceIndex = index;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = m->makeVxMaterial(params, state, info, statistics);
        auto* layered = dynamic_cast<VxLayeredMaterial*>(made.get());
        ASSERT_NE(layered, nullptr);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(layered, layered->getLayers().at(0));
        double v[16] = {};
        // Reads the emission alpha, a different uniform from the diffuseAlpha that the diffuse
        // test reads.
        ASSERT_TRUE(layered->get(u.emissionAlpha, v));
        EXPECT_NEAR(v[0], alpha, 1e-6) << index;
    }
    style.folder = nullptr;
}

TEST_F(QVMaterialLayerSequenceFoldersTest, APaintGlyphsColourAndOpacityComeFromTheFolderOnlyInASequence)
{
    FolderStyle style;
    QVLayeredMaterial* m = material().release();
    style.addMaterial(m);
    auto* paint = new QVMaterialPaintLayer(QVMaterialPaintLayer_Factory::getInstance(), KWString("Paint"), 13);
    m->appendLayer(paint);
    dynamic_cast<QVChannelColorNoAlpha&>(*paint->colorChannel())
        .setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, KWColorSpaceCache::sRGB()));
    std::unique_ptr<QVMaterialLayerSequenceFolder> folder(paint->makeMaterialLayerSequenceChannelFolder());
    auto& typed = dynamic_cast<QVMaterialPaintLayerSequenceFolder&>(*folder);
    style.folder = folder.get();
    // These accessors find the folder through the style, so they work only once style.folder is
    // set; the last line of the test checks the opposite case.
    EXPECT_EQ(paint->getSequenceColorChannel(), &typed.colorChannel());
    EXPECT_EQ(paint->getSequenceOpacityChannel(), &typed.alphaChannel());
    auto* node = new HalvingNode;
    // The folder's colour starts as white. If that white replaced the paint's colour, green would
    // be 1 and not 0.4; with the node on red alone, just red may change, from 0.8 to 0.4.
    typed.colorChannel().getRed().appendCurveProcessingNode(node);
    typed.colorChannel().enable(true, false);
    for (const auto& [index, red] : {std::pair{-1.0, 0.8}, std::pair{3.0, 0.4}}) {
        // Here getColor is called on the layer directly, with no material built, so the info must
        // carry the render parameters itself.
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.renderParams = &params;
        info.sequenceIndex = index;
        float r = 0, g = 0, b = 0, a = 0;
        // Read back in the space the colour was set in, so the components compare directly. The
        // alpha is fetched because the call returns it, but it is not checked.
        paint->getColor(info).getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
        EXPECT_NEAR(r, red, 1e-5) << index;
        EXPECT_NEAR(g, 0.4, 1e-5) << index;
    }
    typed.colorChannel().getRed().deleteCurveProcessingNode(node);
    style.folder = nullptr;
    EXPECT_EQ(paint->getSequenceColorChannel(), nullptr) << "no folder, no sequence colour";
}

// The paint's diffuse part carries the paint's alpha times the glyph's
// sequence opacity, painted with the colour or with the gradient; outside a
// sequence, or with the sequence opacity off, the alpha alone.
TEST_F(QVMaterialLayerSequenceFoldersTest, APaintGlyphsDiffuseOpacityIsTheAlphaTimesTheSequenceOpacity)
{
    FolderStyle style;
    QVLayeredMaterial* m = material().release();
    style.addMaterial(m);
    auto* paint = new QVMaterialPaintLayer(QVMaterialPaintLayer_Factory::getInstance(), KWString("Paint"), 13);
    m->appendLayer(paint);
    paint->setPaintType(0);
    // Sets the paint's own alpha, the factor that must survive in every case below.
    dynamic_cast<QVChannel&>(*paint->getChildWithID(QVMaterialPaintLayer::kAlphaID)).setValue(kCMTimeZero, 0.8);
    std::unique_ptr<QVMaterialLayerSequenceFolder> folder(paint->makeMaterialLayerSequenceChannelFolder());
    auto& typed = dynamic_cast<QVMaterialPaintLayerSequenceFolder&>(*folder);
    style.folder = folder.get();
    ASSERT_EQ(paint->getSequenceOpacityChannel(), &typed.alphaChannel());
    // The value stays at 0.5 for all cases. Whether it counts is decided per case by enabling or
    // disabling the channel.
    typed.alphaChannel().setValue(kCMTimeZero, 0.5);
    // The description handed to appendDiffuseLayer for the part to be built, here with nothing but
    // its type.
    const rt::PropertyList part(rt::PropertyList::Dictionary{{"type", rt::PropertyList(std::string("diffuse"))}});

    // The expected alpha is 0.8 * 0.5 = 0.4 when the index is a glyph's and the sequence opacity
    // is on; if either condition fails, it stays 0.8. The colour type must make no difference,
    // which is why the on cases are repeated with 1.
    struct Case {
        const char* what;
        double colorType;
        double index;
        bool sequenceOn;
        double alpha;
    } cases[] = {
        {"colour, not glyph by glyph", 0, -1.0, true, 0.8},
        {"colour, a glyph", 0, 3.0, true, 0.4},
        {"colour, the sequence opacity off", 0, 3.0, false, 0.8},
        {"gradient, not glyph by glyph", 1, -1.0, true, 0.8},
        {"gradient, a glyph", 1, 3.0, true, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Paint and folder are shared by the cases, so both the colour type and the enabled state
        // are set in every pass; otherwise the disabled state of the third case would carry over
        // into the gradient cases.
        dynamic_cast<QVChannel&>(*paint->getChildWithID(QVMaterialPaintLayer::kColorTypeID)).setValue(kCMTimeZero, c.colorType);
        typed.alphaChannel().enable(c.sequenceOn, false);
        // A new material per case, so a value set in an earlier pass cannot be the one found in
        // force.
        KWPtr<VxLayeredMaterial> made(new VxLayeredMaterial());
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = made;
        info.renderParams = &params;
        info.sequenceIndex = c.index;
        // Returns the layer it added, which is needed to find the uniforms. An empty result ends
        // the test here, before the lookup uses it.
        KWPtr<VxMaterialLayer> layer = paint->appendDiffuseLayer(info, kCMTimeZero, part);
        ASSERT_TRUE(layer);
        // The value in force: the last one set for the uniform.
        const Tintwork::Value* alpha = made->getInForce(VxMaterialLayerUniform::get(made.get(), layer)->diffuseAlpha);
        // Null would mean that the diffuse alpha was never given a value, which must be ruled out
        // before it is read.
        ASSERT_NE(alpha, nullptr);
        double v[16] = {};
        // Read as a single float, so the result is in v[0] and the rest of the buffer is unused.
        alpha->get(Tintwork::TypeFloat, v);
        EXPECT_NEAR(v[0], c.alpha, 1e-6);
    }
    // Cleared for the same reason as in the tests above: the folder is destroyed before the style
    // that points at it.
    style.folder = nullptr;
}

} // namespace qvmateriallayersequencefolders_test
