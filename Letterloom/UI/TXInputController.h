#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVTextInspectorController.h>

/// The text inspector of an editable text layer: before an edit with a
/// character selection made while the text tool edits the layer (or with no
/// canvas at all), the selected characters get styles of their own, so the
/// edit applies to exactly them.
class TXUI_EXPORT TXInputController : public QVTextInspectorController {
public:
    using QVTextInspectorController::aboutToChangeChannel;
    void aboutToChangeChannel(QVChannelBase* channel) override;

protected:
    using QVTextInspectorController::QVTextInspectorController;
    void beforeChangeFromRow(QVChannelBase* channel) override { aboutToChangeChannel(channel); }
    friend class QVTextInspectorController;
};
