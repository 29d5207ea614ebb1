#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWSerializer.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeRange.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class QVSplineState;
struct QVCurveData;

/// A keyframed function of local time with limits and a default value: the
/// animation of one value channel.
///
/// Threads: the main thread edits a curve; any thread evaluates it. Every
/// edit builds a new immutable QVCurveData, laid out for evaluation, and
/// publishes it atomically; evaluation reads the published snapshot without
/// a lock, a reference count or an allocation, and never waits for an edit,
/// so an evaluation sees either the state before an edit or after it, never
/// a mix. A replaced state is freed once no evaluation can still be reading
/// it (epoch-based reclamation; callers of snapshot() hold their own
/// reference).
///
/// Every curve is built from four numbers: minimum, maximum, step and default
/// value. Values set are clamped to [minimum, maximum], and so are evaluated
/// values (a Bézier overshoot, a linear extrapolation).
///
/// Evaluation: between key i and key i+1 by key i's interpolation code (see
/// QVKeyframe.h and QVCurveInterpolation.cpp for the formulas), before the
/// first and after the last key by the extrapolation codes; disabled keys are
/// left out; without enabled keys the curve answers its default value.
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
    /// The same copy built in `room` (`bytes` bytes, aligned to 8) when the
    /// curve's class fits there, for an owner that keeps its curve inside
    /// its own object; null, nothing built, when it does not (the owner then
    /// uses clone). The owner destroys the copy in place. The base class
    /// answers null: a class of curve that does not override it is cloned.
    virtual QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const;
    /// The flag this curve was copied with (false for a curve built anew).
    bool isWorkingCopy() const;
    virtual bool isCurveBoolean() const;
    virtual bool supportsAssignmentOperator() const;

    double getMinimum() const;
    double getMaximum() const;
    double getStep() const;
    double getDefaultValue() const;
    /// The default is clamped to the limits.
    void setDefaultValue(double value);
    /// Key values and the default are clamped to the new limits. A minimum
    /// above the maximum, or a NaN, is ignored.
    void setLimits(double minimum, double maximum);

    QVSplineState* getSplineState() const;
    void setSplineState(QVSplineState* state);
    /// Whether the channel may make keys on this curve (the channel asks; the
    /// curve itself still takes keys it is given, e.g. from a file).
    bool isCurveKeyframable() const;
    void setCurveKeyframable(bool keyframable);
    /// A stepped curve holds each key's value until the next key whatever
    /// the keys' interpolation codes (the curves of references and switches,
    /// whose values cannot be blended). Extrapolation still applies.
    bool isStepped() const;
    void setStepped(bool stepped);

    /// Interpolation given to new keys and used by curve-wide operations.
    std::uint32_t getInterpolation() const;
    void setInterpolation(std::uint32_t code);
    bool isSpline() const;
    void setIsSpline(bool spline);
    /// The interpolation and spline mode the curve has now become those it
    /// was built with: an owner that sets up a new channel's curve calls it,
    /// so that a curve without keys is still left out of files (see below).
    void keepSettingsAsBuilt();
    /// side 0: before the first key; side 1: after the last key. Codes other
    /// than 0-4, and sides other than 0 and 1, are ignored by the setter.
    std::uint32_t getExtrapolation(int side) const;
    void setExtrapolation(std::uint32_t code, int side);

    // Evaluation (any thread, no lock).

    /// The curve's value at local time t: the default value without keys,
    /// else the interpolated and extrapolated key values.
    virtual double getValue(const CMTime& t) const;
    /// The same with a default of the caller's: `defaultValue` (clamped to
    /// the limits) stands in for the curve's own default value, i.e. it is
    /// the answer when the curve has no enabled keys; with keys the answer is
    /// getValue(t). Pass a double: a literal 0 also converts to a pointer and
    /// would pick neither form.
    virtual double getValue(const CMTime& t, double defaultValue) const;
    /// The same for an evaluation context of the caller's (the record of a
    /// chain or glyph evaluation; may be null). A curve keeps no state per
    /// context, so the answer is getValue(t); subclasses may use it.
    virtual double getValue(const CMTime& t, const void* context) const;
    /// `count` values at start, start + step, ... into `out`.
    void getValues(const CMTime& start, const CMTime& step, std::size_t count, double* out) const;
    /// The published snapshot (for evaluating many times against one state).
    std::shared_ptr<const QVCurveData> snapshot() const;
    /// Evaluates a snapshot (what getValue does).
    static double evaluate(const QVCurveData& data, const CMTime& t);
    /// The published state without taking a reference: for the library's own
    /// evaluation paths, valid only inside a read section of the library's
    /// reclamation scheme. Others use snapshot().
    const QVCurveData* publishedData() const;
    /// Asks for the memory of the published state, for a reader that comes
    /// soon (a hint: changes nothing).
    void prefetchState() const;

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
    /// Sets the normal of the key (see QVKeyframe::normal); false when the
    /// curve has no such key or the normal is not finite.
    bool setKeyframeNormal(std::uint64_t handle, double normal);
    /// Moves the key at `from` to `to` (replacing a key there); false when
    /// there is no key at `from`.
    bool moveValue(const CMTime& from, const CMTime& to);
    bool removeValue(const CMTime& t);
    bool removeKeyframe(std::uint64_t handle);
    void deleteAllKeyframes();
    /// Replaces every key at once (bulk load); keys are sorted, equal times
    /// keep the last.
    void setKeyframes(std::vector<QVKeyframe> keys);
    /// The time of the last key before t (first key after t) into t; false,
    /// t unchanged, when there is none.
    bool previousKeypoint(CMTime& t) const;
    bool nextKeypoint(CMTime& t) const;
    /// Times of the first and last keys; false without keys.
    bool getKeyframeMinTime(CMTime& t) const;
    bool getKeyframeMaxTime(CMTime& t) const;
    /// Every key time t becomes t·scale + offset (tangent times scale too; a
    /// negative scale reverses the keys and swaps their in and out
    /// tangents). A scale of 0 or one that is not finite would merge every
    /// key into one and is ignored.
    void linearTimeWarp(double scale, const CMTime& offset);
    /// Multiplies every value (keys, tangent values and default) by k.
    void scaleValues(double k);

    // Tangents (main thread). See QVKeyframe for the form: offsets from the
    // key, time in seconds, the in tangent's time ≤ 0, the out tangent's ≥ 0.

    /// Both tangents of a key at once. False, nothing changed, when the key
    /// is gone, a component is not finite, the in tangent points forward in
    /// time or the out tangent backward.
    bool setKeyframeTangents(std::uint64_t handle, double inTime, double inValue, double outTime, double outValue);
    /// The same for the key at exactly t.
    bool setKeyframeTangentsAt(const CMTime& t, double inTime, double inValue, double outTime, double outValue);
    /// False, outputs unchanged, when the key is gone.
    bool getKeyframeTangents(std::uint64_t handle, double& inTime, double& inValue, double& outTime,
                             double& outValue) const;

    // Parametric curves: keys at the parameters 0, 1, 2, ... as times.

    /// Closes the curve: a new last key one second (one parameter step)
    /// after the last key, repeating the first key (value, interpolation,
    /// tangents, flags), so that the curve returns to its start. False,
    /// nothing changed, with fewer than two keys. Closing a closed curve
    /// adds another turn.
    bool closeParametricCurve();

    // Reduction.

    /// Replaces the keys in [start, end] by fewer keys that follow the
    /// curve within a tolerance. The curve is sampled every `step` from
    /// start to end (end included); `smoothing` passes of a three-sample
    /// moving average go over the samples first (0: none; the end samples
    /// stay). Kept are the first and last sample and, by Ramer–Douglas–
    /// Peucker, the fewest samples in between such that the new curve
    /// differs from the (smoothed) samples, at every sample time, by at most
    /// `tolerance` percent of the span the samples cover (max − min; 0 keeps
    /// every sample that is not on a straight line). The kept keys are
    /// Bézier keys whose tangents reach `tangentWeight` thirds of the way
    /// to the neighbouring keys along the curve's slope (0: linear keys);
    /// with `monotone` the slopes are limited so that the curve never leaves
    /// the values of its neighbouring keys (no overshoot: monotone samples
    /// give a monotone curve). Where the fitted curve strays beyond the
    /// tolerance, the farthest sample becomes a key too, until it does not.
    /// Keys outside [start, end] stay. False, nothing changed, for times or
    /// a step that are not numeric, a step ≤ 0, an end before the start, a
    /// negative or non-finite tolerance or weight, or more than
    /// kMaxBakedKeys samples.
    bool simplify(const CMTime& start, const CMTime& end, const CMTime& step, double tolerance,
                  std::uint32_t smoothing, double tangentWeight, bool monotone);

    // Baking: the keys in [range.start, range.start + range.duration) are
    // replaced by one linear key per frame, at range.start + i·frameDuration
    // for i = 0 .. n−1, n = duration ÷ frameDuration truncated (at least one
    // key for a non-empty range); keys outside the range stay. False, with
    // the curve unchanged, for a range or frame duration that is not numeric
    // and positive, or for more than kMaxBakedKeys frames.

    static constexpr std::size_t kMaxBakedKeys = 10'000'000;
    using ValueSource = double (*)(void* context, const CMTime& t);
    /// Bakes the values that source answers at each frame time.
    bool bake(const CMTimeRange& range, const CMTime& frameDuration, ValueSource source, void* context);
    /// The same with any callable double(const CMTime&).
    template <class F>
    bool bake(const CMTimeRange& range, const CMTime& frameDuration, F&& valueAt)
    {
        using Fn = std::remove_reference_t<F>;
        return bake(range, frameDuration,
                    [](void* context, const CMTime& t) -> double { return (*static_cast<Fn*>(context))(t); },
                    const_cast<void*>(static_cast<const void*>(&valueAt)));
    }
    /// Bakes the curve's own values.
    bool bake(const CMTimeRange& range, const CMTime& frameDuration);

    // Serialisation, under the channel scope (QVChannelScope.h). The channel
    // writes its "parameter" element and calls writeHeader (which writes
    // nothing: the curve has no attributes of its own on the channel's
    // element) and writeBody, which writes a "curve" element with one
    // "keypoint" per key — only when the curve has keys or settings other
    // than those it was built with (interpolation, spline mode,
    // extrapolations); a curve without either leaves the channel's "value"
    // and "default" to speak for it. Curves add no factory.
    //
    // Reading: a channel that meets a "curve" element hands it to
    // readCurveElement, which reads the element's attributes and makes the
    // curve the handler of its keypoints; the keys are published at the end
    // of the element, all at once. A curve pushed as the handler of a whole
    // document takes "curve" and "keypoint" elements from parseElement.
    // Malformed content never fails the reading: a keypoint without a
    // readable time or value is skipped; a missing or unreadable
    // interpolation takes the curve's; unreadable flags 0; tangents that are
    // not two numbers "t v" become no tangent (0 0); enabled true, locked
    // false; an unknown extrapolation code becomes hold, an unreadable
    // default keeps the current one.
    void readCurveElement(KWSerializerReadStream& stream, const KWStreamElement& element);

    /// Curves write no header: everything is in the body.
    void writeHeader(KWSerializerWriteStream& /*stream*/, bool /*flag*/) final {}
    /// The "curve" element, left out when the curve has no keys and the
    /// settings it was built with.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) final;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// Clears the two internal members that enumeration and Boolean curves
    /// reset (a 32-bit value and a flag): the interpolation given to new keys
    /// becomes constant (0) and spline mode is off, because such values
    /// cannot be blended. These become the settings the curve was built
    /// with (see writeBody).
    void clearInternalMembers();
    /// Makes evaluation answer 0 or 1 (QVCurveBool).
    void setBooleanEvaluation();

private:
    struct State;
    // Whether writeBody leaves out state d.
    bool leftOutOfFiles(const QVCurveData& d) const;

    // The curve's state lives inside the curve object, so that a curve is
    // one allocation and reading it one step fewer; its layout is private
    // to the implementation, which checks that it fits.
    class StateStorage {
    public:
        StateStorage();
        ~StateStorage();
        StateStorage(const StateStorage&) = delete;
        StateStorage& operator=(const StateStorage&) = delete;
        State* operator->() const noexcept;
        State& operator*() const noexcept;

    private:
        static constexpr std::size_t kBytes = 48;
        alignas(8) mutable unsigned char _bytes[kBytes];
    };
    StateStorage _state;
};
