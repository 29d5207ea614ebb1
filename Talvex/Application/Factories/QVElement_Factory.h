#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>
#include <paramlink/QVFactory.h>

#include <cstdint>

/// The factory of the abstract QVElement type: it names the type in the class
/// tree (elements descend from it) and creates nothing.
class QV_EXPORT QVElement_Factory : public QVFactory, public KWSingleton {
public:
    QVElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVElement_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVElement_Factory* _instance;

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
