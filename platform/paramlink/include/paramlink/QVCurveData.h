#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class QVSplineState;

/// What evaluating a segment needs beyond its end values and times, for
/// the interpolation codes that need more: for Bézier the inner control
/// points (time fraction, value, time fraction, value); for the B-spline the
/// slopes at both keys (c[0], c[1]); for the legacy B-spline the outer
/// control points (c[0] before, c[1] after). See QVCurveInterpolation.cpp.
struct alignas(32) QVCurveCoefficients {
    double c[4] = {0, 0, 0, 0};
};

/// Bytes derived from a published curve state on first use and kept with it
/// (the curve element as hash streams encode it, see QVCurve::writeBody).
///
/// Several threads may ask at once: each that finds nothing builds the bytes,
/// the first to publish its copy wins (compare-and-swap) and the others free
/// theirs and use the winner's. The bytes live as long as the state. Copies
/// and assignments start empty: the bytes belong to the state they were
/// derived from, and a copy is about to be edited.
class PL_EXPORT QVCurveEncodingCache {
public:
    /// The bytes kept: this head, then `size` bytes, in one allocation.
    struct Block {
        std::size_t size;
        const std::uint8_t* data() const noexcept { return reinterpret_cast<const std::uint8_t*>(this + 1); }
    };

    QVCurveEncodingCache() = default;
    QVCurveEncodingCache(const QVCurveEncodingCache&) noexcept {}
    QVCurveEncodingCache& operator=(const QVCurveEncodingCache&) noexcept
    {
        clear();
        return *this;
    }
    ~QVCurveEncodingCache() { clear(); }

    /// The bytes, or null before they are built.
    const Block* get() const noexcept { return _block.load(std::memory_order_acquire); }
    /// Keeps a copy of the size bytes at `bytes` unless another thread was
    /// first; what is kept.
    const Block* publish(const std::uint8_t* bytes, std::size_t size) const;
    /// Drops the bytes; only while no other thread can see the owner.
    void clear() noexcept;
    /// Heap bytes held (0 before they are built).
    std::size_t footprint() const noexcept;

private:
    mutable std::atomic<const Block*> _block{nullptr};
};

/// One published state of a curve: limits, default, settings and keys.
///
/// A QVCurve never changes a QVCurveData it has published: every edit builds
/// a new one and publishes it, so a reader holding a snapshot may evaluate
/// it on any thread for as long as it likes.
///
/// `keys` are sorted by time, with distinct times. The evaluation cache
/// (the members after `keys`) covers the enabled keys only, in the same
/// order, laid out as evaluation reads it: dense times and values, and per
/// segment (from enabled key j to j + 1) its code and coefficients only where
/// they are needed. rebuildCache() derives it from `keys` and the settings
/// and must run after every change to them, before the data is published.
struct PL_EXPORT QVCurveData {
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    double defaultValue = 0;

    /// Interpolation given to new keys (the first of the two internal
    /// members that enumeration and Boolean curves clear).
    std::uint32_t interpolation = kQVInterpolationLinear;
    /// Spline mode of the curve (the second of those members).
    bool spline = false;
    /// [0]: before the first key; [1]: after the last key.
    std::uint32_t extrapolation[2] = {kQVExtrapolationHold, kQVExtrapolationHold};
    bool keyframable = true;
    /// Holds each key's value until the next key whatever the keys'
    /// interpolation (the curves of references and switches).
    bool stepped = false;
    /// Evaluation answers 0 or 1 (QVCurveBool).
    bool boolean = false;
    /// The "curve" element with its keypoints as hash streams encode it,
    /// built at the first hash of this state when it has keys (their tangents
    /// are hashed as decimal text, the slow part of hashing a curve). About
    /// 50 bytes a key, and 30 to 60 more for each tangent. Kept in the first
    /// cache line with the settings, which hashing also reads.
    QVCurveEncodingCache hashEncoding;
    QVSplineState* splineState = nullptr;

    std::vector<QVKeyframe> keys;

    /// Times in seconds of the enabled keys, ascending.
    std::vector<double> seconds;
    /// Values of the enabled keys.
    std::vector<double> values;
    /// For curves of many keys, every kSearchStride-th entry of `seconds`:
    /// a search first finds the stride in this small array (which stays in
    /// the first cache levels), then the key within the stride, whose lines
    /// it fetches all at once. Empty otherwise.
    static constexpr std::size_t kSearchStride = 64;
    std::vector<double> searchIndex;
    /// The interpolation code every segment evaluates by (constant for
    /// stepped curves; reserved codes as linear), or kMixedCodes when they
    /// differ and `codes` holds one per segment.
    static constexpr std::uint8_t kMixedCodes = 0xff;
    std::uint8_t segmentCode = kQVInterpolationLinear;
    std::vector<std::uint8_t> codes;
    /// One per segment when any segment's code needs coefficients, else empty.
    std::vector<QVCurveCoefficients> coefficients;
    /// Slopes (value per second) at the first and last enabled keys, of the
    /// first and last segments: what linear extrapolation continues.
    double endSlopes[2] = {0, 0};

    /// Also drops hashEncoding.
    void rebuildCache();
    /// Bytes the state holds (what dropping it would free, roughly).
    std::size_t footprint() const;

    /// The curve's value at local time t (see QVCurve::getValue).
    double valueAt(const CMTime& t) const;
    /// The same at a time in seconds; NaN counts as time zero.
    double valueAtSeconds(double t) const;
    /// `value` limited to [minimum, maximum] (NaN is kept).
    double clampValue(double value) const;
};
