#pragma once

// The delegate a host may give the effects plug-in manager: told of errors
// and of loaded plug-ins, asked before a bundle or a plug-in is loaded.

#include <extenda/ADNPlugIn.h>
#include <extenda/ExtendaExport.h>

#include <string>

class EXTENDA_EXPORT ADNPlugInManagerDelegate {
public:
    virtual ~ADNPlugInManagerDelegate() = default;

    /// An error of the manager itself.
    virtual void plugInManagerDidFail(const std::string& error) = 0;
    /// An error of one plug-in.
    virtual void plugInDidFail(const ADNPlugIn& plugIn, const std::string& error) = 0;
    /// A plug-in's class was loaded.
    virtual void plugInWasLoaded(const ADNPlugIn& plugIn) = 0;
    /// Whether the bundle at bundlePath may be loaded.
    virtual bool shouldLoadBundle(const std::string& bundlePath) = 0;
    /// Whether the plug-in may be loaded.
    virtual bool shouldLoadPlugIn(const ADNPlugIn& plugIn) = 0;
};
