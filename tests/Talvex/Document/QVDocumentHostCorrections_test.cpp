// Projects made by the host editor: what each correction level changes in
// the scene when such a file is read.
#include "DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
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

class MemoryOut : public KWByteStream {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void close() override {}
    std::string bytes;
};

KWUUID hcClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

class QVDocumentHostCorrectionsTest : public ::testing::Test {
protected:
    QVDocumentHostCorrectionsTest()
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        rt::Interaction::install(&_interaction);
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    }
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
        layer->setRotationZ(0.25, kCMTimeZero);
        QVChannelDouble& z = layer->getRotationChannel().getZ();
        z.addKeypointAt(kCMTimeZero);
        z.addKeypointAt(CMTimeMake(1, 1));
        z.setValueAndIgnoreRecordOption(CMTimeMake(1, 1), 0.5);
        scene.addRootNode(layer);
        _layerID = layer->getInstanceID();
        MemoryOut out;
        KWXMLWriteStream stream(out, 5, 10);
        document.writeTo(stream);
        stream.close();
        return out.bytes;
    }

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
};

std::vector<double> keyValues(const QVChannelDouble& channel)
{
    std::vector<double> values;
    if (const QVCurve* curve = channel.getCurve())
        for (const QVKeyframe& key : curve->getKeyframes())
            values.push_back(key.value);
    return values;
}

} // namespace

TEST_F(QVDocumentHostCorrectionsTest, EachLevelCorrectsItsOwnSteps)
{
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
        EXPECT_EQ(keyValues(z), (std::vector<double>{c.sign * 0.25, c.sign * 0.5}));
        EXPECT_DOUBLE_EQ(z.getInitialValue(), c.sign * 0.25);
        EXPECT_NEAR(document->getScene()->getSettings().pixelAspectRatio, c.sceneAspect, 1e-12);
        EXPECT_NEAR(layer->getPixelAspectRatio(), c.layerAspect, 1e-12);
    }
}

TEST_F(QVDocumentHostCorrectionsTest, OffsetAndNegationReachKeysInitialAndDefault)
{
    QVChannelDouble channel(KWString("X"), nullptr, 1, 0);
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
