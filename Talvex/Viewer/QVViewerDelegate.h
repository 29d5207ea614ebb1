#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

/// What a canvas viewer tells and asks the one who drives it (the canvas
/// view's delegate). This default answers neutrally: it never asks to pause
/// and always wants sound.
class QV_EXPORT QVViewerDelegate {
public:
    virtual ~QVViewerDelegate();
    virtual void willRenderFrame(const CMTime& time);
    virtual void viewerWillPlay(const CMTime& time);
    virtual void viewerDidPause(const CMTime& time);
    virtual bool viewerShouldPause();
    virtual bool shouldPlayAudio();
};
