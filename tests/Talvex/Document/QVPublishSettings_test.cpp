#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Document/QVPublishSettings.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Objects of a stand-in scene, by ID.
std::map<std::uint32_t, QVChannelObjectRootBase*> gPublishTestRoots;

class QVPublishSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previous = QVDocument::getSceneHooks();
        QVDocumentSceneHooks hooks;
        hooks.objectRoot = [](const QVScene*, std::uint32_t id) -> QVChannelObjectRootBase* {
            auto it = gPublishTestRoots.find(id);
            return it == gPublishTestRoots.end() ? nullptr : it->second;
        };
        QVDocument::setSceneHooks(hooks);
        QVFactory* folders = QVChannelFolder_Factory::getInstance();
        _root = std::make_unique<QVChannelObjectRootBase>(folders, KWString("Layer"), 100u);
        _position = new QVChannelPosition3D(KWString("Position"), _root.get(), 101, 0);
        _opacity = new QVChannelDouble(1.0, KWString("Opacity"), _root.get(), 102, 0);
        _folder = new QVChannelFolder(folders, KWString("Group"), _root.get(), 103, 0);
        _a = new QVChannelDouble(0.0, KWString("A"), _folder, 104, 0);
        _b = new QVChannelDouble(0.0, KWString("B"), _folder, 105, 0);
        _hidden = new QVChannelDouble(0.0, KWString("H"), _folder, 106, kQVChannelFlagHidden);
        gPublishTestRoots[100] = _root.get();
    }
    void TearDown() override
    {
        gPublishTestRoots.clear();
        QVDocument::setSceneHooks(_previous);
    }

    // The names of the proxies in folder order, depth first.
    std::vector<std::string> proxyNames(const QVChannelFolder* folder) const
    {
        std::vector<std::string> names;
        for (QVChannelBase* child : folder->getChildren()) {
            if (child->isFolder()) {
                for (const std::string& n : proxyNames(static_cast<QVChannelFolder*>(child)))
                    names.push_back(n);
            } else {
                names.push_back(child->getName().toUTF8() + "=" +
                                std::to_string(static_cast<QVChannelUint32*>(child)->getValueAsUint(kCMTimeZero)));
            }
        }
        return names;
    }

    std::string write(QVPublishSettings& settings)
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, 5, 10);
        settings.writeHeader(stream, true);
        settings.writeBody(stream, true, true, true);
        stream.endElement();
        stream.close();
        return out.str();
    }

    QVDocumentSceneHooks _previous;
    QVScene* const _scene = reinterpret_cast<QVScene*>(0x1);
    std::unique_ptr<QVChannelObjectRootBase> _root;
    QVChannelPosition3D* _position;
    QVChannelDouble* _opacity;
    QVChannelFolder* _folder;
    QVChannelDouble *_a, *_b, *_hidden;
};

QVChannelBase* positionAxis(QVChannelPosition3D* position, std::size_t i)
{
    return position->getChild(i);
}

} // namespace

TEST_F(QVPublishSettingsTest, PublishingACompoundReplacesItsPublishedAxis)
{
    QVPublishSettings settings(_scene);
    ASSERT_NE(settings.addChannel(positionAxis(_position, 0), false, nullptr), nullptr);
    EXPECT_TRUE(settings.isChannelPublished(positionAxis(_position, 0)));
    EXPECT_FALSE(settings.isChannelPublished(_position));
    settings.addChannel(_position, false, nullptr);
    EXPECT_EQ(settings.getNumChannels(), 1u);
    EXPECT_TRUE(settings.isChannelPublished(positionAxis(_position, 1))) << "an positionAxis of a published compound counts";
    EXPECT_EQ(settings.getTargetChannelForProxy(settings.getProxyChannelForTarget(_position)), _position);
    EXPECT_TRUE(settings.isObjectPublished(100));
    EXPECT_FALSE(settings.isObjectPublished(7));
}

TEST_F(QVPublishSettingsTest, UnpublishingOneAxisKeepsTheOthersInPlace)
{
    QVPublishSettings settings(_scene);
    settings.addChannel(_opacity, false, nullptr);
    QVChannelBase* proxy = settings.addChannel(_position, false, settings.getProxyChannelForTarget(_opacity));
    ASSERT_NE(proxy, nullptr);
    settings.removeChannel(positionAxis(_position, 1), false);
    std::vector<std::string> names = proxyNames(settings.getPublishedFolder());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].substr(0, 7), "Opacity");
    EXPECT_EQ(settings.getTargetChannelForProxy(settings.getPublishedFolder()->getChild(1)), positionAxis(_position, 0));
    EXPECT_EQ(settings.getTargetChannelForProxy(settings.getPublishedFolder()->getChild(2)), positionAxis(_position, 2));
    EXPECT_FALSE(settings.isChannelPublished(positionAxis(_position, 1)));
    EXPECT_FALSE(settings.isChannelPublished(_position));
}

TEST_F(QVPublishSettingsTest, PlainFoldersPublishTheirVisibleChildren)
{
    QVPublishSettings settings(_scene);
    settings.addChannel(_folder, false, nullptr);
    EXPECT_EQ(settings.getNumChannels(), 2u);
    EXPECT_TRUE(settings.isChannelPublished(_a));
    EXPECT_FALSE(settings.isChannelPublished(_hidden));
    EXPECT_EQ(proxyNames(settings.getPublishedFolder()), (std::vector<std::string>{"A=0", "B=1"}));
    settings.removeChannel(_folder, false);
    EXPECT_EQ(settings.getNumChannels(), 0u);
    EXPECT_TRUE(proxyNames(settings.getPublishedFolder()).empty());
}

TEST_F(QVPublishSettingsTest, RemovingAnEntryRenumbersLaterProxies)
{
    QVPublishSettings settings(_scene);
    settings.addChannel(_a, false, nullptr);
    settings.addChannel(_b, false, settings.getProxyChannelForTarget(_a));
    settings.addChannel(_opacity, false, nullptr); // first in the folder
    EXPECT_EQ(proxyNames(settings.getPublishedFolder()), (std::vector<std::string>{"Opacity=2", "A=0", "B=1"}));
    settings.removeChannel(_b, false);
    EXPECT_EQ(proxyNames(settings.getPublishedFolder()), (std::vector<std::string>{"Opacity=1", "A=0"}));
    const std::string text = write(settings);
    EXPECT_LT(text.find("name=\"Opacity\""), text.find("name=\"A\"")) << "targets follow the folder order";
}

TEST_F(QVPublishSettingsTest, ElementRoundTripAndMissingTargets)
{
    QVPublishSettings settings(_scene);
    settings.addChannel(_a, false, nullptr);
    settings.addChannel(_opacity, false, settings.getProxyChannelForTarget(_a));
    // A folder made in the published folder, holding a proxy: still written.
    auto* userFolder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(), KWString("Mine"),
                                           settings.getPublishedFolder(), 50, 0);
    QVChannelBase* proxyA = settings.getProxyChannelForTarget(_a);
    settings.getPublishedFolder()->removeDescendant(proxyA);
    userFolder->push_back(proxyA);
    const std::string text = write(settings);
    EXPECT_NE(text.find("<version>2</version>"), std::string::npos);
    EXPECT_NE(text.find("<target object=\"100\" channel=\"./102\" name=\"Opacity\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"A\""), std::string::npos) << "a proxy inside a user folder is written";

    const std::string input = "<publishSettings><version>2</version>"
                              "<target object=\"100\" channel=\"./103/104\" name=\"First\"/>"
                              "<target object=\"100\" channel=\"./102\"/>"
                              "<target object=\"555\" channel=\"./1\" name=\"Gone\"/>"
                              "<target object=\"100\" channel=\"./102\" name=\"Again\"/></publishSettings>";
    QVPublishSettings read(_scene);
    KWXMLReadStream stream(input.data(), input.size());
    stream.pushHandler(&read);
    ASSERT_TRUE(stream.parse());
    EXPECT_EQ(read.getNumChannels(), 4u);
    read.didFinishLoadingIntoScene();
    EXPECT_EQ(read.getNumChannels(), 3u) << "the target of a deleted object is dropped";
    EXPECT_TRUE(read.getPublishedFolder()->getFlags() & kQVChannelFlagNotSaved);
    EXPECT_EQ(proxyNames(read.getPublishedFolder()), (std::vector<std::string>{"First=0", "Again=2"}));
    EXPECT_EQ(read.getTargetChannel(KWString("Again")), _opacity);
    EXPECT_EQ(read.getChannelAtIndex(1), _opacity) << "a target without a name has an entry but no proxy";
    const std::string again = write(read);
    EXPECT_EQ(again.find("./102\"/>"), std::string::npos);

    QVPublishSettings copy(read);
    EXPECT_EQ(copy.getNumChannels(), 3u);
    EXPECT_EQ(proxyNames(copy.getPublishedFolder()), proxyNames(read.getPublishedFolder()));
}

TEST_F(QVPublishSettingsTest, FlaggedChannelsAndHostLoops)
{
    QVPublishSettings settings(_scene);
    _opacity->setFlag(kQVChannelFlagPublishRequest);
    _position->setFlag(kQVChannelFlagPublishRequest);
    EXPECT_TRUE(settings.publishFlaggedChansRec(_root.get()));
    EXPECT_EQ(settings.getNumChannels(), 2u);
    EXPECT_TRUE(settings.isChannelPublished(_position));
    EXPECT_TRUE(settings.isChannelPublished(_opacity));
    std::unique_ptr<std::vector<QVChannelBase*>> targets(settings.getTargetChannelsForObjectRoot(_root.get()));
    EXPECT_EQ(targets->size(), 2u);
    EXPECT_FALSE(settings.hasAnimatedValues());
    settings.getProxyChannelForTarget(_opacity)->setName(KWString("Fade"));
    settings.copyParameterNamesFromProxyToTarget();
    EXPECT_EQ(_opacity->getName().toUTF8(), "Fade");
}
