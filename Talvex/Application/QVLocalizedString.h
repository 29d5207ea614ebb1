#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <string>

/// The core framework's bundle identifier (where its localised strings are).
QV_EXPORT const char* QVTalvexBundleID();

/// The text of `key` in the core framework's string table (`table` null: the
/// default table). A missing key yields "** Invalid **" and is reported:
/// a KWAssertionException "Unknown localized string '<key>' requested" in
/// test builds (see QVSetLocalizationAssertions), a logged message otherwise.
QV_EXPORT KWString QVLocalizedString(const KWString& key, const char* table = nullptr);

/// The same text in UTF-8, for the widget layer's labels and menus.
QV_EXPORT std::string QVLocalizedUTF8(const char* key);

/// Test builds turn the missing-key report into an assertion.
QV_EXPORT void QVSetLocalizationAssertions(bool assertOnMissingKey);
