#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>

/// The inspector of a time/date generator: its panes are a
/// TXTimeDateGeneratorPaneController and a TXTimeDateGeneratorFormatController.
class TXUI_EXPORT TXTimeDateGeneratorController : public TXTextGeneratorInspectorController {
public:
    std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node) override;
    std::unique_ptr<QVAutoTextFormatController> newFormatControllerWithSceneNode(QVSceneNode* node) override;

protected:
    using TXTextGeneratorInspectorController::TXTextGeneratorInspectorController;
    friend class TXTextGeneratorInspectorController;
};
