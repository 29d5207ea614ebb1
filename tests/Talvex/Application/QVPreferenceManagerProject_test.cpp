/*
 * Checks the project, still image, autosave and timing preferences of QVPreferenceManager, with
 * most of the weight on how durations turn into frames and on which key and domain a value lands
 * in. Tests set a value through the store and read it back, or go around the store and look at
 * rt::UserDefaults or its file on disk. The fixture puts the defaults and XDG_CONFIG_HOME in a
 * temporary folder for each test. It also clears the autosave handler at the end, since that
 * handler belongs to the class and would outlive the test.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <runtime/Locations.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

class QVPreferenceProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvprefs-project-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfigHome = old;
        // Set before the defaults and the store are made, so a configuration folder looked up from
        // this variable lies inside the temporary folder.
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
        _defaults = std::make_unique<rt::UserDefaults>(_folder + "/prefs");
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
    }

    void TearDown() override
    {
        // The autosave test installs a handler that holds a reference to a local variable; left in
        // place, it could be called after that variable is gone.
        QVPreferenceManager::setAutosaveSettingsChangedHandler(nullptr);
        _store.reset();
        _defaults.reset();
        if (_oldConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfigHome.c_str(), 1);
        std::filesystem::remove_all(_folder);
    }

    // Returns what is on disk now, not what the defaults hold in memory. A file that does not
    // exist yet gives an empty text, so searching it finds nothing.
    std::string applicationFile() const
    {
        std::ifstream file(_defaults->pathForDomain(rt::UserDefaults::Domain::Application));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string _folder;
    std::string _oldConfigHome;
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
};

TEST_F(QVPreferenceProjectTest, ProjectDurationInSecondsCountsWholeFramesPerSecond)
{
    struct Case {
        double rate;
        double frames;
    };
    // The rate is rounded to the nearest whole number before it is multiplied by the default of 10
    // seconds: 29.97 counts as 30 and gives 300, while 25.005 counts as 25 and gives 250.
    const Case cases[] = {{29.97, 300}, {30, 300}, {23.976, 240}, {59.94, 600}, {25, 250}, {24, 240}, {25.005, 250}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(_store->getDefaultProjectDurInFrames(c.rate), c.frames) << c.rate;

    // 2.5 seconds at 29.97 is 2.5 * 30 = 75 frames.
    _store->setDefaultProjectDuration(2.5);
    EXPECT_DOUBLE_EQ(_store->getDefaultProjectDurInFrames(29.97), 75.0) << "the product is not rounded";
}

TEST_F(QVPreferenceProjectTest, ProjectDurationInFramesIgnoresTheRate)
{
    // With this switch on, the stored duration already is a number of frames and is returned
    // whatever the rate.
    _store->setIsDefaultProjectDurInFrames(true);
    _store->setDefaultProjectDuration(90);
    for (double rate : {23.976, 25.0, 29.97, 60.0})
        EXPECT_DOUBLE_EQ(_store->getDefaultProjectDurInFrames(rate), 90.0) << rate;

    _store->setDefaultProjectDuration(10.1);
    EXPECT_DOUBLE_EQ(_store->getDefaultProjectDurInFrames(25), static_cast<double>(10.1f)) << "kept as a 32-bit float";

    // Bypasses the setter to store a text that is not a number; the duration then reads as zero.
    _defaults->setString("QVPreferenceManager::DefaultProjectDuration", "ten");
    EXPECT_DOUBLE_EQ(_store->getDefaultProjectDurInFrames(25), 0.0);
}

TEST_F(QVPreferenceProjectTest, StillDurationInSecondsOrFrames)
{
    struct Case {
        bool inFrames;
        double duration;
        CMTime frame;
        CMTimeValue value;
        CMTimeScale scale;
    };
    // The result takes the timescale of the frame passed in. In seconds the value is duration *
    // timescale, so 10 s at 1001/30000 gives 300000 and the 1001 plays no part. In frames it is
    // duration * frame value, so 10 frames give 10 * 1001 = 10010.
    const Case cases[] = {
        {false, 10, CMTimeMake(1, 25), 250, 25},
        {false, 10, CMTimeMake(1001, 30000), 300000, 30000},
        {false, 0.5, CMTimeMake(1001, 24000), 12000, 24000},
        {true, 10, CMTimeMake(1001, 30000), 10010, 30000},
        {true, 2.5, CMTimeMake(1001, 30000), 2502, 30000}, // 2502.5 truncated
        {true, 3, CMTimeMake(1, 25), 3, 25},
    };
    for (const Case& c : cases) {
        _store->setIsDefaultStillDurInFrames(c.inFrames);
        _store->setDefaultStillDuration(c.duration);
        const CMTime still = _store->getDefaultStillDuration(c.frame);
        EXPECT_EQ(still.value, c.value) << c.duration << (c.inFrames ? " frames" : " seconds");
        EXPECT_EQ(still.timescale, c.scale);
        // The raw getter returns the duration as it was set, 2.5 for example, even where the
        // computed time was cut to a whole value.
        EXPECT_DOUBLE_EQ(_store->getRawDefaultStillDuration(), c.duration);
    }
}

// With nothing stored these switches answer true, so a stored false has to be told apart from a
// missing entry.
TEST_F(QVPreferenceProjectTest, PresenceDefaultedSwitchesReadTrueUntilStored)
{
    EXPECT_TRUE(_store->getNewDocumentShowTemplateBrowser());
    EXPECT_TRUE(_store->getRecordWhilePlayback());
    _store->setNewDocumentShowTemplateBrowser(false);
    _store->setRecordWhilePlayback(false);
    EXPECT_FALSE(_store->getNewDocumentShowTemplateBrowser());
    EXPECT_FALSE(_store->getRecordWhilePlayback());
    _store->setRecordWhilePlayback(true);
    EXPECT_TRUE(_store->getRecordWhilePlayback());
}

TEST_F(QVPreferenceProjectTest, SpecialKeys)
{
    _store->setSkipTemplatePreviews(true);
    EXPECT_FALSE(_store->getSkipTemplatePreviews());

    // This key is used without the class prefix, and the second check makes sure that no prefixed
    // copy is written as well.
    _store->setShouldSuppressOlderVersionWarning(true);
    EXPECT_TRUE(_defaults->boolForKey("suppressOlderVersionWarning"));
    EXPECT_TRUE(_defaults->objectForKey("QVPreferenceManager::suppressOlderVersionWarning").isNull());

    _store->setDisplayTimecode(true);
    EXPECT_TRUE(_defaults->boolForKey("QVPreferenceManager::DisplayTimecode"));
    _store->setTimeDisplayMode(5);
    EXPECT_EQ(_defaults->integerForKey("QVPreferenceManager::TimeDisplayMode"), 5);
    EXPECT_TRUE(_store->getDisplayTimecode()) << "the time display mode is a different key";
    _store->setFirstFrameNumber(0.0);
    EXPECT_DOUBLE_EQ(_store->getFirstFrameNumber(), 0.0);
}

TEST_F(QVPreferenceProjectTest, IntegersAreWidenedByTheirDeclaredType)
{
    // A signed setting keeps its sign when widened to 64 bits. The width is unsigned: 4000000000
    // is above the signed 32-bit limit of 2147483647 and would come out as -294967296 if it were
    // widened as signed.
    _store->setNumUndoLevels(-1);
    EXPECT_EQ(_defaults->integerForKey("QVPreferenceManager::NumUndoLevels"), -1);
    _store->setDefaultProjectWidth(4000000000u);
    EXPECT_EQ(_defaults->integerForKey("QVPreferenceManager::DefaultProjectWidth"), 4000000000LL);
    EXPECT_EQ(_store->getDefaultProjectWidth(), 4000000000u);
}

TEST_F(QVPreferenceProjectTest, DefaultNewDocumentReadsOnlyADictionary)
{
    EXPECT_TRUE(_store->getDefaultNewDocument().isNull());
    // A value of another type reads as null, just like a missing one, so callers only have to deal
    // with a dictionary or null.
    _defaults->setString("QVPreferenceManager::DefaultNewDocument", "not a dictionary");
    EXPECT_TRUE(_store->getDefaultNewDocument().isNull());
    rt::PropertyList::Dictionary document{{"Width", 1920}};
    _store->setDefaultNewDocument(rt::PropertyList(document));
    EXPECT_EQ(_store->getDefaultNewDocument(), rt::PropertyList(document));
}

TEST_F(QVPreferenceProjectTest, SomeSettersWriteToDiskAtOnce)
{
    // Makes sure the key is not in the file beforehand; otherwise finding it after the setter
    // would prove nothing. The key ends in "Intime", unlike the method name.
    EXPECT_EQ(applicationFile().find("LockKeyframesIntime"), std::string::npos);
    _store->setLockKeyframesInTime(true);
    EXPECT_NE(applicationFile().find("QVPreferenceManager::LockKeyframesIntime"), std::string::npos);
    _store->setRecordingOptions(3);
    EXPECT_NE(applicationFile().find("QVPreferenceManager::RecordingOptions"), std::string::npos);
    // Comes last on purpose of the check: no setter that writes at once runs after it and could
    // carry this value into the file.
    _store->setPlayMode(2);
    EXPECT_EQ(applicationFile().find("QVPreferenceManager::PlayMode"), std::string::npos);
}

TEST_F(QVPreferenceProjectTest, AutosaveSettersTellTheDocumentController)
{
    int updates = 0;
    // The handler is static and captures the local counter by reference. The four setter calls
    // below make it run twice in all.
    QVPreferenceManager::setAutosaveSettingsChangedHandler([&updates] { ++updates; });
    _store->setAutosave(false);
    _store->setAutosaveInterval(5);
    _store->setAutosaveMaxProjects(3);
    _store->setAutosaveCopiesPerProject(2);
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(_store->getAutosave());
    EXPECT_EQ(_store->getAutosaveInterval(), 5);
}

TEST_F(QVPreferenceProjectTest, AutosaveVaultDefaultsToTheVideosFolder)
{
    // Worked out while the fixture's environment is in force, so it is resolved under the same
    // settings as the store's own path.
    const std::string expected = rt::Locations::videosFolder() + "/Plexa Projects";
    EXPECT_EQ(_store->getDefaultAutosaveVaultPath().toUTF8(), expected);
    EXPECT_EQ(_store->getAutosaveVaultPath().toUTF8(), expected);
    // The default path is answered without being stored, so the application domain stays empty
    // until a setter or the reset writes to it.
    EXPECT_TRUE(_defaults->objectForKey("QVPreferenceManager::AutosaveVaultPath",
                                        rt::UserDefaults::Domain::Application).isNull());
    _store->setAutosaveVaultPath("/elsewhere");
    EXPECT_EQ(_store->getAutosaveVaultPath().toUTF8(), "/elsewhere");
    // Resetting stores the default path as a value of its own; it does not remove the entry.
    _store->resetAutosaveVaultPath();
    EXPECT_EQ(_defaults->objectForKey("QVPreferenceManager::AutosaveVaultPath",
                                      rt::UserDefaults::Domain::Application), rt::PropertyList(expected));
}

TEST_F(QVPreferenceProjectTest, EnumeratedProjectSettingsKeepTheirStoredNumbers)
{
    using P = QVPreferenceManager;
    // These numbers are what ends up in users' preferences, so renumbering an enumerator would
    // change the meaning of settings already saved.
    EXPECT_EQ(P::kQVDefaultGroupAutomatic, 0u);
    EXPECT_EQ(P::kQVDefaultGroup2D, 1u);
    EXPECT_EQ(P::kQVDefaultGroup3D, 2u);
    EXPECT_EQ(P::kQVTimeViewUpdateNone, 0u);
    EXPECT_EQ(P::kQVTimeViewUpdatePage, 1u);
    EXPECT_EQ(P::kQVTimeViewUpdateScroll, 2u);
    EXPECT_EQ(P::kQVAudioSyncToAudio, 0u);
    EXPECT_EQ(P::kQVAudioSyncEveryFrame, 1u);
    EXPECT_EQ(P::kQVLargeStillsKeepSize, 0u);
    EXPECT_EQ(P::kQVLargeStillsScaleToFit, 1u);
    EXPECT_EQ(P::kQVDropAtCurrentTime, 0u);
    EXPECT_EQ(P::kQVDropAtTimeZero, 1u);

    // The registered defaults.
    EXPECT_EQ(_store->getDefaultGroupType(), P::kQVDefaultGroupAutomatic);
    EXPECT_EQ(_store->getTimeViewUpdateMode(), P::kQVTimeViewUpdatePage);
    EXPECT_EQ(_store->getAudioSyncMode(), P::kQVAudioSyncToAudio);
    EXPECT_EQ(_store->getLargeStillsMode(), P::kQVLargeStillsScaleToFit);
    EXPECT_EQ(_store->getDropAtTime(), P::kQVDropAtCurrentTime);

    // Each value differs from its default, so a setter that stored nothing would be noticed.
    // kQVLargeStillsKeepSize is 0 while the default is 1, which also shows that a stored zero wins
    // over the default.
    _store->setDefaultGroupType(P::kQVDefaultGroup3D);
    _store->setTimeViewUpdateMode(P::kQVTimeViewUpdateScroll);
    _store->setAudioSyncMode(P::kQVAudioSyncEveryFrame);
    _store->setLargeStillsMode(P::kQVLargeStillsKeepSize);
    _store->setDropAtTime(P::kQVDropAtTimeZero);
    EXPECT_EQ(_store->getDefaultGroupType(), P::kQVDefaultGroup3D);
    EXPECT_EQ(_store->getTimeViewUpdateMode(), P::kQVTimeViewUpdateScroll);
    EXPECT_EQ(_store->getAudioSyncMode(), P::kQVAudioSyncEveryFrame);
    EXPECT_EQ(_store->getLargeStillsMode(), P::kQVLargeStillsKeepSize);
    EXPECT_EQ(_store->getDropAtTime(), P::kQVDropAtTimeZero);
}

} // namespace
