// The core's font catalogue base: font IDs, families, collections, the face
// table and the default font in the user defaults.

#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManagerBase.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace qvfontmanagertest {

// A catalogue of two families filed by hand.
class TestCatalogue : public QVFontManagerBase {
public:
    // Counts the runs of enumerateSystemFonts, so a test can tell that a second initFonts did not
    // enumerate again.
    int enumerations = 0;

    // Both keys belong to this test alone, which keeps its stored values apart from other
    // defaults. The defaults test repeats them as literals, so a change here must be made there
    // too.
    KWString getDefaultFontKey() const override { return "QVFontManagerBaseTest::kDefaultFont"; }
    KWString getDefaultFontSizeKey() const override { return "QVFontManagerBaseTest::kDefaultFontSize"; }

    void enumerateSystemFonts() override
    {
        ++enumerations;
        // The collection has to exist before the first add, which files its family through this
        // pointer.
        allFontsCollection = new QVFontCollection("All", "All Fonts");
        collections.push_back(allFontsCollection);
        // Sans goes in ahead of Helvetica on purpose: the index checks expect name order, which
        // insertion order would not give.
        add("Sans", {{"Regular", "Sans-Regular"}, {"Bold", "Sans-Bold"}});
        add("Helvetica", {{"Regular", "Helvetica"}});
    }

private:
    // Each pair holds the style name first and the PostScript name second. Families look faces up
    // by style, the face table by PostScript name.
    void add(const char* familyName, std::vector<std::pair<const char*, const char*>> faces)
    {
        auto* family = new QVFontFamily(familyName, familyName);
        allFontsCollection->addFontFamily(familyName, family);
        for (const auto& [style, postScript] : faces) {
            auto face = std::make_shared<QVCoreTextTypeface>(style, postScript, QVGetNewFontID(postScript), family);
            // The same face object goes to the family and to the face table, so both routes lead
            // to one face.
            family->addTypeface(face);
            addFontFace(face);
        }
    }
};

TEST(QVGetNewFontID, CountsUpByOneFromAnyThread)
{
    // The counter is shared by the whole process and catalogues draw from it too, so the first
    // value seen here need not be 1.
    const std::uint32_t first = QVGetNewFontID("A");
    EXPECT_GE(first, 1u);
    EXPECT_EQ(QVGetNewFontID("A"), first + 1) << "the name does not matter";
    constexpr int kThreads = 8, kEach = 500;
    // The outer vector gets its full size before any thread starts, and each thread appends only
    // to its own inner vector, so the collecting needs no lock.
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < kEach; ++i)
                ids[t].push_back(QVGetNewFontID("B"));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::uint32_t> all;
    for (const auto& each : ids)
        all.insert(all.end(), each.begin(), each.end());
    // The threads' numbers interleave, and adjacent_find only notices equal neighbours, so the
    // duplicate check depends on this sort.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t(kThreads * kEach));
    // Two IDs were taken before the threads ran. With first = 1 those are 1 and 2, and the 8 * 500
    // = 4000 threaded calls give 3 to 4002.
    EXPECT_EQ(all.front(), first + 2);
    EXPECT_EQ(all.back(), first + 1 + kThreads * kEach) << "every value once";
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(QVFontManagerBase, EnumeratesOnceAndFindsFacesFamiliesAndCollections)
{
    TestCatalogue catalogue;
    EXPECT_EQ(catalogue.getSystemFonts(), nullptr);
    EXPECT_FALSE(catalogue.areFontsInitialized());
    catalogue.initFonts();
    catalogue.initFonts();
    EXPECT_EQ(catalogue.enumerations, 1);
    EXPECT_TRUE(catalogue.areFontsInitialized());

    QVFontCollection* all = catalogue.getSystemFonts();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(catalogue.getSystemFontCollection("All"), all);
    EXPECT_EQ(catalogue.getSystemFontCollection("Favourites"), nullptr);
    EXPECT_EQ(catalogue.getNumberOfFontFaces(), 3u);

    // Families in name order: Helvetica, Sans.
    struct FamilyCase {
        int index;
        const char* family;
    };
    // With two families the valid indexes are 0 and 1; both 2 and -1 yield the last family, Sans.
    for (const FamilyCase& c : {FamilyCase{0, "Helvetica"}, {1, "Sans"}, {2, "Sans"}, {-1, "Sans"}})
        EXPECT_EQ(all->getFontFamily(c.index)->getName(), KWString(c.family)) << c.index;
    EXPECT_EQ(all->getFontFamilyIndex("Sans"), 1u);
    // An unknown name gives 0, which is also Helvetica's index, so only the lookup by name,
    // returning null, tells a missing family from the first one.
    EXPECT_EQ(all->getFontFamilyIndex("Serif"), 0u);
    EXPECT_EQ(all->getFontFamily(KWString("Serif")), nullptr);
    EXPECT_EQ(all->getFontFamilyForFont("Sans-Bold"), all->getFontFamily(KWString("Sans")));
    EXPECT_EQ(all->getFontFamilyForFont("Mono"), nullptr);

    QVFontFamily* sans = all->getFontFamily(KWString("Sans"));
    EXPECT_EQ(sans->getTypefaceIndex("Bold"), 1u);
    EXPECT_EQ(sans->getTypefaceIndex("Italic"), 0u);
    EXPECT_EQ(sans->getTypeface(std::size_t(7))->getSaveName(), KWString("Sans-Bold")) << "past the end: the last";
    EXPECT_EQ(sans->getTypeface(KWString("Regular"))->getSaveName(), KWString("Sans-Regular"));
    EXPECT_FALSE(sans->getTypeface(KWString("Italic")));
    EXPECT_TRUE(sans->containsFont("Sans-Bold"));
    // containsFont compares PostScript names, so the style name "Bold" does not match.
    EXPECT_FALSE(sans->containsFont("Bold"));

    const std::shared_ptr<QVFontFace> bold = catalogue.getFontFace("Sans-Bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->getName(), KWString("Bold"));
    EXPECT_EQ(bold->getFamily(), sans);
    EXPECT_FALSE(catalogue.getFontFace("Sans-Italic"));
    // A face filed again under its name replaces the first.
    auto replacement = std::make_shared<QVCoreTextTypeface>("Bold", "Sans-Bold", QVGetNewFontID("x"), nullptr);
    // The table is keyed by PostScript name, so the count stays at 3 although the new face has
    // another ID and no family.
    catalogue.addFontFace(replacement);
    EXPECT_EQ(catalogue.getFontFace("Sans-Bold"), replacement);
    EXPECT_EQ(catalogue.getNumberOfFontFaces(), 3u);

    EXPECT_EQ(catalogue.getDefaultSystemFont(), KWString("Helvetica"));
    EXPECT_EQ(catalogue.getBackupDefaultFontName(), KWString("LucidaGrande"));
    const std::shared_ptr<QVFontFace> helvetica = catalogue.getDefaultSystemFontFace();
    ASSERT_TRUE(helvetica);
    EXPECT_EQ(helvetica->getSaveName(), KWString("Helvetica"));
    EXPECT_EQ(catalogue.getDefaultSystemFontFace(), helvetica);
}

TEST(QVFontManagerBase, DefaultFontAndSizeInTheUserDefaults)
{
    TestCatalogue catalogue;
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    // Values left in the shared defaults would hide the fallbacks, so both keys are cleared first.
    defaults.removeObject("QVFontManagerBaseTest::kDefaultFont");
    defaults.removeObject("QVFontManagerBaseTest::kDefaultFontSize");
    EXPECT_EQ(catalogue.getDefaultFont(), KWString("Helvetica"));
    // Reading the missing font also stored the fallback, so this check must follow the
    // getDefaultFont call.
    EXPECT_EQ(defaults.stringForKey("QVFontManagerBaseTest::kDefaultFont"), std::optional<std::string>("Helvetica"));
    EXPECT_EQ(catalogue.getDefaultFontSize(), 48);
    catalogue.saveDefaultFont("Sans-Bold");
    catalogue.saveDefaultFontSize(72);
    EXPECT_EQ(catalogue.getDefaultFont(), KWString("Sans-Bold"));
    EXPECT_EQ(catalogue.getDefaultFontSize(), 72);
    catalogue.saveDefaultFontSize(0);
    EXPECT_EQ(catalogue.getDefaultFontSize(), 48) << "a size of 0 reads as 48";
    // The checks above are all EXPECTs, which carry on after a failure, so this cleanup is still
    // reached when one of them fails.
    defaults.removeObject("QVFontManagerBaseTest::kDefaultFont");
    defaults.removeObject("QVFontManagerBaseTest::kDefaultFontSize");
}

} // namespace qvfontmanagertest
