/*
 * Assembles the inspector of a filter from a heading and a group of parameter rows. A build
 * context is made first from the filter's settings and carries makeRow, the function that picks a
 * controller for each channel. The constructor then builds heading and group with that context,
 * joins them in a folder controller, and sets up point parameters for pixel display where the
 * plug-in works with absolute points. The component class at the end is the way in: it creates the
 * controller for a given effect.
 */
#include <Talvex/Effects/FxFilter/ui/QVFxFilterInspectorController.h>

#include <Talvex/Effects/FxFilter/ui/QVExtendaCustomParameterController.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <kernwell/KWRect.h>
#include <paneline/QVFolderGroupController.h>
#include <Talvex/Effects/FxFilter/ui/RBEffectWarningController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPositionPercent.h>

namespace {

constexpr const char* kCoreBundleIdentifier = "org.plexa.Talvex";
constexpr std::uint64_t kHiddenFlag = 0x2;

} // namespace

std::unique_ptr<YNBuildContext> QVFxFilterInspectorController::makeContext(const QVExtendaSharedBase& instance)
{
    auto context = std::make_unique<YNBuildContext>(false, KWString(kCoreBundleIdentifier));
    context->setBool("UseAbsolutePoints", instance.getParameterHandler().useAbsolutePoints());
    context->setRowMaker(&QVFxFilterInspectorController::makeRow);
    return context;
}

std::unique_ptr<QVViewController> QVFxFilterInspectorController::makeRow(QVChannelBase* channel,
                                                                          YNBuildContext* context)
{
    if (auto* component = QVUIComponents::getInstance().findAlongFactoryChain<QVChannelParameterComponent>(channel)) {
        std::unique_ptr<QVUIObject> made = component->create(channel, context);
        if (auto* controller = dynamic_cast<QVViewController*>(made.get())) {
            // Ownership moves from the general pointer to the controller pointer; without the
            // release both would delete the object. If the made object is not a view controller,
            // it is destroyed at the end of this block and the custom parameter test below still
            // gets its turn.
            made.release();
            return std::unique_ptr<QVViewController>(controller);
        }
    }
    // A custom parameter shows the plug-in's view only when the plug-in
    // asked for it (bit 0x40 at creation).
    if (dynamic_cast<QVChannelBlindData*>(channel) &&
        channel->getParameterCtlrClassName() == QVExtendaParameterHandler::kCustomParameterControllerClass)
        return std::make_unique<QVExtendaCustomParameterController>(channel, context);
    return nullptr;
}

void QVFxFilterInspectorController::adjustAbsolutePoint(QVChannelBase& point, QVExtendaSharedBase& instance)
{
    // The size starts at -1 by -1, so bounds that are never filled in fail the area test below.
    KWRect<double> bounds(0, 0, -1, -1);
    instance.getPlugInBounds(bounds, QVRenderState());
    auto* folder = dynamic_cast<QVChannelFolder*>(&point);
    // Written as "not greater than zero" so that a NaN size is turned away too, which "width <= 0"
    // would let through.
    if (!folder || !(bounds.width > 0) || !(bounds.height > 0))
        return;
    // The component is kept as a fraction of the frame and shown in pixels
    // from its centre: the slider spans the frame, -size / 2 to size / 2 as
    // shown, which is 0 to 1 as stored.
    auto adjust = [](QVChannel* component, double size) {
        if (!component)
            return;
        // Offset and scale are set before the slider ends, because fromDisplayValue is asked of
        // this same component to turn shown values into stored ones. For a frame 1920 wide, the
        // ends passed in are -960 and 960.
        component->setDisplayOffset(0.5);
        component->setScale(size);
        component->setUnitSuffix(KWString()); // pixels, not a percentage
        component->setSliderMin(component->fromDisplayValue(-size / 2));
        component->setSliderMax(component->fromDisplayValue(size / 2));
    };
    // Each axis has its own size: in a 1920 by 1080 frame X is scaled by 1920 and Y by 1080. A
    // child that is missing or not a QVChannel arrives as null and is skipped.
    adjust(dynamic_cast<QVChannel*>(folder->getChildWithID(QVChannel2D::kXID)), bounds.width);
    adjust(dynamic_cast<QVChannel*>(folder->getChildWithID(QVChannel2D::kYID)), bounds.height);
}

// Delegates so that the context exists before the base class is constructed with it. The effect is
// dereferenced here and must not be null.
QVFxFilterInspectorController::QVFxFilterInspectorController(QVFxFilter* effect)
    : QVFxFilterInspectorController(effect, makeContext(*effect))
{
}

QVFxFilterInspectorController::QVFxFilterInspectorController(QVFxFilter* effect,
                                                             std::unique_ptr<YNBuildContext> context)
    : QVEffectInspectorController(effect->getRootChannel(), context.get()), _context(std::move(context))
{
    QVChannelFolder* root = effect->getRootChannel();
    YNBuildContext* ctx = _context.get();
    const QVExtendaParameterHandler& handler = effect->getParameterHandler();
    if (handler.isColorCorrection())
        ctx->setBool("WantsAnimControlInBrickHeading", true);
    std::unique_ptr<QVLabeledParamController> heading =
        RBEffectWarningController::wantsWarning(root) ? std::make_unique<RBEffectWarningController>(root, ctx)
                                                      : std::make_unique<QVLabeledParamController>(root, ctx);
    // The key is meant for the heading alone, so it goes before the group is built from the same
    // context.
    ctx->removeKey("WantsAnimControlInBrickHeading");
    auto group = std::make_unique<QVViewControllerGroup>(root, ctx);
    group->augmentUIWithFolder(root, ctx);
    auto folder = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), ctx);
    // A missing key counts as false. Only the root's direct children are visited, and those with
    // the hidden flag keep their display settings.
    if (ctx->boolValue("UseAbsolutePoints").value_or(false))
        for (QVChannelBase* child : root->getChildren())
            if (!child->testFlag(kHiddenFlag) && dynamic_cast<QVChannelPositionPercent*>(child))
                adjustAbsolutePoint(*child, *effect);
    addController(std::move(folder), true);
}

QVFxFilterInspectorController::~QVFxFilterInspectorController() = default;

std::unique_ptr<QVUIObject> QVFxFilterInspectorController_UIComponent::create(QVEffect* effect)
{
    // The cast gives null for another kind of effect and for a null effect, so both end in a null
    // result and the constructor always has a filter to work on.
    auto* filter = dynamic_cast<QVFxFilter*>(effect);
    return filter ? std::make_unique<QVFxFilterInspectorController>(filter) : nullptr;
}
