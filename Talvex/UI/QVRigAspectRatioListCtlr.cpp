#include <Talvex/UI/QVRigAspectRatioListCtlr.h>

#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>

#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>

#include <runtime/Log.h>

namespace {

constexpr const char* kSnapshotListNib = "QVRigAspectRatioListCtlr";

void registerSnapshotListNib()
{
    if (ui::NibRegistry::contains(kSnapshotListNib))
        return;
    ui::NibRegistry::registerBuilder<QVRigAspectRatioListCtlr>(kSnapshotListNib, [](QVRigAspectRatioListCtlr& owner) {
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 230, 26));
        owner._pSnapshotPopUp = std::make_shared<WGPopUpButton>(ui::Rect(4, 3, 160, 20));
        owner._pSnapshotPopUp->setMenu(std::make_shared<ui::Menu>());
        owner._pAddRemoveControl = std::make_shared<WGSegmentedControl>(2, ui::Rect(170, 3, 48, 20));
        owner._pAddRemoveControl->setLabel("+", QVRigAspectRatioListCtlr::kAddSegment);
        owner._pAddRemoveControl->setLabel("-", QVRigAspectRatioListCtlr::kRemoveSegment);
        owner._pAddRemoveControl->setTrackingMode(WGSegmentedControl::kSelectAny);
        view->addSubview(owner._pSnapshotPopUp);
        view->addSubview(owner._pAddRemoveControl);
        owner.setView(view);
    });
}

} // namespace

QVRigAspectRatioListCtlr::QVRigAspectRatioListCtlr(QVRigWidgetAspectRatio* widget, YNBuildContext* context)
    : QVViewController(widget ? widget->getRootChannel() : nullptr, context), _widget(widget)
{
    registerSnapshotListNib();
    if (!ui::NibRegistry::load(kSnapshotListNib, *this)) {
        rt::Log::error("Unable to load nib");
        return;
    }
    _pSnapshotPopUp->setAction([this](WGPopUpButton& p) { selectSnapshot(p.indexOfSelectedItem()); });
    _pAddRemoveControl->setAction([this](WGSegmentedControl& s) { segmentClicked(s); });
    _viewHeight = view()->frame().height();
    update();
}

QVRigAspectRatioListCtlr::~QVRigAspectRatioListCtlr() = default;

std::vector<std::string> QVRigAspectRatioListCtlr::snapshotNames() const
{
    std::vector<std::string> names;
    if (_widget)
        for (const auto& snapshot : _widget->getSnapshots())
            if (snapshot)
                names.push_back(QVRigWidgetAspectRatio::GetNameForAspectRatio(snapshot->getPosition()).toUTF8());
    return names;
}

void QVRigAspectRatioListCtlr::update()
{
    if (_pSnapshotPopUp) {
        _pSnapshotPopUp->removeAllItems();
        for (const std::string& name : snapshotNames())
            _pSnapshotPopUp->addMenuItem(std::make_shared<ui::MenuItem>(name, ""));
        int active = -1;
        if (_widget)
            if (QVRigSnapshot* current = _widget->getCurrentSnapshot())
                for (std::size_t i = 0; i < _widget->getSnapshots().size(); ++i)
                    if (_widget->getSnapshots()[i].get() == current)
                        active = static_cast<int>(i);
        _pSnapshotPopUp->selectItemAtIndex(active);
    }
    if (_pAddRemoveControl) {
        _pAddRemoveControl->setEnabled(_widget != nullptr, kAddSegment);
        _pAddRemoveControl->setEnabled(_widget && _widget->getCurrentSnapshot(), kRemoveSegment);
    }
    QVViewController::update();
}

void QVRigAspectRatioListCtlr::selectSnapshot(int index)
{
    if (!_widget || index < 0 || index >= static_cast<int>(_widget->getSnapshots().size()))
        return;
    _widget->setTargetDisplayAspectRatio(_widget->getSnapshots()[static_cast<std::size_t>(index)]->getPosition(), true);
    postNotification(0x8);
    update();
}

void QVRigAspectRatioListCtlr::addSnapshot()
{
    if (!_widget || !_widget->getValueChannel())
        return;
    const CMTime now = currentTime();
    _widget->createSnapshotWithValue(_widget->getValueChannel()->getValueAsDouble(now), now);
    postNotification(0x10);
    update();
}

void QVRigAspectRatioListCtlr::removeSnapshot()
{
    if (!_widget)
        return;
    if (QVRigSnapshot* current = _widget->getCurrentSnapshot()) {
        _widget->deleteSnapshot(current);
        postNotification(0x10);
    }
    update();
}

void QVRigAspectRatioListCtlr::segmentClicked(WGSegmentedControl& sender)
{
    const int segment = sender.clickedSegment();
    sender.setSelected(false, kAddSegment);
    sender.setSelected(false, kRemoveSegment);
    if (segment == kAddSegment)
        addSnapshot();
    else if (segment == kRemoveSegment)
        removeSnapshot();
}
