#include <Talvex/UI/QVMainTimingModule.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainTimelineModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <ui/View.h>

QVMainTimingModule::QVMainTimingModule()
    : QVProViewModule("QVMainTiming", "Timing"), _timeline(std::make_shared<QVMainTimelineModule>())
{
    appendSubmodule(_timeline);
}

QVMainTimingModule::~QVMainTimingModule() = default;

bool QVMainTimingModule::canBeCollapsed(const WGViewModule*) const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    WGViewModule* second = controller ? controller->secondaryWindowModule() : nullptr;
    if (!second)
        return true;
    return !second->isAncestorOfModule(controller->mainCanvasModule());
}

std::shared_ptr<ui::View> QVMainTimingModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
    view->layout = [this] { layoutSubmodules(); };
    return view;
}

void QVMainTimingModule::layoutSubmodules()
{
    if (hasView() && _timeline->hasView())
        _timeline->view()->setFrame(view()->bounds());
}
