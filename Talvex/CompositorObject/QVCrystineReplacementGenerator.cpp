/*
 * Maps the names of the old generator set to their replacements through one constant table, and is
 * otherwise a plain QVFxGenerator. An old UUID goes through FindNameForUUID to a legacy class
 * name, which CIClassNameToExtendaClassName turns into the class that draws in its place.
 */
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>

#include <iterator>
#include <string>

namespace {

// Legacy names and UUIDs differ from row to row, but replacements repeat: CIStarShineGenerator and
// CIStarShineOld both lead to KOLStar, so a replacement class does not lead back to one legacy
// class.
constexpr QVCrystineReplacementRow kGeneratorRows[] = {
    {"CIOpArt1Generator", "KOLOpArt1", "3EAA2FAA-1BBF-11D9-94CD-000A95DF1816"},
    {"CIOpArt2Generator", "KOLOpArt2", "3EAA2F69-1BBF-11D9-94CD-000A95DF1816"},
    {"CIOpArt3Generator", "KOLOpArt3", "3EAA2F28-1BBF-11D9-94CD-000A95DF1816"},
    {"CIStarShineGenerator", "KOLStar", "BABB3189-1BBF-11D9-94CD-000A95DF1816"},
    {"CIStripesGenerator", "KOLStripesGenerator", "C19667AA-1BBF-11D9-94CD-000A95DF1816"},
    {"CICheckerboardGenerator", "KOLCheckerboard", "ACD4F43E-1BBF-11D9-94CD-000A95DF1816"},
    {"CIGaussianGradient", "KOLSoftGradient", "AC052A21-1BBF-11D9-94CD-000A95DF1816"},
    {"CICheckerboardOld", "KOLCheckerboard", "454B771C-1BBF-11D9-94CD-000A95DF1816"},
    {"CIStripesOld", "KOLStripes", "E1CFA988-1BBF-11D9-94CD-000A95DF1816"},
    {"CIGaussianGradientOld", "KOLSoftGradient", "26454C0F-1BBF-11D9-94CD-000A95DF1816"},
    {"CIStarShineOld", "KOLStar", "64D59137-1BBF-11D9-94CD-000A95DF1816"},
};
static_assert(std::size(kGeneratorRows) == 11);

} // namespace

QVCrystineReplacementGenerator::QVCrystineReplacementGenerator(QVFactory* factory, const KWString& name,
                                                               std::uint32_t objectID)
    : QVFxGenerator(factory, name, objectID, 0, false)
{
}

QVCrystineReplacementGenerator::QVCrystineReplacementGenerator(const QVCrystineReplacementGenerator& source,
                                                               std::uint32_t copyFlags)
    : QVFxGenerator(source, copyFlags)
{
}

QVCrystineReplacementGenerator::~QVCrystineReplacementGenerator() = default;

const QVCrystineReplacementRow* QVCrystineReplacementGenerator::table(std::size_t* count)
{
    // The count may be null for a caller that only wants the rows.
    if (count)
        *count = std::size(kGeneratorRows);
    return kGeneratorRows;
}

const char* QVCrystineReplacementGenerator::CIClassNameToExtendaClassName(const KWString& className)
{
    // Case and spelling must match. The returned pointer is a literal from the table, so the
    // caller must not free it.
    const std::string name = className.toUTF8();
    for (const QVCrystineReplacementRow& row : kGeneratorRows)
        if (name == row.legacyClass)
            return row.replacementClass;
    return nullptr;
}

std::optional<KWString> QVCrystineReplacementGenerator::FindNameForUUID(const KWString& uuid)
{
    // Compared as text, not as a parsed UUID: one written in lower case finds nothing, as the
    // table holds capitals.
    const std::string text = uuid.toUTF8();
    for (const QVCrystineReplacementRow& row : kGeneratorRows)
        if (text == row.legacyUUID)
            return KWString(row.legacyClass);
    return std::nullopt;
}
