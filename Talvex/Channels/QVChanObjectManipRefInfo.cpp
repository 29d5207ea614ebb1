#include <Talvex/Channels/QVChanObjectManipRefInfo.h>

QVChanObjectManipRefInfo::QVChanObjectManipRefInfo() : QVChannelInfo(0.0, 4294967295.0, 1.0, 1.0, 1.0, "") {}

QVChanObjectManipRefInfo::~QVChanObjectManipRefInfo() = default;

const QVChanObjectManipRefInfo* QVChanObjectManipRefInfo::getShared()
{
    // Never deleted: channels in static storage may outlive every teardown.
    static const QVChanObjectManipRefInfo* const shared = new QVChanObjectManipRefInfo();
    return shared;
}
