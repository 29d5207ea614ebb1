#include <Talvex/Channels/QVChannelAffectedNodesImpl.h>

#include <paramlink/QVCurveEnum.h>

QVChannelAffectedNodesImpl::QVChannelAffectedNodesImpl()
    : QVChannelImpl(new QVCurveEnum(0.0), 0.0, 0u, true), KWSingleton(100)
{
}

QVChannelAffectedNodesImpl::~QVChannelAffectedNodesImpl() = default;
