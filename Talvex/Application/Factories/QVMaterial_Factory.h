#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract QVMaterial type: the root of the material types in
/// the class tree. It creates and copies nothing (its create operations
/// answer null).
class QV_EXPORT QVMaterial_Factory : public QVCoreFactory<QVFactory> {
public:
    QVMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterial_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVMaterial_Factory* _instance;
};
