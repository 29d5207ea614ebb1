#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>

class QVPrimatteRT;

/// Makes real-time keyers. Each keyer is built anew and finished (no
/// prototype).
class QV_EXPORT QVPrimatteRT_Factory : public QVCoreFactory<QVEffectFactory> {
public:
    QVPrimatteRT_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVPrimatteRT_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVPrimatteRT_Factory* _instance;

    /// A new, finished QVPrimatteRT with `name` and `objectID` (0: the next value of
    /// the global object-ID counter).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVPrimatteRT) made with `copyFlags`; null when the
    /// source is not a QVPrimatteRT.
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
