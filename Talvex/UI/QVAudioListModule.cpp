/*
 * Shows the scene's audio tracks and its master track as two lists with a pair of level meters,
 * and keeps their selection in step with the scene's. Nodes are wrapped as rows, handed to an
 * array controller that filters them, and each new arrangement makes the matching collection view
 * rebuild its items. Selection runs both ways: a change in a controller is written to the scene,
 * while updateSelection() reads the scene back with a flag set that stops the echo. notify() is
 * the entry for document changes and picks the refresh by flag bits. Views come from makeView();
 * the selection observers are attached only once the module's view is installed.
 */
#include <Talvex/UI/QVAudioListModule.h>
#include <Talvex/UI/QVListContentsViews.h>

#include <widgetry/WGCommandsController.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Audio/QVAudioPeakMeter.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVAudioListCollectionView.h>
#include <Talvex/UI/QVAudioListPrototypeView.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <runtime/MainLoop.h>
#include <typeset/TSStringFold.h>
#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/View.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

/// Seconds of a steady clock: the meters' hold times.
double steadyNow()
{
    if (rt::MainLoop* loop = rt::MainLoop::main())
        return loop->now();
    // Without a main loop the steady clock serves instead; it never runs backwards, so setting the
    // system time cannot disturb the hold times.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The meter's bitmap (premultiplied alpha, red, green, blue; rows from
/// the top) as an interface image (straight RGBA).
ui::Image toImage(const KWBitmap& bitmap)
{
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    ui::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = bitmap.getRowAddress(y);
        std::uint8_t* to = image.row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = from + 4 * x;
            const unsigned a = p[0];
            // Divides the alpha back out, rounding to nearest by adding half of it first. Alpha
            // 128 with colour 64 gives (16320 + 64) / 128 = 128. A colour larger than its alpha
            // would pass 255 and is clamped, and alpha 0 is taken out beforehand to avoid dividing
            // by zero.
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] = a == 0 ? 0
                                       : static_cast<std::uint8_t>(std::min(255u, (p[c + 1] * 255u + a / 2) / a));
            to[4 * x + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

/// One master level meter, drawn by the meter itself with its images: the
/// bar lit from the bottom, the hold line, the clip light on top. The
/// meter draws into a bitmap of the view's size, which the view shows.
class QVAudioMeterView : public ui::View {
public:
    explicit QVAudioMeterView(QVAudioPeakMeter& meter) : _meter(meter) {}
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        const ui::Rect b = bounds();
        const int width = static_cast<int>(std::lround(b.width()));
        const int height = static_cast<int>(std::lround(b.height()));
        // A view less than half a point wide or high rounds to 0 and is skipped before a bitmap is
        // made for it.
        if (width <= 0 || height <= 0)
            return;
        KWBitmap bitmap(width, height, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
        // The clip light stays lit from the first value past the peak-light
        // value until a click on the meter.
        _meter.draw(bitmap);
        painter.drawImage(toImage(bitmap), b);
    }
    bool isOpaque() const override { return false; }
    void mouseDown(const ui::Event&) override
    {
        _meter.mouseDown();
        setNeedsDisplay();
    }

private:
    // Belongs to the module, so the view must not draw or take clicks after the module is gone.
    QVAudioPeakMeter& _meter;
};

/// The module's view: the track section above, the master section (its
/// item and the two meters) along the bottom.
class QVAudioListView : public ui::View {
public:
    explicit QVAudioListView(std::function<void()> layout) : _layout(std::move(layout)) {}
    void frameDidChange(const ui::Rect&) override { _layout(); }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        painter.setFillColor(ui::SystemColor::windowBackgroundColor());
        painter.fillRect(bounds());
    }
    bool isOpaque() const override { return true; }

private:
    // Runs on every frame change and reaches the module through a plain pointer, so the module has
    // to outlive any resizing of this view.
    std::function<void()> _layout;
};

// The extra 16 points are the 8 above and 8 below the master item that layoutSections() leaves
// free; the two places must change together.
constexpr double kMasterSectionHeight = QVAudioListPrototypeView::kItemHeight + 16;
constexpr double kMeterWidth = 12;

} // namespace

// --- Array controller ---------------------------------------------------------------------

void QVAudioListModule::ArrayController::setContent(std::vector<Row> rows)
{
    // Old indexes mean nothing for new rows, so the selection is dropped, not carried over. The
    // arrangement observer runs first, inside rearrange(); the selection observer follows only if
    // something had been selected.
    _content = std::move(rows);
    const std::set<std::size_t> old = _selection;
    _selection.clear();
    rearrange();
    if (old != _selection && _observer)
        _observer(old, _selection);
}

void QVAudioListModule::ArrayController::addObject(Row row)
{
    if (!row)
        return;
    _content.push_back(row);
    rearrange();
    if (_selectsInserted) {
        // The row is looked up among the shown ones because the filter may hide it; then the
        // selection stays as it is.
        auto found = std::find(_arranged.begin(), _arranged.end(), row);
        if (found != _arranged.end())
            setSelectionIndexes({static_cast<std::size_t>(found - _arranged.begin())});
    }
}

void QVAudioListModule::ArrayController::removeObject(const Row& row)
{
    auto found = std::find(_content.begin(), _content.end(), row);
    // A row is matched by pointer, so a different wrapper of the same track does not count and
    // nothing is removed.
    if (found == _content.end())
        return;
    // The selection keeps the rows it held.
    std::vector<Row> selected;
    // Rows are collected, not indexes, because indexes shift when a row goes. With A, B and C
    // shown and {0, 2} selected, removing B gives A and C, found again at {0, 1}. This must happen
    // before rearrange(), while the old indexes still fit.
    for (std::size_t i : _selection)
        if (_arranged[i] != row)
            selected.push_back(_arranged[i]);
    _content.erase(found);
    rearrange();
    std::set<std::size_t> indexes;
    for (const Row& r : selected) {
        auto at = std::find(_arranged.begin(), _arranged.end(), r);
        if (at != _arranged.end())
            indexes.insert(static_cast<std::size_t>(at - _arranged.begin()));
    }
    setSelectionIndexes(indexes);
}

void QVAudioListModule::ArrayController::setFilterPredicate(const std::string& text)
{
    // Unchanged text returns early, so the item views are not rebuilt for nothing.
    if (text == _filterPredicate)
        return;
    // The selected rows are remembered as rows and looked up again after filtering. With Kick,
    // Snare and Bass shown and Bass selected at 2, the filter "Bass" leaves one row and the
    // selection becomes {0}. Rows the filter hides leave the selection.
    std::vector<Row> selected;
    for (std::size_t i : _selection)
        selected.push_back(_arranged[i]);
    _filterPredicate = text;
    rearrange();
    std::set<std::size_t> indexes;
    for (const Row& r : selected) {
        auto at = std::find(_arranged.begin(), _arranged.end(), r);
        if (at != _arranged.end())
            indexes.insert(static_cast<std::size_t>(at - _arranged.begin()));
    }
    setSelectionIndexes(indexes);
}

void QVAudioListModule::ArrayController::rearrange()
{
    // Keeps the order of the content and only leaves rows out. The arrangement observer is called
    // every time, even when the result is the same as before.
    _arranged.clear();
    for (const Row& row : _content) {
        // The drop placeholder has no name and always shows.
        if (_filterPredicate.empty() || row->classID() == QVAudioNodeWrapper::kPlaceholder ||
            TSStringFold::contains(row->name(), _filterPredicate, true, true))
            _arranged.push_back(row);
    }
    // Only cuts off indexes past the end; it does not follow rows that moved, which is up to the
    // callers. Every index left is valid, and removeObject() and setFilterPredicate() rely on that
    // when they read the arranged rows unchecked.
    std::set<std::size_t> kept;
    for (std::size_t i : _selection)
        if (i < _arranged.size())
            kept.insert(i);
    _selection = std::move(kept);
    if (_arrangedObserver)
        _arrangedObserver();
}

void QVAudioListModule::ArrayController::setSelectionIndexes(const std::set<std::size_t>& indexes)
{
    std::set<std::size_t> next;
    for (std::size_t i : indexes)
        if (i < _arranged.size())
            next.insert(i);
    // Setting the same selection again tells nobody, which also ends the round trip between the
    // views and the scene.
    if (next == _selection)
        return;
    // The old set is copied before it is replaced, because the observer gets both.
    const std::set<std::size_t> old = _selection;
    _selection = std::move(next);
    if (_observer)
        _observer(old, _selection);
}

// --- Life -----------------------------------------------------------------------------------------

QVAudioListModule::QVAudioListModule()
    : QVProViewModule("QVAudioList", QVLocalizedString("Audio Title").toUTF8()),
      _peakMeterLeft(std::make_unique<QVAudioPeakMeter>()), _peakMeterRight(std::make_unique<QVAudioPeakMeter>())
{
}

QVAudioListModule::~QVAudioListModule()
{
    // The timer and the observers hold a plain pointer to this module and could otherwise still
    // call it while its members are being destroyed.
    if (_meteringTimer)
        _meteringTimer->invalidate();
    _contentArrayController.setSelectionObserver(nullptr);
    _masterContentArrayController.setSelectionObserver(nullptr);
    _contentArrayController.setArrangementObserver(nullptr);
    _masterContentArrayController.setArrangementObserver(nullptr);
}

// Builds both lists, the meters and the bars around them, then connects each list to its
// controller, menu and commands. The arrangement observers come last, when the views they reload
// exist.
std::shared_ptr<ui::View> QVAudioListModule::makeView()
{
    auto view = std::make_shared<QVAudioListView>([this] { layoutSections(); });
    _collectionView = std::make_shared<QVAudioListCollectionView>(ui::Rect(), false);
    _masterCollectionView = std::make_shared<QVAudioListCollectionView>(ui::Rect(), true);
    _masterCollectionView->setAllowsMultipleSelection(true);
    _masterContainerView = std::make_shared<ui::View>();
    _masterContainerView->addSubview(_masterCollectionView);
    // The order matters: the list is subview 0, the left meter 1 and the right meter 2, and both
    // layoutSections() and peakMeterView() find the meters by these positions.
    _masterContainerView->addSubview(std::make_shared<QVAudioMeterView>(*_peakMeterLeft));
    _masterContainerView->addSubview(std::make_shared<QVAudioMeterView>(*_peakMeterRight));
    view->addSubview(_collectionView);
    view->addSubview(_masterContainerView);
    _contents = std::make_unique<QVListContentsViews>(*view, false);
    // The filter lives in the controller, so a newly made search field takes over the text already
    // in force.
    _contents->searchField->setStringValue(_contentArrayController.filterPredicate());
    _contents->searchField->action = [this](WGSearchField& field) {
        _contentArrayController.setFilterPredicate(field.stringValue());
    };
    _contents->searchBarChanged = [this] { layoutSections(); };
    // The row-size controls have no use in the audio list: they only take
    // the press back.
    for (WGSegmentedControl* end : {_contents->zoomMinButton.get(), _contents->zoomMaxButton.get()})
        end->setAction([](WGSegmentedControl& c) { c.setSelected(false, 0); });
    _collectionView->setController(&_contentArrayController);
    _masterCollectionView->setController(&_masterContentArrayController);
    for (QVAudioListCollectionView* v : {_collectionView.get(), _masterCollectionView.get()}) {
        v->setModule(this);
        auto objectMenu = std::make_shared<ui::Menu>();
        objectMenu->addItem(QVLocalizedString("Audio Menu Mute").toUTF8(), "muteObjects:");
        objectMenu->addItem(QVLocalizedString("Audio Menu Solo").toUTF8(), "soloObjects:");
        // The menu shows the keys of the user's command set.
        WGCommandsController::sharedController().setMenuDelegateForCommandEditor(objectMenu.get());
        v->setObjectMenu(objectMenu);
        // The list's own commands: its menu items and keys reach them before
        // the window's (whose solo, for one, is of every layer, not of the
        // tracks alone).
        auto validator = [this](const char* command) {
            // Keeps only the character pointer, so a command name passed here must live as long as
            // the view's commands do; the string literals below do.
            return [this, command](ui::MenuItem* item) { return validateUserInterfaceItem(command, item); };
        };
        v->addCommand("muteObjects:", [this](void*) { muteObjects(); }, validator("muteObjects:"));
        v->addCommand("soloObjects:", [this](void*) { soloObjects(); }, validator("soloObjects:"));
        v->addCommand("delete:", [this](void*) { deleteSelection(); }, validator("delete:"));
        v->addCommand("importFiles:", [this](void*) { importFiles(); }, validator("importFiles:"));
    }
    // From here on every rearrange() of a controller, whether from new rows or from a filter,
    // makes its view build the items again.
    _contentArrayController.setArrangementObserver([this] {
        if (_collectionView)
            _collectionView->reloadItems();
    });
    _masterContentArrayController.setArrangementObserver([this] {
        if (_masterCollectionView)
            _masterCollectionView->reloadItems();
    });
    return view;
}

void QVAudioListModule::layoutSections()
{
    // The section views are made in makeView(), so before that there is nothing to place.
    if (!hasView())
        return;
    // The bar and, while shown, the search bar along the bottom; the master
    // section sits on them.
    const ui::Rect b = _contents ? _contents->layout(view()->bounds()) : view()->bounds();
    // In a window too low for both, the master section takes what height there is and the track
    // list shrinks to 0.
    const double masterHeight = std::min(kMasterSectionHeight, b.height());
    _collectionView->setFrame(ui::Rect(0, 0, b.width(), std::max(0.0, b.height() - masterHeight)));
    _masterContainerView->setFrame(ui::Rect(0, b.height() - masterHeight, b.width(), masterHeight));
    // Both meters, with 4 points before, between and after them: 2 × 12 + 12 = 36. In a width of
    // 300 the list ends at 264, the left meter covers 268 to 280 and the right one 284 to 296.
    const double metersWidth = 2 * kMeterWidth + 12;
    _masterCollectionView->setFrame(ui::Rect(0, 8, std::max(0.0, b.width() - metersWidth), masterHeight - 16));
    const auto& subviews = _masterContainerView->subviews();
    if (subviews.size() >= 3) {
        subviews[1]->setFrame(ui::Rect(b.width() - metersWidth + 4, 4, kMeterWidth, masterHeight - 8));
        subviews[2]->setFrame(ui::Rect(b.width() - kMeterWidth - 4, 4, kMeterWidth, masterHeight - 8));
    }
}

QVScene* QVAudioListModule::scene() const
{
    QVDocument* document = qv_currentQVDocument();
    return document ? document->getScene() : nullptr;
}

// --- Rows ----------------------------------------------------------------------------------------

void QVAudioListModule::updateTracksArray()
{
    QVScene* s = scene();
    // Without a scene the existing rows stay as they are.
    if (!s)
        return;
    _contentArrayController.setContent({});
    std::vector<Row> rows;
    rows.reserve(8);
    // Each call makes new wrappers, so a row kept from before no longer matches by pointer, even
    // for the same track.
    for (auto it = s->begin_t<QVAudioTrack>(); it != s->end_t<QVAudioTrack>(); ++it)
        rows.push_back(std::make_shared<QVAudioNodeWrapper>(s, (*it)->getInstanceID()));
    _tracksArray = std::move(rows);
    tracksArrayChanged();
}

QVAudioListModule::Row QVAudioListModule::objectInTracksAtIndex(std::size_t index) const
{
    // An index past the end gives a null row, which callers have to check.
    return index < _tracksArray.size() ? _tracksArray[index] : Row();
}

std::vector<QVAudioListModule::Row> QVAudioListModule::tracksAtIndexes(const std::set<std::size_t>& indexes) const
{
    std::vector<Row> rows;
    for (std::size_t i : indexes)
        if (i < _tracksArray.size())
            rows.push_back(_tracksArray[i]);
    return rows;
}

void QVAudioListModule::insertObject(Row row, std::size_t index)
{
    // An index equal to the size is allowed and appends.
    if (!row || index > _tracksArray.size())
        return;
    _tracksArray.insert(_tracksArray.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
    tracksArrayChanged();
}

void QVAudioListModule::insertTracks(const std::vector<Row>& rows, const std::set<std::size_t>& indexes)
{
    auto row = rows.begin();
    bool changed = false;
    // Rows are paired with the indexes in ascending order, so each index is a position in the
    // finished array. Inserting X and Y at {1, 3} into A, B gives A, X, B and then A, X, B, Y. A
    // null row or an index past the end is skipped together with its partner.
    for (auto i = indexes.begin(); i != indexes.end() && row != rows.end(); ++i, ++row) {
        if (!*row || *i > _tracksArray.size())
            continue;
        _tracksArray.insert(_tracksArray.begin() + static_cast<std::ptrdiff_t>(*i), *row);
        changed = true;
    }
    // The controller hears once for the whole batch, so the items are not rebuilt after each row.
    if (changed)
        tracksArrayChanged();
}

void QVAudioListModule::removeObjectFromTracksAtIndex(std::size_t index)
{
    if (index >= _tracksArray.size())
        return;
    _tracksArray.erase(_tracksArray.begin() + static_cast<std::ptrdiff_t>(index));
    tracksArrayChanged();
}

void QVAudioListModule::removeTracksAtIndexes(const std::set<std::size_t>& indexes)
{
    bool changed = false;
    // From the highest index down, so the lower ones still stand.
    for (auto i = indexes.rbegin(); i != indexes.rend(); ++i)
        if (*i < _tracksArray.size()) {
            _tracksArray.erase(_tracksArray.begin() + static_cast<std::ptrdiff_t>(*i));
            changed = true;
        }
    if (changed)
        tracksArrayChanged();
}

// Passes the edited array on to the controller. The drop placeholder is kept outside that array,
// so replacing the content would lose it in the middle of a drag; it is added again at the end,
// without being selected.
void QVAudioListModule::tracksArrayChanged()
{
    _contentArrayController.setContent(_tracksArray);
    if (_placeholderAudioNode) {
        const bool selects = _contentArrayController.selectsInsertedObjects();
        _contentArrayController.setSelectsInsertedObjects(false);
        _contentArrayController.addObject(_placeholderAudioNode);
        _contentArrayController.setSelectsInsertedObjects(selects);
    }
}

void QVAudioListModule::updateMasterTracksArray()
{
    QVScene* s = scene();
    if (!s)
        return;
    _masterContentArrayController.setContent({});
    std::vector<Row> rows;
    // The list holds one row at most, and stays empty when the scene has no master track.
    if (QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(s))
        rows.push_back(std::make_shared<QVAudioNodeWrapper>(s, master->getInstanceID()));
    _masterTracksArray = rows;
    _masterContentArrayController.setContent(std::move(rows));
}

void QVAudioListModule::updateAllChannels()
{
    for (ArrayController* c : {&_contentArrayController, &_masterContentArrayController})
        for (const Row& row : std::vector<Row>(c->arrangedObjects()))
            row->didChangeValueForKey("seed");
}

// Works like updateAllChannels() but announces "time" in place of "seed"; notify() chooses between
// the two by its flags.
void QVAudioListModule::updateKeyFramedChannels()
{
    for (ArrayController* c : {&_contentArrayController, &_masterContentArrayController})
        for (const Row& row : std::vector<Row>(c->arrangedObjects()))
            row->didChangeValueForKey("time");
}

void QVAudioListModule::setFilterPredicate(const std::string& text)
{
    // The controller is set even when there is no view yet; makeView() later copies the text into
    // the field.
    _contentArrayController.setFilterPredicate(text);
    if (_contents)
        _contents->searchField->setStringValue(text);
}

WGSearchField* QVAudioListModule::searchField() const { return _contents ? _contents->searchField.get() : nullptr; }
ui::View* QVAudioListModule::slideUpSearchView() const { return _contents ? _contents->slideUpSearchView.get() : nullptr; }
bool QVAudioListModule::isSearchBarShown() const { return _contents && _contents->isSearchBarShown(); }
WGSegmentedControl* QVAudioListModule::contentsControl() const
{
    return _contents ? _contents->contentsControl.get() : nullptr;
}

void QVAudioListModule::contentsControlAction(int segment)
{
    // Called for its effect, not its result: the contents used without a check on the next line
    // exist only once makeView() has run.
    view();
    _contents->contentsControlAction(segment);
}

// --- Selection ----------------------------------------------------------------------------------

void QVAudioListModule::updateSelection()
{
    QVScene* s = scene();
    if (!s)
        return;
    // Keeps the selection observer from writing back to the scene. Without it, a change in the
    // track list would clear the scene's selection and put back only the tracks, before the
    // master's selected flag had been read.
    _suppressSelectionChangedObservation = true;
    for (ArrayController* c : {&_contentArrayController, &_masterContentArrayController}) {
        std::set<std::size_t> indexes;
        const std::vector<Row>& rows = c->arrangedObjects();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QVSceneNode* node = rows[i]->node();
            if (node && node->isSelected())
                indexes.insert(i);
        }
        c->setSelectionIndexes(indexes);
    }
    _suppressSelectionChangedObservation = false;
    // The views are refreshed directly because setSelectionIndexes() is silent when the set has
    // not changed, and the observers may not be attached.
    if (_collectionView)
        _collectionView->updateSelectedItems();
    if (_masterCollectionView)
        _masterCollectionView->updateSelectedItems();
}

// Makes the scene's selection that of one list: it is cleared, then the nodes of this controller's
// selected rows are added. Rows whose node is gone are passed over.
void QVAudioListModule::collectionViewSelectionIndexesDidChange(ArrayController& controller,
                                                                const std::set<std::size_t>& indexes)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* s = document ? document->getScene() : nullptr;
    if (!s)
        return;
    s->clearSelection();
    const std::vector<Row>& rows = controller.arrangedObjects();
    for (std::size_t i : indexes) {
        if (i >= rows.size())
            continue;
        if (QVSceneNode* node = rows[i]->node())
            s->selectObject(node, true, false);
    }
    // 0x20 is the bit on which notify() runs updateSelection(), reading the scene's selection back
    // into both lists.
    document->postNotification(0x20);
}

// --- Meters -----------------------------------------------------------------------------------

void QVAudioListModule::startTimer()
{
    // A timer already running is kept, so repeated start flags do not pile up timers.
    if (_meteringTimer)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // The callback repeats and uses a plain pointer to the module, so stopTimer() or the
    // destructor must invalidate the timer before the module goes.
    _meteringTimer = rt::RunLoopTimer::create(kMeterInterval, true, [this](rt::RunLoopTimer&) { meterCallback(); });
    loop->addTimer(_meteringTimer, rt::kCommonModes);
}

void QVAudioListModule::stopTimer()
{
    if (_meteringTimer) {
        _meteringTimer->invalidate();
        // Dropping the pointer lets a later startTimer() make a new one. The meters are reset
        // below even when no timer was running.
        _meteringTimer.reset();
    }
    _peakMeterLeft->resetValue();
    _peakMeterRight->resetValue();
    if (_masterContainerView)
        _masterContainerView->setNeedsDisplay();
}

ui::View* QVAudioListModule::peakMeterView(bool right) const
{
    if (!_masterContainerView || _masterContainerView->subviews().size() < 3)
        return nullptr;
    return _masterContainerView->subviews()[right ? 2 : 1].get();
}

QVAudioMixer* QVAudioListModule::audioMixer() const
{
    // Looked up again on each call, so the meters follow whichever viewer is active; any missing
    // link in the chain gives null.
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    QVCanvasModule* canvas = controller ? controller->mainCanvasModule() : nullptr;
    QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
    return viewer ? viewer->getAudioMixer() : nullptr;
}

void QVAudioListModule::meterCallback()
{
    QVAudioMixer* mixer = audioMixer();
    // Without a mixer the meters keep their last values, whereas a mixer without level data sets
    // both to 0.
    if (!mixer)
        return;
    double left = 0, right = 0;
    if (const QVLevelData* levels = mixer->getMasterLevelData()) {
        left = levels->level(0);
        // With a single channel only the left meter moves and the right one shows 0.
        right = levels->channels > 1 ? levels->level(1) : 0;
    }
    setMeter(left, right);
}

void QVAudioListModule::setMeter(double left, double right)
{
    // One reading of the clock serves both meters, so their hold times run from the same moment.
    const double now = steadyNow();
    _peakMeterLeft->setValue(left, now);
    _peakMeterRight->setValue(right, now);
    if (_masterContainerView)
        _masterContainerView->setNeedsDisplay();
}

// --- Module -------------------------------------------------------------------------------------

void QVAudioListModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // News of other modules' views goes no further than the base class, and a second installation
    // does not attach the observers again.
    if (&module != this || _observing)
        return;
    _observing = true;
    for (ArrayController* c : {&_contentArrayController, &_masterContentArrayController})
        c->setSelectionObserver([this, c](const std::set<std::size_t>&, const std::set<std::size_t>& indexes) {
            if (_collectionView)
                _collectionView->updateSelectedItems();
            if (_masterCollectionView)
                _masterCollectionView->updateSelectedItems();
            // During updateSelection() the views still redraw their selected flags, but the scene
            // is left alone.
            if (!_suppressSelectionChangedObservation)
                collectionViewSelectionIndexesDidChange(*c, indexes);
        });
    // Comes after the observers are attached, and fills both lists from the scene.
    update();
}

void QVAudioListModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    const bool self = &module == this;
    // The view also leaves the window when that of the module above or of the root module is
    // removed, so those cases release the rows too.
    const bool above = &module == supermodule() || (controller && &module == controller->rootModule());
    if (self) {
        stopTimer();
        // Detached before the rows are emptied below, so that emptying them does not clear the
        // scene's selection.
        _contentArrayController.setSelectionObserver(nullptr);
        _masterContentArrayController.setSelectionObserver(nullptr);
        _observing = false;
    } else if (above) {
        stopTimer();
    }
    if (self || above) {
        // A drag of an item's control ends with the view.
        for (QVAudioListCollectionView* view : {_collectionView.get(), _masterCollectionView.get()})
            if (view)
                view->endTracking();
        // Lets go of the wrappers and their item views while the module itself lives on; update()
        // builds them again.
        _contentArrayController.setContent({});
        _masterContentArrayController.setContent({});
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

// The rows must be current before updateSelection(), which finds the selected nodes by walking the
// arranged rows.
void QVAudioListModule::update()
{
    QVProViewModule::update();
    updateTracksArray();
    updateMasterTracksArray();
    updateSelection();
}

// Each test stands alone, so one call can do several refreshes, and the rows come first so that
// the later steps reach the new ones. The value 0x8 only refreshes all channels; 0x1 refreshes the
// time-dependent values and starts the meter timer. If 0x1 and 0x2 come together, the timer ends
// up stopped, since the stop is tested last.
void QVAudioListModule::notify(std::uint32_t flags)
{
    if (flags & 0x10) {
        updateTracksArray();
        updateMasterTracksArray();
        updateSelection();
    }
    if (flags & 0x20)
        updateSelection();
    if (flags & 0x3)
        updateKeyFramedChannels();
    if (flags & 0xC)
        updateAllChannels();
    if (flags & 0x1)
        startTimer();
    if (flags & 0x2)
        stopTimer();
    if (flags & 0x48080)
        updateAllChannels();
}

// --- The master item's controls

QVAudioListPrototypeView* QVAudioListModule::masterPrototypeView() const
{
    // The master list has at most one row, so its item can only be at index 0.
    return _masterCollectionView ? _masterCollectionView->itemAtIndex(0) : nullptr;
}

// Each use defines a getter that asks the current master item for one control and gives null
// without an item. Reloading makes new item views, so the returned pointer should be fetched
// afresh and not stored.
#define QV_MASTER_CONTROL(Type, name, control)                                                                \
    Type* QVAudioListModule::name() const                                                                      \
    {                                                                                                          \
        QVAudioListPrototypeView* item = masterPrototypeView();                                                \
        return item ? item->control() : nullptr;                                                               \
    }
QV_MASTER_CONTROL(WGButton, masterEnabledCheckbox, enabledCheckbox)
QV_MASTER_CONTROL(WGTextField, masterNameTextField, nameField)
QV_MASTER_CONTROL(WGSlider, masterGainSlider, gainSlider)
QV_MASTER_CONTROL(WGScrubber, masterGainSegmentedScrubber, gainSegmentedScrubber)
QV_MASTER_CONTROL(WGImageView, masterMinimumGainImage, minimumGainImage)
QV_MASTER_CONTROL(WGImageView, masterMaximumGainImage, maximumGainImage)
QV_MASTER_CONTROL(WGSlider, masterBalanceDial, balanceDial)
QV_MASTER_CONTROL(WGScrubber, masterBalanceSegmentedScrubber, balanceSegmentedScrubber)
QV_MASTER_CONTROL(WGButton, masterMuteButton, muteButton)
QV_MASTER_CONTROL(WGButton, masterLinkButton, linkButton)
QV_MASTER_CONTROL(WGButton, masterLockButton, lockButton)
QV_MASTER_CONTROL(WGPopUpButton, masterOutputBusPopUpButton, outputBusPopUpButton)
QV_MASTER_CONTROL(WGBox, masterVerticalSep1, verticalSep1)
QV_MASTER_CONTROL(WGBox, masterVerticalSep2, verticalSep2)
#undef QV_MASTER_CONTROL
