/*
 * Builds usage messages from key and value pairs, writes them to the debug log and hands them to
 * an observer if one is set. The public logging functions shape their pairs and end in send, which
 * puts the domain first. Except for QVMsgTracerLogMsgWithKeys, they test the enable flag before
 * anything else. Clock, defaults store, observer, plug-in resolver and bundle identifier are
 * replaceable and share one mutex.
 */
#include <Talvex/Application/QVUsageLogging.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <kernwell/KWUUID.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// The enable flag: on when the framework is loaded. Switched on the main
// thread (the style previews' sentry), read by render threads that log what
// they build.
std::atomic<bool> gLoggingEnabled{true};

// The replaceable parts, read and written under `mutex`. Readers copy what they need and release
// the lock before calling it, because a callback that used one of the setters would otherwise lock
// the same mutex twice.
struct Wiring {
    std::mutex mutex;
    std::function<double()> clock;
    rt::UserDefaults* defaults = nullptr;
    std::function<void(const QVMsgTracerMessage&)> observer;
    QVMsgTracerPluginResolver resolver;
    std::string bundleID = rt::UserDefaults::kApplicationDomainName;
};

Wiring& wiring()
{
    static Wiring* w = new Wiring;  // never destroyed: messages may come late
    return *w;
}

double now()
{
    std::function<double()> clock;
    {
        std::lock_guard<std::mutex> lock(wiring().mutex);
        clock = wiring().clock;
    }
    if (clock)
        return clock();
    // Wall-clock seconds since the epoch can be compared with a time stored by an earlier run,
    // which QVMsgTracerLogAppStats relies on.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

rt::UserDefaults& defaults()
{
    std::lock_guard<std::mutex> lock(wiring().mutex);
    // The reference is used after the lock is gone, so an installed store must outlive the logging
    // that uses it.
    return wiring().defaults ? *wiring().defaults : rt::UserDefaults::standard();
}

std::string key(const char* name) { return std::string(kQVMsgTracerKeyPrefix) + name; }
std::string domain(const char* name) { return std::string(kQVMsgTracerDomainPrefix) + name; }

// Creates, "sends" (records locally) and frees one message.
void send(const std::string& domainText, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    QVMsgTracerMessage message;
    message.pairs.emplace_back(key("domain"), domainText);
    for (const auto& pair : pairs)
        message.pairs.push_back(pair);

    std::string line = "usage:";
    for (const auto& [k, v] : message.pairs)
        line += " " + k + "=" + v;
    rt::Log::debug(line);

    std::function<void(const QVMsgTracerMessage&)> observer;
    {
        std::lock_guard<std::mutex> lock(wiring().mutex);
        // The copy keeps the observer callable even if another thread replaces it meanwhile; that
        // thread's change counts from the next message.
        observer = wiring().observer;
    }
    if (observer)
        observer(message);
}

std::string decimal(std::int64_t v) { return std::to_string(v); }

std::string fixed(double v)
{
    char buffer[64];
    // Six decimals, so 29.97 becomes "29.970000".
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

void logFeature(const char* feature, const char* detail)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Without a feature nothing is sent; without a detail only the second signature is left out.
    if (!feature)
        return;
    pairs.emplace_back(key("signature"), feature);
    if (detail)
        pairs.emplace_back(key("signature2"), detail);
    pairs.emplace_back(key("summarize"), "YES");
    send(domain("feature_usage"), pairs);
}

// The plug-in facts of an effect plug-in's object (a filter or generator of
// the effects plug-in interface: it has a QVExtendaSharedBase part); nothing
// for any other object.
std::optional<QVMsgTracerPluginInfo> effectPlugInFacts(QVObjectManipulator* object)
{
    const auto* plugIn = dynamic_cast<const QVExtendaSharedBase*>(object);
    if (!plugIn)
        return std::nullopt;
    QVMsgTracerPluginInfo info;
    info.foreignMaker = plugIn->isExternal();
    info.pluginUUID = plugIn->getPluginUUID().toUTF8();
    info.isPKPlugIn = plugIn->isPKPlugIn();
    // An empty name leaves displayName unset, so the feature is logged without a second signature.
    if (const KWString name = plugIn->getDisplayName(); !name.empty())
        info.displayName = name.toUTF8();
    return info;
}

const char* const kThemes[8] = {"Classic", "Modern", "Bold", "Minimal", "Cinematic", "Sports", "News", "Travel"};
const char* const kForms[3] = {"Open", "Menu", "Lower Third"};

} // namespace

std::optional<std::string> QVMsgTracerMessage::value(const std::string& keyName) const
{
    // Callers give the name without prefix, as in value("domain"). Pairs whose keys lack the
    // prefix are not found, and the first match wins.
    const std::string full = key(keyName.c_str());
    for (const auto& [k, v] : pairs)
        if (k == full)
            return v;
    return std::nullopt;
}

bool QVMsgTracerIsLoggingEnabled() { return gLoggingEnabled; }
void QVMsgTracerEnableLogging(bool enable) { gLoggingEnabled = enable; }

// Sets the flag for the sentry's lifetime and then puts back the value found here, so nested
// sentries must end in reverse order. The flag is process-wide: other threads' logging is switched
// as well.
QVMsgTracerEnableSentry::QVMsgTracerEnableSentry(bool enable)
    : _previous(gLoggingEnabled.load())
{
    gLoggingEnabled = enable;
}

QVMsgTracerEnableSentry::~QVMsgTracerEnableSentry() { gLoggingEnabled = _previous; }

std::int64_t QVMsgTracerRoundToTwoSignificantDigits(double v)
{
    // log10 of 0 is minus infinity, so zero is answered before the scaling.
    if (v == 0.0)
        return 0;
    // k is the number of digits before the point for values that are not powers of ten. For 1234,
    // k is 4 and s is 0.01: 12.34 rounds to 12 and scales back to 1200. The absolute value makes
    // -1234 give -1200. A fraction such as 0.5 survives the rounding but is cut to 0 by the
    // conversion to an integer.
    const double k = std::ceil(std::log10(std::fabs(v)));
    const double s = std::pow(10.0, 2.0 - k);
    return static_cast<std::int64_t>(std::trunc(std::round(v * s) / s));
}

bool QVMsgTracerIsLoggedProjectType(const char* projectType)
{
    if (!projectType)
        return false;
    static const char* const kFixed[] = {"Plexa Project", "Reelton Effect", "Reelton Generator", "Reelton Transition", "Reelton Title"};
    for (const char* name : kFixed)
        if (std::strcmp(name, projectType) == 0)
            return true;
    // Accepts a theme, one space and a form, such as "Bold Lower Third"; a theme alone fails. The
    // comparison is exact, including case.
    for (const char* theme : kThemes)
        for (const char* form : kForms)
            if (std::string(theme) + " " + form == projectType)
                return true;
    return false;
}

// Takes key and value texts in turn, ended by a null key. The enable flag is not tested here, so
// callers that should respect it must do so first.
void QVMsgTracerLogMsgWithKeys(const char* domainText, ...)
{
    if (!domainText)
        return;
    std::vector<std::pair<std::string, std::string>> pairs;
    va_list args;
    va_start(args, domainText);
    for (;;) {
        const char* k = va_arg(args, const char*);
        if (!k)
            break;
        const char* v = va_arg(args, const char*);
        // A null value ends the list like a null key: its own pair and every later one are
        // dropped, while the pairs already read are still sent.
        if (!v)
            break;
        // The texts are copied here, so callers may pass pointers into temporaries that last only
        // until the call returns.
        pairs.emplace_back(k, v);
    }
    va_end(args);
    send(domainText, pairs);
}

void QVMsgTracerLogFeatureUsage(const char* feature, const char* detail)
{
    if (!gLoggingEnabled)
        return;
    logFeature(feature, detail);
}

void QVMsgTracerLogMediaUsage(const KWString& type, const KWString& format, const KWString& codec, int width, int height)
{
    if (!gLoggingEnabled)
        return;
    send(domain("media_usage"), {{key("media_type"), type.toUTF8()},
                                 {key("media_format"), format.toUTF8()},
                                 {key("media_codec"), codec.toUTF8()},
                                 {key("media_width"), decimal(width)},
                                 {key("media_height"), decimal(height)}});
}

void QVMsgTracerLogExtendaUsage(QVObjectManipulator* object, const char* feature)
{
    if (!gLoggingEnabled || !object)
        return;
    QVMsgTracerPluginResolver resolver;
    std::string bundleID;
    {
        std::lock_guard<std::mutex> lock(wiring().mutex);
        resolver = wiring().resolver;
        bundleID = wiring().bundleID;
    }
    // An installed resolver replaces effectPlugInFacts entirely; if it answers nothing, the object
    // is logged under its own name.
    const std::optional<QVMsgTracerPluginInfo> plugin = resolver ? resolver(object) : effectPlugInFacts(object);
    if (plugin && plugin->foreignMaker) {
        // A foreign plug-in is identified only by its UUID, so one whose UUID does not parse is
        // not logged at all, not even by name.
        if (!KWUUID::fromString(std::string_view(plugin->pluginUUID)))
            return;
        const int kind = plugin->isPKPlugIn ? 3 : 2;
        send(domain("3rd_party_extenda_usage"), {{key("signature"), plugin->pluginUUID},
                                                 {key("signature2"), decimal(kind)},
                                                 {key("signature3"), bundleID},
                                                 {key("summarize"), "YES"}});
        return;
    }
    if (plugin) {
        // Plug-ins that are not foreign go out as ordinary feature usage, with the display name as
        // detail when there is one.
        logFeature(feature, plugin->displayName ? plugin->displayName->c_str() : nullptr);
        return;
    }
    const std::string name = object->getName().toUTF8();
    logFeature(feature, name.c_str());
}

void QVMsgTracerLogNewProjectInfo(const char* projectType, const char* preset, std::int64_t duration, int width, int height, double frameRate)
{
    // The type check also turns away null, which could not become a text in the pairs below.
    if (!gLoggingEnabled || !QVMsgTracerIsLoggedProjectType(projectType))
        return;
    const std::int64_t rounded = QVMsgTracerRoundToTwoSignificantDigits(static_cast<double>(duration));
    // A missing preset is sent as an empty text, because a std::string cannot be built from a null
    // pointer.
    send(domain("new_project_info"), {{key("project_type"), projectType},
                                      {key("project_preset"), preset ? preset : ""},
                                      {key("project_frame_rate"), fixed(frameRate)},
                                      {key("project_duration"), decimal(rounded)},
                                      {key("project_width"), decimal(width)},
                                      {key("project_height"), decimal(height)}});
}

void QVMsgTracerLogUIUsage(const char* a, const char* b, const char* c)
{
    if (!gLoggingEnabled)
        return;
    // A null among a, b and c cuts the message there: with b null only the first signature goes
    // out, without the summarize pair.
    QVMsgTracerLogMsgWithKeys(domain("ui.usage").c_str(), key("signature").c_str(), a, key("signature2").c_str(), b,
                              key("signature3").c_str(), c, key("summarize").c_str(), "YES", nullptr);
}

void QVMsgTracerLogPlexaEffectUsageV2(const char* a, const char* b, const char* c, const char* d)
{
    if (!gLoggingEnabled)
        return;
    QVMsgTracerLogMsgWithKeys(domain("effect.usage.v2").c_str(), key("signature").c_str(), a, key("signature2").c_str(), b,
                              key("signature3").c_str(), c, key("result").c_str(), d, key("summarize").c_str(), "YES",
                              nullptr);
}

void QVMsgTracerLogShareDestination(const char* destination)
{
    if (!gLoggingEnabled)
        return;
    // With a null destination the message carries the domain pair alone.
    QVMsgTracerLogMsgWithKeys(domain("share_destinations").c_str(), key("signature").c_str(), destination,
                              key("summarize").c_str(), "YES", nullptr);
}

void QVMsgTracerLogShareRenderSettings(const char* settingName, int value)
{
    if (!gLoggingEnabled)
        return;
    const std::string v = decimal(value);
    // Shares its domain with QVMsgTracerLogUIUsage; the fixed second signature tells the two
    // apart.
    QVMsgTracerLogMsgWithKeys(domain("ui.usage").c_str(), key("signature").c_str(), settingName,
                              key("signature2").c_str(), "Share Render Settings", key("signature3").c_str(), v.c_str(),
                              key("summarize").c_str(), "YES", nullptr);
}

void QVMsgTracerLogAppStats(double uptime, double activeTime)
{
    if (!gLoggingEnabled)
        return;
    // 3725.8 is cut to 3725 and then sent as 3700.
    const std::int64_t up = QVMsgTracerRoundToTwoSignificantDigits(std::trunc(uptime));
    const std::int64_t active = QVMsgTracerRoundToTwoSignificantDigits(std::trunc(activeTime));

    rt::UserDefaults& store = defaults();
    const std::int64_t n = store.integerForKey(kQVMessageTracerLaunchCountKey);
    const double t = store.doubleForKey(kQVMessageTracerLastLoggedWeekKey);
    const double current = now();

    // A stored time of 0 is taken as no time yet. Once more than a week has passed, the count is
    // sent, the counter removed and a new week started; until then each call only raises the
    // counter.
    if (t > 0 && current - t > kQVMsgTracerWeekSeconds) {
        // The current call is included. Counts up to 100 go out exactly, so n of 41 sends 42;
        // above that they are rounded, so n of 122 makes 123 and sends 120.
        const std::int64_t count = n >= 100 ? QVMsgTracerRoundToTwoSignificantDigits(static_cast<double>(n + 1)) : n + 1;
        send(domain("launch_count"), {{key("app_launch_count"), decimal(count)}});
        store.removeObject(kQVMessageTracerLaunchCountKey);
        store.setDouble(kQVMessageTracerLastLoggedWeekKey, current);
    } else {
        store.setInteger(kQVMessageTracerLaunchCountKey, n + 1);
        // Only the first call sets the start of the week; moving it on each call would keep the
        // week from running out.
        if (t == 0)
            store.setDouble(kQVMessageTracerLastLoggedWeekKey, current);
    }
    send(domain("app_stats"), {{key("app_uptime"), decimal(up)}, {key("app_active_time"), decimal(active)}});
}

void QVMsgTracerLogTextLanguage(const char* a, int count, const char* b, const char* c)
{
    if (!gLoggingEnabled)
        return;
    // A count of 157 is sent as 160.
    const std::string v = decimal(QVMsgTracerRoundToTwoSignificantDigits(count));
    QVMsgTracerLogMsgWithKeys(domain("text.language").c_str(), key("signature").c_str(), a, key("signature2").c_str(), b,
                              key("signature3").c_str(), c, key("value").c_str(), v.c_str(), key("summarize").c_str(),
                              "YES", nullptr);
}

void QVMsgTracerSetClock(std::function<double()> clock)
{
    std::lock_guard<std::mutex> lock(wiring().mutex);
    // An empty function brings back the system clock.
    wiring().clock = std::move(clock);
}

void QVMsgTracerSetUserDefaults(rt::UserDefaults* store)
{
    std::lock_guard<std::mutex> lock(wiring().mutex);
    // The pointer is kept without ownership; null goes back to the standard store.
    wiring().defaults = store;
}

void QVMsgTracerSetMessageObserver(std::function<void(const QVMsgTracerMessage&)> observer)
{
    std::lock_guard<std::mutex> lock(wiring().mutex);
    wiring().observer = std::move(observer);
}

void QVMsgTracerSetPluginResolver(QVMsgTracerPluginResolver resolver)
{
    std::lock_guard<std::mutex> lock(wiring().mutex);
    // An empty resolver brings back effectPlugInFacts.
    wiring().resolver = std::move(resolver);
}

void QVMsgTracerSetApplicationBundleID(std::string bundleID)
{
    std::lock_guard<std::mutex> lock(wiring().mutex);
    // An empty identifier restores the default domain name, so the third signature of foreign
    // plug-in messages is not set to an empty text from here.
    wiring().bundleID = bundleID.empty() ? std::string(rt::UserDefaults::kApplicationDomainName) : std::move(bundleID);
}
