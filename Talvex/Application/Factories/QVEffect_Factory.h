#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract QVEffect type: the root of the effect types in
/// the class tree. It creates and copies nothing (its create operations
/// answer null).
class QV_EXPORT QVEffect_Factory : public QVCoreFactory<QVFactory> {
public:
    QVEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVEffect_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVEffect_Factory* _instance;
};
