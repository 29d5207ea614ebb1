/*
 * Bridges QVFactory's generic create calls to effect-typed ones: callers use the generic three,
 * and a concrete factory implements the three pure virtuals behind them.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactory.h>

class QVEffect;

/// Factories of effect types: the generic create operations forward to the
/// effect operations.
class QV_EXPORT QVEffectFactory : public QVFactory {
public:
    using QVFactory::QVFactory;
    ~QVEffectFactory() override;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    virtual QVEffect* createEffect(const KWString& name, std::uint32_t objectID) = 0;
    // The source can arrive as null, because createCopy passes on the result of a dynamic_cast.
    virtual QVEffect* createEffectCopy(QVEffect* source, std::uint32_t copyFlags) = 0;
    virtual QVEffect* createEffectInstance(QVEffect* source) = 0;
};
