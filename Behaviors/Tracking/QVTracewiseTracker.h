#pragma once

#include "QVClassicTracker.h"

class QVChannelBool;
class TracewiseAPI;

/// The point tracker of the tracking behaviours: the classic tracker's model
/// and session, with every frame's match done by the pattern-tracking
/// library (one entry per track, kept in step with the track list). Each
/// track's position and score are keyed frame by frame; its translation,
/// rotation, scale and stretch when the session ends.
class BH_EXPORT QVTracewiseTracker : public QVClassicTracker {
public:
    static constexpr std::uint32_t kUseRotationID = 300;
    static constexpr std::uint32_t kUseScaleID = 301;
    static constexpr std::uint32_t kUseStretchID = 302;

    QVTracewiseTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID, int kind);
    QVTracewiseTracker(const QVTracewiseTracker& other, QVChannelFolder* parent);
    ~QVTracewiseTracker() override;
    /// From another Tracewise tracker (a std::bad_cast otherwise).
    QVTracker& operator=(const QVTracker& other) override;

    void track(const CMTime& time) override;
    bool beginTrackingSession(const CMTime& time) override;
    void endTrackingSession(const CMTime& time) override;

    QVTrack* addTrack() override;
    using QVClassicTracker::insertTrack;
    QVTrack* insertTrack(int index, QVTrack* track) override;
    using QVClassicTracker::removeTrack;
    void removeTrack(int index) override;
    /// Through the index, so that the entry goes too.
    void removeTrack(QVTrack* track) override;

    /// The time minus the source object's time offset.
    CMTime getClipTime(const CMTime& time) const;
    /// seconds(clip time) / seconds(frame duration).
    float frameNumber(const CMTime& time) const;

    TracewiseAPI* library() const { return _library; }
    QVChannelBool* getUseRotationChannel() const { return _useRotation; }
    QVChannelBool* getUseScaleChannel() const { return _useScale; }
    QVChannelBool* getUseStretchChannel() const { return _useStretch; }
    const CMTime& getSessionStart() const { return _sessionStart; }
    const CMTime& getAnalysedLength() const { return _analysedLength; }

private:
    void makeChannels();
    void setTrackResult(QVTrack* track, const CMTime& k, double x, double y);

    QVChannelBool* _useRotation = nullptr;
    QVChannelBool* _useScale = nullptr;
    QVChannelBool* _useStretch = nullptr;
    TracewiseAPI* _library = nullptr;
    CMTime _sessionStart = kCMTimeZero;
    CMTime _analysedLength = kCMTimeZero;
    bool _sessionForward = true;
};
