#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>

/// The inspector of a timecode generator: its panes are a
/// TXTimecodeGeneratorPaneController and a TXTimecodeGeneratorFormatController.
class TXUI_EXPORT TXTimecodeGeneratorController : public TXTextGeneratorInspectorController {
public:
    std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node) override;
    std::unique_ptr<QVAutoTextFormatController> newFormatControllerWithSceneNode(QVSceneNode* node) override;

protected:
    using TXTextGeneratorInspectorController::TXTextGeneratorInspectorController;
    friend class TXTextGeneratorInspectorController;
};
