// The paste-special panel: three radio toggles, OK and Cancel, run modally.

#include <Talvex/UI/QVTimelinePasteSpecialPanel.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVTimelineModule.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>

QVTimelinePasteSpecialPanel::QVTimelinePasteSpecialPanel() = default;

QVTimelinePasteSpecialPanel::~QVTimelinePasteSpecialPanel()
{
    // Closes a panel that is still on screen before its controls, whose actions hold a bare
    // pointer to this object, are destroyed with it.
    if (_panel && _panel->isVisible())
        _panel->close();
}

std::function<void(QVTimelinePasteSpecialPanel&)>& QVTimelinePasteSpecialPanel::modalHook()
{
    // One hook serves the whole process. It is returned by reference so a caller can assign it,
    // and an empty function means no hook.
    static std::function<void(QVTimelinePasteSpecialPanel&)> hook;
    return hook;
}

bool QVTimelinePasteSpecialPanel::loadPanel()
{
    // The controls are built once and then reused, which is what keeps the last choice between
    // openings.
    if (_panel)
        return true;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return false;
    constexpr double kWidth = 280;
    constexpr double kHeight = 130;
    _panel = std::make_unique<ui::Panel>(*app, ui::Rect(0, 0, kWidth, kHeight), ui::kTitledWindowMask);
    _panel->setTitle(QVLocalizedUTF8("Timeline Paste Special Title"));
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    const auto toggle = [&](const char* key, double y) {
        auto button = std::make_shared<WGButton>(ui::Rect(20, y, kWidth - 40, 20));
        button->setButtonType(WGButton::Type::checkBox);
        button->setTitle(QVLocalizedUTF8(key));
        // The action holds a plain pointer, as a shared one captured by the button's own action
        // would keep the button alive for good.
        WGButton* raw = button.get();
        // Radio behaviour: a click chooses this one and clears the others.
        button->setAction([this, raw](WGButton&) { choose(raw); });
        content->addSubview(button);
        return button;
    };
    _insertToggle = toggle("Timeline Paste Special Insert", 12);
    _overwriteToggle = toggle("Timeline Paste Special Overwrite", 36);
    _replaceToggle = toggle("Timeline Paste Special Replace", 60);
    // Done while building, not on each opening, so Insert is just the first default and later
    // choices survive.
    _insertToggle->setState(WGButton::kOnState);
    _cancelButton = std::make_shared<WGButton>(ui::Rect(kWidth - 180, kHeight - 34, 80, 24));
    _cancelButton->setTitle(QVLocalizedUTF8("Timeline Paste Special Cancel"));
    _cancelButton->setAction([this](WGButton&) { cancelNotify(); });
    _okButton = std::make_shared<WGButton>(ui::Rect(kWidth - 92, kHeight - 34, 80, 24));
    _okButton->setTitle(QVLocalizedUTF8("Timeline Paste Special OK"));
    _okButton->setAction([this](WGButton&) { okNotify(); });
    content->addSubview(_cancelButton);
    content->addSubview(_okButton);
    _panel->setContentView(content);
    return true;
}

void QVTimelinePasteSpecialPanel::choose(WGButton* toggle)
{
    // All three are set in one pass, so at most one stays on. Null matches no toggle and turns
    // them all off.
    for (WGButton* t : {_insertToggle.get(), _overwriteToggle.get(), _replaceToggle.get()})
        if (t)
            t->setState(t == toggle ? WGButton::kOnState : WGButton::kOffState);
}

void QVTimelinePasteSpecialPanel::openWithTimelineController(QVTimelineModule* module)
{
    if (!loadPanel()) {
        rt::Log::error("Unable to load QVTimelinePasteSpecialPanel nib");
        return;
    }
    _timelineController = module;
    // Starting from false leaves all three toggles disabled when there is no module to ask.
    bool canInsert = false, canOverwrite = false, canReplace = false;
    if (module)
        module->validatePasteSpecialCanInsert(&canInsert, &canOverwrite, &canReplace);
    _insertToggle->setEnabled(canInsert);
    _overwriteToggle->setEnabled(canOverwrite);
    _replaceToggle->setEnabled(canReplace);
    // A choice that is not possible moves to the first one that is.
    const auto on = [](const std::shared_ptr<WGButton>& t) { return t->state() == WGButton::kOnState; };
    // At most one branch runs, because at most one toggle is on. With Insert on and just replace
    // possible, the choice moves to Replace. With nothing possible, choose gets null and a later
    // OK pastes nothing.
    if (on(_insertToggle) && !canInsert)
        choose(canOverwrite ? _overwriteToggle.get() : canReplace ? _replaceToggle.get() : nullptr);
    else if (on(_overwriteToggle) && !canOverwrite)
        choose(canInsert ? _insertToggle.get() : canReplace ? _replaceToggle.get() : nullptr);
    else if (on(_replaceToggle) && !canReplace)
        choose(canInsert ? _insertToggle.get() : canOverwrite ? _overwriteToggle.get() : nullptr);

    rt::MainLoop* loop = rt::MainLoop::main();
    // A second call during a modal run still refreshes the toggles above but starts no nested
    // loop.
    if (!loop || _running)
        return;
    _panel->makeKeyAndOrderFront();
    // Set before the loop starts, since cancelNotify ignores calls while this is false and the
    // hook may confirm or cancel from inside the run.
    _running = true;
    // Posted in the modal mode so that the hook runs inside the loop started below; calling it
    // here directly would come before there is a run to stop.
    loop->post(
        [this] {
            if (modalHook())
                modalHook()(*this);
        },
        rt::kModalPanelMode);
    loop->runModal(rt::kModalPanelMode);
    _running = false;
    _panel->close();
}

void QVTimelinePasteSpecialPanel::okNotify()
{
    // The paste happens first, while the panel is still open, and cancelNotify then ends the run.
    // Without a module or a chosen toggle, OK just closes.
    if (_timelineController) {
        if (_insertToggle && _insertToggle->state() == WGButton::kOnState)
            _timelineController->pasteSpecialInsert();
        else if (_overwriteToggle && _overwriteToggle->state() == WGButton::kOnState)
            _timelineController->pasteSpecialOverwrite();
        else if (_replaceToggle && _replaceToggle->state() == WGButton::kOnState)
            _timelineController->pasteSpecialReplace();
    }
    cancelNotify();
}

void QVTimelinePasteSpecialPanel::cancelNotify()
{
    // The flag keeps a stray call from stopping a modal run that this panel did not start.
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
}
