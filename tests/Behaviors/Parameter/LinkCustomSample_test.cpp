// samples/behaviours/links.plxn: a 30 fps, 60-frame project with three
// layers. "Leader" moves along X from 0 to 590 (keys at frames 0 and 59);
// "Follower" links its Position X to the leader's, easing in over the first
// 10 frames (mix mode Ease In); "Custom" carries a Custom behaviour whose
// added Opacity is keyed from 0 to −0.5 over the 60 frames.
// PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed file is read
// back and the driven channels checked at frames 0, 5, 30 and 59, and a
// frame read alone against the same frame of a batch over 0 to 59.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVGenericBehavior.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bhparamtest {
namespace {

QVLayer* sampleLayerNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

double sampleSmoothStep(double u) { return u * u * (3 - 2 * u); }

class LinkCustomSampleTest : public ParameterFixture {};

TEST_F(LinkCustomSampleTest, TheLinkedAndCustomChannelsFollowTheirBehaviours)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/links.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        QVLayer* leader = layer();
        leader->setName(KWString("Leader"));
        linearKeys(positionX(leader), {{0, 0}, {59, 590}});
        QVLayer* follower = makeLayer("Follower");
        scene().addRootNodeBefore(follower, nullptr);
        auto* link = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        ASSERT_NE(link, nullptr);
        link->addToChannel(positionX(follower));
        link->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(60)), true);
        link->getMixModeChannel()->setValue(kCMTimeZero, 0);
        link->getSourceObjectChannel()->setObject(leader);
        link->sourceObjectChanged();
        ASSERT_EQ(link->getExpressionCount(), 1u);
        QVLayer* custom = makeLayer("Custom");
        scene().addRootNodeBefore(custom, nullptr);
        auto* generic = dynamic_cast<QVGenericBehavior*>(
            QVGenericBehavior_Factory::_instance->createBehavior(KWString("Custom"), 0));
        ASSERT_NE(generic, nullptr);
        custom->addBehavior(generic, nullptr);
        generic->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(60)), true);
        auto* added = dynamic_cast<QVChannel*>(generic->addChannel(&dynamic_cast<QVElement*>(custom)->getOpacityChannel()));
        ASSERT_NE(added, nullptr);
        linearKeys(added, {{0, 0}, {60, -0.5}});
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& read = this->read(text.str());
    QVLayer* follower = sampleLayerNamed(*read.getScene(), "Follower");
    QVLayer* custom = sampleLayerNamed(*read.getScene(), "Custom");
    ASSERT_NE(follower, nullptr);
    ASSERT_NE(custom, nullptr);
    QVChannel* x = positionX(follower);
    QVChannel* opacity = &dynamic_cast<QVElement*>(custom)->getOpacityChannel();
    struct Case {
        double frame, x, opacity;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{5, 50 * sampleSmoothStep(0.5), 1 - 0.5 * 5 / 60}, Case{30, 300, 0.75},
                          Case{59, 590, 1 - 0.5 * 59 / 60}}) {
        EXPECT_NEAR(x->getValueAsDouble(frame(c.frame)), c.x, 1e-9) << c.frame;
        EXPECT_NEAR(opacity->getValueAsDouble(frame(c.frame)), c.opacity, 1e-9) << c.frame;
    }
    // A frame alone equals the same frame of a whole run.
    for (QVChannel* channel : {x, opacity}) {
        std::vector<double> run(60);
        QVCurveNode outside;
        channel->getSamples(&outside, frame(0), frame(1), 60, nullptr, run.data());
        std::vector<double> alone(1);
        channel->getSamples(&outside, frame(40), frame(1), 1, nullptr, alone.data());
        EXPECT_EQ(alone[0], run[40]);
        EXPECT_EQ(alone[0], channel->getValueAsDouble(frame(40)));
    }
}

} // namespace
} // namespace bhparamtest
