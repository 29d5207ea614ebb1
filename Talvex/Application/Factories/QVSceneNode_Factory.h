#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>
#include <paramlink/QVFactory.h>

#include <cstdint>

/// The factory of the abstract QVSceneNode type: it names the type in the class
/// tree (scene nodes descend from it) and creates nothing.
class QV_EXPORT QVSceneNode_Factory : public QVFactory, public KWSingleton {
public:
    QVSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVSceneNode_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVSceneNode_Factory* _instance;

    /// Empty: the abstract type has no text of its own.
    KWString description() const override;
    /// The same as `description`.
    KWString unlocalizedDescription() const override;
    KWString manufacturer() const override;
    int version() const override;
    int revision() const override;
    const char* getBundleID() const override;
    KWString getIconNameInternal() const override;
    KWString getIconNameBWInternal() const override;
    std::uint32_t getIconIDInternal() const override;
    KWString getLibraryIconNameInternal() const override;
};
