/*
 * Keeps a floating window's list of analysis jobs and background tasks up to date. Changes arrive
 * through tickleProgress, which posts to the main loop; there tickleProgressMainThread reads the
 * engine's jobs and the shared queue's tasks and rebuilds _progress, reusing entries that still
 * apply. The table reads _progress through its data source and entryAtIndex. Drops travel the
 * other way, through validateDrop and acceptDrop to the engine, and the new order shows at a later
 * refresh. A controller must be held by a shared pointer, because posted refreshes find it through
 * weak_from_this.
 */
#include <Talvex/UI/QVOpticalFlowProgressController.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/UI/OFProgressCell.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVClickableProgressIndicator.h>
#include <Talvex/UI/QVOpticalFlowTableView.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <reelbase/RBBackgroundTask.h>
#include <runtime/DocumentController.h>
#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/UserDefaults.h>

#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/Responder.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <cstdio>
#include <sstream>
#include <string_view>

namespace {

// Besides being a font size, this constant is what makeProgressTextField compares against to
// choose a line's height, so callers pass the constant itself.
constexpr double kProgressSmallFontSize = 11;
constexpr double kProgressMiniFontSize = 9;
/// A dragged row's archive: an index set (the only class a dropped board
/// may hold) of one job ID.
constexpr const char* kProgressArchiveHead = "{\"$class\":\"NSIndexSet\",\"indexes\":[";
// Head and tail enclose the decimal ID: job 7 is written as {"$class":"NSIndexSet","indexes":[7]}.
// The reader compares both parts character for character, so writer and reader must go on sharing
// these two strings.
constexpr const char* kProgressArchiveTail = "]}";

// Makes one read-only, unwrapped line of a row. The small size gets a height of 16 and any other
// size the mini height of 13; the width of 100 is a starting value, since the cell lays the
// controls out later.
std::shared_ptr<WGTextField> makeProgressTextField(double fontSize)
{
    auto field = std::make_shared<WGTextField>(
        ui::Rect(0, 0, 100, fontSize == kProgressSmallFontSize ? OFProgressEntry::smallTextHeight()
                                                                : OFProgressEntry::miniTextHeight()));
    field->setEditable(false);
    ui::Font font = field->font();
    font.size = fontSize;
    field->setFont(font);
    field->setWraps(false);
    return field;
}

// Both saveFrame and windowDidLoad build the key here, so what one stores the other finds:
// "NSWindow Frame OpticalFlowWindowFrameAutosave".
std::string frameDefaultsKey()
{
    return std::string("NSWindow Frame ") + QVOpticalFlowProgressController::kFrameAutosaveName;
}

} // namespace

// --- Rows ------------------------------------------------------------------------------------------

OFProgressEntry::OFProgressEntry(const QVOpticalFlow::Job& job)
    : _jobID(job.getID()), _state(job.getState()), _totalFrames(job.getTotalFrames()),
      _completedFrames(job.getCompletedFrames()), _timeRemaining(job.getEstimatedTimeRemaining()),
      _footageName(job.getFootageName())
{
    makeControls();
}

OFProgressEntry::OFProgressEntry(std::shared_ptr<RBBackgroundTask> task) : _task(std::move(task))
{
    makeControls();
    updateFromTask();
}

OFProgressEntry::~OFProgressEntry()
{
    // Releasing the row's own pointers would not take the controls off the screen, as the parent
    // view can hold them too. Each one is therefore removed from its superview; a control that was
    // never placed has none and is skipped.
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(_row1Text), std::shared_ptr<ui::View>(_row2Text),
          std::shared_ptr<ui::View>(_row3Text), std::shared_ptr<ui::View>(_progressIndicator)})
        if (view && view->superview())
            view->removeFromSuperview();
}

void OFProgressEntry::makeControls()
{
    _row1Text = makeProgressTextField(kProgressSmallFontSize);
    _row2Text = makeProgressTextField(kProgressSmallFontSize);
    _row3Text = makeProgressTextField(kProgressMiniFontSize);
    _progressIndicator = std::make_shared<WGProgressIndicator>(ui::Rect(0, 0, 100, progressBarHeight()));
    // The bar runs from 0 to 100, whereas a task reports 0 to 1, so a task's value has to be
    // scaled before it is shown here.
    _progressIndicator->setIndeterminate(false);
    _progressIndicator->setMinValue(0);
    _progressIndicator->setMaxValue(100);
}

double OFProgressEntry::smallTextHeight() { return 16; }
double OFProgressEntry::miniTextHeight() { return 13; }
double OFProgressEntry::progressBarHeight() { return 12; }

void OFProgressEntry::setFootageName(const KWString& name)
{
    if (!(name == _footageName))
        _footageName = name;
}

// Runs at each refresh for a job that already has a row. The controls are not touched here; they
// pick up the new values when the table lays out its rows.
void OFProgressEntry::updateFromJob(const QVOpticalFlow::Job& job)
{
    _state = job.getState();
    _totalFrames = job.getTotalFrames();
    _completedFrames = job.getCompletedFrames();
    _timeRemaining = job.getEstimatedTimeRemaining();
}

void OFProgressEntry::updateFromTask()
{
    // An analysis row has no task and is left as it is.
    if (!_task)
        return;
    setFootageName(KWString(_task->displayName()));
    _state = _task->hasStarted() ? 1 : 0;
    _totalFrames = 0;
    _completedFrames = 0;
    // A task has no frame counts, so those are zeroed and this field carries its progress instead.
    // Code that reads it must ask isTaskRow first: 0.4 is 40 percent done on a task row, but under
    // half a second left on an analysis row.
    _timeRemaining = _task->progress();
}

// --- The window -------------------------------------------------------------------------------------

QVOpticalFlowProgressEngine::~QVOpticalFlowProgressEngine() = default;

namespace {

/// The analyzer as the window's engine.
class AnalyzerProgressEngine : public QVOpticalFlowProgressEngine {
public:
    // Keeps a plain reference, so the analyzer has to outlive this adapter and with it the
    // controller that owns the adapter.
    explicit AnalyzerProgressEngine(QVOpticalFlow::Private::AnalyzerImpl& analyzer) : _analyzer(analyzer) {}
    void getJobStatus(std::vector<QVOpticalFlow::Job>& jobs) override { _analyzer.getJobStatus(jobs); }
    void reorderJob(QVOpticalFlow::JobID id, std::uint32_t row) override { _analyzer.reorderJob(id, row); }
    void pause(QVOpticalFlow::JobID id) override { _analyzer.pause(id); }
    void resume(QVOpticalFlow::JobID id) override { _analyzer.resume(id); }
    void cancel(QVOpticalFlow::JobID id) override { _analyzer.cancel(id); }

private:
    QVOpticalFlow::Private::AnalyzerImpl& _analyzer;
};

} // namespace

QVOpticalFlowProgressController::QVOpticalFlowProgressController(QVOpticalFlow::Private::AnalyzerImpl& engine)
    : _engine(std::make_unique<AnalyzerProgressEngine>(engine))
{
}

// The engine must not be null: refreshes and drops call through _engine without checking it.
QVOpticalFlowProgressController::QVOpticalFlowProgressController(std::unique_ptr<QVOpticalFlowProgressEngine> engine)
    : _engine(std::move(engine))
{
}

QVOpticalFlowProgressController::~QVOpticalFlowProgressController()
{
    // The window and the table are shared objects that may live on after the controller. Their
    // ways back to it are cut first: the close handler, the data source (a plain pointer to
    // _source, which dies with this object) and the table's controller pointer.
    if (_window)
        _window->willClose = nullptr;
    if (_progressList) {
        _progressList->setDataSource(nullptr);
        _progressList->setController(nullptr);
    }
    _progress.clear();
}

void QVOpticalFlowProgressController::install()
{
    // The flag makes later calls do nothing, so the hooks and the queue's change handler are set
    // once per process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    registerNib();
    QVOpticalFlow::ProgressControllerHooks hooks;
    hooks.make = [](QVOpticalFlow::Private::AnalyzerImpl& engine) {
        // The controller has to be made as a shared pointer; otherwise weak_from_this would give
        // an empty pointer and tickleProgress would post refreshes that do nothing.
        return std::make_shared<QVOpticalFlowProgressController>(engine);
    };
    hooks.tickle = [](QVOpticalFlowProgressController& controller) { controller.tickleProgress(); };
    QVOpticalFlow::Private::AnalyzerImpl::setProgressControllerHooks(std::move(hooks));
    RBBackgroundTaskQueue::sharedInstance().setChangeHandler([] {
        // hasInstance is asked before instance, so a change in the task queue does not by itself
        // go on to the analyzer. Without an analyzer or a controller there is no window to
        // refresh.
        if (QVOpticalFlow::Private::AnalyzerImpl::hasInstance())
            if (QVOpticalFlowProgressController* controller =
                    QVOpticalFlow::Private::AnalyzerImpl::instance().getProgressControllerFacade().getController())
                controller->tickleProgress();
    });
}

namespace {

/// The table's data source: the controller's rows (the cell draws them; the
/// text is not used).
class ProgressTableSource : public WGTableViewDataSource {
public:
    explicit ProgressTableSource(QVOpticalFlowProgressController& controller) : _controller(controller) {}
    int numberOfRowsInTableView(WGTableView&) override { return static_cast<int>(_controller.numberOfRows()); }
    // Returns an empty text for each cell, because the row's content comes from its
    // OFProgressEntry by way of the data cell.
    std::string objectValueForTableColumn(WGTableView&, const std::string&, int) override { return {}; }

private:
    QVOpticalFlowProgressController& _controller;
};

} // namespace

ui::Responder* QVOpticalFlowProgressController::progressButtonTarget()
{
    // Made on first use and never deleted, so a button may keep the plain pointer for the life of
    // the process.
    static ui::Responder* target = [] {
        auto* responder = new ui::Responder;
        responder->addCommand(QVClickableProgressIndicator::kProgressClickedCommand,
                              [](void*) { toggleProgressWindow(); });
        return responder;
    }();
    return target;
}

void QVOpticalFlowProgressController::toggleProgressWindow()
{
    if (QVOpticalFlowProgressController* controller =
            QVOpticalFlow::Private::AnalyzerImpl::instance().getProgressControllerFacade().getController())
        controller->toggleVisibility();
}

void QVOpticalFlowProgressController::registerNib()
{
    if (ui::NibRegistry::contains(kNibName))
        return;
    ui::NibRegistry::registerBuilder<QVOpticalFlowProgressController>(
        kNibName, [](QVOpticalFlowProgressController& owner) {
            ui::Application* app = ui::Application::shared();
            // Without an application the builder leaves the outlets null, and window() then
            // returns null.
            if (!app)
                return;
            owner._window = std::make_shared<ui::Panel>(*app, ui::Rect(160, 160, 360, 300),
                                                        ui::kTitledWindowMask | ui::kClosableWindowMask |
                                                            ui::kUtilityWindowMask);
            owner._window->setTitle(QVLocalizedUTF8("Optical Flow Progress Window Title"));
            ui::View* content = owner._window->contentView();
            owner._progressList = std::make_shared<QVOpticalFlowTableView>(ui::Rect(0, 0, 360, 262));
            owner._progressList->addTableColumn({kColumnID, 360});
            content->addSubview(owner._progressList);
            owner._autocloseButton = std::make_shared<WGButton>(ui::Rect(10, 270, 240, 20));
            owner._autocloseButton->setButtonType(WGButton::Type::checkBox);
            owner._autocloseButton->setTitle(QVLocalizedUTF8("Optical Flow Progress Auto Close"));
            // The action holds a reference to the controller, so the button must not fire once the
            // controller is gone.
            owner._autocloseButton->setAction([&owner](WGButton&) { owner.toggleAutoClose(); });
            content->addSubview(owner._autocloseButton);
        });
}

ui::Panel* QVOpticalFlowProgressController::window()
{
    // _loadTried is set before the load, so a load that fails is not repeated: later calls return
    // null straight away. windowDidLoad runs only after the builder has really set _window.
    if (!_window && !_loadTried) {
        _loadTried = true;
        registerNib();
        if (ui::NibRegistry::load(kNibName, *this) && _window)
            windowDidLoad();
    }
    return _window.get();
}

void QVOpticalFlowProgressController::windowDidLoad()
{
    if (_progressList) {
        _progressList->setController(this);
        // Three text lines with gaps of 4 around them, the middle line as high as the taller of
        // text and bar: 4 + 16 + 4 + 16 + 4 + 13 + 4 = 61. A change to the cell's layout has to be
        // matched here.
        _progressList->setRowHeight(4 + OFProgressEntry::smallTextHeight() + 4 +
                                    std::max(OFProgressEntry::smallTextHeight(), OFProgressEntry::progressBarHeight()) +
                                    4 + OFProgressEntry::miniTextHeight() + 4);
        // The controller owns the source and the table gets only a plain pointer, which is why the
        // destructor resets it.
        _source = std::make_unique<ProgressTableSource>(*this);
        _progressList->setDataSource(_source.get());
        _cell = std::make_shared<OFProgressCell>(this);
        _progressList->setDataCell(_cell);
        _progressList->registerForDraggedTypes({kDragType});
    }
    if (_autocloseButton)
        _autocloseButton->setState(QVPreferenceManager::Instance()->getTaskListAutocloses() ? WGButton::kOnState
                                                                                          : WGButton::kOffState);
    if (_window) {
        // The frame comes back from where it was last left.
        if (std::optional<std::string> saved = rt::UserDefaults::standard().stringForKey(frameDefaultsKey())) {
            double x = 0, y = 0, w = 0, h = 0;
            // A stored frame counts only when four numbers can be read and both sides lie between
            // 100 and 10000. "160 160 360 300" is taken; "160 160 50 300" is ignored and the
            // builder's frame stays.
            if (std::sscanf(saved->c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) == 4 && w >= 100 && h >= 100 &&
                w <= 10000 && h <= 10000)
                _window->setFrame(ui::Rect(x, y, w, h));
        }
        // The window may close after the controller has gone, so the handler holds a weak pointer
        // and then simply saves nothing.
        std::weak_ptr<QVOpticalFlowProgressController> weak = weak_from_this();
        _window->willClose = [weak] {
            if (std::shared_ptr<QVOpticalFlowProgressController> self = weak.lock())
                self->saveFrame();
        };
        _window->setFloating(true);
    }
}

// Runs when the window closes, not on each move or resize. The order written, x, y, width, height,
// is the order windowDidLoad reads.
void QVOpticalFlowProgressController::saveFrame()
{
    if (!_window)
        return;
    const ui::Rect& f = _window->frame();
    std::ostringstream text;
    text << f.minX() << ' ' << f.minY() << ' ' << f.width() << ' ' << f.height();
    rt::UserDefaults::standard().setString(frameDefaultsKey(), text.str());
}

void QVOpticalFlowProgressController::toggleVisibility()
{
    ui::Panel* w = window();
    if (!w)
        return;
    if (w->isVisible()) {
        w->close();
    } else {
        // Refreshes directly rather than through the loop, so the window opens on current rows. It
        // is still hidden at this point, so the auto-close step inside the refresh does not act on
        // it, even when the list is empty.
        tickleProgressMainThread();
        w->makeKeyAndOrderFront();
    }
}

bool QVOpticalFlowProgressController::isVisible() const { return _window && _window->isVisible(); }

void QVOpticalFlowProgressController::toggleAutoClose()
{
    if (_autocloseButton)
        QVPreferenceManager::Instance()->setTaskListAutocloses(_autocloseButton->state() == WGButton::kOnState);
}

void QVOpticalFlowProgressController::tickleProgress()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // The weak pointer lets the controller go away between the post and the refresh. Nothing is
    // read from the engine here, which is what allows a caller to hold the engine's job lock.
    std::weak_ptr<QVOpticalFlowProgressController> weak = weak_from_this();
    loop->post([weak] {
        if (std::shared_ptr<QVOpticalFlowProgressController> self = weak.lock())
            self->tickleProgressMainThread();
    });
}

void QVOpticalFlowProgressController::tickleProgressMainThread()
{
    std::vector<QVOpticalFlow::Job> jobs;
    _engine->getJobStatus(jobs);
    // Has to be read before the swap below, since it decides whether this refresh starts the
    // spinners.
    const bool wasEmpty = _progress.empty();
    std::vector<std::shared_ptr<OFProgressEntry>> rows;
    bool created = false;
    // Looks for a row in the old list. Reusing the entry keeps its controls and pressed state
    // across refreshes instead of building new ones each time.
    auto existing = [this](auto pred) -> std::shared_ptr<OFProgressEntry> {
        for (const std::shared_ptr<OFProgressEntry>& entry : _progress)
            if (pred(*entry))
                return entry;
        return nullptr;
    };
    for (const QVOpticalFlow::Job& job : jobs) {
        // Task rows carry job IDs of their own, so they are ruled out before the IDs are compared.
        std::shared_ptr<OFProgressEntry> entry =
            existing([&](const OFProgressEntry& e) { return !e.isTaskRow() && e.getJobID() == job.getID(); });
        if (entry) {
            entry->updateFromJob(job);
        } else {
            entry = std::make_shared<OFProgressEntry>(job);
            created = true;
        }
        rows.push_back(std::move(entry));
    }
    for (const std::shared_ptr<RBBackgroundTask>& task : RBBackgroundTaskQueue::sharedInstance().operations()) {
        // A cancelled task may still be in the queue; skipping it makes its row vanish at this
        // refresh.
        if (!task || task->isCancelled())
            continue;
        std::shared_ptr<OFProgressEntry> entry =
            existing([&](const OFProgressEntry& e) { return e.getTask().get() == task.get(); });
        if (entry) {
            entry->updateFromTask();
        } else {
            entry = std::make_shared<OFProgressEntry>(task);
            created = true;
        }
        rows.push_back(std::move(entry));
    }
    const std::size_t count = rows.size();
    // Rows not carried over go here, and their controls leave the table.
    _progress.swap(rows);
    // After the swap this holds the old list, so clearing it destroys the entries no one else
    // shares, and their controls leave the table before it is laid out again.
    rows.clear();
    if (_progressList) {
        _progressList->reloadData();
        _progressList->layoutRowControls();
    }
    // A new row ends any mouse tracking in progress in the cell; refreshes that only update or
    // drop rows leave it running.
    if (created && _cell)
        _cell->abortTracking();
    // Stop is sent at each refresh that finds nothing, also when the list was empty before. Start
    // is sent only on the step from empty to listed: going from 0 to 3 rows sends one start, from
    // 3 to 4 none.
    if (count == 0) {
        sendSpinner(false);
        if (QVPreferenceManager::Instance()->getTaskListAutocloses() && _window && _window->isVisible())
            _window->close();
    } else if (created && wasEmpty) {
        // From empty to listed: however many rows one refresh brought.
        sendSpinner(true);
    }
}

void SendSelectorToDocumentWindows(const std::function<void(QVCanvasModule&)>& send)
{
    if (!send)
        return;
    for (rt::Document* doc : rt::DocumentController::shared().documents()) {
        // Documents of other classes are passed over. If a project's first window has no canvas
        // and the next two have one, only the second window's canvas is handed on.
        auto* document = dynamic_cast<QVObjCDocument*>(doc);
        if (!document)
            continue;
        for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(document)) {
            if (QVCanvasModule* canvas = controller ? controller->mainCanvasModule() : nullptr) {
                send(*canvas);
                break;
            }
        }
    }
}

void QVOpticalFlowProgressController::sendSpinner(bool start)
{
    // Counts refresh decisions, not canvases: it goes up by one even when no document is open.
    ++(start ? _spinnerStarts : _spinnerStops);
    SendSelectorToDocumentWindows([start](QVCanvasModule& canvas) {
        if (start)
            canvas.startProgressSpinner();
        else
            canvas.stopProgressSpinner();
    });
}

OFProgressEntry* QVOpticalFlowProgressController::entryAtIndex(std::uint32_t index) const
{
    // An index past the end gives null. The pointer is borrowed, and a refresh may destroy the
    // entry, so callers that keep it longer should go through sharedEntry.
    return index < _progress.size() ? _progress[index].get() : nullptr;
}

OFProgressEntry* QVOpticalFlowProgressController::entryByJobID(const QVOpticalFlow::JobID* id) const
{
    if (!id)
        return nullptr;
    for (const std::shared_ptr<OFProgressEntry>& entry : _progress)
        if (entry->getJobID() == *id)
            return entry.get();
    return nullptr;
}

OFProgressEntry* QVOpticalFlowProgressController::entryByBackgroundTask(const RBBackgroundTask* task) const
{
    // Analysis rows hold a null task, so without this check a null argument would match the first
    // of them.
    if (!task)
        return nullptr;
    for (const std::shared_ptr<OFProgressEntry>& entry : _progress)
        if (entry->getTask().get() == task)
            return entry.get();
    return nullptr;
}

std::shared_ptr<OFProgressEntry> QVOpticalFlowProgressController::sharedEntry(const OFProgressEntry* entry) const
{
    for (const std::shared_ptr<OFProgressEntry>& e : _progress)
        if (e.get() == entry)
            return e;
    return nullptr;
}

// --- Dragging rows ----------------------------------------------------------------------------------

std::string QVOpticalFlowProgressController::archiveJobIndexSet(std::uint32_t jobID)
{
    std::string bytes(kProgressArchiveHead);
    bytes += std::to_string(jobID);
    bytes += kProgressArchiveTail;
    return bytes;
}

std::optional<std::uint32_t> QVOpticalFlowProgressController::unarchiveJobIndexSet(const std::string& bytes)
{
    // Exactly the form archiveJobIndexSet writes: the one class accepted,
    // one index that fits 32 bits.
    const std::string_view text(bytes);
    const std::string_view head(kProgressArchiveHead);
    const std::string_view tail(kProgressArchiveTail);
    // Checks the length before cutting the text up, so head and tail cannot overlap and at least
    // one character is left between them.
    if (text.size() > 64 || text.size() <= head.size() + tail.size() || text.substr(0, head.size()) != head ||
        text.substr(text.size() - tail.size()) != tail)
        return std::nullopt;
    const std::string_view digits = text.substr(head.size(), text.size() - head.size() - tail.size());
    // The largest 32-bit value, 4294967295, has ten digits. Ten digits cannot overflow the 64-bit
    // sum, so 9999999999 is added up correctly and then refused by the range check below.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > 0xffffffffull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool QVOpticalFlowProgressController::writeRowsWithIndexes(const std::vector<int>& rows, rt::Pasteboard& board)
{
    // A negative row is refused before the cast, which would turn -1 into 4294967295.
    if (rows.empty() || rows.front() < 0)
        return false;
    OFProgressEntry* entry = entryAtIndex(static_cast<std::uint32_t>(rows.front()));
    if (!entry || entry->isTaskRow())
        return false;
    // The board is touched only after the row has been accepted, so a refused drag leaves its
    // contents alone.
    board.declareTypes({kDragType});
    return board.setData(archiveJobIndexSet(entry->getJobID().toInt()), kDragType);
}

std::optional<int> QVOpticalFlowProgressController::validateDrop(const rt::Pasteboard& board, int row, bool onRow)
{
    if (board.availableTypeFromArray({kDragType}).empty())
        return std::nullopt;
    std::vector<QVOpticalFlow::Job> jobs;
    // Counts the engine's jobs, not the listed rows, because tasks come after the jobs and cannot
    // be reordered. With 3 jobs and 2 tasks, rows 0 to 2 are valid on a row and 0 to 3 above one,
    // where 3 means after the last job.
    _engine->getJobStatus(jobs);
    const int count = static_cast<int>(jobs.size());
    if (row < 0)
        return std::nullopt;
    if (onRow)
        return row < count ? std::optional<int>(row) : std::nullopt;
    return row <= count ? std::optional<int>(row) : std::nullopt;
}

bool QVOpticalFlowProgressController::acceptDrop(const rt::Pasteboard& board, int row)
{
    const std::optional<std::string> data = board.dataForType(kDragType);
    const std::optional<std::uint32_t> id = data ? unarchiveJobIndexSet(*data) : std::nullopt;
    if (!id || row < 0)
        return false;
    // Only the engine's queue changes here; _progress keeps its order until the next refresh reads
    // the jobs again.
    _engine->reorderJob(QVOpticalFlow::JobID(*id), static_cast<std::uint32_t>(row));
    return true;
}
