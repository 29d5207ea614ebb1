#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWTime.h>

#include <functional>

/// A camera that carries a view smoothly from one camera to another over a
/// duration of wall-clock seconds. It starts as a copy of the from camera
/// (set, so without its pixel aspect ratio and depth mode); every update
/// moves it to the eased fraction of the time passed, and once the duration
/// is over replacement() names the to camera, which the owner uses instead.
///
/// Each update interpolates the world placement (the decomposed local-to-world
/// matrices, every Euler angle turned the shorter way), the scale, angle of
/// view, pixel aspect ratio, planes, the stored cameras' filmbacks and the
/// crop fraction. Cameras of different models are compared through frame-model
/// copies made for that update only.
///
/// The clock is the wall clock unless one is given; it is read once at the
/// end of construction and at every getTime.
class VX_EXPORT VxAnimCamera : public VxSimpleCamera {
public:
    /// Answers the current time.
    using Clock = std::function<KWTime()>;

    /// Both cameras are shared with the caller. Throws KWNullPointerException
    /// when either is null.
    VxAnimCamera(VxCamera* from, VxCamera* to, double duration);
    /// The same, reading time from clock (the wall clock when it is empty).
    VxAnimCamera(VxCamera* from, VxCamera* to, double duration, Clock clock);
    /// A copy standing where this one is, sharing its two cameras and clock.
    VxAnimCamera(const VxAnimCamera&) = default;
    VxAnimCamera& operator=(const VxAnimCamera&) = delete;
    ~VxAnimCamera() override;

    /// The eased fraction of the animation: e seconds since the start over
    /// the duration gives t; below 1 the result is the ease in and out of t,
    /// otherwise t itself (which may exceed 1). A duration that is not above
    /// 0 (or not a number) counts as over: 1.
    double getTime() const;
    /// Moves the camera to the current time; true while the eased time is
    /// below 1. Nothing changes while the fraction stays the same.
    /// @throws KWNullPointerException when a camera is missing.
    bool update() override;
    /// Null while the animation runs, afterwards the to camera.
    KWPtr<VxCamera> replacement() const override;
    /// True.
    bool isAnimating() const override;
    /// Between 0 (neither crops) and 1 (both crop).
    double getCropFraction() const override;

    double getDuration() const { return _duration; }
    /// The cameras the animation runs from and to.
    const KWPtr<VxCamera>& fromCamera() const { return _from; }
    const KWPtr<VxCamera>& toCamera() const { return _to; }
    KWTime getStartTime() const { return _startTime; }

private:
    KWTime now() const;

    Clock _clock;
    KWTime _startTime;
    double _duration;
    double _lastFraction = 0;
    KWPtr<VxCamera> _from;
    KWPtr<VxCamera> _to;
    double _cropFraction;
    bool _easeIn = true;
    bool _easeOut = true;
};
