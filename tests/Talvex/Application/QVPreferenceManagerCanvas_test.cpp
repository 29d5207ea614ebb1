/*
 * Checks the canvas preferences of QVPreferenceManager: how overlay bits, the inset size, film
 * zone ratios, colours and enumerated choices are defaulted, stored and read back. The fixture
 * gives each test a store over its own rt::UserDefaults in a temporary folder, with a known ratio
 * table installed beforehand. Tests write through the store's setters and then read the getters,
 * or look at the raw value under the key. The ratio table and XDG_CONFIG_HOME belong to the whole
 * process, so the fixture saves them first and puts them back afterwards.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWManagedColorTemplate.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// "1.85 Flat" comes first both as written and in sorted order; the first name becomes the default
// ratio, so a new entry placed before it changes what the tests expect.
const rt::PropertyList::Dictionary kTestRatios = {
    {"1.85 Flat", 1.85},
    {"2.39 Scope", "2.39"}, // ratios may be given as text
    {"4:3", 1.3333333},
};

class QVPreferenceCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X characters in place, so the pattern must be a writable
        // string that ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvprefs-canvas-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfigHome = old;
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
        _savedRatios = QVPreferenceManager::getFilmZonesAspectRatioNames();
        // The table must be in place before the store is made, because the store registers its
        // default ratio from it.
        QVPreferenceManager::setFilmZonesAspectRatioNames(kTestRatios);
        _defaults = std::make_unique<rt::UserDefaults>(_folder + "/prefs");
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
    }

    void TearDown() override
    {
        // The store works on _defaults, so it has to go first.
        _store.reset();
        _defaults.reset();
        QVPreferenceManager::setFilmZonesAspectRatioNames(_savedRatios);
        if (_oldConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfigHome.c_str(), 1);
        std::filesystem::remove_all(_folder);
    }

    // Looks in the application domain alone, so a registered default cannot pass for a value that
    // a setter stored.
    rt::PropertyList stored(const char* name) const
    {
        return _defaults->objectForKey(QVPreferenceManager::keyFor(name), rt::UserDefaults::Domain::Application);
    }

    std::string _folder;
    std::string _oldConfigHome;
    rt::PropertyList::Dictionary _savedRatios;
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
};

TEST_F(QVPreferenceCanvasTest, OverlayWordIsSplitOverTwoKeys)
{
    EXPECT_EQ(_store->getOverlayOptions(), 125452u);
    EXPECT_EQ(_store->getOSCOptions(), 30u);
    struct Case {
        unsigned int word;
        std::int64_t first;
        std::int64_t second;
    };
    // Bits 1 to 6 and bit 12 (mask 0x107E, or 4222) go to the first key, the remaining bits to the
    // second. The default word 125452 is 0x1EA0C: its first part is 0x0C = 12, its second 0x1EA00
    // = 125440, and the two add up to the word again.
    const Case cases[] = {
        {0xFFFFFFFFu, 4222, 4294963073LL}, {0x1000, 4096, 0}, {0x2, 2, 0},  {0x1, 0, 1},
        {0x80, 0, 0x80},                   {0x40, 0x40, 0},   {0x1EA0C, 12, 125440}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        _store->setOverlayOptions(c.word);
        EXPECT_EQ(stored("OverlayOptions"), rt::PropertyList(c.first)) << c.word;
        EXPECT_EQ(stored("OverlayOptions2"), rt::PropertyList(c.second)) << c.word;
        EXPECT_EQ(_store->getOverlayOptions(), c.word);
    }
}

TEST_F(QVPreferenceCanvasTest, InsetViewSizeIsClamped)
{
    struct Case {
        float in;
        float out;
    };
    // Values outside 0.05 to 1.0 are moved to the nearer end, so -3 gives 0.05 and 1.5 gives 1;
    // both ends themselves are kept.
    const Case cases[] = {{0.01f, 0.05f}, {1.5f, 1.0f}, {0.5f, 0.5f}, {0.05f, 0.05f}, {1.0f, 1.0f}, {-3.0f, 0.05f}};
    for (const Case& c : cases) {
        _store->setInsetViewSize(c.in);
        EXPECT_FLOAT_EQ(_store->getInsetViewSize(), c.out) << c.in;
    }
}

TEST_F(QVPreferenceCanvasTest, FilmZoneRatioIsStoredByNameWhenTheTableHasIt)
{
    EXPECT_EQ(_defaults->objectForKey(QVPreferenceManager::keyFor("FilmZonesAspectRatio"),
                                      rt::UserDefaults::Domain::Registration),
              rt::PropertyList("1.85 Flat"))
        << "the first name of the table is the default";
    EXPECT_FLOAT_EQ(_store->getFilmZonesAspectRatio(), 1.85f);

    struct Case {
        float ratio;
        rt::PropertyList storedValue;
    };
    // A ratio counts as a table entry when it is close enough: 0.000005 away from 1.85 still
    // stores the name, 0.0001 away stores the number itself. The 2.39 case also shows that a table
    // value given as text is compared as a number.
    const Case cases[] = {
        {2.39f, "2.39 Scope"},
        {1.85f + 0.000005f, "1.85 Flat"},
        {1.3333333f, "4:3"},
        {1.85f + 0.0001f, 1.85f + 0.0001f},
        {1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        _store->setFilmZonesAspectRatio(c.ratio);
        EXPECT_EQ(stored("FilmZonesAspectRatio"), c.storedValue) << c.ratio;
    }
    // The last one was custom.
    EXPECT_EQ(_store->getFilmZonesAspectRatioName().toUTF8(), "Custom");
    EXPECT_FLOAT_EQ(_store->getFilmZonesAspectRatio(), 1.5f);

    _store->setFilmZonesAspectRatio(2.39f);
    EXPECT_EQ(_store->getFilmZonesAspectRatioName().toUTF8(), "2.39 Scope");
    EXPECT_FLOAT_EQ(_store->getFilmZonesAspectRatio(), 2.39f);

    // A name that is not in the table is stored as it is and read as a number when the ratio is
    // asked for.
    _store->setFilmZonesAspectRatioName("1.2");
    EXPECT_EQ(stored("FilmZonesAspectRatio"), rt::PropertyList("1.2"));
    EXPECT_FLOAT_EQ(_store->getFilmZonesAspectRatio(), 1.2f) << "a custom ratio given as text";
}

TEST_F(QVPreferenceCanvasTest, WithoutATableNoRatioDefaultIsRegistered)
{
    // The fixture's store has already registered a default from the full table, so this test needs
    // new defaults and a new store made after the table is emptied.
    _store.reset();
    QVPreferenceManager::setFilmZonesAspectRatioNames({});
    rt::UserDefaults fresh(_folder + "/other");
    QVPreferenceManager prefs(fresh);
    EXPECT_TRUE(fresh.objectForKey(QVPreferenceManager::keyFor("FilmZonesAspectRatio")).isNull());
    EXPECT_EQ(prefs.getFilmZonesAspectRatio(), 0.0f);
    prefs.setFilmZonesAspectRatio(1.85f);
    EXPECT_FLOAT_EQ(prefs.getFilmZonesAspectRatio(), 1.85f);
    EXPECT_EQ(prefs.getFilmZonesAspectRatioName().toUTF8(), "Custom");
}

TEST_F(QVPreferenceCanvasTest, CachedColorsAreConvertedToSRGBWithoutSnapping)
{
    KWManagedColorTemplate<0> safe;
    _store->getSafeZonesColor(safe);
    EXPECT_FLOAT_EQ(safe.red, 0.0f);
    EXPECT_FLOAT_EQ(safe.green, 192.0f / 255.0f);
    EXPECT_FLOAT_EQ(safe.blue, 1.0f);

    // The blue value lies just below 1, so rounding it up to 1 would show. The expected numbers
    // come from the colour's own conversion to sRGB, not from constants.
    const KWColor wide(0.2f, 0.6f, 0.9995f, 1.0f, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020));
    float r = 0, g = 0, b = 0, a = 0;
    wide.getRGBA(KWColorSpaceCache::nssRGB(), r, g, b, a);
    _store->setGridColor(wide);
    KWManagedColorTemplate<0> grid;
    _store->getGridColor(grid);
    EXPECT_FLOAT_EQ(grid.red, r);
    EXPECT_FLOAT_EQ(grid.green, g);
    EXPECT_FLOAT_EQ(grid.blue, b);

    const std::shared_ptr<const KWColor> ground = _store->getGroundPlaneColor2();
    ASSERT_TRUE(ground);
    EXPECT_FLOAT_EQ(ground->getRed(), 0.145f);
    EXPECT_FLOAT_EQ(ground->getAlpha(), 0.7f);
}

TEST_F(QVPreferenceCanvasTest, PlainCanvasSettingsRoundTrip)
{
    _store->setCheckerSize(8);
    _store->setSnapTo(QVPreferenceManager::kQVSnapToObjectCenters);
    _store->setGroundPlaneVisible(true);
    _store->setSafeZonesTitlePercentage(0.85f);
    _store->setTransformScope(7);
    EXPECT_EQ(_store->getCheckerSize(), 8u);
    EXPECT_EQ(_store->getSnapTo(), 1u);
    EXPECT_TRUE(_store->isGroundPlaneVisible());
    EXPECT_FLOAT_EQ(_store->getSafeZonesTitlePercentage(), 0.85f);
    EXPECT_EQ(_store->getTransformScope(), 7u);
}

TEST_F(QVPreferenceCanvasTest, EnumeratedCanvasSettingsKeepTheirStoredNumbers)
{
    using P = QVPreferenceManager;
    EXPECT_EQ(P::kQVSnapToObjectCenters, 0x1u);
    EXPECT_EQ(P::kQVSnapToObjectSides, 0x2u);
    EXPECT_EQ(P::kQVRulerVerticalLeft, 0x1u);
    EXPECT_EQ(P::kQVRulerVerticalRight, 0x2u);
    EXPECT_EQ(P::kQVRulerHorizontalBottom, 0x10u);
    EXPECT_EQ(P::kQVRulerHorizontalTop, 0x20u);
    EXPECT_EQ(P::kQVInsetViewOnCameraOrTransformChanges, 0u);
    EXPECT_EQ(P::kQVInsetViewOnAnyChange, 1u);
    EXPECT_EQ(P::kQVInsetViewAlways, 2u);

    // The registered defaults: both snap targets, rulers left and top.
    EXPECT_EQ(_store->getSnapTo(), P::kQVSnapToObjectCenters | P::kQVSnapToObjectSides);
    EXPECT_EQ(_store->getRulerLocation(), P::kQVRulerVerticalLeft | P::kQVRulerHorizontalTop);
    EXPECT_EQ(_store->getInsetViewMode(), P::kQVInsetViewOnCameraOrTransformChanges);

    _store->setSnapTo(P::kQVSnapToObjectSides);
    // Joining two enumerators with | gives a plain integer, hence the cast back. The vertical side
    // uses the low hex digit and the horizontal side the next one, so right and bottom make 0x2 |
    // 0x10 = 0x12.
    _store->setRulerLocation(static_cast<P::QVRulerLocation>(P::kQVRulerVerticalRight | P::kQVRulerHorizontalBottom));
    _store->setInsetViewMode(P::kQVInsetViewAlways);
    EXPECT_EQ(_store->getSnapTo(), P::kQVSnapToObjectSides);
    EXPECT_EQ(_store->getRulerLocation(), 0x12u);
    EXPECT_EQ(_store->getInsetViewMode(), P::kQVInsetViewAlways);
}

} // namespace
