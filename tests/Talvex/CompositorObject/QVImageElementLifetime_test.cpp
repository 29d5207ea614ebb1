// What a drop zone takes from the scene it joins, what a new element hides,
// and what assigning one element to another takes.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBMediaRefChannel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qvimageelementlifetimetest {

using qvnodetest::NodeTestScene;

const std::string kMedia = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/");

TEST(QVImageElementLifetime, ADropZoneJoiningASceneTakesItsFrame)
{
    struct Row {
        bool inScene;
        int width, height;
        double par;
        // A size of 1 marks a zone as not yet sized, and one such side is enough: 1 x 300 is
        // replaced as a whole by 648 x 480, and the 300 is not kept.
        std::uint32_t zoneWidth, zoneHeight; // before joining
        std::uint32_t wantWidth, wantHeight;
        // The horizontal fit undoes the pixel aspect: 720 pixels at 0.9 make a zone 720 * 0.9 =
        // 648 wide, and 648 * (1 / 0.9) is 720 again. The vertical factor stays 1.
        double wantFitX;
    };
    const Row rows[] = {
        {true, 1920, 1080, 1.0, 1, 1, 1920, 1080, 1.0},
        {true, 720, 480, 0.9, 1, 300, 648, 480, 1.0 / 0.9},
        {true, 1920, 1080, 1.0, 400, 300, 400, 300, 1.0}, // sized already: kept
        {false, 0, 0, 1.0, 1, 1, 720, 486, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height << " par " << row.par << " zone "
                                          << row.zoneWidth << " x " << row.zoneHeight);
        NodeTestScene scene(nullptr, CMTimeMake(1, 30));
        scene.getSettings().width = row.width;
        scene.getSettings().height = row.height;
        scene.getSettings().pixelAspectRatio = row.par;
        scene.getSettings().duration = 90;
        QVImageElement element(nullptr, "zone", 7402);
        // The drop zone switch and the starting size are set before joining, because didAddToScene
        // decides from them whether to take the scene's frame.
        element.setIsDropZone(1);
        element.getDropWidthChannel().setValue(kCMTimeZero, row.zoneWidth);
        element.getDropHeightChannel().setValue(kCMTimeZero, row.zoneHeight);
        // Called directly, so that a row can also pass null. Without a scene to measure, an
        // unsized zone falls back to 720 x 486.
        element.didAddToScene(row.inScene ? &scene : nullptr);
        EXPECT_EQ(element.getDropWidthChannel().getValueAsUint(kCMTimeZero), row.wantWidth);
        EXPECT_EQ(element.getDropHeightChannel().getValueAsUint(kCMTimeZero), row.wantHeight);
        double fx = 0, fy = 0;
        element.getDropFitFactorChannel().getValue(kCMTimeZero, fx, fy);
        EXPECT_DOUBLE_EQ(fx, row.wantFitX);
        EXPECT_DOUBLE_EQ(fy, 1.0);
        // Being a drop zone and joining a scene does not bring the switch into view.
        EXPECT_TRUE(element.getDropZoneChannel().testFlag(kQVChannelFlagHidden));
    }
}

TEST(QVImageElementLifetime, ANewElementHidesItsDropZoneChannels)
{
    QVImageElement element(nullptr, "element", 7502);
    EXPECT_TRUE(element.getDropZoneChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropTypeChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropPanChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(element.getDropClearChannel().testFlag(kQVChannelFlagHidden));
}

TEST(QVImageElementLifetime, ANewElementMakesItsChannelsInTheirOrderAndMarksItsRoot)
{
    QVImageElement element(nullptr, "element", 7503);
    // Lists the child IDs from the given one onward, leaving out whatever stands before it in the
    // folder. If that ID is absent the list is empty and the comparison fails.
    auto ids = [](const QVChannelFolder& folder, std::uint32_t first) {
        std::vector<std::uint32_t> out;
        bool on = false;
        for (const QVChannelBase* child : folder.getChildren()) {
            on = on || child->getID() == first;
            if (on)
                out.push_back(child->getID());
        }
        return out;
    };
    // The order is part of the expectation and is not numeric: 324 comes first, and 309 and 310
    // stand between 302 and 303.
    const std::vector<std::uint32_t> properties{324, 300, 301, 302, 309, 310, 303, 304, 319, 305, 306, 307, 320, 308};
    EXPECT_EQ(ids(element.getPropertiesFolder(), 324), properties);
    const std::vector<std::uint32_t> object{311, 317, 339, 340, 323, 321, 331, 332, 333, 334, 335, 336, 337,
                                            338, 322, 312, 318, 326, 327, 328, 329, 315, 313, 314, 330};
    std::vector<std::uint32_t> zone = ids(element.getObjectFolder(), 311);
    // The media reference's ID is dropped before comparing, so this test does not depend on
    // whether a host supplied one.
    zone.erase(std::remove(zone.begin(), zone.end(), std::uint32_t{QVImageElement::kMediaRefID}), zone.end());
    EXPECT_EQ(zone, object);

    // The image-element mark of the root is part of its default state, and
    // so is every drop-zone channel's hidden state.
    EXPECT_TRUE(element.getRootChannel()->testFoldFlag(0x4000));
    EXPECT_TRUE(element.isLinkOn());
    // The qualified name asks the base class's own check and bypasses any override, so only the
    // root channel's own state counts, not an answer a derived class might give.
    EXPECT_FALSE(element.getRootChannel()->QVChannelBase::isStateModified());
    // The list type is spelled out because the getters return channels of different classes, from
    // which a braced list could not deduce one element type.
    for (const QVChannelBase* channel :
         std::initializer_list<const QVChannelBase*>{&element.getDropZoneChannel(), &element.getDropTypeChannel(),
                                                     &element.getDropPanChannel(), &element.getDropClearChannel()}) {
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagHidden)) << channel->getID();
        EXPECT_FALSE(channel->isStateModified()) << channel->getID();
    }
}

TEST(QVImageElementLifetime, NoZoneIsAPassthroughPlaceholderOrHasAnInputID)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "media", 7621);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString::fromUTF8(kMedia + "frame.png")));
    clip->setVideo(64, 36, 1, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* zone = new QVImageElement(nullptr, "zone", 7622);
    scene.addRootNodeBefore(zone, nullptr);
    zone->setFootage(footage, false, 0);
    zone->setIsDropZone(1);
    zone->getDropWidthChannel().setValue(kCMTimeZero, 300.0);
    // Both setters get values that would show if they were stored, 1 here and 5 for the input ID,
    // yet the zone must still report off and 0.
    zone->setIsPassthroughPlaceholder(1, true);
    zone->setDropZoneInputID(5);
    EXPECT_FALSE(zone->isPassthroughPlaceholder());
    EXPECT_EQ(zone->getDropZoneInputID(), 0u);
    // Reads the channel itself and not the getter, so a stored value behind a getter that answers
    // 0 would be caught. A channel that is absent gives -1.0, which cannot pass for the expected
    // 0.
    auto value = [&](std::uint32_t id) {
        auto* channel = dynamic_cast<QVChannel*>(zone->getObjectFolder().getChildWithID(id));
        return channel ? channel->getValueAsDouble(kCMTimeZero) : -1.0;
    };
    EXPECT_EQ(value(QVImageElement::kPassthroughPlaceholderID), 0.0) << "kept as read, never set";
    EXPECT_EQ(value(QVImageElement::kDropInputID), 0.0);
    // The inspector's reset of the switch leaves the zone as it is.
    zone->resetIsPassthroughPlaceholder();
    EXPECT_EQ(zone->getDropWidthChannel().getValueAsUint(kCMTimeZero), 300u);
}

TEST(QVImageElementLifetime, TheFixUpsRecordTheMediaTheElementNowHolds)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "media", 7611);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString::fromUTF8(kMedia + "frame.png")));
    clip->setVideo(64, 36, 1, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 7612);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    // Plants a wrong URL and a duration of 7/30 after the footage is bound, so a match below
    // cannot be left over from setFootage.
    element->setRecordedMedia(KWURL(KWString("/elsewhere/old.mov")), CMTimeMake(7, 30));
    element->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(45, 30)), true);
    element->updatePropertiesFromFootage();
    EXPECT_EQ(element->getRecordedMediaURL(), footage->getURL());
    // The recorded duration follows the element's extent of 45/30, or 1.5 seconds, and not the
    // clip's single frame of 1/30.
    EXPECT_EQ(CMTimeCompare(element->getRecordedMediaDuration(), CMTimeMake(45, 30)), 0);
}

TEST(QVImageElementLifetime, AssigningTakesTheMediaAndZoneButKeepsTheSelectorsAndTheButton)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "media", 7601);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString::fromUTF8(kMedia + "frame.png")));
    clip->setVideo(64, 36, 1, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* source = new QVImageElement(nullptr, "source", 7602);
    auto* target = new QVImageElement(nullptr, "target", 7603);
    scene.addRootNodeBefore(source, nullptr);
    scene.addRootNodeBefore(target, nullptr);
    source->setFootage(footage, false, 0);
    source->setIsDropZone(1);
    source->setDropZoneReplaced(true);
    source->getDropWidthChannel().setValue(kCMTimeZero, 300.0);
    // The two selectors are set apart, 0 on the target and 1 on the source, so a selector copied
    // by mistake would read 1 afterwards.
    QVChannelEnum* selector = target->getDropTypeSelectorChannel(QVImageElement::kDropTypeCompositionID);
    QVChannelEnum* sourceSelector = source->getDropTypeSelectorChannel(QVImageElement::kDropTypeCompositionID);
    selector->setValue(kCMTimeZero, 0.0);
    sourceSelector->setValue(kCMTimeZero, 1.0);

    // Assigned through the base class, as code that knows only scene nodes would do it. The checks
    // below hold only if the call still reaches the image element's own part.
    static_cast<QVSceneNode&>(*target) = *source;
    EXPECT_EQ(target->getFootage(), footage);
    EXPECT_TRUE(target->isDropZone());
    EXPECT_TRUE(target->isDropZoneReplaced());
    EXPECT_EQ(target->getDropWidthChannel().getValueAsUint(kCMTimeZero), 300u);
    EXPECT_EQ(selector->getValueAsInt(kCMTimeZero), 0) << "the selectors stay the element's own";
    QVChannelButton& button = target->getDropClearChannel();
    ASSERT_NE(button.getCallback(), nullptr);
    // The context is a plain pointer to the element the button acts on. Copied from the source, it
    // would make the target's button clear the source.
    EXPECT_EQ(button.getContext(), target) << "the button clears this element";
    EXPECT_FALSE(target->hasBeenRetimedFromLastHash());
}

/// A host's media reference: a channel of its own made in the folder it is
/// given, counted while it lives.
class HostMediaRef : public RBMediaRefChannel {
public:
    // Keeps a reference to the test's counter, so the counter must outlive each media reference.
    // The parent may be null, as it is for a copy; the cast then gives null and the channel starts
    // outside any folder.
    HostMediaRef(QVChannelBase* parent, std::uint32_t id, int& alive) : _alive(alive), _id(id)
    {
        ++_alive;
        _channel = new QVChannelBool(false, KWString("media ref"), dynamic_cast<QVChannelFolder*>(parent), id, 0);
    }
    ~HostMediaRef() override
    {
        --_alive;
        // The channel is deleted on the next line, so whoever drops the last reference must first
        // have taken it out of its folder, which would otherwise list a deleted child.
        EXPECT_EQ(_channel->getParent(), nullptr) << "a reference goes only once its channel left its folder";
        delete _channel;
    }
    RBAnchoredObject* anchoredObject() const override { return nullptr; }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime&, int, int, int, int, RBGraphBuildInformation*, int) override
    {
        return nullptr;
    }
    // Flags add up, so the value read later shows every bit that was ever set, not just the last
    // call.
    void setFlag(std::uint32_t flag) override { flags |= flag; }
    QVChannelBase* qvChannel() const override { return _channel; }
    // The copy comes without a folder and with its flags at 0. The element making the copy has to
    // place the channel and set the flags again, which the test checks on the copied element.
    std::shared_ptr<RBMediaRefChannel> copyWithZone() const override
    {
        auto copy = std::make_shared<HostMediaRef>(nullptr, _id, _alive);
        copy->copiedFrom = this;
        return copy;
    }

    std::uint32_t flags = 0;
    // Kept only to compare identities; it does not keep the source alive.
    const HostMediaRef* copiedFrom = nullptr;

private:
    int& _alive;
    std::uint32_t _id;
    // Created and deleted by this object, even while a folder lists it as a child.
    QVChannelBase* _channel = nullptr;
};

QVChannelFolder& footageFolder(QVImageElement& element)
{
    auto* folder =
        dynamic_cast<QVChannelFolder*>(element.getPropertiesFolder().getChildWithID(QVImageElement::kFootageFolderID));
    EXPECT_NE(folder, nullptr);
    return *folder;
}

// Counts direct children instead of looking one up, because a lookup returns a single channel and
// would hide a duplicate.
std::size_t childrenWithID(const QVChannelFolder& folder, std::uint32_t id)
{
    std::size_t n = 0;
    for (const QVChannelBase* child : folder.getChildren())
        n += child->getID() == id ? 1 : 0;
    return n;
}

TEST(QVImageElementLifetime, AHostedElementMakesCopiesAndReleasesItsMediaReference)
{
    // Declared ahead of the host and the elements, so it is still there when the last reference
    // counts itself out.
    int alive = 0;
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    // Stands in for the host's maker: it checks the localized name the element passes and builds
    // the reference in the folder it is given.
    host->setMediaRefChannelMaker([&alive](QVChannelBase* parent, const std::string& name, std::uint32_t id) {
        EXPECT_EQ(name, QVLocalizedString("Channel Image Element Reelbase Media Ref").toUTF8());
        return std::make_shared<HostMediaRef>(parent, id, alive);
    });
    // Host mode and the maker are set up before this, and the element is built after it, since
    // construction makes the reference at once.
    HostBridge::Scope scope(host);
    {
        QVImageElement element(nullptr, "zone", 7410);
        EXPECT_EQ(alive, 1);
        std::vector<std::string> made;
        // Keeps only the calls that begin with newMediaRefChannel, so other calls to the host do
        // not matter but a second request would show.
        for (const std::string& call : host->calls())
            if (call.rfind("newMediaRefChannel", 0) == 0)
                made.push_back(call);
        EXPECT_EQ(made, std::vector<std::string>{"newMediaRefChannel 325"});
        auto* reference = dynamic_cast<HostMediaRef*>(element.getMediaRefChannel());
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->flags, 2u) << "kept out of the host's published parameters";
        EXPECT_EQ(reference->qvChannel()->getParent(), &footageFolder(element));
        {
            // The inner block ends the copy's life before the count is read again: 1, then 2 with
            // the copy, then back to 1.
            QVImageElement copy(element, 0);
            EXPECT_EQ(alive, 2) << "the copy holds a reference of its own";
            auto* copied = dynamic_cast<HostMediaRef*>(copy.getMediaRefChannel());
            ASSERT_NE(copied, nullptr);
            EXPECT_EQ(copied->copiedFrom, reference);
            // The bits were not carried over by copyWithZone, so a 2 here means the element set
            // them on the copy itself.
            EXPECT_EQ(copied->flags, 2u);
            EXPECT_EQ(copied->qvChannel()->getParent(), &footageFolder(copy));
            EXPECT_EQ(childrenWithID(footageFolder(copy), QVImageElement::kMediaRefID), 1u)
                << "no clone of the source's channel beside it";
        }
        EXPECT_EQ(alive, 1) << "the copy let its reference go";

        // Making one again lets the old one go; releasing takes the channel out.
        element.makeMediaRef();
        EXPECT_EQ(alive, 1);
        // One channel, not two: the old one has to leave the folder before or as the new one takes
        // its place.
        EXPECT_EQ(childrenWithID(footageFolder(element), QVImageElement::kMediaRefID), 1u);
        element.releaseMediaRef();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(element.getMediaRefChannel(), nullptr);
        EXPECT_EQ(childrenWithID(footageFolder(element), QVImageElement::kMediaRefID), 0u);
        // Copying does not ask the host for a new reference when the source has none, even though
        // a host is in scope.
        QVImageElement none(element, 0);
        EXPECT_EQ(none.getMediaRefChannel(), nullptr) << "nothing to copy";
        // Made once more so that the element's destructor has a reference to let go, which the
        // count after the block checks.
        element.makeMediaRef();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0) << "an element lets its reference go when it goes";
}

TEST(QVImageElementLifetime, OffTheHostAnElementHasNoMediaReference)
{
    // No host scope is opened here, so the constructor makes no reference and also leaves no empty
    // channel with its ID in the folder.
    QVImageElement element(nullptr, "zone", 7411);
    EXPECT_EQ(element.getMediaRefChannel(), nullptr);
    EXPECT_EQ(childrenWithID(footageFolder(element), QVImageElement::kMediaRefID), 0u);
}

} // namespace qvimageelementlifetimetest
