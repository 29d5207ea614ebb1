#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

class QVCIPluginEffect;

/// Makes filters that run a system image-filter plug-in, named by the
/// filter's name. Each filter is built anew and finished (no prototype).
class QV_EXPORT QVCIPluginEffect_Factory : public QVCoreFactory<QVEffectFactory> {
public:
    QVCIPluginEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCIPluginEffect_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCIPluginEffect_Factory* _instance;

    /// A new, finished QVCIPluginEffect with `name` and `objectID` (0: the next value of
    /// the global object-ID counter).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVCIPluginEffect) made with `copyFlags`; null when the
    /// source is not a QVCIPluginEffect.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// As `create`.
    QVEffect* createEffect(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`.
    QVEffect* createEffectCopy(QVEffect* source, std::uint32_t copyFlags) override;
    /// Null.
    QVEffect* createEffectInstance(QVEffect* source) override;
};
