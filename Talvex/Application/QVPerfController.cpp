/*
 * Sends key/value entries and memory figures to the "General" instrument of the PMR facility, and
 * keeps a set of dump switches that read as on only while performance monitoring is enabled. One
 * process-wide controller holds the switches, and the C functions at the end go through it, except
 * the plain monitoring query. The constructor sets the facility up once, and only if monitoring is
 * on at that moment, so a switch source installed after the first shared() call does not bring
 * that setup about.
 */
#include <Talvex/Application/QVPerfController.h>

#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRContext.h>
#include <reelbase/RBPMRInstrument.h>
#include <reelbase/RBPMRMemoryMeter.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/UserDefaults.h>

namespace {

// Text that is not ASCII reaches the facility as no string.
const char* asciiOrNull(const char* text)
{
    if (!text)
        return nullptr;
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would compare as -61 and pass,
    // but as unsigned it is 195, above 127, and the whole text becomes null.
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) > 0x7F)
            return nullptr;
    return text;
}

bool monitoring() { return RBPerformanceController::performanceMonitoringEnabled(); }

} // namespace

void QVPerfControllerUseUserDefaultsSwitch(rt::UserDefaults* defaults)
{
    rt::UserDefaults* store = defaults ? defaults : &rt::UserDefaults::standard();
    // The lambda keeps the bare pointer, so the defaults object must outlive the installed source.
    // The key is read whenever the source is called, not once here.
    RBPerformanceController::setSwitchSource([store] { return store->boolForKey(kQVPerformanceMonitoringKey); });
}

QVPerfController& QVPerfController::shared()
{
    // Initialised on the first call, even with several threads arriving together, and never
    // deleted, so it stays usable during static destruction.
    static QVPerfController* controller = new QVPerfController;  // lives for the process
    return *controller;
}

QVPerfController::QVPerfController()
{
    if (!monitoring())
        return;
    pmrInit(nullptr);
    RBPMRContext::sharedInstance().setParameters({{"enable", "YES"}, {"defaultInstrument", "TeeXML"}});
}

RBPMRInstrument* QVPerfController::PMRinstrument() const { return RBPMRContext::sharedInstance().instrument("General"); }

void QVPerfController::logItemKey(const char* key, const char* value) const
{
    pmrInstrument_logString(PMRinstrument(), key, value, nullptr);
}

void QVPerfController::logItemKeySInt64(const char* key, std::int64_t value) const
{
    pmrInstrument_logSInt64(PMRinstrument(), key, value, nullptr);
}

void QVPerfController::logItemKeyDouble(const char* key, double value) const
{
    pmrInstrument_logDouble(PMRinstrument(), key, value, nullptr);
}

void QVPerfController::recordRAMUsage() const
{
    logItemKeySInt64("Resident RAM", pmrMemoryMeter_residentSize());
    logItemKeySInt64("Virtual RAM", pmrMemoryMeter_virtualSize());
}

void QVPerfController::recordDropFrames() const { logItemKey("Frames per Second", "29.97"); }

void QVPerfController::createBogusLogEntry() const { logItemKey("Test Entry", "15151.222"); }

void QVPerfController::setDumpSwitch(DumpSwitch which, bool on)
{
    // Stores the flag whether or not monitoring is on; a value outside the enumerators changes
    // nothing.
    switch (which) {
    case DumpSwitch::AFE: _dumpAFETimes = on; break;
    case DumpSwitch::AllEvents: _dumpAllEventTimes = on; break;
    case DumpSwitch::Engine: _dumpEngineTimes = on; break;
    case DumpSwitch::Playback: _dumpPlaybackTimes = on; break;
    case DumpSwitch::PeaksManager: _dumpPeaksManagerTimes = on; break;
    case DumpSwitch::Save: _dumpSaveTimes = on; break;
    }
}

// Monitoring is asked on every call: a switch set on reads false while monitoring is off and true
// again once it returns, without being set anew.
bool QVPerfController::dumpAFETimes() const { return monitoring() && _dumpAFETimes; }
bool QVPerfController::dumpAllEventTimes() const { return monitoring() && _dumpAllEventTimes; }
bool QVPerfController::dumpEngineTimes() const { return monitoring() && _dumpEngineTimes; }
bool QVPerfController::dumpPlaybackTimes() const { return monitoring() && _dumpPlaybackTimes; }
bool QVPerfController::dumpPeaksManagerTimes() const { return monitoring() && _dumpPeaksManagerTimes; }
bool QVPerfController::dumpSaveTimes() const { return monitoring() && _dumpSaveTimes; }

extern "C" {

// Does not touch shared(), so asking never creates the controller.
bool PerfController_monitoringEnabled(void) { return monitoring(); }

void PerfController_logItemKeyString(const char* key, const char* value)
{
    // Key and value are filtered separately and the entry is still forwarded: key "Clip" with
    // value "é" arrives as "Clip" and null.
    QVPerfController::shared().logItemKey(asciiOrNull(key), asciiOrNull(value));
}

void PerfController_logItemKeyInt64(const char* key, std::int64_t value)
{
    QVPerfController::shared().logItemKeySInt64(asciiOrNull(key), value);
}

void PerfController_logItemKeyDouble(const char* key, double value)
{
    QVPerfController::shared().logItemKeyDouble(asciiOrNull(key), value);
}

bool PerfController_dumpAFETimes(void) { return QVPerfController::shared().dumpAFETimes(); }
bool PerfController_dumpAllEventTimes(void) { return QVPerfController::shared().dumpAllEventTimes(); }
bool PerfController_dumpSaveTimes(void) { return QVPerfController::shared().dumpSaveTimes(); }
bool PerfController_dumpEngineTimes(void) { return QVPerfController::shared().dumpEngineTimes(); }
}
