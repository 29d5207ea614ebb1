#pragma once

// Small channel rows of the inspector: the gradient strip (with the
// library's presets pop-up), the position in percent with the size 100 %
// stands for, and the environment rotation that edits only its Y angle.

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVLibraryPresetViewCtlr.h>
#include <Talvex/UI/QVLibraryPresetsButton.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewController.h>

#include <kernwell/KWUUID.h>

#include <memory>
#include <string>

class QVAnimIndicator;
class QVGradientView;

/// A gradient channel's row: the strip (QVGradientView), the presets button
/// and the keyframe indicator, from the nib "ChannelGradientStrip" (or
/// "ChannelGradientStripHUD"). Selected gradients that differ show no
/// gradient.
class QV_EXPORT QVYtChanGradientStripController : public QVLibraryPresetViewCtlr {
public:
    /// The preset type of gradients.
    static constexpr KWUUID kGradientPresetType{0xF32E7A31u, 0x146F11D8u, 0xA20A000Au, 0x95AF9F7Eu};

    QVYtChanGradientStripController(QVChannelBase* channel, YNBuildContext* context);
    ~QVYtChanGradientStripController() override;
    bool isKindOfClass(const std::string& name) const override;

    using QVViewController::addOrResetAssociatedChannel;
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    void didTwiddle(bool open) override;
    /// The render mode from the gradient's sub-folders, then the strip and
    /// the indicator.
    void update() override;

    QVGradientView* gradientView() const { return _pGradientView.get(); }
    QVAnimIndicator* animIndicator() const { return _pAnim.get(); }
    QVLibraryPresetsButton* presetsButton() const { return _pPresets.get(); }

    // Outlets of the nib.
    std::shared_ptr<QVGradientView> _pGradientView;
    std::shared_ptr<QVAnimIndicator> _pAnim;
    std::shared_ptr<QVLibraryPresetsButton> _pPresets;
};

/// A position in percent: 100 % is the image node's size, or for the
/// align-to behaviour's custom points (204 target, 205 source) the bounds
/// with effects and crop of that object at the time asked.
class QV_EXPORT QVYtChanPositionPercentCtlr : public QVChanPositionPercentController {
public:
    using QVChanPositionPercentController::QVChanPositionPercentController;
    bool isKindOfClass(const std::string& name) const override;
    void imageWidthAndHeight(float* width, float* height, const CMTime* time) override;
};

/// The environment rotation of the 3D extrusion properties: only its Y
/// angle is edited.
class QV_EXPORT QVEnvironmentRotationController : public QVChanAngle3DController {
public:
    QVEnvironmentRotationController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    QVChannelBase* angleChannelFromChannel(QVChannelBase* channel) override;
};

/// Registers the classes by name, the nibs, and names the environment
/// rotation's class for its channel.
QV_EXPORT void QVRegisterSmallChannelControllers();
