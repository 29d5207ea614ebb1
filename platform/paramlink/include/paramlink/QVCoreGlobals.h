#pragma once

#include <paramlink/ParamlinkExport.h>

/// The library's process-wide switches. Each is one atomic flag: any thread
/// may read it; the main thread sets it, usually around one operation
/// (save, switch, restore).
///
/// - animate: record mode. While it is on, a value set on a channel that has
///   no keys yet becomes a key (see QVChannel::setValue); channels with keys
///   always take keys. Off by default.
/// - recording suppressed: while on, the animate flag is ignored (playback
///   that does not record sets it).
/// - global playback: the viewer is playing.
/// - regrouping: objects are being moved between groups; their channels are
///   taking values that only re-express the same placement.
class PL_EXPORT QVCoreGlobals {
public:
    QVCoreGlobals() = delete;

    static bool getAnimateFlag();
    static void setAnimateFlag(bool on);

    static bool isRecordingSuppressed();
    static void setRecordingSuppressed(bool on);

    static bool isGlobalPlayback();
    static void setGlobalPlayback(bool on);

    static bool isRegrouping();
    static void setRegrouping(bool on);

    /// Whether value edits record keys now: animate on, not suppressed.
    static bool shouldRecord();

    /// Sets one switch for the lifetime of the guard and puts back the value
    /// it had, on every way out.
    class PL_EXPORT Scoped {
    public:
        using Getter = bool (*)();
        using Setter = void (*)(bool);
        Scoped(Getter get, Setter set, bool value);
        ~Scoped();
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        Setter _set;
        bool _saved;
    };
};
