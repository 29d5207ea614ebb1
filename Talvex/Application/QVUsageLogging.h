#pragma once

// Usage logging: counts the use of features as structured messages for the
// platform's message-tracing facility. On this platform nothing is
// transmitted: each message becomes one local log line at debug level (and is
// handed to an optional in-process observer, used by tests). The weekly
// launch count is kept in the user defaults.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVObjectManipulator;

namespace rt {
class UserDefaults;
}

/// Key prefix of the message-tracing facility.
inline constexpr const char* kQVMsgTracerKeyPrefix = "org.plexa.message.";
/// The application's own domain prefix.
inline constexpr const char* kQVMsgTracerDomainPrefix = "org.plexa.Plexa.";
/// User-defaults keys of the weekly launch statistics.
inline constexpr const char* kQVMessageTracerLaunchCountKey = "QVMessageTracerLaunchCountKey";
inline constexpr const char* kQVMessageTracerLastLoggedWeekKey = "QVMessageTracerLastLoggedWeekKey";
/// One week in seconds.
inline constexpr double kQVMsgTracerWeekSeconds = 604800.0;

/// One message as it would reach the facility: the full key/value pairs in
/// the order they were set (the domain first).
struct QV_EXPORT QVMsgTracerMessage {
    std::vector<std::pair<std::string, std::string>> pairs;

    /// The value of a key given by its name (without the key prefix).
    std::optional<std::string> value(const std::string& keyName) const;
    bool has(const std::string& keyName) const { return value(keyName).has_value(); }
};

/// What the usage log needs to know of an effect plug-in's object.
struct QVMsgTracerPluginInfo {
    bool foreignMaker = false;     ///< the plug-in comes from another maker
    std::string pluginUUID;        ///< identifier text
    bool isPKPlugIn = false;       ///< out-of-process extension-kit plug-in
    std::optional<std::string> displayName;
};

/// Answers the plug-in facts of an object, or nothing when it is not an
/// effect plug-in's object. The default resolver reads the object's
/// QVExtendaSharedBase part: the foreign-maker mark (isExternal), the
/// plug-in's identifier, whether it runs out of process, its display name.
using QVMsgTracerPluginResolver = std::function<std::optional<QVMsgTracerPluginInfo>(QVObjectManipulator*)>;

QV_EXPORT bool QVMsgTracerIsLoggingEnabled();
QV_EXPORT void QVMsgTracerEnableLogging(bool enable);

/// Scoped switch of the enable flag; restores the value it found.
class QV_EXPORT QVMsgTracerEnableSentry {
public:
    explicit QVMsgTracerEnableSentry(bool enable);
    ~QVMsgTracerEnableSentry();
    QVMsgTracerEnableSentry(const QVMsgTracerEnableSentry&) = delete;
    QVMsgTracerEnableSentry& operator=(const QVMsgTracerEnableSentry&) = delete;

private:
    bool _previous;
};

QV_EXPORT void QVMsgTracerLogFeatureUsage(const char* feature, const char* detail);
QV_EXPORT void QVMsgTracerLogMediaUsage(const KWString& type, const KWString& format, const KWString& codec, int width, int height);
QV_EXPORT void QVMsgTracerLogExtendaUsage(QVObjectManipulator* object, const char* feature);
QV_EXPORT void QVMsgTracerLogNewProjectInfo(const char* projectType, const char* preset, std::int64_t duration, int width, int height, double frameRate);
QV_EXPORT void QVMsgTracerLogUIUsage(const char* a, const char* b, const char* c);
QV_EXPORT void QVMsgTracerLogPlexaEffectUsageV2(const char* a, const char* b, const char* c, const char* d);
QV_EXPORT void QVMsgTracerLogShareDestination(const char* destination);
QV_EXPORT void QVMsgTracerLogShareRenderSettings(const char* settingName, int value);
QV_EXPORT void QVMsgTracerLogAppStats(double uptime, double activeTime);
QV_EXPORT void QVMsgTracerLogTextLanguage(const char* a, int count, const char* b, const char* c);

/// Sends one message: the domain, then key/value pairs alternating, ended by
/// a null key; stops at the first null key or value.
QV_EXPORT void QVMsgTracerLogMsgWithKeys(const char* domain, ...);

/// Rounds to two significant digits (123 → 120, 1234 → 1200, 101 → 100).
QV_EXPORT std::int64_t QVMsgTracerRoundToTwoSignificantDigits(double value);

/// True for the project types whose creation is reported.
QV_EXPORT bool QVMsgTracerIsLoggedProjectType(const char* projectType);

// -- Platform wiring (tests inject their own) -------------------------------

/// The clock in seconds since 1 January 1970; an empty function restores the
/// system clock.
QV_EXPORT void QVMsgTracerSetClock(std::function<double()> clock);
/// The user defaults of the launch statistics; null restores the standard
/// store.
QV_EXPORT void QVMsgTracerSetUserDefaults(rt::UserDefaults* defaults);
/// Receives every message sent, in this process only; empty removes it.
QV_EXPORT void QVMsgTracerSetMessageObserver(std::function<void(const QVMsgTracerMessage&)> observer);
/// Plug-in facts of objects; empty restores the default (the object's
/// QVExtendaSharedBase part).
QV_EXPORT void QVMsgTracerSetPluginResolver(QVMsgTracerPluginResolver resolver);
/// The running application's bundle identifier (reported with third-party
/// plug-in use); empty restores the default.
QV_EXPORT void QVMsgTracerSetApplicationBundleID(std::string bundleID);
