#pragma once

// The lights that shine on a plug-in's object, collected while the host
// renders the plug-in: the instance opens an access before each render and
// ends it after. Each thread keeps its own list, so renders on several
// threads each see their own lights; nested accesses on one thread share
// the list the outermost one collected.

#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

#include <Vantrix/VxLightSet.h>

#include <memory>

class QVExtendaSharedBase;
class QVRenderState;

class QV_EXPORT QVFxLightingAPIHandler : public QVExtendaAPIObject, public FxLightingAPI, public FxLightingAPI_v2 {
public:
    /// The calling thread's record.
    struct QVFxLightingAPIData {
        bool access = false;
        std::unique_ptr<VxLightSet> lights;
        /// Accesses not yet ended that found the plug-in's group.
        int depth = 0;
        /// Accesses not yet ended, found group or not.
        int open = 0;
    };
    static QVFxLightingAPIData& threadData();

    explicit QVFxLightingAPIHandler(QVExtendaSharedBase* plugin = nullptr) : _plugin(plugin) {}
    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxLightingAPI, FxLightingAPI_v2>(this, name);
    }
    /// Both protocols, version 1.
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        return qvExtendaSpeaks<FxLightingAPI, FxLightingAPI_v2>(name) && version <= 1;
    }

    /// Opens an access: the outermost one of a thread collects the lights
    /// the instance's parent group shows plug-ins at `state`. Without such a
    /// group the access is open with no lights (and the depth unchanged).
    void beginLightAccess(const QVRenderState& state);
    /// Ends one access; the outermost frees the list, and the last one open
    /// closes the access.
    void endLightAccess();

    /// Outside an access logs that the plug-in asked at an invalid time;
    /// answers the list's count either way.
    std::uint32_t numberOfLightsAtTime(double time) override;
    bool lightInfo(FxLightInfo* info, std::uint32_t index, double time, FxError* error) override;
    std::uint32_t numberOfLightsAtFxTime(FxTime time) override;
    bool lightInfoAtFxTime(FxLightInfo* info, std::uint32_t index, FxTime time, FxError* error) override;

private:
    std::string displayName() const;
    QVExtendaSharedBase* _plugin;
};
