/*
 * Checks how a name leads to a font face, first in a small made-up catalogue where each outcome is
 * known, then in the shared catalogue of installed fonts. Each table row pairs a name with the
 * step expected to match it: PostScript name, family and style, substitution or none. The last
 * checks follow such a lookup through TSFont::fontWithName.
 */
#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fontcatalogtest {

// Both lists need at least one entry, since front() of an empty vector is undefined. The first
// entries become the main family and style; they are read from f because the parameters have been
// moved from.
TSFontFace face(const char* postScript, std::vector<KWString> families, std::vector<KWString> styles,
                const char* full = "")
{
    TSFontFace f;
    f.postScriptName = postScript;
    f.families = std::move(families);
    f.styles = std::move(styles);
    f.family = f.families.front();
    f.style = f.styles.front();
    f.fullName = full;
    return f;
}

const TSFontCatalog& catalog()
{
    // Built on the first call and shared afterwards. Bold faces stand before the plain ones, so
    // taking the first face of a family would give the wrong answer for "Serifa Regular".
    static const TSFontCatalog instance({
        face("Acme-Bold", {"Acme"}, {"Bold"}, "Acme Bold"),
        face("Acme", {"Acme"}, {"Book"}, "Acme"),
        face("AcmeCondensed", {"Acme", "Acme Condensed"}, {"Condensed", "Book"}),
        face("Acme-Oblique", {"Acme"}, {"Oblique"}),
        face("Serifa-Bold", {"Serifa"}, {"Bold"}),
        face("Serifa", {"Serifa"}, {"Regular"}),
    });
    return instance;
}

TEST(TSFontCatalog, LooksNamesUpInOrder)
{
    struct Case {
        const char* name;
        TSFontMatch match;
        const char* face;
    };
    // "Acme-Italic" finds nothing although the family has an Oblique: one style name does not
    // stand for the other.
    const Case cases[] = {
        {"Acme-Bold", TSFontMatch::kPostScriptName, "Acme-Bold"},
        {"Acme", TSFontMatch::kPostScriptName, "Acme"},
        {"Acme-Oblique", TSFontMatch::kPostScriptName, "Acme-Oblique"},
        {"Acme Bold", TSFontMatch::kFamilyAndStyle, "Acme-Bold"},
        {"acme-bold", TSFontMatch::kFamilyAndStyle, "Acme-Bold"}, // PostScript names are exact
        {"Acme-oblique", TSFontMatch::kFamilyAndStyle, "Acme-Oblique"},
        {"Acme Condensed", TSFontMatch::kFamilyAndStyle, "AcmeCondensed"},
        {"Serifa Regular", TSFontMatch::kFamilyAndStyle, "Serifa"},
        {"Serifa", TSFontMatch::kPostScriptName, "Serifa"},
        {"Acme-Italic", TSFontMatch::kNone, ""},
        {"NoSuchFace", TSFontMatch::kNone, ""},
        {"", TSFontMatch::kNone, ""},
        // Names of the original platform: stand-ins (Nimbus absent here).
        {"Helvetica", TSFontMatch::kNone, ""},
    };
    for (const Case& c : cases) {
        const TSFontLookup lookup = catalog().find(c.name);
        EXPECT_EQ(lookup.match, c.match) << c.name;
        // Rows without a match have no face to compare.
        if (c.match != TSFontMatch::kNone) {
            EXPECT_EQ(lookup.face.postScriptName, KWString(c.face)) << c.name;
        }
    }
}

// The installed DejaVu faces (fonts-dejavu-core) stand in for the platform's
// fonts.
TEST(TSFontCatalog, InstalledFacesAndSubstitutes)
{
    const TSFontCatalog& shared = TSFontCatalog::shared();
    // Stops here when the package is absent, so that one message replaces a failure for each
    // DejaVu row below.
    ASSERT_NE(shared.findPostScriptName("DejaVuSans"), nullptr) << "fonts-dejavu-core is not installed";
    struct Case {
        const char* name;
        TSFontMatch match;
    };
    const Case cases[] = {
        {"DejaVuSans", TSFontMatch::kPostScriptName},
        {"DejaVuSans-Bold", TSFontMatch::kPostScriptName},
        {"DejaVu Sans-Bold", TSFontMatch::kFamilyAndStyle},
        {"DejaVu Sans Bold", TSFontMatch::kFamilyAndStyle},
        {"DejaVu Sans", TSFontMatch::kFamilyAndStyle},
        {"Helvetica", TSFontMatch::kSubstitution},
        {"Helvetica-Bold", TSFontMatch::kSubstitution},
        {"LucidaGrande", TSFontMatch::kSubstitution},
        {"Times-Bold", TSFontMatch::kSubstitution},
        {".SFNSText", TSFontMatch::kSubstitution},
        {".SFNS-Bold", TSFontMatch::kSubstitution},
        {"Plexa Made Up Sans", TSFontMatch::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shared.find(c.name).match, c.match) << c.name;
    const auto font = TSFont::fontWithName("DejaVu Sans Bold", 72);
    ASSERT_TRUE(font);
    // The font was asked for by family and style but reports the PostScript name of the face
    // found.
    EXPECT_EQ(font->fontName(), KWString("DejaVuSans-Bold"));
    EXPECT_EQ(font->pointSize(), 72);
    EXPECT_FALSE(TSFont::fontWithName("Plexa Made Up Sans", 72));
}

} // namespace fontcatalogtest
