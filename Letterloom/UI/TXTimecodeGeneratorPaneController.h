#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>

class TXChanTimecodeController;
class TXTimecodeGenerator;

/// The generator pane of a timecode generator: the brick of its parameters.
/// Current Timecode shows Offset instead of Value; a new timecode base
/// gives both timecode rows its mode.
class TXUI_EXPORT TXTimecodeGeneratorPaneController : public QVAutoTextGeneratorController {
public:
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void updateCurrentTimecode(TXTimecodeGenerator* generator);
    /// The timecode control inside the row of channel (null for none).
    TXChanTimecodeController* timecodeControllerForChan(QVChannelBase* channel);

protected:
    using QVAutoTextGeneratorController::QVAutoTextGeneratorController;
    friend class QVAutoInspectorController;
    void buildGeneratorRows(QVSceneNode* node, YNBuildContext* context) override;

private:
    TXTimecodeGenerator* timecodeGenerator() const;
};
