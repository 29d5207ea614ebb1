#pragma once

#include "QVTrackPoint.h"

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <vector>

class QVChannelAngle;
class QVChannelBool;
class QVChannelColor;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelQuad;
class QVChannelScale;
class QVChannelTrackFolder;
class QVChannelUint32;
class QVTracker;

/// One reference point of a classic tracker: its channels in one track
/// folder (folder ID 201 + track ID) inside the tracker's root folder, a
/// little session state and the history of the points found. Made, copied,
/// listed and destroyed only by its tracker.
///
/// Status values: 0 tracking, 1 failed (never updated again in the session),
/// 2 as 1, 3 lost, 4 no longer followed, 5 as 0, 6 a placeholder of a
/// project being read.
class BH_EXPORT QVTrack {
public:
    static constexpr std::uint32_t kFolderBaseID = 201;
    enum ChannelID : std::uint32_t {
        kStatusID = 2,
        kResultID = 3,
        kScoreID = 4,
        kPatternPositionID = 5,
        kPatternRectID = 6,
        kSearchPositionID = 7,
        kSearchRectID = 8,
        kSearchSizeID = 9,
        kMotionVectorID = 10,
        kReferenceTimeID = 11,
        kReferenceToleranceID = 12,
        kReferenceBehaviorID = 13,
        kColorID = 14,
        kFailureToleranceID = 15,
        kTranslationID = 17,
        kRotationID = 18,
        kScaleID = 19,
        kStretchID = 20,
        kFailureBehaviorID = 21,
        kResultOffsetID = 23,
        kPatternSizeID = 24,
        kStartTimeID = 25,
    };

    /// A new track in `tracker`'s root folder, numbered one past the
    /// tracker's last track (`trackID`).
    QVTrack(QVTracker& tracker, std::int32_t trackID);
    /// A copy of `other`'s channels in `tracker`'s root folder.
    QVTrack(const QVTrack& other, QVTracker& tracker);
    QVTrack(const QVTrack&) = delete;
    ~QVTrack();
    /// Every channel, the name and the flags word; history and session
    /// fields stay.
    QVTrack& operator=(const QVTrack& other);

    QVChannelTrackFolder* getFolder() const { return _folder; }
    std::int32_t getTrackID() const;

    void initialize(const CMTime& t, bool forward);
    void setPatternPosition(const CMTime& t, const KWVector2<double>& p, bool setDefault);
    void setSearchPosition(const CMTime& t, const KWVector2<double>& p, bool setDefault);
    void offsetPattern(const CMTime& t, double dx, double dy);
    void offsetSearchArea(const CMTime& t, double dx, double dy);
    KWVector2<double> getPatternPosition(const CMTime& t) const;
    KWVector2<double> getSearchPosition(const CMTime& t) const;
    /// The square of the pattern size (read at time zero) centred on the
    /// pattern position at t.
    KWRect<double> getPatternRect(const CMTime& t) const;
    /// The search area's bounding rectangle scaled by the search size;
    /// relative to the search position, or translated by it.
    KWRect<double> getSearchAreaRect(const CMTime& t, bool relative) const;
    KWColor getColor(const CMTime& t) const;
    KWVector2<double> getMotionVector(const CMTime& t) const;
    /// The expected displacement per frame; the search area reaches 32
    /// units beyond it.
    void setMotionVector(const CMTime& t, double dx, double dy);
    bool validate() const;
    /// The pattern and search rectangles back to their defaults.
    void reset();

    std::int32_t getStatus() const;
    void setStatus(std::uint32_t status);

    QVChannelUint32* status() const { return _status; }
    QVChannelPosition3D* result() const { return _result; }
    QVChannelPosition3D* resultOffset() const { return _resultOffset; }
    QVChannelDouble* score() const { return _score; }
    QVChannelPosition3D* translation() const { return _translation; }
    QVChannelAngle* rotation() const { return _rotation; }
    QVChannelDouble* scale() const { return _scale; }
    QVChannelScale* stretch() const { return _stretch; }
    QVChannelPosition* patternPosition() const { return _patternPosition; }
    QVChannelQuad* patternRect() const { return _patternRect; }
    QVChannelUint32* patternSize() const { return _patternSize; }
    QVChannelPosition* searchPosition() const { return _searchPosition; }
    QVChannelQuad* searchRect() const { return _searchRect; }
    QVChannelPercent* searchSize() const { return _searchSize; }
    QVChannelPosition* motionVector() const { return _motionVector; }
    QVChannelDouble* referenceTime() const { return _referenceTime; }
    QVChannelDouble* referenceTolerance() const { return _referenceTolerance; }
    QVChannelEnum* referenceBehavior() const { return _referenceBehavior; }
    QVChannelDouble* failureTolerance() const { return _failureTolerance; }
    QVChannelEnum* failureBehavior() const { return _failureBehavior; }
    QVChannelColor* color() const { return _color; }
    QVChannelDouble* startTime() const { return _startTime; }

    std::vector<QVTrackPoint>& history() { return _history; }
    const std::vector<QVTrackPoint>& history() const { return _history; }
    const CMTime& getSessionTime() const { return _sessionTime; }
    void setSessionTime(const CMTime& t) { _sessionTime = t; }
    bool isSessionForward() const { return _forward; }
    std::uint32_t& flags() { return _flags; }
    std::uint32_t flags() const { return _flags; }

private:
    void makeChannels();
    void bindChannels();
    void setUpChannels();

    [[maybe_unused]] QVTracker& _tracker;
    QVChannelTrackFolder* _folder = nullptr;
    QVChannelUint32* _status = nullptr;
    QVChannelPosition3D* _result = nullptr;
    QVChannelPosition3D* _resultOffset = nullptr;
    QVChannelDouble* _score = nullptr;
    QVChannelPosition3D* _translation = nullptr;
    QVChannelAngle* _rotation = nullptr;
    QVChannelDouble* _scale = nullptr;
    QVChannelScale* _stretch = nullptr;
    std::vector<QVTrackPoint> _history;
    QVChannelPosition* _patternPosition = nullptr;
    QVChannelQuad* _patternRect = nullptr;
    QVChannelUint32* _patternSize = nullptr;
    QVChannelPosition* _searchPosition = nullptr;
    QVChannelQuad* _searchRect = nullptr;
    QVChannelPercent* _searchSize = nullptr;
    QVChannelPosition* _motionVector = nullptr;
    QVChannelDouble* _referenceTime = nullptr;
    QVChannelDouble* _referenceTolerance = nullptr;
    QVChannelEnum* _referenceBehavior = nullptr;
    QVChannelDouble* _failureTolerance = nullptr;
    QVChannelEnum* _failureBehavior = nullptr;
    QVChannelColor* _color = nullptr;
    QVChannelDouble* _startTime = nullptr;
    CMTime _sessionTime = kCMTimeZero;
    bool _forward = true;
    std::uint32_t _flags = 0;
};
