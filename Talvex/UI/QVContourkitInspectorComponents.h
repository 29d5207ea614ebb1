#pragma once

// The shapes framework's inspector components, registered once in the
// process's registry.

#include <Talvex/TalvexExport.h>

class QV_EXPORT QVContourkitInspectorComponents {
public:
    /// Registers the vertex list of shape channels with the process's
    /// component registry unless the registry holds it already (a later
    /// call does nothing; one after a test emptied the registry registers it
    /// again). Answers whether this call registered it.
    static bool addComponents();
};
