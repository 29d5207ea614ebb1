/*
 * Checks the shape, mask and stroke preferences of QVPreferenceManager over a user-defaults store
 * in a temporary folder. Values go in through the setters or as raw keys and come back through the
 * getters, in the same session or after reload() has rebuilt both objects from disk. Much of it
 * concerns conversions between the two sides: pen properties are numbers to callers but names in
 * the store, colours are snapped when read, and some reals come back with float precision only.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A preference store over a fresh temporary folder; `reload` writes it out
// and reads it back as the next start would.
class QVPreferenceManagerTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvprefs-tools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        open();
    }
    void TearDown() override
    {
        _store.reset();
        _defaults.reset();
        std::filesystem::remove_all(_folder);
    }
    // Opens the same folder each time, so the objects made by reload() read what the earlier pair
    // wrote.
    void open()
    {
        _defaults = std::make_unique<rt::UserDefaults>(_folder);
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
    }
    // The store goes first because it was built on *_defaults, and the write to disk comes before
    // that object is dropped. References obtained before the call are dangling after it.
    void reload()
    {
        _store.reset();
        ASSERT_TRUE(_defaults->synchronize());
        _defaults.reset();
        open();
    }
    QVPreferenceManager& store() { return *_store; }
    rt::UserDefaults& defaults() { return *_defaults; }

private:
    std::string _folder;
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
};

// The raw keys let the tests see the stored name beside the number that the getter makes of it.
constexpr const char* kPressureKey = "QVPreferenceManager::ApplyPenPressureTo";
constexpr const char* kSpeedKey = "QVPreferenceManager::ApplyPenSpeedTo";

} // namespace

TEST_F(QVPreferenceManagerTools, FirstStartAnswersTheRegisteredDefaults)
{
    QVPreferenceManager& p = store();
    struct Case {
        const char* what;
        // Answers of different types become double so that they share one table; the expected
        // whole numbers are exact in that type.
        std::function<double()> read;
        double expected;
    };
    const std::vector<Case> cases = {
        {"fill enabled", [&] { return double(p.getIsRotoshapeFillEnabled()); }, 1},
        {"outline enabled", [&] { return double(p.getIsRotoshapeOutlineEnabled()); }, 0},
        {"outline width", [&] { return p.getRotoshapeOutlineWidth(); }, 10},
        {"mask colour index", [&] { return double(p.getRotoshapeMaskColorIndex()); }, 0},
        {"shape roundness", [&] { return double(p.getRotoshapeRoundness()); }, 0},
        {"shape curvature", [&] { return p.getRotoshapeCurvature(); }, 100},
        {"mask blend mode", [&] { return double(p.getRotomaskBlendMode()); }, 0},
        {"mask feather", [&] { return p.getRotomaskFeather(); }, 0},
        {"mask roundness", [&] { return double(p.getRotomaskRoundness()); }, 0},
        {"mask curvature", [&] { return p.getRotomaskCurvature(); }, 100},
        {"record write-on", [&] { return double(p.getIsStrokeRecordingWriteOn()); }, 0},
        {"smoothing", [&] { return double(p.getIsStrokeSmoothing()); }, 1},
        {"stroke width", [&] { return p.getStrokeWidth(); }, 10},
        {"outline mode (not registered)", [&] { return double(p.getStrokeOutlineMode()); }, 0},
        {"pen pressure", [&] { return double(p.getStrokeApplyPenPressureTo()); }, 1},
        {"pen speed", [&] { return double(p.getStrokeApplyPenSpeedTo()); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(), c.expected) << c.what;

    // The table above reads these two as 1 and 0; in the store they are the names "Width" and
    // "Nothing".
    EXPECT_EQ(defaults().stringForKey(kPressureKey), std::optional<std::string>("Width"));
    EXPECT_EQ(defaults().stringForKey(kSpeedKey), std::optional<std::string>("Nothing"));

    // Starts non-empty to prove that the getter overwrites its argument even when the style name
    // is empty.
    KWString style("leftover");
    p.getRotoshapeStyleName(style);
    EXPECT_EQ(style, KWString());

    // Fill and outline each have two getters, one that fills the caller's object and one that
    // returns a shared pointer. All four have to answer opaque white.
    for (const bool fill : {true, false}) {
        KWColor filled;
        fill ? p.getRotoshapeFillColor(filled) : p.getRotoshapeOutlineColor(filled);
        const std::shared_ptr<const KWColor> made = fill ? p.getRotoshapeFillColor() : p.getRotoshapeOutlineColor();
        ASSERT_NE(made, nullptr);
        // The cast gives both list elements the same pointer type, which the braced list needs.
        // `made` owns the second colour and so has to outlive the loop.
        for (const KWColor* color : {static_cast<const KWColor*>(&filled), made.get()}) {
            EXPECT_EQ(color->getRed(), 1.0f);
            EXPECT_EQ(color->getGreen(), 1.0f);
            EXPECT_EQ(color->getBlue(), 1.0f);
            EXPECT_EQ(color->getAlpha(), 1.0f);
        }
    }
}

TEST_F(QVPreferenceManagerTools, PenPropertiesAreStoredByName)
{
    // The rows run in order, so index 6 follows a stored "Jitter": finding "Nothing" afterwards
    // shows that an index past the table is written as that name and not ignored.
    const std::vector<std::pair<unsigned int, const char*>> table = {
        {0, "Nothing"}, {1, "Width"}, {2, "Opacity"}, {3, "Spacing"}, {4, "Angle"}, {5, "Jitter"},
        // Past the table: the name that every unknown value reads as.
        {6, "Nothing"}, {1000, "Nothing"},
    };
    for (const auto& [index, name] : table) {
        store().setStrokeApplyPenSpeedTo(index);
        store().setStrokeApplyPenPressureTo(index);
        EXPECT_EQ(defaults().stringForKey(kSpeedKey), std::optional<std::string>(name)) << index;
        EXPECT_EQ(defaults().stringForKey(kPressureKey), std::optional<std::string>(name)) << index;
        const unsigned int expected = index < 6 ? index : 0;
        EXPECT_EQ(store().getStrokeApplyPenSpeedTo(), expected) << index;
        EXPECT_EQ(store().getStrokeApplyPenPressureTo(), expected) << index;
    }
}

// A name counts only if case and spaces match, and the integer 2 is not taken as the index of
// "Opacity". Unknown values read as 0 and not as the registered default, which would be 1 for pen
// pressure.
TEST_F(QVPreferenceManagerTools, StoredPenNamesMatchExactly)
{
    const std::vector<std::pair<rt::PropertyList, unsigned int>> table = {
        {"Jitter", 5}, {"Spacing", 3}, {"width", 0}, {"WIDTH", 0}, {" Width", 0},
        {"Angle ", 0}, {"", 0}, {"Smudge", 0}, {rt::PropertyList(std::int64_t{2}), 0},
        {rt::PropertyList(rt::PropertyList::Data{1, 2}), 0},
    };
    for (const auto& [stored, expected] : table) {
        defaults().setObject(kPressureKey, stored);
        EXPECT_EQ(store().getStrokeApplyPenPressureTo(), expected);
    }
}

TEST_F(QVPreferenceManagerTools, ShapeColoursAreSnappedOnEveryRead)
{
    // Red and green lie just inside the ends of the range and have to come back as 1 and 0, while
    // 0.5 must not move.
    store().setRotoshapeFillColor(KWColor(0.9996f, 0.0005f, 0.5f, 1.0f, KWColorSpaceCache::nssRGB()));
    KWColor filled;
    store().getRotoshapeFillColor(filled);
    const std::shared_ptr<const KWColor> made = store().getRotoshapeFillColor();
    ASSERT_NE(made, nullptr);
    for (const KWColor* color : {static_cast<const KWColor*>(&filled), made.get()}) {
        // The snapped ends are compared exactly, because a value merely close to 1 or 0 would mean
        // that no snapping took place.
        EXPECT_EQ(color->getRed(), 1.0f);
        EXPECT_EQ(color->getGreen(), 0.0f);
        EXPECT_FLOAT_EQ(color->getBlue(), 0.5f);
    }
    // The outline colour is a key of its own.
    KWColor outline;
    store().getRotoshapeOutlineColor(outline);
    // Still the default of 1; had the outline shared the fill's key, green would read 0.
    EXPECT_EQ(outline.getGreen(), 1.0f);
}

TEST_F(QVPreferenceManagerTools, ValuesSurviveAReload)
{
    QVPreferenceManager& before = store();
    before.setRotoshapeStyleName(KWString("Chalk"));
    before.setIsRotoshapeFillEnabled(false);
    before.setIsRotoshapeOutlineEnabled(true);
    before.setRotoshapeOutlineWidth(2.3);
    before.setRotoshapeMaskColorIndex(-4);
    before.setRotoshapeRoundness(7);
    // Twelve decimals are more than a float can hold, so an exact match after the reload proves
    // that this value is kept as a double.
    before.setRotoshapeCurvature(0.123456789012);
    before.setRotomaskBlendMode(QVPreferenceManager::kKWMaskBlendIntersect);
    before.setRotomaskFeather(-12.5);
    before.setRotomaskRoundness(3);
    before.setRotomaskCurvature(55.5);
    before.setIsStrokeRecordingWriteOn(true);
    before.setIsStrokeSmoothing(false);
    before.setStrokeWidth(0.1);
    // Above the signed 32-bit limit of 2147483647 but within the unsigned one, so it checks that
    // the value is not cut to a signed integer.
    before.setStrokeOutlineMode(4000000000u);
    // Pressure and speed get different properties, "Angle" and "Opacity", so a mix-up of the two
    // keys would be noticed.
    before.setStrokeApplyPenPressureTo(4);
    before.setStrokeApplyPenSpeedTo(2);
    // The red, green and blue values differ from one another, so swapped channels would show, and
    // an alpha below 1 checks that opacity is stored too.
    before.setRotoshapeOutlineColor(KWColor(0.25f, 0.5f, 0.75f, 0.5f, KWColorSpaceCache::nssRGB()));

    reload();
    QVPreferenceManager& after = store();
    KWString style;
    after.getRotoshapeStyleName(style);
    EXPECT_EQ(style, KWString("Chalk"));
    EXPECT_FALSE(after.getIsRotoshapeFillEnabled());
    EXPECT_TRUE(after.getIsRotoshapeOutlineEnabled());
    // The double-faced reals keep float precision; the double reals keep all.
    EXPECT_EQ(after.getRotoshapeOutlineWidth(), double(2.3f));
    // A float holds -12.5 exactly, so this needs no widening, unlike 2.3 and 0.1, which come back
    // as the nearest float.
    EXPECT_EQ(after.getRotomaskFeather(), -12.5);
    EXPECT_EQ(after.getStrokeWidth(), double(0.1f));
    EXPECT_EQ(after.getRotoshapeCurvature(), 0.123456789012);
    EXPECT_EQ(after.getRotomaskCurvature(), 55.5);
    EXPECT_EQ(after.getRotoshapeMaskColorIndex(), -4);
    EXPECT_EQ(after.getRotoshapeRoundness(), 7);
    EXPECT_EQ(after.getRotomaskRoundness(), 3);
    EXPECT_EQ(after.getRotomaskBlendMode(), QVPreferenceManager::kKWMaskBlendIntersect);
    EXPECT_TRUE(after.getIsStrokeRecordingWriteOn());
    EXPECT_FALSE(after.getIsStrokeSmoothing());
    EXPECT_EQ(after.getStrokeOutlineMode(), 4000000000u);
    EXPECT_EQ(after.getStrokeApplyPenPressureTo(), 4u);
    EXPECT_EQ(after.getStrokeApplyPenSpeedTo(), 2u);
    KWColor outline;
    after.getRotoshapeOutlineColor(outline);
    EXPECT_FLOAT_EQ(outline.getRed(), 0.25f);
    EXPECT_FLOAT_EQ(outline.getBlue(), 0.75f);
    EXPECT_FLOAT_EQ(outline.getAlpha(), 0.5f);
}
