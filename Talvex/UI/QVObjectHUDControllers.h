#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVHUDController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <string>
#include <vector>

class QVSetChanController;
class QVCamera;
class QVElement;
class QVImageMask;
class QVLight;
class QVMotionPathBehavior;
class QVViewController;
class WGTextField;

/// A row without a channel: a text the HUD sets itself (read-outs).
class QV_EXPORT QVNonChanLabelController : public QVViewController {
public:
    QVNonChanLabelController(const ui::Rect& frame, YNBuildContext* context);
    ~QVNonChanLabelController() override;
    const std::string& stringValue() const;
    void setStringValue(std::string text);
    WGTextField* textField() const { return _field.get(); }

private:
    std::shared_ptr<WGTextField> _field;
};

/// Elements: opacity, blend mode and the drop shadow's switch, opacity and
/// blur (disabled while the shadow is off).
class QV_EXPORT QVLayerHUDController : public QVAutoHUDController {
public:
    using QVAutoHUDController::QVAutoHUDController;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void notify(std::uint32_t flags) override;
    QVViewController* dropShadowOpacityRow() const { return _pDSOpacityCtrl; }
    QVViewController* dropShadowBlurRow() const { return _pDSBlurCtrl; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    void followDropShadow();
    QVViewController* _pDSOpacityCtrl = nullptr;
    QVViewController* _pDSBlurCtrl = nullptr;
    QVElement* _pElement = nullptr;
    QVElement* _pShadowElement = nullptr;
};

/// Generators: opacity, blend mode, then their own parameters.
class QV_EXPORT QVGeneratorHUDController : public QVAutoHUDController {
public:
    using QVAutoHUDController::QVAutoHUDController;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
};

/// Image masks: source, colour channel, blend mode, invert, stencil and
/// stretch; stencil forced on and disabled where the element asks for it,
/// stretch only without stencil.
class QV_EXPORT QVImageMaskHUDController : public QVAutoSceneNodeHUDController, public QVViewCtlrRoot::Supervisor {
public:
    using QVAutoSceneNodeHUDController::QVAutoSceneNodeHUDController;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void enableDisableUI();
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;

private:
    std::vector<QVImageMask*> _imageMasks;
};

/// Motion paths: the rows of the chosen shape, and the custom speed that
/// enables Velocity and disables Frequency, Frequency Mode and End Condition.
class QV_EXPORT QVMotionPathHUDController : public QVAutoHUDController, public QVViewCtlrRoot::Supervisor {
public:
    static constexpr std::uint32_t kCustomSpeed = 7;
    explicit QVMotionPathHUDController(const std::vector<QVObjectManipulator*>& objects);
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void hideAndShowForShape(int shape);
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    QVViewController* velocityRow() const { return _pVelocityCtrl; }
    QVViewController* frequencyRow() const { return _pFrequencyCtrl; }
    QVViewController* frequencyModeRow() const { return _pFrequencyModeCtrl; }
    QVViewController* endConditionRow() const { return _pEndConditionCtrl; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    void followSpeed();
    std::vector<QVMotionPathBehavior*> _pBehaviors;
    QVViewController* _pVelocityCtrl = nullptr;
    QVViewController* _pFrequencyCtrl = nullptr;
    QVViewController* _pFrequencyModeCtrl = nullptr;
    QVViewController* _pEndConditionCtrl = nullptr;
    QVMotionPathBehavior* _pBH = nullptr;
};

/// Single-channel behaviours: their rows and the channel they apply to;
/// several only when they all aim at the same channel.
class QV_EXPORT QVSingleChanBHHUDCtlr : public QVAutoBehaviorHUDController {
public:
    using QVAutoBehaviorHUDController::QVAutoBehaviorHUDController;
    /// Refuses behaviours aimed at channels of different references or types.
    static bool acceptsObjects(const std::vector<QVObjectManipulator*>& objects);
    /// The base rows, then "Object Applied To" with the channel chooser of
    /// every listed behaviour.
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    QVSetChanController* setChanController() const { return _pSetChanCtrl; }

private:
    QVSetChanController* _pSetChanCtrl = nullptr;
};

/// Plug-in filters: the first filter's parameters marked for the HUD.
class QV_EXPORT QVExtendaHUDController : public QVAutoEffectHUDController {
public:
    using QVAutoEffectHUDController::QVAutoEffectHUDController;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
};

/// Cameras: their rows and a focal length read-out under the angle of view.
class QV_EXPORT QVCameraHUDController : public QVAutoSceneNodeHUDController {
public:
    using QVAutoSceneNodeHUDController::QVAutoSceneNodeHUDController;
    /// 36 / (2 · tan(a/2)) through "0.0 mm"; "∞" when |a| < 1e-7 (degrees).
    static std::string focalLengthText(double angleOfView);
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void notify(std::uint32_t flags) override;
    void updateFocalLength();
    QVNonChanLabelController* focalLengthValue() const { return _pValueCtlr; }

private:
    QVNonChanLabelController* _pLabelCtlr = nullptr;
    QVNonChanLabelController* _pValueCtlr = nullptr;
    QVCamera* _pCamera = nullptr;
};

/// Lights: every light channel, then the shadows' switch and rows; a
/// change of model shows the channels of the new one.
class QV_EXPORT QVLightHUDController : public QVAutoSceneNodeHUDController, public QVViewCtlrRoot::Supervisor {
public:
    using QVAutoSceneNodeHUDController::QVAutoSceneNodeHUDController;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;

private:
    void refreshForModel(const CMTime& time);
    QVLight* _pLight = nullptr;
};
