/*
 * Declares the bridge between the generic factory interface and styles: the three overrides narrow
 * the source type and call the pure virtuals, which a concrete factory supplies.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactory.h>

class QVStyle;

/// Factories of style types: the generic create operations forward to the
/// style operations.
class QV_EXPORT QVStyleFactory : public QVFactory {
public:
    using QVFactory::QVFactory;
    ~QVStyleFactory() override;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    virtual QVStyle* createStyle(const KWString& name, std::uint32_t objectID) = 0;
    // Implementations must accept a null source, since createCopy forwards the result of its cast
    // unchecked.
    virtual QVStyle* createStyleCopy(QVStyle* source, std::uint32_t copyFlags) = 0;
    virtual QVStyle* createStyleInstance(QVStyle* source) = 0;
};
