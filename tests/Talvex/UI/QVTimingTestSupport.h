#pragma once

// Shared pieces of the timing tests: a preference folder of the test's own
// (so no test writes the user's preferences) with the time preferences set
// to known values and put back afterwards, and a document whose scene runs
// at a chosen rate and length.

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qvtimingtest {

class TimingPreferencesTest : public ::testing::Test {
protected:
    TimingPreferencesTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvtiming-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfig = old;
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        _timecode = prefs->getDisplayTimecode();
        _firstFrame = prefs->getFirstFrameNumber();
        _updateMode = prefs->getTimeViewUpdateMode();
        prefs->setDisplayTimecode(false);
        prefs->setFirstFrameNumber(1);
        prefs->setTimeViewUpdateMode(QVPreferenceManager::kQVTimeViewUpdatePage);
    }
    ~TimingPreferencesTest() override
    {
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setDisplayTimecode(_timecode);
        prefs->setFirstFrameNumber(_firstFrame);
        prefs->setTimeViewUpdateMode(_updateMode);
        if (_oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfig.c_str(), 1);
        if (!_folder.empty())
            std::filesystem::remove_all(_folder);
    }

    static QVPreferenceManager& prefs() { return *QVPreferenceManager::Instance(); }

    /// A document whose scene runs `frames` frames at `rate` from 0.
    static std::unique_ptr<QVDocument> makeDocument(double rate = 30.0, std::int64_t frames = 300)
    {
        auto document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        scene->getSettings().setFrameRate(rate, false);
        const CMTime frame = scene->getSettings().getFrameDuration();
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMultiply(frame, static_cast<std::int32_t>(frames))));
        scene->setPlayRange(scene->getTimeRange());
        scene->setCurrentTime(kCMTimeZero);
        return document;
    }

private:
    std::string _folder;
    std::string _oldConfig;
    bool _timecode = false;
    double _firstFrame = 1;
    QVPreferenceManager::QVTimeViewUpdateMode _updateMode = QVPreferenceManager::kQVTimeViewUpdatePage;
};

} // namespace qvtimingtest
