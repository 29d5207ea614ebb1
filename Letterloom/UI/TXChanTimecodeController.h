#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanParamControllers.h>

#include <runtime/NotificationCenter.h>

#include <string>

/// The row of a timecode generator's timecode: its timecode display mode
/// follows the generator's timecode base (a code of KWTimecodeMode), now and
/// whenever a base row says the base changed ("TXTimecodeBaseChanged"). A
/// base of another rate (16) or of no timecode (17) leaves the mode as it
/// was.
class TXUI_EXPORT TXChanTimecodeController : public QVChanTimecodeController {
public:
    static const char* const kNtfyTimecodeBaseChanged;

    TXChanTimecodeController(QVChannelBase* channel, YNBuildContext* context);
    ~TXChanTimecodeController() override;
    bool isKindOfClass(const std::string& name) const override;

    void updateTimecodeMode();
    /// The display mode (a KWTimecodeMode code; 17, none, at first).
    int timecodeMode() const { return _timecodeMode; }
    void setTimecodeMode(int mode) { _timecodeMode = mode; }

private:
    int _timecodeMode = 17;
    rt::NotificationCenter::ObserverToken _baseToken = 0;
};
