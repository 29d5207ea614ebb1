#pragma once

// The small host API objects of a plug-in instance. Most of them answer
// protocols whose calls come with the render-time services; here they stand
// in the registry so that a plug-in finds what its generation offers.

#include <Talvex/Effects/FxFilter/QVExtenda3DAPI.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>
#include <Talvex/Effects/FxFilter/QVExtendaColorGamutHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaTimingAPI.h>
#include <Talvex/Effects/FxFilter/QVFxLightingAPIHandler.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class QVExtendaParameterHandler;
class QVExtendaSharedBase;
class QVProcessControl;

/// The host's properties, one object for the process.
class QV_EXPORT QVExtendaHostPropertiesAPI : public QVExtendaAPIObject, public FxHostPropertiesAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxHostPropertiesAPI)
    static QVExtendaHostPropertiesAPI& sharedHostPropertiesAPI();
    /// "HostVersion": 0x5308000.
    static constexpr std::uint32_t kHostVersion = 0x5308000;

    /// Booleans answer 1 or 0; "TimeBase" is 1 when the engine runs as an
    /// effect host inside the editing application.
    bool numberProperty(const char* key, double* value) const override;
    /// "kFxHostPropertiesKey_GLContextPixelFormatAttributes": 72, 73, 80, 96.
    unsigned numberListProperty(const char* key, double* values, unsigned capacity) const override;
    /// Every number property by key (what out-of-process plug-ins are told
    /// at their process's start).
    std::map<std::string, double> hostProperties() const;
};

/// Whether the render under way on the calling thread was cancelled; one
/// object for the process, made once however many render threads ask first.
class QV_EXPORT QVExtendaProgressAPI : public QVExtendaAPIObject, public FxProgressAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxProgressAPI)
    static QVExtendaProgressAPI& sharedProgressAPI();
    /// The calling thread's abort flag for its render (null outside renders).
    void setControl(const std::atomic<bool>* aborted);
    /// The calling thread's render's process control (null outside
    /// renders): the render counts as cancelled once it is aborted.
    void setProcessControl(const QVProcessControl* control);
    const QVProcessControl* processControl() const;
    bool userHasCancelled() const;
    /// Does nothing; answers false.
    bool updateProgress(double) const { return false; }
};

/// The version the instance was created with.
class QV_EXPORT QVExtendaVersioningAPI : public QVExtendaAPIObject, public FxVersioningAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxVersioningAPI)
    explicit QVExtendaVersioningAPI(QVExtendaSharedBase& plugin) : _plugin(plugin) {}
    std::uint32_t versionAtCreation() const override;
    /// Stores the version and counts the instance's document as edited;
    /// always true.
    bool updateVersionAtCreation(std::uint32_t version) override;

private:
    QVExtendaSharedBase& _plugin;
};

class QV_EXPORT QVFxPrincipalHandler : public QVExtendaAPIObject, public FxPrincipalAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxPrincipalAPI)
};
/// The dynamic-parameter API of an instance, made over its parameter
/// handler. The keyframe queries give no keyframes: each answers error 5
/// (kExtendaError_Unsupported), writes a count of 0 and leaves a record at
/// time kind 2, time zero and every other member zero.
class QV_EXPORT ExtendaAPIHandler : public QVExtendaAPIObject, public FxDynamicParameterAPI,
                                    public FxDynamicParameterAPI_v2, public FxKeyframeAPI, public FxKeyframeAPI_v2,
                                    public FxHostResourcesAPI, public FxWindowAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxDynamicParameterAPI, FxDynamicParameterAPI_v2, FxKeyframeAPI, FxKeyframeAPI_v2,
                         FxHostResourcesAPI, FxWindowAPI)
    explicit ExtendaAPIHandler(QVExtendaParameterHandler* delegate = nullptr) : _delegate(delegate) {}
    /// The description of the keyframe queries' error.
    static constexpr const char* kNoKeyframesText = "Keyframe information is not available for plug-in parameters";

    bool channelCount(std::uint64_t* count, std::uint32_t parmId, FxError* error) override;
    bool keyframeCount(std::uint64_t* count, std::uint32_t parmId, std::uint32_t channelIndex,
                       FxError* error) override;
    bool keyframeInfo(FxKeyframeInfo* info, std::uint32_t parmId, std::uint32_t channelIndex, std::uint32_t index,
                      FxError* error) override;
    QVExtendaParameterHandler* delegate() const { return _delegate; }

private:
    QVExtendaParameterHandler* _delegate;
};
/// Moving the document, selecting the filter, the blending gamma and host
/// resources for in-house plug-ins.
class QV_EXPORT QVExtendaHostPrivateAPI : public QVExtendaAPIObject, public FxHostPrivateAPI,
                                          public FxRenderModelAPIPrivate {
public:
    QV_EXTENDA_PROTOCOLS(FxHostPrivateAPI, FxRenderModelAPIPrivate)
    explicit QVExtendaHostPrivateAPI(QVExtendaSharedBase* plugin = nullptr) : _plugin(plugin) {}
    /// For a plug-in filter on an element of a scene: stops the document's
    /// playback, sets the scene's time and posts notification 2.
    bool navigateToTime(FxTime time) override;
    /// Selects the filter alone in its scene and posts notification 32.
    bool giveEffectUIFocus() override;
    /// The layer's blending gamma, or the default without one.
    float blendingGamma() override;
    /// Through the bundle's resource lookup (the main bundle, else the
    /// framework's, when `bundlePath` is null).
    bool pathForHostResource(const char* name, const char* extension, const char* subDirectory,
                             const char* bundlePath, char* path, std::uint32_t capacity) override;

private:
    QVExtendaSharedBase* _plugin;
};
class QV_EXPORT QVExtendaTemporalImageHandler : public QVExtendaAPIObject, public FxTemporalImageAPI,
                                                public FxTemporalImageAPI_v2 {
public:
    QV_EXTENDA_PROTOCOLS(FxTemporalImageAPI, FxTemporalImageAPI_v2)
    explicit QVExtendaTemporalImageHandler(QVExtendaSharedBase* plugin = nullptr) : _plugin(plugin) {}
    /// While the plug-in renders on this thread: its input source at the
    /// time pulled by a copy of the render's agent, rendered over its domain
    /// and handed over alpha first at the request's depth. The image lives
    /// until the render's context goes.
    bool getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time) override;
    /// The render contexts of the threads that ask for images.
    QVExtendaRenderContextManager* contextManager() { return &_threadContextManager; }

private:
    QVExtendaSharedBase* _plugin;
    QVExtendaRenderContextManager _threadContextManager;
};
/// The plug-in's own parameter interface talking back: edits between
/// startAction and endAction make one document update when any value was
/// written. Answers conformance for the first version of the protocol name
/// only, though it serves all three.
class QV_EXPORT QVExtendaCustomParameterActionAPI : public QVExtendaAPIObject, public FxCustomParameterActionAPI,
                                                    public FxCustomParameterActionAPI_v2,
                                                    public FxCustomParameterActionAPI_v3 {
public:
    explicit QVExtendaCustomParameterActionAPI(QVExtendaSharedBase* plugin = nullptr) : _plugin(plugin) {}
    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxCustomParameterActionAPI, FxCustomParameterActionAPI_v2,
                                  FxCustomParameterActionAPI_v3>(this, name);
    }
    bool conformsToProtocol(const char* name, unsigned) const override
    {
        return qvExtendaSpeaks<FxCustomParameterActionAPI>(name);
    }
    void startAction() override;
    void endAction() override;
    /// 0 without a scene.
    double currentTime() override;
    void documentBounds(double* x, double* y, double* width, double* height) override;
    void currentFxTime(FxTime* time) override;

private:
    QVExtendaParameterHandler* handler() const;
    QVExtendaSharedBase* _plugin;
};
class QV_EXPORT QVExtendaPathHandler : public QVExtendaAPIObject, public FxPathAPI, public FxPathAPI_v2 {
public:
    QV_EXTENDA_PROTOCOLS(FxPathAPI, FxPathAPI_v2)
};
/// Theme colours and fonts: no theme colour is known; the three font IDs
/// are the interface's label, selected-label and italic-label attributes
/// (the header ID too gives the label attributes). Version 1 only.
class QV_EXPORT QVFxAppearanceAPI : public QVExtendaAPIObject, public FxAppearanceAPI {
public:
    bool getThemeColor(double* red, double* green, double* blue, double* alpha, std::uint32_t colorID) override;
    bool getThemeFontAttributes(FxTextAttributes* attributes, std::uint32_t fontID) override;
    void* interfaceForProtocol(const char* name) override { return qvExtendaInterface<FxAppearanceAPI>(this, name); }
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        return qvExtendaSpeaks<FxAppearanceAPI>(name) && version < 2;
    }
};
