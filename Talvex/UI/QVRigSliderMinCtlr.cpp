/*
 * Sets up the minimum row of a rig slider on top of the shared range controller.
 */
#include <Talvex/UI/QVRigSliderMinCtlr.h>

QVRigSliderMinCtlr::QVRigSliderMinCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVRigSliderRangeCtlr(channel, context)
{
    _isMinCtlr = true;
}

bool QVRigSliderMinCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVRigSliderMinCtlr" || QVRigSliderRangeCtlr::isKindOfClass(name);
}
