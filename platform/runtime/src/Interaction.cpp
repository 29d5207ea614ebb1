/*
 * Sends alerts, panels and questions to one installed Interaction object, so callers need not know
 * who answers. The base class mostly cancels or does nothing, LogInteraction writes alerts to the
 * log, and ScriptedInteraction records each request and plays back queued answers. Base sheet
 * calls run the matching blocking call and hand its answer to the completion before returning. The
 * base class also holds the state of one shared color panel, whose callbacks belong to its current
 * owner.
 */
#include <runtime/Interaction.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <utility>

namespace rt {

namespace {

LogInteraction gDefaultInteraction;
// Null means that the logging default answers.
Interaction* gInteraction = nullptr;

} // namespace

Interaction::~Interaction() = default;

Interaction& Interaction::current()
{
    return gInteraction ? *gInteraction : gDefaultInteraction;
}

// Only the pointer is kept, so the object must outlive its installation. Passing null brings the
// default back.
void Interaction::install(Interaction* interaction)
{
    gInteraction = interaction;
}

// Blocks until there is an answer. On the main thread, or without a loop, the alert runs directly,
// since a main thread waiting for its own queue would never reach the task.
int Interaction::runAlertOnMainThread(const Alert& alert)
{
    MainLoop* loop = MainLoop::main();
    if (!loop || MainLoop::isMainThread())
        return current().runAlert(alert);
    int answer = kAlertFirstButton;
    loop->postAndWait([&] { answer = current().runAlert(alert); });
    return answer;
}

// Does not wait, and the answer is dropped. The closure owns the alert because the caller's copy
// may be gone by then, and the installed object is looked up when the task runs, not when it is
// posted.
void Interaction::postAlert(Alert alert)
{
    MainLoop* loop = MainLoop::main();
    if (!loop) {
        current().runAlert(alert);
        return;
    }
    loop->post([alert = std::move(alert)] { current().runAlert(alert); });
}

int Interaction::runModalQuestion(const Question&) { return kQuestionCancel; }

bool Interaction::runNumberEntry(double, double, double&) { return false; }

bool Interaction::runPrintOperation(const PrintPicture&) { return false; }

// Centers the picture in the area and shrinks it if needed, but never enlarges it. A 200 by 100
// picture in a 100 by 100 area at 0, 0 gets scale 0.5, becomes 100 by 50 and lands at x 0, y 25.
PrintPlacement placePrintPicture(double width, double height, double areaX, double areaY, double areaWidth,
                                 double areaHeight)
{
    PrintPlacement placed;
    // Written as negated comparisons so that NaN is rejected too, which "width <= 0" would let
    // through.
    if (!(width > 0) || !(height > 0) || !(areaWidth > 0) || !(areaHeight > 0))
        return placed;
    const double scale = height <= areaHeight && width <= areaWidth
                             ? 1.0
                             : std::min(areaWidth / width, areaHeight / height);
    placed.width = width * scale;
    placed.height = height * scale;
    placed.x = areaX + (areaWidth - placed.width) / 2;
    placed.y = areaY + (areaHeight - placed.height) / 2;
    return placed;
}

// There is no box to show here, so the alert's initial state is reported as the answer.
int Interaction::runAlertWithCheckBox(const Alert& alert, bool& checked)
{
    checked = alert.checkBoxChecked;
    return runAlert(alert);
}

// The completion runs before this returns, so callers must be ready for it at that point.
void Interaction::beginSheet(const Alert& alert, const void*, std::function<void(int answer)> completion)
{
    const int answer = runAlert(alert);
    if (completion)
        completion(answer);
}

SavePanelResult Interaction::runSavePanel(const SavePanel&)
{
    return SavePanelResult::cancelled();
}

void Interaction::beginSavePanelSheet(const SavePanel& panel, const void*,
                                      std::function<void(const SavePanelResult& result)> completion)
{
    const SavePanelResult result = runSavePanel(panel);
    if (completion)
        completion(result);
}

OpenPanelResult Interaction::runOpenPanel(const OpenPanel&)
{
    return OpenPanelResult::cancelled();
}

std::optional<std::size_t> Interaction::runChoice(const Choice&)
{
    return std::nullopt;
}

void Interaction::endChoice(bool) {}

void Interaction::beep() {}

// Replaces the previous owner and its callbacks without calling its didClose. The fourth color
// component is alpha and stays 1 while the panel does not offer it.
void Interaction::showColorPanel(ColorPanel panel)
{
    _colorPanel = std::move(panel);
    if (!_colorPanel.showsAlpha)
        _colorPanel.color[3] = 1;
    _colorPanelShown = true;
}

// Lets an owner drop its callbacks, for example before it is destroyed. The panel stays shown with
// its color, and a call from anyone but the current owner is ignored.
void Interaction::detachColorPanel(const void* owner)
{
    if (!owner || _colorPanel.owner != owner)
        return;
    const std::array<double, 4> shown = _colorPanel.color;
    const bool alpha = _colorPanel.showsAlpha;
    _colorPanel = ColorPanel{};
    _colorPanel.color = shown;
    _colorPanel.showsAlpha = alpha;
}

// Does not call didChangeColor, so an owner that sets the color is not told of its own change.
void Interaction::setColorPanelColor(const void* owner, const std::array<double, 4>& color)
{
    if (!_colorPanelShown || !owner || _colorPanel.owner != owner)
        return;
    _colorPanel.color = color;
    if (!_colorPanel.showsAlpha)
        _colorPanel.color[3] = 1;
}

void Interaction::closeColorPanel()
{
    if (_colorPanelShown)
        colorPanelDidClose();
}

void Interaction::colorPanelWillBeginChanges()
{
    // A copy: the target may take the panel elsewhere while it is told.
    if (std::function<void()> told = _colorPanel.willBeginChanges; told && _colorPanelShown)
        told();
}

// Stores the new color first and then reports it, so a callback that reads the panel sees the same
// value.
void Interaction::colorPanelDidChangeColor(const std::array<double, 4>& color)
{
    if (!_colorPanelShown)
        return;
    _colorPanel.color = color;
    if (!_colorPanel.showsAlpha)
        _colorPanel.color[3] = 1;
    // Color and callback are both copied, because the callback may replace the panel while it
    // runs.
    const std::array<double, 4> shown = _colorPanel.color;
    if (auto told = _colorPanel.didChangeColor; told)
        told(shown);
}

void Interaction::colorPanelDidEndChanges()
{
    if (std::function<void()> told = _colorPanel.didEndChanges; told && _colorPanelShown)
        told();
}

// The state is cleared before the owner is told. A callback can therefore show the panel again
// without having it wiped afterwards, and a nested close returns at once.
void Interaction::colorPanelDidClose()
{
    if (!_colorPanelShown)
        return;
    std::function<void()> told = std::move(_colorPanel.didClose);
    const std::array<double, 4> shown = _colorPanel.color;
    const bool alpha = _colorPanel.showsAlpha;
    _colorPanel = ColorPanel{};
    _colorPanel.color = shown;
    _colorPanel.showsAlpha = alpha;
    _colorPanelShown = false;
    if (told)
        told();
}

// Builds "title: message (informative text)", leaving out empty parts. Nobody can be asked, so the
// first button is taken as the answer.
int LogInteraction::runAlert(const Alert& alert)
{
    std::string text = alert.title;
    if (!alert.message.empty())
        text += ": " + alert.message;
    if (!alert.informativeText.empty())
        text += " (" + alert.informativeText + ")";
    Log::warning(text);
    return kAlertFirstButton;
}

// Recorded before it is answered, so alerts without a queued answer show up too. Answers are used
// in the order they were queued.
int ScriptedInteraction::runAlert(const Alert& alert)
{
    _alerts.push_back(alert);
    if (_answers.empty())
        return kAlertFirstButton;
    int answer = _answers.front();
    _answers.pop_front();
    return answer;
}

// Box states have a queue of their own, so one can be scripted without the other. With none queued
// the box keeps its initial state.
int ScriptedInteraction::runAlertWithCheckBox(const Alert& alert, bool& checked)
{
    checked = alert.checkBoxChecked;
    if (!_checkBoxStates.empty()) {
        checked = _checkBoxStates.front();
        _checkBoxStates.pop_front();
    }
    return runAlert(alert);
}

// Takes its answer from the same queue as runAlert, so sheets and plain alerts share one order.
void ScriptedInteraction::beginSheet(const Alert& alert, const void* window, std::function<void(int answer)> completion)
{
    _sheetWindows.push_back(window);
    const int answer = runAlert(alert);
    if (completion)
        completion(answer);
}

SavePanelResult ScriptedInteraction::runSavePanel(const SavePanel& panel)
{
    _savePanels.push_back(panel);
    if (_savePanelResults.empty())
        return SavePanelResult::cancelled();
    SavePanelResult result = std::move(_savePanelResults.front().first);
    // Both halves of the entry are read before pop_front destroys it.
    const bool panelState = _savePanelResults.front().second;
    _savePanelResults.pop_front();
    // The flag asks for the panel's own options in the result, as if they had been accepted
    // unchanged.
    if (panelState) {
        result.tagNames = panel.tagNames;
        result.collectMethod = panel.collectMethod;
        result.includeUnused = panel.includeUnused;
    }
    if (result.ok && !result.path.empty() && panel.didChangeToDirectory) {
        // The callback gets the folder of the chosen path: "/tmp/a" gives "/tmp", "/a" gives "/"
        // and "a" gives ".".
        const std::size_t slash = result.path.find_last_of('/');
        panel.didChangeToDirectory(slash == std::string::npos ? std::string(".")
                                   : slash == 0              ? std::string("/")
                                                             : result.path.substr(0, slash));
    }
    return result;
}

void ScriptedInteraction::queueSavePanelPath(const std::string& path)
{
    SavePanelResult result;
    result.ok = true;
    result.path = path;
    _savePanelResults.push_back({std::move(result), true});
}

// Cancels when a queued answer breaks the panel's own rules, such as several paths in a single
// selection. The answer is used up even then.
OpenPanelResult ScriptedInteraction::runOpenPanel(const OpenPanel& panel)
{
    _openPanels.push_back(panel);
    if (_openPanelAnswers.empty())
        return OpenPanelResult::cancelled();
    std::vector<std::string> paths = std::move(_openPanelAnswers.front());
    _openPanelAnswers.pop_front();
    if (paths.empty() || (paths.size() > 1 && !panel.allowsMultipleSelection))
        return OpenPanelResult::cancelled();
    for (const std::string& path : paths) {
        std::error_code error;
        // With an error code this does not throw for a missing path, which simply counts as a
        // file.
        const bool folder = std::filesystem::is_directory(path, error);
        if ((folder && !panel.canChooseDirectories) || (!folder && !panel.canChooseFiles))
            return OpenPanelResult::cancelled();
        if (!folder && !panel.allowedFileTypes.empty()) {
            const std::string extension = std::filesystem::path(path).extension().string();
            // extension() includes the dot while the allowed types are compared without it, so
            // ".txt" becomes "txt". The comparison is case-sensitive.
            const std::string bare = extension.empty() ? std::string() : extension.substr(1);
            if (std::find(panel.allowedFileTypes.begin(), panel.allowedFileTypes.end(), bare) ==
                panel.allowedFileTypes.end())
                return OpenPanelResult::cancelled();
        }
    }
    OpenPanelResult result;
    result.ok = true;
    result.paths = std::move(paths);
    return result;
}

// Succeeds when nothing is queued, unlike the panels and questions, which cancel.
bool ScriptedInteraction::runPrintOperation(const PrintPicture& picture)
{
    _prints.push_back(picture);
    if (_printAnswers.empty())
        return true;
    const bool printed = _printAnswers.front();
    _printAnswers.pop_front();
    return printed;
}

std::optional<std::size_t> ScriptedInteraction::runChoice(const Choice& choice)
{
    _choicesShown.push_back(choice);
    if (_choices.empty())
        return std::nullopt;
    std::optional<std::size_t> answer = _choices.front();
    _choices.pop_front();
    // An index past the offered items counts as no choice: with three items, 3 is already out of
    // range.
    if (answer && *answer >= choice.items.size())
        return std::nullopt;
    return answer;
}

// Uses queued answers in order and cancels once they run out.
int ScriptedInteraction::runModalQuestion(const Question& question)
{
    _questions.push_back(question);
    if (_questionAnswers.empty())
        return kQuestionCancel;
    int answer = _questionAnswers.front();
    _questionAnswers.pop_front();
    return answer;
}

} // namespace rt
