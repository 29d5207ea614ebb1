#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextFormatController.h>

/// The Format pane of a generated text: the text pane's own rows, nothing
/// more.
class TXUI_EXPORT TXNumberGeneratorFormatController : public QVAutoTextFormatController {
protected:
    using QVAutoTextFormatController::QVAutoTextFormatController;
    friend class QVAutoInspectorController;
};
