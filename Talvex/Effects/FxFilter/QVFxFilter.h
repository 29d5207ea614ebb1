#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/QVEffect.h>

#include <cstdint>

/// A filter whose image an effects plug-in computes. The plug-in is named by
/// the string the filter is made with (a plug-in UUID or class name), which
/// is also the filter's first name; its parameters are channels under the
/// filter's root channel.
///
/// In the project file the filter's element carries, besides the effect's
/// attributes, "pluginUUID" (the plug-in's UUID, or the string the filter
/// was made with while the plug-in is missing), "pluginVersion" and
/// "pluginDynamicParams".
class QV_EXPORT QVFxFilter : public QVEffect, public QVExtendaSharedBase {
public:
    /// `pluginVersion`: the plug-in's version when the filter was first made
    /// (−1: the plug-in's own); `dynamicParams`: the plug-in builds its
    /// parameters itself. Without dynamic parameters the plug-in adds its
    /// parameters, then the host its mix slider (10001), flip checkbox
    /// (10002) and input-points checkbox (10003).
    QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
               bool dynamicParams);
    /// Copies the channels; the plug-in adds nothing again.
    QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags);
    ~QVFxFilter() override;

    /// True: "pluginName" is written.
    bool saveInternalName() override;
    bool isPluginMissing(KWString* name) override;
    /// The effect's header, then the plug-in's attributes.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// While the plug-in is missing, parameters the filter does not hold are
    /// made from the file so that they are saved again.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
};
