#pragma once

#include <Talvex/Application/QVEffectFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVCrystineReplacementEffect;

/// Makes the filters that stand in for the retired Crystine filters of older
/// projects. Each filter is built anew (no prototype). The two-argument
/// `createEffect` answers null; the project reader uses the three-argument
/// form, which takes the plug-in version.
class QV_EXPORT QVCrystineReplacementEffect_Factory : public QVEffectFactoryT<QVCrystineReplacementEffect> {
public:
    QVCrystineReplacementEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCrystineReplacementEffect_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCrystineReplacementEffect_Factory* _instance;

    /// A new QVCrystineReplacementEffect with `name`, `objectID` (0: the next value of the
    /// global object-ID counter) and plug-in version 0.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;

    /// Null: use the three-argument form.
    QVEffect* createEffect(const KWString& name, std::uint32_t objectID) override;

    /// A new QVCrystineReplacementEffect with `name`, `objectID` and the plug-in
    /// version it was made with.
    virtual QVEffect* createEffect(const KWString& name, std::uint32_t objectID, int pluginVersion);

    /// The three-argument `createEffect` with plug-in version 0; `unused` is
    /// not read. The project reader uses it for filters of the legacy set.
    QVEffect* createOldEffect(const KWString& name, std::uint32_t objectID, double unused);
};
