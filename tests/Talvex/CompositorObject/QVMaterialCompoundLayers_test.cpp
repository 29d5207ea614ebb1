// The material description library and the compound layers built from it:
// the loader on fixture files and bundles, the library the application ships
// (every asset present and its size as written), the subtype selection, the
// renderer layers and uniforms of each kind of part, and the substance kinds.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFinishOperators.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWVector3.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureEvaluator.h>

#include <kernwell/KWColorHSB.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWWorkingColor.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelScale.h>
#include <runtime/Bundle.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/TextureMetaData.h>
#include <rasterine/GLConstants.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace qvmaterialcompoundlayers_test {

using PL = rt::PropertyList;
namespace fs = std::filesystem;

// Builds a property-list dictionary from a braced list, so descriptions can be written inline and
// nested with array() below. An empty dict({}) is still a dictionary, unlike a default PL(), which
// is null; several tests depend on that difference when they check what a missing description
// does.
PL dict(std::initializer_list<std::pair<const std::string, PL>> entries)
{
    return PL(PL::Dictionary(entries));
}

// The list counterpart of dict(). An empty array({}) is a list without items and not a null value;
// the tag tests pass both forms, because "no sub-types" and "no library" reach the code as
// different values.
PL array(std::initializer_list<PL> items) { return PL(PL::Array(items)); }

// The parent folders are made first because an output stream creates a file but no missing
// directories. Binary mode keeps the bytes exactly as given on every platform, so the text a test
// writes is the text the loader reads.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file. A caller may therefore open the file for reading as soon as the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

/// A folder of the test's own, removed afterwards.
class TempFolder {
public:
    // Derives the folder from the name of the running test, so tests with different names do not
    // meet in the shared temporary directory. Two objects in one test would share a folder, and
    // the second would empty what the first had written.
    TempFolder()
    {
        // GoogleTest returns null here when no test is running, so a TempFolder may be made only
        // inside a test body or its fixture, not as a global object.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::path(::testing::TempDir()) / (std::string("compound-") + info->name());
        // An earlier run that was killed leaves its folder behind, since no destructor ran.
        // Clearing it first means stale files cannot satisfy, or spoil, a check about missing
        // files.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Runs on each way out of the test body, including the early return a failed ASSERT makes, so
    // a failing test does not leave its folder behind either.
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// --- The loader --------------------------------------------------------------------

TEST(QVMaterialDescriptions, FixtureFilesAndAssetKeys)
{
    TempFolder temp;
    // A file that is absent, one that is cut off and one whose root is not a dictionary all give
    // the same null value, and none of them throws. Callers thus need a single isNull() check
    // after reading.
    EXPECT_TRUE(QVReadMaterialPlist((temp.path / "missing.plist").string()).isNull());
    // The text stops inside the dictionary: the key "a" has no value and the tags stay open. The
    // reader must drop the whole file and not return the part it had read up to that point.
    writeFile(temp.path / "broken.plist", "<plist><dict><key>a</key>");
    EXPECT_TRUE(QVReadMaterialPlist((temp.path / "broken.plist").string()).isNull());
    writeFile(temp.path / "array.plist", "<plist><array/></plist>");
    EXPECT_TRUE(QVReadMaterialPlist((temp.path / "array.plist").string()).isNull()) << "the root is a dictionary";
    // The smallest file of the library's shape: a section, a kind inside it, and a list of
    // descriptions with their tags. It exercises nesting three levels deep with an integer at the
    // end.
    writeFile(temp.path / "small.plist",
              "<plist><dict><key>distress</key><dict><key>Scratches</key><array><dict><key>tag</key>"
              "<integer>3</integer></dict></array></dict></dict></plist>");
    const PL root = QVReadMaterialPlist((temp.path / "small.plist").string());
    ASSERT_TRUE(root.isDictionary());
    // Looking up an unknown key gives a null value, so lookups can be chained without a check
    // between them. The known kind next to it still answers its one description.
    EXPECT_TRUE(root.valueForKey("distress").valueForKey("Stains").isNull()) << "a kind without descriptions";
    EXPECT_EQ(root.valueForKey("distress").valueForKey("Scratches").array().size(), 1u);

    // An asset that states only its name answers zero sizes, not transparent and an empty
    // subfolder. The accessors therefore give usable defaults instead of failing on a sparse
    // entry.
    const PL bare = dict({{"name", "a"}});
    EXPECT_EQ(QVGetAssetWidth(bare), 0u);
    EXPECT_EQ(QVGetAssetHeight(bare), 0u);
    EXPECT_FALSE(QVGetAssetIsTransparent(bare));
    EXPECT_EQ(QVGetAssetSubdir(bare), "");
    // The height is given as a real number and the width as an integer on purpose. Both are read
    // as whole pixels, 512 and 256, because a property list may hold either form.
    const PL sized = dict({{"width", 512}, {"height", 256.0}, {"transparent", true}});
    EXPECT_EQ(QVGetAssetWidth(sized), 512u);
    EXPECT_EQ(QVGetAssetHeight(sized), 256u);
    EXPECT_TRUE(QVGetAssetIsTransparent(sized));

    // Both readings of a view-dependent highlight; inserts as a signed byte.
    EXPECT_TRUE(QVDescriptionIsViewDependent(dict({{"viewDependent", true}})));
    // The flag may be a boolean or the word YES or NO. The string "NO" must read as false: a rule
    // that took any non-empty string as true would turn the highlight view-dependent.
    EXPECT_TRUE(QVDescriptionIsViewDependent(dict({{"viewDependent", "YES"}})));
    EXPECT_FALSE(QVDescriptionIsViewDependent(dict({{"viewDependent", "NO"}})));
    EXPECT_FALSE(QVDescriptionIsViewDependent(dict({{"viewDependent", false}})));
    EXPECT_FALSE(QVDescriptionIsViewDependent(PL()));
    // Only the low eight bits count, read with their sign. 256 is 0x100, whose low byte is 0, so
    // it gives 0; 255 is 0xFF, which as a signed byte is -1. A missing key gives 0.
    EXPECT_EQ(QVDescriptionInserts(dict({{"inserts", 1}})), 1);
    EXPECT_EQ(QVDescriptionInserts(dict({{"inserts", 256}})), 0);
    EXPECT_EQ(QVDescriptionInserts(dict({{"inserts", 255}})), -1);
    EXPECT_EQ(QVDescriptionInserts(dict({})), 0);
    EXPECT_DOUBLE_EQ(QVDescriptionDouble(dict({{"scale", 2}}), "scale", 1.0), 2.0) << "integers are numbers";
    // The string "2" is not converted, so the caller's default of 1.0 comes back. Text in a
    // numeric field behaves like an absent field here, not like its digits.
    EXPECT_DOUBLE_EQ(QVDescriptionDouble(dict({{"scale", "2"}}), "scale", 1.0), 1.0);
}

TEST(QVMaterialDescriptions, AssetsResolveInsideTheAssetFolderOfTheBundle)
{
    TempFolder temp;
    const fs::path folder = temp.path / "Assets.bundle";
    // The bundle is assembled by hand from an information file with an identifier and a Resources
    // folder. Bundle::open is called only after all files are in place.
    writeFile(folder / "Info.json", R"({"Identifier": "com.orvane.plexa.test.materialassets"})");
    writeFile(folder / "Resources/PhysicalLayerAssets/Top.png", "x");
    writeFile(folder / "Resources/PhysicalLayerAssets/Wood/Pine.png", "x");
    // This file really exists, one level above the asset folder. The two cases that reach for it
    // through ".." can then fail only because the lookup refuses to leave the folder, not because
    // nothing is there.
    writeFile(folder / "Resources/Outside.png", "x");
    const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::open(folder.string());
    ASSERT_TRUE(bundle);
    // The canonical form resolves symbolic links, which temporary directories often contain, so
    // the later string comparison is between real paths. It needs an existing folder and so has to
    // follow the writes above.
    const std::string assets = fs::canonical(folder / "Resources/PhysicalLayerAssets").string();

    // Each row is one asset description and the file it should lead to. Pine without its subfolder
    // finds nothing, which shows that the search is not recursive; a name or a subfolder holding
    // ".." finds nothing either, and an entry without a name is no error.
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
        // The two-argument form looks in the bundle given here. The library test further down uses
        // the form without a bundle.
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
    // A file that cannot be opened makes the read below fail, and the function then returns 0 by
    // 0. The same happens when the file is shorter than the 24 bytes wanted.
    std::ifstream file(path, std::ios::binary);
    // A PNG begins with an 8-byte signature, then a 4-byte chunk length and the 4 letters IHDR, so
    // the width starts at byte 16 and the height at byte 20. 24 bytes are therefore just enough to
    // hold both.
    unsigned char header[24] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return {0, 0};
    // PNG stores its numbers with the highest byte first, so the word is put together by shifts,
    // whatever the machine's own byte order. Each byte is widened before the shift, as 24 places
    // would overflow a signed int. The bytes 0, 0, 2, 0 give 512.
    auto word = [&](int at) {
        return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
               (std::uint32_t(header[at + 2]) << 8) | header[at + 3];
    };
    return {word(16), word(20)};
}

// Walks the whole property list depth first and gathers the values that describe assets. Lists and
// dictionaries are entered, plain values are ignored, and out is only appended to, so one vector
// can serve the entire recursion.
void collectAssets(const PL& value, std::vector<PL>& out)
{
    if (value.isArray()) {
        for (const PL& item : value.array())
            collectAssets(item, out);
    } else if (value.isDictionary()) {
        for (const auto& [key, item] : value.dictionary()) {
            // An asset is recognised by its key ending in " asset", as in "image asset" or "mask
            // asset". The length check needs at least one character before that ending and keeps
            // compare() from starting before the string. A matching value is taken whole and not
            // searched further.
            if (key.size() > 6 && key.compare(key.size() - 6, 6, " asset") == 0)
                out.push_back(item);
            else
                collectAssets(item, out);
        }
    }
}

TEST(QVMaterialDescriptions, TheShippedLibraryHasEverySectionAndEveryAssetItNames)
{
    // The result is held by reference because the address itself is checked: a second call has to
    // return the same object, so the file is not read or copied again.
    const PL& root = getMaterialPlist();
    ASSERT_TRUE(root.isDictionary()) << "QVMaterials.plist is missing from the core bundle";
    EXPECT_EQ(&root, &getMaterialPlist()) << "read once";
    for (const char* kind : {"Concrete", "Fabric", "Metal", "Plastic", "Stone", "Wood"})
        EXPECT_FALSE(QVGetSubstanceLayerDescriptions(kind).array().empty()) << kind;
    // These counts pin the shipped data that other code addresses by number: metal 2 is taken as
    // the chrome and metal 9 as the custom one in later tests, and stone 9 is a default subtype.
    // Adding or removing an entry shifts such numbers.
    EXPECT_EQ(QVGetSubstanceLayerDescriptions("Metal").array().size(), 10u);
    EXPECT_EQ(QVGetSubstanceLayerDescriptions("Stone").array().size(), 12u);
    EXPECT_EQ(QVGetPaintLayerDescriptions().array().size(), 4u);
    // Asserted and not merely expected, because the next check reads item 2 of this list and would
    // run past the end of a shorter one.
    ASSERT_EQ(QVGetFinishLayerDescriptions().array().size(), 5u);
    EXPECT_EQ(QVDescriptionString(QVGetFinishLayerDescriptions().array()[2], "ui name"),
              "Material Finish Selection Brushed");
    for (const char* kind : {"Scratches", "Stains", "Dirt", "Dents", "Wavy", "Bumps", "Perforated", "Wrinkles",
                             "Custom Bumps"})
        EXPECT_TRUE(QVGetDistressLayerDescriptions(kind).isArray()) << kind;
    // A kind the library does not know gives null, while each kind it knows gives a list. Callers
    // can tell an unknown kind from a known one by this.
    EXPECT_TRUE(QVGetDistressLayerDescriptions("Rust").isNull());

    std::vector<PL> assets;
    collectAssets(root, assets);
    // Guards the loop that follows: if the walk found nothing, that loop would run zero times and
    // pass without having checked a single file.
    EXPECT_GT(assets.size(), 100u);
    for (const PL& asset : assets) {
        const KWURL url = QVGetAssetURL(asset);
        // Stops at the first asset without a file, since there is no path to open after that. The
        // asset's name is printed, as the loop covers more than a hundred of them.
        ASSERT_FALSE(url.isEmpty()) << QVGetAssetName(asset);
        // The size comes from the file's own header and is held against the description, because
        // samplers are set up from the described size. An unreadable file reports 0 by 0, which
        // does not match a described size other than zero.
        const auto [w, h] = pngSize(url.getPath().toUTF8());
        EXPECT_EQ(w, QVGetAssetWidth(asset)) << QVGetAssetName(asset);
        EXPECT_EQ(h, QVGetAssetHeight(asset)) << QVGetAssetName(asset);
        // Caps the shipped textures at 512 pixels a side, checked on the files themselves and not
        // on what the descriptions claim.
        EXPECT_LE(w, 512u);
        EXPECT_LE(h, 512u);
    }
}

TEST(QVMaterialDescriptions, TwoThreadsLoadingFirstGetTheOneLibrary)
{
    // Each thread writes to a slot of its own, so the two do not race in the test itself. The
    // slots are read only after both joins, which make the writes visible to this thread.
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
    // Creates by hand the two pop-ups a compound layer looks up by ID, type and sub-type, and then
    // lets the base class add its common channels. Passing `this` as the parent makes them
    // children of the layer, found later through getChildWithID. Tests that need only channels
    // pass a null description list.
    FixtureLayer(PL descriptions, std::uint32_t id)
        : QVMaterialCompoundLayer(nullptr, KWString("Fixture"), id), descriptions(std::move(descriptions))
    {
        new QVChannelEnum(0, KWString("a;b;c"), KWString("Type"), this, kLayerTypeID, 0);
        new QVChannelEnum(0, KWString("a;b;c"), KWString("Subtype"), this, kSubTypeID, 0);
        makeCompoundChannels();
    }
    // Makes no channels of its own: copying them is left to the base class's copy constructor.
    // Only the fixture's extra member has to be carried over here.
    FixtureLayer(const FixtureLayer& other, QVChannelFolder* parent)
        : QVMaterialCompoundLayer(other, parent), descriptions(other.descriptions)
    {
    }
    // The copy has no parent, so whoever calls clone() receives a free-standing layer and decides
    // where it goes.
    QVChannelBase* clone() const override { return new FixtureLayer(*this, nullptr); }
    // Answers whatever the member holds at the time of the call and ignores the time. Tests can
    // therefore swap `descriptions` on a finished layer and see how the base class reacts.
    PL getLayerDescriptions(const CMTime&) const override { return descriptions; }
    // Stores a plain number in the sub-type pop-up. It acts as a position in the description list,
    // or as a tag once setSubtypeTags() has given the pop-up tags. The reference cast throws if
    // the child is not a value channel, so a wrong ID of another kind does not go unnoticed.
    void setSubtype(double v) { dynamic_cast<QVChannel&>(*getChildWithID(kSubTypeID)).setValue(kCMTimeZero, v); }

    PL descriptions;
};

// A part with nothing but its type, so that each value found on the resulting renderer layer is a
// default and not something the description asked for.
PL part(const char* type) { return dict({{"type", type}}); }

// Describes an image asset as 128 by 128, whatever the named file holds. The sampler checks use
// these numbers: the texture rectangle starts at minus half of 128, which is -64, and is 128 wide.
PL asset(const char* name, const char* subdir)
{
    return dict({{"name", name}, {"extension", "png"}, {"subdir", subdir}, {"width", 128}, {"height", 128}});
}

// Shared ground for the layer tests. A test makes an empty material, appends a layer with its own
// descriptions, builds the renderer material and then reads uniforms and sampler attributes back.
// The parameters and the graph state are members, so a test changes them before it builds.
class QVMaterialCompoundLayerTest : public doctest::ProjectFileFixture {
protected:
    // With sRGB as the working space, a colour given in sRGB comes back with the same components,
    // so expected colours can be written as plain numbers. Lighting is switched off in the
    // parameters for all builds.
    QVMaterialCompoundLayerTest() : ProjectFileFixture("qvcompoundlayers")
    {
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setShowLighting(false);
    }
    // Goes through the factory to get a material set up as the application would, then empties it.
    // A layer index in a test therefore counts only what the test appended. The result is null if
    // the factory makes something else, and the caller owns it.
    static std::unique_ptr<QVLayeredMaterial> material()
    {
        // The test fills the stack: without the new material's default layer.
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
        if (m)
            m->deleteDefaultLayers();
        return m;
    }
    // Runs one full build with fresh construction information and statistics, so no count or
    // sequence setting carries over between builds. The time, render quality and camera in force
    // are those of the fixture's params at the moment of the call.
    KWPtr<VxLayeredMaterial> build(const QVLayeredMaterial& m)
    {
        QVMaterialConstructionInfo info;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = m.makeVxMaterial(params, state, info, statistics);
        // The outcome is narrowed to the layered type, and a build that made another type gives
        // null. The second pointer is formed from the raw one before `made` goes away, so the
        // object's own reference count keeps the material alive for the caller.
        return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
    }
    /// Builds one layer of the given parts on its own.
    KWPtr<VxLayeredMaterial> buildParts(PL parts, std::unique_ptr<QVLayeredMaterial>& m, FixtureLayer*& layer)
    {
        // The material is handed out through the reference, so it lives as long as the caller's
        // variable. Building happens inside this function, so a test that wants to change a
        // channel first has to append and build by itself.
        m = material();
        // The parts become the only entry of the description list, and the sub-type starts at 0,
        // so this entry is the one selected. The layer is given to the material next; the pointer
        // returned in `layer` is for looking only.
        layer = new FixtureLayer(array({dict({{"layers", std::move(parts)}})}), 40);
        m->appendLayer(layer);
        return build(*m);
    }
    /// A component of the value in force of a uniform; NaN without one.
    static double value(VxLayeredMaterial& m, const Tintwork::Uniform& u, int component = 0)
    {
        // The material answers null for a uniform nobody set, and this helper turns that into NaN.
        // A comparison with NaN fails in EXPECT_NEAR, so an unset uniform cannot pass for one that
        // holds zero.
        const Tintwork::Value* v = m.getInForce(u);
        if (!v)
            return std::nan("");
        // Sixteen doubles hold even a 4 by 4 matrix, and they start at zero, so a component beyond
        // the uniform's size reads 0. The component asked for has to stay below 16.
        double out[16] = {};
        v->get(Tintwork::TypeFloat, out);
        return out[component];
    }
    // Null stands for two cases, no record for the sampler and a record without attributes.
    // Callers check the pointer before they look at `used` or the bump kind.
    static const SamplerAttributes* attributes(VxLayeredMaterial& m, const Tintwork::Sampler& s)
    {
        const VxMaterialSamplerInfo* info = m.getSamplerInfo(s.get());
        return info && info->hasAttributes ? &info->attributes : nullptr;
    }

    // GoogleTest makes a new fixture object for each test, so a quality, time or camera set here
    // in one test does not reach the next.
    QVRenderParams params;
    QVRenderGraphState state;
};

TEST(QVMaterialCompoundKeys, NumberAndBooleanKeysWithTheirDefaults)
{
    // The dictionary has one number and one boolean. Asking for a stored key gives the stored
    // value although the default differs, 2.5 against 1.0 and true against false; asking for an
    // absent key, or asking a null list, gives the default.
    const rt::PropertyList d(rt::PropertyList::Dictionary{{"scale", rt::PropertyList(2.5)},
                                                         {"rotate side", rt::PropertyList(true)}});
    EXPECT_DOUBLE_EQ(QVMaterialCompoundLayer::getDoubleForNumberKey("scale", d, 1.0), 2.5);
    EXPECT_DOUBLE_EQ(QVMaterialCompoundLayer::getDoubleForNumberKey("gain", d, 0.7), 0.7);
    EXPECT_TRUE(QVMaterialCompoundLayer::getBoolForKey("rotate side", d, false));
    EXPECT_TRUE(QVMaterialCompoundLayer::getBoolForKey("missing", d, true));
    EXPECT_FALSE(QVMaterialCompoundLayer::getBoolForKey("missing", rt::PropertyList(), false));
}

TEST_F(QVMaterialCompoundLayerTest, TheSubtypeSelectsADescriptionByPositionOrByTag)
{
    // Three lists with the same two parts in the same order, differing only in their tags: none, 5
    // and 7, and only the first tagged. Which part is selected then depends on the lookup rule
    // alone.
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
    // Tags are set before the value, as they decide what the value means. With the tags 5 and 7,
    // the value 7 finds the bump entry, while 1 finds nothing even though the list has a second
    // entry. Without tags, 1 is that second entry.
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
    // Two entries without tags stop at position 1, so 2 selects none; the last entry is not used
    // in its place. With tags, 6 lies between 5 and 7 and also selects none, as only an exact
    // match counts.
    EXPECT_TRUE(QVMaterialCompoundLayer::selectDescription(untagged, 2, false).isNull());
    EXPECT_TRUE(QVMaterialCompoundLayer::selectDescription(tagged, 6, true).isNull());
    FixtureLayer tagging(tagged, 1);
    tagging.setSubtypeTags();
    // The pop-up receives the tags in the order of the descriptions, so its rows and the list stay
    // parallel.
    EXPECT_EQ(tagging.getSubTypeChannel()->getTags(), (std::vector<std::int32_t>{5, 7}));
    FixtureLayer notTagging(oneUntagged, 1);
    notTagging.setSubtypeTags();
    EXPECT_FALSE(notTagging.getSubTypeChannel()->hasTags());
    // Sub-types that do not all carry a tag, none, or no list at all: the
    // tags set for the earlier sub-types go, and the value indexes again.
    for (const PL& next : {oneUntagged, array({}), PL()}) {
        FixtureLayer retyped(tagged, 1);
        retyped.setSubtypeTags();
        ASSERT_TRUE(retyped.getSubTypeChannel()->hasTags());
        // Replacing the descriptions under a layer that already has tags imitates a change of
        // type: the new list belongs to other sub-types and the old tags must not be matched
        // against it.
        retyped.descriptions = next;
        retyped.setSubtypeTags();
        EXPECT_FALSE(retyped.getSubTypeChannel()->hasTags());
    }
    // The same change followed through to a selection. Were the tags 5 and 7 still there, the
    // value 1 would match neither of them and select nothing; with them gone it is a position and
    // finds the bump entry.
    FixtureLayer retyped(tagged, 1);
    retyped.setSubtypeTags();
    retyped.descriptions = oneUntagged;
    retyped.setSubtypeTags();
    retyped.setSubtype(1);
    const PL second = retyped.getCurrentLayers(kCMTimeZero);
    ASSERT_TRUE(second.isArray());
    EXPECT_EQ(QVDescriptionString(second.array()[0], "type"), "bump");
}

TEST_F(QVMaterialCompoundLayerTest, PartsBecomeRendererLayersInOrderAndUnknownOnesAreSkipped)
{
    std::unique_ptr<QVLayeredMaterial> m;
    FixtureLayer* layer = nullptr;
    KWPtr<VxLayeredMaterial> made = buildParts(array({part("diffuse"), part("glitter"), part("bump")}), m, layer);
    // The unknown part leaves no gap: the bump follows the diffuse directly at index 1. The count
    // is asserted because both indices are used right after it.
    ASSERT_EQ(made->getLayers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get()));
    EXPECT_TRUE(dynamic_cast<BumpMaterialLayer*>(made->getLayers()[1].get()));
}

TEST_F(QVMaterialCompoundLayerTest, DiffusePartsBlendModesAndTheImageMakesTheColourWhite)
{
    // A missing mode and an unknown word such as "sparkle" both end up as the plain over mode, so
    // a misspelt description still draws. The other rows give the modes a description can name.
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
        // The renderer layer reports its mode as an integer, so the enumerator is converted for
        // the comparison.
        EXPECT_EQ(d->getBlendMode(), static_cast<std::int32_t>(c.mode));
    }
    // An image part with a brightness of its own. The brightness scales the light from lamps and
    // from the environment alike, which is why 0.5 is expected in two uniforms below.
    std::unique_ptr<QVLayeredMaterial> m;
    FixtureLayer* layer = nullptr;
    KWPtr<VxLayeredMaterial> made = buildParts(
        array({dict({{"type", "diffuse"}, {"image asset", asset("Walnut", "Substance")}, {"brightness", 0.5}})}), m,
        layer);
    // The uniform record is found by material and layer together. It names the uniforms; the
    // values are held by the material, which is why each read goes through `made`.
    const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    EXPECT_NEAR(value(*made, u.color, 0), 1.0, 1e-6) << "white under the image";
    EXPECT_NEAR(value(*made, u.color, 2), 1.0, 1e-6);
    EXPECT_NEAR(value(*made, u.diffuseIntensity), 0.5, 1e-6);
    EXPECT_NEAR(value(*made, u.envIntensity), 0.5, 1e-6);
    // An image in use is flagged so, repeats outside its rectangle, and asks for a transparency
    // check, since the description alone does not settle whether the picture has holes.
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
        // A highlight without further keys shows the defaults of the layer's hooks: intensity 1
        // and shininess 0.75, with the isotropic Ward model.
        KWPtr<VxLayeredMaterial> made = buildParts(array({part("specular")}), m, layer);
        auto* s = dynamic_cast<SpecularMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(s);
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_EQ(s->anisotropicModel, SpecularMaterialLayer::Isotropic);
        EXPECT_EQ(s->specularModel, SpecularMaterialLayer::Ward);
        // An isotropic highlight does not declare the axis at all, as opposed to declaring it with
        // a zero value. This is why the check asks for the uniform's presence and not for its
        // value.
        EXPECT_FALSE(made->containsUniform(u.anisotropicAxis)) << "no anisotropic uniforms";
        EXPECT_NEAR(value(*made, u.specularIntensity), 1.0, 1e-6) << "the layer's own default";
        EXPECT_NEAR(value(*made, u.shininess), 0.75, 1e-6);
        EXPECT_NEAR(value(*made, u.specularMetallicScalar), 0.2, 1e-6);
        EXPECT_NEAR(value(*made, u.diffuseAlpha), 0.0, 1e-6);
    }
    {
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        // One part that uses most of the optional keys at once: anisotropy, two maps, a white
        // point and a solid colour. The checks below then show which of them take effect together
        // and which exclude each other.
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
        // The boolean "anisotropic" selects the linear model. Its axis defaults to x, and the
        // described grooviness of 0.4 goes through unchanged; the finish layer remaps its own
        // grooviness later on, this layer does not.
        EXPECT_EQ(s->anisotropicModel, SpecularMaterialLayer::Linear);
        EXPECT_NEAR(value(*made, u.anisotropicAxis, 0), 1.0, 1e-6);
        EXPECT_NEAR(value(*made, u.anisotropicGrooviness), 0.4, 1e-6);
        EXPECT_TRUE(s->shininessUsesIntensity);
        ASSERT_TRUE(attributes(*made, u.specularIntensityMap));
        EXPECT_TRUE(attributes(*made, u.specularIntensityMap)->used);
        // Written so that both outcomes pass, no attributes at all or attributes marked as unused.
        // The part names a shininess asset, so only the rule that the intensity map supplies the
        // shininess can keep it out.
        EXPECT_FALSE(attributes(*made, u.specularShininessMap) && attributes(*made, u.specularShininessMap)->used)
            << "shininess from the intensity takes no shininess map";
        EXPECT_NEAR(value(*made, u.specularIntensityWhiteLevel), 0.8, 1e-6);
        EXPECT_EQ(s->colorModel, VxMaterialLayer::Solid);
        // This fixture layer offers no colour channel, so the solid colour is white; the green
        // component stands for all three.
        EXPECT_NEAR(value(*made, u.color, 1), 1.0, 1e-6);
    }
}

TEST_F(QVMaterialCompoundLayerTest, AbsorbLevelsAndBumpTexturesByQuality)
{
    // Level remapping costs shader work, so it is on only when the points differ from the neutral
    // pair 0 and 1. Moving either the black or the white point alone is enough to switch it on.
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
        // An absorb part without intensities takes half of the diffuse and half of the specular
        // light below it.
        EXPECT_NEAR(value(*made, u.diffuseIntensity), 0.5, 1e-6);
        EXPECT_NEAR(value(*made, u.specularIntensity), 0.5, 1e-6);
    }
    // The change lies between quality 5 and 6. Up to 5 a single bump map of kind 1 is bound; from
    // 6 on a pair of maps of kinds 2 and 3 takes its place, never both sets together.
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
        // Each expectation compares a complete condition with the expected truth, so it also
        // covers the other side: at quality 5 the pair has to be absent, and from 6 on the single
        // map has to be.
        EXPECT_EQ(plain && plain->used && plain->bumpKind == 1, !lean) << quality;
        EXPECT_EQ(lean1 && lean1->used && lean1->bumpKind == 2, lean) << quality;
        EXPECT_EQ(lean2 && lean2->used && lean2->bumpKind == 3, lean) << quality;
    }
}

TEST_F(QVMaterialCompoundLayerTest, ASpecularPartsColourModelAndItsShininessLevels)
{
    // Each row pairs a colour model with its own shininess levels, so both are read from one
    // build. The unknown word "chrome" falls back to the same model as "surface".
    struct Case {
        const char* model; // null: no "color model"
        std::int32_t colorModel;
        double shininessBlack, shininessWhite;
    } cases[] = {{"surface", VxMaterialLayer::LerpWhiteToDiffuse, 0.0, 1.0},
                 {"solid", VxMaterialLayer::Solid, 0.25, 1.0},
                 {"image", VxMaterialLayer::Map, 0.0, 0.5},
                 {"chrome", VxMaterialLayer::LerpWhiteToDiffuse, 0.1, 0.9}};
    for (const Case& c : cases) {
        // The list is put together as a named dictionary because its values come from the table
        // row; the helper dict() would work as well for fixed entries.
        PL::Dictionary entries{{"type", PL("specular")},
                               {"color model", PL(c.model)},
                               {"specular shininess black point", PL(c.shininessBlack)},
                               {"specular shininess white point", PL(c.shininessWhite)}};
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made = buildParts(array({PL(entries)}), m, layer);
        auto* s = dynamic_cast<SpecularMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(s) << c.model;
        EXPECT_EQ(s->colorModel, c.colorModel) << c.model;
        // Whatever the model, the highlight gets an operator that works out its colour, the
        // fallback case included.
        EXPECT_TRUE(s->colorOperator) << c.model;
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_NEAR(value(*made, u.specularShininessBlackLevel), c.shininessBlack, 1e-6) << c.model;
        EXPECT_NEAR(value(*made, u.specularShininessWhiteLevel), c.shininessWhite, 1e-6) << c.model;
        // Shininess levels are declared without a shininess map here, while intensity levels are
        // not declared without an intensity map. The two pairs follow different rules.
        EXPECT_FALSE(made->containsUniform(u.specularIntensityBlackLevel)) << "no intensity map: no intensity levels";
    }
    // A view-dependent part takes its shininess from the layer's metal channel.
    struct Metal : FixtureLayer {
        // Adds one channel under the unused ID 900 with the value 0.3. The member's default null
        // is applied before the constructor body runs, so the pointer assigned in the body stays.
        Metal() : FixtureLayer(PL(), 41)
        {
            shiny = new QVChannelPercent(0.3, KWString("shiny"), this, 900, 0);
        }
        // The base class answers null here, which means no metal shininess. Overriding this one
        // hook is enough to make the build prefer the channel for a view-dependent part.
        const QVChannelBase* getMetalShinyPercentChannel() const override { return shiny; }
        QVChannelPercent* shiny = nullptr;
    };
    auto m = material();
    auto* metal = new Metal;
    // The descriptions are assigned after construction and before the layer is appended. The part
    // states 0.9 and the channel 0.3, two distinct numbers, so the uniform tells which source was
    // used.
    metal->descriptions = array({dict({{"layers", array({dict({{"type", "specular"},
                                                                 {"viewDependent", true},
                                                                 {"specular shininess", 0.9}})})}})});
    m->appendLayer(metal);
    KWPtr<VxLayeredMaterial> made = build(*m);
    ASSERT_EQ(made->getLayers().size(), 1u);
    const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    EXPECT_NEAR(value(*made, u.shininess), 0.3, 1e-6) << "the metal channel, not the part's shininess";
}

TEST_F(QVMaterialCompoundLayerTest, ABumpPartsGainAndWhetherItsMapIsAHeightMap)
{
    // Quality 6 is the lowest one that binds the pair of bump maps, and the height flag is looked
    // up on those two maps below.
    params.setRenderQuality(6);
    struct Case {
        const char* mapType; // null: none
        bool height;
    } cases[] = {{nullptr, true}, {"height map", true}, {"normal map", false}};
    for (const Case& c : cases) {
        PL::Dictionary entries{{"type", PL("bump")}, {"image asset", asset("Stone_bump", "Substance")}};
        // A null type leaves the key out altogether instead of storing an empty string, since the
        // absent key is the case under test. It counts as a height map, like the explicit word.
        if (c.mapType)
            entries.emplace("map type", PL(c.mapType));
        std::unique_ptr<QVLayeredMaterial> m;
        FixtureLayer* layer = nullptr;
        KWPtr<VxLayeredMaterial> made = buildParts(array({PL(entries)}), m, layer);
        ASSERT_EQ(made->getLayers().size(), 1u);
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_NEAR(value(*made, u.bumpMapGain), 1.0, 1e-12) << "the layer's gain";
        // Both maps of the pair are derived from one image, so they have to agree on whether it
        // holds heights or normals; a mismatch would decode one of them wrongly.
        for (const SamplerAttributes* a : {attributes(*made, u.bumpMapLean1), attributes(*made, u.bumpMapLean2)}) {
            ASSERT_TRUE(a);
            EXPECT_EQ(a->bumpIsHeight, c.height) << (c.mapType ? c.mapType : "none");
        }
    }
}

TEST_F(QVMaterialCompoundLayerTest, PlacementModesAndTheRetiredPlacementOfOlderFiles)
{
    FixtureLayer layer(PL(), 1);
    QVChannelMaterialMapTransform* t = layer.getMapTransform();
    ASSERT_TRUE(t);
    // Three modes for two questions. Mode 0 maps from three sides and turns the side, mode 1 maps
    // from three sides without turning, and mode 2 does neither.
    struct Case {
        double mode;
        bool triplanar, rotate;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        t->getPlacement().setValue(kCMTimeZero, c.mode);
        EXPECT_EQ(layer.getUseTriplanarMapping(kCMTimeZero), c.triplanar) << c.mode;
        EXPECT_EQ(layer.getShouldRotateSide(kCMTimeZero), c.rotate) << c.mode;
    }
    // Back to mode 0, which turns the side by itself. The part's own "rotate side" then works
    // against the mode, which is how the result becomes false.
    t->getPlacement().setValue(kCMTimeZero, 0.0);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    EXPECT_FALSE(layer.getPartPlacement(info, kCMTimeZero, dict({{"rotate side", true}})).rotateSide)
        << "mode 0 with rotate side turns it off";

    // A retired scale without its hidden flag came from an older file.
    auto& scale = dynamic_cast<QVChannelScale&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredScaleID));
    // The mask is made in 64 bits so that only bit 0x2 is cleared. A complement taken in 32
    // unsigned bits would be widened with zeros and would wipe the upper flags as well.
    scale.setFlags(scale.getFlags() & ~std::uint64_t(0x2));
    scale.setValue(kCMTimeZero, 2.0, 3.0);
    dynamic_cast<QVChannel&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredPlacementID))
        .setValue(kCMTimeZero, 2.0);
    // Only the scale lost its hidden flag, yet the placement mode moves too: one retired channel
    // in use is enough to convert the set. The conversion also sets the flag again, and that is
    // what makes a second call do nothing.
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

TEST_F(QVMaterialCompoundLayerTest, TheFourRetiredChannelsAreHiddenAndTheMapTransformIsShown)
{
    FixtureLayer layer(PL(), 1);
    // The channels an older file may carry, with the flag each should have now. Bit 0x2 marks the
    // four retired ones as hidden, and the transform that replaced them has it clear.
    struct Row {
        std::uint32_t id;
        const char* name;
        std::uint64_t flags;
    } rows[] = {
        {QVMaterialCompoundLayer::kRetiredScaleID, "Material Compound Scale", 0x2},
        {QVMaterialCompoundLayer::kRetiredTranslateID, "Material Compound Translate", 0x2},
        {QVMaterialCompoundLayer::kRetiredRotateID, "Material Compound Rotate", 0x2},
        {QVMaterialCompoundLayer::kRetiredPlacementID, "Channel Image Placement Mode Label", 0x2},
        {QVMaterialCompoundLayer::kMapTransformID, "Channel Map Transform Label", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        QVChannelBase* channel = layer.getChildWithID(r.id);
        ASSERT_NE(channel, nullptr);
        // The names are keys into the string tables, so the check holds in whatever language the
        // tests run.
        EXPECT_EQ(channel->getName(), QVLocalizedString(r.name));
        EXPECT_EQ(channel->getFlags() & 0x2, r.flags);
    }
    // A wrong class would still be found by its ID, but values of an older file could not be read
    // into it. The cast checks the kind of each retired channel.
    EXPECT_NE(dynamic_cast<QVChannelScale*>(layer.getChildWithID(QVMaterialCompoundLayer::kRetiredScaleID)), nullptr);
    EXPECT_NE(dynamic_cast<QVChannelPosition*>(layer.getChildWithID(QVMaterialCompoundLayer::kRetiredTranslateID)),
              nullptr);
    EXPECT_NE(dynamic_cast<QVChannelAngle*>(layer.getChildWithID(QVMaterialCompoundLayer::kRetiredRotateID)), nullptr);
    auto* mode = dynamic_cast<QVChannelEnum*>(layer.getChildWithID(QVMaterialCompoundLayer::kRetiredPlacementID));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_NE(layer.getMapTransform(), nullptr);
}

TEST_F(QVMaterialCompoundLayerTest, TheBaseHooksAnswersAndShowHideParam)
{
    FixtureLayer layer(PL(), 1);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    // These are the answers a subclass inherits when it overrides nothing: neutral factors of 1, a
    // shininess of 0.75, no inversion and no channels. All of them have to cope with a null
    // description.
    EXPECT_DOUBLE_EQ(layer.getBumpGain(PL(), kCMTimeZero, info), 1.0);
    EXPECT_FALSE(layer.getBumpInvert(PL()));
    EXPECT_DOUBLE_EQ(layer.getSpecularShininess(PL(), kCMTimeZero), 0.75);
    EXPECT_DOUBLE_EQ(layer.getSpecularIntensity(PL(), kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(layer.getOpacity(PL(), kCMTimeZero, info), 1.0);
    EXPECT_EQ(layer.getGradientChannel(kCMTimeZero), nullptr);
    EXPECT_EQ(layer.getColorChannel(kCMTimeZero), nullptr);
    EXPECT_EQ(layer.getMetalShinyPercentChannel(), nullptr);
    EXPECT_EQ(layer.getSequenceColorChannel(), nullptr);
    EXPECT_EQ(layer.getSequenceOpacityChannel(), nullptr);

    // The second visibility flag: cleared to show, set to hide.
    QVChannelMaterialMapTransform* t = layer.getMapTransform();
    ASSERT_TRUE(t);
    // False hides and true shows, although the flag behind it means hidden, so the argument and
    // the stored bit are opposites.
    showHideParam(t, false);
    EXPECT_TRUE(t->testFlag(0x400000));
    EXPECT_FALSE(layer.isAnySharedTransformEnabled()) << "a hidden transform shares nothing";
    showHideParam(t, true);
    EXPECT_FALSE(t->testFlag(0x400000));
}

TEST_F(QVMaterialCompoundLayerTest, AnOlderFilesRetiredOffsetRotationAndModeMoveIntoTheMapTransform)
{
    FixtureLayer layer(PL(), 1);
    QVChannelMaterialMapTransform* t = layer.getMapTransform();
    ASSERT_TRUE(t);
    auto& scale = dynamic_cast<QVChannelScale&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredScaleID));
    auto& offset =
        dynamic_cast<QVChannelPosition&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredTranslateID));
    auto& angle = dynamic_cast<QVChannelAngle&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredRotateID));
    auto& mode = dynamic_cast<QVChannelEnum&>(*layer.getChildWithID(QVMaterialCompoundLayer::kRetiredPlacementID));
    QVChannelBase* retired[] = {&scale, &offset, &angle, &mode};
    // As an older file left them: without the hidden flag, shown in the
    // inspector's second visibility flag.
    for (QVChannelBase* c : retired) {
        // The two flags are put in the reverse of their converted state: 0x2 clear and the
        // inspector flag set. The last loop of the test then has a visible change to look for on
        // all four channels.
        c->resetFlag(0x2);
        c->setFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
    }
    // Each value differs from its default and from the others, so a value that lands in the wrong
    // place shows. The two scale components also differ, which would reveal swapped axes.
    scale.setValue(kCMTimeZero, 0.5, 4.0);
    offset.setValue(kCMTimeZero, 12.0, -7.0);
    angle.setValue(kCMTimeZero, 0.75);
    mode.setValue(kCMTimeZero, 1.0);
    // The mark is removed first so that finding it later proves that the conversion set it. The
    // assertion beneath it makes sure the starting point really is unmarked.
    t->getOffset().resetFlag(0x1000);
    ASSERT_FALSE(t->getOffset().testFlag(0x1000));
    layer.convertRetiredPlacement();
    double sx = 0, sy = 0, x = 0, y = 0;
    t->getScale().getValue(kCMTimeZero, sx, sy);
    t->getOffset().getValue(kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(sx, 0.5);
    EXPECT_DOUBLE_EQ(sy, 4.0);
    EXPECT_DOUBLE_EQ(x, 12.0);
    EXPECT_DOUBLE_EQ(y, -7.0);
    // An older file had a single angle. The transform rotates about three axes, and a turn of a
    // flat picture is the one about z.
    EXPECT_DOUBLE_EQ(t->getRotation().getZ().getValueAsDouble(kCMTimeZero), 0.75);
    EXPECT_DOUBLE_EQ(t->getPlacement().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_TRUE(t->getOffset().testFlag(0x1000)) << "the position is marked as moved";
    for (QVChannelBase* c : retired) {
        SCOPED_TRACE(c->getID());
        EXPECT_TRUE(c->testFlag(0x2)) << "hidden again";
        EXPECT_FALSE(c->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    }
}

// The sampler of a renderer texture: its transparency is found once on the
// GL context and kept in the texture's metadata.
class QVMaterialCompoundSamplerGLTest : public plexa::test::GLContextTest {};

TEST_F(QVMaterialCompoundSamplerGLTest, ATexturesTransparencyIsFoundOnceAndKeptInItsMetadata)
{
    namespace RP = Rasterine::Private;
    Rasterine::GL gl;
    // Makes a 4 by 4 RGBA texture that is white throughout, with full alpha except in the first
    // texel, whose alpha is at index 3. A single see-through texel is enough to count as
    // transparency, so an average or a rounded value would miss it.
    auto texture = [&](unsigned char alpha) {
        Rasterine::TextureHandle t =
            Rasterine::TextureHandle::create(gl, Rasterine::TextureDescription(GLe::kTexture2D, 4, 4, GLe::kRGBA8));
        std::vector<unsigned char> texels(4 * 4 * 4, 255);
        texels[3] = alpha; // one texel of sixteen
        t.texImage2D(gl, 0, GLe::kRGBA, GLe::kUnsignedByte, texels.data());
        return t;
    };
    // Folds two answers into one number: -1 when the texture has no such entry, otherwise 0 or 1
    // for its value. "Not looked at yet" and "looked at, no transparency" stay apart this way.
    auto flag = [](const Rasterine::TextureHandle& t, std::uint32_t tag) {
        bool value = false;
        const bool known = Rasterine::TextureHandle::getMetaDataMap().get<bool>(RP::TextureMetaDataKey(tag, t.getImpl()),
                                                                                 value);
        return known ? (value ? 1 : 0) : -1;
    };
    // One texture of each kind, used with the same steps. The opaque one also has to end up with
    // the entry "checked", or it would be examined again at each use.
    const Rasterine::TextureHandle seeThrough = texture(0);
    const Rasterine::TextureHandle opaque = texture(255);
    QVRenderParams params;
    params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
    for (const Rasterine::TextureHandle* t : {&seeThrough, &opaque}) {
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        KWPtr<DiffuseMaterialLayer> d(new DiffuseMaterialLayer(1));
        m->appendLayer(d);
        auto& u = const_cast<VxMaterialLayerUniform&>(*VxMaterialLayerUniform::get(m.get(), d));
        // Requests the check in the sampler's attributes before the set-up runs. setUpSampler is
        // then expected to find the answer on the GL context and to leave it with the texture.
        m->obtainSamplerInfo(u.textureMap.get())->attributes.checkTransparency = true;
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = m;
        info.renderParams = &params;
        QVMaterialCompoundLayer::setUpSampler(info, *t, u.textureMap, 1.0);
        EXPECT_EQ(flag(*t, RP::kTextureTagTransparencyChecked), 1);
        EXPECT_EQ(flag(*t, RP::kTextureTagHasTransparency), t == &seeThrough ? 1 : 0);
        // The rectangle is centred on the origin: 4 texels wide at scale 1 gives a start of -2 and
        // a width of 4.
        const Tintwork::Value* rect = m->getInForce(u.textureMap.textureRect);
        ASSERT_TRUE(rect);
        double r[4];
        rect->get(Tintwork::TypeFloat, r);
        EXPECT_EQ(r[0], -2.0);
        EXPECT_EQ(r[2], 4.0);
    }
    // Known once: a second set-up asks the texture nothing more.
    Rasterine::TextureHandle::getMetaDataMap().set<bool>(
        RP::TextureMetaDataKey(RP::kTextureTagHasTransparency, seeThrough.getImpl()), false);
    // A second material with a new sampler record, so the only thing it shares with the first is
    // the texture and the metadata stored for it.
    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    KWPtr<DiffuseMaterialLayer> d(new DiffuseMaterialLayer(1));
    m->appendLayer(d);
    auto& u = const_cast<VxMaterialLayerUniform&>(*VxMaterialLayerUniform::get(m.get(), d));
    m->obtainSamplerInfo(u.textureMap.get())->attributes.checkTransparency = true;
    QVMaterialLayerBase::LayeredMaterialInfo info;
    info.layeredMaterial = m;
    QVMaterialCompoundLayer::setUpSampler(info, seeThrough, u.textureMap, 1.0);
    // The entry was overwritten with false although the texels are see-through. Reading false here
    // shows that the stored answer was used; a new look at the texels would have put 1 back.
    EXPECT_EQ(flag(seeThrough, RP::kTextureTagHasTransparency), 0);
    // An empty texture handle has to be accepted without an effect. A part whose image could not
    // be loaded leads to such a call.
    QVMaterialCompoundLayer::setUpSampler(info, Rasterine::TextureHandle(), u.textureMap, 1.0); // nothing
}

// --- The substance layer ---------------------------------------------------------------

class QVMaterialSubstanceKindsTest : public QVMaterialCompoundLayerTest {
protected:
    // Makes a substance layer of the wanted kind and appends it. The returned pointer lets a test
    // change channels between this call and build(), as the renderer material is made only then.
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

TEST_F(QVMaterialSubstanceKindsTest, TheHUDColourGradientsImagesAndNamesOfEachType)
{
    using S = QVMaterialSubstanceLayer;
    S layer(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("Material Substance Layer"), 33);
    layer.makeAllSubstanceChannels();
    // The two selections in a row mostly disagree, to show which one a type listens to. Plastic
    // follows the plastic colour type, so 0 and 1 give a colour; Flat follows the generic
    // selection, so 1 and 0 give a colour as well. Metal and Wood listen to neither.
    struct Case {
        std::int32_t type;
        std::uint32_t plasticColorType, genericSelection;
        bool hudColour, gradient;
    } cases[] = {
        {S::kPlastic, 0, 1, true, false}, {S::kPlastic, 1, 0, false, true}, {S::kFlat, 1, 0, true, false},
        {S::kFlat, 0, 1, false, true},    {S::kGeneric, 0, 2, false, false}, {S::kMetal, 0, 0, false, false},
        {S::kWood, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        layer.setSubstanceType(c.type);
        layer.setPlasticColorType(c.plasticColorType);
        layer.setGenericColorType(c.genericSelection);
        // A type either offers its colour to the heads-up display, or its gradient, or nothing.
        // The cases show that these two answers are not given together.
        EXPECT_EQ(layer.getColorChannelForHUD(), c.hudColour ? layer.colorChannel() : nullptr);
        EXPECT_EQ(layer.anyGradientChannels(), c.gradient);
        std::vector<QVChannelBase*> gradients;
        layer.getGradientChannels(gradients);
        // Flat and Plastic share one gradient channel, the plastic one, so the expected list is
        // the same for both.
        EXPECT_EQ(gradients, c.gradient ? std::vector<QVChannelBase*>{layer.getChildWithID(S::kPlasticGradientID)}
                                        : std::vector<QVChannelBase*>{});
    }

    // The sub-type lists: Concrete to Wood have theirs, the others none.
    layer.setSubstanceType(S::kMetal);
    EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypes()).size(),
              QVChannelEnum::splitStrings(QVLocalizedString("Material Metal Selection Enum")).size());
    // Ten names for the ten metal descriptions of the library. The picture beside each pop-up row
    // is found by its position, so the two lists have to keep the same length.
    EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypeImageNames()).size(), 10u);
    layer.setSubstanceType(S::kStone);
    EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypeImageNames())[9], KWString("Travertine"));
    // These three types have no sub-types, and their lists are empty strings. Splitting them is
    // avoided on purpose, since the empty string itself is the answer being checked.
    for (std::int32_t none : {S::kFlat, S::kNone, S::kGeneric}) {
        layer.setSubstanceType(none);
        EXPECT_TRUE(layer.getLayerSubTypes().empty()) << none;
        EXPECT_TRUE(layer.getLayerSubTypeImageNames().empty()) << none;
    }
    EXPECT_EQ(layer.getLayerTypes(), QVLocalizedString("Material Substance Selection Enum"));

    // The generic image: in the image lists, paired with its selection, and
    // the shared placement of Generic while it shows the image.
    auto& image = dynamic_cast<QVChannelMaterialLayerMap&>(*layer.getChildWithID(S::kGenericImageID));
    // The pair joins an image channel to the selection that decides whether the image is used, so
    // a caller walking over images can tell active ones from idle ones.
    std::vector<QVFillSelectionPair> pairs;
    layer.getImageAndFillChannelList(pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].image, &image);
    EXPECT_EQ(pairs[0].selection, layer.getChildWithID(S::kGenericSelectionID));
    std::vector<std::uint32_t> ids;
    layer.getImageNodeIDs(ids);
    // One entry per image channel, with 0 for a channel without an image. The list keeps its
    // length, so it cannot be read as a list of images in use.
    EXPECT_EQ(ids, std::vector<std::uint32_t>{0u}) << "no image chosen";
    // A transform source of 1 takes the placement from the material's shared transform. It counts
    // only while the generic type shows the image, as the next checks vary the type and the
    // selection one at a time.
    image.getTransform().getTransformSource().setValue(kCMTimeZero, 1.0);
    layer.setSubstanceType(S::kGeneric);
    layer.setGenericColorType(2);
    EXPECT_TRUE(layer.isAnySharedTransformEnabled());
    layer.setGenericColorType(0);
    EXPECT_FALSE(layer.isAnySharedTransformEnabled()) << "the colour, not the image";
    layer.setSubstanceType(S::kPlastic);
    layer.setGenericColorType(2);
    EXPECT_FALSE(layer.isAnySharedTransformEnabled()) << "Plastic shows no image";
    // With the shared placement in force, the local offset has no effect, so it is hidden for the
    // moment. The flag used is the temporary one, which lets the row return when the source
    // changes.
    layer.updateLocalTransformVisibility();
    EXPECT_TRUE(image.getTransform().getOffset().testFlag(kQVChannelFlagHiddenForNow));

    // The environment component of the brightness.
    auto& brightness = dynamic_cast<QVChannelFolder&>(*layer.brightnessChannel());
    // Component 1 is the answer to the environment and component 0 the answer to lights. Turning
    // the environment off has to leave the light component usable.
    layer.enableDisableEnvironmentDependentChannels(false);
    EXPECT_FALSE(brightness.getChild(1)->isEnabled());
    EXPECT_TRUE(brightness.getChild(0)->isEnabled());
    layer.enableDisableEnvironmentDependentChannels(true);
    EXPECT_TRUE(brightness.getChild(1)->isEnabled());
}

TEST_F(QVMaterialSubstanceKindsTest, MetalAbsorbsByItsThicknessThenAddsItsDescribedHighlight)
{
    auto m = material();
    QVMaterialSubstanceLayer* layer = substance(*m, QVMaterialSubstanceLayer::kMetal, 2);
    auto* thickness = dynamic_cast<QVChannelScale*>(layer->thicknessChannel());
    ASSERT_TRUE(thickness) << "a new layer holds its thickness";
    // The thickness has a diffuse and a specular part. The layer's alpha of 0.5 multiplies both,
    // so 1.0 and 0.5 turn into the absorbed amounts 0.5 and 0.25 checked below.
    thickness->setValue(kCMTimeZero, 1.0, 0.5);
    dynamic_cast<QVChannel&>(*layer->alphaChannel()).setValue(kCMTimeZero, 0.5);
    // Choosing the chrome loads its shininess, which the reflection takes.
    layer->overwriteMetalGradientChannel(2);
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
    // The expected shininess is read from the same library entry and not written as a number, so
    // tuning the shipped chrome does not break the test.
    const PL chrome = QVGetSubstanceLayerDescriptions("Metal").array()[2].valueForKey("layers").array()[0];
    // The default of -1 cannot be a shininess, so a description that lost its key fails here
    // instead of matching some fallback value.
    EXPECT_NEAR(value(*made, u.shininess), QVDescriptionDouble(chrome, "specular shininess", -1), 1e-6);
    EXPECT_EQ(s->colorModel, VxMaterialLayer::ViewDependent);
}

TEST_F(QVMaterialSubstanceKindsTest, TexturedKindsHooksAndWhatTheyLetShowBelow)
{
    // A layer of its own for two questions that depend only on the argument: stone starts at
    // sub-type 9, while wood starts at 0.
    const QVMaterialSubstanceLayer kinds(nullptr, KWString("Material Substance Layer"), 1);
    EXPECT_EQ(kinds.getDefaultSublayerType(QVMaterialSubstanceLayer::kStone), 9);
    EXPECT_EQ(kinds.getDefaultSublayerType(QVMaterialSubstanceLayer::kWood), 0);
    // The intensity and shininess here are hook answers for a null description, and only Concrete
    // differs, with 0.5. The layer counts come from the full build: Metal has its absorb layer and
    // highlight, Flat and Generic one layer each, None nothing.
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
        KWPtr<VxLayeredMaterial> made = build(*m);
        EXPECT_EQ(made->getLayers().size(), c.layers) << c.type;
    }
    // The bump gain: the description's times the layer's.
    auto m = material();
    QVMaterialSubstanceLayer* wood = substance(*m, QVMaterialSubstanceLayer::kWood, 0);
    dynamic_cast<QVChannel&>(*wood->getChildWithID(QVMaterialSubstanceLayer::kBumpGainID)).setValue(kCMTimeZero, 0.5);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    // 0.4 from the description times 0.5 from the channel gives 0.2. A description without the key
    // counts as 1, so the channel's 0.5 stands alone in the next line.
    EXPECT_DOUBLE_EQ(wood->getBumpGain(dict({{"bump gain", 0.4}}), kCMTimeZero, info), 0.2);
    EXPECT_DOUBLE_EQ(wood->getBumpGain(PL(), kCMTimeZero, info), 0.5);
}

TEST_F(QVMaterialSubstanceKindsTest, OlderFilesNumberedGenericSixAndFlatSeven)
{
    // The old numbers 6 and 7 stand for other types than today's, while 2 is still Metal. The
    // third row makes sure that the translation touches only the numbers that moved.
    struct Case {
        double legacy;
        std::int32_t type;
    } cases[] = {{6, QVMaterialSubstanceLayer::kGeneric}, {7, QVMaterialSubstanceLayer::kFlat},
                 {2, QVMaterialSubstanceLayer::kMetal}};
    for (const Case& c : cases) {
        QVMaterialSubstanceLayer layer(nullptr, KWString("Material Substance Layer"), 1);
        layer.makeShadingChannels();
        // An older file would bring these two channels along, and a new layer does not have them.
        // They are created here with the old IDs, which is how the conversion finds them.
        auto* selection = new QVChannelEnum(0, KWString("a"), KWString("Material Layer Selection"), &layer,
                                            QVMaterialSubstanceLayer::kLegacySelectionID, 0);
        auto* sub = new QVChannelEnum(0, KWString("a"), KWString("Material Layer Subselection"), &layer,
                                      QVMaterialSubstanceLayer::kLegacySubselectionID, 0);
        selection->setValue(kCMTimeZero, c.legacy);
        sub->setValue(kCMTimeZero, 1.0);
        // Takes both values over: the type through the table above, the sub-type as it stands.
        layer.convertLegacySelection();
        EXPECT_EQ(layer.getSubstanceType(), c.type) << c.legacy;
        EXPECT_EQ(layer.getSubstanceSubtype(), 1);
        // Converted once: a second pass changes nothing.
        layer.setSubstanceType(QVMaterialSubstanceLayer::kWood);
        // By now the user could have picked another type. The old selection still holds its value,
        // so a conversion that ran again would throw that choice away.
        layer.convertLegacySelection();
        EXPECT_EQ(layer.getSubstanceType(), QVMaterialSubstanceLayer::kWood);
    }
}

TEST_F(QVMaterialSubstanceKindsTest, TheInspectorShowsEachTypesChannelsAndMetalsLoadTheirPresets)
{
    using S = QVMaterialSubstanceLayer;
    auto m = material();
    QVMaterialSubstanceLayer* layer = substance(*m, S::kPlastic, 0);
    layer->makeAllSubstanceChannels();
    for (std::uint32_t id : {113u, 108u, 109u, 105u, 106u, 107u, 114u, 111u, 120u, 110u, 115u, 112u, 116u, 118u})
        EXPECT_TRUE(layer->getChildWithID(id)) << id;
    // The two edge channels sit inside the edge folder, so they are reached as descendants and not
    // as direct children. The folder starts disabled, so a new flat layer has no edge effect.
    EXPECT_TRUE(layer->getDescendant(S::kFlatEdgeAmountID) && layer->getDescendant(S::kFlatEdgeInvertID));
    EXPECT_FALSE(layer->getChildWithID(S::kFlatEdgeFolderID)->isEnabled());
    // Reads the inspector's own flag and not the general hidden one. It searches at any depth so
    // that channels inside folders can be asked for as well.
    auto shown = [&](std::uint32_t id) {
        return !layer->getDescendant(id)->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
    };
    // Changing the type or a selection does not by itself move the flags checked here; updateUI()
    // works them out from the current state. Each block below changes values first and then calls
    // it.
    layer->updateUI();
    EXPECT_EQ(layer->getChildWithID(S::kBumpGainID)->getName(), QVLocalizedString("Material Plastic Bump Gain"));
    EXPECT_TRUE(shown(S::kColorID));
    EXPECT_FALSE(shown(S::kPlasticGradientID));
    EXPECT_FALSE(shown(S::kBumpGainID)) << "only the textured plastic shows its bumps";
    EXPECT_FALSE(shown(QVMaterialCompoundLayer::kMapTransformID));
    // Sub-type 2 is the textured plastic, the one with a bump part, so its gain appears. Colour
    // type 1 swaps the colour row for the gradient row.
    layer->setSubstanceSubtype(2);
    layer->setPlasticColorType(1);
    layer->updateUI();
    EXPECT_TRUE(shown(S::kBumpGainID));
    EXPECT_TRUE(shown(S::kPlasticGradientID));
    EXPECT_FALSE(shown(S::kColorID));

    // For each type some channels that must show and some that must not. The off lists name
    // channels of other types, which would stay visible if an earlier type's rows were not hidden
    // again; the same layer goes through all rows.
    struct Case {
        std::int32_t type;
        std::vector<std::uint32_t> on, off;
    } cases[] = {
        {S::kWood, {QVMaterialCompoundLayer::kMapTransformID, S::kBumpGainID}, {S::kColorID, S::kThicknessID}},
        {S::kMetal, {S::kMetalShinyPercentID, S::kThicknessID}, {S::kMetalGradientID, S::kBumpGainID}},
        {S::kFlat, {S::kFlatIntensityID, S::kFlatEdgeFolderID, S::kFlatEdgeAmountID, S::kFlatOperatorID},
         {S::kGenericBrightnessID}},
        {S::kGeneric, {S::kGenericBrightnessID, S::kGenericImageID}, {S::kFlatIntensityID}},
        {S::kNone, {}, {S::kColorID, S::kBumpGainID, S::kGenericAlphaID}},
    };
    for (const Case& c : cases) {
        layer->setSubstanceType(c.type);
        layer->setSubstanceSubtype(0);
        layer->updateUI();
        for (std::uint32_t id : c.on)
            EXPECT_TRUE(shown(id)) << c.type << " " << id;
        for (std::uint32_t id : c.off)
            EXPECT_FALSE(shown(id)) << c.type << " " << id;
    }

    // Metal presets: the subtype loads the gradient and the shininess and
    // leaves the material's edited state; the custom metal keeps the user's.
    layer->setSubstanceType(S::kMetal);
    // Starts from an unedited material. Loading a preset writes to several channels, and the later
    // check shows that this does not count as an edit by the user.
    m->setIsEdited(false, false);
    auto& gradient = dynamic_cast<QVChannelGradient&>(*layer->metalGradient());
    auto& shiny = dynamic_cast<QVChannel&>(*layer->getChildWithID(S::kMetalShinyPercentID));
    // A preset answers no gradient, since it brings a picture of its own to reflect. Only the
    // custom metal, sub-type 9, hands out the gradient channel.
    EXPECT_EQ(layer->getGradientChannel(kCMTimeZero), nullptr) << "a preset reflects its own image";
    layer->overwriteMetalGradientChannel(2);
    const PL chrome = QVGetSubstanceLayerDescriptions("Metal").array()[2].valueForKey("layers").array()[0];
    EXPECT_DOUBLE_EQ(shiny.getValueAsDouble(kCMTimeZero), QVDescriptionDouble(chrome, "specular shininess", -1));
    // The chrome's preset has eight stops, far from the two the test writes later, so the two
    // states cannot be confused.
    EXPECT_EQ(gradient.getColorStops().size(), 8u);
    EXPECT_FALSE(m->isEdited());
    layer->setSubstanceSubtype(9);
    EXPECT_TRUE(layer->getGradientChannel(kCMTimeZero)) << "the custom metal reflects its gradient";
    // A two-stop gradient from red to blue with a shininess of 0.3, in place of the user's own
    // work. The calls that follow must leave the gradient as it is.
    const std::vector<QVChannelGradient::ColorStop> mine = {{0.0, 1.0f, 0.0f, 0.0f}, {1.0, 0.0f, 0.0f, 1.0f}};
    gradient.setColorStops(mine);
    shiny.setValue(kCMTimeZero, 0.3);
    layer->overwriteMetalGradientChannel(9);
    EXPECT_EQ(gradient.getColorStops(), mine) << "the custom metal keeps the user's gradient";
    // A number beyond the list of metals is ignored rather than treated as an error, and the
    // gradient keeps its stops.
    layer->overwriteMetalGradientChannel(42);
    EXPECT_EQ(gradient.getColorStops(), mine);
    // The subtype pop-up asks first; setting the subtype of a metal loads.
    EXPECT_TRUE(layer->channelChangeWillModifyMetalGradient(layer->getSubTypeChannel()));
    EXPECT_FALSE(layer->channelChangeWillModifyMetalGradient(layer->getChildWithID(S::kColorID)));
    // This hook receives the new value before it is stored. Metal 4 is loaded at once, so the
    // shininess already belongs to the gold while the pop-up may still hold the old number.
    layer->channelValueWillBeSet(layer->getSubTypeChannel(), kCMTimeZero, 4.0);
    const PL gold = QVGetSubstanceLayerDescriptions("Metal").array()[4].valueForKey("layers").array()[0];
    EXPECT_DOUBLE_EQ(shiny.getValueAsDouble(kCMTimeZero), QVDescriptionDouble(gold, "specular shininess", -1));
    // The remembered metal subtype: set by the inspector, kept by a copy,
    // forgotten by a reset to defaults.
    layer->setSubstanceSubtype(3);
    // updateUI() notes the current metal in the layer, so it can be found again after a visit to
    // another type. The value -1 after the reset stands for nothing remembered.
    layer->updateUI();
    EXPECT_EQ(layer->getRememberedMetalSubtype(), 3);
    std::unique_ptr<QVChannelBase> copy(layer->clone());
    EXPECT_EQ(dynamic_cast<QVMaterialSubstanceLayer&>(*copy).getRememberedMetalSubtype(), 3);
    layer->resetToDefault();
    EXPECT_EQ(layer->getRememberedMetalSubtype(), -1);
}

// --- The finish operators and the finish layer ----------------------------------------------

class QVMaterialFinishTest : public QVMaterialCompoundLayerTest {
protected:
    // Appends a highlight that claims to come from the given source. The source is what
    // findSpecularLayers uses to tell which highlights belong together, so tests choose equal or
    // different numbers on purpose.
    static KWPtr<SpecularMaterialLayer> specular(VxLayeredMaterial& m, std::intptr_t source)
    {
        KWPtr<SpecularMaterialLayer> s(new SpecularMaterialLayer(source));
        m.appendLayer(s);
        return s;
    }
    // Feeds one operator into a hash stream of its own, so operators can be compared without the
    // material around them.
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
        // Each call builds its own finish and material, so two results differ only through the
        // three numbers. The highlight always carries the source 7, as the source must not be a
        // difference between two calls.
        FixtureLayer finish(PL(), 1);
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        KWPtr<SpecularMaterialLayer> s = specular(*m, 7);
        attachPolish(finish, *s, *m, g, r, o);
        // A polish that is applied appends a carrier layer, and the finish uniforms are named by
        // that carrier's ID. If the polish was skipped, only the highlight is there and the result
        // is NaN.
        const double gloss = m->getLayers().size() > 1
                                 ? value(*m, setUpFinishUniforms(m->getLayers().back()->getID()).glossiness)
                                 : std::nan("");
        return {m->getHash(), gloss};
    }
};

TEST_F(QVMaterialFinishTest, TheSpecularKindsChannelsOlderFilesAndWhatTheInspectorShows)
{
    using F = QVMaterialFinishLayer;
    // Builds the channels in two steps, the finish ones first and the specular ones after them.
    // The name passed in is not kept, which the first check below shows.
    auto makeFinish = [] {
        auto layer = std::make_unique<QVMaterialFinishLayer>(nullptr, KWString("any name"), 70);
        layer->makeFinishChannels();
        layer->makeSpecularChannels();
        return layer;
    };
    auto channel = [](QVChannelBase* c) -> QVChannel& { return dynamic_cast<QVChannel&>(*c); };
    // Brightness and shininess are folders of two channels. This reads the i-th of them at time
    // zero, 0 for lights and 1 for the environment.
    auto component = [](QVChannelBase* scale, int i) {
        return dynamic_cast<QVChannel&>(*dynamic_cast<QVChannelFolder&>(*scale).getChild(static_cast<std::size_t>(i)))
            .getValueAsDouble(kCMTimeZero);
    };
    {
        auto layer = makeFinish();
        EXPECT_EQ(layer->getName(), QVLocalizedString("Material Finish Layer"));
        EXPECT_DOUBLE_EQ(component(layer->brightnessChannel(), 0), 1.0);
        EXPECT_DOUBLE_EQ(component(layer->brightnessChannel(), 1), 1.0);
        EXPECT_DOUBLE_EQ(component(layer->shininessChannel(), 0), 0.5);
        EXPECT_DOUBLE_EQ(component(layer->shininessChannel(), 1), 0.5);
        EXPECT_FALSE(layer->specularIntensityImageChannel()->isEnabled());
        EXPECT_FALSE(layer->specularShininessImageChannel()->isEnabled());
        EXPECT_EQ(layer->specularIntensitySelection(), 0);
        for (std::uint32_t id : {108u, 109u, 121u, 122u, 116u})
            EXPECT_TRUE(layer->getChildWithID(id)->testFlag(0x2)) << "deprecated " << id;
        // A file this version wrote converts nothing.
        const double grooviness = layer->getGrooviness(kCMTimeZero);
        channel(layer->getChildWithID(F::kGroovinessDeprecatedID)).setValue(kCMTimeZero, 0.4);
        // The retired grooviness holds 0.4 by now but still carries its hidden flag, which marks
        // it as out of use. The conversion therefore has to pass over it.
        layer->convertDeprecatedChannels();
        EXPECT_DOUBLE_EQ(layer->getGrooviness(kCMTimeZero), grooviness);
        // Type 4 is built from the layer's own channels.
        layer->setFinishType(F::kSpecular);
        auto m = material();
        // Appending hands the layer to the material, so the smart pointer lets go of it first. The
        // raw pointer stays good for the inspector checks while m exists.
        QVMaterialFinishLayer* owned = layer.release();
        m->appendLayer(owned);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_GE(made->getLayers().size(), 1u);
        EXPECT_TRUE(dynamic_cast<SpecularMaterialLayer*>(made->getLayers().back().get()));
        // Works out which rows the current kind needs. The switch from the specular kind to the
        // enamel below must hide the first kind's rows as well as show the second's.
        owned->layerUIParameterChanged();
        EXPECT_FALSE(owned->brightnessChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
        EXPECT_TRUE(owned->getChildWithID(F::kHighlightColorID)->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
        owned->setFinishType(F::kEnamel);
        owned->layerUIParameterChanged();
        EXPECT_TRUE(owned->brightnessChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
        EXPECT_FALSE(owned->getChildWithID(F::kHighlightColorID)->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    }
    // Older files, written here through the model: the deprecated channels in
    // use (no flag 2). Maps first, then the selections decide.
    struct Case {
        bool selection;
        bool enabled;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        auto layer = makeFinish();
        for (std::uint32_t id : {108u, 121u, 116u, 109u, 122u})
            layer->getChildWithID(id)->resetFlag(0x2); // as an older version wrote them
        channel(layer->getChildWithID(F::kGroovinessDeprecatedID)).setValue(kCMTimeZero, 0.4);
        auto& oldMap = dynamic_cast<QVChannelMaterialLayerMap&>(*layer->getChildWithID(F::kIntensityImageDeprecatedID));
        // The wrap mode 2 serves as a marker: a new map holds 1, so finding 2 in the current map
        // later shows that the old map's content was taken over.
        oldMap.getWrapMode().setValue(kCMTimeZero, 2.0);
        channel(layer->getChildWithID(F::kIntensitySelectionDeprecatedID)).setValue(kCMTimeZero, c.selection ? 1.0 : 0.0);
        channel(layer->getChildWithID(F::kShininessSelectionDeprecatedID)).setValue(kCMTimeZero, 0.0);
        // Both flags are set the wrong way round on purpose, reflectivity hidden and opacity
        // shown. The conversion has to put each into its present state, the opposite one.
        layer->getChildWithID(F::kReflectivityID)->setFlag(0x2);
        layer->getChildWithID(F::kOpacityID)->resetFlag(0x2);
        layer->convertDeprecatedChannels();
        EXPECT_DOUBLE_EQ(layer->getGrooviness(kCMTimeZero), 0.4);
        EXPECT_DOUBLE_EQ(layer->specularIntensityImageChannel()->getWrapMode().getValueAsDouble(kCMTimeZero), 2.0);
        EXPECT_EQ(layer->specularIntensityImageChannel()->isEnabled(), c.enabled) << c.selection;
        EXPECT_FALSE(layer->specularShininessImageChannel()->isEnabled());
        // Setting the flag again is what ends the conversion. The retired value is changed to 0.9
        // further down, and the layer keeps 0.4 because nothing is in use any more.
        for (std::uint32_t id : {108u, 121u, 116u, 109u, 122u})
            EXPECT_TRUE(layer->getChildWithID(id)->testFlag(0x2)) << "marked deprecated again: " << id;
        EXPECT_FALSE(layer->getChildWithID(F::kReflectivityID)->testFlag(0x2));
        EXPECT_TRUE(layer->getChildWithID(F::kOpacityID)->testFlag(0x2));
        // Converted once: a second reading changes nothing.
        channel(layer->getChildWithID(F::kGroovinessDeprecatedID)).setValue(kCMTimeZero, 0.9);
        layer->convertDeprecatedChannels();
        EXPECT_DOUBLE_EQ(layer->getGrooviness(kCMTimeZero), 0.4);
    }
}

TEST_F(QVMaterialFinishTest, TypeNamesTheHUDColourPlacementsAndWhatEachKindUses)
{
    using F = QVMaterialFinishLayer;
    F layer(nullptr, KWString("Finish"), 71);
    layer.makeFinishChannels();
    layer.makeSpecularChannels();
    auto channel = [](QVChannelBase* c) -> QVChannel& { return dynamic_cast<QVChannel&>(*c); };
    auto L = [](const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); };

    // The type names: every description's "ui name", made once and kept.
    const KWString types = layer.getLayerTypes();
    // The pop-up's text is one string with separators, split here into its rows. Row 2 has to be
    // the brushed finish, as the layer uses the row number as its type.
    const std::vector<KWString> names = QVChannelEnum::splitStrings(types);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0].toUTF8(), L("Material Finish Selection Polish"));
    EXPECT_EQ(names[2].toUTF8(), L("Material Finish Selection Brushed"));
    EXPECT_EQ(layer.getLayerTypes(), types);
    // This second layer never had its finish channels made. The names come from the library, so it
    // can still answer, and its answer equals the first layer's.
    F other(nullptr, KWString("Other"), 72);
    EXPECT_EQ(other.getLayerTypes(), types) << "a second layer makes its own list";

    // Subtypes, image names, the HUD colour and the channels each kind uses.
    struct Case {
        std::int32_t type;
        std::size_t subtypes;
        const char* firstImage;
        std::uint32_t hudColour; // 0: none
        bool usesBump;
    } cases[] = {
        {F::kPolish, 0, "", 0, false},
        {F::kEnamel, 0, "", F::kHighlightColorID, false},
        {F::kBrushed, 4, "Brushed_Linear", 0, true},
        {F::kTextured, 11, "Combed", 0, true},
        {F::kSpecular, 0, "", 0, false},
    };
    // A depth above 1 is set once for all rows. It is limited to 1 where the kind shows it and
    // replaced by 1 elsewhere, so the intensity hook answers 1 in each row; the block after the
    // loop tells the two apart with 0.4.
    channel(layer.getChildWithID(F::kBumpDepthID)).setValue(kCMTimeZero, 1.5);
    channel(layer.getChildWithID(F::kGlossinessID)).setValue(kCMTimeZero, 0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        layer.setFinishType(c.type);
        if (c.subtypes) {
            EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypes()).size(), c.subtypes);
            EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypeImageNames()).size(), c.subtypes);
            EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypeImageNames())[0].toUTF8(), c.firstImage);
        } else {
            EXPECT_TRUE(layer.getLayerSubTypes().empty());
            EXPECT_TRUE(layer.getLayerSubTypeImageNames().empty());
        }
        EXPECT_EQ(layer.getColorChannelForHUD(), c.hudColour ? layer.getChildWithID(c.hudColour) : nullptr);
        EXPECT_EQ(layer.usesChannel(layer.getChildWithID(F::kBumpDepthID)), c.usesBump);
        // The hooks: the bump depth at most 1 where the kind shows it; the
        // glossiness as shininess whatever the description says.
        EXPECT_DOUBLE_EQ(layer.getSpecularIntensity({}, kCMTimeZero), 1.0) << "a depth of 1.5 at most 1, or 1";
        // The hook receives an empty description and answers the glossiness channel's 0.6, so the
        // finish does not fall back to the base layer's 0.75.
        EXPECT_DOUBLE_EQ(layer.getSpecularShininess({}, kCMTimeZero), 0.6);
    }
    layer.setFinishType(F::kBrushed);
    EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypes())[1].toUTF8(), L("Material Finish Brushed Circular"));
    // Below 1 the depth comes through as it is, for a kind that shows it. The polish next to it
    // answers 1 with the same channel value.
    channel(layer.getChildWithID(F::kBumpDepthID)).setValue(kCMTimeZero, 0.4);
    EXPECT_DOUBLE_EQ(layer.getSpecularIntensity({}, kCMTimeZero), 0.4);
    layer.setFinishType(F::kPolish);
    EXPECT_DOUBLE_EQ(layer.getSpecularIntensity({}, kCMTimeZero), 1.0) << "polish shows no bump depth";
    layer.setFinishType(F::kSpecular);
    channel(layer.getChildWithID(F::kMetallicTypeID)).setValue(kCMTimeZero, 1.0);
    // The specular kind has a colour to offer only once its metallic type is 1; with type 0 in the
    // table above it offered none.
    EXPECT_EQ(layer.getColorChannelForHUD(), layer.getChildWithID(F::kMetallicColorID));

    // The environment components of brightness and shininess.
    auto environment = [&](std::uint32_t id) {
        return dynamic_cast<QVChannelFolder&>(*layer.getChildWithID(id)).getChild(1)->isEnabled();
    };
    // Both two-part channels lose their environment component together. The light component of the
    // brightness is checked as well, since switching off the whole folder would also make the
    // first two checks pass.
    layer.enableDisableEnvironmentDependentChannels(false);
    EXPECT_FALSE(environment(F::kSpecularBrightnessID));
    EXPECT_FALSE(environment(F::kSpecularShininessID));
    EXPECT_TRUE(dynamic_cast<QVChannelFolder&>(*layer.getChildWithID(F::kSpecularBrightnessID)).getChild(0)->isEnabled());
    layer.enableDisableEnvironmentDependentChannels(true);
    EXPECT_TRUE(environment(F::kSpecularBrightnessID));

    // Showing a kind once: the same kind again leaves the channels alone.
    layer.setFinishType(F::kBrushed);
    layer.layerUIParameterChanged();
    // The layer remembers which type it last arranged the rows for, and skips the work while the
    // type is the same.
    EXPECT_EQ(layer.getLastShownType(), F::kBrushed);
    QVChannelBase* depth = layer.getChildWithID(F::kBumpDepthID);
    EXPECT_FALSE(depth->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    // Hides the row by hand to see whether the second call touches it. It stays hidden, so whoever
    // changes a flag directly cannot count on a refresh until the type changes.
    depth->setFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
    layer.layerUIParameterChanged();
    EXPECT_TRUE(depth->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag)) << "not shown again";
    layer.setFinishType(F::kPolish);
    layer.layerUIParameterChanged();
    EXPECT_TRUE(layer.getChildWithID(F::kMapTransformID)->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    EXPECT_FALSE(layer.getChildWithID(F::kGlossinessID)->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));

    // Placements: polish none; brushed the compound transform's source; the
    // specular kind the source of the first image it uses.
    EXPECT_FALSE(layer.isAnySharedTransformEnabled());
    layer.setFinishType(F::kBrushed);
    layer.layerUIParameterChanged();
    // Source 1 asks for the material's shared placement. A brushed finish takes the answer from
    // the compound transform, which the polish checked before does not use.
    layer.getMapTransform()->getTransformSource().setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(layer.isAnySharedTransformEnabled());
    layer.setFinishType(F::kSpecular);
    EXPECT_FALSE(layer.isAnySharedTransformEnabled()) << "no image in use";
    // Enabling the image alone is not enough: its own source still says local. Only the next
    // change, of the image's source, makes the answer true.
    layer.specularIntensityImageChannel()->enable(true, false);
    EXPECT_FALSE(layer.isAnySharedTransformEnabled());
    layer.specularIntensityImageChannel()->getTransform().getTransformSource().setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(layer.isAnySharedTransformEnabled());

    QVChannelMaterialMapTransform& shininessTransform = layer.specularShininessImageChannel()->getTransform();
    EXPECT_FALSE(shininessTransform.testFlag(kQVChannelFlagAlwaysSave));
    // Marks the transforms so that their present state is kept, both the compound one and those
    // inside the images. The check before it shows that the image's transform did not carry the
    // mark already.
    layer.setTransformValuesAsDefaults();
    EXPECT_TRUE(shininessTransform.testFlag(kQVChannelFlagAlwaysSave)) << "its state kept as its default";
    EXPECT_TRUE(layer.getMapTransform()->testFlag(kQVChannelFlagAlwaysSave));
    layer.updateLocalTransformVisibility();

    std::vector<std::uint32_t> ids;
    layer.getImageNodeIDs(ids);
    // One ID for each of the six image channels, current and retired together, although none has
    // an image here. Only two of them are listed with a selection in the pairs below.
    EXPECT_EQ(ids.size(), 6u);
    std::vector<QVFillSelectionPair> pairs;
    layer.getImageAndFillChannelList(pairs);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].image, layer.anisotropicAngleImageChannel());
    EXPECT_EQ(pairs[1].image, layer.specularMetallicImageChannel());
    EXPECT_EQ(pairs[1].selection, layer.getChildWithID(F::kMetallicTypeID));

    // Makes a new folder that the caller owns. It takes the layer's ID and name, which is how a
    // sequence folder can be matched with its layer.
    std::unique_ptr<QVMaterialLayerSequenceFolder> folder(layer.makeMaterialLayerSequenceChannelFolder());
    ASSERT_NE(dynamic_cast<QVMaterialFinishLayerSequenceFolder*>(folder.get()), nullptr);
    EXPECT_EQ(folder->getID(), layer.getID());
    EXPECT_EQ(folder->getName(), layer.getName());
}

TEST_F(QVMaterialFinishTest, AnimatedGlossinessKeepsOneProgramUntilItCrossesOneHalf)
{
    // The program cache is keyed by the renderer material's hash: frames
    // whose glossiness stays on one side of 0.5 share one program, and
    // crossing 0.5 (the polish turns from up to down) makes one more.
    struct Case {
        double from, to;
        std::size_t programs;
    } cases[] = {{0.6, 0.9, 1}, {0.1, 0.4, 1}, {0.4, 0.9, 2}};
    for (const Case& c : cases) {
        auto m = material();
        // The substance below supplies a highlight for the polish to work on. Without it the
        // finish would bring a highlight of its own, and the test would no longer be about a
        // polished base.
        auto* base = new QVMaterialSubstanceLayer(nullptr, KWString("Base"), 31);
        base->makeShadingChannels();
        m->appendLayer(base);
        auto* finish = new QVMaterialFinishLayer(nullptr, KWString("Finish"), 32);
        finish->makeFinishChannels();
        finish->setFinishType(QVMaterialFinishLayer::kPolish);
        auto& g = dynamic_cast<QVChannel&>(*finish->getChildWithID(QVMaterialFinishLayer::kGlossinessID));
        // Two keypoints one second apart turn the glossiness into an animation. They are added
        // before the values are set, so each value lands on its own keypoint.
        g.addKeypointAt(kCMTimeZero);
        g.addKeypointAt(CMTimeMake(30, 30));
        g.setValue(kCMTimeZero, c.from);
        g.setValue(CMTimeMake(30, 30), c.to);
        m->pushLayer(finish);
        std::set<KWHash128> hashes;
        // Seven frames, 0 to 30 in steps of 5. Each is built from scratch at its own time, and
        // equal hashes fall together in the set, so its size is the number of shader programs
        // needed.
        for (int frame = 0; frame <= 30; frame += 5) {
            params.setTime(CMTimeMake(frame, 30));
            hashes.insert(build(*m)->getHash());
        }
        EXPECT_EQ(hashes.size(), c.programs) << c.from << " to " << c.to;
    }
    // The time was moved by the loop, and it goes back to the start in case something else reads
    // the parameters.
    params.setTime(kCMTimeZero);
}

TEST_F(QVMaterialFinishTest, FinishUniformsAreNamedByTheLayerIDWithoutSeparatorAndKept)
{
    // The record is returned by reference and stays where it is, so its address can be compared.
    // Two layers with the same ID share it, and the uniform's name carries the number to keep
    // other layers apart in one shader.
    FinishUniforms& a = setUpFinishUniforms(12);
    EXPECT_EQ(std::string(a.glossiness->name.str()), "glossiness12");
    EXPECT_EQ(std::string(a.reflectivity->name.str()), "reflectivity12");
    EXPECT_EQ(&setUpFinishUniforms(12), &a) << "asked again, the same record";
    EXPECT_EQ(setUpFinishUniforms(12).glossiness.get(), a.glossiness.get());
}

TEST_F(QVMaterialFinishTest, TheSpecularSearchTakesTheTopRunOfOneSource)
{
    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    // The result vector is passed in and reused by all the calls of this test. It holds only the
    // latest result each time, so the function has to clear it before adding.
    std::vector<SpecularMaterialLayerBase*> found;
    findSpecularLayers(*m, found);
    EXPECT_TRUE(found.empty());
    KWPtr<SpecularMaterialLayer> a = specular(*m, 1);
    KWPtr<SpecularMaterialLayer> b = specular(*m, 2);
    // The topmost layer has source 2 but is no highlight. The search skips it, takes the highlight
    // b of the same source below it, and stops at a, which comes from source 1.
    KWPtr<VxMaterialLayer> c(new DummyMaterialLayer(2));
    m->appendLayer(c);
    findSpecularLayers(*m, found);
    EXPECT_EQ(found, (std::vector<SpecularMaterialLayerBase*>{b.get()}));
    KWPtr<VxLayeredMaterial> two(new VxLayeredMaterial());
    KWPtr<SpecularMaterialLayer> lower = specular(*two, 1);
    KWPtr<SpecularMaterialLayer> upper = specular(*two, 1);
    findSpecularLayers(*two, found);
    // With one source for both, both are found, and the upper one comes first. Callers rely on
    // that order when they take front() as the top highlight.
    EXPECT_EQ(found, (std::vector<SpecularMaterialLayerBase*>{upper.get(), lower.get()}));
}

TEST_F(QVMaterialFinishTest, PolishOperatorsByGlossinessAndTheirHashes)
{
    // The uniform is the glossiness drawn towards 0.5 by the missing opacity: 0.5 + (0.9 - 0.5) ·
    // 0.5 gives 0.7 in the last row. At 0.5 the opacity has no influence, and exactly 0.5 still
    // belongs to the down side.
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
        // The reflectivity passed is 0, so the expected uniform is 1 minus the opacity: full
        // opacity gives 0, and at lower opacity the value returns towards 1, which leaves the
        // highlight alone.
        attachPolish(finish, *s, *m, c.g, 0.0, c.o);
        ASSERT_EQ(m->getLayers().size(), 2u) << c.g;
        // The carrier is a layer of its own on top, and its ID names the two uniforms. The
        // operators, on the other hand, are attached to the highlight below, which is why the test
        // looks in two places.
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
        // An opacity of 0.000005 is treated as none. Skipping the work altogether keeps the
        // material's hash the same as without a finish, so no extra program is made for an
        // invisible one.
        attachPolish(finish, *s, *m, 1.0, 1.0, 0.000005);
        EXPECT_EQ(m->getLayers().size(), 1u);
        EXPECT_FALSE(s->glossinessOperator);
        EXPECT_TRUE(m->getUniformValues().empty());
    }
    // Uniform values stay out of the hash; the side of 0.5 does not.
    EXPECT_EQ(polish(0.6, 1.0, 1.0).first, polish(0.95, 0.2, 0.7).first);
    // The step lies just above 0.5: 0.1 and 0.5 use the same operator and share a hash, while 0.51
    // on the next line uses the other operator.
    EXPECT_EQ(polish(0.1, 1.0, 1.0).first, polish(0.5, 1.0, 1.0).first);
    EXPECT_NE(polish(0.5, 1.0, 1.0).first, polish(0.51, 1.0, 1.0).first);
    // An operator's hash: its class, then what it wraps.
    ApplyGlossinessUp up(3);
    // Taken before anything is wrapped, so the later hash shows the influence of `next` alone.
    const KWHash128 alone = hashOf(up);
    up.next = KWPtr<VxMaterialLayerOperator>(new ApplyReflectivity(3));
    EXPECT_NE(hashOf(up), alone);
    // Another operator with another layer ID throughout. Were the ID part of the hash, two equal
    // finishes on different layers could not share a program.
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
    // The material already has highlights, so the described one is not added. Each of the two gets
    // a carrier, which makes four layers in all.
    appendPolishToMaterial(finish, info, array({part("specular")}), 0.8, 1.0, 1.0);
    ASSERT_EQ(m->getLayers().size(), 4u) << "two carriers, no highlight from the description";
    // The carriers have neighbouring IDs. The finish uniforms are named by ID, so two highlights
    // never read each other's glossiness.
    EXPECT_EQ(m->getLayers()[2]->getID() + 1, m->getLayers()[3]->getID());
    EXPECT_TRUE(upper->glossinessOperator);
    EXPECT_TRUE(lower->glossinessOperator);

    KWPtr<VxLayeredMaterial> empty(new VxLayeredMaterial());
    info.layeredMaterial = empty;
    // With nothing to polish, the description's own highlight is built first and then polished.
    // The search for highlights therefore has to be repeated after the parts were added.
    appendPolishToMaterial(finish, info, array({part("specular")}), 0.8, 1.0, 1.0);
    ASSERT_EQ(empty->getLayers().size(), 2u) << "the description's highlight, then its carrier";
    EXPECT_TRUE(dynamic_cast<SpecularMaterialLayer*>(empty->getLayers()[0].get()));
    KWPtr<VxLayeredMaterial> none(new VxLayeredMaterial());
    info.layeredMaterial = none;
    // The parts are built but hold no highlight, so the diffuse layer is all there is: no carrier
    // is left behind without an operator that refers to it.
    appendPolishToMaterial(finish, info, array({part("diffuse")}), 0.8, 1.0, 1.0);
    EXPECT_EQ(none->getLayers().size(), 1u) << "still no highlight: nothing more";
}

TEST_F(QVMaterialFinishTest, EnamelCoatsTheTopHighlightAndAWrongDescriptionStopsSafely)
{
    FixtureLayer finish(PL(), 1);
    // Three different components, so a mix-up of the channels would show when red and blue are
    // compared below.
    const KWWorkingColor highlight(0.2f, 0.4f, 0.6f, 1.0f, KWColorSpaceCache::sRGB());
    // The coat needs a highlight and enough opacity. Each of the two uncoated rows lacks exactly
    // one of them, and the described layer is built in either case.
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
        // The arguments after the parts are the glossiness 0.9, the highlight colour, the
        // reflectivity 0.5 and the opacity. At full opacity the reflectivity reaches its uniform
        // unchanged.
        appendEnamelToMaterial(finish, info, c.parts, 0.9, highlight, 0.5, c.opacity);
        ASSERT_EQ(m->getLayers().size(), 2u);
        auto* carrier = dynamic_cast<DummyMaterialLayer*>(m->getLayers()[0].get());
        ASSERT_TRUE(carrier) << "the carrier lies below the description's layers";
        EXPECT_EQ(carrier->operators.size(), 1u);
        EXPECT_FALSE(carrier->affectedByBump);
        auto* top = dynamic_cast<SpecularMaterialLayer*>(m->getLayers()[1].get());
        // An uncoated material keeps its carrier. If the described layer is a highlight at all, it
        // must have neither of the two operators, so that it is drawn as described.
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
        // The glossiness goes straight into the shininess, for lights and environment alike. The
        // polish differs there: it keeps the shininess and adjusts it through an operator.
        EXPECT_NEAR(value(*m, u.shininess), 0.9, 1e-6) << "G unscaled, the description's value overridden";
        EXPECT_NEAR(value(*m, u.envShininess), 0.9, 1e-6);
        // The enamel's uniform is named by the highlight's own ID, while the polish names it by
        // the carrier's.
        EXPECT_NEAR(value(*m, setUpFinishUniforms(top->getID()).reflectivity), 0.5, 1e-6);
    }
}

TEST_F(QVMaterialFinishTest, TheFinishTypePicksItsDescriptionAndUnknownOnesBuildNothing)
{
    // Sub-type 40 is beyond the brushed list and type 9 is no finish; both must end without a
    // polish and without an exception. The specular type is false too, since it builds its
    // highlight without the polish operators.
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
        // The polish is recognised by its operator on the top highlight. An empty result also
        // counts as not polished, so the check works for rows that build nothing.
        findSpecularLayers(*made, found);
        const bool polished = !found.empty() && found.front()->reflectivityOperator;
        EXPECT_EQ(polished, c.built) << c.type << "/" << c.subtype;
    }
}

// The specular-finish interface has no single intensity or shininess for
// a finish, whatever its brightness and shininess scales hold; the
// metallic value is the channel's.
TEST_F(QVMaterialFinishTest, TheFinishsSpecularInterfaceAnswersZeroIntensityAndShininess)
{
    QVMaterialFinishLayer finish(nullptr, KWString("any name"), 71);
    finish.makeFinishChannels();
    finish.makeSpecularChannels();
    finish.setFinishType(QVMaterialFinishLayer::kSpecular);
    // Both scales are folders, so this picks their first component as something to set. The values
    // 0.7 and 0.3 differ from zero, which makes the zero answers below meaningful.
    auto first = [](QVChannelBase* scale) -> QVChannel& {
        return dynamic_cast<QVChannel&>(*dynamic_cast<QVChannelFolder&>(*scale).getChild(0));
    };
    first(finish.brightnessChannel()).setValue(kCMTimeZero, 0.7);
    first(finish.shininessChannel()).setValue(kCMTimeZero, 0.3);
    dynamic_cast<QVChannel&>(*finish.specularMetallicChannel()).setValue(kCMTimeZero, 0.25);
    // The calls go through the interface, as a user of the specular role would make them, and not
    // through the layer's own type.
    const QVMaterialSpecularFinishIF& specular = finish;
    for (const CMTime& t : {kCMTimeZero, CMTimeMake(5, 1)}) {
        EXPECT_EQ(specular.specularIntensity(t), 0.0);
        EXPECT_EQ(specular.specularShininess(t), 0.0);
    }
    EXPECT_DOUBLE_EQ(specular.specularMetallic(kCMTimeZero), 0.25);
    // The channel still holds what was set, so the zero above is the interface's answer and not
    // the sign of a lost value.
    EXPECT_DOUBLE_EQ(first(finish.brightnessChannel()).getValueAsDouble(kCMTimeZero), 0.7);
}

// Brushed sub-types carry tags; a polish has no sub-types, so after the
// switch the sub-type pop-up has none.
TEST_F(QVMaterialFinishTest, AFinishWithoutSubtypesLeavesThePopUpWithoutTheTagsOfTheTypeBefore)
{
    QVMaterialFinishLayer finish(nullptr, KWString("any name"), 72);
    finish.makeFinishChannels();
    // The brushed type comes first so that there are tags to lose. Its four sub-types carry 0 to
    // 3, which here equal their positions.
    finish.setFinishType(QVMaterialFinishLayer::kBrushed);
    finish.setSubtypeTags();
    ASSERT_NE(finish.getSubTypeChannel(), nullptr);
    EXPECT_EQ(finish.getSubTypeChannel()->getTags(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    finish.setFinishType(QVMaterialFinishLayer::kPolish);
    // The tags are renewed by this call and not by the change of type. A caller that switches
    // types has to repeat it before it uses the sub-type's value.
    finish.setSubtypeTags();
    EXPECT_FALSE(finish.getSubTypeChannel()->hasTags());
}

// The brushed appender takes the glossiness as it stands for a brushed
// finish and its square root for a textured one: 0.64 gives 0.64 and 0.8.
TEST_F(QVMaterialFinishTest, ATexturedFinishPolishesWithTheSquareRootOfItsGlossiness)
{
    // 0.64 was picked for its exact root. Both 0.64 and 0.8 lie above 0.5, and the opacity is 1,
    // so the uniform is not drawn towards the middle and shows the number the finish worked with.
    struct Case {
        std::int32_t type, subtype;
        double glossiness;
    } cases[] = {{QVMaterialFinishLayer::kBrushed, 0, 0.64}, {QVMaterialFinishLayer::kTextured, 2, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto m = material();
        auto* finish = new QVMaterialFinishLayer(nullptr, KWString("anything"), 50);
        finish->makeFinishChannels();
        finish->setFinishType(c.type);
        finish->setFinishSubtype(c.subtype);
        dynamic_cast<QVChannel&>(*finish->getChildWithID(QVMaterialFinishLayer::kGlossinessID)).setValue(kCMTimeZero, 0.64);
        dynamic_cast<QVChannel&>(*finish->getChildWithID(QVMaterialFinishLayer::kOpacityID)).setValue(kCMTimeZero, 1.0);
        m->appendLayer(finish);
        KWPtr<VxLayeredMaterial> made = build(*m);
        // A carrier is found by asking each layer for a glossiness uniform under its own ID;
        // layers that are no carrier answer NaN and are passed over.
        int carriers = 0;
        for (const auto& layer : made->getLayers()) {
            const double g = value(*made, setUpFinishUniforms(layer->getID()).glossiness);
            if (std::isnan(g))
                continue;
            ++carriers;
            EXPECT_NEAR(g, c.glossiness, 1e-6);
        }
        // Without this, a build that polished nothing would pass, because the comparison in the
        // loop would not have run.
        EXPECT_GT(carriers, 0) << "the finish polishes the highlight below it";
    }
}

TEST_F(QVMaterialFinishTest, BrushingRulesAxesAndTheCylinderPoint)
{
    // The linear axis: T⁻¹ applied to (1, 0, 0), at quarter turns and for a singular T.
    for (int quarter = 0; quarter < 4; ++quarter) {
        // The brush runs along x in the picture's own space, so the placement is undone to get the
        // axis. For a quarter turn, undoing 90 degrees takes (1, 0) to (0, -1), the second entry
        // of each table below.
        KWMatrix44Tmpl<double> t;
        t.leftRotate(quarter * 3.14159265358979323846 / 2.0, KWMatrix44Tmpl<double>::kZAxis);
        const KWVector3<double> axis = QVMaterialFinishLayer::linearBrushAxis(t);
        const double expectedX[] = {1, 0, -1, 0}, expectedY[] = {0, -1, 0, 1};
        EXPECT_NEAR(axis.x, expectedX[quarter], 1e-9) << quarter;
        EXPECT_NEAR(axis.y, expectedY[quarter], 1e-9) << quarter;
    }
    KWMatrix44Tmpl<double> singular;
    // Clearing one diagonal entry of the identity leaves a matrix without an inverse. The axis
    // then falls back to plain x instead of becoming infinite or undefined.
    singular(0, 0) = 0.0;
    const KWVector3<double> fallback = QVMaterialFinishLayer::linearBrushAxis(singular);
    EXPECT_EQ(fallback.x, 1.0);
    EXPECT_EQ(fallback.y, 0.0);
    // The cylinder's centre for a pure translation is the translation.
    KWMatrix44Tmpl<double> moved;
    // The translation sits in the last column, so these are the x and y offsets of the centre.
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
    // The part states a grooviness of 0.5. The circular brush uses it, while the swirls work with
    // a value of their own, as the table below shows.
    const PL circularPart = dict({{"grooviness", 0.5}, {"specular intensity", 1.0}});
    EXPECT_EQ(finish.getAnisoModel(textured, "", kCMTimeZero), QVMaterialFinishLayer::kIsotropic);
    EXPECT_EQ(finish.getAnisoModel(brushed, "Material Finish Brushed Circular", kCMTimeZero),
              QVMaterialFinishLayer::kCylindrical);
    // The sub-type is set to 3, the swirls, before the model is asked for; these are steered by a
    // picture of angles instead of one axis.
    finish.setFinishSubtype(3);
    EXPECT_EQ(finish.getAnisoModel(brushed, "Material Finish Brushed Swirls", kCMTimeZero),
              QVMaterialFinishLayer::kAngleMap);
    // Swirls at depth 0.5 give a product of 0.4, so (0.4 + 1) / 2 is 0.7; at depth 2 the product
    // is 0.8 and not 1.6, as the depth counts as 1 at most. The circular part has 1.0 · 0.5, which
    // gives 0.75, or 0.25 when inverted.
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
        // Intensity and grooviness come from two calls that the build multiplies. Only their
        // product is checked, so the sign of an inverted bump may sit in either factor.
        const double g = finish.getFinishSpecularIntensity(brushed, c.subtype, circularPart, kCMTimeZero) *
                         finish.getAnisoGrooviness(model, c.subtype, circularPart, kCMTimeZero);
        EXPECT_NEAR((g + 1.0) * 0.5, c.groove, 1e-9) << c.subtype << " " << c.depth;
    }
    // The textured kind ignores the bump depth still set by the loop, and an isotropic model has
    // no grooves at all, whatever the sub-type is called.
    EXPECT_DOUBLE_EQ(finish.getFinishSpecularIntensity(textured, "", PL(), kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(finish.getAnisoGrooviness(QVMaterialFinishLayer::kIsotropic, "x", PL(), kCMTimeZero), 0.0);
}

TEST_F(QVMaterialFinishTest, FourThreadsPolishingAtOnceShareOneUniformTable)
{
    // Each thread has its own finish, material and highlight. What they share is the table behind
    // setUpFinishUniforms, so that is the one place where they can meet.
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &done] {
            FixtureLayer finish(PL(), 1);
            for (int i = 0; i < 20; ++i) {
                KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
                // A varying number of filler layers moves the carrier's ID from thread to thread
                // and from round to round, so the threads ask for the same records at some times
                // and for new ones at others.
                for (int k = 0; k < t + i % 3; ++k)
                    m->appendLayer(KWPtr<VxMaterialLayer>(new DummyMaterialLayer(3)));
                KWPtr<SpecularMaterialLayer> s(new SpecularMaterialLayer(9));
                m->appendLayer(s);
                QVMaterialLayerBase::LayeredMaterialInfo info;
                info.layeredMaterial = m;
                // Odd rounds polish and even rounds coat, so both ways into the shared table are
                // used. The polish gets null parts, which is enough because a highlight is already
                // there.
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
    // Asked again on this thread, after all others are done. A record damaged by two threads
    // creating it together would show a wrong name here.
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(std::string(setUpFinishUniforms(id).glossiness->name.str()), "glossiness" + std::to_string(id));
}

// --- The paint, car paint and distress layers ------------------------------------------------

/// A paint layer whose part list the test gives (null: the library's).
class FixturePaint : public QVMaterialPaintLayer {
public:
    // The name "x" is a throw-away, because a paint layer names itself by its kind. ID 50 is the
    // base for channels only in so far as the layer carries it; the children have fixed IDs.
    FixturePaint() : QVMaterialPaintLayer(QVMaterialPaintLayer_Factory::getInstance(), KWString("x"), 50) {}
    // The one hook that decides what is built. As long as `parts` is null the library is used, so
    // a test can work with the shipped data or replace it with a single part.
    PL getCurrentLayers(const CMTime& time) const override
    {
        return parts.isNull() ? QVMaterialPaintLayer::getCurrentLayers(time) : parts;
    }
    // Sets a number at time zero. The channel must exist and hold a value; colour channels have
    // their own setter below.
    void set(std::uint32_t id, double v) { dynamic_cast<QVChannel&>(*getChildWithID(id)).setValue(kCMTimeZero, v); }
    // Gives the colour in sRGB with full alpha. Values outside 0 to 1 are accepted here and used
    // by the absorb test to see who limits them.
    void setColor(float r, float g, float b)
    {
        dynamic_cast<QVChannelColorNoAlpha&>(*getChildWithID(kColorID))
            .setColor(kCMTimeZero, KWColor(r, g, b, 1.0f, KWColorSpaceCache::sRGB()));
    }
    // Looks only at the inspector's flag, so it answers whether the paint's own rules show the
    // row.
    bool shown(std::uint32_t id) const { return !getChildWithID(id)->testFlag(kInspectorHiddenFlag); }
    // Replaced by tests before they build; nothing is cached, so a later change takes effect at
    // the next build.
    PL parts;
};

class QVMaterialPaintAndDistressTest : public QVMaterialCompoundLayerTest {
protected:
    /// The renderer material of one layer built on its own, `before` layers
    /// appended (and counted) before it.
    KWPtr<VxLayeredMaterial> buildAlone(const QVMaterialLayerBase& layer, int before = 0)
    {
        // Skips the whole material object and calls the layer directly with a build record filled
        // by hand. What the surrounding material would add does not appear, so the layer indices
        // belong to this layer alone, after the fillers.
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        for (int i = 0; i < before; ++i)
            m->appendLayer(KWPtr<VxMaterialLayer>(new DiffuseMaterialLayer(77)));
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = m;
        info.renderParams = &params;
        // The number of enabled layers that came before. Paint uses it to decide on the watercolor
        // fallback and on drawing only where the layers below are opaque, so it has to agree with
        // the fillers just appended.
        info.layerCount = before;
        layer.appendLayersToLayeredMaterial(info);
        return m;
    }
    const VxMaterialLayerUniform& uniformsOf(VxLayeredMaterial& m, std::size_t index)
    {
        // at() checks its index and throws, so a build with too few layers ends the test with an
        // error instead of reading past the end.
        return *VxMaterialLayerUniform::get(&m, m.getLayers().at(index));
    }
};

TEST_F(QVMaterialPaintAndDistressTest, APaintLayerIsNamedByItsKindAndStartsAsTexturedLatex)
{
    FixturePaint paint;
    EXPECT_EQ(paint.getName(), QVLocalizedString("Material Paint Layer"));
    EXPECT_EQ(paint.getPaintType(), QVMaterialPaintLayer::kTexturedLatex);
    paint.setPaintType(0);
    // The type was moved to 0 first, so the reset has something to undo. It returns to 1, which is
    // the default this layer gave its pop-up, and not to the first row.
    paint.getLayerTypeChannel()->reset();
    EXPECT_EQ(paint.getPaintType(), QVMaterialPaintLayer::kTexturedLatex) << "the reset goes to textured latex";
    // The surface pop-up: one item and one tag per texture style of the library.
    auto* surface = dynamic_cast<QVChannelEnum*>(paint.getChildWithID(QVMaterialPaintLayer::kSurfaceTypeID));
    const PL styles = QVGetPaintTextureStyles();
    ASSERT_TRUE(styles.isArray());
    // Rows and tags are both as many as the library's styles. The stored number of the surface is
    // a tag, so a style without a row, or a row without a tag, could not be chosen.
    EXPECT_EQ(surface->getNumberOfStrings(), styles.array().size());
    EXPECT_EQ(surface->getTags().size(), styles.array().size());
    auto* car = dynamic_cast<QVChannelEnum*>(paint.getChildWithID(QVMaterialPaintLayer::kCarPaintTypeID));
    // The rows are in the order of the list, not of the numbers: 10 stands before 9, so the custom
    // type stays last in the pop-up. Files store the number, so the order can differ from it.
    EXPECT_EQ(car->getTags(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9}));
    EXPECT_EQ(car->getImage(8), KWString("Ghost"));
    // A copy holds the same channels; the kind objects are shared.
    std::unique_ptr<QVChannelBase> copy(paint.clone());
    auto* copied = dynamic_cast<QVMaterialPaintLayer*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->getNumberOfChildren(), paint.getNumberOfChildren());
    // The objects that build each kind are made once and shared by all paint layers, which is why
    // the same address comes back. Valid numbers are 0 to 3, and others throw.
    EXPECT_EQ(QVMaterialPaintLayer::getLayer(3), QVMaterialPaintLayer::getLayer(3));
    EXPECT_THROW(QVMaterialPaintLayer::getLayer(4), KWBadIndexException);
    EXPECT_THROW(QVMaterialPaintLayer::getLayer(-1), KWBadIndexException);
}

TEST_F(QVMaterialPaintAndDistressTest, TheSurfaceTagsComeFromTheStylesOnlyWhenEveryStyleHasOne)
{
    FixturePaint paint;
    auto& surface = dynamic_cast<QVChannelEnum&>(*paint.getChildWithID(QVMaterialPaintLayer::kSurfaceTypeID));
    paint.setTexturedSubtypeTags(array({dict({{"tag", 5}, {"ui name", "a"}}), dict({{"tag", 7}})}));
    EXPECT_EQ(surface.getTags(), (std::vector<std::int32_t>{5, 7}));
    // It is all or nothing: one style without a tag and the pop-up keeps 5 and 7, including for
    // the style that had a tag. The compound layer's setSubtypeTags behaves differently and drops
    // the old tags in this case.
    paint.setTexturedSubtypeTags(array({dict({{"tag", 2}}), dict({{"ui name", "no tag"}})}));
    EXPECT_EQ(surface.getTags(), (std::vector<std::int32_t>{5, 7})) << "a style without a tag keeps the old tags";
    paint.setTexturedSubtypeTags(array({}));
    EXPECT_EQ(surface.getTags(), (std::vector<std::int32_t>{5, 7})) << "no styles: no tags to give";
    paint.setTexturedSubtypeTags(PL());
    EXPECT_EQ(surface.getTags(), (std::vector<std::int32_t>{5, 7})) << "no library";
}

TEST_F(QVMaterialPaintAndDistressTest, APaintLayerDeletesItsChildrenWithIDOneTwentyFive)
{
    struct Watched : QVChannelPercent {
        // The parameter and the member share a name; in the initialiser the outer one is the
        // member. Only a reference is kept, so the counter has to outlive the channel.
        Watched(QVChannelFolder* parent, std::uint32_t id, int& gone)
            : QVChannelPercent(KWString("watched"), parent, id, 0), gone(gone)
        {
        }
        // Counts deletions, which lets the test see which children the paint layer destroyed.
        ~Watched() override { ++gone; }
        int& gone;
    };
    int gone125 = 0, goneOther = 0;
    auto* paint = new FixturePaint;
    new Watched(paint, 125, gone125);
    new Watched(paint, 125, gone125);
    auto* other = new Watched(paint, 900, goneOther);
    // Takes this channel out of the layer before the layer goes. From here on it belongs to the
    // test, which deletes it at the end, after its counter was found at zero.
    paint->removeDescendant(other);
    delete paint;
    // Both children with ID 125 have to go, not just the first one found under that ID.
    EXPECT_EQ(gone125, 2);
    EXPECT_EQ(goneOther, 0) << "a channel taken out before is not the layer's";
    delete other;
}

TEST_F(QVMaterialPaintAndDistressTest, OlderPaintValuesAreRepairedAndEachKindFindsItsParts)
{
    FixturePaint paint;
    // Type 5 does not exist, since the kinds end at 3. The repair falls back to 0, returns the
    // sub-type to 0, and shows the stroke gain that was stored as hidden.
    paint.setPaintType(5);
    paint.getSubTypeChannel()->setValue(kCMTimeZero, 2.0);
    paint.getChildWithID(QVMaterialPaintLayer::kStrokeMapGainID)->setFlag(0x2);
    paint.repairStoredValues();
    EXPECT_EQ(paint.getPaintType(), 0);
    EXPECT_EQ(paint.getSubTypeChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_FALSE(paint.getChildWithID(QVMaterialPaintLayer::kStrokeMapGainID)->testFlag(0x2));
    paint.setPaintType(1);
    // The surface type counts from 1 in the shipped styles, so a stored 0 is raised to 1.
    paint.set(QVMaterialPaintLayer::kSurfaceTypeID, 0.0);
    paint.repairStoredValues();
    EXPECT_EQ(paint.getSurfaceType(), 1);

    const PL all = QVGetPaintLayerDescriptions();
    // Each kind finds a list that is not empty in the shipped library, through whichever section
    // holds it.
    for (std::int32_t kind : {0, 1, 2, 3}) {
        paint.setPaintType(kind);
        const PL layers = paint.getCurrentLayers(kCMTimeZero);
        ASSERT_TRUE(layers.isArray()) << kind;
        EXPECT_FALSE(layers.array().empty()) << kind;
    }
    paint.setPaintType(1);
    // 10 is a tag and not a position. The style is searched by it, and the style found has to
    // carry that very number.
    paint.set(QVMaterialPaintLayer::kSurfaceTypeID, 10.0);
    EXPECT_EQ(QVDescriptionInt(paint.getPaintSurfaceTextureDescription(), "tag", -1), 10);
    paint.set(QVMaterialPaintLayer::kSurfaceTypeID, 99.0);
    // No neighbouring style is taken for an unknown tag. The parts are null, so the paint draws
    // nothing rather than something the user did not choose.
    EXPECT_TRUE(paint.getCurrentLayers(kCMTimeZero).isNull()) << "no style carries the tag: nothing is built";
}

TEST_F(QVMaterialPaintAndDistressTest, TheTextureColourAdjustmentMapsTheAverageOntoThePaint)
{
    // Each row has an average texture colour, a paint colour, and the matrix they should give. The
    // first column carries brightness to brightness and chroma, and the diagonal is the ratio of
    // the two lumas: 0.25 over 0.5 gives 0.5.
    struct Case {
        double a[3], c[3];
        double diagonal, u, v; // NaN u: any
        const char* what;
    } cases[] = {
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, 1.0, 0.0, 0.0, "the same grey: the identity"},
        {{0.5, 0.5, 0.5}, {0.25, 0.25, 0.25}, 0.5, 0.0, 0.0, "a darker grey: the luma halves, no chroma shift"},
        {{0.5, 0.5, 0.5}, {0.0, 0.0, 0.0}, 0.0, 0.0, 0.0, "a black paint: diagonal 0 without chroma shift"},
        {{0.0, 0.0, 0.0}, {0.5, 0.2, 0.1}, 1.0, 0.0, 0.0, "a black average: no adjustment instead of infinities"},
    };
    for (const Case& c : cases) {
        double average[3];
        // The third argument is filled with the average colour in luma and chroma form, which the
        // shader needs beside the matrix.
        const KWMatrix44Tmpl<double> R = QVMaterialPaintLayer::textureColorAdjustment(c.a, c.c, average);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(R(i, i), c.diagonal, 1e-9) << c.what;
        EXPECT_NEAR(R(3, 3), 1.0, 1e-12) << c.what;
        EXPECT_NEAR(R(1, 0), c.u * c.diagonal, 1e-9) << c.what;
        EXPECT_NEAR(R(2, 0), c.v * c.diagonal, 1e-9) << c.what;
        // Checks all sixteen entries, since a black average means a division by zero that could
        // turn up in any of them.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_TRUE(std::isfinite(R(r, col))) << c.what;
    }
    // A coloured paint over a grey average: rows (k, 0, 0, 0), (u·k, k, 0, 0), (v·k, 0, k, 0).
    const double a[3] = {0.5, 0.5, 0.5}, col[3] = {0.6, 0.3, 0.2};
    double average[3];
    const KWMatrix44Tmpl<double> R = QVMaterialPaintLayer::textureColorAdjustment(a, col, average);
    // The Rec. 709 luma weights give 0.35656 for this paint, so k is 0.35656 / 0.5, about 0.713.
    // The matrix works on luma and chroma, not on red, green and blue.
    const double Y = 0.2126 * 0.6 + 0.7152 * 0.3 + 0.0722 * 0.2;
    const double k = Y / 0.5;
    EXPECT_NEAR(R(0, 0), k, 1e-6);
    // The blue-difference chroma: blue less luma, divided by 1.8556, which is twice 1 - 0.0722.
    // With these numbers the entry is about -0.169. The next line does the same for red with
    // 1.5748, twice 1 - 0.2126, and gives about 0.309.
    EXPECT_NEAR(R(1, 0), ((0.2 - Y) / 1.8556) / Y * k, 1e-6);
    EXPECT_NEAR(R(2, 0), ((0.6 - Y) / 1.5748) / Y * k, 1e-6);
    // A grey average has its own brightness as luma and no chroma, so the first two components are
    // 0.5 and 0.
    EXPECT_NEAR(average[0], 0.5, 1e-9);
    EXPECT_NEAR(average[1], 0.0, 1e-9);
}

TEST_F(QVMaterialPaintAndDistressTest, PaintPartsFollowGlossinessAlphaAndTheStrokeGain)
{
    // The specular part: intensity I·(0.5·Sh·G + 0.1)·A, shininess Sh·G.
    struct Gloss {
        double g, a;
    } glosses[] = {{0.0, 1.0}, {0.5, 0.5}, {1.0, 1.0}};
    // In the middle row Sh and G are both 0.5 and A is 0.5, so the intensity is 0.4 · (0.125 +
    // 0.1) · 0.5 = 0.045 and the shininess 0.25. With no gloss the constant 0.1 remains, and a
    // faint highlight of 0.04 with it.
    for (const Gloss& c : glosses) {
        FixturePaint paint;
        paint.setPaintType(0);
        paint.parts = array({dict({{"type", "specular"}, {"specular intensity", 0.4}})});
        paint.set(QVMaterialPaintLayer::kGlossinessID, c.g);
        paint.set(QVMaterialPaintLayer::kAlphaID, c.a);
        KWPtr<VxLayeredMaterial> m = buildAlone(paint);
        ASSERT_EQ(m->getLayers().size(), 1u);
        const auto& u = uniformsOf(*m, 0);
        // The part has no shininess of its own, so the glossiness stands in for it and enters the
        // formula twice. Halving the gloss therefore quarters the shininess.
        const double sh = c.g; // no "specular shininess": the glossiness
        EXPECT_NEAR(value(*m, u.specularIntensity), 0.4 * (0.5 * sh * c.g + 0.1) * c.a, 1e-9) << c.g;
        EXPECT_NEAR(value(*m, u.envIntensity), 0.4 * (0.5 * sh * c.g + 0.1) * c.a, 1e-9) << c.g;
        EXPECT_NEAR(value(*m, u.shininess), sh * c.g, 1e-9) << c.g;
        EXPECT_NEAR(value(*m, u.specularShininessBlackLevel), 0.0, 1e-12);
    }
    // Textured latex: r = 1 − |clamp(gain, −1, 1)| scales the levels.
    struct Gain {
        double gain, r;
    } gains[] = {{0.3, 0.7}, {-0.3, 0.7}, {2.0, 0.0}};
    // For a gain of 0.3 the factor r is 0.7, and the black level becomes 0.7 · 0.7 + 0.2 = 0.69. A
    // gain of 2 counts as 1, so r is 0 and the described level 0.2 returns. The sign makes no
    // difference here, though it does for the bump gain.
    for (const Gain& c : gains) {
        FixturePaint paint;
        paint.setPaintType(1);
        paint.parts = array({dict({{"type", "specular"},
                                   {"specular intensity black point", 0.2},
                                   {"specular intensity white point", 0.9}})});
        paint.set(QVMaterialPaintLayer::kStrokeMapGainID, c.gain);
        KWPtr<VxLayeredMaterial> m = buildAlone(paint);
        const auto& u = uniformsOf(*m, 0);
        EXPECT_NEAR(value(*m, u.specularIntensityBlackLevel), (0.9 - 0.2) * c.r + 0.2, 1e-9) << c.gain;
        EXPECT_NEAR(value(*m, u.specularIntensityWhiteLevel), 0.9, 1e-9) << c.gain;
        EXPECT_NEAR(value(*m, u.specularShininessBlackLevel), c.r, 1e-9) << c.gain;
        // The bump gain: the stroke gain times the part's times the alpha.
        EXPECT_NEAR(paint.getBumpGain(dict({{"bump gain", 0.5}}), kCMTimeZero, {}), c.gain * 0.5, 1e-12);
    }
    // Textured latex with a texture mixes in dark grey by the gain.
    FixturePaint textured;
    textured.setPaintType(1);
    textured.parts = array({dict({{"type", "diffuse"}, {"image asset", asset("Combed", "Paint")}})});
    // The negative gain shows that its size counts for the mix: 1 - 0.25 gives the 0.75 checked
    // below.
    textured.set(QVMaterialPaintLayer::kStrokeMapGainID, -0.25);
    // Two layers before this one make it the third, which is the first position where a paint
    // layer restricts itself to opaque ground.
    KWPtr<VxLayeredMaterial> m = buildAlone(textured, 2);
    ASSERT_EQ(m->getLayers().size(), 3u);
    auto* d = dynamic_cast<DiffuseMaterialLayer*>(m->getLayers()[2].get());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->colorAdjust && d->colorMix);
    EXPECT_TRUE(d->onlyWhereOpaque) << "the third enabled layer";
    const auto& u = uniformsOf(*m, 2);
    EXPECT_NEAR(value(*m, u.mixColorAmount), 0.75, 1e-9);
    EXPECT_NEAR(value(*m, u.mixColor, 0), 0.2, 1e-6) << "the working colour of 0.2 grey (sRGB here)";
    EXPECT_NEAR(value(*m, u.envIntensity), 1.0, 1e-12);
}

TEST_F(QVMaterialPaintAndDistressTest, ColourTypeOnePaintsTheDiffuseFromTheGradientForEveryLatexKind)
{
    // Watercolor too: its inspector hides the colour type, the build still reads it.
    struct Case {
        std::int32_t kind, colorType;
        bool gradient;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, true}, {2, 0, false}, {2, 1, true}};
    // Kind 3 is absent, as car paint builds its coats by other rules. The three kinds here share
    // one rule for where the diffuse colour comes from.
    for (const Case& c : cases) {
        FixturePaint paint;
        paint.setPaintType(c.kind);
        paint.parts = array({part("diffuse")});
        paint.set(QVMaterialPaintLayer::kColorTypeID, c.colorType);
        paint.set(QVMaterialPaintLayer::kAlphaID, 0.4);
        paint.setColor(0.25f, 0.5f, 0.75f);
        // One layer lies below so that the watercolor does not start with its fallback. The
        // paint's own layer is then at index 1 for each kind.
        KWPtr<VxLayeredMaterial> m = buildAlone(paint, 1);
        ASSERT_EQ(m->getLayers().size(), 2u) << c.kind << " " << c.colorType;
        ASSERT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(m->getLayers()[1].get()));
        const auto& u = uniformsOf(*m, 1);
        const VxMaterialSamplerInfo* sampler = m->getSamplerInfo(u.textureMap.get());
        // Tolerates a sampler without a record for the plain colour, where no texture is bound at
        // all. For the gradient the record has to exist and be marked as one.
        EXPECT_EQ(sampler && sampler->attributes.gradient, c.gradient) << c.kind << " " << c.colorType;
        EXPECT_NEAR(value(*m, u.diffuseAlpha), 0.4, 1e-9) << "the paint's opacity " << c.kind << " " << c.colorType;
        EXPECT_NEAR(value(*m, u.envIntensity), 1.0, 1e-12);
        if (!c.gradient) {
            EXPECT_NEAR(value(*m, u.color, 1), 0.5, 1e-5) << "the paint colour " << c.kind;
        }
        // A paint that takes its colour from the gradient has no single colour to offer, so the
        // heads-up display gets none.
        EXPECT_EQ(paint.getColorChannelForHUD() != nullptr, c.colorType == 0);
    }
}

TEST_F(QVMaterialPaintAndDistressTest, PaintAbsorbsItsColourAndWatercolorStartsWithItsFallback)
{
    // The colour given is (1.2, -0.1, 0.5). Kind 0 limits it to 0 and 1 and takes 0.8 of it, which
    // makes (0.8, 0, 0.4); watercolor passes it on untouched. The last column scales the alpha:
    // 0.5 · 1 and 0.5 · 0.5.
    struct Case {
        std::int32_t kind;
        double r, g, b, e;
    } cases[] = {{0, 0.8, 0.0, 0.4, 1.0}, {2, 1.2, -0.1, 0.5, 0.5}};
    for (const Case& c : cases) {
        FixturePaint paint;
        paint.setPaintType(c.kind);
        paint.parts = array({part("absorb")});
        paint.setColor(1.2f, -0.1f, 0.5f);
        paint.set(QVMaterialPaintLayer::kAlphaID, 0.5);
        KWPtr<VxLayeredMaterial> m = buildAlone(paint, 1);
        // The absorb layer is looked up from the end, as the count below it depends on the fillers
        // and on what the kind puts first.
        const std::size_t top = m->getLayers().size() - 1;
        ASSERT_TRUE(dynamic_cast<AbsorbLayer*>(m->getLayers()[top].get())) << c.kind;
        const auto& u = uniformsOf(*m, top);
        EXPECT_NEAR(value(*m, u.color, 0), c.r, 1e-6) << c.kind;
        EXPECT_NEAR(value(*m, u.color, 1), c.g, 1e-6) << c.kind;
        EXPECT_NEAR(value(*m, u.color, 2), c.b, 1e-6) << c.kind;
        EXPECT_NEAR(value(*m, u.diffuseIntensity), 0.5 * c.e, 1e-9) << c.kind;
        EXPECT_NEAR(value(*m, u.specularIntensity), 0.5 * c.e, 1e-9) << c.kind;
        EXPECT_NEAR(value(*m, u.diffuseAlpha), 0.0, 1e-12) << c.kind;
    }
    // Watercolor as the first enabled layer appends its fallback first.
    FixturePaint water;
    water.setPaintType(2);
    // Counts come from the shipped library, the watercolor's own parts and its fallback parts, so
    // changes to that data do not break the test.
    const std::size_t own = water.getCurrentLayers(kCMTimeZero).array().size();
    const std::size_t fallback = QVGetPaintLayerDescriptions().array()[2].valueForKey("fallback").array().size();
    EXPECT_EQ(buildAlone(water, 0)->getLayers().size(), own + fallback);
    // With one layer below, the fallback stays out; the extra 1 is that filler layer. Watercolor
    // lets its ground show through, so it needs the fallback only when there is no ground.
    EXPECT_EQ(buildAlone(water, 1)->getLayers().size(), own + 1);
}

// The paint's diffuse part blends over or simple-multiplies; a "simple" part
// is the compound layer's own, with every blend mode of the list.
TEST_F(QVMaterialPaintAndDistressTest, APaintsDiffuseBlendsOverOrSimpleMultipliesUnlessThePartIsSimple)
{
    using Op = DiffuseMaterialLayer::ColorOperator;
    // The third and fourth rows state the same blend mode. Only the key "simple" differs, and it
    // hands the part to the compound layer, which knows all modes and uses the part's brightness
    // of 0.5.
    struct Case {
        PL part;
        Op mode;
        bool envIntensityOne;
        const char* what;
    } cases[] = {
        {part("diffuse"), Op::OverDiffuseColor, true, "no blend mode"},
        {dict({{"type", "diffuse"}, {"blend mode", "simple multiply"}}), Op::SimpleMultiplyDiffuseColor, true,
         "simple multiply"},
        {dict({{"type", "diffuse"}, {"blend mode", "multiply"}}), Op::OverDiffuseColor, true,
         "any other mode is over"},
        {dict({{"type", "diffuse"}, {"blend mode", "multiply"}, {"simple", true}, {"brightness", 0.5}}),
         Op::MultiplyDiffuseColor, false, "a simple part: the compound layer's modes and brightness"},
    };
    for (const Case& c : cases) {
        FixturePaint paint;
        paint.setPaintType(0);
        paint.parts = array({c.part});
        KWPtr<VxLayeredMaterial> m = buildAlone(paint);
        ASSERT_EQ(m->getLayers().size(), 1u) << c.what;
        auto* d = dynamic_cast<DiffuseMaterialLayer*>(m->getLayers()[0].get());
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->getBlendMode(), static_cast<std::int32_t>(c.mode)) << c.what;
        // The paint sets the environment intensity to 1 by itself. A value of 0.5 means that the
        // part's brightness was used, so this tells which of the two made the layer.
        EXPECT_NEAR(value(*m, uniformsOf(*m, 0).envIntensity), c.envIntensityOne ? 1.0 : 0.5, 1e-12) << c.what;
    }
}

// From the third enabled layer on, every renderer layer a paint part makes
// draws only where the layers below are opaque; below that it keeps the
// renderer's default.
TEST_F(QVMaterialPaintAndDistressTest, PaintPartsDrawOnlyWhereOpaqueFromTheThirdEnabledLayerOn)
{
    const PL cases[] = {part("diffuse"), part("specular"), part("absorb")};
    for (const PL& c : cases)
        for (int before : {0, 1, 2, 3}) {
            const std::string what = QVDescriptionString(c, "type") + " after " + std::to_string(before);
            FixturePaint paint;
            paint.setPaintType(0);
            paint.parts = array({c});
            KWPtr<VxLayeredMaterial> m = buildAlone(paint, before);
            // Makes sure that the part gave exactly one layer, so the last layer looked at next is
            // the paint's and not a filler.
            ASSERT_EQ(m->getLayers().size(), static_cast<std::size_t>(before + 1)) << what;
            // The border is at two layers below, whichever part is built. With none or one below,
            // the layer draws everywhere, as it may itself be the ground.
            EXPECT_EQ(m->getLayers().back()->onlyWhereOpaque, before >= 2) << what;
        }
}

// The bump gain takes the alpha clamped to [0, 1]; the part's "bump gain"
// only when it has one.
TEST_F(QVMaterialPaintAndDistressTest, ThePaintsBumpGainIsTheStrokeGainByThePartsGainAndTheClampedAlpha)
{
    // Plain products: 0.4 · 0.5 · 3 is 0.6, and -2 · 0.25 · 0.5 is -0.25. The gain is neither
    // limited to 1 nor stripped of its sign, and a part without the key counts as 1.
    struct Case {
        double gain, alpha;
        PL part;
        double expected;
    } cases[] = {{0.4, 1.0, dict({}), 0.4},
                 {0.4, 0.5, dict({}), 0.2},
                 {0.4, 0.5, dict({{"bump gain", 3.0}}), 0.6},
                 {-2.0, 0.25, dict({{"bump gain", 0.5}}), -0.25}};
    for (const Case& c : cases) {
        FixturePaint paint;
        paint.set(QVMaterialPaintLayer::kStrokeMapGainID, c.gain);
        paint.set(QVMaterialPaintLayer::kAlphaID, c.alpha);
        EXPECT_NEAR(paint.getBumpGain(c.part, kCMTimeZero, {}), c.expected, 1e-12) << c.gain << " " << c.alpha;
    }
}

// A paint's absorb part with a texture maps the texture's fixed average
// (0.44, 0.45, 0.49) onto the paint colour and switches the adjustment on.
TEST_F(QVMaterialPaintAndDistressTest, APaintsTexturedAbsorbAdjustsTheTextureToThePaintColour)
{
    // The same part once without and once with an image. Only the image calls for the adjustment,
    // so the switch and the average's uniform have to appear together or not at all.
    for (bool textured : {false, true}) {
        SCOPED_TRACE(textured);
        FixturePaint paint;
        paint.setPaintType(0);
        paint.parts = textured ? array({dict({{"type", "absorb"}, {"image asset", asset("Combed", "Paint")}})})
                               : array({part("absorb")});
        KWPtr<VxLayeredMaterial> m = buildAlone(paint);
        ASSERT_EQ(m->getLayers().size(), 1u);
        auto* absorb = dynamic_cast<AbsorbLayer*>(m->getLayers()[0].get());
        ASSERT_TRUE(absorb);
        EXPECT_EQ(absorb->useExtraTexture, textured) << "the colour-adjustment switch";
        const auto& u = uniformsOf(*m, 0);
        EXPECT_EQ(m->containsUniform(u.averageColor), textured);
        if (!textured)
            continue;
        // Recomputes the expected luma from the fixed average: the colour is taken from its own
        // colour space into linear Rec. 709 and weighted with that standard's luma factors. The
        // tolerance is wider because of the conversions in single precision.
        float lin[4];
        KWColor(0.44f, 0.45f, 0.49f, 1.0f, KWColorSpaceCache::getColorSpaceByID(3))
            .getRGBA(KWColorSpaceCache::linearRec709(), lin[0], lin[1], lin[2], lin[3]);
        const double luma = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
        EXPECT_NEAR(value(*m, u.averageColor, 0), luma, 1e-4) << "the average's luma";
    }
}

TEST_F(QVMaterialPaintAndDistressTest, TheNineCarPaintPresetsAndTheCustomFresnel)
{
    // "Metal" from HSB (0.5, 0.5, 0.5).
    const QVCarPaintLayer::Preset metal = QVCarPaintLayer::preset(0, 0.5f, 0.5f, 0.5f, 0, 0, 0);
    EXPECT_NEAR(metal.baseH, 0.51111111, 1e-6);
    EXPECT_NEAR(metal.baseS, 0.465, 1e-6);
    EXPECT_NEAR(metal.baseB, 0.37, 1e-6);
    EXPECT_NEAR(metal.midH, 0.48888889, 1e-6);
    EXPECT_NEAR(metal.midS, 0.535, 1e-6);
    EXPECT_NEAR(metal.midB, 0.63, 1e-6);
    // Each preset's coefficients, and which of them follow the second colour.
    struct Row {
        // The columns follow the checks below: first the gloss pivot, then the middle coat's
        // diffuse, specular, face and exponent, then the clear coat's specular, shininess, face
        // and exponent. The comparisons are exact, so the digits must stay as they are.
        std::int32_t type;
        double d, md, mi, mf, mx, ci, cs, cf, cx;
        float clearH, clearS;
        bool second;
    } rows[] = {
        {0, 0.79, 0.47100000000000003, 14.98, 0.1728, 2, 0.2798, 0.99, 0.11560000000000001, 5, 0.08888889f, 0.03f, false},
        {1, 0.9, 0.4204, 0.1301, 0.11560000000000001, 5.81, 0, 0.99, 0.11560000000000001, 5, 0.08888889f, 0.03f, false},
        {2, 0.78, 1, 14.98, 0.1149, 5, 0.6475, 0.97, 0.11560000000000001, 5, 0.08888889f, 0.03f, false},
        {3, 0.78, 1, 14.98, 0.1149, 5, 0.6475, 0.97, 0.11560000000000001, 5, 0.08888889f, 0.03f, true},
        {4, 0.85, 0.2234, 14.98, 0.1821, 5, 0.28, 0.99, 0.11560000000000001, 5, 0.08888889f, 0.03f, false},
        {5, 0.79, 0.47100000000000003, 14.98, 0.1728, 2, 0.2798, 0.95, 0.11560000000000001, 5, 0.08888889f, 0.03f, true},
        {6, 0.6279999999999999, 0.7628, 14.98, 0.5, 2.1, 2.93, 0.951, 0.1775, 2, 0.08888889f, 0.03f, true},
        {7, 0.79, 0.49, 14.98, 0.1728, 0.76, 5.0347, 0.92, 0.11560000000000001, 5, 0.31111112f, 0.3f, true},
        {8, 0.78, 1, 14.98, 0.018000000000000002, 1.56, 0.6475, 0.97, 0.11560000000000001, 5, 0.08888889f, 0.03f, false},
        {10, 0.78, 1, 14.98, 0.1728, 5, 0.6475, 0.99, 0.11560000000000001, 5, 0.08888889f, 0.03f, false},
    };
    for (const Row& r : rows) {
        // The two calls have the same first colour and differ in all parts of the second. Any
        // difference between their middle coats can come only from the second colour, which four
        // of the types use.
        const QVCarPaintLayer::Preset a = QVCarPaintLayer::preset(r.type, 0.3f, 0.6f, 0.7f, 0.1f, 0.2f, 0.9f);
        const QVCarPaintLayer::Preset b = QVCarPaintLayer::preset(r.type, 0.3f, 0.6f, 0.7f, 0.8f, 0.4f, 0.2f);
        EXPECT_EQ(a.glossPivot, r.d) << r.type;
        EXPECT_EQ(a.midDiffuse, r.md) << r.type;
        EXPECT_EQ(a.midSpecular, r.mi) << r.type;
        EXPECT_EQ(a.midFace, r.mf) << r.type;
        EXPECT_EQ(a.midExponent, r.mx) << r.type;
        EXPECT_EQ(a.clearSpecular, r.ci) << r.type;
        EXPECT_EQ(a.clearShininess, r.cs) << r.type;
        EXPECT_EQ(a.clearFace, r.cf) << r.type;
        EXPECT_EQ(a.clearExponent, r.cx) << r.type;
        EXPECT_EQ(a.clearH, r.clearH) << r.type;
        EXPECT_EQ(a.clearS, r.clearS) << r.type;
        EXPECT_EQ(a.midH != b.midH, r.second) << r.type;
        // The shininess runs from 0 through the pivot to 1.
        EXPECT_DOUBLE_EQ(QVCarPaintLayer::shininess(0.5, r.d), r.d);
        // Two straight lines joined at a gloss of 0.5, where the pivot is reached. No gloss gives
        // exactly 0; full gloss gives 1 apart from rounding, hence the small tolerance in the next
        // line.
        EXPECT_DOUBLE_EQ(QVCarPaintLayer::shininess(0.0, r.d), 0.0);
        EXPECT_NEAR(QVCarPaintLayer::shininess(1.0, r.d), 1.0, 1e-15);
    }
    EXPECT_EQ(QVCarPaintLayer::preset(4, 0.3f, 0.6f, 0.1f, 0, 0, 0).baseB, 0.118f) << "Dark's base brightness";
    // The ghost paint has a black base and keeps the given hue in its middle coat, while the
    // velvet below has a fixed hue and full brightness there, whatever colour is given.
    const QVCarPaintLayer::Preset ghost = QVCarPaintLayer::preset(8, 0.3f, 0.6f, 0.7f, 0, 0, 0);
    EXPECT_EQ(ghost.baseB, 0.0f);
    EXPECT_EQ(ghost.midH, 0.3f);
    const QVCarPaintLayer::Preset velvet = QVCarPaintLayer::preset(1, 0.3f, 0.6f, 0.7f, 0, 0, 0);
    EXPECT_EQ(velvet.midH, 0.08888889f);
    EXPECT_EQ(velvet.midB, 1.0f);

    // The build: three coats; only where opaque over two layers or more.
    for (int before : {0, 1, 2}) {
        // Type 0 with a gloss of 0.5 sits exactly on the pivot, so the middle coat's shininess is
        // the preset's own number, 0.79.
        FixturePaint car;
        car.setPaintType(3);
        car.set(QVMaterialPaintLayer::kCarPaintTypeID, 0.0);
        car.setColor(0.5f, 0.25f, 0.25f);
        car.set(QVMaterialPaintLayer::kGlossinessID, 0.5);
        car.set(QVMaterialPaintLayer::kAlphaID, 0.75);
        KWPtr<VxLayeredMaterial> m = buildAlone(car, before);
        ASSERT_EQ(m->getLayers().size(), static_cast<std::size_t>(before + 3)) << before;
        EXPECT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(m->getLayers()[before].get()));
        EXPECT_TRUE(dynamic_cast<FresnelLayer*>(m->getLayers()[before + 1].get()));
        EXPECT_TRUE(dynamic_cast<FresnelLayer*>(m->getLayers()[before + 2].get()));
        // All three coats follow the rule together. A coat that ignored it would draw where the
        // others do not.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m->getLayers()[before + i]->onlyWhereOpaque, before >= 2) << before;
        const auto& mid = uniformsOf(*m, before + 1);
        EXPECT_NEAR(value(*m, mid.shininess), 0.79, 1e-12) << "glossiness 0.5 gives the pivot";
        EXPECT_NEAR(value(*m, mid.diffuseAlpha), 0.75, 1e-12);
        // The base coat is the paint colour shifted in HSB.
        float h, s, b;
        // The expected colour repeats the preset's shift by hand: hue up by 0.0111, saturation
        // down by 0.035 and brightness down by 0.13, then back to RGB. These are the offsets seen
        // for the metal preset above.
        KWRGBToHSB(0.5f, 0.25f, 0.25f, h, s, b);
        float r, g, bl;
        KWHSBToRGB(h + 0.01111111f, s - 0.034999996f, b - 0.13f, r, g, bl);
        const auto& base = uniformsOf(*m, before);
        EXPECT_NEAR(value(*m, base.color, 0), r, 1e-5);
        EXPECT_NEAR(value(*m, base.color, 1), g, 1e-5);
        EXPECT_NEAR(value(*m, base.occlusion), 1.0, 1e-12);
    }
    // Type 9: one Fresnel layer from the layer's own channels.
    FixturePaint custom;
    custom.setPaintType(3);
    // The custom type has no preset and no coats. Its one Fresnel layer reads the exponent set
    // here and leaves the others at their channel defaults, such as 0.2 for the face.
    custom.set(QVMaterialPaintLayer::kCarPaintTypeID, 9.0);
    custom.set(QVMaterialPaintLayer::kFresnelExponentID, 3.0);
    KWPtr<VxLayeredMaterial> m = buildAlone(custom);
    ASSERT_EQ(m->getLayers().size(), 1u);
    ASSERT_TRUE(dynamic_cast<FresnelLayer*>(m->getLayers()[0].get()));
    EXPECT_NEAR(value(*m, uniformsOf(*m, 0).fresnelExponent), 3.0, 1e-12);
    EXPECT_NEAR(value(*m, uniformsOf(*m, 0).faceForeground), 0.2, 1e-12);
}

TEST_F(QVMaterialPaintAndDistressTest, ThePaintInspectorShowsWhatTheKindUses)
{
    using P = QVMaterialPaintLayer;
    const std::uint32_t map = QVMaterialCompoundLayer::kMapTransformID;
    // Each row lists everything that should show, and the loop holds it against the full list of
    // rows, so a surplus row fails as well as a missing one. Watercolor with colour type 1 still
    // shows its colour and neither the gradient nor the type.
    struct Case {
        std::int32_t kind, colorType, carType;
        std::vector<std::uint32_t> shown;
    } cases[] = {
        {0, 0, 0, {P::kColorID, P::kColorTypeID, P::kGlossinessID, P::kAlphaID}},
        {0, 1, 0, {P::kGradientID, P::kColorTypeID, P::kGlossinessID, P::kAlphaID}},
        {1, 0, 0, {map, P::kColorID, P::kColorTypeID, P::kGlossinessID, P::kAlphaID, P::kSurfaceTypeID,
                   P::kStrokeMapGainID}},
        {2, 1, 0, {map, P::kColorID, P::kGlossinessID, P::kAlphaID}},
        {3, 0, 5, {P::kColorID, P::kCarPaintTypeID, P::kGlossinessID, P::kAlphaID, P::kColor2ID}},
        {3, 0, 9, {P::kColorID, P::kCarPaintTypeID, P::kFresnelDiffuseID, P::kFresnelSpecularID,
                   P::kFresnelShininessID, P::kFresnelFaceID, P::kFresnelEdgeID, P::kFresnelExponentID}},
    };
    const std::uint32_t all[] = {map, P::kCarPaintTypeID, P::kGlossinessID, P::kStrokeMapGainID, P::kColorTypeID,
                                 P::kColorID, P::kColor2ID, P::kGradientID, P::kSurfaceTypeID, P::kFresnelDiffuseID,
                                 P::kFresnelSpecularID, P::kFresnelShininessID, P::kFresnelFaceID,
                                 P::kFresnelEdgeID, P::kFresnelExponentID, P::kAlphaID};
    for (const Case& c : cases) {
        FixturePaint paint;
        paint.setPaintType(c.kind);
        paint.set(P::kColorTypeID, c.colorType);
        paint.set(P::kCarPaintTypeID, c.carType);
        paint.layerUIParameterChanged();
        for (std::uint32_t id : all) {
            // Searching the row's own list turns it into a yes or no for each channel. The same
            // set of channels is asked for every kind.
            const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(paint.shown(id), expected) << "kind " << c.kind << " colour type " << c.colorType << " car "
                                                 << c.carType << " channel " << id;
        }
        // Follows the stored colour type alone. For the watercolor this means that the colour row
        // shows while the display is offered no colour.
        EXPECT_EQ(paint.getColorChannelForHUD() != nullptr, c.colorType == 0);
        EXPECT_EQ(paint.anyGradientChannels(), c.colorType == 1);
    }
}

TEST_F(QVMaterialPaintAndDistressTest, DistressMasksFadeInWithTheOpacity)
{
    // Four weights for the four channels of the mask picture. Half opacity uses the first two,
    // full opacity the last two, and zero none; at 0.3 the result is 0.475 and 0.05, so the
    // weights move from one channel to the next as the opacity grows.
    struct Case {
        double opacity, a[4];
    } cases[] = {
        {0.5, {0.125, 0.75, 0.0, 0.0}}, {1.0, {0.0, 0.0, 0.5, 0.5}}, {0.0, {0.0, 0.0, 0.0, 0.0}},
        {0.3, {0.5 * 0.95, 0.05, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        double out[4];
        QVMaterialDistressLayer::maskAmounts(c.opacity, out);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], c.a[k], 1e-12) << c.opacity << " channel " << k;
    }
    // Stains build a masked diffuse layer whose mask lies over its image.
    QVMaterialDistressLayer stains(QVMaterialDistressLayer_Factory::getInstance(), KWString("x"), 60);
    // A type with a mask is chosen and its opacity set to 0.5, so the mask amounts expected below
    // are those of the first row of the table, 0.125 and 0.75.
    stains.setDistressType(QVMaterialDistressLayer::kStains);
    stains.opacityChannel()->setValue(kCMTimeZero, 0.5);
    // The filler below is an opaque diffuse layer. It is needed for the highlight to be covered,
    // as the last test of this kind shows for the case without one.
    KWPtr<VxLayeredMaterial> m = buildAlone(stains, 1);
    ASSERT_EQ(m->getLayers().size(), 2u);
    auto* d = dynamic_cast<DiffuseMaterialLayer*>(m->getLayers()[1].get());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->masked);
    EXPECT_FALSE(d->affectedByBump);
    EXPECT_TRUE(d->coversSpecular) << "\"occlude specular\" true over an opaque layer";
    const auto& u = uniformsOf(*m, 1);
    EXPECT_NEAR(value(*m, u.maskAmount, 0), 0.125, 1e-12);
    EXPECT_NEAR(value(*m, u.maskAmount, 1), 0.75, 1e-12);
    // The mask has to be placed and sampled exactly like the picture it cuts out, so the two
    // samplers are compared with each other and not with fixed values.
    const SamplerAttributes* image = attributes(*m, u.textureMap);
    const SamplerAttributes* mask = attributes(*m, u.maskMap);
    ASSERT_TRUE(image && mask);
    EXPECT_EQ(mask->triplanar, image->triplanar);
    EXPECT_EQ(mask->checkTransparency, image->checkTransparency);
}

TEST_F(QVMaterialPaintAndDistressTest, DistressGainsOpacitiesOcclusionAndTheInspector)
{
    QVMaterialDistressLayer layer(QVMaterialDistressLayer_Factory::getInstance(), KWString("x"), 61);
    // The limits are the largest finite single-precision numbers, so in practice the gain is
    // unlimited in both directions. The slider covers less.
    EXPECT_EQ(layer.gainChannel()->getMin(), -3.4028234663852886e38);
    EXPECT_EQ(layer.gainChannel()->getMax(), 3.4028234663852886e38);
    EXPECT_TRUE(layer.opacityChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    QVMaterialLayerBase::LayeredMaterialInfo info;
    layer.setDistressType(QVMaterialDistressLayer::kScratches);
    layer.gainChannel()->setValue(kCMTimeZero, 1.5);
    EXPECT_DOUBLE_EQ(layer.getOpacity(PL(), kCMTimeZero, info), 1.0);
    // Scratches have a gain, so the described 0.4 is multiplied by 1.5 to give 0.6. Dirt below has
    // an opacity instead and answers its 0.3 alone, not 0.4 times 0.3.
    EXPECT_DOUBLE_EQ(layer.getBumpGain(dict({{"bump gain", 0.4}}), kCMTimeZero, info), 0.4 * 1.5);
    layer.setDistressType(QVMaterialDistressLayer::kDirt);
    layer.opacityChannel()->setValue(kCMTimeZero, 0.3);
    EXPECT_DOUBLE_EQ(layer.getBumpGain(dict({{"bump gain", 0.4}}), kCMTimeZero, info), 0.3);
    EXPECT_DOUBLE_EQ(layer.getOpacity(PL(), kCMTimeZero, info), 0.3);
    // A part with a mask fades through the mask's weights, so its plain opacity stays at 1.
    // Applying the 0.3 here as well would fade it twice.
    EXPECT_DOUBLE_EQ(layer.getOpacity(dict({{"mask asset", asset("Dirt_1", "Distress")}}), kCMTimeZero, info), 1.0);

    // Subtype lists: none under two descriptions; image names as given.
    layer.setDistressType(QVMaterialDistressLayer::kWavy);
    // One description leaves nothing to choose, so no list is offered. Scratches with five
    // descriptions give five names.
    EXPECT_TRUE(layer.getLayerSubTypes().empty());
    layer.setDistressType(QVMaterialDistressLayer::kScratches);
    EXPECT_EQ(QVChannelEnum::splitStrings(layer.getLayerSubTypes()).size(), 5u);
    layer.setDistressType(QVMaterialDistressLayer::kDirt);
    // The string ends with a separator. It is compared as it stands, so the form of the list is
    // fixed along with its names.
    EXPECT_EQ(layer.getLayerSubTypeImageNames(), KWString("Dirt_1;Dirt_2;Dirt_3;"));
    layer.setDistressType(9);
    EXPECT_TRUE(layer.getLayerDescriptions(kCMTimeZero).isNull()) << "an unknown kind builds nothing";

    // Occlusion of the highlight below.
    struct Case {
        PL part;
        int opaqueBelow;
        bool covers;
    } cases[] = {
        {dict({{"type", "diffuse"}}), 0, true},
        {dict({{"type", "diffuse"}, {"blend mode", "multiply"}}), 1, false},
        {dict({{"type", "diffuse"}, {"blend mode", "multiply"}}), 0, false},
        {dict({{"type", "diffuse"}, {"blend mode", "multiply"}, {"occlude specular", "true"}}), 1, true},
    };
    for (const Case& c : cases) {
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        if (c.opaqueBelow)
            m->appendLayer(KWPtr<VxMaterialLayer>(new DiffuseMaterialLayer(1)));
        // Checks the helper on the same two situations, an empty material and one with a single
        // diffuse layer, before the layer's own decision is tested.
        EXPECT_EQ(hasAnOpaqueBaseLayer(m), c.opaqueBelow != 0);
        QVMaterialLayerBase::LayeredMaterialInfo build;
        build.layeredMaterial = m;
        build.renderParams = &params;
        // Calls the step for one part directly and looks at the layer it returns, so no
        // description list or type gets in between.
        KWPtr<VxMaterialLayer> made = layer.appendDiffuseLayer(build, kCMTimeZero, c.part);
        EXPECT_EQ(dynamic_cast<DiffuseMaterialLayer&>(*made).coversSpecular, c.covers)
            << QVDescriptionString(c.part, "blend mode") << " " << c.opaqueBelow;
    }

    // The inspector: stains show opacity, custom bumps their image's gain
    // and operator; the third bumps subtype becomes custom bumps.
    layer.setDistressType(QVMaterialDistressLayer::kStains);
    layer.layerUIParameterChanged();
    EXPECT_FALSE(layer.opacityChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    EXPECT_TRUE(layer.gainChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    layer.setDistressType(QVMaterialDistressLayer::kBumps);
    // The third entry of the bumps is a way into the custom bumps. The layer changes its own type
    // while it arranges the inspector, so the type read afterwards differs from the one set.
    layer.setDistressSubtype(2);
    layer.layerUIParameterChanged();
    EXPECT_EQ(layer.getDistressType(), QVMaterialDistressLayer::kCustomBumps);
    EXPECT_TRUE(layer.getSubTypeChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    EXPECT_FALSE(layer.bumpMapDiffuseGainChannel()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    // The custom bumps place their picture through the image channel's own transform. The compound
    // transform has no effect on it and is hidden.
    EXPECT_TRUE(layer.getMapTransform()->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    KWPtr<VxLayeredMaterial> custom = buildAlone(layer);
    ASSERT_EQ(custom->getLayers().size(), 1u);
    EXPECT_TRUE(dynamic_cast<BumpMaterialLayer*>(custom->getLayers()[0].get())) << "custom bumps: a bump layer";
}

TEST_F(QVMaterialFinishTest, AFactoryMadeLayerHoldsItsChannelsWithTheirDefaults)
{
    using F = QVMaterialFinishLayer;
    // Goes through the factory, as a new layer in the editor would, so the channels have to be
    // there without any further call.
    std::unique_ptr<QVChannelBase> made(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 60));
    auto* layer = dynamic_cast<F*>(made.get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getName(), QVLocalizedString("Material Finish Layer"));
    // Answers NaN for something that is not a value channel, folders included, so a wrong kind of
    // channel fails the comparison instead of crashing the test.
    auto at0 = [&](QVChannelBase* c) {
        auto* value = dynamic_cast<QVChannel*>(c);
        return value ? value->getValueAsDouble(kCMTimeZero) : std::nan("");
    };
    struct Value {
        std::uint32_t id;
        double value;
    } values[] = {{F::kReflectivityID, 1.0}, {F::kGlossinessID, 0.75}, {F::kOpacityID, 1.0},
                  {F::kBumpDepthID, 1.0},    {F::kInvertBumpID, 0.0},  {F::kMetallicID, 0.0},
                  {F::kMetallicTypeID, 0.0}};
    for (const Value& v : values)
        EXPECT_DOUBLE_EQ(at0(layer->getChildWithID(v.id)), v.value) << v.id;
    EXPECT_TRUE(layer->getChildWithID(F::kOpacityID)->testFlag(kQVChannelFlagHidden)) << "opacity hidden";
    for (std::uint32_t id : {F::kHighlightColorID, F::kMetallicColorID}) {
        const KWColor c = dynamic_cast<QVChannelColorNoAlpha&>(*layer->getChildWithID(id)).getColor(kCMTimeZero);
        // Three components that add up to 3 are all 1 here, as a default colour does not exceed 1.
        // Both the highlight and the metallic colour start as white.
        EXPECT_EQ(c.getRed() + c.getGreen() + c.getBlue(), 3.0f) << id << " white";
    }
    auto component = [&](std::uint32_t id, int i) {
        return at0(dynamic_cast<QVChannelFolder&>(*layer->getChildWithID(id)).getChild(static_cast<std::size_t>(i)));
    };
    EXPECT_DOUBLE_EQ(component(F::kSpecularBrightnessID, 0), 1.0);
    EXPECT_DOUBLE_EQ(component(F::kSpecularBrightnessID, 1), 1.0);
    EXPECT_DOUBLE_EQ(component(F::kSpecularShininessID, 0), 0.5);
    EXPECT_DOUBLE_EQ(component(F::kSpecularShininessID, 1), 0.5);
    EXPECT_FALSE(layer->specularIntensityImageChannel()->isEnabled());
    EXPECT_FALSE(layer->specularShininessImageChannel()->isEnabled());
    // The three value maps mark their levels as shown; the angle map does not.
    struct Map {
        QVChannelMaterialLayerMap* map;
        bool levels;
    } maps[] = {{layer->specularIntensityImageChannel(), true},
                {layer->specularShininessImageChannel(), true},
                {layer->specularMetallicImageChannel(), true},
                {layer->anisotropicAngleImageChannel(), false}};
    for (const Map& m : maps) {
        ASSERT_TRUE(m.map);
        EXPECT_EQ(m.map->getWhiteLevel().testFlag(kQVChannelFlagHidden), m.levels) << m.map->getID();
        EXPECT_EQ(m.map->getBlackLevel().testFlag(kQVChannelFlagHidden), m.levels) << m.map->getID();
        EXPECT_DOUBLE_EQ(m.map->getWrapMode().getValueAsDouble(kCMTimeZero), 1.0) << m.map->getID();
        EXPECT_EQ(m.map->getParameterCtlrClassName(), "QVMaterialTextureTransformsController");
    }
    // The anisotropic folder's channels in their order, the grooviness last.
    auto& folder = dynamic_cast<QVChannelFolder&>(*layer->getChildWithID(F::kAnisotropicFolderID));
    EXPECT_TRUE(folder.isEnabled());
    // The order is checked as a whole, because rows appear in the inspector as the children are
    // stored. Comparing only the set of IDs would miss a channel that moved.
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < folder.getNumberOfChildren(); ++i)
        order.push_back(folder.getChild(i)->getID());
    EXPECT_EQ(order, (std::vector<std::uint32_t>{F::kAnisotropicSelectionID, F::kAnisotropicSourceID,
                                                 F::kAnisotropicModeID, F::kAnisotropicAngleImageID,
                                                 F::kAnisotropicPositionID, F::kAnisotropicOrientationID,
                                                 F::kGroovinessID}));
    auto& grooviness = dynamic_cast<QVChannel&>(*folder.getChildWithID(F::kGroovinessID));
    EXPECT_DOUBLE_EQ(grooviness.getDefaultValue(), 0.0);
    EXPECT_DOUBLE_EQ(grooviness.getCoarseStep(), 0.1);
    // no
    EXPECT_DOUBLE_EQ(grooviness.getFineStep(), 0.01);
    // The type pop-up names the five finishes.
    auto& type = dynamic_cast<QVChannelEnum&>(*layer->getChildWithID(F::kLayerTypeID));
    EXPECT_EQ(type.getNumberOfStrings(), 5u);

    // Made from the editor's menu, a brushed finish builds: its highlight is polished.
    auto m = material();
    // The layer comes from the factory and is given to the material, with no channel set apart
    // from the type. This covers the path from the menu to a finished build.
    auto* finish = dynamic_cast<F*>(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 62));
    ASSERT_TRUE(finish);
    finish->setFinishType(F::kBrushed);
    m->appendLayer(finish);
    KWPtr<VxLayeredMaterial> built = build(*m);
    std::vector<SpecularMaterialLayerBase*> found;
    findSpecularLayers(*built, found);
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found.front()->reflectivityOperator);
}

// The ranges, names and map set-ups a finish layer's initialisation gives its
// channels.
TEST_F(QVMaterialFinishTest, TheFinishChannelsRangesNamesAndMapSetUps)
{
    using F = QVMaterialFinishLayer;
    std::unique_ptr<QVChannelBase> made(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 64));
    auto* layer = dynamic_cast<F*>(made.get());
    ASSERT_TRUE(layer);
    auto& folder = dynamic_cast<QVChannelFolder&>(*layer->getChildWithID(F::kAnisotropicFolderID));
    auto valueChannel = [&](QVChannelBase* c) -> QVChannel& { return dynamic_cast<QVChannel&>(*c); };

    // A row refers to the live channel, so the table is only valid while the layer exists. NaN in
    // a column marks a limit that this test leaves open.
    struct Range {
        const char* what;
        QVChannel& channel;
        double min, max, sliderMin, sliderMax; // NaN: not fixed here
    };
    // NaN is not equal to anything, itself included, so an open limit has to be skipped with isnan
    // before a comparison; comparing it would fail each time.
    const double any = std::nan("");
    const Range ranges[] = {
        {"reflectivity", valueChannel(layer->getChildWithID(F::kReflectivityID)), any, 3.4028234663852886e38, any, any},
        {"bump depth", valueChannel(layer->getChildWithID(F::kBumpDepthID)), 0.0, 1000000.0, any, any},
        {"grooviness", valueChannel(folder.getChildWithID(F::kGroovinessID)), -1.0, 1.0, -1.0, 1.0},
    };
    for (const Range& r : ranges) {
        if (!std::isnan(r.min)) {
            EXPECT_DOUBLE_EQ(r.channel.getMin(), r.min) << r.what;
        }
        EXPECT_DOUBLE_EQ(r.channel.getMax(), r.max) << r.what;
        if (!std::isnan(r.sliderMin)) {
            EXPECT_DOUBLE_EQ(r.channel.getSliderMin(), r.sliderMin) << r.what;
        }
        if (!std::isnan(r.sliderMax)) {
            EXPECT_DOUBLE_EQ(r.channel.getSliderMax(), r.sliderMax) << r.what;
        }
    }

    // The two-component channels: their components' names and ranges.
    struct Component {
        std::uint32_t id;
        int index;
        const char* name;
        bool maxOne;
    } components[] = {{F::kSpecularBrightnessID, 0, "Material Specular Brightness Lights", false},
                      {F::kSpecularBrightnessID, 1, "Material Specular Brightness Environment", false},
                      {F::kSpecularShininessID, 0, "Material Specular Shininess Lights", true},
                      {F::kSpecularShininessID, 1, "Material Specular Shininess Environment", true}};
    // Goes through both two-part channels. Brightness may be dragged to 1 and typed higher, as
    // only the slider ends there; shininess has 1 as its hard limit too.
    for (const Component& c : components) {
        auto& part = dynamic_cast<QVChannel&>(
            *dynamic_cast<QVChannelFolder&>(*layer->getChildWithID(c.id)).getChild(static_cast<std::size_t>(c.index)));
        EXPECT_EQ(part.getName(), QVLocalizedString(c.name));
        EXPECT_DOUBLE_EQ(part.getMin(), 0.0) << c.name;
        EXPECT_DOUBLE_EQ(part.getSliderMax(), 1.0) << c.name;
        if (c.maxOne) {
            EXPECT_DOUBLE_EQ(part.getMax(), 1.0) << c.name;
        }
    }

    // The anisotropic folder is open on fold flags 0x20004.
    EXPECT_EQ(folder.getFoldFlags() & 0x20004u, 0x20004u);

    // The maps: A for the two current value maps, B for the metallic map, C
    // for the angle map; the retired maps wrap with item 1.
    struct Map {
        const char* what;
        QVChannelMaterialLayerMap* map;
        bool setUpA;
    } maps[] = {{"intensity (A)", layer->specularIntensityImageChannel(), true},
                {"shininess (A)", layer->specularShininessImageChannel(), true},
                {"metallic (B)", layer->specularMetallicImageChannel(), false},
                {"angle (C)", layer->anisotropicAngleImageChannel(), false}};
    for (const Map& m : maps) {
        ASSERT_TRUE(m.map) << m.what;
        EXPECT_TRUE(m.map->getInvert().testFlag(kQVChannelFlagHidden)) << m.what;
        EXPECT_DOUBLE_EQ(m.map->getWrapMode().getDefaultValue(), 1.0) << m.what;
        // The low four bits are cleared for all maps, and the set-up of the value maps then adds
        // 0x4 and 0x20000. This is why the check leaves 0x4 out of the first mask and asks for it
        // separately.
        const std::uint32_t fold = m.map->getFoldFlags();
        EXPECT_EQ(fold & 0xBu, 0u) << m.what << ": fold flags 15 cleared";
        EXPECT_EQ((fold & 0x4u) != 0, m.setUpA) << m.what;
        EXPECT_EQ((fold & 0x20000u) != 0, m.setUpA) << m.what;
        // The two value maps start switched off and are marked to be saved; the other two start on
        // without that mark. A value map that is off would otherwise look the same as one never
        // touched.
        EXPECT_EQ(m.map->isEnabled(), !m.setUpA) << m.what;
        EXPECT_EQ(m.map->testFlag(kQVChannelFlagAlwaysSave), m.setUpA) << m.what;
    }
    for (std::uint32_t id : {F::kIntensityImageDeprecatedID, F::kShininessImageDeprecatedID}) {
        auto& retired = dynamic_cast<QVChannelMaterialLayerMap&>(*layer->getChildWithID(id));
        EXPECT_DOUBLE_EQ(retired.getWrapMode().getValueAsDouble(kCMTimeZero), 1.0) << id;
        // 0xA joins the two bits 0x2 and 0x8, which together mark a retired channel. The older
        // maps still exist, so an older file finds a place for its values.
        EXPECT_EQ(retired.getFlags() & 0xAu, 0xAu) << id << " deprecated";
    }
    // No finish has the number -1, so the first time the inspector is arranged the type always
    // counts as changed. A copy starts over in the same way.
    EXPECT_EQ(layer->getLastShownType(), -1);
    std::unique_ptr<QVChannelBase> copy(layer->clone());
    EXPECT_EQ(dynamic_cast<F&>(*copy).getLastShownType(), -1) << "a copy shows nothing yet";
}

// An older file's shininess pair converts as the intensity pair does; the
// converted maps and the retired grooviness leave the inspector's hiding.
TEST_F(QVMaterialFinishTest, AnOlderFilesShininessMapAndSelectionConvertLikeTheIntensitys)
{
    using F = QVMaterialFinishLayer;
    std::unique_ptr<QVChannelBase> made(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 65));
    auto* layer = dynamic_cast<F*>(made.get());
    ASSERT_TRUE(layer);
    // As an older version wrote them: in use, and each carrying flags the
    // conversion clears.
    for (std::uint32_t id : {F::kShininessSelectionDeprecatedID, F::kShininessImageDeprecatedID,
                             F::kIntensityImageDeprecatedID, F::kGroovinessDeprecatedID}) {
        // Clearing 0x2 marks the four channels as in use, and the two other bits are there for the
        // conversion to remove. The intensity selection is left out on purpose: it stays retired,
        // so its map must not be switched on.
        layer->getChildWithID(id)->resetFlag(0x2);
        layer->getChildWithID(id)->setFlag(0x400000 | 0x8);
    }
    auto& oldShininess = dynamic_cast<QVChannelMaterialLayerMap&>(*layer->getChildWithID(F::kShininessImageDeprecatedID));
    oldShininess.getWrapMode().setValue(kCMTimeZero, 2.0);
    // Only the shininess selection is turned on. Its map has to become enabled, while the
    // intensity map, though taken over, stays off.
    dynamic_cast<QVChannel&>(*layer->getChildWithID(F::kShininessSelectionDeprecatedID)).setValue(kCMTimeZero, 1.0);
    layer->convertDeprecatedChannels();

    QVChannelMaterialLayerMap* shininess = layer->specularShininessImageChannel();
    EXPECT_DOUBLE_EQ(shininess->getWrapMode().getValueAsDouble(kCMTimeZero), 2.0) << "map 13 taken into map 14";
    EXPECT_TRUE(shininess->isEnabled()) << "the selection was on";
    // The mask 0x40000A covers all three bits set or cleared above. None may be left on the
    // current maps, or the inspector would go on hiding them.
    EXPECT_EQ(shininess->getFlags() & 0x40000Au, 0u);
    EXPECT_EQ(layer->specularIntensityImageChannel()->getFlags() & 0x40000Au, 0u);
    EXPECT_FALSE(layer->specularIntensityImageChannel()->isEnabled()) << "its selection was not in use";
    for (std::uint32_t id : {F::kShininessSelectionDeprecatedID, F::kShininessImageDeprecatedID,
                             F::kIntensityImageDeprecatedID, F::kGroovinessDeprecatedID})
        EXPECT_EQ(layer->getChildWithID(id)->getFlags() & 0xAu, 0xAu) << id << " deprecated again";
    EXPECT_FALSE(layer->getChildWithID(F::kGroovinessDeprecatedID)->testFlag(0x400000));
}

TEST_F(QVMaterialFinishTest, TheBumpGainAndInversionFollowTheKind)
{
    using F = QVMaterialFinishLayer;
    F layer(nullptr, KWString("Finish"), 63);
    // The depth is 2 here. The bump gain uses it in full, while the highlight's intensity hook
    // limits the same channel to 1.
    dynamic_cast<QVChannel&>(*layer.getChildWithID(F::kBumpDepthID)).setValue(kCMTimeZero, 2.0);
    dynamic_cast<QVChannel&>(*layer.getChildWithID(F::kInvertBumpID)).setValue(kCMTimeZero, 1.0);
    const PL none = dict({{"type", "bump"}});
    const PL half = dict({{"type", "bump"}, {"bump gain", 0.5}});
    // A part without a gain counts as 1. For the polish and the enamel the part's gain stands
    // alone; for the brushed and textured kinds it is multiplied by the depth, so 0.5 · 2 gives 1.
    // The inversion applies to these two kinds only.
    struct Case {
        std::int32_t type;
        const PL* part;
        double gain;
        bool invert;
    } cases[] = {
        {F::kPolish, &none, 1.0, false},  {F::kPolish, &half, 0.5, false},  {F::kEnamel, &half, 0.5, false},
        {F::kBrushed, &none, 2.0, true},  {F::kBrushed, &half, 1.0, true},  {F::kTextured, &half, 1.0, true},
    };
    QVMaterialLayerBase::LayeredMaterialInfo info;
    for (const Case& c : cases) {
        layer.setFinishType(c.type);
        EXPECT_DOUBLE_EQ(layer.getBumpGain(*c.part, kCMTimeZero, info), c.gain) << c.type;
        EXPECT_EQ(layer.getBumpInvert(*c.part), c.invert) << c.type;
    }
}

TEST_F(QVMaterialPaintAndDistressTest, TheBumpImageTakesPartInTransformsAndTheImageList)
{
    QVMaterialDistressLayer layer(QVMaterialDistressLayer_Factory::getInstance(), KWString("x"), 64);
    // Bound by reference, because the same channel is changed in the rows below and looked at
    // again after the transform steps.
    QVChannelMaterialLayerMap& image = *layer.bumpMapImageChannel();
    // The bump image's rows come from the texture-transform controller.
    EXPECT_EQ(image.getParameterCtlrClassName(), "QVMaterialTextureTransformsController");
    EXPECT_EQ(image.getFoldFlags() & 0xFu, 0u);
    std::vector<QVFillSelectionPair> pairs;
    layer.getImageAndFillChannelList(pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].image, &image);
    // The image has no selection beside it, so the pair's second half is null. Code that walks
    // over such pairs has to allow for this.
    EXPECT_EQ(pairs[0].selection, nullptr);

    // Shared placement: the compound transform's answer, or the custom kind's image.
    struct Case {
        std::int32_t type;
        double ownSource, imageSource;
        bool ownHidden;
        bool shared;
    } cases[] = {
        {QVMaterialDistressLayer::kScratches, 1, 0, false, true},
        {QVMaterialDistressLayer::kScratches, 1, 0, true, false},
        {QVMaterialDistressLayer::kScratches, 0, 1, false, false},
        {QVMaterialDistressLayer::kCustomBumps, 0, 1, true, true},
        {QVMaterialDistressLayer::kCustomBumps, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        layer.setDistressType(c.type);
        layer.getMapTransform()->getTransformSource().setValue(kCMTimeZero, c.ownSource);
        image.getTransform().getTransformSource().setValue(kCMTimeZero, c.imageSource);
        // The flag is set or cleared in each round, since all rows use the same layer and an
        // earlier round would otherwise decide a later one.
        if (c.ownHidden)
            layer.getMapTransform()->setFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
        else
            layer.getMapTransform()->resetFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
        EXPECT_EQ(layer.isAnySharedTransformEnabled(), c.shared) << c.type << " " << c.ownSource << c.imageSource;
    }

    // The transform steps reach the bump image's placement too.
    image.getTransform().getTransformSource().setValue(kCMTimeZero, 1.0);
    layer.updateLocalTransformVisibility();
    EXPECT_TRUE(image.getTransform().getOffset().testFlag(kQVChannelFlagHiddenForNow));
    // Not marked before the call, so the marks found afterwards come from
    // setTransformValuesAsDefaults(). They reach down to the offset inside the transform.
    EXPECT_FALSE(image.getTransform().testFlag(kQVChannelFlagAlwaysSave));
    layer.setTransformValuesAsDefaults();
    EXPECT_TRUE(image.getTransform().testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_TRUE(image.getTransform().getOffset().testFlag(kQVChannelFlagAlwaysSave));
}

TEST_F(QVMaterialPaintAndDistressTest, ThePaintChannelsAsMade)
{
    using P = QVMaterialPaintLayer;
    FixturePaint paint;
    // ID: default, minimum, maximum (NaN: not checked).
    const double any = std::numeric_limits<double>::quiet_NaN();
    // The default and the limits of each number channel in one table. Open columns hold NaN and
    // are skipped, such as the surface type, whose range follows the library.
    struct Row {
        std::uint32_t id;
        double value, min, max;
    } rows[] = {
        {P::kCarPaintTypeID, 0, any, any},     {P::kColorTypeID, 0, any, any},
        {P::kGlossinessID, 0.5, 0, 1},         {P::kSurfaceTypeID, 1, any, any},
        {P::kStrokeMapGainID, any, -1000000, 1000000},
        {P::kAlphaID, 1, 0, 1},                {P::kFresnelDiffuseID, 1, any, 1000000},
        {P::kFresnelSpecularID, 1, any, 1000000}, {P::kFresnelShininessID, 0.5, any, 1},
        {P::kFresnelFaceID, 0.2, 0, 1},        {P::kFresnelEdgeID, 0.9, 0, 1},
        {P::kFresnelExponentID, 5, 0, any},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        auto* c = dynamic_cast<QVChannel*>(paint.getChildWithID(r.id));
        // Asserted because the next lines read through the pointer. The trace above names the
        // channel's ID if it is missing or of another kind.
        ASSERT_TRUE(c);
        if (!std::isnan(r.value)) {
            EXPECT_DOUBLE_EQ(c->getValueAsDouble(kCMTimeZero), r.value);
        }
        if (!std::isnan(r.min)) {
            EXPECT_DOUBLE_EQ(c->getMin(), r.min);
        }
        if (!std::isnan(r.max)) {
            EXPECT_DOUBLE_EQ(c->getMax(), r.max);
        }
    }
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(*paint.getChildWithID(P::kFresnelShininessID)).getSliderMax(), 1.0);
    // The exponent may exceed 10 when typed; the slider just stops there. The shininess above has
    // its limit and the end of its slider at the same place.
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(*paint.getChildWithID(P::kFresnelExponentID)).getSliderMax(), 10.0);
    EXPECT_DOUBLE_EQ(paint.getLayerTypeChannel()->getDefaultValue(), 1.0);
    struct Colour {
        std::uint32_t id;
        float r, g, b;
    } colours[] = {{P::kColorID, 0.6f, 0.7f, 0.8f}, {P::kColor2ID, 0.6f, 0.8f, 0.7f}};
    // The two default colours swap green and blue, 0.7 and 0.8, so mistaking one for the other
    // would show. They are read back in sRGB, the space they are stated in.
    for (const Colour& c : colours) {
        const KWColor made = dynamic_cast<QVChannelColorNoAlpha&>(*paint.getChildWithID(c.id)).getColor(kCMTimeZero);
        float r = 0, g = 0, b = 0, a = 0;
        made.getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
        EXPECT_NEAR(r, c.r, 1e-5) << c.id;
        EXPECT_NEAR(g, c.g, 1e-5) << c.id;
        EXPECT_NEAR(b, c.b, 1e-5) << c.id;
    }
    EXPECT_TRUE(dynamic_cast<QVChannelGradientWithTransform*>(paint.getChildWithID(P::kGradientID)));
    auto& surface = dynamic_cast<QVChannelEnum&>(*paint.getChildWithID(P::kSurfaceTypeID));
    EXPECT_EQ(surface.getName(), QVLocalizedString("Material Paint Surface Type")) << "the factory's form";
    // The first and the last picture names mark both ends of the list, so a name that is missing
    // or added in between would shift the second one.
    EXPECT_EQ(surface.getImage(0), KWString("Combed"));
    EXPECT_EQ(surface.getImage(11), KWString("Venetian_Plaster"));
    // The constructor by name uses another title for the same pop-up than the one with a factory,
    // a plural instead of a singular. The difference is fixed here for both forms.
    QVMaterialPaintLayer other(KWString("ignored"), nullptr, 51, 0);
    EXPECT_EQ(other.getName(), QVLocalizedString("Material Paint Layer"));
    EXPECT_EQ(other.getChildWithID(P::kSurfaceTypeID)->getName(), QVLocalizedString("Material Paint Surface Types"));
}

TEST_F(QVMaterialPaintAndDistressTest, TheThreeCarPaintCoatsCarryTheirUniforms)
{
    FixturePaint car;
    car.setPaintType(3);
    // no
    car.set(QVMaterialPaintLayer::kCarPaintTypeID, 1.0); // Velvet
    car.setColor(0.5f, 0.25f, 0.25f);
    car.set(QVMaterialPaintLayer::kGlossinessID, 0.25);
    // Each input has its own number, so a value found in a uniform can be traced to its channel:
    // 0.6 is the alpha and 0.45 comes from the gloss.
    car.set(QVMaterialPaintLayer::kAlphaID, 0.6);
    KWPtr<VxLayeredMaterial> m = buildAlone(car);
    ASSERT_EQ(m->getLayers().size(), 3u);
    auto* base = dynamic_cast<DiffuseMaterialLayer*>(m->getLayers()[0].get());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->getBlendMode(), 2);
    // With a gloss of 0.25 and the velvet's pivot of 0.9, this is 0.45. The gloss shapes the
    // middle coat only; the clear coat keeps its fixed 0.99.
    const double S = 2.0 * 0.25 * 0.9; // below half gloss: 2·g·d
    auto rgb = [](float h, float s, float b) {
        float r = 0, g = 0, bl = 0;
        KWHSBToRGB(h, s, b, r, g, bl);
        return std::vector<double>{r, g, bl};
    };
    float h = 0, s = 0, b = 0;
    KWRGBToHSB(0.5f, 0.25f, 0.25f, h, s, b);
    // Uniform values per coat: base, mid, clear (NaN: not set on that coat).
    const double none = std::numeric_limits<double>::quiet_NaN();
    // A row names a uniform by a pointer to the record's member, so one table serves all three
    // coats although each has a record of its own.
    struct Uniform {
        const char* name;
        const Tintwork::Uniform VxMaterialLayerUniform::*uniform;
        double values[3];
    } uniforms[] = {
        {"occlusion", &VxMaterialLayerUniform::occlusion, {1.0, none, none}},
        {"diffuseIntensity", &VxMaterialLayerUniform::diffuseIntensity, {1.0, 0.4204, 0.0}},
        {"specularIntensity", &VxMaterialLayerUniform::specularIntensity, {none, 0.1301, 0.0}},
        {"shininess", &VxMaterialLayerUniform::shininess, {none, S, 0.99}},
        {"faceForeground", &VxMaterialLayerUniform::faceForeground, {none, 0.11560000000000001, 0.11560000000000001}},
        {"edgeForeground", &VxMaterialLayerUniform::edgeForeground, {none, 1.0, 1.0}},
        {"fresnelExponent", &VxMaterialLayerUniform::fresnelExponent, {none, 5.81, 5.0}},
        {"envIntensity", &VxMaterialLayerUniform::envIntensity, {1.0, 0.1301, 0.0}},
        {"envShininess", &VxMaterialLayerUniform::envShininess, {none, S, 0.99}},
        {"diffuseAlpha", &VxMaterialLayerUniform::diffuseAlpha, {0.6, 0.6, 0.6}},
    };
    for (std::size_t coat = 0; coat < 3; ++coat) {
        const VxMaterialLayerUniform& u = uniformsOf(*m, coat);
        if (coat > 0) {
            EXPECT_TRUE(dynamic_cast<FresnelLayer*>(m->getLayers()[coat].get())) << coat;
        }
        for (const Uniform& c : uniforms) {
            double v[16] = {};
            // The material reports whether the uniform has a value at all. A coat must not set
            // what it does not use, so the presence is compared first and the number only when
            // both sides have one.
            const bool set = m->get(u.*c.uniform, v);
            EXPECT_EQ(set, !std::isnan(c.values[coat])) << c.name << " coat " << coat;
            if (set && !std::isnan(c.values[coat])) {
                EXPECT_NEAR(v[0], c.values[coat], 1e-6) << c.name << " coat " << coat;
            }
        }
        // The velvet keeps the given colour for its base, without a shift. Its middle and clear
        // coats share one fixed colour, so the same three numbers serve both.
        const std::vector<double> colour = coat == 0 ? rgb(h, s, b) : rgb(0.08888889f, 0.03f, 1.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(value(*m, u.color, i), colour[static_cast<std::size_t>(i)], 1e-5) << "coat " << coat << " " << i;
        EXPECT_NEAR(value(*m, u.color, 3), 1.0, 1e-6) << coat;
    }
}

TEST_F(QVMaterialPaintAndDistressTest, AGradientPaintWithATextureLaysTheTextureOverAWhiteGradientLayer)
{
    // Gradient and texture both want to be the picture of the diffuse layer. The gradient takes
    // the main sampler and the texture moves to the extra one, so a single renderer layer is
    // enough.
    FixturePaint paint;
    paint.setPaintType(1);
    paint.set(QVMaterialPaintLayer::kColorTypeID, 1.0);
    paint.set(QVMaterialPaintLayer::kAlphaID, 0.7);
    paint.parts = array({dict({{"type", "diffuse"}, {"image asset", asset("Combed", "Paint")}})});
    KWPtr<VxLayeredMaterial> m = buildAlone(paint);
    ASSERT_EQ(m->getLayers().size(), 1u);
    const auto& u = uniformsOf(*m, 0);
    // White with full alpha, since the colour multiplies what the samplers give and must not tint
    // the gradient.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(value(*m, u.color, i), 1.0, 1e-6) << "the working colour (1, 1, 1, 1) " << i;
    const VxMaterialSamplerInfo* texture = m->getSamplerInfo(u.extraTextureMap.get());
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->attributes.used) << "the paint texture";
    EXPECT_TRUE(texture->attributes.checkTransparency);
    EXPECT_TRUE(texture->hasAttributes);
    const VxMaterialSamplerInfo* gradient = m->getSamplerInfo(u.textureMap.get());
    EXPECT_TRUE(gradient && gradient->attributes.gradient) << "the gradient itself";
    EXPECT_NEAR(value(*m, u.diffuseAlpha), 0.7, 1e-9);
}

// --- Layers made new: their base set-up and the substance's channels ----------------------------------

namespace {

/// What every layer kind's set-up gives its folder and pop-ups.
void expectLayerSetUp(QVMaterialCompoundLayer& layer, bool subtypeShown)
{
    // These are class names given as text, by which the editor finds the rows for a layer. A
    // renamed class would not be noticed by the compiler, only here.
    EXPECT_EQ(layer.getParameterCtlrClassName(), "TXMaterialLayerFolderGroupController");
    EXPECT_EQ(layer.getLabelCtlrClassName(), "TXMaterialLayerFolderLabelController");
    EXPECT_EQ(layer.getFoldFlags() & 0xA0000u, 0xA0000u);
    QVChannelEnum* type = layer.getLayerTypeChannel();
    QVChannelEnum* subtype = layer.getSubTypeChannel();
    // An assertion in a helper leaves only the helper. The calling test goes on, so it must not
    // count on the pop-ups being there.
    ASSERT_TRUE(type && subtype);
    EXPECT_TRUE(type->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(type->testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_TRUE(subtype->testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_EQ(subtype->getParameterCtlrClassName(), "QVMaterialLayerSubtypeEnumController");
    // The sub-type row is only hidden for the moment, because a change of type can bring it back.
    // The type row is hidden for good.
    EXPECT_EQ(subtype->testFlag(kQVChannelFlagHiddenForNow), !subtypeShown);
    EXPECT_EQ(QVChannelEnum::splitStrings(type->getStrings()), QVChannelEnum::splitStrings(layer.getLayerTypes()));
    // A hidden pop-up may hold any text, so its rows are compared only when it shows.
    if (subtypeShown) {
        EXPECT_EQ(QVChannelEnum::splitStrings(subtype->getStrings()),
                  QVChannelEnum::splitStrings(layer.getLayerSubTypes()));
    }
}

} // namespace

TEST_F(QVMaterialPaintAndDistressTest, AFactoryMadeDistressLayerHasItsBaseSetUpBeforeItsOwn)
{
    std::unique_ptr<QVChannelBase> made(
        QVMaterialDistressLayer_Factory::getInstance()->createChannel(KWString("x"), 61));
    auto* layer = dynamic_cast<QVMaterialDistressLayer*>(made.get());
    ASSERT_TRUE(layer);
    // Scratches has five descriptions: its subtype pop-up shows.
    expectLayerSetUp(*layer, true);
    // The layer's own steps still follow: the gain's range and the hidden
    // opacity.
    auto& gain = dynamic_cast<QVChannel&>(*layer->getChildWithID(QVMaterialDistressLayer::kGainID));
    EXPECT_DOUBLE_EQ(gain.getMax(), 3.4028234663852886e38);
    EXPECT_DOUBLE_EQ(gain.getSliderMax(), 1.0);
    EXPECT_TRUE(layer->getChildWithID(QVMaterialDistressLayer::kOpacityID)->testFlag(kQVChannelFlagHiddenForNow));
}

TEST_F(QVMaterialPaintAndDistressTest, EveryPaintLayerFormHasTheLayersBaseSetUp)
{
    // Paint has no subtypes: its subtype pop-up stays hidden.
    QVChannelFolder parent(nullptr, KWString("Layers"), 1);
    // Three ways to make the layer: with a factory, by name and through the factory itself. They
    // take different paths through the constructors and have to arrive at the same set-up.
    auto* withFactory = new QVMaterialPaintLayer(QVMaterialPaintLayer_Factory::getInstance(), KWString("x"),
                                                 &parent, 65, 0);
    auto* byName = new QVMaterialPaintLayer(KWString("y"), &parent, 66, 0);
    std::unique_ptr<QVChannelBase> plain(QVMaterialPaintLayer_Factory::getInstance()->createChannel(KWString("z"), 67));
    auto* made = dynamic_cast<QVMaterialPaintLayer*>(plain.get());
    ASSERT_TRUE(made);
    for (QVMaterialPaintLayer* layer : {withFactory, byName, made}) {
        SCOPED_TRACE(layer->getID());
        expectLayerSetUp(*layer, false);
        EXPECT_EQ(QVChannelEnum::splitStrings(layer->getLayerTypes()),
                  QVChannelEnum::splitStrings(QVLocalizedString("Material Paint Selection Enum")));
        // The layer's own steps follow the base's: a reset selects textured
        // latex.
        layer->getLayerTypeChannel()->setValue(kCMTimeZero, 0.0);
        layer->getLayerTypeChannel()->resetToDefault();
        EXPECT_EQ(layer->getPaintType(), 1);
    }
}

TEST_F(QVMaterialFinishTest, TheTwoOtherConstructorFormsBuildTheSameLayer)
{
    // The two layers made below join this folder through the constructor's parent argument, in the
    // order of their creation, which the two child checks confirm.
    QVChannelFolder parent(nullptr, KWString("Layers"), 1);
    auto* withFactory = new QVMaterialFinishLayer(QVMaterialFinishLayer_Factory::getInstance(), KWString("x"),
                                                  &parent, 62, 0x10);
    // This form takes no factory, yet the layer must still answer with the right one, because
    // copying and saving ask a channel for its factory.
    auto* byName = new QVMaterialFinishLayer(KWString("y"), &parent, 63, 0);
    std::unique_ptr<QVChannelBase> plain(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("z"), 64));
    ASSERT_EQ(parent.getNumberOfChildren(), 2u);
    EXPECT_EQ(parent.getChild(0), withFactory);
    EXPECT_EQ(parent.getChild(1), byName);
    // The flags passed to the constructor have to survive the set-up that follows, which sets
    // flags itself.
    EXPECT_TRUE(withFactory->testFlag(0x10));
    EXPECT_EQ(byName->getFactory(), QVMaterialFinishLayer_Factory::getInstance());
    // The layer from the factory serves as the model. Comparing the children's IDs place by place
    // checks their number and their order without another list to maintain.
    auto& reference = dynamic_cast<QVMaterialFinishLayer&>(*plain);
    for (QVMaterialFinishLayer* layer : {withFactory, byName}) {
        EXPECT_EQ(layer->getName(), QVLocalizedString("Material Finish Layer"));
        ASSERT_EQ(layer->getNumberOfChildren(), reference.getNumberOfChildren());
        for (std::size_t i = 0; i < layer->getNumberOfChildren(); ++i)
            EXPECT_EQ(layer->getChild(i)->getID(), reference.getChild(i)->getID()) << i;
        expectLayerSetUp(*layer, false);
    }
}

TEST_F(QVMaterialSubstanceKindsTest, ANewLayerIsPlasticWithEveryChannelAtItsDefault)
{
    using S = QVMaterialSubstanceLayer;
    std::unique_ptr<QVChannelBase> made(QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("x"), 70));
    auto* layer = dynamic_cast<S*>(made.get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getName(), QVLocalizedString("Material Substance Layer"));

    // The pop-ups, the compound channels, then the table's channels in order.
    std::vector<std::uint32_t> ids;
    // Gathers the direct children in their order. The edge amount and inversion are missing from
    // the list because they live inside the edge folder.
    for (std::size_t i = 0; i < layer->getNumberOfChildren(); ++i)
        ids.push_back(layer->getChild(i)->getID());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 4, 100, 101, 102, 103, 200, 113, 108, 109, 105, 106, 107, 114, 111,
                                               120, 110, 115, 112, 116, 118}));

    // Searches at any depth, so the table below can also name the channels inside the edge folder.
    auto channel = [&](std::uint32_t id) -> QVChannel& {
        return dynamic_cast<QVChannel&>(*layer->getDescendant(id));
    };
    // The value and the default are checked separately: a new layer could show the right number
    // and still return to a wrong one after a reset. The layer's type is 3, plastic, in both.
    struct Value {
        std::uint32_t id;
        double value, defaultValue;
    } values[] = {{S::kLayerTypeID, 3, 3},        {S::kGenericSelectionID, 0, 0}, {S::kMetalShinyPercentID, 0.5, 0.5},
                  {S::kPlasticColorTypeID, 0, 0}, {S::kBumpGainID, 1, 1},         {S::kFlatIntensityID, 1, 1},
                  {S::kGenericAlphaID, 1, 1},     {S::kFlatEdgeAmountID, 0.5, 0.5}, {S::kFlatEdgeInvertID, 0, 0},
                  {S::kFlatOperatorID, 0, 0}};
    for (const Value& v : values) {
        EXPECT_DOUBLE_EQ(channel(v.id).getValueAsDouble(kCMTimeZero), v.value) << v.id;
        EXPECT_DOUBLE_EQ(channel(v.id).getDefaultValue(), v.defaultValue) << v.id;
    }
    const KWColor colour = dynamic_cast<QVChannelColorNoAlpha&>(*layer->colorChannel()).getColor(kCMTimeZero);
    EXPECT_FLOAT_EQ(colour.getRed(), 0.8f);
    EXPECT_FLOAT_EQ(colour.getGreen(), 0.8f);
    EXPECT_FLOAT_EQ(colour.getBlue(), 0.8f);
    QVChannel& gain = channel(S::kBumpGainID);
    // The bump gain accepts any finite single-precision number, negative ones included, which turn
    // bumps into dents. The slider stops at 1.
    EXPECT_DOUBLE_EQ(gain.getMin(), -3.4028234663852886e38);
    EXPECT_DOUBLE_EQ(gain.getMax(), 3.4028234663852886e38);
    EXPECT_DOUBLE_EQ(gain.getSliderMax(), 1.0);

    // The two-component channels: names, values and ranges.
    struct Components {
        std::uint32_t id;
        const char* names[2];
        bool maximumOne;
    } components[] = {
        {S::kGenericBrightnessID, {"Material Generic Brightness Lights", "Material Generic Brightness Environment"}, false},
        {S::kThicknessID, {"Material Substance Thickness Diffuse", "Material Substance Thickness Specular"}, true},
    };
    for (const Components& c : components) {
        auto& folder = dynamic_cast<QVChannelFolder&>(*layer->getChildWithID(c.id));
        for (std::size_t i = 0; i < 2; ++i) {
            auto& part = dynamic_cast<QVChannel&>(*folder.getChild(i));
            EXPECT_EQ(part.getName(), QVLocalizedString(c.names[i]));
            EXPECT_DOUBLE_EQ(part.getValueAsDouble(kCMTimeZero), 1.0) << c.id;
            EXPECT_DOUBLE_EQ(part.getMin(), 0.0) << c.id;
            EXPECT_DOUBLE_EQ(part.getSliderMax(), 1.0) << c.id;
            if (c.maximumOne) {
                EXPECT_DOUBLE_EQ(part.getMax(), 1.0) << c.id;
            }
        }
    }

    // The edge folder is off with its check box, the generic image wraps,
    // the metal gradient stays out of the inspector, the placement is 1 by 1.
    auto& edge = dynamic_cast<QVChannelFolder&>(*layer->edgeChannel());
    EXPECT_EQ(edge.getFoldFlags() & 0x20004u, 0x20004u);
    // The folder is off, so its values have no effect until the user ticks the box, which the fold
    // flags checked above provide.
    EXPECT_FALSE(edge.isEnabled());
    QVChannelMaterialLayerMap* image = layer->imageChannel();
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->getWrapMode().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(image->getWrapMode().getDefaultValue(), 1.0);
    EXPECT_EQ(image->getParameterCtlrClassName(), "QVMaterialTextureTransformsController");
    EXPECT_EQ(image->getFoldFlags() & 0xFu, 0u);
    // The gradient of the metals is kept away from the inspector in three places: the channel
    // itself, its type and its placement. The first and last use the temporary flag, the type the
    // lasting one.
    auto& metal = dynamic_cast<QVChannelGradientWithTransform&>(*layer->metalGradient());
    EXPECT_TRUE(metal.testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(metal.getTypeChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(metal.getPlacementMode().testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_DOUBLE_EQ(layer->getMapTransform()->getScale().getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(layer->getMapTransform()->getScale().getY().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(layer->getRememberedMetalSubtype(), -1);

    // The base's set-up, with Plastic's three subtypes shown.
    expectLayerSetUp(*layer, true);
    EXPECT_EQ(layer->getSubTypeChannel()->getNumberOfStrings(), 3u);

    // The inspector of a new layer: Plastic's bump gain, hidden with the
    // placement unless the plastic is the textured one.
    layer->updateUI();
    EXPECT_EQ(gain.getName(), QVLocalizedString("Material Plastic Bump Gain"));
    EXPECT_TRUE(gain.testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(layer->getMapTransform()->testFlag(kQVChannelFlagHiddenForNow));
    layer->setSubstanceSubtype(2);
    layer->updateUI();
    EXPECT_FALSE(gain.testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_FALSE(layer->getMapTransform()->testFlag(kQVChannelFlagHiddenForNow));
}

TEST_F(QVMaterialSubstanceKindsTest, TheGenericSubstanceRoleAnswersTheLayersChannels)
{
    using S = QVMaterialSubstanceLayer;
    auto m = material();
    auto* layer = new S(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("x"), 71);
    // The layer has to be in a material before the role is asked: the shared transform and the
    // manipulator are the material's own.
    m->appendLayer(layer);
    // The interface is used through a reference of its type, so the answers are those a caller of
    // the role would get.
    const QVMaterialGenericSubstanceIF& role = *layer;
    struct Answer {
        QVChannelBase* given;
        QVChannelBase* expected;
    } answers[] = {
        {role.intensityDeprecatedChannel(), nullptr},
        {role.imageDeprecatedChannel(), nullptr},
        {role.environmentIntensityChannel(), nullptr},
        {role.alphaChannel(), layer->getChildWithID(S::kGenericAlphaID)},
        {role.colorChannel(), layer->getChildWithID(S::kColorID)},
        {role.gradientChannel(), layer->getChildWithID(S::kPlasticGradientID)},
        {role.imageChannel(), layer->getChildWithID(S::kGenericImageID)},
        {role.sharedTransformChannel(), m->getSharedTransform()},
        {role.brightnessChannel(), layer->getChildWithID(S::kGenericBrightnessID)},
        {role.selectionChannel(), layer->getChildWithID(S::kGenericSelectionID)},
        {role.edgeChannel(), layer->getChildWithID(S::kFlatEdgeFolderID)},
        {role.edgeAmountChannel(), layer->getDescendant(S::kFlatEdgeAmountID)},
        {role.edgeInvertChannel(), layer->getDescendant(S::kFlatEdgeInvertID)},
        {role.flatOperatorChannel(), layer->getChildWithID(S::kFlatOperatorID)},
        {role.flatIntensityChannel(), layer->getChildWithID(S::kFlatIntensityID)},
    };
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(answers[i].given, answers[i].expected) << i;
        // The first three are retired questions answered with null. For all others null would be
        // wrong, even if the lookup on the right also returned null, so the pointer itself is
        // checked too.
        if (i >= 3) {
            EXPECT_TRUE(answers[i].given) << i;
        }
    }
    EXPECT_EQ(role.objectManipulator(), m.get());
    EXPECT_EQ(role.sequenceChannels(), layer->getSequenceChannels());
    // One stored selection answers for both the generic and the flat substance, so setting it once
    // changes both results.
    layer->setGenericColorType(2);
    EXPECT_EQ(role.selection(), 2);
    EXPECT_EQ(role.flatSelection(), 2);
    KWColor c;
    role.flatColor(kCMTimeZero, &c);
    EXPECT_FLOAT_EQ(c.getRed(), 0.8f);
}

TEST_F(QVMaterialSubstanceKindsTest, FlatAndGenericAreBuiltByTheirRoleAndPlasticsGradientMakesItsDiffuse)
{
    using S = QVMaterialSubstanceLayer;
    // A described diffuse part of a plastic of colour type 1 comes from the
    // plastic gradient, whatever the part says; of colour type 0 from the
    // description with the layer's colour.
    for (std::uint32_t colorType : {0u, 1u}) {
        SCOPED_TRACE(colorType);
        auto m = material();
        auto* layer = new S(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("x"), 73);
        layer->setPlasticColorType(colorType);
        m->appendLayer(layer);
        // The part is built by a direct call into an empty renderer material. No description of
        // the plastic takes part, only the one passed in.
        KWPtr<VxLayeredMaterial> made(new VxLayeredMaterial());
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = made;
        info.renderParams = &params;
        // The part asks for a brightness of 0.5. Type 0 uses it together with the layer's colour;
        // type 1 hands over to the gradient, where the brightness of the part has no effect.
        layer->appendDiffuseLayer(info, kCMTimeZero, dict({{"type", "diffuse"}, {"brightness", 0.5}}));
        ASSERT_EQ(made->getLayers().size(), 1u);
        const auto& d = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        if (colorType == 1) {
            EXPECT_TRUE(attributes(*made, d.textureMap)) << "the gradient bound as the diffuse texture";
            EXPECT_NEAR(value(*made, d.diffuseIntensity), 1.0, 1e-6) << "not the part's brightness";
        } else {
            EXPECT_NEAR(value(*made, d.diffuseIntensity), 0.5, 1e-6);
            EXPECT_NEAR(value(*made, d.color, 0), 0.8, 1e-5);
        }
    }
    // Generic: one lit layer with both brightness components; Flat: one
    // unlit layer with the operator and intensity of its channels.
    {
        auto m = material();
        auto* layer = new S(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("x"), 74);
        layer->setSubstanceType(S::kGeneric);
        auto& brightness = dynamic_cast<QVChannelFolder&>(*layer->brightnessChannel());
        // Only the environment component is lowered, to 0.25, and the light component stays at 1.
        // Two different numbers in the two uniforms show that the components are not mixed up.
        dynamic_cast<QVChannel&>(*brightness.getChild(1)).setValue(kCMTimeZero, 0.25);
        m->appendLayer(layer);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_EQ(made->getLayers().size(), 1u);
        auto* diffuse = dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(diffuse);
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_NEAR(value(*made, u.diffuseIntensity), 1.0, 1e-6);
        EXPECT_NEAR(value(*made, u.envIntensity), 0.25, 1e-6);
        // Tells the shader to keep light and environment apart. Without it the second intensity
        // would have nothing to act on.
        EXPECT_TRUE(diffuse->separateEnvResponse);
    }
    {
        auto m = material();
        auto* layer = new S(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("x"), 75);
        layer->setSubstanceType(S::kFlat);
        // Flat paint ignores light, so its intensity goes into the diffuse uniform directly, and
        // operator 1 is the multiplying one.
        dynamic_cast<QVChannel&>(*layer->flatIntensityChannel()).setValue(kCMTimeZero, 0.5);
        dynamic_cast<QVChannel&>(*layer->flatOperatorChannel()).setValue(kCMTimeZero, 1.0);
        m->appendLayer(layer);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_EQ(made->getLayers().size(), 1u);
        auto* flat = dynamic_cast<FlatMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(flat);
        EXPECT_TRUE(dynamic_cast<FlatMaterialLayer::Multiply*>(flat->blendOperator.get()));
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_NEAR(value(*made, u.diffuseIntensity), 0.5, 1e-6);
    }
}

TEST_F(QVMaterialSubstanceKindsTest, PlasticIsBuiltFromTheDescriptionOfItsSubtypeAndColourType)
{
    using S = QVMaterialSubstanceLayer;
    // Each subtype builds the parts its description lists: the diffuse in
    // the layer's colour (or its gradient for colour type 1), the highlight
    // of the description's intensity and shininess, and the textured
    // plastic's bump scaled by the layer's bump gain.
    const PL described = QVGetSubstanceLayerDescriptions("Plastic");
    ASSERT_TRUE(described.isArray());
    ASSERT_EQ(described.array().size(), 3u);
    struct Case {
        const char* what;
        std::int32_t subtype;
        std::uint32_t colorType;
        bool bump;
    } cases[] = {
        {"shiny", 0, 0, false},
        {"matte", 1, 0, false},
        {"textured", 2, 0, true},
        {"shiny, gradient colour", 0, 1, false},
        {"textured, gradient colour", 2, 1, true},
    };
    // One slot per sub-type. The rows with a gradient write the same slots again, which does no
    // harm because the highlight does not depend on the colour type.
    double shininessOf[3] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = material();
        QVMaterialSubstanceLayer* layer = substance(*m, S::kPlastic, c.subtype);
        layer->setPlasticColorType(c.colorType);
        dynamic_cast<QVChannelColorNoAlpha&>(*layer->colorChannel())
            .setColor(kCMTimeZero, KWColor(0.3f, 0.5f, 0.7f, 1.0f, KWColorSpaceCache::sRGB()));
        // Half the default gain, for all rows. It has an effect only where a bump part exists, in
        // the textured plastic.
        dynamic_cast<QVChannel&>(*layer->getChildWithID(S::kBumpGainID)).setValue(kCMTimeZero, 0.5);
        KWPtr<VxLayeredMaterial> made = build(*m);
        const PL parts = described.array()[static_cast<std::size_t>(c.subtype)].valueForKey("layers");
        // Diffuse and highlight make two layers, and the textured plastic adds its bump as a
        // third. The indices used below follow this order.
        ASSERT_EQ(made->getLayers().size(), c.bump ? 3u : 2u);
        EXPECT_TRUE(layer->blocksMaterialsBelow());

        auto* diffuse = dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get());
        ASSERT_TRUE(diffuse);
        const auto& d = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_NEAR(value(*made, d.diffuseIntensity), 1.0, 1e-6);
        EXPECT_NEAR(value(*made, d.diffuseAlpha), 1.0, 1e-6);
        // May be null for the plain colour, where no picture is bound, so each check below tests
        // the pointer together with the flag.
        const SamplerAttributes* texture = attributes(*made, d.textureMap);
        if (c.colorType == 1) {
            EXPECT_TRUE(texture && texture->used) << "the plastic gradient is the diffuse texture";
        } else {
            EXPECT_FALSE(texture && texture->used);
            EXPECT_NEAR(value(*made, d.color, 0), 0.3, 1e-5);
            EXPECT_NEAR(value(*made, d.color, 1), 0.5, 1e-5);
            EXPECT_NEAR(value(*made, d.color, 2), 0.7, 1e-5);
        }

        auto* specular = dynamic_cast<SpecularMaterialLayer*>(made->getLayers()[1].get());
        ASSERT_TRUE(specular);
        EXPECT_EQ(specular->specularModel, SpecularMaterialLayer::Ward);
        EXPECT_EQ(specular->anisotropicModel, SpecularMaterialLayer::Isotropic);
        const PL& highlight = parts.array()[1];
        // Makes sure that the second described part really is the highlight before its numbers are
        // used as the expected ones.
        ASSERT_EQ(QVDescriptionString(highlight, "type"), "specular");
        const auto& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[1]);
        EXPECT_NEAR(value(*made, u.specularIntensity), QVDescriptionDouble(highlight, "specular intensity", -1), 1e-6);
        EXPECT_NEAR(value(*made, u.shininess), QVDescriptionDouble(highlight, "specular shininess", -1), 1e-6);
        shininessOf[c.subtype] = value(*made, u.shininess);

        if (c.bump) {
            ASSERT_TRUE(dynamic_cast<BumpMaterialLayer*>(made->getLayers()[2].get()));
            const auto& b = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[2]);
            // The default of -1 would make the expected value negative, so a description without a
            // gain cannot pass.
            EXPECT_NEAR(value(*made, b.bumpMapGain), QVDescriptionDouble(parts.array()[2], "bump gain", -1) * 0.5,
                        1e-6)
                << "the description's gain times the layer's";
            const SamplerAttributes* map = attributes(*made, b.bumpMap);
            EXPECT_TRUE(map && map->used && map->bumpKind == 1) << "the plastic's bump image is bound";
        }
    }
    // Compares the sub-types with each other, which holds even if the shipped numbers are tuned:
    // matte has to stay the dullest.
    EXPECT_GT(shininessOf[0], shininessOf[1]) << "the shiny plastic is glossier than the matte one";
    EXPECT_GT(shininessOf[2], shininessOf[1]);
}

/// A style that hands every layer of its materials one sequence folder.
class SequenceFolderStyle : public QVStyle {
public:
    // A style without a factory or a parent. It exists only to give the materials an owner that
    // can be asked for sequence channels.
    SequenceFolderStyle() : QVStyle(nullptr, KWString("style"), 0) {}
    // Takes the materials out one by one from the front until none is left, as the count shrinks
    // with each step. It happens here, while the style's override below still exists.
    ~SequenceFolderStyle() override
    {
        while (getNumberOfMaterials() > 0)
            removeMaterialAtIndex(0);
    }
    // Gives the same folder for any material and layer, so a test does not need to know its
    // indices. Null means that there is no sequence.
    QVChannelBase* getSequenceChannelsForMaterialLayer(int, int) const override { return folder; }
    // Not owned. The test keeps the folder in a smart pointer and sets this back to null before
    // the folder is gone.
    QVChannelBase* folder = nullptr;
};

/// Calls every texture opaque (as a fully opaque gradient is).
class OpaqueTextures : public VxTextureEvaluator {
public:
    bool isTextureOpaque(const Tintwork::SamplerNode*) const override { return true; }
};

/// A sequence behaviour's fade: the glyph of argument g keeps 1 − g/4 of its
/// value.
class GlyphFadeNode : public QVCurveNode {
public:
    // With argument 3 the factor is 1 - 3/4, so an incoming 1 turns into 0.25. The time plays no
    // part, which keeps the expected numbers simple.
    double solveNode(const CMTime&, double glyph, double incoming) override { return incoming * (1.0 - glyph / 4.0); }
};

TEST_F(QVMaterialSubstanceKindsTest, APlasticGlyphFadesWithItsSequenceOpacityInEverySubtypeAndColourType)
{
    using S = QVMaterialSubstanceLayer;
    // The plastic's diffuse carries the layer's alpha times the glyph's
    // sequence opacity; outside a sequence, or with the sequence opacity
    // off, the layer's alpha alone. The highlight stays as described.
    struct Case {
        const char* what;
        std::int32_t subtype;
        std::uint32_t colorType;
    } cases[] = {
        {"shiny", 0, 0}, {"matte", 1, 0}, {"textured", 2, 0}, {"shiny, gradient colour", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceFolderStyle style;
        // The style takes the material over, so the smart pointer gives it up first. The raw
        // pointer is enough for the rest of the round.
        QVLayeredMaterial* m = material().release();
        style.addMaterial(m);
        S* layer = substance(*m, S::kPlastic, c.subtype);
        layer->setPlasticColorType(c.colorType);
        // An alpha of 0.8 instead of 1, so a result shows whether the two factors are multiplied
        // or one replaces the other: a quarter faded gives 0.8 · 0.75 = 0.6.
        dynamic_cast<QVChannel&>(*layer->alphaChannel()).setValue(kCMTimeZero, 0.8);
        std::unique_ptr<QVMaterialLayerSequenceFolder> folder(layer->makeMaterialLayerSequenceChannelFolder());
        style.folder = folder.get();
        // The sequence opacity is the folder's child with ID 2. The layer has to find the same
        // channel through the style, which the assertion confirms before the fade is attached.
        auto& opacity = dynamic_cast<QVChannel&>(*folder->getChildWithID(2));
        ASSERT_EQ(layer->getSequenceOpacityChannel(), &opacity);
        opacity.appendCurveProcessingNode(new GlyphFadeNode);

        // The index says which glyph is drawn, with -1 for none, and the argument is what reaches
        // the fade. The last row repeats glyph 3 with the sequence opacity off, which has to give
        // the plain 0.8 again.
        struct Glyph {
            double index, argument;
            bool sequenceOn;
            double alpha;
        } glyphs[] = {
            {-1.0, 0.0, true, 0.8},     // not drawn glyph by glyph
            {0.0, 0.0, true, 0.8},      // the first glyph, not faded yet
            {1.0, 1.0, true, 0.6},      // a quarter faded
            {3.0, 3.0, true, 0.2},      // three quarters
            {4.0, 4.0, true, 0.0},      // faded out
            {3.0, 3.0, false, 0.8},     // the sequence opacity off
        };
        for (const Glyph& g : glyphs) {
            SCOPED_TRACE(g.argument);
            opacity.enable(g.sequenceOn, false);
            QVMaterialConstructionInfo info;
            // The glyph is passed in with the construction information, so each build is for one
            // glyph. The fixture's build() cannot be used here because it makes its own.
            info.sequenceIndex = g.index;
            info.sequenceArgument = g.argument;
            QVMaterialStatistics statistics;
            KWPtr<VxMaterial> built = m->makeVxMaterial(params, state, info, statistics);
            auto* made = dynamic_cast<VxLayeredMaterial*>(built.get());
            ASSERT_TRUE(made);
            ASSERT_GE(made->getLayers().size(), 2u);
            ASSERT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get()));
            const auto& d = *VxMaterialLayerUniform::get(made, made->getLayers()[0]);
            EXPECT_NEAR(value(*made, d.diffuseAlpha), g.alpha, 1e-6);
            // The alpha is 0.8 at most, so the material lets something through in each row. The
            // renderer must know this, or it would skip what lies behind.
            EXPECT_EQ(made->isOpaque(nullptr), false) << "a plastic below full opacity is not opaque";
            const OpaqueTextures opaqueTextures;
            EXPECT_EQ(made->isOpaque(&opaqueTextures), false) << "whatever its texture";
            // The highlight's own alpha stays 0 and does not take the glyph's fade.
            const auto& h = *VxMaterialLayerUniform::get(made, made->getLayers()[1]);
            EXPECT_NEAR(value(*made, h.diffuseAlpha), 0.0, 1e-6);
        }
        // The folder is declared after the style and so is destroyed before it. Clearing the
        // pointer keeps the style from holding a dead folder while it takes its materials out.
        style.folder = nullptr;
    }

    // Other described substances keep the description's opaque diffuse.
    SequenceFolderStyle style;
    QVLayeredMaterial* m = material().release();
    style.addMaterial(m);
    // Wood with the same alpha, sequence and glyph as the faded plastic. Its diffuse alpha stays
    // 1, so the fade is a matter of the plastic and not of described parts in general.
    S* wood = substance(*m, S::kWood, 0);
    dynamic_cast<QVChannel&>(*wood->alphaChannel()).setValue(kCMTimeZero, 0.8);
    std::unique_ptr<QVMaterialLayerSequenceFolder> folder(wood->makeMaterialLayerSequenceChannelFolder());
    style.folder = folder.get();
    auto& opacity = dynamic_cast<QVChannel&>(*folder->getChildWithID(2));
    opacity.appendCurveProcessingNode(new GlyphFadeNode);
    opacity.enable(true, false);
    QVMaterialConstructionInfo info;
    info.sequenceIndex = 3.0;
    info.sequenceArgument = 3.0;
    QVMaterialStatistics statistics;
    KWPtr<VxMaterial> built = m->makeVxMaterial(params, state, info, statistics);
    auto* made = dynamic_cast<VxLayeredMaterial*>(built.get());
    ASSERT_TRUE(made);
    ASSERT_FALSE(made->getLayers().empty());
    ASSERT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get()));
    EXPECT_NEAR(value(*made, VxMaterialLayerUniform::get(made, made->getLayers()[0])->diffuseAlpha), 1.0, 1e-6);
    style.folder = nullptr;
}

TEST_F(QVMaterialFinishTest, TheShininessRulesAndTheEnamelsOperatorsOnConstants)
{
    using Var = Tintwork::VarT<Tintwork::Node>;
    // The shader functions are fed with constants and fold them into a new constant, which can be
    // read back as a number. A result that is still an expression gives NaN and fails the
    // comparison.
    auto number = [](const Var& v) {
        auto* c = dynamic_cast<const Tintwork::Const*>(v.get());
        return c ? c->getFloat() : std::nan("");
    };
    // Up: (2 - 2g)x + 2g - 1; down: 2gx. At g = 0.5 both keep x; up reaches
    // 1 at g = 1, down 0 at g = 0.
    struct Case {
        double x, g, up, down;
    } cases[] = {{0.3, 0.5, 0.3, 0.3}, {0.3, 1.0, 1.0, 0.6}, {0.3, 0.0, -0.4, 0.0}, {0.8, 0.75, 0.9, 1.2}};
    // For x = 0.8 and g = 0.75, up gives 0.5 · 0.8 + 0.5 = 0.9 and down gives 1.5 · 0.8 = 1.2.
    // Neither result is limited to 0 and 1, as the -0.4 in the third row shows too.
    for (const Case& c : cases) {
        EXPECT_NEAR(number(adjustShininessUp(Var(c.x), Var(c.g))), c.up, 1e-12) << c.x << " " << c.g;
        EXPECT_NEAR(number(adjustShininessDown(Var(c.x), Var(c.g))), c.down, 1e-12) << c.x << " " << c.g;
    }

    // The same idea for vectors. The NaN in x stands for an expression that did not fold to a
    // constant.
    auto vector = [](const Var& v) {
        auto* c = dynamic_cast<const Tintwork::Const*>(v.get());
        return c ? c->getVec3() : KWVector3<double>(std::nan(""), 0, 0);
    };
    // Undoing the bump: the unit unperturbed normal, and no bump offset left.
    LayerContext context;
    SurfaceProperties surface;
    // The geometric normal has length 2 on purpose. The operator has to bring it to length 1
    // before it uses it, which the z component of 1 shows.
    surface.geometricNormal = Tintwork::Vec3(Var(0.0), Var(0.0), Var(2.0));
    surface.normal = Tintwork::Vec3(Var(0.6), Var(0.0), Var(0.8));
    QVMakeUndoBumpOperator()->eval(context, surface);
    EXPECT_NEAR(vector(surface.normal).z, 1.0, 1e-12);
    EXPECT_NEAR(vector(surface.normal).x, 0.0, 1e-12);
    EXPECT_NEAR(vector(surface.normalOffset).z, -1.0, 1e-12) << "the normal less the unperturbed one";

    // The enamel's Fresnel: without a light, or with only a light of no
    // kind, the specular light summed so far stays as it was.
    for (bool unsetLight : {false, true}) {
        // The light list starts empty. The second round adds a light as its constructor leaves it,
        // which has no kind and must not contribute either.
        LayerContext lit;
        if (unsetLight) {
            lit.lights.push_back(VxLight());
        }
        SurfaceProperties s;
        // Three different components, so an operator that replaced or scaled the sum would be
        // noticed; they have to come out as they went in.
        s.specularAccum = Tintwork::Vec3(Var(0.25), Var(0.5), Var(0.75));
        QVMakeFinishFresnelOperator()->eval(lit, s);
        EXPECT_NEAR(vector(s.specularAccum).x, 0.25, 1e-12) << unsetLight;
        EXPECT_NEAR(vector(s.specularAccum).z, 0.75, 1e-12) << unsetLight;
    }
}

TEST_F(QVMaterialFinishTest, TheBrushedBuildSetsEachModelsHighlight)
{
    using F = QVMaterialFinishLayer;
    // Shortens the many reads below. The third argument is the component and defaults to the
    // first.
    auto at = [](VxLayeredMaterial& m, const Tintwork::Uniform& u, int i = 0) { return value(m, u, i); };
    // One described highlight with an intensity map's levels.
    const PL parts = array({dict({{"type", "specular"},
                                  {"specular intensity asset", asset("NoSuchIntensity", "Finish")},
                                  {"specular intensity black point", 0.2},
                                  {"specular intensity white point", 0.9}})});
    // For the linear model the black level moves with the bump depth: at depth 0 it equals the
    // white level 0.9, which leaves no contrast, and from depth 1 on it is the described 0.2. The
    // -1 marks models for which it is not checked.
    struct Case {
        std::int32_t model;
        double bumpDepth, blackLevel;
    } cases[] = {{F::kLinear, 1.0, 0.2}, {F::kLinear, 0.0, 0.9}, {F::kLinear, 2.0, 0.2}, {F::kCylindrical, 1.0, -1},
                 {F::kIsotropic, 1.0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        std::unique_ptr<QVChannelBase> made(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 80));
        auto& finish = dynamic_cast<F&>(*made);
        dynamic_cast<QVChannel&>(*finish.getChildWithID(F::kBumpDepthID)).setValue(kCMTimeZero, c.bumpDepth);
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = m;
        info.renderParams = &params;
        // The arguments after the parts are glossiness 0.5, two factors of 1, the grooviness 0.4
        // and the model. The last one says whether the cylinder spans the whole object, and is
        // false here.
        finish.appendBrushedToMaterial(info, parts, 0.5, 1.0, 1.0, 0.4, c.model, false);
        // The material was empty, so the described highlight is built, and the polish then adds
        // its carrier above it.
        ASSERT_EQ(m->getLayers().size(), 2u) << "the described highlight and its polish carrier";
        auto* s = dynamic_cast<SpecularMaterialLayer*>(m->getLayers()[0].get());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->anisotropicModel, c.model);
        EXPECT_TRUE(s->glossinessOperator) << "polished";
        const auto& u = *VxMaterialLayerUniform::get(m.get(), m->getLayers()[0]);
        // Grooviness runs from -1 to 1 and the uniform from 0 to 1, so 0 would give 0.5, the
        // middle. The same mapping is used for each model.
        EXPECT_NEAR(at(*m, u.anisotropicGrooviness), 0.7, 1e-9) << "(0.4 + 1) / 2";
        if (c.model == F::kLinear) {
            EXPECT_NEAR(at(*m, u.anisotropicAxis, 0), 1.0, 1e-9) << "the placement is the identity";
            EXPECT_NEAR(at(*m, u.specularIntensityBlackLevel), c.blackLevel, 1e-9) << c.bumpDepth;
            EXPECT_NEAR(at(*m, u.specularIntensityWhiteLevel), 0.9, 1e-9);
        } else if (c.model == F::kCylindrical) {
            EXPECT_TRUE(s->cylindricalPerGlyph);
            EXPECT_TRUE(s->separateEnvResponse);
            EXPECT_TRUE(s->attenuationOperator);
            // The cylinder stands along z and its centre lies at the origin, since nothing has
            // been moved. The four numbers after it are fixed by the model and not taken from the
            // part.
            EXPECT_NEAR(at(*m, u.anisotropicAxis, 2), 1.0, 1e-9);
            EXPECT_NEAR(at(*m, u.anisotropicPoint, 0), 0.0, 1e-9);
            EXPECT_NEAR(at(*m, u.shininess), 0.85, 1e-9);
            EXPECT_NEAR(at(*m, u.specularIntensity), 0.98, 1e-9);
            EXPECT_NEAR(at(*m, u.envShininess), 0.2, 1e-9);
            EXPECT_NEAR(at(*m, u.envIntensity), 1.0, 1e-9);
        } else {
            // NaN is the helper's sign for a uniform that was not set.
            EXPECT_TRUE(std::isnan(at(*m, u.anisotropicAxis))) << "isotropic: no axis";
            EXPECT_FALSE(s->attenuationOperator);
        }
    }
    // A material with a highlight already: no further one, the polish goes
    // onto the one there.
    std::unique_ptr<QVChannelBase> made(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 81));
    auto& finish = dynamic_cast<F&>(*made);
    KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
    // Comes from source 5, not from the finish. The finish takes it as the highlight to polish and
    // leaves its own description unused.
    KWPtr<SpecularMaterialLayer> there = specular(*m, 5);
    QVMaterialLayerBase::LayeredMaterialInfo info;
    info.layeredMaterial = m;
    info.renderParams = &params;
    finish.appendBrushedToMaterial(info, parts, 0.5, 1.0, 1.0, 0.0, F::kIsotropic, false);
    ASSERT_EQ(m->getLayers().size(), 2u);
    EXPECT_TRUE(there->glossinessOperator);
    // Without a renderer material nothing is built.
    QVMaterialLayerBase::LayeredMaterialInfo none;
    // A build record without a renderer material is a caller's mistake and is reported by an
    // exception, unlike the missing descriptions elsewhere, which are skipped quietly.
    EXPECT_THROW(finish.appendBrushedToMaterial(none, parts, 0.5, 1.0, 1.0, 0.0, F::kLinear, false),
                 KWNullPointerException);
}

// An object-wide cylinder (transform mode 0) places its axis in the object:
// the point is Tv · R1 · Ty · M2 · Tc · R · S of the origin, with Tv the
// object's translation with its x weighed by the camera's crop fraction, R1
// the rotation of the first matrix, Ty the first matrix's y less the
// object's, M2 the second matrix; the per-glyph cylinder sits at c alone.
TEST_F(QVMaterialFinishTest, AnObjectWideCylinderIsPlacedThroughTheBuildsMatricesAndTheCrop)
{
    using F = QVMaterialFinishLayer;
    const PL parts = array({dict({{"type", "specular"}})});
    KWMatrix44Tmpl<double> first;
    // The left variants multiply from the left, so the turn written first is applied to a point
    // first and the shift after it. Swapping the two lines would turn the shift as well.
    first.leftRotate(M_PI / 2.0, KWMatrix44Tmpl<double>::kZAxis);
    first.leftTranslate(0.0, 5.0, 0.0); // T(0, 5, 0) · Rz(90°)
    KWMatrix44Tmpl<double> second;
    second.leftTranslate(1.0, 0.0, 0.0);
    // All three components differ, so each can be recognised in the result: z passes through as 4,
    // and the y of 3 enters twice, once subtracted from 5 and once added at the end.
    const KWVector3<double> translation(2.0, 3.0, 4.0);
    // The last step of the trace below adds (2f, 3, 4) to (-2, 1, 0). With f = 1 this is (0, 4, 4)
    // and with f = 0 it is (-2, 4, 4). Without a camera the fraction counts as 1, so the first and
    // third rows agree.
    struct Case {
        const char* what;
        bool objectWide;
        int crop; // -1: no camera
        double x, y, z;
    } cases[] = {
        // M2 · 0 = (1, 0, 0); Ty: (1, 2, 0); R1: (-2, 1, 0); Tv = (2f, 3, 4).
        {"object-wide, cropped camera", true, 1, 0.0, 4.0, 4.0},
        {"object-wide, camera without crop", true, 0, -2.0, 4.0, 4.0},
        {"object-wide, no camera", true, -1, 0.0, 4.0, 4.0},
        {"per glyph", false, 0, 0.0, 0.0, 0.0},
    };
    // Each round replaces the camera in the fixture's parameters, so the one in force is kept and
    // put back at the end.
    const KWPtr<VxCamera> kept = params.getCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWPtr<VxCamera> camera;
        // Only the crop switch differs between the two cameras. Where no camera is wanted the
        // pointer stays null and is set as such.
        if (c.crop >= 0) {
            KWPtr<VxSimpleCamera> simple(new VxSimpleCamera());
            simple->setCrop(c.crop != 0);
            camera = simple;
        }
        params.setCamera(camera);
        std::unique_ptr<QVChannelBase> made(QVMaterialFinishLayer_Factory::getInstance()->createChannel(KWString("x"), 82));
        auto& finish = dynamic_cast<F&>(*made);
        KWPtr<VxLayeredMaterial> m(new VxLayeredMaterial());
        QVMaterialLayerBase::LayeredMaterialInfo info;
        info.layeredMaterial = m;
        info.renderParams = &params;
        // The build record holds plain pointers to the matrices and the translation above, which
        // therefore have to live until the build call is done.
        info.firstMatrix = &first;
        info.secondMatrix = &second;
        info.translation = &translation;
        finish.appendBrushedToMaterial(info, parts, 0.5, 1.0, 1.0, 0.0, F::kCylindrical, c.objectWide);
        ASSERT_GE(m->getLayers().size(), 1u);
        auto* s = dynamic_cast<SpecularMaterialLayer*>(m->getLayers()[0].get());
        ASSERT_TRUE(s);
        // The flag on the highlight is the opposite of the argument: an object-wide cylinder is
        // not placed for each glyph.
        EXPECT_EQ(s->cylindricalPerGlyph, !c.objectWide);
        const auto& u = *VxMaterialLayerUniform::get(m.get(), m->getLayers()[0]);
        EXPECT_NEAR(value(*m, u.anisotropicPoint, 0), c.x, 1e-9);
        EXPECT_NEAR(value(*m, u.anisotropicPoint, 1), c.y, 1e-9);
        EXPECT_NEAR(value(*m, u.anisotropicPoint, 2), c.z, 1e-9);
    }
    params.setCamera(kept);
}

} // namespace qvmaterialcompoundlayers_test
