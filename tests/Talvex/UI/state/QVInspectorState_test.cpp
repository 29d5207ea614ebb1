// The inspector's fold state: what a new document holds, which channels it
// keeps, and what a project file holds and gives back.

#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/QVInspectorState.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Hands an "inspector" element to a state, as the document does.
class InspParent : public KWSerializer {
public:
    explicit InspParent(QVInspectorState& state) : _state(state) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(QVInspectorScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // Tag 85 is the state's own element. From there on the state receives the children, and
        // this parent only sees what stands beside it.
        if (element.getTag() == 85)
            stream.pushHandler(&_state);
        return true;
    }

private:
    QVInspectorState& _state;
};

std::string inspWrite(QVInspectorState& state)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    state.writeHeader(stream, true);
    state.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// The assertion ends this helper, not the calling test, so a parse error is reported once here and
// again by the checks that relied on the data.
void inspRead(const std::string& xml, QVInspectorState& state)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(5, 0);
    InspParent parent(state);
    stream.pushHandler(&parent);
    ASSERT_TRUE(stream.parse()) << xml;
}

// Counts by searching again from one character past the last match, so overlapping matches would
// count too: "aa" is found twice in "aaa". The texts searched for here cannot overlap themselves.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

/// A node's root with its properties (1) and object (2) folders and, in the
/// properties, Transform (100), Blending (200) and a folder 300.
struct FoldTree {
    // Members are initialised in the order they are declared, and each folder takes its parent in
    // the constructor. The root therefore comes first, and the two tab folders come before the
    // folders inside them.
    QVChannelObjectRootBase root{nullptr, KWString("Layer"), nullptr, 10001, 0};
    QVChannelFolder* properties = new QVChannelFolder(nullptr, KWString("Properties"), &root, 1, 0);
    QVChannelFolder* object = new QVChannelFolder(nullptr, KWString("Object"), &root, 2, 0);
    QVChannelFolder* transform = new QVChannelFolder(nullptr, KWString("Transform"), properties, 100, 0);
    QVChannelFolder* blending = new QVChannelFolder(nullptr, KWString("Blending"), properties, 200, 0);
    QVChannelFolder* shadow = new QVChannelFolder(nullptr, KWString("Shadow"), properties, 300, 0);
    QVChannelFolder* inObject = new QVChannelFolder(nullptr, KWString("Text"), object, 5, 0);
};

} // namespace

TEST(QVInspectorState, ANewStateKeepsPropertiesFoldersOnlyWithTransformAndBlendingOpen)
{
    FoldTree t;
    QVInspectorState state;
    EXPECT_TRUE(state.isExpandedForChannel(t.transform));
    EXPECT_TRUE(state.isExpandedForChannel(t.blending));
    // No entry exists for this folder yet, and a path without an entry counts as collapsed.
    EXPECT_TRUE(state.isCollapsedForChannel(t.shadow));
    // A path starts with "." for the root and then lists the channel ids, here 1 for the
    // properties folder and 300 for the folder itself. Names play no part in it.
    EXPECT_EQ(QVInspectorState::pathForChannel(t.shadow).toUTF8(), "./1/300");

    EXPECT_FALSE(state.storesStateForChannel(t.inObject)) << "./2/5";
    // Setting a state outside the properties is silently ignored. The count stays at the two
    // default entries, and the folder goes on reading as collapsed.
    state.setIsExpandedForChannel(true, t.inObject);
    EXPECT_EQ(state.entries().size(), 2u) << "nothing stored for the object tab";
    EXPECT_FALSE(state.isExpandedForChannel(t.inObject));
    // The properties folder itself is not stored, only what lies below it. The empty path and the
    // root are turned down as well.
    EXPECT_FALSE(QVInspectorState::storesStateForPath(KWString("./1")));
    EXPECT_FALSE(QVInspectorState::storesStateForPath(KWString("")));
    EXPECT_FALSE(state.storesStateForChannel(&t.root));

    state.setIsExpandedForChannel(true, t.shadow);
    EXPECT_TRUE(state.isExpandedForChannel(t.shadow));
    QVInspectorState copy(state);
    EXPECT_TRUE(copy.isExpandedForChannel(t.shadow));
}

// Written: every open folder and every folder but the two defaults; a
// collapsed default is left out, so it opens again after reading.
TEST(QVInspectorState, AFileKeepsOpenFoldersAndOthersButNotACollapsedDefault)
{
    FoldTree t;
    // One row is a set of flags before saving, the number of elements expected in the file, and
    // the flags after a new state has read that file.
    struct Case {
        const char* what;
        bool transform, blending; // expanded before saving
        int shadow;               // -1 no entry, else its flag
        std::size_t entries;      // "collapseState" elements written
        bool transformAfter, blendingAfter, shadowAfter;
    };
    // In the fourth row both defaults are collapsed and so left out, which leaves one element for
    // the opened folder. The new state opens the two defaults by itself and reads the third, so
    // all three end up open. In the last row the two open defaults and the collapsed folder make
    // three elements.
    const Case cases[] = {
        {"defaults only: both written open", true, true, -1, 2, true, true, false},
        {"another folder opened: written", true, true, 1, 3, true, true, true},
        {"Transform collapsed: not written, so it opens again", false, true, -1, 1, true, true, false},
        {"both defaults collapsed and one opened", false, false, 1, 1, true, true, true},
        {"another folder collapsed: written as collapsed", true, true, 0, 3, true, true, false},
    };
    for (const Case& c : cases) {
        // Each row gets a state of its own, while the tree can be shared because the flags are
        // kept by path and not in the channels.
        QVInspectorState state;
        state.setIsExpandedForChannel(c.transform, t.transform);
        state.setIsExpandedForChannel(c.blending, t.blending);
        // With -1 no call is made at all. A call with false would create an entry, and that entry
        // would be written, as the last row expects.
        if (c.shadow >= 0)
            state.setIsExpandedForChannel(c.shadow == 1, t.shadow);
        const std::string xml = inspWrite(state);
        EXPECT_EQ(count(xml, "<collapseState"), c.entries) << c.what << "\n" << xml;
        // Each element holds one path, so both counts have to agree. Closing tags begin with "</"
        // and are not counted.
        EXPECT_EQ(count(xml, "./1/"), c.entries) << c.what << ": paths as ids";
        if (c.shadow == 1) {
            EXPECT_NE(xml.find("./1/300"), std::string::npos) << c.what;
        }
        // A new state already has both defaults open before it reads, which is why a default
        // missing from the file comes back open.
        QVInspectorState reread;
        inspRead(xml, reread);
        EXPECT_EQ(reread.isExpandedForChannel(t.transform), c.transformAfter) << c.what;
        EXPECT_EQ(reread.isExpandedForChannel(t.blending), c.blendingAfter) << c.what;
        EXPECT_EQ(reread.isExpandedForChannel(t.shadow), c.shadowAfter) << c.what;
    }
}

// A project saved before collapsed defaults were left out holds them with
// a false state: it still reads, and they stay collapsed.
TEST(QVInspectorState, AnEarlierFileWithACollapsedDefaultReadsCollapsed)
{
    FoldTree t;
    QVInspectorState state;
    // Only Transform is named in this text, so Blending shows that reading changes the listed
    // paths and leaves the other defaults alone.
    inspRead("<inspector><collapseState id=\"./1/100\" state=\"0\"/></inspector>", state);
    EXPECT_TRUE(state.isCollapsedForChannel(t.transform));
    EXPECT_TRUE(state.isExpandedForChannel(t.blending));
}

TEST(QVInspectorState, ReadingIgnoresOldIntegerIdsAndEntriesWithoutAnId)
{
    FoldTree t;
    QVInspectorState state;
    const std::string expanded = inspWrite(state);
    // Of these elements the second has no id and adds nothing, and the last has an unknown name,
    // so Transform keeps its flag. The two defaults, "12" and "./1/300" make the four entries
    // counted at the end.
    inspRead("<inspector><collapseState id=\"12\" state=\"1\"/><collapseState state=\"1\"/>"
             "<collapseState id=\"./1/300\" state=\"1\"/><other id=\"./1/100\"/></inspector>",
             state);
    EXPECT_TRUE(state.isExpandedForChannel(t.shadow));
    EXPECT_TRUE(state.isExpandedForChannel(t.transform)) << "the defaults stay";
    EXPECT_FALSE(state.isExpandedForPath(KWString(""))) << "no entry for an empty path";
    EXPECT_EQ(state.entries().count(KWString("")), 0u);
    // "12" names no properties channel: it is kept as a path but never matches.
    EXPECT_EQ(state.entries().size(), 4u);
}
