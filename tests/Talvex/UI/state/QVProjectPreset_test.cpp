/*
 * Exercises project presets in three ways: saved to a property-list file and read back, compared
 * with each other in memory, and applied to a live document. The three-argument constructor starts
 * from built-in defaults, while the path-only constructor takes its values from the file, where a
 * missing entry reads as zero or empty. The in-memory tests therefore use made-up paths and never
 * call save(). The apply tests run on a fixture that sets up the global application before the
 * document and takes them down in the opposite order.
 */
#include <Talvex/UI/state/QVProjectPreset.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWException.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>
#include <runtime/FileSystem.h>
#include <runtime/PropertyList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace {

// Class id given to createSceneNode(); activeLayer() relies on the resulting node being a QVGroup.
constexpr KWUUID kPresetLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

// Builds a preset that exists only in memory. Settings not passed in stay at the constructor's
// defaults, such as 30 frames per second, and the equality test relies on that.
std::shared_ptr<QVProjectPreset> preset(const std::string& name, int width, int height)
{
    auto made = std::make_shared<QVProjectPreset>("/nowhere/" + name + ".preset", name, "T");
    made->setWidth(std::uint32_t(width));
    made->setHeight(std::uint32_t(height));
    return made;
}

} // namespace

TEST(QVProjectPreset, ANewPresetHoldsTheDefaultsAndSavesThemAtomically)
{
    rt::test::TempFolder folder;
    const std::string path = folder / "Mine.preset";
    QVProjectPreset made(path, "Mine", "ABC");
    EXPECT_EQ(made.width(), 720);
    EXPECT_EQ(made.height(), 486);
    EXPECT_EQ(made.pixelAspectRatio(), 1.0);
    EXPECT_EQ(made.fieldRenderingMode(), 0);
    EXPECT_EQ(made.frameRate(), 30.0);
    EXPECT_EQ(made.get360ProjectMode(), 0);
    // The 360 mode above reads 0 because the entry is absent, not because a zero is stored.
    EXPECT_EQ(made.dictionary().count("Projection"), 0u);
    EXPECT_FALSE(made.isHidden());
    EXPECT_EQ(made.displayName(), "Mine");
    EXPECT_EQ(made.tag(), "ABC");
    EXPECT_EQ(made.description(), "");

    // These values differ from the defaults, so the comparison after reading proves that the file
    // carried them. The description holds characters that XML must escape.
    made.setFrameRate(29.97);
    made.set360ProjectMode(1);
    made.setDescription("A <project> & more");
    ASSERT_TRUE(made.save());
    EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename(), "Mine.preset")
        << "no temporary file stays behind";

    // The path-only constructor loads the file, so nothing here comes from the object that saved
    // it.
    const QVProjectPreset read(path);
    EXPECT_EQ(read.name(), "Mine");
    EXPECT_EQ(read.path(), path);
    EXPECT_EQ(read.dictionary(), made.dictionary());
    EXPECT_TRUE(read.isEqualToPreset(made));
    // Calling rfind with position 0 can match only at the very start, which makes this a "begins
    // with" check.
    EXPECT_EQ(read.extendedDescription().rfind("A <project> & more\n\n\n", 0), 0u);
}

TEST(QVProjectPreset, AbsentOrForeignEntriesReadAsNothing)
{
    rt::test::TempFolder folder;
    // The list is cut off in the middle, so no entry survives. Width then reads 0 rather than the
    // 720 of a new preset, and the name comes from the file name without its extension.
    const std::string damaged = folder.write("Broken.preset", "<plist><dict><key>Width</key>");
    const QVProjectPreset broken(damaged);
    EXPECT_EQ(broken.name(), "Broken");
    EXPECT_EQ(broken.width(), 0);
    EXPECT_EQ(broken.frameRate(), 0.0);
    EXPECT_EQ(broken.displayName(), "Broken") << "the name stands in for an absent display name";
    EXPECT_EQ(broken.tag(), "");
    EXPECT_FALSE(broken.hasUsableSettings());

    // Each entry has a type other than the expected one. Numbers convert between real and integer,
    // with 1080.9 cut to 1080 rather than rounded to 1081, but strings convert to neither a number
    // nor a flag.
    const std::string odd = folder.write(
        "Odd.preset", "<plist version=\"1.0\"><dict><key>Width</key><string>1920</string>"
                      "<key>Height</key><real>1080.9</real><key>FrameRate</key><integer>25</integer>"
                      "<key>IsHidden</key><string>YES</string></dict></plist>");
    const QVProjectPreset mixed(odd);
    EXPECT_EQ(mixed.width(), 0) << "a string is not a number";
    EXPECT_EQ(mixed.height(), 1080);
    EXPECT_EQ(mixed.frameRate(), 25.0);
    EXPECT_FALSE(mixed.isHidden());
}

TEST(QVProjectPreset, OnlyPositiveFiniteSettingsAreUsable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int width, height;
        double rate, aspect;
        bool usable;
    };
    // The first row is usable and every other row spoils one value of it. NaN and infinity need
    // their own rows: NaN fails every ordered comparison, so a test for "zero or less" would miss
    // it, and infinity is greater than zero.
    const Case cases[] = {
        {1920, 1080, 25.0, 1.0, true}, {0, 1080, 25.0, 1.0, false},  {1920, 0, 25.0, 1.0, false},
        {1920, 1080, 0.0, 1.0, false}, {1920, 1080, -25, 1.0, false}, {1920, 1080, nan, 1.0, false},
        {1920, 1080, inf, 1.0, false}, {1920, 1080, 25.0, 0.0, false}, {1920, 1080, 25.0, nan, false},
        {1920, 1080, 25.0, -1, false}, {-5, 1080, 25.0, 1.0, false},
    };
    for (const Case& c : cases) {
        QVProjectPreset p("/x.preset", "x", "");
        // The cast turns -5 into 4294967291, which must still count as unusable instead of passing
        // as a huge width.
        p.setWidth(std::uint32_t(c.width));
        p.setHeight(std::uint32_t(c.height));
        p.setFrameRate(c.rate);
        p.setPixelAspectRatio(c.aspect);
        EXPECT_EQ(p.hasUsableSettings(), c.usable) << c.width << " x " << c.height << " @ " << c.rate << " : " << c.aspect;
    }
}

TEST(QVProjectPreset, OrderIsByAreaThenByNameIgnoringCase)
{
    struct Case {
        std::shared_ptr<QVProjectPreset> a, b;
        int sign;
    };
    // Area decides first: 640 x 480 is 307200 and 720 x 486 is 349920, so Zebra precedes Alpha
    // despite its name. 1920 x 1080 and 1080 x 1920 have the same area, so orientation plays no
    // part and the names decide.
    const Case cases[] = {
        {preset("Zebra", 640, 480), preset("Alpha", 720, 486), -1},
        {preset("Alpha", 720, 486), preset("Zebra", 640, 480), 1},
        {preset("beta", 1920, 1080), preset("Alpha", 1920, 1080), 1},
        {preset("alpha", 1920, 1080), preset("ALPHA", 1920, 1080), 0},
        {preset("Wide", 1920, 1080), preset("Tall", 1080, 1920), 1},
    };
    for (const Case& c : cases) {
        const int result = c.a->compare(*c.b);
        // Reduces the result to -1, 0 or 1, so that only the sign of compare() matters and not its
        // size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a->name() << " against " << c.b->name();
    }

    // A plain base preset has no area to order by, so comparing with one raises an assertion
    // instead of giving an arbitrary order.
    QVBasePreset other("/o.preset", "o", "");
    EXPECT_THROW(preset("A", 1, 1)->compare(other), KWAssertionException);
    EXPECT_FALSE(other.isEqualToPreset(other)) << "the base kind equals nothing";
}

TEST(QVProjectPreset, EqualityAllowsRoundingOfRatesOnly)
{
    const auto a = preset("A", 1920, 1080);
    const auto b = preset("B", 1920, 1080);
    EXPECT_TRUE(a->isEqualToPreset(*b)) << "names do not count";
    // The tolerance lies between the two rates tried: a difference of 0.00000005 still counts as
    // equal, one of 0.001 does not.
    b->setFrameRate(30.0 + 5e-8);
    EXPECT_TRUE(a->isEqualToPreset(*b));
    b->setFrameRate(30.001);
    EXPECT_FALSE(a->isEqualToPreset(*b));
    // The rate goes back to the value both presets began with, so the 360 mode is the only
    // difference left. The mode is reset in the same way before the field mode is tried.
    b->setFrameRate(30.0);
    b->set360ProjectMode(1);
    EXPECT_FALSE(a->isEqualToPreset(*b));
    b->set360ProjectMode(0);
    b->setFieldRenderingMode(2);
    EXPECT_FALSE(a->isEqualToPreset(*b));
}

TEST(QVProjectPreset, TheSummaryListsEverySetting)
{
    auto p = preset("NTSC", 720, 480);
    p->setDescription("Old TV");
    // 10/11 is 0.90909..., which the summary shows by its name and rounded to 0.91.
    p->setPixelAspectRatio(10.0 / 11.0);
    p->setFieldRenderingMode(2);
    p->setFrameRate(29.97);
    EXPECT_EQ(p->extendedDescription(), "Old TV\n\n\nWidth: 720\nHeight: 480\n"
                                        "Pixel Aspect Ratio: NTSC D1/DV (0.91)\n"
                                        "Field Dominance: Lower First\nFrame Rate: 29.97 fps");
    p->setFieldRenderingMode(7);
    EXPECT_NE(p->extendedDescription().find("Field Dominance: \n"), std::string::npos)
        << "a mode without a name leaves the name empty";
}

// Supplies a running application and an empty-handed document: no layer exists until a test calls
// activeLayer().
class QVProjectPresetApplyTest : public ::testing::Test {
protected:
    QVProjectPresetApplyTest()
    {
        // The factories must be registered and theApp set before the document is built, and before
        // activeLayer() asks for a node by class id.
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
        document = std::make_unique<QVDocument>(false);
    }
    ~QVProjectPresetApplyTest() override
    {
        // Members are destroyed only after this body has run, when theApp is already null.
        // Releasing the document by hand lets it go while the application can still be reached.
        document.reset();
        theApp = nullptr;
    }
    // Creates a layer, adds it to the scene's root nodes and makes it the active one, which is the
    // layer that applyToDocument() adjusts.
    QVGroup* activeLayer()
    {
        auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(kPresetLayerClass, KWString("Layer"), 0));
        EXPECT_NE(group, nullptr);
        document->getScene()->addRootNodeBefore(group, nullptr);
        document->getScene()->setActiveLayer(group);
        return group;
    }

    QVApplication _app{nullptr};
    std::unique_ptr<QVDocument> document;
};

TEST_F(QVProjectPresetApplyTest, ATwoDimensionalPresetSetsTheProjectAndKeepsTheLayer2D)
{
    QVGroup* layer = activeLayer();
    ASSERT_NE(layer, nullptr);
    // Taken before applying, so the test needs no assumption about the type a new layer starts
    // with.
    const int before = layer->getDimensionType();
    QVProjectPreset p("/presets/HD 1080p 29.97.preset", "HD 1080p 29.97", "");
    p.setWidth(1920);
    p.setHeight(1080);
    p.setFrameRate(29.97);
    p.setPixelAspectRatio(1.0);
    p.setFieldRenderingMode(1);
    p.applyToDocument(*document);

    const QVSceneSettings& settings = document->getScene()->getSettings();
    EXPECT_EQ(settings.width, 1920);
    EXPECT_EQ(settings.height, 1080);
    EXPECT_EQ(settings.frameRate, 30.0) << "29.97 is kept as 30 with the NTSC flag";
    EXPECT_TRUE(settings.ntsc);
    // The display rate is 29.97 itself, not 30000/1001, which is about 29.97003 and would fail
    // this comparison.
    EXPECT_DOUBLE_EQ(settings.getDisplayFrameRate(), 29.97);
    EXPECT_EQ(settings.fieldRenderingMode, 1);
    EXPECT_EQ(settings.get360ProjectMode(), 0);
    EXPECT_EQ(settings.pixelAspectRatio, 1.0);
    EXPECT_EQ(settings.presetPath.toUTF8(), "/presets/HD 1080p 29.97.preset");
    // Besides the settings, the active layer's own size channels take the preset's width and
    // height.
    EXPECT_EQ(layer->getFixedWidthChannel().getValueAsInt(kCMTimeZero), 1920);
    EXPECT_EQ(layer->getApertureWidthChannel().getValueAsDouble(kCMTimeZero), 1920.0);
    EXPECT_EQ(layer->getApertureHeightChannel().getValueAsDouble(kCMTimeZero), 1080.0);
    EXPECT_EQ(layer->getDimensionType(), before);
}

TEST_F(QVProjectPresetApplyTest, A360PresetMakesTheActiveLayer3D)
{
    QVGroup* layer = activeLayer();
    ASSERT_NE(layer, nullptr);
    QVProjectPreset p("/presets/360.preset", "360", "");
    p.setWidth(3840);
    p.setHeight(1920);
    p.setPixelAspectRatio(1.0);
    p.set360ProjectMode(1);
    p.applyToDocument(*document);
    EXPECT_TRUE(document->getScene()->getSettings().is360Project());
    EXPECT_EQ(layer->getDimensionType(), QVGroup::kDimension3D);
}

// No layer is created here. The 360 mode is set on purpose, as it would otherwise turn the active
// layer 3D, so applying has to cope with there being none.
TEST_F(QVProjectPresetApplyTest, WithoutAnActiveLayerOnlyTheSettingsChange)
{
    QVProjectPreset p("/presets/Square.preset", "Square", "");
    p.setWidth(1080);
    p.setHeight(1080);
    p.setPixelAspectRatio(10.0 / 11.0);
    p.set360ProjectMode(1);
    p.applyToDocument(*document);
    EXPECT_EQ(document->getScene()->getSettings().width, 1080);
    EXPECT_DOUBLE_EQ(document->getScene()->getSettings().pixelAspectRatio, 10.0 / 11.0);
}

TEST(QVBasePreset, GeneratedTagsAreDistinctUUIDs)
{
    std::set<std::string> tags;
    for (int i = 0; i < 64; ++i) {
        const std::string tag = QVBasePreset::generateTag();
        // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
        EXPECT_EQ(tag.size(), 36u);
        EXPECT_TRUE(KWUUID::fromString(std::string_view(tag)).has_value()) << tag;
        tags.insert(tag);
    }
    // The set drops duplicates, so 64 entries mean that no tag came up twice.
    EXPECT_EQ(tags.size(), 64u);
    EXPECT_EQ(QVBasePreset::defaultTag(), "");
}
