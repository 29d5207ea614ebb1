#pragma once

#include <Vantrix/VantrixExport.h>

/// Hears from a workspace (VxWorkspace) when its subjects change.
class VX_EXPORT VxWorkspaceDelegate {
public:
    virtual ~VxWorkspaceDelegate();
    virtual void subjectsChanged() = 0;
};
