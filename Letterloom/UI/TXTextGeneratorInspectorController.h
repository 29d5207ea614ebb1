#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVTextInspectorController.h>

#include <memory>
#include <vector>

/// The object tab of text generators: the text inspector's Format, Style
/// and Layout panes and a fourth, Generator, with the generator's own
/// parameters. Every generator inspector of the process opens on the pane
/// last chosen in any of them (the Generator pane at first).
class TXUI_EXPORT TXTextGeneratorInspectorController : public QVTextInspectorController {
public:
    /// The inspector of the first node's kind of generator (the text-from-file,
    /// number, timecode or time/date generator's); null for an empty list or
    /// another kind of node.
    static std::unique_ptr<TXTextGeneratorInspectorController>
    initWithSceneNodes(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate);

    /// The pane every new generator inspector opens on; the process's.
    static int lastGeneratorPane();
    static void setLastGeneratorPane(int pane);

    /// None here; each kind of generator has its pane.
    std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node) override;

protected:
    using QVTextInspectorController::QVTextInspectorController;
    int paneCount() const override { return 4; }
    /// Values above the Generator pane open the Format pane.
    int rememberedPane() const override;
    void rememberPane(int pane) override;
};
