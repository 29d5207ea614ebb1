#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract QVTransformNode type: it names the type in the class
/// tree (transform nodes descend from it) and creates nothing.
class QV_EXPORT QVTransformNode_Factory : public QVCoreFactory<QVFactory> {
public:
    QVTransformNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVTransformNode_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVTransformNode_Factory* _instance;
};
