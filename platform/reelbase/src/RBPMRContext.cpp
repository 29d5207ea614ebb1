#include <reelbase/RBPMRContext.h>

#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRInstrument.h>

RBPMRContext::RBPMRContext() = default;
RBPMRContext::~RBPMRContext() = default;

RBPMRContext& RBPMRContext::sharedInstance()
{
    // Never destroyed: timers and instruments may be used during exit.
    static RBPMRContext* instance = new RBPMRContext;
    return *instance;
}

void RBPMRContext::setParameters(const std::map<std::string, std::string>& parameters)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [key, value] : parameters)
            _parameters[key] = value;
    }
    const auto enable = parameters.find("enable");
    if (enable != parameters.end()) {
        if (enable->second == "YES")
            RBPMR::setEnabled(true);
        else if (enable->second == "NO")
            RBPMR::setEnabled(false);
    }
}

std::string RBPMRContext::parameter(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _parameters.find(key);
    return it == _parameters.end() ? std::string() : it->second;
}

RBPMRInstrument* RBPMRContext::instrument(const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& instrument : _instruments) {
        if (instrument->name() == name)
            return instrument.get();
    }
    _instruments.push_back(std::make_unique<RBPMRInstrument>(name));
    return _instruments.back().get();
}

std::vector<std::string> RBPMRContext::instrumentNames() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> names;
    names.reserve(_instruments.size());
    for (const auto& instrument : _instruments)
        names.push_back(instrument->name());
    return names;
}
