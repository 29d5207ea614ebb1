/*
 * Shows one warning alert, at once or through the main loop. Loading the library installs a
 * presenter that wraps an error's texts in a helper and posts it; beginAlertSheet later chooses
 * between a sheet and a modal alert.
 */
#include <Talvex/UI/QVErrorDialogHelper.h>

#include <Talvex/Application/QVShowErrorDialog.h>

#include <runtime/MainLoop.h>
#include <ui/Application.h>

#include <utility>

QVErrorDialogHelper::QVErrorDialogHelper(const KWString& title, const KWString& message,
                                         std::optional<KWString> okButton)
    : _title(title), _message(message), _okButton(std::move(okButton))
{
}

rt::Alert QVErrorDialogHelper::alert() const
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = _title.toUTF8();
    alert.informativeText = _message.toUTF8();
    if (_okButton)
        alert.buttons.push_back(_okButton->toUTF8());
    return alert;
}

void QVErrorDialogHelper::beginAlertSheet(const void* window) const
{
    if (!window) {
        // Posted alerts arrive here without a window, so the main window is the one at the time of
        // showing, not of posting.
        const ui::Application* application = ui::Application::shared();
        window = application ? application->mainWindow() : nullptr;
    }
    const rt::MainLoop* loop = rt::MainLoop::main();
    const bool modalSession = loop && loop->currentMode() == rt::kModalPanelMode;
    if (!window || modalSession)
        rt::Interaction::current().runAlert(alert());
    else
        rt::Interaction::current().beginSheet(alert(), window, {});
}

void QVErrorDialogHelper::post(QVErrorDialogHelper helper)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    // Without a loop the alert runs on the calling thread, before post returns.
    if (!loop) {
        helper.beginAlertSheet();
        return;
    }
    loop->post([helper = std::move(helper)] { helper.beginAlertSheet(); });
}

namespace {

// The framework's counted alerts are shown through this helper from the moment the library is loaded.
[[maybe_unused]] const bool gErrorDialogHelperInstalled = [] {
    // okButton may be null, which means the default button. Its text is copied now because the
    // posted alert may be shown after this call has returned.
    QVSetErrorDialogPresenter([](const KWString& title, const KWString& message, const KWString* okButton) {
        QVErrorDialogHelper::post(
            QVErrorDialogHelper(title, message, okButton ? std::optional<KWString>(*okButton) : std::nullopt));
    });
    return true;
}();

} // namespace
