// A drop zone's inspector channels: which type selector each document shows
// and the item it reads, which settings show for which zone, the clear
// button, the placeholder and the preview, and the fill and display-aspect
// channels that are written only once they differ from their defaults.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBMediaRefChannel.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvcommandtest {
namespace {

using E = QVImageElement;

// The fixture builds image elements under one shared layer and reads their channels back. Its
// helpers set up a zone in separate steps (flag and type, footage, document type), so a test can
// stop between steps and see what each one changes.
class QVImageElementDropZoneChannelsTest : public SceneCommandTest {
protected:
    // The layer is made on the first call and reused afterwards, so all elements of a test are
    // siblings, and a test that adds none leaves the scene without this layer.
    QVGroup* layer()
    {
        if (!_layer) {
            _layer = make<QVGroup>(kLayerClass, "layer");
            scene->addRootNode(_layer);
        }
        return _layer;
    }
    // Names need not be unique: the table tests add a "zone" per row and keep the earlier ones in
    // the layer. Elements are told apart by pointer or instance ID.
    QVImageElement* addElement(const char* name)
    {
        auto* element = make<QVImageElement>(kImageElementClass, name);
        layer()->addDescendantBefore(element, nullptr);
        return element;
    }
    // Sets the flag and the type but binds no footage. A test that needs media or a placeholder
    // calls bind() next.
    QVImageElement* addZone(const char* name, int type)
    {
        QVImageElement* element = addElement(name);
        element->setIsDropZone(1);
        element->setDropZoneType(type);
        return element;
    }
    /// Binds a footage item of the scene holding the media at `url`.
    QVFootage* bind(QVImageElement* element, const KWURL& url, bool placeholder)
    {
        // A failed replacement is recorded with its path but does not stop the test, and the item
        // the element then holds is returned. Callers that go on to use the result assert that it
        // is not null first.
        EXPECT_TRUE(element->replaceFootage(url, placeholder)) << url.getPath().toUTF8();
        return element->getFootage();
    }
    // The type belongs to the window's document, so it applies to every element in it. The table
    // tests set it before they ask a zone to show or hide its channels.
    void setDocumentType(QVDocumentType type) { window.getDocument()->setDocumentType(type); }
    static bool hidden(const QVChannelBase& channel) { return channel.testFlag(kQVChannelFlagHidden); }
    /// The selectors 331 .. 338 that show.
    static std::vector<std::uint32_t> shownSelectors(const QVImageElement& element)
    {
        std::vector<std::uint32_t> out;
        // Walking the range relies on the eight selector IDs being consecutive, and on each having
        // a channel, since the result is dereferenced unchecked.
        for (std::uint32_t id = E::kDropTypeCompositionID; id <= E::kDropTypeTransitionNoOffID; ++id)
            if (!hidden(*element.getDropTypeSelectorChannel(id)))
                out.push_back(id);
        return out;
    }
    // The item each selector holds, in ID order: slot 0 is selector 331 and slot 7 is 338.
    // Selectors are read whether they show or not.
    static std::array<int, 8> selectorItems(const QVImageElement& element)
    {
        std::array<int, 8> out{};
        for (std::uint32_t id = E::kDropTypeCompositionID; id <= E::kDropTypeTransitionNoOffID; ++id)
            out[id - E::kDropTypeCompositionID] = element.getDropTypeSelectorChannel(id)->getValueAsInt(kCMTimeZero);
        return out;
    }
    /// The project as saved.
    std::string written()
    {
        // The process ID in the name keeps test processes running side by side from writing over
        // each other's project.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("dropzone-channels-" + std::to_string(::getpid()) + ".plxn"))
                                     .string();
        window.getDocument()->save(KWURL(KWString(path)), KWURL(KWString(path)));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The stream is still open here, which POSIX allows. The text was copied out above, so no
        // file is left behind between calls.
        std::filesystem::remove(path);
        return text.str();
    }

    // Null until layer() is first called. GoogleTest builds a new fixture for every test, so no
    // layer carries over from one to the next.
    QVGroup* _layer = nullptr;
};

// Checks the mapping both ways for all eight selectors, including those that a transition document
// does not show: from flag and type to an item, then from the item back to a type.
TEST_F(QVImageElementDropZoneChannelsTest, EverySelectorMirrorsTheTypeAndReadsItBack)
{
    setDocumentType(kQVDocumentTypeTransition);
    struct Row {
        bool dropZone;
        int type;
        // Item 0 means off in 331, 332, 333, 335 and 337, but type 0 in 334, 336 and 338, which
        // have no off item. That is why type 0 gives item 1 in the first group and item 0 in the
        // second.
        std::array<int, 8> items; // 331 .. 338
    };
    // A type that a selector does not offer falls back to item 0. Type 3 is item 2 of 333 and 335
    // and item 1 of 334 and 336, yet item 0 of 337 and 338. Type 7 is offered by none, so its row
    // is all zeros.
    const Row rows[] = {
        {false, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, {true, 0, {1, 1, 1, 0, 1, 0, 1, 0}},
        {true, 1, {0, 0, 0, 0, 0, 0, 2, 1}},  {true, 2, {0, 0, 0, 0, 0, 0, 3, 2}},
        {true, 3, {0, 0, 2, 1, 2, 1, 0, 0}},
        {true, 7, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.dropZone << " type " << row.type);
        QVImageElement* element = addElement("zone");
        element->setIsDropZone(row.dropZone ? 1 : 0);
        element->setDropZoneType(row.type);
        // Called once both the flag and the type are set, so that the items reflect the finished
        // state of the row.
        element->updateDropZoneTypeChannels(false);
        EXPECT_EQ(selectorItems(*element), row.items);
        // Each selector reads back the type (or off) where it has the item.
        for (std::uint32_t id = E::kDropTypeCompositionID; id <= E::kDropTypeTransitionNoOffID; ++id) {
            // The expected value comes from the selector's own value list at the row's item, not
            // from the row's type. For type 3, selector 333 must give entry 2 of its list. For
            // type 7 every selector must give its entry 0, so the 7 itself is not read back.
            const std::vector<int> values = E::getDropTypeSelectorValues(id);
            const int expected = values[static_cast<std::size_t>(row.items[id - E::kDropTypeCompositionID])];
            EXPECT_EQ(element->getDropZoneTypeValueForTypeChannel(id), expected) << id;
        }
    }
    QVImageElement* element = addElement("plain");
    // IDs outside the selector range: 321 is no selector and reads as -1, and 339, one past the
    // last, has no channel.
    EXPECT_EQ(element->getDropZoneTypeValueForTypeChannel(321), -1);
    EXPECT_EQ(element->getDropTypeSelectorChannel(339), nullptr);
    // The selectors are never saved, published or keyframed.
    for (std::uint32_t id = E::kDropTypeCompositionID; id <= E::kDropTypeTransitionNoOffID; ++id) {
        const QVChannelEnum* selector = element->getDropTypeSelectorChannel(id);
        ASSERT_NE(selector, nullptr);
        EXPECT_TRUE(selector->testFlag(kQVChannelFlagNotSaved)) << id;
        EXPECT_TRUE(selector->testFlag(kQVChannelFlagDoNotPublish)) << id;
    }
}

// Real media brings up the selector with an off item, a placeholder the one without. Composition
// and generator documents have no selector without off, so there a placeholder zone shows none at
// all.
TEST_F(QVImageElementDropZoneChannelsTest, EachDocumentShowsItsSelectorWithoutOffForAPlaceholder)
{
    const KWURL placeholderA = E::defaultDropZoneFootageForType(E::kDropZoneTransitionA, false);
    const KWURL placeholder = E::defaultDropZoneFootageForType(E::kDropZonePlain, false);
    // The transition rows bind this image, so an empty URL ends the test here instead of failing
    // in each of them.
    ASSERT_FALSE(placeholderA.isEmpty());
    // The path is joined by the compiler from adjacent literals, so PLEXA_TEST_DATA_DIR has to be
    // defined as a string literal.
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png");
    struct Row {
        QVDocumentType document;
        int type;
        bool holdsPlaceholder;
        // The full list of selectors expected to show. Comparing whole lists also catches a second
        // selector left visible by mistake.
        std::vector<std::uint32_t> shown;
    };
    // The rows come in pairs that differ mainly in the footage. In an effect document, a type 3
    // zone shows 334 with its placeholder and 333 with real media.
    const Row rows[] = {
        {kQVDocumentTypeTransition, 1, true, {338}},  {kQVDocumentTypeTransition, 1, false, {337}},
        {kQVDocumentTypeEffect, 3, true, {334}},      {kQVDocumentTypeEffect, 3, false, {333}},
        {kQVDocumentTypeTitle, 3, true, {336}},       {kQVDocumentTypeTitle, 0, false, {335}},
        {kQVDocumentTypeComposition, 0, true, {}},    {kQVDocumentTypeComposition, 0, false, {331}},
        {kQVDocumentTypeGenerator, 0, true, {}},      {kQVDocumentTypeGenerator, 0, false, {332}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "document " << row.document << " type " << row.type << " "
                                          << row.holdsPlaceholder);
        setDocumentType(row.document);
        QVImageElement* zone = addZone("zone", row.type);
        // The footage is bound before the channels are refreshed, because what the zone holds
        // decides which selector shows. Type 1 takes the transition A image and every other row
        // the plain one. The same flag picks the URL and is passed on to the replacement.
        bind(zone, row.holdsPlaceholder ? (row.type == 1 ? placeholderA : placeholder)
                                        : KWURL(KWString::fromUTF8(media)),
             row.holdsPlaceholder);
        zone->showHideDropZoneChannels(false);
        EXPECT_EQ(shownSelectors(*zone), row.shown);
        if (!row.shown.empty()) {
            // The item shown reads the zone's type.
            const QVChannelEnum* selector = zone->getDropTypeSelectorChannel(row.shown[0]);
            // For type 1 the item differs by selector, 1 in 338 and 2 in 337, but both must
            // translate back to 1. Comparing types rather than items lets one check serve all
            // rows.
            EXPECT_EQ(E::getDropZoneTypeValueForTypeIndex(row.shown[0], selector->getValueAsInt(kCMTimeZero)),
                      row.type);
            EXPECT_EQ(zone->getDropType_ForCurrentProjectType(),
                      E::getDropTypeSelectorForDocumentType(row.document));
        }
    }
    // Transition A in a transition document: index 1 of 338 with its
    // placeholder, index 2 of 337 once real media is dropped.
    setDocumentType(kQVDocumentTypeTransition);
    QVImageElement* a = addZone("A", 1);
    bind(a, placeholderA, true);
    a->showHideDropZoneChannels(false);
    EXPECT_EQ(a->getDropTypeSelectorChannel(338)->getValueAsInt(kCMTimeZero), 1);
    // No refresh is asked for after this second bind, so the change from 338 to 337 has to come
    // from the replacement itself.
    bind(a, KWURL(KWString::fromUTF8(media)), false);
    EXPECT_EQ(shownSelectors(*a), (std::vector<std::uint32_t>{337}));
    EXPECT_EQ(a->getDropTypeSelectorChannel(337)->getValueAsInt(kCMTimeZero), 2);
}

// Fill and the clear button show for every zone. Fit mode and display aspect show for type 0 only,
// media type for type 0 in a transition document, and pan and scale once the zone is marked as
// replaced.
TEST_F(QVImageElementDropZoneChannelsTest, SettingsShowByKindOfZone)
{
    struct Row {
        QVDocumentType document;
        bool dropZone;
        int type;
        bool replaced;
        // The expected visibility after the refresh. Pan and scale share a column because they
        // show and hide together, as do the two fill channels.
        bool mediaType, fitMode, panScale, aspect, fill;
    };
    const Row rows[] = {
        {kQVDocumentTypeComposition, false, 0, false, false, false, false, false, false},
        {kQVDocumentTypeComposition, true, 0, false, false, true, false, true, true},
        {kQVDocumentTypeComposition, true, 0, true, false, true, true, true, true},
        {kQVDocumentTypeTransition, true, 0, false, true, true, false, true, true},
        {kQVDocumentTypeTransition, true, 1, true, false, false, true, false, true},
        {kQVDocumentTypeTransition, true, 2, false, false, false, false, false, true},
        {kQVDocumentTypeEffect, true, 3, true, false, false, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "document " << row.document << " zone " << row.dropZone << " type "
                                          << row.type << " replaced " << row.replaced);
        setDocumentType(row.document);
        QVImageElement* element = addElement("zone");
        element->setIsDropZone(row.dropZone ? 1 : 0);
        element->setDropZoneType(row.type);
        // The mark is written straight into its channel, so a row can be a replaced zone without
        // any media being bound.
        element->getDropReplacedChannel().setValue(kCMTimeZero, row.replaced ? 1.0 : 0.0);
        element->showHideDropZoneChannels(false);
        // The raw zone flag and type stay hidden in every row, even for a zone whose other
        // settings show.
        EXPECT_TRUE(hidden(element->getDropZoneChannel()));
        EXPECT_TRUE(hidden(element->getDropTypeChannel()));
        EXPECT_EQ(!hidden(element->getDropMediaTypeChannel()), row.mediaType);
        EXPECT_EQ(!hidden(element->getDropFitModeChannel()), row.fitMode);
        EXPECT_EQ(!hidden(element->getDropPanChannel()), row.panScale);
        EXPECT_EQ(!hidden(element->getDropScaleChannel()), row.panScale);
        EXPECT_EQ(!hidden(element->getDropUseDisplayAspectChannel()), row.aspect);
        EXPECT_EQ(!hidden(element->getDropFillOpaqueChannel()), row.fill);
        EXPECT_EQ(!hidden(element->getDropFillColorChannel()), row.fill);
        EXPECT_EQ(!hidden(element->getDropClearChannel()), row.dropZone);
        EXPECT_EQ(element->areDropZoneChannelsShown(), row.dropZone);
    }
}

TEST_F(QVImageElementDropZoneChannelsTest, ClearingPutsThePlaceholderBackKeepingTheExtent)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png");
    QVImageElement* zone = addZone("zone", E::kDropZonePlain);
    // The clear below must leave this start of 2 s and duration of 3 s alone, so a replacement
    // that took its extent from the new footage would fail the checks.
    place(zone, secs(2), secs(3));
    QVFootage* real = bind(zone, KWURL(KWString::fromUTF8(media)), false);
    ASSERT_NE(real, nullptr);
    ASSERT_EQ(real->getURL().getFilename().toUTF8(), "frame.png");
    EXPECT_EQ(zone->getTimeExtent().start, secs(2));

    // The button clears through its stub, which acts on the element it
    // belongs to and on drop zones only.
    QVChannelButton& button = zone->getDropClearChannel();
    ASSERT_NE(button.getCallback(), nullptr);
    button.getCallback()(button.getContext());
    // The item is fetched again because clearing binds a different one. The pointer taken before
    // is kept only for comparison.
    QVFootage* cleared = zone->getFootage();
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(cleared, real);
    EXPECT_TRUE(E::isDefaultDropZoneFootage(cleared->getURL()));
    EXPECT_FALSE(zone->isDropZoneReplaced());
    EXPECT_EQ(zone->getTimeExtent().start, secs(2));
    EXPECT_EQ(zone->getTimeExtent().duration, secs(3));

    QVImageElement* plain = addElement("plain");
    bind(plain, KWURL(KWString::fromUTF8(media)), false);
    QVFootage* kept = plain->getFootage();
    plain->getDropClearChannel().getCallback()(plain->getDropClearChannel().getContext());
    EXPECT_EQ(plain->getFootage(), kept) << "not a drop zone: the button does nothing";

    // Without a scene nothing can be opened or replaced.
    QVImageElement alone(nullptr, "alone", 0);
    EXPECT_FALSE(alone.replaceFootage(KWURL(KWString::fromUTF8(media)), false));
    // Opening the file has to fail before the zone lets go of what it holds, as the next check
    // shows.
    EXPECT_FALSE(zone->replaceFootage(KWURL(KWString("/no/such/file.png")), false));
    EXPECT_EQ(zone->getFootage(), cleared) << "a failed replacement changes nothing";
}

/// A host reference whose channel sits in the folder it is made in, told
/// apart by the order it was made in.
class ZoneMediaRef : public RBMediaRefChannel {
public:
    // A parent that is null or not a folder makes the cast give null, and the channel is then made
    // without a parent.
    ZoneMediaRef(QVChannelBase* parent, std::uint32_t id, int serial)
        : serial(serial),
          _channel(new QVChannelBool(false, KWString("media ref"), dynamic_cast<QVChannelFolder*>(parent), id, 0))
    {
    }
    // The parent is asked for now, not remembered from construction, so a channel that was taken
    // out of its folder in the meantime is deleted here.
    ~ZoneMediaRef() override
    {
        if (!_channel->getParent())
            delete _channel;
    }
    // The test looks only at the channel and the serial, so the anchored object and the image are
    // empty answers.
    RBAnchoredObject* anchoredObject() const override { return nullptr; }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime&, int, int, int, int, RBGraphBuildInformation*, int) override
    {
        return nullptr;
    }
    void setFlag(std::uint32_t) override {}
    QVChannelBase* qvChannel() const override { return _channel; }
    // A copy has no folder and carries the negated serial: copying number 2 gives -2. A copy can
    // therefore not pass for a newly made reference in a check on the serial.
    std::shared_ptr<RBMediaRefChannel> copyWithZone() const override
    {
        return std::make_shared<ZoneMediaRef>(nullptr, _channel->getID(), -serial);
    }

    // Counts up from 1 for references made through the host. 0 is used for the one that the test
    // makes itself.
    const int serial;

private:
    QVChannelBase* _channel;
};

// On the host, conversion replaces the zone's reference with a new one. Off the host it keeps the
// one it has. In both cases clearing removes the reference without making another.
TEST_F(QVImageElementDropZoneChannelsTest, ABackgroundZoneTakesAMediaReferenceAndClearingLetsItGo)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png");
    // Counts the media reference channels in the element's footage folder, which shows whether an
    // old channel was left behind. A missing folder counts as 0.
    const auto references = [](QVImageElement& element) {
        const auto* folder =
            dynamic_cast<const QVChannelFolder*>(element.getPropertiesFolder().getChildWithID(E::kFootageFolderID));
        std::size_t n = 0;
        if (folder)
            for (const QVChannelBase* child : folder->getChildren())
                n += child->getID() == E::kMediaRefID ? 1 : 0;
        return n;
    };
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted" : "off the host");
        int made = 0;
        auto host = std::make_shared<HostBridgeFake>();
        host->setHosted(hosted);
        // The counter is captured by reference, so resetting it in the test also restarts the
        // serials.
        host->setMediaRefChannelMaker([&made](QVChannelBase* parent, const std::string&, std::uint32_t id) {
            return std::make_shared<ZoneMediaRef>(parent, id, ++made);
        });
        // The scope is local to the loop body, so each pass runs against its own bridge, hosted or
        // not.
        HostBridge::Scope scope(host);
        QVImageElement* zone = addElement(hosted ? "hosted" : "alone");
        bind(zone, KWURL(KWString::fromUTF8(media)), false);
        // The zone starts from a reference of its own (hosted) or one it was
        // pointed at (off the host), whatever the element was made with.
        ZoneMediaRef pointedAt(nullptr, E::kMediaRefID, 0);
        // Drops whatever was counted while the element was made and its media bound. From here the
        // zone's own reference is number 1 and the next one number 2.
        made = 0;
        if (hosted) {
            zone->makeMediaRef();
            ASSERT_EQ(made, 1);
        } else {
            // This reference lives on the stack of the loop body, so the zone must have let go of
            // it before the pass ends. The clear below does that, and the null check confirms it.
            zone->setMediaRefChannel(&pointedAt);
        }
        // Forgets the calls made during setup, so the counts below cover the conversion alone.
        host->clearCalls();

        scene->convertNodeToBackgroundTypeDropZone(zone->getInstanceID(), true, false);
        ASSERT_TRUE(zone->isBackgroundDropZone());
        auto* reference = dynamic_cast<ZoneMediaRef*>(zone->getMediaRefChannel());
        ASSERT_NE(reference, nullptr);
        if (hosted) {
            EXPECT_EQ(host->callCount("newMediaRefChannel 325"), 1u);
            // The reference from makeMediaRef took serial 1, so 2 proves that the conversion asked
            // the host again. The old one would still read 1, and a copy of it -1.
            EXPECT_EQ(reference->serial, 2) << "a new reference for the background zone";
            EXPECT_EQ(references(*zone), 1u) << "the old one's channel left the footage folder";
        } else {
            EXPECT_EQ(host->callCount("newMediaRefChannel 325"), 0u) << "off the host none is made";
            EXPECT_EQ(reference, &pointedAt) << "and the zone keeps what it has";
        }

        QVChannelButton& button = zone->getDropClearChannel();
        button.getCallback()(button.getContext());
        EXPECT_TRUE(E::isDefaultDropZoneFootage(zone->getFootage()->getURL()));
        EXPECT_EQ(zone->getMediaRefChannel(), nullptr);
        EXPECT_EQ(references(*zone), 0u);
        // The count is unchanged since the conversion: clearing lets the reference go and makes no
        // replacement.
        EXPECT_EQ(made, hosted ? 2 : 0);
    }
}

// Every row binds the same image file, so the placeholder argument, not the URL, must decide
// whether a zone counts as replaced.
TEST_F(QVImageElementDropZoneChannelsTest, RealMediaMarksAZoneReplacedAndItsPlaceholderDoesNot)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png");
    struct Row {
        bool dropZone;
        bool placeholder;
        bool replaced;
    };
    // Anything but a zone keeps the value it had.
    const Row rows[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "zone " << row.dropZone << " placeholder " << row.placeholder);
        QVImageElement* element = addElement("element");
        element->setIsDropZone(row.dropZone ? 1 : 0);
        // A zone starts with the opposite of what is expected: real media starts at 0 and must end
        // true, a placeholder starts at 1 and must end false. Other elements start at the expected
        // value, so any write to it would show.
        element->getDropReplacedChannel().setValue(kCMTimeZero, row.placeholder ? 1.0 : 0.0);
        ASSERT_NE(bind(element, KWURL(KWString::fromUTF8(media)), row.placeholder), nullptr);
        EXPECT_EQ(element->isDropZoneReplaced(), row.replaced);
        // A replaced zone offers its pan and scale.
        EXPECT_EQ(!hidden(element->getDropPanChannel()), row.dropZone && row.replaced);
    }
}

TEST_F(QVImageElementDropZoneChannelsTest, BindingMediaTellsTheDocumentAndUnlinksForRealMedia)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png");
    QVImageElement* a = addElement("a");
    QVImageElement* b = addElement("b");
    // Each element holds its own list of partners, so the link is entered on both sides.
    a->addLinkedID(b->getInstanceID());
    b->addLinkedID(a->getInstanceID());
    QVDocument* document = window.getDocument();
    ASSERT_NE(document->getNotificationManager(), nullptr);
    // Adding and linking the elements may have left notices behind. They are worked off first, so
    // that the one found after the bind can only come from it.
    document->getNotificationManager()->processNotifications();
    ASSERT_FALSE(document->isNotificationPending(0x80000));
    ASSERT_NE(bind(a, KWURL(KWString::fromUTF8(media)), false), nullptr);
    EXPECT_TRUE(document->isNotificationPending(0x80000));
    EXPECT_TRUE(a->getLinkedIDs().empty());
    EXPECT_TRUE(b->getLinkedIDs().empty()) << "the partner lets go too";
}

// Binding a placeholder deletes a linked partner only if it is in the scene, carries the link mark
// and is not locked. Binding real media deletes none and just breaks up the group.
TEST_F(QVImageElementDropZoneChannelsTest, APlaceholderDeletesItsMarkedUnlockedPartners)
{
    const KWURL media(KWString::fromUTF8(std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png")));
    struct Case {
        const char* name;
        bool inScene;
        bool marked;
        bool locked;
        bool placeholder;
        bool deleted;
    };
    const Case cases[] = {
        {"a marked partner goes", true, true, false, true, true},
        {"a partner no longer in the scene is passed over", false, true, false, true, false},
        {"a locked partner stays", true, true, true, true, false},
        {"a partner without the link mark stays", true, false, false, true, false},
        {"real media only leaves the group", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVImageElement* a = addElement("a");
        a->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
        QVImageElement* b = c.inScene ? addElement("b") : nullptr;
        // Without a partner, an ID that the scene does not hold stands in the list, and a lookup
        // of it gives null. The bind has to cope with such a leftover entry.
        const std::uint32_t partnerID = b ? b->getInstanceID() : 0xFFFFFF00u;
        a->addLinkedID(partnerID);
        if (b) {
            b->addLinkedID(a->getInstanceID());
            // Every image element is made with the mark.
            if (!c.marked)
                b->getRootChannel()->resetFoldFlag(kQVSceneNodeFoldLinked);
            if (c.locked)
                b->getRootChannel()->lock(true, true);
        }
        // Empties the undo list, so the name read below and the single undo step belong to the
        // bind and not to the setup.
        undo().removeAllActions();
        ASSERT_NE(bind(a, media, c.placeholder), nullptr);
        // The lookup gives null both for a partner that was deleted and for one that was never
        // there.
        EXPECT_EQ(scene->getNode(partnerID) == nullptr, c.deleted || !c.inScene);
        if (c.deleted) {
            EXPECT_TRUE(a->getLinkedIDs().empty()) << "the partner left the group before it went";
            EXPECT_EQ(lastUndoName(), localized("Undo Footage Replace"));
            undo().undo();
            // The partner is looked up again by ID. The pointer from before the deletion is not
            // used in this branch.
            QVSceneNode* back = scene->getNode(partnerID);
            ASSERT_NE(back, nullptr) << "undo brings the partner back";
            EXPECT_FALSE(back->isLinkOn()) << "and unlinked";
        } else if (!c.placeholder) {
            EXPECT_TRUE(a->getLinkedIDs().empty());
        } else {
            // The list stays as it was, even when the only entry names a partner that the scene
            // does not hold.
            EXPECT_EQ(a->getLinkedIDs(), std::vector<std::uint32_t>{partnerID});
            if (b) {
                EXPECT_EQ(b->isLinkOn(), c.marked) << "a partner that stays keeps its mark as it was";
            }
        }
    }
}

TEST_F(QVImageElementDropZoneChannelsTest, APreviewShowsTheTypesImageUntilTheFootageIsBoundAgain)
{
    const std::string media = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/frame.png");
    QVImageElement* zone = addZone("zone", E::kDropZoneTransitionB);
    place(zone, secs(1), secs(4));
    QVFootage* real = bind(zone, KWURL(KWString::fromUTF8(media)), false);
    ASSERT_NE(real, nullptr);
    zone->getCropChannel().enable(true, false);

    zone->setDropZonePreview();
    ASSERT_NE(zone->getFootage(), real);
    EXPECT_EQ(zone->getFootage()->getURL().getFilename().toUTF8(), "Image_Transition_B_1280x720.png");
    // The crop was on when the preview began and is switched off here, so it can only be on again
    // below if ending the preview restores the earlier state.
    zone->getCropChannel().enable(false, false);

    // The footage to return to is named by its instance ID, so it has to stay in the scene during
    // the preview. The check that follows expects the very same item, not a new one opened from
    // the file.
    zone->unsetDropZonePreview(real->getInstanceID());
    EXPECT_EQ(zone->getFootage(), real);
    EXPECT_TRUE(zone->getCropChannel().isEnabled()) << "the crop comes back as it was";
    EXPECT_EQ(zone->getTimeExtent().start, secs(1));
    EXPECT_EQ(zone->getTimeExtent().duration, secs(4));

    // An item the scene does not hold leaves the footage as it is.
    zone->setDropZonePreview();
    QVFootage* preview = zone->getFootage();
    zone->unsetDropZonePreview(0xFFFFFFF0u);
    EXPECT_EQ(zone->getFootage(), preview);

    // The placeholder re-binds the zone's own item; no new item is made.
    zone->setDropZonePlaceholder();
    EXPECT_EQ(zone->getFootage(), preview);
    EXPECT_TRUE(E::isDefaultDropZoneFootage(preview->getURL()));
}

// Saves the project with the defaults, then with all three values changed, then once more, to show
// that what is written follows the values and that saving does not alter them.
TEST_F(QVImageElementDropZoneChannelsTest, TheFillAndAspectAreWrittenOnlyAwayFromTheirDefaults)
{
    QVImageElement* zone = addZone("zone", E::kDropZonePlain);
    zone->showHideDropZoneChannels(false); // a zone shows its fill and aspect
    const std::string before = written();
    // The whole project text is searched, so none of these may appear anywhere in it. 331 and 338
    // are the first and last of the type selectors, which are not saved at all.
    for (const char* id : {"id=\"328\"", "id=\"329\"", "id=\"323\"", "name=\"Clear\"", "id=\"331\"", "id=\"338\""})
        EXPECT_EQ(before.find(id), std::string::npos) << id;
    // Left at their defaults they stay out of every walk of the project.
    EXPECT_TRUE(zone->getDropFillOpaqueChannel().testFlag(kQVChannelFlagNotSaved));

    // All three values must move off their defaults, since each is expected in the next save on
    // its own account.
    zone->getDropFillOpaqueChannel().setValue(kCMTimeZero, 1.0);
    zone->getDropFillColorChannel().setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceHandle()));
    zone->setUseDisplayAspect(true);
    const std::string after = written();
    for (const char* id : {"id=\"328\"", "id=\"329\"", "id=\"323\""})
        EXPECT_NE(after.find(id), std::string::npos) << id;
    EXPECT_EQ(after.find("name=\"Clear\""), std::string::npos) << "the button holds nothing to save";
    EXPECT_NE(after.find("id=\"328\" flags=\"0\" factoryID="), std::string::npos)
        << "written without the unsaved mark, so a reading keeps it";
    EXPECT_EQ(written(), after) << "a second writing is the same";
    EXPECT_TRUE(zone->useDisplayAspect());
}

} // namespace
} // namespace qvcommandtest
