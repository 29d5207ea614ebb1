#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>
#include <paramlink/QVFactory.h>

#include <cstdint>

/// The factory of the abstract QVMaterial type: the root of the material types in
/// the class tree. It creates and copies nothing (its create operations
/// answer null).
class QV_EXPORT QVMaterial_Factory : public QVFactory, public KWSingleton {
public:
    QVMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVMaterial_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVMaterial_Factory* _instance;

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
