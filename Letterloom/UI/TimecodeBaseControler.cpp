#include "TimecodeBaseControler.h"

#include "TXChanTimecodeController.h"

#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelText.h>

#include <runtime/NotificationCenter.h>

bool TimecodeBaseControler::isKindOfClass(const std::string& name) const
{
    return name == "TimecodeBaseControler" || QVChanEnumController::isKindOfClass(name);
}

void TimecodeBaseControler::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    QVChannelBase* own = associatedChannel();
    if (!own || !dynamic_cast<TXTimecodeGenerator*>(own->getObjectManipulator()))
        return;
    rt::NotificationCenter::defaultCenter().post(TXChanTimecodeController::kNtfyTimecodeBaseChanged, this);
    QVChanEnumController::channelChanged(channel, time, qualifiers);
    // In a host the automatic label names the base: Project (tag 0) or
    // Source (tag 13). A label the user typed is left alone.
    auto* generator = dynamic_cast<TXTimecodeGenerator*>(own->getObjectManipulator());
    QVChannelText* label = generator ? generator->getLabelChannel() : nullptr;
    if (!label || !generator->getTimecodeBaseChannel())
        return;
    const int tag = generator->getTimecodeBaseChannel()->getValueAsInt(kCMTimeZero);
    // The label is announced as set around the base change, so that what
    // follows the edit (undo capture among it) sees it with the base.
    QVViewCtlrDelegate* d = delegate();
    if (d)
        d->controllerWillSetChannelValue(this, label);
    if (theApp && theApp->hosted) {
        const KWString project = QVLocalizedString("Text Timecode Generator Project");
        const KWString source = QVLocalizedString("Text Timecode Generator Source");
        const KWString current = label->getString();
        if (current == project || current == source) {
            const KWString automatic = tag == 13 ? source : tag == 0 ? project : KWString();
            if (current != automatic)
                label->setString(automatic, true);
        }
    }
    if (d)
        d->controllerDidSetChannelValue(this, label);
}
