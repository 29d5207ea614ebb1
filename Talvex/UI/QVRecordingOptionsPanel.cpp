/*
 * Runs a small modal dialog for recording choices, which are kept in the preference manager and
 * mirrored as flags on the current document's scene when there is one. The controls are built
 * once, on first need, by a builder in the nib registry, and are then filled from the preferences.
 * OK writes the controls back and ends the modal run with 1; Cancel and closing the window end it
 * with 0 and write nothing.
 */
#include <Talvex/UI/QVRecordingOptionsPanel.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGMatrix.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <atomic>
#include <string>

namespace {

const char* const roKNib = "QVRecordingOptions";
constexpr double roKWidth = 320;
constexpr double roKHeight = 176;

// Counts the calls to openDialog, including those whose load fails; it is not lowered when a
// dialog closes.
std::atomic<int> gRecordingPanelOpenCount{0};
// Null while no dialog runs; openDialog sets it for the length of its modal run.
QVRecordingOptionsPanel* gShownRecordingPanel = nullptr;

std::string recordingText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

} // namespace

void QVRegisterRecordingOptionsNib()
{
    // Makes repeated calls harmless, so loadNib can register without knowing whether it was done
    // before.
    if (ui::NibRegistry::contains(roKNib))
        return;
    ui::NibRegistry::registerBuilder<QVRecordingOptionsPanel>(roKNib, [](QVRecordingOptionsPanel& owner) {
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, roKWidth, roKHeight));
        auto label = std::make_shared<WGTextField>(ui::Rect(16, 12, 288, 20));
        label->setStringValue(recordingText("Recording Options Thinning"));
        label->setEditable(false);
        content->addSubview(label);
        owner._recordingOptions = std::make_shared<WGMatrix>(ui::Rect(24, 36, 280, 60), 20);
        // The tags 0, 1 and 2 are the very values kept as the recording option; load and save pass
        // them through unchanged, so renumbering a row changes the meaning of stored preferences.
        owner._recordingOptions->addRow(recordingText("Recording Options Thinning Off"), 0);
        owner._recordingOptions->addRow(recordingText("Recording Options Thinning Reduced"), 1);
        owner._recordingOptions->addRow(recordingText("Recording Options Thinning Peaks"), 2);
        content->addSubview(owner._recordingOptions);
        owner._record = std::make_shared<WGButton>(ui::Rect(16, 104, 288, 20));
        owner._record->setButtonType(WGButton::Type::checkBox);
        // The title is a negative, so the box is on when recording during playback is off. Both
        // load and save turn the value round.
        owner._record->setTitle(recordingText("Recording Options Do Not Record While Playing"));
        content->addSubview(owner._record);
        // Cancel runs from 320 - 196 = 124 to 208 and OK from 220 to 304, which leaves 12 points
        // between them and 16 at the right edge.
        owner._recordCancel = std::make_shared<WGButton>(ui::Rect(roKWidth - 196, roKHeight - 40, 84, 24));
        owner._recordCancel->setTitle(recordingText("Recording Options Cancel"));
        owner._recordOk = std::make_shared<WGButton>(ui::Rect(roKWidth - 100, roKHeight - 40, 84, 24));
        owner._recordOk->setTitle(recordingText("Recording Options OK"));
        content->addSubview(owner._recordCancel);
        content->addSubview(owner._recordOk);
        QVRecordingOptionsPanel* self = &owner;
        owner._recordOk->setAction([self](WGButton&) { self->recordOk(); });
        owner._recordCancel->setAction([self](WGButton&) { self->recordCancel(); });
        // Handing over the content view is what tells loadNib that the build succeeded.
        owner._contentView = content;
    });
}

QVRecordingOptionsPanel::QVRecordingOptionsPanel() = default;

QVRecordingOptionsPanel::~QVRecordingOptionsPanel()
{
    if (_panel) {
        // Cleared first, so that the window going away cannot call back into a panel being
        // destroyed.
        _panel->willClose = nullptr;
        _panel->orderOut();
    }
}

int QVRecordingOptionsPanel::openCount() { return gRecordingPanelOpenCount.load(); }
QVRecordingOptionsPanel* QVRecordingOptionsPanel::shownPanel() { return gShownRecordingPanel; }

bool QVRecordingOptionsPanel::loadNib()
{
    if (_loaded)
        return _contentView != nullptr;
    // Set before the attempt, so a failed load is not tried again: later calls find no content
    // view and return false.
    _loaded = true;
    QVRegisterRecordingOptionsNib();
    if (!ui::NibRegistry::load(roKNib, *this) || !_contentView) {
        rt::Log::error("Unable to load QVRecordingOptions nib");
        _contentView.reset();
        return false;
    }
    // Without an application the controls are still built and usable through contentView, while
    // window gives null.
    if (ui::Application* app = ui::Application::shared()) {
        _panel = std::make_unique<ui::Window>(*app, ui::Rect(220, 220, roKWidth, roKHeight),
                                              ui::kTitledWindowMask | ui::kClosableWindowMask);
        _panel->setTitle(recordingText("Recording Options Title"));
        _panel->setContentView(_contentView);
        _panel->willClose = [this] { windowWillClose(); };
    }
    // Must come after the builder has run, since awakeFromNib uses the option matrix without
    // testing it.
    awakeFromNib();
    return true;
}

ui::View* QVRecordingOptionsPanel::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVRecordingOptionsPanel::window()
{
    loadNib();
    return _panel.get();
}

void QVRecordingOptionsPanel::awakeFromNib()
{
    _recordingOptions->setAllowsEmptySelection(false);
    load();
    const char* const tips[] = {"Recoding Options Off Tooltip", "Recoding Options Reduced Tooltip",
                                "Recoding Options Peaks Tooltip"};
    for (int row = 0; row < 3; ++row)
        if (WGButton* cell = _recordingOptions->cellAtRow(row))
            cell->setToolTip(recordingText(tips[row]));
}

void QVRecordingOptionsPanel::load()
{
    if (!_recordingOptions || !_record)
        return;
    const int stored = getRecordingOptions();
    // Tags are looked up as 0 up to the number of rows, so they must stay consecutive. With 1
    // stored, cell 1 goes on and cells 0 and 2 go off; a value outside the range leaves every cell
    // off.
    for (int tag = 0; tag < _recordingOptions->numberOfRows(); ++tag)
        if (WGButton* cell = _recordingOptions->cellWithTag(tag))
            cell->setState(tag == stored ? WGButton::kOnState : WGButton::kOffState);
    _record->setState(getRecordKeyFrames() ? WGButton::kOffState : WGButton::kOnState);
}

void QVRecordingOptionsPanel::save()
{
    if (!_recordingOptions || !_record)
        return;
    // The first cell that is on decides. If none is on, the stored option stays as it was.
    for (int tag = 0; tag < _recordingOptions->numberOfRows(); ++tag)
        if (WGButton* cell = _recordingOptions->cellWithTag(tag); cell && cell->state() == WGButton::kOnState) {
            setRecordingOptions(tag);
            break;
        }
    setRecordKeyFrames(_record->state() == WGButton::kOffState);
}

bool QVRecordingOptionsPanel::openDialog()
{
    gRecordingPanelOpenCount.fetch_add(1);
    if (!loadNib())
        return false;
    // The panel shown before is put back afterwards, so a dialog opened during another one's run
    // does not lose track of the outer one.
    QVRecordingOptionsPanel* outer = gShownRecordingPanel;
    gShownRecordingPanel = this;
    // Only recordOk ends the run with 1, so true means that the choices were saved.
    const bool ok = QVRunModalWindow(_panel.get(), _running) == 1;
    gShownRecordingPanel = outer;
    return ok;
}

void QVRecordingOptionsPanel::endModal(int code)
{
    // Without this test, a button action or a window closing outside the panel's own run could
    // stop a modal run that belongs to another window.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVRecordingOptionsPanel::recordOk()
{
    // Saving comes first, so the new values are in place by the time openDialog returns.
    save();
    endModal(1);
}

void QVRecordingOptionsPanel::recordCancel() { endModal(0); }
void QVRecordingOptionsPanel::windowWillClose() { endModal(0); }

// Looked up afresh on each call, so the flags go to whichever document is current then. Null at
// any step makes the setters change the preferences alone.
QVScene* QVRecordingOptionsPanel::scene()
{
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    return document ? document->getScene() : nullptr;
}

int QVRecordingOptionsPanel::getRecordingOptions() { return QVPreferenceManager::Instance()->getRecordingOptions(); }

void QVRecordingOptionsPanel::setRecordingOptions(int options)
{
    QVPreferenceManager::Instance()->setRecordingOptions(options);
    QVScene* s = scene();
    if (!s)
        return;
    // The two flags exclude each other: option 2 sets the second and clears the first, while 0 or
    // any other value clears both.
    if (options == 1) {
        s->setFlag(QVScene::kFlagRecordingOption1);
        s->resetFlag(QVScene::kFlagRecordingOption2);
    } else if (options == 2) {
        s->setFlag(QVScene::kFlagRecordingOption2);
        s->resetFlag(QVScene::kFlagRecordingOption1);
    } else {
        s->resetFlag(QVScene::kFlagRecordingOption1 | QVScene::kFlagRecordingOption2);
    }
}

bool QVRecordingOptionsPanel::getRecordKeyFrames() { return QVPreferenceManager::Instance()->getRecordWhilePlayback(); }

void QVRecordingOptionsPanel::setRecordKeyFrames(bool record)
{
    // The preference is written even without a scene; the flag on the scene then follows the same
    // value, not the inverted state of the check box.
    QVPreferenceManager::Instance()->setRecordWhilePlayback(record);
    if (QVScene* s = scene()) {
        if (record)
            s->setFlag(QVScene::kFlagRecordWhilePlaying);
        else
            s->resetFlag(QVScene::kFlagRecordWhilePlaying);
    }
}
