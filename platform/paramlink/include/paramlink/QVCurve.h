#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWSerializer.h>

#include <cmtime/CMTime.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QVSplineState;
struct QVCurveData;

/// A keyframed function of local time with limits and a default value: the
/// animation of one value channel.
///
/// Threads: the main thread edits a curve; any thread evaluates it. Every
/// edit builds a new immutable QVCurveData and publishes it atomically;
/// evaluation reads the published snapshot without taking a lock, so an
/// evaluation sees either the state before an edit or after it, never a mix.
///
/// Every curve is built from four numbers: minimum, maximum, step and default
/// value. Values set are clamped to [minimum, maximum].
class PL_EXPORT QVCurve : public KWSerializer {
public:
    QVCurve(double minimum, double maximum, double step, double defaultValue);
    /// Copies keys, settings and spline state. `workingCopy` marks a copy made
    /// for editing (getCurveWorkingCopy) as opposed to a clone.
    QVCurve(const QVCurve& other, bool workingCopy);
    ~QVCurve() override;
    QVCurve& operator=(const QVCurve& other);

    /// A new curve of the same class, copied with the working-copy flag true.
    QVCurve* getCurveWorkingCopy() const { return clone(true); }
    /// A new curve of the same class, copied with the flag false.
    QVCurve* cloneCurve() const { return clone(false); }
    virtual QVCurve* clone(bool workingCopy) const = 0;
    virtual bool isCurveBoolean() const;
    virtual bool supportsAssignmentOperator() const;

    double getMinimum() const;
    double getMaximum() const;
    double getStep() const;
    double getDefaultValue() const;
    void setDefaultValue(double value);
    void setLimits(double minimum, double maximum);

    QVSplineState* getSplineState() const;
    void setSplineState(QVSplineState* state);
    bool isCurveKeyframable() const;
    void setCurveKeyframable(bool keyframable);

    /// Interpolation given to new keys and used by curve-wide operations.
    std::uint32_t getInterpolation() const;
    void setInterpolation(std::uint32_t code);
    bool isSpline() const;
    void setIsSpline(bool spline);
    /// side 0: before the first key; side 1: after the last key.
    std::uint32_t getExtrapolation(int side) const;
    void setExtrapolation(std::uint32_t code, int side);

    // Evaluation (any thread, no lock).

    /// The curve's value at local time t: the default value without keys,
    /// else the interpolated and extrapolated key values.
    virtual double getValue(const CMTime& t) const;
    /// `count` values at start, start + step, ... into `out`.
    void getValues(const CMTime& start, const CMTime& step, std::size_t count, double* out) const;
    /// The published snapshot (for evaluating many times against one state).
    std::shared_ptr<const QVCurveData> snapshot() const;
    /// Evaluates a snapshot (what getValue does).
    static double evaluate(const QVCurveData& data, const CMTime& t);

    // Keys (edited on the main thread; each edit publishes a new snapshot).

    std::size_t getNumberOfKeyframes() const;
    bool hasKeypoints() const { return getNumberOfKeyframes() != 0; }
    bool hasMoreThanOneKeypoint() const { return getNumberOfKeyframes() > 1; }
    bool hasKeypointAt(const CMTime& t) const;
    /// Keys in time order.
    std::vector<QVKeyframe> getKeyframes() const;
    bool getKeyframe(std::uint64_t handle, QVKeyframe& out) const;
    bool getKeyframeAt(const CMTime& t, QVKeyframe& out) const;
    /// Sets the key at t (replacing the value of a key at exactly t, or
    /// inserting one with the curve's interpolation); answers its handle.
    std::uint64_t setKeyframe(const CMTime& t, double value);
    /// Replaces a whole key (found by its handle); false when it is gone.
    bool setKeyframe(const QVKeyframe& key);
    bool setKeyframeValue(std::uint64_t handle, double value);
    bool setKeyframeInterpolation(std::uint64_t handle, std::uint32_t code);
    /// Moves the key at `from` to `to` (replacing a key there); false when
    /// there is no key at `from`.
    bool moveValue(const CMTime& from, const CMTime& to);
    bool removeValue(const CMTime& t);
    bool removeKeyframe(std::uint64_t handle);
    void deleteAllKeyframes();
    /// Replaces every key at once (bulk load); keys are sorted, equal times
    /// keep the last.
    void setKeyframes(std::vector<QVKeyframe> keys);
    bool previousKeypoint(CMTime& t) const;
    bool nextKeypoint(CMTime& t) const;
    /// Every key time t becomes t·scale + offset.
    void linearTimeWarp(double scale, const CMTime& offset);
    /// Multiplies every value (keys and default) by k.
    void scaleValues(double k);

    // KWSerializer: curves are written by their channel; they add no factory.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// Clears the two internal members that enumeration and Boolean curves
    /// reset (a 32-bit value and a flag).
    void clearInternalMembers();

private:
    struct State;
    std::unique_ptr<State> _state;
};
