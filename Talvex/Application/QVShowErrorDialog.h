#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

/// Tells the user about an error with a warning alert of one button: the
/// title is the alert's message text, `message` its informative text, and
/// `okButton` (when given) the button's text.
///
/// Every request is counted per title and message pair for the life of the
/// process. With `showOnce` an alert is shown only for the first request of
/// its pair; without it, every time. The alert is shown on the main thread
/// (posted to the main loop without waiting, through rt::Interaction); the
/// user's choice is not reported.
///
/// While the application runs without interface (QVApplication::noUI) nothing
/// is counted or shown. Safe from any thread.
QV_EXPORT void QVShowErrorDialog(const KWString& title, const KWString& message, bool showOnce,
                                 const KWString* okButton = nullptr);

/// QVShowErrorDialog's counting and showing, for alerts whose shown text
/// adds to the message: counted under title and `message`, shown with
/// `shownMessage` as the informative text.
QV_EXPORT void QVShowCountedErrorDialog(const KWString& title, const KWString& message, const KWString& shownMessage,
                                        bool showOnce, const KWString* okButton = nullptr);

/// How often an alert with this title and message was asked for.
QV_EXPORT std::uint32_t QVErrorDialogRequestCount(const KWString& title, const KWString& message);

/// How a counted alert reaches the user: the interface installs its presenter
/// when the framework loads; without one nothing is shown. Answers the
/// presenter it replaces (to put back).
using QVErrorDialogPresenter = void (*)(const KWString& title, const KWString& message, const KWString* okButton);
QV_EXPORT QVErrorDialogPresenter QVSetErrorDialogPresenter(QVErrorDialogPresenter presenter);
