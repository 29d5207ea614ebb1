/*
 * Asks in a modal panel whether to reanalyze or to use frame blending and returns the choice as a
 * bool. askAboutReanalysis gets the panel from window(), which builds it through the nib registry
 * on first use, then runs the main loop modally. The buttons call reanalyze or frameBlending,
 * which store _answer and stop that loop while _running is set.
 */
#include <Talvex/UI/QVOpticalFlowInvalidController.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <runtime/MainLoop.h>

#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

QVOpticalFlowInvalidController::QVOpticalFlowInvalidController() = default;

QVOpticalFlowInvalidController::~QVOpticalFlowInvalidController()
{
    if (_window && _window->isVisible())
        _window->close();
}

void QVOpticalFlowInvalidController::registerNib()
{
    if (ui::NibRegistry::contains(kNibName))
        return;
    // The builder gets its controller as an argument, so one registration serves every instance.
    ui::NibRegistry::registerBuilder<QVOpticalFlowInvalidController>(kNibName, [](QVOpticalFlowInvalidController& owner) {
        ui::Application* app = ui::Application::shared();
        if (!app)
            return;
        owner._window = std::make_shared<ui::Panel>(*app, ui::Rect(200, 200, 420, 120), ui::kTitledWindowMask);
        owner._window->setTitle(QVLocalizedUTF8("Optical Flow Invalid Title"));
        ui::View* content = owner._window->contentView();
        owner._message = std::make_shared<WGTextField>(ui::Rect(16, 14, 388, 40));
        owner._message->setEditable(false);
        owner._message->setWraps(true);
        owner._message->setStringValue(QVLocalizedUTF8("Optical Flow Invalid Message"));
        content->addSubview(owner._message);
        owner._frameBlendingButton = std::make_shared<WGButton>(ui::Rect(150, 76, 120, 26));
        owner._frameBlendingButton->setTitle(QVLocalizedUTF8("Optical Flow Error Frame Blending"));
        owner._frameBlendingButton->setAction([&owner](WGButton&) { owner.frameBlending(); });
        content->addSubview(owner._frameBlendingButton);
        // Ends at 284 + 120 = 404, in line with the message's right edge at 16 + 388 = 404.
        owner._reanalyzeButton = std::make_shared<WGButton>(ui::Rect(284, 76, 120, 26));
        owner._reanalyzeButton->setTitle(QVLocalizedUTF8("Optical Flow Error Reanalyze"));
        owner._reanalyzeButton->setAction([&owner](WGButton&) { owner.reanalyze(); });
        content->addSubview(owner._reanalyzeButton);
    });
}

ui::Panel* QVOpticalFlowInvalidController::window()
{
    if (!_window && !_loadTried) {
        // Set before loading, so a load that leaves no window is not tried again on later calls.
        _loadTried = true;
        registerNib();
        ui::NibRegistry::load(kNibName, *this);
    }
    return _window.get();
}

bool QVOpticalFlowInvalidController::askAboutReanalysis()
{
    // Clears an earlier call's answer; a missing panel or loop also yields false, the same as
    // choosing frame blending.
    _answer = false;
    ui::Panel* w = window();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!w || !loop)
        return false;
    w->makeKeyAndOrderFront();
    _running = true;
    // The loop's own result is not read; _answer carries the choice.
    loop->runModal(rt::kModalPanelMode);
    _running = false;
    w->close();
    return _answer;
}

void QVOpticalFlowInvalidController::reanalyze()
{
    _answer = true;
    // Outside the modal run just the answer is stored, so no other modal loop gets stopped.
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(1);
}

void QVOpticalFlowInvalidController::frameBlending()
{
    _answer = false;
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
}
