/*
 * Builds a rig's inspector page: first the row of three create buttons, then a nested controller
 * for each widget among the rig's descendants. A press on a button runs from its action through
 * createWidget, which adds the widget inside one undo group and then notifies the document. The
 * page and the row keep plain pointers to the rig, which has to stay alive while they use it.
 */
#include <Talvex/UI/QVRigInspectorController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/YNBuildContext.h>

#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <runtime/Log.h>

#include <widgetry/WGButton.h>

namespace {

constexpr double rigPageKCreateWidgetRowHeight = 24;
constexpr const char* kCreateWidgetNib = "QVCreateWidgetCtlr";

std::shared_ptr<WGButton> rigPageCreateButton(const char* key, double x)
{
    auto button = std::make_shared<WGButton>(ui::Rect(x, 2, 90, 20));
    button->setTitle(QVLocalizedString(key).toUTF8());
    return button;
}

void registerCreateWidgetNib()
{
    // Each row's constructor comes here, so the check keeps the builder from being registered
    // again for the second and later rows.
    if (ui::NibRegistry::contains(kCreateWidgetNib))
        return;
    ui::NibRegistry::registerBuilder<QVCreateWidgetCtlr>(kCreateWidgetNib, [](QVCreateWidgetCtlr& owner) {
        auto row = std::make_shared<ui::View>(ui::Rect(0, 0, 300, rigPageKCreateWidgetRowHeight));
        // With 90-wide buttons, starts at 6, 102 and 198 leave gaps of 6 and end at 288, within
        // the 300-wide row.
        owner._pCreateSliderButton = rigPageCreateButton("Rig Create Slider", 6);
        owner._pCreatePopUpButton = rigPageCreateButton("Rig Create Pop Up", 102);
        owner._pCreateCheckboxButton = rigPageCreateButton("Rig Create Checkbox", 198);
        row->addSubview(owner._pCreateSliderButton);
        row->addSubview(owner._pCreatePopUpButton);
        row->addSubview(owner._pCreateCheckboxButton);
        owner.setView(row);
    });
}

} // namespace

// --- The create-widget row ---------------------------------------------------------

QVCreateWidgetCtlr::QVCreateWidgetCtlr(QVRig* rig, YNBuildContext* context)
    : QVViewController(nullptr, context), _pRig(rig)
{
    registerCreateWidgetNib();
    // A failed load leaves the row without button actions and without a height taken from its
    // view; the null checks on buttons and view in the other methods cover that case.
    if (!ui::NibRegistry::load(kCreateWidgetNib, *this)) {
        rt::Log::error("Unable to load XIB for QVCreateWidgetCtlr.");
        return;
    }
    if (_pCreateSliderButton)
        _pCreateSliderButton->setAction([this](WGButton&) { createSliderWidget(); });
    if (_pCreatePopUpButton)
        _pCreatePopUpButton->setAction([this](WGButton&) { createPopUpWidget(); });
    if (_pCreateCheckboxButton)
        _pCreateCheckboxButton->setAction([this](WGButton&) { createCheckboxWidget(); });
    if (view())
        _viewHeight = view()->frame().height();
}

QVCreateWidgetCtlr::~QVCreateWidgetCtlr() = default;

bool QVCreateWidgetCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVCreateWidgetCtlr" || QVViewController::isKindOfClass(name);
}

void QVCreateWidgetCtlr::enable()
{
    QVViewController::enable();
    for (const auto& button : {_pCreateSliderButton, _pCreatePopUpButton, _pCreateCheckboxButton})
        if (button)
            button->setEnabled(true);
}

void QVCreateWidgetCtlr::disable()
{
    QVViewController::disable();
    for (const auto& button : {_pCreateSliderButton, _pCreatePopUpButton, _pCreateCheckboxButton})
        if (button)
            button->setEnabled(false);
}

void QVCreateWidgetCtlr::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        // The row spans both columns, so widths of 120 and 200 make it 320 wide; its origin and
        // height stay.
        v->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    }
}

void QVCreateWidgetCtlr::createSliderWidget() { createWidget(QVRigWidget::kSlider); }

void QVCreateWidgetCtlr::createPopUpWidget() { createWidget(QVRigWidget::kPopUp); }

void QVCreateWidgetCtlr::createCheckboxWidget() { createWidget(QVRigWidget::kCheckbox); }

QVRigWidget* QVCreateWidgetCtlr::createWidget(std::uint32_t kind)
{
    if (!_pRig)
        return nullptr;
    const KWString title = QVLocalizedString("Undo Add Widget to Rig");
    QVScene* scene = _pRig->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // The group is opened and closed under the same test of document, so the two calls stay
    // balanced; without a document the widget is still made.
    if (document)
        document->beginUndoGroup(title);
    // This precedes createWidget, so it runs while the rig does not yet have the new widget.
    _pRig->addToUndo(title, 0);
    QVRigWidget* widget = _pRig->createWidget(kind);
    if (document) {
        document->endUndoGroup();
        // Sent after the group has ended, when createWidget has already run.
        document->postNotification(0x8001C);
    }
    return widget;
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
    // The base builds its part first, so the create row and the widget pages follow it.
    QVAutoObjectTabController::buildUI(rig, context);
    buildUI(context);
    return true;
}

void QVRigInspectorController::buildUI(YNBuildContext* context)
{
    if (!_pRig)
        return;
    auto create = std::make_unique<QVCreateWidgetCtlr>(_pRig, context);
    // The pointer is taken before the move below empties create; the group owns the controller
    // from then on.
    _pCreateWidgetCtlr = create.get();
    if (ui::View* page = view(); page && create->view()) {
        ui::Rect f = create->view()->frame();
        create->view()->setFrame(ui::Rect(f.minX(), f.minY(), page->frame().width(), f.height()));
    }
    addController(std::move(create), true);
    // Pages follow the descendants' order, and descendants that are not widgets are passed over.
    for (auto it = _pRig->begin_descendants(); it != _pRig->end_descendants(); ++it)
        if (auto* widget = dynamic_cast<QVRigWidget*>(*it))
            addController(std::make_unique<QVRigWidgetInspectorCtlr>(widget, true, context), true);
}
