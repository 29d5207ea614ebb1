#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeRange.h>

class QVChannelBool;

/// Maps time between a host application's clip (component time, a range in
/// the host's timeline) and a template shown in it (template time, 0 at the
/// template's first frame). The template has an intro that plays at its own
/// speed at the clip's start, a scalable middle stretched to fill what the
/// clip leaves (or repeated, in loop mode) and an outro at its end.
///
/// Nothing of the framework calls it: a host fills it from the template's
/// settings. It keeps no state between calls.
///
/// A middle of zero length, or a clip no longer than the intro and outro it
/// shows, leaves nothing to scale: every time of that section maps to the
/// section's start (ratio 1), and back.
class QV_EXPORT QFTimeRemap {
public:
    QFTimeRemap();

    void setIntroDuration(const CMTime& duration) { _introDuration = duration; }
    CMTime getIntroDuration() const { return _introDuration; }
    void setOutroDuration(const CMTime& duration) { _outroDuration = duration; }
    CMTime getOutroDuration() const { return _outroDuration; }
    void setScaleableDuration(const CMTime& duration) { _scaleableDuration = duration; }
    CMTime getScaleableDuration() const { return _scaleableDuration; }

    void setIsIntroOptional(bool optional) { _introOptional = optional; }
    bool isIntroOptional() const { return _introOptional; }
    void setIsOutroOptional(bool optional) { _outroOptional = optional; }
    bool isOutroOptional() const { return _outroOptional; }
    void setIsLoop(bool loop) { _loop = loop; }
    bool isLoop() const { return _loop; }
    /// Stored for the host; no conversion reads them.
    void setIsStartTimeAligned(bool aligned) { _startTimeAligned = aligned; }
    bool isStartTimeAligned() const { return _startTimeAligned; }
    void setIsEndTimeAligned(bool aligned) { _endTimeAligned = aligned; }
    bool isEndTimeAligned() const { return _endTimeAligned; }

    /// The channels that switch an optional intro and outro on (read at time
    /// zero; either may be null; not owned).
    void setBuildEnableChannels(const QVChannelBool* introEnable, const QVChannelBool* outroEnable);

    /// The intro (outro) is active and not empty.
    bool shouldShowIntro() const;
    bool shouldShowOutro() const;

    /// The part of template time that the conversions can produce.
    CMTimeRange getValidPlexaRange() const;

    /// The template time shown at component time `time` of the clip `clip`;
    /// `ratio`, when given, receives the section's component time per
    /// template time.
    CMTime plexaTimeFromComponentTime(const CMTime& time, const CMTimeRange& clip, CMTime* ratio = nullptr) const;
    /// The component time at which template time `time` is shown.
    CMTime componentTimeFromPlexaTime(const CMTime& time, const CMTimeRange& clip) const;

private:
    bool isIntroActive() const;
    bool isOutroActive() const;

    CMTime _introDuration;
    CMTime _outroDuration;
    CMTime _scaleableDuration;
    bool _introOptional = false;
    bool _outroOptional = false;
    bool _startTimeAligned = false;
    bool _endTimeAligned = false;
    bool _loop = false;
    const QVChannelBool* _introEnable = nullptr;
    const QVChannelBool* _outroEnable = nullptr;
};
