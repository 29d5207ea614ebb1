#pragma once

// The shapes framework's inspector components, registered once per process.

#include <Talvex/TalvexExport.h>

class QV_EXPORT QVContourkitInspectorComponents {
public:
    /// The first call registers the vertex list of shape channels with the
    /// process's component registry; later calls do nothing. Answers whether
    /// this call registered it.
    static bool addComponents();
};
