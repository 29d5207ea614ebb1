#include <Talvex/Effects/FxFilter/ui/QVExtendaCustomParameterController.h>

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <extenda/FxPlugIn.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <paramlink/QVChannel.h>
#include <Talvex/Application/QVObjectManipulator.h>

#include <ui/View.h>

namespace {

/// Holds the plug-in's view for the row, and destroys it with the row.
class PlugInViewHolder : public ui::View {
public:
    explicit PlugInViewHolder(FxCustomParameterView* view)
        : ui::View(ui::Rect(0, 0, view->width(), view->height())), _view(view)
    {
    }
    ~PlugInViewHolder() override { delete _view; }

private:
    FxCustomParameterView* _view;
};

void _subviewsNeedDisplay(ui::View& view)
{
    view.setNeedsDisplay();
    for (const auto& subview : view.subviews())
        _subviewsNeedDisplay(*subview);
}

} // namespace

QVExtendaCustomParameterController::QVExtendaCustomParameterController(QVChannelBase* channel, YNBuildContext* context)
    : QVExtendaCustomParameterController(channel, context, shouldDisplayAnimIndicator(), shouldDisplayReset())
{
}

QVExtendaCustomParameterController::QVExtendaCustomParameterController(QVChannelBase* channel, YNBuildContext* context,
                                                                       bool animIndicator, bool reset)
    : QVViewControllerGroup(channel, context)
{
    build(context, animIndicator, reset);
}

QVExtendaCustomParameterController::~QVExtendaCustomParameterController() = default;

QVExtendaSharedBase* QVExtendaCustomParameterController::instanceOf(const QVChannelBase* channel)
{
    return channel ? QVExtenda_GetSharedBase(channel->getObjectManipulator()) : nullptr;
}

FxPlugIn* QVExtendaCustomParameterController::plugin() const
{
    QVExtendaSharedBase* instance = instanceOf(pChan);
    return instance ? instance->getPlugInObject() : nullptr;
}

void QVExtendaCustomParameterController::build(YNBuildContext* context, bool animIndicator, bool reset)
{
    FxPlugIn* plugIn = plugin();
    if (!plugIn || !context)
        return;
    const std::uint64_t capabilities = plugIn->capabilities();
    const bool hud = (capabilities & kFxCapability_CustomParameterViewHUD) != 0;
    if (pChan->testFlag(0x400000))
        return;
    QVExtendaSharedBase* instance = instanceOf(pChan);
    FxCustomParameterView* view = nullptr;
    if (hud) {
        instance->restartPluginXPCIfNecessary();
        view = plugIn->newViewForCustomParm(pChan->getID(), context->isHUD());
    } else if (capabilities & kFxCapability_CustomParameterView) {
        instance->restartPluginXPCIfNecessary();
        view = plugIn->createViewForParm(pChan->getID());
    }
    if (!view)
        return;
    _customView = view;
    _customHolder = std::make_shared<PlugInViewHolder>(view);
    const bool wantsReset = reset && !context->isHUD();
    const bool wantsAnim = animIndicator && context->shouldDisplayAnimIndicator() && !context->isHUD();
    pView->setFrame(_customHolder->frame());
    _mask = kSizableMask;
    const auto* animated = dynamic_cast<const QVChannel*>(pChan);
    auto widen = [this](double by) {
        const ui::Rect frame = pView->frame();
        pView->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width() + by, frame.height()));
    };
    if (wantsAnim && animated && animated->isKeyframable()) {
        widen(YNAnimController::defaultWidth());
        addAnimControllerToController(this, pChan, context);
    }
    if (wantsReset) {
        widen(YNParamPulldownCtlr::defaultWidth());
        addPulldownControllerToController(this, pChan, context);
    }
    _customMask |= kSizableMask;
    pView->addSubview(_customHolder);
}

void QVExtendaCustomParameterController::update()
{
    if (pView)
        _subviewsNeedDisplay(*pView);
}
