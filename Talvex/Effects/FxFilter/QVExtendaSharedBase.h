#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <kernwell/KWString.h>

#include <atomic>
#include <memory>
#include <mutex>

struct CMTime;
class KWSerializerReadStream;
class KWStreamElement;
class QVChannelFolder;
class QVEffectPlugIn;
class QVEffectPlugInManager;
class QVRenderState;
template <class T> class KWRect;

/// What plug-in filters and generators share: the plug-in they are bound to
/// (found once, when they are made), its version at creation, whether it
/// builds its parameters itself, and the handler of their parameters.
///
/// The plug-in is looked up among the plug-ins already loaded, in this
/// order: the identifier as a plug-in UUID; as a plug-in class name; the
/// replacement class name the legacy filter table, then the legacy generator
/// table give for it; and only when neither table knows the name, the
/// plug-in host's new name for it ("KOL" in front). A filter or generator
/// whose plug-in is not found keeps the identifier, its channels and its
/// settings, and is saved as it was read.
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
    /// The plug-in host's new name for an older class name.
    static KWString newNameForOldName(const KWString& name);

    const std::shared_ptr<const QVEffectPlugIn>& getPlugIn() const { return _plugIn; }
    /// The text the object was made with.
    const KWString& getPluginIdentifier() const { return _identifier; }
    /// The plug-in's UUID; the identifier while the plug-in is missing.
    KWString getPluginUUID() const;
    int getPluginVersionAtCreation() const { return _pluginVersion; }
    bool getUsesDynamicParams() const { return _dynamicParams; }
    /// True, with the identifier in `name` (when given), while no plug-in
    /// was found.
    bool isExtendaPluginMissing(KWString* name) const;

    QVExtendaParameterHandler& getParameterHandler() { return _handler; }
    const QVExtendaParameterHandler& getParameterHandler() const { return _handler; }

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

protected:
    /// Reads a parameter element the folder does not know while the plug-in
    /// is missing: the channel is made from the file's factory for it and
    /// read, so that it is saved again. False when it cannot be made (the
    /// caller skips the element then).
    bool readMissingPluginParameter(KWSerializerReadStream& stream, KWStreamElement& element);

private:
    /// The plug-in's dynamic property at `t` as a number; 0 when absent.
    double propertyValue(const char* key, const CMTime& t) const;

    KWString _identifier;
    std::shared_ptr<const QVEffectPlugIn> _plugIn;
    int _pluginVersion;
    bool _dynamicParams;
    QVExtendaParameterHandler _handler;
    std::atomic<bool> _filteredEdges{false};
    mutable std::mutex _instanceLock;
};
