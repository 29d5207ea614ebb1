#pragma once

#include <Talvex/TalvexExport.h>

class QVApplication;

/// The last start-up step: finds and loads the plug-in bundles and effect
/// plug-ins into the application. Nothing is scanned yet.
class QV_EXPORT QVPluginScan {
public:
    QVPluginScan() = delete;

    /// Scans for the application; start-up calls it once.
    static void scanPlugins(QVApplication& application);
    /// How many scans have run in this process.
    static int scanCount();
};
