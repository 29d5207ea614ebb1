#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cmtime/CMTime.h>

class QVChannelBase;

/// Converts between a channel's own (local) time and the time of whoever
/// asks (global), for channels evaluated inside another application's
/// timeline. One converter is installed for the process; it answers for the
/// calling thread. Without one, or with conversion switched off on the
/// calling thread, times pass unchanged.
class PL_EXPORT QVChannelTimeConverter {
public:
    virtual ~QVChannelTimeConverter();

    virtual CMTime globalToLocalTime(const QVChannelBase* channel, const CMTime& time) const = 0;
    virtual CMTime localToGlobalTime(const QVChannelBase* channel, const CMTime& time) const = 0;
    /// True when the calling thread converts.
    virtual bool isActive() const = 0;

    /// Whether conversion is on for the calling thread (on unless the
    /// thread switched it off).
    static bool IsEnabledForCurrentThread();
    static void SetEnabledForCurrentThread(bool enabled);

    /// The process's converter (not owned; null: none). Install it before
    /// any thread asks; it must outlive every question.
    static void SetShared(QVChannelTimeConverter* converter);
    static QVChannelTimeConverter* GetShared();
    /// The shared converter's answers, or time unchanged without one.
    static CMTime ToLocal(const QVChannelBase* channel, const CMTime& time);
    static CMTime ToGlobal(const QVChannelBase* channel, const CMTime& time);
};
