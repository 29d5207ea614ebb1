#include <Talvex/Channels/QVChannelAffectedNodesInfo.h>

QVChannelAffectedNodesInfo::QVChannelAffectedNodesInfo() : QVChannelInfo(0.0, 4.0, 1.0, 1.0, 1.0, ""), KWSingleton(100)
{
}

QVChannelAffectedNodesInfo::~QVChannelAffectedNodesInfo() = default;
