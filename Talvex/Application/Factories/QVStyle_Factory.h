#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract QVStyle type: the root of the style types in
/// the class tree. It creates and copies nothing (its create operations
/// answer null).
class QV_EXPORT QVStyle_Factory : public QVCoreFactory<QVFactory> {
public:
    QVStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVStyle_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVStyle_Factory* _instance;
};
