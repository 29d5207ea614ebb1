/*
 * Keeps the height of a colour correction row in step with what its plug-in asks for, by listening
 * for the resize notification from construction to destruction.
 */
#include <Talvex/Effects/FxFilter/ui/QVExtendaColorCorrectionController.h>

#include <extenda/FxPlugIn.h>
#include <paramlink/QVChannelBase.h>

#include <ui/View.h>

#include <cstdlib>
#include <string>

QVExtendaColorCorrectionController::QVExtendaColorCorrectionController(QVChannelBase* channel, YNBuildContext* context)
    : QVExtendaCustomParameterController(channel, context, shouldDisplayAnimIndicator(), shouldDisplayReset())
{
    // A channel with flag 0x400000 gets no plug-in view from the base class's build, so there is
    // nothing to resize.
    if (channel && !channel->testFlag(0x400000))
        _observer = rt::NotificationCenter::defaultCenter().addObserver(
            kResizedNotification, plugin(),
            [this](const rt::Notification& notification) { channelCustomUIResized(notification); });
}

QVExtendaColorCorrectionController::~QVExtendaColorCorrectionController()
{
    // The callback captures this, so it must be gone before the object is.
    if (_observer)
        rt::NotificationCenter::defaultCenter().removeObserver(_observer);
}

void QVExtendaColorCorrectionController::channelCustomUIResized(const rt::Notification& notification)
{
    if (!pView || !pView->superview() || pView->isHidden())
        return;
    auto view = notification.userInfo.find("view");
    if (view == notification.userInfo.end() || !customView() ||
        view->second != std::to_string(reinterpret_cast<std::uintptr_t>(customView())))
        return;
    double height = 0.0;
    if (auto given = notification.userInfo.find("height"); given != notification.userInfo.end()) {
        const char* text = given->second.c_str();
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // The whole text must be a number: "120" gives 120, while "120px" stops at the p and
        // leaves 0.
        if (end != text && *end == '\0')
            height = value;
    }
    const ui::Rect frame = pView->frame();
    // The parent gets the difference, not the new height: from 100 to 150 it is told 50. The old
    // frame is read before setFrame overwrites it.
    if (pParentController)
        pParentController->resizedSubview(this, height - frame.height());
    pView->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), height));
}
