#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWString.h>
#include <nimbrel/core/NBRef.h>
#include <cmtime/CMTime.h>

#include <atomic>
#include <optional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// A recursive lock that counts the threads waiting for it: the render
/// locks of plug-in instances. A thread that holds it takes it again; the
/// count lets a caller see that another thread is held at the lock.
class QV_EXPORT QVExtendaRenderLock {
public:
    void lock()
    {
        if (_mutex.try_lock())
            return;
        _waiting.fetch_add(1);
        _mutex.lock();
        _waiting.fetch_sub(1);
    }
    bool try_lock() { return _mutex.try_lock(); }
    void unlock() { _mutex.unlock(); }
    /// The threads blocked in lock() now.
    int waiting() const { return _waiting.load(); }

private:
    std::recursive_mutex _mutex;
    std::atomic<int> _waiting{0};
};

class ADNAPIAccessing;
class KWSerializerReadStream;
class KWSerializerWriteStream;
class KWStreamElement;
class QVChannelFolder;
class QVDocument;
class QVEffectPlugIn;
class QVEffectPlugInManager;
class QVRenderState;
class QVExtendaAPIManager;
class QVExtendaAPIObject;
class QVExtendaTemporalImageHandler;
class QVSceneNode;
class FxPlugIn;
struct FxPlugInClassEntry;
template <class T> class KWRect;
template <class T> class KWMatrix44Tmpl;
template <class T> class KWVector2;
struct FLFrameRequest;
class FxBitmap;
class FxImage;
class GLRenderer;
class KWColorSpaceHandle;
class NBNode;
class QVExtendaFxTexture;
class QVFootage;
class QVRenderParams;
class QVScene;
class RBPrerollSync;
class RBScheduleToken;
class VxAgent;
class VxImageSource;
struct FxRenderInfo;
union FxTime;
using QVTokenRequest = std::pair<CMTime, std::vector<CMTime>>;
using QVTokenRequestList = std::vector<QVTokenRequest>;
using QVScheduleTokenList = std::vector<RBScheduleToken*>;

/// What plug-in filters and generators share: the plug-in they are bound to
/// (found once, when they are made), its version at creation, whether it
/// builds its parameters itself, and the handler of their parameters.
///
/// The plug-in is looked up among the plug-ins the manager knows (those
/// added in process and the records of the effects bundles), in this
/// order: the identifier as a plug-in UUID (any case); as a plug-in class
/// name; the replacement class name the legacy filter table, then the
/// legacy generator table give for it; and only when neither table knows
/// the name, the plug-in host's new name for it (the legacy-name table, else
/// "KOL" in front). A filter or generator whose plug-in is not found, is
/// blocked or cannot be made keeps the identifier, its channels and its
/// settings, and is saved as it was read.
///
/// A bundle plug-in's code loads with its first instance; each instance
/// makes its own plug-in object and its own API registry, filled with the
/// protocols of its generation: the newer one for in-house bundles (and
/// out-of-process plug-ins), the earlier one for others.
class RBPlexaEffect;

class QV_EXPORT QVExtendaSharedBase {
public:
    /// `identifier`: a plug-in UUID or class name; `folder`: where the
    /// parameters go. A `pluginVersion` of −1 becomes the plug-in's version
    /// property read as an integer (0 when empty or missing). Unless
    /// `dynamicParams`, the plug-in adds its parameters now.
    QVExtendaSharedBase(const KWString& identifier, QVChannelFolder* folder, int pluginVersion, bool dynamicParams);
    /// The copy's parameters are those of the copied folder, `folder`; the
    /// plug-in is not asked again. With a `skip` of 0 or more the parameter
    /// handler copies the source's channels past the first `skip` (those the
    /// owner's own copy made) into `folder`; with −1 the owner's copy made
    /// them all.
    QVExtendaSharedBase(const QVExtendaSharedBase& source, QVChannelFolder* folder, int skip = -1);
    QVExtendaSharedBase& operator=(const QVExtendaSharedBase&) = delete;
    virtual ~QVExtendaSharedBase();

    /// The manager asked: the application's after the plug-in scan, else
    /// the process-wide default one.
    static QVEffectPlugInManager& plugInManager();
    /// The look-up described above; null when nothing is found.
    static std::shared_ptr<const QVEffectPlugIn> findPlugIn(const KWString& identifier);
    /// The plug-in host's new name for an older class name: the legacy-name
    /// table's (63 pairs, exact names), else "KOL" + name.
    static KWString getNewFilterName(const KWString& name);
    /// A plug-in that is no longer made: its effects stay in their projects
    /// and are not reported missing.
    struct KilledPlugin {
        const char* name;
        const char* uuid;
        /// Two UUIDs by their text forms, letters in any case: 0 when equal,
        /// else below or above 0 as the texts order.
        static int compareUUIDs(const std::string& a, const std::string& b);
    };
    /// The seven killed plug-ins, in the order they are tested.
    static const KilledPlugin killedPlugins[7];
    /// Whether `bundleIdentifier` is one of the in-house bundles.
    static bool isInHouseBundle(const std::string& bundleIdentifier);
    /// Logs the third-party warning for a bundle of another maker carrying
    /// our prefix, once per identifier per process; true when it logged.
    static bool warnIfNecessary(const std::string& displayName, const std::string& bundleIdentifier);
    /// Forgets which bundles were warned about, as in a fresh process (tests).
    static void forgetWarnings();

    // --- Set-up once the effect is in its node or scene ---------------------------------------

    /// Called by the owning effect when it is first added to its node (a
    /// filter) or its scene (a generator): finds whether an onscreen-control
    /// plug-in serves this plug-in; with one, or with point parameters (the
    /// control is then a point), adds the publish-OSC checkbox unless the
    /// plug-in says its control is not publishable or the parameters come
    /// from the file; closes the parameter list, saves the flags and ends in
    /// completeConstruction. Later calls do nothing.
    void doPostConstructionActions();
    /// The owning effect's last step of its construction (nothing here).
    virtual void completeConstruction() {}
    /// Lets the plug-in finish its set-up, without recording keys; when it
    /// reports a failure the user is shown the plug-in's reason. Called by
    /// the owning effect right after doPostConstructionActions; once.
    void finishPluginSetup();
    bool isObserving() const { return _observing; }
    void setObserving(bool on) { _observing = on; }
    bool blendModeSet() const { return _blendModeSet; }
    void setBlendModeSet(bool on) { _blendModeSet = on; }
    /// An onscreen-control plug-in serves this plug-in (known once
    /// doPostConstructionActions has run).
    bool hasOSC() const { return _hasOSC; }
    /// No onscreen-control plug-in, but point parameters: the control the
    /// host draws is one of points.
    bool OSCIsPoint() const { return _oscIsPoint; }
    /// A document notification: parameter changes (flag bits 0x2, 0x4 or
    /// 0x8, without 0x20000000) go to a plug-in that answers them once the
    /// document has finished loading, under the hosted effect's write lock;
    /// with bit 0x800000 no keys are recorded meanwhile. `document` is the
    /// document of the instance's scene. The plug-ins told, in order.
    std::vector<std::uint32_t> notify(std::uint32_t flags, const QVDocument* document);
    /// A channel's state changed in `scene`: in a document read from a file
    /// older than format 5.5 the plug-in's flags of the channel are put back.
    void didChangeChannelState(QVScene* scene, QVChannelBase* channel);
    /// Whether the plug-in's onscreen control is published: only with a
    /// control (or point parameters) and a publish-OSC checkbox that is on
    /// at time zero.
    bool isOSCPublished() const;

    /// The stored name: the identifier, replaced by the class name once the
    /// plug-in is found.
    const KWString& getStoredPluginName() const { return _name; }
    /// Whether the stored name (or its UUID) is on the killed list.
    bool isPluginKilled() const;
    bool isBlocked() const { return _blocked; }
    /// False for an in-house plug-in (and one added in process).
    bool isExternal() const { return _external; }
    /// The instance's API registry (null while missing).
    QVExtendaAPIManager* getAPIManager() const { return _apiManager.get(); }
    /// The bundle plug-in's object (null while missing or for a plug-in
    /// added in process). For an out-of-process plug-in, the object that
    /// passes each call on to the plug-in's object in its helper process.
    FxPlugIn* getPlugInObject() const { return _object; }
    /// The class the plug-in object was made of (the adaptor's for an
    /// out-of-process plug-in); null while the plug-in is missing.
    const FxPlugInClassEntry* getPlugInClassEntry() const { return _class; }
    /// The instance's session in its plug-in's helper process; 0 for a
    /// plug-in in this process (or a missing one).
    std::uint64_t getPluginSessionID() const { return _sessionID; }
    bool isXPCBasedPlugin() const { return _sessionID != 0; }
    /// Makes sure an out-of-process plug-in's service runs (starting it when
    /// it does not, waiting at most the service's limit); true at once for
    /// a plug-in in this process.
    bool restartPluginXPCIfNecessary() const;
    /// True for a plug-in in this process; for an out-of-process one,
    /// false once its plug-in is misbehaving (its process was lost too
    /// often), for good.
    bool isConnectionValid() const;
    /// The plug-in is misbehaving: once per instance, on the main thread
    /// (at once without a main loop), a hosting application's effect is
    /// told under its write lock, the effect's channels are turned off
    /// and, when `tellUser`, the user is told: by an alert, as a sheet on
    /// the document's window, else modally in the host editing application;
    /// otherwise (no window) in the system log.
    void setConnectionInvalid(bool tellUser);
    /// The window sheets of the instance's document run on, or null (no
    /// window, or a process without interface).
    const void* documentWindow() const;
    /// Turns the owning effect off for a misbehaving plug-in. Here: the
    /// plug-in's channels are disabled.
    virtual void disableRootChannel();
    /// Tells the service what every new plug-in process is to take: the
    /// host's identifier, version and properties (the instances made while
    /// none are set do it).
    static void setupRemoteHostCapabilities(const ADNAPIAccessing* registry);
    /// Makes an out-of-process plug-in's object for a new session of its
    /// service (starting the plug-in's process when it does not run);
    /// false with the reason when it cannot.
    bool setupPluginConnection(std::string* reason);

    const std::shared_ptr<const QVEffectPlugIn>& getPlugIn() const { return _plugIn; }
    /// The text the object was made with.
    const KWString& getPluginIdentifier() const { return _identifier; }
    /// The plug-in's UUID; the identifier while the plug-in is missing.
    KWString getPluginUUID() const;
    /// The plug-in's display name, or an empty text while it is missing.
    KWString getDisplayName() const;
    /// The plug-in's version text, or an empty text.
    KWString getPluginVersion() const;
    /// Replaces the stored name.
    void setPluginClassName(const KWString& name) { _name = name; }
    /// Releases the plug-in object (a document that closes does so for all
    /// its plug-ins before its objects go); the instance is missing from
    /// then on. It waits for a render under way that holds the instance's
    /// render lock (renderLock) and takes the instance lock.
    void destroyPluginInstance();
    /// The lock that every plug-in which cannot render thread-safely, filter
    /// or generator, renders under: one for the process (recursive: a
    /// render nested in another on the same thread takes it again).
    static QVExtendaRenderLock& serialRenderLock();
    /// The lock the instance's renders take when its plug-in cannot render
    /// thread-safely: the serial render lock.
    QVExtendaRenderLock& renderLock() const { return serialRenderLock(); }
    /// Hands a push button's action name to a plug-in that takes them
    /// (nothing for others).
    void setSelectorNameForParameterID(const std::string& selectorName, std::uint32_t parmId);
    /// Whether the plug-in's object is of a plug-in whose process is a
    /// service (the principal is present).
    bool isPKPlugIn() const;
    int getPluginVersionAtCreation() const { return _pluginVersion; }
    void setPluginVersionAtCreation(int version) { _pluginVersion = version; }
    bool getUsesDynamicParams() const { return _dynamicParams.load(std::memory_order_relaxed); }
    void setUsesDynamicParams(bool on) { _dynamicParams.store(on, std::memory_order_relaxed); }
    /// True, with the stored name in `name` (when given), when no plug-in
    /// was found (or its object was released) and it is not killed, or when
    /// it is blocked.
    bool isExtendaPluginMissing(KWString* name) const;

    /// The editing application's side of this effect when it hosts the
    /// engine (asked of the host bridge when the instance is made); null
    /// off-host.
    RBPlexaEffect* getPlexaEffect() const { return _plexaEffect.get(); }
    QVExtendaParameterHandler& getParameterHandler() { return *_handler; }
    const QVExtendaParameterHandler& getParameterHandler() const { return *_handler; }
    /// The API object the instance made for a registry role
    /// (QVExtendaAPIManager::Role as an integer); null while missing or when
    /// the plug-in's generation has none.
    QVExtendaAPIObject* getAPIObject(int role) const;
    /// The instance's API object of class T, made for `role`; null as above.
    template <class T>
    T* getAPIObject(int role) const
    {
        return dynamic_cast<T*>(getAPIObject(role));
    }
    /// The instance's temporal image handler; null while missing.
    QVExtendaTemporalImageHandler* getTemporalImageHandler() const;
    /// The scene node whose colour settings the plug-in's renders work in:
    /// the filter's layer or the generator itself; null here.
    virtual QVSceneNode* getPlugInSceneNode() const { return nullptr; }

    // --- What the renderer asks of the plug-in ---------------------------------------------
    // Dynamic properties at a time; a missing plug-in, or one that states
    // nothing, answers 0 or false.

    /// "PixelTransformSupport" as an integer level.
    int getPixelTransformSupport(const CMTime& t) const;
    /// "TransformsFromLocalToScreenSpace".
    virtual bool doesTransformFromLocalToScreenSpace(const CMTime& t) const;
    /// "SupportsLargeRenderScale".
    bool doesSupportLargeRenderScale(const CMTime& t) const;
    /// "SupportsStableAnimation".
    bool doesSupportStableAnimation(const CMTime& t) const;
    /// "SupportsNimbrelRendering": the plug-in renders image-graph nodes.
    bool doesSupportNimbrelRendering(const CMTime& t) const;
    /// "SupportsInternalMixing": the plug-in applies the mix amount itself.
    bool supportsInternalMixing(const CMTime& t) const;
    /// "InputSizeLimit": the host hands the plug-in inputs of a limited size.
    bool doesHaveInputSizeLimit(const CMTime& t) const;
    /// "DesiredProcessingColorInfo": the colour the plug-in wants to work in
    /// (0 the working colour space, 2 its gamma equivalent).
    int getDesiredColorInfo(const CMTime& t) const;
    /// The colour space the plug-in works in at `t` for a render in
    /// `workingSpace`: QVExtenda_ColorInfoToColorSpace of its desired colour
    /// info and its colour primaries at `t`.
    KWColorSpaceHandle getDesiredColorSpace(const CMTime& t, const KWColorSpaceHandle& workingSpace) const;
    /// "PixelIndependent".
    bool isPixelIndependent(const CMTime& t) const;
    /// "PositionIndependent".
    bool isPositionIndependent(const CMTime& t) const;
    /// True unless the plug-in states "MayRemapTime".
    bool isTimeIndependent() const;
    /// "IsThreadSafe": renders of one instance may run at once.
    bool canRenderThreadSafely() const;
    /// A plug-in that can draw on the GPU and on the processor alike and
    /// does not render image-graph nodes at `t` renders where the agent
    /// does: `*gpu` whether the agent's renderer is GL with a current
    /// context, `*cpu` the reverse. Otherwise both stay.
    void getBestRenderingBehavior(const VxAgent* agent, bool* gpu, bool* cpu, const CMTime& t) const;
    /// The bundle plug-in's static property `key` into `value`; false when
    /// it states none (or there is no plug-in object).
    bool staticProperty(const char* key, double* value) const;
    /// The plug-in's static properties by key (fetched once; empty without
    /// a plug-in object).
    const std::map<std::string, double>& pluginProperties() const { return staticProperties(); }
    /// One static property; nothing when the plug-in states none.
    std::optional<double> getStaticProperty(const std::string& key) const;
    /// The static value when there is one, else the plug-in's dynamic
    /// property at `t` (for plug-ins that state them); nothing when absent
    /// or when the plug-in reports an error.
    std::optional<double> getDynamicPropertyAtTime(const std::string& key, const CMTime& t) const;
    /// A dynamic property as a boolean (false when absent) or an integer (0).
    bool GetBooleanProperty(const std::string& key, const CMTime& t) const;
    int GetIntegerProperty(const std::string& key, const CMTime& t) const;
    /// True for an in-house plug-in; the "UsesRationalTime" property of an
    /// external one.
    bool usesRationalTime() const;
    /// "IsThreadSafe".
    bool isThreadSafe() const;
    /// Whether the plug-in's output changes with time (the plug-in says;
    /// false while missing).
    bool variesOverTime() const;
    /// The pixel aspect ratio of the plug-in's node when it is a transform
    /// node; 1 otherwise.
    double getExtendaPixelAspectRatio() const;
    /// Whether the plug-in answers blend options, the edge mode, filtered
    /// edges and dynamic properties (read once, when it is made).
    bool implementsBlendOptions() const;
    bool implementsGetEdgeMode() const { return _implementsGetEdgeMode; }
    bool implementsFilteredEdges() const { return _implementsFilteredEdges; }
    bool implementsDynamicProperties() const { return _implementsDynamicProperties; }
    /// The filtered-edges flag stored by the last render.
    bool filteredEdges() const { return _filteredEdges.load(std::memory_order_relaxed); }
    void setFilteredEdges(bool on) { _filteredEdges.store(on, std::memory_order_relaxed); }
    /// The instance's recursive lock: held for a whole render by generators
    /// whose plug-ins cannot render thread-safely (under the serial render
    /// lock), and while the plug-in object is released.
    QVExtendaRenderLock& getInstanceLock() const { return _instanceLock; }
    /// The plug-in's bounds for the absolute-points conversion: the
    /// generator's element bounds or the filter's bounds for `state`;
    /// nothing here (the rectangle is left alone).
    virtual void getPlugInBounds(KWRect<double>& rect, const QVRenderState& state);

    // --- Dynamic parameters in the project file ------------------------------------------
    // An instance that uses dynamic parameters saves their descriptions
    // ("dynamicChannels": one "dynamicParameter" per channel or group, with
    // its ranges, defaults and menu entries) before the channels' values,
    // and recreates the channels from them when read.

    /// Writes "dynamicChannels" for the plug-in's channels under `root`
    /// (the host's standard channels are left out; hash streams get no
    /// factory numbers).
    void writeDynamicParams(KWSerializerWriteStream& stream, QVChannelFolder* root);
    /// Each of the plug-in's channels under `folder`, in order: a group
    /// (a folder that is not a colour, position, histogram, font or gradient
    /// kind) with its children and a "groupEnd", any other as one parameter.
    void writeFolder(KWSerializerWriteStream& stream, QVChannelFolder& folder);
    void writeDynamicParameterGroup(KWSerializerWriteStream& stream, QVChannelFolder& folder);
    /// One parameter with what its kind has: ranges, steps and default of a
    /// number; the default of a checkbox; the entries and default of a menu;
    /// the component defaults of a colour or position.
    void writeDynamicParameterChannel(KWSerializerWriteStream& stream, QVChannelBase& channel);
    /// For an instance that uses dynamic parameters: the factories of all
    /// its plug-in's channels are listed in the file (nothing otherwise).
    void markDynamicParameterFactoriesForSerialization();
    void pushDynamicParamScope(KWSerializerReadStream& stream);
    /// One element of the dynamic-parameter scope; false for an element of
    /// another scope.
    bool parseDynamicParamElement(KWSerializerReadStream& stream, KWStreamElement& element);

    // --- Around a render ------------------------------------------------------------------------
    // What the owning effect does before and after each call that renders
    // the plug-in. The API objects keep what is set per thread.

    /// In this order: the 3D API from the agent; the parameter handler's
    /// render context (input, agent and parameters); the lights of the
    /// parameters' render state; the process's progress API with the
    /// render's process control, registered for "FxProgressAPI"; the pixel
    /// transforms API with the agent and, when given, the pre- and
    /// post-transforms.
    virtual void prepareHandlersForRendering(VxAgent* agent, const KWPtr<VxImageSource>& input,
                                             const QVRenderParams& params, const KWMatrix44Tmpl<double>* pre,
                                             const KWMatrix44Tmpl<double>* post);
    /// Undoes it: "FxProgressAPI" unregistered, no process control, the light
    /// access ended, no agent and identity transforms.
    virtual void cleanupHandlersAfterRendering();
    /// The 3D API's matrices of the calling thread from the agent: the
    /// camera's matrix and world-to-film matrix (identities in a 2D render),
    /// the agent's image-to-world as layer matrix, its object-to-world as
    /// world-to-layer and world-to-object matrix, its eye-to-world as
    /// world-to-eye matrix, whether there is a camera, and the focal length
    /// 36 / (2 tan(angle of view / 2)) (0 without a camera).
    void setup3DAPI(const VxAgent* agent);

    /// The render request: the time; quality 0 without a scene, 2 when its
    /// export settings resample in high quality, else 1; field 2 for field
    /// type 2, 1 for 1, else 0; the scale; the current GL context; the depth
    /// code of `depth` bits.
    FxRenderInfo CalculateRenderInfo(const FxTime& time, const KWVector2<double>& scale, int depth,
                                     int fieldType) const;
    /// The plug-in's field at `time` for a field order: 1 (upper first) or 2
    /// (lower first), 0 for other orders. On rational time n = floor(seconds
    /// ÷ sample duration): upper first answers 1 for even n, 2 for odd;
    /// lower first the reverse. On frame numbers as QVExtenda_FieldFromFieldOrder.
    /// A render the host editing application asked for (`params` carrying
    /// its effect and video context) answers the field the host renders.
    int FieldFromFieldOrder(std::int64_t fieldOrder, const FxTime& time,
                            const QVRenderParams* params = nullptr) const;
    /// The node itself when it is footage, an image element's footage, else
    /// null.
    static QVFootage* footageFromSceneNode(QVSceneNode* node);
    /// With a footage, its field dominance at time zero into `mode`; without
    /// one `mode` stays.
    static void getFieldModeFromFootage(std::int64_t& mode, const QVFootage* footage);
    /// Stamps an image before the plug-in gets it: the field order (the
    /// parameters', or the source's footage's dominance at time zero), the
    /// field of `time` for it, the colour information, the colour space,
    /// the bounds and the agent's pixel transform.
    void finalizeImage(FxImage* image, QVSceneNode* source, const KWRect<int>& bounds, const VxAgent* agent,
                       const QVRenderParams& params, const FxTime& time, const KWColorSpaceHandle& space,
                       std::uint64_t colorInfo) const;
    /// Parameters for rendering the node an image parameter names: the field
    /// order (the params', else the node's footage's), a new process
    /// control, `time`, fields on for a field order, no cached hashes, image
    /// type 2, the depth and channel order of the request's depth code, four
    /// channels, the current GL context, no footage image-request flag, the
    /// renderer given, and the node's bounds (with effects for an element)
    /// with its width and height when positive.
    static void setupRenderParamsForRetrievingImage(QVRenderParams* params, const FxRenderInfo* info,
                                                    QVSceneNode* node, const CMTime& time, GLRenderer* renderer);
    /// Deletes the process control set up above and clears the renderer.
    static void cleanupRenderParams(QVRenderParams* params);
    /// The timing API's sample duration; zero without one.
    CMTime getSampleDuration() const;
    /// The agent's boundary (its domain when the boundary cannot be had) as
    /// whole pixels: x0 = floor(x + 1e-7), width = ceil(x + width) − x0,
    /// likewise in y.
    void getAgentBoundary(VxAgent* agent, KWRect<int>& out) const;
    /// That rounding of a rectangle.
    static KWRect<int> agentBoundaryPixels(const KWRect<double>& r);
    /// The first two rows of `m` divided by the pixel aspect ratio of the
    /// plug-in's node (nothing when it is 1).
    void adjustImageMatrix(KWMatrix44Tmpl<double>* m) const;

    // --- Colour primaries ---
    /// 1 for working gamuts 1 and 2, else 0.
    static std::uint32_t FxColorPrimariesFromKWColorGamutValue(int gamut);
    /// 0 under the render model of type 1, else the scene's working gamut.
    int getColorGamutForPlugIn(const CMTime& t) const;
    std::uint32_t FxColorPrimariesForPlugIn(const CMTime& t) const;
    void SetImageColorPrimaries(FxImage* image, const CMTime& t) const;

    // --- Time ---
    /// A media time as the plug-in's frame number: without a hosted effect
    /// the time over the scene's frame duration (1/30 s without a scene).
    static double MediaTimeToFrames(const CMTime& t, const QVScene* scene, RBPlexaEffect* effect);
    /// The inverse: the scene's frame duration × frames.
    static CMTime FramesToMediaTime(double frames, const QVScene* scene, RBPlexaEffect* effect);
    /// Where the hosted effect's clip starts in its container; 0 off-host.
    double getPlexaEffectTimeOffset() const;

    // --- Point conventions ---
    // The hidden channels, set at time zero from the document version v
    // the instance was made under (5 for a new one), each skipped when its
    // channel is absent: flip 1 when v ≤ 4 and there is no absolute-points
    // channel, else 0; input points 1 when v ≥ 5; absolute points 1 when
    // v < 5.
    void updateFlipChannel();
    void updateInputPointsChannel();
    void updateAbsolutePointsChannel();
    /// The document version the point conventions follow.
    int getDocumentVersion() const { return _documentVersion; }
    void setDocumentVersion(int version) { _documentVersion = version; }

    // --- Output images ---
    /// The plug-in's output as an image-graph node: on the GPU road when the
    /// agent's renderer is GL, else on the processor. `texture`: the plug-in
    /// drew into `*tex`, else into `image`'s memory; `rendered` false: the
    /// render failed and the node is the failed-render picture;
    /// `exactRect`: the node covers `rect`, else the image's size centred on
    /// the agent's transformed origin (GPU) or on the origin (processor):
    /// x0 = floor(t) − ⌊w / 2⌋ to x0 + w, likewise in y.
    NBRef<NBNode> getRenderedOutput(const VxAgent& agent, const KWRect<int>& rect, bool texture, bool rendered,
                                    const std::shared_ptr<FxBitmap>& image,
                                    std::shared_ptr<QVExtendaFxTexture>* tex, bool exactRect) const;
    NBRef<NBNode> getGPURenderedOutput(const VxAgent& agent, const KWRect<int>& rect, bool texture, bool rendered,
                                       const std::shared_ptr<FxBitmap>& image,
                                       std::shared_ptr<QVExtendaFxTexture>* tex, bool exactRect) const;
    NBRef<NBNode> getCPURenderedOutput(const VxAgent& agent, const KWRect<int>& rect, bool texture, bool rendered,
                                       const std::shared_ptr<FxBitmap>& image,
                                       std::shared_ptr<QVExtendaFxTexture>* tex, bool exactRect = false) const;

    // --- Engine calls passed on to the nodes of image parameters -------------------------------

    /// The plug-in's image parameters in creation order.
    std::vector<std::uint32_t> imageParameterIDs() const;
    /// The node image parameter `parmId` names at time zero; null for none.
    QVSceneNode* imageParameterNode(std::uint32_t parmId) const;
    /// For an out-of-process plug-in only: each render time of `times` with
    /// the times of image parameter `parmId` the plug-in says it will read
    /// there (times where the owning effect is inactive are left out).
    virtual void getTimesToSchedule(const QVTokenRequestList& times, std::uint32_t parmId,
                                    QVTokenRequestList& out) const;
    /// Whether the owning effect is active at `t` (its three checks on).
    virtual bool isPlugInActiveAtTime(const CMTime& t) const;
    /// For plug-ins that schedule: each image parameter's node gets its
    /// times; the answer is the last non-zero one (0 for none).
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& times,
                                FLFrameRequest& request, QVScheduleTokenList* tokens);
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& times,
                                     FLFrameRequest& request);
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& times,
                                FLFrameRequest& request);
    /// Each image parameter's node in order until one answers non-zero,
    /// which is the answer.
    std::int64_t openMedia();
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                              RBPrerollSync* sync);
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request);
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate);
    /// Every image parameter's node.
    void pruneTokensAtTime(const CMTime& t, const char* reason);
    void pruneTokensExceptAtTime(const CMTime& t, const char* reason);
    void pruneAllTokens(const char* reason);

protected:
    /// Reads a parameter element the folder does not know while the plug-in
    /// is missing: the channel is made from the file's factory for it and
    /// read, so that it is saved again. False when it cannot be made (the
    /// caller skips the element then).
    bool readMissingPluginParameter(KWSerializerReadStream& stream, KWStreamElement& element);
    /// Remembers a parameter element of the instance's own folder once it is
    /// read, so that a parameter the folder does not know goes in after the
    /// one the file wrote before it (the order the file was written in).
    static std::optional<std::uint32_t> parameterElementID(KWSerializerReadStream& stream, KWStreamElement& element);
    void noteParameterElementRead(std::uint32_t id) { _lastParameterRead = id; }
    void forgetParameterElementsRead() { _lastParameterRead.reset(); }

private:
    using PropertyMap = std::map<std::string, double>;
    /// The plug-in's dynamic property at `t` as a number; 0 when absent.
    double propertyValue(const char* key, const CMTime& t) const;
    /// The bundle plug-in's static properties, fetched once.
    const PropertyMap& staticProperties() const;
    /// Makes the plug-in object, the registry and its API objects; throws
    /// with the reason on failure (bad_alloc passes through).
    void construct(const QVExtendaSharedBase* source);
    /// The principal handler over a new principal delegate, registered for
    /// "FxPrincipalAPI".
    void setupPrincipalHandler();
    /// The parameter handler's protocols with the versioning and
    /// dynamic-parameter APIs (a `source`'s handler is the one copied from;
    /// the copy is made before), then the colour-correction rule of the
    /// colour-correction plug-ins.
    void allocateAndRegisterParameterHandlers(bool modern, QVChannelFolder* folder,
                                              const QVExtendaParameterHandler* source);
    /// The other API objects, made and registered once the plug-in has its
    /// parameters.
    void allocateAndRegisterRemainingHandlers(bool modern);
    void registerRows(bool remaining);
    static std::mutex& warnMutex();
    /// The bundle identifiers warned about (under warnMutex).
    static std::vector<std::string> _warnList;
    void release();
    void writeDynamicParameterHeader(KWSerializerWriteStream& stream, QVChannelBase& channel);

    KWString _identifier;
    KWString _name;
    const FxPlugInClassEntry* _class = nullptr;
    FxPlugIn* _object = nullptr;
    std::unique_ptr<QVExtendaAPIManager> _apiManager;
    std::map<int, std::unique_ptr<QVExtendaAPIObject>> _apiObjects;
    mutable std::atomic<const PropertyMap*> _properties{nullptr};
    bool _external = false;
    bool _blocked = false;
    bool _modern = true;
    std::uint64_t _sessionID = 0;
    std::atomic<bool> _connectionInvalidReported{false};
    /// False once the instance is gone: work it posted to the main loop
    /// then does nothing.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
    /// The channel the dynamic-parameter elements being read apply to.
    QVChannelBase* _currentDynamicChannel = nullptr;
    std::shared_ptr<const QVEffectPlugIn> _plugIn;
    int _pluginVersion;
    std::atomic<bool> _dynamicParams;
    std::shared_ptr<RBPlexaEffect> _plexaEffect;
    /// A version-4 handler while the plug-in is one of that interface.
    std::unique_ptr<QVExtendaParameterHandler> _handler;
    /// The ID of the last parameter element read into the folder, while the
    /// instance is read.
    std::optional<std::uint32_t> _lastParameterRead;
    std::atomic<bool> _filteredEdges{false};
    bool _observing = false;
    bool _blendModeSet = false;
    bool _hasOSC = false;
    bool _oscIsPoint = false;
    bool _implementsGetEdgeMode = false;
    bool _implementsFilteredEdges = false;
    bool _implementsDynamicProperties = false;
    bool _postConstructionDone = false;
    bool _setupFinished = false;
    /// The plug-in object was released for good (destroyPluginInstance).
    bool _pluginDestroyed = false;
    mutable QVExtendaRenderLock _instanceLock;
    int _documentVersion = 5;
};
