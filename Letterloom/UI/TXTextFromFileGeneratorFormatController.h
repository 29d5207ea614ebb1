#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextFormatController.h>

/// The Format pane of a text-from-file generator: its text comes from the
/// file, so there is no text entry.
class TXUI_EXPORT TXTextFromFileGeneratorFormatController : public QVAutoTextFormatController {
public:
    void appendCustomTextUI(QVSceneNode* node, YNBuildContext* context) override;

protected:
    using QVAutoTextFormatController::QVAutoTextFormatController;
    friend class QVAutoInspectorController;
};
