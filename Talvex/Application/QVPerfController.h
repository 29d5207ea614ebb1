#pragma once

// The framework's front to Reelbase's performance-measurement facility: the
// shared performance controller, its user-defaults switch and the exported
// plain functions. Everything is recorded in this process only.

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <string>

class RBPMRInstrument;

namespace rt {
class UserDefaults;
}

/// The user default that switches performance monitoring on.
inline constexpr const char* kQVPerformanceMonitoringKey = "PERFORMANCE_MONITORING";

/// Wires RBPerformanceController's switch to the boolean user default
/// "PERFORMANCE_MONITORING" of `defaults` (null: the standard store). The
/// kept answer is forgotten, so the next question reads the store once.
QV_EXPORT void QVPerfControllerUseUserDefaultsSwitch(rt::UserDefaults* defaults);

class QV_EXPORT QVPerfController {
public:
    enum class DumpSwitch { AFE, AllEvents, Engine, Playback, PeaksManager, Save };

    /// The shared controller, made on first request.
    static QVPerfController& shared();

    /// Sets the facility up (pmrInit, then the shared context's parameters
    /// {"enable": "YES", "defaultInstrument": "TeeXML"}) when monitoring is
    /// on; otherwise touches nothing.
    QVPerfController();
    QVPerfController(const QVPerfController&) = delete;
    QVPerfController& operator=(const QVPerfController&) = delete;

    /// The facility's "General" instrument.
    RBPMRInstrument* PMRinstrument() const;

    /// Log one item on the "General" instrument; a null key or value logs
    /// nothing.
    void logItemKey(const char* key, const char* value) const;
    void logItemKeySInt64(const char* key, std::int64_t value) const;
    void logItemKeyDouble(const char* key, double value) const;

    void recordRAMUsage() const;
    void recordDropFrames() const;
    void createBogusLogEntry() const;

    void setCurrentEventDescription(const std::string& description) { _eventDescription = description; }
    const std::string& currentEventDescription() const { return _eventDescription; }

    /// The dump switches: false when made; no other operation sets them.
    void setDumpSwitch(DumpSwitch which, bool on);

    /// True exactly when monitoring is on and the matching switch is set.
    bool dumpAFETimes() const;
    bool dumpAllEventTimes() const;
    bool dumpEngineTimes() const;
    bool dumpPlaybackTimes() const;
    bool dumpPeaksManagerTimes() const;
    bool dumpSaveTimes() const;

private:
    bool _dumpAFETimes = false;
    bool _dumpAllEventTimes = false;
    bool _dumpEngineTimes = false;
    bool _dumpPlaybackTimes = false;
    bool _dumpPeaksManagerTimes = false;
    bool _dumpSaveTimes = false;
    std::string _eventDescription;
};

extern "C" {
QV_EXPORT bool PerfController_monitoringEnabled(void);
QV_EXPORT void PerfController_logItemKeyString(const char* key, const char* value);
QV_EXPORT void PerfController_logItemKeyInt64(const char* key, std::int64_t value);
QV_EXPORT void PerfController_logItemKeyDouble(const char* key, double value);
QV_EXPORT bool PerfController_dumpAFETimes(void);
QV_EXPORT bool PerfController_dumpAllEventTimes(void);
QV_EXPORT bool PerfController_dumpSaveTimes(void);
QV_EXPORT bool PerfController_dumpEngineTimes(void);
}
