#pragma once

// The stateful functors of Set Speed, Stutter and Flash Frame. Each is
// loaded with setters, then `rebuild`, then called with local frames. They
// hold no state but what the setters and `rebuild` give them (tables are
// filled on demand and depend only on those values) and draw nothing from
// clocks or process-wide generators, so two functors loaded alike give the
// same frames. Not thread-safe: the owner serialises every use.
//
// Tables are built only as far as the frames asked, and never more than
// kMaxTableFrames frames past the first frame; beyond that Set Speed keeps
// its last speed and Stutter shows the identity (one warning per process).

#include <chronalg/Chronalg.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <vector>

class QVChannel;

namespace Chronalg {

inline constexpr std::uint32_t kMaxTableFrames = 1u << 24;

/// Plays at the speed of the speed channel (percent, read once per frame
/// at the local time of that frame; below 0 counts as 0), eased from 100 %
/// over the ease-in time and back to 100 % over the ease-out time before
/// the end. The eased weight at a fraction u of an ease is
/// (1 − c)u + c(1 − cos πu)/2 for the ease's curve c; a frame in both
/// eases takes the smaller weight. Inside [o, e] (o the begin in frames, e
/// the begin plus the duration less one frame) the source frame is the sum
/// of the eased speeds of the whole frames from o, plus the fraction of
/// the current frame at its speed; before o the identity, after e
/// f(e) + (l − e). Never decreasing.
class CHR_EXPORT SetSpeedFunctor {
public:
    explicit SetSpeedFunctor(const QVChannel* speedChannel);

    void setFrameDuration(const CMTime& frameDuration) { _frameDuration = frameDuration; }
    void setEaseInTime(const CMTime& time) { _easeInTime = time; }
    void setEaseInCurve(double curve) { _easeInCurve = curve; }
    void setEaseOutTime(const CMTime& time) { _easeOutTime = time; }
    void setEaseOutCurve(double curve) { _easeOutCurve = curve; }
    void setDuration(const CMTime& duration) { _duration = duration; }
    void setBegin(const CMTime& begin) { _begin = begin; }

    const CMTime& getFrameDuration() const { return _frameDuration; }
    const CMTime& getEaseInTime() const { return _easeInTime; }
    double getEaseInCurve() const { return _easeInCurve; }
    const CMTime& getEaseOutTime() const { return _easeOutTime; }
    double getEaseOutCurve() const { return _easeOutCurve; }
    const CMTime& getDuration() const { return _duration; }
    const CMTime& getBegin() const { return _begin; }

    /// Takes the settings in and forgets every table.
    void rebuild();
    /// The source frame at local frame l.
    double operator()(double l);
    /// [f(a), f(b)) for each interval [a, b) (a point where f is flat).
    void getOutputValues(const FrameSet& in, FrameSet& out);

    /// Frames in the speed table now (for tests).
    std::size_t tableSize() const { return _sum.size(); }

private:
    double easedSpeed(std::uint32_t k) const;
    void extendTo(std::uint32_t k);
    double inside(double x);

    const QVChannel* _speed;
    CMTime _frameDuration = kCMTimeZero;
    CMTime _easeInTime = kCMTimeZero;
    double _easeInCurve = 0;
    CMTime _easeOutTime = kCMTimeZero;
    double _easeOutCurve = 0;
    CMTime _duration = kCMTimeZero;
    CMTime _begin = kCMTimeZero;

    double _o = 0, _e = -1, _frames = 0, _easeIn = 0, _easeOut = 0;
    bool _constantSpeed = true;
    double _speedValue = 1;
    // _sum[k]: source frame at o + k.
    std::vector<double> _sum;
};

/// Cuts [o, e] (o the offset, e = o + duration − 1) into runs of
/// 1 + floor(u·range) frames, u a draw in [0, 1); run k is frozen on its
/// first frame when a second draw is below amount/100, and plays normally
/// otherwise. Identity outside [o, e]. Draws are hashes of the seed and the
/// run index.
class CHR_EXPORT StutterFunctor {
public:
    void setDuration(double frames) { _duration = frames; }
    void setStutterAmount(double percent) { _amount = percent; }
    void setDurationRange(double frames) { _range = frames; }
    void setRandomSeed(std::uint32_t seed) { _seed = seed; }
    void setOffset(double frames) { _offset = frames; }

    double getDuration() const { return _duration; }
    double getStutterAmount() const { return _amount; }
    double getDurationRange() const { return _range; }
    std::uint32_t getRandomSeed() const { return _seed; }
    double getOffset() const { return _offset; }

    void rebuild();
    double operator()(double l);

    std::size_t runCount() const { return _starts.size(); }

private:
    void extendPast(double x);

    double _duration = 0, _amount = 0, _range = 1, _offset = 0;
    std::uint32_t _seed = 0;
    double _o = 0, _e = -1;
    std::vector<double> _starts; // first frame of each run, from o
    std::vector<bool> _frozen;
    double _builtTo = 0; // end of the last run (frames past o)
};

/// Cuts [b, e] (b the begin, e = b + duration − 1) into sequences of the
/// sequence duration; sequence k is replaced, with probability
/// randomFrames/100, by one frame within ±frameRange of its first frame,
/// held for the whole sequence. Identity outside [b, e] and for a sequence
/// duration not above 0. Draws are hashes of the seed and the sequence
/// index, computed directly.
class CHR_EXPORT FlashFrameFunctor {
public:
    void setDuration(double frames) { _duration = frames; }
    void setRandomFrames(double percent) { _randomFrames = percent; }
    void setFrameRange(double frames) { _frameRange = frames; }
    void setSequenceDuration(double frames) { _sequence = frames; }
    void setRandomSeed(std::uint32_t seed) { _seed = seed; }
    void setBegin(double frames) { _begin = frames; }

    double getDuration() const { return _duration; }
    double getRandomFrames() const { return _randomFrames; }
    double getFrameRange() const { return _frameRange; }
    double getSequenceDuration() const { return _sequence; }
    std::uint32_t getRandomSeed() const { return _seed; }
    double getBegin() const { return _begin; }

    void rebuild();
    double operator()(double l) const;
    /// Exact images, sequence by sequence; past 2^20 sequences in one
    /// interval the rest is taken as the identity.
    void getOutputValues(const FrameSet& in, FrameSet& out) const;

private:
    /// Whether sequence k is replaced, and by which frame.
    bool replacement(double k, double& frame) const;

    double _duration = 0, _randomFrames = 0, _frameRange = 0, _sequence = 0, _begin = 0;
    std::uint32_t _seed = 0;
    double _b = 0, _e = -1, _sd = 0;
};

} // namespace Chronalg
