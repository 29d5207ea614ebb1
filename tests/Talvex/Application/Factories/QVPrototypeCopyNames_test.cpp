// Names in the nodes a factory hands out. A factory keeps the first node it
// builds and copies it for every later one, so whatever that first node named
// after itself (a generator's parameter folder, an environment's folder) must
// take each copy's own name, as it does in a node built with that name.

#include "../../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qvprototypecopynames_test {

KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

/// Every channel's name under `channel`, depth first, each after its place
/// (child indices below the root; IDs are drawn afresh for each node), with
/// `own` (the node's name) written as "<own>".
void collectNames(const QVChannelBase& channel, const std::string& place, const std::string& own,
                  std::vector<std::string>& into)
{
    const std::string name = channel.getName().toUTF8();
    into.push_back(place + " " + (name == own ? std::string("<own>") : name));
    if (!channel.isFolder())
        return;
    const std::vector<QVChannelBase*>& children = static_cast<const QVChannelFolder&>(channel).getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i])
            collectNames(*children[i], place + "/" + std::to_string(i), own, into);
}

std::vector<std::string> namesOf(QVSceneNode& node)
{
    std::vector<std::string> names;
    collectNames(*node.getRootChannel(), "root", node.getName().toUTF8(), names);
    return names;
}

class QVPrototypeCopyNamesTest : public doctest::ProjectFileFixture {
protected:
    QVPrototypeCopyNamesTest() : ProjectFileFixture("prototype-copy-names") {}

    std::unique_ptr<QVSceneNode> make(const KWUUID& classID, const char* name)
    {
        return std::unique_ptr<QVSceneNode>(_app.createSceneNode(classID, KWString(name), 0));
    }
};

// The case seen in the render samples: the polyhedron factory's first node
// was a cube, and every later polyhedron's parameter folder read "Cube".
TEST_F(QVPrototypeCopyNamesTest, EachGeneratorsFolderTakesItsOwnNameWhateverTheFactoryMadeFirst)
{
    for (const char* factory : {"QVSphere_Factory", "QVPolyhedron_Factory", "QVGradientGenerator_Factory"}) {
        SCOPED_TRACE(factory);
        const KWUUID classID = classOf(factory);
        std::vector<std::unique_ptr<QVSceneNode>> made;
        for (const char* name : {"Sphere", "Cube", "Right", "Cube"}) {
            made.push_back(make(classID, name));
            auto* generator = dynamic_cast<QVImageGenerator*>(made.back().get());
            ASSERT_NE(generator, nullptr) << name;
            EXPECT_EQ(generator->getName().toUTF8(), name);
            EXPECT_EQ(generator->getGeneratorFolder().getName().toUTF8(), name);
        }
        // Renaming still renames the folder.
        auto* first = dynamic_cast<QVImageGenerator*>(made.front().get());
        first->setName(KWString("Ball"), false);
        EXPECT_EQ(first->getGeneratorFolder().getName().toUTF8(), "Ball");
        EXPECT_EQ(dynamic_cast<QVImageGenerator&>(*made[1]).getGeneratorFolder().getName().toUTF8(), "Cube");
    }
}

TEST_F(QVPrototypeCopyNamesTest, AnEnvironmentsTwoFoldersTakeItsOwnName)
{
    for (const char* factory : {"QVImageEnvironment_Factory", "QVGradientEnvironment_Factory"}) {
        SCOPED_TRACE(factory);
        const KWUUID classID = classOf(factory);
        for (const char* name : {"Sky", "Studio"}) {
            auto node = make(classID, name);
            auto* environment = dynamic_cast<QVImageEnvironment*>(node.get());
            ASSERT_NE(environment, nullptr) << name;
            EXPECT_EQ(environment->getGeneratorFolder().getName().toUTF8(), name);
            EXPECT_EQ(environment->getEnvironmentFolder().getName().toUTF8(), name);
        }
    }
}

// Every built-in node factory: a later node's channels are named as the
// first one's, with its own name wherever the first had its own, and never
// with another node's name.
TEST_F(QVPrototypeCopyNamesTest, EveryFactorysLaterNodesNameTheirChannelsAsTheFirstDid)
{
    int checked = 0;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows()) {
        if (std::string(row.kind) != "QVSceneNodeFactory")
            continue;
        SCOPED_TRACE(row.factoryName);
        auto first = make(row.classID, "Made First");
        if (!first)
            continue; // an abstract class, or one made through other forms
        auto second = make(row.classID, "Made Second");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->getName().toUTF8(), "Made Second");
        const std::vector<std::string> firstNames = namesOf(*first);
        const std::vector<std::string> secondNames = namesOf(*second);
        EXPECT_EQ(secondNames.size(), firstNames.size());
        for (std::size_t i = 0; i < std::min(firstNames.size(), secondNames.size()); ++i)
            EXPECT_EQ(secondNames[i], firstNames[i]);
        for (const std::string& entry : secondNames)
            EXPECT_EQ(entry.find("Made First"), std::string::npos) << entry;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

} // namespace qvprototypecopynames_test
