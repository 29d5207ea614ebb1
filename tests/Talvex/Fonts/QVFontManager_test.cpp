// The core font catalogue built from a typeset catalogue of fixture faces:
// which families it lists, the font IDs in their fixed order, the menu
// order of the collection, the stand-in face for platform names, and its
// default-font keys.

#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>

#include <typeset/TSFontCatalog.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qvfontmanagertest {

TSFontFace face(const char* postScript, const char* family, const char* style, int weight = 80, int slant = 0)
{
    TSFontFace f;
    f.postScriptName = postScript;
    f.family = family;
    f.style = style;
    f.families = {KWString(family)};
    f.styles = {KWString(style)};
    f.weight = weight;
    f.slant = slant;
    return f;
}

// Families "zeta" and "Alpha" (IDs in case-insensitive order, collection in
// exact name order), members listed out of weight order, hidden families
// a family without PostScript names and a DejaVu Sans Book that stands in
// for "Helvetica".
std::vector<TSFontFace> fixtureFaces()
{
    std::vector<TSFontFace> faces = {
        face("Zeta-Bold", "zeta", "Bold", 200),
        face("Zeta-Regular", "zeta", "Regular", 80),
        face("Zeta-Italic", "zeta", "Italic", 80, 100),
        face("Alpha-Black", "Alpha", "Black", 210),
        face("Alpha-Light", "Alpha", "Light", 50),
        face(".Hidden-Regular", ".Hidden", "Regular"),
        face("SFCompactDisplay-Regular", "SF Compact Display", "Regular"),
        face("HelveticaNeueUI", "Helvetica Neue UI", "Regular"),
        face("", "NoNames", "Regular"),
        face("DejaVuSans", "DejaVu Sans", "Book"),
    };
    faces.back().families = {KWString("DejaVu Sans"), KWString("DéjàVu Sans")};
    faces.back().familyLanguages = {"en", "fr"};
    return faces;
}

TEST(QVFontManager, ListsFamiliesInMenuOrderWithIDsInTheirFixedOrder)
{
    TSFontCatalog catalog(fixtureFaces());
    QVFontManager catalogue(catalog);
    catalogue.initFonts();
    QVFontCollection* all = catalogue.getSystemFonts();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getName(), KWString("All Fonts"));
    ASSERT_EQ(catalogue.getCollections().size(), 1u) << "Linux has no named collections";

    // Menu order is the exact name order; hidden and interface families are
    // in no collection.
    std::vector<std::string> names;
    for (const auto& [name, family] : all->getFamilies())
        names.push_back(name.toUTF8());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "DejaVu Sans", "zeta"}));
    EXPECT_FALSE(catalogue.getFontFace(".Hidden-Regular"));
    EXPECT_FALSE(catalogue.getFontFace("HelveticaNeueUI"));

    // IDs follow the case-insensitive family order, then weight, width,
    // slant, style name within a family.
    struct IDCase {
        const char* family;
        std::vector<const char*> typefaces;
    };
    const std::vector<IDCase> order = {
        {"Alpha", {"Alpha-Light", "Alpha-Black"}},
        {"DejaVu Sans", {"DejaVuSans"}},
        {"zeta", {"Zeta-Regular", "Zeta-Italic", "Zeta-Bold"}},
    };
    std::uint32_t previous = 0;
    for (const IDCase& c : order) {
        QVFontFamily* family = all->getFontFamily(KWString(c.family));
        ASSERT_NE(family, nullptr) << c.family;
        ASSERT_EQ(family->getTypefaces().size(), c.typefaces.size()) << c.family;
        for (std::size_t i = 0; i < c.typefaces.size(); ++i) {
            const auto* typeface = dynamic_cast<QVCoreTextTypeface*>(family->getTypefaces()[i].get());
            ASSERT_NE(typeface, nullptr);
            EXPECT_EQ(typeface->getSaveName(), KWString(c.typefaces[i]));
            EXPECT_EQ(catalogue.getFontFace(c.typefaces[i]).get(), typeface) << "filed by PostScript name";
            if (previous != 0) {
                EXPECT_EQ(typeface->getFontID(), previous + 1) << c.typefaces[i];
            }
            previous = typeface->getFontID();
        }
    }

    // Lookups clamp: a typeface past the end and family positions past
    // either end answer the last one.
    QVFontFamily* zeta = all->getFontFamily(KWString("zeta"));
    EXPECT_EQ(zeta->getTypeface(std::size_t(99))->getSaveName(), KWString("Zeta-Bold"));
    EXPECT_EQ(all->getFontFamily(99), zeta);
    EXPECT_EQ(all->getFontFamily(-1), zeta);
    EXPECT_EQ(catalogue.getSystemFontCollection(7), all);
    EXPECT_EQ(catalogue.getSystemFontCollection(-2), all);
    QVFontCollection empty("Empty", "Empty");
    EXPECT_EQ(empty.getFontFamily(0), nullptr);
}

TEST(QVFontManager, PlatformNamesFindTheirStandInButNothingElseDoes)
{
    TSFontCatalog catalog(fixtureFaces());
    QVFontManager catalogue(catalog);
    catalogue.initFonts();
    const std::shared_ptr<QVFontFace> helvetica = catalogue.getFontFace("Helvetica");
    ASSERT_TRUE(helvetica) << "the substitution table's stand-in";
    EXPECT_EQ(helvetica->getSaveName(), KWString("DejaVuSans"));
    EXPECT_EQ(catalogue.getDefaultSystemFontFace(), helvetica);
    EXPECT_FALSE(catalogue.getFontFace("Zeta")) << "a family name is no PostScript name";
    EXPECT_FALSE(catalogue.getFontFace("NoSuchFont-Regular"));

    // Without any installed stand-in there is no default face.
    TSFontCatalog bare({face("Zeta-Regular", "zeta", "Regular")});
    QVFontManager bareCatalogue(bare);
    bareCatalogue.initFonts();
    EXPECT_FALSE(bareCatalogue.getDefaultSystemFontFace());
}

TEST(QVFontManager, FamilyNamesInTheUsersLanguage)
{
    TSFontCatalog catalog(fixtureFaces());
    struct Case {
        const char* language;
        const char* name;
    };
    for (const Case& c : {Case{"fr_FR.UTF-8", "DéjàVu Sans"}, {"fr", "DéjàVu Sans"}, {"en_GB", "DejaVu Sans"},
                          {"de", "DejaVu Sans"}, {"", "DejaVu Sans"}})
        EXPECT_EQ(catalog.localizedFamilyName("DejaVu Sans", c.language), KWString(c.name)) << c.language;
    EXPECT_EQ(catalog.localizedFamilyName("zeta", "fr"), KWString("zeta"));

    const char* saved = std::getenv("LANGUAGE");
    const std::string keep = saved ? saved : "";
    setenv("LANGUAGE", "fr_CA:en", 1);
    EXPECT_EQ(TSFontCatalog::userLanguage(), "fr");
    QVFontManager catalogue(catalog);
    catalogue.initFonts();
    EXPECT_EQ(catalogue.getSystemFonts()->getFontFamily(KWString("DejaVu Sans"))->getDisplayName(),
              KWString("DéjàVu Sans"));
    setenv("LANGUAGE", "C", 1);
    EXPECT_EQ(TSFontCatalog::userLanguage(), "en");
    if (saved)
        setenv("LANGUAGE", keep.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

TEST(QVFontManager, DefaultFontKeysAndTheProcessCatalogue)
{
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    defaults.removeObject("QVFontManager::kDefaultFont");
    defaults.setInteger("QVFontManager::kDefaultFontSize", 0);
    QVFontManager* manager = QVFontManager::getInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(QVFontManager::getInstance(), manager) << "one catalogue";
    EXPECT_TRUE(manager->areFontsInitialized());
    EXPECT_EQ(manager->getDefaultFont(), KWString("Helvetica"));
    EXPECT_EQ(defaults.stringForKey("QVFontManager::kDefaultFont"), std::optional<std::string>("Helvetica"));
    EXPECT_EQ(manager->getDefaultFontSize(), 48) << "a stored 0 is replaced";
    EXPECT_EQ(defaults.stringForKey("QVFontManager::kDefaultFontSize"), std::optional<std::string>("48"));
    // The installed fonts: DejaVu Sans is listed, and "Helvetica" finds a
    // stand-in face.
    ASSERT_NE(manager->getSystemFonts()->getFontFamily(KWString("DejaVu Sans")), nullptr);
    EXPECT_TRUE(manager->getDefaultSystemFontFace());
}

} // namespace qvfontmanagertest
