/*
 * Runs the preference store against a real rt::UserDefaults kept in a temporary folder and
 * compares three views of each setting: the registration domain, the application domain and the
 * typed getters. The fixture opens the defaults first and builds the store on the first call of
 * store(), so a test can plant values that the store then meets at construction. restart() closes
 * both and opens the folder again, to show what really reached the disk. Colours get tests of
 * their own, because a component close to 0 or 1 is snapped at some points and left alone at
 * others.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>

#include <kernwell/KWColorSpaceCache.h>

#include <reelbase/RBPMR.h>

#include <runtime/Log.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// A fresh configuration folder per test; the user's own settings are never
// read or written (XDG_CONFIG_HOME points into the folder as well).
class QVPreferenceStoreTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs without its own folder.
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer; the
        // string holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvprefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        // The value is copied into a string before the setenv below, because the pointer from
        // getenv need not survive a change of the environment.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfigHome = old;
        // Comes before the defaults are opened, so a configuration path looked up from here on
        // already leads into the test's folder.
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
        _defaults = std::make_unique<rt::UserDefaults>(_folder + "/prefs");
    }

    // Takes things down in reverse order: the store, which was built on the defaults, then the
    // defaults, then the environment. The folder goes last, when neither object is left to write
    // into it.
    void TearDown() override
    {
        _store.reset();
        _defaults.reset();
        // Empty stands for "was not set". A variable that was set but empty is removed too, which
        // the XDG rules treat as the same thing.
        if (_oldConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfigHome.c_str(), 1);
        std::filesystem::remove_all(_folder);
    }

    // The first call constructs the store, and with it registers the defaults and checks the
    // stored colours. Values a test wants the store to find at start must be planted before that
    // call. The reference dies with restart() or a reset of _store.
    QVPreferenceManager& store()
    {
        if (!_store)
            _store = std::make_unique<QVPreferenceManager>(*_defaults);
        return *_store;
    }

    // Writes everything, then opens the same folder again as a new process would.
    void restart()
    {
        // The store goes before the defaults it was built on. The old defaults are released before
        // new ones are made, since assigning over them directly would open the folder a second
        // time while the first object still lived.
        _store.reset();
        _defaults->synchronize();
        _defaults.reset();
        _defaults = std::make_unique<rt::UserDefaults>(_folder + "/prefs");
    }

    // Collects every word a document's notification manager delivers.
    struct Deliveries : QVCPPObserver {
        // Keeps one entry for each delivery, in order, so a repeated or merged word shows up in
        // the comparison.
        void notify(unsigned int flags) override { words.push_back(flags); }
        std::vector<unsigned int> words;
    };

    // Asks the manager for the key instead of spelling it out, so a planted value lands in the
    // entry the getters read.
    static std::string key(const char* name) { return QVPreferenceManager::keyFor(name); }
    // Gives the colour a colour space. That matters to the setters: a KWColor without one means
    // "remove the value".
    static KWColor srgb(float r, float g, float b, float a) { return KWColor(r, g, b, a, KWColorSpaceCache::nssRGB()); }

    std::string _folder;
    std::string _oldConfigHome;
    // Declared before _store, so that even plain member destruction, which runs in reverse order,
    // drops the store first.
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
};

// Pins the registered form as well as the value: strings such as "200" and "NO", but plain numbers
// for DefaultProjectFrameRate (8) and TimeDisplayMode (2). A changed default in the store has to
// be changed in this table too.
TEST_F(QVPreferenceStoreTest, FirstStartRegistersEveryProjectAndCanvasDefault)
{
    const std::vector<std::pair<std::string, rt::PropertyList>> expected = {
        {"QVPreferenceManager::NumUndoLevels", "200"},
        {"QVPreferenceManager::DefaultProjectDuration", "10"},
        {"QVPreferenceManager::IsDefaultProjectDurInFrames", "NO"},
        {"QVPreferenceManager::DefaultProjectFrameRate", 8},
        {"QVPreferenceManager::DefaultProjectWidth", "720"},
        {"QVPreferenceManager::DefaultProjectHeight", "480"},
        {"QVPreferenceManager::DefaultGroupType", "0"},
        {"QVPreferenceManager::TemplatesSkipPreviews", "NO"},
        {"QVPreferenceManager::RemoveUnusedMedia", "YES"},
        {"QVPreferenceManager::HasConvertedAutosaves", "NO"},
        {"QVPreferenceManager::DisplayTimecode", "NO"},
        {"QVPreferenceManager::FirstFrameNumber", "1"},
        {"QVPreferenceManager::TimeDisplayMode", 2},
        {"QVPreferenceManager::TimeViewUpdateMode", "1"},
        {"QVPreferenceManager::PlayMode", "1"},
        {"QVPreferenceManager::LimitFrameRate", "YES"},
        {"QVPreferenceManager::AudioMuted", "NO"},
        {"QVPreferenceManager::AudioSyncMode", "0"},
        {"QVPreferenceManager::AudioScrubLoopingFlag", "1"},
        {"QVPreferenceManager::DefaultStillDuration", "10"},
        {"QVPreferenceManager::IsDefaultStillDurInFrames", "NO"},
        {"QVPreferenceManager::useProjectDurForStills", "YES"},
        {"QVPreferenceManager::LargeStills", "1"},
        {"QVPreferenceManager::LastNavigatedImportDirectory", ""},
        {"QVPreferenceManager::LockKeyframesIntime", "NO"},
        {"QVPreferenceManager::AllowSubframKeyframing", "NO"},
        {"QVPreferenceManager::SometimesSelectParentGroup", "YES"},
        {"QVPreferenceManager::DropPaletteDelay", "0.2"},
        {"QVPreferenceManager::DropAtTime", "0"},
        {"QVPreferenceManager::Autosave", "YES"},
        {"QVPreferenceManager::AutosaveInterval", "15"},
        {"QVPreferenceManager::AutosaveCopiesPerProject", "40"},
        {"QVPreferenceManager::AutosaveMaxProjects", "25"},
        {"QVPreferenceManager::3rdPartyPath", ""},
        {"QVPreferenceManager::CheckerSize", "16"},
        {"QVPreferenceManager::FullViewOpacity", "0.75"},
        {"QVPreferenceManager::ViewMode", "0"},
        {"QVPreferenceManager::CompensateAspectRatio", "YES"},
        {"QVPreferenceManager::ShowToolInfo", "YES"},
        {"QVPreferenceManager::SnapTo", "3"},
        {"QVPreferenceManager::RulerLocation", "33"},
        {"QVPreferenceManager::GridSpacing", "80"},
        {"QVPreferenceManager::SafeZonesActionPercentage", "0.9"},
        {"QVPreferenceManager::SafeZonesTitlePercentage", "0.8"},
        {"QVPreferenceManager::OSCOptions", "30"},
        {"QVPreferenceManager::OverlayOptions", "12"},
        {"QVPreferenceManager::OverlayOptions2", "125440"},
        {"QVPreferenceManager::InsetViewMode", "0"},
        {"QVPreferenceManager::InsetViewSize", "0.3"},
        {"QVPreferenceManager::GroundPlaneVisible", "NO"},
        {"QVPreferenceManager::GroundPlaneSpacing", "80"},
    };
    // Constructing the store is what registers the defaults; without this call the registration
    // domain would have nothing to compare.
    store();
    const std::vector<std::string> keys = store().keys();
    // Each name must hold its value in the registration domain, be listed by keys(), and be
    // missing from the application domain, so that a default is never taken for a choice the user
    // made.
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(_defaults->objectForKey(name, rt::UserDefaults::Domain::Registration), value) << name;
        // binary_search works only on an ascending list, so this also depends on keys() returning
        // its names sorted.
        EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), name)) << name;
        EXPECT_TRUE(_defaults->objectForKey(name, rt::UserDefaults::Domain::Application).isNull()) << name;
    }

    // Colours are read back through colorForKey and compared by component with float tolerance,
    // which allows for fractions such as 192/255, about 0.753.
    const std::vector<std::pair<const char*, KWColor>> colors = {
        {"DefaultProjectBGColor", srgb(0, 0, 0, 1)},
        {"GridColor", srgb(0.5f, 0.5f, 0.5f, 1)},
        {"GuidesColor", srgb(1, 1, 0, 1)},
        {"SmartGuidesColor", srgb(1, 1, 0, 1)},
        {"SafeZonesColor", srgb(0, 192.0f / 255.0f, 1, 1)},
        {"FilmZonesColor", srgb(1, 127.0f / 255.0f, 0, 1)},
        {"GroundPlaneColor1", srgb(0.3f, 0.3f, 0.3f, 0.7f)},
        {"GroundPlaneColor2", srgb(0.145f, 0.145f, 0.145f, 0.7f)},
    };
    for (const auto& [name, color] : colors) {
        const std::optional<KWColor> registered = _defaults->colorForKey(key(name));
        // Has to be fatal, because the lines below dereference the optional.
        ASSERT_TRUE(registered.has_value()) << name;
        EXPECT_FLOAT_EQ(registered->getRed(), color.getRed()) << name;
        EXPECT_FLOAT_EQ(registered->getGreen(), color.getGreen()) << name;
        EXPECT_FLOAT_EQ(registered->getBlue(), color.getBlue()) << name;
        EXPECT_FLOAT_EQ(registered->getAlpha(), color.getAlpha()) << name;
    }

    // Keys without a registered default read as nothing until stored.
    for (const char* name : {"DefaultNewDocument", "DefaultNewDocumentShowBrowser", "RecordWhilePlayback",
                             "RecordingOptions", "TransformScope", "GlyphOSCMode"})
        EXPECT_TRUE(_defaults->objectForKey(key(name)).isNull()) << name;
    // Looked up by its bare name, not through key().
    EXPECT_TRUE(_defaults->objectForKey("suppressOlderVersionWarning").isNull());
}

// The defaults are registered mostly as text, and the getters must turn that text into numbers and
// truth values: "200" reads as 200, "NO" as false, and "1" as true where a flag is wanted.
TEST_F(QVPreferenceStoreTest, RegisteredStringsReadThroughTheTypedFamilies)
{
    QVPreferenceManager& prefs = store();
    EXPECT_EQ(prefs.getNumUndoLevels(), 200);
    // Narrowed to float so that the comparison allows for float rounding of 0.2.
    EXPECT_FLOAT_EQ(static_cast<float>(prefs.getDropPaletteDelay()), 0.2f);
    EXPECT_TRUE(prefs.getAudioScrubLooping()); // registered as "1"
    EXPECT_FALSE(prefs.getAudioMuted());       // registered as "NO"
    EXPECT_TRUE(prefs.getCompensateAspectRatio());
    // One getter joins two registered entries: OverlayOptions is 12 (0xC) and OverlayOptions2 is
    // 125440 (0x1EA00). They share no bits, so together they give 0x1EA0C, which is 125452.
    EXPECT_EQ(prefs.getOverlayOptions(), 125452u);
    EXPECT_EQ(prefs.getRulerLocation(), 33u);
    EXPECT_DOUBLE_EQ(prefs.getFirstFrameNumber(), 1.0);
    EXPECT_FLOAT_EQ(prefs.getFullViewOpacity(), 0.75f);
    EXPECT_FLOAT_EQ(prefs.getSafeZonesActionPercentage(), 0.9f);
    EXPECT_FLOAT_EQ(prefs.getInsetViewSize(), 0.3f);
    EXPECT_EQ(prefs.getTimeDisplayMode(), 2u);
    EXPECT_EQ(prefs.getDefaultProjectFrameRateIndex(), 8);
    EXPECT_EQ(prefs.getDefaultProjectWidth(), 720u);
    EXPECT_EQ(prefs.getDefaultProjectHeight(), 480u);
    EXPECT_EQ(prefs.getLastNavigatedImportDirectory().toUTF8(), "");
    // TransformScope has no registered default, so this is the answer for a key with no value at
    // all.
    EXPECT_EQ(prefs.getTransformScope(), 0u);
}

// getBool and setBool take the full key, with the class name in front for the store's own
// settings. A key nobody knows reads as false.
TEST_F(QVPreferenceStoreTest, TruthValueAccessToAnyFullKey)
{
    QVPreferenceManager& prefs = store();
    EXPECT_TRUE(prefs.getBool("QVPreferenceManager::Autosave"));
    EXPECT_FALSE(prefs.getBool("NotAKeyAnywhere"));
    // Overrides the registered "YES". The typed getter must see the change, which shows that both
    // ways lead to the same entry.
    prefs.setBool("QVPreferenceManager::Autosave", false);
    EXPECT_FALSE(prefs.getAutosave());
    // A key outside the store's own list is accepted and lands in the same user defaults.
    prefs.setBool("SomeOtherKey", true);
    EXPECT_TRUE(_defaults->boolForKey("SomeOtherKey"));
    EXPECT_TRUE(prefs.getShouldSaveUISettings());
    // The getter answers true before and after this call; passing false does not change it.
    prefs.setShouldSaveUISettings(false);
    EXPECT_TRUE(prefs.getShouldSaveUISettings());
}

TEST(QVPreferenceColorSnap, SnapsNearBoundsAndLeavesAlpha)
{
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {{0.9995f, 1.0f}, {0.0005f, 0.0f}, {0.5f, 0.5f}, {0.999f, 0.999f},
                          {0.001f, 0.001f}, {1.2f, 1.0f},   {-0.1f, 0.0f}};
    for (const Case& c : cases) {
        // All three colour channels get the same input, so a channel that was left out would show.
        // Alpha is 0.9995, a value that would turn into 1 if it were treated like the others.
        KWColor color(c.in, c.in, c.in, 0.9995f, KWColorSpaceCache::nssRGB());
        QVPreferenceManager::snapColor(color);
        EXPECT_FLOAT_EQ(color.getRed(), c.out) << c.in;
        EXPECT_FLOAT_EQ(color.getGreen(), c.out) << c.in;
        EXPECT_FLOAT_EQ(color.getBlue(), c.out) << c.in;
        EXPECT_FLOAT_EQ(color.getAlpha(), 0.9995f) << "alpha is never snapped";
    }
}

// GridColor is cached, and the two ways into the cache differ: a value found at construction is
// snapped, a value passed to the setter is kept as given.
TEST_F(QVPreferenceStoreTest, StoredColorsAreCachedSnappedAtStartAndUnsnappedWhenSet)
{
    // Planted before store() is first called, so it takes the construction path.
    _defaults->setColor(key("GridColor"), srgb(0.9995f, 0.0005f, 0.25f, 0.5f));
    QVPreferenceManager& prefs = store();
    std::shared_ptr<const KWColor> grid = prefs.getGridColor();
    ASSERT_TRUE(grid);
    // An exact comparison on purpose: snapping must yield 1 itself, not something near it.
    EXPECT_EQ(grid->getRed(), 1.0f);
    EXPECT_EQ(grid->getGreen(), 0.0f);
    EXPECT_FLOAT_EQ(grid->getBlue(), 0.25f);
    EXPECT_FLOAT_EQ(grid->getAlpha(), 0.5f);

    prefs.setGridColor(srgb(0.9995f, 0.0005f, 0.25f, 1.0f));
    grid = prefs.getGridColor();
    ASSERT_TRUE(grid);
    EXPECT_FLOAT_EQ(grid->getRed(), 0.9995f);
    EXPECT_FLOAT_EQ(grid->getGreen(), 0.0005f);

    // The earlier copy a reader still holds stays valid after the replacement.
    std::shared_ptr<const KWColor> held = prefs.getGridColor();
    // The setter must put a new object in the cache. If it wrote into the shared one, held would
    // change to 0.1 as well.
    prefs.setGridColor(srgb(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_FLOAT_EQ(held->getRed(), 0.9995f);
    EXPECT_FLOAT_EQ(prefs.getGridColor()->getRed(), 0.1f);
}

// Entries that cannot be decoded are deleted from the application domain while the store is built.
// The registered default then shows through again, so a damaged entry costs the user's colour but
// not a usable value.
TEST_F(QVPreferenceStoreTest, DamagedStoredColorsAreRemovedAndReadTheirDefault)
{
    for (const char* name : {"GridColor", "DefaultProjectBGColor", "RotoshapeFillColor"})
        _defaults->setString(key(name), "not a colour");
    // The empty data block is a second kind of damage: not a string this time, but with nothing in
    // it to decode.
    _defaults->setObject(key("GuidesColor"), rt::PropertyList(rt::PropertyList::Data{}));
    QVPreferenceManager& prefs = store();
    for (const char* name : {"GridColor", "DefaultProjectBGColor", "RotoshapeFillColor", "GuidesColor"})
        EXPECT_TRUE(_defaults->objectForKey(key(name), rt::UserDefaults::Domain::Application).isNull()) << name;
    ASSERT_TRUE(prefs.getGridColor());
    // Red 0.5 is the registered grey of GridColor; the blue of 0 below belongs to the registered
    // yellow of GuidesColor.
    EXPECT_FLOAT_EQ(prefs.getGridColor()->getRed(), 0.5f);
    ASSERT_TRUE(prefs.getGuidesColor());
    EXPECT_FLOAT_EQ(prefs.getGuidesColor()->getBlue(), 0.0f);
}

// Unlike GridColor, this colour comes back snapped even right after it was set: 0.9996 goes in and
// exactly 1 comes out.
TEST_F(QVPreferenceStoreTest, ReadOnDemandColorsSnapEveryRead)
{
    QVPreferenceManager& prefs = store();
    prefs.setDefaultProjectBGColor(srgb(0.9996f, 0.0004f, 0.5f, 1.0f));
    std::shared_ptr<const KWColor> color = prefs.getDefaultProjectBGColor();
    ASSERT_TRUE(color);
    EXPECT_EQ(color->getRed(), 1.0f);
    EXPECT_EQ(color->getGreen(), 0.0f);
    EXPECT_FLOAT_EQ(color->getBlue(), 0.5f);

    KWColor filled;
    // The overload that fills the caller's colour must snap in the same way as the one that
    // returns a pointer.
    prefs.getDefaultProjectBGColor(filled);
    EXPECT_EQ(filled.getRed(), 1.0f);
    EXPECT_EQ(filled.getGreen(), 0.0f);

    // A missing colour gives transparent black that still carries the requested space, so the
    // result can be used without a null test.
    const KWColor none = prefs.getColorInColorSpace("NoSuchColour", KWColorSpaceCache::nssRGB());
    EXPECT_EQ(none.getRed(), 0.0f);
    EXPECT_EQ(none.getAlpha(), 0.0f);
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(none.getColorSpace()), KWColorSpaceCache::kSRGB);
}

TEST_F(QVPreferenceStoreTest, ColourInAColourSpaceReadsAnyStoreSnappedOrTransparentBlack)
{
    // Straight from a user-defaults store, without a preference store over it.
    _defaults->setColor("Some Colour", srgb(0.9995f, 0.0005f, 0.25f, 0.5f));
    const KWColor read = QVGetKWColorInColorSpace(*_defaults, "Some Colour", KWColorSpaceCache::nssRGB());
    EXPECT_EQ(read.getRed(), 1.0f);
    EXPECT_EQ(read.getGreen(), 0.0f);
    EXPECT_FLOAT_EQ(read.getBlue(), 0.25f);
    EXPECT_FLOAT_EQ(read.getAlpha(), 0.5f);
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(read.getColorSpace()), KWColorSpaceCache::kSRGB);

    // In another space the components are that space's, and the colour stays in it.
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    // The stored sRGB 0.25 is about 0.051 in linear light, hence the bounds 0.04 and 0.06 below;
    // an unconverted 0.25 would fail. Rec. 709 has the same primaries as sRGB, so no channel mixes
    // into another.
    const KWColor inLinear = QVGetKWColorInColorSpace(*_defaults, "Some Colour", linear);
    // The identifiers are compared, not the handles.
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(inLinear.getColorSpace()),
              KWColorSpaceCache::identifyColorSpace(linear));
    EXPECT_EQ(inLinear.getGreen(), 0.0f);
    EXPECT_GT(inLinear.getBlue(), 0.04f);
    EXPECT_LT(inLinear.getBlue(), 0.06f);

    // No value, and a value that is not a colour archive: transparent black in the space asked for.
    _defaults->setString("Not A Colour", "red");
    for (const char* missing : {"No Such Colour", "Not A Colour"}) {
        const KWColor none = QVGetKWColorInColorSpace(*_defaults, missing, linear);
        EXPECT_EQ(none.getRed(), 0.0f) << missing;
        EXPECT_EQ(none.getGreen(), 0.0f) << missing;
        EXPECT_EQ(none.getBlue(), 0.0f) << missing;
        EXPECT_EQ(none.getAlpha(), 0.0f) << missing;
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(none.getColorSpace()),
                  KWColorSpaceCache::identifyColorSpace(linear)) << missing;
    }
}

// Setting a colour that has no colour space works as a delete. Afterwards the getter returns a
// null pointer, not the registered grey, so callers have to test the pointer before using it.
TEST_F(QVPreferenceStoreTest, ColorWithoutSpaceRemovesTheStoredValue)
{
    QVPreferenceManager& prefs = store();
    prefs.setGridColor(srgb(0.1f, 0.2f, 0.3f, 1.0f));
    prefs.setGridColor(KWColor());
    EXPECT_FALSE(prefs.getGridColor());
    EXPECT_TRUE(_defaults->objectForKey(key("GridColor"), rt::UserDefaults::Domain::Application).isNull());
}

// Document hooks and theApp are shared by the whole process, so this test has to put both back; a
// hook left behind would point at managers and a counter that no longer exist.
TEST_F(QVPreferenceStoreTest, PostAndAbortReachEveryRegisteredDocument)
{
    // Documents post only while an application object exists.
    QVApplication app;
    QVApplication* const previousApp = theApp;
    theApp = &app;
    QVPreferenceManager& prefs = store();
    // Once the store is built, the application object and the store must agree on the content
    // path.
    EXPECT_EQ(app.contentPath.toUTF8(), prefs.getContentPath().toUTF8());
    // The 0x10 must not be kept for documents that register later; the exact comparison with 0x24
    // below would show it.
    prefs.postNotification(0x10); // no document: nothing to do
    prefs.abortRender(true);

    QVNotificationManager first(nullptr, false);
    QVNotificationManager second(nullptr, false);
    Deliveries firstWords, secondWords;
    first.addCPPObserver(&firstWords, 0);
    second.addCPPObserver(&secondWords, 0);
    int aborts = 0;
    // A hook pairs a notification manager with a function that aborts its document's rendering.
    // The returned value is what removeDocumentHook needs later.
    const auto a = QVPreferenceManager::addDocumentHook({&first, [&aborts] { ++aborts; }});
    const auto b = QVPreferenceManager::addDocumentHook({&second, [&aborts] { ++aborts; }});

    prefs.postNotification(0x24);
    // The test asks for delivery itself before it looks at the collected words.
    first.processNotifications();
    second.processNotifications();
    EXPECT_EQ(firstWords.words, std::vector<unsigned int>{0x24u});
    EXPECT_EQ(secondWords.words, std::vector<unsigned int>{0x24u});
    prefs.abortRender(true);
    prefs.abortRender(false);
    // Two calls, one with true and one with false, reach two documents each, which makes 4. The
    // earlier call, with no document registered, adds nothing.
    EXPECT_EQ(aborts, 4);

    QVPreferenceManager::removeDocumentHook(a);
    // Only the second document is still hooked, so the first keeps its single word while the
    // second gets 0x100 after 0x24.
    prefs.postNotification(0x100);
    first.processNotifications();
    second.processNotifications();
    EXPECT_EQ(firstWords.words, std::vector<unsigned int>{0x24u});
    EXPECT_EQ(secondWords.words, (std::vector<unsigned int>{0x24u, 0x100u}));
    // The observers are destroyed before the managers, being declared after them, so they are
    // taken out while they still exist.
    first.removeCPPObserver(&firstWords);
    second.removeCPPObserver(&secondWords);
    theApp = previousApp;
    QVPreferenceManager::removeDocumentHook(b);
}

// Writes one value of several kinds, reopens the folder and reads them through a new store, so
// nothing cached in memory can answer.
TEST_F(QVPreferenceStoreTest, StoredValuesSurviveARestart)
{
    {
        // Kept in an inner scope because restart() destroys the store behind this reference.
        QVPreferenceManager& prefs = store();
        prefs.setNumUndoLevels(55);
        prefs.setDefaultProjectDuration(12.5);
        prefs.setDisplayTimecode(true);
        prefs.setLastNavigatedImportDirectory("/media/stills");
        // Sets all 32 bits, which covers both overlay entries and does not fit a signed 32-bit
        // integer; losing either half or clipping the number would show after the restart.
        prefs.setOverlayOptions(0xFFFFFFFFu);
        prefs.setInsetViewSize(0.5f);
        prefs.setSafeZonesColor(srgb(0.25f, 0.5f, 0.75f, 1.0f));
        prefs.setShouldSuppressOlderVersionWarning(true);
    }
    restart();
    QVPreferenceManager& prefs = store();
    EXPECT_EQ(prefs.getNumUndoLevels(), 55);
    // 12.5 seconds at 25 frames a second is 312.5 frames, and the half frame is not rounded away.
    EXPECT_DOUBLE_EQ(prefs.getDefaultProjectDurInFrames(25), 12.5 * 25);
    EXPECT_TRUE(prefs.getDisplayTimecode());
    EXPECT_EQ(prefs.getLastNavigatedImportDirectory().toUTF8(), "/media/stills");
    EXPECT_EQ(prefs.getOverlayOptions(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(prefs.getInsetViewSize(), 0.5f);
    ASSERT_TRUE(prefs.getSafeZonesColor());
    EXPECT_FLOAT_EQ(prefs.getSafeZonesColor()->getGreen(), 0.5f);
    EXPECT_TRUE(prefs.getShouldSuppressOlderVersionWarning());
    // GridSpacing was never set, so the application domain must stay empty for it. Writing
    // defaults out would freeze them for this user even if the registered value changed later.
    EXPECT_EQ(_defaults->objectForKey(key("GridSpacing"), rt::UserDefaults::Domain::Application),
              rt::PropertyList()) << "registered values are never written";
}

} // namespace

namespace {

// Building the store reports its duration in the log, but only while RBPMR monitoring is on: no
// line when off, exactly one when on.
TEST_F(QVPreferenceStoreTest, ConstructionIsTimedAndReportedInMilliseconds)
{
    struct Case {
        bool monitoring;
        std::size_t reports;
    };
    // The switch is process-wide, so its earlier state is saved here and put back at the end.
    const bool wasEnabled = RBPMR::isEnabled();
    // The point and the brackets are escaped to match literally, and exactly three decimals are
    // required: "0.125 milliseconds" passes, "0.1 milliseconds" does not.
    const std::regex report(
        R"(PMR \[Plexa Effect\] QVPreferenceManager::QVPreferenceManager: [0-9]+\.[0-9]{3} milliseconds)");
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.monitoring);
        RBPMR::setEnabled(c.monitoring);
        // A new capture in each round keeps the lines of one case out of the count of the next.
        rt::LogCapture capture;
        store();
        // Without this reset the second round would get the existing store back, and no
        // construction would be timed.
        _store.reset();
        const std::vector<std::string> lines = capture.messages();
        // Counts by a part of the line, so that a report in the wrong format is still found; the
        // full match below then fails on it instead of passing over it.
        const auto timed = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("QVPreferenceManager::QVPreferenceManager") != std::string::npos;
        });
        EXPECT_EQ(std::size_t(timed), c.reports);
        for (const std::string& line : lines) {
            if (line.find("QVPreferenceManager::QVPreferenceManager") != std::string::npos) {
                EXPECT_TRUE(std::regex_match(line, report)) << line;
            }
        }
    }
    RBPMR::setEnabled(wasEnabled);
}

} // namespace
