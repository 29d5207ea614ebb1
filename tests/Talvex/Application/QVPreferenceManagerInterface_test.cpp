/*
 * Checks the interface preferences of QVPreferenceManager: their values on a first start, the keys
 * they are stored under, and whether they survive being written to disk and loaded again. The
 * on/off preferences sit in one table that pairs a key with its getter, setter and default, and
 * tests walk that table instead of repeating the checks for each switch. The fixture keeps the
 * defaults and the store apart: start() makes the store over the defaults, and reload() drops the
 * store, writes the defaults out and builds both again from the same folder. A test has to call
 * start() before it can use a store.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWManagedColorTemplate.h>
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
class QVPreferenceManagerInterface : public ::testing::Test {
protected:
    // Makes only the defaults, not the store, so that a test can put values in place before
    // start() runs.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvprefs-interface-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        _defaults = std::make_unique<rt::UserDefaults>(_folder);
    }
    void TearDown() override
    {
        // The store goes before the defaults it works on, and the folder goes last, once nothing
        // that uses it is left.
        _store.reset();
        _defaults.reset();
        std::filesystem::remove_all(_folder);
    }
    // Makes the store, as the application does at start.
    QVPreferenceManager& start()
    {
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
        return *_store;
    }
    // References returned by an earlier start() or reload() dangle after this call, so callers
    // must go on with the one returned here.
    QVPreferenceManager& reload()
    {
        _store.reset();
        // This has to come before the next line: the new defaults are built while the old object
        // still exists, so they can only find what has been written to disk by now. EXPECT rather
        // than ASSERT is needed because the method returns a value.
        EXPECT_TRUE(_defaults->synchronize());
        _defaults = std::make_unique<rt::UserDefaults>(_folder);
        return start();
    }
    rt::UserDefaults& defaults() { return *_defaults; }

private:
    std::string _folder;
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
};

using Getter = bool (QVPreferenceManager::*)() const;
using Setter = void (QVPreferenceManager::*)(bool);

// One on/off preference. The key is given without its prefix, and the member pointers let a loop
// call any getter or setter on whichever store is current.
struct Switch {
    const char* key;
    Getter get;
    Setter set;
    // The value expected on a first start. Tests also store its opposite, so that a value read
    // back cannot be mistaken for the default.
    bool registered;
};

// Every truth-value preference of the interface with its key and first-start value.
const std::vector<Switch>& switches()
{
    using P = QVPreferenceManager;
    // Keys do not always follow the method names: "showTooltips" starts in lower case, and
    // "TextSpellCheckMode" belongs to getSpellCheck. The key text decides where a user's setting
    // is found, so renaming a method must not change it.
    static const std::vector<Switch> table = {
        {"showTooltips", &P::getShowToolTips, &P::setShowToolTips, true},
        {"TaskListAutocloses", &P::getTaskListAutocloses, &P::setTaskListAutocloses, true},
        {"InfoBarShowColor", &P::getInfoBarShowColor, &P::setInfoBarShowColor, false},
        {"InfoBarShowCoordinates", &P::getInfoBarShowCoordinates, &P::setInfoBarShowCoordinates, false},
        {"InfoBarShowFrameRate", &P::getInfoBarShowFrameRate, &P::setInfoBarShowFrameRate, true},
        {"LibraryCreateIcons", &P::getLibraryCreateIcons, &P::setLibraryCreateIcons, true},
        {"LibraryClickToPlay", &P::getLibraryClickToPlay, &P::setLibraryClickToPlay, true},
        {"LayersPreviewColumn", &P::getLayersPreviewColumn, &P::setLayersPreviewColumn, true},
        {"LayersOpacityColumn", &P::getLayersOpacityColumn, &P::setLayersOpacityColumn, false},
        {"LayersBlendColumn", &P::getLayersBlendColumn, &P::setLayersBlendColumn, false},
        {"LayersDisplayMasks", &P::getLayersDisplayMasks, &P::setLayersDisplayMasks, true},
        {"LayersDisplayBehaviors", &P::getLayersDisplayBehaviors, &P::setLayersDisplayBehaviors, true},
        {"LayersDisplayEffects", &P::getLayersDisplayEffects, &P::setLayersDisplayEffects, true},
        {"MediaPreviewColumn", &P::getMediaPreviewColumn, &P::setMediaPreviewColumn, true},
        {"MediaTypeColumn", &P::getMediaTypeColumn, &P::setMediaTypeColumn, true},
        {"MediaDurationColumn", &P::getMediaDurationColumn, &P::setMediaDurationColumn, true},
        {"MediaInUseColumn", &P::getMediaInUseColumn, &P::setMediaInUseColumn, true},
        {"MediaFrameSizeColumn", &P::getMediaFrameSizeColumn, &P::setMediaFrameSizeColumn, true},
        {"MediaCompressorColumn", &P::getMediaCompressorColumn, &P::setMediaEncodraColumn, true},
        {"MediaDepthColumn", &P::getMediaDepthColumn, &P::setMediaDepthColumn, true},
        {"MediaFrameRateColumn", &P::getMediaFrameRateColumn, &P::setMediaFrameRateColumn, true},
        {"MediaDataRateColumn", &P::getMediaDataRateColumn, &P::setMediaDataRateColumn, true},
        {"MediaAudioRateColumn", &P::getMediaAudioRateColumn, &P::setMediaAudioRateColumn, true},
        {"MediaAudioFormatColumn", &P::getMediaAudioFormatColumn, &P::setMediaAudioFormatColumn, true},
        {"MediaFileSizeColumn", &P::getMediaFileSizeColumn, &P::setMediaFileSizeColumn, true},
        {"MediaFileCreatedColumn", &P::getMediaFileCreatedColumn, &P::setMediaFileCreatedColumn, true},
        {"MediaFileModifiedColumn", &P::getMediaFileModifiedColumn, &P::setMediaFileModifiedColumn, true},
        {"TimelineDisplayVideo", &P::getTimelineDisplayVideo, &P::setTimelineDisplayVideo, true},
        {"TimelineDisplayAudio", &P::getTimelineDisplayAudio, &P::setTimelineDisplayAudio, false},
        {"TimelineDisplayKeyframes", &P::getTimelineDisplayKeyframes, &P::setTimelineDisplayKeyframes, false},
        {"TimelineDisplayMasks", &P::getTimelineDisplayMasks, &P::setTimelineDisplayMasks, true},
        {"TimelineDisplayBehaviors", &P::getTimelineDisplayBehaviors, &P::setTimelineDisplayBehaviors, true},
        {"TimelineDisplayEffects", &P::getTimelineDisplayEffects, &P::setTimelineDisplayEffects, true},
        {"TimelineSnapping", &P::getTimelineSnapping, &P::setTimelineSnapping, false},
        {"ShowCurveEditor", &P::getShowCurveEditor, &P::setShowCurveEditor, false},
        {"CurveEditorAutoZoom", &P::getCurveEditorAutoZoom, &P::setCurveEditorAutoZoom, false},
        {"AudioEditorScrubbingCheck", &P::getAudioEditorScrubbingCheck, &P::setAudioEditorScrubbingCheck, true},
        {"AudioEditorRegionCheck", &P::getAudioEditorRegionCheck, &P::setAudioEditorRegionCheck, false},
        {"AudioEditorShowPanningCheck", &P::getAudioEditorShowPanningCheck, &P::setAudioEditorShowPanningCheck, true},
        {"AudioEditorShowVolumeCheck", &P::getAudioEditorShowVolumeCheck, &P::setAudioEditorShowVolumeCheck, true},
        {"TextSpellCheckMode", &P::getSpellCheck, &P::setSpellCheck, true},
        {"TextGrammarCheckMode", &P::getGrammarCheck, &P::setGrammarCheck, true},
    };
    return table;
}

// Spells the prefix out instead of asking the store for the key, so a change to the stored key
// format makes these tests fail.
std::string prefixed(const char* name) { return std::string("QVPreferenceManager::") + name; }

} // namespace

TEST_F(QVPreferenceManagerInterface, FirstStartSwitchesAnswerTheirDefaults)
{
    QVPreferenceManager& p = start();
    for (const Switch& s : switches())
        EXPECT_EQ((p.*s.get)(), s.registered) << s.key;

    // These preferences are read here through the generic getBool, which takes the full key with
    // its prefix.
    const std::vector<std::pair<const char*, bool>> registeredOnly = {
        {"QVPreferenceManager::CurveEditorSnapping", false},
        {"QVPreferenceManager::CurveEditorDisplayAudioWaveform", false},
        {"QVPreferenceManager::CurveEditorSnapshotChannels", false},
    };
    for (const auto& [key, expected] : registeredOnly) {
        // The expected values are false, so reading false alone would not show that a default
        // exists; the null check does.
        EXPECT_FALSE(defaults().objectForKey(key).isNull()) << key;
        EXPECT_EQ(p.getBool(KWString(key)), expected) << key;
    }
    // Read by the interface kit under its own unprefixed name.
    const rt::PropertyList highlight = defaults().objectForKey("NSProHighlightFPOPreference");
    // The type is checked first, so a number or a text that merely reads as false does not pass.
    ASSERT_TRUE(highlight.isBool());
    EXPECT_FALSE(highlight.boolValue());
}

// Reads numbers of different types through lambdas that return double, so that one table can hold
// them all.
TEST_F(QVPreferenceManagerInterface, FirstStartNumbersAnswerTheirDefaults)
{
    QVPreferenceManager& p = start();
    struct Case {
        const char* what;
        std::function<double()> read;
        double expected;
    };
    // The zoom defaults are 32-bit floats widened to double. 1.8f widens to about 1.79999995, so
    // the exact comparison below would fail against a plain 1.8; the expected values are therefore
    // widened from float too.
    const std::vector<Case> cases = {
        {"info bar colour mode", [&] { return double(p.getInfoBarColorMode()); }, 0},
        {"library folders", [&] { return double(p.getLibraryFolderDisplay()); }, 0},
        {"preview background", [&] { return double(p.getPreviewBackgroundMode()); }, 0},
        {"layers zoom", [&] { return p.getLayersVerticalZoom(); }, double(1.8f)},
        {"media zoom", [&] { return p.getMediaVerticalZoom(); }, double(1.8f)},
        {"timeline video zoom", [&] { return p.getTimelineVideoVerticalZoom(); }, double(1.555555555f)},
        {"timeline audio zoom", [&] { return p.getTimelineAudioVerticalZoom(); }, double(1.555555555f)},
        {"thumbnails", [&] { return double(p.getTimelineThumbnailMode()); }, 1},
        {"text view height", [&] { return double(p.getTextViewHeight()); }, 0},
        {"published text view height", [&] { return double(p.getPublishedTextViewHeight()); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(), c.expected) << c.what;

    EXPECT_EQ(p.getLibraryPhotosSource(), KWString(QVPreferenceManager::kPhotosMediaSourceIdentifier));

    // The colour can be read in two ways, as a shared KWColor or by filling in a managed colour;
    // both must give the same opaque black.
    const std::shared_ptr<const KWColor> background = p.getPreviewBackgroundColor();
    ASSERT_NE(background, nullptr);
    // Starts at 0.5 in every channel, so the zeros and the one checked below can only come from
    // the getter.
    KWManagedColorTemplate<0> managed(0.5f, 0.5f, 0.5f, 0.5f);
    p.getPreviewBackgroundColor(managed);
    EXPECT_EQ(background->getRed(), 0.0f);
    EXPECT_EQ(background->getAlpha(), 1.0f);
    EXPECT_EQ(managed.red, 0.0f);
    EXPECT_EQ(managed.green, 0.0f);
    EXPECT_EQ(managed.blue, 0.0f);
    EXPECT_EQ(managed.alpha, 1.0f);
}

// Flips every switch away from its default, then checks the raw stored values and, after a reload,
// the getters.
TEST_F(QVPreferenceManagerInterface, SwitchesStoreUnderTheirKeysAndSurviveAReload)
{
    QVPreferenceManager* p = &start();
    // All setters run before the first check. If two switches shared a key, the checks below would
    // then find the other key without its flipped value.
    for (const Switch& s : switches())
        (p->*s.set)(!s.registered);
    for (const Switch& s : switches())
        EXPECT_EQ(defaults().objectForKey(prefixed(s.key)), rt::PropertyList(!s.registered)) << s.key;

    // The pointer is set again because reload() destroys the store it pointed to.
    p = &reload();
    for (const Switch& s : switches())
        EXPECT_EQ((p->*s.get)(), !s.registered) << s.key;
}

// The setter keeps the number as given, while the getter only tells zero from non-zero.
TEST_F(QVPreferenceManagerInterface, LibraryFolderDisplayReadsAsATruthValue)
{
    QVPreferenceManager& p = start();
    // 0 reads as folders first; 1, 2 and the largest 32-bit value all read as folders last. That
    // largest value must also be stored as 4294967295 and not turn into -1, which is why the raw
    // check compares 64-bit integers.
    const std::vector<std::pair<unsigned int, QVPreferenceManager::QVLibraryFolderDisplay>> table = {
        {0, QVPreferenceManager::kQVLibraryFoldersFirst},
        {1, QVPreferenceManager::kQVLibraryFoldersLast},
        {2, QVPreferenceManager::kQVLibraryFoldersLast},
        {4294967295u, QVPreferenceManager::kQVLibraryFoldersLast},
    };
    for (const auto& [stored, expected] : table) {
        p.setLibraryFolderDisplay(static_cast<QVPreferenceManager::QVLibraryFolderDisplay>(stored));
        EXPECT_EQ(defaults().integerForKey(prefixed("LibraryFolderDisplay")), std::int64_t(stored));
        EXPECT_EQ(p.getLibraryFolderDisplay(), expected) << stored;
    }
}

// Registering defaults when the store is made must not replace what the user already chose.
TEST_F(QVPreferenceManagerInterface, TextChecksKeepAValueStoredBeforeStart)
{
    // Written straight to the defaults because no store exists yet. The grammar switch is left
    // alone as a control and still answers its default, true.
    defaults().setBool(prefixed("TextSpellCheckMode"), false);
    QVPreferenceManager& p = start();
    EXPECT_FALSE(p.getSpellCheck());
    EXPECT_TRUE(p.getGrammarCheck());
}

// Covers the preferences that are not plain switches: enumerations, text, a colour, zooms and view
// heights.
TEST_F(QVPreferenceManagerInterface, OtherValuesSurviveAReload)
{
    QVPreferenceManager& before = start();
    before.setInfoBarColorMode(QVPreferenceManager::kQVInfoBarColorHSB);
    before.setLibraryFolderDisplay(QVPreferenceManager::kQVLibraryFoldersLast);
    before.setLibraryPhotosSource(KWString("Shared Photos"));
    before.setPreviewBackgroundMode(QVPreferenceManager::kQVPreviewBackgroundColor);
    // Given in sRGB, so the channels read back after the reload can be compared with these same
    // numbers.
    before.setPreviewBackgroundColor(KWColor(0.2f, 0.4f, 0.6f, 1.0f, KWColorSpaceCache::nssRGB()));
    // The zooms are passed as double but kept as 32-bit floats: 2.2 comes back as about
    // 2.20000005. The checks after the reload therefore expect double(2.2f) and not 2.2.
    before.setLayersVerticalZoom(2.2);
    before.setMediaVerticalZoom(0.7);
    before.setTimelineVideoVerticalZoom(3.3);
    before.setTimelineAudioVerticalZoom(0.9);
    before.setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFilmstrip);
    // 120.5 and 64.25 have exact binary forms, so they can be compared with EXPECT_EQ later on.
    before.setTextViewHeight(120.5f);
    before.setPublishedTextViewHeight(64.25f);
    // The colour set in this run is kept as set.
    const std::shared_ptr<const KWColor> kept = before.getPreviewBackgroundColor();
    // ASSERT stops the test here, because the next line would otherwise read through a null
    // pointer.
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->getGreen(), 0.4f);

    // From here on `before` refers to a destroyed store and must not be used.
    QVPreferenceManager& after = reload();
    EXPECT_EQ(after.getInfoBarColorMode(), QVPreferenceManager::kQVInfoBarColorHSB);
    EXPECT_EQ(after.getLibraryFolderDisplay(), QVPreferenceManager::kQVLibraryFoldersLast);
    EXPECT_EQ(after.getLibraryPhotosSource(), KWString("Shared Photos"));
    EXPECT_EQ(after.getPreviewBackgroundMode(), QVPreferenceManager::kQVPreviewBackgroundColor);
    KWManagedColorTemplate<0> background;
    // The channels have passed through the stored form of the colour, so they are compared with
    // EXPECT_FLOAT_EQ, which allows a few units in the last place.
    after.getPreviewBackgroundColor(background);
    EXPECT_FLOAT_EQ(background.red, 0.2f);
    EXPECT_FLOAT_EQ(background.green, 0.4f);
    EXPECT_FLOAT_EQ(background.blue, 0.6f);
    EXPECT_EQ(after.getLayersVerticalZoom(), double(2.2f));
    EXPECT_EQ(after.getMediaVerticalZoom(), double(0.7f));
    EXPECT_EQ(after.getTimelineVideoVerticalZoom(), double(3.3f));
    EXPECT_EQ(after.getTimelineAudioVerticalZoom(), double(0.9f));
    EXPECT_EQ(after.getTimelineThumbnailMode(), QVPreferenceManager::kQVTimelineThumbnailFilmstrip);
    EXPECT_EQ(after.getTextViewHeight(), 120.5f);
    EXPECT_EQ(after.getPublishedTextViewHeight(), 64.25f);
}
