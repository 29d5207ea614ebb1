#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class WGProgressIndicator;

/// The row of a progress channel: a bar the user does not edit, which
/// follows the channel's value (scaled to its maximum) on every refresh, or
/// spins while a task without measurable progress runs.
class QV_EXPORT QVChanProgressController : public QVViewController {
public:
    QVChanProgressController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanProgressController() override;

    WGProgressIndicator* progress() const { return _pProgress.get(); }
    void update() override;

    // Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGProgressIndicator> _pProgress;
};

/// The row of a transform switch: three segments (position, rotation,
/// scale), each selected while its switch is on; a click writes all three
/// switches of every selected object.
class WGSegmentedControl;
class QV_EXPORT QVChanTransformSwitchController : public QVViewController {
public:
    QVChanTransformSwitchController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanTransformSwitchController() override;

    WGSegmentedControl* switchControl() const { return _pSwitch.get(); }
    /// Off while the channel is locked; else the channel's own state.
    bool isEnabledForChannel() const;
    /// The label column and the switch across the value column, its width
    /// shared by the segments.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// The kit's state, then off while isEnabledForChannel says so: a
    /// locked switch takes no clicks.
    void updateEnableState() override;
    /// The row and its three segments.
    void enable() override;
    void disable() override;
    void update() override;
    /// The segmented control's action.
    void setChannelValue(WGSegmentedControl& sender);

    // Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGSegmentedControl> _pSwitch;
};
