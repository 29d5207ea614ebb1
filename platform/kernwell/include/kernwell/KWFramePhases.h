#pragma once

#include <kernwell/KernwellExport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

/// Where the time of one rendered frame goes: seconds per phase, added by
/// the threads that work on the frame. A thread names the frame it works on
/// with a Bind; a Scope times a phase on that thread and adds it to the
/// bound frame, exclusive of the scopes nested in it (a still decoded while
/// the graph builds counts as decoding, not building). Without a bound frame
/// a Scope costs one thread-local read and records nothing.
class KW_EXPORT KWFramePhases {
public:
    enum Phase : int {
        kDecode = 0, ///< media decoded and converted for rendering
        kBuild,      ///< the scene's render graph made
        kDraw,       ///< the image graph executed (GL draws, processor tiles)
        kReadBack,   ///< the frame's pixels brought to main memory
        kEncode,     ///< the picture file's bytes made
        kWrite,      ///< the file written
        kPhaseCount
    };
    /// "decode", "build", "draw", "readBack", "encode", "write".
    static const char* nameOf(Phase phase);

    KWFramePhases() = default;
    KWFramePhases(const KWFramePhases& other);
    KWFramePhases& operator=(const KWFramePhases& other);

    /// Adds seconds (negative or not finite: nothing) to the phase.
    void add(Phase phase, double seconds);
    double get(Phase phase) const;
    /// The sum of the phases.
    double total() const;
    void reset();

    /// The frame this thread works on now; null when none.
    static KWFramePhases* current();

    /// Binds a frame to this thread for the Bind's life (null: none); the
    /// earlier binding comes back when it ends.
    class KW_EXPORT Bind {
    public:
        explicit Bind(KWFramePhases* phases);
        ~Bind();
        Bind(const Bind&) = delete;
        Bind& operator=(const Bind&) = delete;

    private:
        KWFramePhases* _previous;
    };

    /// Times a phase of the frame bound to this thread.
    class KW_EXPORT Scope {
    public:
        explicit Scope(Phase phase);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KWFramePhases* _phases;
        Scope* _outer = nullptr;
        Phase _phase;
        std::chrono::steady_clock::time_point _start{};
        std::int64_t _nestedNanoseconds = 0;
    };

private:
    std::array<std::atomic<std::int64_t>, kPhaseCount> _nanoseconds{};
};
