#pragma once

#include <Talvex/Effects/FxFilter/ui/QVExtendaCustomParameterController.h>

#include <runtime/NotificationCenter.h>

/// The row of a colour-correction plug-in's parameter 8888: the plug-in's
/// view without animation control or reset pull-down, as tall as the
/// plug-in asks. The plug-in asks with "ExtendaCustomUIResized", posted by
/// its plug-in object on the default centre with "view" (its view's
/// address as a decimal number) and "height" in the user info.
class QV_EXPORT QVExtendaColorCorrectionController : public QVExtendaCustomParameterController {
public:
    static constexpr const char* kResizedNotification = "ExtendaCustomUIResized";

    QVExtendaColorCorrectionController(QVChannelBase* channel, YNBuildContext* context);
    ~QVExtendaColorCorrectionController() override;

    static bool shouldDisplayAnimIndicator() { return false; }
    static bool shouldDisplayReset() { return false; }

    /// Takes the new height of the notification when it names this row's
    /// view and the row is shown: the parent is told the change and the
    /// row's view takes the height (a height that is not a number is 0).
    void channelCustomUIResized(const rt::Notification& notification);

private:
    rt::NotificationCenter::ObserverToken _observer = 0;
};
