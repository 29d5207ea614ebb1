#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract QVElement type: it names the type in the class
/// tree (elements descend from it) and creates nothing.
class QV_EXPORT QVElement_Factory : public QVCoreFactory<QVFactory> {
public:
    QVElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVElement_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVElement_Factory* _instance;
};
