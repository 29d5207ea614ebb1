#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>

/// The inspector of a text-from-file generator: a Format pane without text
/// entry and the file generator's own pane.
class TXUI_EXPORT TXTextFromFileGeneratorController : public TXTextGeneratorInspectorController {
public:
    std::unique_ptr<QVAutoTextFormatController> newFormatControllerWithSceneNode(QVSceneNode* node) override;
    std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node) override;

protected:
    using TXTextGeneratorInspectorController::TXTextGeneratorInspectorController;
    friend class TXTextGeneratorInspectorController;
};
