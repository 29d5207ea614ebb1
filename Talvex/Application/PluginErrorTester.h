#pragma once

#include <Talvex/TalvexExport.h>

#include <extenda/ADNPlugInManagerDelegate.h>

/// A delegate for the effects plug-in manager that lets everything load and
/// ignores what it is told: the error reports and the loaded-plug-in report
/// do nothing, both questions are answered yes. Nothing installs it.
class QV_EXPORT PluginErrorTester : public ADNPlugInManagerDelegate {
public:
    void plugInManagerDidFail(const std::string& error) override;
    void plugInDidFail(const ADNPlugIn& plugIn, const std::string& error) override;
    void plugInWasLoaded(const ADNPlugIn& plugIn) override;
    /// Yes.
    bool shouldLoadBundle(const std::string& bundlePath) override;
    /// Yes.
    bool shouldLoadPlugIn(const ADNPlugIn& plugIn) override;
};
