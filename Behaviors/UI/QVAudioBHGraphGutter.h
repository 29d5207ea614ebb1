#pragma once

// What the Audio behaviour graph's two gutters share: the handle picked by a
// press, where the press was and the value then, and the drag's one undo step
// from press to release (begun by the press, each move written and posted,
// ended by the release).

#include <Behaviors/UI/QVAudioBHAccessoryView.h>

#include <cmtime/CMTime.h>
#include <ui/Geometry.h>

class QVChannel;

class BH_EXPORT QVAudioBHGraphGutter : public QVAudioBHAccessoryView {
public:
    static constexpr double kHandleSize = 8;

    using QVAudioBHAccessoryView::QVAudioBHAccessoryView;
    ~QVAudioBHGraphGutter() override;

    void setIsHUD(bool on) { _isHUD = on; }
    bool isHUD() const { return _isHUD; }
    bool acceptsFirstMouse() const { return true; }
    bool mouseDownCanMoveWindow() const { return false; }
    void flagsChanged(const ui::Event&) override {}

    /// Ends the drag's undo step, if a handle was picked.
    void mouseUp(const ui::Event& e) override;

    QVChannel* selectedChannel() const { return _selectedChannel; }

protected:
    /// Draws and handles events in these bounds' coordinates.
    ui::Point location(const ui::Event& e) const;

    /// With `_selectedChannel` picked: opens the drag's undo step, keys the
    /// channel where a key sits at `now`, and posts the change.
    void beginDrag(QVScene& scene, const CMTime& now);
    /// Writes `value` to the picked channel at the current time and posts it;
    /// a value that is not finite is never written.
    void writeDragValue(QVScene& scene, double value);

    bool _isHUD = false;
    QVChannel* _selectedChannel = nullptr;
    ui::Point _startingLocation;
    double _startingValue = 0;
};
