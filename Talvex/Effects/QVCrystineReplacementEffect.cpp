/*
 * Translates between the names and UUIDs of retired filters and the plug-ins that replace them.
 * Three static lookups walk one constant table from the top and stop at the first match, so row
 * order decides the answer wherever a name occurs twice. The effect class itself only passes its
 * arguments on to QVFxFilter; its constructors do not consult the table, so a caller that needs a
 * translated name has to ask for it separately.
 */
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Rows are searched from the first; several legacy names share one
// replacement, "CIGloom" is listed twice and row 42's UUID is short: all as
// the retired set named them.
constexpr QVCrystineReplacementRow kEffectRows[] = {
    {"CICentralBlur", "KOLCircleBlur", "8B8B4934-BD85-43BC-A63B-D7A01C4C0191"},
    {"CIVariableBlur", "KOLVariableBlur", "05DB4F81-7C57-4F33-A5B3-763C913ACAA3"},
    {"CIAxialBlur", "KOLGradientBlur", "7C7405BB-1B00-4811-A507-CB9F619CA522"},
    {"CIRadialBlur", "KOLRadialBlur", "8F9F88CF-F1DC-4C7E-8946-1A8B53B4F53A"},
    {"CIEqualize", "KOLEqualize", "44A6CDBF-1BBF-11D9-94CD-000A95DF1816"},
    {"CIFalseColor", "KOLColorize", "4160134C-1BBF-11D9-94CD-000A95DF1816"},
    {"CISaturate", "KOLSaturation", "BD3CCCC3-1BBF-11D9-94CD-000A95DF1816"},
    {"CIColorMonochrome", "KOLTint", "717D6E01-83F4-4A4B-AF92-42AABA4B176C"},
    {"CIRingLens", "KOLRingWarp", "9302994C-DDF4-4C33-AE10-A109894AB84A"},
    {"CIRoundedDistortion", "KOLSphere", "4ADEE85A-1BBF-11D9-94CD-000A95DF1816"},
    {"CIStarburst", "KOLStarburst", "629FC024-1BBF-11D9-94CD-000A95DF1816"},
    {"CIRippleDistortion", "KOLDroplet", "B370A4BA-1BBF-11D9-94CD-000A95DF1816"},
    {"CIGlassDistortion", "KOLGlassDistort", "EF3FB018-1BBF-11D9-94CD-000A95DF1816"},
    {"CIFunHouseDistortion", "KOLFunHouse", "DD7DFE56-1BBF-11D9-94CD-000A95DF1816"},
    {"CIHoleDistortion", "KOLDiscWarp", "873302D2-1BBF-11D9-94CD-000A95DF1816"},
    {"CITorusLens1", "KOLRingLens", "28D843DD-1BBF-11D9-94CD-000A95DF1816"},
    {"CIBlackHoleDistortion", "KOLBlackHole", "35358B99-1BBF-11D9-94CD-000A95DF1816"},
    {"CIBumpDistortion", "KOLBulge", "12636383-1BBF-11D9-94CD-000A95DF1816"},
    {"CIOpTile", "KOLGlassBlock", "22F99B18-1BBF-11D9-94CD-000A95DF1816"},
    {"CIOverdriveGlow", "KOLGlow", "90166DFE-1BBF-11D9-94CD-000A95DF1816"},
    {"CIGloom", "KOLGloom", "79AC7494-1BBF-11D9-94CD-000A95DF1816"},
    {"CISharpen", "KOLSharpen", "99927CB3-1BBF-11D9-94CD-000A95DF1816"},
    {"CIHighpass", "KOLHighPass", "817E24E8-1BBF-11D9-94CD-000A95DF1816"},
    {"CIWavyScreen", "KOLWavyScreen", "71FF3FE6-1BBF-11D9-94CD-000A95DF1816"},
    {"CITextureScreen", "KOLTextureScreen", "FBED5D89-8D51-451E-8331-D02F15DE3FA1"},
    {"CIHatchedScreen", "KOLHatchedScreen", "8E0DBE7D-1BBF-11D9-94CD-000A95DF1816"},
    {"CILineScreen", "KOLLineScreen", "CBAC8F05-1BBF-11D9-94CD-000A95DF1816"},
    {"CICircularScreen", "KOLCircleScreen", "259D9C54-1BBF-11D9-94CD-000A95DF1816"},
    {"CIEdgeWork", "KOLEdgeWork", "5DF636D7-1BBF-11D9-94CD-000A95DF1816"},
    {"CIEdges", "KOLEdges", "4C7FF77A-1BBF-11D9-94CD-000A95DF1816"},
    {"CIHalftone", "KOLHalftone", "1EEDE052-1BBF-11D9-94CD-000A95DF1816"},
    {"CIAffineTile", "KOLTile", "0AB33C09-1BBF-11D9-94CD-000A95DF1816"},
    {"CIParallelogramTile", "KOLParallelogramTile", "C1188515-1BBF-11D9-94CD-000A95DF1816"},
    {"CITriangleTile", "KOLTriangleTile", "5CA80F27-1BBF-11D9-94CD-000A95DF1816"},
    {"CIPerspectiveTile", "KOLPerspectiveTile", "BA3148D0-1BBF-11D9-94CD-000A95DF1816"},
    {"CIGloom", "KOLGloom", "6AEA14E6-1BBF-11D9-94CD-000A95DF1816"},
    {"CIPixellate", "KOLPixellate", "1A63B446-1BBF-11D9-94CD-000A95DF1816"},
    {"CIColorNegative", "KOLNegative", "B87C95CC-1BBF-11D9-94CD-000A95DF1816"},
    {"CIPinchDistortion", "KOLPoke", "70471B0A-5D9D-4699-AEEE-CCFC84045B4B"},
    {"CIFalseColorOld", "KOLColorize", "03BB5A2A-1BBF-11D9-94CD-000A95DF1816"},
    {"CIColorMonochromeOld", "KOLTint", "0E7A44C6-1BBF-11D9-94CD-000A95DF1816"},
    {"CIGlassDistortionOld", "KOLGlassDistort", "06271EE6-1BBF-11D9-94CD-000A95DF1816"},
    {"CIHighPassOld", "KOLHighPass", "7E24E8-1BBF-11D9-94CD-000A95DF1816"},
};
// Stops the build when a row is added or lost, so this number and the count given in the header
// have to change together with the table.
static_assert(std::size(kEffectRows) == 43);

// Compares the whole strings, not a prefix: "cigloom" equals "CIGloom", while "CIHighPass" with 10
// characters differs from "CIHighPassOld" with 13 before any character is looked at.
bool crEqualIgnoringCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The equal lengths checked above keep both indexes in range. The casts to unsigned char are
    // needed because std::tolower is undefined for negative values other than EOF, which bytes of
    // non-ASCII UTF-8 text can be where char is signed.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

QVCrystineReplacementEffect::QVCrystineReplacementEffect(QVFactory* factory, const KWString& name,
                                                         std::uint32_t objectID, int pluginVersion)
    : QVFxFilter(factory, name, objectID, pluginVersion, false)
{
}

QVCrystineReplacementEffect::QVCrystineReplacementEffect(const QVCrystineReplacementEffect& source,
                                                         std::uint32_t copyFlags)
    : QVFxFilter(source, copyFlags)
{
}

QVCrystineReplacementEffect::~QVCrystineReplacementEffect() = default;

// The count is optional, and the returned pointer refers to static storage that the caller must
// not free.
const QVCrystineReplacementRow* QVCrystineReplacementEffect::table(std::size_t* count)
{
    if (count)
        *count = std::size(kEffectRows);
    return kEffectRows;
}

// Case matters here, unlike in FindUUIDForName: "CIHighpass" gives "KOLHighPass", but "CIHighPass"
// gives null. The result points at a literal in the table and stays valid for the whole run.
const char* QVCrystineReplacementEffect::CIClassNameToExtendaClassName(const KWString& className)
{
    const std::string name = className.toUTF8();
    for (const QVCrystineReplacementRow& row : kEffectRows)
        if (name == row.legacyClass)
            return row.replacementClass;
    return nullptr;
}

std::optional<KWString> QVCrystineReplacementEffect::FindNameForUUID(const KWString& uuid)
{
    const std::string text = uuid.toUTF8();
    // The comparison is by exact text, so a UUID in lower case does not match a row with
    // upper-case letters. Both UUIDs listed for "CIGloom" lead to that same name.
    for (const QVCrystineReplacementRow& row : kEffectRows)
        if (text == row.legacyUUID)
            return KWString(row.legacyClass);
    return std::nullopt;
}

// Not a full inverse of FindNameForUUID: the "CIGloom" UUID beginning 6AEA14E6 gives the name
// "CIGloom", but looking that name up returns the earlier row's UUID, beginning 79AC7494.
std::optional<KWString> QVCrystineReplacementEffect::FindUUIDForName(const KWString& className)
{
    const std::string name = className.toUTF8();
    // Ignoring case lets "CIHighPass" find the "CIHighpass" row and return the UUID beginning
    // 817E24E8.
    for (const QVCrystineReplacementRow& row : kEffectRows)
        if (crEqualIgnoringCase(name, row.legacyClass))
            return KWString(row.legacyUUID);
    return std::nullopt;
}
