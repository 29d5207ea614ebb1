#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

#include <cstddef>
#include <cstdint>
#include <optional>

/// Stands in for a generator of the retired Crystine plug-in set, which older
/// projects name; one of our own plug-ins draws it.
class QV_EXPORT QVCrystineReplacementGenerator : public QVFxGenerator {
public:
    /// `name`: the legacy class name or a plug-in UUID. Builds the plug-in
    /// part with plug-in version 0 and dynamic parameters off.
    QVCrystineReplacementGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCrystineReplacementGenerator(const QVCrystineReplacementGenerator& source, std::uint32_t copyFlags);
    ~QVCrystineReplacementGenerator() override;

    /// The replacement class of the first generator row whose legacy class
    /// is exactly `className` (the table's own text); null when none.
    static const char* CIClassNameToExtendaClassName(const KWString& className);
    /// The legacy class of the first generator row whose UUID is exactly
    /// `uuid`.
    static std::optional<KWString> FindNameForUUID(const KWString& uuid);

    /// The 11 rows of the generator table.
    static const QVCrystineReplacementRow* table(std::size_t* count);
};
