#pragma once

#include <Talvex/UI/QVCanvasModule.h>

class QVGLViewer;
class QVViewerState;

// The canvas module's active viewer and its state, answered once the module
// keeps them (null before).
template <class Module>
QVGLViewer* canvasActiveView(const Module* module)
{
    if constexpr (requires { module->activeView(); })
        return module ? module->activeView() : nullptr;
    else
        return nullptr;
}

template <class Module>
QVViewerState* canvasActiveViewerState(const Module* module)
{
    if constexpr (requires { module->activeViewerState(); })
        return module ? module->activeViewerState() : nullptr;
    else
        return nullptr;
}
