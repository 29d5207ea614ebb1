#pragma once

// Time conversion for effects hosted in another application's timeline:
// each thread keeps a stack of conversions between the effect's own (local)
// time and the host's (global) time; the innermost one answers the channel
// library's conversions on that thread.

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelTimeConverter.h>

/// One entry of a thread's stack. An identity entry is not active and its
/// times are not set.
struct QVQFTimeConverterData {
    bool active = false;
    /// The local time that corresponds to globalAnchor.
    CMTime localAnchor = kCMTimeInvalid;
    CMTime globalAnchor = kCMTimeInvalid;
    /// Local time per global time.
    CMTime timeRatio = kCMTimeInvalid;
    /// The host sequence's frame duration; read by layout code, not by the
    /// conversions.
    CMTime frameDuration = kCMTimeInvalid;
};

/// The converter the engine installs with the channel library when it
/// loads. Every stack belongs to its thread alone: no lock.
class QV_EXPORT QVQFChannelTimeConverter : public QVChannelTimeConverter {
public:
    ~QVQFChannelTimeConverter() override;

    /// local = localAnchor + timeRatio × (time − globalAnchor), or time
    /// without an active conversion.
    CMTime globalToLocalTime(const QVChannelBase* channel, const CMTime& time) const override;
    /// global = globalAnchor + (time − localAnchor) ÷ timeRatio, or time.
    CMTime localToGlobalTime(const QVChannelBase* channel, const CMTime& time) const override;
    /// True when the calling thread's innermost entry converts (and
    /// conversion is on for the thread).
    bool isActive() const override;

    static void PushIdentity();
    static void PushConversion(const CMTime& localAnchor, const CMTime& globalAnchor, const CMTime& timeRatio,
                               const CMTime& frameDuration);
    /// Pops the calling thread's innermost entry; nothing on an empty stack.
    static void PopConversion();
    /// The calling thread's innermost entry; null when it has none.
    static const QVQFTimeConverterData* GetCurrentConversion();

    /// The converter installed at load.
    static QVQFChannelTimeConverter& shared();
};

/// Pushes a conversion (or, without times, an identity) on the calling
/// thread's stack for the sentry's lifetime. End it on the thread that made
/// it.
class QV_EXPORT QVQFTimeConverterSentry {
public:
    QVQFTimeConverterSentry();
    QVQFTimeConverterSentry(const CMTime& localAnchor, const CMTime& globalAnchor, const CMTime& timeRatio,
                            const CMTime& frameDuration);
    ~QVQFTimeConverterSentry();
    QVQFTimeConverterSentry(const QVQFTimeConverterSentry&) = delete;
    QVQFTimeConverterSentry& operator=(const QVQFTimeConverterSentry&) = delete;
};
