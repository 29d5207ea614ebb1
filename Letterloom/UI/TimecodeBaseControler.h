#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanParamControllers.h>

#include <string>

/// The row of a timecode generator's Timecode Base: a change of the base
/// tells the timecode rows ("TXTimecodeBaseChanged", this row as the object)
/// before the row shows it; in a host, an automatic label (the Project or
/// Source text) follows the base (tag 0 Project, 13 Source, others none).
/// For a channel of any other owner the row reacts to nothing.
class TXUI_EXPORT TimecodeBaseControler : public QVChanEnumController {
public:
    using QVChanEnumController::QVChanEnumController;
    bool isKindOfClass(const std::string& name) const override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
};
