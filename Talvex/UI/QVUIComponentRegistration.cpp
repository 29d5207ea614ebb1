#include <Talvex/UI/QVUIComponentRegistration.h>

#include <algorithm>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Effects/FxFilter/ui/QVFxFilterInspectorController.h>
#include <Talvex/Effects/FxFilter/ui/QVFxGeneratorInspectorController.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVBehaviorInspectorController.h>
#include <Talvex/UI/QVFontController.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVLibraryPreviewScene.h>
#include <Talvex/UI/QVProjectHUDCtlr.h>
#include <Talvex/UI/QVProjectObjectCtlr.h>
#include <Talvex/UI/QVProjectPropertiesCtlr.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVEffectInspectorController.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVReferenceRowComponents.h>
#include <Talvex/UI/QVRigInspectorController.h>
#include <Talvex/UI/QVRigEditWindowCtlr.h>
#include <Talvex/UI/QVRigHUDCtlr.h>
#include <Talvex/UI/QVRigSliderRangeCtlr.h>
#include <Talvex/UI/QVRigWidgetHUDCtlr.h>
#include <Talvex/UI/QVRigWidgetInspectorTabCtlr.h>
#include <Talvex/UI/QVMotionPathBehaviorInspectorController.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>
#include <Talvex/UI/QVYtChanGradientStripController.h>
#include <Talvex/UI/QVYtChanColorController.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVObjectTabControllers.h>
#include <Talvex/UI/QVTransform3DHUDController.h>
#include <Talvex/UI/QVYtChanLabelCltr.h>
#include <Talvex/UI/QVFrameRateController.h>
#include <Talvex/UI/QVChanFrameController.h>
#include <Talvex/UI/QVChanProgressController.h>
#include <Talvex/UI/QVObjectInspectorTabs.h>
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVHistogramEditor.h>
#include <Talvex/UI/QVMaterialTextureTransformsController.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/UI/QVContourkitInspectorComponents.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVRigWidgetSliderCtlr.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <paneline/QVInspectorComponents.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactoryIDs.h>

#include <runtime/Log.h>

#include <atomic>
#include <string>
#include <string_view>

namespace {

std::atomic<int> gRegistrationCount{0};

/// What every table component shares: its row, and whether it has said
/// that its class is not built.
class RowState {
public:
    explicit RowState(const QVUIComponentRow& row) : _row(row) {}

    const QVUIComponentRow& row() const { return _row; }

    /// Makes the row's canvas class when it is built (registered).
    std::unique_ptr<QVUIObject> make(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                     HKViewDelegate* view, HKObjectDelegate* object)
    {
        if (QVCanvasClassMaker maker = QVCanvasClassMakerFor(_row.creates))
            return maker(viewer, channel, host, view, object);
        return notBuilt();
    }

    std::unique_ptr<QVUIObject> notBuilt()
    {
        if (!_logged.exchange(true, std::memory_order_relaxed))
            rt::Log::warning(std::string("interface component ") + _row.component + ": " + _row.creates +
                             " is not built yet; nothing is made");
        return nullptr;
    }

private:
    const QVUIComponentRow& _row;
    std::atomic<bool> _logged{false};
};

// The canvas families make their class once it is registered.
#define QV_CANVAS_COMPONENT(Base)                                                                       \
    class Base##_Row final : public Base, private RowState {                                           \
    public:                                                                                             \
        Base##_Row(const QVUIComponentRow& row, const KWUUID& owner)                                   \
            : Base(row.classID, owner), RowState(row)                                                   \
        {                                                                                               \
        }                                                                                               \
        std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host, \
                                           HKViewDelegate* view, HKObjectDelegate* object) override     \
        {                                                                                               \
            return make(viewer, channel, host, view, object);                                           \
        }                                                                                               \
    }

/// Marks the table rows whose class is not built yet: their create always
/// answers null.
struct UnbuiltRow {
    virtual ~UnbuiltRow() = default;
};

#define QV_TABLE_COMPONENT(Base, PARAMS)                                                                \
    class Base##_Row final : public Base, private RowState, public UnbuiltRow {                        \
    public:                                                                                             \
        Base##_Row(const QVUIComponentRow& row, const KWUUID& owner)                                   \
            : Base(row.classID, owner), RowState(row)                                                   \
        {                                                                                               \
        }                                                                                               \
        std::unique_ptr<QVUIObject> create PARAMS override { return notBuilt(); }                      \
    }

QV_CANVAS_COMPONENT(QVToolComponent);
/// A tool's options panel: made when its class is built.
class QVToolOptionsHUDComponent_Row final : public QVToolOptionsHUDComponent, private RowState {
public:
    QVToolOptionsHUDComponent_Row(const QVUIComponentRow& row, const KWUUID& owner)
        : QVToolOptionsHUDComponent(row.classID, owner), RowState(row)
    {
    }
    std::unique_ptr<QVUIObject> create(QVUIObject* tool) override
    {
        if (QVToolOptionsMaker maker = QVToolOptionsMakerFor(this->row().creates))
            return maker(tool);
        return notBuilt();
    }
};
QV_CANVAS_COMPONENT(QVOverlayComponent);
QV_CANVAS_COMPONENT(QVDefaultOverlayComponent);
QV_TABLE_COMPONENT(QVHUDComponent, (const std::vector<QVFactoryBase*>&));
QV_TABLE_COMPONENT(QVPropertiesTabComponent, (const std::vector<QVSceneNode*>&));
QV_TABLE_COMPONENT(QVObjectTabComponent, (const std::vector<QVSceneNode*>&, QVViewCtlrDelegate*));
QV_TABLE_COMPONENT(QVEffectsTabComponent, (QVSceneNode*));
QV_TABLE_COMPONENT(QVBehaviorsTabComponent, (const std::vector<QVSceneNode*>&));
QV_TABLE_COMPONENT(QVBehaviorInspectorComponent, (const std::vector<QVBehavior*>&));
QV_TABLE_COMPONENT(QVEffectInspectorComponent, (QVEffect*));
QV_TABLE_COMPONENT(QVGeneratorInspectorComponent, (QVImageGenerator*));
QV_TABLE_COMPONENT(QVEnvironmentInspectorComponent, (QVImageEnvironment*));
QV_TABLE_COMPONENT(QVLibraryPreviewComponent, (QVRenderNode*, QVScene*));
QV_TABLE_COMPONENT(QVChannelParameterComponent, (QVChannelBase*, YNBuildContext*));
QV_TABLE_COMPONENT(QVChannelInspectorComponent, (QVChannelBase*, YNBuildContext*));
QV_TABLE_COMPONENT(QVChannelLabelComponent, (QVChannelBase*, YNBuildContext*));
QV_TABLE_COMPONENT(QVAnimStatusCellComponent, ());

#undef QV_TABLE_COMPONENT
#undef QV_CANVAS_COMPONENT

} // namespace

bool QVUIComponentIsBuilt(const QVUIComponent& component)
{
    return dynamic_cast<const UnbuiltRow*>(&component) == nullptr;
}

namespace {

// The inspector's panes and pages that are built.
template <class Pane>
std::unique_ptr<QVUIObject> paneOf(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate = nullptr)
{
    if (nodes.empty())
        return nullptr;
    return QVAutoInspectorController::makeWithSceneNodes<Pane>(nodes, delegate);
}

class AutoPropertiesTab final : public QVPropertiesTabComponent {
public:
    using QVPropertiesTabComponent::QVPropertiesTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes) override
    {
        return paneOf<QVAutoPropertiesTabController>(nodes);
    }
};

class ProjectPropertiesTab final : public QVPropertiesTabComponent {
public:
    using QVPropertiesTabComponent::QVPropertiesTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes) override
    {
        return paneOf<QVProjectPropertiesCtlr>(nodes);
    }
};

class ProjectObjectTab final : public QVObjectTabComponent {
public:
    using QVObjectTabComponent::QVObjectTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate) override
    {
        return QVProjectObjectCtlr::initWithSceneNodes(nodes, delegate);
    }
};

class AutoObjectTab final : public QVObjectTabComponent {
public:
    using QVObjectTabComponent::QVObjectTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate) override
    {
        return paneOf<QVAutoObjectTabController>(nodes, delegate);
    }
};

/// A type's own object tab: null when its controllers cannot be built.
template <class Pane>
class OwnObjectTab final : public QVObjectTabComponent {
public:
    using QVObjectTabComponent::QVObjectTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate) override
    {
        return paneOf<Pane>(nodes, delegate);
    }
};

class AutoEffectsTab final : public QVEffectsTabComponent {
public:
    using QVEffectsTabComponent::QVEffectsTabComponent;
    std::unique_ptr<QVUIObject> create(QVSceneNode* node) override
    {
        return node ? paneOf<QVAutoEffectsInspectorController>({node}) : nullptr;
    }
};

class AutoBehaviorsTab final : public QVBehaviorsTabComponent {
public:
    using QVBehaviorsTabComponent::QVBehaviorsTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes) override
    {
        return paneOf<QVAutoBehaviorsInspectorController>(nodes);
    }
};

/// The HUDs that are built: the auto-built ones of scene nodes, filters and
/// behaviours, and the two fixed ones.
template <class HUD>
class BuiltHUD final : public QVHUDComponent {
public:
    using QVHUDComponent::QVHUDComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVFactoryBase*>& objects) override
    {
        std::vector<QVObjectManipulator*> list;
        for (QVFactoryBase* object : objects)
            if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
                list.push_back(manipulator);
        return QVHUDController::make<HUD>(list);
    }
};

class EffectPage final : public QVEffectInspectorComponent {
public:
    using QVEffectInspectorComponent::QVEffectInspectorComponent;
    std::unique_ptr<QVUIObject> create(QVEffect* effect) override
    {
        return effect ? std::make_unique<QVEffectInspectorController>(effect) : nullptr;
    }
};

class ChannelLabel final : public QVChannelLabelComponent {
public:
    ChannelLabel(const KWUUID& classID, const KWUUID& owner, bool folder)
        : QVChannelLabelComponent(classID, owner), _folder(folder)
    {
    }
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        if (_folder)
            return QVYtFolderLabelCtlr::make(channel, context);
        return std::make_unique<QVYtChanLabelCltr>(channel, context);
    }

private:
    bool _folder;
};

/// A folder label of its own class (in a HUD the plain folder label).
template <class Label>
class BuiltFolderLabel final : public QVChannelLabelComponent {
public:
    using QVChannelLabelComponent::QVChannelLabelComponent;
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        if (!channel)
            return nullptr;
        if (context && context->isHUD())
            return QVYtFolderLabelCtlr::make(channel, context);
        return std::make_unique<Label>(channel, context);
    }
};

class Bool3DLabel final : public QVChannelLabelComponent {
public:
    using QVChannelLabelComponent::QVChannelLabelComponent;
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        return std::make_unique<QVYtChanBool3DLabelCtlr>(channel, context);
    }
};

class BehaviorPage final : public QVBehaviorInspectorComponent {
public:
    using QVBehaviorInspectorComponent::QVBehaviorInspectorComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVBehavior*>& behaviors) override
    {
        return QVBehaviorInspectorController::initWithBehaviors(behaviors);
    }
};

class MotionPathPage final : public QVBehaviorInspectorComponent {
public:
    using QVBehaviorInspectorComponent::QVBehaviorInspectorComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVBehavior*>& behaviors) override
    {
        return QVMotionPathBehaviorInspectorController::initWithBehaviors(behaviors);
    }
};

class SingleChannelPage final : public QVBehaviorInspectorComponent {
public:
    using QVBehaviorInspectorComponent::QVBehaviorInspectorComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVBehavior*>& behaviors) override
    {
        return QVSingleChanBHController::initWithBehaviors(behaviors);
    }
};

class OnScreenControlRow final : public QVOnScreenControlComponent, private RowState {
public:
    OnScreenControlRow(const QVUIComponentRow& row, const KWUUID& owner)
        : QVOnScreenControlComponent(row.classID, owner,
                                     row.displayNameKey ? QVLocalizedString(KWString(row.displayNameKey))
                                                        : KWString(),
                                     row.isolation, row.keepsControls),
          RowState(row)
    {
    }

    // The class rules belong to the control classes: a class that is not
    // built (or has no rule) refuses. The position and generator rules read
    // what those controls show, so their classes answer them; the gradient
    // rule refuses until its controls are built.
    bool validate(QVChannelBase* channel) override
    {
        switch (row().validation) {
        case QVOSCValidation::acceptsAll: return QVOnScreenControlComponent::validate(channel);
        case QVOSCValidation::positionRule:
            if (anotherControlTakesOver(channel))
                return false;
            [[fallthrough]];
        case QVOSCValidation::classRule:
        case QVOSCValidation::generatorRule:
            if (QVCanvasClassValidator rule = QVCanvasClassValidatorFor(row().creates))
                return rule(channel, nullptr);
            return false;
        case QVOSCValidation::classRuleWithObjectDelegate:
            if (QVCanvasClassValidator rule = QVCanvasClassValidatorFor(row().creates)) {
                // A delegate of its own, without host or view, for the question only.
                QVOSCObjectDelegate delegate(channel, nullptr, nullptr);
                return rule(channel, &delegate);
            }
            return false;
        default: return false;
        }
    }

    std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return make(viewer, channel, host, view, object);
    }

private:
    /// The position rule's first question: whether another control of the
    /// owning object's own classes (more specific than this row's, most
    /// specific first) applies to the channel, such as a plug-in's own onscreen control over its point
    /// parameters; that control then takes the positions over.
    bool anotherControlTakesOver(QVChannelBase* channel)
    {
        // The other rows are asked once: a position rule among them does
        // not ask again.
        static thread_local bool asking = false;
        QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
        QVFactoryBase* base = object ? object->getFactoryBase() : nullptr;
        if (asking || !base)
            return false;
        std::vector<QVOnScreenControlComponent*> chain;
        QVUIComponents::getInstance().getUIComponents<QVOnScreenControlComponent>(base, chain, true);
        // Only the rows of classes at least as specific as this row's own
        // (those before it in the chain) are the object's own type; an
        // object outside this row's class has none.
        const auto self = std::find(chain.begin(), chain.end(), this);
        if (self == chain.end())
            return false;
        chain.erase(self, chain.end());
        asking = true;
        bool taken = false;
        for (QVOnScreenControlComponent* c : chain) {
            if (c->getClassID() == getClassID())
                continue;
            if (c->validate(channel)) {
                taken = true;
                break;
            }
        }
        asking = false;
        return taken;
    }
};

/// An object tab of a built pane class.
template <class Pane>
class BuiltObjectTab final : public QVObjectTabComponent {
public:
    using QVObjectTabComponent::QVObjectTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate) override
    {
        return paneOf<Pane>(nodes, delegate);
    }
};

template <class Pane>
class BuiltPropertiesTab final : public QVPropertiesTabComponent {
public:
    using QVPropertiesTabComponent::QVPropertiesTabComponent;
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes) override { return paneOf<Pane>(nodes); }
};

/// The parameter pane of a generator (a solid's own).
class GeneratorParameters final : public QVGeneratorInspectorComponent {
public:
    using QVGeneratorInspectorComponent::QVGeneratorInspectorComponent;
    std::unique_ptr<QVUIObject> create(QVImageGenerator* generator) override
    {
        if (!generator)
            return nullptr;
        if (auto* solid = dynamic_cast<QVSolid*>(generator))
            return std::make_unique<QVSolidInspectorController>(solid);
        return std::make_unique<QVGeneratorInspectorController>(generator);
    }
};

class EnvironmentParameters final : public QVEnvironmentInspectorComponent {
public:
    using QVEnvironmentInspectorComponent::QVEnvironmentInspectorComponent;
    std::unique_ptr<QVUIObject> create(QVImageEnvironment* environment) override
    {
        return environment ? std::make_unique<QVEnvironmentInspectorController>(environment) : nullptr;
    }
};

/// The levels editor of a histogram channel (none in a HUD).
class HistogramRow final : public QVChannelParameterComponent {
public:
    using QVChannelParameterComponent::QVChannelParameterComponent;
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        return QVChanHistogramController::make(channel, context);
    }
};

/// A channel's folder row of a built controller class.
template <class Controller>
class BuiltChannelInspector final : public QVChannelInspectorComponent {
public:
    using QVChannelInspectorComponent::QVChannelInspectorComponent;
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        return channel ? std::make_unique<Controller>(channel, context) : nullptr;
    }
};

/// A channel's row of a built controller class.
template <class Controller>
class BuiltChannelParameter final : public QVChannelParameterComponent {
public:
    using QVChannelParameterComponent::QVChannelParameterComponent;
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        return channel ? std::make_unique<Controller>(channel, context) : nullptr;
    }
};

/// A font channel's row: the family and typeface pop-ups (any other
/// channel gets none).
class FontRow final : public QVChannelParameterComponent {
public:
    using QVChannelParameterComponent::QVChannelParameterComponent;
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override
    {
        return QVFontController::makeRow(channel, context);
    }
};

/// The application's keyframe status cell.
class StatusCellRow final : public QVAnimStatusCellComponent {
public:
    using QVAnimStatusCellComponent::QVAnimStatusCellComponent;
    std::unique_ptr<QVUIObject> create() override { return std::make_unique<QVYtAnimStatusCell>(); }
};

} // namespace

std::unique_ptr<QVUIComponent> QVMakeCoreUIComponent(const QVUIComponentRow& row)
{
    return QVMakeUIComponent(row, QVUIComponentOwnerID(row));
}

std::unique_ptr<QVUIComponent> QVMakeUIComponent(const QVUIComponentRow& row, const KWUUID& owner)
{
    using F = QVUIComponentFamily;
    // Rows whose classes are built make them.
    if (row.family == F::effectInspector && std::string_view(row.creates) == "QVFxFilterInspectorController")
        return std::make_unique<QVFxFilterInspectorController_UIComponent>(row.classID, owner);
    if (row.family == F::generatorInspector && std::string_view(row.creates) == "QVFxGeneratorInspectorController")
        return std::make_unique<QVFxGeneratorInspectorController_UIComponent>(row.classID, owner);
    const std::string_view creates(row.creates);
    if (row.family == F::propertiesTab && creates == "QVAutoPropertiesTabController")
        return std::make_unique<AutoPropertiesTab>(row.classID, owner);
    if (row.family == F::propertiesTab && creates == "QVProjectPropertiesCtlr")
        return std::make_unique<ProjectPropertiesTab>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVProjectObjectCtlr")
        return std::make_unique<ProjectObjectTab>(row.classID, owner);
    if (row.family == F::hud && creates == "QVProjectHUDCtlr")
        return std::make_unique<BuiltHUD<QVProjectHUDCtlr>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVAutoObjectTabController")
        return std::make_unique<AutoObjectTab>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVRigInspectorController")
        return std::make_unique<OwnObjectTab<QVRigInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVRigWidgetInspectorTabCtlr")
        return std::make_unique<OwnObjectTab<QVRigWidgetInspectorTabCtlr>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVRigHUDCtlr")
        return std::make_unique<BuiltHUD<QVRigHUDCtlr>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVRigWidgetHUDCtlr")
        return std::make_unique<BuiltHUD<QVRigWidgetHUDCtlr>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVImageElementInspectorController")
        return std::make_unique<OwnObjectTab<QVImageElementInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVCameraInspectorController")
        return std::make_unique<OwnObjectTab<QVCameraInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVAudioTrackInspectorController")
        return std::make_unique<OwnObjectTab<QVAudioTrackInspectorController>>(row.classID, owner);
    if (row.family == F::effectsTab && creates == "QVAutoEffectsInspectorController")
        return std::make_unique<AutoEffectsTab>(row.classID, owner);
    if (row.family == F::behaviorsTab && creates == "QVAutoBehaviorsInspectorController")
        return std::make_unique<AutoBehaviorsTab>(row.classID, owner);
    if (row.family == F::hud && creates == "QVAutoSceneNodeHUDController")
        return std::make_unique<BuiltHUD<QVAutoSceneNodeHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVAutoEffectHUDController")
        return std::make_unique<BuiltHUD<QVAutoEffectHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVAutoBehaviorHUDController")
        return std::make_unique<BuiltHUD<QVAutoBehaviorHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVEmptyHUDController")
        return std::make_unique<BuiltHUD<QVEmptyHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVEmptyMultiHUDController")
        return std::make_unique<BuiltHUD<QVEmptyMultiHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVTransform3DHUDController")
        return std::make_unique<BuiltHUD<QVTransform3DHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVLayerHUDController")
        return std::make_unique<BuiltHUD<QVLayerHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVMotionPathHUDController")
        return std::make_unique<BuiltHUD<QVMotionPathHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVGeneratorHUDController")
        return std::make_unique<BuiltHUD<QVGeneratorHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVSingleChanBHHUDCtlr")
        return std::make_unique<BuiltHUD<QVSingleChanBHHUDCtlr>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVImageMaskHUDController")
        return std::make_unique<BuiltHUD<QVImageMaskHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVCameraHUDController")
        return std::make_unique<BuiltHUD<QVCameraHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVLightHUDController")
        return std::make_unique<BuiltHUD<QVLightHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVExtendaHUDController")
        return std::make_unique<BuiltHUD<QVExtendaHUDController>>(row.classID, owner);
    if (row.family == F::hud && creates == "QVToolOptionsHUDCtlr")
        return std::make_unique<BuiltHUD<QVToolOptionsHUDCtlr>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVFontController")
        return std::make_unique<FontRow>(row.classID, owner);
    if (row.family == F::effectInspector && creates == "QVEffectInspectorController")
        return std::make_unique<EffectPage>(row.classID, owner);
    if (row.family == F::channelLabel && (creates == "QVYtChanLabelCltr" || creates == "QVYtFolderLabelCtlr"))
        return std::make_unique<ChannelLabel>(row.classID, owner, creates == "QVYtFolderLabelCtlr");
    if (row.family == F::behaviorInspector && creates == "QVBehaviorInspectorController")
        return std::make_unique<BehaviorPage>(row.classID, owner);
    if (row.family == F::behaviorInspector && creates == "QVMotionPathBehaviorInspectorController")
        return std::make_unique<MotionPathPage>(row.classID, owner);
    if (row.family == F::behaviorInspector && creates == "QVSingleChanBHController")
        return std::make_unique<SingleChannelPage>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChannelImageForImageWithOptionsController")
        return std::make_unique<BuiltChannelParameter<QVChannelImageForImageWithOptionsController>>(row.classID, owner);
    if (row.family == F::channelLabel && creates == "QVYtChanBool3DLabelCtlr")
        return std::make_unique<Bool3DLabel>(row.classID, owner);
    if (std::unique_ptr<QVUIComponent> reference = QVMakeReferenceRowComponent(row, owner))
        return reference;
    if (row.family == F::channelParameter && creates == "QVPixelAspectController")
        return std::make_unique<BuiltChannelParameter<QVPixelAspectController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVPixelAspectFootageController")
        return std::make_unique<BuiltChannelParameter<QVPixelAspectFootageController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVGammaFootageController")
        return std::make_unique<BuiltChannelParameter<QVGammaFootageController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanFrameController")
        return std::make_unique<BuiltChannelParameter<QVChanFrameController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVFootageInspectorController")
        return std::make_unique<BuiltObjectTab<QVFootageInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVImageMaskInspectorController")
        return std::make_unique<BuiltObjectTab<QVImageMaskInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVImageGeneratorInspectorCtrl")
        return std::make_unique<BuiltObjectTab<QVImageGeneratorInspectorCtrl>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVGroupInspectorController")
        return std::make_unique<BuiltObjectTab<QVGroupInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVLightInspectorController")
        return std::make_unique<BuiltObjectTab<QVLightInspectorController>>(row.classID, owner);
    if (row.family == F::objectTab && creates == "QVImageEnvironmentInspectorCtrl")
        return std::make_unique<BuiltObjectTab<QVImageEnvironmentInspectorCtrl>>(row.classID, owner);
    if (row.family == F::propertiesTab && creates == "QVElementPropertiesInspectorCtlr")
        return std::make_unique<BuiltPropertiesTab<QVElementPropertiesInspectorCtlr>>(row.classID, owner);
    if (row.family == F::generatorInspector && creates == "QVGeneratorInspectorController")
        return std::make_unique<GeneratorParameters>(row.classID, owner);
    if (row.family == F::environmentInspector && creates == "QVEnvironmentInspectorController")
        return std::make_unique<EnvironmentParameters>(row.classID, owner);
    if (row.family == F::channelInspector && creates == "QVChannelMaterialMapTransformController")
        return std::make_unique<BuiltChannelInspector<QVChannelMaterialMapTransformController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanHistogramController")
        return std::make_unique<HistogramRow>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanProgressController")
        return std::make_unique<BuiltChannelParameter<QVChanProgressController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanTransformSwitchController")
        return std::make_unique<BuiltChannelParameter<QVChanTransformSwitchController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanBlendModeController")
        return std::make_unique<BuiltChannelParameter<QVChanBlendModeController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanEnumLayerController")
        return std::make_unique<BuiltChannelParameter<QVChanEnumLayerController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanEnumRetimeController")
        return std::make_unique<BuiltChannelParameter<QVChanEnumRetimeController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVChanEnumDimensionController")
        return std::make_unique<BuiltChannelParameter<QVChanEnumDimensionController>>(row.classID, owner);
    if (row.family == F::channelLabel && creates == "QVLightingFolderLabelController")
        return std::make_unique<BuiltFolderLabel<QVLightingFolderLabelController>>(row.classID, owner);
    if (row.family == F::channelLabel && creates == "QVShadowFolderLabelController")
        return std::make_unique<BuiltFolderLabel<QVShadowFolderLabelController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVYtChanColorController")
        return std::make_unique<BuiltChannelParameter<QVYtChanColorController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVYtChanGradientStripController")
        return std::make_unique<BuiltChannelParameter<QVYtChanGradientStripController>>(row.classID, owner);
    if (row.family == F::channelParameter && creates == "QVYtChanPositionPercentCtlr")
        return std::make_unique<BuiltChannelParameter<QVYtChanPositionPercentCtlr>>(row.classID, owner);
    if (row.family == F::libraryPreview && creates == "QVLibraryNodePreviewCtrl")
        return std::make_unique<QVLibraryNodePreviewCtrl_UIComponent>(row.classID, owner);
    if (row.family == F::animStatusCell && creates == "QVYtAnimStatusCell")
        return std::make_unique<StatusCellRow>(row.classID, owner);
    switch (row.family) {
    case F::tool: return std::make_unique<QVToolComponent_Row>(row, owner);
    case F::toolOptions: return std::make_unique<QVToolOptionsHUDComponent_Row>(row, owner);
    case F::onScreenControl: return std::make_unique<OnScreenControlRow>(row, owner);
    case F::overlay: return std::make_unique<QVOverlayComponent_Row>(row, owner);
    case F::defaultOverlay: return std::make_unique<QVDefaultOverlayComponent_Row>(row, owner);
    case F::hud: return std::make_unique<QVHUDComponent_Row>(row, owner);
    case F::propertiesTab: return std::make_unique<QVPropertiesTabComponent_Row>(row, owner);
    case F::objectTab: return std::make_unique<QVObjectTabComponent_Row>(row, owner);
    case F::effectsTab: return std::make_unique<QVEffectsTabComponent_Row>(row, owner);
    case F::behaviorsTab: return std::make_unique<QVBehaviorsTabComponent_Row>(row, owner);
    case F::behaviorInspector: return std::make_unique<QVBehaviorInspectorComponent_Row>(row, owner);
    case F::effectInspector: return std::make_unique<QVEffectInspectorComponent_Row>(row, owner);
    case F::generatorInspector: return std::make_unique<QVGeneratorInspectorComponent_Row>(row, owner);
    case F::environmentInspector: return std::make_unique<QVEnvironmentInspectorComponent_Row>(row, owner);
    case F::libraryPreview: return std::make_unique<QVLibraryPreviewComponent_Row>(row, owner);
    case F::channelParameter: return std::make_unique<QVChannelParameterComponent_Row>(row, owner);
    case F::channelInspector: return std::make_unique<QVChannelInspectorComponent_Row>(row, owner);
    case F::channelLabel: return std::make_unique<QVChannelLabelComponent_Row>(row, owner);
    case F::animStatusCell: return std::make_unique<QVAnimStatusCellComponent_Row>(row, owner);
    }
    return nullptr;
}

namespace {

/// The label that the label component of the channel's most specific type
/// makes: the 3D on/off label, a lighting or drop-shadow folder's, a
/// folder's, any other channel's (or a plug-in's for its own type); null
/// without one.
std::unique_ptr<QVViewController> labelOfChannel(QVChannelBase* channel, YNBuildContext* context)
{
    const QVUIComponents& registry = QVUIComponents::getInstance();
    auto* component = registry.findAlongFactoryChain<QVChannelLabelComponent>(channel);
    // A channel made without a factory is of its class's kind: a folder of
    // the folder kind, any other of the base channel kind.
    if (!component && channel && !channel->getFactory()) {
        if (channel->isFolder())
            component = registry.findByOwnerID<QVChannelLabelComponent>(QVFactoryIDs::kChannelFolder);
        if (!component)
            component = registry.findByOwnerID<QVChannelLabelComponent>(QVFactoryIDs::kChannelBase);
    }
    if (!component || !QVUIComponentIsBuilt(*component))
        return nullptr;
    std::unique_ptr<QVUIObject> made = component->create(channel, context);
    if (auto* label = dynamic_cast<QVViewController*>(made.get())) {
        made.release();
        return std::unique_ptr<QVViewController>(label);
    }
    return nullptr;
}

} // namespace

void QVRegisterCoreUIComponents(QVUIComponents& registry)
{
    // The inspector kit's own first, then the shapes framework's (into the
    // process's registry only), then the core's.
    QVInspectorComponents::addComponents();
    if (&registry == &QVUIComponents::getInstance())
        QVContourkitInspectorComponents::addComponents();
    QVInstallChannelComponentRows();
    QVFontController::registerControllerClass();
    QVRegisterSmallParamControllers();
    QVRegisterEnumPopUpControllers();
    QVRegisterMaterialFolderControllers();
    QVRegisterSmallChannelControllers();
    QVRegisterColorController();
    // A behaviour's or an effect's heading renames it; the other folders'
    // headings and every row's label are the labels of the channels' types.
    QVControllerClasses::setHeadingMaker([](QVChannelBase* folder, YNBuildContext* context) {
        if (std::unique_ptr<QVViewController> heading = QVYtFolderEditableLabelCtlr::makeHeading(folder, context))
            return heading;
        return labelOfChannel(folder, context);
    });
    QVControllerClasses::setLabelMaker(&labelOfChannel);
    QVYtAnimIndicator::install();
    QVRigSliderRangeCtlr::registerControllerClasses();
    QVRigEditWindowCtlr::registerNib();
    QVRigWidgetSliderCtlr::registerControllerClass();
    QVInstallLibraryPreviewControllers();
    for (const QVUIComponentRow& row : QVCoreUIComponentRows())
        registry.addUIComponent(QVMakeCoreUIComponent(row));
}

int QVUIComponentRegistrationCount()
{
    return gRegistrationCount.load(std::memory_order_relaxed);
}

void QVCountUIComponentRegistration()
{
    gRegistrationCount.fetch_add(1, std::memory_order_relaxed);
}
