// Projects made by the host editor: what each correction level changes in
// the scene when such a file is read.
#include "DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocumentHostCorrections.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWByteStream.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVKeyframe.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps everything written to it in memory, so that a fixture method can return a whole project as
// text and readAtLevel can splice an element into it before it is read back.
class MemoryOut : public KWByteStream {
public:
    // Appends by explicit size, so zero bytes inside the data are kept rather than ending the
    // string early.
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void close() override {}
    std::string bytes;
};

// Searches the built-in factory rows by name, so the tests need no class identifiers of their own.
// An unknown name gives a default KWUUID rather than a failure here; the callers check the node
// they create from it.
KWUUID hcClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

// Each test writes a project with hostProject or mediaProject, then reads that text back through
// readAtLevel once per correction level. The identifiers noted while writing are how nodes are
// found again in the documents read, so the writing has to come first and identifiers have to
// survive the round trip.
class QVDocumentHostCorrectionsTest : public ::testing::Test {
protected:
    // Puts this fixture's application, interaction and log sink in the global places. The former
    // application and sink are kept for the destructor, so theApp has to be saved before it is
    // overwritten.
    QVDocumentHostCorrectionsTest()
    {
        _app.factories = &QVFactories::getInstance();
        // The factories are a shared instance and the destructor does not undo this call, so it is
        // repeated for every test that runs in the same process.
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        rt::Interaction::install(&_interaction);
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    }
    // Takes the globals back before the members die. _app and _interaction are destroyed after
    // this body, so leaving them installed would leave dangling pointers for the next test.
    ~QVDocumentHostCorrectionsTest() override
    {
        theApp = _previousApp;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    /// A 1280 x 1080 project at 4/3 with one layer at 4/3, its rotation
    /// keyed at 0 and 1 s, written out.
    std::string hostProject()
    {
        QVDocument document(false);
        QVScene& scene = *document.getScene();
        scene.getSettings().width = 1280;
        scene.getSettings().height = 1080;
        scene.getSettings().pixelAspectRatio = 4.0 / 3.0;
        auto* layer = dynamic_cast<QVTransformNode*>(
            _app.createSceneNode(hcClassOf("QVLayer_Factory"), KWString("Layer"), 0));
        EXPECT_NE(layer, nullptr);
        layer->setPixelAspectRatio(4.0 / 3.0);
        // Set before any key exists, so 0.25 is the channel's initial value and the key made at 0
        // s takes it too. The key at 1 s is then overwritten with 0.5, which gives the keys {0.25,
        // 0.5} the test expects at level 0.
        layer->setRotationZ(0.25, kCMTimeZero);
        QVChannelDouble& z = layer->getRotationChannel().getZ();
        z.addKeypointAt(kCMTimeZero);
        z.addKeypointAt(CMTimeMake(1, 1));
        z.setValueAndIgnoreRecordOption(CMTimeMake(1, 1), 0.5);
        scene.addRootNode(layer);
        // Noted now because the document ends with this method; layerOf looks for the same
        // identifier in the document read later.
        _layerID = layer->getInstanceID();
        MemoryOut out;
        KWXMLWriteStream stream(out, 5, 10);
        document.writeTo(stream);
        // Closed before the bytes are returned, so that anything the stream writes on closing is
        // part of the text.
        stream.close();
        return out.bytes;
    }

    // A node of another type than T comes out of the cast as null and is recorded as a failure
    // that names the factory.
    template <class T = QVSceneNode>
    T* make(const char* factory, const char* name)
    {
        auto* node = dynamic_cast<T*>(_app.createSceneNode(hcClassOf(factory), KWString(name), 0));
        EXPECT_NE(node, nullptr) << factory;
        return node;
    }

    /// Two media items with pixel aspect ratios 0.9 and 2, and six audio
    /// tracks in two audio layers: "Sound 1" holds A1 (item A), B1 (item B)
    /// and N1 (no item); "Sound 2" holds A2 (A), N2 (none) and B2 (B). A2 is
    /// made first, so it has the lowest identifier of the A tracks.
    std::string mediaProject()
    {
        QVDocument document(false);
        QVScene& scene = *document.getScene();
        auto* media = make<QVFootageLayer>("QVFootageLayer_Factory", "Media");
        auto* sound1 = make<QVAudioLayer>("QVAudioLayer_Factory", "Sound 1");
        auto* sound2 = make<QVAudioLayer>("QVAudioLayer_Factory", "Sound 2");
        // A null sibling appends, so the scene order is Media, Sound 1, Sound 2. The expected
        // track lists depend on that order.
        scene.addRootNodeBefore(media, nullptr);
        scene.addRootNodeBefore(sound1, nullptr);
        scene.addRootNodeBefore(sound2, nullptr);
        auto* a = make<QVFootage>("QVFootage_Factory", "A");
        auto* b = make<QVFootage>("QVFootage_Factory", "B");
        media->addDescendantBefore(a, nullptr);
        media->addDescendantBefore(b, nullptr);
        a->getPixelAspectRatioChannel().setValue(kCMTimeZero, 0.9);
        b->getPixelAspectRatioChannel().setValue(kCMTimeZero, 2.0);
        _footageIDs = {a->getInstanceID(), b->getInstanceID()};
        // Made ahead of the table so that identifier order and scene order disagree: keeping the
        // lowest identifier would retain A2, while keeping the first in the scene retains A1.
        auto* a2 = make<QVAudioTrack>("QVAudioTrack_Factory", "A2");
        const struct {
            QVAudioLayer* layer;
            QVAudioTrack* track;
            QVFootage* footage;
        } tracks[] = {{sound1, make<QVAudioTrack>("QVAudioTrack_Factory", "A1"), a},
                      {sound1, make<QVAudioTrack>("QVAudioTrack_Factory", "B1"), b},
                      {sound1, make<QVAudioTrack>("QVAudioTrack_Factory", "N1"), nullptr},
                      {sound2, a2, a},
                      {sound2, make<QVAudioTrack>("QVAudioTrack_Factory", "N2"), nullptr},
                      {sound2, make<QVAudioTrack>("QVAudioTrack_Factory", "B2"), b}};
        for (const auto& t : tracks) {
            t.layer->addDescendantBefore(t.track, nullptr);
            if (t.footage)
                t.track->setFootage(t.footage, CMTimeMake(1, 30));
            // Source identifier 0 stands for a track without an item, as for N1 and N2.
            EXPECT_EQ(t.track->getSourceObjectID(), t.footage ? t.footage->getInstanceID() : 0u);
        }
        MemoryOut out;
        KWXMLWriteStream stream(out, 5, 10);
        document.writeTo(stream);
        stream.close();
        return out.bytes;
    }

    // Marks the text with a level by inserting an element on a new line after the one that holds
    // the root's start tag. That tag must end on its own line, or the element would land inside
    // it. Level 0 is written out as well, not left off.
    std::unique_ptr<QVDocument> readAtLevel(const std::string& text, int level)
    {
        std::string marked = text;
        const std::size_t root = marked.find("<qvml");
        const std::size_t line = marked.find('\n', root);
        marked.insert(line + 1, "<RLTOriginated>" + std::to_string(level) + "</RLTOriginated>\n");
        auto document = std::make_unique<QVDocument>(false);
        EXPECT_TRUE(doctest::readXML(*document, marked)) << document->getReadError().toUTF8();
        return document;
    }

    // Usable only after hostProject has set _layerID. Null when the node is missing or is no
    // transform node.
    QVTransformNode* layerOf(QVDocument& document)
    {
        return dynamic_cast<QVTransformNode*>(document.getScene()->getNode(_layerID));
    }

    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    doctest::ScratchPreferences _preferences;
    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    std::uint32_t _layerID = 0;
    // Item A first, then item B; filled by mediaProject and indexed by that order in the test.
    std::vector<std::uint32_t> _footageIDs;
};

// Names in the order the scene iterates its tracks, so comparing the result checks both which
// tracks remain and their order.
std::vector<std::string> trackNames(QVScene& scene)
{
    std::vector<std::string> names;
    for (auto it = scene.begin_t<QVAudioTrack>(); it != scene.end_t<QVAudioTrack>(); ++it)
        if (*it)
            names.push_back((*it)->getName().toUTF8());
    return names;
}

// Values in the curve's key order; empty for a channel without a curve.
std::vector<double> keyValues(const QVChannelDouble& channel)
{
    std::vector<double> values;
    if (const QVCurve* curve = channel.getCurve())
        for (const QVKeyframe& key : curve->getKeyframes())
            values.push_back(key.value);
    return values;
}

} // namespace

// Level 1 changes both the sign and the aspect ratios, level 2 the sign alone, levels 0 and 3
// neither. With 1280 pixels of width, 1.5 gives 1280 x 1.5 = 1920 across, against about 1706.7 at
// 4/3.
TEST_F(QVDocumentHostCorrectionsTest, EachLevelCorrectsItsOwnSteps)
{
    // Written once and parsed anew for each case, so no correction carries over into the next
    // level.
    const std::string text = hostProject();
    const struct {
        int level;
        double sign;         // of the rotation afterwards
        double sceneAspect;  // of the scene settings afterwards
        double layerAspect;  // of the layer afterwards
    } cases[] = {{0, 1, 4.0 / 3.0, 4.0 / 3.0},
                 {1, -1, 1.5, 1.5},
                 {2, -1, 4.0 / 3.0, 4.0 / 3.0},
                 {3, 1, 4.0 / 3.0, 4.0 / 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        std::unique_ptr<QVDocument> document = readAtLevel(text, c.level);
        QVTransformNode* layer = layerOf(*document);
        ASSERT_NE(layer, nullptr);
        const QVChannelDouble& z = layer->getRotationChannel().getZ();
        // Exact comparison works because 0.25, 0.5 and their negatives have exact binary forms.
        // The ratio 4/3 has none, hence the tolerance in the aspect checks.
        EXPECT_EQ(keyValues(z), (std::vector<double>{c.sign * 0.25, c.sign * 0.5}));
        EXPECT_DOUBLE_EQ(z.getInitialValue(), c.sign * 0.25);
        EXPECT_NEAR(document->getScene()->getSettings().pixelAspectRatio, c.sceneAspect, 1e-12);
        EXPECT_NEAR(layer->getPixelAspectRatio(), c.layerAspect, 1e-12);
    }
}

TEST_F(QVDocumentHostCorrectionsTest, OffsetAndNegationReachKeysInitialAndDefault)
{
    QVChannelDouble channel(KWString("X"), nullptr, 1, 0);
    // Default 2, initial value 3 and second key 7 all differ, so a value that was skipped or
    // copied from another place shows up. Less 10 they become -8, -7 and -3; the key at 0 s starts
    // from the initial value and so also ends at -7.
    channel.setDefaultValue(2);
    channel.setInitialValue(3);
    channel.addKeypointAt(kCMTimeZero);
    channel.addKeypointAt(CMTimeMake(1, 1));
    channel.setValueAndIgnoreRecordOption(CMTimeMake(1, 1), 7);
    qvHostCorrections::offsetChannel(channel, -10);
    EXPECT_EQ(keyValues(channel), (std::vector<double>{-7, -3}));
    EXPECT_EQ(channel.getInitialValue(), -7);
    EXPECT_EQ(channel.getDefaultValue(), -8);
    qvHostCorrections::negateChannel(channel);
    EXPECT_EQ(keyValues(channel), (std::vector<double>{7, 3}));
    EXPECT_EQ(channel.getDefaultValue(), 8);
}

// Level 0 is the control: ratios 0.9 and 2 and all six tracks come back. Levels 1 to 3 set both
// ratios to 0, but level 1 alone drops tracks, namely A2 and B2, whose items A1 and B1 already
// play.
TEST_F(QVDocumentHostCorrectionsTest, MediaAspectIsResetAtEveryLevelAndDuplicateTracksGoAtLevelOne)
{
    const std::string text = mediaProject();
    // Scene order, not order of creation: A2 was made first but stands fourth.
    const std::vector<std::string> all{"A1", "B1", "N1", "A2", "N2", "B2"};
    const struct {
        int level;
        double aspectA, aspectB;  // the items' channel values afterwards
        std::vector<std::string> tracks;
    } cases[] = {{0, 0.9, 2.0, all},
                 // The first track of each item in scene order stays, even
                 // where a later one was made first; tracks without an item
                 // are no duplicates.
                 {1, 0, 0, {"A1", "B1", "N1", "N2"}},
                 {2, 0, 0, all},
                 {3, 0, 0, all}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        std::unique_ptr<QVDocument> document = readAtLevel(text, c.level);
        QVScene& scene = *document->getScene();
        auto* a = dynamic_cast<QVFootage*>(scene.getNode(_footageIDs[0]));
        auto* b = dynamic_cast<QVFootage*>(scene.getNode(_footageIDs[1]));
        // Stops the test here, since both pointers are dereferenced next.
        ASSERT_TRUE(a && b);
        EXPECT_DOUBLE_EQ(a->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.aspectA);
        EXPECT_DOUBLE_EQ(b->getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.aspectB);
        EXPECT_EQ(trackNames(scene), c.tracks);
        // What is left is a consistent scene: a removed track is gone from
        // the registry, the kept ones still play their items.
        for (auto it = scene.begin_t<QVAudioTrack>(); it != scene.end_t<QVAudioTrack>(); ++it) {
            ASSERT_NE(*it, nullptr);
            EXPECT_EQ(scene.getNode((*it)->getInstanceID()), *it);
            const std::string name = (*it)->getName().toUTF8();
            // The first letter of a track's name tells its item: A and B map to the noted
            // identifiers, N to 0.
            const std::uint32_t expected = name[0] == 'A' ? _footageIDs[0] : name[0] == 'B' ? _footageIDs[1] : 0;
            EXPECT_EQ((*it)->getSourceObjectID(), expected) << name;
        }
    }
}
