#pragma once

#include <Talvex/TalvexExport.h>

#include <string>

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

    // Menu commands a bundle performs for the project windows (the document
    // key responder forwards to the first target that answers one).

    /// Whether the object performs `action` (a command name such as
    /// "addEmitter:"); none here.
    virtual bool respondsToAction(const std::string& action) const;
    /// Performs an action the object answers; nothing here.
    virtual void performAction(const std::string& action);
    /// Whether the object validates the actions it performs; no here.
    virtual bool respondsToValidateAction() const;
    /// Whether `action` is enabled now (asked only of an object that
    /// validates).
    virtual bool validateAction(const std::string& action);
};
