// A volumetric light's folder: its channels in order with their defaults and
// limits, its disabled start, copies, and what its clip plane may reference.

#include "../Effects/EffectTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFolderLightVolume.h>

#include <paramlink/QVChannelFlags.h>

namespace {

// Adds nothing to the base fixture. It is there for the application object `_app`, which the clip
// plane test uses to create real scene nodes.
class QVFolderLightVolumeTest : public fxtest::EffectTest {};

TEST_F(QVFolderLightVolumeTest, ChannelsInOrderWithTheirDefaults)
{
    QVFolderLightVolume folder(KWString("Volume"), nullptr, 1, 0);
    // The vector is compared element by element, so it fixes the order of the children as well as
    // which ones exist: 9 comes first although 1 is lower.
    EXPECT_EQ(fxtest::childIDs(folder), (std::vector<std::uint32_t>{9, 11, 1, 2, 3, 4, 5, 7, 8, 6, 10}));
    EXPECT_FALSE(folder.isEnabled(false, false)) << "a new folder is disabled";
    EXPECT_TRUE(folder.intensity().testFlag(kQVChannelFlagHidden));
    const struct {
        QVChannel* channel;
        double value, min, max;
    } rows[] = {
        {&folder.intensity(), 1.0, -1.7976931348623157e+308, 1.7976931348623157e+308},
        {&folder.density(), 0.2, 0, 1},
        {&folder.start(), 0, 0, 1.7976931348623157e+308},
        {&folder.end(), 2000, 0, 1.7976931348623157e+308},
        {&folder.pointSize(), 10, 0, 1.7976931348623157e+308},
        {&folder.pointHalo(), 10, 0, 100},
    };
    for (const auto& r : rows) {
        // Names the channel in the output, since the three checks below are the same lines for
        // each row.
        SCOPED_TRACE(r.channel->getID());
        EXPECT_DOUBLE_EQ(r.channel->getDefaultValue(), r.value);
        EXPECT_DOUBLE_EQ(r.channel->getMin(), r.min);
        EXPECT_DOUBLE_EQ(r.channel->getMax(), r.max);
    }
    // The folder starts disabled, so it is enabled first. Otherwise a reset that left the switch
    // alone would pass too.
    folder.enable(true, false);
    folder.resetToDefault();
    EXPECT_FALSE(folder.isEnabled(false, false)) << "disabled is the saved default";

    std::unique_ptr<QVChannelBase> copy(folder.clone());
    EXPECT_EQ(fxtest::childIDs(*dynamic_cast<QVChannelFolder*>(copy.get())), fxtest::childIDs(folder));
}

TEST_F(QVFolderLightVolumeTest, TheClipPlaneReferencesElementsOnly)
{
    QVFolderLightVolume folder(KWString("Volume"), nullptr, 1, 0);
    // These nodes never join a scene, so the smart pointers own them.
    std::unique_ptr<QVSceneNode> camera(_app.createSceneNode(fxtest::classOf("QVCamera_Factory"), "Camera", 0));
    std::unique_ptr<QVSceneNode> light(_app.createSceneNode(fxtest::classOf("QVLight_Factory"), "Light", 0));
    std::unique_ptr<QVSceneNode> image(_app.createSceneNode(fxtest::classOf("QVImageElement_Factory"), "Image", 0));
    // A null object must be refused, not dereferenced.
    EXPECT_FALSE(folder.clipPlane().canReferenceObject(nullptr));
    EXPECT_FALSE(folder.clipPlane().canReferenceObject(camera.get()));
    EXPECT_FALSE(folder.clipPlane().canReferenceObject(light.get()));
    EXPECT_FALSE(folder.clipPlane().canReferenceObject(image.get())) << "an element no group lights from outside";
}

// An element that answers whether it may be a light's clip plane as set.
class ClipPlaneElement : public QVElement {
public:
    // The answer is fixed at construction, so a test can choose it without building the scene that
    // would normally decide it.
    ClipPlaneElement(bool valid) : QVElement(nullptr, KWString("Plane"), 0), _valid(valid) {}
    bool isValidLightClipPlane() override { return _valid; }

private:
    bool _valid;
};

TEST_F(QVFolderLightVolumeTest, TheClipPlaneAsksTheElementFirst)
{
    QVFolderLightVolume folder(KWString("Volume"), nullptr, 1, 0);
    // The cast alone would still dispatch to the override. The qualified call below runs the base
    // version, so for an element that answers yes the folder must give exactly the base's answer.
    const auto& base = static_cast<const QVChanTransformNodeRef&>(folder.clipPlane());
    ClipPlaneElement valid(true);
    ClipPlaneElement invalid(false);
    EXPECT_EQ(folder.clipPlane().canReferenceObject(&valid), base.QVChanTransformNodeRef::canReferenceObject(&valid));
    // An element that answers no is refused.
    EXPECT_FALSE(folder.clipPlane().canReferenceObject(&invalid));
}

} // namespace
