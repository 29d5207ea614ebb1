#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <runtime/Interaction.h>

#include <optional>

/// One warning alert of one button, shown on the main thread: as a sheet on
/// the application's main window, or modally when there is no main window
/// or a modal session runs (the main loop is in its modal-panel mode). The
/// user's choice is not reported. The helper keeps its own copies of the
/// texts.
class QV_EXPORT QVErrorDialogHelper {
public:
    /// title: the alert's message text; message: its informative text;
    /// okButton: the button's text (none: the default button).
    QVErrorDialogHelper(const KWString& title, const KWString& message,
                        std::optional<KWString> okButton = std::nullopt);

    /// The alert it shows.
    rt::Alert alert() const;
    /// Shows the alert through the current interaction (main thread): as a
    /// sheet on window, or on the main window when window is null.
    void beginAlertSheet(const void* window = nullptr) const;
    /// Runs beginAlertSheet in a coming pass of the main loop, without
    /// waiting (the request keeps the helper); without a main loop, at once.
    /// Safe from any thread.
    static void post(QVErrorDialogHelper helper);

private:
    KWString _title;
    KWString _message;
    std::optional<KWString> _okButton;
};
