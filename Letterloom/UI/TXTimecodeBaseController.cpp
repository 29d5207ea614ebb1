/*
 * Announces a change of a timecode generator's base by notification, then lets the inherited enum
 * handling run.
 */
#include "TXTimecodeBaseController.h"

#include "TXChanTimecodeController.h"

#include <Letterloom/TXTimecodeGenerator.h>

#include <runtime/NotificationCenter.h>

bool TXTimecodeBaseController::isKindOfClass(const std::string& name) const
{
    return name == "TXTimecodeBaseController" || QVChanEnumController::isKindOfClass(name);
}

void TXTimecodeBaseController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    // A row without a channel, or whose channel belongs to some other object, stops here, so
    // neither the notification nor the inherited handler runs.
    QVChannelBase* own = associatedChannel();
    if (!own || !dynamic_cast<TXTimecodeGenerator*>(own->getObjectManipulator()))
        return;
    rt::NotificationCenter::defaultCenter().post(TXChanTimecodeController::kNtfyTimecodeBaseChanged, this);
    QVChanEnumController::channelChanged(channel, time, qualifiers);
}
