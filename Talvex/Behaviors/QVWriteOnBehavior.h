#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <vector>

class QVCurveNode;
struct QVCurveNodeParam;
class QVRotoshape;

/// Draws a shape's outline on (or off) over the behaviour's duration, as if
/// a pen were writing it: it drives the shape's stroke start and end, its
/// stroke offset and its natural-stroke switch through one QVWriteOnCurveNode
/// on each of those four channels. Speed curves as for the motion path, a
/// custom speed, and the replay of the timing recorded while a stroke was
/// drawn.
///
/// Threads: solveWriteOnNode runs on the threads that evaluate the shape's
/// channels; the main thread changes channels, samples and the bake start
/// only between evaluations (baking evaluates on its own between willBake
/// and didBake).
class QV_EXPORT QVWriteOnBehavior : public QVChannelBehavior {
public:
    /// Outline values.
    enum : std::uint32_t { kWriteOn = 0, kWriteOff = 1, kWriteOnThenOff = 2, kWriteOffThenOn = 3 };
    /// Speed values (tags): as the motion path's, plus 9, the recorded timing.
    enum : std::uint32_t {
        kSpeedConstant = 0,
        kSpeedEaseIn = 1,
        kSpeedEaseOut = 2,
        kSpeedEaseInOut = 3,
        kSpeedAccelerate = 5,
        kSpeedDecelerate = 6,
        kSpeedCustom = 7,
        kSpeedNatural = 8,
        kSpeedRecorded = 9,
    };
    /// Channel identifiers below the behaviour's root channel.
    enum : std::uint32_t {
        kOutlineID = 200,
        kLengthID = 201,
        kOffsetID = 202,
        kDirectionID = 203,
        kSpeedID = 204,
        kCustomSpeedID = 205,
        kEndFrameOffsetID = 206,
        kLegacyEasingID = 207,
    };

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVWriteOnBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source` (channels and the loaded flag; no samples);
    /// kQVCopyNewID in `copyFlags` gives it a new ID.
    QVWriteOnBehavior(const QVWriteOnBehavior& source, std::uint32_t copyFlags);
    ~QVWriteOnBehavior() override;
    /// `other` must be a write-on behaviour (std::bad_cast otherwise).
    QVWriteOnBehavior& operator=(const QVBehavior& other) override;

    // --- Overrides ------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    void willBake(KWTimeRange& range) override;
    void didBake() override;
    /// A 0 to 100 % custom speed over the behaviour.
    void reset() override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;

    // --- Operations -----------------------------------------------------------------

    /// Makes `type` the Speed channel's default and resets the channel to it.
    void setDefaultSpeedType(std::uint32_t type);
    /// The node before this behaviour's first write-on node in the channel's
    /// chain; null when that node is first or there is none.
    QVCurveNode* getCurveNodeForChannel(QVChannel* channel);
    /// The fraction of the write-on reached (0 to 1) at speed time ts,
    /// behaviour time t.
    double getPosition(const CMTime& speedTime, const CMTime& t);
    /// The new value of one of the shape's four driven channels.
    double solveWriteOnNode(QVChannelBase* channel, const CMTime& time, double evalArg, double input);
    void solveWriteOnNode(QVChannelBase* channel, QVCurveNodeParam& request);

    /// The stroke factor of a driven channel (`isStrokeOut`: the stroke end,
    /// else the stroke start) at the fraction p, by outline and direction,
    /// with the Length lw.
    static double strokeFactor(bool isStrokeOut, std::uint32_t outline, std::uint32_t direction, double p, double lw);

    bool isLoaded() const { return _loaded; }
    /// The node as a shape, or null.
    QVRotoshape* getRotoshape() const;

    QVChannelEnum& getOutlineChannel() { return _outline; }
    QVChannelPercent& getLengthChannel() { return _length; }
    QVChannelDouble& getOffsetChannel() { return _offset; }
    QVChannelEnum& getDirectionChannel() { return _direction; }
    QVChannelEnum& getSpeedChannel() { return _speed; }
    QVChannelPercent& getCustomSpeedChannel() { return _customSpeed; }
    QVChannelDouble& getEndFrameOffsetChannel() { return _endFrameOffset; }
    QVChannelBool& getLegacyEasingChannel() { return _legacyEasing; }

private:
    void setUpOffsetDisplay();
    void setSpeedList(bool recorded);
    void setDefaultCustomSpeed();
    /// The value of a stroke channel before this behaviour at ts.
    double valueBefore(QVChannel& channel, const CMTime& ts, double none);

    QVChannelEnum _outline;
    QVChannelPercent _length;
    QVChannelDouble _offset;
    QVChannelEnum _direction;
    QVChannelEnum _speed;
    QVChannelPercent _customSpeed;
    QVChannelDouble _endFrameOffset;
    QVChannelBool _legacyEasing;
    bool _loaded = false;
    std::vector<double> _bakedStrokeIn;
    std::vector<double> _bakedStrokeOut;
    CMTime _bakeStart = kCMTimeZero;
};
