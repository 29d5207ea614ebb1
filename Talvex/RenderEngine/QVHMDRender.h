#pragma once

#include <Talvex/TalvexExport.h>

/// The headset output. No headset is driven yet, so nothing renders to one.
class QV_EXPORT QVHMDRender {
public:
    static bool isRenderingToHMD();
};
