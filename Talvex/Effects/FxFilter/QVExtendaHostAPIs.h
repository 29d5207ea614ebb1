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
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPtr.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ADNPlugInService;
class QVElement;
class QVExtendaParameterHandler;
class QVExtendaSharedBase;
class QVProcessControl;
class QVRenderState;
class QVRotoshape;
struct QVTextAttributeSet;

/// The host's properties, one object for the process.
class QV_EXPORT QVExtendaHostPropertiesAPI : public QVExtendaAPIObject, public FxHostPropertiesAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxHostPropertiesAPI)
    static QVExtendaHostPropertiesAPI& sharedHostPropertiesAPI();
    /// Forgets the shared object: the next sharedHostPropertiesAPI makes a
    /// new one. The object itself stays for the instances that hold it.
    static void releaseSharedHostPropertiesAPI();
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
    /// As releaseSharedHostPropertiesAPI, for the progress object.
    static void releaseSharedProgressAPI();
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

/// What the principal handler asks of its delegate: the service behind an
/// out-of-process plug-in.
class QV_EXPORT ExtendaPrincipalDelegate {
public:
    virtual ~ExtendaPrincipalDelegate() = default;
    /// The service of the plug-in's process; null for a plug-in that runs
    /// in the host's process.
    virtual ADNPlugInService* fxServiceProxy() const = 0;
};

/// The principal of a plug-in instance: for a plug-in whose objects run in
/// a process of their own, the service that runs them.
class QV_EXPORT QVFxPrincipalDelegate : public ExtendaPrincipalDelegate {
public:
    explicit QVFxPrincipalDelegate(const QVExtendaSharedBase& plugin) : _plugin(plugin) {}
    ADNPlugInService* fxServiceProxy() const override;

private:
    const QVExtendaSharedBase& _plugin;
};

/// Answers the principal protocol; owns the instance's principal delegate.
class QV_EXPORT FxPrincipalAPIHandler : public QVExtendaAPIObject, public FxPrincipalAPI {
public:
    QV_EXTENDA_PROTOCOLS(FxPrincipalAPI)
    explicit FxPrincipalAPIHandler(std::unique_ptr<ExtendaPrincipalDelegate> delegate = nullptr)
        : _delegate(std::move(delegate))
    {
    }
    ExtendaPrincipalDelegate* delegate() const { return _delegate.get(); }
    /// The delegate's service while it runs; null while it is down (or for
    /// a plug-in in the host's process).
    ADNPlugInService* servicePrincipal() const;

private:
    std::unique_ptr<ExtendaPrincipalDelegate> _delegate;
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
    bool URLForHostResource(const char* name, const char* extension, const char* subDirectory,
                            const char* bundlePath, char* path, std::uint32_t capacity) override;
    /// In the bundle registered under `bundleIdentifier`; the host's
    /// resources for a null identifier or one no bundle has.
    bool URLForHostResourceInBundleWithIdentifier(const char* name, const char* extension, const char* subDirectory,
                                                  const char* bundleIdentifier, char* path,
                                                  std::uint32_t capacity) override;

private:
    QVExtendaSharedBase* _plugin;
};
class QV_EXPORT QVExtendaTemporalImageHandler : public QVExtendaAPIObject, public FxTemporalImageAPI,
                                                public FxTemporalImageAPI_v2 {
public:
    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxTemporalImageAPI, FxTemporalImageAPI_v2>(this, name);
    }
    /// Versions 0 and 1 of either protocol.
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        return version <= 1 && qvExtendaSpeaks<FxTemporalImageAPI, FxTemporalImageAPI_v2>(name);
    }
    /// Watches for the application's end, after which every retrieval
    /// refuses.
    explicit QVExtendaTemporalImageHandler(QVExtendaSharedBase* plugin = nullptr);
    ~QVExtendaTemporalImageHandler() override;

    /// The filter's input (`getInput…`) or its object's unfiltered source
    /// (`getSource…`) at `time` as a bitmap or texture: retrieveInput with
    /// that kind and source flag.
    bool getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time) override;
    bool getInputTexture(FxTexture** texture, const FxRenderInfo& info, FxTime time) override;
    bool getSourceBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time) override;
    bool getSourceTexture(FxTexture** texture, const FxRenderInfo& info, FxTime time) override;
    /// The picture of the effect's object at `time` through the calling
    /// thread's context (its input source, parameters and a copy of its
    /// agent in the plug-in's desired colour space), made by the
    /// texture-and-bitmap retriever. True with a null image for an effect
    /// outside a scene; false once the application is ending, without an
    /// effect, or when the retriever fails. Outside a render the context
    /// the call used is popped.
    bool retrieveInput(FxImage** image, const FxRenderInfo& info, FxTime time, KWImageType type, bool useSource);
    /// The effect's input at `time` as a bitmap through the image converter
    /// (getBitmapAtTime), over `roi` when given, or the picture of the nodes
    /// `appendTo` heads with the input at the end of their first inputs; in
    /// the plug-in's desired colour info and space. False once the
    /// application is ending, without an effect, or when the converter
    /// fails. Outside a render the context the call used is popped.
    bool getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time, const FxRect* roi,
                        FxNimbrelImage* appendTo) override;
    /// The effect's input (`source` false) or its object's unfiltered
    /// source at `time` as an image-graph image, pulled by the calling
    /// thread's context agent over the input's bounds: special layers other
    /// than text clones are centred on the origin for an agent whose
    /// pixel-transform support is below 3. True with a null image while the
    /// object is inactive at the time; false once the application is
    /// ending, for what is no effect or has no input, empty bounds, or no
    /// node pulled. Outside a render the context the call used is popped.
    /// @throws KWNullPointerException when the context has no input source.
    bool getNimbrelImage(FxNimbrelImage** image, bool source, const FxRenderInfo& info, FxTime time) override;

    /// Tells the calling thread's context the render's input, agent and
    /// parameters.
    void setVantrixInput(KWPtr<VxImageSource> input, VxAgent* agent, const QVRenderParams* params);
    /// The parameters' field order; for an image element with footage, the
    /// footage's field dominance at time zero.
    std::int64_t getFootageFieldOrder(const QVRenderParams& params) const;
    /// The render state of the calling thread's context parameters.
    QVRenderState getTempContextRenderState();
    /// Whether the calling thread renders the plug-in; set only by exactly 1.
    bool isRendering() const { return _threadContextManager.isRendering(); }
    void setIsRendering(int flag) { _threadContextManager.setIsRendering(flag == 1); }
    /// Every retrieval refuses from now on.
    void appWillTerminate() { _appTerminating->store(true, std::memory_order_release); }
    /// The render contexts of the threads that ask for images.
    QVExtendaRenderContextManager* contextManager() { return &_threadContextManager; }
    /// Lets go, last first, of the images this thread's render context
    /// holds for the plug-in.
    void clearImageList();

private:
    void addGlobalObserver();
    void removeGlobalObserver();

    QVExtendaSharedBase* _plugin;
    QVExtendaRenderContextManager _threadContextManager;
    /// Shared with the termination observer, which may outlive a delivery
    /// running on another thread.
    std::shared_ptr<std::atomic<bool>> _appTerminating = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t _terminationObserver = 0;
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

    /// The template time the user looks at: the scene's current time, or,
    /// inside the editing application, its play head (the effect
    /// controller's current media time, zero without one) as a template
    /// time, read under the hosted effect's read lock.
    CMTime currentMediaTime() const;
    /// The plug-in instance's parameter handler and temporal-image handler
    /// (null without an instance).
    QVExtendaParameterHandler* _parmHandler() const;
    QVExtendaTemporalImageHandler* _tempHandler() const;

private:
    QVExtendaSharedBase* _plugin;
};
/// The masks of the plug-in's object as paths: the generator itself, or
/// the layer a filter is applied to. A path ID is the mask's object ID; an
/// ID that is not one of the object's masks is refused (error 9) before the
/// node is used. Points and lengths are placed through the mask's transform
/// at the render state of the calling thread's render context. Both forms
/// of each call end in one implementation that takes the plug-in's time.
class QV_EXPORT QVExtendaPathHandler : public QVExtendaAPIObject, public FxPathAPI, public FxPathAPI_v2 {
public:
    explicit QVExtendaPathHandler(QVExtendaSharedBase* plugin = nullptr) : _plugin(plugin) {}
    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxPathAPI, FxPathAPI_v2>(this, name);
    }
    /// Both protocols, version 1.
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        return qvExtendaSpeaks<FxPathAPI, FxPathAPI_v2>(name) && version <= 1;
    }

    std::uint32_t numberOfPathsAtTime(double time) override;
    FxPathID pathIDForIndex(std::uint32_t index, FxError* error) override;
    const char* nameOfPath(FxPathID path, FxError* error) override;
    bool isPathOpenAtTime(FxPathID path, double time, FxError* error) override;
    bool isPathInvertedAtTime(FxPathID path, double time, FxError* error) override;
    std::uint64_t styleOfPath(FxPathID path, FxError* error) override;
    double lengthOfPathAtTime(FxPathID path, double time, FxError* error) override;
    double lengthOfSegmentAtTime(std::uint32_t segment, FxPathID path, double time, FxError* error) override;
    std::uint32_t numberOfVerticesInPathAtTime(FxPathID path, double time, FxError* error) override;
    bool vertexAtTime(FxVertex* vertex, std::uint32_t index, FxPathID path, double time, FxError* error) override;
    FxPoint2D pointAtPercentageOfDistanceAtTime(double fraction, FxPathID path, double time, FxError* error) override;
    FxPoint2D pointAtPercentageOfParameterAtTime(double fraction, FxPathID path, double time,
                                                 FxError* error) override;
    std::uint32_t blendModeOfPath(FxPathID path, FxError* error) override;
    bool setPathColor(FxPathID path, std::uint32_t color, FxError* error) override;

    std::uint32_t numberOfPathsAtFxTime(FxTime time) override;
    bool pathID(FxPathID* path, std::uint32_t index, FxError* error) override;
    bool name(const char** name, FxPathID path, FxError* error) override;
    bool isPathOpen(FxPathID path, bool* open, FxTime time, FxError* error) override;
    bool isPathInverted(FxPathID path, bool* inverted, FxTime time, FxError* error) override;
    bool style(std::uint64_t* style, FxPathID path, FxError* error) override;
    bool lengthOfPath(double* length, FxPathID path, FxTime time, FxError* error) override;
    bool lengthOfSegment(double* length, std::uint32_t segment, FxPathID path, FxTime time, FxError* error) override;
    bool numberOfVertices(std::uint32_t* count, FxPathID path, FxTime time, FxError* error) override;
    bool vertex(FxVertex* vertex, std::uint32_t index, FxPathID path, FxTime time, FxError* error) override;
    bool pointAtPercentageOfDistance(FxPoint2D* point, double fraction, FxPathID path, FxTime time,
                                     FxError* error) override;
    bool pointAtPercentageOfParameter(FxPoint2D* point, double fraction, FxPathID path, FxTime time,
                                      FxError* error) override;
    bool blendMode(std::uint32_t* mode, FxPathID path, FxError* error) override;
    bool setPathToColor(FxPathID path, std::uint32_t color, FxError* error) override;
    bool pathGeometryInfo(FxPathGeometryInfo* info, FxPathID path, FxTime time, FxError* error) override;

    /// The path style of a shape interpolation kind.
    static std::uint64_t _interpToPathStyle(std::int32_t kind);

private:
    struct Path;
    QVElement* _element() const;
    /// The mask of the ID, or null with error 9 (only when `error`).
    QVRotoshape* _rotoShape(FxPathID path, FxError* error) const;
    /// The mask with its time and transform, or false with error 9.
    bool _path(Path& path, FxPathID id, FxTime time, FxError* error) const;
    QVRenderState _renderState() const;
    static void _pathErrorWithCode(FxError* error, std::int32_t code, const std::string& message,
                                   const char* method);
    std::uint32_t _numberOfVertices(const Path& path) const;
    /// What a vertex read fills (the evaluations ask for what they use).
    enum VertexParts : unsigned { kPosition = 1, kInput = 2, kOutput = 4, kWeight = 8, kAllParts = 15 };
    bool _vertex(FxVertex* vertex, std::uint32_t index, const Path& path, FxError* error,
                 unsigned parts = kAllParts) const;
    double _lengthOfSegment(std::uint32_t segment, const Path& path, FxError* error) const;
    FxPoint2D _pointAtPercentageOfParameter(double fraction, const Path& path, FxError* error) const;
    FxPoint2D _parametricallyEvaluateLinearVertex(std::uint32_t k, const Path& path, double t, FxError* error) const;
    FxPoint2D _parametricallyEvaluateBezierVertex(std::uint32_t k, const Path& path, double t, FxError* error) const;
    FxPoint2D _parametricallyEvaluateXSplineVertex(std::uint32_t k, const Path& path, double t, FxError* error) const;
    FxPoint2D _parametricallyEvaluateRectangle(std::uint32_t k, const Path& path, double t, FxError* error) const;
    FxPoint2D _parametricallyEvaluateSuperEllipse(std::uint32_t k, const Path& path, double t, FxError* error) const;

    QVExtendaSharedBase* _plugin;
};
/// Theme colours and fonts: no theme colour is known; the three font IDs
/// are the interface's label, selected-label and italic-label attributes
/// (the header ID too gives the label attributes). Version 1 only.
class QV_EXPORT QVFxAppearanceAPI : public QVExtendaAPIObject, public FxAppearanceAPI {
public:
    /// What a theme ID stands for: the getter of its attributes.
    struct FxPair {
        QVTextAttributeSet (*_sel)();
    };
    using LookUp = std::map<std::uint32_t, FxPair>;
    /// A theme colour's getter (red, green, blue, alpha).
    using ColorLookUp = std::map<std::uint32_t, void (*)(double*, double*, double*, double*)>;
    /// Takes the two tables every appearance object shares (made once).
    QVFxAppearanceAPI();
    bool getThemeColor(double* red, double* green, double* blue, double* alpha, std::uint32_t colorID) override;
    bool getThemeFontDictionary(FxTextAttributes* attributes, std::uint32_t fontID) override;
    void* interfaceForProtocol(const char* name) override { return qvExtendaInterface<FxAppearanceAPI>(this, name); }
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        return qvExtendaSpeaks<FxAppearanceAPI>(name) && version < 2;
    }

private:
    /// Theme colours (none are known) and text attributes, by theme ID.
    const ColorLookUp& _colorLookUp;
    const LookUp& _fontDictLookUp;
};
