#pragma once

// The paths of a point tracker's tracks: one keyframe path per track, in
// track order, drawn in each track's colour under the tracks. Keyframes
// picked on several paths (Shift-click or a sweep over the paths) move
// together by one film offset.

#include <handlewick/HKOnScreenControl.h>

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <memory>
#include <vector>

class QVClassicTracker;
class QVTrackerAnimationPathOnscreenControl;

class BH_EXPORT QVTrackerMotionPathOnscreenControl : public HKOnScreenControl {
public:
    QVTrackerMotionPathOnscreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel);
    ~QVTrackerMotionPathOnscreenControl() override;

    /// The point tracker of the edited behaviour (a tracker behaviour's at
    /// method 1, Match Move Position's, shape Track Points'), or null.
    QVClassicTracker* getTracker() const;
    /// Builds one path per track again (the drag selection is lost).
    void refreshNumberOfTracks();
    /// The tracker source's transform at the host's render state (left
    /// untouched without a transformable source).
    void getLocalToWorld(KWMatrix44Tmpl<double>& m) const;
    void getWorldToLocal(KWMatrix44Tmpl<double>& m) const;
    /// Source point (z = 0) to film space and back.
    bool sourceToFilm(double x, double y, double& fx, double& fy) const;
    bool filmToSource(double fx, double fy, double& x, double& y) const;

    /// The index of the first path under the pointer, −1 for none.
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool keyUpOSC(const ui::Event& e) override;
    /// Passed to every path; YES when any answers YES.
    bool deleteSelection();
    /// The first path (the others are listed by paths()).
    HKOnScreenControl* getAssociatedOSC() override;

    const std::vector<std::unique_ptr<QVTrackerAnimationPathOnscreenControl>>& paths() const { return _paths; }
    const std::vector<QVTrackerAnimationPathOnscreenControl*>& selectedPaths() const { return _selectedPaths; }
    bool isSelecting() const { return _selecting; }

private:
    void buildPaths();
    bool filmPoint(const ui::Event& e, double& x, double& y);
    void clearSelectedPaths();

    std::vector<std::unique_ptr<QVTrackerAnimationPathOnscreenControl>> _paths;
    std::vector<QVTrackerAnimationPathOnscreenControl*> _selectedPaths;
    std::vector<QVTrackerAnimationPathOnscreenControl*> _currentSelectedPaths;
    bool _startDrag = false;
    bool _selecting = false;
    double _pressX = 0.0, _pressY = 0.0;
    double _sweepX = 0.0, _sweepY = 0.0; ///< the pointer in a sweep (film)
};
