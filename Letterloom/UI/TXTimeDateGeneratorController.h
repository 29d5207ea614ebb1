#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>

/// The inspector of a time/date generator: its pane holds the rows of the
/// generator's parameter folder.
class TXUI_EXPORT TXTimeDateGeneratorController : public TXTextGeneratorInspectorController {
public:
    std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node) override;

protected:
    using TXTextGeneratorInspectorController::TXTextGeneratorInspectorController;
    friend class TXTextGeneratorInspectorController;
};
