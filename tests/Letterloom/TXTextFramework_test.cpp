// Text files imported into a document become editable text layers, and a
// project with text layers saves and reads back to the same bytes.

#include "TextLayerFixture.h"
#include "TextMaterialSupport.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <paramlink/QVChannelFactory.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <paramlink/QVFactories.h>
#include <kernwell/KWUUID.h>
#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <Talvex/Document/QVDocumentImportHooks.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace txtextframework_test {

using namespace std::string_literals;

// The two helpers cut one element out of a saved project by plain text search, so tests can
// compare a single layer or behaviour when the whole file is not expected to match.
class TXTextFrameworkTest : public txtest::TextLayerFixture {
protected:
    /// The element of the text layer named name in a project file's text.
    static std::string textLayerElement(const std::string& xml, const std::string& name)
    {
        // The name has to be the first attribute and is searched as given, without XML escaping.
        // The closing quote is part of the search, so "a.txt" does not match a longer name that
        // starts the same way.
        const std::size_t start = xml.find("<scenenode name=\"" + name + "\"");
        // A start that was not found is npos, and a search from there finds nothing either. The
        // result runs up to the first closing tag and leaves that tag out. It is empty when either
        // end is missing, so callers check for empty before comparing: two missing elements would
        // otherwise count as equal.
        const std::size_t end = xml.find("</scenenode>", start);
        return start == std::string::npos || end == std::string::npos ? std::string() : xml.substr(start, end - start);
    }
    /// The element of the behaviour named name.
    static std::string behaviorElement(const std::string& xml, const std::string& name)
    {
        // Same search and same empty result as for a text layer, with the behaviour's tags.
        const std::size_t start = xml.find("<behavior name=\"" + name + "\"");
        const std::size_t end = xml.find("</behavior>", start);
        return start == std::string::npos || end == std::string::npos ? std::string() : xml.substr(start, end - start);
    }
};

TEST_F(TXTextFrameworkTest, RegisteringFillsTheImportHookAndKeepsTheOthers)
{
    QVDocumentImportHooks hooks;
    // A recognisable answer in a hook the text framework does not supply: if registering replaced
    // the whole set instead of filling in its own entry, 42 would be lost.
    hooks.now = [] { return 42L; };
    QVDocument::setImportHooks(hooks);
    TXRegisterTextFramework(QVFactories::getInstance());
    // The second call checks that registering again is harmless: the hooks and factories below
    // must be in place after both.
    TXRegisterTextFramework(QVFactories::getInstance());
    EXPECT_NE(QVDocument::getImportHooks().createTextInputNode, nullptr);
    ASSERT_NE(QVDocument::getImportHooks().now, nullptr);
    EXPECT_EQ(QVDocument::getImportHooks().now(), 42L);
    EXPECT_NE(QVFactories::getInstance().findFactory(TXTextInput::kFactoryID), nullptr);
    EXPECT_NE(QVFactories::getInstance().findFactory(TXTextLayout::kFactoryID), nullptr);
    // Compared by pointer, so the registry has to hold the very object the accessor returns, not
    // merely some factory under that ID.
    EXPECT_EQ(QVFactories::getInstance().findFactory(TXChannelString::kFactoryID), getTXChannelString_Factory());
}

TEST_F(TXTextFrameworkTest, ImportedTextFilesBecomeTextLayers)
{
    QVDocument& document = currentDocument();
    struct File {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // Line ends and outer spaces must come through unchanged, and extensions match in any of the
    // cases used here. The s suffix on wide.txt matters: its 8 bytes contain zeros, and as a plain
    // C string it would end after the first 3. In the RTF case the \par becomes a line feed, and
    // the space that ends a control word is not text.
    const File files[] = {
        {"notes.TXT", "Title\r\n  indented & <tagged>  \n", u"Title\r\n  indented & <tagged>  \n"},
        {"wide.txt", "\xFF\xFE" "\xE9\0t\0\xE9\0"s, u"\u00E9t\u00E9"},
        {"plain.txt", "\xEF\xBB\xBF" "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"empty.txt", "", u""},
        {"spaces.txt", "   ", u"   "},
        {"story.Rtf", "{\\rtf1{\\fonttbl\\f0 Times;}\\f0 Once\\par upon}", u"Once\nupon"},
    };
    std::vector<std::string> paths;
    for (const File& file : files)
        paths.push_back(writeFile(file.name, file.bytes));
    // The missing file goes in third place, between files that can be read, and the unsupported
    // one at the end. Eight paths therefore give six layers, and the failure in the middle must
    // not stop those after it.
    paths.insert(paths.begin() + 2, _folder + "/missing.txt");
    paths.push_back(writeFile("letter.doc", "no reader"));
    importInto(document, paths);

    EXPECT_EQ(failedNames(document), (std::vector<std::string>{"missing.txt", "letter.doc"}));
    // Two files failed but there is one alert: failures are gathered for the whole import, not
    // shown one by one.
    ASSERT_EQ(_interaction.alerts().size(), 1u);
    EXPECT_NE(_interaction.alerts()[0].informativeText.find("missing.txt"), std::string::npos);

    const std::vector<TXTextInput*> layers = textLayers(document);
    // This has to stop the test on a mismatch, because the loop counts layers but uses the same
    // index into files.
    ASSERT_EQ(layers.size(), std::size(files));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const File& file = files[i];
        // Layers are found by name, so the test does not depend on the order in which the import
        // stacks them.
        const auto it = std::find_if(layers.begin(), layers.end(),
                                     [&](TXTextInput* layer) { return layer->getName() == KWString(file.name); });
        ASSERT_NE(it, layers.end()) << file.name;
        EXPECT_EQ((*it)->getString().utf16(), file.text) << file.name;
        EXPECT_EQ((*it)->getLayoutMethod(), TXTextLayout::kLayoutParagraph) << file.name;
        EXPECT_EQ((*it)->getScene(), document.getScene()) << file.name;
    }
}

TEST_F(TXTextFrameworkTest, AProjectWithTextLayersReadsBackToTheSameBytes)
{
    QVDocument& document = currentDocument();
    // The texts are chosen for what a file format easily loses: outer spaces, markup characters,
    // all three kinds of line break and a tab; a character outside the basic plane, which is four
    // bytes in UTF-8 and a surrogate pair in UTF-16; line breaks alone; and no text at all.
    importInto(document, {writeFile("a.txt", "  lead & trail <x>  \r\nsecond\rthird\tend "),
                          writeFile("b.txt", "\xF0\x9F\x98\x80 smile"), writeFile("c.txt", "\n\n"),
                          writeFile("d.txt", "")});
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 4u);
    // State that only the layer's own elements carry.
    layers[0]->setKerning(-1, 0.25);
    layers[0]->setKerning(7, -1.5);
    layers[0]->setKerning(4000000000LL, 3.0);
    layers[0]->setHostLayer(true);
    layers[0]->setTextPathModified(true);
    // Only the crawl margins are set. The paragraph and scroll margins keep their initial state,
    // and the loop below compares all three, so a cache read back into the wrong slot is noticed.
    layers[0]->setMarginCache(TXTextLayout::kCrawlMargins, {true, -1.5, 2.25, 1e10, -0.125});
    // Channels of the layer's sub-folders and of its object folder.
    auto channel = [](TXTextLayout& layer, std::uint32_t folder, std::uint32_t id) {
        // A folder of 0 means the channel sits directly in the object folder; any other ID is
        // looked up one level down first.
        QVChannelFolder* parent = &layer.getObjectFolder();
        if (folder)
            parent = dynamic_cast<QVChannelFolder*>(parent->getChildWithID(folder));
        return dynamic_cast<QVChannel*>(parent->getChildWithID(id));
    };
    // One channel from each place the lambda can reach: two different sub-folders and the object
    // folder itself.
    channel(*layers[1], TXTextLayout::kPathFolderID, TXTextLayout::kPathShapeID)
        ->setValueAndIgnoreRecordOption(kCMTimeZero, 3);
    channel(*layers[1], TXTextLayout::kTypeOnFolderID, TXTextLayout::kTypeOnEndID)
        ->setValueAndIgnoreRecordOption(kCMTimeZero, 0.25);
    channel(*layers[1], 0, TXTextLayout::kFaceOpacityID)->setValueAndIgnoreRecordOption(kCMTimeZero, 0.5);

    const std::string first = save(document);
    EXPECT_NE(first.find("BABFC777-7F47-11D7-AAA7-000393833F6A"), std::string::npos);
    EXPECT_NE(first.find("8E1E9511-1E3E-4363-A6CB-818067CBDA45"), std::string::npos);

    QVDocument& reread = read(first);
    // A clean reading reports nothing, so every entry is a failure, printed with the line of the
    // file it refers to.
    for (const QVLoadProblem& problem : reread.getLoadReport())
        ADD_FAILURE() << problem.line << ": " << problem.text.toUTF8();
    const std::vector<TXTextInput*> again = textLayers(reread);
    ASSERT_EQ(again.size(), layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The reread layers are matched by name, as their order is not part of what is checked. It
        // also means the changes made to layers[0] and layers[1] are compared with the right
        // partner, whichever files those two came from.
        const auto it = std::find_if(again.begin(), again.end(),
                                     [&](TXTextInput* layer) { return layer->getName() == layers[i]->getName(); });
        ASSERT_NE(it, again.end()) << i;
        const TXTextInput& back = **it;
        EXPECT_EQ(back.getString(), layers[i]->getString()) << i;
        EXPECT_EQ(back.getKernings(), layers[i]->getKernings()) << i;
        EXPECT_EQ(back.isHostLayer(), layers[i]->isHostLayer()) << i;
        EXPECT_EQ(back.isTextPathModified(), layers[i]->isTextPathModified()) << i;
        for (auto which : {TXTextLayout::kParagraphMargins, TXTextLayout::kScrollMargins, TXTextLayout::kCrawlMargins})
            EXPECT_EQ(back.getMarginCache(which), layers[i]->getMarginCache(which)) << i;
        EXPECT_EQ(back.getLayoutMethod(), TXTextLayout::kLayoutParagraph) << i;
        using Place = std::pair<std::uint32_t, std::uint32_t>;
        // The same three channels that were set above, compared on every layer, so those left at
        // their defaults are covered too. The const_cast is there because the lambda takes a
        // mutable layer; nothing is written through it.
        for (auto [folder, id] : {Place{TXTextLayout::kPathFolderID, TXTextLayout::kPathShapeID},
                                  Place{TXTextLayout::kTypeOnFolderID, TXTextLayout::kTypeOnEndID},
                                  Place{0, TXTextLayout::kFaceOpacityID}})
            EXPECT_EQ(channel(const_cast<TXTextInput&>(back), folder, id)->getValueAsDouble(kCMTimeZero),
                      channel(*layers[i], folder, id)->getValueAsDouble(kCMTimeZero))
                << i << " channel " << id;
        EXPECT_EQ(back.getParagraphStyles().size(), layers[i]->getParagraphStyles().size()) << i;
        // One run has to span the whole text. This holds for the empty file as well, where the run
        // remains and its length is 0.
        ASSERT_EQ(back.getStyleRuns().size(), 1u) << i;
        EXPECT_EQ(back.getStyleRuns()[0]->length, back.getLength()) << i;
        EXPECT_EQ(back.getRightMarginChannel().getValueAsDouble(kCMTimeZero),
                  layers[i]->getRightMarginChannel().getValueAsDouble(kCMTimeZero))
            << i;
    }
    // A new document's own settings are not yet in their written form (its
    // time range follows the settings once read): from the first reading on
    // the file stays the same, and every text layer's element already does.
    const std::string second = save(reread);
    EXPECT_EQ(save(read(second)), second);
    // These layers belong to the first document, which is still in use after the readings. Their
    // names pick the element out of both files; first and second are compared layer by layer,
    // while second and its own rereading are compared whole above.
    for (TXTextInput* layer : layers) {
        const std::string element = textLayerElement(first, layer->getName().toUTF8());
        ASSERT_FALSE(element.empty()) << layer->getName().toUTF8();
        EXPECT_EQ(textLayerElement(second, layer->getName().toUTF8()), element);
    }
}

TEST_F(TXTextFrameworkTest, TextStylesOfAnotherBuildAreReportedWhenLeftOut)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("a.txt", "styled")});
    std::string xml = save(document);
    const std::string host = "<host hostID=\"0\"/>";
    const std::size_t at = xml.find(host);
    ASSERT_NE(at, std::string::npos) << xml;
    // The run covers all six characters of "styled" and names style 9. It goes directly after the
    // host element, so it lies inside the text layer's own element.
    xml.insert(at + host.size(), "<styleRun style=\"9\" offset=\"0\" length=\"6\"/>");

    QVDocument& reread = read(xml);
    const std::vector<TXTextInput*> layers = textLayers(reread);
    ASSERT_EQ(layers.size(), 1u);
    // Leaving the run out must not cost the text it applied to.
    EXPECT_EQ(layers[0]->getString(), KWString("styled"));
    bool reported = false;
    // The report is searched for a fragment, so other entries and the rest of the wording do not
    // matter.
    for (const QVLoadProblem& problem : reread.getLoadReport())
        reported = reported || problem.text.toUTF8().find("style run") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(TXTextFrameworkTest, AFlatTextWritesItsMaterialFoldersWithoutTheirLayers)
{
    // A flat style does not write its materials: their layers are made again
    // at every read, so the text writes each material's sequence folder
    // empty and reads back to the same bytes.
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("flat.txt", "Flat")});
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    std::unique_ptr<QVChannelFolder> shine(txtest::newSubstanceLayer("Shine Layer"));
    ASSERT_NE(shine, nullptr);
    // The layer gets a bare pointer and shine is not released, so the test goes on owning the
    // material layer it made.
    layers[0]->addNewMaterialLayer(shine.get(), 0);
    TXSequenceChannels& sequence = layers[0]->getSequenceChannels();
    ASSERT_GE(sequence.getNumberOfMaterialFolders(), 1u);
    // The cast checks that the folder is of the layered kind, which is the one that can leave its
    // layers' folders out when written.
    auto* folder = dynamic_cast<QVLayeredMaterialSequenceFolder*>(sequence.materialSequenceFolder(0));
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->getNumberOfChildren(), 2u) << "the new layer and the default one have their sequence folders";

    const std::string first = save(document);
    EXPECT_EQ(first.find("Shine Layer"), std::string::npos) << "neither the material nor the layer's folder";
    // Asked after the save, together with the child count: leaving the layers out affects what is
    // written and must not remove them from the folder in memory.
    EXPECT_FALSE(folder->writesLayerFolders());
    EXPECT_EQ(folder->getNumberOfChildren(), 2u) << "the folder keeps its layers";
    QVDocument& reread = read(first);
    for (const QVLoadProblem& problem : reread.getLoadReport())
        ADD_FAILURE() << problem.line << ": " << problem.text.toUTF8();
    // The document's own settings settle at the first reading; the text
    // layer's element is the same from the start.
    const std::string second = save(reread);
    EXPECT_EQ(save(read(second)), second);
    const std::string element = textLayerElement(first, "flat.txt");
    ASSERT_FALSE(element.empty());
    // The counterpart of the search for "Shine Layer" above: the material folder itself is still
    // in the file, so the missing name means an empty folder and not a missing one.
    EXPECT_NE(element.find("<parameter name=\"Material\" id=\"2000\""), std::string::npos);
    EXPECT_EQ(textLayerElement(second, "flat.txt"), element);
}

TEST_F(TXTextFrameworkTest, ASequenceBehaviourOfAFlatTextWritesItsMaterialFoldersAsTheTextDoes)
{
    // The behaviour keeps a copy of the text's material folders; while the
    // style does not write its materials those folders are written without
    // the layers' folders too, and the project reads back to the same bytes.
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("flat.txt", "Flat")});
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    auto* b = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(b, nullptr);
    // 30/30 is one second, so the behaviour runs from zero to one second; the extent is set before
    // it goes onto the text.
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(30, 30)));
    layers[0]->addBehavior(b, nullptr);
    // Looked up after the behaviour has been added, since its material folders are copies of those
    // of the text it is on.
    ASSERT_GE(b->getSequenceChannels().getNumberOfMaterialFolders(), 1u);
    auto* folder = dynamic_cast<QVLayeredMaterialSequenceFolder*>(b->getSequenceChannels().materialSequenceFolder(0));
    ASSERT_NE(folder, nullptr);
    ASSERT_GE(folder->getNumberOfChildren(), 1u) << "the default layer's folder";
    // The name is taken from the live folder rather than spelled out here, and kept as a string of
    // its own because both the flat and the 3D file are searched for it.
    const std::string layerFolderName = folder->getChild(0)->getName().toUTF8();

    const std::string first = save(document);
    EXPECT_FALSE(folder->writesLayerFolders());
    // The search is limited to the behaviour's element, so the same name elsewhere in the project
    // cannot decide the result.
    const std::string element = behaviorElement(first, "Sequence");
    ASSERT_FALSE(element.empty());
    EXPECT_EQ(element.find("name=\"" + layerFolderName + "\""), std::string::npos) << element;
    QVDocument& reread = read(first);
    for (const QVLoadProblem& problem : reread.getLoadReport())
        ADD_FAILURE() << problem.line << ": " << problem.text.toUTF8();
    const std::string second = save(reread);
    EXPECT_EQ(behaviorElement(second, "Sequence"), element);
    EXPECT_EQ(save(read(second)), second);

    // Once the text has been 3D its style writes its materials, and the
    // behaviour's folders their layers' folders with them.
    std::vector<TXTextInput*> again = textLayers(reread);
    ASSERT_EQ(again.size(), 1u);
    // This toggles the layer of the reread document, whose file held no layer folders. Finding the
    // name in the next save therefore also shows that the behaviour's folders were filled again
    // after reading.
    again[0]->didToggleIs3D(true, true);
    const std::string extruded = save(reread);
    const std::string written = behaviorElement(extruded, "Sequence");
    EXPECT_NE(written.find("name=\"" + layerFolderName + "\""), std::string::npos) << written;
}

} // namespace txtextframework_test

namespace txtextframework_test {

/// A material factory whose materials cannot be made: it stands for a
/// material a project names that fails while it is being created.
class FailingMaterialFactory : public QVMaterialFactory {
public:
    // The same value as the four 32-bit words passed to the base class, in text form. The two must
    // change together: the project names the factory by this text, and the registry knows it by
    // the words.
    static constexpr const char* kUUID = "5E1A6B0C-3D2F-4E8A-9B71-C0FFEE0DDBAD";
    FailingMaterialFactory()
        : QVMaterialFactory(KWUUID{0x5E1A6B0Cu, 0x3D2F4E8Au, 0x9B71C0FFu, 0xEE0DDBADu}, KWUUID{}, 0)
    {
    }
    // Failing by exception rather than by a null result means the reader has to catch it around
    // this one material for the rest of the project to load.
    QVMaterialBase* createMaterial(const KWString&, std::uint32_t) override
    {
        throw std::runtime_error("this material cannot be made");
    }
    QVMaterialBase* createMaterialCopy(QVMaterialBase*, std::uint32_t) override { return nullptr; }
    QVMaterialBase* createMaterialInstance(QVMaterialBase*) override { return nullptr; }
};

// A project whose text style names one material that fails to be made
// reads on: the style keeps the material that could be read, every layer
// is there, and the document's load report names the one left out with its
// line.
TEST_F(TXTextFrameworkTest, AMaterialThatFailsToReadIsReportedAndTheRestIsRead)
{
    FailingMaterialFactory failing;
    // Registered before the project is read, so that the entry added to the factory table leads to
    // this object and its createMaterial is really called.
    ASSERT_TRUE(QVFactories::getInstance().addFactory(&failing));
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("solid.txt", "Solid"), writeFile("other.txt", "Other")});
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 2u);
    // A flat style does not write its materials. Without this step the file would hold no material
    // element for the texts, and there would be no place to insert the broken one.
    for (TXTextInput* layer : layers)
        layer->didToggleIs3D(true, true);
    std::string xml = save(document);

    // The layered material's entry of the factory table, and a second one
    // for the failing factory under a number of its own.
    const std::size_t entry = xml.find("<factory id=\"");
    ASSERT_NE(entry, std::string::npos) << xml.substr(0, 2000);
    // The copy ends at the first '>', so it holds the opening tag alone, whether or not that tag
    // closes itself.
    const std::size_t entryEnd = xml.find('>', entry);
    std::string table = xml.substr(entry, entryEnd - entry + 1);
    const std::size_t uuidAt = table.find("uuid=\"");
    ASSERT_NE(uuidAt, std::string::npos) << table;
    // The 6 is the length of uuid=" with its quote, so uuidAt + 6 is where the old value starts
    // and the next quote is where it ends. An entry such as <factory id="3" uuid="A" n="1"/>
    // becomes <factory id="9999" uuid="5E1A..." n="1"/>: attributes after the uuid are kept, and
    // any between id and uuid are dropped.
    table = "<factory id=\"9999\" " + table.substr(uuidAt, 6) + FailingMaterialFactory::kUUID +
            table.substr(table.find('"', uuidAt + 6));
    // When the copied tag does not close itself and its end tag follows at once, the copy needs an
    // end tag too, or the table would no longer be well formed. The 10 is the length of that end
    // tag.
    if (table.back() == '>' && table[table.size() - 2] != '/' && xml.compare(entryEnd + 1, 10, "</factory>") == 0)
        table += "</factory>";
    // This moves everything behind it, so the positions of the text and its material are looked up
    // afterwards.
    xml.insert(entry, table);
    // The first text's style names the failing material before its own.
    const std::size_t solid = xml.find("<scenenode name=\"solid.txt\"");
    ASSERT_NE(solid, std::string::npos);
    const std::size_t material = xml.find("<material ", solid);
    ASSERT_NE(material, std::string::npos) << textLayerElement(xml, "solid.txt");
    // The factoryID ties the element to the entry added above. Placed before the style's own
    // material, it also checks that a failure does not end the reading of the materials that
    // follow.
    xml.insert(material, "<material factoryID=\"9999\" name=\"Broken\" id=\"987654\"><parameter name=\"x\"/></material>");

    QVDocument& reread = read(xml);
    const std::vector<TXTextInput*> again = textLayers(reread);
    ASSERT_EQ(again.size(), 2u) << "the reading went on";
    for (TXTextInput* layer : again) {
        ASSERT_EQ(layer->getStyleList().size(), 1u);
        const auto& materials = layer->getStyleList().front()->getMaterials();
        // The first text's style named two materials and must keep one, while the other text's
        // style was not touched and still has its one. The loop below makes sure that the survivor
        // is not the broken one.
        EXPECT_EQ(materials.size(), 1u) << layer->getName().toUTF8();
        for (QVMaterialBase* m : materials)
            EXPECT_NE(m->getName(), KWString("Broken"));
    }
    std::size_t reported = 0;
    for (const QVLoadProblem& problem : reread.getLoadReport())
        if (problem.text.toUTF8().find("material \"Broken\" could not be read") != std::string::npos) {
            ++reported;
            EXPECT_EQ(problem.kind, QVLoadProblem::skippedElement);
            EXPECT_GT(problem.line, 0u);
        }
    // Counted rather than merely found: the failure is reported once, not again for the enclosing
    // style or layer.
    EXPECT_EQ(reported, 1u);
}

} // namespace txtextframework_test
