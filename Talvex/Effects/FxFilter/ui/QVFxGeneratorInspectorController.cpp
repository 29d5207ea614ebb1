/*
 * Builds the inspector panel of a plug-in generator in one pass, during construction. The
 * component's create() checks the generator's type, the public constructor makes a build context,
 * and the private one takes that context over and fills the panel: first a heading, then a group
 * of parameter rows. The heading and the rows are built with the same raw context pointer, which
 * the controller owns.
 */
#include <Talvex/Effects/FxFilter/ui/QVFxGeneratorInspectorController.h>

#include <Talvex/Effects/FxFilter/ui/QVFxFilterInspectorController.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Talvex/Effects/FxFilter/ui/RBEffectWarningController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPositionPercent.h>

QVFxGeneratorInspectorController::QVFxGeneratorInspectorController(QVFxGenerator* generator)
    : QVFxGeneratorInspectorController(generator, QVFxFilterInspectorController::makeContext(*generator))
{
}

// The base class receives context.get() before the member initialiser moves the pointer away,
// because bases are initialised before members; from the body on, the parameter is empty and only
// _context may be used.
QVFxGeneratorInspectorController::QVFxGeneratorInspectorController(QVFxGenerator* generator,
                                                                   std::unique_ptr<YNBuildContext> context)
    : QVViewControllerGroup(&generator->getGeneratorFolder(), context.get()), _context(std::move(context))
{
    QVChannelFolder& folder = generator->getGeneratorFolder();
    YNBuildContext* ctx = _context.get();
    std::unique_ptr<QVLabeledParamController> heading =
        RBEffectWarningController::wantsWarning(&folder)
            ? std::make_unique<RBEffectWarningController>(&folder, ctx)
            : std::make_unique<QVLabeledParamController>(&folder, ctx);
    heading->setIsBrick(true);
    addController(std::move(heading), true);
    auto group = std::make_unique<QVViewControllerGroup>(&folder, ctx);
    group->indent();
    group->setIsLevelOneBrick(true);
    // A context without this setting counts as false, which leaves the points as they are.
    const bool absolute = ctx->boolValue("UseAbsolutePoints").value_or(false);
    for (QVChannelBase* child : folder.getChildren()) {
        if (child->testFlag(0x2))
            continue;
        // The adjustment comes before the row is built for the same channel.
        if (absolute && dynamic_cast<QVChannelPositionPercent*>(child))
            QVFxFilterInspectorController::adjustAbsolutePoint(*child, *generator);
        group->augmentUIWithChan(child, ctx);
    }
    addController(std::move(group), true);
}

QVFxGeneratorInspectorController::~QVFxGeneratorInspectorController() = default;

std::unique_ptr<QVUIObject> QVFxGeneratorInspectorController_UIComponent::create(QVImageGenerator* generator)
{
    // The cast gives null both for a null generator and for one of another type, so both end in a
    // null result.
    auto* plugIn = dynamic_cast<QVFxGenerator*>(generator);
    return plugIn ? std::make_unique<QVFxGeneratorInspectorController>(plugIn) : nullptr;
}
