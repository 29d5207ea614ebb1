#include <paneline/YNParamPulldownCtlr.h>

YNParamPulldownCtlr::YNParamPulldownCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
}

void addPulldownControllerToController(QVViewController* controller, QVChannelBase* channel, YNBuildContext* context)
{
    if (controller)
        controller->addDecoration(std::make_unique<YNParamPulldownCtlr>(channel, context),
                                  YNParamPulldownCtlr::defaultWidth());
}
