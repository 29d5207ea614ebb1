/*
 * Adds up time per phase in atomic nanosecond counters, so several threads can charge one object
 * without a lock. A Bind points its thread at a KWFramePhases and restores the earlier one when
 * destroyed. A Scope opened while something is bound charges its elapsed time there on
 * destruction, less the time that scopes nested in it have reported.
 */
#include <kernwell/KWFramePhases.h>

#include <cmath>

namespace {

thread_local KWFramePhases* tBound = nullptr;
thread_local KWFramePhases::Scope* tInnermost = nullptr;

} // namespace

const char* KWFramePhases::nameOf(Phase phase)
{
    switch (phase) {
    case kDecode: return "decode";
    case kBuild: return "build";
    case kDraw: return "draw";
    case kReadBack: return "readBack";
    case kEncode: return "encode";
    case kWrite: return "write";
    default: return "";
    }
}

KWFramePhases::KWFramePhases(const KWFramePhases& other)
{
    *this = other;
}

KWFramePhases& KWFramePhases::operator=(const KWFramePhases& other)
{
    // The counters are copied one by one, so a copy taken while other threads add is not a
    // snapshot of a single moment.
    for (int i = 0; i < kPhaseCount; ++i)
        _nanoseconds[i].store(other._nanoseconds[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

void KWFramePhases::add(Phase phase, double seconds)
{
    // Written as a negation so that NaN is dropped along with zero and negative times.
    if (phase < 0 || phase >= kPhaseCount || !(seconds > 0.0) || !std::isfinite(seconds))
        return;
    _nanoseconds[phase].fetch_add(static_cast<std::int64_t>(std::llround(seconds * 1e9)), std::memory_order_relaxed);
}

double KWFramePhases::get(Phase phase) const
{
    if (phase < 0 || phase >= kPhaseCount)
        return 0.0;
    return static_cast<double>(_nanoseconds[phase].load(std::memory_order_relaxed)) * 1e-9;
}

double KWFramePhases::total() const
{
    double sum = 0.0;
    for (int i = 0; i < kPhaseCount; ++i)
        sum += get(static_cast<Phase>(i));
    return sum;
}

void KWFramePhases::reset()
{
    for (auto& n : _nanoseconds)
        n.store(0, std::memory_order_relaxed);
}

KWFramePhases* KWFramePhases::current()
{
    return tBound;
}

KWFramePhases::Bind::Bind(KWFramePhases* phases) : _previous(tBound)
{
    tBound = phases;
}

KWFramePhases::Bind::~Bind()
{
    tBound = _previous;
}

KWFramePhases::Scope::Scope(Phase phase) : _phases(tBound), _phase(phase)
{
    // With nothing bound the clock is not read, and the destructor returns on the same test.
    if (!_phases)
        return;
    _outer = tInnermost;
    tInnermost = this;
    _start = std::chrono::steady_clock::now();
}

KWFramePhases::Scope::~Scope()
{
    if (!_phases)
        return;
    const std::int64_t spent =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - _start).count();
    tInnermost = _outer;
    // A scope that outlived a rebinding of its thread still counts for the
    // frame it began on; only scopes of that frame nest.
    if (_outer && _outer->_phases == _phases)
        _outer->_nestedNanoseconds += spent;
    // A 10 ms draw scope around a 4 ms encode scope charges 6 ms to draw and 4 ms to encode, so
    // total() gains 10 ms, not 14.
    const std::int64_t own = spent - _nestedNanoseconds;
    if (own > 0 && _phase >= 0 && _phase < kPhaseCount)
        _phases->_nanoseconds[_phase].fetch_add(own, std::memory_order_relaxed);
}
