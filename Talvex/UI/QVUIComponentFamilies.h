#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVUIComponent.h>
#include <paneline/QVUIObject.h>

#include <kernwell/KWString.h>

#include <memory>
#include <vector>

class HKHostDelegate;
class HKObjectDelegate;
class HKOnScreenControl;
class HKViewDelegate;
class QVBehavior;
class QVChannelBase;
class QVEffect;
class QVFactoryBase;
class QVGLViewer;
class QVImageEnvironment;
class QVImageGenerator;
class QVRenderNode;
class QVScene;
class QVSceneNode;
class QVViewCtlrDelegate;
class YNBuildContext;

// The families of interface components. Each base derives directly from
// QVUIComponent and adds its operations after the destructor, in the order
// declared. Every `create` makes a new object of the class the component
// knows and hands it to the caller; a component whose class cannot be made
// answers null.

/// Canvas tools, found by class identifier. Tools get the three delegates
/// and no channel, whatever channel they are given; the viewer is not used.
class QV_EXPORT QVToolComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVToolComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                               HKViewDelegate* view, HKObjectDelegate* object) = 0;
};

/// The options a tool shows in the HUD; the owner is the tool's class identifier.
class QV_EXPORT QVToolOptionsHUDComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVToolOptionsHUDComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVUIObject* tool) = 0;
};

/// Onscreen controls of objects, behaviours, effects and generators. Beside
/// the root's fields: the display name (localised at construction), the
/// isolation flag, and the controls made from this component that have
/// registered themselves (not owned), for the members that keep a list.
class QV_EXPORT QVOnScreenControlComponent : public QVUIComponent {
public:
    QVOnScreenControlComponent(const KWUUID& classID, const KWUUID& ownerID, const KWString& displayName,
                               bool isolation, bool keepsControls);
    ~QVOnScreenControlComponent() override;

    /// Whether the control applies to the object owning channel (the root
    /// folder of a scene node, behaviour or effect). The family's default
    /// accepts every object.
    virtual bool validate(QVChannelBase* channel);
    virtual std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                               HKViewDelegate* view, HKObjectDelegate* object) = 0;
    /// Appends control (shown in viewer) to the list, even when it is there
    /// already. Members without a list do nothing.
    virtual void registerOSC(HKOnScreenControl* control, QVGLViewer* viewer);
    /// Removes every entry of control.
    virtual void deregisterOSC(HKOnScreenControl* control);
    /// Appends to list (not cleared) every registered control of viewer, in
    /// registration order.
    virtual void getActiveControllers(QVGLViewer* viewer, std::vector<HKOnScreenControl*>& list);

    const KWString& getDisplayName() const { return _displayName; }
    bool getIsolationFlag() const { return _isolation; }
    bool keepsControls() const { return _keepsControls; }

private:
    struct Registered {
        HKOnScreenControl* control;
        QVGLViewer* viewer;
    };
    KWString _displayName;
    bool _isolation;
    bool _keepsControls;
    std::vector<Registered> _controls;
};

/// Whether folder shows a 2D or percent position with its onscreen control
/// on, depth first through nested folders; NO for a null or empty folder.
QV_EXPORT bool hasChannelPositions(const QVChannelBase* folder);

/// Overlays drawn over the canvas, found by class identifier; made as tools are.
class QV_EXPORT QVOverlayComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVOverlayComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                               HKViewDelegate* view, HKObjectDelegate* object) = 0;
};

/// Overlays every viewer shows, one per member.
class QV_EXPORT QVDefaultOverlayComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVDefaultOverlayComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                               HKViewDelegate* view, HKObjectDelegate* object) = 0;
};

/// HUD controllers of an object or a selection.
class QV_EXPORT QVHUDComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVHUDComponent() override;
    virtual std::unique_ptr<QVUIObject> create(const std::vector<QVFactoryBase*>& objects) = 0;
};

/// The inspector's properties tab.
class QV_EXPORT QVPropertiesTabComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVPropertiesTabComponent() override;
    virtual std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes) = 0;
};

/// The inspector's object tab.
class QV_EXPORT QVObjectTabComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVObjectTabComponent() override;
    virtual std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes,
                                               QVViewCtlrDelegate* delegate) = 0;
};

/// The inspector's effects tab.
class QV_EXPORT QVEffectsTabComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVEffectsTabComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVSceneNode* node) = 0;
};

/// The inspector's behaviours tab.
class QV_EXPORT QVBehaviorsTabComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVBehaviorsTabComponent() override;
    virtual std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes) = 0;
};

/// Controllers of behaviours in the behaviours tab.
class QV_EXPORT QVBehaviorInspectorComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVBehaviorInspectorComponent() override;
    virtual std::unique_ptr<QVUIObject> create(const std::vector<QVBehavior*>& behaviors) = 0;
};

/// Controllers of effects in the effects tab.
class QV_EXPORT QVEffectInspectorComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVEffectInspectorComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVEffect* effect) = 0;
};

/// Controllers of generators in the generator's object tab.
class QV_EXPORT QVGeneratorInspectorComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVGeneratorInspectorComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVImageGenerator* generator) = 0;
};

/// Controllers of environments in the environment's object tab.
class QV_EXPORT QVEnvironmentInspectorComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVEnvironmentInspectorComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVImageEnvironment* environment) = 0;
};

/// Previews of library entries and of the inspector.
class QV_EXPORT QVLibraryPreviewComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVLibraryPreviewComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVRenderNode* node, QVScene* scene) = 0;
};

/// The parameter controller of a channel in an inspector row.
class QV_EXPORT QVChannelParameterComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVChannelParameterComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) = 0;
};

/// The full-width controller of a channel.
class QV_EXPORT QVChannelInspectorComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVChannelInspectorComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) = 0;
};

/// The label of a channel or folder in an inspector row.
class QV_EXPORT QVChannelLabelComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVChannelLabelComponent() override;
    virtual std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) = 0;
};

/// The animation-status cell of an inspector row.
class QV_EXPORT QVAnimStatusCellComponent : public QVUIComponent {
public:
    using QVUIComponent::QVUIComponent;
    ~QVAnimStatusCellComponent() override;
    virtual std::unique_ptr<QVUIObject> create() = 0;
};
