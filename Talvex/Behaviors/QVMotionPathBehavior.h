#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelUint32.h>

#include <atomic>
#include <cstdint>
#include <memory>

class QVMotionPathCurveNode;
class QVRotoshape;

/// Moves its object along a path over the behaviour's duration, without keys
/// on the object's position: an open or closed spline, an ellipse, a
/// rectangle, a damped sine wave or the outline of a shape of the scene. It
/// appends one QVMotionPathCurveNode to each of the X, Y and Z channels of
/// the object's position; the nodes compute the moved position.
///
/// The spline paths are parametric: each control point is one key on each of
/// X, Y and Z of the path channel, at the parameter 0, 1, 2, ... as time.
/// Coordinates are relative to the object's own position.
///
/// Threads: everything runs on the main thread except what the curve nodes
/// call on evaluation threads (channel reads, isEvalCyclic, the path
/// geometry), which only read channels and the paths' arc-length tables
/// (QVChannelPosition3D, published atomically there).
class QV_EXPORT QVMotionPathBehavior : public QVChannelBehavior {
public:
    /// Path Shape values.
    enum : std::uint32_t {
        kShapeOpenSpline = 0,
        kShapeClosedSpline = 1,
        kShapeEllipse = 2,
        kShapeRectangle = 3,
        kShapeWave = 4,
        kShapeOutline = 5,
    };
    /// Speed values (stored tags). 4 is retired: reading turns it into
    /// constant speed, ping-pong, two loops.
    enum : std::uint32_t {
        kSpeedConstant = 0,
        kSpeedEaseIn = 1,
        kSpeedEaseOut = 2,
        kSpeedEaseInOut = 3,
        kSpeedRetired = 4,
        kSpeedAccelerate = 5,
        kSpeedDecelerate = 6,
        kSpeedCustom = 7,
        kSpeedNatural = 8,
    };
    /// Channel identifiers below the behaviour's root channel (what project
    /// files store).
    enum : std::uint32_t {
        kOpenPathID = 200,
        kSpeedTypeID = 202,
        kEndFrameOffsetID = 203,
        kCustomSpeedID = 204,
        kPathTypeID = 205,
        kClosedPathID = 206,
        kPathShapeID = 207,
        kFrequencyID = 208,
        kFrequencyModeID = 209,
        kShapeRefID = 210,
        kOffsetID = 211,
        kCircleRadiusID = 212,
        kRectSizeID = 213,
        kWaveStartID = 214,
        kWaveEndID = 215,
        kWaveAmplitudeID = 216,
        kWaveFrequencyID = 217,
        kWavePhaseID = 218,
        kPathDirectionID = 219,
        kTransformID = 220,
        kWaveDampingID = 221,
        kEndConditionID = 222,
        kLegacyEasingID = 223,
    };

    /// See QVBehavior: `objectID` 0 draws the next object ID. The path
    /// channels get no keys here (initializePaths does that on attaching).
    QVMotionPathBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVMotionPathBehavior(const QVMotionPathBehavior& source, std::uint32_t copyFlags);
    ~QVMotionPathBehavior() override;
    /// `other` must be a motion-path behaviour (std::bad_cast otherwise,
    /// after the channel-behaviour part was assigned).
    QVMotionPathBehavior& operator=(const QVBehavior& other) override;

    // --- Operations of the inspector, heads-up display and canvas (main thread) ----

    /// The closed path when Path Shape at time 0 is not 0, else the open one.
    QVChannelPosition3D* getPositionChannel();
    const QVChannelPosition3D* getPositionChannel() const;
    /// Gives each path channel without keys its default control points (a
    /// line 0.8 × the scene width long; an ellipse through the object's
    /// position). Nothing without a scene.
    void initializePaths();
    /// Applies a newly chosen Path Shape (the wave gets end points when both
    /// coincide).
    void setShape();
    /// Applies the Path Type to the six path sub-channels.
    void setInterpolation();
    /// Gives the custom speed a 0 to 100 % ramp over the behaviour when it
    /// has fewer than two keys.
    void enableCustomSpeed(bool on);
    /// The position from which the path is drawn; each pointer may be null.
    void getInitialTranslation(const CMTime& t, double* x, double* y, double* z);
    /// Replaces the open path by a copy of `channel`.
    void setPathChannel(QVChannelPosition3D* channel);
    /// Whether the referenced shape lies inside the group this behaviour moves.
    bool isGeometryRecursive() const;

    // --- Overrides --------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void sceneNodeDidLoad() override;
    /// True exactly for the Speed channel.
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    void reset() override;
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool isEvalCyclic() override;
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    void sceneDidChange() override;

    // --- Channels ---------------------------------------------------------------

    QVChannelEnum& getPathShapeChannel() { return _pathShape; }
    QVChannelPosition3D& getOpenPathChannel() { return _openPath; }
    QVChannelPosition3D& getClosedPathChannel() { return _closedPath; }
    QVChannelEnum& getPathTypeChannel() { return _pathType; }
    QVChannel2D& getCircleRadiusChannel() { return _circleRadius; }
    QVChannel2D& getRectSizeChannel() { return _rectSize; }
    QVChannelPosition& getWaveStartChannel() { return _waveStart; }
    QVChannelPosition& getWaveEndChannel() { return _waveEnd; }
    QVChannelDouble& getWaveAmplitudeChannel() { return _waveAmplitude; }
    QVChannelDouble& getWaveFrequencyChannel() { return _waveFrequency; }
    QVChannelAngle& getWavePhaseChannel() { return _wavePhase; }
    QVChannelDouble& getWaveDampingChannel() { return _waveDamping; }
    QVChanRotoshapeRefWithPicker& getShapeRefChannel() { return _shapeRef; }
    QVChannelPercent& getOffsetChannel() { return _offset; }
    QVChannelBool& getTransformChannel() { return _transform; }
    QVChannelEnum& getPathDirectionChannel() { return _pathDirection; }
    QVChannelEnum& getSpeedChannel() { return _speed; }
    QVChannelPercent& getCustomSpeedChannel() { return _customSpeed; }
    QVChannelEnum& getFrequencyModeChannel() { return _frequencyMode; }
    QVChannelUint32& getFrequencyChannel() { return _frequency; }
    QVChannelEnum& getEndConditionChannel() { return _endCondition; }
    QVChannelDouble& getEndFrameOffsetChannel() { return _endFrameOffset; }
    QVChannelBool& getLegacyEasingChannel() { return _legacyEasing; }

    /// The shape the reference names, or null.
    QVRotoshape* getReferencedShape() const;

private:
    void setUpChannels();
    void setUpCustomSpeed(bool saveDefault);

    QVChannelEnum _pathShape;
    QVChannelPosition3D _openPath;
    QVChannelPosition3D _closedPath;
    QVChannelEnum _pathType;
    QVChannel2D _circleRadius;
    QVChannel2D _rectSize;
    QVChannelPosition _waveStart;
    QVChannelPosition _waveEnd;
    QVChannelDouble _waveAmplitude;
    QVChannelDouble _waveFrequency;
    QVChannelAngle _wavePhase;
    QVChannelDouble _waveDamping;
    QVChanRotoshapeRefWithPicker _shapeRef;
    QVChannelPercent _offset;
    QVChannelBool _transform;
    QVChannelEnum _pathDirection;
    QVChannelEnum _speed;
    QVChannelPercent _customSpeed;
    QVChannelEnum _frequencyMode;
    QVChannelUint32 _frequency;
    QVChannelEnum _endCondition;
    QVChannelDouble _endFrameOffset;
    QVChannelBool _legacyEasing;
    /// The Path Shape isEvalCyclic saw last (−1: none yet); evaluation
    /// threads read and write it.
    std::atomic<std::int32_t> _shapeLastSeen{-1};
};
