// The element's data: channel tree, copies, assignment, copy at a time,
// appearance answers, the render cache, and reads from another thread.

#include "ChannelTableSupport.h"
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <functional>
#include "ElementTestSupport.h"
#include "QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWLightWrapOptions.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

using elementtest::BoxElement;
using elementtest::ElementFixture;

namespace {

// Rows of the element's own channels (not the transform folder; the
// lighting and element-shadow folders and compound channels without their
// children), then the masks folder.
std::vector<std::string> elementRows(QVElement& element, const std::vector<std::string>& keys)
{
    // Maps each key's localized text back to the key and is handed to every row() call, so
    // expected rows can be written in keys whatever language the strings load in. When two keys
    // share one text, the later key in the list wins.
    std::map<std::string, std::string> keyOfName;
    for (const std::string& key : keys) {
        std::string text = key;
        // A key whose lookup throws stays in the map under its own text, so the list may also hold
        // entries that have no localized string.
        try {
            text = QVLocalizedString(key).toUTF8();
        } catch (const std::exception&) {
        }
        keyOfName[text] = key;
    }
    std::vector<std::string> out;
    // A std::function, because the lambda calls itself by name. The order is parent first, then
    // children. The early return comes after the row is written, so compound channels and the
    // lighting and element-shadow folders still give one row of their own.
    std::function<void(const QVChannelBase&)> walk = [&](const QVChannelBase& channel) {
        out.push_back(channeltable::row(channel, keyOfName));
        const auto* folder = dynamic_cast<const QVChannelFolder*>(&channel);
        if (!folder || channel.isCompoundChannel() || channel.getID() == QVElement::kLightingFolderID ||
            channel.getID() == QVElement::kElementShadowsFolderID)
            return;
        for (const QVChannelBase* child : folder->getChildren())
            walk(*child);
    };
    // The child with ID 100 is skipped together with everything below it. The masks folder is
    // walked separately after this loop, so its row always ends the table.
    for (const QVChannelBase* child : element.getPropertiesFolder().getChildren())
        if (child->getID() != 100)
            walk(*child);
    walk(element.getMasksFolder());
    return out;
}

} // namespace

TEST(QVElement, TheChannelTableIsTheDesignTable)
{
    QVElement element(nullptr, KWString("E"), 0);
    std::vector<std::string> keys;
    // keys starts empty and is filled here through the pointer, so this call has to stay ahead of
    // elementRows(), which can only turn texts back into keys once it has the list.
    const std::vector<std::string> expected =
        channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR "/Talvex/QVElement-channels.txt"), &keys);
    channeltable::expectTable(elementRows(element, keys), expected);
    EXPECT_EQ(element.getLoadedMajorVersion(), 5u);
    EXPECT_EQ(element.getLoadedMinorVersion(), 10u);
    // Both blend-mode channels carry the element blend modes as tags.
    EXPECT_EQ(element.getBlendModeChannel().getTags().size(), std::size_t(KWBlend::modeCount(false)));
    // Compares the two tag lists as a whole, so the modes have to agree in value and order, not
    // just in number.
    EXPECT_EQ(element.getReflectionBlendModeChannel().getTags(), element.getBlendModeChannel().getTags());
}

TEST(QVElement, ANewElementHasItsOptionalFeaturesOffAlsoAfterAReset)
{
    QVElement element(nullptr, KWString("E"), 0);
    // Pass 0 sees what the constructor set up and ends with the reset; pass 1 sees the state after
    // that reset. A channel whose default differs from its constructed value therefore fails only
    // with "1" in the message.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(element.isDropShadowEnabled()) << pass;
        EXPECT_FALSE(element.isCropped()) << pass;
        EXPECT_FALSE(element.isFourCornerPinned()) << pass;
        EXPECT_FALSE(element.isReflectionEnabled()) << pass;
        // The casts give the braced list a single pointer type. With folder and channel pointers
        // mixed, the range-for could not deduce what it iterates over.
        for (QVChannelBase* channel :
             {static_cast<QVChannelBase*>(&element.getDropShadowFolder()),
              static_cast<QVChannelBase*>(&element.getReflectionFolder()),
              static_cast<QVChannelBase*>(&element.getFourCornerChannel()),
              static_cast<QVChannelBase*>(&element.getCropChannel())})
            channel->resetToDefault();
    }
    // Both features are switched on and read back first, so the false answer at the end of the
    // test can only come from the hidden flag and not from a crop that was never on.
    element.setCrop(true);
    element.setDropShadowEnable(true, kCMTimeZero);
    EXPECT_TRUE(element.isCropped());
    EXPECT_TRUE(element.isDropShadowEnabled());
    // Hidden counts as off.
    element.getCropChannel().setFlag(kQVChannelFlagHidden);
    EXPECT_FALSE(element.isCropped());
}

class QVElementCopyTest : public ElementFixture {};

TEST_F(QVElementCopyTest, ACopyKeepsOneTypedFootageReference)
{
    // Each copy (and a copy of a copy) holds one media reference of the
    // picker's own class, so a saved copy writes channel 300 once.
    auto* source = make<QVImageElement>("QVImageElement_Factory", "Source");
    scene().addRootNode(source);
    auto* footage = dynamic_cast<QVFootage*>(make("QVFootage_Factory", "Media"));
    scene().addRootNode(footage);
    source->getFootageChannel().setNode(footage);
    // createCopy() gives a new object that is not put into the scene, so the unique_ptr owns it.
    // The cast below only looks at the same object; if either cast failed, the pointer would be
    // null and the assertion would stop the test.
    std::unique_ptr<QVSceneNode> first(dynamic_cast<QVSceneNode*>(source->getFactory()->createCopy(source, 0)));
    auto* copy = dynamic_cast<QVImageElement*>(first.get());
    ASSERT_NE(copy, nullptr);
    // Copying the copy makes growth visible: if every copy added a reference beside the one it
    // already has, the first copy would hold two and this one three.
    std::unique_ptr<QVSceneNode> second(dynamic_cast<QVSceneNode*>(copy->getFactory()->createCopy(copy, 0)));
    for (auto* element : {copy, dynamic_cast<QVImageElement*>(second.get())}) {
        ASSERT_NE(element, nullptr);
        QVChannelFolder* folder = element->getFootageChannel().getParent();
        ASSERT_NE(folder, nullptr);
        int references = 0;
        // Counts all the children by hand, since looking up a child by its ID would find one
        // reference and say nothing about a duplicate.
        for (std::size_t i = 0; i < folder->getNumberOfChildren(); ++i)
            references += folder->getChild(i)->getID() == 300 ? 1 : 0;
        EXPECT_EQ(references, 1);
        const auto& footage = element->getFootageChannel();
        // typeid on a reference to a polymorphic object gives its dynamic type, so the class must
        // match exactly. A dynamic_cast would also accept a class derived from it.
        EXPECT_EQ(typeid(footage), typeid(QVChanFootageRefWithPicker));
    }
}

TEST_F(QVElementCopyTest, CopyFlagsDecideMasksAndFrozenState)
{
    auto* source = make<QVElement>("QVImageElement_Factory", "Source");
    scene().addRootNode(source);
    for (const char* name : {"M1", "M2", "M3"})
        source->addMaskBefore(make("QVImageMask_Factory", name), nullptr);
    auto* footage = make("QVFootage_Factory", "Frozen media");
    scene().addRootNode(footage);
    source->setFreezeFootage(dynamic_cast<QVFootage*>(footage));
    // The loop below compares copies with this state. If the source were not frozen or its key
    // were zero, the cases that expect an unfrozen copy would pass without testing anything.
    ASSERT_TRUE(source->isFrozen());
    ASSERT_FALSE(source->getFreezeKey().isZero());

    struct Case {
        std::uint32_t flags;
        std::size_t masks;
        bool frozen;
    };
    // Flag 1 leaves the masks out. Flag 8 carries the frozen state over, and without it a copy of
    // a frozen element comes out unfrozen. 0xA is 8 plus 2, and the added 2 cancels the effect of
    // the 8 while the three masks are still copied.
    for (const Case& c : {Case{0, 3, false}, Case{1, 0, false}, Case{8, 3, true}, Case{0xA, 3, false}}) {
        std::unique_ptr<QVSceneNode> made(
            dynamic_cast<QVSceneNode*>(source->getFactory()->createCopy(source, c.flags)));
        auto* copy = dynamic_cast<QVElement*>(made.get());
        ASSERT_NE(copy, nullptr) << c.flags;
        ASSERT_EQ(copy->numberOfMasks(), c.masks) << c.flags;
        // One walk over the mask list collects names and root channels in list order, and the
        // folder is compared with the roots by pointer. With flag 1 both lists stay empty, which
        // also requires the copy's masks folder to have no children.
        std::vector<std::string> names;
        std::vector<const QVChannelBase*> roots;
        for (auto it = copy->masks_begin(); it != copy->masks_end(); ++it) {
            names.push_back((*it)->getName().toUTF8());
            roots.push_back((*it)->getRootChannel());
            EXPECT_EQ((*it)->getParent(), copy);
            EXPECT_TRUE((*it)->isMask());
            EXPECT_EQ((*it)->getRootChannel()->getParent(), &copy->getMasksFolder());
        }
        if (c.masks) {
            EXPECT_EQ(names, (std::vector<std::string>{"M1", "M2", "M3"})) << c.flags;
        }
        // The masks folder holds the masks' root channels in mask order.
        const auto& folder = copy->getMasksFolder().getChildren();
        EXPECT_EQ(std::vector<const QVChannelBase*>(folder.begin(), folder.end()), roots) << c.flags;
        EXPECT_TRUE(copy->getMasksFolder().testFlag(kQVChannelFlagNotSaved));
        // Frozen state, the lock on the root channel and the freeze key go together. A frozen copy
        // has a locked root and the source's key; any other copy has an unlocked root and a zero
        // key, never a new key of its own.
        EXPECT_EQ(copy->isFrozen(), c.frozen) << c.flags;
        EXPECT_EQ(copy->getRootChannel()->testFlag(kQVChannelFlagLocked), c.frozen) << c.flags;
        EXPECT_EQ(copy->getFreezeKey() == source->getFreezeKey(), c.frozen) << c.flags;
        EXPECT_EQ(copy->getFreezeKey().isZero(), !c.frozen) << c.flags;
    }
}

TEST_F(QVElementCopyTest, AnElementThatIsAMaskLosesItsDropShadowAndGetsItBackAfterCasts)
{
    auto* owner = make<QVElement>("QVImageElement_Factory", "Owner");
    scene().addRootNode(owner);
    auto* mask = make<QVElement>("QVImageElement_Factory", "Masking element");
    owner->addMaskAfter(mask, nullptr);
    // Becoming a mask takes the drop-shadow folder out of the channel tree but does not destroy
    // it: the getter still returns it, now without a parent. That is what allows the same folder
    // to be put back later.
    EXPECT_EQ(mask->getDropShadowFolder().getParent(), nullptr);
    EXPECT_TRUE(mask->getCastsReflectionChannel().testFlag(kQVChannelFlagHidden));

    // The copy is in no element's mask list, yet it must repeat the channel layout of the mask it
    // came from. Both directions are checked: its folder has no parent, and its properties folder
    // finds no child with the drop-shadow ID.
    std::unique_ptr<QVSceneNode> copy(dynamic_cast<QVSceneNode*>(mask->getFactory()->createCopy(mask, 0)));
    auto* copied = dynamic_cast<QVElement*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getDropShadowFolder().getParent(), nullptr);
    EXPECT_EQ(copied->getPropertiesFolder().getChildWithID(QVElement::kDropShadowFolderID), nullptr);

    // removeMask() gives the mask back alive and without a parent. From here on the test owns it,
    // hence the delete at the end.
    owner->removeMask(mask);
    EXPECT_FALSE(mask->isMask());
    EXPECT_EQ(mask->getParent(), nullptr);
    // Back right after the blending folder.
    const auto& children = mask->getPropertiesFolder().getChildren();
    auto at = std::find(children.begin(), children.end(), &mask->getBlendingFolder());
    ASSERT_NE(at, children.end());
    EXPECT_EQ(*std::next(at), &mask->getDropShadowFolder());
    delete mask;
}

TEST(QVElement, AssignmentLeavesCastsReflectionAndMasksAlone)
{
    QVElement source(nullptr, KWString("S"), 0);
    QVElement target(nullptr, KWString("T"), 0);
    source.setOpacity(0.25, kCMTimeZero);
    // Source and target get different values, 2 and 1, so reading 1 after the assignment shows
    // that this channel was left alone. Opacity and the override show that the assignment did take
    // other data across.
    source.getCastsReflectionChannel().setValue(kCMTimeZero, 2.0);
    source.setOverride(7);
    target.addMaskBefore(new QVElement(nullptr, KWString("M"), 0), nullptr);
    target.getCastsReflectionChannel().setValue(kCMTimeZero, 1.0);

    // The cast picks the assignment that takes a scene node instead of the one that takes an
    // element. The same operator receives a plain scene node at the end of the test and throws
    // std::bad_cast, because that node is not an element.
    target = static_cast<const QVSceneNode&>(source);
    EXPECT_DOUBLE_EQ(target.getOpacity(kCMTimeZero), 0.25);
    EXPECT_EQ(target.getOverride(), 7u);
    EXPECT_EQ(target.getCastsReflectionChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(target.numberOfMasks(), 1u);

    QVSceneNode other(nullptr, KWString("N"), 0);
    EXPECT_THROW(target = other, std::bad_cast);
}

TEST(QVElement, CopyAtATimeTakesTheValueWithoutTheAnimation)
{
    QVElement source(nullptr, KWString("S"), 0);
    QVElement target(nullptr, KWString("T"), 0);
    // Two keys, 0 at zero seconds and 1 at ten seconds, make the opacity differ over time. The
    // copy is taken at five seconds, between them, where the value comes from the curve and not
    // from a key.
    source.getOpacityChannel().setValue(kCMTimeZero, 0.0);
    source.getOpacityChannel().addKeypointAt(kCMTimeZero);
    source.getOpacityChannel().setValue(CMTimeMake(10, 1), 1.0);
    source.getOpacityChannel().addKeypointAt(CMTimeMake(10, 1));
    source.getOpacityChannel().setValue(CMTimeMake(10, 1), 1.0);
    ASSERT_GT(source.getOpacityChannel().getNumberOfKeyframes(), 1u);
    source.setCrop(true);
    target.copyAtTime(&source, CMTimeMake(5, 1));
    // The expected value is read from the source, so the test does not depend on how the curve
    // runs between the keys. Finding the same value in the target at 0 and at 10 seconds shows
    // that it no longer changes.
    const double expected = source.getOpacity(CMTimeMake(5, 1));
    EXPECT_LE(target.getOpacityChannel().getNumberOfKeyframes(), 1u);
    EXPECT_DOUBLE_EQ(target.getOpacity(kCMTimeZero), expected);
    EXPECT_DOUBLE_EQ(target.getOpacity(CMTimeMake(10, 1)), expected);
    EXPECT_TRUE(target.isCropped());
}

TEST(QVElement, LightingNeedsTheShowLightingSwitch)
{
    QVElement element(nullptr, KWString("E"), 0);
    QVRenderParams params;
    EXPECT_TRUE(element.isLit(params)) << "no parent: lit";
    // Only this switch changes between the two checks, so it alone turns the answer from lit to
    // not lit, even for an element without a parent.
    params.setShowLighting(false);
    EXPECT_FALSE(element.isLit(params));
}

TEST(QVElement, TheLightingSwitchOfItsLightingFolderDecides)
{
    QVElement element(nullptr, KWString("E"), 0);
    auto* lighting = dynamic_cast<QVLightingFolder*>(&element.getLightingFolder());
    ASSERT_NE(lighting, nullptr);
    EXPECT_NE(dynamic_cast<QVFolderElementShadows*>(&element.getElementShadowsFolder()), nullptr);
    QVRenderParams params;
    const struct {
        int value;
        bool lit;
    } cases[] = {{QVElement::kLightingAsParent, true}, {QVElement::kLightingLit, true},
                 {QVElement::kLightingNotLit, false}};
    for (const auto& c : cases) {
        lighting->lighting().setValue(kCMTimeZero, c.value, false);
        EXPECT_EQ(element.isLit(params), c.lit) << "switch " << c.value;
    }
    // The last case left the switch at "not lit", so reading "lit" back proves that setIsLit()
    // writes the same channel the folder exposes.
    element.setIsLit(kCMTimeZero, QVElement::kLightingLit);
    EXPECT_EQ(lighting->lighting().getValueAsInt(kCMTimeZero), QVElement::kLightingLit);
}

TEST(QVElement, TheRenderCacheIsMarkedDirtyOnlyWhenCachingStarts)
{
    QVElement element(nullptr, KWString("E"), 0);
    EXPECT_FALSE(element.shouldCacheRenders());
    EXPECT_FALSE(element.isCachedRenderDirty());
    element.cacheRenders(true);
    EXPECT_TRUE(element.isCachedRenderDirty());
    // Called with false this clears the dirty mark. Without that step the next check could not
    // tell a mark left from the first cacheRenders(true) from one set again by the second call.
    element.dirtyCachedRender(false);
    element.cacheRenders(true);
    EXPECT_FALSE(element.isCachedRenderDirty()) << "a second call changes nothing";
    element.setCachedTexture(nullptr);
    element.clearCachedRender();
    EXPECT_TRUE(element.isCachedRenderDirty());
    EXPECT_EQ(element.cachedTexture(), nullptr);
}

TEST(QVElement, BlendModesRefusedAndLightWrapShown)
{
    struct Case {
        int asked;
        int stored;
    };
    // Of the modes tried, 42 and 4 are stored as asked, while 40, 41, 43, 45 and 50 read back as
    // 0, which hasBlendMode() reports as no blend mode. Each case uses a new element, so an
    // accepted mode such as 42 cannot show through in the refused ones after it.
    for (const Case& c : {Case{41, 0}, Case{42, 42}, Case{40, 0}, Case{43, 0}, Case{45, 0}, Case{50, 0}, Case{4, 4}}) {
        QVElement element(nullptr, KWString("E"), 0);
        element.setBlendMode(c.asked, kCMTimeZero);
        EXPECT_EQ(element.getBlendMode(kCMTimeZero), c.stored) << c.asked;
        EXPECT_EQ(element.hasBlendMode(kCMTimeZero), c.stored != 0) << c.asked;
    }
    QVElement element(nullptr, KWString("E"), 0);
    // The folder and its four channels must change together: shown while the mode is light wrap,
    // hidden again once the mode is 0.
    QVChannelBase* wrap[] = {&element.getLightWrapFolder(), &element.getLightWrapAmountChannel(),
                             &element.getLightWrapIntensityChannel(), &element.getLightWrapOpacityChannel(),
                             &element.getLightWrapBlendModeChannel()};
    element.setBlendMode(kKWBlendModeLightWrap, kCMTimeZero);
    for (QVChannelBase* channel : wrap)
        EXPECT_FALSE(channel->testFlag(kQVChannelFlagHidden)) << channel->getID();
    element.getLightWrapAmountChannel().setValue(kCMTimeZero, 30.0);
    QVRenderParams params;
    const KWPtr<KWBlendOptions> options = element.getBlendOptions(params);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->mode, kKWBlendModeLightWrap);
    ASSERT_NE(options->lightWrapOptions(), nullptr);
    EXPECT_FLOAT_EQ(options->lightWrapOptions()->amount, 15.0f) << "half the channel value";
    element.setBlendMode(0, kCMTimeZero);
    for (QVChannelBase* channel : wrap)
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagHidden)) << channel->getID();
    // Without a blend mode the result is an empty pointer, not options with mode 0, so a caller
    // has to test it before use.
    EXPECT_FALSE(element.getBlendOptions(params));
    // The position among the tags.
    element.setBlendMode(kKWBlendModeMultiply, kCMTimeZero);
    // The index is a position in the channel's tag list, while the mode is the tag stored there.
    // Going from mode to index to tag must lead back to multiply, and setting index 0 must select
    // whatever mode the first tag names.
    const int index = element.getBlendModeIndex(kCMTimeZero);
    EXPECT_EQ(element.getBlendModeChannel().getTag(static_cast<std::uint32_t>(index)), kKWBlendModeMultiply);
    element.setBlendModeIndex(0, kCMTimeZero);
    EXPECT_EQ(element.getBlendMode(kCMTimeZero), element.getBlendModeChannel().getTag(0));
}

namespace {

// An effect that hands the renderer blend options of its own.
class BlendingEffect : public qvnodetest::TestEffect {
public:
    BlendingEffect(const char* name, int mode) : qvnodetest::TestEffect(name), mode(mode) {}
    // Makes new options on every call and ignores the render parameters, so a test can recognise
    // by the mode alone which effect supplied the result.
    KWPtr<KWBlendOptions> getBlendOptions(const QVRenderParams&) override
    {
        return KWPtr<KWBlendOptions>(new KWBlendOptions(mode));
    }
    int mode;
};

} // namespace

TEST(QVElement, AnActiveEffectsBlendOptionsWinOverLightWrap)
{
    struct Case {
        const char* what;
        std::vector<int> effects; // blend modes the effects hand over, in list order; 0: none
        int inactive;             // index of the effect switched off, or -1
        int expected;
    };
    const Case cases[] = {
        {"light wrap without effects", {}, -1, kKWBlendModeLightWrap},
        {"an effect overrides light wrap", {7}, -1, 7},
        {"the later effect of two wins", {7, 9}, -1, 9},
        {"an inactive effect is passed over", {7, 9}, 1, 7},
        {"an effect without options lets the earlier one decide", {7, 0}, -1, 7},
        {"every effect off: light wrap", {7}, 0, kKWBlendModeLightWrap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVElement element(nullptr, KWString("E"), 0);
        // Light wrap is set in every case, so it is the fallback the effects compete with. With
        // modes 7 and 9 the last effect decides and gives 9; with the second one disabled the
        // choice moves back to 7; with no active effect left it returns to light wrap.
        element.setBlendMode(kKWBlendModeLightWrap, kCMTimeZero);
        QVEffect* last = nullptr;
        for (std::size_t i = 0; i < c.effects.size(); ++i) {
            QVEffect* effect = c.effects[i] ? new BlendingEffect("B", c.effects[i])
                                            : static_cast<QVEffect*>(new qvnodetest::TestEffect("T"));
            // Each effect goes in after the previous one, so the element's order is that of the
            // case's list. The first call passes null, since nothing is there yet to follow.
            ASSERT_TRUE(element.insertEffectAfter(effect, last));
            if (static_cast<int>(i) == c.inactive)
                effect->disable(false);
            last = effect;
        }
        QVRenderParams params;
        const KWPtr<KWBlendOptions> options = element.getBlendOptions(params);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->mode, c.expected);
    }
}

class QVElementPlaceTest : public ElementFixture {};

TEST_F(QVElementPlaceTest, ShowingOrHidingTheLightWrapChannelsIsAnnounced)
{
    QVDocument noted(true);
    auto* element = new QVElement(nullptr, KWString("E"), 0);
    noted.getScene()->addRootNodeBefore(element, nullptr);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    struct Step {
        int mode;
        bool announced;
    };
    // A step is announced exactly when the mode enters or leaves light wrap. Going from 0 to
    // multiply changes no visibility and stays silent, whereas going from light wrap to multiply
    // hides the channels and is announced.
    const Step steps[] = {{kKWBlendModeMultiply, false}, {kKWBlendModeLightWrap, true}, {0, true},
                          {kKWBlendModeMultiply, false}, {kKWBlendModeLightWrap, true}, {kKWBlendModeMultiply, true}};
    for (const Step& step : steps) {
        // Clears what adding the element or the previous step left pending, so a pending
        // notification 32 can only stem from the mode set next.
        manager->processNotifications();
        element->setBlendMode(step.mode, kCMTimeZero);
        EXPECT_EQ(noted.isNotificationPending(32), step.announced) << step.mode;
    }
}

// A group that turns into an unflattened 3D group switches off its shape
// masks, with one warning on the canvas of its document's window; a
// flattened 3D group keeps them.
TEST_F(QVElementPlaceTest, AGroupTurningUnflattened3DSwitchesOffItsShapeMasks)
{
    std::vector<std::map<std::string, std::string>> shown;
    // The hooks are shared by all documents, and the replacement captures the local list by
    // reference. They are put back at the end, because a later alert would otherwise write into a
    // vector that no longer exists.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    QVDocumentInterfaceHooks hooks = saved;
    hooks.showAlert = [&](QVObjCDocument&, const std::map<std::string, std::string>& alert) {
        shown.push_back(alert);
    };
    QVObjCDocument::setInterfaceHooks(hooks);
    struct Case {
        const char* what;
        bool flattened;
        bool masksOn;
    };
    for (const Case& c : {Case{"unflattened", false, false}, Case{"flattened", true, true}}) {
        SCOPED_TRACE(c.what);
        QVObjCDocument window;
        auto* group = make<QVGroup>("QVGroup_Factory", "Group");
        window.getDocument()->getScene()->addRootNode(group);
        // The group is made 2D and given its flattened state before the masks go in, so the later
        // switch to 3D is a real change and the flattened state is already known when it happens.
        group->setDimensionType(QVGroup::kDimension2D, false);
        group->setIsFlattened(c.flattened);
        auto* first = make<QVRotoshape>("QVRotoMask_Factory", "First");
        auto* second = make<QVRotoshape>("QVRotoMask_Factory", "Second");
        group->addMaskAfter(first, nullptr);
        group->addMaskAfter(second, first);
        ASSERT_TRUE(first->isEnabled(false, false));
        // Drops alerts raised during set-up. The count afterwards belongs to the switch to 3D
        // alone: two masks are turned off, but one alert is expected, not one per mask.
        shown.clear();
        group->setDimensionType(QVGroup::kDimension3D, false);
        EXPECT_EQ(first->isEnabled(false, false), c.masksOn);
        EXPECT_EQ(second->isEnabled(false, false), c.masksOn);
        EXPECT_EQ(shown.size(), c.masksOn ? 0u : 1u);
        // A failed EXPECT on the size does not end the test, so the list is checked again before
        // its first entry is read.
        if (!c.masksOn && !shown.empty()) {
            EXPECT_EQ(shown[0]["title"], QVLocalizedString("Disabled masks title").toUTF8());
        }
    }
    QVObjCDocument::setInterfaceHooks(saved);
}

// The freeze button of a group asks the scene to freeze it (notice 136)
// only for a 2D group whose owner is not locked; a locked image drop zone
// among the members counts as a locked part of the group.
TEST_F(QVElementPlaceTest, AGroupsFreezeButtonAndItsLockedDropZones)
{
    QVDocument noted(true);
    QVScene& scene = *noted.getScene();
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    auto* owner = make<QVGroup>("QVGroup_Factory", "Owner");
    scene.addRootNode(owner);
    owner->setDimensionType(QVGroup::kDimension2D, false);
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    owner->addDescendantAfter(group, nullptr);
    struct Case {
        const char* what;
        int dimension;
        bool ownerLocked;
        bool asked;
    };
    const Case cases[] = {
        {"a 2D group", QVGroup::kDimension2D, false, true},
        {"a 3D group", QVGroup::kDimension3D, false, false},
        {"inside a locked owner", QVGroup::kDimension2D, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dimension and lock are set anew for every case. The last one returns the group to 2D,
        // which leaves the owner's lock as the only reason for the missing request.
        group->setDimensionType(c.dimension, false);
        if (c.ownerLocked)
            owner->lock();
        else
            owner->unlock();
        // Empties the queue after the set-up and just before the press, so that only the button
        // itself can leave the freeze request pending.
        manager->processNotifications();
        group->getFreezeActionChannel().press();
        EXPECT_EQ(noted.isNotificationPending(QVGroup::kNotifyFreezeRequested), c.asked);
    }
    // The last case left the owner locked. It is unlocked so that the checks below depend on the
    // drop zone and not on that lock.
    owner->unlock();

    auto* zone = make<QVImageElement>("QVImageElement_Factory", "Zone");
    group->addDescendantAfter(zone, nullptr);
    zone->setIsDropZone(1);
    zone->setDropZoneType(QVImageElement::kDropZoneTransitionA);
    ASSERT_TRUE(zone->isLockedDropZone());
    // The zone lies directly in the group but two levels below the owner, where the call passes
    // true. Both must report it, and the group can then not be deleted.
    EXPECT_TRUE(group->hasLockedDescendant(false));
    EXPECT_TRUE(owner->hasLockedDescendant(true));
    EXPECT_FALSE(group->canDelete());
    std::vector<std::uint32_t> ids;
    std::uint32_t common = 0;
    owner->getUnlockedDescendants(true, ids, &common);
    EXPECT_TRUE(ids.empty()) << "neither the zone nor the group that holds it";
    zone->setDropZoneType(QVImageElement::kDropZoneEffectSource);
    EXPECT_FALSE(group->hasLockedDescendant(false)) << "an effect source outside an effect document";
}

TEST_F(QVElementPlaceTest, MasksAnd360MembersHideWhatTheyCannotUse)
{
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNode(group);
    group->setDimensionType(QVGroup::kDimension360, false);
    auto* member = new QVElement(nullptr, KWString("Member"), 0);
    group->addDescendantAfter(member, nullptr);
    // Called once the member is inside the group, because what it hides depends on that place: in
    // a 360 group it loses four-corner, crop and the casts-reflection channel.
    member->updateHiddenChannels(false);
    EXPECT_TRUE(member->getFourCornerChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(member->getCropChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(member->getCastsReflectionChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(member->acceptsShapeMasks());

    auto* owner = new QVElement(nullptr, KWString("Owner"), 0);
    scene().addRootNode(owner);
    auto* mask = new QVElement(nullptr, KWString("Mask"), 0);
    owner->addMaskAfter(mask, nullptr);
    mask->updateHiddenChannels(false);
    EXPECT_TRUE(mask->getReflectionFolder().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(mask->getCastsReflectionChannel().testFlag(kQVChannelFlagHidden));
    // The return value tells whether anything changed. A repeated call in the same place must
    // report false, so a caller can use it to decide whether more work follows.
    EXPECT_FALSE(mask->updateHiddenChannels(false)) << "nothing left to change";
    // Not lit from outside without a group that lights its members.
    EXPECT_TRUE(owner->getLightingFolder().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(owner->getElementShadowsFolder().testFlag(kQVChannelFlagHidden));
}

TEST_F(QVElementPlaceTest, MembersShowTheirReflectionFolderOnceTheirGroupTurns3D)
{
    // A layer added to a 2D group has no Reflection folder; turning the
    // group 3D afterwards shows it (a hidden folder never reflects), and
    // turning it back hides it again.
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNode(group);
    auto* member = new QVElement(nullptr, KWString("Member"), 0);
    group->addDescendantAfter(member, nullptr);
    member->updateHiddenChannels(false);
    EXPECT_TRUE(member->getReflectionFolder().testFlag(kQVChannelFlagHidden));
    // Nobody calls updateHiddenChannels() on the member after this point, so the group's change of
    // dimension has to reach its members by itself.
    group->setDimensionType(QVGroup::kDimension3D, false);
    EXPECT_FALSE(member->getReflectionFolder().testFlag(kQVChannelFlagHidden));
    group->setDimensionType(QVGroup::kDimension2D, false);
    EXPECT_TRUE(member->getReflectionFolder().testFlag(kQVChannelFlagHidden));
}

TEST_F(QVElementPlaceTest, DescendantRowsAfterTheMasksStartAtTheFirstEffect)
{
    auto* element = new QVElement(nullptr, KWString("E"), 0);
    scene().addRootNode(element);
    auto* m1 = new QVElement(nullptr, KWString("M1"), 0);
    auto* m2 = new QVElement(nullptr, KWString("M2"), 0);
    element->addMaskBefore(m1, nullptr);
    element->addMaskBefore(m2, nullptr);
    auto* effect = new QVEffect(nullptr, KWString("Fx"), 0);
    element->addEffect(effect, nullptr);
    // Rows count the masks first and then the effects. With two masks, rows 0 and 1 are M1 and M2,
    // and row 2 is effect 0, the index less the number of masks.
    EXPECT_EQ(element->getDescendantAtIndex(0), m1);
    EXPECT_EQ(element->getDescendantAtIndex(1), m2);
    EXPECT_EQ(element->getDescendantAtIndex(2), effect);
}

TEST_F(QVElementPlaceTest, FrozenFootageTimeStaysInsideTheFootage)
{
    auto* element = new QVElement(nullptr, KWString("E"), 0);
    // No footage: every time maps to zero, never below it.
    EXPECT_EQ(CMTimeCompare(element->globalToFreezeFootageTime(CMTimeMake(3, 1)), kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(element->globalToFreezeFootageTime(CMTimeMake(-3, 1)), kCMTimeZero), 0);
    scene().addRootNode(element);
    EXPECT_EQ(CMTimeCompare(element->globalToFreezeFootageTime(CMTimeMake(3, 1)), kCMTimeZero), 0);
    element->setFreezeFootage(nullptr);
    EXPECT_TRUE(element->getFreezeKey().isZero());
}

// Render threads read bounds, blend options, lighting and the cached
// texture while the main thread edits values and keys.
TEST(QVElement, AWorkerReadsWhileTheMainThreadEdits)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    element.setCrop(true);
    element.setFourCorner(true);
    // Both threads use these two, so they are atomic; plain variables would add a data race of the
    // test's own to the ones it is meant to provoke.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        QVRenderParams params;
        while (!done.load()) {
            KWRect<double> r;
            element.getBounds(&r, params.state);
            element.getBlendOptions(params);
            element.isLit(params);
            element.getImageBoundsWithDropShadow(&r, params.state);
            // The worker holds its own shared_ptr, which would keep a texture alive until the end
            // of the round even if the main thread replaced the element's one meanwhile. The
            // values read are not checked, since they depend on timing.
            std::shared_ptr<RSTexture> texture = element.cachedTexture();
            element.isCachedRenderDirty();
            reads.fetch_add(1);
        }
    });
    // The edits run from 0 to 19.9 seconds in steps of a tenth, so most of them write at a time
    // not used before. Caching goes on and off in turn, which makes it start anew every second
    // round, the moment that sets the dirty mark.
    for (int i = 0; i < 200; ++i) {
        const CMTime t = CMTimeMake(i, 10);
        element.getCropChannel().setValue(t, i % 7, 0, 0, i % 3);
        element.getFourCornerChannel().setCorner(QVChannelQuad::kTopRight, t, i, i / 2.0);
        element.setOpacity(i / 200.0, t);
        element.setCachedTexture(nullptr);
        element.cacheRenders(i % 2 == 0);
    }
    // The 200 edits may be over before the worker gets going. Waiting for ten rounds guarantees
    // that it did read the element before it is told to stop.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    // The worker refers to locals of this test, so it must have ended before they go away.
    // Destroying a thread that was not joined would also end the program.
    worker.join();
    SUCCEED();
}

// --- Render interface defaults (kept from the element's first version) -------------------------

TEST(QVElement, TheEffectsRootIsTheFirstEffectOnceAnyIsEnabled)
{
    QVElement element(nullptr, KWString("E"), 0);
    EXPECT_EQ(element.getEffectsRoot(), element.getImageSource());
    EXPECT_EQ(element.getImageSource(), static_cast<QVImageNode*>(&element));

    auto* first = new QVEffect(nullptr, KWString("First"), 0);
    auto* second = new QVEffect(nullptr, KWString("Second"), 0);
    element.insertEffectBefore(first, nullptr);
    element.insertEffectBefore(second, nullptr);
    // With both effects in the list but disabled, the root is still the element itself, so having
    // effects is not enough.
    first->disable(false);
    second->disable(false);
    EXPECT_EQ(element.getEffectsRoot(), element.getImageSource());

    // One enabled effect: the first of the list, though it is disabled.
    second->enable(false);
    EXPECT_EQ(element.getEffectsRoot(), static_cast<QVImageNode*>(first));
    // The list handed out keeps disabled effects too: it has two entries in their order, although
    // only the second effect is enabled.
    const QVEffectList copy = element.getEffectListForGeode();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.front(), first);
    EXPECT_EQ(copy.back(), second);
}

TEST(QVElement, TheRenderInterfaceDefaults)
{
    QVElement element(nullptr, KWString("E"), 0);
    QVRenderState state;
    KWRect<double> bounds(1, 2, 3, 4);
    KWRect<double> ui(1, 2, 3, 4);
    element.getBounds(&bounds, state);
    element.getUIBounds(&ui, state);
    EXPECT_EQ(ui.width, bounds.width);
    EXPECT_EQ(ui.height, bounds.height);

    // The border call leaves both values as they were, so a caller has to initialise them. The
    // missing-font lookups below likewise return false without touching kind or name.
    double x = 5, y = 6;
    element.getBorderSize(state, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_FALSE(element.shouldDoLocalRender());
    EXPECT_FALSE(element.isRLTEditable());
    EXPECT_EQ(element.getNumberOfMissingFonts(), 0);
    int kind = 7;
    KWString name("kept");
    EXPECT_FALSE(element.getMissingFontName(0, kind, name));
    EXPECT_FALSE(element.getMissingFontKind(0, kind, name));
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(name.toUTF8(), "kept");
    EXPECT_FALSE(element.isMissingFile(name));
    element.setPixelAspectRatio(2.0);
    EXPECT_EQ(element.getPixelAspectRatioRN(), 2.0);
    EXPECT_DOUBLE_EQ(element.castShadowMaxScale(QVRenderParams()), 2.0);
    QVRenderParams best;
    // With render quality 6 the largest shadow scale rises from 2 to 5; nothing else differs
    // between the two calls.
    best.setRenderQuality(6);
    EXPECT_DOUBLE_EQ(element.castShadowMaxScale(best), 5.0);

    // The render-node hashes are the object's.
    KWHashWriteStream stream;
    QVObjectList visited;
    const KWHash128 staticHash = element.getStaticHash(stream, visited);
    // Through the base-class reference the render-node versions are reached. The same stream and
    // visited list serve every call, so the hashes must also agree after earlier calls have used
    // them.
    QVRenderNode& node = element;
    EXPECT_EQ(node.getStaticHashRN(stream, visited), staticHash);
    QVRenderParams params;
    const KWHash128 state1 = element.getHashForState(stream, params, visited);
    EXPECT_EQ(node.getHashForStateRN(stream, params, visited), state1);
    // Hashing writes the node through a hash stream without marking it as
    // written (render threads hash one node at the same time).
    KWHashWriteStream body;
    element.writeBody(body, false, true, false);
    EXPECT_FALSE(element.testNodeFlag(kQVSceneNodeWritten));
}

TEST(QVElement, MaskListAndMasksFolderAgree)
{
    QVElement element(nullptr, KWString("E"), 0);
    // Builds the order once from the mask list and once from the folder's channels and compares
    // the two, so every names() call below also checks that the two structures agree.
    auto names = [&] {
        std::string list, folder;
        for (auto it = element.masks_begin(); it != element.masks_end(); ++it)
            list += (*it)->getName().toUTF8();
        for (const QVChannelBase* child : element.getMasksFolder().getChildren())
            folder += child->getName().toUTF8();
        EXPECT_EQ(list, folder);
        return list;
    };
    auto* b = new QVElement(nullptr, KWString("B"), 0);
    element.addMaskAfter(b, nullptr);
    element.addMaskAfter(new QVElement(nullptr, KWString("A"), 0), nullptr);
    EXPECT_EQ(names(), "AB") << "after nothing: first";
    element.addMaskBefore(new QVElement(nullptr, KWString("C"), 0), nullptr);
    EXPECT_EQ(names(), "ABC") << "before nothing: last";
    QVSceneNodeList::iterator last = std::prev(element.masks_end());
    element.addMaskAfter(new QVElement(nullptr, KWString("D"), 0), *last);
    EXPECT_EQ(names(), "ABCD") << "after the last: last";
    element.addMaskBefore(new QVElement(nullptr, KWString("E"), 0), b);
    EXPECT_EQ(names(), "AEBCD");
    // A reference that is not one of the masks counts as none.
    QVElement stranger(nullptr, KWString("X"), 0);
    // With an unknown reference each call behaves as with null: "after" puts F at the front and
    // "before" puts G at the end, which turns AEBCD into FAEBCDG.
    element.addMaskAfter(new QVElement(nullptr, KWString("F"), 0), &stranger);
    element.addMaskBefore(new QVElement(nullptr, KWString("G"), 0), &stranger);
    EXPECT_EQ(names(), "FAEBCDG");

    // Removal undoes all the links: B leaves the list and the folder, and neither it nor its root
    // channel keeps a parent. The element no longer holds it, so the test deletes it.
    element.removeMask(b);
    EXPECT_EQ(names(), "FAECDG");
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_FALSE(b->isMask());
    EXPECT_EQ(b->getRootChannel()->getParent(), nullptr);
    delete b;
}
