/*
 * Supplies the project presets behind a shared manager, which can be swapped for another, and
 * answers three kinds of question: which preset a document uses, which one fits a frame size, and
 * what the default preset holds. Loading and listing come from QVPresetManager, which gets its
 * QVProjectPreset objects through the two make overrides. The free functions at the end forward to
 * whichever manager sharedInstance answers at that moment. A hook registered at load time lets
 * QVDocument reach the default preset through the same path.
 */
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/UserDefaults.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

std::once_flag gSharedPresetManagerOnce;
std::shared_ptr<QVProjectPresetManager> gSharedPresetManager;
std::shared_ptr<QVProjectPresetManager> gPresetManagerReplacement;
// Lets sharedInstance look for a replacement without a lock. It doesn't own the manager:
// gPresetManagerReplacement does, so the two must change together.
std::atomic<QVProjectPresetManager*> gPresetManagerReplacementPointer{nullptr};

// The file name without folder or last extension: "/a/Wide.v2.preset" gives "Wide.v2". An empty
// path, or one ending in a slash, gives an empty name.
std::string recordedPresetName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    // A dot in first place is not taken as the start of an extension, so ".preset" stays whole
    // instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        file.erase(dot);
    return file;
}

// T is deduced from both arguments, so the value must have exactly the pointer's type: 0.0, not 0,
// for a double.
template <class T>
void putIfWanted(T* pointer, T value)
{
    if (pointer)
        *pointer = value;
}

bool documentPresetHook(QVDocumentPresetSettings& settings)
{
    int width = 0, height = 0;
    double rate = 0.0, ratio = 0.0;
    QVFieldRenderingMode field = 0;
    // All five values are written whether or not a preset is found, so on false the settings are
    // overwritten with zeros.
    const bool found = GetDefaultPresetSettings(&width, &height, &rate, &ratio, &field);
    settings.width = std::uint32_t(width);
    settings.height = std::uint32_t(height);
    settings.frameRate = rate;
    settings.pixelAspectRatio = ratio;
    settings.fieldRenderingMode = std::uint32_t(field);
    return found;
}

/// Documents read without scene settings take the default preset's as soon
/// as the framework is loaded.
const bool gPresetHookRegistered = [] {
    // Only stores the function's address; no manager is made until the hook is first called.
    QVDocument::setDefaultPresetHook(&documentPresetHook);
    return true;
}();

} // namespace

QVProjectPresetManager& QVProjectPresetManager::sharedInstance()
{
    // Checked on every call and before the once block, so a replacement put in place early keeps
    // the standard manager from being made at all.
    if (QVProjectPresetManager* replacement = gPresetManagerReplacementPointer.load(std::memory_order_acquire))
        return *replacement;
    // Threads that arrive together wait here until one has finished the constructor, including its
    // loading of the folders.
    std::call_once(gSharedPresetManagerOnce, [] {
        QVProjectPresetManager* manager = new QVProjectPresetManager(nullptr);
        gSharedPresetManager.reset(manager);
    });
    return *gSharedPresetManager;
}

std::shared_ptr<QVProjectPresetManager> QVProjectPresetManager::replaceSharedInstance(
    std::shared_ptr<QVProjectPresetManager> manager)
{
    // The old manager is held here until the pointer has moved on, so the pointer never refers to
    // a destroyed one. Once the caller drops the answer it may be destroyed, so references taken
    // from sharedInstance must not outlive it. Calls to this method must not overlap, as the
    // shared pointers are moved without a lock.
    std::shared_ptr<QVProjectPresetManager> previous = std::move(gPresetManagerReplacement);
    gPresetManagerReplacement = std::move(manager);
    gPresetManagerReplacementPointer.store(gPresetManagerReplacement.get(), std::memory_order_release);
    return previous;
}

QVProjectPresetManager::QVProjectPresetManager(rt::UserDefaults* defaults)
    : QVPresetManager(kFolderName, kExtension, defaults)
{
    (void)gPresetHookRegistered;
    // Written with this-> because the parameter of the same name, which may be null, hides the
    // method.
    this->defaults().registerDefaults({{kAlwaysUseDefaultPresetKey, rt::PropertyList("0")}});
    // Called from this body, not from the base constructor, because the make overrides only take
    // effect once the base part is built.
    loadPresets();
}

QVPresetRef QVProjectPresetManager::makePreset(const std::string& path, const std::string& name,
                                               const std::string& tag) const
{
    return std::make_shared<QVProjectPreset>(path, name, tag);
}

QVPresetRef QVProjectPresetManager::makePresetFromFile(const std::string& path) const
{
    return std::make_shared<QVProjectPreset>(path);
}

std::shared_ptr<QVProjectPreset> QVProjectPresetManager::projectPresetAtIndex(int index) const
{
    // A null or a preset of another kind comes out as null, so callers need just one test.
    return std::dynamic_pointer_cast<QVProjectPreset>(presetAtIndex(index));
}

std::shared_ptr<QVProjectPreset> QVProjectPresetManager::defaultProjectPreset() const
{
    return std::dynamic_pointer_cast<QVProjectPreset>(defaultPreset());
}

int QVProjectPresetManager::presetIndexForDocument(const QVDocument& document) const
{
    const QVScene* scene = document.getScene();
    if (!scene)
        return -1;
    const QVSceneSettings& settings = scene->getSettings();
    const std::string recordedPath = settings.presetPath.toUTF8();
    const std::string recordedName = recordedPresetName(recordedPath);
    const double displayRate = settings.getDisplayFrameRate();
    int candidate = -1;
    for (unsigned i = 0; i < numPresets(); ++i) {
        // i counts every visible preset, skipped ones too, so the answer can be passed back to
        // projectPresetAtIndex.
        const auto preset = projectPresetAtIndex(int(i));
        if (!preset)
            continue;
        // The tolerances absorb rounding, not different rates: 29.97 and 30000/1001 are about
        // 0.00003 apart and don't match.
        const bool matches = preset->width() == settings.width && preset->height() == settings.height &&
                             std::fabs(preset->pixelAspectRatio() - settings.pixelAspectRatio) < 1e-6 &&
                             preset->fieldRenderingMode() == settings.fieldRenderingMode &&
                             std::fabs(preset->frameRate() - displayRate) < 1e-7 &&
                             preset->get360ProjectMode() == settings.get360ProjectMode();
        if (!matches)
            continue;
        // The path counts only once the settings match, so a document changed after its preset was
        // applied no longer reports that preset.
        if (preset->path() == recordedPath)
            return int(i);
        // The first match fills the empty candidate, and later ones replace it only by name. With
        // matches at 1, 3 and 6, where 3 and 6 bear the recorded name, the answer is 6; if none
        // does, it is 1.
        if (candidate < 0 || (!recordedName.empty() && preset->name() == recordedName))
            candidate = int(i);
    }
    return candidate;
}

std::shared_ptr<QVProjectPreset> QVProjectPresetManager::matching(double width, double height,
                                                                  const double* frameRate) const
{
    const auto matches = [&](const QVProjectPreset& preset) {
        // Exact comparison, unlike presetIndexForDocument: a width of 720.5 matches nothing, and a
        // rate must be the very same double. A null frameRate accepts any rate.
        return double(preset.width()) == width && double(preset.height()) == height &&
               (!frameRate || preset.frameRate() == *frameRate);
    };
    // Built-in (read-only) presets first, then any.
    for (const QVPresetRef& any : allPresets())
        if (auto preset = std::dynamic_pointer_cast<QVProjectPreset>(any); preset && matches(*preset) &&
                                                                         !preset->isWritable())
            return preset;
    for (const QVPresetRef& any : allPresets())
        if (auto preset = std::dynamic_pointer_cast<QVProjectPreset>(any); preset && matches(*preset))
            return preset;
    return nullptr;
}

std::shared_ptr<QVProjectPreset> QVProjectPresetManager::presetMatchingSize(double width, double height) const
{
    return matching(width, height, nullptr);
}

std::shared_ptr<QVProjectPreset> QVProjectPresetManager::presetMatchingSize(double width, double height,
                                                                            double frameRate) const
{
    return matching(width, height, &frameRate);
}

bool QVProjectPresetManager::defaultPresetSettings(int* width, int* height, double* frameRate,
                                                   double* pixelAspectRatio, QVFieldRenderingMode* fieldMode) const
{
    const std::shared_ptr<QVProjectPreset> preset = defaultProjectPreset();
    // A preset that does not read (or was edited by hand) would give a
    // project of no size or no rate: no default then.
    if (!preset || !preset->hasUsableSettings()) {
        // Zeros are written so that a caller who ignores the result doesn't go on with old values.
        putIfWanted(width, 0);
        putIfWanted(height, 0);
        putIfWanted(frameRate, 0.0);
        putIfWanted(pixelAspectRatio, 0.0);
        putIfWanted(fieldMode, QVFieldRenderingMode(0));
        return false;
    }
    putIfWanted(width, preset->width());
    putIfWanted(height, preset->height());
    putIfWanted(frameRate, preset->frameRate());
    putIfWanted(pixelAspectRatio, preset->pixelAspectRatio());
    putIfWanted(fieldMode, QVFieldRenderingMode(preset->fieldRenderingMode()));
    return true;
}

bool QVProjectPresetManager::matchingPresetInfo(int width, int height, const QVScene* scene, double* frameRate,
                                                double* pixelAspectRatio, QVFieldRenderingMode* fieldMode) const
{
    // Set before the search so that they hold when nothing matches. frameRate gets no such value:
    // without a match the caller's number stays.
    putIfWanted(pixelAspectRatio, 1.0);
    putIfWanted(fieldMode, QVFieldRenderingMode(0));
    std::shared_ptr<QVProjectPreset> preset;
    // The scene's rate is used only when the caller also wants a rate back; otherwise size alone
    // decides.
    if (scene && frameRate)
        preset = presetMatchingSize(width, height, scene->getSettings().getDisplayFrameRate());
    // Size alone is the fallback, so the rate given back may differ from the scene's: a 25 fps
    // scene whose size exists only at 30 gets 30.
    if (!preset)
        preset = presetMatchingSize(width, height);
    if (!preset)
        return false;
    putIfWanted(pixelAspectRatio, preset->pixelAspectRatio());
    putIfWanted(fieldMode, QVFieldRenderingMode(preset->fieldRenderingMode()));
    putIfWanted(frameRate, preset->frameRate());
    return true;
}

bool GetMatchingPresetInfo(int width, int height, const QVScene* scene, double* frameRate, double* pixelAspectRatio,
                           QVFieldRenderingMode* fieldMode)
{
    return QVProjectPresetManager::sharedInstance().matchingPresetInfo(width, height, scene, frameRate,
                                                                       pixelAspectRatio, fieldMode);
}

bool GetDefaultPresetSettings(int* width, int* height, double* frameRate, double* pixelAspectRatio,
                              QVFieldRenderingMode* fieldMode)
{
    return QVProjectPresetManager::sharedInstance().defaultPresetSettings(width, height, frameRate,
                                                                          pixelAspectRatio, fieldMode);
}
