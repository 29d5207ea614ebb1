#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>

#include <algorithm>

QVToolComponent::~QVToolComponent() = default;
QVToolOptionsHUDComponent::~QVToolOptionsHUDComponent() = default;
QVOverlayComponent::~QVOverlayComponent() = default;
QVDefaultOverlayComponent::~QVDefaultOverlayComponent() = default;
QVHUDComponent::~QVHUDComponent() = default;
QVPropertiesTabComponent::~QVPropertiesTabComponent() = default;
QVObjectTabComponent::~QVObjectTabComponent() = default;
QVEffectsTabComponent::~QVEffectsTabComponent() = default;
QVBehaviorsTabComponent::~QVBehaviorsTabComponent() = default;
QVBehaviorInspectorComponent::~QVBehaviorInspectorComponent() = default;
QVEffectInspectorComponent::~QVEffectInspectorComponent() = default;
QVGeneratorInspectorComponent::~QVGeneratorInspectorComponent() = default;
QVEnvironmentInspectorComponent::~QVEnvironmentInspectorComponent() = default;
QVLibraryPreviewComponent::~QVLibraryPreviewComponent() = default;
QVChannelParameterComponent::~QVChannelParameterComponent() = default;
QVChannelInspectorComponent::~QVChannelInspectorComponent() = default;
QVChannelLabelComponent::~QVChannelLabelComponent() = default;
QVAnimStatusCellComponent::~QVAnimStatusCellComponent() = default;

QVOnScreenControlComponent::QVOnScreenControlComponent(const KWUUID& classID, const KWUUID& ownerID,
                                                       const KWString& displayName, bool isolation,
                                                       bool keepsControls)
    : QVUIComponent(classID, ownerID), _displayName(displayName), _isolation(isolation),
      _keepsControls(keepsControls)
{
}

QVOnScreenControlComponent::~QVOnScreenControlComponent() = default;

bool hasChannelPositions(const QVChannelBase* folder)
{
    const auto* f = dynamic_cast<const QVChannelFolder*>(folder);
    if (!f)
        return false;
    for (const QVChannelBase* child : f->getChildren()) {
        // A percent position is a position too; the switch is the one that
        // shows its handle (and path) on the canvas.
        if (const auto* position = dynamic_cast<const QVChannelPosition*>(child)) {
            if (position->showsMotionPath())
                return true;
        } else if (hasChannelPositions(child)) {
            return true;
        }
    }
    return false;
}

bool QVOnScreenControlComponent::validate(QVChannelBase*)
{
    return true;
}

void QVOnScreenControlComponent::registerOSC(HKOnScreenControl* control, QVGLViewer* viewer)
{
    if (_keepsControls && control)
        _controls.push_back({control, viewer});
}

void QVOnScreenControlComponent::deregisterOSC(HKOnScreenControl* control)
{
    std::erase_if(_controls, [control](const Registered& entry) { return entry.control == control; });
}

void QVOnScreenControlComponent::getActiveControllers(QVGLViewer* viewer, std::vector<HKOnScreenControl*>& list)
{
    for (const Registered& entry : _controls)
        if (entry.viewer == viewer)
            list.push_back(entry.control);
}
