#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>
#include <widgetry/WGTableView.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QVProfiler;
class QVProfilerStat;
class QVThreadTableDelegate;
class WGSegmentedControl;
namespace rt {
class RunLoopTimer;
}
namespace ui {
class Panel;
}

/// A control of the debug window: a check box, a pop-up, an integer field,
/// a slider, a text field or a push button, with the tag its action reads.
/// A click on a check box flips its state, then the action runs with the
/// control as sender.
class QV_EXPORT QVDebugControl : public ui::View {
public:
    enum class Kind { checkBox, popUp, integerField, slider, textField, pushButton };
    using Action = std::function<void(QVDebugControl& sender)>;

    QVDebugControl(Kind kind, int tag, std::string title, const ui::Rect& frame = ui::Rect());

    Kind kind() const { return _kind; }
    int tag() const { return _tag; }
    const std::string& title() const { return _title; }

    /// Check boxes: 0 or 1.
    int state() const { return _value; }
    void setState(int state);
    /// How often setState was called (the window sets states only when they differ).
    int setStateCount() const { return _setStateCount; }
    /// Check box state, field value, slider position, pop-up selected tag.
    int integerValue() const;
    void setIntegerValue(int value) { _value = value; }
    const std::string& stringValue() const { return _string; }
    void setStringValue(std::string text) { _string = std::move(text); }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    // Pop-ups: items by title and tag, one selected.
    void addItem(std::string title, int tag);
    int numberOfItems() const { return static_cast<int>(_items.size()); }
    int indexOfSelectedItem() const { return _selected; }
    void selectItemAtIndex(int index);
    /// Selects the item with the tag; false (selection unchanged) when none has it.
    bool selectItemWithTag(int tag);
    int selectedItemTag() const;

    void setAction(Action action) { _action = std::move(action); }
    /// As a click: flips a check box, then sends the action (nothing while disabled).
    void performClick();

    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    Kind _kind;
    int _tag;
    std::string _title;
    int _value = 0;
    int _setStateCount = 0;
    std::string _string;
    bool _enabled = true;
    std::vector<std::pair<std::string, int>> _items;
    int _selected = -1;
    Action _action;
};

/// The debug window's measurement log: text appended at the end, scrolled so
/// that the start of the last addition shows.
class QV_EXPORT QVDebugTextView : public ui::View {
public:
    using ui::View::View;
    const std::string& string() const { return _text; }
    void setString(std::string text);
    void append(const std::string& text);
    /// The character index scrolled into view last.
    std::size_t scrolledToCharacter() const { return _scrolledTo; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::string _text;
    std::size_t _scrolledTo = 0;
};

/// The developer's debug panel: the profiler's statistics and measurement
/// log, the renderer's switches and logging switches, and the busy share of
/// every registered thread. One shared controller; its window is built by
/// the interface description "QVDebugWindow" on first use. Main thread
/// only, except updateTimeStat and updateStats (any thread).
class QV_EXPORT QVDebugWindowController : public WGTableViewDataSource {
public:
    static constexpr const char* kWindowName = "QVDebugWindow";

    /// The shared controller, made on first call; two threads making it at
    /// once keep the one published first.
    static QVDebugWindowController* sharedController();
    /// Routes the profiler's debug-window requests (recording, reloading,
    /// showing) to the shared controller.
    static void installProfilerHook();
    /// Registers the window description "QVDebugWindow" (once).
    static void registerWindowDescription();

    QVDebugWindowController();
    ~QVDebugWindowController() override;

    /// The window, loading it on first use.
    ui::Panel* window();
    bool isWindowLoaded() const { return _window != nullptr; }
    void windowDidLoad();
    void showWindow();

    // Actions.
    void selectView(WGSegmentedControl& sender);
    /// Shows the view of tag 1 (debug options), 2 (performance) or 3 (threads).
    void selectViewWithTag(int tag);
    void reset();
    void toggleMasterEnable(QVDebugControl& sender);
    void toggleLogging(QVDebugControl& sender);
    void clearTextView();
    void updateStats();
    void appendStatString(const std::string& text);
    void updateTimeStat(QVProfilerStat* stat, int row);
    void setRenderingOptions(QVDebugControl& sender);
    void setLoggingOptions(QVDebugControl& sender);
    void updateDebugValues();
    void generateTemplatePreviews();
    void skipTemplatePreviews(QVDebugControl& sender);
    /// Asks for the folder template previews go to (folders only, one, no
    /// new folder), starting in the one the field shows (the home folder
    /// when it is empty; a leading "~" is the home folder); a chosen folder
    /// goes into the field.
    void chooseTemplatePath();
    /// The three check boxes of the template options change nothing.
    void allowDropZoneAsPlaceholder(QVDebugControl& sender);
    void allowAnimatedStills(QVDebugControl& sender);
    void doNotSaveUISettings(QVDebugControl& sender);
    void updateSceneHash();
    void startUpdatingThreadTable();
    void updateThreadTable();
    bool isUpdatingThreadTable() const { return _threadTimer != nullptr; }

    // The statistics table's data.
    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;
    /// Whether the "Data" cell of a row is shown bold (names starting "*").
    bool isBoldForRow(int row) const;
    /// A starred statistic's "Data" cell is drawn as boldString makes it.
    void willDisplayCell(WGTableView& table, const std::string& column, int row, ui::TextAttributes& attributes) override;
    /// Text in the bold system font of 12 points (in the colour given).
    struct StyledString {
        std::string string;
        ui::TextAttributes attributes;
    };
    static StyledString boldString(const std::string& text, const ui::Color& colour = ui::Color::white(0.88));
    /// The "Enable" column sets the statistic's enabled flag; the others
    /// change nothing.
    void setObjectValueForTableColumn(bool value, const std::string& column, int row);
    /// A click on an "Enable" box: "1" enables the statistic, else it is
    /// switched off.
    void setObjectValueForTableColumn(WGTableView& table, const std::string& value, const std::string& column,
                                      int row) override;

    /// The name a statistic shows: without a leading "*" (the bold ones).
    static std::string displayName(const std::string& name, bool* bold = nullptr);

    /// What the debug-options view's "Debug overlay" check box does: adds
    /// (true) or removes the debug overlay on every viewer. The canvas
    /// installs it; without it the box changes nothing.
    static void setDebugOverlaySwitch(std::function<void(bool on)> change);
    void toggleDebugOverlay(QVDebugControl& sender);

    /// Where log lines go (standard output unless set); null restores it.
    static void setConsoleSink(std::function<void(const std::string&)> sink);

    // Outlets (set by the window description).
    std::shared_ptr<ui::Panel> _windowHolder;
    ui::Panel* _window = nullptr;
    WGTableView* _tableView = nullptr;
    QVDebugTextView* _textView = nullptr;
    QVDebugControl* _masterEnableButton = nullptr;
    QVDebugControl* _enableLoggingButton = nullptr;
    std::vector<WGTableView::Column> _tableColumns;
    WGSegmentedControl* _selectViewButtons = nullptr;
    ui::View* _tabParentView = nullptr;
    std::shared_ptr<ui::View> _debugOptionsView;
    std::shared_ptr<ui::View> _loggingView;
    std::shared_ptr<ui::View> _performanceView;
    std::shared_ptr<ui::View> _threadView;
    WGTableView* _threadTableView = nullptr;
    QVDebugControl* _templatePathTF = nullptr;
    QVDebugControl* _saveOptionsPopup = nullptr;
    QVDebugControl* _skipPreviewsButton = nullptr;
    QVDebugControl* _kernelType = nullptr;
    QVDebugControl* _supersamples = nullptr;
    QVDebugControl* _sceneHashTF = nullptr;
    QVDebugControl* _allowDropZoneAsPlaceholderButton = nullptr;
    QVDebugControl* _allowAnimatedStillsButton = nullptr;
    QVDebugControl* _doNotSaveUISettingsButton = nullptr;
    QVDebugControl* _debugOverlayButton = nullptr;

    bool isPanelVisible() const { return _isPanelVisible; }
    bool isLogging() const { return _isLogging; }

private:
    QVDebugControl* controlWithTag(ui::View* view, int tag) const;

    QVProfiler* _profiler = nullptr;
    std::unique_ptr<QVThreadTableDelegate> _threadDelegate;
    std::atomic<bool> _isPanelVisible{false};
    std::atomic<bool> _isLogging{false};
    std::shared_ptr<rt::RunLoopTimer> _threadTimer;

    static std::atomic<QVDebugWindowController*> _shared;
};
