/*
 * Checks the tables that translate element and attribute names of project files into numbers. One
 * test walks the listed tables looking for repeated codes, repeated names and attributes without
 * an element, two others look up single entries, and the last parses a short project with the root
 * table in force. A table is an array of KWScope ended by an entry with a null name. An entry with
 * attribute 0 is an element, and any other entry is an attribute of the element with the same tag.
 */
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pairs a table with a text. In kScopeTableCases the text labels the table in a failure trace,
// while in kReadOnlySpellings it is the element name which that table may list as a second
// spelling.
struct ScopeTableCase {
    const char* name;
    const KWScope* scope;
};

// A table is only checked if it is listed here, so a new one has to be added by hand. There are
// two tables called TemplateScope, and the qualified label keeps them apart in a trace.
const ScopeTableCase kScopeTableCases[] = {
    {"QVDocumentScope", QVDocumentScope}, {"TemplateScope", TemplateScope}, {"FactoryScope", FactoryScope},
    {"QVSceneScope", QVSceneScope}, {"QVSceneNodeWriteScope", QVSceneNodeWriteScope},
    {"QVSceneNodeReadScope", QVSceneNodeReadScope}, {"QVElementScope", QVElementScope},
    {"QVFootageScope", QVFootageScope}, {"QVImageElementScope", QVImageElementScope}, {"QVGroupScope", QVGroupScope},
    {"QVEffectScope", QVEffectScope}, {"QVBehaviorScope", QVBehaviorScope}, {"QVAudioLayerScope", QVAudioLayerScope},
    {"QVFootageLayerScope", QVFootageLayerScope}, {"QVTransformNodeScope", QVTransformNodeScope},
    {"QVTransitiveBehaviorScope", QVTransitiveBehaviorScope}, {"QVTimeMarkerScope", QVTimeMarkerScope},
    {"QVTimeMarkerSetScope", QVTimeMarkerSetScope}, {"QVChannelObjectRootScope", QVChannelObjectRootScope},
    {"QVStyleScope", QVStyleScope}, {"QVFxFilterScope", QVFxFilterScope}, {"QVSceneSettingsScope", QVSceneSettingsScope},
    {"QVScopePrimaryObjectsScope", QVScopePrimaryObjectsScope},
    {"QVScopePrimaryFactoriesScope", QVScopePrimaryFactoriesScope}, {"QVXMLRootScope", QVXMLRootScope},
    {"QVXMLHelpers::TemplateScope", QVXMLHelpers::TemplateScope}, {"QVXMLHelpers::SceneScope", QVXMLHelpers::SceneScope},
    {"QVExportSettingsScope", QVExportSettingsScope}, {"QVLayeredMaterialScope", QVLayeredMaterialScope},
    {"QVViewerStateScope", QVViewerStateScope}, {"QVTimelineStateScope", QVTimelineStateScope},
    {"QVGuideScope", QVGuideScope}, {"QVGuideSetScope", QVGuideSetScope},
    {"QVProjectPanelStateScope", QVProjectPanelStateScope}, {"QVShapeBehaviorScope", QVShapeBehaviorScope},
    {"QVChannelBehaviorScope", QVChannelBehaviorScope},
    {"QVLayeredMaterialSequenceScope", QVLayeredMaterialSequenceScope}, {"QVRotoshapeScope", QVRotoshapeScope},
    {"QVChannelStringEnumScope", QVChannelStringEnumScope}, {"QVCanvasStateScope", QVCanvasStateScope},
    {"QVInspectorScope", QVInspectorScope}, {"QVDynamicChannelsScope", QVDynamicChannelsScope},
    {"QVRigScope", QVRigScope}, {"QVChannelEnumWithListScope", QVChannelEnumWithListScope},
    {"QVPublishSettingsScope", QVPublishSettingsScope}, {"QVMaterialLayerSequenceScope", QVMaterialLayerSequenceScope},
    {"QVRigWidgetScope", QVRigWidgetScope}, {"QVMaterialBaseScope", QVMaterialBaseScope},
    {"QVLinkBehaviorScope", QVLinkBehaviorScope}, {"QVProjectNodeScope", QVProjectNodeScope},
    {"QVChannelFontBaseScope", QVChannelFontBaseScope},
};

// Second spellings that are read but never written: the writer takes a
// tag's first entry.
const ScopeTableCase kReadOnlySpellings[] = {{"shouldOverrideRNDuration", QVSceneSettingsScope}};

// Both parts must match, the table by address and the name by its characters. The same second
// spelling in another table is therefore still reported as a repeated code.
bool isReadOnlySpelling(const KWScope* table, const char* name)
{
    for (const ScopeTableCase& spelling : kReadOnlySpellings)
        if (spelling.scope == table && std::string(spelling.name) == name)
            return true;
    return false;
}

} // namespace

TEST(QVProjectFileScopes, EveryTableNamesEachElementAndAttributeOnce)
{
    for (const ScopeTableCase& table : kScopeTableCases) {
        SCOPED_TRACE(table.name);
        // Holds the pairs of tag and attribute seen so far, since the reader and writer tell
        // entries apart by these numbers.
        std::set<std::pair<std::uint32_t, std::uint32_t>> codes;
        std::set<std::pair<std::string, std::uint32_t>> names;
        std::size_t count = 0;
        for (const KWScope* e = table.scope; e->name; ++e, ++count) {
            // The insert comes first in the condition, so the code is recorded in either case, and
            // the exception is asked for only when the code is a repeat. shouldOverrideRNDuration
            // passes this way: it repeats tag 42 in QVSceneSettingsScope.
            EXPECT_TRUE(codes.insert({e->tag, e->attribute}).second || isReadOnlySpelling(table.scope, e->name))
                << e->name;
            // An attribute belongs to an element of the same table.
            if (e->attribute != 0) {
                // The whole table is scanned for an entry with attribute 0 and the same tag, so
                // the element may stand before or after its attributes.
                bool owned = false;
                for (const KWScope* o = table.scope; o->name; ++o)
                    owned |= o->attribute == 0 && o->tag == e->tag;
                EXPECT_TRUE(owned) << e->name;
            }
            // Names have to be unique only among their peers. All elements share the owner
            // 0xFFFFFFFF, while an attribute is filed under its element's tag, as version is under
            // 91 in QVDocumentScope, so two elements may each have an attribute of the same name.
            const std::uint32_t owner = e->attribute ? e->tag : 0xFFFFFFFFu;
            EXPECT_TRUE(names.insert({e->name, owner}).second) << e->name;
        }
        // An empty table would go through the loop without a single check, so it is failed here.
        EXPECT_GT(count, 0u);
    }
}

// A tag has meaning only together with its table: description is 93 in QVDocumentScope but 20 in
// QVXMLRootScope. The names are looked up exactly as spelled here, so changing a letter in a table
// breaks the match.
TEST(QVProjectFileScopes, NamesThatDifferBetweenTables)
{
    EXPECT_EQ(KWScope::findElement(QVDocumentScope, "description")->tag, 93u);
    EXPECT_EQ(KWScope::findElement(QVXMLRootScope, "description")->tag, 20u);
    EXPECT_EQ(KWScope::findElement(QVXMLRootScope, "theme")->tag, 23u);
    EXPECT_EQ(KWScope::findElement(QVDynamicChannelsScope, "courseDelta")->tag, 21005u);
    EXPECT_EQ(KWScope::findElement(QVProjectPanelStateScope, "mediaDileModifiedColumn")->tag, 42u);
    // Wrapping the expected text in std::string compares characters, where two bare char pointers
    // would compare addresses.
    EXPECT_EQ(KWScope::findAttribute(QVDocumentScope, 91, 116)->name, std::string("version"));
    EXPECT_EQ(KWScope::findAttribute(QVViewerStateScope, 45, 46)->name, std::string("camera"));
    // Looked up by name, the star is an entry like any other. How it catches unlisted elements is
    // shown by the last test.
    EXPECT_EQ(KWScope::findElement(QVXMLRootScope, "*")->tag, 200u);
}

TEST(QVProjectFileScopes, TheHostDurationFlagHasTwoSpellingsAndIsWrittenUnderTheFirst)
{
    const KWScope* rlt = KWScope::findElement(QVSceneSettingsScope, "shouldOverrideRltDuration");
    const KWScope* rn = KWScope::findElement(QVSceneSettingsScope, "shouldOverrideRNDuration");
    ASSERT_NE(rlt, nullptr);
    ASSERT_NE(rn, nullptr);
    EXPECT_EQ(rlt->tag, 42u);
    EXPECT_EQ(rn->tag, 42u);
    // Pointers are compared because both entries carry tag 42, so comparing tags would not show
    // which of them the lookup by number returned.
    EXPECT_EQ(KWScope::findElement(QVSceneSettingsScope, 42u), rlt);
}

TEST(QVProjectFileScopes, TheRootTableCatchesUnlistedTopLevelElements)
{
    // Records the tag of each element it is handed, in order of arrival. The write methods stay
    // empty, as the probe is only used for reading.
    struct Probe : KWSerializer {
        std::vector<std::uint32_t> tags;
        std::string factoryID;
        void writeHeader(KWSerializerWriteStream&, bool) override {}
        void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
        void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
        bool parseBegin(KWSerializerReadStream& s) override
        {
            // Pushed before the first element arrives, so the root element is itself looked up in
            // this table and comes out as 91.
            s.pushScope(QVXMLRootScope);
            return true;
        }
        bool parseEnd(KWSerializerReadStream&) override { return true; }
        bool parseElement(KWSerializerReadStream& s, KWStreamElement& e) override
        {
            tags.push_back(e.getTag());
            // behavior is not listed in the root table and so arrives as 200. Its attributes can
            // still be read by number, and 113 gives the text 12 of factoryID.
            if (e.getTag() == 200)
                if (const std::string* id = s.findAttribute(e, 113))
                    factoryID = *id;
            // 91 is the root, which has to be entered for its children to be reported. The
            // children themselves are skipped together with whatever they hold.
            if (e.getTag() != 91)
                s.skip();
            return true;
        }
    } probe;
    const std::string xml = "<qvml version=\"5.10\"><description>d</description>"
                            "<behavior factoryID=\"12\" name=\"b\" id=\"3\"/></qvml>";
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.pushHandler(&probe);
    ASSERT_TRUE(stream.parse());
    EXPECT_EQ(probe.tags, (std::vector<std::uint32_t>{91, 20, 200}));
    EXPECT_EQ(probe.factoryID, "12");
}
