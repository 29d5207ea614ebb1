#include <paneline/YNAnimController.h>

YNAnimController::YNAnimController(QVChannelBase* channel, YNBuildContext* context) : QVViewController(channel, context)
{
}

void addAnimControllerToController(QVViewController* controller, QVChannelBase* channel, YNBuildContext* context)
{
    if (controller)
        controller->addDecoration(std::make_unique<YNAnimController>(channel, context), YNAnimController::defaultWidth());
}
