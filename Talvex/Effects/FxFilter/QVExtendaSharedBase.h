#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <kernwell/KWString.h>

#include <memory>

class KWSerializerReadStream;
class KWStreamElement;
class QVChannelFolder;
class QVEffectPlugIn;
class QVEffectPlugInManager;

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

protected:
    /// Reads a parameter element the folder does not know while the plug-in
    /// is missing: the channel is made from the file's factory for it and
    /// read, so that it is saved again. False when it cannot be made (the
    /// caller skips the element then).
    bool readMissingPluginParameter(KWSerializerReadStream& stream, KWStreamElement& element);

private:
    KWString _identifier;
    std::shared_ptr<const QVEffectPlugIn> _plugIn;
    int _pluginVersion;
    bool _dynamicParams;
    QVExtendaParameterHandler _handler;
};
