// The legacy replacement tables, their look-ups, the order in which the
// plug-in host asks for a plug-in, and reading old replacement filters.

#include "EffectTestKit.h"

#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

#include <optional>

namespace {

// Both overloads turn a missing answer into the same "(none)" text, so look-ups that return an
// optional and look-ups that return a plain pointer can sit in one cases array. An empty string
// still prints as empty and stays distinct from no answer.
std::string crText(const std::optional<KWString>& value) { return value ? value->toUTF8() : "(none)"; }
std::string crText(const char* value) { return value ? value : "(none)"; }

// Pins the row counts and a few telling rows by index. The order of the rows matters as well as
// their content, because a name that occurs twice is resolved by position.
TEST(QVCrystineReplacementEffect, TablesHoldTheirRowsAsTheRetiredSetNamedThem)
{
    std::size_t effects = 0;
    std::size_t generators = 0;
    const QVCrystineReplacementRow* effectRows = QVCrystineReplacementEffect::table(&effects);
    const QVCrystineReplacementRow* generatorRows = QVCrystineReplacementGenerator::table(&generators);
    // The counts are asserted, not just expected, because the lines below index rows 42 and 10
    // directly; with a shorter table they would read past its end.
    ASSERT_EQ(effects, 43u);
    ASSERT_EQ(generators, 11u);
    EXPECT_STREQ(effectRows[42].legacyUUID, "7E24E8-1BBF-11D9-94CD-000A95DF1816") << "six digits in the first group";
    // Two rows carry the same class name under different UUIDs. A look-up by name can give only
    // one of them, while a look-up by UUID still reaches both.
    EXPECT_STREQ(effectRows[20].legacyClass, "CIGloom");
    EXPECT_STREQ(effectRows[35].legacyClass, "CIGloom");
    EXPECT_STREQ(generatorRows[10].replacementClass, "KOLStar");
}

// The look-ups differ in how strict they are: "cicentralblur" finds nothing as a class name to
// replace, yet finds its UUID by name. UUIDs are compared exactly, so the same digits in lower
// case find nothing, and the six-digit group of row 42 must stay as it is stored.
TEST(QVCrystineReplacementEffect, LookUps)
{
    // The actual texts are worked out while the array is built, so every look-up has run before
    // the first comparison, and a failing row does not keep the later ones from being reported.
    const struct {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"exact class name", crText(QVCrystineReplacementEffect::CIClassNameToExtendaClassName("CICentralBlur")),
         "KOLCircleBlur"},
        {"class names are exact", crText(QVCrystineReplacementEffect::CIClassNameToExtendaClassName("cicentralblur")),
         "(none)"},
        {"UUID by name ignores case", crText(QVCrystineReplacementEffect::FindUUIDForName("cicentralblur")),
         "8B8B4934-BD85-43BC-A63B-D7A01C4C0191"},
        {"first CIGloom row", crText(QVCrystineReplacementEffect::FindUUIDForName("CIGloom")),
         "79AC7494-1BBF-11D9-94CD-000A95DF1816"},
        {"second CIGloom UUID", crText(QVCrystineReplacementEffect::FindNameForUUID("6AEA14E6-1BBF-11D9-94CD-000A95DF1816")),
         "CIGloom"},
        {"row 42 by its short UUID", crText(QVCrystineReplacementEffect::FindNameForUUID("7E24E8-1BBF-11D9-94CD-000A95DF1816")),
         "CIHighPassOld"},
        {"UUIDs are exact", crText(QVCrystineReplacementEffect::FindNameForUUID("6aea14e6-1bbf-11d9-94cd-000a95df1816")),
         "(none)"},
        {"a generator name is not a filter", crText(QVCrystineReplacementEffect::CIClassNameToExtendaClassName("CIStripesOld")),
         "(none)"},
        {"generator table", crText(QVCrystineReplacementGenerator::CIClassNameToExtendaClassName("CIStripesOld")),
         "KOLStripes"},
        {"generator UUID", crText(QVCrystineReplacementGenerator::FindNameForUUID("64D59137-1BBF-11D9-94CD-000A95DF1816")),
         "CIStarShineOld"},
        {"unknown", crText(QVCrystineReplacementEffect::FindUUIDForName("CINothing")), "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

class QVCrystineReplacementTest : public fxtest::EffectTest {};

// Each identifier stops at the first step that knows it. "CICentralBlur" is neither a UUID nor a
// class registered here, so the filter table turns it into KOLCircleBlur, which is registered.
// "MyOldFilter" is in neither table, so the host puts KOL in front and finds KOLMyOldFilter.
TEST_F(QVCrystineReplacementTest, TheHostAsksUUIDThenClassThenTablesThenItsNewName)
{
    addPlugIn("11111111-2222-3333-4444-555555555555", "KOLCircleBlur");
    addPlugIn("22222222-2222-3333-4444-555555555555", "KOLStripes");
    addPlugIn("33333333-2222-3333-4444-555555555555", "KOLMyOldFilter");
    // This is the name that the prefix step would form from "CIPixellate". It is registered so
    // that the null expected for that identifier shows the search ending at the table, and not
    // merely a lack of any plug-in to find.
    addPlugIn("44444444-2222-3333-4444-555555555555", "KOLCIPixellate");
    const struct {
        const char* identifier;
        const char* className; // of the plug-in found; null: none
    } cases[] = {
        {"11111111-2222-3333-4444-555555555555", "KOLCircleBlur"},
        {"11111111-2222-3333-4444-555555555555", "KOLCircleBlur"},
        {"KOLCircleBlur", "KOLCircleBlur"},
        {"CICentralBlur", "KOLCircleBlur"},
        {"CIStripesOld", "KOLStripes"},     // the generator table serves filters too
        {"MyOldFilter", "KOLMyOldFilter"},  // neither table: the host's new name
        {"CIPixellate", nullptr},           // a table name never reaches the new-name step
        {"cicentralblur", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto found = QVExtendaSharedBase::findPlugIn(KWString(c.identifier));
        // The right side is a std::string, so the two are compared by content and not as pointers;
        // no plug-in becomes "(none)" on both sides.
        EXPECT_EQ(found ? found->className().c_str() : "(none)", std::string(c.className ? c.className : "(none)"))
            << c.identifier;
    }
}

TEST_F(QVCrystineReplacementTest, AnOldFilterWithoutPluginUUIDIsMadeAtVersionZero)
{
    addPlugIn("11111111-2222-3333-4444-555555555555", "KOLCircleBlur", "7");
    // The filter element below names its factory by factoryID 1, so the ids in this list and in
    // the project text must agree.
    const std::string factories = "<factory id=\"1\" uuid=\"" +
                                  fxtest::classOf("QVCrystineReplacementEffect_Factory").getUTF8String() + "\"/>\n" +
                                  "<factory id=\"2\" uuid=\"" + fxtest::classOf("QVLayer_Factory").getUTF8String() + "\"/>\n";
    // Only the filter's attributes vary between cases. The layer's id 10 is the one the checks use
    // to fetch the node.
    const auto project = [&](const std::string& filterAttributes) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n" + factories +
               "<scene>\n<layer name=\"Layer\" id=\"10\">\n<filter name=\"Blur\" id=\"11\" factoryID=\"1\" " +
               filterAttributes + "/>\n</layer>\n</scene>\n</qvml>\n";
    };
    // All three cases write pluginVersion 5, but it survives only where a pluginUUID stands beside
    // it; without one the effect reports 0, whether or not a legacy name is given.
    const struct {
        const char* what;
        std::string attributes;
        int pluginVersion;
    } cases[] = {
        {"legacy name only", "pluginName=\"CICentralBlur\" version=\"2\" pluginVersion=\"5\"", 0},
        {"name as plug-in", "version=\"2\" pluginVersion=\"5\"", 0},
        {"with a plug-in UUID", "pluginUUID=\"11111111-2222-3333-4444-555555555555\" pluginVersion=\"5\"", 5},
    };
    for (const auto& c : cases) {
        QVDocument& document = read(project(c.attributes));
        QVSceneNode* layer = document.getScene()->getNode(10);
        ASSERT_NE(layer, nullptr) << c.what;
        // Checked before front() is called, since front() on an empty container is undefined.
        ASSERT_EQ(layer->getEffects().size(), 1u) << c.what;
        auto* effect = dynamic_cast<QVCrystineReplacementEffect*>(layer->getEffects().front());
        ASSERT_NE(effect, nullptr) << c.what;
        EXPECT_EQ(effect->getPluginVersionAtCreation(), c.pluginVersion) << c.what;
        // The filter keeps its own name from the project; the legacy plug-in name does not
        // overwrite it.
        EXPECT_EQ(effect->getName().toUTF8(), "Blur") << c.what;
    }
    // The legacy name found its replacement.
    QVDocument& legacy = read(project(cases[0].attributes));
    // The loop looks only at version and name. Here the plug-in itself is checked: "CICentralBlur"
    // must have gone through the filter table to the registered KOLCircleBlur.
    auto* effect = dynamic_cast<QVCrystineReplacementEffect*>(legacy.getScene()->getNode(10)->getEffects().front());
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->getPlugIn(), nullptr);
    EXPECT_EQ(effect->getPlugIn()->className(), "KOLCircleBlur");
}

} // namespace
