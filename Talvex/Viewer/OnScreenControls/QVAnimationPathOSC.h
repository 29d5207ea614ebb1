#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKAnimationPath.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <vector>

class QVChannelPosition3D;
class QVOSCObjectDelegate;

/// The animation path of a selected transform node: the path its position
/// traces from its first to its last keyframe, drawn through the node's
/// parent onto the film, with the kit's handle at each keyframe. Dragging a
/// handle moves that keyframe (or every selected one) on the parent's plane,
/// one undo capture per drag.
///
/// The control is made for every selected transform node while the path is
/// wanted; it draws (and can be hit) only while validate answers yes, so the
/// path appears as soon as the second keyframe is set and goes when an
/// align-to behaviour takes the position over, without the controls being
/// made again.
class QV_EXPORT QVAnimationPathOSC : public HKAnimationPath {
public:
    QVAnimationPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVAnimationPathOSC() override;

    /// Samples drawn between two neighbouring keyframes.
    static constexpr int kSamplesPerSegment = 24;

    /// Whether the path shows: a transform node whose position has two
    /// keyframes or more (on X, Y or Z) and is not aligned by a behaviour.
    static bool validate(QVChannelBase* channel, HKObjectDelegate* object);
    /// The keyframe times of the position (X, Y and Z together), in order.
    static std::vector<CMTime> keyframeTimes(const QVChannelPosition3D& position);

    bool getAnimationSamples(std::vector<KWVector3<double>>& samples,
                             std::vector<KWVector3<double>>& keyframes) override;
    void applyObjectTransform(double* x, double* y, double* z) override;
    void beginKeyframeMove(int index) override;
    void moveKeyframe(int index, double dx, double dy) override;
    void endKeyframeMove(int index) override;
    /// Follows the position as it is now: the path is rebuilt every pass.
    void draw() override;

private:
    struct KeyStart {
        CMTime time = kCMTimeZero;
        KWVector3<double> value;
        KWVector2<double> film;
        bool valid = false;
    };
    QVOSCObjectDelegate* delegate() const;
    /// The parent's space to film.
    bool parentToFilm(KWMatrix44Tmpl<double>& m);

    std::vector<CMTime> _times;
    std::vector<KeyStart> _starts;
    KWMatrix44Tmpl<double> _startParentToFilm;
    int _openMoves = 0;
    bool _capturing = false;
};
