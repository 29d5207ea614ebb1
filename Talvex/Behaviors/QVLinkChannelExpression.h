#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelRef.h>

#include <vector>

class QVChannel;
class QVChannelDouble;
class QVLinkBehavior;

/// One dimension of a channel link: the source channel it reads (a path
/// below the root channel of the source object's scene node), three
/// parameter channels in the link's own folder (value offset, range minimum,
/// range maximum) and the mapping of a source value onto the target value.
///
/// The parameter channels belong to the behaviour's folder; the expression
/// holds them by pointer and by path (the path survives copies and files).
class QV_EXPORT QVLinkChannelExpression {
public:
    /// With `makeChannels`, the three parameter channels are made and
    /// appended to the behaviour's folder.
    QVLinkChannelExpression(QVLinkBehavior* behavior, const QVChannelRef& source, bool makeChannels);
    /// Copies `other`'s parameter channels into `behavior`'s folder.
    QVLinkChannelExpression(const QVLinkChannelExpression& other, QVLinkBehavior* behavior);
    /// The behaviour deletes the parameter channels recorded for it.
    virtual ~QVLinkChannelExpression();
    /// Copies the channel pointers and references, nothing deeper.
    virtual QVLinkChannelExpression& operator=(const QVLinkChannelExpression& other);

    /// Maps `value` (the target's own value at `t`, scene time) into `out`;
    /// `withinLimits` receives whether the Apply Link When condition held.
    void solve(double value, const CMTime& t, double* out, bool* withinLimits) const;
    /// solve with the source already resolved: `mapped` is the source channel
    /// when it maps (not a switch or an enumeration), null when the value
    /// passes through (a batch resolves it once, see resolveMappedSource).
    void solveWith(const QVChannel* mapped, double value, const CMTime& t, double* out, bool* withinLimits) const;
    /// The source channel when its values are mapped, null otherwise.
    const QVChannel* resolveMappedSource() const;
    /// Whether the condition holds at t (true when it cannot be tested).
    bool isWithinLimits(const CMTime& t) const;
    /// Finds the parameter channels again through their paths.
    bool resolveChannelRefs();
    /// Fits the parameter channels to the source's ranges (and resets them).
    void syncChannelRanges(bool reset);
    void fixParamChannelNames();
    void getParamChannels(std::vector<QVChannelDouble*>& list) const;
    void getParamChannelRefs(std::vector<QVChannelRef*>& list);
    void deleteParamChannels();
    /// The source resolved on the behaviour's current source object.
    QVChannel* getSourceChannel() const;

    const QVChannelRef& getSourceRef() const { return _sourceRef; }
    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelDouble* getRangeMinChannel() const { return _rangeMin; }
    QVChannelDouble* getRangeMaxChannel() const { return _rangeMax; }
    QVLinkBehavior* getBehavior() const { return _behavior; }

    bool sourceIsBool() const;
    bool sourceIsEnum() const;
    bool sourceIsAmenableToMath() const { return !sourceIsBool() && !sourceIsEnum(); }
    /// The source is a plain channel that is not a double, angle or percent.
    bool isNonNumeric() const;
    double getSourceSliderRange() const;
    /// The display scale of the source's channel info; 1 when unresolved.
    double getSourceSliderScale() const;
    double getSourceValueRange() const;

    /// The behaviour's settings at time zero.
    int getApplyMode() const;
    int getMixMode() const;
    int getApplyLinkWhenMode() const;
    bool getClampSource() const;
    /// The behaviour's Scale at `t` times its internal (unit) scale.
    double getScale(const CMTime& t) const;
    double getMixFactor(const CMTime& t) const;
    /// Copy `channel`'s value into the matching parameter channel, if present.
    void setOffset(const QVChannelDouble* channel);
    void setRangeMin(const QVChannelDouble* channel);
    void setRangeMax(const QVChannelDouble* channel);

private:
    /// Whether `source` is the margin scale of a text layer.
    bool isTextMarginScale(const QVChannel* source) const;
    void createParamChannels();
    void copyParamChannels(const QVLinkChannelExpression& other);
    QVChannelDouble* adopt(QVChannelDouble* channel, QVChannelRef& ref);

    QVLinkBehavior* _behavior;
    QVChannelRef _sourceRef;
    QVChannelDouble* _offset = nullptr;
    QVChannelDouble* _rangeMin = nullptr;
    QVChannelDouble* _rangeMax = nullptr;
    QVChannelRef _offsetRef;
    QVChannelRef _rangeMinRef;
    QVChannelRef _rangeMaxRef;
};
