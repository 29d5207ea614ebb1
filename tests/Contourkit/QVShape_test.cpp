/*
 * Checks a shape's channel tree and defaults, the cached render parameters and the copying of
 * shapes and their parts. A shape keeps a main and an alternate parameter set, and
 * validateChannels compares the channels with the values stored in the set it is given, then
 * raises dirty flags for what has to be rebuilt. The validation tests therefore settle both sets
 * first, change one thing, lower the flags and validate again. The copy tests give source and
 * target different values or flags beforehand, so that what was carried over can be told from what
 * was there.
 */
#include "ShapeTestSupport.h"

#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelPosition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace qvshape_test {

using shapetest::OwnedShape;

// One expected channel. The flags are compared after some bits are masked out, and a NAN value
// means that no value is checked.
struct TreeRow {
    std::uint32_t id;
    std::uint32_t parent;
    const char* name;
    double value;
    std::uint64_t flags;
};

// The shape's channels in creation order under their folders (value: the
// channel's value at time zero, NAN for folders and compounds).
const TreeRow kTree[] = {
    {117, 155, "Shape Animation", NAN, 0},
    {100, 155, "Shape Interpolation Mode", 1, 0x10},
    {116, 155, "Shape Closed", 0, 0x10000},
    {144, 155, "Shape Roundness", 0, 0},
    {152, 155, "Shape Preserve Scale", 1, 0},
    {129, 155, "Shape Initial Position", NAN, 0x2},
    {153, 155, "Shape Pixel Aspect Ratio", 1, 0x2},
    {113, 155, "Shape Filled Shape", NAN, 0},
    {114, 113, "Shape Fill Mode", 0, 0},
    {111, 113, "Shape Fill Color", NAN, 0},
    {141, 113, "Shape Fill Opacity", 1, 0},
    {104, 113, "Shape Gradient", NAN, 0x2},
    {108, 155, "Shape Stroked Shape", NAN, 0},
    {139, 108, "Shape Stroke Mode", 0, 0},
    {107, 108, "Shape Stroke Color", NAN, 0},
    {142, 108, "Shape Stroke Opacity", 1, 0},
    {105, 108, "Shape Stroke Width", 2, 0},
    {123, 108, "Shape Transform Stroke", 0, 0},
    {112, 108, "Shape Stroke Joint", 1, 0},
    {119, 108, "Shape Stroke Left Cap", 1, 0},
    {134, 108, "Shape Stroke Right Cap", 1, 0},
    {132, 108, "Shape Stroke Arrow Length", 3, 0},
    {133, 108, "Shape Stroke Arrow Width", 3, 0},
    {106, 108, "Shape Type", 0, 0},
    {126, 108, "Shape Stroke In", 0, 0},
    {127, 108, "Shape Stroke Out", 1, 0},
    {135, 108, "Hidden Stroke Completion", 1, 0x2},
    {128, 108, "Shape Stroke Natural", 0, 0x2},
    {131, 108, "Shape Stroke Offset", 0, 0x2},
    {136, 108, "Shape Pressure Over Stroke", 1, 0x2},
    {137, 108, "Shape Tilt Over Stroke", NAN, 0x2},
    {138, 108, "Shape Pen Speed Over Stroke", 1, 0x2},
    {102, 155, "Shape Soft Edge Radius", 0, 0},
    {158, 155, "Shape Soft Edge Falloff", 0, 0},
    {162, 155, "Shape Soft Edge Kernel", 3, 0x2},
    {159, 155, "Shape Ellipse Curvature", 0.35, 0x2},
    {160, 155, "Shape Ellipse Radius", NAN, 0x2},
    {161, 155, "Shape Convert To Bezier", NAN, 0xA},
    {154, 155, "Shape Is Mask", 0, 0x2},
    {103, 155, "Shape Blending Mode", 0, 0x12},
    {115, 155, "Shape Invert Mask", 0, 0x12},
    {120, 155, "Shape Initial Scale X", 1, 0x2},
    {121, 155, "Shape Initial Scale Y", 1, 0x2},
    {130, 155, "Shape Use OldBSpline Model", 0, 0x2},
    {145, 155, "Shape Use Old Antialiasing Method", 0, 0x2},
    {143, 155, "Shape Mask Color", 0, 0x12},
    {157, 155, "Shape Drawing Completed", 0, 0x2},
    {163, 155, "Shape Identifier String", NAN, 0x1000A},
    {164, 155, "Shape Disable Antialiasing iOS", 0, 0x2},
    {146, 155, "Shape Box Transform Top Left", NAN, 0x1000A},
    {147, 155, "Shape Box Transform Top Right", NAN, 0x1000A},
    {148, 155, "Shape Box Transform Bottom Left", NAN, 0x1000A},
    {149, 155, "Shape Box Transform Bottom Right", NAN, 0x1000A},
    {150, 155, "Shape Box Transform Rotation", 0, 0x1000A},
    {151, 155, "Shape Box Transform Pivot", NAN, 0x1000A},
};

// Walks the table to check each channel by its ID, then compares the order of the root's children.
// A new channel under the root needs its row at the place where it is created.
TEST(QVShape, newShapeHasTheTreeInOrderWithItsDefaults)
{
    // Declared before the shape so that it is destroyed after it: the shape's root folder is a
    // child of this one.
    QVChannelFolder owner(nullptr, KWString("Owner"), nullptr, 353, 0);
    OwnedShape shape(&owner);
    QVChannelFolder* root = shape.getRootFolder();
    ASSERT_EQ(root->getParent(), &owner);
    EXPECT_EQ(root->getID(), 155u);
    EXPECT_EQ(std::string(root->getName().toUTF8()), "Shape Root");
    std::vector<std::uint32_t> order[2];
    for (const TreeRow& row : kTree) {
        // The lookup goes by ID alone and reaches nested channels too, such as 114 inside folder
        // 113.
        QVChannelBase* channel = shape.getChannel(row.id);
        ASSERT_NE(channel, nullptr) << row.name;
        EXPECT_EQ(channel->getParent()->getID(), row.parent) << row.name;
        EXPECT_EQ(std::string(channel->getName().toUTF8()), row.name);
        // Flags as constructed (folders add their own folder bit).
        // (Folders add their folder bit, a disabled one its disabled bit.)
        // (Every channel is also made offered in the HUD: the table leaves that bit out.)
        EXPECT_EQ(channel->getFlags() & ~std::uint64_t(0x9000) & ~std::uint64_t(0x3000000000) & ~kQVChannelFlagInHUD,
                  row.flags & ~kQVChannelFlagInHUD)
            << row.name;
        // NAN is unequal even to itself, so an ordinary comparison could not pick out these rows.
        if (!std::isnan(row.value)) {
            auto* value = dynamic_cast<QVChannel*>(channel);
            ASSERT_NE(value, nullptr) << row.name;
            EXPECT_DOUBLE_EQ(value->getValueAsDouble(kCMTimeZero), row.value) << row.name;
        }
        // Rows below the fill and stroke folders have their parent checked above, but their order
        // among themselves is not compared.
        if (row.parent == 155)
            order[0].push_back(row.id);
    }
    std::vector<std::uint32_t> children;
    for (QVChannelBase* c : root->getChildren())
        children.push_back(c->getID());
    EXPECT_EQ(children, order[0]);

    // The easily missed defaults.
    EXPECT_FALSE(shape.getCurve()->isClosed());
    EXPECT_EQ(shape.getCurve()->getNumberOfVertices(), 0u);
    EXPECT_EQ(shape.getCurve()->getShape(), &shape);
    EXPECT_TRUE(shape.getFillFolder()->isEnabled());
    EXPECT_FALSE(shape.getStrokeFolder()->isEnabled());
    EXPECT_TRUE(shape.getFillFolder()->testFoldFlag(0x20000));
    EXPECT_TRUE(shape.getStrokeFolder()->testFoldFlag(0x20000));
    EXPECT_TRUE(shape.getEllipseRadiusChannel()->testFoldFlag(0x800000));
    double rx = 0, ry = 0;
    shape.getEllipseRadiusChannel()->getValue(kCMTimeZero, rx, ry);
    EXPECT_EQ(rx, 400);
    EXPECT_EQ(ry, 250);
    const QVChannelColorNoAlpha* fill = shape.getFillColorChannel();
    EXPECT_EQ(fill->getRed().getValueAsDouble(kCMTimeZero), 1);
    EXPECT_EQ(fill->getBlue().getValueAsDouble(kCMTimeZero), 1);
    // The value 1 in the table is thus what this channel answers without a keyframe.
    EXPECT_EQ(shape.getStrokeCompletionChannel()->getNumberOfKeyframes(), 0u);
    EXPECT_EQ(shape.getInterpolationChannel()->getTags(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    // The option labels come from the framework's string table.
    EXPECT_EQ(shape.getInterpolationChannel()->getNumberOfStrings(), 6u);
    EXPECT_EQ(shape.getInterpolationChannel()->getString(4).toUTF8(), "Super Ellipse");
    auto* leftCap = dynamic_cast<QVChannelEnum*>(shape.getChannel(QVShape::kLeftCapID));
    EXPECT_EQ(leftCap->getTags(), (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
    // Records: the roundness is limited to 0 … 1000, the curvature's record
    // default is 0.5 while the channel starts at 0.35.
    EXPECT_EQ(shape.getRoundnessChannel()->getMax(), 1000);
    EXPECT_DOUBLE_EQ(shape.getEllipseCurvatureChannel()->getValueAsDouble(kCMTimeZero), 0.35);
    // The slider ends at 50, well below the limit of 1000 that the channel itself accepts.
    EXPECT_EQ(shape.getRoundnessChannel()->getSliderMax(), 50);
    // Both sets start dirty with the sentinels.
    for (QVShapeRenderParams* p : {&shape.getAlternateRenderParams(), &shape.getMainRenderParams()}) {
        EXPECT_TRUE(p->contourDirty && p->reparametrizedDirty && p->roundedDirty);
        // The modes are tagged 0 to 5, so -1 matches none of them and the first validation has to
        // see a change.
        EXPECT_EQ(p->interpolation, -1);
        EXPECT_EQ(p->strokeWidth, -1000);
        EXPECT_EQ(p->scaleX, 1);
    }
    EXPECT_NE(&shape.getAlternateRenderParams(), &shape.getMainRenderParams());
    // A state picks its set by this one switch; the default state leads to the main set.
    QVShapeRenderState alternate;
    alternate.alternateSet = true;
    EXPECT_EQ(&shape.getCurrentRenderParams(alternate), &shape.getAlternateRenderParams());
    EXPECT_EQ(&shape.getCurrentRenderParams(QVShapeRenderState()), &shape.getMainRenderParams());
    // The shape's channels go with it.
    EXPECT_EQ(owner.getNumberOfChildren(), 1u);
}

// Many tests here pass a default state and lean on these values, above all time zero and the main
// set.
TEST(QVShape, renderStateDefaults)
{
    const QVShapeRenderState s;
    EXPECT_EQ(s.time, kCMTimeZero);
    EXPECT_FALSE(s.alternateSet);
    EXPECT_FALSE(s.polygonFill);
    EXPECT_EQ(s.scaleX, 1);
    EXPECT_EQ(s.roundnessQuality, 2);
    EXPECT_EQ(s.renderer, nullptr);
}

// What one validation raises, from a validated and cleaned set.
struct Flags {
    bool contour, reparametrized, rounded;
    // Lets one EXPECT_EQ compare the three flags together, so a flag raised without need fails
    // just as a missing one does.
    friend bool operator==(const Flags&, const Flags&) = default;
};

// Starts each test with a triangle whose two parameter sets have been validated. A test then
// changes a channel or field, calls clean to lower the flags and reads from validate what the
// change raises. Without clean, flags left from an earlier step would be taken for new ones.
class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 50}});
        // Each set needs a validation of its own, or its starting sentinels would count as changes
        // in the first call a test measures.
        validate(false);
        validate(true);
        // The alternate set's first lookup emptied the shared cache.
        validate(false);
    }
    // Validates at a new time: a still shape's contour is rebuilt exactly
    // when the validation finds its flag up, and then carries that time.
    Flags validate(bool alternate = false)
    {
        // The tick goes up before use, so no earlier contour can carry the same time and pass for
        // a rebuilt one.
        QVShapeRenderState state(CMTimeMake(++_tick, 1));
        state.alternateSet = alternate;
        QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
        shape.validateChannels(state, p, false, true);
        // This answer comes from the contour's time, the other two straight from the flags in p,
        // so validation has to run before it.
        const bool rebuilt = shape.getContour(state, p)->time == state.time;
        return {rebuilt, p.reparametrizedDirty, p.roundedDirty};
    }
    // Lowers the flags but leaves the stored values, which the next validation compares with the
    // channels.
    void clean()
    {
        shape.getMainRenderParams().setDirty(false);
        shape.getAlternateRenderParams().setDirty(false);
    }

    OwnedShape shape;
    std::int64_t _tick = 0;
};

TEST_F(ValidationTest, flagsRaisedByEachChange)
{
    clean();
    EXPECT_EQ(validate(), (Flags{false, false, false})) << "nothing changed";

    // Set on the test's own shape, which passes it on through getScale. The alternate set ignores
    // it, while the main set raises the two later flags and keeps its contour.
    shape.scaleX = 2;
    clean();
    EXPECT_EQ(validate(true), (Flags{false, false, false})) << "scale seen by the alternate set";
    clean();
    EXPECT_EQ(validate(false), (Flags{false, true, true})) << "scale seen by the main set";
    EXPECT_EQ(shape.getMainRenderParams().scaleX, 2);

    shape.getInterpolationChannel()->setValue(kCMTimeZero, 3);
    clean();
    // Mode 1, the default, was stored during set-up. Validating with 3 leaves it there, so 3
    // differs from the stored 1 again at the next validation.
    const std::int32_t before = shape.getMainRenderParams().interpolation;
    EXPECT_EQ(validate(), (Flags{true, true, true})) << "interpolation 3";
    EXPECT_EQ(shape.getMainRenderParams().interpolation, before);
    clean();
    EXPECT_EQ(validate(), (Flags{true, true, true})) << "3 is never kept, so it counts as a change every time";
    shape.getInterpolationChannel()->setValue(kCMTimeZero, 1);
    // Settles the set at mode 1, so that the flags read next come from the roundness alone.
    validate();

    shape.getRoundnessChannel()->setValue(kCMTimeZero, 5);
    clean();
    EXPECT_EQ(validate(), (Flags{true, true, true})) << "roundness";
    EXPECT_EQ(shape.getMainRenderParams().roundnessDetail, 2);

    // Colours never rebuild.
    shape.getFillColorChannel()->getRed().setValue(kCMTimeZero, 0.25);
    clean();
    EXPECT_EQ(validate(), (Flags{false, false, false})) << "colour";
    // sRGB 0.25 in the default linear Rec. 709 of the render state.
    EXPECT_NEAR(shape.getMainRenderParams().fillColor[0], 0.0508761, 1e-5);
}

// Caches the same channel colours in two spaces. The channels hold sRGB values, so the sRGB case
// must return them unchanged and the linear case must decode them.
TEST(QVShape, coloursAreCachedInTheRenderStatesSpace)
{
    struct Case {
        const char* name;
        KWColorSpaceHandle space;
        // For the linear space 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4 = 0.2140411, while 1 stays
        // 1.
        double fill[3];   // sRGB (0.5, 0.25, 1) in the space
        // 0.04045 is where sRGB's straight part meets its power curve: 0.04045 / 12.92 =
        // 0.0031308. 0 stays 0.
        double stroke[3]; // sRGB (0.8, 0, 0.04045)
    };
    const Case cases[] = {
        {"linear Rec. 709", KWColorSpaceCache::linearRec709(), {0.2140411, 0.0508761, 1}, {0.6038273, 0, 0.0031308}},
        {"sRGB", KWColorSpaceCache::sRGB(), {0.5, 0.25, 1}, {0.8, 0, 0.04045}},
    };
    for (const Case& c : cases) {
        // A new shape for each space, so no colour cached for the previous one can satisfy the
        // checks.
        OwnedShape shape;
        shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 50}});
        const double fill[3] = {0.5, 0.25, 1};
        const double stroke[3] = {0.8, 0, 0.04045};
        QVChannelColorNoAlpha* channels[2] = {shape.getFillColorChannel(), shape.getStrokeColorChannel()};
        for (int k = 0; k < 2; ++k) {
            const double* v = k == 0 ? fill : stroke;
            channels[k]->getRed().setValue(kCMTimeZero, v[0]);
            channels[k]->getGreen().setValue(kCMTimeZero, v[1]);
            channels[k]->getBlue().setValue(kCMTimeZero, v[2]);
        }
        QVShapeRenderState state;
        state.colorSpace = c.space;
        // The state leaves alternateSet off, so the main set is the one that belongs to it.
        QVShapeRenderParams& p = shape.getMainRenderParams();
        shape.validateChannels(state, p, false, true);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.fillColor[i], c.fill[i], 1e-5) << c.name << " fill " << i;
            // The stroke folder of a new shape is disabled, yet its colour has to be cached like
            // the fill's.
            EXPECT_NEAR(p.strokeColor[i], c.stroke[i], 1e-5) << c.name << " stroke " << i;
        }
    }
}

TEST_F(ValidationTest, strokeWidths)
{
    shape.getStrokeFolder()->enable(true, false);
    struct Case {
        double width;
    };
    for (const Case c : {Case{0}, Case{0.4}, Case{0.5}, Case{3}}) {
        QVShapeRenderParams& p = shape.getMainRenderParams();
        // Back to the sentinel, so a width that validation fails to store shows up as -1000.
        p.strokeWidth = -1000;
        QVShapeRenderState state;
        // The channel may round what it is given; a width it reads between
        // 0 and 1 is stored as 1, 0 stays 0.
        shape.getStrokeWidthChannel()->setValue(kCMTimeZero, c.width);
        const double read = shape.getStrokeWidthChannel()->getValueAsDouble(kCMTimeZero);
        shape.validateChannels(state, p, false, true);
        // A width read as 0.4 is stored as 1 and 3 stays 3. Comparing with the value read back
        // keeps the check valid if the channel turns 0.4 into 0.
        EXPECT_EQ(p.strokeWidth, read > 0 && read < 1 ? 1.0 : read) << c.width;
    }
}

// The cached time offset is altered by hand, once for a still outline and once for one that counts
// as animated; only the second may rebuild the contour.
TEST_F(ValidationTest, timeOffsetCountsOnlyForAnimatedOutlines)
{
    QVChannelFolder owner(nullptr, KWString("Owner"), nullptr, 353, 0);
    OwnedShape owned(&owner);
    shapetest::addPoints(owned, {{0, 0}, {10, 0}, {10, 10}});
    QVShapeRenderParams& p = owned.getMainRenderParams();
    // Gives the set a contour and a stored offset, so that the later calls have something to keep
    // or to rebuild.
    owned.validateChannels(QVShapeRenderState(CMTimeMake(1, 1)), p, false, true);
    // Pretend the folder's offset moved: the cached offset differs.
    p.timeOffset = CMTimeMake(5, 1);
    const QVShapeRenderState second(CMTimeMake(2, 1));
    owned.validateChannels(second, p, false, true);
    // The contour carries some other time than this validation's, which shows that it was kept: a
    // still outline looks the same at any offset.
    EXPECT_NE(owned.getContour(second, p)->time, second.time) << "one keyframe: no rebuild";
    // The validation in between may have stored the folder's real offset again, so the difference
    // is made anew.
    p.timeOffset = CMTimeMake(5, 1);
    // Makes the outline count as animated through hasShapeBehaviors, with no keyframe added.
    owned.behaviors = true;
    const QVShapeRenderState third(CMTimeMake(3, 1));
    owned.validateChannels(third, p, false, true);
    EXPECT_EQ(owned.getContour(third, p)->time, third.time) << "shape behaviours: rebuilt";
}

TEST_F(ValidationTest, maskOverridesFillAndOutline)
{
    // Red 0.1, opacity 0.3 and an enabled stroke are all values that a mask has to override; with
    // the defaults the checks below would prove little.
    shape.getFillColorChannel()->getRed().setValue(kCMTimeZero, 0.1);
    shape.getFillOpacityChannel()->setValue(kCMTimeZero, 0.3);
    shape.getStrokeFolder()->enable(true, false);
    shape.setIsMask();
    EXPECT_TRUE(shape.isMask());
    EXPECT_TRUE(shape.getFillFolder()->testFlag(0x2));
    EXPECT_TRUE(shape.getStrokeFolder()->testFlag(0x2));
    EXPECT_FALSE(shape.getMaskBlendModeChannel()->testFlag(0x2));
    EXPECT_FALSE(shape.getInvertMaskChannel()->testFlag(0x2));
    EXPECT_FALSE(shape.getStrokeFolder()->isEnabled());
    // The switch raises the flag by itself, before any validation has run.
    EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
    validate();
    const QVShapeRenderParams& p = shape.getMainRenderParams();
    EXPECT_EQ(p.drawOutline, 0);
    EXPECT_EQ(p.fillEnabled, 1);
    EXPECT_EQ(p.fillMode, 0);
    // Red was set to 0.1 and the opacity to 0.3, but a mask is cached as a full, opaque fill.
    EXPECT_EQ(p.fillColor[0], 1);
    EXPECT_EQ(p.fillOpacity, 1);
    shape.clearIsMask();
    EXPECT_FALSE(shape.isMask());
    EXPECT_TRUE(shape.getMaskBlendModeChannel()->testFlag(0x2));
    EXPECT_FALSE(shape.getFillFolder()->testFlag(0x2));
}

// Copies, clones and assignments must carry both parameter sets and the vertices, while each shape
// keeps a curve of its own that points back to it.
TEST(QVShape, copiesAndAssignmentsKeepTheirOwnSets)
{
    OwnedShape source;
    shapetest::addPoints(source, {{0, 0}, {10, 0}, {10, 10}});
    // Different widths in the two sets, 7 and 3, would show up a copy that mixes them or fills
    // both from one.
    source.getAlternateRenderParams().strokeWidth = 7;
    source.getMainRenderParams().strokeWidth = 3;
    // The source's main set is clean here, so the dirty flags checked on the copy were raised by
    // copying.
    source.getMainRenderParams().setDirty(false);
    QVChannelFolder folder(nullptr, KWString("Folder"), nullptr, 1, 0);
    OwnedShape copy(source, &folder);
    EXPECT_EQ(copy.getRootFolder()->getParent(), &folder);
    EXPECT_EQ(copy.getAlternateRenderParams().strokeWidth, 7);
    EXPECT_EQ(copy.getMainRenderParams().strokeWidth, 3);
    EXPECT_TRUE(copy.getMainRenderParams().contourDirty && copy.getMainRenderParams().roundedDirty);
    EXPECT_EQ(copy.getCurve()->getNumberOfVertices(), 3u);
    // A pointer still leading to the source would tie the copy's curve to the wrong shape, and to
    // a dead one once the source is gone.
    EXPECT_EQ(copy.getCurve()->getShape(), &copy);
    EXPECT_NE(copy.getCurve(), source.getCurve());
    // Copies of copies, assignment and self-assignment.
    std::unique_ptr<QVShape> cloneOfCopy(copy.clone());
    std::unique_ptr<QVShape> cloneOfClone(cloneOfCopy->clone());
    EXPECT_EQ(cloneOfClone->getCurve()->getNumberOfVertices(), 3u);
    OwnedShape target;
    target = source;
    // Through this reference the next line assigns the shape to itself.
    const OwnedShape& sameTarget = target;
    target = sameTarget;
    // An assignment that emptied the target before reading the source would leave no vertices
    // here.
    EXPECT_EQ(target.getCurve()->getNumberOfVertices(), 3u);
    EXPECT_EQ(target.getMainRenderParams().strokeWidth, 3);
    EXPECT_EQ(target.getCurve()->getShape(), &target);
    source.setIsMask();
    target = source;
    EXPECT_TRUE(target.isMask());
    // The channels' visibility has to follow the switch: a mask whose blend mode stayed hidden
    // would be half converted.
    EXPECT_FALSE(target.getMaskBlendModeChannel()->testFlag(0x2));
}

// The mask switch shows the mask's own channels and hides the fill and the
// stroke; turning it on also enables the fill folder, the soft-edge radius
// and falloff and disables the stroke folder, turning it off leaves the
// folders as they are. A copy of a mask is a mask, and assigning a shape
// that is no mask to one turns its switch off.
TEST(QVShape, theMaskSwitchFollowsCopiesAndAssignments)
{
    const auto hidden = [](const QVShape& s, std::uint32_t id) { return s.getChannel(id)->testFlag(0x2); };
    // Checks the switch from three sides that must agree: isMask, the channel's value, and which
    // channels are hidden. The mask's own channels are hidden exactly when the fill and stroke
    // folders are shown.
    const auto expectMask = [&](const QVShape& s, bool mask, const char* what) {
        EXPECT_EQ(s.isMask(), mask) << what;
        EXPECT_EQ(s.getIsMaskChannel()->getValueAsInt(kCMTimeZero), mask ? 1 : 0) << what;
        EXPECT_EQ(s.getFillFolder()->testFlag(0x2), mask) << what;
        EXPECT_EQ(s.getStrokeFolder()->testFlag(0x2), mask) << what;
        for (std::uint32_t id : {QVShape::kMaskColorID, QVShape::kMaskBlendModeID, QVShape::kInvertMaskID}) {
            EXPECT_EQ(hidden(s, id), !mask) << what << ": channel " << id;
        }
    };
    OwnedShape source;
    shapetest::addPoints(source, {{0, 0}, {10, 0}, {10, 10}});
    // Each enabled state is the opposite of what switching the mask on should leave, so the checks
    // below can hold only if setIsMask changes all four.
    source.getFillFolder()->enable(false, false);
    source.getStrokeFolder()->enable(true, false);
    source.getSoftEdgeRadiusChannel()->enable(false, false);
    source.getChannel(QVShape::kSoftEdgeFalloffID)->enable(false, false);
    source.setIsMask();
    expectMask(source, true, "switched on");
    EXPECT_TRUE(source.getFillFolder()->isEnabled());
    EXPECT_FALSE(source.getStrokeFolder()->isEnabled());
    EXPECT_TRUE(source.getSoftEdgeRadiusChannel()->isEnabled());
    EXPECT_TRUE(source.getChannel(QVShape::kSoftEdgeFalloffID)->isEnabled());

    OwnedShape copy(source, nullptr);
    expectMask(copy, true, "a copy of a mask");
    std::unique_ptr<QVShape> cloned(source.clone());
    expectMask(*cloned, true, "a clone of a mask");

    OwnedShape plain;
    plain.getStrokeFolder()->enable(true, false);
    OwnedShape target(source, nullptr);
    // Lowered first, so the raised flag checked below comes from the assignment that turns the
    // mask off.
    target.getMainRenderParams().setDirty(false);
    target = plain;
    expectMask(target, false, "a mask given a shape that is no mask");
    EXPECT_TRUE(target.getMainRenderParams().contourDirty);

    // Off again: the folders keep whether they are enabled.
    source.clearIsMask();
    expectMask(source, false, "switched off");
    EXPECT_TRUE(source.getFillFolder()->isEnabled());
    EXPECT_FALSE(source.getStrokeFolder()->isEnabled());
}

// The contour holds its path by pointer, so copy and assignment must each make another path;
// sharing one would let a change or deletion in one contour reach the other.
TEST(QVShape, reparametrizedContourCopiesCloneThePath)
{
    QVShapeReparametrizedContour a(CMTimeMake(1, 1));
    a.length = 5;
    a.append(0, 1, 2);
    QVShapeReparametrizedContour b(a);
    EXPECT_NE(b.getPosition(), a.getPosition());
    QVShapeReparametrizedContour c;
    c = a;
    EXPECT_NE(c.getPosition(), a.getPosition());
    EXPECT_EQ(c.length, 5);
    QVChannelPosition* kept = c.getPosition();
    const QVShapeReparametrizedContour& sameC = c;
    c = sameC;
    // Assigning a contour to itself must keep the very same path object, so that pointers to it
    // stay valid.
    EXPECT_EQ(c.getPosition(), kept);
    EXPECT_EQ(c.xs.size(), 1u);
    // Masks and compares the bits together, so one missing bit is enough to fail.
    EXPECT_EQ(c.getPosition()->getFlags() & 0x0823000A, std::uint64_t(0x0823000A));
}

// Follows the dirty flags and the outline polygons through the two kinds of copy construction and
// through assignment, which treat them differently.
TEST(QVShape, renderParamsCopies)
{
    QVShapeRenderParams a;
    a.strokeWidth = 4;
    a.renderContour.append(0, 1, 1);
    a.setDirty(false);
    // Three polygons in the source make it visible that they are not carried over.
    a.outlinePolygons.resize(3);
    // False leaves the contour behind and true takes it along; the plain values come in both
    // cases, and contourDirty is raised in both although the source is clean.
    const QVShapeRenderParams without(a, false);
    EXPECT_EQ(without.strokeWidth, 4);
    EXPECT_TRUE(without.renderContour.xs.empty());
    EXPECT_TRUE(without.contourDirty);
    EXPECT_TRUE(without.outlinePolygons.empty());
    const QVShapeRenderParams with(a, true);
    EXPECT_EQ(with.renderContour.xs.size(), 1u);
    EXPECT_TRUE(with.contourDirty);
    QVShapeRenderParams assigned;
    assigned = a;
    // Unlike copy construction, assignment takes over the source's lowered flag, but it drops the
    // polygons as well.
    EXPECT_FALSE(assigned.contourDirty);
    EXPECT_TRUE(assigned.outlinePolygons.empty());
}

TEST(QVShape, edgePolygons)
{
    QVShapeEdgePolygon p;
    // One pair of equal corners still leaves a triangle, which counts as valid.
    p.p0 = p.p1 = {1, 1, 0, 1};
    p.p2 = {2, 2, 0, 1};
    p.p3 = {3, 2, 0, 1};
    EXPECT_TRUE(p.isValid());
    // Now both pairs coincide and the polygon shrinks to a line, so it is refused.
    p.p2 = p.p3;
    EXPECT_FALSE(p.isValid());
    QVShapeEdgePolygon w;
    // A unit square with its corners in order around the edge; swapping p1 and p3 below goes round
    // it the other way.
    w.p0 = {0, 0, 0, 1};
    w.p1 = {1, 0, 0, 1};
    w.p2 = {1, 1, 0, 1};
    w.p3 = {0, 1, 0, 1};
    EXPECT_TRUE(w.checkWindingOrder());
    std::swap(w.p1, w.p3);
    EXPECT_FALSE(w.checkWindingOrder());
    // With w at 0 in one corner the check answers true, even for the order it has just refused.
    w.p2.w = 0;
    EXPECT_TRUE(w.checkWindingOrder());
}

} // namespace qvshape_test
