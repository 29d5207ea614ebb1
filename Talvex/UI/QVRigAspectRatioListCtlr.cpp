/*
 * Shows a rig widget's aspect ratio snapshots as a small table with an add/remove control and a
 * customize button, and turns clicks into changes of the scene's target display aspect ratio. The
 * nib builder creates the views, the constructor wires them, and the table asks the controller for
 * its rows. Adding and deleting change the widget's snapshots inside a document capture, then call
 * update(), which refreshes the cached names, the sizes and the selected row. Choosing a row goes
 * through setAspectRatio(). The name cache, the snapshot count and the table must agree, so names
 * are rebuilt before the table reloads.
 */
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>
#include <Talvex/UI/QVRigEditWindowCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVRigAspectRatioTableView.h>
#include <Talvex/UI/QVRigNewAspectRatioWindowCtlr.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/Responder.h>
#include <ui/View.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSegmentedControl.h>

#include <runtime/Log.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kSnapshotListNib = "QVRigAspectRatioListCtlr";
// Tight tolerance for treating two stored positions as the same ratio, as in the duplicate test
// and the search for the scene's own ratio.
constexpr double kDarPositionTolerance = 0.0000001;
// Looser tolerance for ratios a user would see as the same. It still tells the closest standards
// apart: 1.8210 and 1.7778 differ by about 0.043.
constexpr double kDarNameTolerance = 0.01;
constexpr double kDarRowHeight = 18;
constexpr const char* kDarColumn = "Name";

// One entry of the Add menu. Menu items keep a pointer to `ratio`, so entries must live in storage
// that outlasts the menus, as the static table below does.
struct DarStandard {
    double ratio;
    const char* key;
};
constexpr DarStandard kDarStandards[] = {
    {1.3333333333333333, "Rig Aspect Ratio 4:3"},
    {1.5, "Rig Aspect Ratio 3:2"},
    {1.7777777777777777, "Rig Aspect Ratio 16:9"},
    {1.8209876543209882, "Rig Aspect Ratio 1.8:1"},
};

// Puts the name into the first "%@" of the localized format. A format without that placeholder is
// returned as it is, and the name does not appear.
std::string darDefaultName(const std::string& name)
{
    std::string text = QVLocalizedString("Rig Aspect Ratio Default Format").toUTF8();
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

void registerSnapshotListNib()
{
    // Each controller's constructor calls this, so the builder is registered just once.
    if (ui::NibRegistry::contains(kSnapshotListNib))
        return;
    ui::NibRegistry::registerBuilder<QVRigAspectRatioListCtlr>(kSnapshotListNib, [](QVRigAspectRatioListCtlr& owner) {
        // The starting height is 2 * 18 + 2 + 28 = 66: a 38-high list at y 4, then controls 20
        // high at y 44. update() later shifts everything by the difference from this layout, so
        // the controls must start below the list.
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 230, 2 * kDarRowHeight + 2 + 28));
        owner._pScrollView = std::make_shared<WGScrollView>(ui::Rect(4, 4, 222, 2 * kDarRowHeight + 2));
        owner._pSnapshotsTableView = std::make_shared<QVRigAspectRatioTableView>(ui::Rect(0, 0, 222, kDarRowHeight));
        owner._pSnapshotsTableView->setRowHeight(kDarRowHeight);
        owner._pSnapshotsTableView->addTableColumn({kDarColumn, 222});
        owner._pScrollView->setDocumentView(owner._pSnapshotsTableView);
        owner._pSegmentedControl = std::make_shared<WGSegmentedControl>(2, ui::Rect(4, 2 * kDarRowHeight + 8, 48, 20));
        // Segments act as push buttons here; addRemoveEntry() clears their selected state after
        // each click.
        owner._pSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectAny);
        owner._pCustomizeButton = std::make_shared<WGButton>(ui::Rect(120, 2 * kDarRowHeight + 8, 106, 20));
        owner._pCustomizeButton->setTitle(QVLocalizedString("Rig Aspect Ratio Customize").toUTF8());
        view->addSubview(owner._pScrollView);
        view->addSubview(owner._pSegmentedControl);
        view->addSubview(owner._pCustomizeButton);
        owner.setView(view);
    });
}

} // namespace

// --- Labels --------------------------------------------------------------------------------

const std::map<double, std::string>& QVRigAspectRatioListCtlr::getARToStringMap()
{
    // Built on the first call and then shared, so the labels keep the language in use at that
    // time. Keys are exact doubles, so a lookup with a computed ratio can miss.
    static const std::map<double, std::string> map = [] {
        std::map<double, std::string> m;
        for (const DarStandard& s : kDarStandards)
            m.emplace(s.ratio, QVLocalizedString(s.key).toUTF8());
        return m;
    }();
    return map;
}

std::string QVRigAspectRatioListCtlr::stringForAspectRatio(double ratio)
{
    return QVRigWidgetAspectRatio::GetNameForAspectRatio(ratio).toUTF8();
}

// --- Building ------------------------------------------------------------------------------

QVRigAspectRatioListCtlr::QVRigAspectRatioListCtlr(QVRigWidgetAspectRatio* widget, YNBuildContext* context)
    : QVViewController(widget ? static_cast<QVChannelBase*>(widget->getValueChannel()) : nullptr, context),
      _pWidget(widget), _menuTarget(std::make_unique<ui::Responder>())
{
    _pSnapshotNames.reserve(4);
    // The menu items point at this responder, not at the controller itself. The third argument
    // decides whether an item is enabled; a null item counts as enabled.
    _menuTarget->addCommand(
        "addPredefinedDAR:",
        [this](void* sender) {
            if (sender)
                addPredefinedDAR(*static_cast<ui::MenuItem*>(sender));
        },
        [this](ui::MenuItem* item) { return !item || validateMenuItem(*item); });
    _menuTarget->addCommand("addCustomDAR:", [this](void*) { addCustomDAR(); });
    registerSnapshotListNib();
    // On failure the constructor stops with the view members unset, which is why update(),
    // enable(), disable(), addMenu() and the destructor test them first.
    if (!ui::NibRegistry::load(kSnapshotListNib, *this)) {
        rt::Log::error("Unable to load QVRigAspectRatioListCtlr nib");
        return;
    }
    for (int i : {kAddSegment, kRemoveSegment}) {
        _pSegmentedControl->setLabel("", i);
        _pSegmentedControl->segment(i).imageName = i == kAddSegment ? "M_General_Add" : "M_General_Remove";
        _pSegmentedControl->segment(i).image = KWImageForResource(_pSegmentedControl->segment(i).imageName);
    }
    // The add segment works through its menu, so the action set below has only removal to carry
    // out.
    _pSegmentedControl->setMenu(newDARMenu(), kAddSegment);
    _pSegmentedControl->segment(kAddSegment).showsMenuIndicator = false;
    _pSegmentedControl->setAction([this](WGSegmentedControl& s) { addRemoveEntry(s); });
    _pCustomizeButton->setAction([this](WGButton&) { startCustomizeMode(); });
    // Must come before update(), whose reload asks the data source for the row count and texts.
    _pSnapshotsTableView->setDelegate(this);
    _pSnapshotsTableView->setDataSource(this);
    // After this, view() can be the enclosing box and no longer the scroll view's direct parent;
    // update() therefore resizes both.
    encloseViewInBox();
    setMinWidth(150);
    _viewHeight = view()->frame().height();
    update();
    enable();
}

QVRigAspectRatioListCtlr::~QVRigAspectRatioListCtlr()
{
    // The table is held by shared pointer and may outlive the controller, so its plain pointers
    // back are cleared.
    if (_pSnapshotsTableView) {
        _pSnapshotsTableView->setDelegate(nullptr);
        _pSnapshotsTableView->setDataSource(nullptr);
    }
}

QVScene* QVRigAspectRatioListCtlr::scene() const { return _pWidget ? _pWidget->getScene() : nullptr; }

double QVRigAspectRatioListCtlr::currentRatio() const
{
    // Without a scene the answer is 0, which no usable ratio equals.
    QVScene* s = scene();
    return s ? s->getTargetDisplayAspectRatio() : 0.0;
}

// The scene's own ratio, whose snapshot is labelled as the default and cannot be deleted from the
// list.
double QVRigAspectRatioListCtlr::baseRatio() const
{
    QVScene* s = scene();
    if (!s)
        return 0.0;
    const QVSceneSettings& settings = s->getSettings();
    // A saved original width takes precedence over the present width. Holding it as a double keeps
    // the division from truncating: 1920 * 1.0 / 1080 gives 1.7778. A height of zero gives 0
    // instead of a division by zero.
    const double width = settings.originalWidthSaved ? settings.originalWidth : settings.width;
    return settings.height > 0 ? width * settings.pixelAspectRatio / settings.height : 0.0;
}

void QVRigAspectRatioListCtlr::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        // The list has no separate label column, so it takes both widths together, but never less
        // than the minimum: 50 + 60 still gives 150 with the minimum set in the constructor.
        v->setFrame(ui::Rect(f.minX(), f.minY(), std::max(minWidth(), labelWidth + paramWidth), f.height()));
    }
}

std::shared_ptr<ui::Menu> QVRigAspectRatioListCtlr::newDARMenu()
{
    auto menu = std::make_shared<ui::Menu>();
    std::vector<std::pair<std::string, const DarStandard*>> items;
    for (const DarStandard& s : kDarStandards)
        items.emplace_back(QVLocalizedString(s.key).toUTF8(), &s);
    // Sorted by localized label, so the order of the items can differ between languages.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [label, standard] : items) {
        auto item = std::make_shared<ui::MenuItem>(label, "addPredefinedDAR:");
        item->setTarget(_menuTarget.get());
        // The item carries the address of the static table's ratio. The const_cast only suits the
        // setter's type: addPredefinedDAR() and validateMenuItem() read it back as a const double
        // and must never write to it.
        item->setRepresentedObject(const_cast<double*>(&standard->ratio));
        menu->addItem(item);
    }
    menu->addItem(ui::MenuItem::separator());
    auto custom = std::make_shared<ui::MenuItem>(QVLocalizedString("Rig Aspect Ratio Custom").toUTF8(), "addCustomDAR:");
    custom->setTarget(_menuTarget.get());
    menu->addItem(custom);
    return menu;
}

ui::Menu* QVRigAspectRatioListCtlr::addMenu() const
{
    return _pSegmentedControl ? _pSegmentedControl->menuForSegment(kAddSegment) : nullptr;
}

// --- Rows ----------------------------------------------------------------------------------

void QVRigAspectRatioListCtlr::updateSnapshotNames()
{
    // Rebuilds the names in the order of the widget's snapshots, because a table row is used
    // directly as an index into both lists.
    _pSnapshotNames.clear();
    const double base = baseRatio();
    if (_pWidget && _pWidget->numberOfSnapshots() > 0) {
        for (const auto& snapshot : _pWidget->getSnapshots()) {
            std::string name = snapshot->getRootFolder().getName().toUTF8();
            // Only the snapshot at the scene's own ratio gets the default wording around its name.
            if (std::fabs(snapshot->getPosition() - base) <= kDarPositionTolerance)
                name = darDefaultName(name);
            _pSnapshotNames.push_back(std::move(name));
        }
    } else {
        // With no snapshots the list still shows one row, for the scene's own ratio. This matches
        // the row count of 1 that numberOfRowsInTableView() reports.
        _pSnapshotNames.push_back(darDefaultName(stringForAspectRatio(base)));
    }
}

int QVRigAspectRatioListCtlr::numberOfRowsInTableView(WGTableView&)
{
    const std::size_t n = _pWidget ? _pWidget->numberOfSnapshots() : 0;
    return n > 0 ? static_cast<int>(n) : 1;
}

std::string QVRigAspectRatioListCtlr::objectValueForTableColumn(WGTableView&, const std::string& column, int row)
{
    // Texts come from the cache, not from the snapshots, so a row the cache does not hold yet
    // gives an empty string.
    if (column != kDarColumn || row < 0 || row >= static_cast<int>(_pSnapshotNames.size()))
        return {};
    return _pSnapshotNames[static_cast<std::size_t>(row)];
}

QVRigSnapshot* QVRigAspectRatioListCtlr::snapshotForIndex(std::uint32_t index) const
{
    // A negative row cast to unsigned becomes a huge index and is refused here too.
    if (!_pWidget || index >= _pWidget->numberOfSnapshots())
        return nullptr;
    return _pWidget->getSnapshots()[index].get();
}

std::uint32_t QVRigAspectRatioListCtlr::indexForSnapshot(const QVRigSnapshot* snapshot) const
{
    if (!_pWidget)
        return 0;
    const auto& list = _pWidget->getSnapshots();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == snapshot)
            return static_cast<std::uint32_t>(i);
    // A snapshot that is not in the list gives the list's size, one past the last valid index,
    // which snapshotForIndex() answers with null.
    return static_cast<std::uint32_t>(list.size());
}

void QVRigAspectRatioListCtlr::update()
{
    if (!_pWidget || !_pSnapshotsTableView) {
        QVViewController::update();
        return;
    }
    QVRigSnapshot* current = _pWidget->getCurrentSnapshot();
    // Without a current snapshot the first row is selected, which is also the single default row
    // of an empty list.
    const std::uint32_t i = current ? indexForSnapshot(current) : 0;
    const auto count = static_cast<std::uint32_t>(_pWidget->numberOfSnapshots());
    // Names and layout are redone only when the number of snapshots changed or the current one has
    // gone; otherwise just the selection is brought up to date.
    if (count != _numSnapshots || (!current && _pCurrSnapshot)) {
        _numSnapshots = count;
        updateSnapshotNames();
        _pSnapshotsTableView->reloadData();
        const double rowHeight = _pSnapshotsTableView->rowHeight();
        const int rows = _pSnapshotsTableView->numberOfRows();
        // The list keeps room for one spare row plus 2 for its border. One row needs 2 * 18 + 2 =
        // 38, the starting height, so d is 0; three rows need 74, so d is 36. After a deletion d
        // is negative and everything shrinks.
        const double d = (rows + 1) * rowHeight + 0 + 2 - _pScrollView->frame().height();
        if (std::fabs(d) > 0) {
            const ui::Rect sf = _pScrollView->frame();
            _pScrollView->setFrame(ui::Rect(sf.minX(), sf.minY(), sf.width(), sf.height() + d));
            const ui::Rect tf = _pSnapshotsTableView->frame();
            _pSnapshotsTableView->setFrame(ui::Rect(tf.minX(), tf.minY(), tf.width(), rows * rowHeight));
            for (const auto& control : {std::static_pointer_cast<ui::View>(_pSegmentedControl),
                                        std::static_pointer_cast<ui::View>(_pCustomizeButton)}) {
                const ui::Rect f = control->frame();
                // The controls sit below the list, so they move by the same amount that it grows.
                control->setFrame(ui::Rect(f.minX(), f.minY() + d, f.width(), f.height()));
            }
            // The list's own view grows with it (the box and the view it
            // encloses), then the rows below move.
            ui::View* content = _pScrollView->superview();
            // When the content view is also view(), the second entry is null, so that the same
            // view is not grown twice.
            for (ui::View* v : {content, content == view() ? nullptr : view()}) {
                if (!v)
                    continue;
                const ui::Rect f = v->frame();
                v->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + d));
            }
            if (ui::View* v = view())
                _viewHeight = v->frame().height();
            if (parentController())
                parentController()->resizedSubview(this, d);
        }
    }
    // Selecting only on a difference leaves the table's selection alone when update() runs again
    // with the same current snapshot.
    if (_pSnapshotsTableView->selectedRow() != static_cast<int>(i))
        _pSnapshotsTableView->selectRowIndexes({static_cast<int>(i)}, false);
    // Remembered so that the next update() can notice a change from a current snapshot to none.
    _pCurrSnapshot = current;
    QVViewController::update();
}

// --- Choosing, adding, deleting ------------------------------------------------------------------

void QVRigAspectRatioListCtlr::tableViewSelectionDidChange(WGTableView& table)
{
    const int row = table.selectedRow();
    // The one row of an empty list is only a label, so selecting it changes nothing.
    if (row < 0 || !_pWidget || _pWidget->numberOfSnapshots() == 0)
        return;
    QVRigSnapshot* snapshot = snapshotForIndex(static_cast<std::uint32_t>(row));
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!snapshot || !document)
        return;
    // Position and id are read before the change, so nothing after it depends on the snapshot
    // pointer.
    const double v = snapshot->getPosition();
    const std::uint32_t id = snapshot->getID();
    // This capture encloses the one that setAspectRatio() opens, so the ratio and the active
    // snapshot change within the same outer capture. Every return must stay above it, or the end
    // call would be missed.
    document->startCaptureModifiedChannels(QVLocalizedString("Rig Set Aspect Ratio"));
    abortAndWait();
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    setAspectRatio(v);
    didSetChannelValue();
    didChangeChannel();
    QVChannelBase* value = _pWidget->getValueChannel();
    channelChanged(value, delegate() ? delegate()->currentTimeForChannel(value) : kCMTimeZero, 0);
    // The snapshot is made active only after the scene has the new ratio and the channel change
    // has been announced.
    _pWidget->setActiveSnapshot(id, true);
    document->endCaptureModifiedChannels();
}

void QVRigAspectRatioListCtlr::setAspectRatio(double ratio)
{
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!s || !document)
        return;
    document->startCaptureModifiedChannels(QVLocalizedString("Rig Set Aspect Ratio"));
    s->setTargetDisplayAspectRatio(ratio, true, nullptr);
    document->endCaptureModifiedChannels();
    // Posted after this method's own capture ends. When a row is chosen or a snapshot deleted, the
    // caller's capture is still open at this point.
    document->postNotification(12);
}

bool QVRigAspectRatioListCtlr::addDARSnapshot(double ratio)
{
    QVScene* s = scene();
    if (!_pWidget || !s)
        return false;
    // A ratio that is not finite and positive (a dialog's empty or zero
    // height) passes no range test reliably: refused.
    if (!std::isfinite(ratio) || !(ratio > 0))
        return false;
    // A second snapshot at practically the same position is refused, and the caller gets false
    // with nothing changed.
    if (_pWidget->getSnapshotForValue(ratio, kDarPositionTolerance))
        return false;
    // The value channel's limits are inclusive: a ratio equal to the minimum or maximum is
    // accepted.
    if (const QVChannel* value = _pWidget->getValueChannel())
        if (ratio < value->getMin() || ratio > value->getMax())
            return false;
    // Rendering is aborted before the widget's snapshots change. This comes after the checks, so a
    // refused ratio does not interrupt it.
    if (QVRenderManager* renders = s->getRenderManager())
        renders->abort(true);
    QVDocument* document = s->getDocument();
    if (document)
        document->startCaptureModifiedChannels(QVLocalizedString("Rig Widget Undo Add Snapshot"));
    const CMTime t = s->getCurrentTime();
    const double c = currentRatio();
    // The first ratio added to an empty list also stores the current one, so the user can go back
    // to it. At a current 1.7778, adding 1.3333 makes two snapshots; adding 1.78 makes just one,
    // since the two differ by less than 0.01.
    if (_pWidget->numberOfSnapshots() == 0 && std::fabs(c - ratio) >= kDarNameTolerance) {
        if (QVRigSnapshot* first = _pWidget->createSnapshotWithValue(c, t))
            first->getRootFolder().setName(KWString(stringForAspectRatio(c)), false);
    }
    QVRigSnapshot* added = _pWidget->createSnapshotWithValue(ratio, t);
    _pWidget->sortSnapshots(false);
    // The widget holds its snapshots through pointers, so `added` is named directly and not looked
    // up by its place after the sort.
    if (added)
        added->getRootFolder().setName(KWString(stringForAspectRatio(ratio)), false);
    if (document)
        document->endCaptureModifiedChannels();
    update();
    updateEnableState();
    return true;
}

bool QVRigAspectRatioListCtlr::canDeleteCurrentSnapshot() const
{
    if (!_pWidget)
        return false;
    const QVRigSnapshot* current = _pWidget->getCurrentSnapshot();
    // The snapshot of the scene's own ratio stays, and so does the last remaining one. This also
    // sets whether the remove segment is enabled.
    return current && std::fabs(current->getPosition() - baseRatio()) > kDarPositionTolerance &&
           _pWidget->numberOfSnapshots() > 1;
}

void QVRigAspectRatioListCtlr::deleteCurrentSnapshot()
{
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    QVRigSnapshot* current = _pWidget ? _pWidget->getCurrentSnapshot() : nullptr;
    // Whether deletion is allowed is not tested here; rigDeleteKeyPressed() and addRemoveEntry()
    // ask canDeleteCurrentSnapshot() first, and a new caller must do the same.
    if (!current || !document)
        return;
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    document->startCaptureModifiedChannels(QVLocalizedString("Rig Set Aspect Ratio"));
    // Taken before the deletion, since afterwards the snapshot can no longer be found in the list.
    const std::uint32_t i = indexForSnapshot(current);
    _pWidget->deleteSnapshot(current);
    // The scene moves to the previous neighbour: deleting index 2 picks index 1, and deleting
    // index 0 picks the one that is now first. If none is left, the ratio stays.
    if (QVRigSnapshot* next = snapshotForIndex(i == 0 ? 0 : i - 1))
        setAspectRatio(next->getPosition());
    document->endCaptureModifiedChannels();
    update();
    updateEnableState();
    channelChanged(_pWidget->getValueChannel(), kCMTimeZero, 0);
    didSetChannelValue();
    didChangeChannel();
}

void QVRigAspectRatioListCtlr::rigDeleteKeyPressed()
{
    if (canDeleteCurrentSnapshot())
        deleteCurrentSnapshot();
}

void QVRigAspectRatioListCtlr::addRemoveEntry(WGSegmentedControl& sender)
{
    // The clicked segment is read first, then both are deselected so that neither stays pressed.
    const int segment = sender.clickedSegment();
    sender.setSelected(false, kAddSegment);
    sender.setSelected(false, kRemoveSegment);
    if (segment == kRemoveSegment && canDeleteCurrentSnapshot())
        deleteCurrentSnapshot();
}

void QVRigAspectRatioListCtlr::startCustomizeMode()
{
    if (!_pWidget)
        return;
    // A handler that has been set replaces the edit window; an empty one tests false.
    if (const auto& start = customizeHandler())
        start(_pWidget);
    else
        QVRigEditWindowCtlr::startEditModeForWidget(_pWidget);
    // The whole controller tree is refreshed, because enable() turns this list's controls off
    // while the document has a widget in edit mode.
    if (QVViewController* root = rootCtlr())
        root->updateEnableState();
}

std::function<void(QVRigWidget*)>& QVRigAspectRatioListCtlr::customizeHandler()
{
    // One handler shared by all these controllers. It is returned by reference so that callers can
    // assign or clear it.
    static std::function<void(QVRigWidget*)> handler;
    return handler;
}

void QVRigAspectRatioListCtlr::addPredefinedDAR(const ui::MenuItem& item)
{
    if (const auto* ratio = static_cast<const double*>(item.representedObject()))
        addDARSnapshot(*ratio);
}

void QVRigAspectRatioListCtlr::addCustomDAR()
{
    QVScene* s = scene();
    if (_pWidget && s)
        QVRigNewAspectRatioWindowCtlr::runModalForWidget(_pWidget, this, s->getCurrentTime());
}

bool QVRigAspectRatioListCtlr::validateMenuItem(const ui::MenuItem& item) const
{
    // Only the predefined ratios can be disabled; an item without a ratio stays enabled.
    if (item.command() != "addPredefinedDAR:" || !item.representedObject())
        return true;
    const double ratio = *static_cast<const double*>(item.representedObject());
    // Uses the looser tolerance, so a standard close to an existing snapshot is disabled although
    // addDARSnapshot() alone would accept it. At a snapshot of 1.78, the 1.7778 item is off.
    if (_pWidget && _pWidget->numberOfSnapshots() > 0)
        return _pWidget->getSnapshotForValue(ratio, kDarNameTolerance) == nullptr;
    // With no snapshots, the ratio in use counts as already present, as it is the one shown in the
    // list.
    return std::fabs(currentRatio() - ratio) >= kDarNameTolerance;
}

// --- Enabling ---------------------------------------------------------------------------------

void QVRigAspectRatioListCtlr::enable()
{
    QVViewController::enable();
    if (!_pSegmentedControl)
        return;
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    // While a widget is being edited the controls stay off even though the controller itself is
    // enabled.
    if (document && document->editModeWidget()) {
        _pCustomizeButton->setEnabled(false);
        _pSnapshotsTableView->setEnabled(false);
        _pSegmentedControl->setEnabled(false, kAddSegment);
        _pSegmentedControl->setEnabled(false, kRemoveSegment);
        return;
    }
    // Customizing needs at least two snapshots.
    _pCustomizeButton->setEnabled(_pWidget && _pWidget->numberOfSnapshots() > 1);
    _pSnapshotsTableView->setEnabled(true);
    _pSegmentedControl->setEnabled(true, kAddSegment);
    // Depends on the current snapshot, so adding and deleting both call updateEnableState() after
    // update().
    _pSegmentedControl->setEnabled(canDeleteCurrentSnapshot(), kRemoveSegment);
}

void QVRigAspectRatioListCtlr::disable()
{
    QVViewController::disable();
    if (!_pSegmentedControl)
        return;
    _pCustomizeButton->setEnabled(false);
    _pSnapshotsTableView->setEnabled(false);
    _pSegmentedControl->setEnabled(false, kAddSegment);
    _pSegmentedControl->setEnabled(false, kRemoveSegment);
}
