#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>
#include <memory>

class QVRotoshapeStyle;

/// Makes shape styles: the first `create` builds a prototype QVRotoshapeStyle,
/// which the factory keeps; every style it hands out is a copy of it, owned
/// by the caller.
class QV_EXPORT QVRotoshapeStyle_Factory : public QVCoreFactory<QVStyleFactory> {
public:
    QVRotoshapeStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    /// Deletes the prototype.
    ~QVRotoshapeStyle_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVRotoshapeStyle_Factory* _instance;

    /// A copy of the prototype with `name` and `objectID` (0: the next value
    /// of the global object-ID counter); builds the prototype on first use.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a QVRotoshapeStyle) made with `copyFlags`; null when the
    /// source is not a QVRotoshapeStyle.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// As `create`.
    QVStyle* createStyle(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`.
    QVStyle* createStyleCopy(QVStyle* source, std::uint32_t copyFlags) override;
    /// Null.
    QVStyle* createStyleInstance(QVStyle* source) override;

private:
    std::unique_ptr<QVRotoshapeStyle> _prototype;
};
