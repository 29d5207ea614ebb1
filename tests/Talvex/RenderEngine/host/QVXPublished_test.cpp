// Published parameters through the host interface: listing, the setters by
// name, a dictionary of settings and the front-camera values, on shapes
// whose channels a new document publishes.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXValue.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <Contourkit/QVShape.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qvxpublished_test {

// createSceneNode picks the class by this ID; the fixture expects a QVGroup for it.
const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
// Stands for QVRigWidget in the same way; the rig tests cast the created node to that type.
const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

// Builds a scene with one layer that holds two rotoshapes. A test publishes some of their channels
// under names, calls the host functions with those names, and reads the channels themselves to see
// what was really changed.
class QVXPublishedTest : public ::testing::Test {
protected:
    QVXPublishedTest()
    {
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        scene = doc ? doc->document->getScene() : nullptr;
        // Leaving here keeps published null, which the tests that publish check first.
        if (!scene || !scene->getPublishSettings())
            return;
        layer = dynamic_cast<QVGroup*>(theApp->createSceneNode(kLayerClass, KWString("layer"), 0));
        scene->addRootNode(layer);
        // The loop variable is a reference to the array's pointer, so the assignment fills shapes
        // itself.
        for (QVRotoshape*& shape : shapes) {
            shape = dynamic_cast<QVRotoshape*>(
                theApp->createSceneNode(qvChanRefClassID::kRotoshape, KWString("shape"), 0));
            layer->addDescendantBefore(shape, nullptr);
        }
        // Assigned last, so a published that isn't null also tells that the layer and the shapes
        // have been set up.
        published = scene->getPublishSettings();
    }
    ~QVXPublishedTest() override
    {
        // A new document was never counted as loaded: free it without the count.
        QVXFreeDocument(doc, 1, 0);
        // The document goes before the library, and the interaction is uninstalled while the
        // member it points to still exists.
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    /// Publishes channel under name.
    void publish(QVChannelBase* channel, const char* name)
    {
        // After the last one published: the list keeps the order of publishing.
        QVChannelBase* proxy = published->addChannel(channel, false, _lastProxy);
        // In a helper a failing ASSERT leaves only publish(), not the test that called it.
        ASSERT_NE(proxy, nullptr) << name;
        // This name is what the host functions search for. It need not be unique: several tests
        // publish two channels as "Closed".
        proxy->setName(KWString(name));
        // Serves as the insertion point for the next call, and gives tests the proxy they have
        // just made.
        _lastProxy = proxy;
    }
    // i must be 0 or 1; the index isn't checked.
    QVShape& shape(int i) { return shapes[i]->getShape(); }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    QVXDocumentRef* doc = nullptr;
    QVScene* scene = nullptr;
    QVPublishSettings* published = nullptr;
    QVRotoshape* shapes[2] = {nullptr, nullptr};
    QVGroup* layer = nullptr;
    // Null until something is published, so the first addChannel call gets no predecessor.
    QVChannelBase* _lastProxy = nullptr;
};

TEST_F(QVXPublishedTest, TwoProxiesOfANameChangeTogether)
{
    ASSERT_NE(published, nullptr);
    publish(shape(0).getClosedChannel(), "Closed");
    publish(shape(1).getClosedChannel(), "Closed");
    // One call has to reach both targets, because it goes through every visible proxy of the name
    // and doesn't stop at the first.
    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Closed"), true), QVX_SUCCESS);
    EXPECT_EQ(shape(0).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(shape(1).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Closed"), false), QVX_SUCCESS);
    EXPECT_EQ(shape(1).getClosedChannel()->getValueAsInt(kCMTimeZero), 0);
    // The wrong class, or a name nobody publishes.
    EXPECT_EQ(QVXSetPublishedRGBColor(doc, KWString("Closed"), 1, 0, 0), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Open"), true), QVX_NOT_DONE);
    // A missing document is reported with another code than a name that matches nothing.
    EXPECT_EQ(QVXSetPublishedCheckBox(nullptr, KWString("Closed"), true), QVX_INVALID_ARGUMENT);

    QVChannel* proxy = nullptr;
    // Unlike the setters, the lookup yields a single proxy: the first of the name, as its target
    // shows below.
    EXPECT_EQ(__QVXGetPublishedChannel(doc, KWString("Closed"), &proxy), 0);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(published->getTargetChannelForProxy(proxy), shape(0).getClosedChannel());
}

TEST_F(QVXPublishedTest, HiddenProxiesAreNeitherListedNorSet)
{
    ASSERT_NE(published, nullptr);
    publish(shape(0).getClosedChannel(), "Closed");
    publish(shape(1).getClosedChannel(), "Closed");
    // The second proxy is hidden from the host.
    _lastProxy->setFlags(_lastProxy->getFlags() | kQVChannelFlagHidden);
    // Hiding leaves the link from proxy to target intact, so it must be the flag alone that keeps
    // the second channel from being set.
    ASSERT_EQ(published->getTargetChannelForProxy(_lastProxy), shape(1).getClosedChannel());
    // Both channels start at 0, so a 1 afterwards can only come from the setter.
    shape(0).getClosedChannel()->setValue(kCMTimeZero, 0.0);
    shape(1).getClosedChannel()->setValue(kCMTimeZero, 0.0);

    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Closed"), true), QVX_SUCCESS);
    EXPECT_EQ(shape(0).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(shape(1).getClosedChannel()->getValueAsInt(kCMTimeZero), 0);

    // One dictionary: the visible proxy's.
    std::unique_ptr<QVXValue> list = QVXGetPublishedSettings(doc);
    ASSERT_NE(list, nullptr);
    // Two proxies are published and one is hidden, so a single entry remains.
    ASSERT_EQ(list->items().size(), 1u);
    EXPECT_EQ(list->items()[0].find("GQEffectParam_NameKey")->asString(), "Closed");

    // Hidden alone: the name is not published.
    QVChannelBase* first = published->getProxyChannelForTarget(shape(0).getClosedChannel());
    ASSERT_NE(first, nullptr);
    first->setFlags(first->getFlags() | kQVChannelFlagHidden);
    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Closed"), false), QVX_NOT_DONE);
    // Still the 1 from the first setter call: with both proxies hidden, the false didn't arrive.
    EXPECT_EQ(shape(0).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    QVChannel* proxy = nullptr;
    EXPECT_EQ(__QVXGetPublishedChannel(doc, KWString("Closed"), &proxy), QVX_NOT_DONE);
    // When the name isn't found, the output pointer keeps the null it was given.
    EXPECT_EQ(proxy, nullptr);
}

TEST_F(QVXPublishedTest, PopupsByItemIndexWithinTheItems)
{
    ASSERT_NE(published, nullptr);
    QVChannelEnum& mode = *shape(0).getInterpolationChannel();
    publish(&mode, "Mode");
    // Valid item indexes run from 0 to count - 1, so count itself is the first one to be refused.
    const std::uint32_t count = mode.getNumberOfStrings();
    // Index 1 is chosen below, which takes at least two items.
    ASSERT_GT(count, 1u);
    const double before = mode.getValueAsDouble(kCMTimeZero);
    EXPECT_EQ(QVXSetPublishedPopup(doc, KWString("Mode"), count), QVX_NOT_DONE);
    // A refused index leaves the value as it was; it isn't clamped to the last item.
    EXPECT_EQ(mode.getValueAsDouble(kCMTimeZero), before);
    EXPECT_EQ(QVXSetPublishedPopup(doc, KWString("Mode"), 1), QVX_SUCCESS);
    // The channel stores the item's tag if there are tags and otherwise the index, so choosing
    // item 1 without tags stores 1.0.
    EXPECT_EQ(mode.getValueAsDouble(kCMTimeZero), mode.hasTags() ? mode.getTag(1) : 1.0);
}

TEST_F(QVXPublishedTest, TheListHasOneDictionaryPerTargetAndType)
{
    ASSERT_NE(published, nullptr);
    QVChannelEnum& mode = *shape(0).getInterpolationChannel();
    // Without tags the popup's dictionary has its short form; the tags set further down bring the
    // longer one.
    mode.clearTags();
    publish(shape(0).getClosedChannel(), "Closed");
    publish(&mode, "Mode");
    publish(shape(0).getStrokeOffsetChannel(), "Offset");
    publish(shape(0).getFillColorChannel(), "Fill");
    // Set after publishing: the list reads the channel's present value, so 2.5 is expected in it.
    shape(0).getStrokeOffsetChannel()->setValue(kCMTimeZero, 2.5);

    const std::unique_ptr<QVXValue> list = QVXGetPublishedSettings(doc);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->kind(), QVXValue::Kind::array);
    ASSERT_EQ(list->items().size(), 4u);
    struct Row {
        const char* name;
        const char* type;
        std::size_t keys;
    };
    // Name, type and value make three keys. The checkbox has a channel reference as its fourth.
    const Row rows[] = {{"Closed", "effect.param.bool", 4},
                        {"Mode", "effect.param.enum", 3}, // no item values: no values array, no reference
                        {"Offset", "effect.param.double", 3},
                        {"Fill", "effect.param.color", 4}};
    for (std::size_t i = 0; i < 4; ++i) {
        const QVXValue& d = list->items()[i];
        ASSERT_NE(d.find("GQEffectParam_NameKey"), nullptr);
        EXPECT_EQ(d.find("GQEffectParam_NameKey")->asString(), rows[i].name);
        EXPECT_EQ(d.find("GQEffectParam_TypeKey")->asString(), rows[i].type);
        // Comparing the number of entries also catches a key that was added without being
        // expected.
        EXPECT_EQ(d.entries().size(), rows[i].keys) << rows[i].name;
        ASSERT_NE(d.find("GQEffectParam_ValueKey"), nullptr);
    }
    EXPECT_EQ(list->items()[2].find("GQEffectParam_ValueKey")->asDouble(), 2.5);
    EXPECT_EQ(list->items()[3].find("GQEffectParam_ValueKey")->kind(), QVXValue::Kind::color);
    EXPECT_FALSE(list->items()[0].find("GQEffectParam_ChanRefKey")->asString().empty());

    // Item values add the array and the reference.
    mode.setTags(std::vector<std::int32_t>(mode.getNumberOfStrings(), 0));
    // The list is built anew for each call, so the tags show up only in this second one. "Mode" is
    // still at index 1.
    const std::unique_ptr<QVXValue> tagged = QVXGetPublishedSettings(doc);
    ASSERT_NE(tagged, nullptr);
    EXPECT_NE(tagged->items()[1].find("GQEffectParam_ValuesArrayKey"), nullptr);
    EXPECT_NE(tagged->items()[1].find("GQEffectParam_ChanRefKey"), nullptr);

    QVXDocumentRef empty;
    // Without a document the answer is null, not an empty array.
    EXPECT_EQ(QVXGetPublishedSettings(&empty), nullptr);
}

TEST_F(QVXPublishedTest, SettingsByNameADottedNameIsOneKey)
{
    ASSERT_NE(published, nullptr);
    // The dot is part of the name and is not read as a path.
    publish(shape(0).getStrokeOffsetChannel(), "Stroke.Offset");
    publish(shape(1).getClosedChannel(), "Closed");
    publish(shape(1).getFillColorChannel(), "Fill");

    QVXValue unknown = QVXValue::dictionary();
    unknown.set("Nobody", QVXValue::real(3.0));
    // If no key matches a published name, nothing is set and the caller is told so.
    EXPECT_EQ(QVXSetPublishedSettings(doc, unknown), QVX_NOT_DONE);

    QVXValue settings = QVXValue::dictionary();
    settings.set("Stroke.Offset", QVXValue::real(7.5));
    // A checkbox takes its value from an integer here; each value is converted to what the target
    // channel needs.
    settings.set("Closed", QVXValue::integer(1));
    settings.set("Fill", QVXValue::color(0.0, 0.5, 1.0));
    EXPECT_EQ(QVXSetPublishedSettings(doc, settings), QVX_SUCCESS);
    EXPECT_EQ(shape(0).getStrokeOffsetChannel()->getValueAsDouble(kCMTimeZero), 7.5);
    EXPECT_EQ(shape(1).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    const KWColor fill = shape(1).getFillColorChannel()->getColor(kCMTimeZero);
    // Colour components are compared with a small tolerance, not for exact equality.
    EXPECT_NEAR(fill.getGreen(), 0.5, 1e-6);
    EXPECT_NEAR(fill.getBlue(), 1.0, 1e-6);

    EXPECT_EQ(QVXSetPublishedRGBColor(doc, KWString("Fill"), 1.0, 0.0, 0.0), QVX_SUCCESS);
    EXPECT_NEAR(shape(1).getFillColorChannel()->getColor(kCMTimeZero).getRed(), 1.0, 1e-6);
}

TEST_F(QVXPublishedTest, FrontCameraValues)
{
    ASSERT_NE(published, nullptr);
    // The front-camera functions find their parameters by published name, so two plain double
    // channels can serve as targets. They belong to different shapes, which keeps the two writes
    // apart.
    QVChannelDouble& roll = *shape(0).getStrokeOffsetChannel();
    QVChannelDouble& w = *shape(1).getStrokeOffsetChannel();
    // Nothing published yet.
    EXPECT_EQ(QVXSetPellixRollRadians(doc, M_PI), QVX_NOT_DONE);
    EXPECT_EQ(QVXEquirectProjectFilterSetQuaternion(doc, nullptr, 0.1, 0.2, 0.3, 0.4), QVX_NOT_DONE);

    publish(&roll, "PellixDeviceRollAngle");
    EXPECT_EQ(QVXSetPellixRollRadians(doc, M_PI), QVX_SUCCESS);
    // The angle arrives as a fraction of a full turn: pi / (2 * pi) = 0.5.
    EXPECT_DOUBLE_EQ(roll.getValueAsDouble(kCMTimeZero), 0.5);

    // Only W published: 0, and only W set.
    publish(&w, "PellixEffectQuaternionW");
    // W is the last of the four numbers. The other three have no published parameter and are
    // passed over without making the call fail.
    EXPECT_EQ(QVXEquirectProjectFilterSetQuaternion(doc, nullptr, 0.1, 0.2, 0.3, 0.4), QVX_SUCCESS);
    EXPECT_DOUBLE_EQ(w.getValueAsDouble(kCMTimeZero), 0.4);
    // The roll keeps its 0.5, so the quaternion call wrote nothing to it.
    EXPECT_DOUBLE_EQ(roll.getValueAsDouble(kCMTimeZero), 0.5);

    publish(shape(0).getClosedChannel(), "PellixEffectUsesCameraFacing");
    EXPECT_EQ(QVXEquirectProjectFilterSetFrontFacing(doc, nullptr, 1), QVX_SUCCESS);
    EXPECT_EQ(shape(0).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
}

TEST_F(QVXPublishedTest, DisablingTheObjectOfAPublishedParameter)
{
    ASSERT_NE(published, nullptr);
    publish(shape(0).getStrokeOffsetChannel(), "Offset");
    ASSERT_TRUE(shapes[0]->isEnabled());
    // The object is reached through the parameter: from the name to the proxy, to its target
    // channel, to the shape that owns it. true disables, false enables again.
    EXPECT_EQ(QVXDisableElementWithPublishedParam(doc, KWString("Offset"), true), QVX_SUCCESS);
    EXPECT_FALSE(shapes[0]->isEnabled());
    EXPECT_EQ(QVXDisableElementWithPublishedParam(doc, KWString("Offset"), false), QVX_SUCCESS);
    EXPECT_TRUE(shapes[0]->isEnabled());
    EXPECT_EQ(QVXDisableElementWithPublishedParam(doc, KWString("Other"), true), QVX_NOT_DONE);
}

TEST_F(QVXPublishedTest, ProxiesInTheFoldersOfThePublishedListAreListedInPlaceAndSet)
{
    ASSERT_NE(published, nullptr);
    publish(shape(0).getClosedChannel(), "Outer");
    publish(shape(1).getClosedChannel(), "Inner");
    QVChannelBase* inner = _lastProxy;
    // The publisher's folder comes first in the list; the second proxy is
    // moved into it.
    QVChannelFolder* folder = published->createFolder();
    ASSERT_NE(folder, nullptr);
    folder->push_back(inner);
    // push_back has to move the proxy, not add a second entry for it; its parent shows that it
    // did.
    ASSERT_EQ(inner->getParent(), folder);
    // The move must not break the link to the target, since the setter below depends on it.
    ASSERT_EQ(published->getTargetChannelForProxy(inner), shape(1).getClosedChannel());
    shape(1).getClosedChannel()->setValue(kCMTimeZero, 0.0);

    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Inner"), true), QVX_SUCCESS);
    EXPECT_EQ(shape(1).getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    QVChannel* proxy = nullptr;
    EXPECT_EQ(__QVXGetPublishedChannel(doc, KWString("Inner"), &proxy), QVX_SUCCESS);
    // The search goes down into folders and returns the very proxy that was moved.
    EXPECT_EQ(proxy, inner);

    // In list order: the folder's proxy, then the one after the folder.
    std::unique_ptr<QVXValue> list = QVXGetPublishedSettings(doc);
    ASSERT_NE(list, nullptr);
    // The folder gives no dictionary of its own; only the two proxies inside and after it count.
    ASSERT_EQ(list->items().size(), 2u);
    // "Outer" was published first but is listed second, because the order follows the place in the
    // list and not the time of publishing.
    EXPECT_EQ(list->items()[0].find("GQEffectParam_NameKey")->asString(), "Inner");
    EXPECT_EQ(list->items()[1].find("GQEffectParam_NameKey")->asString(), "Outer");
}

TEST_F(QVXPublishedTest, AProxyWhoseChannelIsGoneIsStillPublishedButSetsNothing)
{
    ASSERT_NE(published, nullptr);
    publish(shape(0).getStrokeOffsetChannel(), "Offset");
    QVChannelBase* proxy = _lastProxy;
    // The proxy's entry number points past the entries: its channel is gone.
    auto* entry = dynamic_cast<QVChannel*>(proxy);
    ASSERT_NE(entry, nullptr);
    // A proxy's own value is the number of its entry. Only one channel has been published, so 99
    // refers to none.
    entry->setValue(kCMTimeZero, 99.0);
    ASSERT_EQ(published->getTargetChannelForProxy(proxy), nullptr);

    QVChannel* found = nullptr;
    EXPECT_EQ(__QVXGetPublishedChannel(doc, KWString("Offset"), &found), QVX_SUCCESS);
    // The lookup needs only the proxy and its name, so it succeeds although there is no target.
    EXPECT_EQ(found, proxy);
    // The first proxy of the name is handled even without its object.
    EXPECT_EQ(QVXDisableElementWithPublishedParam(doc, KWString("Offset"), true), QVX_SUCCESS);
    // Success above doesn't mean that something was disabled: without a target no object could be
    // reached, and the shape stays enabled.
    EXPECT_TRUE(shapes[0]->isEnabled());
    EXPECT_EQ(QVXSetPublishedCheckBox(doc, KWString("Offset"), true), QVX_NOT_DONE);
    // A dictionary naming it sets nothing either (with its channel it would set the offset).
    EXPECT_EQ(QVXSetPublishedSettings(doc, [] { QVXValue d = QVXValue::dictionary(); d.set("Offset", QVXValue::real(5)); return d; }()), QVX_NOT_DONE);
    std::unique_ptr<QVXValue> list = QVXGetPublishedSettings(doc);
    ASSERT_NE(list, nullptr);
    // The proxy is left out for want of a target, but the document is valid, so the answer is an
    // empty array and not null.
    EXPECT_TRUE(list->items().empty());
}

TEST(QVXValue, NumbersConvertAndDictionariesKeepTheirOrder)
{
    // Conversion cuts off the fraction: 2.9 becomes 2, not 3.
    EXPECT_EQ(QVXValue::real(2.9).asInteger(), 2);
    EXPECT_EQ(QVXValue::boolean(true).asDouble(), 1.0);
    EXPECT_EQ(QVXValue::integer(-3).asDouble(), -3.0);
    // A string has no number to give and reads as 0.
    EXPECT_EQ(QVXValue::string("x").asDouble(), 0.0);
    QVXValue d = QVXValue::dictionary();
    d.set("b", QVXValue::integer(1));
    d.set("a.b", QVXValue::integer(2));
    // Setting an existing key replaces its value in place: there are still two entries, and "b"
    // stays first, now with 3.
    d.set("b", QVXValue::integer(3));
    ASSERT_EQ(d.entries().size(), 2u);
    EXPECT_EQ(d.entries()[0].key, "b");
    EXPECT_EQ(d.find("b")->asInteger(), 3);
    EXPECT_EQ(d.find("a.b")->asInteger(), 2);
    // Keys are compared whole, so "a.b" doesn't make "a" findable.
    EXPECT_EQ(d.find("a"), nullptr);
}

TEST_F(QVXPublishedTest, AStickerOnAPublishedOpacityFillsItsElementAndMovesTheLoopEnd)
{
    ASSERT_NE(published, nullptr);
    const KWUUID kImageElementClass{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
    auto* element = dynamic_cast<QVImageElement*>(theApp->createSceneNode(kImageElementClass, KWString("sticker"), 0));
    ASSERT_NE(element, nullptr);
    // Placed in the same layer as the shapes, so that the element belongs to the scene before its
    // channel is published.
    shapes[0]->getParent()->addDescendantBefore(element, nullptr);
    // The published channel is only the way to the element: the movie goes to the object that owns
    // the opacity, not into the opacity value.
    publish(&element->getOpacityChannel(), "Sticker");
    publish(shape(0).getClosedChannel(), "Closed");
    const std::string movie = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/count24.mov");
    // 300/30 is 10 s, deliberately different from the 2 s that the movie is expected to give.
    scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));

    // Without a loop-end marker: the media, and no marker moves.
    ASSERT_EQ(QVXSetStickerPathWithPublishedParam(doc, KWString("Sticker"), KWString(movie)), QVX_SUCCESS);
    ASSERT_NE(element->getFootage(), nullptr);
    EXPECT_EQ(element->getFootage()->getURL().getPath().toUTF8(), movie);
    // The scene's range was shortened from 10 s to the 2 s of the media, even without a marker.
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().duration, CMTimeMake(2, 1)), 0) << "the sticker's length";

    // Handed over to the root channel below. The test keeps the pointer to read the markers
    // afterwards and doesn't delete the set.
    auto* markers = new QVTimeMarkerSet;
    // An ordinary marker at 1/30 s, there to show that only the loop end is moved.
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMake(1, 30), kCMTimeZero), KWString("a"), KWString(), 1,
                                 kQVMarkerStandard));
    // The loop end starts at 200/30, about 6.67 s, and should land on the sticker's 2 s.
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMake(200, 30), kCMTimeZero), KWString("end"), KWString(), 1,
                                 kQVMarkerLoopEnd));
    scene->getRootChannel()->setTimeMarkers(markers);
    // Back to 10 s, so the second call starts from the same range as the first.
    scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    ASSERT_EQ(QVXSetStickerPathWithPublishedParam(doc, KWString("Sticker"), KWString(movie)), QVX_SUCCESS);
    ASSERT_EQ(markers->size(), 2u);
    EXPECT_EQ(CMTimeCompare(markers->begin()->range.start, CMTimeMake(1, 30)), 0);
    // 2 s is still later than 1/30 s, so the moved marker remains the second in the set.
    EXPECT_EQ(std::next(markers->begin())->type, kQVMarkerLoopEnd);
    EXPECT_EQ(CMTimeCompare(std::next(markers->begin())->range.start, CMTimeMake(2, 1)), 0);
    EXPECT_EQ(std::next(markers->begin())->label.toUTF8(), "end");

    // A target of another kind: nothing, and 0.
    EXPECT_EQ(QVXSetStickerPathWithPublishedParam(doc, KWString("Closed"), KWString(movie)), QVX_SUCCESS);
    EXPECT_EQ(QVXSetStickerPathWithPublishedParam(doc, KWString("Nobody"), KWString(movie)), QVX_NOT_DONE);
    // An empty path is refused even though the name is published.
    EXPECT_EQ(QVXSetStickerPathWithPublishedParam(doc, KWString("Sticker"), KWString()), QVX_NOT_DONE);
    EXPECT_EQ(QVXSetStickerPathWithPublishedParam(nullptr, KWString("Sticker"), KWString(movie)), QVX_INVALID_ARGUMENT);
}

TEST_F(QVXPublishedTest, RigWidgetsKindsAndSnapshots)
{
    struct Row {
        std::uint32_t kind;
        // One position for each snapshot; an empty list means that the kind has no snapshots.
        std::vector<double> positions; // of snapshots 1, 2, ...
        double value;                  // the value channel's default
    };
    const Row rows[] = {
        {QVRigWidget::kCheckbox, {0, 1}, 0},
        {QVRigWidget::kPopUp, {0, 1, 2}, 0},
        {QVRigWidget::kSlider, {0, 1}, 0},
        {QVRigWidget::kAspectRatio, {}, 16.0 / 9.0},
    };
    for (const Row& row : rows) {
        // Adds the kind to each failure message, since all rows run through the same checks.
        SCOPED_TRACE(row.kind);
        auto* widget = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Look"), 0));
        ASSERT_NE(widget, nullptr);
        // The value channel depends on the kind, so it is null until setWidgetType has run and
        // must not be used earlier.
        EXPECT_EQ(widget->getValueChannel(), nullptr) << "no kind yet";
        widget->setWidgetType(row.kind);
        ASSERT_NE(widget->getValueChannel(), nullptr);
        EXPECT_NEAR(widget->getValueChannel()->getValueAsDouble(kCMTimeZero), row.value, 1e-12);
        ASSERT_EQ(widget->getSnapshots().size(), row.positions.size());
        for (std::size_t i = 0; i < row.positions.size(); ++i) {
            // Snapshot IDs count from 1 while the vector counts from 0, so index i holds ID i + 1.
            EXPECT_EQ(widget->getSnapshots()[i]->getID(), i + 1);
            EXPECT_EQ(widget->getSnapshots()[i]->getPosition(), row.positions[i]);
        }
        // Holds for the aspect ratio too: its active ID is 1 although it has no snapshots, so the
        // ID alone doesn't prove that there is one.
        EXPECT_EQ(widget->getActiveSnapshotID(), 1u);
        // A copy, as the factory makes one, keeps the kind, the value channel
        // and the snapshots.
        std::unique_ptr<QVRigWidget> copy(
            dynamic_cast<QVRigWidget*>(widget->getFactory()->createCopy(widget, 0)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getWidgetType(), row.kind);
        ASSERT_NE(copy->getValueChannel(), nullptr);
        // The copy has a channel of its own, so changing its value leaves the original alone.
        EXPECT_NE(copy->getValueChannel(), widget->getValueChannel());
        EXPECT_EQ(copy->getSnapshots().size(), row.positions.size());
        // This widget was never added to a scene, so the test has to delete it. The copy is freed
        // by its unique_ptr.
        delete widget;
    }
    auto* popup = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Look"), 0));
    popup->setWidgetType(QVRigWidget::kPopUp);
    auto* items = dynamic_cast<QVChannelEnum*>(popup->getValueChannel());
    ASSERT_NE(items, nullptr);
    // The third item has tag 2, which equals the position of the third snapshot; choosing the item
    // therefore gives a value that selects that snapshot.
    EXPECT_EQ(items->getTag(2), 2);
    delete popup;
}

TEST_F(QVXPublishedTest, RigValuesFromTheHostPickTheirSnapshot)
{
    ASSERT_NE(published, nullptr);
    auto* slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Amount"), 0));
    ASSERT_NE(slider, nullptr);
    slider->setWidgetType(QVRigWidget::kSlider);
    // The widget has to be in the scene, because the host's rig value further down reaches it
    // through the document.
    layer->addDescendantBefore(slider, nullptr);
    QVChannel& value = *slider->getValueChannel();

    // The current snapshot is the one at the value, within 1e-7.
    EXPECT_EQ(slider->getCurrentSnapshot()->getID(), 1u);
    // The value is 5e-8 away from snapshot 2 at position 1, which is inside the tolerance of 1e-7.
    value.setValue(kCMTimeZero, 1.0 - 5e-8);
    EXPECT_EQ(slider->getCurrentSnapshot()->getID(), 2u);
    value.setValue(kCMTimeZero, 0.5);
    // 0.5 lies between the positions 0 and 1 and matches neither; callers must expect null here.
    EXPECT_EQ(slider->getCurrentSnapshot(), nullptr);

    // Making a snapshot active moves the value there; an unknown one or the
    // active one changes nothing.
    slider->setActiveSnapshot(2, true);
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
    EXPECT_EQ(value.getValueAsDouble(kCMTimeZero), 1.0);
    // The slider has only IDs 1 and 2, so 9 is ignored and the active one stays.
    slider->setActiveSnapshot(9, true);
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
    // Moves the value away while snapshot 2 remains active. The next call sees an unchanged ID and
    // therefore doesn't pull the value back to 1.0.
    value.setValue(kCMTimeZero, 0.25);
    slider->setActiveSnapshot(2, true);
    EXPECT_EQ(value.getValueAsDouble(kCMTimeZero), 0.25) << "already active";

    // The host's rig value reaches every widget; the active snapshot stays.
    EXPECT_EQ(QVXSetRigValue(doc, 0.0), QVX_SUCCESS);
    EXPECT_EQ(value.getValueAsDouble(kCMTimeZero), 0.0);
    // The value now lies on snapshot 1, yet 2 stays active: this call writes the value without
    // choosing a snapshot.
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
    EXPECT_EQ(QVXSetRigValue(nullptr, 0.0), QVX_INVALID_ARGUMENT);

    // Published, the value set by the host makes the snapshot it names active.
    publish(&value, "Amount");
    QVXValue settings = QVXValue::dictionary();
    // The value is already 0.0 from the rig call, but setting it by name still has to switch the
    // active snapshot from 2 to 1.
    settings.set("Amount", QVXValue::real(0.0));
    EXPECT_EQ(QVXSetPublishedSettings(doc, settings), QVX_SUCCESS);
    EXPECT_EQ(slider->getActiveSnapshotID(), 1u);
    settings.set("Amount", QVXValue::real(0.5));
    EXPECT_EQ(QVXSetPublishedSettings(doc, settings), QVX_SUCCESS);
    // A value between the snapshots is accepted, and the last active one is kept.
    EXPECT_EQ(slider->getActiveSnapshotID(), 1u) << "no snapshot at 0.5";
    settings.set("Amount", QVXValue::real(1.0));
    EXPECT_EQ(QVXSetPublishedSettings(doc, settings), QVX_SUCCESS);
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
}

TEST_F(QVXPublishedTest, ARigWidgetReadsBackFromItsProject)
{
    ASSERT_NE(layer, nullptr);
    auto* popup = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Look"), 0));
    popup->setWidgetType(QVRigWidget::kPopUp);
    popup->getSnapshots()[2]->setPosition(2.0);
    // 2.0 is the position of the third snapshot, so the value and the snapshot can be checked
    // against each other after loading.
    popup->getValueChannel()->setValue(kCMTimeZero, 2.0);
    scene->addRootNode(popup);
    // The ID is taken before saving and used to find the widget in the loaded document, so it has
    // to survive the round trip.
    const std::uint32_t id = popup->getObjectID();
    const std::string file = ::testing::TempDir() + "/qvxpublished-rig.plxn";
    ASSERT_EQ(QVXSaveDocument(doc, file.c_str()), QVX_SUCCESS);

    QVXDocumentRef* loaded = nullptr;
    ASSERT_EQ(QVXLoadDocument(file.c_str(), &loaded, nullptr, 0, 0), QVX_SUCCESS);
    auto* read = dynamic_cast<QVRigWidget*>(loaded->document->getScene()->getNode(id));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getWidgetType(), static_cast<std::uint32_t>(QVRigWidget::kPopUp));
    ASSERT_NE(read->getValueChannel(), nullptr);
    EXPECT_EQ(read->getValueChannel()->getValueAsDouble(kCMTimeZero), 2.0);
    ASSERT_EQ(read->getSnapshots().size(), 3u);
    EXPECT_EQ(read->getSnapshots()[2]->getID(), 3u);
    EXPECT_EQ(read->getSnapshots()[2]->getPosition(), 2.0);
    // The current snapshot follows from value and position, so ID 3 shows that both were read back
    // and still agree.
    EXPECT_EQ(read->getCurrentSnapshot()->getID(), 3u);
    // This document came from a file and was counted as loaded, hence the final 1 where the
    // fixture passes 0 for its new document.
    QVXFreeDocument(loaded, 1, 1);
    std::remove(file.c_str());
}

} // namespace qvxpublished_test
