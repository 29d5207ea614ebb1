// Which scene nodes offer smart-guide lines.

#include "../UI/LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/Viewer/QVSmartGuidesOverlay.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <gtest/gtest.h>

namespace smartguidesvalidator_test {

class SmartGuidesValidatorTest : public layerdoc::LayerDocumentFixture {};

// One node of each kind is built in the scene, then a table pairs it with the expected answer, so
// a new kind needs a node here and a row below.
TEST_F(SmartGuidesValidatorTest, ElementsOfferLinesAndMediaSoundAndGroupsDoNot)
{
    QVGroup* g = group("Group");
    // The image layer sits inside the group, so it must be accepted while its own parent is
    // refused.
    QVSceneNode* still = layer("Still", g);
    QVSceneNode* masked = layer("Masked");
    QVSceneNode* m = mask(masked, "Mask");
    auto* footage = make<QVFootageLayer>("QVFootageLayer_Factory", "Footage");
    place(footage, nullptr);
    auto* sound = make<QVAudioLayer>("QVAudioLayer_Factory", "Sound");
    place(sound, nullptr);
    QVSceneNode* track = app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString("Track"), 0);
    // A null track ends the test here; otherwise it would go on to addNode and its row would
    // merely repeat the null case.
    ASSERT_NE(track, nullptr);
    scene().addNode(track, KWString(), 0, true, nullptr);
    struct Case {
        const char* what;
        const QVSceneNode* node;
        bool valid;
    } cases[] = {
        {"an image layer", still, true},
        {"a mask", m, true},
        {"a group", g, false},
        {"footage", footage, false},
        {"an audio layer", sound, false},
        {"an audio track", track, false},
        {"nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share one EXPECT.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qvSGOnodeValidator::isValidType(c.node), c.valid);
    }
}

} // namespace smartguidesvalidator_test
