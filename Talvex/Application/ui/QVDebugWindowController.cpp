/*
 * Builds and runs a debug panel with three panes, one shown at a time: render and logging
 * switches, profiler statistics, and a thread list. One controller, made on first use, feeds the
 * statistics table and receives the actions of the panel's controls. The panel is built from a
 * registered description when first asked for and then filled from the preferences; a switch
 * changes a copy of the render settings and writes it back. Profiler calls can come from render
 * threads, so view updates are posted to the main loop when there is one.
 */
#include <Talvex/Application/ui/QVDebugWindowController.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerTimeStat.h>
#include <Talvex/Application/ui/QVThreadTableDelegate.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>

#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/Painter.h>
#include <ui/Window.h>
#include <widgetry/WGSegmentedControl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

// Null until sharedController first publishes an instance; atomic because the profiler hooks can
// ask for it from several threads at once.
std::atomic<QVDebugWindowController*> QVDebugWindowController::_shared{nullptr};

namespace {

// Guards the console sink, which one thread may replace while another is writing. The mutex is
// never destroyed, so a thread that still logs during process exit finds it usable.
std::mutex& debugConsoleMutex()
{
    static std::mutex* mutex = new std::mutex; // kept for the life of the process
    return *mutex;
}

// Read and written only with debugConsoleMutex held. It starts empty, which sends the text to
// standard output.
std::function<void(const std::string&)>& debugConsoleSink()
{
    static auto* sink = new std::function<void(const std::string&)>;
    return *sink;
}

void writeDebugConsole(const std::string& text)
{
    // The sink is copied under the lock and called after the lock is released. A sink that itself
    // calls setConsoleSink would otherwise deadlock, since std::mutex is not recursive. A sink
    // that is being replaced may therefore still receive one text already on its way.
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(debugConsoleMutex());
        sink = debugConsoleSink();
    }
    if (sink) {
        sink(text);
        return;
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Runs work on the main thread: now when already there, else posted.
void onDebugMainThread(std::function<void()> work)
{
    // With no main loop the work runs at once on the calling thread, whichever that is. On the
    // main thread it also runs at once, so the caller sees its effect on return; from another
    // thread it happens later.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || rt::MainLoop::isMainThread()) {
        work();
        return;
    }
    loop->post(std::move(work));
}

// Takes the first open document that is a QVObjCDocument and already has its QVDocument; others
// are passed over. Null when there is no controller or no such document.
QVDocument* debugFirstDocument()
{
    QVDocumentController* controller = QVDocumentController::sharedController();
    if (!controller)
        return nullptr;
    for (rt::Document* document : controller->documents())
        if (auto* project = dynamic_cast<QVObjCDocument*>(document))
            if (project->getDocument())
                return project->getDocument();
    return nullptr;
}

// The check boxes of the debug-options view: tag, the render flag it
// writes (−1 for those with their own setter) and its title.
struct QVDebugOptionBox {
    int tag;
    const char* title;
};
// The tag ties three places together: the case in setRenderingOptions that stores the value, the
// line in updateDebugValues that shows it, and the box made from this table. A new box needs all
// three to work both ways.
const QVDebugOptionBox kQVDebugOptionBoxes[] = {
    {2, "CPU rendering"},          {4, "Node concatenation"},    {6, "Multiblend"},
    {7, "Image graph in canvas"},  {8, "Rasterize edges"},       {9, "Half-height fields"},
    {10, "Force ARB"},             {11, "Disable previews"},     {12, "Disable final cache"},
    {16, "Defocus intersections"}, {17, "Vertical sync"},        {19, "No adaptive proxy scrub"},
    {25, "Debug shaders"},
};
// These tags are numbered apart from those above: 2 and 4 appear in both tables. The boxes
// therefore have their own handler, setLoggingOptions, and are looked up inside their own view.
const QVDebugOptionBox kQVDebugLoggingBoxes[] = {
    {1, "Log image graph"}, {2, "Log renderer"}, {3, "Dump image graphs"}, {4, "Print shaders"},
};

} // namespace

// ---- QVDebugControl -----------------------------------------------------------

QVDebugControl::QVDebugControl(Kind kind, int tag, std::string title, const ui::Rect& frame)
    : ui::View(frame), _kind(kind), _tag(tag), _title(std::move(title))
{
}

// Stores any non-zero state as 1 and asks for a redraw, but does not run the action. That lets
// updateDebugValues set boxes from the preferences without each one writing its value straight
// back.
void QVDebugControl::setState(int state)
{
    ++_setStateCount;
    _value = state ? 1 : 0;
    setNeedsDisplay();
}

// A pop-up answers with the tag of its chosen item, so its tags must be the values the handler
// wants; the other kinds answer with the stored number.
int QVDebugControl::integerValue() const { return _kind == Kind::popUp ? selectedItemTag() : _value; }

// The first item added becomes the chosen one, so a pop-up with items has a selection from the
// start.
void QVDebugControl::addItem(std::string title, int tag)
{
    _items.emplace_back(std::move(title), tag);
    if (_selected < 0)
        _selected = 0;
}

// An index outside the list leaves the selection as it was. The action does not run.
void QVDebugControl::selectItemAtIndex(int index)
{
    if (index >= 0 && index < numberOfItems())
        _selected = index;
}

// Chooses the first item with the tag. When none has it, the answer is false and the earlier
// selection stays, so a stored setting that is not on offer does not blank the pop-up.
bool QVDebugControl::selectItemWithTag(int tag)
{
    for (int i = 0; i < numberOfItems(); ++i)
        if (_items[static_cast<std::size_t>(i)].second == tag) {
            _selected = i;
            return true;
        }
    return false;
}

// Answers 0 when nothing is chosen, which a caller cannot tell from a chosen item whose tag is 0,
// such as "All" in the cores pop-up.
int QVDebugControl::selectedItemTag() const
{
    return _selected >= 0 && _selected < numberOfItems() ? _items[static_cast<std::size_t>(_selected)].second : 0;
}

// The value changes before the action runs, so a handler that reads the sender gets the new state.
// A disabled control does neither.
void QVDebugControl::performClick()
{
    if (!_enabled)
        return;
    // A pop-up has no list to open: each click moves on by one item and wraps at the end, so with
    // three items index 2 goes to (2 + 1) % 3 = 0. The test for items keeps the remainder from
    // dividing by zero.
    if (_kind == Kind::checkBox)
        setState(_value ? 0 : 1);
    else if (_kind == Kind::popUp && numberOfItems() > 0)
        _selected = (_selected + 1) % numberOfItems();
    if (_action)
        _action(*this);
}

void QVDebugControl::mouseDown(const ui::Event&) { performClick(); }

void QVDebugControl::draw(ui::Painter& painter, const ui::Rect&)
{
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.color = _enabled ? ui::Color::white(0.85) : ui::Color::white(0.45);
    std::string text = _title;
    // Each kind is drawn as one line of text that includes its value; a push button adds a frame
    // around its title.
    switch (_kind) {
    case Kind::checkBox:
        text = std::string(_value ? "[x] " : "[ ] ") + _title;
        break;
    case Kind::popUp:
        text = _title + ": " + (_selected >= 0 && _selected < numberOfItems()
                                    ? _items[static_cast<std::size_t>(_selected)].first
                                    : std::string());
        break;
    case Kind::integerField:
    case Kind::slider:
        text = _title + ": " + std::to_string(_value);
        break;
    case Kind::textField:
        // A field without a title shows its text alone, with no leading colon; the scene hash
        // field is made that way.
        text = _title.empty() ? _string : _title + ": " + _string;
        break;
    case Kind::pushButton:
        painter.strokeRect(bounds());
        break;
    }
    painter.drawText(text, bounds(), attrs);
}

// ---- QVDebugTextView ------------------------------------------------------------

void QVDebugTextView::setString(std::string text)
{
    _text = std::move(text);
    _scrolledTo = 0;
    setNeedsDisplay();
}

// Notes where the new text begins before adding it; after the addition the old length would be
// lost.
void QVDebugTextView::append(const std::string& text)
{
    _scrolledTo = _text.size();
    _text += text;
    setNeedsDisplay();
}

void QVDebugTextView::draw(ui::Painter& painter, const ui::Rect&)
{
    ui::TextAttributes attrs;
    attrs.font.size = 10;
    attrs.font.family = "DejaVu Sans Mono";
    attrs.color = ui::Color::white(0.85);
    // The last lines that fit, newest at the bottom.
    const double lineHeight = 13;
    const int lines = static_cast<int>(bounds().height() / lineHeight);
    std::vector<std::string> all;
    std::size_t start = 0;
    // A final newline does not produce an empty last line, because the start then equals the
    // text's length and the loop ends. Text without a final newline still yields its last piece,
    // and empty lines in between are kept.
    while (start < _text.size()) {
        std::size_t end = _text.find('\n', start);
        if (end == std::string::npos)
            end = _text.size();
        all.push_back(_text.substr(start, end - start));
        start = end + 1;
    }
    const std::size_t first = all.size() > static_cast<std::size_t>(lines) ? all.size() - lines : 0;
    double y = bounds().minY();
    for (std::size_t i = first; i < all.size(); ++i, y += lineHeight)
        painter.drawText(all[i], ui::Rect(bounds().minX() + 4, y, bounds().width() - 8, lineHeight), attrs);
}

// ---- QVDebugWindowController ----------------------------------------------------

QVDebugWindowController* QVDebugWindowController::sharedController()
{
    // The usual path is one atomic load. The acquire pairs with the release of the exchange below,
    // so a thread that sees the pointer also sees the finished object.
    QVDebugWindowController* current = _shared.load(std::memory_order_acquire);
    if (current)
        return current;
    auto* made = new QVDebugWindowController;
    QVDebugWindowController* expected = nullptr;
    // Two threads may both get here with a new controller, but the exchange lets only one publish.
    // The other finds the winner written into `expected`, deletes its own and returns the winner.
    // Construction builds no window, so the spare one can be dropped at little cost.
    if (_shared.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    delete made;
    return expected;
}

// The hooks look the controller up on each call instead of holding a pointer, so installing them
// does not create it. The first two run on the thread that calls the profiler and leave the
// hand-over to the methods; showWindow touches the panel directly and is moved to the main thread
// here.
void QVDebugWindowController::installProfilerHook()
{
    QVProfilerDebugWindowHook hook;
    hook.updateTimeStat = [](QVProfilerStat* stat, int row) { sharedController()->updateTimeStat(stat, row); };
    hook.updateStats = [] { sharedController()->updateStats(); };
    hook.showWindow = [] { onDebugMainThread([] { sharedController()->showWindow(); }); };
    QVProfiler::setDebugWindowHook(std::move(hook));
}

static std::function<void(bool)>& qvDebugOverlaySwitch()
{
    static auto* change = new std::function<void(bool)>; // main thread only
    return *change;
}

void QVDebugWindowController::setDebugOverlaySwitch(std::function<void(bool on)> change)
{
    qvDebugOverlaySwitch() = std::move(change);
}

void QVDebugWindowController::toggleDebugOverlay(QVDebugControl& sender)
{
    // An empty function tests false, so the box does nothing to the overlay until a switch has
    // been set.
    if (const std::function<void(bool)>& change = qvDebugOverlaySwitch())
        change(sender.state() != 0);
}

void QVDebugWindowController::setConsoleSink(std::function<void(const std::string&)> sink)
{
    // Takes the same lock as writeDebugConsole. Passing an empty function returns the output to
    // standard output.
    std::lock_guard<std::mutex> lock(debugConsoleMutex());
    debugConsoleSink() = std::move(sink);
}

QVDebugWindowController::QVDebugWindowController()
    : _profiler(QVProfiler::getInstance()), _threadDelegate(std::make_unique<QVThreadTableDelegate>())
{
    // Only the description is registered here; the panel itself waits for the first call to
    // window.
    registerWindowDescription();
}

QVDebugWindowController::~QVDebugWindowController()
{
    // The timer's callback holds a plain pointer to this controller, so it is stopped before the
    // object goes away.
    if (_threadTimer)
        _threadTimer->invalidate();
    // The tables are shared objects that something else may keep longer than this controller. They
    // point back to the controller and to its thread delegate, so both links are cut.
    if (_tableView)
        _tableView->setDataSource(nullptr);
    if (_threadTableView)
        _threadTableView->setDataSource(nullptr);
}

ui::Panel* QVDebugWindowController::window()
{
    // Loading runs the builder, which sets _window. If it could not, the answer is null and the
    // next call tries again. Once the panel exists, later calls return it without running
    // windowDidLoad a second time.
    if (!_window) {
        if (!ui::NibRegistry::load(kWindowName, *this) || !_window)
            return nullptr;
        windowDidLoad();
    }
    return _window;
}

// Brings the new controls in line with the current profiler state and preferences. Each pointer is
// tested, so a description that leaves a control out still loads.
void QVDebugWindowController::windowDidLoad()
{
    if (_tableView)
        _tableColumns = _tableView->tableColumns();
    if (_masterEnableButton)
        _masterEnableButton->setState(_profiler->isActive() ? 1 : 0);
    updateDebugValues();
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    if (_templatePathTF)
        _templatePathTF->setStringValue(std::string());
    if (_skipPreviewsButton && prefs)
        _skipPreviewsButton->setState(prefs->getSkipTemplatePreviews() ? 1 : 0);
    if (_allowDropZoneAsPlaceholderButton)
        _allowDropZoneAsPlaceholderButton->setEnabled(false);
    if (_allowAnimatedStillsButton)
        _allowAnimatedStillsButton->setEnabled(false);
    // The box is worded in the negative, so it is ticked when the preference to save is off.
    if (_doNotSaveUISettingsButton && prefs)
        _doNotSaveUISettingsButton->setState(prefs->getShouldSaveUISettings() ? 0 : 1);
    // The builder makes the three panes but does not place them; they join the panel here. The
    // superview test keeps a pane that is already in place from being added again.
    if (_tabParentView) {
        for (const std::shared_ptr<ui::View>& view : {_debugOptionsView, _threadView, _performanceView})
            if (view && view->superview() != _tabParentView)
                _tabParentView->addSubview(view);
    }
}

void QVDebugWindowController::showWindow()
{
    ui::Panel* panel = window();
    // Repeated on each showing, since the preferences may have changed while the panel was closed;
    // windowDidLoad covers only the first time.
    updateDebugValues();
    if (panel)
        panel->makeKeyAndOrderFront();
}

void QVDebugWindowController::selectView(WGSegmentedControl& sender)
{
    // A negative index means no segment is chosen. The pane is picked by the segment's tag and not
    // by its position, so the tags must stay 1 to 3.
    const int index = sender.selectedSegment();
    if (index < 0)
        return;
    selectViewWithTag(sender.segment(index).tag);
}

void QVDebugWindowController::selectViewWithTag(int tag)
{
    // Tag 1 is the options pane, 2 performance and 3 threads. Any other value is ignored, so there
    // is no state with all panes hidden by a wrong tag.
    if (tag < 1 || tag > 3)
        return;
    if (_debugOptionsView)
        _debugOptionsView->setHidden(tag != 1);
    if (_performanceView)
        _performanceView->setHidden(tag != 2);
    if (_threadView)
        _threadView->setHidden(tag != 3);
    // Only the start is asked for here. Choosing another pane does not stop the timer:
    // updateThreadTable notices on its next tick that the table is hidden and ends it.
    if (tag == 3)
        startUpdatingThreadTable();
}

void QVDebugWindowController::reset() { _profiler->reset(); }

void QVDebugWindowController::toggleMasterEnable(QVDebugControl& sender)
{
    // The box drives two things: whether the profiler collects, and the flag that updateTimeStat
    // needs, together with _isLogging, before it adds lines to the text view.
    const bool on = sender.integerValue() != 0;
    _isPanelVisible = on;
    _profiler->setActive(on);
}

// Logging alone is enough for the console output; the text view also needs the master box on.
void QVDebugWindowController::toggleLogging(QVDebugControl& sender) { _isLogging = sender.integerValue() != 0; }

void QVDebugWindowController::clearTextView()
{
    if (_textView)
        _textView->setString(std::string());
}

void QVDebugWindowController::updateStats()
{
    // Runs through the main thread helper because the profiler can call from a render thread and
    // the table is a view.
    onDebugMainThread([this] {
        if (_tableView)
            _tableView->reloadData();
    });
}

void QVDebugWindowController::appendStatString(const std::string& text)
{
    if (_textView)
        _textView->append(text);
}

void QVDebugWindowController::updateTimeStat(QVProfilerStat* stat, int)
{
    // Statistics of other classes carry no times and are skipped; a null pointer also fails the
    // cast and ends here.
    auto* timed = dynamic_cast<QVProfilerTimeStat*>(stat);
    if (!timed)
        return;
    // Read as one: a render thread may stop the statistic meanwhile (the
    // profiler calls this with its lock held already).
    double seconds = 0.0, stopTime = 0.0;
    int calls = 0, others = 0;
    {
        // The lock is recursive, so taking it again on a thread that already holds it does not
        // block. It covers only the copying; the formatting and output below work on the local
        // values.
        KWLockGuard<KWRecursiveMutex> guard(_profiler->getLock());
        seconds = timed->getSeconds();
        calls = timed->getNumCalls();
        stopTime = timed->getStopEventTime();
        others = timed->getOtherEventCount();
    }
    const std::string name = timed->getName().toUTF8();
    if (_isLogging) {
        char line[1024];
        std::string out;
        // For a statistic named Draw with 3 calls, 0.5 seconds and a stop time of 12.25 the fields
        // read Draw, 3, 0.500000 and 12.250000 between the two marks. The size passed to snprintf
        // caps a line at 1023 characters, so a very long name is cut instead of overrunning the
        // buffer.
        std::snprintf(line, sizeof line, "PerfStart<%s \t%d \t%f \t%f>PerfEnd\n", name.c_str(), calls, seconds,
                      stopTime);
        out += line;
        // The extra line appears only when other events were counted, so plain timers stay at one
        // line each.
        if (others != 0) {
            std::snprintf(line, sizeof line, "PerfCountStart<%s \t%d>PerfCountEnd\n", name.c_str(), others);
            out += line;
        }
        writeDebugConsole(out);
    }
    if (_isPanelVisible && _isLogging) {
        char line[1024];
        std::snprintf(line, sizeof line, "%s \t%d \t%f \t%f\n", name.c_str(), calls, seconds, stopTime);
        std::string text = line;
        if (others != 0) {
            std::snprintf(line, sizeof line, "Count: %d\n", others);
            text += line;
        }
        // Posts even from the main thread, so the text view changes after the profiler's call has
        // returned. The text is captured by value because the local string is gone by then.
        // Without a main loop it is added at once.
        rt::MainLoop* loop = rt::MainLoop::main();
        if (loop)
            loop->post([this, text] { appendStatString(text); });
        else
            appendStatString(text);
    }
}

int QVDebugWindowController::numberOfRowsInTableView(WGTableView&) { return _profiler->count(); }

// A leading star marks a name as bold and is not shown: "*Total" gives "Total" and bold, "Total"
// stays as it is and is not bold. Only one star is removed. `bold` may be null when the caller
// wants just the text.
std::string QVDebugWindowController::displayName(const std::string& name, bool* bold)
{
    const bool starred = !name.empty() && name[0] == '*';
    if (bold)
        *bold = starred;
    return starred ? name.substr(1) : name;
}

bool QVDebugWindowController::isBoldForRow(int row) const
{
    QVProfilerStat* stat = _profiler->getStat(row);
    bool bold = false;
    // Only the flag is wanted here; the shortened name is thrown away. A row without a statistic
    // is not bold.
    if (stat)
        displayName(stat->getName().toUTF8(), &bold);
    return bold;
}

QVDebugWindowController::StyledString QVDebugWindowController::boldString(const std::string& text,
                                                                        const ui::Color& colour)
{
    StyledString s;
    s.string = text;
    s.attributes.font.size = 12;
    s.attributes.font.weight = 700;
    s.attributes.color = colour;
    return s;
}

void QVDebugWindowController::willDisplayCell(WGTableView&, const std::string& column, int row,
                                              ui::TextAttributes& attributes)
{
    // Only the name column is restyled. The helper is given an empty string because just its
    // attributes are used, and the cell's own colour is passed through so that it survives the
    // replacement.
    if (column == "Data" && isBoldForRow(row))
        attributes = boldString(std::string(), attributes.color).attributes;
}

std::string QVDebugWindowController::objectValueForTableColumn(WGTableView&, const std::string& column, int row)
{
    // Held for the whole call, so the row checked against the count is still the same statistic
    // when its values are read.
    KWLockGuard<KWRecursiveMutex> guard(_profiler->getLock());
    if (row < 0 || row >= _profiler->count())
        return {};
    QVProfilerStat* stat = _profiler->getStat(row);
    if (!stat)
        return {};
    // The name and the enabled state exist for every statistic and are answered before the cast is
    // tested. A statistic without times shows those two columns and leaves the others empty.
    auto* timed = dynamic_cast<QVProfilerTimeStat*>(stat);
    if (column == "Data")
        return displayName(stat->getName().toUTF8());
    if (column == "Enable")
        return stat->isEnabled() ? "1" : "0";
    if (!timed)
        return {};
    if (column == "Seconds")
        return timed->getAverageSecondsStr();
    if (column == "Rate")
        return timed->getRateStr();
    if (column == "Min")
        return timed->getMinSecondsStr();
    if (column == "Max")
        return timed->getMaxSecondsStr();
    return {};
}

void QVDebugWindowController::setObjectValueForTableColumn(WGTableView&, const std::string& value,
                                                           const std::string& column, int row)
{
    // Only "1" means on, the same text objectValueForTableColumn gives for an enabled row;
    // anything else switches the statistic off.
    setObjectValueForTableColumn(value == "1", column, row);
}

void QVDebugWindowController::setObjectValueForTableColumn(bool value, const std::string& column, int row)
{
    // Enable is the one column that can be edited. Edits to other columns or to rows outside the
    // list are dropped.
    if (column != "Enable" || row < 0 || row >= _profiler->count())
        return;
    if (QVProfilerStat* stat = _profiler->getStat(row))
        stat->setEnabled(value);
}

QVDebugControl* QVDebugWindowController::controlWithTag(ui::View* view, int tag) const
{
    if (!view)
        return nullptr;
    // Searches depth first: each child is tested before what lies inside it, and the first match
    // ends the search. The starting view itself is not tested. Where a tag is used twice below one
    // view, the order of the subviews decides.
    for (const std::shared_ptr<ui::View>& child : view->subviews()) {
        if (auto* control = dynamic_cast<QVDebugControl*>(child.get()))
            if (control->tag() == tag)
                return control;
        if (QVDebugControl* inner = controlWithTag(child.get(), tag))
            return inner;
    }
    return nullptr;
}

void QVDebugWindowController::setRenderingOptions(QVDebugControl& sender)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    if (!prefs)
        return;
    // Works on a copy: one case changes one value in it, and the whole copy is written back at the
    // end. The other settings keep what they had when the copy was taken.
    VxRenderingTechnology settings = prefs->getRenderingTechnology();
    const bool on = sender.integerValue() != 0;
    // The tags are not flag indices: tag 6 writes flag 13 and tag 9 writes flag 16. Only tag 4
    // happens to use its own number.
    switch (sender.tag()) {
    case 2:
        // The processor box is the user's choice of renderer.
        prefs->setRendererChoice(on);
        // The copy was taken before the renderer choice was stored, so the flag is set in the copy
        // too; otherwise the write at the end would carry the earlier value.
        settings.setFlagAtIndex(1, on);
        break;
    case 4:
        settings.setFlagAtIndex(4, on);
        break;
    case 5:
        // The item tags are the core counts themselves, with 0 for "All".
        settings.setNumberOfCoresToUse(sender.selectedItemTag());
        break;
    case 6:
        settings.setFlagAtIndex(13, on);
        break;
    case 7:
        prefs->setUseNimbrelInCanvas(on);
        break;
    case 8:
        settings.setRasterizeEdges(on);
        break;
    case 9:
        settings.setFlagAtIndex(16, on);
        break;
    case 10:
        settings.setFlagAtIndex(17, on);
        break;
    case 11:
        settings.setFlagAtIndex(18, on);
        break;
    case 12:
        settings.setFlagAtIndex(20, on);
        break;
    case 14:
        settings.setNimbrelPageSize(sender.integerValue());
        break;
    case 15:
        // The item tags are cast straight to the enumeration, so the pop-up may only offer numbers
        // that are valid there.
        settings.setBitDepth(static_cast<KWBitDepth::Type>(sender.selectedItemTag()));
        break;
    case 16:
        settings.setDefocusIntersections(on);
        break;
    case 17:
        settings.setVSync(on);
        break;
    case 18:
        settings.setBitmapMemoryRatio(sender.integerValue());
        break;
    case 19:
        settings.setDisableAdaptiveProxyScrub(on);
        break;
    case 21:
        settings.setProxyResFPSThreshold(sender.integerValue());
        break;
    case 25:
        settings.setDebugShaders(on);
        break;
    case 27:
        prefs->setTextureResolution(sender.selectedItemTag());
        prefs->postNotification(2);
        break;
    case 28:
        // The sender is a plain button with no value, so both numbers come from the two controls
        // beside it. The kernel is read by index because its items all have tag 0. A missing
        // control counts as 0.
        settings.set3DTextAAKernelType(_kernelType ? _kernelType->indexOfSelectedItem() : 0);
        settings.set3DTextAASupersamples(_supersamples ? _supersamples->integerValue() : 0);
        if (QVDocument* document = debugFirstDocument())
            document->postNotification(8);
        break;
    default:
        break;
    }
    // Reached from every case. For an unknown tag, or one that writes only to the preferences
    // object, the copy goes back unchanged by the switch.
    prefs->setRenderingTechnology(settings);
}

void QVDebugWindowController::setLoggingOptions(QVDebugControl& sender)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    if (!prefs)
        return;
    // The same copy, change and write back as in setRenderingOptions, with its own meaning for
    // tags 1 to 4.
    VxRenderingTechnology settings = prefs->getRenderingTechnology();
    const bool on = sender.integerValue() != 0;
    switch (sender.tag()) {
    case 1:
        settings.setFlagAtIndex(3, on);
        break;
    case 2:
        settings.setFlagAtIndex(7, on);
        break;
    case 3:
        settings.setFlagAtIndex(19, on);
        break;
    case 4:
        // Both places are told: the material class, and the settings from which updateDebugValues
        // reads the box's state back.
        VxMaterial::setPrintShaders(on);
        settings.setPrintShaders(on);
        break;
    default:
        break;
    }
    prefs->setRenderingTechnology(settings);
}

void QVDebugWindowController::updateDebugValues()
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    if (!prefs)
        return;
    const VxRenderingTechnology settings = prefs->getRenderingTechnology();
    // Accepts a null box, so a tag that is not found, or a panel not built yet, needs no test at
    // each call. A box that already shows the right state is left alone, which saves a redraw.
    auto show = [](QVDebugControl* box, bool on) {
        if (box && box->state() != (on ? 1 : 0))
            box->setState(on ? 1 : 0);
    };
    ui::View* options = _debugOptionsView.get();
    show(controlWithTag(options, 2), settings.getIsCPU());
    show(controlWithTag(options, 4), settings.getDoConcatenation());
    // For pop-ups the stored value is matched against the item tags; a value that is not offered
    // leaves the choice as it was.
    if (QVDebugControl* cores = controlWithTag(options, 5))
        cores->selectItemWithTag(settings.getNumberOfCoresToUse());
    show(controlWithTag(options, 6), settings.getUseMultiblend());
    show(controlWithTag(options, 7), prefs->getUseNimbrelInCanvas());
    show(controlWithTag(options, 8), settings.getRasterizeEdges());
    show(controlWithTag(options, 9), settings.getUseHalfHeightFields());
    show(controlWithTag(options, 10), settings.getForceARB());
    show(controlWithTag(options, 11), settings.getDisablePreviews());
    show(controlWithTag(options, 12), settings.getDisableFinalOPCache());
    if (QVDebugControl* depth = controlWithTag(options, 15))
        depth->selectItemWithTag(static_cast<int>(settings.getBitDepth()));
    show(controlWithTag(options, 16), settings.getDefocusIntersections());
    show(controlWithTag(options, 17), settings.getVSync());
    show(controlWithTag(options, 25), settings.getDebugShaders());
    if (QVDebugControl* resolution = controlWithTag(options, 27))
        resolution->selectItemWithTag(prefs->getTextureResolution());
    // Looked up from the logging view and not from the options view around it, because tags 2 and
    // 4 there would find the renderer boxes first.
    ui::View* logging = _loggingView.get();
    show(controlWithTag(logging, 1), settings.getLogNimbrel());
    show(controlWithTag(logging, 2), settings.getLogVantrix());
    show(controlWithTag(logging, 3), settings.getLogNimbrelDot());
    show(controlWithTag(logging, 4), settings.getPrintShaders());
}

void QVDebugWindowController::generateTemplatePreviews()
{
    QVDocumentController* controller = QVDocumentController::sharedController();
    if (!controller || !_templatePathTF)
        return;
    // The second argument is the position in the save pop-up: 0 for "Previews", 1 for "Resave".
    // Without the pop-up it is 0.
    controller->generateTemplatePreviewsInDirectory(_templatePathTF->stringValue(),
                                                    _saveOptionsPopup ? _saveOptionsPopup->indexOfSelectedItem() : 0);
}

void QVDebugWindowController::skipTemplatePreviews(QVDebugControl& sender)
{
    if (QVPreferenceManager* prefs = QVPreferenceManager::Instance())
        prefs->setSkipTemplatePreviews(sender.state() != 0);
}

void QVDebugWindowController::chooseTemplatePath()
{
    rt::OpenPanel panel;
    panel.title = "Templates Path";
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    std::string start = _templatePathTF ? _templatePathTF->stringValue() : std::string();
    const char* home = std::getenv("HOME");
    // An empty field starts the panel in the home folder. A leading "~" is expanded only when it
    // stands alone or before a slash: with HOME at /home/me, "~/Films" becomes "/home/me/Films",
    // while "~other/Films" stays as typed.
    if (start.empty())
        start = home ? home : "";
    else if (start[0] == '~' && (start.size() == 1 || start[1] == '/'))
        start = std::string(home ? home : "") + start.substr(1);
    panel.directory = start;
    const rt::OpenPanelResult chosen = rt::Interaction::current().runOpenPanel(panel);
    // A cancelled panel or an empty result leaves the field as it was.
    if (chosen.ok && !chosen.paths.empty() && _templatePathTF)
        _templatePathTF->setStringValue(chosen.paths.front());
}

void QVDebugWindowController::allowDropZoneAsPlaceholder(QVDebugControl&) {}

void QVDebugWindowController::allowAnimatedStills(QVDebugControl&) {}

void QVDebugWindowController::doNotSaveUISettings(QVDebugControl&) {}

void QVDebugWindowController::updateSceneHash()
{
    // Works on the first open document only. Without a document, a scene or the result field
    // nothing is computed, and the field keeps its earlier text.
    QVDocument* document = debugFirstDocument();
    if (!document || !document->getScene() || !_sceneHashTF)
        return;
    KWHashWriteStream stream;
    const KWHash128 hash = document->getScene()->getStaticHash(stream);
    _sceneHashTF->setStringValue(hash.getUTF8String());
}

void QVDebugWindowController::startUpdatingThreadTable()
{
    // A running timer is kept, so choosing the thread pane again does not add a second one. The
    // timer repeats every second on the main loop; without a loop nothing starts.
    if (_threadTimer)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    _threadTimer = rt::RunLoopTimer::create(1.0, true, [this](rt::RunLoopTimer&) { updateThreadTable(); });
    loop->addTimer(_threadTimer, rt::kDefaultMode);
}

void QVDebugWindowController::updateThreadTable()
{
    if (_threadTableView)
        _threadTableView->reloadData();
    // The table counts as shown only if its window is visible and neither it nor a view around it
    // is hidden. When that fails the timer is stopped and cleared, since a pointer left in place
    // would make startUpdatingThreadTable return early and the table would never refresh again.
    const bool shown = _threadTableView && _threadTableView->window() && _threadTableView->window()->isVisible() &&
                       !_threadTableView->isHiddenOrHasHiddenAncestor();
    if (!shown && _threadTimer) {
        _threadTimer->invalidate();
        _threadTimer.reset();
    }
}

// ---- the window description -------------------------------------------------------

void QVDebugWindowController::registerWindowDescription()
{
    // The registration is shared by the process, so a second controller must not register again.
    // The builder receives its owner as a parameter and captures nothing, so it does not depend on
    // the controller that registered it.
    if (ui::NibRegistry::contains(kWindowName))
        return;
    ui::NibRegistry::registerBuilder<QVDebugWindowController>(kWindowName, [](QVDebugWindowController& owner) {
        ui::Application* app = ui::Application::shared();
        // Without an application no panel is made; _window stays null and window answers null.
        if (!app)
            return;
        const double width = 520, height = 560;
        owner._windowHolder = std::make_shared<ui::Panel>(*app, ui::Rect(80, 80, width, height));
        // The holder owns the panel; this plain pointer is what the rest of the class uses and is
        // valid only while the holder keeps the panel.
        owner._window = owner._windowHolder.get();
        owner._window->setTitle("Debug");
        ui::View* content = owner._window->contentView();

        auto segments = std::make_shared<WGSegmentedControl>(3, ui::Rect(10, 8, 330, 24));
        const char* labels[] = {"Debug Options", "Performance", "Threads"};
        for (int i = 0; i < 3; ++i) {
            segments->segment(i).label = labels[i];
            // Segment positions 0 to 2 become the tags 1 to 3 that selectViewWithTag expects.
            segments->segment(i).tag = i + 1;
            segments->segment(i).width = 110;
        }
        // One view at a time: a click chooses its segment alone, and a
        // click on the chosen one keeps it.
        segments->setTrackingMode(WGSegmentedControl::kSelectOne);
        // Starts on the second segment, Performance. It must agree with the two panes hidden at
        // the end of this builder.
        segments->setSelected(true, 1);
        segments->setAction([&owner](WGSegmentedControl& sender) { owner.selectView(sender); });
        owner._selectViewButtons = segments.get();
        content->addSubview(segments);

        auto parent = std::make_shared<ui::View>(ui::Rect(0, 40, width, height - 40));
        owner._tabParentView = parent.get();
        content->addSubview(parent);
        const ui::Rect pane(0, 0, width, height - 40);

        // Debug options: renderer switches, logging switches, previews, hash.
        owner._debugOptionsView = std::make_shared<ui::View>(pane);
        double y = 4;
        // Stacks controls downwards: `y` is captured by reference and grows by 20 per control, so
        // each new column must reset it first. The 13 boxes below start at 4, which puts the cores
        // pop-up at 4 + 13 * 20 = 264. The plain pointer returned stays valid because the parent
        // view shares ownership.
        auto addControl = [&](ui::View* to, std::shared_ptr<QVDebugControl> control) {
            control->setFrame(ui::Rect(12, y, 240, 18));
            y += 20;
            QVDebugControl* raw = control.get();
            to->addSubview(control);
            return raw;
        };
        for (const QVDebugOptionBox& box : kQVDebugOptionBoxes) {
            auto control = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, box.tag, box.title);
            control->setAction([&owner](QVDebugControl& sender) { owner.setRenderingOptions(sender); });
            addControl(owner._debugOptionsView.get(), control);
        }
        auto cores = std::make_shared<QVDebugControl>(QVDebugControl::Kind::popUp, 5, "Cores");
        cores->addItem("All", 0);
        for (int n : {1, 2, 4, 8, 16})
            cores->addItem(std::to_string(n), n);
        cores->setAction([&owner](QVDebugControl& sender) { owner.setRenderingOptions(sender); });
        addControl(owner._debugOptionsView.get(), cores);
        auto depth = std::make_shared<QVDebugControl>(QVDebugControl::Kind::popUp, 15, "Bit depth");
        depth->addItem("8 bits", 0);
        depth->addItem("16 bits", 2);
        depth->addItem("32 bits", 3);
        depth->setAction([&owner](QVDebugControl& sender) { owner.setRenderingOptions(sender); });
        addControl(owner._debugOptionsView.get(), depth);
        auto resolution = std::make_shared<QVDebugControl>(QVDebugControl::Kind::popUp, 27, "Texture resolution");
        for (int r : {512, 1024, 2048, 4096})
            resolution->addItem(std::to_string(r), r);
        resolution->setAction([&owner](QVDebugControl& sender) { owner.setRenderingOptions(sender); });
        addControl(owner._debugOptionsView.get(), resolution);
        for (int tag : {14, 18, 21}) {
            const char* title = tag == 14 ? "Page size" : tag == 18 ? "Bitmap memory ratio" : "Proxy FPS threshold";
            auto field = std::make_shared<QVDebugControl>(QVDebugControl::Kind::integerField, tag, title);
            field->setAction([&owner](QVDebugControl& sender) { owner.setRenderingOptions(sender); });
            addControl(owner._debugOptionsView.get(), field);
        }
        // The three items share tag 0, so this pop-up can only be read by index. It and the
        // supersamples control have no action; the button with tag 28 applies both together.
        auto kernel = std::make_shared<QVDebugControl>(QVDebugControl::Kind::popUp, 0, "Text kernel");
        for (const char* k : {"Box", "Tent", "Gaussian"})
            kernel->addItem(k, 0);
        owner._kernelType = addControl(owner._debugOptionsView.get(), kernel);
        auto samples = std::make_shared<QVDebugControl>(QVDebugControl::Kind::slider, 0, "Text supersamples");
        owner._supersamples = addControl(owner._debugOptionsView.get(), samples);
        auto applyText = std::make_shared<QVDebugControl>(QVDebugControl::Kind::pushButton, 28, "Apply text AA");
        applyText->setAction([&owner](QVDebugControl& sender) { owner.setRenderingOptions(sender); });
        addControl(owner._debugOptionsView.get(), applyText);

        // Second column: logging, previews, hash, overlay.
        y = 4;
        owner._loggingView = std::make_shared<ui::View>(ui::Rect(260, 0, 250, 90));
        // This view lies inside the options view and repeats two of its tags. It is added after
        // the renderer boxes because controlWithTag stops at the first match.
        owner._debugOptionsView->addSubview(owner._loggingView);
        for (const QVDebugOptionBox& box : kQVDebugLoggingBoxes) {
            auto control = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, box.tag, box.title);
            control->setAction([&owner](QVDebugControl& sender) { owner.setLoggingOptions(sender); });
            addControl(owner._loggingView.get(), control);
        }
        auto column = std::make_shared<ui::View>(ui::Rect(260, 96, 250, 400));
        owner._debugOptionsView->addSubview(column);
        y = 0;
        owner._templatePathTF = addControl(
            column.get(), std::make_shared<QVDebugControl>(QVDebugControl::Kind::textField, 0, "Templates"));
        auto saveOptions = std::make_shared<QVDebugControl>(QVDebugControl::Kind::popUp, 0, "Save");
        saveOptions->addItem("Previews", 0);
        saveOptions->addItem("Resave", 1);
        owner._saveOptionsPopup = addControl(column.get(), saveOptions);
        auto generate = std::make_shared<QVDebugControl>(QVDebugControl::Kind::pushButton, 0, "Generate Previews");
        generate->setAction([&owner](QVDebugControl&) { owner.generateTemplatePreviews(); });
        addControl(column.get(), generate);
        auto skip = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Skip template previews");
        skip->setAction([&owner](QVDebugControl& sender) { owner.skipTemplatePreviews(sender); });
        owner._skipPreviewsButton = addControl(column.get(), skip);
        auto choose = std::make_shared<QVDebugControl>(QVDebugControl::Kind::pushButton, 0, "Choose...");
        choose->setAction([&owner](QVDebugControl&) { owner.chooseTemplatePath(); });
        addControl(column.get(), choose);
        // windowDidLoad disables this box and the next one, so a click returns from performClick
        // before it changes anything.
        auto dropZone = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Drop zone as placeholder");
        dropZone->setAction([&owner](QVDebugControl& sender) { owner.allowDropZoneAsPlaceholder(sender); });
        owner._allowDropZoneAsPlaceholderButton = addControl(column.get(), dropZone);
        auto stills = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Animated stills");
        stills->setAction([&owner](QVDebugControl& sender) { owner.allowAnimatedStills(sender); });
        owner._allowAnimatedStillsButton = addControl(column.get(), stills);
        auto noSave = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Do not save UI settings");
        noSave->setAction([&owner](QVDebugControl& sender) { owner.doNotSaveUISettings(sender); });
        owner._doNotSaveUISettingsButton = addControl(column.get(), noSave);
        auto hash = std::make_shared<QVDebugControl>(QVDebugControl::Kind::pushButton, 0, "Scene Hash");
        hash->setAction([&owner](QVDebugControl&) { owner.updateSceneHash(); });
        addControl(column.get(), hash);
        owner._sceneHashTF = addControl(
            column.get(), std::make_shared<QVDebugControl>(QVDebugControl::Kind::textField, 0, std::string()));
        auto overlay = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Debug overlay");
        overlay->setAction([&owner](QVDebugControl& sender) { owner.toggleDebugOverlay(sender); });
        owner._debugOverlayButton = addControl(column.get(), overlay);

        // Performance: master and logging switches, statistics, log.
        owner._performanceView = std::make_shared<ui::View>(pane);
        // Two rows at 4 and 24 end at 42, just above the table at 48.
        y = 4;
        auto master = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Enable profiling");
        master->setAction([&owner](QVDebugControl& sender) { owner.toggleMasterEnable(sender); });
        owner._masterEnableButton = addControl(owner._performanceView.get(), master);
        auto logging = std::make_shared<QVDebugControl>(QVDebugControl::Kind::checkBox, 0, "Logging");
        logging->setAction([&owner](QVDebugControl& sender) { owner.toggleLogging(sender); });
        owner._enableLoggingButton = addControl(owner._performanceView.get(), logging);
        auto table = std::make_shared<WGTableView>(ui::Rect(8, 48, width - 16, 250));
        // These names are also the keys that objectValueForTableColumn and its setter compare, so
        // a renamed column must be changed there as well.
        for (const char* id : {"Enable", "Data", "Seconds", "Rate", "Min", "Max"})
            table->addTableColumn({id, std::string(id) == "Data" ? 160.0 : 64.0, std::string(id) == "Enable"});
        table->setDataSource(&owner);
        owner._tableView = table.get();
        owner._performanceView->addSubview(table);
        auto text = std::make_shared<QVDebugTextView>(ui::Rect(8, 304, width - 16, 170));
        owner._textView = text.get();
        owner._performanceView->addSubview(text);
        // The text view ends at 304 + 170 = 474. The two buttons then sit at 480 and 500 and end
        // at 518, inside the pane's height of 520.
        y = 480;
        auto resetButton = std::make_shared<QVDebugControl>(QVDebugControl::Kind::pushButton, 0, "Reset");
        resetButton->setAction([&owner](QVDebugControl&) { owner.reset(); });
        addControl(owner._performanceView.get(), resetButton);
        auto clear = std::make_shared<QVDebugControl>(QVDebugControl::Kind::pushButton, 0, "Clear");
        clear->setAction([&owner](QVDebugControl&) { owner.clearTextView(); });
        addControl(owner._performanceView.get(), clear);

        // Threads.
        owner._threadView = std::make_shared<ui::View>(pane);
        auto threads = std::make_shared<WGTableView>(ui::Rect(8, 8, width - 16, height - 60));
        threads->addTableColumn({"Thread", 280});
        threads->addTableColumn({"Active", 80});
        threads->addTableColumn({"Graph", 120});
        // This table is fed by the separate thread delegate, which the controller owns, and not by
        // the controller itself.
        threads->setDataSource(owner._threadDelegate.get());
        owner._threadTableView = threads.get();
        owner._threadView->addSubview(threads);

        // Leaves only the performance pane visible, to match the segment selected above.
        owner._debugOptionsView->setHidden(true);
        owner._threadView->setHidden(true);
    });
}
