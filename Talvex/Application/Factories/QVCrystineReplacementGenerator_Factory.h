#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVCrystineReplacementGenerator;

/// Makes the generators that stand in for the retired Crystine generators of
/// older projects. Each object is built anew (no prototype).
class QV_EXPORT QVCrystineReplacementGenerator_Factory : public QVSceneNodeFactoryT<QVCrystineReplacementGenerator> {
public:
    QVCrystineReplacementGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCrystineReplacementGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCrystineReplacementGenerator_Factory* _instance;

    /// A new QVCrystineReplacementGenerator with `name` and `objectID` (0: the next value
    /// of the global object-ID counter).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// As `create`.
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;

    /// A new QVCrystineReplacementGenerator built as by `create`; the project reader
    /// uses it for generators of the legacy set.
    QVCrystineReplacementGenerator* createOldNode(const KWString& name, std::uint32_t objectID);
};
