#pragma once

#include <runtime/RuntimeExport.h>

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rt {

/// Answers of an alert: the first, second and third button.
inline constexpr int kAlertFirstButton = 1000;
inline constexpr int kAlertSecondButton = 1001;
inline constexpr int kAlertThirdButton = 1002;

/// One alert to show.
struct RT_EXPORT Alert {
    enum class Style { warning, informational, critical };
    Style style = Style::warning;
    std::string title;
    std::string message;
    std::string informativeText;
    /// Button titles, first (default) first; none means one "OK".
    std::vector<std::string> buttons;
    /// A check box under the text (a "do not show again" suppression box or
    /// any other option): shown when its title is not empty; checked is its
    /// state when the alert opens.
    std::string checkBoxTitle;
    bool checkBoxChecked = false;
};

/// The save panel: where and under which name a document is saved.
struct RT_EXPORT SavePanel {
    std::string title;
    std::string message;
    /// Types the file may have: type identifiers or file extensions; empty
    /// allows any.
    std::vector<std::string> allowedFileTypes;
    bool treatsFilePackagesAsDirectories = false;
    bool canSelectHiddenExtension = true;
    bool showsTagField = true;
    /// The tags shown in the tag field at first.
    std::vector<std::string> tagNames;
    /// The folder the panel opens in ("" leaves it to the panel).
    std::string directory;
    /// The name in the name field.
    std::string nameFieldValue;
    /// The collect-media option of the accessory: shown when true; its
    /// method (0 none, 1 collect into a folder named after the project) and
    /// include-unused box at first.
    bool showsCollectMedia = false;
    unsigned collectMethod = 0;
    bool includeUnused = false;
    /// Told when the user moves to another folder (the accessory's free-space
    /// text follows it).
    std::function<void(const std::string& folder)> didChangeToDirectory;

    /// What the collect-media accessory shows: its pop-up's items and the
    /// one selected, the include-unused box, and two lines of description.
    struct Accessory {
        std::vector<std::string> collectItems;
        unsigned collectMethod = 0;
        std::string includeUnusedTitle;
        bool includeUnused = false;
        bool includeUnusedEnabled = false;
        std::string description1;
        std::string description2;
    };
    /// The accessory as it stands (asked again after every choice and
    /// folder change); without it a panel shows no accessory.
    std::function<Accessory()> accessory;
    /// The user chose a pop-up item; the user ticked or cleared the box.
    std::function<void(unsigned method)> didSelectCollectMethod;
    std::function<void(bool includeUnused)> didSetIncludeUnused;
};

/// The answer of a save panel.
struct RT_EXPORT SavePanelResult {
    /// False when cancelled.
    bool ok = false;
    /// The chosen file as an absolute path (may be empty even when ok: no
    /// URL was chosen).
    std::string path;
    /// The type chosen among the allowed ones ("" for the first).
    std::string fileType;
    std::vector<std::string> tagNames;
    unsigned collectMethod = 0;
    bool includeUnused = false;
    bool extensionHidden = false;

    static SavePanelResult cancelled() { return {}; }
};

/// The open panel: existing files to open.
struct RT_EXPORT OpenPanel {
    std::string title;
    std::string message;
    /// File extensions the files may have (without the dot, compared as
    /// they stand); empty allows any.
    std::vector<std::string> allowedFileTypes;
    /// Several files may be chosen at once.
    bool allowsMultipleSelection = false;
    /// Files may be chosen; folders may be chosen.
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    /// The folder the panel opens in ("" leaves it to the panel).
    std::string directory;
};

/// The answer of an open panel.
struct RT_EXPORT OpenPanelResult {
    /// False when cancelled.
    bool ok = false;
    /// The chosen files as absolute paths, in the order chosen.
    std::vector<std::string> paths;

    static OpenPanelResult cancelled() { return {}; }
};

/// A choice among items (a list of titles): answers the chosen index or none.
struct RT_EXPORT Choice {
    std::string title;
    std::string message;
    std::vector<std::string> items;
    /// The item selected at first.
    std::size_t selectedIndex = 0;
};

/// Answers of a modal question of three buttons.
inline constexpr int kQuestionCancel = 0;
inline constexpr int kQuestionSecondChoice = 1;
inline constexpr int kQuestionThirdChoice = 2;

/// One modal question: a question, an explanation and three buttons (cancel
/// and two choices), run as a sheet on a document window.
struct RT_EXPORT Question {
    std::string question;
    std::string message;
    /// Titles of cancel, the second and the third choice; empty ones take
    /// the interface's own titles.
    std::vector<std::string> buttons;
    /// The window's background as sRGB red, green, blue and alpha (0 to 1);
    /// none keeps the interface's own.
    std::optional<std::array<double, 4>> backgroundColor;
};

/// One page printed from a picture (a document's canvas image): the picture
/// as PNG bytes, and the size it has on the page before it is fitted, in
/// points (its width already corrected for a pixel aspect ratio). The page
/// has no margins; the picture is centred on its printable area, at its own
/// size when it fits there, else shrunk proportionally to fit
/// (placePrintPicture).
struct RT_EXPORT PrintPicture {
    std::vector<unsigned char> png;
    double width = 0;
    double height = 0;
    /// Ask the user with the print panel first (else print at once).
    bool showsPrintPanel = true;
    /// The print job's name (the document's).
    std::string jobName;
    /// A PDF file to print into instead of a printer ("" for none).
    std::string outputFile;
};

/// Where a picture is drawn on a page.
struct RT_EXPORT PrintPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// The place of a picture of width × height on a page whose printable area
/// is (areaX, areaY, areaWidth, areaHeight): its own size when its height and
/// width are not above the area's, else shrunk proportionally to the area;
/// centred in the area either way. An empty area places nothing (all 0).
RT_EXPORT PrintPlacement placePrintPicture(double width, double height, double areaX, double areaY,
                                           double areaWidth, double areaHeight);

/// What the shared colour panel edits: the colour it shows at first, whether
/// it shows alpha, and who it tells. The panel is non-modal and one per
/// process; it edits one target at a time.
struct RT_EXPORT ColorPanel {
    /// Red, green, blue and alpha (0 to 1) as the target holds them.
    std::array<double, 4> color{0, 0, 0, 1};
    bool showsAlpha = true;
    /// Who edits through the panel (compared only, never used).
    const void* owner = nullptr;
    /// The user began a continuous change (a drag of one of the panel's
    /// controls): the changes up to didEndChanges belong together.
    std::function<void()> willBeginChanges;
    /// The colour the user set (while a drag lasts, at every move).
    std::function<void(const std::array<double, 4>& color)> didChangeColor;
    std::function<void()> didEndChanges;
    /// The panel closed while it edited this target.
    std::function<void()> didClose;
};

/// How the program asks the user something. The interface layer installs
/// its own; tests script the answers; a program without interface answers
/// with the default button. Main thread only.
class RT_EXPORT Interaction {
public:
    virtual ~Interaction();
    /// Shows the alert and answers kAlertFirstButton, kAlertSecondButton, ...
    virtual int runAlert(const Alert& alert) = 0;
    /// Shows an alert with its check box and answers its button; checked
    /// receives the box's state when the alert ends. Here: runAlert, the box
    /// keeps its first state.
    virtual int runAlertWithCheckBox(const Alert& alert, bool& checked);
    /// Runs the alert as a sheet on window (null: modally) and calls
    /// completion with its button. Here: at once, through runAlert.
    virtual void beginSheet(const Alert& alert, const void* window, std::function<void(int answer)> completion);
    /// Runs the save panel modally. Here: cancelled (nothing to ask with).
    virtual SavePanelResult runSavePanel(const SavePanel& panel);
    /// Runs the save panel as a sheet on window (null: modally) and calls
    /// completion with the answer. Here: at once, through runSavePanel.
    virtual void beginSavePanelSheet(const SavePanel& panel, const void* window,
                                     std::function<void(const SavePanelResult& result)> completion);
    /// Runs the open panel modally. Here: cancelled (nothing to ask with).
    virtual OpenPanelResult runOpenPanel(const OpenPanel& panel);
    /// Lets the user pick one of the items; none when cancelled. Here: none.
    virtual std::optional<std::size_t> runChoice(const Choice& choice);
    /// Ends the choice being shown as its OK button (accepted: it answers
    /// the item chosen in it) or its Cancel button would; nothing when no
    /// choice is shown. Here: nothing (no choice stays up).
    virtual void endChoice(bool accepted);
    /// The system's warning sound. Here: nothing.
    virtual void beep();
    /// Runs the question modally and answers kQuestionCancel,
    /// kQuestionSecondChoice or kQuestionThirdChoice. Here: cancel, nothing
    /// shown (an interaction without questions never changes anything).
    virtual int runModalQuestion(const Question& question);
    /// Lets the user type a number into a small field at (x, y) of the
    /// screen that shows value: true with the typed number in value, false
    /// when cancelled (value unchanged). Here: false, nothing shown.
    virtual bool runNumberEntry(double x, double y, double& value);
    /// Prints the picture on one page (after the print panel when it asks
    /// for it) and answers whether it was printed. Here: false, nothing
    /// printed (no printer to print with).
    virtual bool runPrintOperation(const PrintPicture& picture);

    /// Shows the shared colour panel on panel's colour, panel's owner its
    /// target (a target it edited before is dropped without being told).
    /// Here: the panel becomes the target, no window is shown.
    virtual void showColorPanel(ColorPanel panel);
    /// When owner is the panel's target: the panel stays as it is and edits
    /// nothing (a target that goes away); else nothing.
    virtual void detachColorPanel(const void* owner);
    /// Closes the panel; its target, if any, is told (didClose).
    virtual void closeColorPanel();
    /// The program set the colour of owner (undo, a keyframe reached, a
    /// script): when owner is the panel's target the panel shows color.
    /// Nobody is told: a colour set here is no change of the user's.
    virtual void setColorPanelColor(const void* owner, const std::array<double, 4>& color);
    /// Whether the panel is shown (with or without a target).
    bool isColorPanelShown() const { return _colorPanelShown; }
    /// The target the panel edits; null when none.
    const void* colorPanelOwner() const { return _colorPanelShown ? _colorPanel.owner : nullptr; }
    /// The colour and alpha setting the panel shows.
    const ColorPanel& colorPanel() const { return _colorPanel; }

    /// What the panel tells its target, as the user works it (a back end
    /// calls these; tests call them as the user would). Nothing without a
    /// target.
    void colorPanelWillBeginChanges();
    void colorPanelDidChangeColor(const std::array<double, 4>& color);
    void colorPanelDidEndChanges();
    /// The user closed the panel: the target is told and dropped.
    void colorPanelDidClose();

    /// The process's interaction; a LogInteraction until one is installed.
    static Interaction& current();
    /// Installs interaction (not owned; null goes back to the default).
    static void install(Interaction* interaction);

    /// Shows the alert through the current interaction on the main thread
    /// and answers its button: at once on the main thread (or when no main
    /// loop is installed), else posted to the main loop and waited for.
    static int runAlertOnMainThread(const Alert& alert);
    /// Shows the alert through the interaction current when it runs, in a
    /// coming pass of the main loop, without waiting; the answer is dropped
    /// (a sheet whose choice nobody reads). Without a main loop it is shown
    /// at once. Safe from any thread.
    static void postAlert(Alert alert);

private:
    ColorPanel _colorPanel;
    bool _colorPanelShown = false;
};

/// Logs each alert and answers its first button.
class RT_EXPORT LogInteraction : public Interaction {
public:
    int runAlert(const Alert& alert) override;
};

/// For tests: records every alert, sheet, question, save panel and choice
/// and answers each from its queue. Once a queue is empty: the first button,
/// cancel for a question and a save panel, none for a choice, and a check
/// box keeps its state.
class RT_EXPORT ScriptedInteraction : public Interaction {
public:
    int runAlert(const Alert& alert) override;
    int runAlertWithCheckBox(const Alert& alert, bool& checked) override;
    void beginSheet(const Alert& alert, const void* window, std::function<void(int answer)> completion) override;
    int runModalQuestion(const Question& question) override;
    SavePanelResult runSavePanel(const SavePanel& panel) override;
    /// The queued answer; a queued path whose extension the panel does not
    /// allow, a folder when only files may be chosen, or more than one path
    /// when only one may be, is refused as the panel would (cancelled).
    OpenPanelResult runOpenPanel(const OpenPanel& panel) override;
    std::optional<std::size_t> runChoice(const Choice& choice) override;
    void beep() override { ++_beeps; }
    /// Records the picture; answers the queued answer, else true.
    bool runPrintOperation(const PrintPicture& picture) override;

    void queueAnswer(int answer) { _answers.push_back(answer); }
    /// The state the next alert's check box ends in.
    void queueCheckBoxState(bool checked) { _checkBoxStates.push_back(checked); }
    void queueQuestionAnswer(int answer) { _questionAnswers.push_back(answer); }
    /// The next save panel's answer. Before answering, the panel's
    /// didChangeToDirectory is told the chosen file's folder.
    void queueSavePanelResult(SavePanelResult result) { _savePanelResults.push_back({std::move(result), false}); }
    /// Chooses path (an absolute file path) and leaves the tags and the
    /// collect options as the panel showed them.
    void queueSavePanelPath(const std::string& path);
    void queueSavePanelCancel() { _savePanelResults.push_back({SavePanelResult::cancelled(), false}); }
    void queueChoice(std::optional<std::size_t> index) { _choices.push_back(index); }
    /// The next open panel chooses these files (none: cancelled).
    void queueOpenPanelPaths(std::vector<std::string> paths) { _openPanelAnswers.push_back(std::move(paths)); }
    void queueOpenPanelCancel() { _openPanelAnswers.emplace_back(); }
    /// Whether the next print operation prints (false: it was cancelled).
    void queuePrintAnswer(bool printed) { _printAnswers.push_back(printed); }

    /// Every alert, sheets included, in order.
    const std::vector<Alert>& alerts() const { return _alerts; }
    /// The window of each sheet, in order.
    const std::vector<const void*>& sheetWindows() const { return _sheetWindows; }
    const std::vector<Question>& questions() const { return _questions; }
    const std::vector<SavePanel>& savePanels() const { return _savePanels; }
    const std::vector<Choice>& choicesShown() const { return _choicesShown; }
    const std::vector<OpenPanel>& openPanels() const { return _openPanels; }
    int beepCount() const { return _beeps; }
    const std::vector<PrintPicture>& prints() const { return _prints; }

private:
    std::deque<int> _answers;
    std::deque<bool> _checkBoxStates;
    std::vector<Alert> _alerts;
    std::vector<const void*> _sheetWindows;
    std::deque<int> _questionAnswers;
    std::vector<Question> _questions;
    std::deque<std::pair<SavePanelResult, bool>> _savePanelResults;
    std::vector<SavePanel> _savePanels;
    std::deque<std::optional<std::size_t>> _choices;
    std::vector<Choice> _choicesShown;
    std::deque<std::vector<std::string>> _openPanelAnswers;
    std::vector<OpenPanel> _openPanels;
    int _beeps = 0;
    std::deque<bool> _printAnswers;
    std::vector<PrintPicture> _prints;
};

} // namespace rt
