#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <Talvex/UI/QVMaterialTextureTransformsController.h>

#include <cstdint>
#include <memory>

class QV3DExtrusionProperties;
class QVFolderGroupController;
class QVMaterialControllerPlexaDelegate;
class QVSceneNode;
class TXMaterialAssignmentController;

/// The Style pane: the 3D extrusion and its lighting, the face and outline
/// of flat text (the material assignment of 3D text), glow and drop shadow,
/// with the rows that do not apply hidden.
class TXUI_EXPORT QVAutoTextStyleController : public QVAutoTextInspectorController,
                                              public QVTXStyleAttributeFolderGroupController::Parent {
public:
    ~QVAutoTextStyleController() override;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    void didBuildUI() override;
    void resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset) override;
    /// Colour source s of an attribute: 0 colour, 1 gradient, 2 texture
    /// shown alone; other values change nothing.
    void showHideColorSourceChannels(int source, QVChannelBase* color, QVChannelBase* gradient,
                                     QVChannelBase* texture, QVViewController* controller);
    void updateInspector2D3DBricks(bool is3D);
    void updateLightingIntensityController(QV3DExtrusionProperties& extrusion);
    void updateCornerControllers(QV3DExtrusionProperties& extrusion);
    void updateEnvironmentController(QV3DExtrusionProperties& extrusion);
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    /// The rows' shown state from their channels'; the material assignment
    /// folder's row ignores the flag that keeps it out of automatic rows.
    void updateHideShowState() override;
    /// A material channel of the styles is about to change: the facet
    /// summary of the material assignment folder hears of it. The summary
    /// told, or null (flat text, or no summary).
    TXMaterialAssignmentController* aboutToChangeMaterialChannel(QVChannelBase* channel);
    /// A face, outline, glow or drop-shadow folder built its rows (on its
    /// first opening): they show the attribute's colour source alone.
    void styleAttributeControllerDidCreateEnclosingGroup(QVTXStyleAttributeFolderGroupController* folder) override;

    QVViewController* _stylePreviewCtrl = nullptr;
    QVViewController* _extrusionCtrl = nullptr;
    QVViewController* _lightingCtrl = nullptr;
    QVViewController* _materialAssignmentFolderCtrl = nullptr;
    QVViewController* _faceCtrl = nullptr;
    QVViewController* _outlineCtrl = nullptr;
    QVViewController* _glowCtrl = nullptr;
    QVViewController* _dropShadowCtrl = nullptr;
    QVViewController* materialAssignmentFolderCtrl() const { return _materialAssignmentFolderCtrl; }
    /// The delegate of the material editors of 3D text (null for flat text).
    QVMaterialControllerPlexaDelegate* materialControllerDelegate() const { return _materialDelegate.get(); }
    /// The row of a style channel below the pane (null when none shows it).
    QVViewController* rowForStyleChannel(QVChannelBase* channel) { return getControllerForChan(channel); }

protected:
    using QVAutoTextInspectorController::QVAutoTextInspectorController;
    friend class QVAutoInspectorController;

private:
    void applyColorSourceRule(TXTextStyle& style, int attribute);
    void applyAllRules();
    void setRowHidden(QVChannelBase* channel, bool hidden);
    void postDocument(std::uint32_t flags);
    std::shared_ptr<TXTextStyle> _style;
    bool _built3D = false;
    std::unique_ptr<QVMaterialControllerPlexaDelegate> _materialDelegate;
};
