#include <Talvex/UI/QVRetimingParamControllers.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paramlink/QVChannel.h>

#include <cmath>

namespace {

QVChannelObjectRoot* retimingParamRootOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVChannelObjectRoot*>(channel->getChannelRoot()) : nullptr;
}

} // namespace

QVTimeRemapController::QVTimeRemapController(QVChannelObjectRoot* root, YNBuildContext* context)
    : QVChanEnumController(root ? QVRetimingUtil::GetTimeRemapChannel(root) : nullptr, context),
      _remapChannel(root ? QVRetimingUtil::GetTimeRemapChannel(root) : nullptr)
{
}

bool QVTimeRemapController::isKindOfClass(const std::string& name) const
{
    return name == "QVTimeRemapController" || QVChanEnumController::isKindOfClass(name);
}

QVEndConditionController::QVEndConditionController(QVChannelObjectRoot* root, YNBuildContext* context)
    : QVChanEnumController(root ? QVRetimingUtil::GetEndConditionChannel(root) : nullptr, context),
      _endConditionChannel(root ? QVRetimingUtil::GetEndConditionChannel(root) : nullptr)
{
}

bool QVEndConditionController::isKindOfClass(const std::string& name) const
{
    return name == "QVEndConditionController" || QVChanEnumController::isKindOfClass(name);
}

void QVEndConditionController::setValue(double value, QVChannelBase* channel, const CMTime&)
{
    if (QVChannelObjectRoot* root = retimingParamRootOf(channel))
        QVRetimingUtil::SetEndCondition(root, static_cast<int>(std::lround(value)));
}
