#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowJob.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QVOpticalFlow::Private {
class AnalyzerImpl;
}
namespace rt {
class Pasteboard;
}
namespace ui {
class Panel;
class Responder;
}
class OFProgressCell;
class QVCanvasModule;
class QVOpticalFlowTableView;
class RBBackgroundTask;
class WGButton;
class WGProgressIndicator;
class WGTableViewDataSource;
class WGTextField;

/// One row of the background-task window: an analysis job (no task) or a
/// share task. The row owns its three text lines and its progress bar; when
/// it goes, they leave the table.
class QV_EXPORT OFProgressEntry {
public:
    /// An analysis row made from the job's record.
    explicit OFProgressEntry(const QVOpticalFlow::Job& job);
    /// A task row; its ID is a fresh one, never a job's.
    explicit OFProgressEntry(std::shared_ptr<RBBackgroundTask> task);
    ~OFProgressEntry();
    OFProgressEntry(const OFProgressEntry&) = delete;
    OFProgressEntry& operator=(const OFProgressEntry&) = delete;

    const QVOpticalFlow::JobID& getJobID() const { return _jobID; }
    std::int32_t getState() const { return _state; }
    void setState(std::int32_t state) { _state = state; }
    const std::shared_ptr<RBBackgroundTask>& getTask() const { return _task; }
    bool isTaskRow() const { return _task != nullptr; }
    std::uint32_t getTotalFrames() const { return _totalFrames; }
    void setTotalFrames(std::uint32_t frames) { _totalFrames = frames; }
    std::uint32_t getCompletedFrames() const { return _completedFrames; }
    void setCompletedFrames(std::uint32_t frames) { _completedFrames = frames; }
    /// Analysis row: seconds left (0 while not estimated); task row: the
    /// task's progress, 0 to 1.
    double getTimeRemaining() const { return _timeRemaining; }
    void setTimeRemaining(double value) { _timeRemaining = value; }
    const KWString& getFootageName() const { return _footageName; }
    /// Keeps the old string when the new one is equal.
    void setFootageName(const KWString& name);
    bool getPressedState() const { return _pressedState; }
    void setPressedState(bool pressed) { _pressedState = pressed; }

    /// Takes the state, frame counts and time left of the job's record (the
    /// name stays).
    void updateFromJob(const QVOpticalFlow::Job& job);
    /// Takes the task's name, state and progress.
    void updateFromTask();

    const std::shared_ptr<WGTextField>& row1Text() const { return _row1Text; }
    const std::shared_ptr<WGTextField>& row2Text() const { return _row2Text; }
    const std::shared_ptr<WGTextField>& row3Text() const { return _row3Text; }
    const std::shared_ptr<WGProgressIndicator>& progressIndicator() const { return _progressIndicator; }

    /// The height of a line in the small (11-point) or the mini (9-point)
    /// system font, and of a small progress bar, as the controls size to fit.
    static double smallTextHeight();
    static double miniTextHeight();
    static double progressBarHeight();

private:
    void makeControls();

    QVOpticalFlow::JobID _jobID;
    std::int32_t _state = 0;
    std::shared_ptr<RBBackgroundTask> _task;
    std::uint32_t _totalFrames = 0;
    std::uint32_t _completedFrames = 0;
    double _timeRemaining = 0;
    KWString _footageName;
    std::shared_ptr<WGTextField> _row1Text;
    std::shared_ptr<WGTextField> _row2Text;
    std::shared_ptr<WGTextField> _row3Text;
    std::shared_ptr<WGProgressIndicator> _progressIndicator;
    bool _pressedState = false;
};

/// What the window asks of the analysis: the analyzer's calls (a test
/// gives its own).
/// Hands the main canvas module of each open project document to `send`:
/// per document, that of its first window controller that has one (the
/// document's other windows are passed by).
QV_EXPORT void SendSelectorToDocumentWindows(const std::function<void(QVCanvasModule&)>& send);

class QV_EXPORT QVOpticalFlowProgressEngine {
public:
    virtual ~QVOpticalFlowProgressEngine();
    /// The jobs not cancelled, in queue order.
    virtual void getJobStatus(std::vector<QVOpticalFlow::Job>& jobs) = 0;
    virtual void reorderJob(QVOpticalFlow::JobID id, std::uint32_t row) = 0;
    virtual void pause(QVOpticalFlow::JobID id) = 0;
    virtual void resume(QVOpticalFlow::JobID id) = 0;
    virtual void cancel(QVOpticalFlow::JobID id) = 0;
};

/// The floating window of the application's background work: the analysis
/// jobs, one row each in queue order, then the share tasks of the
/// background task queue. Rows are paused, resumed and cancelled from their
/// buttons and analysis rows dragged to reorder the queue; the canvases'
/// progress spinners follow whether anything is listed. One per analyzer
/// (the process's analyzer makes it). Main thread only, but tickleProgress.
class QV_EXPORT QVOpticalFlowProgressController : public std::enable_shared_from_this<QVOpticalFlowProgressController> {
public:
    static constexpr const char* kNibName = "QVOpticalFlowProgressController";
    static constexpr const char* kDragType = "task list drag type";
    static constexpr const char* kFrameAutosaveName = "OpticalFlowWindowFrameAutosave";
    static constexpr const char* kColumnID = "0";

    /// The controller of `engine` (not owned; it owns the controller).
    explicit QVOpticalFlowProgressController(QVOpticalFlow::Private::AnalyzerImpl& engine);
    explicit QVOpticalFlowProgressController(std::unique_ptr<QVOpticalFlowProgressEngine> engine);
    ~QVOpticalFlowProgressController();
    QVOpticalFlowProgressController(const QVOpticalFlowProgressController&) = delete;
    QVOpticalFlowProgressController& operator=(const QVOpticalFlowProgressController&) = delete;

    /// Has analyzers made from now on make their controller (once, by the
    /// interface's set-up).
    static void install();
    /// Registers the window's nib builder (once).
    static void registerNib();
    /// What the canvases' progress buttons tell: it shows or hides the
    /// process's window ("progressClicked:").
    static ui::Responder* progressButtonTarget();
    /// Shows or hides the analysis window (nothing before the first analysis
    /// made the controller).
    static void toggleProgressWindow();

    QVOpticalFlowProgressEngine& engine() const { return *_engine; }
    /// The window, loaded with the nib on first use; null without an
    /// interface application.
    ui::Panel* window();
    void windowDidLoad();
    const char* windowFrameAutosaveName() const { return kFrameAutosaveName; }
    void toggleVisibility();
    bool isVisible() const;
    /// Stores the auto-close box's state as the preference.
    void toggleAutoClose();

    /// Queues a refresh on the main loop and returns (any thread, also under
    /// the engine's job lock).
    void tickleProgress();
    /// The refresh: the rows again from the engine and the task queue.
    void tickleProgressMainThread();

    std::uint32_t numberOfRows() const { return static_cast<std::uint32_t>(_progress.size()); }
    OFProgressEntry* entryAtIndex(std::uint32_t index) const;
    OFProgressEntry* entryByJobID(const QVOpticalFlow::JobID* id) const;
    OFProgressEntry* entryByBackgroundTask(const RBBackgroundTask* task) const;
    /// The listed row as a shared pointer (null when it is not listed).
    std::shared_ptr<OFProgressEntry> sharedEntry(const OFProgressEntry* entry) const;

    // --- Dragging rows
    /// Starts a drag of the rows: only the first counts; a task row or no
    /// row refuses. The board then holds the job's ID under kDragType.
    bool writeRowsWithIndexes(const std::vector<int>& rows, rt::Pasteboard& board);
    /// The drop a proposal becomes: the row to drop above, or nothing when
    /// it is refused. `onRow`: proposed on the row rather than above it.
    std::optional<int> validateDrop(const rt::Pasteboard& board, int row, bool onRow);
    /// Reorders the engine's queue; false when the board holds no job ID.
    bool acceptDrop(const rt::Pasteboard& board, int row);

    /// The job ID of a dragged row as the board holds it (a keyed archive of
    /// an index set), and back; nothing for anything else.
    static std::string archiveJobIndexSet(std::uint32_t jobID);
    static std::optional<std::uint32_t> unarchiveJobIndexSet(const std::string& bytes);

    /// Outlets the nib's builder sets.
    std::shared_ptr<ui::Panel> _window;
    std::shared_ptr<QVOpticalFlowTableView> _progressList;
    std::shared_ptr<WGButton> _autocloseButton;

    OFProgressCell* dataCell() const { return _cell.get(); }
    /// How many times the refresh told the canvases to start and to stop
    /// their spinners (tests).
    int spinnerStarts() const { return _spinnerStarts; }
    int spinnerStops() const { return _spinnerStops; }

private:
    void sendSpinner(bool start);
    void saveFrame();

    std::unique_ptr<QVOpticalFlowProgressEngine> _engine;
    std::vector<std::shared_ptr<OFProgressEntry>> _progress;
    std::shared_ptr<OFProgressCell> _cell;
    std::unique_ptr<WGTableViewDataSource> _source;
    bool _loadTried = false;
    int _spinnerStarts = 0;
    int _spinnerStops = 0;
};
