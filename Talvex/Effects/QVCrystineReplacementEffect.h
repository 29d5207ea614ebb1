#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <cstddef>
#include <cstdint>
#include <optional>

/// One row of a legacy replacement table: the retired plug-in's class name,
/// the class name of the plug-in that replaces it, and the retired plug-in's
/// UUID as older projects and the library name it.
struct QVCrystineReplacementRow {
    const char* legacyClass;
    const char* replacementClass;
    const char* legacyUUID;
};

/// Stands in for a filter of the retired Crystine plug-in set, which older
/// projects name; one of our own plug-ins does its work.
class QV_EXPORT QVCrystineReplacementEffect : public QVFxFilter {
public:
    /// `name`: the legacy class name or a plug-in UUID. Builds the plug-in
    /// part with `pluginVersion`, dynamic parameters off.
    QVCrystineReplacementEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID,
                                int pluginVersion);
    QVCrystineReplacementEffect(const QVCrystineReplacementEffect& source, std::uint32_t copyFlags);
    ~QVCrystineReplacementEffect() override;

    /// The replacement class of the first row whose legacy class is exactly
    /// `className` (the table's own text); null when none.
    static const char* CIClassNameToExtendaClassName(const KWString& className);
    /// The legacy class of the first row whose UUID is exactly `uuid`.
    static std::optional<KWString> FindNameForUUID(const KWString& uuid);
    /// The UUID of the first row whose legacy class equals `className`,
    /// ignoring case.
    static std::optional<KWString> FindUUIDForName(const KWString& className);

    /// The 43 rows of the filter table.
    static const QVCrystineReplacementRow* table(std::size_t* count);
};
