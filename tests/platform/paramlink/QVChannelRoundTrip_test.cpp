/*
 * Writes channel trees to XML, reads them back and compares both the values and the text of a
 * second write. writeDocument puts the factory table before the channels, and readDocument feeds
 * the text to a tree whose LoadingFolder nodes create the children they lack through that table.
 * Children that already exist are matched by ID instead. Trees come from fill, which makes a broad
 * set of channel kinds either keyed or with static values, or from small builders in the later
 * tests. Those tests cover damaged input, absent elements, path binormals and spline curves.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelAspectRatio.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelEnumInterpMode.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVChannelLevels.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

using channeltest::sec;

// The document's vocabulary: the factory table before the channels.
// A folder whose content comes from the file: children it does not have are
// made by the factory the file names for them (as object folders of the
// application read their channels).
class LoadingFolder : public QVChannelFolder {
public:
    // Uses the plain folder's factory, so in a file this folder is recorded as an ordinary channel
    // folder.
    LoadingFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id)
        : QVChannelFolder(QVChannelFolder_Factory::getInstance(), name, parent, id, 0)
    {
    }
    LoadingFolder(const LoadingFolder& other, QVChannelFolder* parent) : QVChannelFolder(other, parent) {}
    // Without this override a clone would be made by the base class and would lose the ability to
    // create missing children while reading.
    QVChannelBase* clone() const override { return new LoadingFolder(*this, nullptr); }

    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // The order of the tests matters: the ID must be read before getChildWithID can look it
        // up. A parameter without an ID, with an ID already present here, or without a factory
        // number goes to the base class instead.
        std::uint32_t id = 0;
        std::uint32_t number = 0;
        if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter &&
            stream.getAttributeAsUInt32(element, kQVParameterID, id) && getChildWithID(id) == nullptr &&
            stream.getAttributeAsUInt32(element, kQVParameterFactoryID, number)) {
            // The number has meaning only through the table loaded from the same file. An unknown
            // number gives a null factory, since dynamic_cast passes null through, and then no
            // child is made.
            auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(number));
            KWString name;
            stream.getAttributeAsString(element, kQVParameterName, name);
            if (QVChannelBase* child = factory ? factory->createChannel(name, id) : nullptr) {
                // The child joins the folder before it is parsed, so it already has its place in
                // the tree while its content is read.
                push_back(child);
                child->parse(stream, element);
                return true;
            }
        }
        // Reached for existing children and for elements that are not parameters, and also when
        // the factory was unknown or made nothing.
        return QVChannelFolder::parseElement(stream, element);
    }
};

using channeltest::kDocumentScope;
using channeltest::ProjectReader;

// Returns the document as text. The steps depend on their order: the factories in use are marked
// first, then the table is written, then the channels that refer to it by number.
std::string writeDocument(QVChannelFolder& top)
{
    QVFactories& registry = QVFactories::getInstance();
    // The registry is one shared instance, so marks left by an earlier write would otherwise put
    // factories into this table that this tree does not use.
    registry.clearNeedsSaving();
    std::ostringstream out;
    KWXMLWriteStream stream(out, 1, 0);
    top.markFactoriesForSerialization(stream, true);
    stream.pushScope(kDocumentScope);
    registry.saveFactories(stream);
    stream.popScope();
    top.writeHeader(stream, false);
    top.writeBody(stream, false, true, true);
    // Closes the element that writeHeader opened for the top channel.
    stream.endElement();
    // The stream is closed before the text is taken, so that the returned document is finished.
    stream.close();
    return out.str();
}

// Reads the text into `top`, which must already exist, and returns whether parsing succeeded. If
// `error` is given it is overwritten in both cases, so a caller should look at the result first.
bool readDocument(const std::string& xml, QVChannelBase& top, std::string* error = nullptr)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    // The reader is registered by address, so it has to stay alive until parse() returns.
    ProjectReader reader(&top);
    stream.pushHandler(&reader);
    const bool ok = stream.parse();
    if (error)
        *error = stream.errorMessage().toUTF8();
    return ok;
}

// Keys on every value channel at and below `channel`.
void animate(QVChannelBase* channel, double base)
{
    if (auto* value = dynamic_cast<QVChannel*>(channel)) {
        // A channel that cannot take keys gets a constant instead, so it still carries a value
        // that the file has to bring back.
        if (!value->isKeyframable()) {
            value->setValue(kCMTimeZero, 2);
            return;
        }
        // The values rise and then fall, so the curve is not one straight line. With base 1 the
        // keys are 0.1 at 0 s, 0.3 at 1.5 s and 0.2 at 4 s.
        value->getCurve()->setKeyframe(sec(0), base * 0.1);
        value->getCurve()->setKeyframe(sec(1.5), base * 0.3);
        value->getCurve()->setKeyframe(sec(4), base * 0.2);
        // Side 1 is the end of the curve. A setting made here shows up in values sampled after the
        // last key at 4 s.
        value->setExtrapolation(kQVExtrapolationLinear, 1);
    } else if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        // Siblings get different bases so that swapped components are noticed. A folder animated
        // with base 14 passes 15, 16 and so on to its children.
        int i = 0;
        for (QVChannelBase* child : folder->getChildren())
            animate(child, base + ++i);
    }
}

// A value other than the default on every value channel at and below.
void setStatic(QVChannelBase* channel, double value)
{
    // Unlike animate, this hands the same value to each component of a compound channel.
    if (auto* v = dynamic_cast<QVChannel*>(channel)) {
        v->setValue(kCMTimeZero, value);
    } else if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren())
            setStatic(child, value);
    }
}

// One channel of every kind, made in `folder` with IDs from `firstID`.
void fill(QVChannelFolder* folder, std::uint32_t firstID, bool animated)
{
    // The makers capture `id` by reference, so each reads the value current when it is called.
    // Incrementing it in the loop below is what gives the channels consecutive IDs.
    std::uint32_t id = firstID;
    const std::function<QVChannelBase*()> makers[] = {
        [&] { return new QVChannelDouble(0.5, "Double", folder, id, 0); },
        [&] { return new QVChannelPercent(0.25, "Percent", folder, id, 0); },
        [&] { return new QVChannelAngle(1.0, "Angle", folder, id, 0x10); },
        [&] { return new QVChannelUint32(3u, "Uint32", folder, id, 0); },
        [&] { return new QVChannelUint16(4, "Uint16", folder, id, 0); },
        [&] { return new QVChannelDecibel(1.0, "Decibel", folder, id, 0); },
        [&] { return new QVChannelSeed("Seed", folder, id, 0); },
        [&] { return new QVChannelAspectRatio("AspectRatio", folder, id, 0); },
        [&] { return new QVChannelAspectRatioFootage(1.2, "AspectRatioFootage", folder, id, 0); },
        [&] { return new QVChannelGammaFootage("GammaFootage", folder, id, 0); },
        [&] { return new QVChannelBool(false, "Bool", folder, id, 0); },
        [&] { return new QVChannelEnum(1, "A;B;C", "Enum", folder, id, 0); },
        [&] { return new QVChannelEnumInterpMode(0, "Linear;Smooth", "InterpMode", folder, id, 0); },
        [&] { return new QVChannel2D("2D", folder, id, 0, 2); },
        [&] { return new QVChannel3D("3D", folder, id, 0, 3); },
        [&] { return new QVChannelScale("Scale", folder, id, 0, 2); },
        [&] { return new QVChannelCrop("Crop", folder, id, 0, 4); },
        [&] { return new QVChannelQuad("Quad", folder, id, 0, 4); },
        [&] { return new QVChannelPosition("Position", folder, id, 0, 2); },
        [&] { return new QVChannelPosition3D("Position3D", folder, id, 0, 3); },
        [&] { return new QVChannelColorNoAlpha("ColorNoAlpha", folder, id, 0, 5); },
        [&] { return new QVChannelColor("Color", folder, id, 0, 6); },
        [&] { return new QVChannelBool3D(true, false, true, "Bool3D", folder, id, 0); },
        [&] { return new QVChannelLevels("Levels", folder, id, 0); },
        [&] { return new QVChannelHistogram("Histogram", folder, id, 0); },
    };
    // The base grows by one per channel, so neighbours hold different data. Static values are
    // multiples of 0.125, which binary floating point holds exactly: 0.125 for the first maker and
    // 3.125 for the twenty-fifth.
    double base = 1;
    for (const auto& make : makers) {
        QVChannelBase* channel = make();
        if (animated)
            animate(channel, base);
        else
            setStatic(channel, 0.125 * base);
        ++id;
        ++base;
    }
    // The keyed variant puts spaces, a tab and a final newline into the text, because whitespace
    // is easily lost or normalized in XML. In both variants the string differs from the default,
    // so the two have to be stored separately.
    auto* text = new QVChannelText(animated ? "  spaced  " : "Default", "Text", folder, id++, 0);
    text->setString(animated ? "  spaced\tout\n" : "Static text");
    auto* color = new QVChannelColor("Converted", folder, id++, 0, 6);
    // The colour space is chosen before the colour, and the colour is given in that same space, so
    // the components need no conversion between the two calls.
    color->setColorSpaceID(KWColorSpaceCache::kRec2020);
    color->setColor(kCMTimeZero, KWColor(0.5f, 0.25f, 1.0f, 0.5f, KWColorSpaceCache::rec2020()));
    new QVChannelFolder(QVChannelFolder_Factory::getInstance(), "Empty folder", folder, id++, 0);
    // The bytes include 0x00 and 0xff, which cannot stand as raw characters in the file. The
    // default data and the current data differ in content, so mixing them up would show.
    const std::uint8_t bytes[] = {0x00, 0x7f, 0xff, 0x10};
    auto* blind = new QVChannelBlindData("Blind", bytes, animated ? 4 : 2, folder, id++, 0);
    // Current data is the last three bytes: 0x7f, 0xff and 0x10.
    blind->setPluginDataPtr(bytes + 1, 3);
}

// A top folder with two subfolders, one for keyed and one for static channels. Left unpopulated,
// it is the target for a reading that must create the channels itself.
struct ProjectTree {
    ProjectTree() : top("Top", nullptr, 1)
    {
        // The folder IDs 100 and 200 are in the file and in a fresh tree alike, which is how the
        // reading finds these two folders and does not try to create them.
        animated = new LoadingFolder("Animated", &top, 100);
        still = new LoadingFolder("Static", &top, 200);
    }
    void populate()
    {
        // The IDs start just above each folder's own. With 25 makers and four further channels,
        // the ranges are 101 to 129 and 201 to 229.
        fill(animated, 101, true);
        fill(still, 201, false);
    }
    LoadingFolder top;
    LoadingFolder* animated;
    LoadingFolder* still;
};

// Compares two trees in flattened order, pairing channels by index. The size check must stop the
// function, because the loop indexes the right side with the left side's count. It ends this
// helper alone, and the calling test goes on.
void expectSameValues(const QVChannelFolder& a, const QVChannelFolder& b)
{
    const std::vector<QVChannelBase*> left = a.getAllDescendantsFlattened();
    const std::vector<QVChannelBase*> right = b.getAllDescendantsFlattened();
    ASSERT_EQ(left.size(), right.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        SCOPED_TRACE(left[i]->getName().toUTF8());
        // typeid needs references to report the dynamic class, so a channel rebuilt as a related
        // but different kind is caught here.
        const QVChannelBase& leftRef = *left[i];
        const QVChannelBase& rightRef = *right[i];
        EXPECT_EQ(typeid(leftRef), typeid(rightRef));
        EXPECT_EQ(left[i]->getID(), right[i]->getID());
        EXPECT_EQ(left[i]->getFlags(), right[i]->getFlags());
        if (auto* v = dynamic_cast<const QVChannel*>(left[i])) {
            auto* w = dynamic_cast<const QVChannel*>(right[i]);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(v->getDefaultValue(), w->getDefaultValue());
            // The times cover each part of the keyed curve: before the first key, on the keys at 0
            // and 1.5 s, between keys at 0.7 and 3 s, and beyond the last key at 4 s. Equality is
            // exact, so numbers must survive the text form without rounding.
            for (double t : {-1.0, 0.0, 0.7, 1.5, 3.0, 9.0})
                EXPECT_EQ(v->getValueAsDouble(sec(t)), w->getValueAsDouble(sec(t))) << "at " << t;
        }
        if (auto* d = dynamic_cast<const QVChannelBlindData*>(left[i])) {
            EXPECT_EQ(*d->getPluginDataPtr(), *dynamic_cast<const QVChannelBlindData*>(right[i])->getPluginDataPtr());
            EXPECT_EQ(d->getDefaultData(), dynamic_cast<const QVChannelBlindData*>(right[i])->getDefaultData());
        }
        if (auto* s = dynamic_cast<const QVChannelText*>(left[i])) {
            EXPECT_EQ(s->getString(), dynamic_cast<const QVChannelText*>(right[i])->getString());
            EXPECT_EQ(s->getDefaultString(), dynamic_cast<const QVChannelText*>(right[i])->getDefaultString());
        }
    }
}

TEST(QVChannelRoundTrip, EveryKindWritesReadsAndWritesTheSameBytes)
{
    ProjectTree original;
    original.populate();
    const std::string first = writeDocument(original.top);
    // Guards against an empty success: without a factory table and keypoints in the text, the
    // later comparisons would not test what they are meant to.
    EXPECT_NE(first.find("<factory "), std::string::npos) << first;
    EXPECT_NE(first.find("<keypoint"), std::string::npos);

    // The loaded tree has only the two folders: every channel is made from
    // the factory the file names.
    ProjectTree loaded;
    std::string error;
    ASSERT_TRUE(readDocument(first, loaded.top, &error)) << error;
    // The child counts are checked per folder first, since a missing channel would otherwise
    // appear as a long run of mismatches.
    ASSERT_EQ(loaded.animated->getNumberOfChildren(), original.animated->getNumberOfChildren());
    ASSERT_EQ(loaded.still->getNumberOfChildren(), original.still->getNumberOfChildren());

    EXPECT_TRUE(loaded.top.compare(&original.top));
    expectSameValues(original.top, loaded.top);

    const std::string second = writeDocument(loaded.top);
    // Comparing the bytes also covers attributes and ordering that the value comparison does not
    // look at.
    EXPECT_EQ(second, first);
}

TEST(QVChannelRoundTrip, ReadingIntoABuiltTreeMatchesChildrenByID)
{
    ProjectTree original;
    original.populate();
    const std::string xml = writeDocument(original.top);

    // This tree already has channels with the IDs the file uses, so the branch of parseElement
    // that creates children must not be taken.
    ProjectTree built;
    built.populate();
    // Undo the edits so that only the file can bring them back.
    for (QVChannelBase* c : built.top.getAllDescendantsFlattened())
        c->reset();
    ASSERT_TRUE(readDocument(xml, built.top));
    EXPECT_EQ(built.animated->getNumberOfChildren(), original.animated->getNumberOfChildren()) << "none added";
    expectSameValues(original.top, built.top);
    // The text would differ if a setting had been left at its reset state and not restored from
    // the file.
    EXPECT_EQ(writeDocument(built.top), xml);
}

// ---- Damaged and unusual files --------------------------------------------------------------

struct Fixture {
    // Gives the top folder six children with IDs 2 to 7. The cases below address them by these
    // IDs, and an unchanged count of 6 shows that a bad element added nothing.
    Fixture() : top("Top", nullptr, 1)
    {
        percent = new QVChannelPercent(0.5, "Percent", &top, 2, 0);
        uint = new QVChannelUint32(7u, "Uint32", &top, 3, 0);
        toggle = new QVChannelBool(false, "Bool", &top, 4, 0);
        color = new QVChannelColorNoAlpha("Color", &top, 5, 0);
        text = new QVChannelText("Before", "Text", &top, 6, 0);
        menu = new QVChannelEnum(0, "A;B", "Menu", &top, 7, 0);
    }
    LoadingFolder top;
    QVChannelPercent* percent;
    QVChannelUint32* uint;
    QVChannelBool* toggle;
    QVChannelColorNoAlpha* color;
    QVChannelText* text;
    QVChannelEnum* menu;
};

// Wraps `body` in a top parameter whose ID 1 matches the fixture's. The optional factory table
// goes ahead of it, as in written documents, so that numbers used in the body can be looked up.
std::string document(const std::string& body, const std::string& factories = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.0\">\n" + factories +
           "<parameter name=\"Top\" id=\"1\" flags=\"4096\">\n" + body + "</parameter>\n</qvml>\n";
}

TEST(QVChannelRoundTrip, DamagedFilesGiveDefaultsOrAClearError)
{
    // `parses` is the expected result of the reading, and `check` looks at the fixture afterwards.
    // Most damage is local: the reading succeeds and the affected channel falls back or is
    // skipped.
    struct Case {
        const char* what;
        std::string xml;
        bool parses;
        std::function<void(const Fixture&)> check;
    };
    const Case cases[] = {
        {"unknown factory number: the channel is left out",
         document("<parameter name=\"New\" id=\"50\" flags=\"0\" factoryID=\"9\" value=\"1\"/>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.top.getNumberOfChildren(), 6u); }},
        {"factory table naming an unknown class: left out",
         document("<parameter name=\"New\" id=\"50\" flags=\"0\" factoryID=\"1\"/>\n",
                  "<factory id=\"1\" uuid=\"01234567-89AB-CDEF-0123-456789ABCDEF\"/>\n"),
         true, [](const Fixture& f) { EXPECT_EQ(f.top.getNumberOfChildren(), 6u); }},
        {"missing id: skipped", document("<parameter name=\"Percent\" flags=\"0\" value=\"0.75\"/>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.percent->getValueAsDouble(kCMTimeZero), 0.5); }},
        {"missing value: the channel keeps its own", document("<parameter name=\"Percent\" id=\"2\" flags=\"0\"/>\n"),
         true, [](const Fixture& f) { EXPECT_EQ(f.percent->getValueAsDouble(kCMTimeZero), 0.5); }},
        {"percent above its range is clamped",
         document("<parameter name=\"Percent\" id=\"2\" flags=\"0\" value=\"5\" default=\"-3\"/>\n"), true,
         [](const Fixture& f) {
             // Value and default are clamped separately: 5 comes down to 1 and -3 goes up to 0.
             EXPECT_EQ(f.percent->getValueAsDouble(kCMTimeZero), 1);
             EXPECT_EQ(f.percent->getDefaultValue(), 0);
         }},
        {"negative unsigned is clamped to 0",
         document("<parameter name=\"Uint32\" id=\"3\" flags=\"0\" value=\"-12\"/>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.uint->getValueAsUint(kCMTimeZero), 0u); }},
        {"huge unsigned is clamped to its maximum",
         document("<parameter name=\"Uint32\" id=\"3\" flags=\"0\" value=\"1e300\"/>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.uint->getValueAsUint(kCMTimeZero), 4294967295u); }},
        {"text that is no number keeps the value",
         document("<parameter name=\"Uint32\" id=\"3\" flags=\"0\" value=\"seven\"/>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.uint->getValueAsUint(kCMTimeZero), 7u); }},
        {"not-a-number keeps the value", document("<parameter name=\"Percent\" id=\"2\" flags=\"0\" value=\"nan\"/>\n"),
         true, [](const Fixture& f) { EXPECT_EQ(f.percent->getValueAsDouble(kCMTimeZero), 0.5); }},
        {"a switch stored as 0.5 reads as on",
         document("<parameter name=\"Bool\" id=\"4\" flags=\"0\" value=\"0.5\"/>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.toggle->getValueAsDouble(kCMTimeZero), 1); }},
        {"garbage flags are ignored", document("<parameter name=\"Bool\" id=\"4\" flags=\"many\" value=\"1\"/>\n"),
         true, [](const Fixture& f) { EXPECT_EQ(f.toggle->getFlags(), kQVChannelFlagInHUD | 0u); }},
        {"an unknown colour space reads as sRGB",
         document("<parameter name=\"Color\" id=\"5\" flags=\"4096\">\n"
                  "<parameter name=\"Color Space\" id=\"5\" flags=\"65538\" value=\"99\"/>\n</parameter>\n"),
         true, [](const Fixture& f) { EXPECT_EQ(f.color->getColorSpaceID(), KWColorSpaceCache::kSRGB); }},
        {"a keypoint without time is skipped, out-of-range values clamped",
         document("<parameter name=\"Percent\" id=\"2\" flags=\"0\" value=\"0.5\">\n<curve kind=\"1\">\n"
                  "<keypoint value=\"0.9\"/>\n<keypoint time=\"0 600 1 0\" value=\"7\"/>\n"
                  "<keypoint time=\"600 600 1 0\" value=\"0.25\"/>\n</curve>\n</parameter>\n"),
         true,
         [](const Fixture& f) {
             // Of three keypoints the one without a time is dropped, leaving two. The key at time
             // zero was stored as 7 and reads as 1, the top of the percent range.
             EXPECT_EQ(f.percent->getNumberOfKeyframes(), 2u);
             EXPECT_EQ(f.percent->getValueAsDouble(kCMTimeZero), 1);
         }},
        {"text with unknown child elements keeps the text before them",
         document("<parameter name=\"Text\" id=\"6\" flags=\"0\">Kept<extra/></parameter>\n"), true,
         [](const Fixture& f) { EXPECT_EQ(f.text->getString().toUTF8(), "Kept"); }},
        {"an enum value past its items is kept (its owner decides)",
         document("<parameter name=\"Menu\" id=\"7\" flags=\"0\" value=\"5\"/>\n"), true,
         [](const Fixture& f) {
             // The menu has two items, so 5 matches neither. The raw value survives and the index
             // lookup reports -1.
             EXPECT_EQ(f.menu->getValueAsUint(kCMTimeZero), 5u);
             EXPECT_EQ(f.menu->getIndexForValue(5), -1);
         }},
        {"unclosed element: the reading fails",
         "<qvml version=\"1.0\">\n<parameter name=\"Top\" id=\"1\" flags=\"4096\">\n"
         "<parameter name=\"Percent\" id=\"2\" value=\"0.75\">\n</qvml>\n",
         false, [](const Fixture&) {}},
        {"not XML at all: the reading fails", "this is not a project", false, [](const Fixture&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each case keeps one damaged document from affecting the next.
        Fixture f;
        std::string error;
        EXPECT_EQ(readDocument(c.xml, f.top, &error), c.parses) << error;
        if (!c.parses) {
            EXPECT_FALSE(error.empty()) << "a failed reading says why";
        }
        // Also runs after a failed reading, where the listed checks are empty because the state of
        // a partly read tree is not specified here.
        c.check(f);
    }
}

// The levels' colour channel is saved with them; a file from before it
// existed (no element for it) reads with the three colours together.
TEST(QVChannelRoundTrip, TheLevelsKeepTheirColourChannel)
{
    LoadingFolder top("Top", nullptr, 1);
    auto* levels = new QVChannelHistogram("Histogram", &top, 2, 0);
    // Neither 3 nor the gamma of 1.5 is what a new histogram starts with, as far as the checks
    // below rely on it: the older file has to yield 0 for the colour channel.
    levels->colorChannel().setValue(kCMTimeZero, 3.0);
    levels->channel(3, QVChannelHistogram::kGamma).setValue(kCMTimeZero, 1.5);
    const std::string xml = writeDocument(top);

    LoadingFolder again("Top", nullptr, 1);
    auto* read = new QVChannelHistogram("Histogram", &again, 2, 0);
    ASSERT_TRUE(readDocument(xml, again));
    EXPECT_EQ(read->colorChannel().getValueAsInt(kCMTimeZero), 3);
    EXPECT_EQ(read->channel(3, QVChannelHistogram::kGamma).getValueAsDouble(kCMTimeZero), 1.5);

    // The same file without the colour channel's element.
    const std::string tag = "id=\"" + std::to_string(QVChannelHistogram::kColorChannelID) + "\"";
    const std::size_t at = xml.find(tag);
    ASSERT_NE(at, std::string::npos);
    // Cuts out the whole element around the ID: back to its opening bracket and forward to the
    // "/>" that ends it. This works because the element closes itself and has no children. The 2
    // covers the length of "/>".
    const std::size_t open = xml.rfind('<', at);
    const std::size_t close = xml.find("/>", at);
    ASSERT_NE(close, std::string::npos);
    std::string older = xml;
    older.erase(open, close + 2 - open);
    // The erase removes one occurrence, so this makes sure that no second element carries the same
    // ID.
    ASSERT_EQ(older.find(tag), std::string::npos);
    LoadingFolder old("Top", nullptr, 1);
    auto* oldLevels = new QVChannelHistogram("Histogram", &old, 2, 0);
    ASSERT_TRUE(readDocument(older, old));
    // The channel without an element keeps its built value of 0, while the gamma next to it is
    // still read.
    EXPECT_EQ(oldLevels->colorChannel().getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(oldLevels->channel(3, QVChannelHistogram::kGamma).getValueAsDouble(kCMTimeZero), 1.5);
}

// A path's flipped normals are kept by control point; a path with none
// writes no attribute, and a file without one reads every point unflipped.
TEST(QVChannelRoundTrip, APathsBinormalsAreKeptByControlPoint)
{
    // The timescale is a power of two, so half seconds convert exactly: 0.5 s becomes 131072 of
    // 262144.
    const auto key = [](double s) { return CMTimeMake(static_cast<std::int64_t>(s * 262144), 262144); };
    // Builds a path with three control points at 0, 1 and 2 s. Each coordinate curve has a key at
    // each of these times. The channel belongs to `top`, so the returned pointer is valid as long
    // as that folder is.
    const auto makePath = [&](QVChannelFolder& top) {
        auto* path = new QVChannelPosition3D("Path", &top, 2, 0);
        for (int i = 0; i < 3; ++i) {
            path->getX().getCurve()->setKeyframe(key(i), 100.0 * i);
            path->getY().getCurve()->setKeyframe(key(i), 10.0 * i);
            path->getZ().getCurve()->setKeyframe(key(i), 0.0);
        }
        return path;
    };
    // The text of a path with no flips is kept as the reference for the last check.
    LoadingFolder plain("Top", nullptr, 1);
    makePath(plain);
    const std::string unflipped = writeDocument(plain);
    EXPECT_EQ(unflipped.find("binormals"), std::string::npos) << unflipped;

    LoadingFolder top("Top", nullptr, 1);
    QVChannelPosition3D* path = makePath(top);
    // The time 1.5 s lies between the keys at 1 and 2 s, and the setting belongs to the control
    // point that starts this stretch, number 1.
    path->setBinormals(key(1.5), 0.25, -0.5, -1);
    // Set back to the default: written as if never set.
    path->setBinormals(key(0.5), 0, 0, -1);
    path->setBinormals(key(0.5), 0, 0, 1);
    const std::string xml = writeDocument(top);
    // The leading 1 is the control point's index, followed by the three components. Point 0 does
    // not appear because it went back to its default of 0, 0, 1.
    EXPECT_NE(xml.find("binormals=\"1 0.25 -0.5 -1\""), std::string::npos) << xml;

    LoadingFolder again("Top", nullptr, 1);
    QVChannelPosition3D* read = makePath(again);
    ASSERT_TRUE(readDocument(xml, again));
    struct Case {
        double at, x, y, z;
    };
    // The first stretch reads the default, the second the stored vector. Times after the last key
    // at 2 s read the default as well.
    for (const Case& c : {Case{0.5, 0, 0, 1}, Case{1.5, 0.25, -0.5, -1}, Case{2.5, 0, 0, 1}, Case{9, 0, 0, 1}}) {
        // The outputs start at 9, a value no case expects, so a call that left them untouched
        // would fail.
        double x = 9, y = 9, z = 9;
        read->getBinormals(key(c.at), x, y, z);
        EXPECT_EQ(x, c.x) << c.at;
        EXPECT_EQ(y, c.y) << c.at;
        EXPECT_EQ(z, c.z) << c.at;
    }
    EXPECT_EQ(writeDocument(again), xml);

    // Reading the older form over a flipped path leaves it unflipped; damaged
    // entries, points the file does not have and vectors that are not finite
    // are dropped, the good ones kept.
    for (const std::string& form : {std::string(""), std::string(" binormals=\"1 0 0 -1;x;7 0 0 -1;0 nan 0 1;0 1 0\"")}) {
        std::string text = xml;
        const std::size_t at = text.find(" binormals=");
        ASSERT_NE(at, std::string::npos);
        // Replaces the attribute from its leading space through its closing quote. The inner find
        // locates the opening quote, the outer one the closing quote, and the +1 before the
        // subtraction includes it.
        text.replace(at, text.find('"', text.find('"', at) + 1) + 1 - at, form);
        LoadingFolder older("Top", nullptr, 1);
        QVChannelPosition3D* o = makePath(older);
        // Point 0 is flipped before the reading and is not validly listed in either form, so a
        // reading that merely added to the existing state would leave -1 at 0.5 s.
        o->setBinormals(key(0.5), 0, 0, -1);
        ASSERT_TRUE(readDocument(text, older)) << text;
        for (double t : {0.5, 1.5, 2.5}) {
            double x = 9, y = 9, z = 9;
            o->getBinormals(key(t), x, y, z);
            // In the damaged list only "1 0 0 -1" is usable. "x" is no number, point 7 does not
            // exist, "nan" is not finite and the last entry is one component short. So z is -1 at
            // 1.5 s and 1 elsewhere.
            EXPECT_EQ(z, (!form.empty() && t == 1.5) ? -1.0 : 1.0) << form << " at " << t;
        }
        if (form.empty()) {
            EXPECT_EQ(writeDocument(older), unflipped);
        }
    }
}

} // namespace

// A channel whose curve its owner turns into a spline after building it
// writes its curve element even without keys; its value set without a key
// reads back as it was saved, in a tree built the same way; so do its keys.
TEST(QVChannelRoundTrip, ASplineChannelKeepsItsSavedValueAndItsKeys)
{
    // Both trees must be built by the same steps, since the reading fills in existing channels.
    // The range and the spline setting are part of that build.
    const auto build = [](QVChannelFolder& top) {
        auto* level = new QVChannelDecibel(1.0, "Level", &top, 2, 0);
        level->setMin(0.0);
        level->setMax(2.0);
        level->setIsSpline(true);
        auto* pan = new QVChannelDouble(0.0, "Pan", &top, 3, 0);
        pan->setMin(-100.0);
        pan->setMax(100.0);
        pan->setIsSpline(true);
        return std::pair<QVChannel*, QVChannel*>(level, pan);
    };
    LoadingFolder top("Top", nullptr, 1);
    auto [level, pan] = build(top);
    // Both values differ from the built defaults of 1 and 0, so reading them back proves that they
    // came from the file.
    level->setValue(kCMTimeZero, 0.5);
    pan->setValue(kCMTimeZero, 0.3);
    const std::string xml = writeDocument(top);

    LoadingFolder again("Top", nullptr, 1);
    auto [readLevel, readPan] = build(again);
    ASSERT_TRUE(readDocument(xml, again));
    EXPECT_TRUE(readLevel->isSpline());
    EXPECT_TRUE(readPan->isSpline());
    EXPECT_EQ(readLevel->getValueAsDouble(kCMTimeZero), 0.5) << xml;
    // 0.3 has no exact binary form, so this equality holds only if enough digits are written.
    EXPECT_EQ(readPan->getValueAsDouble(kCMTimeZero), 0.3) << xml;
    EXPECT_EQ(readLevel->getDefaultValue(), 1.0);
    EXPECT_EQ(writeDocument(again), xml);

    // Keyed, the spline's keys and their interpolation come back as well.
    level->getCurve()->setKeyframe(sec(0), 0.25);
    // The second key leaves a stretch between 0 and 2 s whose shape depends on the interpolation,
    // which the samples at 0.5 and 1 s test.
    level->getCurve()->setKeyframe(sec(2), 0.75);
    const std::string keyed = writeDocument(top);
    LoadingFolder third("Top", nullptr, 1);
    auto [keyedLevel, keyedPan] = build(third);
    ASSERT_TRUE(readDocument(keyed, third));
    EXPECT_TRUE(keyedLevel->isSpline());
    EXPECT_EQ(keyedLevel->getNumberOfKeyframes(), 2u);
    for (double t : {0.0, 0.5, 1.0, 2.0, 3.0}) {
        EXPECT_EQ(keyedLevel->getValueAsDouble(sec(t)), level->getValueAsDouble(sec(t))) << "at " << t;
    }
    // The pan has no keys in the same file, so keyed and unkeyed splines are read side by side.
    EXPECT_EQ(keyedPan->getValueAsDouble(kCMTimeZero), 0.3);
}

// A spline its owner keeps as the channel's own setting is left out of files
// while it has no keys, like a plain curve: the parameter's "value" speaks
// for it, so a value edited in the file (or written by an older version
// without the spline) is the value read. Keyed, its curve element comes back
// with its keys; a file without the element leaves the spline as built.
TEST(QVChannelRoundTrip, ASplineKeptAsBuiltLeavesItsValueToTheParameter)
{
    const auto build = [](QVChannelFolder& top) {
        auto* level = new QVChannelDecibel(1.0, "Level", &top, 2, 0);
        level->setMin(0.0);
        level->setMax(2.0);
        level->setIsSpline(true);
        // This call is the difference from the build in the test above: with it, an unkeyed spline
        // writes no curve element.
        level->keepCurveSettingsAsBuilt();
        return level;
    };
    LoadingFolder top("Top", nullptr, 1);
    QVChannel* level = build(top);
    level->setValue(kCMTimeZero, 0.5);
    const std::string xml = writeDocument(top);
    EXPECT_EQ(xml.find("<curve"), std::string::npos) << xml;

    std::string edited = xml;
    // Finds the saved value itself. The default of 1 is written differently and cannot match.
    const std::size_t at = edited.find("value=\"0.5\"");
    ASSERT_NE(at, std::string::npos) << xml;
    // The count of 11 is the length of the text value="0.5" with its quotes.
    edited.replace(at, 11, "value=\"1.5\"");
    LoadingFolder again("Top", nullptr, 1);
    QVChannel* read = build(again);
    ASSERT_TRUE(readDocument(edited, again));
    EXPECT_TRUE(read->isSpline());
    // 1.5 lies inside the range 0 to 2, so it comes through unclamped. No curve element competes
    // with it.
    EXPECT_EQ(read->getValueAsDouble(kCMTimeZero), 1.5);

    level->getCurve()->setKeyframe(sec(0), 0.25);
    level->getCurve()->setKeyframe(sec(2), 0.75);
    const std::string keyed = writeDocument(top);
    EXPECT_NE(keyed.find("<curve"), std::string::npos) << keyed;
    LoadingFolder third("Top", nullptr, 1);
    QVChannel* keyedLevel = build(third);
    ASSERT_TRUE(readDocument(keyed, third));
    EXPECT_TRUE(keyedLevel->isSpline());
    EXPECT_EQ(keyedLevel->getNumberOfKeyframes(), 2u);
    // 1 s is halfway between the two keys, so this compares the interpolated curve and not just
    // stored key values.
    EXPECT_EQ(keyedLevel->getValueAsDouble(sec(1)), level->getValueAsDouble(sec(1)));
    // The keyed form must be stable as well: writing what was read gives the same text.
    EXPECT_EQ(writeDocument(third), keyed);
}
