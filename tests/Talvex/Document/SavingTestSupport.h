#pragma once

// What the saving tests share: an application with the built-in factories, a
// scratch preference store, scripted answers, a manual main loop (the media
// copier runs its modal session on it), free space set by the test, and
// projects whose footage names real still images in a scratch folder.

#include "DocumentTestSupport.h"
#include "support/PNGPadding.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveController.h>
#include <Talvex/Document/QVSaveManager.h>

#include <footloom/FLMediaManager.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/VolumeSpace.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace savetest {

inline constexpr KWUUID kFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

inline std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}


inline mode_t modeOf(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/// Makes writes past `bytes` into any file fail (EFBIG) while it lives: a
/// failing write that permissions cannot give, since tests may run as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit limit = _previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _previous{};
    void (*_previousHandler)(int) = SIG_DFL;
};

class SavingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-saving-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&interaction);
        rt::MainLoop::install(&loop);
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        rt::VolumeSpace::setProvider([this](const std::string&) -> std::optional<std::uint64_t> { return freeBytes; });
        resetShared();
    }
    void TearDown() override
    {
        resetShared();
        rt::VolumeSpace::setProvider({});
        theApp = nullptr;
        rt::MainLoop::install(nullptr);
        rt::Interaction::install(nullptr);
        rt::Log::setSink(nullptr);
        // Tests make folders read-only; make everything removable again.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(_folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(_folder, error);
    }

    /// The shared save manager and controller as a new process has them.
    static void resetShared()
    {
        QVSaveManager& manager = QVSaveManager::sharedInstance();
        manager.setDoc(nullptr);
        manager.setSaveMethod(kQVCollectNone);
        manager.setSaveTemplateMethod(kQVCollectNone);
        manager.setIncludeUnused(false);
        QVSaveController::sharedInstance().panelDidEnd();
    }

    std::string path(const std::string& relative) const { return _folder + "/" + relative; }

    /// A copy of the sample still at relative (folders made as needed).
    std::string still(const std::string& relative) const
    {
        const std::string target = path(relative);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::filesystem::copy_file(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.png"), target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    /// The sample still grown by extra bytes: a large medium.
    std::string largeStill(const std::string& relative, std::size_t extra) const
    {
        const std::string target = still(relative);
        padPNG(target, extra);
        return target;
    }

    /// Adds a footage item for the still at file: shown by a layer (used) or
    /// only in the media list.
    QVFootage* addFootage(QVObjCDocument& document, const std::string& file, bool used)
    {
        QVScene* scene = document.getDocument()->getScene();
        EXPECT_NE(scene, nullptr);
        const KWURL url{KWString(file)};
        auto* footage = dynamic_cast<QVFootage*>(app.createSceneNode(kFootageClassID, url.getFilename(), 0));
        EXPECT_NE(footage, nullptr);
        if (!scene || !footage)
            return nullptr;
        std::shared_ptr<FLClip> clip;
        EXPECT_EQ(FLMediaManager::getInstance().open(url, clip, nullptr, true, nullptr), 0) << file;
        footage->setClip(clip);
        footage->setURL(url);
        const std::uint32_t flags = used ? QVScene::kFootageVisual : QVScene::kFootageAddItem;
        EXPECT_TRUE(scene->addFootageNode(footage, nullptr, KWVector2<float>(0.0f, 0.0f), true, flags, kCMTimeZero,
                                          kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
        return footage;
    }

    std::string _folder;
    doctest::ScratchPreferences preferences;
    rt::ScriptedInteraction interaction;
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    std::uint64_t freeBytes = 1ull << 40;
};

} // namespace savetest
