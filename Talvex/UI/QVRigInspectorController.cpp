#include <Talvex/UI/QVRigInspectorController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

#include <paneline/YNBuildContext.h>

#include <ui/View.h>

#include <widgetry/WGPopUpButton.h>

namespace {

constexpr double rigPageKCreateWidgetRowHeight = 24;

} // namespace

// --- The create-widget row ---------------------------------------------------------

QVCreateWidgetCtlr::QVCreateWidgetCtlr(QVRig* rig, YNBuildContext* context)
    : QVViewController(nullptr, context), _pRig(rig)
{
    auto row = std::make_shared<ui::View>(ui::Rect(0, 0, 300, rigPageKCreateWidgetRowHeight));
    _popUp = std::make_shared<WGPopUpButton>(ui::Rect(150, 2, 140, 20));
    // Item 0 is the title; items 1 to 3 are the kinds in their number order.
    for (const char* key : {"Rig Create Widget", "Rig Widget Checkbox", "Rig Widget Pop-Up", "Rig Widget Slider"})
        _popUp->addItemWithTitle(QVLocalizedString(key).toUTF8());
    _popUp->setAction([this](WGPopUpButton& sender) {
        const int index = sender.indexOfSelectedItem();
        if (index >= 1 && index <= 3)
            createWidget(static_cast<std::uint32_t>(index));
        sender.selectItemAtIndex(0);
    });
    row->addSubview(_popUp);
    setView(row);
}

QVCreateWidgetCtlr::~QVCreateWidgetCtlr() = default;

bool QVCreateWidgetCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVCreateWidgetCtlr" || QVViewController::isKindOfClass(name);
}

QVRigWidget* QVCreateWidgetCtlr::createWidget(std::uint32_t kind)
{
    return _pRig ? _pRig->createWidget(kind) : nullptr;
}

// --- The rig's page ------------------------------------------------------------------

QVRigInspectorController::~QVRigInspectorController() = default;

bool QVRigInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    auto* rig = dynamic_cast<QVRig*>(nodes.front());
    if (!rig)
        return false;
    _pRig = rig;
    QVAutoObjectTabController::buildUI(rig, context);
    buildUI(context);
    return true;
}

void QVRigInspectorController::buildUI(YNBuildContext* context)
{
    if (!_pRig)
        return;
    auto create = std::make_unique<QVCreateWidgetCtlr>(_pRig, context);
    _pCreateWidgetCtlr = create.get();
    if (ui::View* page = view(); page && create->view()) {
        ui::Rect f = create->view()->frame();
        create->view()->setFrame(ui::Rect(f.minX(), f.minY(), page->frame().width(), f.height()));
    }
    addController(std::move(create), true);
    for (auto it = _pRig->begin_descendants(); it != _pRig->end_descendants(); ++it)
        if (auto* widget = dynamic_cast<QVRigWidget*>(*it))
            addController(std::make_unique<QVRigWidgetInspectorCtlr>(widget, true, context), true);
}
