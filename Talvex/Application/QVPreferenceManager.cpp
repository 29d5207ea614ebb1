/*
 * Keeps typed preference values in a user-defaults store under prefixed keys and prepares that
 * store once, at construction. Construction discards unreadable colours, registers the defaults,
 * then fills a colour cache and a render-settings record from what the store answers. Plain values
 * go straight through to the store on each call, while cached colours are served from shared
 * pointers guarded by a spin lock and must be written through the cache's own setter. A separate
 * process-wide list of document hooks, with its own mutex, carries notifications and render
 * cancellation to the registered documents.
 */
#include <Talvex/Application/QVPreferenceManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>

#include <kernwell/KWColorSpaceCache.h>

#include <Vantrix/VxMaterial.h>

#include <reelbase/RBPMRSimpleTimer.h>

#include <runtime/Locations.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <mutex>
#include <utility>

QVPreferenceManager* QVPreferenceManager::_instance = nullptr;

namespace {

// The header spells two full keys with this same prefix, so a change made only here would part
// them from keyFor and leave values already stored out of reach.
constexpr const char* kKeyPrefix = "QVPreferenceManager::";

// Stored colours that a damaged archive must not shadow: checked at start-up.
constexpr const char* kColorKeyNames[] = {
    "DefaultProjectBGColor", "PreviewBackgroundColor", "GridColor", "GuidesColor",
    "SmartGuidesColor", "SafeZonesColor", "FilmZonesColor", "RotoshapeFillColor",
    "RotoshapeOutlineColor", "GroundPlaneColor1", "GroundPlaneColor2",
};

// The colours served from the cache, in CachedColor order.
constexpr const char* kCachedColorNames[] = {
    "PreviewBackgroundColor", "GridColor", "GuidesColor", "SmartGuidesColor",
    "SafeZonesColor", "FilmZonesColor", "GroundPlaneColor1", "GroundPlaneColor2",
};

// One registry serves the whole process, whichever store a call is made on; the mutex guards both
// the counter and the list.
struct DocumentHooks {
    std::mutex mutex;
    // Counts up from 1 and is not wound back on removal, so a removed hook's token is not given to
    // a later one.
    QVPreferenceManager::DocumentHookToken nextToken = 1;
    std::vector<std::pair<QVPreferenceManager::DocumentHookToken, QVPreferenceManager::DocumentHook>> hooks;
};

DocumentHooks& documentHooks()
{
    static DocumentHooks* hooks = new DocumentHooks; // outlives every static user
    return *hooks;
}

// Hands out a copy so that hooks run with the mutex released: a hook may then add or remove hooks
// without deadlocking on the non-recursive mutex. A pass works on the hooks registered when it
// began.
std::vector<QVPreferenceManager::DocumentHook> currentDocumentHooks()
{
    DocumentHooks& all = documentHooks();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::vector<QVPreferenceManager::DocumentHook> copy;
    copy.reserve(all.hooks.size());
    for (const auto& entry : all.hooks)
        copy.push_back(entry.second);
    return copy;
}

// Times the store's construction: started before the first step, stopped
// and reported after the last, or on the way out when a step throws.
class ConstructionTimer {
public:
    ConstructionTimer() { RBPMRSimpleTimerStart(&_timer); }
    ~ConstructionTimer()
    {
        RBPMRSimpleTimerStopAndReportElapsedTime(&_timer, "Plexa Effect", "QVPreferenceManager::QVPreferenceManager",
                                                 "milliseconds", 1000.0);
    }
    // A copy would stop and report the timer a second time from its own destructor.
    ConstructionTimer(const ConstructionTimer&) = delete;
    ConstructionTimer& operator=(const ConstructionTimer&) = delete;

private:
    RBPMRSimpleTimer _timer{};
};

} // namespace

QVPreferenceManager* QVPreferenceManager::Instance()
{
    // The pointer is assigned only after the constructor returns, so code reached from the
    // constructor still sees null in _instance and must not call Instance(), which would re-enter
    // the same flag. If the constructor throws, the flag stays unset and the next call tries
    // again.
    static std::once_flag once;
    std::call_once(once, [] { _instance = new QVPreferenceManager(); });
    return _instance;
}

std::string QVPreferenceManager::keyFor(const char* name)
{
    // For example, "GridColor" becomes "QVPreferenceManager::GridColor". The name must not be
    // null.
    return std::string(kKeyPrefix) + name;
}

QVPreferenceManager::QVPreferenceManager() : QVPreferenceManager(rt::UserDefaults::standard()) {}

QVPreferenceManager::QVPreferenceManager(rt::UserDefaults& defaults) : KWSingleton(0), _defaults(&defaults)
{
    const ConstructionTimer timer;

    // A stored colour that no longer reads as one would hide its default.
    std::vector<std::string> colorKeys;
    for (const char* name : kColorKeyNames)
        colorKeys.push_back(keyFor(name));
    // Done before the defaults are registered and before any colour is read into the cache below.
    defaults.removeUnreadableColors(colorKeys);

    std::map<std::string, rt::PropertyList> registration;
    addProjectDefaults(registration);
    addCanvasDefaults(registration);
    addToolDefaults(registration);
    addRenderingDefaults(registration);
    addInterfaceDefaults(registration);
    // The text checks default to on only for a user who never chose.
    for (const char* name : {"TextSpellCheckMode", "TextGrammarCheckMode"}) {
        const std::string key = keyFor(name);
        // This must run before registerDefaults, while a non-null answer still means a stored
        // choice and not the default itself. A stored false, for instance, is non-null, so the
        // entry is dropped from the registration.
        if (!defaults.objectForKey(key).isNull())
            registration.erase(key);
    }
    defaults.registerDefaults(registration);

    // The enum value indexes both the name table and the cache, so the two lists must keep the
    // same order and length: index 1 reads "GridColor" into kGridColor. An unreadable colour
    // leaves its entry null.
    for (int which = 0; which < kCachedColorCount; ++which) {
        ColorRef entry;
        if (std::optional<KWColor> stored = defaults.colorForKey(keyFor(kCachedColorNames[which]))) {
            // Snapped on a local copy, because the shared colour is const once published.
            KWColor color = *stored;
            snapColor(color);
            entry = std::make_shared<const KWColor>(color);
        }
        _colors[which] = std::move(entry);
    }

    // Added after the colours are cached and before the render switches are read, so moving this
    // line changes which of them can take a value from the suite.
    defaults.addSuite(rt::UserDefaults::kFamilySuiteName);

    // Only these switches of the render settings are kept; the rest start
    // from the renderer's defaults. "CPURendering" is never registered.
    VxRenderingTechnology technology;
    technology.setRasterizeEdges(readBool("RasterizeEdges"));
    technology.setFlagAtIndex(VxRenderingTechnology::kFlagCPU, readBool("CPURendering"));
    // Tests for presence, not truth: a stored false gives GL and still counts as a choice, while a
    // missing key also reads false but counts as none.
    _rendererChosen.store(!defaults.objectForKey(keyFor("CPURendering")).isNull());
    technology.setDebugShaders(readBool("DebugShaders"));
    // Read once and applied twice, so the settings record and the material class start with the
    // same value.
    const bool printShaders = readBool("PrintShaders");
    technology.setPrintShaders(printShaders);
    VxMaterial::setPrintShaders(printShaders);
    _technology = std::make_shared<const VxRenderingTechnology>(technology);

    // The store can also be made without an application object, in which case no content path is
    // set.
    if (theApp)
        theApp->contentPath = KWString(rt::Locations::sharedContentFolder());
}

QVPreferenceManager::~QVPreferenceManager()
{
    // Only the store's own references are dropped; a colour handed out earlier lives on with its
    // holder.
    std::lock_guard<KWSpinLock> lock(_colorLock);
    for (ColorRef& entry : _colors)
        entry.reset();
}

// ---- truth values of any key, listing --------------------------------------

bool QVPreferenceManager::getBool(const KWString& key) const
{
    return _defaults->boolForKey(key.toUTF8());
}

void QVPreferenceManager::setBool(const KWString& key, bool value)
{
    _defaults->setBool(key.toUTF8(), value);
}

std::vector<std::string> QVPreferenceManager::keys() const
{
    return _defaults->allKeys();
}

// ---- documents -------------------------------------------------------------

QVPreferenceManager::DocumentHookToken QVPreferenceManager::addDocumentHook(DocumentHook hook)
{
    DocumentHooks& all = documentHooks();
    std::lock_guard<std::mutex> lock(all.mutex);
    const DocumentHookToken token = all.nextToken++;
    all.hooks.emplace_back(token, std::move(hook));
    return token;
}

void QVPreferenceManager::removeDocumentHook(DocumentHookToken token)
{
    DocumentHooks& all = documentHooks();
    std::lock_guard<std::mutex> lock(all.mutex);
    // A token that is unknown or already removed matches nothing, so the call then has no effect.
    std::erase_if(all.hooks, [token](const auto& entry) { return entry.first == token; });
}

void QVPreferenceManager::postNotification(std::uint32_t flags)
{
    // Hooks are called in registration order on the calling thread; one without a manager is
    // skipped.
    for (const DocumentHook& hook : currentDocumentHooks())
        if (hook.notificationManager)
            hook.notificationManager->postNotification(flags);
}

void QVPreferenceManager::abortRender(bool)
{
    // Queued jobs are cancelled the same way whatever the caller asks.
    for (const DocumentHook& hook : currentDocumentHooks())
        if (hook.abortRender)
            hook.abortRender();
}

KWString QVPreferenceManager::getContentPath() const
{
    return KWString(rt::Locations::sharedContentFolder());
}

void QVPreferenceManager::getContentPath(KWString& path) const
{
    path = getContentPath();
}

// ---- access families -------------------------------------------------------

bool QVPreferenceManager::readBool(const char* name) const
{
    return _defaults->boolForKey(keyFor(name));
}

void QVPreferenceManager::writeBool(const char* name, bool value)
{
    _defaults->setBool(keyFor(name), value);
}

bool QVPreferenceManager::readPresenceBool(const char* name) const
{
    const std::string key = keyFor(name);
    // Unlike readBool, a missing key counts as on. A stored false is non-null, so the second test
    // runs and answers false.
    return _defaults->objectForKey(key).isNull() || _defaults->boolForKey(key);
}

std::int64_t QVPreferenceManager::readInteger(const char* name) const
{
    return _defaults->integerForKey(keyFor(name));
}

void QVPreferenceManager::writeInteger(const char* name, std::int64_t value)
{
    _defaults->setInteger(keyFor(name), value);
}

float QVPreferenceManager::readFloat(const char* name) const
{
    return _defaults->floatForKey(keyFor(name));
}

void QVPreferenceManager::writeFloat(const char* name, float value)
{
    _defaults->setFloat(keyFor(name), value);
}

double QVPreferenceManager::readDouble(const char* name) const
{
    return _defaults->doubleForKey(keyFor(name));
}

void QVPreferenceManager::writeDouble(const char* name, double value)
{
    _defaults->setDouble(keyFor(name), value);
}

KWString QVPreferenceManager::readString(const char* name) const
{
    // A missing string and a stored empty one look the same to the caller.
    return KWString(_defaults->stringForKey(keyFor(name)).value_or(std::string()));
}

void QVPreferenceManager::writeString(const char* name, const KWString& value)
{
    _defaults->setString(keyFor(name), value.toUTF8());
}

void QVPreferenceManager::flush()
{
    // The write functions above do not synchronize by themselves.
    _defaults->synchronize();
}

// ---- colours ---------------------------------------------------------------

void QVPreferenceManager::snapColor(KWColor& color)
{
    // Both comparisons are strict and have no outer bound: 0.9995 becomes 1, 0.0004 becomes 0, 0.5
    // stays, and out-of-range values such as 1.5 or -0.2 end at 1 and 0. Alpha bypasses the snap.
    auto snap = [](float component) {
        if (component > 0.999f)
            component = 1.0f;
        if (component < 0.001f)
            component = 0.0f;
        return component;
    };
    color.setRGBA(snap(color.getRed()), snap(color.getGreen()), snap(color.getBlue()), color.getAlpha());
}

KWColor QVPreferenceManager::getColorInColorSpace(const std::string& key, const KWColorSpaceHandle& space) const
{
    // The key is passed on as given, without the prefix, so the caller supplies it in full.
    return QVGetKWColorInColorSpace(*_defaults, key, space);
}

KWColor QVGetKWColorInColorSpace(const rt::UserDefaults& defaults, const std::string& key,
                                 const KWColorSpaceHandle& space)
{
    std::optional<KWColor> stored = defaults.colorForKey(key);
    if (!stored)
        return KWColor(0.0f, 0.0f, 0.0f, 0.0f, space);
    float red = 0, green = 0, blue = 0, alpha = 0;
    // Conversion comes before snapping, so the thresholds apply to the components in the requested
    // space, not in the stored one.
    stored->getRGBA(space, red, green, blue, alpha);
    KWColor color(red, green, blue, alpha, space);
    QVPreferenceManager::snapColor(color);
    return color;
}

QVPreferenceManager::ColorRef QVPreferenceManager::cachedColor(CachedColor which) const
{
    std::lock_guard<KWSpinLock> lock(_colorLock);
    // The shared pointer is copied under the lock, so the caller's colour stays alive even if a
    // setter replaces the entry right afterwards.
    return _colors[which];
}

namespace {

// The colour in sRGB; nothing when it has no convertible space.
std::optional<KWColor> inSRGB(const KWColor& color)
{
    // Covers both obtaining the sRGB space and converting, so a failure in either becomes an empty
    // result the setters can act on.
    try {
        const KWColorSpaceHandle srgb = KWColorSpaceCache::nssRGB();
        float red = 0, green = 0, blue = 0, alpha = 0;
        color.getRGBA(srgb, red, green, blue, alpha);
        return KWColor(red, green, blue, alpha, srgb);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void QVPreferenceManager::setCachedColor(CachedColor which, const char* name, const KWColor& color)
{
    // Conversion, the store write and the allocation all happen before the spin lock is taken,
    // which leaves only a pointer swap inside it. The caller must pass the name that belongs to
    // the enum value, or the cache and the store would disagree about which colour changed.
    const std::optional<KWColor> converted = inSRGB(color);
    if (converted)
        _defaults->setColor(keyFor(name), *converted);
    else
        _defaults->removeObject(keyFor(name));
    ColorRef entry = converted ? std::make_shared<const KWColor>(*converted) : nullptr;
    // Declared after entry on purpose: locals are destroyed in reverse order, so the lock is
    // released before entry lets go of the old colour.
    std::lock_guard<KWSpinLock> lock(_colorLock);
    _colors[which].swap(entry);
    // The old colour is released after the lock, as the last reference may go here.
}

QVPreferenceManager::ColorRef QVPreferenceManager::readOnDemandColor(const char* name) const
{
    // Nothing is kept between calls, so no lock is taken and each call returns a separate object.
    std::optional<KWColor> stored = _defaults->colorForKey(keyFor(name));
    if (!stored)
        return nullptr;
    KWColor color = *stored;
    snapColor(color);
    return std::make_shared<const KWColor>(color);
}

void QVPreferenceManager::setReadOnDemandColor(const char* name, const KWColor& color)
{
    // With no cache entry to update, the store write is the whole change; a colour that cannot be
    // converted removes the key, as in setCachedColor.
    if (const std::optional<KWColor> converted = inSRGB(color))
        _defaults->setColor(keyFor(name), *converted);
    else
        _defaults->removeObject(keyFor(name));
}
