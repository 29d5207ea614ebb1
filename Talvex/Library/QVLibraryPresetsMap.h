#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <map>
#include <memory>

class QVLibraryEntry;
class QVLibraryPresetsMap;

/// One item of a presets map: a preset (its library entry, not owned) or a
/// group of presets (a shared sub-map).
class QV_EXPORT QVLibraryPresetsMapDatum {
public:
    QVLibraryPresetsMapDatum() = default;
    explicit QVLibraryPresetsMapDatum(QVLibraryEntry* entry) : _entry(entry) {}
    /// Takes ownership of `map`; the last copy of the datum deletes it.
    explicit QVLibraryPresetsMapDatum(QVLibraryPresetsMap* map);

    QVLibraryEntry* entry() const { return _entry; }
    const std::shared_ptr<QVLibraryPresetsMap>& submap() const { return _submap; }

private:
    QVLibraryEntry* _entry = nullptr;
    std::shared_ptr<QVLibraryPresetsMap> _submap;
};

/// The presets of one kind, by display name: presets directly in the kind's
/// folder, and one sub-map for each folder below it that holds presets (so
/// at most two levels). Equal names stay side by side in insertion order.
class QV_EXPORT QVLibraryPresetsMap {
public:
    using Map = std::multimap<KWString, QVLibraryPresetsMapDatum>;

    QVLibraryPresetsMap() = default;
    virtual ~QVLibraryPresetsMap();
    QVLibraryPresetsMap(const QVLibraryPresetsMap&) = delete;
    QVLibraryPresetsMap& operator=(const QVLibraryPresetsMap&) = delete;

    Map& map() { return _map; }
    const Map& map() const { return _map; }
    void insert(const KWString& name, QVLibraryPresetsMapDatum datum) { _map.emplace(name, std::move(datum)); }
    std::size_t size() const { return _map.size(); }
    bool empty() const { return _map.empty(); }

private:
    Map _map;
};

/// Keeps a presets map alive as long as a menu item built from it.
class QV_EXPORT QVLibraryPresetsMapOwnershipWrapper {
public:
    explicit QVLibraryPresetsMapOwnershipWrapper(std::unique_ptr<QVLibraryPresetsMap> presets)
        : _pPresets(std::move(presets))
    {
    }
    QVLibraryPresetsMap* presets() const { return _pPresets.get(); }

private:
    std::unique_ptr<QVLibraryPresetsMap> _pPresets;
};
