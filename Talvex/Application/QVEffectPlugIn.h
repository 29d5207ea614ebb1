#pragma once

#include <Talvex/TalvexExport.h>

#include <string>

class QVExtendaParameterHandler;

/// One effect plug-in as the outside plug-in manager serves it: its UUID, its
/// class name, its version property and the parameters it asks the host for.
/// The plug-in's images are made elsewhere; a filter or generator keeps a
/// shared handle on the description it was bound to.
class QV_EXPORT QVEffectPlugIn {
public:
    virtual ~QVEffectPlugIn();

    /// The plug-in's UUID in its text form ("D4902242-F23A-...").
    virtual std::string uuid() const = 0;
    /// The plug-in's class name ("KOLCircleBlur").
    virtual std::string className() const = 0;
    /// The version property as the plug-in states it (may be empty).
    virtual std::string versionProperty() const;
    /// Adds the plug-in's own parameters through the handler (into its
    /// current folder). Nothing here.
    virtual void addParameters(QVExtendaParameterHandler& handler) const;
};
