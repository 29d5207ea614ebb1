#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>

#include <paramlink/QVFactory.h>

/// The factory of the abstract behaviour base class: the root of the
/// behaviour types, which creates nothing. The behaviour list offers the
/// visible factories that are a kind of this one.
class QV_EXPORT QVBehavior_Factory : public QVFactory, public KWSingleton {
public:
    QVBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVBehavior_Factory* _instance;

    /// Null: the abstract base makes no objects.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    /// Empty (not looked up).
    KWString description() const override;
    /// description(), hence empty.
    KWString unlocalizedDescription() const override;
    KWString manufacturer() const override;
    int version() const override;
    int revision() const override;
    /// Empty (not looked up).
    KWString getCategoryName() const override;
    KWString getEnglishCategoryName() const override;
    const char* getBundleID() const override;
    KWString getIconNameInternal() const override;
    KWString getIconNameBWInternal() const override;
    std::uint32_t getIconIDInternal() const override;
    KWString getLibraryIconNameInternal() const override;
};
