#pragma once

#include <Talvex/TalvexExport.h>

/// The interface components (onscreen controls, inspector controllers, tools
/// and the like) of the core framework's object types, registered under the
/// class identifiers of their factories. No component is registered yet.
class QV_EXPORT QVUIComponents {
public:
    QVUIComponents() = delete;

    /// Registers the components of every object type; start-up calls it
    /// once, after the factories and before the plug-in scan.
    static void addUIComponents();
    /// How many times addUIComponents has run in this process.
    static int registrationCount();
};
