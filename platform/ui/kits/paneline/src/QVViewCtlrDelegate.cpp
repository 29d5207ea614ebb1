/*
 * Default answers for a delegate that overrides nothing: times pass through unchanged, queries
 * give false or null, and a finished drag is ignored.
 */
#include <paneline/QVViewCtlrDelegate.h>

QVViewCtlrDelegate::~QVViewCtlrDelegate() = default;

void QVViewCtlrDelegate::controllerFinishedDrag(QVViewController*) {}

CMTime QVViewCtlrDelegate::griddedTimeForChannel(const CMTime& time, QVChannelBase*)
{
    return time;
}

bool QVViewCtlrDelegate::processAllNilAreaAsLabel()
{
    return false;
}

QVChannelBase* QVViewCtlrDelegate::channelObjectRootForID(std::uint32_t) const
{
    return nullptr;
}
