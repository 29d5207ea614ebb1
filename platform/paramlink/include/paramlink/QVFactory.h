#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <atomic>
#include <cstdint>

class QVFactoryBase;

/// The base of every factory: one singleton per object type, found in the
/// registry (QVFactories) by its 128-bit class identifier. The class and
/// parent identifiers form the class tree that `isKindOfClass` walks.
///
/// Flags: bit 0 (`kHidden`) leaves the type out of the library's lists;
/// nothing refuses creation on it.
///
/// Virtual operations keep this order: destructor; create; createCopy;
/// createInstance; description; unlocalizedDescription; manufacturer;
/// version; revision; getIconName; getIconNameBW; getIconID;
/// getLibraryIconName; getCategoryName; getEnglishCategoryName; getBundleID;
/// getIconNameInternal; getIconNameBWInternal; getIconIDInternal;
/// getLibraryIconNameInternal; then the operations of the factory's kind.
class PL_EXPORT QVFactory {
public:
    static constexpr std::uint32_t kHidden = 1;

    QVFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    /// Leaves the registry (and its per-file numbers) if it is registered.
    virtual ~QVFactory();
    QVFactory(const QVFactory&) = delete;
    QVFactory& operator=(const QVFactory&) = delete;

    /// A new object of the type (caller owns it), or null when the factory
    /// makes none. objectID 0 draws the next value of the global ID counter.
    virtual QVFactoryBase* create(const KWString& name, std::uint32_t objectID);
    /// A copy of `source` (caller owns it), or null.
    virtual QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags);
    virtual QVFactoryBase* createInstance(QVFactoryBase* source);

    virtual KWString description() const;
    virtual KWString unlocalizedDescription() const;
    virtual KWString manufacturer() const;
    virtual int version() const;
    virtual int revision() const;
    /// Public icon getters, answered from the ...Internal getters below.
    virtual KWString getIconName() const;
    virtual KWString getIconNameBW() const;
    virtual std::uint32_t getIconID() const;
    virtual KWString getLibraryIconName() const;
    virtual KWString getCategoryName() const;
    virtual KWString getEnglishCategoryName() const;
    virtual const char* getBundleID() const;
    virtual KWString getIconNameInternal() const;
    virtual KWString getIconNameBWInternal() const;
    virtual std::uint32_t getIconIDInternal() const;
    virtual KWString getLibraryIconNameInternal() const;

    const KWUUID& getClassID() const { return _classID; }
    const KWUUID& getParentID() const { return _parentID; }
    std::uint32_t getFlags() const { return _flags; }
    bool isHidden() const { return (_flags & kHidden) != 0; }

    /// True when this factory's class is `classID` or descends from it
    /// through parent identifiers. Parents are looked up in the registry;
    /// the library's own channel kinds (QVFactoryIDs) are known without
    /// a registered factory. A walk stops at an unknown parent and at an
    /// identifier met twice (a broken table), answering false.
    bool isKindOfClass(const KWUUID& classID) const;
    /// The parent's factory in the registry, or null.
    QVFactory* getSuperFactory() const;

    /// Per-file reference number while a project file is written or read
    /// (0 = none) and the mark "needed by the file being written".
    std::uint32_t fileRefID() const { return _fileRefID.load(std::memory_order_relaxed); }
    void setFileRefID(std::uint32_t id) { _fileRefID.store(id, std::memory_order_relaxed); }
    bool needsSaving() const { return _needsSaving.load(std::memory_order_relaxed); }
    void setNeedsSaving(bool needs) { _needsSaving.store(needs, std::memory_order_relaxed); }

private:
    KWUUID _classID;
    KWUUID _parentID;
    std::uint32_t _flags;
    std::atomic<std::uint32_t> _fileRefID{0};
    std::atomic<bool> _needsSaving{false};
};
