// Drop zones: the queries, the map the host reads, the sources an effect or
// transition document needs, and where new drop zones go.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLayer.h>

#include <algorithm>
#include <map>
#include <vector>

namespace qvcommandtest {
namespace {

// Exercises the scene's drop-zone calls: which zones a document type needs, the map keyed by
// position, where a new object goes for a given selection, and how an existing image element is
// converted into a zone. The helpers build nodes, hang them in the scene and read channels at time
// zero as vectors, so one comparison covers all components. Scene calls mostly answer instance
// IDs, so a test goes back through getNode and a dynamic_cast before it reads a node. The
// conversion tests start from a deliberately disturbed layout, so that a reset, a copied value and
// an untouched value can be told apart.
class QVSceneDropZonesTest : public SceneCommandTest {
protected:
    // make only creates the node; addRootNode is what puts it in the scene. A layer added later
    // comes earlier in scene order, which the insert-position tests depend on.
    QVGroup* addLayer(const char* name)
    {
        auto* layer = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(layer);
        return layer;
    }
    // The element joins the layer before it is made a drop zone. A null second argument to
    // addDescendantBefore appends, so repeated calls keep their call order. The input ID is only a
    // request: a zone of kind 0 asked for 7 still reads back 0.
    QVImageElement* addDropZone(QVGroup* layer, const char* name, int kind, std::uint32_t inputID = 0)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        layer->addDescendantBefore(element, nullptr);
        element->setIsDropZone(1);
        element->setDropZoneType(kind);
        element->setDropZoneInputID(inputID);
        return element;
    }
    // Extents are compared as whole thirtieths of a second, rounded by frameOf, so two times with
    // different timescales still compare equal when they name the same frame.
    static std::int64_t startOf(const QVSceneNode* node) { return frameOf(node->getTimeExtent().start); }
    static std::int64_t durationOf(const QVSceneNode* node) { return frameOf(node->getTimeExtent().duration); }
    /// An image element in `layer` with its layout moved away from every
    /// value a conversion gives: scale 3, fit factor (2, 3), drop scale
    /// (2, 2), drop pan (5, 6), crop on at (1, 2, 3, 4), from frame 12 for
    /// 40 frames.
    QVImageElement* addLaidOutElement(QVGroup* layer, const char* name)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        layer->addDescendantBefore(element, nullptr);
        // Start 12 is neither the scene start nor the default current time of 0, so a conversion
        // that moved the element to either would show.
        element->setTimeExtent(KWTimeRange(frames(12), frames(40)));
        element->setScale(3, 3, 3, kCMTimeZero);
        element->getDropFitFactorChannel().setValue(kCMTimeZero, 2, 3);
        element->getDropScaleChannel().setValue(kCMTimeZero, 2, 2);
        element->getDropPanChannel().setValue(kCMTimeZero, 5, 6);
        // The crop switch and the four crop amounts are separate state. Tests therefore check
        // isCropped as well as cropOf; zero amounts alone would not prove that the switch is off.
        element->setCrop(true);
        element->getCropChannel().setValue(kCMTimeZero, 1, 2, 3, 4);
        return element;
    }
    /// A footage item of a media file that is not a placeholder.
    QVFootage* addShotFootage(const char* name)
    {
        auto* footage = make<QVFootage>(kFootageClass, name);
        scene->addNode(footage, KWString(), 0, false, nullptr);
        // The path must not be the one isDefaultDropZoneFootage recognises, since the conversions
        // treat placeholder footage and real media differently.
        footage->setURL(KWURL(KWString("/media/shot.mov")));
        return footage;
    }
    // Takes a non-const element and evaluates through a render state at time zero, unlike the
    // channel readers below. The variables start at 0, which no test expects of a scale, so a
    // component left unwritten fails the comparison.
    static std::vector<double> scaleOf(QVImageElement& element)
    {
        double x = 0, y = 0, z = 0;
        element.getScale(&x, &y, &z, QVRenderState(kCMTimeZero), false);
        return {x, y, z};
    }
    static std::vector<double> pairOf(const QVChannel2D& channel)
    {
        double x = 0, y = 0;
        channel.getValue(kCMTimeZero, x, y);
        return {x, y};
    }
    // The order is left, right, bottom, top, the same as in the setValue call of
    // addLaidOutElement: its crop reads back as {1, 2, 3, 4}.
    static std::vector<double> cropOf(const QVImageElement& element)
    {
        double l = 0, r = 0, b = 0, t = 0;
        element.getCropChannel().getValue(kCMTimeZero, l, r, b, t);
        return {l, r, b, t};
    }
};

TEST_F(QVSceneDropZonesTest, AMissingTransitionPairIsMadeBThenAWithTheirPlacesAndDurations)
{
    QVGroup* layer = addLayer("layer");
    EXPECT_FALSE(scene->hasRequiredDropZonesForDocumentType(kQVDocumentTypeTransition));
    const std::vector<std::uint32_t> ids =
        scene->createRequiredDropZonesIfMissingForDocumentType(kQVDocumentTypeTransition, layer);
    ASSERT_EQ(ids.size(), 2u);
    // The IDs come back in the order of making, B first, which is the reverse of the sibling order
    // checked further down. Code that takes ids[0] for the A side would swap the two.
    EXPECT_EQ(ids[0], scene->getTransitionB());
    EXPECT_EQ(ids[1], scene->getTransitionA());
    EXPECT_TRUE(scene->hasRequiredDropZonesForDocumentType(kQVDocumentTypeTransition));

    auto* b = dynamic_cast<QVImageElement*>(scene->getNode(ids[0]));
    auto* a = dynamic_cast<QVImageElement*>(scene->getNode(ids[1]));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getName().toUTF8(), localized("Transition A Node Name"));
    EXPECT_TRUE(a->isTransitionSourceA());
    EXPECT_TRUE(b->isTransitionSourceB());
    // A right before B, in one parent.
    ASSERT_NE(a->getParent(), nullptr);
    EXPECT_EQ(a->getParent(), b->getParent());
    const QVSceneNodeList& siblings = a->getParent()->descendantList();
    // Both the found position and the one after it are asserted before std::next(at) is
    // dereferenced, because reading through the end iterator is undefined.
    const auto at = std::find(siblings.begin(), siblings.end(), a);
    ASSERT_NE(at, siblings.end());
    ASSERT_NE(std::next(at), siblings.end());
    EXPECT_EQ(*std::next(at), b);
    // The scene lasts 300 frames: A the first half and a frame, B the second.
    EXPECT_EQ(startOf(a), 0);
    // Half of 300 is 150. A runs from 0 for 151 frames and so covers 0 to 150; B runs from 150 for
    // 150 frames and covers 150 to 299. The two share exactly frame 150.
    EXPECT_EQ(durationOf(a), 151);
    EXPECT_EQ(startOf(b), 150);
    EXPECT_EQ(durationOf(b), 150);
    EXPECT_TRUE(a->areDropZoneChannelsShown());
    // This is bit 36, so channel flags have to be carried in 64 bits; a 32-bit value would lose
    // it.
    EXPECT_TRUE(a->getDropPanChannel().testFlag(0x1000000000ull));

    // Nothing missing now: nothing made.
    EXPECT_TRUE(scene->createRequiredDropZonesIfMissingForDocumentType(kQVDocumentTypeTransition, layer).empty());
}

// The effect's source and the title's background are both drop zones of
// kind 3, named, with their placeholder footage, after their own default
// names; each is selected, shows its drop-zone channels and leaves the
// animate switch as it was.
TEST_F(QVSceneDropZonesTest, EffectSourceAndTitleBackgroundAreKindThreeWithTheirOwnNames)
{
    QVGroup* layer = addLayer("layer");
    scene->selectObject(layer, false, true);
    // Switched on first, so that a creation call which turns the switch off and fails to restore
    // it is caught. Starting from off would hide that.
    scene->getSettings().setAnimateFlag(true);
    struct Case {
        bool title;
        const char* name;
    };
    // Both cases run in one scene: the title background is made while the effect source already
    // exists, and the animate switch is not set again in between.
    for (const Case c : {Case{false, "Effect Source Node Name"}, Case{true, "Title Background Node Name"}}) {
        SCOPED_TRACE(c.name);
        const std::uint32_t id = c.title ? scene->createTitleSourceDropZone() : scene->createEffectSourceDropZone();
        auto* zone = dynamic_cast<QVImageElement*>(scene->getNode(id));
        ASSERT_NE(zone, nullptr);
        EXPECT_TRUE(zone->isDropZone());
        // Kind and isEffectSource answer the same for both cases, so the name is what tells a
        // title background from an effect source here.
        EXPECT_EQ(zone->getDropZoneTypeValue(), QVImageElement::kDropZoneEffectSource);
        EXPECT_TRUE(zone->isEffectSource());
        EXPECT_EQ(zone->getName().toUTF8(), localized(c.name));
        ASSERT_NE(zone->getFootage(), nullptr);
        EXPECT_EQ(zone->getFootage()->getName().toUTF8(), localized(c.name));
        EXPECT_TRUE(zone->isSelected());
        EXPECT_TRUE(zone->areDropZoneChannelsShown());
        EXPECT_TRUE(scene->getSettings().getAnimateFlag());
    }
    // Guards the name checks above: if both keys gave the same text, the loop would pass even with
    // the two names mixed up.
    EXPECT_NE(localized("Effect Source Node Name"), localized("Title Background Node Name"));
}

TEST_F(QVSceneDropZonesTest, OnlyBIsMadeNextToAnExistingA)
{
    QVGroup* layer = addLayer("layer");
    QVImageElement* a = addDropZone(layer, "A", QVImageElement::kDropZoneTransitionA);
    const auto ids = scene->createRequiredDropZonesIfMissingForDocumentType(kQVDocumentTypeTransition, layer);
    // One ID means that the existing A was counted and only the missing half of the pair was made.
    ASSERT_EQ(ids.size(), 1u);
    QVSceneNode* b = scene->getNode(ids[0]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParent(), layer);
    const QVSceneNodeList& siblings = layer->descendantList();
    const auto at = std::find(siblings.begin(), siblings.end(), a);
    ASSERT_NE(std::next(at), siblings.end());
    EXPECT_EQ(*std::next(at), b) << "B right after A";
}

TEST_F(QVSceneDropZonesTest, AnEffectDocumentWithASourceNeedsNothing)
{
    QVGroup* layer = addLayer("layer");
    // A composition needs no zones, so the answer is already true in a scene that has none, while
    // the effect type is false until its source exists.
    EXPECT_TRUE(scene->hasRequiredDropZonesForDocumentType(kQVDocumentTypeComposition));
    EXPECT_FALSE(scene->hasRequiredDropZonesForDocumentType(kQVDocumentTypeEffect));
    const auto made = scene->createRequiredDropZonesIfMissingForDocumentType(kQVDocumentTypeEffect, layer);
    ASSERT_EQ(made.size(), 1u);
    // Comparing the whole list checks two things at once: the new zone is found as an effect
    // source, and it is the only one.
    EXPECT_EQ(scene->getAllEffectSources(), made);
    EXPECT_TRUE(scene->hasRequiredDropZonesForDocumentType(kQVDocumentTypeEffect));
    EXPECT_TRUE(scene->createRequiredDropZonesIfMissingForDocumentType(kQVDocumentTypeEffect, layer).empty());
}

TEST_F(QVSceneDropZonesTest, TheMapKeysTheZonesByTheirPosition)
{
    QVGroup* layer = addLayer("layer");
    // addDropZone puts each at the end: scene order first, second, plain.
    QVImageElement* first = addDropZone(layer, "first", 0, 7);
    QVImageElement* second = addDropZone(layer, "second", 0, 9);
    auto* plain = make<QVImageElement>(kImageElementClass, "not a drop zone");
    layer->addDescendantBefore(plain, nullptr);

    // A zone has no input ID of its own (asked for 7 and 9, both keep 0):
    // the zones are keyed by their position.
    EXPECT_EQ(first->getDropZoneInputID(), 0u);
    // Key is the position among drop zones, value is the instance ID. The plain element takes no
    // position, so three image elements give only the keys 0 and 1.
    const std::map<std::uint32_t, std::uint32_t> map = scene->getAllDropZonesMap();
    std::vector<std::uint32_t> keys;
    // std::map iterates in ascending key order, so the collected keys can be compared with {0, 1}
    // without sorting.
    for (const auto& [key, id] : map)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(map.at(0), first->getInstanceID());
    EXPECT_EQ(map.at(1), second->getInstanceID());
    EXPECT_EQ(scene->getAllDropZones().size(), 2u);
    EXPECT_EQ(scene->getAllImageElements().size(), 3u);
}

TEST_F(QVSceneDropZonesTest, TheInsertPositionFollowsTheSelection)
{
    QVGroup* one = addLayer("one");
    QVGroup* two = addLayer("two");
    auto* a = make<QVImageElement>(kImageElementClass, "a");
    auto* b = make<QVImageElement>(kImageElementClass, "b");
    one->addDescendantBefore(a, nullptr);
    two->addDescendantBefore(b, nullptr);

    // Both pointers are reused for all three queries without being cleared. The later expectations
    // of null therefore also show that the call overwrites an old result: first goes from a to
    // null, and owner from two to null.
    QVSceneNode* owner = nullptr;
    QVSceneNode* first = nullptr;
    scene->selectObject(a, false, true);
    scene->getInsertOwnerAndFirstNode(&owner, &first);
    EXPECT_EQ(owner, one);
    EXPECT_EQ(first, a);

    // Selections in two groups: no first node; the owner found first in
    // scene order stays ("two" was added last, so it comes first).
    scene->selectObject(b, true, true);
    scene->getInsertOwnerAndFirstNode(&owner, &first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(owner, two);

    // Inside a locked group the new object goes next to the group.
    scene->clearSelection();
    scene->selectObject(a, false, true);
    // Locked only after the child was selected, so the query meets a selected node inside a locked
    // group. The group is a root node, which is why the owner comes back null.
    one->lock();
    scene->getInsertOwnerAndFirstNode(&owner, &first);
    EXPECT_EQ(first, one);
    EXPECT_EQ(owner, nullptr);
}

TEST_F(QVSceneDropZonesTest, RootLevelSelectionsNeitherSetNorCheckTheOwner)
{
    // Added first, so the walk reaches it last: two, b, one, a, loose.
    auto* loose = make<QVImageElement>(kImageElementClass, "loose");
    scene->addRootNode(loose);
    QVGroup* one = addLayer("one");
    QVGroup* two = addLayer("two");
    auto* a = make<QVImageElement>(kImageElementClass, "a");
    auto* b = make<QVImageElement>(kImageElementClass, "b");
    one->addDescendantBefore(a, nullptr);
    two->addDescendantBefore(b, nullptr);

    struct Case {
        const char* what;
        std::vector<QVSceneNode*> selected;
        QVSceneNode* owner;
        QVSceneNode* first;
    };
    // Results follow the scene walk, not the order in the selected list. In the last case the walk
    // meets b first, giving owner two and first b; then a, whose parent is one, which clears first
    // but leaves the owner; loose comes last and changes nothing. In the fourth case two is met
    // first and sets first without an owner, and a then alters neither.
    const Case cases[] = {
        {"a root element after a grouped one", {b, loose}, two, b},
        {"a root group after a grouped element", {b, one}, two, b},
        {"a root element alone", {loose}, nullptr, loose},
        {"a grouped element after a root group", {two, a}, nullptr, two},
        {"another group after a root element", {b, loose, a}, two, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop below only adds to the selection, so without this the nodes of one case would
        // carry over into the next.
        scene->clearSelection();
        for (QVSceneNode* node : c.selected)
            scene->selectObject(node, true, true);
        QVSceneNode* owner = nullptr;
        QVSceneNode* first = nullptr;
        scene->getInsertOwnerAndFirstNode(&owner, &first);
        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(first, c.first);
    }
}

TEST_F(QVSceneDropZonesTest, ASelectedImageMaskPlacesNextToTheNodeOfItsSource)
{
    QVGroup* one = addLayer("one");
    QVGroup* two = addLayer("two");
    // The two elements sit in different groups, so the owner alone already shows which of them the
    // query went to.
    auto* masked = make<QVImageElement>(kImageElementClass, "masked");
    auto* shown = make<QVImageElement>(kImageElementClass, "shown");
    one->addDescendantBefore(masked, nullptr);
    two->addDescendantBefore(shown, nullptr);
    auto* mask = new QVImageMask(nullptr, KWString("Image Mask"), 0);
    masked->addMaskBefore(mask, nullptr);
    QVSceneNode* owner = nullptr;
    QVSceneNode* first = nullptr;

    // No source named: the mask shows its owner.
    scene->selectObject(mask, false, true);
    scene->getInsertOwnerAndFirstNode(&owner, &first);
    EXPECT_EQ(first, masked);
    EXPECT_EQ(owner, one);

    // A named source: next to that node, and asking leaves it as it was.
    mask->getSourceChannel().getImage().setObjectID(shown->getInstanceID());
    const bool enabled = shown->isEnabled(false, false);
    scene->getInsertOwnerAndFirstNode(&owner, &first);
    EXPECT_EQ(first, shown);
    EXPECT_EQ(owner, two);
    EXPECT_EQ(shown->isEnabled(false, false), enabled);
}

TEST_F(QVSceneDropZonesTest, AConvertedElementBecomesAnEffectSourceAndTheTemplateGoes)
{
    QVGroup* layer = addLayer("layer");
    auto* element = make<QVImageElement>(kImageElementClass, "shot");
    layer->addDescendantBefore(element, nullptr);
    // An equal count afterwards shows both that the temporary template was removed and that the
    // element was converted in place instead of being joined by a new one.
    const std::size_t before = scene->getAllImageElements().size();
    scene->convertNodeToEffectOrTitleDropZone(element->getInstanceID(), false, false);
    EXPECT_TRUE(element->isEffectSource());
    EXPECT_EQ(element->getName().toUTF8(), localized("Effect Source Node Name"));
    EXPECT_EQ(scene->getAllImageElements().size(), before) << "the template is gone again";
    EXPECT_TRUE(element->getFootageChannel().testFlag(0x1000000000ull)) << "the host feeds this input";

    // An ID that is not an image element changes nothing.
    scene->convertNodeToEffectOrTitleDropZone(layer->getInstanceID(), false, false);
    scene->convertNodeToBackgroundTypeDropZone(layer->getInstanceID(), true, false);
    EXPECT_EQ(scene->getAllDropZones().size(), 1u);

    // The same element goes from effect source to plain zone, so the flag set by the first
    // conversion has to be cleared by the second.
    scene->convertNodeToBackgroundTypeDropZone(element->getInstanceID(), true, false);
    EXPECT_TRUE(element->isBackgroundDropZone());
    EXPECT_FALSE(element->getFootageChannel().testFlag(0x1000000000ull));
}

TEST_F(QVSceneDropZonesTest, ANewPlainDropZoneIsOneUndoStepAndPublishesItsMedia)
{
    QVGroup* layer = addLayer("layer");
    auto* shot = make<QVImageElement>(kImageElementClass, "shot");
    layer->addDescendantBefore(shot, nullptr);
    scene->selectObject(shot, false, true);
    // Frame 30 differs from the scene start, so the start time checked below can only match if the
    // current time was used.
    scene->setCurrentTime(frames(30));
    // Drops whatever the setup recorded, so the count of 1 at the end belongs to the creation
    // alone.
    undo().removeAllActions();

    const std::uint32_t id = scene->createDropZoneSelected();
    auto* zone = dynamic_cast<QVImageElement*>(scene->getNode(id));
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->isBackgroundDropZone());
    EXPECT_EQ(zone->getParent(), layer) << "placed beside the selection";
    EXPECT_TRUE(zone->isSelected());
    EXPECT_FALSE(shot->isSelected());
    EXPECT_EQ(startOf(zone), 30) << "at the current time";
    EXPECT_FALSE(zone->getFootageChannel().testFlag(0x1000000000ull));
    EXPECT_TRUE(scene->isChannelPublished(&zone->getFootageChannel()));
    // lastUndoName closes the pending event group before it reads the name. It has to run before
    // undoCount, which then counts a finished step.
    EXPECT_EQ(lastUndoName(), localized("Undo New Drop Zone"));
    EXPECT_EQ(undo().undoCount(), 1u);
}

// A plain drop zone: a default-named element takes the plain zone's name with
// an index; the layout is reset only when asked; a zone without real media
// gets the placeholder and "Drop Replaced" 0, one with media keeps it and 1.
TEST_F(QVSceneDropZonesTest, ABackgroundConversionRenamesResetsTheLayoutWhenAskedAndMarksReplacedMedia)
{
    QVGroup* layer = addLayer("layer");
    const std::string plainName = localized("Channel Image Element Drop Zone");
    struct Case {
        const char* what;
        const char* name;
        bool resetLayout;
        bool realMedia;
    };
    // For the default-named cases the name is a localization key; for the others it is the literal
    // name. The elements stay in the scene from case to case, so the second default-named one
    // meets a plain zone name already in use and must get another index.
    const Case cases[] = {
        {"default-named, reset, no media", "Effect Source Node Name", true, false},
        {"default-named again: a new index", "Transition B Node Name", true, false},
        {"own name, kept layout, no media", "shot", false, false},
        {"own name, reset, real media", "shot", true, true},
    };
    std::vector<std::string> plainNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool defaultNamed = std::string(c.name) != "shot";
        // The string returned by localized is a temporary that lives until the end of this full
        // expression, so its c_str stays valid for the call. Storing the pointer first would leave
        // it dangling.
        QVImageElement* element = addLaidOutElement(layer, defaultNamed ? localized(c.name).c_str() : c.name);
        // Set by hand so that finding it cleared after the conversion proves that the renaming did
        // it.
        element->getRootChannel()->setFlag(kQVChannelFlagNameUnset);
        QVFootage* media = c.realMedia ? addShotFootage("shot media") : nullptr;
        if (media) {
            // The size is fixed before the element takes the media, so the footage already
            // measures 640 by 360 when setFootage runs.
            media->getFixedWidthChannel().setValue(kCMTimeZero, 640, false);
            media->getFixedHeightChannel().setValue(kCMTimeZero, 360, false);
            element->setFootage(media, true, 0);
        }
        scene->convertNodeToBackgroundTypeDropZone(element->getInstanceID(), c.resetLayout, false);

        EXPECT_TRUE(element->isBackgroundDropZone());
        const std::string name = element->getName().toUTF8();
        if (defaultNamed) {
            // rfind with position 0 can only match at the start, so this is a prefix test: the
            // plain name followed by any index gives 0, and the plain name further inside the text
            // gives npos.
            EXPECT_EQ(name.rfind(plainName, 0), 0u) << name;
            for (const std::string& earlier : plainNames)
                EXPECT_NE(name, earlier) << "an index makes it unique";
            plainNames.push_back(name);
            EXPECT_FALSE(element->getRootChannel()->testFlag(kQVChannelFlagNameUnset)) << "the name counts as set";
        } else {
            EXPECT_EQ(name, c.name);
        }
        // Always: the drop scale and pan are back at rest.
        EXPECT_EQ(pairOf(element->getDropScaleChannel()), (std::vector<double>{1, 1}));
        EXPECT_EQ(pairOf(element->getDropPanChannel()), (std::vector<double>{0, 0}));
        if (c.resetLayout) {
            EXPECT_EQ(cropOf(*element), (std::vector<double>{0, 0, 0, 0}));
            EXPECT_FALSE(element->isCropped());
            const std::vector<double> scale = scaleOf(*element);
            if (!media) {
                // With media the fit mode's reset then fits the zone to it.
                EXPECT_EQ(pairOf(element->getDropFitFactorChannel()), (std::vector<double>{1, 1}));
                EXPECT_EQ(scale, (std::vector<double>{1, 1, 1})) << "without footage";
            }
            // With media the fitted factor is not pinned to a number, but it must be the same on
            // all three axes; the laid-out scale was uniform too, so this checks shape and not
            // change.
            EXPECT_EQ(scale[0], scale[1]);
            EXPECT_EQ(scale[1], scale[2]);
        } else if (media) {
            EXPECT_EQ(pairOf(element->getDropFitFactorChannel()), (std::vector<double>{2, 3}));
            EXPECT_EQ(cropOf(*element), (std::vector<double>{1, 2, 3, 4}));
            EXPECT_TRUE(element->isCropped());
            EXPECT_EQ(scaleOf(*element), (std::vector<double>{3, 3, 3}));
        } else {
            // The placeholder it is given is fitted into the zone as any new
            // media is: filled at one factor, the crop grown from the
            // zone's own where the picture overhangs.
            const std::vector<double> fit = pairOf(element->getDropFitFactorChannel());
            // The element started with the uneven factor (2, 3). Equal factors show that giving it
            // the placeholder refitted the picture even though no layout reset was asked for.
            EXPECT_EQ(fit[0], fit[1]);
            EXPECT_NE(fit, (std::vector<double>{2, 3}));
            const std::vector<double> crop = cropOf(*element);
            EXPECT_TRUE(element->isCropped());
            // Side i started at i + 1 in addLaidOutElement, so left must still be at least 1 and
            // top at least 4: fitting may add to the crop but not take from it.
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_GE(crop[i], static_cast<double>(i + 1)) << i;
            EXPECT_EQ(scaleOf(*element), (std::vector<double>{3, 3, 3}));
        }
        if (media) {
            EXPECT_EQ(element->getFootage(), media) << "real media stays";
            EXPECT_EQ(element->getDropReplacedChannel().getValueAsInt(kCMTimeZero), 1);
        } else {
            ASSERT_NE(element->getFootage(), nullptr) << "the placeholder is given";
            // The placeholder is recognised by its URL, not by its name or by comparing footage
            // pointers.
            EXPECT_TRUE(QVImageElement::isDefaultDropZoneFootage(element->getFootage()->getURL()));
            EXPECT_EQ(element->getDropReplacedChannel().getValueAsInt(kCMTimeZero), 0);
        }
        EXPECT_EQ(startOf(element), 12) << "the extent is kept";
        EXPECT_EQ(durationOf(element), 40);
    }
}

// A source takes its template's footage when it has none of its own (keeping
// its extent), copies the template's fit factor and drop size, and is put at
// rest: scale 1, drop scale 1, pan 0, no crop.
TEST_F(QVSceneDropZonesTest, AnInputConversionTakesTheTemplatesFootageAndSize)
{
    QVGroup* layer = addLayer("layer");
    // Each pass makes its own element and template, so the second does not depend on what the
    // first left in the scene.
    for (bool ownMedia : {false, true}) {
        SCOPED_TRACE(ownMedia ? "with media of its own" : "without media");
        QVImageElement* element = addLaidOutElement(layer, "shot");
        QVFootage* media = ownMedia ? addShotFootage("shot media") : nullptr;
        if (media)
            element->setFootage(media, true, 0);
        scene->selectObject(element, false, true);
        const std::uint32_t templateID = scene->createEffectSourceDropZone();
        auto* source = dynamic_cast<QVImageElement*>(scene->getNode(templateID));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->getFootage(), nullptr) << "the template has its placeholder";
        // These values differ from the element's own fit factor of (2, 3), so reading (0.5, 0.25)
        // from the element afterwards proves a copy from the template.
        source->getDropFitFactorChannel().setValue(kCMTimeZero, 0.5, 0.25);
        source->getDropWidthChannel().setValue(kCMTimeZero, 640);
        source->getDropHeightChannel().setValue(kCMTimeZero, 360);

        // This call leaves the template in the scene, as the use of source just below requires.
        // convertNodeToEffectOrTitleDropZone, by contrast, leaves no template behind.
        scene->convertNodeToInputTypeDropZone(element->getInstanceID(), templateID,
                                              QVImageElement::kDropZoneEffectSource, false, false);
        EXPECT_TRUE(element->isEffectSource());
        EXPECT_EQ(element->getFootage(), ownMedia ? media : source->getFootage());
        EXPECT_EQ(startOf(element), 12) << "the extent is kept";
        EXPECT_EQ(durationOf(element), 40);
        EXPECT_EQ(pairOf(element->getDropFitFactorChannel()), (std::vector<double>{0.5, 0.25}));
        EXPECT_EQ(element->getDropWidthChannel().getValueAsInt(kCMTimeZero), 640);
        EXPECT_EQ(element->getDropHeightChannel().getValueAsInt(kCMTimeZero), 360);
        // Scale, drop scale, pan and crop are reset, not copied: scale goes from 3 to 1, drop
        // scale from 2 to 1 and pan from (5, 6) to 0.
        EXPECT_EQ(scaleOf(*element), (std::vector<double>{1, 1, 1}));
        EXPECT_EQ(pairOf(element->getDropScaleChannel()), (std::vector<double>{1, 1}));
        EXPECT_EQ(pairOf(element->getDropPanChannel()), (std::vector<double>{0, 0}));
        EXPECT_EQ(cropOf(*element), (std::vector<double>{0, 0, 0, 0}));
        EXPECT_FALSE(element->isCropped());
        EXPECT_TRUE(element->getDropPanChannel().testFlag(0x1000000000ull));
        EXPECT_TRUE(element->getDropScaleChannel().testFlag(0x1000000000ull));
    }
}

// Transition sources: nothing for no element; with createOnly the new
// source's ID; otherwise the element becomes the source and the template
// goes again.
TEST_F(QVSceneDropZonesTest, TransitionConversionCreatesOnlyOrConvertsAndRemovesItsTemplate)
{
    QVGroup* layer = addLayer("layer");
    QVImageElement* element = addLaidOutElement(layer, "shot");
    scene->selectObject(element, false, true);
    const std::size_t elements = scene->getAllImageElements().size();

    // ID 0 stands for no element. Without createOnly there is nothing to convert and nothing to
    // make, so the answer is 0 and the scene keeps its count.
    EXPECT_EQ(scene->convertNodeToTransitionDropZone(0, QVImageElement::kDropZoneTransitionA, false, false), 0u);
    EXPECT_EQ(scene->getAllImageElements().size(), elements) << "nothing made";

    const std::uint32_t made =
        scene->convertNodeToTransitionDropZone(0, QVImageElement::kDropZoneTransitionB, true, false);
    auto* b = dynamic_cast<QVImageElement*>(scene->getNode(made));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isTransitionSourceB());
    EXPECT_EQ(scene->getAllImageElements().size(), elements + 1);

    // A successful conversion answers 0 as well, the same value as the call that did nothing. Only
    // createOnly yields an ID, so a caller must look at the element to know whether it was
    // converted.
    EXPECT_EQ(scene->convertNodeToTransitionDropZone(element->getInstanceID(), QVImageElement::kDropZoneTransitionA,
                                                     false, false),
              0u);
    EXPECT_TRUE(element->isTransitionSourceA());
    EXPECT_EQ(element->getName().toUTF8(), localized("Transition A Node Name"));
    EXPECT_EQ(scene->getAllImageElements().size(), elements + 1) << "the template is gone again";
    // The A source is found as the original element, under its old ID, and B is still the one made
    // earlier: converting one side leaves the other alone.
    EXPECT_EQ(scene->getTransitionA(), element->getInstanceID());
    EXPECT_EQ(scene->getTransitionB(), made);
}

} // namespace
} // namespace qvcommandtest
