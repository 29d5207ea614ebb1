// The element's body through the document: masks (one not saved) and a
// frozen element written, read and written again; old files; what reading
// reports and refuses.

#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWURL.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

using elementtest::ElementFixture;

namespace {

// Gives each test a temporary folder and the steps of a round trip: savedScene() builds and saves
// a scene, replaced() damages the text, read() loads it into a new document, and named() and
// reportHas() look at the outcome.
class QVElementFileTest : public ElementFixture {
protected:
    QVElementFileTest()
    {
        // mkdtemp() fills in the six X characters in place, so it needs the writable buffer that
        // data() returns; _folder is set only when the folder was made.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvelementfile-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _folder = pattern;
    }
    ~QVElementFileTest() override
    {
        // Members would otherwise be destroyed after this body, so the documents are dropped by
        // hand before the folder goes and before the base fixture is torn down.
        _documents.clear();
        // With an error code remove_all() reports a failed removal without throwing, and an
        // exception leaving a destructor would end the program.
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }

    // Writes each save to a new file, e0.plxn, e1.plxn and so on, and returns its content. It is
    // read in binary mode so that two saves can be compared byte for byte.
    std::string save(QVDocument& doc)
    {
        const std::string path = _folder + "/e" + std::to_string(_saves++) + ".plxn";
        doc.save(KWURL(KWString(path)), KWURL(KWString(path)));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Loads the text into a new document and checks that reading succeeds or fails as expected.
    // The check is not fatal, so the document is returned either way and a caller can examine what
    // a failed reading left behind. The reference stays valid until the test ends: the vector
    // holds pointers, so its growth does not move the documents.
    QVDocument& read(const std::string& xml, bool expectSuccess = true)
    {
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& doc = *_documents.back();
        EXPECT_EQ(doctest::readXML(doc, xml), expectSuccess) << doc.getReadError().toUTF8() << "\n" << xml;
        return doc;
    }

    // Changes the first occurrence only. If the text to replace is missing, a failure is recorded
    // and the input comes back unchanged, so a test cannot pass unnoticed on an undamaged file.
    static std::string replaced(std::string text, const std::string& from, const std::string& to)
    {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }

    // Stops at the first problem whose text contains the given words. The line is written only on
    // a match, so the caller must set a starting value.
    static bool reportHas(const QVDocument& doc, const std::string& text, std::uint64_t* line = nullptr)
    {
        for (const QVLoadProblem& problem : doc.getLoadReport())
            if (problem.text.toUTF8().find(text) != std::string::npos) {
                if (line)
                    *line = problem.line;
                return true;
            }
        return false;
    }

    /// A scene of one image element with masks A, B (not saved) and C, and a
    /// frozen image element.
    std::string savedScene(KWHash128* frozenKey = nullptr)
    {
        // At 25 frames a second one frame lasts 6144/153600 = 0.04 seconds, so the two ranges
        // below are 100 frames, or 4 seconds, long.
        scene().getSettings().setFrameRate(25, false);
        scene().setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
        scene().setPlayRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
        auto* element = make<QVElement>("QVImageElement_Factory", "Masked");
        scene().addRootNode(element);
        // A null reference puts the new mask at the end, so the list reads A, B, C.
        for (const char* name : {"A", "B", "C"})
            element->addMaskBefore(make("QVImageMask_Factory", name), nullptr);
        // The increment comes before the dereference, so the iterator moves from A to B and the
        // flag lands on B alone.
        auto at = element->masks_begin();
        (*++at)->getRootChannel()->setFlag(kQVChannelFlagNotSaved);
        element->setOverride(3);
        auto* frozen = make<QVElement>("QVImageElement_Factory", "Frozen");
        scene().addRootNode(frozen);
        auto* media = make("QVFootageLayer_Factory", "Media");
        scene().addRootNode(media);
        auto* footage = make<QVFootage>("QVFootage_Factory", "Render");
        media->addDescendantBefore(footage, nullptr);
        frozen->setFreezeFootage(footage);
        // Taken after the footage is set and before saving, so the caller gets the key in force
        // when the file is written.
        if (frozenKey)
            *frozenKey = frozen->getFreezeKey();
        return save(*document);
    }

    // Searches the scene's root nodes only, not the members of groups. The result is null both
    // when the name is missing and when the first node of that name is not a QVElement, so callers
    // check it before use.
    static QVElement* named(QVDocument& doc, const char* name)
    {
        for (QVSceneNode* node : doc.getScene()->getRootNodes())
            if (node->getName().toUTF8() == name)
                return dynamic_cast<QVElement*>(node);
        return nullptr;
    }

    std::string _folder;
    // Number of the next file, so a second save in one test does not overwrite the first.
    int _saves = 0;
    std::vector<std::unique_ptr<QVDocument>> _documents;
};

} // namespace

TEST_F(QVElementFileTest, MasksAndAFrozenElementComeBackByteForByte)
{
    KWHash128 key;
    const std::string first = savedScene(&key);
    EXPECT_NE(first.find("<override>3</override>"), std::string::npos) << first;
    EXPECT_NE(first.find("<freezeKey>"), std::string::npos);
    EXPECT_EQ(first.find("name=\"B\""), std::string::npos) << "a mask flagged 8 is not written";
    EXPECT_LT(first.find("name=\"A\""), first.find("name=\"C\""));

    QVDocument& reread = read(first);
    // A file that was just written has to read back without a single complaint, so each entry in
    // the report is a failure of its own.
    for (const QVLoadProblem& problem : reread.getLoadReport())
        ADD_FAILURE() << "line " << problem.line << ": " << problem.text.toUTF8();
    QVElement* masked = named(reread, "Masked");
    ASSERT_NE(masked, nullptr);
    std::vector<std::string> names;
    // Reading must rebuild the masks as real members of the element: flagged as masks, parented to
    // it and of the image mask class, not merely present by name.
    for (auto it = masked->masks_begin(); it != masked->masks_end(); ++it) {
        names.push_back((*it)->getName().toUTF8());
        EXPECT_TRUE((*it)->isMask());
        EXPECT_EQ((*it)->getParent(), masked);
        EXPECT_NE(dynamic_cast<QVImageMask*>(*it), nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(masked->getOverride(), 3u);
    QVElement* frozen = named(reread, "Frozen");
    ASSERT_NE(frozen, nullptr);
    // The key comes back; the frozen media reference is not saved, the
    // scene links it again when it freezes.
    EXPECT_EQ(frozen->getFreezeKey(), key);

    // The footage item never had media: read back, it remembers the
    // 100 frames at 30 a second that media of unknown length is given.
    EXPECT_EQ(save(reread), std::regex_replace(first, std::regex("<missingDuration>0</missingDuration>"),
                                               "<missingDuration>3.3333333333333335</missingDuration>"));
}

TEST_F(QVElementFileTest, OldFilesDoubleTheDropShadowBlur)
{
    const std::string first = savedScene();
    // The same saved scene reads with a blur of 5 as version 3.0 or 5.10 and with 10 as version
    // 2.0, so the doubling stops somewhere after 2.0 and no later than 3.0.
    for (auto [version, blur] : {std::pair{"2.0", 10.0}, std::pair{"3.0", 5.0}, std::pair{"5.10", 5.0}}) {
        // Only the version text changes. If the writer stops putting 5.10 here, replaced() fails
        // the test and the expected text has to follow.
        const std::string old = replaced(first, "<qvml version=\"5.10\"", std::string("<qvml version=\"") + version + "\"");
        QVDocument& doc = read(old);
        QVElement* masked = named(doc, "Masked");
        ASSERT_NE(masked, nullptr) << version;
        EXPECT_DOUBLE_EQ(masked->getDropShadowBlur(kCMTimeZero), blur) << version;
        // std::stoul() stops at the dot, so "5.10" gives 5, the major version.
        EXPECT_EQ(masked->getLoadedMajorVersion(), std::stoul(version)) << version;
    }
}

TEST_F(QVElementFileTest, WhatReadingReportsAndRefuses)
{
    // Each part below damages a copy of this one text, so the cases do not affect each other.
    const std::string first = savedScene();

    // A mask of an unknown factory is left out and reported with its line.
    const std::size_t maskAt = first.find("<mask ");
    ASSERT_NE(maskAt, std::string::npos);
    // The search starts at the first mask, A. The text factoryID=" has 11 characters, so adding 11
    // gives the first character of the value, and the next quote ends it.
    const std::size_t factoryAt = first.find("factoryID=\"", maskAt);
    const std::size_t valueEnd = first.find('"', factoryAt + 11);
    std::string unknown = first;
    unknown.replace(factoryAt + 11, valueEnd - factoryAt - 11, "9999");
    QVDocument& skipped = read(unknown);
    std::uint64_t line = 0;
    EXPECT_TRUE(reportHas(skipped, "mask \"A\"", &line));
    // The line breaks before the tag plus one give its line, counted from 1. Counting in the
    // undamaged text is right because the edit lies after the tag.
    EXPECT_EQ(line, std::uint64_t(std::count(first.begin(), first.begin() + maskAt, '\n') + 1));
    ASSERT_NE(named(skipped, "Masked"), nullptr);
    // Two masks were written, A and C; leaving out A must not cost the element its other mask.
    EXPECT_EQ(named(skipped, "Masked")->numberOfMasks(), 1u);

    // A freeze key that does not read is zero and reported.
    const std::size_t keyAt = first.find("<freezeKey>") + 11;
    // Only the text between the tags is exchanged, so the file still parses and just the key is
    // wrong. Unlike the cases at the end of this test, the reading as a whole is expected to
    // succeed.
    std::string badKey = first;
    badKey.replace(keyAt, first.find("</freezeKey>") - keyAt, "not a key");
    QVDocument& stale = read(badKey);
    ASSERT_NE(named(stale, "Frozen"), nullptr);
    EXPECT_TRUE(named(stale, "Frozen")->getFreezeKey().isZero());
    EXPECT_TRUE(reportHas(stale, "freeze key"));

    // An override or a mask id that does not read fails the reading, naming
    // the element and the line.
    for (auto [from, to, what] : {std::tuple{std::string("<override>3</override>"),
                                             std::string("<override>three</override>"), std::string("Masked")},
                                  std::tuple{std::string("name=\"A\" id=\""), std::string("name=\"A\" id=\"x"),
                                             std::string("mask \"A\"")}}) {
        // The second case puts an x in front of the mask's id. Here read() is told to expect
        // failure, and the error text must name the owner of the bad value.
        QVDocument& failed = read(replaced(first, from, to), false);
        EXPECT_NE(failed.getReadError().toUTF8().find(what), std::string::npos) << failed.getReadError().toUTF8();
        EXPECT_NE(failed.getReadErrorLine(), 0u);
    }
}

// A file cut short after its first element does not parse: that is said on
// the diagnostics stream, never on standard output (which carries the
// command line's answers), and the element read before the break is not
// kept: the document holds an empty scene, not part of one.
TEST_F(QVElementFileTest, AFileCutShortLeavesAnEmptySceneAndSaysSoOnTheDiagnosticsStream)
{
    const std::string first = savedScene();
    // Cut where the later of the two image elements starts; the earlier one
    // is whole before the break.
    const std::size_t maskedAt = first.find("name=\"Masked\""), frozenAt = first.find("name=\"Frozen\"");
    ASSERT_NE(maskedAt, std::string::npos);
    ASSERT_NE(frozenAt, std::string::npos);
    const char* whole = maskedAt < frozenAt ? "Masked" : "Frozen";
    // Searching backwards from the later name finds the start of its tag. Everything from there on
    // is dropped, so the text ends with closing tags missing, while the earlier element is
    // complete.
    const std::string cut = first.substr(0, first.rfind('<', std::max(maskedAt, frozenAt)));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QVDocument& failed = read(cut, false);
    // Fetching the text also ends the capture, so both streams are back to normal before the
    // checks below print anything.
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string answered = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("parse failed\n"), std::string::npos) << said;
    EXPECT_EQ(answered.find("parse failed"), std::string::npos) << answered;
    EXPECT_NE(failed.getReadErrorLine(), 0u);
    // named() and rootNames() use the scene without a check, so the test must stop here if there
    // is none.
    ASSERT_NE(failed.getScene(), nullptr);
    EXPECT_EQ(named(failed, whole), nullptr);
    // Only what a new document's scene holds: its project node.
    const auto rootNames = [](QVDocument& doc) {
        std::vector<std::string> names;
        for (QVSceneNode* node : doc.getScene()->getRootNodes())
            names.push_back(node->getName().toUTF8());
        return names;
    };
    // The comparison with a new document spares the test from knowing the project node's name; the
    // count below rules out that both lists are empty.
    QVDocument fresh(false);
    EXPECT_EQ(rootNames(failed), rootNames(fresh));
    EXPECT_EQ(rootNames(failed).size(), 1u);
}

namespace {

/// The feature-usage messages sent while it lives, as (feature, detail).
class FeatureLog {
public:
    using Entry = std::pair<std::string, std::optional<std::string>>;

    // The observer is set in the body, after the members exist, because a message may append to
    // entries as soon as it is installed.
    FeatureLog() : _enabled(true)
    {
        QVMsgTracerSetMessageObserver([this](const QVMsgTracerMessage& m) {
            // A message without a domain is treated as having an empty one and is skipped. A
            // missing detail stays an empty optional, which keeps it distinct from an empty text.
            if (m.value("domain").value_or("").ends_with("feature_usage"))
                entries.emplace_back(m.value("signature").value_or(""), m.value("signature2"));
        });
    }
    // The observer holds a pointer to this object, so it must be removed before entries is
    // destroyed.
    ~FeatureLog() { QVMsgTracerSetMessageObserver({}); }
    // A copy would not be the object the observer writes to, so its entries would stop growing.
    FeatureLog(const FeatureLog&) = delete;
    FeatureLog& operator=(const FeatureLog&) = delete;

    std::vector<Entry> entries;

private:
    // Switched on before the observer is set, and released only after the destructor body has
    // removed it.
    QVMsgTracerEnableSentry _enabled;
};

} // namespace

TEST_F(QVElementFileTest, AddingAShapeMaskReportsTheKindOfShape)
{
    using Entries = std::vector<FeatureLog::Entry>;
    struct Row {
        const char* what;
        const char* factory; // null: no node
        int shapeType;       // -1: left as made
        const char* items;   // null: the items as made
        Entries expected;
    };
    // Types 4 and 5 report fixed names whatever the items say. Type 0 reports the first item, so
    // "Linéaire" comes through as it stands, and type 7 matches no item and is reported without a
    // detail. An image mask or a null node sends nothing.
    const Row rows[] = {
        {"super-ellipse", "QVRotoMask_Factory", 4, nullptr, {{"Masks", "Super Ellipse"}}},
        {"rectangle", "QVRotoMask_Factory", 5, nullptr, {{"Masks", "Rectangle"}}},
        {"B-spline", "QVRotoMask_Factory", 2, nullptr, {{"Masks", "B-Spline"}}},
        {"a shape made as such", "QVRotoshape_Factory", -1, nullptr, {{"Masks", "Bezier"}}},
        // Other item texts (another language): the geometric kinds keep
        // their names, the others follow the items.
        {"super-ellipse, other items", "QVRotoMask_Factory", 4, "L;B;S;C;E;R", {{"Masks", "Super Ellipse"}}},
        {"rectangle, other items", "QVRotoMask_Factory", 5, "L;B;S;C;E;R", {{"Masks", "Rectangle"}}},
        {"linear, other items", "QVRotoMask_Factory", 0, "Linéaire;B;S;C;E;R", {{"Masks", "Linéaire"}}},
        {"a type without an item", "QVRotoMask_Factory", 7, nullptr, {{"Masks", std::nullopt}}},
        {"an image mask", "QVImageMask_Factory", -1, nullptr, {}},
        {"no node", nullptr, -1, nullptr, {}},
    };
    auto* element = make<QVElement>("QVImageElement_Factory", "Masked");
    scene().addRootNode(element);
    for (const bool after : {false, true})
        for (const Row& row : rows) {
            const std::string where = std::string(row.what) + (after ? ", after" : ", before");
            QVSceneNode* mask = row.factory ? make(row.factory, row.what) : nullptr;
            // The cast gives null for an image mask and for a null node, so both skip the shape
            // settings.
            if (auto* shape = dynamic_cast<QVRotoshape*>(mask)) {
                if (row.items)
                    shape->getInterpolationModeChannel().setStrings(KWString(row.items));
                if (row.shapeType >= 0)
                    shape->getInterpolationModeChannel().setValue(kCMTimeZero, row.shapeType);
            }
            // Started after the shape is set up, so that only messages sent by adding the mask are
            // counted.
            FeatureLog log;
            // Masks pile up on the one element over both rounds: the first row adds with a null
            // reference, the later rows next to the mask then at the front.
            QVSceneNode* reference = element->hasMasks() ? *element->masks_begin() : nullptr;
            if (after)
                element->addMaskAfter(mask, reference);
            else
                element->addMaskBefore(mask, reference);
            EXPECT_EQ(log.entries, row.expected) << where;
            if (mask) {
                EXPECT_EQ(mask->getParent(), element) << where;
            }
        }
}

TEST_F(QVElementFileTest, CopiesAndReadingAddShapeMasksWithoutAReport)
{
    auto* element = make<QVElement>("QVImageElement_Factory", "Masked");
    scene().addRootNode(element);
    auto* shape = make<QVRotoshape>("QVRotoMask_Factory", "Ellipse");
    shape->getInterpolationModeChannel().setValue(kCMTimeZero, QVRotoshape::kShapeTypeSuperEllipse);
    // This direct add is the kind that reports, so it has to happen before the log starts.
    element->addMaskBefore(shape, nullptr);
    const std::string saved = save(*document);

    FeatureLog log;
    // The copy is not part of any scene, so the test owns it and deletes it at the end.
    std::unique_ptr<QVSceneNode> copy(dynamic_cast<QVSceneNode*>(element->getFactory()->createCopy(element, 0)));
    ASSERT_NE(copy, nullptr);
    // Without this check an empty log would prove nothing, since a copy that lost its mask would
    // have nothing to report.
    ASSERT_EQ(dynamic_cast<QVElement*>(copy.get())->numberOfMasks(), 1u);
    QVElement* reread = named(read(saved), "Masked");
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->numberOfMasks(), 1u);
    auto* readShape = dynamic_cast<QVRotoshape*>(*reread->masks_begin());
    ASSERT_NE(readShape, nullptr);
    // The shape's type comes back from the file.
    EXPECT_EQ(readShape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), QVRotoshape::kShapeTypeSuperEllipse);
    EXPECT_EQ(log.entries, std::vector<FeatureLog::Entry>{});
}
