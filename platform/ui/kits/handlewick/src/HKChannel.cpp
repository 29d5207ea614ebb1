/*
 * Keeps the channel passed at construction and hands the same pointer back as the channel object
 * root.
 */
#include <handlewick/HKChannel.h>

HKChannel::HKChannel(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel), _pChannelRef(channel)
{
}

HKChannel::~HKChannel() = default;

QVChannelBase* HKChannel::getChannelObjectRoot() { return _pChannelRef; }
