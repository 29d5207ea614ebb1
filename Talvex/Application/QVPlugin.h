#pragma once

#include <Talvex/TalvexExport.h>

/// The base of the principal object of a plug-in bundle. Creating the
/// principal object registers the bundle's factories and interface
/// components; the application keeps it until it is destroyed.
///
/// A ".qvb" bundle's entry function `void* entry(void* host)` receives the
/// `QVApplication*` and returns its principal object as a `QVPlugin*` made
/// with `new` (the application owns and deletes it), or null when it has
/// none.
class QV_EXPORT QVPlugin {
public:
    QVPlugin() = default;
    virtual ~QVPlugin();
    QVPlugin(const QVPlugin&) = delete;
    QVPlugin& operator=(const QVPlugin&) = delete;

    /// Called once launching has finished; does nothing here.
    virtual void applicationDidFinishLaunching();
};
