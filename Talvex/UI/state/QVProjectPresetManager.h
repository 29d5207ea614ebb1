#pragma once

#include <Talvex/UI/state/QVPresetManager.h>
#include <Talvex/UI/state/QVProjectPreset.h>

#include <cstdint>
#include <memory>

class QVDocument;
class QVScene;

/// Field rendering mode of a project (as in QVSceneSettings.h).
using QVFieldRenderingMode = std::int32_t;

/// The project presets: folder "Project", extension "preset"; the default
/// preset's path is kept under "QVProjectPresetManager::DefaultPreset" and
/// the choice to always use it under
/// "QVProjectPresetManager::alwaysUseDefaultPreset" (registered as "0").
class QV_EXPORT QVProjectPresetManager : public QVPresetManager {
public:
    static constexpr const char* kFolderName = "Project";
    static constexpr const char* kExtension = "preset";
    static constexpr const char* kDefaultPresetKey = "QVProjectPresetManager::DefaultPreset";
    static constexpr const char* kAlwaysUseDefaultPresetKey = "QVProjectPresetManager::alwaysUseDefaultPreset";

    /// The process-wide manager, made (and its folders loaded) on first use.
    /// Safe from any thread; the manager itself is main thread only.
    static QVProjectPresetManager& sharedInstance();
    /// Puts manager in place of the shared one (null: back to the one made
    /// on first use) and answers the one it replaces, or null. For programs
    /// and tests that set up their own folders.
    static std::shared_ptr<QVProjectPresetManager> replaceSharedInstance(
        std::shared_ptr<QVProjectPresetManager> manager);

    /// A manager of its own that loads the folders now. defaults: the store
    /// of its keys (null: the standard store).
    explicit QVProjectPresetManager(rt::UserDefaults* defaults = nullptr);

    /// The project preset at a visible index, or null.
    std::shared_ptr<QVProjectPreset> projectPresetAtIndex(int index) const;
    /// The default preset as a project preset, or null.
    std::shared_ptr<QVProjectPreset> defaultProjectPreset() const;

    /// Index of the visible preset that matches the document's scene
    /// settings (size, pixel aspect ratio within 1e-6, field mode, display
    /// frame rate within 1e-7, 360 mode): the one whose path the settings
    /// record, else the last matching one named as the recorded path's file,
    /// else the first matching one; -1 when none matches.
    int presetIndexForDocument(const QVDocument& document) const;
    /// The first preset (hidden ones included) of exactly that size, a
    /// built-in (not writable) one first; null when none.
    std::shared_ptr<QVProjectPreset> presetMatchingSize(double width, double height) const;
    /// The same, also with exactly that frame rate.
    std::shared_ptr<QVProjectPreset> presetMatchingSize(double width, double height, double frameRate) const;

    /// The default preset's size, frame rate, pixel aspect ratio and field
    /// mode, and true; zeros and false without a default preset, or when its
    /// size, rate or pixel aspect ratio is not positive and finite. Every
    /// pointer may be null.
    bool defaultPresetSettings(int* width, int* height, double* frameRate, double* pixelAspectRatio,
                               QVFieldRenderingMode* fieldMode) const;
    /// What GetMatchingPresetInfo answers, from this manager.
    bool matchingPresetInfo(int width, int height, const QVScene* scene, double* frameRate,
                            double* pixelAspectRatio, QVFieldRenderingMode* fieldMode) const;

protected:
    QVPresetRef makePreset(const std::string& path, const std::string& name, const std::string& tag) const override;
    QVPresetRef makePresetFromFile(const std::string& path) const override;
    const char* defaultPresetKey() const override { return kDefaultPresetKey; }
    const char* alwaysUseDefaultPresetKey() const override { return kAlwaysUseDefaultPresetKey; }

private:
    std::shared_ptr<QVProjectPreset> matching(double width, double height, const double* frameRate) const;
};

/// The pixel aspect ratio, frame rate and field mode of the shared manager's
/// preset of that size (and, with a scene and a frameRate pointer, of the
/// scene's display frame rate when one has it): true when a preset matched.
/// Without one: false, pixel aspect 1.0 and field mode 0. Every pointer may
/// be null.
QV_EXPORT bool GetMatchingPresetInfo(int width, int height, const QVScene* scene, double* frameRate,
                                     double* pixelAspectRatio, QVFieldRenderingMode* fieldMode);

/// The shared manager's defaultPresetSettings; the document's default-preset
/// hook when a project without scene settings is read.
QV_EXPORT bool GetDefaultPresetSettings(int* width, int* height, double* frameRate, double* pixelAspectRatio,
                                        QVFieldRenderingMode* fieldMode);
