#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVYtChanLabelCltr.h>

#include <cstdint>
#include <memory>
#include <vector>

class RBPlexaEffect;
class TXMaterialController;
class TXMaterialImagePreview;
class TXMaterialRenderNode;

/// The heading row of a material: a 24-point swatch of the rendered
/// material (or an enable box) and the material's name, editable. Reset
/// goes to the material editor the row serves.
class TXUI_EXPORT TXMaterialLabelCtlr : public QVYtFolderEditableLabelCtlr {
public:
    TXMaterialLabelCtlr(QVChannelBase* channel, YNBuildContext* context);
    ~TXMaterialLabelCtlr() override;
    bool isKindOfClass(const std::string& name) const override;

    /// Lays the row out in the context's heading size W × H: with
    /// hasEnableButton an enable box (of enableButtonClass) at
    /// (8, (H − 20) / 2), 18 × 20, and no swatch; otherwise the swatch at
    /// (2, (H − 24) / 2), 24 × 24; then the name from x 31; the row boxed.
    void setName(const KWString& name, bool hasEnableButton, YNBuildContext* context) override;
    /// The class of the row's enable box: the kit's check box.
    static const char* enableButtonClass() { return "WGButton"; }
    /// The swatch serves the material editor and sits in a brick; it shows
    /// the material.
    void didBuildUI();
    /// The swatch shows the material of the row's channel.
    void updateMaterialPreview();
    /// Values or time (any of 0xF) redraw the swatch; other flags do not.
    void notify(std::uint32_t flags) override;
    /// The material's heading keeps its disclosure triangle whatever the
    /// kit asks.
    void setIsDisclosureButtonHidden(bool) override {}
    /// The material editor's reset of the whole material (the kit's reset of
    /// one channel stays as it is).
    using QVYtFolderEditableLabelCtlr::resetChannel;
    void resetChannel();
    /// The parameter menu's items are the material editor's (its duplicate
    /// item) when the row serves one; otherwise the kit's.
    void addCustomItemsToParameterPulldown(ui::Menu& menu) override;

    TXMaterialController* materialController() const { return _materialController; }
    void setMaterialController(TXMaterialController* controller) { _materialController = controller; }
    TXMaterialImagePreview* materialPreview() const { return _materialPreview.get(); }
    /// How often the swatch was asked to show the material.
    int previewUpdates() const { return _previewUpdates; }

private:
    TXMaterialController* _materialController = nullptr;
    std::shared_ptr<TXMaterialImagePreview> _materialPreview;
    std::unique_ptr<TXMaterialRenderNode> _renderNode;
    int _previewUpdates = 0;
};

/// The heading of a text style's 3D extrusion folder: its enable box
/// switches the selected text layers between flat and extruded text, and
/// keeps each scene's count of 3D text layers.
class TXUI_EXPORT TX3DExtrusionPropsLabelController : public QVFolderLabelController {
public:
    using QVFolderLabelController::QVFolderLabelController;
    bool isKindOfClass(const std::string& name) const override;
    /// The kit's folder label; its enable box, when it has one, switches 3D
    /// (setEnable) instead of only enabling the folder.
    void setName(const KWString& name, bool hasEnableButton, YNBuildContext* context) override;
    /// 3D on or off for the row's folder and every associated folder: each
    /// text layer whose state really changes moves its scene's count by one.
    /// Turning on warns about graphics memory; the host's effects showing
    /// the layers count their 3D objects anew.
    void setEnable(bool on);
    /// The host application's effects that show the row's text layers (each
    /// once); none outside a host.
    std::vector<std::shared_ptr<RBPlexaEffect>> plexaEffects() const;
};
