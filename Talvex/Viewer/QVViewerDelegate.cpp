/*
 * Supplies do-nothing notifications and fixed answers, so a subclass overrides just the calls it
 * cares about.
 */
#include <Talvex/Viewer/QVViewerDelegate.h>

QVViewerDelegate::~QVViewerDelegate() = default;
void QVViewerDelegate::willRenderFrame(const CMTime&) {}
void QVViewerDelegate::viewerWillPlay(const CMTime&) {}
void QVViewerDelegate::viewerDidPause(const CMTime&) {}
bool QVViewerDelegate::viewerShouldPause() { return false; }
bool QVViewerDelegate::shouldPlayAudio() { return true; }
