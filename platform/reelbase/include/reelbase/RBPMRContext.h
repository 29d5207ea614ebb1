#pragma once

#include <reelbase/ReelbaseExport.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RBPMRInstrument;

/// The performance-measurement facility's shared state: its parameters and
/// its named instruments. Made on first use, never destroyed (timers may
/// report during static tear-down). Safe from any thread.
class RB_EXPORT RBPMRContext {
public:
    static RBPMRContext& sharedInstance();

    /// Adds or replaces parameters. "enable" = "YES" switches the facility on
    /// and "NO" off (RBPMR::setEnabled); "defaultInstrument" names the output
    /// format the caller wants ("XML", "TeeXML"): it is kept and answered by
    /// parameter, since the recorder here stays in memory whatever it says.
    void setParameters(const std::map<std::string, std::string>& parameters);
    /// A parameter's value; empty when not set.
    std::string parameter(const std::string& key) const;

    /// The instrument with this name, made on first request and kept for the
    /// life of the process (the pointer stays valid).
    RBPMRInstrument* instrument(const std::string& name);
    /// Names of the instruments made so far, in order of making.
    std::vector<std::string> instrumentNames() const;

private:
    RBPMRContext();
    ~RBPMRContext();

    mutable std::mutex _mutex;
    std::map<std::string, std::string> _parameters;
    std::vector<std::unique_ptr<RBPMRInstrument>> _instruments;
};
