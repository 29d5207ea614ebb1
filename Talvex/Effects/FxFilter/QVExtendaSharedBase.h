#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct CMTime;
class KWSerializerReadStream;
class KWSerializerWriteStream;
class KWStreamElement;
class QVChannelFolder;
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
    /// plug-in is not asked again.
    QVExtendaSharedBase(const QVExtendaSharedBase& source, QVChannelFolder* folder);
    QVExtendaSharedBase& operator=(const QVExtendaSharedBase&) = delete;
    virtual ~QVExtendaSharedBase();

    /// The manager asked: the application's after the plug-in scan, else
    /// the process-wide default one.
    static QVEffectPlugInManager& plugInManager();
    /// The look-up described above; null when nothing is found.
    static std::shared_ptr<const QVEffectPlugIn> findPlugIn(const KWString& identifier);
    /// The plug-in host's new name for an older class name: the legacy-name
    /// table's (63 pairs, exact names), else "KOL" + name.
    static KWString newNameForOldName(const KWString& name);
    /// Whether `bundleIdentifier` is one of the in-house bundles.
    static bool isInHouseBundle(const std::string& bundleIdentifier);
    /// Logs the third-party warning for a bundle of another maker carrying
    /// our prefix, once per identifier per process; true when it logged.
    static bool warnIfNecessary(const std::string& displayName, const std::string& bundleIdentifier);
    /// Forgets which bundles were warned about, as in a fresh process (tests).
    static void forgetWarnings();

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
    /// (at once without a main loop), the effect's channels are turned off
    /// and, when `tellUser`, the user is told (logged without interface).
    void setConnectionInvalid(bool tellUser);
    /// Turns the owning effect off for a misbehaving plug-in. Here: the
    /// plug-in's channels are disabled.
    virtual void disableRootChannel();
    /// Tells the service what every new plug-in process is to take: the
    /// host's identifier, version and properties (once per process).
    static void setupRemoteHostCapabilities();

    const std::shared_ptr<const QVEffectPlugIn>& getPlugIn() const { return _plugIn; }
    /// The text the object was made with.
    const KWString& getPluginIdentifier() const { return _identifier; }
    /// The plug-in's UUID; the identifier while the plug-in is missing.
    KWString getPluginUUID() const;
    int getPluginVersionAtCreation() const { return _pluginVersion; }
    void setPluginVersionAtCreation(int version) { _pluginVersion = version; }
    bool getUsesDynamicParams() const { return _dynamicParams.load(std::memory_order_relaxed); }
    void setUsesDynamicParams(bool on) { _dynamicParams.store(on, std::memory_order_relaxed); }
    /// True, with the stored name in `name` (when given), when no plug-in
    /// object was made and the plug-in is not killed, or when it is blocked.
    bool isExtendaPluginMissing(KWString* name) const;

    /// The editing application's side of this effect when it hosts the
    /// engine (asked of the host bridge when the instance is made); null
    /// off-host.
    RBPlexaEffect* getPlexaEffect() const { return _plexaEffect.get(); }
    QVExtendaParameterHandler& getParameterHandler() { return _handler; }
    const QVExtendaParameterHandler& getParameterHandler() const { return _handler; }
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
    /// "PixelIndependent".
    bool isPixelIndependent(const CMTime& t) const;
    /// "PositionIndependent".
    bool isPositionIndependent(const CMTime& t) const;
    /// True unless the plug-in states "MayRemapTime".
    bool isTimeIndependent() const;
    /// "IsThreadSafe": renders of one instance may run at once.
    bool canRenderThreadSafely() const;
    /// Whether the plug-in answers blend options.
    bool implementsBlendOptions() const;
    /// The filtered-edges flag stored by the last render.
    bool filteredEdges() const { return _filteredEdges.load(std::memory_order_relaxed); }
    void setFilteredEdges(bool on) { _filteredEdges.store(on, std::memory_order_relaxed); }
    /// Held for a whole render by plug-ins that cannot render thread-safely.
    std::mutex& getInstanceLock() const { return _instanceLock; }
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
    void pushDynamicParamScope(KWSerializerReadStream& stream);
    /// One element of the dynamic-parameter scope; false for an element of
    /// another scope.
    bool parseDynamicParamElement(KWSerializerReadStream& stream, KWStreamElement& element);

protected:
    /// Reads a parameter element the folder does not know while the plug-in
    /// is missing: the channel is made from the file's factory for it and
    /// read, so that it is saved again. False when it cannot be made (the
    /// caller skips the element then).
    bool readMissingPluginParameter(KWSerializerReadStream& stream, KWStreamElement& element);

private:
    using PropertyMap = std::map<std::string, double>;
    /// The plug-in's dynamic property at `t` as a number; 0 when absent.
    double propertyValue(const char* key, const CMTime& t) const;
    /// The bundle plug-in's static properties, fetched once.
    const PropertyMap& staticProperties() const;
    /// Makes the plug-in object, the registry and its API objects; throws
    /// with the reason on failure (bad_alloc passes through).
    void construct(const QVExtendaSharedBase* source);
    void registerRows(bool remaining);
    void release();
    void writeFolder(KWSerializerWriteStream& stream, QVChannelFolder& folder);
    void writeDynamicParameter(KWSerializerWriteStream& stream, QVChannelBase& channel, bool group);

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
    QVExtendaParameterHandler _handler;
    std::atomic<bool> _filteredEdges{false};
    mutable std::mutex _instanceLock;
};
