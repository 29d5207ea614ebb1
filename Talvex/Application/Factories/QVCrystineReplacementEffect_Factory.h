#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

class QVCrystineReplacementEffect;

/// Makes the filters that stand in for the retired Crystine filters of older
/// projects. Each filter is built anew (no prototype). The two-argument
/// `createEffect` answers null; the project reader uses the three-argument
/// form, which takes the plug-in version.
class QV_EXPORT QVCrystineReplacementEffect_Factory : public QVCoreFactory<QVEffectFactory> {
public:
    QVCrystineReplacementEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCrystineReplacementEffect_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCrystineReplacementEffect_Factory* _instance;

    /// A new QVCrystineReplacementEffect with `name`, `objectID` (0: the next value of the
    /// global object-ID counter) and plug-in version 0.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVCrystineReplacementEffect) made with `copyFlags`; null when the
    /// source is not a QVCrystineReplacementEffect.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// Null: use the three-argument form.
    QVEffect* createEffect(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`.
    QVEffect* createEffectCopy(QVEffect* source, std::uint32_t copyFlags) override;
    /// Null.
    QVEffect* createEffectInstance(QVEffect* source) override;

    /// A new QVCrystineReplacementEffect with `name`, `objectID` and the plug-in
    /// version it was made with.
    virtual QVEffect* createEffect(const KWString& name, std::uint32_t objectID, int pluginVersion);

    /// The three-argument `createEffect` with plug-in version 0; `unused` is
    /// not read. The project reader uses it for filters of the legacy set.
    QVEffect* createOldEffect(const KWString& name, std::uint32_t objectID, double unused);
};
