#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>

/// The inspector of a number generator: its panes are a
/// TXNumberGeneratorPaneController and a TXNumberGeneratorFormatController.
class TXUI_EXPORT TXNumberGeneratorController : public TXTextGeneratorInspectorController {
public:
    std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node) override;
    std::unique_ptr<QVAutoTextFormatController> newFormatControllerWithSceneNode(QVSceneNode* node) override;

protected:
    using TXTextGeneratorInspectorController::TXTextGeneratorInspectorController;
    friend class TXTextGeneratorInspectorController;
};
