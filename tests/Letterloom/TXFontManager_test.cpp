// The text framework's font catalogue: faces by PostScript name and by ID,
// the stand-in table and the fallbacks, one face per name, the curve-shader
// set, and lookups from many threads while the catalogue grows.

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXFontManager.h>

#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>

#include <typeset/TSFontCatalog.h>

#include "support/FontFileFixture.h"

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

namespace txfontmanagertest {

// getInstance() gives the same object on each call, so tests run in one process share a catalogue.
// That is why the tests below compare counts with a value taken in the same test and not with
// fixed numbers.
TXFontManager& manager()
{
    TXFontManager* instance = TXFontManager::getInstance();
    EXPECT_NE(instance, nullptr);
    return *instance;
}

// Zero stands for "no ID" here: a null face and a face of another type both make the cast give
// null. The catalogue answers ID 0 with no face, so the two meanings don't collide.
std::uint32_t fontIDOf(const std::shared_ptr<QVFontFace>& face)
{
    auto* typeface = dynamic_cast<TXCoreTextTypeface*>(face.get());
    return typeface ? typeface->getFontID() : 0;
}

// Each row is followed the whole way round: name to face, face to ID, ID back to the face and on
// to its font, and the name straight to that font.
TEST(TXFontManager, ResolvesNamesExactlyByFamilyByStandInAndByFallback)
{
    ASSERT_EQ(TXFontManager::getInstance(), TXFontManager::getInstance());
    struct Case {
        const char* name;
        const char* face;
        TXFontMatch match;
        const char* family;
    };
    const Case cases[] = {
        {"DejaVuSans", "DejaVuSans", TXFontMatch::kExact, "DejaVu Sans"},
        {"DejaVuSans-Bold", "DejaVuSans-Bold", TXFontMatch::kExact, "DejaVu Sans"},
        {"NimbusSans-Bold", "NimbusSans-Bold", TXFontMatch::kExact, "Nimbus Sans"},
        {"DejaVu Sans Bold", "DejaVuSans-Bold", TXFontMatch::kFamilyAndStyle, "DejaVu Sans"},
        {"Helvetica-Bold", "NimbusSans-Bold", TXFontMatch::kSubstitution, "Nimbus Sans"},
        {"Helvetica", "NimbusSans-Regular", TXFontMatch::kSubstitution, "Nimbus Sans"},
        {"Times-Bold", "NimbusRoman-Bold", TXFontMatch::kSubstitution, "Nimbus Roman"},
        {"NoSuchFont", "NimbusSans-Regular", TXFontMatch::kFallback, "Nimbus Sans"},
        {"", "NimbusSans-Regular", TXFontMatch::kFallback, "Nimbus Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects kNone, so a lookup that leaves the out parameter unwritten fails the
        // comparison below.
        TXFontMatch match = TXFontMatch::kNone;
        const std::shared_ptr<QVFontFace> face = manager().getFontFace(c.name, &match);
        // This is an ASSERT because the lines after it dereference the face; a failure ends the
        // test, and the remaining rows are not tried.
        ASSERT_TRUE(face) << "fonts-urw-base35 and fonts-dejavu-core must be installed";
        EXPECT_EQ(face->getSaveName(), KWString(c.face));
        EXPECT_EQ(match, c.match);
        ASSERT_NE(face->getFamily(), nullptr);
        EXPECT_EQ(face->getFamily()->getName(), KWString(c.family));
        // The same face by its ID, and its font.
        const std::uint32_t id = fontIDOf(face);
        EXPECT_NE(id, 0u);
        // This compares shared pointers, so the ID must lead to the very same face object and not
        // to an equal copy.
        EXPECT_EQ(manager().getFontFace(id), face);
        auto* font = dynamic_cast<TXCoreTextFont*>(manager().getCoreTextFont(id));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getFontID(), id);
        EXPECT_EQ(font->getFontName(), KWString(c.face));
        // The name as asked is used here, not the face's own. "Helvetica" must reach the same font
        // object as the ID of NimbusSans-Regular.
        EXPECT_EQ(manager().getCoreTextFont(c.name), font);
    }
    EXPECT_EQ(manager().getDefaultSystemFontFace(), manager().getFontFace("Helvetica"));
    // IDs have no fallback, unlike names: zero and an ID not handed out give null, where an
    // unknown name still gives a face.
    EXPECT_FALSE(manager().getFontFace(0u));
    EXPECT_EQ(manager().getCoreTextFont(0u), nullptr);
    EXPECT_FALSE(manager().getFontFace(0xFFFFFFF0u));
}

TEST(TXFontManager, AbsentNamesAddNoFaces)
{
    // One lookup comes before the counts are taken, so whatever it creates belongs to the
    // baseline. Both names used in the loop end at NimbusSans-Regular, so the loop has no reason
    // to add a face.
    manager().getFontFace("NoSuchFont");
    const std::size_t byName = manager().getNumberOfFontFaces();
    const std::size_t byID = manager().getNumberOfFacesByID();
    const std::size_t families = manager().getSystemFonts()->getNumberOfFamilies();
    for (int i = 0; i < 1000; ++i) {
        TXFontMatch match = TXFontMatch::kNone;
        const auto face = manager().getFontFace(i % 2 ? "NoSuchFont" : "Helvetica", &match);
        ASSERT_TRUE(face);
        ASSERT_EQ(face->getSaveName(), KWString("NimbusSans-Regular"));
    }
    EXPECT_EQ(manager().getNumberOfFontFaces(), byName);
    EXPECT_EQ(manager().getNumberOfFacesByID(), byID);
    EXPECT_EQ(manager().getSystemFonts()->getNumberOfFamilies(), families);
}

TEST(TXFontManager, OneFacePerPostScriptName)
{
    const auto first = manager().getFontFace("DejaVuSans");
    ASSERT_TRUE(first);
    const std::size_t count = manager().getNumberOfFacesByID();
    // The name is already filed, so creating it again must hand back the existing face and leave
    // the count by ID as it was.
    const auto again = manager().createFontFace("DejaVuSans", "DejaVu Sans", "Book", true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(manager().getNumberOfFacesByID(), count);
    QVFontFamily* family = manager().getSystemFonts()->getFontFamily(KWString("DejaVu Sans"));
    ASSERT_NE(family, nullptr);
    // Each comparison adds 0 or 1. A total of 1 means the family holds the face once; 2 would mean
    // that the second creation filed it again.
    int filed = 0;
    for (const auto& face : family->getTypefaces())
        filed += face->getSaveName() == KWString("DejaVuSans");
    EXPECT_EQ(filed, 1);
}

TEST(TXFontManager, TheAllFontsCollectionListsInstalledFamilies)
{
    QVFontCollection* all = manager().getSystemFonts();
    ASSERT_NE(all, nullptr);
    const std::vector<QVFontCollection*> collections = manager().getCollections();
    ASSERT_FALSE(collections.empty());
    // The order matters beyond this test: the font tree test reads its first child as this
    // collection.
    EXPECT_EQ(collections.front(), all);
    EXPECT_EQ(all->getName(), KWString("All Fonts"));
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Nimbus Sans", "Nimbus Roman"})
        EXPECT_NE(all->getFontFamily(KWString(family)), nullptr) << family;
    // The lock keeps the families still while they are walked. The loop calls getFontFace() with
    // the lock held, so if those lookups take the same mutex, it must let one thread lock it more
    // than once.
    std::lock_guard lock(manager().getFontMutex());
    for (const auto& [name, family] : all->getFamilies()) {
        // Families whose names begin with a full stop must stay out of the collection. front()
        // also needs a name that is not empty.
        EXPECT_NE(name.utf16().front(), u'.') << name.toUTF8();
        for (const auto& face : family->getTypefaces()) {
            // Every face of the collection is filed under its name and ID.
            EXPECT_EQ(manager().getFontFace(face->getSaveName()), face);
            EXPECT_EQ(manager().getFontFace(fontIDOf(face)), face);
            // The link runs both ways: the family lists the face and the face points back to that
            // same family object.
            EXPECT_EQ(face->getFamily(), family);
        }
    }
}

TEST(TXFontManager, OutlineFacesAreCurveShaderSafe)
{
    for (const char* name : {"DejaVuSans", "NimbusSans-Bold"}) {
        const auto face = manager().getFontFace(name);
        ASSERT_TRUE(face);
        const std::uint32_t id = fontIDOf(face);
        EXPECT_TRUE(manager().isCurveShaderSafe(id)) << name;
        // The same answer is read from three places: the query by ID, the set of IDs and the font
        // itself. They have to agree.
        EXPECT_EQ(manager().getCurveShaderSafeFontIDs().count(id), 1u);
        EXPECT_TRUE(dynamic_cast<TXCoreTextTypeface*>(face.get())->getCoreTextFont()->isCurveShaderSafe());
    }
    EXPECT_FALSE(manager().isCurveShaderSafe(0));
}

TEST(TXFontManager, DefaultFontKeysAreTheFrameworksOwn)
{
    EXPECT_EQ(manager().getDefaultFontKey(), KWString("TXFontManager::kDefaultFont"));
    EXPECT_EQ(manager().getDefaultFontSizeKey(), KWString("TXFontManager::kDefaultFontSize"));
    EXPECT_EQ(manager().getDefaultSystemFont(), KWString("Helvetica"));
    EXPECT_EQ(manager().getBackupDefaultFontName(), KWString("LucidaGrande"));
}

TEST(TXFontManager, TheFontTreeHasOneChildPerCollection)
{
    const TXFontManager::FontListEntry root = manager().buildFontList();
    EXPECT_EQ(root.name, KWString("System Fonts.localized"));
    EXPECT_EQ(root.flags, 16u);
    const std::vector<QVFontCollection*> collections = manager().getCollections();
    ASSERT_EQ(root.children.size(), collections.size());
    // Children follow the order of getCollections(), checked here for the first, so the loop below
    // walks the faces of "All Fonts".
    EXPECT_EQ(root.children.front().name, collections.front()->getName());
    bool found = false;
    // The faces sit directly under their collection with no level for families; the family name
    // travels in baseName.
    for (const TXFontManager::FontListEntry& face : root.children.front().children) {
        EXPECT_EQ(face.flags, 16u);
        if (face.fontName == KWString("NimbusSans-Bold")) {
            found = true;
            EXPECT_EQ(face.baseName, KWString("Nimbus Sans"));
            EXPECT_EQ(face.styleName, KWString("Bold"));
        }
    }
    EXPECT_TRUE(found);
}

TEST(TXFontManager, FontsOfAFolderJoinTheCatalogue)
{
    const std::string folder = fontfixture::makeTempFolder("txfonts");
    ASSERT_FALSE(folder.empty());
    // The prefix takes the place of "DejaVu" in the font's names, giving the PostScript name
    // "DirVuASans" and the family "DirVuA Sans" looked up below.
    fontfixture::writeRenamedDejaVuSans(folder, "DirVuA");
    fontfixture::writeFile(folder + "/readme.txt", "not a font");
    // The folder holds two files but one font, so a result of 1 shows that the text file is passed
    // over. A folder that doesn't exist counts as 0.
    EXPECT_EQ(TXFontManager::registerFontsInFolder(folder), 1u);
    EXPECT_EQ(TXFontManager::registerFontsInFolder(folder + "/missing"), 0u);
    TXFontMatch match = TXFontMatch::kNone;
    const auto face = manager().getFontFace("DirVuASans", &match);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->getSaveName(), KWString("DirVuASans"));
    // kExact tells the new font from a fallback, which would also have returned a face.
    EXPECT_EQ(match, TXFontMatch::kExact);
    ASSERT_NE(face->getFamily(), nullptr);
    EXPECT_EQ(face->getFamily()->getName(), KWString("DirVuA Sans"));
    EXPECT_EQ(manager().getSystemFonts()->getFontFamily(KWString("DirVuA Sans")), face->getFamily());
    std::filesystem::remove_all(folder);
}

// A face whose file was cut short after it was listed: zero metrics, no
// glyph outlines, one report however often it is asked.
TEST(TXFontManager, AFaceWhoseFileIsCutShortIsReportedOnce)
{
    const std::string folder = fontfixture::makeTempFolder("txcut");
    ASSERT_FALSE(folder.empty());
    const std::string path = fontfixture::writeRenamedDejaVuSans(folder, "CutVuA");
    ASSERT_EQ(TSFontCatalog::shared().addFontFile(path), 1u);
    // The file is listed while whole and cut to 64 bytes before a face is asked for. The catalogue
    // therefore knows the name, but the data behind it is gone.
    fontfixture::truncateFile(path, 64);

    // Capture starts before the first lookup, so a report made while the face is created is
    // counted as well.
    rt::LogCapture log;
    TXFontMatch match = TXFontMatch::kNone;
    const auto face = manager().getFontFace("CutVuASans", &match);
    ASSERT_TRUE(face);
    EXPECT_EQ(match, TXFontMatch::kExact);
    auto* font = dynamic_cast<TXCoreTextTypeface*>(face.get())->getCoreTextFont();
    // Three rounds of eleven queries make 33 chances to report the face, against the single report
    // expected below.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(font->getAscender(24), 0.0f);
        EXPECT_EQ(font->getDescender(24), 0.0f);
        EXPECT_EQ(font->getLeading(24), 0.0f);
        EXPECT_EQ(font->getCapHeight(24), 0.0f);
        EXPECT_EQ(font->getXHeight(24), 0.0f);
        EXPECT_EQ(font->getBoundingRectForGlyph(1, 24), KWRect<double>(0, 0, 0, 0));
        EXPECT_EQ(font->getBoundingRectForFont(24, nullptr), KWRect<double>(0, 0, 0, 0));
        // Glyph 0 is the font's "no such glyph" entry, so even a plain letter maps to nothing
        // here.
        EXPECT_EQ(font->getGlyphForCharacter(U'O'), 0);
        EXPECT_TRUE(font->getGlyphOutline(1).empty());
        EXPECT_EQ(font->getAdvance(1, 24), 0.0);
        EXPECT_TRUE(font->isMissing());
    }
    int reports = 0;
    for (const std::string& message : log.messages())
        reports += message.find("\"CutVuASans\" is missing") != std::string::npos;
    EXPECT_EQ(reports, 1);
    std::filesystem::remove_all(folder);
}

// Eight threads ask for faces, fonts and metrics while another adds font
// files to the catalogue and asks for their faces. In a process of its own
// (as ctest runs each test), the readers are also the catalogue's first
// callers, so one of them builds it while the others wait.
TEST(TXFontManager, LookupsFromManyThreadsWhileTheCatalogueFills)
{
    const std::string folder = fontfixture::makeTempFolder("txthreads");
    ASSERT_FALSE(folder.empty());
    const std::vector<std::string> names = {"FilVuA", "FilVuB", "FilVuC", "FilVuD", "FilVuE", "FilVuF"};
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(fontfixture::writeRenamedDejaVuSans(folder, name));

    constexpr int kReaders = 8;
    // The count is the eight readers plus the one adding thread. Nobody passes until all nine have
    // arrived, so a change in the number of threads must change this too, or they wait for ever.
    std::latch start(kReaders + 1);
    // Threads add to this counter instead of using test assertions, and it is checked once they
    // have been joined. The two vectors need no lock, as each reader writes its own slot.
    std::atomic<int> failures{0};
    std::vector<float> ascenders(kReaders, 0.0f);
    std::vector<std::uint32_t> boldIDs(kReaders, 0);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (TSFontCatalog::shared().addFontFile(files[i]) != 1)
                ++failures;
            const auto face = TXFontManager::getInstance()->getFontFace(KWString(names[i] + "Sans"));
            // A face alone proves little, since an unknown name gets the fallback. The name check
            // shows that the file added just before is the one that answers.
            if (!face || face->getSaveName() != KWString(names[i] + "Sans"))
                ++failures;
        }
    });
    for (int t = 0; t < kReaders; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // rest is shared by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            TXFontManager& fonts = *TXFontManager::getInstance();
            // The names are staggered by reader: with six names, reader 0 starts at FilVuA and
            // reader 7 at FilVuB (7 % 6 = 1), so they meet the growing catalogue at different
            // points.
            for (int i = 0; i < 40; ++i) {
                // A name being added may or may not be there yet: either way
                // some face answers.
                if (!fonts.getFontFace(KWString(names[(t + i) % names.size()] + "Sans")))
                    ++failures;
                auto* font = dynamic_cast<TXCoreTextFont*>(fonts.getCoreTextFont("DejaVuSans"));
                if (!font) {
                    ++failures;
                    continue;
                }
                const float ascender = font->getAscender(24);
                // The first round sets the value and the other 39 must repeat it exactly, so
                // metrics may not shift while fonts are being added.
                if (i == 0)
                    ascenders[t] = ascender;
                else if (ascender != ascenders[t])
                    ++failures;
                // The letters run from A to Z in rounds 0 to 25 and from A to N in the last
                // fourteen, so glyphs are asked for both the first time and again.
                if (font->getGlyph(font->getGlyphForCharacter(U'A' + (i % 26)), u'A') == nullptr)
                    ++failures;
                const std::uint32_t boldID = fontIDOf(fonts.getFontFace("Helvetica-Bold"));
                if (i == 0)
                    boldIDs[t] = boldID;
                else if (boldID != boldIDs[t] || !fonts.getFontFace(boldID) || !fonts.isCurveShaderSafe(boldID))
                    ++failures;
                if (!fonts.getFontFace("NoSuchFont") || fonts.getSystemFonts() == nullptr)
                    ++failures;
                // The result is dropped: the call is here to walk the collections while the other
                // thread adds to them.
                fonts.buildFontList();
            }
        });
    }
    // The joins come before the results are read and before the folder goes, as the threads use
    // both the files and these local variables.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    TXFontManager& fonts = manager();
    const float ascender = fonts.getCoreTextFont("DejaVuSans")->getAscender(24);
    const std::uint32_t boldID = fontIDOf(fonts.getFontFace("Helvetica-Bold"));
    // Each reader has so far been compared only with itself. Checking against values read
    // afterwards catches readers that were steady but disagreed with one another.
    for (int t = 0; t < kReaders; ++t) {
        EXPECT_EQ(ascenders[t], ascender);
        EXPECT_EQ(boldIDs[t], boldID);
    }
    for (const std::string& name : names)
        EXPECT_EQ(fonts.getFontFace(KWString(name + "Sans"))->getSaveName(), KWString(name + "Sans"));
    std::filesystem::remove_all(folder);
}

} // namespace txfontmanagertest
