/*
 * Keeps four process-wide flags, all false at start, and a Scoped helper that changes one and puts
 * it back. The flags are shared by all threads and use relaxed atomics, so setting one does not
 * publish other data written before it.
 */
#include <paramlink/QVCoreGlobals.h>

#include <atomic>

namespace {

std::atomic<bool> gAnimate{false};
std::atomic<bool> gRecordingSuppressed{false};
std::atomic<bool> gGlobalPlayback{false};
std::atomic<bool> gRegrouping{false};

} // namespace

bool QVCoreGlobals::getAnimateFlag() { return gAnimate.load(std::memory_order_relaxed); }
void QVCoreGlobals::setAnimateFlag(bool on) { gAnimate.store(on, std::memory_order_relaxed); }

bool QVCoreGlobals::isRecordingSuppressed() { return gRecordingSuppressed.load(std::memory_order_relaxed); }
void QVCoreGlobals::setRecordingSuppressed(bool on) { gRecordingSuppressed.store(on, std::memory_order_relaxed); }

bool QVCoreGlobals::isGlobalPlayback() { return gGlobalPlayback.load(std::memory_order_relaxed); }
void QVCoreGlobals::setGlobalPlayback(bool on) { gGlobalPlayback.store(on, std::memory_order_relaxed); }

bool QVCoreGlobals::isRegrouping() { return gRegrouping.load(std::memory_order_relaxed); }
void QVCoreGlobals::setRegrouping(bool on) { gRegrouping.store(on, std::memory_order_relaxed); }

// Two separate loads, so another thread may change a flag in between.
bool QVCoreGlobals::shouldRecord() { return getAnimateFlag() && !isRecordingSuppressed(); }

QVCoreGlobals::Scoped::Scoped(Getter get, Setter set, bool value) : _set(set), _saved(get())
{
    _set(value);
}

// Restores the value found at construction, not simply false, so nested scopes unwind correctly
// when they end in reverse order.
QVCoreGlobals::Scoped::~Scoped() { _set(_saved); }
