/*
 * Puts a raw sub-map under shared ownership, its type now complete.
 */
#include <Talvex/Library/QVLibraryPresetsMap.h>

QVLibraryPresetsMapDatum::QVLibraryPresetsMapDatum(QVLibraryPresetsMap* map) : _submap(map) {}

QVLibraryPresetsMap::~QVLibraryPresetsMap() = default;
