/*
 * Tests how a set of publish settings ties target channels in a scene to numbered proxy channels
 * in a published folder. The fixture builds a small channel tree and installs a scene hook, so
 * that object ID 100 resolves to that tree without a real scene. Tests publish or remove channels,
 * then read back two things that must agree: the entry list, and the proxies, whose stored number
 * is the index of their entry. Folder order and entry order are separate, so many checks compare
 * name and index together. Later tests cover XML reading and writing, copying, flagged channels
 * and the placement of new folders.
 */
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
#include <paramlink/QVChannelVaryingFolder.h>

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

// The hooks belong to QVDocument and the root map is global, so both outlive a single test. SetUp
// and TearDown must therefore stay paired, or one test's roots would be visible to the next.
class QVPublishSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the replacement below, so that TearDown can put the same hooks back.
        _previous = QVDocument::getSceneHooks();
        QVDocumentSceneHooks hooks;
        // Ignores its scene argument and looks up the ID alone. An unknown ID gives null, which is
        // how the round-trip test plays a deleted object.
        hooks.objectRoot = [](const QVScene*, std::uint32_t id) -> QVChannelObjectRootBase* {
            auto it = gPublishTestRoots.find(id);
            return it == gPublishTestRoots.end() ? nullptr : it->second;
        };
        QVDocument::setSceneHooks(hooks);
        QVFactory* folders = QVChannelFolder_Factory::getInstance();
        // The IDs given here and below reappear as paths in the XML test: A is "./103/104" under
        // object 100, and Opacity is "./102".
        _root = std::make_unique<QVChannelObjectRootBase>(folders, KWString("Layer"), 100u);
        // Passing the parent to the constructor is what places a channel in the tree; nothing here
        // pushes it separately. The raw pointers are for use while _root lives.
        _position = new QVChannelPosition3D(KWString("Position"), _root.get(), 101, 0);
        _opacity = new QVChannelDouble(1.0, KWString("Opacity"), _root.get(), 102, 0);
        _folder = new QVChannelFolder(folders, KWString("Group"), _root.get(), 103, 0);
        _a = new QVChannelDouble(0.0, KWString("A"), _folder, 104, 0);
        _b = new QVChannelDouble(0.0, KWString("B"), _folder, 105, 0);
        // Sits beside A and B but carries the hidden flag, so publishing the folder must skip it.
        _hidden = new QVChannelDouble(0.0, KWString("H"), _folder, 106, kQVChannelFlagHidden);
        gPublishTestRoots[100] = _root.get();
    }
    void TearDown() override
    {
        // The map holds a raw pointer into _root, which dies with the fixture, so it is emptied
        // here rather than left dangling.
        gPublishTestRoots.clear();
        QVDocument::setSceneHooks(_previous);
    }

    // The names of the proxies in folder order, depth first.
    std::vector<std::string> proxyNames(const QVChannelFolder* folder) const
    {
        // Nested folders are flattened and their own names left out, so a proxy inside a user
        // folder looks the same as one at the top.
        std::vector<std::string> names;
        for (QVChannelBase* child : folder->getChildren()) {
            if (child->isFolder()) {
                for (const std::string& n : proxyNames(static_cast<QVChannelFolder*>(child)))
                    names.push_back(n);
            } else {
                // Gives "name=index", for example "B=1" for the proxy of entry 1. The cast relies
                // on every channel in the folder that is not itself a folder being a
                // QVChannelUint32.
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
        // The header leaves its element open so that the body lands inside it; the endElement call
        // after the body closes it.
        settings.writeHeader(stream, true);
        settings.writeBody(stream, true, true, true);
        stream.endElement();
        stream.close();
        return out.str();
    }

    QVDocumentSceneHooks _previous;
    // Not a real object, just a non-null pointer, so nothing reached from a test may dereference
    // it. The hook above does not look at it.
    QVScene* const _scene = reinterpret_cast<QVScene*>(0x1);
    std::unique_ptr<QVChannelObjectRootBase> _root;
    QVChannelPosition3D* _position;
    QVChannelDouble* _opacity;
    QVChannelFolder* _folder;
    QVChannelDouble *_a, *_b, *_hidden;
};

// The tests use indices 0 to 2, one per axis.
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
    // One published axis does not make the whole compound count as published.
    EXPECT_FALSE(settings.isChannelPublished(_position));
    settings.addChannel(_position, false, nullptr);
    // Still one entry: the axis entry goes when its compound is added, so the two do not overlap.
    EXPECT_EQ(settings.getNumChannels(), 1u);
    EXPECT_TRUE(settings.isChannelPublished(positionAxis(_position, 1))) << "an positionAxis of a published compound counts";
    EXPECT_EQ(settings.getTargetChannelForProxy(settings.getProxyChannelForTarget(_position)), _position);
    EXPECT_TRUE(settings.isObjectPublished(100));
    EXPECT_FALSE(settings.isObjectPublished(7));
}

TEST_F(QVPublishSettingsTest, ACompoundPublishedAfterItsOwnAxisTakesTheAxissPlace)
{
    // Publishing appends after the last proxy; when that is the proxy of the
    // compound's own axis, which goes, the compound stands where it stood.
    struct Case {
        bool opacityFirst;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{true, {"Opacity=0", "Position=1"}}, Case{false, {"Position=0"}}}) {
        SCOPED_TRACE(c.opacityFirst ? "after another proxy" : "the only proxy");
        QVPublishSettings settings(_scene);
        // Adds entry 0 ahead of the axis. The axis is then entry 1, and the compound ends up with
        // that same index, hence "Position=1"; without Opacity it gets 0.
        if (c.opacityFirst)
            settings.addChannel(_opacity);
        ASSERT_NE(settings.addChannel(positionAxis(_position, 0)), nullptr);
        QVChannelBase* proxy = settings.addChannel(_position);
        ASSERT_NE(proxy, nullptr);
        // The returned proxy must be the live one, even though removing the axis entry changed the
        // folder during the call.
        EXPECT_EQ(settings.getProxyChannelForTarget(_position), proxy);
        EXPECT_EQ(settings.getNumChannels(), c.opacityFirst ? 2u : 1u);
        EXPECT_EQ(proxyNames(settings.getPublishedFolder()), c.names);
    }
}

TEST_F(QVPublishSettingsTest, UnpublishingOneAxisKeepsTheOthersInPlace)
{
    QVPublishSettings settings(_scene);
    settings.addChannel(_opacity, false, nullptr);
    // The third argument is the proxy to insert after, so the folder reads Opacity, Position.
    QVChannelBase* proxy = settings.addChannel(_position, false, settings.getProxyChannelForTarget(_opacity));
    ASSERT_NE(proxy, nullptr);
    // The compound cannot stay published with one axis missing, so it is split: axes 0 and 2 get
    // proxies of their own where Position stood, making three with Opacity.
    settings.removeChannel(positionAxis(_position, 1), false);
    std::vector<std::string> names = proxyNames(settings.getPublishedFolder());
    ASSERT_EQ(names.size(), 3u);
    // Compares the seven letters of the name and leaves the index after "=" unchecked.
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
    // A and B make two entries; the hidden channel and the folder itself add none.
    EXPECT_EQ(settings.getNumChannels(), 2u);
    EXPECT_TRUE(settings.isChannelPublished(_a));
    EXPECT_FALSE(settings.isChannelPublished(_hidden));
    EXPECT_EQ(proxyNames(settings.getPublishedFolder()), (std::vector<std::string>{"A=0", "B=1"}));
    // Removing the folder works through its children too, although it has no entry of its own.
    settings.removeChannel(_folder, false);
    EXPECT_EQ(settings.getNumChannels(), 0u);
    EXPECT_TRUE(proxyNames(settings.getPublishedFolder()).empty());
}

TEST_F(QVPublishSettingsTest, RemovingAnEntryRenumbersLaterProxies)
{
    QVPublishSettings settings(_scene);
    // Entries are numbered in the order of adding: A is 0, B is 1, Opacity is 2. The anchor
    // argument affects folder position alone.
    settings.addChannel(_a, false, nullptr);
    settings.addChannel(_b, false, settings.getProxyChannelForTarget(_a));
    settings.addChannel(_opacity, false, nullptr); // first in the folder
    EXPECT_EQ(proxyNames(settings.getPublishedFolder()), (std::vector<std::string>{"Opacity=2", "A=0", "B=1"}));
    // Takes out entry 1, so Opacity drops from 2 to 1 while A keeps 0. A proxy left with its old
    // number would point at the wrong entry or past the end.
    settings.removeChannel(_b, false);
    EXPECT_EQ(proxyNames(settings.getPublishedFolder()), (std::vector<std::string>{"Opacity=1", "A=0"}));
    const std::string text = write(settings);
    // A is entry 0 and Opacity entry 1, yet Opacity is written first because its proxy stands
    // first.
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
    // Detaches the proxy without destroying it, as the same pointer is pushed into the user folder
    // next.
    settings.getPublishedFolder()->removeDescendant(proxyA);
    userFolder->push_back(proxyA);
    const std::string text = write(settings);
    EXPECT_NE(text.find("<version>2</version>"), std::string::npos);
    EXPECT_NE(text.find("<target object=\"100\" channel=\"./102\" name=\"Opacity\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"A\""), std::string::npos) << "a proxy inside a user folder is written";

    // Four targets: a nested path, one without a name, one on an object the hook does not know,
    // and a second target on the channel the unnamed one already uses.
    const std::string input = "<publishSettings><version>2</version>"
                              "<target object=\"100\" channel=\"./103/104\" name=\"First\"/>"
                              "<target object=\"100\" channel=\"./102\"/>"
                              "<target object=\"555\" channel=\"./1\" name=\"Gone\"/>"
                              "<target object=\"100\" channel=\"./102\" name=\"Again\"/></publishSettings>";
    QVPublishSettings read(_scene);
    KWXMLReadStream stream(input.data(), input.size());
    stream.pushHandler(&read);
    ASSERT_TRUE(stream.parse());
    // Parsing keeps all four, because targets are resolved against the scene in the call that
    // follows.
    EXPECT_EQ(read.getNumChannels(), 4u);
    read.didFinishLoadingIntoScene();
    EXPECT_EQ(read.getNumChannels(), 3u) << "the target of a deleted object is dropped";
    EXPECT_TRUE(read.getPublishedFolder()->getFlags() & kQVChannelFlagNotSaved);
    // Dropping entry 2 moves "Again" from 3 to 2. Index 1 is missing from the list because the
    // unnamed entry has no proxy.
    EXPECT_EQ(proxyNames(read.getPublishedFolder()), (std::vector<std::string>{"First=0", "Again=2"}));
    EXPECT_EQ(read.getTargetChannel(KWString("Again")), _opacity);
    EXPECT_EQ(read.getChannelAtIndex(1), _opacity) << "a target without a name has an entry but no proxy";
    const std::string again = write(read);
    // This text can match just a target with no name attribute, so the unnamed entry is not
    // written back.
    EXPECT_EQ(again.find("./102\"/>"), std::string::npos);

    QVPublishSettings copy(read);
    // The entry without a proxy is copied as well: three entries, two proxies.
    EXPECT_EQ(copy.getNumChannels(), 3u);
    EXPECT_EQ(proxyNames(copy.getPublishedFolder()), proxyNames(read.getPublishedFolder()));
}

TEST_F(QVPublishSettingsTest, FlaggedChannelsAndHostLoops)
{
    QVPublishSettings settings(_scene);
    _opacity->setFlag(kQVChannelFlagPublishRequest);
    _position->setFlag(kQVChannelFlagPublishRequest);
    // Opacity, a value channel, is what makes this true; the position alone would give false, as
    // the last test shows.
    EXPECT_TRUE(settings.publishFlaggedChansRec(_root.get()));
    EXPECT_EQ(settings.getNumChannels(), 2u);
    EXPECT_TRUE(settings.isChannelPublished(_position));
    EXPECT_TRUE(settings.isChannelPublished(_opacity));
    // The caller owns the returned vector, so it is wrapped for deletion.
    std::unique_ptr<std::vector<QVChannelBase*>> targets(settings.getTargetChannelsForObjectRoot(_root.get()));
    EXPECT_EQ(targets->size(), 2u);
    EXPECT_FALSE(settings.hasAnimatedValues());
    settings.getProxyChannelForTarget(_opacity)->setName(KWString("Fade"));
    settings.copyParameterNamesFromProxyToTarget();
    EXPECT_EQ(_opacity->getName().toUTF8(), "Fade");
}

// --- Folders made in the published folder ---------------------------------------------------------

TEST_F(QVPublishSettingsTest, TheOneSelectedChannelDecidesWhereANewFolderGoes)
{
    QVPublishSettings settings(_scene);
    QVChannelFolder* published = settings.getPublishedFolder();
    QVChannelBase* proxyA = settings.addChannel(_a, false, nullptr);
    QVChannelBase* proxyB = settings.addChannel(_b, false, proxyA);
    QVChannelBase* proxyO = settings.addChannel(_opacity, false, proxyB);
    // A user folder "Mine" holding the opacity proxy.
    auto* mine = new QVChannelFolder(QVChannelFolder_Factory::getInstance(), KWString("Mine"), published, 40, 0);
    published->removeDescendant(proxyO);
    mine->push_back(proxyO);
    // Stands after the opacity proxy to show that a new folder goes directly behind its anchor and
    // not at the end. Its ID, 41, is also the highest in use.
    new QVChannelUint32(99u, KWString("Later"), mine, 41, 0);

    // Clears the four channels before setting the wanted ones, since flags persist from one step
    // to the next.
    auto selectOnly = [&](std::initializer_list<QVChannelBase*> channels) {
        for (QVChannelBase* c : std::vector<QVChannelBase*>{proxyA, proxyB, proxyO, mine})
            c->setFlag(kQVChannelFlagSelected, false);
        for (QVChannelBase* c : channels)
            c->setFlag(kQVChannelFlagSelected, true);
    };
    // Lists direct children, folders included, where proxyNames would flatten them.
    auto names = [](const QVChannelFolder* folder) {
        std::vector<std::string> out;
        for (QVChannelBase* child : folder->getChildren())
            out.push_back(child->getName().toUTF8());
        return out;
    };

    const struct {
        const char* label;
        std::vector<QVChannelBase*> selected;
        // Tells the two null results apart: nothing selected, or more than one channel selected.
        bool multiple;
        QVChannelBase* found;
    } finds[] = {
        {"none", {}, false, nullptr},
        {"one direct", {proxyB}, false, proxyB},
        {"one inside a folder", {proxyO}, false, proxyO},
        {"two direct", {proxyA, proxyB}, true, nullptr},
        {"one direct, one inside", {proxyA, proxyO}, true, nullptr},
        {"a folder and its child", {mine, proxyO}, true, nullptr},
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(f.label);
        for (QVChannelBase* c : std::vector<QVChannelBase*>{proxyA, proxyB, proxyO, mine})
            c->setFlag(kQVChannelFlagSelected, false);
        for (QVChannelBase* c : f.selected)
            c->setFlag(kQVChannelFlagSelected, true);
        // Starts false for each case, so a true from the case before cannot carry over.
        bool multiple = false;
        EXPECT_EQ(QVPublishSettings::findOnlySelectedChannel(published, multiple), f.found);
        EXPECT_EQ(multiple, f.multiple);
    }

    // Two selected: first in the published folder, no anchor.
    selectOnly({proxyA, proxyB});
    QVChannelFolder* first = settings.createFolder();
    EXPECT_EQ(first->getParent(), published);
    EXPECT_EQ(names(published), (std::vector<std::string>{"Group", "A", "B", "Mine"}));
    // The highest ID, 41, belongs to a channel nested inside "Mine", so the search for a free ID
    // has to descend into subfolders.
    EXPECT_EQ(first->getID(), 42u) << "one above the highest ID below the published folder";

    // One selected proxy inside a user folder: right after it there.
    selectOnly({proxyO});
    QVChannelFolder* second = settings.createFolder();
    EXPECT_EQ(second->getParent(), mine);
    EXPECT_EQ(names(mine), (std::vector<std::string>{"Opacity", "Group", "Later"}));

    // A selected plain folder is no anchor.
    selectOnly({mine});
    EXPECT_EQ(settings.createFolder()->getParent(), published);
    EXPECT_EQ(published->getChild(0)->getName().toUTF8(), "Group");
}

TEST_F(QVPublishSettingsTest, ThePublishedFolderAndTheFoldersMadeInItTakeWhatIsStored)
{
    // Making and copying folders must work with no scene at all.
    QVPublishSettings settings(nullptr);
    EXPECT_NE(dynamic_cast<QVChannelVaryingFolder*>(settings.getPublishedFolder()), nullptr);
    QVChannelFolder* made = settings.createFolder();
    EXPECT_NE(dynamic_cast<QVChannelVaryingFolder*>(made), nullptr);
    QVPublishSettings copy(settings);
    EXPECT_NE(dynamic_cast<QVChannelVaryingFolder*>(copy.getPublishedFolder()), nullptr);
    ASSERT_NE(copy.getPublishedFolder()->getChild(0), nullptr);
    EXPECT_NE(dynamic_cast<QVChannelVaryingFolder*>(copy.getPublishedFolder()->getChild(0)), nullptr);
}

TEST_F(QVPublishSettingsTest, AssignmentKeepsTheFolderObjectAndNeverTheResetValues)
{
    QVPublishSettings settings(_scene);
    settings.addChannel(_a, false, nullptr);
    QVPublishSettings other(_scene);
    other.addChannel(_opacity, false, nullptr);
    other.addChannel(_b, false, other.getProxyChannelForTarget(_opacity));
    // Fetched before the assignment and used after it, so the checks below fail if the folder
    // object is replaced.
    QVChannelFolder* folder = settings.getPublishedFolder();
    settings = other;
    EXPECT_EQ(settings.getPublishedFolder(), folder) << "whoever lists the folder keeps a live one";
    // The earlier entry for A is gone; the contents are replaced, not merged.
    EXPECT_EQ(proxyNames(folder), (std::vector<std::string>{"Opacity=0", "B=1"}));
    EXPECT_EQ(settings.getTargetChannelForProxy(folder->getChild(1)), _b);
    EXPECT_NE(folder->getChild(0), other.getPublishedFolder()->getChild(0)) << "copies, not the same channels";
    EXPECT_TRUE(folder->getFlags() & kQVChannelFlagNotSaved);
}

TEST_F(QVPublishSettingsTest, FlaggedSearchAnswersOnlyForPublishedValueChannels)
{
    // Case i flags the first i of: the position (a unit folder), A (a value
    // channel inside a plain folder).
    const struct {
        const char* label;
        // Expected return value. It differs from whether anything was published: a flagged unit
        // folder gains an entry and the answer is still false.
        bool answer;
        std::uint32_t entries;
    } cases[] = {
        {"nothing flagged", false, 0},
        {"a unit folder alone", false, 1},
        {"and a channel in a plain folder", true, 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        for (QVChannelBase* c : std::vector<QVChannelBase*>{_position, _a, _opacity})
            c->setFlag(kQVChannelFlagPublishRequest, false);
        // The conditions add up, so case 2 flags both the position and A.
        if (i >= 1)
            _position->setFlag(kQVChannelFlagPublishRequest);
        if (i >= 2)
            _a->setFlag(kQVChannelFlagPublishRequest);
        QVPublishSettings settings(_scene);
        EXPECT_EQ(settings.publishFlaggedChansRec(_root.get()), cases[i].answer);
        EXPECT_EQ(settings.getNumChannels(), cases[i].entries);
        EXPECT_EQ(settings.isChannelPublished(_position), i >= 1);
        // Flagged channels are appended in the order they are met.
        if (i == 2) {
            // The position comes before the group holding A in the tree, so it is met first and
            // A's proxy is child 1.
            EXPECT_EQ(settings.getTargetChannelForProxy(settings.getPublishedFolder()->getChild(1)), _a);
        }
    }
}
