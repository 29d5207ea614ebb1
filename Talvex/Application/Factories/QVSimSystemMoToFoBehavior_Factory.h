#pragma once

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>

/// The factory of QVSimSystemMoToFoBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVSimSystemMoToFoBehavior_Factory : public QVBehaviorFactory, public KWSingleton {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVSimSystemMoToFoBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                      const KWUUID& appliesTo);
    ~QVSimSystemMoToFoBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVSimSystemMoToFoBehavior_Factory* _instance;

    KWString description() const override;
    KWString unlocalizedDescription() const override;
    KWString manufacturer() const override;
    int version() const override;
    int revision() const override;
    KWString getCategoryName() const override;
    KWString getEnglishCategoryName() const override;
    const char* getBundleID() const override;
    KWString getIconNameInternal() const override;
    KWString getIconNameBWInternal() const override;
    std::uint32_t getIconIDInternal() const override;
    KWString getLibraryIconNameInternal() const override;

    /// A new QVSimSystemMoToFoBehavior named `name`; `objectID` 0 draws the next object ID.
    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` made with `copyFlags`; null unless `source` is a
    /// QVSimSystemMoToFoBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
    /// Null: behaviours have no instances.
    QVBehavior* createBehaviorInstance(QVBehavior* source) override;
    KWString longDescription() const override;
};
