// Paste entries and paste lists as values (copies share the owned objects),
// the three process-wide stores that connect a list to a pasteboard by its
// change count, and the XML that other programs read, made only when asked.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVPasteboardOwner.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWXMLReadStream.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <runtime/Locations.h>
#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qvcommandtest {
namespace {

/// An object that counts the living instances and writes nothing.
class CountedObject : public QVFactoryBase, public KWSerializer {
public:
    explicit CountedObject(QVFactory* factory = nullptr) : QVFactoryBase(factory) { ++living; }
    ~CountedObject() override { --living; }
    KWSerializer* getSerializer() override { return this; }
    // The scope is needed just to resolve the element number, so it is popped right after the
    // element is opened.
    void writeHeader(KWSerializerWriteStream& stream, bool) override
    {
        stream.pushScope(QVScopePrimaryObjectsScope);
        stream.startElement(28);
        stream.popScope();
    }
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream&) override { return true; }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream&, KWStreamElement&) override { return true; }
    // Shared by all tests in this program, which is why SetUp puts it back to 0. Each constructor
    // adds one and each destructor takes one away, so the number shows when entries free what they
    // own.
    static int living;
};
int CountedObject::living = 0;

// The flag passes the object to the entry: it is freed with the last entry that shares it, and the
// caller must not delete it.
QVPasteEntry* ownedEntry(QVFactoryBase* object, const char* xmlPath = "")
{
    return new QVPasteEntry(object, object->getSerializer(), nullptr, KWString(xmlPath), KWString(),
                            kQVPasteEntryOwnsObject);
}

class QVPasteListTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        CountedObject::living = 0;
        // The stores belong to the process, not to a test, so a list left in one would keep its
        // objects alive and be visible to the next test.
        QVPasteList::freePasteBoard();
    }
    void TearDown() override { QVPasteList::freePasteBoard(); }

    QVGroup* addLayer(const char* name)
    {
        auto* layer = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(layer);
        return layer;
    }
    /// A list of entries that lend the scene's layers.
    static QVPasteList lend(const std::vector<QVSceneNode*>& nodes)
    {
        QVPasteList list;
        // These entries refer to the scene's own nodes, so the scene must outlive the list.
        for (QVSceneNode* node : nodes)
            list.append(node->getPasteEntry(node->getRootChannel()));
        return list;
    }
    /// The names of the elements one level under the root, in order.
    static std::vector<std::string> topElements(const std::string& xml)
    {
        // Counts the depth while going from one "<" to the next. In <r><a><b/></a><c/></r> the
        // root is met at depth 0, a at 1, b at 2 and c at 1 again, so the result is a, c.
        std::vector<std::string> names;
        int depth = 0;
        for (std::size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i + 1)) {
            // The XML declaration and comments have no closing tag, so counting them would shift
            // the depth of everything after them.
            if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 4, "<!--") == 0)
                continue;
            const bool closing = xml[i + 1] == '/';
            const std::size_t end = xml.find('>', i);
            const bool selfClosing = end != std::string::npos && xml[end - 1] == '/';
            if (closing) {
                --depth;
                continue;
            }
            if (depth == 1) {
                const std::size_t nameEnd = xml.find_first_of(" />\n", i + 1);
                const std::string name = xml.substr(i + 1, nameEnd - i - 1);
                // The factory table counts as one item.
                if (!(name == "factory" && !names.empty() && names.back() == "factory"))
                    names.push_back(name);
            }
            // A self-closing element is never followed by a closing tag, so it must not add a
            // level.
            if (!selfClosing)
                ++depth;
        }
        return names;
    }
    static std::vector<std::uint32_t> primaryObjectIDs(const std::string& xml)
    {
        std::vector<std::uint32_t> ids;
        // The search is limited to this one section, since id elements elsewhere in the text would
        // match too. Without the section the result is empty. Order and duplicates are kept as
        // written.
        const std::size_t begin = xml.find("<primaryObjects>");
        const std::size_t end = xml.find("</primaryObjects>");
        if (begin == std::string::npos || end == std::string::npos)
            return ids;
        const std::string part = xml.substr(begin, end - begin);
        const std::regex id("<id>\\s*([0-9]+)\\s*</id>");
        for (auto it = std::sregex_iterator(part.begin(), part.end(), id); it != std::sregex_iterator(); ++it)
            ids.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1])));
        return ids;
    }
};

TEST_F(QVPasteListTest, CopiesShareOwnedObjectsAndTheLastOneFreesThem)
{
    auto source = std::make_unique<QVPasteList>();
    std::vector<QVFactoryBase*> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(new CountedObject);
        source->append(ownedEntry(objects.back()));
    }
    auto* linked = new CountedObject;
    source->appendLinked(ownedEntry(linked));
    source->setFrameRateKnown(false);

    QVPasteList copy(*source);
    // The originals go first, so what is still alive is held by the copy alone: three primary
    // objects and the linked one.
    source.reset();
    EXPECT_EQ(CountedObject::living, 4) << "the copy keeps every object alive";
    ASSERT_EQ(copy.getEntries().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(copy.at(i)->getInstance(), objects[i]) << "the order of the entries stays";
    ASSERT_EQ(copy.linkedEntries().size(), 1u);
    EXPECT_EQ(copy.linkedEntries()[0]->getInstance(), linked);
    EXPECT_FALSE(copy.isFrameRateKnown());

    // Assignment replaces the entries and shares the objects once more.
    QVPasteList assigned;
    // This object makes five. The assignment drops the only entry that owns it, and the count
    // returns to four.
    assigned.append(ownedEntry(new CountedObject));
    assigned = copy;
    EXPECT_EQ(CountedObject::living, 4) << "the replaced entry's object went";
    // Emptying one of two lists that share the objects frees nothing. Only when the second is
    // emptied as well does the count reach 0.
    copy = QVPasteList();
    EXPECT_EQ(CountedObject::living, 4);
    assigned = QVPasteList();
    EXPECT_EQ(CountedObject::living, 0);
}

TEST_F(QVPasteListTest, AnEntryTakenOverByThePasteboardFreesItsObjectWithTheLastEntry)
{
    auto* object = new CountedObject;
    QVChannelRef none;
    // Made with flags 0, so at first the entry merely borrows the object.
    auto entry = std::make_unique<QVPasteEntry>(object, object, &none, KWString("/a.plxt"), KWString("/lib/a"), 0);
    EXPECT_FALSE(entry->isOwnedByPasteboard());
    // Taking over also sets the ownership flag, so from now on the object is freed through the
    // entries.
    entry->setOwnedByPasteboard(true);
    EXPECT_TRUE(entry->isOwnedByPasteboard());
    EXPECT_EQ(entry->getFlags() & kQVPasteEntryOwnsObject, kQVPasteEntryOwnsObject);
    EXPECT_EQ(entry->getInstance(), object);
    entry->setLinkedToID(42);
    auto copy = std::make_unique<QVPasteEntry>(*entry);
    EXPECT_EQ(copy->getLinkedToID(), 42u);
    ASSERT_NE(copy->getXMLPath(), nullptr);
    EXPECT_NE(copy->getXMLPath(), entry->getXMLPath()) << "each entry owns its path";
    EXPECT_EQ(*copy->getLibraryPath(), KWString("/lib/a"));
    // Clearing the pasteboard mark does not end the sharing: the object outlives this entry and
    // goes with the copy.
    entry->setOwnedByPasteboard(false);
    entry.reset();
    EXPECT_EQ(CountedObject::living, 1);
    copy.reset();
    EXPECT_EQ(CountedObject::living, 0);

    // Lent objects are never freed by their entries.
    CountedObject lent;
    { QVPasteEntry borrowed(&lent, &lent, nullptr, KWString(), KWString(), 0); }
    // The one still counted is the local object itself. An entry that freed it would have brought
    // the count to 0 and deleted an object on the stack.
    EXPECT_EQ(CountedObject::living, 1);
}

TEST_F(QVPasteListTest, AllHaveXMLFilesLooksAtThePrimaryEntriesOnly)
{
    struct Case {
        const char* name;
        std::vector<const char*> primary;
        std::vector<const char*> linked;
        bool expected;
    };
    // One primary entry without a path makes the answer false, and so does having no primary entry
    // at all. Linked entries have no influence: a missing path does no harm there, and a present
    // one does not help.
    const Case cases[] = {
        {"empty", {}, {}, false},
        {"one lacks a path", {"/a.plxt", ""}, {}, false},
        {"every one has a path", {"/a.plxt", "/b.plxt"}, {""}, true},
        {"only linked entries", {}, {"/a.plxt"}, false},
    };
    for (const Case& c : cases) {
        QVPasteList list;
        for (const char* path : c.primary)
            list.append(ownedEntry(new CountedObject, path));
        for (const char* path : c.linked)
            list.appendLinked(ownedEntry(new CountedObject, path));
        EXPECT_EQ(list.allHaveXMLFiles(), c.expected) << c.name;
    }
    EXPECT_EQ(CountedObject::living, 0);
}

TEST_F(QVPasteListTest, AListReadWithoutFrameRateIsAdjustedOnlyWhenTheRateIsUnknown)
{
    QVGroup* layer = addLayer("a");
    place(layer, frames(1), secs(2));
    QVPasteList list = lend({layer});
    // The extent is kept for comparison, because the entries lend the real layer and an adjustment
    // would show on it directly.
    const KWTimeRange before = layer->getTimeExtent();
    list.adjustForUnknownFrameRate(CMTimeMake(1, 25));
    EXPECT_EQ(CMTimeCompare(layer->getTimeExtent().start, before.start), 0) << "a known rate changes nothing";
    EXPECT_EQ(CMTimeCompare(layer->getTimeExtent().duration, before.duration), 0);
    EXPECT_TRUE(list.isFrameRateKnown());
}

TEST_F(QVPasteListTest, TheStoresHandBackCopiesWhileTheBoardIsUnchanged)
{
    rt::Pasteboard& general = rt::Pasteboard::general();
    // The list lives only in the inner block, so afterwards the store's copy is the one thing that
    // can keep the object alive.
    auto* object = new CountedObject;
    {
        QVPasteList list;
        list.append(ownedEntry(object));
        ASSERT_TRUE(list.writeToPasteboard(general));
    }
    EXPECT_EQ(CountedObject::living, 1) << "the store keeps the object";
    EXPECT_TRUE(general.hasType(QVPasteList::kPasteboardType));
    // The board itself carries just a placeholder under this type. The entries stay in the
    // process, which is why reading them depends on the store still matching the board.
    EXPECT_EQ(general.stringForType(QVPasteList::kPasteboardType), std::string(QVPasteList::kPlaceholder));
    EXPECT_TRUE(QVPasteList::pasteBoardHasQVPasteEntries(general));
    std::unique_ptr<QVPasteList> first = QVPasteList::CreateFromPasteboard(general);
    std::unique_ptr<QVPasteList> second = QVPasteList::CreateFromPasteboard(general);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get()) << "every read is a list of the caller's own";
    EXPECT_EQ(first->at(0)->getInstance(), object) << "sharing the stored object";
    EXPECT_EQ(second->at(0)->getInstance(), object);
    first.reset();
    second.reset();
    EXPECT_EQ(CountedObject::living, 1);

    // Another writer makes the store stale.
    general.declareTypes({rt::Pasteboard::kTypeString});
    general.setString("someone else", rt::Pasteboard::kTypeString);
    EXPECT_EQ(QVPasteList::CreateFromPasteboard(general), nullptr);
    EXPECT_FALSE(QVPasteList::pasteBoardHasQVPasteEntries(general));

    // One named board is remembered at a time.
    rt::Pasteboard a("A"), b("B");
    QVPasteList named;
    named.append(ownedEntry(new CountedObject));
    ASSERT_TRUE(named.writeToPasteboard(a));
    EXPECT_NE(QVPasteList::CreateFromPasteboard(a), nullptr);
    // Connecting the list to B takes the single place for named boards, so A reads as nothing
    // although nobody wrote to it.
    ASSERT_TRUE(named.associateWithPasteboard(b));
    EXPECT_EQ(QVPasteList::CreateFromPasteboard(a), nullptr) << "B replaced A";
    EXPECT_NE(QVPasteList::CreateFromPasteboard(b), nullptr);
    EXPECT_EQ(QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag()), nullptr);

    // An empty list on a board reads as nothing.
    ASSERT_TRUE(QVPasteList().writeToPasteboard(rt::Pasteboard::drag()));
    EXPECT_FALSE(QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard::drag()));

    // The local list shares the last object with the store, so both must let go of it before the
    // count can be 0.
    named = QVPasteList();
    QVPasteList::freePasteBoard();
    EXPECT_EQ(CountedObject::living, 0) << "nothing is left after freePasteBoard";
}

TEST_F(QVPasteListTest, AWriteTheBoardRefusesIsNeverReadBack)
{
    rt::Pasteboard board("refusing");
    QVPasteList old;
    old.append(ownedEntry(new CountedObject));
    ASSERT_TRUE(old.writeToPasteboard(board));
    // From here the board turns down new types. The failed write must leave the store as it was,
    // or the board's old contents would be read back as the newer list.
    board.setRefusesDeclarations(true);
    QVPasteList newer;
    newer.append(ownedEntry(new CountedObject));
    EXPECT_FALSE(newer.writeToPasteboard(board));
    std::unique_ptr<QVPasteList> read = QVPasteList::CreateFromPasteboard(board);
    ASSERT_NE(read, nullptr) << "the earlier write still stands";
    // Both lists are still alive, so their objects have different addresses and the comparison
    // tells which one was read.
    EXPECT_EQ(read->at(0)->getInstance(), old.at(0)->getInstance());
}

/// A temporary folder of the test's own for the time of the test, so that
/// what other test programs write at the same time is not seen.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder()
    {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        // A variable that was not set is remembered apart from an empty one, so that the
        // destructor can remove it again and not leave it empty.
        _hadPrevious = previous != nullptr;
        if (previous)
            _previous = previous;
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-paste-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            _folder = pattern;
        ::setenv("XDG_RUNTIME_DIR", _folder.c_str(), 1);
    }
    ~PrivateRuntimeFolder()
    {
        if (_hadPrevious)
            ::setenv("XDG_RUNTIME_DIR", _previous.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        // With an error code the removal does not throw, which matters inside a destructor.
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }
    // A copy would restore the variable and delete the folder a second time, the first time while
    // the original is still in use.
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

private:
    std::string _folder;
    std::string _previous;
    bool _hadPrevious = false;
};

TEST_F(QVPasteListTest, OtherReadersGetTheListAsXMLInTheFixedOrder)
{
    // Declared first so that the folder is in place before anything is written, and is removed
    // after everything else in the test has gone.
    const PrivateRuntimeFolder runtime;
    QVGroup* a = addLayer("Alpha");
    QVGroup* b = addLayer("Beta");
    rt::Pasteboard board("xml");
    QVPasteList list = lend({a, b});
    ASSERT_TRUE(list.writeToPasteboard(board));
    // Writing the list merely promises the string. The XML is made by the first request for it,
    // and after that the board holds the text.
    EXPECT_TRUE(board.isProvidedLazily(rt::Pasteboard::kTypeString));
    const std::optional<std::string> xml = board.stringForType(rt::Pasteboard::kTypeString);
    ASSERT_TRUE(xml.has_value());
    EXPECT_FALSE(board.isProvidedLazily(rt::Pasteboard::kTypeString)) << "made once";

    // The order of the top-level elements against the golden listing.
    std::ifstream golden(PLEXA_TEST_DATA_DIR "/paste/two-layers-elements.txt");
    ASSERT_TRUE(golden) << "golden listing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);)
        if (!line.empty() && line[0] != '#')
            expected.push_back(line);
    EXPECT_EQ(topElements(*xml), expected) << *xml;
    EXPECT_EQ(primaryObjectIDs(*xml), (std::vector<std::uint32_t>{a->getInstanceID(), b->getInstanceID()}));
    EXPECT_NE(xml->find("<primaryFactories>"), std::string::npos);
    EXPECT_EQ(xml->find("<uuid>"), std::string::npos) << "both layers' factory has a file number";

    // The document layer's reader rebuilds the two layers.
    QVPasteList read;
    {
        KWXMLReadStream stream(xml->data(), xml->size());
        XMLtoPasteBoard reader(&read, KWString(), KWString());
        stream.pushHandler(&reader);
        ASSERT_TRUE(stream.parse());
    }
    ASSERT_EQ(read.getEntries().size(), 2u);

    // The temporary file went.
    const std::string folder = rt::Locations::temporaryFolder();
    // A result of 0 from this search means that the name starts with the prefix. Any such file
    // would be one left over from making the XML.
    for (const auto& file : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(file.path().filename().string().rfind("QVPasteboard", 0), std::string::npos) << file.path();

    // A stale store provides nothing.
    rt::Pasteboard stale("stale");
    list.writeToPasteboard(stale);
    // The text for this board was promised but not yet made. With the store gone there is no list
    // to make it from, so the request gives nothing.
    QVPasteList::freePasteBoard();
    EXPECT_FALSE(stale.stringForType(rt::Pasteboard::kTypeString).has_value());
}

TEST_F(QVPasteListTest, DisabledNodesLeaveTheIDTablesOnlyBesideAnEnabledOne)
{
    QVGroup* on = addLayer("On");
    QVGroup* off = addLayer("Off");
    QVGroup* off2 = addLayer("Off2");
    // Both are switched off before any list is made, so the cases differ only in which layers they
    // lend.
    off->disable(false);
    off2->disable(false);
    struct Case {
        const char* name;
        std::vector<QVSceneNode*> nodes;
        std::vector<QVSceneNode*> listed;
    };
    // A disabled layer is left out of the ID table when an enabled one is in the same list. With
    // only disabled layers all are listed, since the table would otherwise be empty.
    const Case cases[] = {
        {"one enabled, one disabled", {on, off}, {on}},
        {"all disabled", {off, off2}, {off, off2}},
    };
    for (const Case& c : cases) {
        const std::string xml = QVPasteboardOwner::MakeXML(lend(c.nodes));
        std::vector<std::uint32_t> ids;
        for (QVSceneNode* node : c.listed)
            ids.push_back(node->getInstanceID());
        EXPECT_EQ(primaryObjectIDs(xml), ids) << c.name;
        // Every object is still written.
        for (QVSceneNode* node : c.nodes)
            EXPECT_NE(xml.find(node->getName().toUTF8()), std::string::npos) << c.name;
    }
}

TEST_F(QVPasteListTest, AFactoryWithoutFileNumberIsNamedByItsClassID)
{
    // Declared before the list, so the factory is destroyed after the object that refers to it.
    QVFactory unsaved(KWUUID(0x1234ABCDu, 1u, 2u, 3u), KWUUID(), 0);
    QVPasteList list;
    list.append(ownedEntry(new CountedObject(&unsaved)));
    const std::string xml = QVPasteboardOwner::MakeXML(list);
    // The four 32-bit words are printed in order and regrouped: 1234ABCD, then 1 as 0000-0001,
    // then 2 as 0000-0002 followed directly by 3 as 00000003.
    EXPECT_NE(xml.find("<uuid>1234ABCD-0000-0001-0000-000200000003</uuid>"), std::string::npos) << xml;
}

} // namespace
} // namespace qvcommandtest
