#pragma once

// The path one track's result takes through time, with a handle at each
// tracked keyframe: the kit's keyframe path on the track's result position
// channel. Points are the source's (z = 0) taken to film space by the
// owner's source-to-film transform.

#include <handlewick/HKAnimationPath.h>

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <vector>

class QVChannelPosition3D;
class QVTrackerMotionPathOnscreenControl;

namespace TXGlyphMotionPathOSCBrushes {
/// The brush tracks' paths are drawn with: a line 1 point wide in the
/// track's colour over a black outline 2 points wide.
BH_EXPORT extern const HKOutlineBrush gTrackerPathOutlineBrush;
} // namespace TXGlyphMotionPathOSCBrushes

class BH_EXPORT QVTrackerAnimationPathOnscreenControl : public HKAnimationPath {
public:
    QVTrackerAnimationPathOnscreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                          QVChannelPosition3D* result, QVTrackerMotionPathOnscreenControl* owner);
    ~QVTrackerAnimationPathOnscreenControl() override;

    /// The track's result position channel, the position the path draws.
    QVChannelPosition3D* getPosition() const { return _result; }

    bool getAnimationSamples(std::vector<KWVector3<double>>& samples,
                             std::vector<KWVector3<double>>& keyframes) override;
    void applyObjectTransform(double* x, double* y, double* z) override;
    /// The path line alone with the kit's plain line brush.
    void drawPath();
    /// When there is a path to draw: its line with the path's brush, and
    /// with `vertices` the handles of its keyframes.
    void drawWithVertices(bool vertices);
    /// The sweep rectangle between two film points, outlined.
    void drawSelectionRect(double x0, double y0, double x1, double y1);
    void beginKeyframeMove(int index) override;
    void moveKeyframe(int index, double dx, double dy) override;
    void endKeyframeMove(int index) override;
    /// Removes the tracked results of the selected keyframes; answers
    /// whether there were any.
    bool deleteSelectedKeyframes();

private:
    struct KeyStart {
        bool valid = false;
        CMTime time = kCMTimeZero;
        double filmX = 0, filmY = 0;
    };
    QVChannelPosition3D* _result = nullptr;
    QVTrackerMotionPathOnscreenControl* _owner = nullptr;
    /// The keyframes' handles in the order of the last samples.
    std::vector<std::uint64_t> _keyHandles;
    std::vector<KeyStart> _starts;
    CMTime _lastKeyTime = kCMTimeZero;
};
