#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract behaviour base class: the root of the
/// behaviour types, which creates nothing. The behaviour list offers the
/// visible factories that are a kind of this one.
class QV_EXPORT QVBehavior_Factory : public QVCoreFactory<QVFactory> {
public:
    QVBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVBehavior_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVBehavior_Factory* _instance;
};
