/*
 * Holds several modules in an inner tabs container, with a segmented control in a header strip as
 * the tab bar. A click on a segment goes through tabSelectionAction and showTabbedModuleAtIndex to
 * the toggle, which updates the segments, unhides the module and posts a notification. The
 * segments are built when this module's own view is installed, so a module added later gets none
 * until they are built again.
 */
#include <Talvex/UI/QVProTabWrapperModule.h>

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVModuleFillView.h>

#include <runtime/NotificationCenter.h>
#include <ui/View.h>
#include <widgetry/WGContainerModule.h>

namespace {
/// The inner container's tab view type: no tabs and no border.
constexpr int kTabViewTypeNoTabsNoBorder = 6;
} // namespace

// The inner container's name uses this->identifier(), since the parameter of the same name has
// already been moved into the base class: "Info" gives "InfoTabs".
QVProTabWrapperModule::QVProTabWrapperModule(std::string identifier, std::string label)
    : QVProViewModule(std::move(identifier), std::move(label)),
      _inner(std::make_shared<WGContainerModule>(this->identifier() + "Tabs", WGContainerModule::Direction::tabs))
{
    appendSubmodule(_inner);
}

QVProTabWrapperModule::~QVProTabWrapperModule() = default;

void QVProTabWrapperModule::addTabbedModule(std::shared_ptr<WGViewModule> module)
{
    _inner->addSubmodule(std::move(module));
}

std::size_t QVProTabWrapperModule::tabbedModuleCount() const { return _inner->submodules().size(); }

WGViewModule* QVProTabWrapperModule::tabbedModuleAtIndex(std::size_t index) const
{
    return index < tabbedModuleCount() ? _inner->submodules()[index].get() : nullptr;
}

int QVProTabWrapperModule::tabCount() const
{
    return _hideMultipleTabs ? 1 : static_cast<int>(tabbedModuleCount());
}

QVInspectorSegmentedControl* QVProTabWrapperModule::moduleHeaderAccessoryView()
{
    if (!_tabSegmentControl) {
        const double width = hasView() ? view()->bounds().width() : 0;
        _tabSegmentControl = std::make_shared<QVInspectorSegmentedControl>(1, ui::Rect(0, 0, width, kHeaderHeight));
        _tabSegmentControl->setSegmentStyle(1);
        _tabSegmentControl->setAction([this](WGSegmentedControl& c) { tabSelectionAction(&c); });
    }
    return _tabSegmentControl.get();
}

void QVProTabWrapperModule::tabSelectionAction(void*)
{
    if (!_tabSegmentControl)
        return;
    const int selected = _tabSegmentControl->selectedSegment();
    // NSNotFound makes the call do nothing: under _hideMultipleTabs the one segment does not stand
    // for a module index, and a negative selection means no segment.
    showTabbedModuleAtIndex(_hideMultipleTabs || selected < 0 ? NSNotFound : static_cast<std::size_t>(selected));
}

bool QVProTabWrapperModule::isSubmoduleVisibleAtIndex(std::size_t index) const
{
    WGViewModule* module = index == NSNotFound ? nullptr : tabbedModuleAtIndex(index);
    return module && _inner->isSubmoduleVisible(*module);
}

void QVProTabWrapperModule::showTabbedModuleAtIndex(std::size_t index)
{
    if (index == NSNotFound)
        return;
    // Toggling a visible tab hides the whole pane, so a repeated click on its segment has to stop
    // here.
    if (!isSubmoduleVisibleAtIndex(index))
        toggleTabbedModuleAtIndex(index);
}

void QVProTabWrapperModule::toggleTabbedModuleAtIndex(std::size_t index)
{
    WGViewModule* module = index == NSNotFound ? nullptr : tabbedModuleAtIndex(index);
    if (!module)
        return;
    if (isSubmoduleVisibleAtIndex(index)) {
        togglePane();
        return;
    }
    if (_tabSegmentControl && _tabSegmentControl->segmentCount() > 0) {
        // A single segment takes the label of the module being shown; otherwise the selection
        // moves to the segment of the same index. An index past the last segment leaves the
        // segments alone, and the module is still unhidden.
        if (_hideMultipleTabs)
            _tabSegmentControl->setLabelForSegment(module->label(), 0);
        else if (static_cast<int>(index) < _tabSegmentControl->segmentCount())
            for (int i = 0; i < _tabSegmentControl->segmentCount(); ++i)
                _tabSegmentControl->setSelected(i == static_cast<int>(index), i);
    }
    module->unhide(this);
    QVMsgTracerLogUIUsage((module->label() + " Tab").c_str(), "Tabs", "");
    rt::NotificationCenter::defaultCenter().post(kNtfyPaneVisibilityChanged, this);
}

void QVProTabWrapperModule::togglePane()
{
    // Read once, before anything changes, because it picks both the container call and the
    // fallback. The module hides or shows itself only when it has no container or the container
    // answers false.
    const bool hiding = isVisible();
    auto* container = dynamic_cast<WGContainerModule*>(supermodule());
    const bool done = container && (hiding ? container->hideContainerItemWithIdentifier(identifier())
                                           : container->showContainerItemWithIdentifier(identifier()));
    if (!done) {
        if (hiding)
            hide(this);
        else
            show(this);
    }
    rt::NotificationCenter::defaultCenter().post(kNtfyPaneVisibilityChanged, this);
}

void QVProTabWrapperModule::qv_buildPaneTabs()
{
    if (tabbedModuleCount() == 0)
        return;
    _inner->setTabViewType(kTabViewTypeNoTabsNoBorder);
    QVInspectorSegmentedControl* control = moduleHeaderAccessoryView();
    control->setTrackingMode(WGSegmentedControl::kSelectOne);
    // The count is set before the refresh, which labels only segments that exist and returns at
    // once when there are none.
    control->setSegmentCount(tabCount());
    qv_refreshTabStatus();
    // The segment of the tab shown (the first when none is).
    int shown = 0;
    if (!_hideMultipleTabs)
        for (int i = 0; i < control->segmentCount(); ++i)
            if (isSubmoduleVisibleAtIndex(static_cast<std::size_t>(i))) {
                shown = i;
                break;
            }
    for (int i = 0; i < control->segmentCount(); ++i)
        control->setSelected(i == shown, i);
}

void QVProTabWrapperModule::qv_refreshTabStatus()
{
    if (tabbedModuleCount() == 0 || !_tabSegmentControl || _tabSegmentControl->segmentCount() == 0)
        return;
    // The smaller count keeps both lookups in range: three modules and two segments label two.
    const int count = std::min(tabCount(), _tabSegmentControl->segmentCount());
    for (int i = 0; i < count; ++i) {
        _tabSegmentControl->setEnabled(true, i);
        _tabSegmentControl->segment(i).tag = i;
        _tabSegmentControl->setLabelForSegment(tabbedModuleAtIndex(static_cast<std::size_t>(i))->label(), i);
    }
}

void QVProTabWrapperModule::moduleViewWasInstalled(WGViewModule& module)
{
    // Only this module's own view builds the tabs; for any other module the call just goes on to
    // the base class.
    if (&module == this)
        qv_buildPaneTabs();
    QVProViewModule::moduleViewWasInstalled(module);
}

ui::Color QVProTabWrapperModule::backgroundColor() const
{
    return ui::Color::rgb(45 / 255.0, 45 / 255.0, 45 / 255.0);
}

std::shared_ptr<ui::View> QVProTabWrapperModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(backgroundColor());
    view->layout = [this] { layoutSubmodules(); };
    return view;
}

void QVProTabWrapperModule::layoutSubmodules()
{
    if (!hasView())
        return;
    // The header strip across the top carries the tab control; the inner
    // container fills the rest.
    const ui::Rect b = view()->bounds();
    // This call also fills _tabSegmentControl, which addSubview below needs as a shared pointer.
    // The superview test keeps repeated layouts from adding it again.
    QVInspectorSegmentedControl* control = moduleHeaderAccessoryView();
    if (!control->superview())
        view()->addSubview(_tabSegmentControl);
    control->setFrame(ui::Rect(b.minX(), b.minY(), b.width(), kHeaderHeight));
    // A view shorter than the header gives the container height 0, not a negative one.
    if (_inner->hasView())
        _inner->view()->setFrame(
            ui::Rect(b.minX(), b.minY() + kHeaderHeight, b.width(), std::max(0.0, b.height() - kHeaderHeight)));
}
