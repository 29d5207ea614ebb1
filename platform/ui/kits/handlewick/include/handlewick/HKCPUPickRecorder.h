#pragma once

// A CPU stand-in for GL selection mode: while one lives, the GL calls of
// the calling thread go to it instead of a context. It keeps the model-view
// and projection stacks, clips every point, line and polygon drawn between
// begin and end against the view volume, and writes hit records into the
// selection buffer exactly as GL_SELECT does (a record at each name-stack
// change after a hit, and at the return to render mode), so the kit's
// picking code runs unchanged on either.

#include <handlewick/HandlewickExport.h>

#include <memory>

class HK_EXPORT HKCPUPickRecorder {
public:
    /// viewport: the view's size in pixels (the answer to GL_VIEWPORT).
    HKCPUPickRecorder(int viewportWidth, int viewportHeight);
    ~HKCPUPickRecorder();
    HKCPUPickRecorder(const HKCPUPickRecorder&) = delete;
    HKCPUPickRecorder& operator=(const HKCPUPickRecorder&) = delete;

    static bool activeOnThisThread();

    struct State;

private:
    std::unique_ptr<State> _state;
    State* _previous;
    std::unique_ptr<struct HKCPUPickOverride> _override;
};
