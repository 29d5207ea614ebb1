// The running index a scene gives a copied object: the candidates are the
// objects of the same kind, with the behaviours and filters of those
// objects, and no others.

#include "QVSceneCommandTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <string>

using namespace qvcmdtest;

namespace {

class QVSceneNamingTest : public SceneCommandTest {
protected:
    void SetUp() override { QVSetLocalizationAssertions(true); }
    static std::string nameOf(const QVObjectManipulator& object) { return object.getName().toUTF8(); }
};

TEST_F(QVSceneNamingTest, AnIndexCountsTheBehavioursOfObjectsOfTheSameKindAndNothingElse)
{
    QVGroup* copy = rootGroup("A");
    QVGroup* other = rootGroup("B");
    copy->setName(KWString("Layer copy"), false);
    other->setName(KWString("Layer copy"), false);
    copy->appendIndexToName();
    EXPECT_EQ(nameOf(*copy), "Layer copy 1") << "the other layer holds the name with index 0";

    // A behaviour of a layer is among the candidates.
    auto* spin = new qvnodetest::TestBehavior("Spin");
    other->addBehavior(spin, nullptr);
    spin->setName(KWString("Layer copy 4"), false);
    // A behaviour of an object of another kind is not.
    CmdTestElement* picture = element(other, "Picture");
    auto* fade = new qvnodetest::TestBehavior("Fade");
    picture->addBehavior(fade, nullptr);
    fade->setName(KWString("Layer copy 9"), false);

    copy->setName(KWString("Layer copy"), false);
    copy->appendIndexToName();
    EXPECT_EQ(nameOf(*copy), "Layer copy 5");
}

} // namespace
