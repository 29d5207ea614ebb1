#include <paneline/QVLabeledParamController.h>

#include <paneline/YNBuildContext.h>

#include <ui/View.h>

QVLabeledParamController::QVLabeledParamController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    pView->setFrame(ui::Rect(0, 0, 0, kRowHeight));
    _animInHeading = context && context->boolValue("WantsAnimControlInBrickHeading").value_or(false);
}
