#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVDocument;
class WGButton;

/// The reverse check box of an object's timing: plays the object (and every
/// other selected one) backwards through the retiming utility, which turns
/// its timing round with it. Mixed while the selected objects differ.
class QV_EXPORT QVTimeReverseController : public QVViewController {
public:
    QVTimeReverseController(QVChannelBase* channel, YNBuildContext* context);
    ~QVTimeReverseController() override;

    WGButton* checkButton() const { return _pCheckButton.get(); }
    /// Whether the channel's object is reversed.
    static bool getValueFromChannel(QVChannelBase* channel);
    bool areAllValuesEqual() const;
    void update() override;
    void enable() override;
    void disable() override;
    /// Reverses, or plays forwards, the channel's object.
    static void setReverse(bool reversed, QVChannelBase* channel);
    /// The check box's action: every selected object takes its new state,
    /// as one undo step.
    void setReverseValue(WGButton& checkBox);
    QVDocument* document() const;

private:
    std::shared_ptr<WGButton> _pCheckButton;
};
