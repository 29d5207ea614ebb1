#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanParamControllers.h>

#include <string>

class QVChannel;
class QVRigWidget;

/// The row of a rig slider's minimum or maximum. A slider widget stores its
/// value as a fraction of its track and shows it on the range these two
/// channels give: a change of either bound keeps the bounds at least 0.01
/// apart and re-maps the value channel's display (offset: the minimum;
/// scale: the span). The edit also records the widget's active snapshot,
/// so that a later snapshot change undoes as before.
class QV_EXPORT QVRigSliderRangeCtlr : public QVChanDoubleController {
public:
    /// Made by class name for the widget's range channels; the partner's
    /// limits are set from the current values at once, so that neither
    /// bound can pass the other from the first edit on.
    QVRigSliderRangeCtlr(QVChannelBase* channel, YNBuildContext* context);
    ~QVRigSliderRangeCtlr() override;

    bool isKindOfClass(const std::string& name) const override;
    /// Whether the row edits the minimum (this base answers yes).
    virtual bool isMinCtlr() const;
    QVRigWidget* widget() const { return _pWidget; }
    /// The other bound's channel.
    QVChannel* partnerChannel() const;

    void aboutToChangeChannel(QVChannelBase* channel = nullptr) override;
    void didChangeChannel() override;
    void setChannelValue(double value) override;

    /// Registers the two row classes by name and names them for the range
    /// channels of rig sliders (once).
    static void registerControllerClasses();

protected:
    /// Sets both bounds' limits from their present values.
    void keepBoundsApart();

    QVRigWidget* _pWidget = nullptr;
    bool _isMinCtlr = true;
};
