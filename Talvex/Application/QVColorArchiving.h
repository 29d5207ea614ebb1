#pragma once

// Colours kept in the settings store and in settings dictionaries as
// archived data (the store's colour archive), read back with a default and
// a reason when the data does not hold a colour.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColor.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <optional>
#include <string>

/// The colour archived in `data`. The error, when given, is cleared first.
/// Missing or empty data gives the default; data that does not hold a
/// colour gives the default with the reason in the error.
QV_EXPORT KWColor QV_colorWithArchiveData(const rt::PropertyList::Data* data, const KWColor& defaultColor,
                                          std::string* error);
/// The colour's archive; nothing when it cannot be archived.
QV_EXPORT std::optional<rt::PropertyList::Data> QV_archiveData(const KWColor& color);

/// The colour stored under the key, as QV_colorWithArchiveData reads it; a
/// value of another kind than data does not hold a colour.
QV_EXPORT KWColor QV_NSColorForKey(const rt::UserDefaults& defaults, const std::string& key,
                                   const KWColor& defaultColor, std::string* error);
QV_EXPORT KWColor QV_NSColorForKey(const rt::PropertyList::Dictionary& dictionary, const std::string& key,
                                   const KWColor& defaultColor, std::string* error);
/// Stores the colour's archive under the key; no colour (or one that cannot
/// be archived) removes the key's value.
QV_EXPORT void QV_setNSColor(rt::UserDefaults& defaults, const KWColor* color, const std::string& key);
QV_EXPORT void QV_setNSColor(rt::PropertyList::Dictionary& dictionary, const KWColor* color, const std::string& key);
