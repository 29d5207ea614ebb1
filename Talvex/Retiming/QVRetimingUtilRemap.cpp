#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cmtime/CMTimeHelpers.h>

CMTime QVRetimingUtil::RemapTimeValue(QVChannelObjectRoot* root, CMTime time)
{
    if (!root)
        return time;
    // No retiming channels answer for the object: its media time runs from
    // the start of its extent at the scene's speed.
    return KW_CMTimeSaferSubtract(time, root->getTimeExtent().start);
}
