#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewController.h>

#include <memory>
#include <string>

class QVSceneNode;
class WGButton;

/// The set-to-now row of a time/date generator: a button (in the value
/// column, under an empty label) that sets the generator, and every other
/// generator the row edits, to the current date and time, as one edit.
class TXUI_EXPORT TXSetCurrentTimeDateController : public QVViewController {
public:
    /// On the generator's root channel; the view is the HUD's form in a HUD
    /// context ("TXSetCurrentTimeDateControllerHUD").
    TXSetCurrentTimeDateController(QVSceneNode* generator, YNBuildContext* context);
    ~TXSetCurrentTimeDateController() override;

    /// The name of the view the row was made from.
    const std::string& viewName() const { return _viewName; }
    WGButton* button() const { return _button.get(); }
    void update() override {}
    /// The button's action: the value of each generator becomes the current
    /// moment at the row's current time for its channel (posting 0x8).
    void setCurrentTimeDate();
    /// The owner of `channel`, as a time/date generator, set to the current
    /// moment at the current time for that channel.
    void setTimeDateValue(QVChannelBase* channel);

private:
    std::string _viewName;
    std::shared_ptr<WGButton> _button;
};
