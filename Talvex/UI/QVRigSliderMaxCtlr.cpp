/*
 * Sets up the maximum row of a rig slider on top of the shared range controller.
 */
#include <Talvex/UI/QVRigSliderMaxCtlr.h>

QVRigSliderMaxCtlr::QVRigSliderMaxCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVRigSliderRangeCtlr(channel, context)
{
    _isMinCtlr = false;
}

bool QVRigSliderMaxCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVRigSliderMaxCtlr" || QVRigSliderRangeCtlr::isKindOfClass(name);
}
