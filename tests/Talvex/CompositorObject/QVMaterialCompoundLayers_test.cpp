// The material description library and the compound layers built from it:
// the loader on fixture files and bundles, the library the application ships
// (every asset present and its size as written), the subtype selection, the
// renderer layers and uniforms of each kind of part, and the substance kinds.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishOperators.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWWorkingColor.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale.h>
#include <runtime/Bundle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qvmaterialcompoundlayers_test {

using PL = rt::PropertyList;
namespace fs = std::filesystem;

PL dict(std::initializer_list<std::pair<const std::string, PL>> entries)
{
    return PL(PL::Dictionary(entries));
}

PL array(std::initializer_list<PL> items) { return PL(PL::Array(items)); }

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// A folder of the test's own, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::path(::testing::TempDir()) / (std::string("compound-") + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// --- The loader --------------------------------------------------------------------

TEST(QVMaterialDescriptions, FixtureFilesAndAssetKeys)
{
    TempFolder temp;
    EXPECT_TRUE(QVReadMaterialPlist((temp.path / "missing.plist").string()).isNull());
    writeFile(temp.path / "broken.plist", "<plist><dict><key>a</key>");
    EXPECT_TRUE(QVReadMaterialPlist((temp.path / "broken.plist").string()).isNull());
    writeFile(temp.path / "array.plist", "<plist><array/></plist>");
    EXPECT_TRUE(QVReadMaterialPlist((temp.path / "array.plist").string()).isNull()) << "the root is a dictionary";
    writeFile(temp.path / "small.plist",
              "<plist><dict><key>distress</key><dict><key>Scratches</key><array><dict><key>tag</key>"
              "<integer>3</integer></dict></array></dict></dict></plist>");
    const PL root = QVReadMaterialPlist((temp.path / "small.plist").string());
    ASSERT_TRUE(root.isDictionary());
    EXPECT_TRUE(root.valueForKey("distress").valueForKey("Stains").isNull()) << "a kind without descriptions";
    EXPECT_EQ(root.valueForKey("distress").valueForKey("Scratches").array().size(), 1u);

    const PL bare = dict({{"name", "a"}});
    EXPECT_EQ(QVGetAssetWidth(bare), 0u);
    EXPECT_EQ(QVGetAssetHeight(bare), 0u);
    EXPECT_FALSE(QVGetAssetIsTransparent(bare));
    EXPECT_EQ(QVGetAssetSubdir(bare), "");
    const PL sized = dict({{"width", 512}, {"height", 256.0}, {"transparent", true}});
    EXPECT_EQ(QVGetAssetWidth(sized), 512u);
    EXPECT_EQ(QVGetAssetHeight(sized), 256u);
    EXPECT_TRUE(QVGetAssetIsTransparent(sized));

    // Both readings of a view-dependent highlight; inserts as a signed byte.
    EXPECT_TRUE(QVDescriptionIsViewDependent(dict({{"viewDependent", true}})));
    EXPECT_TRUE(QVDescriptionIsViewDependent(dict({{"viewDependent", "YES"}})));
    EXPECT_FALSE(QVDescriptionIsViewDependent(dict({{"viewDependent", "NO"}})));
    EXPECT_FALSE(QVDescriptionIsViewDependent(dict({{"viewDependent", false}})));
    EXPECT_FALSE(QVDescriptionIsViewDependent(PL()));
    EXPECT_EQ(QVDescriptionInserts(dict({{"inserts", 1}})), 1);
    EXPECT_EQ(QVDescriptionInserts(dict({{"inserts", 256}})), 0);
    EXPECT_EQ(QVDescriptionInserts(dict({{"inserts", 255}})), -1);
    EXPECT_EQ(QVDescriptionInserts(dict({})), 0);
    EXPECT_DOUBLE_EQ(QVDescriptionDouble(dict({{"scale", 2}}), "scale", 1.0), 2.0) << "integers are numbers";
    EXPECT_DOUBLE_EQ(QVDescriptionDouble(dict({{"scale", "2"}}), "scale", 1.0), 1.0);
}

TEST(QVMaterialDescriptions, AssetsResolveInsideTheAssetFolderOfTheBundle)
{
    TempFolder temp;
    const fs::path folder = temp.path / "Assets.bundle";
    writeFile(folder / "Info.json", R"({"Identifier": "com.orvane.plexa.test.materialassets"})");
    writeFile(folder / "Resources/PhysicalLayerAssets/Top.png", "x");
    writeFile(folder / "Resources/PhysicalLayerAssets/Wood/Pine.png", "x");
    writeFile(folder / "Resources/Outside.png", "x");
    const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::open(folder.string());
    ASSERT_TRUE(bundle);
    const std::string assets = fs::canonical(folder / "Resources/PhysicalLayerAssets").string();

    struct Case {
        PL asset;
        std::string expected; // relative to the asset folder; empty: no URL
    } cases[] = {
        {dict({{"name", "Top"}, {"extension", "png"}}), "Top.png"},
        {dict({{"name", "Pine"}, {"extension", "png"}, {"subdir", "Wood"}}), "Wood/Pine.png"},
        {dict({{"name", "Pine"}, {"extension", "png"}}), ""},
        {dict({{"name", "Missing"}, {"extension", "png"}}), ""},
        {dict({{"name", "../Outside"}, {"extension", "png"}}), ""},
        {dict({{"name", "Outside"}, {"extension", "png"}, {"subdir", ".."}}), ""},
        {dict({{"extension", "png"}}), ""},
    };
    for (const Case& c : cases) {
        const KWURL url = QVGetAssetURL(c.asset, *bundle);
        if (c.expected.empty())
            EXPECT_TRUE(url.isEmpty()) << url.getPath().toUTF8();
        else
            EXPECT_EQ(url.getPath().toUTF8(), assets + "/" + c.expected);
    }
}

/// The width and height an 8-bit PNG file's header gives; 0 when unreadable.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return {0, 0};
    auto word = [&](int at) {
        return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
               (std::uint32_t(header[at + 2]) << 8) | header[at + 3];
    };
    return {word(16), word(20)};
}

void collectAssets(const PL& value, std::vector<PL>& out)
{
    if (value.isArray()) {
        for (const PL& item : value.array())
            collectAssets(item, out);
    } else if (value.isDictionary()) {
        for (const auto& [key, item] : value.dictionary()) {
            if (key.size() > 6 && key.compare(key.size() - 6, 6, " asset") == 0)
                out.push_back(item);
            else
                collectAssets(item, out);
        }
    }
}

TEST(QVMaterialDescriptions, TheShippedLibraryHasEverySectionAndEveryAssetItNames)
{
    const PL& root = getMaterialPlist();
    ASSERT_TRUE(root.isDictionary()) << "QVMaterials.plist is missing from the core bundle";
    EXPECT_EQ(&root, &getMaterialPlist()) << "read once";
    for (const char* kind : {"Concrete", "Fabric", "Metal", "Plastic", "Stone", "Wood"})
        EXPECT_FALSE(QVGetSubstanceLayerDescriptions(kind).array().empty()) << kind;
    EXPECT_EQ(QVGetSubstanceLayerDescriptions("Metal").array().size(), 10u);
    EXPECT_EQ(QVGetSubstanceLayerDescriptions("Stone").array().size(), 12u);
    EXPECT_EQ(QVGetPaintLayerDescriptions().array().size(), 4u);
    ASSERT_EQ(QVGetFinishLayerDescriptions().array().size(), 5u);
    EXPECT_EQ(QVDescriptionString(QVGetFinishLayerDescriptions().array()[2], "ui name"),
              "Material Finish Selection Brushed");
    for (const char* kind : {"Scratches", "Stains", "Dirt", "Dents", "Wavy", "Bumps", "Perforated", "Wrinkles",
                             "Custom Bumps"})
        EXPECT_TRUE(QVGetDistressLayerDescriptions(kind).isArray()) << kind;
    EXPECT_TRUE(QVGetDistressLayerDescriptions("Rust").isNull());

    std::vector<PL> assets;
    collectAssets(root, assets);
    EXPECT_GT(assets.size(), 100u);
    for (const PL& asset : assets) {
        const KWURL url = QVGetAssetURL(asset);
        ASSERT_FALSE(url.isEmpty()) << QVGetAssetName(asset);
        const auto [w, h] = pngSize(url.getPath().toUTF8());
        EXPECT_EQ(w, QVGetAssetWidth(asset)) << QVGetAssetName(asset);
        EXPECT_EQ(h, QVGetAssetHeight(asset)) << QVGetAssetName(asset);
        EXPECT_LE(w, 512u);
        EXPECT_LE(h, 512u);
    }
}

TEST(QVMaterialDescriptions, TwoThreadsLoadingFirstGetTheOneLibrary)
{
    const PL* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &getMaterialPlist(); });
    std::thread b([&] { seen[1] = &getMaterialPlist(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(seen[0]->isDictionary());
}

// --- The compound layer ------------------------------------------------------------------

/// A compound layer with descriptions of the test's own.
class FixtureLayer : public QVMaterialCompoundLayer {
public:
    FixtureLayer(PL descriptions, std::uint32_t id)
        : QVMaterialCompoundLayer(nullptr, KWString("Fixture"), id), descriptions(std::move(descriptions))
    {
        new QVChannelEnum(0, KWString("a;b;c"), KWString("Type"), this, kLayerTypeID, 0);
        new QVChannelEnum(0, KWString("a;b;c"), KWString("Subtype"), this, kSubTypeID, 0);
        makeCompoundChannels();
    }
    FixtureLayer(const FixtureLayer& other, QVChannelFolder* parent)
        : QVMaterialCompoundLayer(other, parent), descriptions(other.descriptions)
    {
    }
    QVChannelBase* clone() const override { return new FixtureLayer(*this, nullptr); }
    PL getLayerDescriptions(const CMTime&) const override { return descriptions; }
    void setSubtype(double v) { dynamic_cast<QVChannel&>(*getChildWithID(kSubTypeID)).setValue(kCMTimeZero, v); }

    PL descriptions;
};

PL part(const char* type) { return dict({{"type", type}}); }

PL asset(const char* name, const char* subdir)
{
    return dict({{"name", name}, {"extension", "png"}, {"subdir", subdir}, {"width", 128}, {"height", 128}});
}

class QVMaterialCompoundLayerTest : public doctest::ProjectFileFixture {
protected:
    QVMaterialCompoundLayerTest() : ProjectFileFixture("qvcompoundlayers")
    {
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setShowLighting(false);
    }
    static std::unique_ptr<QVLayeredMaterial> material()
    {
        return std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
    }
    KWPtr<VxLayeredMaterial> build(const QVLayeredMaterial& m)
    {
        QVMaterialConstructionInfo info;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = m.makeVxMaterial(params, state, info, statistics);
        return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
    }
    /// Builds one layer of the given parts on its own.
    KWPtr<VxLayeredMaterial> buildParts(PL parts, std::unique_ptr<QVLayeredMaterial>& m, FixtureLayer*& layer)
    {
        m = material();
        layer = new FixtureLayer(array({dict({{"layers", std::move(parts)}})}), 40);
        m->appendLayer(layer);
        return build(*m);
    }
    /// A component of the value in force of a uniform; NaN without one.
    static double value(VxLayeredMaterial& m, const Tintwork::Uniform& u, int component = 0)
    {
        const Tintwork::Value* v = m.getInForce(u);
        if (!v)
            return std::nan("");
        double out[16] = {};
        v->get(Tintwork::TypeFloat, out);
        return out[component];
    }
    static const SamplerAttributes* attributes(VxLayeredMaterial& m, const Tintwork::Sampler& s)
    {
        const VxMaterialSamplerInfo* info = m.getSamplerInfo(s.get());
        return info && info->hasAttributes ? &info->attributes : nullptr;
    }

    QVRenderParams params;
    QVRenderGraphState state;
};

TEST_F(QVMaterialCompoundLayerTest, TheSubtypeSelectsADescriptionByPositionOrByTag)
{
    const PL untagged = array({dict({{"layers", array({part("diffuse")})}}),
                               dict({{"layers", array({part("bump")})}})});
    const PL tagged = array({dict({{"tag", 5}, {"layers", array({part("diffuse")})}}),
                             dict({{"tag", 7}, {"layers", array({part("bump")})}})});
    const PL oneUntagged = array({dict({{"tag", 5}, {"layers", array({part("diffuse")})}}),
                                  dict({{"layers", array({part("bump")})}})});
    struct Case {
        PL descriptions;
        bool setTags;
        double subtype;
        const char* firstType; // null: no layers
    } cases[] = {
        {untagged, false, 0, "diffuse"}, {untagged, false, 1, "bump"},
        {untagged, false, 2, nullptr},   {tagged, true, 7, "bump"},    {tagged, true, 5, "diffuse"},
        {tagged, true, 0, nullptr},      {tagged, true, 1, nullptr},
        // One description without a tag: no tags, the value indexes the list.
        {oneUntagged, true, 1, "bump"},
    };
    for (const Case& c : cases) {
        FixtureLayer layer(c.descriptions, 1);
        if (c.setTags)
            layer.setSubtypeTags();
        layer.setSubtype(c.subtype);
        const PL layers = layer.getCurrentLayers(kCMTimeZero);
        if (!c.firstType) {
            EXPECT_TRUE(layers.isNull()) << c.subtype;
        } else {
            ASSERT_TRUE(layers.isArray()) << c.subtype;
            EXPECT_EQ(QVDescriptionString(layers.array()[0], "type"), c.firstType) << c.subtype;
        }
    }
    // −1 (a pop-up holds no negative value) and past the end select none.
    EXPECT_TRUE(QVMaterialCompoundLayer::selectDescription(untagged, -1, false).isNull());
    EXPECT_TRUE(QVMaterialCompoundLayer::selectDescription(untagged, 2, false).isNull());
    EXPECT_TRUE(QVMaterialCompoundLayer::selectDescription(tagged, 6, true).isNull());
    FixtureLayer tagging(tagged, 1);
    tagging.setSubtypeTags();
    EXPECT_EQ(tagging.getSubTypeChannel()->getTags(), (std::vector<std::int32_t>{5, 7}));
    FixtureLayer notTagging(oneUntagged, 1);
    notTagging.setSubtypeTags();
    EXPECT_FALSE(notTagging.getSubTypeChannel()->hasTags());
}

TEST_F(QVMaterialCompoundLayerTest, PartsBecomeRendererLayersInOrderAndUnknownOnesAreSkipped)
{
    std::unique_ptr<QVLayeredMaterial> m;
    FixtureLayer* layer = nullptr;
    KWPtr<VxLayeredMaterial> made = buildParts(array({part("diffuse"), part("glitter"), part("bump")}), m, layer);
    ASSERT_EQ(made->getLayers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get()));
    EXPECT_TRUE(dynamic_cast<BumpMaterialLayer*>(made->getLayers()[1].get()));
}

TEST_F(QVMaterialCompoundLayerTest, DiffusePartsBlendModesAndTheImageMakesTheColourWhite)
{
    struct Case {
        PL part;
        DiffuseMaterialLayer::ColorOperator mode;
    } cases[] = {
        {part("diffuse"), DiffuseMaterialLayer::ColorOperator::OverDiffuseColor},
        {dict({{"type", "diffuse"}, {"blend mode", "multiply"}}), DiffuseMaterialLayer::ColorOperator::MultiplyDiffuseColor},
        {dict({{"type", "diffuse"}, {"blend mode", "simple multiply"}}),
         DiffuseMaterialLayer::ColorOperator::SimpleMultiplyDiffuseColor},
        {dict({{"type", "diffuse"}, {"blend mode", "over white multiply"}}),
         DiffuseMaterialLayer::ColorOperator::OverWhiteMultiplyDiffuseColor},
        {dict({{"type", "diffuse"}, {"blend mode", "over black screen"}}),
         DiffuseMaterialLayer::ColorOperator::OverBlackScreenDiffuseColor},
        {dict({{"type", "diffuse"}, {"blend mode", "sparkle"}}), DiffuseMaterialLayer::ColorOperator::OverDiffuseColor},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made = buildParts(array({c.part}), m, layer);
        ASSERT_EQ(made->getLayers().size(), 1u);
        auto* d = dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->getBlendMode(), static_cast<std::int32_t>(c.mode));
    }
    std::unique_ptr<QVLayeredMaterial> m;
    FixtureLayer* layer = nullptr;
    KWPtr<VxLayeredMaterial> made = buildParts(
        array({dict({{"type", "diffuse"}, {"image asset", asset("Walnut", "Substance")}, {"brightness", 0.5}})}), m,
        layer);
    const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    EXPECT_NEAR(value(*made, u.color, 0), 1.0, 1e-6) << "white under the image";
    EXPECT_NEAR(value(*made, u.color, 2), 1.0, 1e-6);
    EXPECT_NEAR(value(*made, u.diffuseIntensity), 0.5, 1e-6);
    EXPECT_NEAR(value(*made, u.envIntensity), 0.5, 1e-6);
    const SamplerAttributes* a = attributes(*made, u.textureMap);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->used);
    EXPECT_TRUE(a->checkTransparency);
    EXPECT_EQ(a->wrapMode, Tintwork::WrapRepeat);
    EXPECT_NEAR(value(*made, u.textureMap.textureRect, 0), -64.0, 1e-6) << "the sampler's size from the description";
    EXPECT_NEAR(value(*made, u.textureMap.textureRect, 2), 128.0, 1e-6);
}

TEST_F(QVMaterialCompoundLayerTest, SpecularPartsAnisotropyMapsAndColourModels)
{
    {
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made = buildParts(array({part("specular")}), m, layer);
        auto* s = dynamic_cast<SpecularMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(s);
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_EQ(s->anisotropicModel, SpecularMaterialLayer::Isotropic);
        EXPECT_EQ(s->specularModel, SpecularMaterialLayer::Ward);
        EXPECT_FALSE(made->containsUniform(u.anisotropicAxis)) << "no anisotropic uniforms";
        EXPECT_NEAR(value(*made, u.specularIntensity), 1.0, 1e-6) << "the layer's own default";
        EXPECT_NEAR(value(*made, u.shininess), 0.75, 1e-6);
        EXPECT_NEAR(value(*made, u.specularMetallicScalar), 0.2, 1e-6);
        EXPECT_NEAR(value(*made, u.diffuseAlpha), 0.0, 1e-6);
    }
    {
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made = buildParts(
            array({dict({{"type", "specular"},
                         {"anisotropic", true},
                         {"grooviness", 0.4},
                         {"shininess uses intensity", true},
                         {"specular intensity asset", asset("Brushed_Linear", "Finish")},
                         {"specular shininess asset", asset("Brushed_Linear", "Finish")},
                         {"specular intensity white point", 0.8},
                         {"color model", "solid"}})}),
            m, layer);
        auto* s = dynamic_cast<SpecularMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(s);
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_EQ(s->anisotropicModel, SpecularMaterialLayer::Linear);
        EXPECT_NEAR(value(*made, u.anisotropicAxis, 0), 1.0, 1e-6);
        EXPECT_NEAR(value(*made, u.anisotropicGrooviness), 0.4, 1e-6);
        EXPECT_TRUE(s->shininessUsesIntensity);
        ASSERT_TRUE(attributes(*made, u.specularIntensityMap));
        EXPECT_TRUE(attributes(*made, u.specularIntensityMap)->used);
        EXPECT_FALSE(attributes(*made, u.specularShininessMap) && attributes(*made, u.specularShininessMap)->used)
            << "shininess from the intensity takes no shininess map";
        EXPECT_NEAR(value(*made, u.specularIntensityWhiteLevel), 0.8, 1e-6);
        EXPECT_EQ(s->colorModel, VxMaterialLayer::Solid);
        EXPECT_NEAR(value(*made, u.color, 1), 1.0, 1e-6);
    }
}

TEST_F(QVMaterialCompoundLayerTest, AbsorbLevelsAndBumpTexturesByQuality)
{
    struct AbsorbCase {
        double black, white;
        bool levels;
    } absorbs[] = {{0.0, 1.0, false}, {0.1, 1.0, true}, {0.0, 0.9, true}};
    for (const AbsorbCase& c : absorbs) {
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made =
            buildParts(array({dict({{"type", "absorb"}, {"black point", c.black}, {"white point", c.white}})}), m,
                       layer);
        auto* a = dynamic_cast<AbsorbLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(a);
        EXPECT_EQ(a->remapLevels, c.levels) << c.black << " " << c.white;
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_NEAR(value(*made, u.diffuseIntensity), 0.5, 1e-6);
        EXPECT_NEAR(value(*made, u.specularIntensity), 0.5, 1e-6);
    }
    for (int quality : {5, 6, 7}) {
        params.setRenderQuality(quality);
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made = buildParts(
            array({dict({{"type", "bump"}, {"image asset", asset("Stone_bump", "Substance")}})}), m, layer);
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        const bool lean = quality != 5;
        const SamplerAttributes* plain = attributes(*made, u.bumpMap);
        const SamplerAttributes* lean1 = attributes(*made, u.bumpMapLean1);
        const SamplerAttributes* lean2 = attributes(*made, u.bumpMapLean2);
        EXPECT_EQ(plain && plain->used && plain->bumpKind == 1, !lean) << quality;
        EXPECT_EQ(lean1 && lean1->used && lean1->bumpKind == 2, lean) << quality;
        EXPECT_EQ(lean2 && lean2->used && lean2->bumpKind == 3, lean) << quality;
    }
}

TEST_F(QVMaterialCompoundLayerTest, PlacementModesAndTheRetiredPlacementOfOlderFiles)
{
    FixtureLayer layer(PL(), 1);
    QVChannelMaterialMapTransform* t = layer.getMapTransform();
    ASSERT_TRUE(t);
    struct Case {
        double mode;
        bool triplanar, rotate;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        t->getPlacement().setValue(kCMTimeZero, c.mode);
        EXPECT_EQ(layer.getUseTriplanarMapping(kCMTimeZero), c.triplanar) << c.mode;
        EXPECT_EQ(layer.getShouldRotateSide(kCMTimeZero), c.rotate) << c.mode;
    }
    t->getPlacement().setValue(kCMTimeZero, 0.0);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    EXPECT_FALSE(layer.getPartPlacement(info, kCMTimeZero, dict({{"rotate side", true}})).rotateSide)
        << "mode 0 with rotate side turns it off";

    // A retired scale without its hidden flag came from an older file.
    auto& scale = dynamic_cast<QVChannelScale&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredScaleID));
    scale.setFlags(scale.getFlags() & ~std::uint64_t(0x2));
    scale.setValue(kCMTimeZero, 2.0, 3.0);
    dynamic_cast<QVChannel&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredPlacementID))
        .setValue(kCMTimeZero, 2.0);
    layer.convertRetiredPlacement();
    double sx = 0, sy = 0;
    t->getScale().getValue(kCMTimeZero, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_DOUBLE_EQ(sy, 3.0);
    EXPECT_DOUBLE_EQ(t->getPlacement().getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_TRUE(scale.testFlag(0x2));
    // Once converted, nothing moves again.
    t->getScale().setValue(kCMTimeZero, 5.0, 5.0);
    layer.convertRetiredPlacement();
    t->getScale().getValue(kCMTimeZero, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 5.0);
}

// --- The substance layer ---------------------------------------------------------------

class QVMaterialSubstanceKindsTest : public QVMaterialCompoundLayerTest {
protected:
    QVMaterialSubstanceLayer* substance(QVLayeredMaterial& m, std::int32_t type, std::int32_t subtype)
    {
        auto* layer = new QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(),
                                                   KWString("Material Substance Layer"), 30);
        layer->makeShadingChannels();
        layer->setSubstanceType(type);
        layer->setSubstanceSubtype(subtype);
        m.appendLayer(layer);
        return layer;
    }
};

TEST_F(QVMaterialSubstanceKindsTest, MetalAbsorbsByItsThicknessThenAddsItsDescribedHighlight)
{
    auto m = material();
    QVMaterialSubstanceLayer* layer = substance(*m, QVMaterialSubstanceLayer::kMetal, 2);
    auto* thickness = new QVChannelScale(KWString("Material Substance Thickness"), layer,
                                         QVMaterialSubstanceLayer::kThicknessID, 0, 2);
    thickness->setValue(kCMTimeZero, 1.0, 0.5);
    dynamic_cast<QVChannel&>(*layer->alphaChannel()).setValue(kCMTimeZero, 0.5);
    KWPtr<VxLayeredMaterial> made = build(*m);
    ASSERT_GE(made->getLayers().size(), 2u);
    ASSERT_TRUE(dynamic_cast<AbsorbLayer*>(made->getLayers()[0].get()));
    const auto& a = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    EXPECT_NEAR(value(*made, a.diffuseIntensity), 0.5, 1e-6);
    EXPECT_NEAR(value(*made, a.specularIntensity), 0.25, 1e-6);
    EXPECT_NEAR(value(*made, a.diffuseAlpha), 1.0, 1e-6);
    EXPECT_NEAR(value(*made, a.color, 0), 0.5, 1e-6);
    auto* s = dynamic_cast<SpecularMaterialLayer*>(made->getLayers()[1].get());
    ASSERT_TRUE(s) << "the description of the chrome";
    const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[1]);
    const PL chrome = QVGetSubstanceLayerDescriptions("Metal").array()[2].valueForKey("layers").array()[0];
    EXPECT_NEAR(value(*made, u.shininess), QVDescriptionDouble(chrome, "specular shininess", -1), 1e-6);
    EXPECT_EQ(s->colorModel, VxMaterialLayer::ViewDependent);
}

TEST_F(QVMaterialSubstanceKindsTest, TexturedKindsHooksAndWhatTheyLetShowBelow)
{
    EXPECT_EQ(QVMaterialSubstanceLayer::getDefaultSublayerType(QVMaterialSubstanceLayer::kStone), 9);
    EXPECT_EQ(QVMaterialSubstanceLayer::getDefaultSublayerType(QVMaterialSubstanceLayer::kWood), 0);
    struct Case {
        std::int32_t type;
        double intensity, shininess;
        bool blocks;
        std::size_t layers;
    } cases[] = {
        {QVMaterialSubstanceLayer::kConcrete, 1.0, 0.5, true, 3},
        {QVMaterialSubstanceLayer::kStone, 1.0, 0.75, true, 3},
        {QVMaterialSubstanceLayer::kWood, 1.0, 0.75, true, 3},
        {QVMaterialSubstanceLayer::kFabric, 1.0, 0.75, true, 3},
        {QVMaterialSubstanceLayer::kMetal, 1.0, 0.75, false, 2},
        {QVMaterialSubstanceLayer::kFlat, 1.0, 0.75, false, 1},
        {QVMaterialSubstanceLayer::kGeneric, 1.0, 0.75, false, 1},
        {QVMaterialSubstanceLayer::kNone, 1.0, 0.75, true, 0},
    };
    for (const Case& c : cases) {
        auto m = material();
        QVMaterialSubstanceLayer* layer = substance(*m, c.type, 0);
        EXPECT_DOUBLE_EQ(layer->getSpecularIntensity(PL(), kCMTimeZero), c.intensity) << c.type;
        EXPECT_DOUBLE_EQ(layer->getSpecularShininess(PL(), kCMTimeZero), c.shininess) << c.type;
        EXPECT_EQ(layer->blocksMaterialsBelow(), c.blocks) << c.type;
        if (c.type == QVMaterialSubstanceLayer::kNone)
            continue; // an empty build shows the default substance
        KWPtr<VxLayeredMaterial> made = build(*m);
        EXPECT_EQ(made->getLayers().size(), c.layers) << c.type;
    }
    // The bump gain: the description's times the layer's.
    auto m = material();
    QVMaterialSubstanceLayer* wood = substance(*m, QVMaterialSubstanceLayer::kWood, 0);
    new QVChannelPercent(0.5, KWString("Wood Bump Gain"), wood, QVMaterialSubstanceLayer::kBumpGainID, 0);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    EXPECT_DOUBLE_EQ(wood->getBumpGain(dict({{"bump gain", 0.4}}), kCMTimeZero, info), 0.2);
    EXPECT_DOUBLE_EQ(wood->getBumpGain(PL(), kCMTimeZero, info), 0.5);
}

TEST_F(QVMaterialSubstanceKindsTest, OlderFilesNumberedGenericSixAndFlatSeven)
{
    struct Case {
        double legacy;
        std::int32_t type;
    } cases[] = {{6, QVMaterialSubstanceLayer::kGeneric}, {7, QVMaterialSubstanceLayer::kFlat},
                 {2, QVMaterialSubstanceLayer::kMetal}};
    for (const Case& c : cases) {
        QVMaterialSubstanceLayer layer(nullptr, KWString("Material Substance Layer"), 1);
        layer.makeShadingChannels();
        auto* selection = new QVChannelEnum(0, KWString("a"), KWString("Material Layer Selection"), &layer,
                                            QVMaterialSubstanceLayer::kLegacySelectionID, 0);
        auto* sub = new QVChannelEnum(0, KWString("a"), KWString("Material Layer Subselection"), &layer,
                                      QVMaterialSubstanceLayer::kLegacySubselectionID, 0);
        selection->setValue(kCMTimeZero, c.legacy);
        sub->setValue(kCMTimeZero, 1.0);
        layer.convertLegacySelection();
        EXPECT_EQ(layer.getSubstanceType(), c.type) << c.legacy;
        EXPECT_EQ(layer.getSubstanceSubtype(), 1);
        // Converted once: a second pass changes nothing.
        layer.setSubstanceType(QVMaterialSubstanceLayer::kWood);
        layer.convertLegacySelection();
        EXPECT_EQ(layer.getSubstanceType(), QVMaterialSubstanceLayer::kWood);
    }
}

// --- The finish operators and the finish layer ----------------------------------------------

class QVMaterialFinishTest : public QVMaterialCompoundLayerTest {
protected:
    static KWPtr<SpecularMaterialLayer> specular(VxLayeredMaterial& m, std::intptr_t source)
    {
        KWPtr<SpecularMaterialLayer> s(new SpecularMaterialLayer(source));
        m.appendLayer(s);
        return s;
    }
    static KWHash128 hashOf(VxMaterialLayerOperator& op)
    {
        KWHashWriteStream out;
        op.writeHash(out);
        return out.getHash();
    }
    /// A polish of G, R, O over one highlight: the material's hash and the
    /// glossiness value in force.
    std::pair<KWHash128, double> polish(double g, double r, double o)
    {
        FixtureLayer finish(PL(), 1);
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        KWPtr<SpecularMaterialLayer> s = specular(*m, 7);
        attachPolish(finish, *s, *m, g, r, o);
        const double gloss = m->getLayers().size() > 1
                                 ? value(*m, setUpFinishUniforms(m->getLayers().back()->getID()).glossiness)
                                 : std::nan("");
        return {m->getHash(), gloss};
    }
};

TEST_F(QVMaterialFinishTest, FinishUniformsAreNamedByTheLayerIDWithoutSeparatorAndKept)
{
    FinishUniforms& a = setUpFinishUniforms(12);
    EXPECT_EQ(std::string(a.glossiness->name.str()), "glossiness12");
    EXPECT_EQ(std::string(a.reflectivity->name.str()), "reflectivity12");
    EXPECT_EQ(&setUpFinishUniforms(12), &a) << "asked again, the same record";
    EXPECT_EQ(setUpFinishUniforms(12).glossiness.get(), a.glossiness.get());
}

TEST_F(QVMaterialFinishTest, TheSpecularSearchTakesTheTopRunOfOneSource)
{
    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    std::vector<SpecularMaterialLayerBase*> found;
    findSpecularLayers(*m, found);
    EXPECT_TRUE(found.empty());
    KWPtr<SpecularMaterialLayer> a = specular(*m, 1);
    KWPtr<SpecularMaterialLayer> b = specular(*m, 2);
    KWPtr<VxMaterialLayer> c(new DummyMaterialLayer(2));
    m->appendLayer(c);
    findSpecularLayers(*m, found);
    EXPECT_EQ(found, (std::vector<SpecularMaterialLayerBase*>{b.get()}));
    KWPtr<VxLayeredMaterial> two(new VxLayeredMaterial());
    KWPtr<SpecularMaterialLayer> lower = specular(*two, 1);
    KWPtr<SpecularMaterialLayer> upper = specular(*two, 1);
    findSpecularLayers(*two, found);
    EXPECT_EQ(found, (std::vector<SpecularMaterialLayerBase*>{upper.get(), lower.get()}));
}

TEST_F(QVMaterialFinishTest, PolishOperatorsByGlossinessAndTheirHashes)
{
    struct Case {
        double g, o;
        bool up;
        double uniform;
    } cases[] = {{0.5, 1.0, false, 0.5}, {0.5, 0.3, false, 0.5}, {1.0, 1.0, true, 1.0}, {0.0, 1.0, false, 0.0},
                 {0.9, 0.5, true, 0.7}};
    for (const Case& c : cases) {
        FixtureLayer finish(PL(), 1);
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        KWPtr<SpecularMaterialLayer> s = specular(*m, 7);
        attachPolish(finish, *s, *m, c.g, 0.0, c.o);
        ASSERT_EQ(m->getLayers().size(), 2u) << c.g;
        const std::int32_t carrier = m->getLayers()[1]->getID();
        EXPECT_EQ(carrier, 1);
        EXPECT_EQ(dynamic_cast<ApplyGlossinessUp*>(s->glossinessOperator.get()) != nullptr, c.up) << c.g;
        EXPECT_EQ(dynamic_cast<ApplyGlossinessDown*>(s->glossinessOperator.get()) != nullptr, !c.up) << c.g;
        EXPECT_TRUE(dynamic_cast<ApplyReflectivity*>(s->reflectivityOperator.get()));
        EXPECT_NEAR(value(*m, setUpFinishUniforms(carrier).glossiness), c.uniform, 1e-6) << c.g;
        EXPECT_NEAR(value(*m, setUpFinishUniforms(carrier).reflectivity), 1.0 - c.o, 1e-6) << c.g;
    }
    // Below the least opacity nothing at all is added.
    {
        FixtureLayer finish(PL(), 1);
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        KWPtr<SpecularMaterialLayer> s = specular(*m, 7);
        attachPolish(finish, *s, *m, 1.0, 1.0, 0.000005);
        EXPECT_EQ(m->getLayers().size(), 1u);
        EXPECT_FALSE(s->glossinessOperator);
        EXPECT_TRUE(m->getUniformValues().empty());
    }
    // Uniform values stay out of the hash; the side of 0.5 does not.
    EXPECT_EQ(polish(0.6, 1.0, 1.0).first, polish(0.95, 0.2, 0.7).first);
    EXPECT_EQ(polish(0.1, 1.0, 1.0).first, polish(0.5, 1.0, 1.0).first);
    EXPECT_NE(polish(0.5, 1.0, 1.0).first, polish(0.51, 1.0, 1.0).first);
    // An operator's hash: its class, then what it wraps.
    ApplyGlossinessUp up(3);
    const KWHash128 alone = hashOf(up);
    up.next = KWPtr<VxMaterialLayerOperator>(new ApplyReflectivity(3));
    EXPECT_NE(hashOf(up), alone);
    ApplyGlossinessUp other(9);
    other.next = KWPtr<VxMaterialLayerOperator>(new ApplyReflectivity(9));
    EXPECT_EQ(hashOf(up), hashOf(other)) << "the layer ID is not hashed";
}

TEST_F(QVMaterialFinishTest, PolishOverTwoHighlightsAndOverNone)
{
    FixtureLayer finish(PL(), 1);
    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    KWPtr<SpecularMaterialLayer> lower = specular(*m, 5);
    KWPtr<SpecularMaterialLayer> upper = specular(*m, 5);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    info.layeredMaterial = m;
    appendPolishToMaterial(finish, info, array({part("specular")}), 0.8, 1.0, 1.0);
    ASSERT_EQ(m->getLayers().size(), 4u) << "two carriers, no highlight from the description";
    EXPECT_EQ(m->getLayers()[2]->getID() + 1, m->getLayers()[3]->getID());
    EXPECT_TRUE(upper->glossinessOperator);
    EXPECT_TRUE(lower->glossinessOperator);

    KWPtr<VxLayeredMaterial> empty(new VxLayeredMaterial());
    info.layeredMaterial = empty;
    appendPolishToMaterial(finish, info, array({part("specular")}), 0.8, 1.0, 1.0);
    ASSERT_EQ(empty->getLayers().size(), 2u) << "the description's highlight, then its carrier";
    EXPECT_TRUE(dynamic_cast<SpecularMaterialLayer*>(empty->getLayers()[0].get()));
    KWPtr<VxLayeredMaterial> none(new VxLayeredMaterial());
    info.layeredMaterial = none;
    appendPolishToMaterial(finish, info, array({part("diffuse")}), 0.8, 1.0, 1.0);
    EXPECT_EQ(none->getLayers().size(), 1u) << "still no highlight: nothing more";
}

TEST_F(QVMaterialFinishTest, EnamelCoatsTheTopHighlightAndAWrongDescriptionStopsSafely)
{
    FixtureLayer finish(PL(), 1);
    const KWWorkingColor highlight(0.2f, 0.4f, 0.6f, 1.0f, KWColorSpaceCache::sRGB());
    struct Case {
        PL parts;
        double opacity;
        bool coated;
    } cases[] = {{array({part("specular")}), 1.0, true},
                 {array({part("specular")}), 0.000005, false},
                 {array({part("diffuse")}), 1.0, false}};
    for (const Case& c : cases) {
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = m;
        appendEnamelToMaterial(finish, info, c.parts, 0.9, highlight, 0.5, c.opacity);
        ASSERT_EQ(m->getLayers().size(), 2u);
        auto* carrier = dynamic_cast<DummyMaterialLayer*>(m->getLayers()[0].get());
        ASSERT_TRUE(carrier) << "the carrier lies below the description's layers";
        EXPECT_EQ(carrier->operators.size(), 1u);
        EXPECT_FALSE(carrier->affectedByBump);
        auto* top = dynamic_cast<SpecularMaterialLayer*>(m->getLayers()[1].get());
        if (!c.coated) {
            if (top) {
                EXPECT_FALSE(top->fresnelOperator);
                EXPECT_FALSE(top->reflectivityOperator);
            }
            continue;
        }
        ASSERT_TRUE(top);
        EXPECT_EQ(top->colorModel, VxMaterialLayer::Solid);
        EXPECT_TRUE(top->fresnelOperator);
        EXPECT_TRUE(dynamic_cast<ApplyReflectivity*>(top->reflectivityOperator.get()));
        const auto& u = *VxMaterialLayerUniform::get(m.get(), m->getLayers()[1]);
        EXPECT_NEAR(value(*m, u.color, 0), 0.2, 1e-6);
        EXPECT_NEAR(value(*m, u.color, 2), 0.6, 1e-6);
        EXPECT_NEAR(value(*m, u.shininess), 0.9, 1e-6) << "G unscaled, the description's value overridden";
        EXPECT_NEAR(value(*m, u.envShininess), 0.9, 1e-6);
        EXPECT_NEAR(value(*m, setUpFinishUniforms(top->getID()).reflectivity), 0.5, 1e-6);
    }
}

TEST_F(QVMaterialFinishTest, TheFinishTypePicksItsDescriptionAndUnknownOnesBuildNothing)
{
    struct Case {
        std::int32_t type, subtype;
        bool built;
    } cases[] = {{QVMaterialFinishLayer::kPolish, 0, true},   {QVMaterialFinishLayer::kEnamel, 0, true},
                 {QVMaterialFinishLayer::kBrushed, 0, true},  {QVMaterialFinishLayer::kBrushed, 1, true},
                 {QVMaterialFinishLayer::kTextured, 2, true}, {QVMaterialFinishLayer::kBrushed, 40, false},
                 {9, 0, false},                               {QVMaterialFinishLayer::kSpecular, 0, false}};
    for (const Case& c : cases) {
        auto m = material();
        auto* finish = new QVMaterialFinishLayer(nullptr, KWString("anything"), 50);
        finish->makeFinishChannels();
        finish->setFinishType(c.type);
        finish->setFinishSubtype(c.subtype);
        EXPECT_EQ(std::string(finish->getName().toUTF8()), "Finish") << "always the finish layer's name";
        m->appendLayer(finish);
        KWPtr<VxLayeredMaterial> made = build(*m);
        std::vector<SpecularMaterialLayerBase*> found;
        findSpecularLayers(*made, found);
        const bool polished = !found.empty() && found.front()->reflectivityOperator;
        EXPECT_EQ(polished, c.built) << c.type << "/" << c.subtype;
    }
}

TEST_F(QVMaterialFinishTest, BrushingRulesAxesAndTheCylinderPoint)
{
    // The linear axis: T⁻¹ applied to (1, 0, 0), at quarter turns and for a singular T.
    for (int quarter = 0; quarter < 4; ++quarter) {
        KWMatrix44Tmpl<double> t;
        t.leftRotate(quarter * 3.14159265358979323846 / 2.0, KWMatrix44Tmpl<double>::kZAxis);
        const KWVector3<double> axis = QVMaterialFinishLayer::linearBrushAxis(t);
        const double expectedX[] = {1, 0, -1, 0}, expectedY[] = {0, -1, 0, 1};
        EXPECT_NEAR(axis.x, expectedX[quarter], 1e-9) << quarter;
        EXPECT_NEAR(axis.y, expectedY[quarter], 1e-9) << quarter;
    }
    KWMatrix44Tmpl<double> singular;
    singular(0, 0) = 0.0;
    const KWVector3<double> fallback = QVMaterialFinishLayer::linearBrushAxis(singular);
    EXPECT_EQ(fallback.x, 1.0);
    EXPECT_EQ(fallback.y, 0.0);
    // The cylinder's centre for a pure translation is the translation.
    KWMatrix44Tmpl<double> moved;
    moved(0, 3) = 2.0;
    moved(1, 3) = 3.0;
    const KWVector3<double> centre = QVMaterialFinishLayer::cylinderPoint(moved);
    EXPECT_NEAR(centre.x, 2.0, 1e-9);
    EXPECT_NEAR(centre.y, 3.0, 1e-9);
    EXPECT_NEAR(centre.z, 0.0, 1e-9);

    QVMaterialFinishLayer finish(nullptr, KWString(), 1);
    finish.makeFinishChannels();
    auto depth = [&](double v) {
        dynamic_cast<QVChannel&>(*finish.getChildWithID(QVMaterialFinishLayer::kBumpDepthID)).setValue(kCMTimeZero, v);
    };
    const std::string brushed = "Material Finish Selection Brushed", textured = "Material Finish Selection Textured";
    const PL circularPart = dict({{"grooviness", 0.5}, {"specular intensity", 1.0}});
    EXPECT_EQ(finish.getAnisoModel(textured, "", kCMTimeZero), QVMaterialFinishLayer::kIsotropic);
    EXPECT_EQ(finish.getAnisoModel(brushed, "Material Finish Brushed Circular", kCMTimeZero),
              QVMaterialFinishLayer::kCylindrical);
    finish.setFinishSubtype(3);
    EXPECT_EQ(finish.getAnisoModel(brushed, "Material Finish Brushed Swirls", kCMTimeZero),
              QVMaterialFinishLayer::kAngleMap);
    struct Case {
        std::string subtype;
        double depth;
        bool invert;
        double groove; // (intensity × grooviness + 1) / 2
    } cases[] = {
        {"Material Finish Brushed Swirls", 0.5, false, 0.7},
        {"Material Finish Brushed Swirls", 2.0, false, 0.9},
        {"Material Finish Brushed Circular", 1.0, false, 0.75},
        {"Material Finish Brushed Circular", 1.0, true, 0.25},
    };
    for (const Case& c : cases) {
        depth(c.depth);
        dynamic_cast<QVChannel&>(*finish.getChildWithID(QVMaterialFinishLayer::kInvertBumpID))
            .setValue(kCMTimeZero, c.invert ? 1.0 : 0.0);
        const std::int32_t model = finish.getAnisoModel(brushed, c.subtype, kCMTimeZero);
        const double g = finish.getFinishSpecularIntensity(brushed, c.subtype, circularPart, kCMTimeZero) *
                         finish.getAnisoGrooviness(model, c.subtype, circularPart, kCMTimeZero);
        EXPECT_NEAR((g + 1.0) * 0.5, c.groove, 1e-9) << c.subtype << " " << c.depth;
    }
    EXPECT_DOUBLE_EQ(finish.getFinishSpecularIntensity(textured, "", PL(), kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(finish.getAnisoGrooviness(QVMaterialFinishLayer::kIsotropic, "x", PL(), kCMTimeZero), 0.0);
}

TEST_F(QVMaterialFinishTest, FourThreadsPolishingAtOnceShareOneUniformTable)
{
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &done] {
            FixtureLayer finish(PL(), 1);
            for (int i = 0; i < 20; ++i) {
                KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
                for (int k = 0; k < t + i % 3; ++k)
                    m->appendLayer(KWPtr<VxMaterialLayer>(new DummyMaterialLayer(3)));
                KWPtr<SpecularMaterialLayer> s(new SpecularMaterialLayer(9));
                m->appendLayer(s);
                QVMaterialLayerBase::LayeredMaterialInfo info;
                info.layeredMaterial = m;
                if (i % 2)
                    appendPolishToMaterial(finish, info, PL(), 0.8, 0.9, 1.0);
                else
                    appendEnamelToMaterial(finish, info, array({}), 0.8,
                                           KWWorkingColor(1, 1, 1, 1, KWColorSpaceCache::sRGB()), 0.9, 1.0);
            }
            ++done;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(done.load(), 4);
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(std::string(setUpFinishUniforms(id).glossiness->name.str()), "glossiness" + std::to_string(id));
}

} // namespace qvmaterialcompoundlayers_test
