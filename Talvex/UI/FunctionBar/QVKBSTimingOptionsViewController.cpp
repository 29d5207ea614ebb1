/*
 * Sends the timing panel's commands by short identifier and coordinates them with canvas playback.
 * Going to a point interrupts playback and resumes it, marking leaves it alone, and playing the
 * selection stops it first.
 */
#include <Talvex/UI/FunctionBar/QVKBSTimingOptionsViewController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/QVCanvasModule.h>

QVKBSTimingOptionsViewController::QVKBSTimingOptionsViewController(QVDocument* document)
    : QVKBSAbstractBaseViewController(document),
      _goTo(QVLocalizedString("KBS - (Timing) Go To:", QVKBS_StringTable).toUTF8())
{
}

void QVKBSTimingOptionsViewController::goTo(const char* shortIdentifier)
{
    QVCanvasModule* canvas = QVKBSDocumentFunctionBarManager::canvasModuleForDocumentOwner(&documentOwnerController());
    // When playing, the order is pause, move, play, so the jump happens while the canvas is
    // stopped and playback continues from the new place. A stopped canvas stays stopped, and
    // without a canvas the command is still sent.
    if (canvas && canvas->isPlaying()) {
        canvas->pause(nullptr);
        callSelectorWithShortIdentifier(shortIdentifier);
        canvas->play(nullptr);
        return;
    }
    callSelectorWithShortIdentifier(shortIdentifier);
}

void QVKBSTimingOptionsViewController::onGoToIn() { goTo(QVKBS_SID_Timing_GoToIn); }
void QVKBSTimingOptionsViewController::onGoToOut() { goTo(QVKBS_SID_Timing_GoToOut); }
void QVKBSTimingOptionsViewController::onMarkIn() { callSelectorWithShortIdentifier(QVKBS_SID_Timing_MarkIn); }
void QVKBSTimingOptionsViewController::onMarkOut() { callSelectorWithShortIdentifier(QVKBS_SID_Timing_MarkOut); }

void QVKBSTimingOptionsViewController::onPlaySelection()
{
    QVCanvasModule* canvas = QVKBSDocumentFunctionBarManager::canvasModuleForDocumentOwner(&documentOwnerController());
    // Playback already running is stopped before the command is sent, and unlike goTo no play call
    // follows here.
    if (canvas && canvas->isPlaying())
        canvas->pause(nullptr);
    callSelectorWithShortIdentifier(QVKBS_SID_Timing_PlaySelection);
}
