#pragma once

#include <Talvex/TalvexExport.h>

/// Told by a canvas view which GPU virtual screen its context renders on
/// (a window controller may adopt it).
class QV_EXPORT QVCurrentVirtualScreenDelegate {
public:
    virtual ~QVCurrentVirtualScreenDelegate();
    virtual void setCurrentVirtualScreen(int screen) = 0;
};
