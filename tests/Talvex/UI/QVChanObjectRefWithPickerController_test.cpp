// The picker reference rows: which objects each kind of channel offers and
// in what order, the refusals, the link test, linking with undo, the label,
// the tracker kind and the object picker's sections and filter.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVObjectPickerController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGMenu.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <memory>
#include <string>
#include <vector>

namespace objectref_test {

/// Footage whose media says how many pictures and sound tracks it has.
class RefCountedFootage : public QVFootage {
public:
    // The counts are fixed at construction and the last base argument is 0 for every instance, so
    // a test states what its media holds directly, as in ("Sound", 0, 2) for no pictures and two
    // sound tracks.
    RefCountedFootage(QVFactory* factory, const char* name, int layers, int tracks)
        : QVFootage(factory, KWString(name), 0), _layers(layers), _tracks(tracks)
    {
    }
    // With the override below, this is the data behind the needs-layers and needs-audio-tracks
    // filters: a count of 0 is what makes an entry drop out once its filter is on.
    std::int32_t getLayers() const override { return _layers; }
    std::int32_t getAudioTracks() const override { return _tracks; }

private:
    int _layers, _tracks;
};

// Keeps the menu's own order, because most callers compare the whole vector and so check order as
// well as content. Submenus are not descended into; their titles need a separate call.
std::vector<std::string> refMenuTitles(const ui::Menu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item->title());
    return out;
}

/// The menu's items below its title item.
std::vector<std::string> refCandidates(QVChanObjectRefWithPickerController& row)
{
    // Refilling on each call lets a test change a channel setting and ask the same row again; the
    // list then reflects the channel as it is now.
    row.menuNeedsUpdate(*row.menu());
    std::vector<std::string> out = refMenuTitles(*row.menu());
    EXPECT_FALSE(out.empty());
    // EXPECT_FALSE does not stop the function, so this guard keeps erase() from running on an
    // empty vector after a failed expectation.
    if (!out.empty())
        out.erase(out.begin());
    return out;
}

// Shared set-up for the reference rows: a document with undo switched on, a build context that the
// controllers take, and helpers that create nodes and channels. Every test calls build() itself,
// so the node pointers below are null until then.
class ObjectRefPickerTest : public layerdoc::LayerDocumentFixture {
protected:
    ObjectRefPickerTest() : delegate(&scene())
    {
        // The linking tests count undo steps and read the name of the last one, which needs
        // registration to be on before they make any change.
        objc->getDocument()->setUndoRegistered(true);
        // Undo steps look their objects up in the current document.
        app.setCurrentDoc(objc->getDocument());
        // The context receives the address of a member of this fixture, so the delegate has to
        // live at least as long as the context does.
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    // Runs before the members and the base fixture are destroyed, so the application no longer
    // names this document as current while it is being torn down.
    ~ObjectRefPickerTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *objc->undoManager(); }

    /// Groups, nested layers and masks; the owner of the edited channel is
    /// a behaviour of layer Owner.
    void build()
    {
        // Creation order decides the expected lists. Each new node goes in front of its siblings,
        // so G1, C, Owner created in that order are listed as Owner, C, G1, and inside G1 the
        // later G2 comes before A.
        g1 = group("G1");
        a = layer("A", g1);
        am = mask(a, "A Mask");
        g2 = group("G2", g1);
        b = layer("B", g2);
        c = layer("C");
        owner = layer("Owner");
        fx = effect(c, "Blur");
        bh = behavior(owner, "Source Behaviour");
    }
    // Builds the reference on the root channel of the object that is to own it; that owner is what
    // the self-reference and cycle tests start from. The default ID suits one reference per
    // object, so a test that puts several on one object passes different IDs.
    QVChanObjectRefWithPicker* sceneNodeRef(QVObjectManipulator* on, std::uint32_t id = 9001)
    {
        auto* ref = new QVChanObjectRefWithPicker(KWString("Source"), on->getRootChannel(), id, 0);
        ref->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
        return ref;
    }
    // Media added here is listed in the order it was added, unlike the layers from build(), which
    // come out newest first.
    RefCountedFootage* footage(const char* name, int layers, int tracks)
    {
        auto* f = new RefCountedFootage(app.factories->findFactory(qvChanRefClassID::kFootage), name, layers, tracks);
        scene().addNode(f, KWString(), 0, true, nullptr);
        return f;
    }
    // Made through the application by class ID rather than with new, then added to the scene in
    // the same way as footage.
    QVAudioTrack* track(const char* name)
    {
        auto* t = dynamic_cast<QVAudioTrack*>(app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString(name), 0));
        scene().addNode(t, KWString(), 0, true, nullptr);
        return t;
    }
    // An object is identified by the ID of its root channel. The same number is stored in a
    // reference channel, carried as a menu item's tag and passed to addMenuItem() as the ID to
    // ignore.
    std::uint32_t idOf(QVObjectManipulator* o) { return o->getRootChannel()->getID(); }

    // Declared before the context on purpose of lifetime: members are destroyed in reverse order,
    // so the context goes first and never outlives the delegate it points to.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext context{false, KWString("test")};
    QVGroup *g1 = nullptr, *g2 = nullptr;
    QVSceneNode *a = nullptr, *am = nullptr, *b = nullptr, *c = nullptr, *owner = nullptr;
    QVEffect* fx = nullptr;
    QVBehavior* bh = nullptr;
};

} // namespace objectref_test

using namespace objectref_test;

// Each part uses a channel that accepts one kind of object and compares the row's list with the
// nodes made by build() plus those added on the way.
TEST_F(ObjectRefPickerTest, EachKindOffersItsCandidatesInItsOrder)
{
    build();
    // Scene nodes: parents before their masks and children, in scene order;
    // the owner's own layer is refused (no self reference).
    QVChanObjectRefWithPickerController nodes(sceneNodeRef(bh), &context);
    // The behaviour sits on Owner, so that layer is missing although it would otherwise stand just
    // before C. The mask follows its layer A, and B follows its group G2.
    const std::vector<std::string> nodeTitles = refCandidates(nodes);
    // (The fixture puts each new node first in its list.)
    EXPECT_EQ(nodeTitles, (std::vector<std::string>{"Project", "C", "G1", "G2", "B", "A", "A Mask"}));

    // Media: without a media container only the title item.
    auto* media = new QVChanObjectRefWithPicker(KWString("Media"), c->getRootChannel(), 9002, 0);
    media->addAcceptedFactoryUUID(qvChanRefClassID::kFootage);
    QVChanObjectRefWithPickerController mediaRow(media, &context);
    EXPECT_TRUE(refCandidates(mediaRow).empty());
    footage("Picture", 1, 0);
    footage("Sound", 0, 2);
    footage("Empty", 0, 0);
    EXPECT_EQ(refCandidates(mediaRow), (std::vector<std::string>{"Picture", "Sound", "Empty"}));
    // Of Picture (1 layer, 0 tracks), Sound (0, 2) and Empty (0, 0), only Picture has a layer. The
    // filter is switched off again before the audio one is set, so each is tested alone.
    media->setFootageNeedsLayers(true);
    EXPECT_EQ(refCandidates(mediaRow), (std::vector<std::string>{"Picture"}));
    media->setFootageNeedsLayers(false);
    media->setFootageNeedsAudioTracks(true);
    EXPECT_EQ(refCandidates(mediaRow), (std::vector<std::string>{"Sound"}));

    // Audio tracks: the audio container's own tracks.
    track("Voice");
    track("Music");
    auto* audio = new QVChanAudioTrackRefWithPicker(KWString("Track"), bh->getRootChannel(), 9003, 0);
    QVChanAudioTrackRefWithPickerController audioRow(audio, &context);
    const std::vector<std::string> tracks = refCandidates(audioRow);
    // The list is searched instead of compared as a whole: what matters is that Voice is there,
    // that it comes before Music, and that the ordinary layer C is not mixed in.
    EXPECT_NE(std::find(tracks.begin(), tracks.end(), "Voice"), tracks.end());
    EXPECT_LT(std::find(tracks.begin(), tracks.end(), "Voice"), std::find(tracks.begin(), tracks.end(), "Music"));
    EXPECT_EQ(std::find(tracks.begin(), tracks.end(), "C"), tracks.end());

    // Effects and behaviours: the base asks each channel about the
    // candidate's scene node, which such channels refuse: nothing offered.
    auto* effects = new QVChanObjectRefWithPicker(KWString("Filter"), bh->getRootChannel(), 9004, 0);
    // The scene does contain an effect, Blur on layer C, so the empty list comes from the refusal
    // and not from a lack of effects.
    effects->addAcceptedFactoryUUID(qvChanRefClassID::kEffect);
    QVChanObjectRefWithPickerController effectRow(effects, &context);
    EXPECT_TRUE(refCandidates(effectRow).empty());
}

// Calls addMenuItem() directly, one object at a time, so that each reason for refusal can be seen
// apart from the walk through the scene. A null result means refused; otherwise the new item is
// returned.
TEST_F(ObjectRefPickerTest, TheRefusalsComeInTheirOrder)
{
    build();
    QVChanObjectRefWithPicker* ref = sceneNodeRef(bh);
    QVChanObjectRefWithPickerController row(ref, &context);
    // A separate menu collects the accepted items. It is not the row's own menu, so nothing
    // refills it between the calls.
    WGMenu menu;
    struct Case {
        const char* what;
        QVObjectManipulator* object;
        std::uint32_t ignore;
        bool offered;
    };
    // A layer of a class the registry does not know, and one refused.
    static QVFactory stray(KWUUID{0x51u, 0x52u, 0x53u, 0x54u}, qvChanRefClassID::kImageElement, 0);
    // Deleted by this test at the end, after being taken out of the scene.
    auto* unknown = new QVImageElement(&stray, KWString("Stray"), 0);
    scene().addRootNodeAfter(unknown, nullptr);
    QVSceneNode* hidden = layer("Hidden");
    // Hiding is a flag on the root channel, so the layer stays in the scene and is refused only
    // when it is offered to the menu.
    hidden->getRootChannel()->setFlag(kQVChannelFlagHidden, true);
    // The class was already added by sceneNodeRef(); adding it twice must not upset the cases
    // below.
    ref->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    // Layer A appears twice to isolate the ignore argument: with its own ID as the ignored one it
    // is refused, with 0 it is accepted. The behaviour and its layer are separate cases, since one
    // is the channel's owner and the other the node that carries it.
    const Case cases[] = {
        {"nothing", nullptr, 0, false},
        {"hidden", hidden, 0, false},
        {"own object", bh, 0, false},
        {"current reference", a, idOf(a), false},
        {"refused link (own layer)", owner, 0, false},
        {"unregistered class", unknown, 0, false},
        {"accepted", a, 0, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(row.addMenuItem(k.object, k.ignore, menu) != nullptr, k.offered) << k.what;

    // Not accepted: a channel that takes cameras only.
    auto* cameras = new QVChanObjectRefWithPicker(KWString("Camera"), bh->getRootChannel(), 9010, 0);
    // The add, remove, add sequence that follows checks that a later add undoes an earlier
    // removal: after the last call a plain layer is accepted again, although the class had been
    // taken out in between.
    cameras->addAcceptedFactoryUUID(qvChanRefClassID::kCamera);
    cameras->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    cameras->removeAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    cameras->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    QVChanObjectRefWithPickerController cameraRow(cameras, &context);
    EXPECT_NE(cameraRow.addMenuItem(a, 0, menu), nullptr) << "scene nodes accepted again";
    // Rejected: image elements taken out of the scene nodes.
    ref->removeAcceptedFactoryUUID(qvChanRefClassID::kImageElement);
    // A removal can cut a narrower class out of an accepted wider one. A is an image element and
    // falls out, while G1 still passes as a scene node.
    EXPECT_EQ(row.addMenuItem(a, 0, menu), nullptr) << "rejected";
    EXPECT_NE(row.addMenuItem(g1, 0, menu), nullptr) << "a group is no image element";
    // Refused objects add nothing to the menu, so the last item belongs to G1, the last one
    // accepted. Its tag and command are what a choice later works from.
    const ui::MenuItem& item = *menu.items().back();
    EXPECT_EQ(item.tag(), static_cast<long>(idOf(g1)));
    EXPECT_EQ(item.command(), "setChannelValue:");
    // The node leaves the scene before it is deleted, so the scene is not left holding a pointer
    // to freed memory.
    scene().removeRootNode(unknown);
    delete unknown;
}

// The channel's permissions are switched on one by one on the same row, so each expectation
// depends on those set before it.
TEST_F(ObjectRefPickerTest, CyclesAndSelfReference)
{
    build();
    // C already references the owner's layer: choosing C would close a cycle.
    QVChanObjectRefWithPicker* back = sceneNodeRef(c, 9020);
    // The edited channel belongs to a behaviour on Owner. If it pointed to C, the chain would run
    // Owner, C, Owner. B holds no reference back, so it stays allowed.
    back->setObjectID(idOf(owner));
    QVChanObjectRefWithPicker* ref = sceneNodeRef(bh);
    QVChanObjectRefWithPickerController row(ref, &context);
    EXPECT_FALSE(row.doesAllowLink(c));
    EXPECT_TRUE(row.doesAllowLink(b));
    ref->setAllowsCyclicDependencies(true);
    EXPECT_TRUE(row.doesAllowLink(c)) << "cycles allowed";
    // Self reference needs both the channel's and the row's permission.
    EXPECT_FALSE(row.doesAllowLink(owner));
    // At this point cycles are already allowed, yet Owner was still refused above: the cycle
    // permission does not cover self reference.
    ref->setAllowsSelfReference(true);
    EXPECT_FALSE(row.doesAllowLink(owner)) << "the row forbids it";
    row.allowSelfReference(true);
    EXPECT_TRUE(row.doesAllowLink(owner));
    // An effect is tested through its layer.
    EXPECT_TRUE(row.doesAllowLink(fx));
    // The link test accepts a null object and answers false, so a caller need not check first.
    EXPECT_FALSE(row.doesAllowLink(nullptr));
}

// Three layers share one media and are edited through one row. The choice has to reach all of them
// and still be undone in one go.
TEST_F(ObjectRefPickerTest, LinkingMediaReplacesEachLayersFootageAsOneUndoStep)
{
    build();
    RefCountedFootage* first = footage("First", 1, 0);
    RefCountedFootage* second = footage("Second", 1, 0);
    std::vector<QVImageElement*> layers;
    for (const char* name : {"L1", "L2", "L3"}) {
        auto* l = dynamic_cast<QVImageElement*>(layer(name));
        // The channel stores the ID of the media and the element holds the media itself. Both are
        // set here so that they agree at the start, and both are checked after the choice and
        // after the undo.
        l->getFootageChannel().setFootage(first);
        l->setFootage(first, false, 0);
        layers.push_back(l);
    }
    // The row is built on the first layer's channel; the other two join as associated channels,
    // which is how a selection of several layers is edited.
    QVChanFootageRefWithPickerController row(&layers[0]->getFootageChannel(), &context);
    row.addAssociatedChannel(&layers[1]->getFootageChannel());
    row.addAssociatedChannel(&layers[2]->getFootageChannel());
    // Closes the group holding the set-up changes, so they are counted in steps and cannot merge
    // with the change under test.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    ui::MenuItem choice("Second", "setChannelValue:");
    // Only the tag identifies the chosen object; the ID is turned back into the media when the
    // item is performed.
    choice.setTag(static_cast<long>(idOf(second)));
    row.performMenuItem(choice);
    undo().closeEventGroup();
    // Three channels and three elements change, but the count rises by 1, not by 3 or 6.
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Footage Replace").toUTF8());
    for (QVImageElement* l : layers) {
        EXPECT_EQ(l->getFootageChannel().getObjectID(), idOf(second)) << l->getName().toUTF8();
        EXPECT_EQ(l->getFootage(), second) << "every selected layer shows the new media";
    }
    // One undo must bring back both halves for every layer, the stored ID and the media shown.
    undo().undo();
    for (QVImageElement* l : layers) {
        EXPECT_EQ(l->getFootageChannel().getObjectID(), idOf(first)) << l->getName().toUTF8();
        EXPECT_EQ(l->getFootage(), first);
    }

    // A non-footage object: the channel names it, the layer keeps its media
    // and its fit mode is reset, with the same undo name.
    undo().closeEventGroup();
    QVChanFootageRefWithPickerController single(&layers[0]->getFootageChannel(), &context);
    // C is a layer, not footage. L1 therefore keeps the ID of First and goes on showing it, while
    // the latest undo step bears the footage name.
    single.linkSceneNode(c);
    undo().closeEventGroup();
    EXPECT_EQ(layers[0]->getFootageChannel().getObjectID(), idOf(first)) << "the media channel takes footage only";
    EXPECT_EQ(layers[0]->getFootage(), first);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Footage Replace").toUTF8());
}

// Takes the direct path, linkSceneNode() without a menu item, on a channel whose owner is an audio
// track and not an image element.
TEST_F(ObjectRefPickerTest, AnAudioTracksMediaIsTakenUpWithItsOwnStep)
{
    build();
    RefCountedFootage* sound = footage("Sound", 0, 1);
    QVAudioTrack* voice = track("Voice");
    QVChanFootageRefWithPickerController row(&voice->getFootageChannel(), &context);
    undo().closeEventGroup();
    // Read after the group is closed, so adding the media and the track is already counted and the
    // link alone accounts for the extra step.
    const std::size_t steps = undo().undoCount();
    EXPECT_TRUE(row.linkSceneNode(sound));
    undo().closeEventGroup();
    EXPECT_EQ(voice->getFootageChannel().getObjectID(), idOf(sound));
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Footage Replace").toUTF8());
    undo().undo();
    // The track had no media before the link, so undoing returns the channel to 0, the value of an
    // empty reference.
    EXPECT_EQ(voice->getFootageChannel().getObjectID(), 0u);
}

// Follows one row through its label states: no reference, one named object, a mixed selection,
// then a shared value again.
TEST_F(ObjectRefPickerTest, TheLabelNamesTheReferenceOrAMixedSelection)
{
    build();
    QVChanObjectRefWithPicker* one = sceneNodeRef(bh);
    QVBehavior* other = behavior(c, "Other");
    // Both channels carry the default ID 9001, which works because they belong to different
    // behaviours.
    QVChanObjectRefWithPicker* two = sceneNodeRef(other);
    QVChanObjectRefWithPickerController row(one, &context);
    ASSERT_NE(row._pName, nullptr);
    EXPECT_EQ(row._pName->stringValue(), "Source: " + QVLocalizedString("Channel Node Ref None").toUTF8());
    one->setObjectID(idOf(a));
    // The label is read only after the row has been told of the change; setting the channel's ID
    // is followed by notify() here and by update() further down.
    row.notify(0x10);
    EXPECT_EQ(row._pName->stringValue(), "Source: A");
    const QVAttributedLabelText& text = *row._pName->attributedStringValue();
    // Asserted rather than expected, because the next lines index both runs. The first is the
    // upright channel name, the second the italic value in a lighter grey.
    ASSERT_EQ(text.runs.size(), 2u);
    EXPECT_EQ(text.runs[0].attributes.font.weight, 300);
    EXPECT_FALSE(text.runs[0].attributes.font.italic);
    EXPECT_TRUE(text.runs[1].attributes.font.italic);
    EXPECT_DOUBLE_EQ(text.runs[0].attributes.color.red, 179 / 255.0);
    EXPECT_DOUBLE_EQ(text.runs[1].attributes.color.red, 215 / 255.0);
    // The tail is cut on the value run, so a long object name is shortened at its end.
    EXPECT_EQ(text.runs[1].attributes.lineBreak, ui::LineBreak::truncateTail);

    two->setObjectID(idOf(b));
    row.addAssociatedChannel(two);
    // One channel now points to A and the other to B, so no single name can be shown.
    EXPECT_FALSE(row.areAllChannelsEqual());
    row.update();
    EXPECT_EQ(row._pName->stringValue(), "Source: " + QVLocalizedString("Inspector Multiple Selected").toUTF8());
    // Choosing an item sets both.
    ui::MenuItem choice("G1", "setChannelValue:");
    choice.setTag(static_cast<long>(idOf(g1)));
    row.performMenuItem(choice);
    // The choice is written to the associated channel too. With both at G1 the values are equal
    // again and the label returns to a plain name.
    EXPECT_EQ(one->getObjectID(), idOf(g1));
    EXPECT_EQ(two->getObjectID(), idOf(g1));
    row.update();
    EXPECT_EQ(row._pName->stringValue(), "Source: G1");
    // Clearing needs every channel's permission.
    one->setAllowsDelete(true);
    // One channel that forbids clearing is enough to forbid it for the whole row.
    two->setAllowsDelete(false);
    EXPECT_FALSE(row.doesAllowDelete());
    two->setAllowsDelete(true);
    EXPECT_TRUE(row.doesAllowDelete());
}

// Contrasts two rows on the question of the current reference: the general one hides it, the shape
// one lists it but hides the node that owns the channel.
TEST_F(ObjectRefPickerTest, TheCurrentReferenceIsLeftOutAndTheShapeKindLeavesOutItsOwnLayer)
{
    build();
    QVChanObjectRefWithPicker* ref = sceneNodeRef(bh);
    ref->setObjectID(idOf(b));
    QVChanObjectRefWithPickerController row(ref, &context);
    std::vector<std::string> listed = refCandidates(row);
    // Counting checks both absence and duplicates: B must not appear at all, and A exactly once.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "B"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "A"), 1);

    // The owner is the mask itself, so the node to be left out is A Mask, while its parent layer A
    // is not the subject here.
    QVChanObjectRefWithPicker* shape = sceneNodeRef(am, 9030);
    shape->setObjectID(idOf(b));
    QVChanRotoshapeRefWithPickerController shapeRow(shape, &context);
    listed = refCandidates(shapeRow);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "B"), 1) << "the current reference is offered";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "A Mask"), 0) << "its own node is not";
}

// Entries pair a layer's name with its behaviour's name, since the behaviour alone would not say
// where it sits.
TEST_F(ObjectRefPickerTest, TheTrackerKindListsBehavioursWithTheirLayers)
{
    build();
    behavior(a, "Track A");
    behavior(c, "Track C");
    auto* ref = new QVChanTrackerMixedRefWithPicker(KWString("Tracker"), bh->getRootChannel(), 9040, 0);
    ref->addAcceptedFactoryUUID(elementtest::classOf("QVShapeBehavior_Factory"));
    QVChanTrackerMixedRefWithPickerController row(ref, &context);
    const std::vector<std::string> listed = refCandidates(row);
    // The order follows the scene, where C comes before A, not the order in which the behaviours
    // were added. The behaviour on Owner is absent because it owns the channel.
    EXPECT_EQ(listed, (std::vector<std::string>{"C : Track C", "A : Track A"}));
    EXPECT_EQ(row.menu()->items().front()->title(), "");
    EXPECT_EQ(row.menu()->items().front()->imageName(), QVChanTrackerMixedRefWithPickerController::kButtonImage);
    EXPECT_TRUE(row.doesAllowLink(c)) << "the channel takes layers too";
    WGMenu menu;
    // The link test and the list are separate decisions: C passes the first and is still refused
    // as a menu item.
    EXPECT_EQ(row.addMenuItem(c, 0, menu), nullptr) << "but only behaviours are listed";
    EXPECT_EQ(row.addMenuItem(bh, 0, menu), nullptr) << "not the owner itself";
}

// Builds the picker's menu first with its default kinds, then with cameras only, and last with a
// channel that accepts nothing but cameras.
TEST_F(ObjectRefPickerTest, TheObjectPickerSortsByKindAndFilters)
{
    build();
    auto* cam = make<QVCamera>("QVCamera_Factory", "Camera");
    // The camera lies two levels down, in G2 inside G1, so the later checks show that a group is
    // judged by its whole tree and not just by its direct members.
    place(cam, g2);
    auto* light = make<QVLight>("QVLight_Factory", "Light");
    place(light, nullptr);
    QVGroup* empty = group("Empty");
    QVGroup* images = group("Images");
    layer("I1", images);
    QVChanObjectRefWithPicker* ref = sceneNodeRef(bh);
    QVObjectPickerController picker(ref, &context);
    picker.buildMenu();
    const ui::Menu& menu = *picker.menu();
    std::vector<std::string> top = refMenuTitles(menu);
    ASSERT_FALSE(top.empty());
    // The title item is dropped before comparing. The root layers C and Owner do not appear at the
    // top level, which holds groups and sections.
    top.erase(top.begin());
    // Every top-level group with its member tree, an empty one without a
    // submenu; then the sections.
    EXPECT_EQ(top, (std::vector<std::string>{"Images", "Empty", "G1", QVLocalizedString("Object Picker Lights").toUTF8(),
                                             QVLocalizedString("Object Picker Cameras").toUTF8()}));
    // Looks at one menu level only and returns null when the title is missing, so the same helper
    // serves for presence and absence.
    auto find = [&](const ui::Menu& m, const std::string& title) -> const ui::MenuItem* {
        for (const auto& item : m.items())
            if (item->title() == title)
                return item.get();
        return nullptr;
    };
    const ui::MenuItem* g1Item = find(menu, "G1");
    ASSERT_NE(g1Item, nullptr);
    ASSERT_NE(g1Item->submenu(), nullptr);
    // The first entry stands for the group itself, since an item that opens a submenu leaves no
    // other way to offer it here. The members follow, newest first.
    EXPECT_EQ(refMenuTitles(*g1Item->submenu()),
              (std::vector<std::string>{QVLocalizedString("Object Picker Group Object").toUTF8(), "G2", "A"}));
    ASSERT_NE(find(menu, "Empty"), nullptr);
    EXPECT_EQ(find(menu, "Empty")->submenu(), nullptr);
    ASSERT_NE(find(menu, QVLocalizedString("Object Picker Lights").toUTF8()), nullptr);
    EXPECT_TRUE(picker.menuContainsExposeableObjects());
    (void)empty;

    // Cameras only: a group holding a camera is offered with its own item
    // alone; a group of images is not; the camera is in its section.
    picker.includeObjectType(0);
    // Follows the call with 0, after which cameras are the only kind included: the test for all
    // kinds fails from here on.
    picker.includeObjectType(QVObjectPickerController::kCameras);
    EXPECT_TRUE(picker.objectTypeIncluded(QVObjectPickerController::kCameras));
    EXPECT_FALSE(picker.objectTypeIncluded(QVObjectPickerController::kAllKinds));
    picker.buildMenu();
    // The menu is fetched again after the rebuild instead of going on with the earlier reference.
    const ui::Menu& cams = *picker.menu();
    // G1 has no camera of its own and is kept because of the one in G2. Images holds only a layer
    // and drops out.
    ASSERT_NE(find(cams, "G1"), nullptr);
    EXPECT_EQ(find(cams, "Images"), nullptr);
    EXPECT_EQ(find(cams, "Empty"), nullptr) << "no 0x100: an empty group is not offered";
    const ui::MenuItem* section = find(cams, QVLocalizedString("Object Picker Cameras").toUTF8());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(refMenuTitles(*section->submenu()), (std::vector<std::string>{"Camera"}));
    EXPECT_EQ(find(cams, QVLocalizedString("Object Picker Lights").toUTF8()), nullptr);
    const ui::MenuItem* g1Cams = find(cams, "G1");
    ASSERT_NE(g1Cams->submenu(), nullptr);
    // G1's submenu: its own item, then G2 (which holds the camera) with its
    // own item only.
    EXPECT_EQ(refMenuTitles(*g1Cams->submenu()).front(), QVLocalizedString("Object Picker Group Object").toUTF8());

    // A group the channel does not accept shows only when asked.
    auto* cameraRef = new QVChanObjectRefWithPicker(KWString("Cam"), bh->getRootChannel(), 9050, 0);
    cameraRef->addAcceptedFactoryUUID(qvChanRefClassID::kCamera);
    // G1 does contain a camera, but this channel accepts no groups, so the group is missing until
    // setAlwaysShowGroups() is set and the menu is built again.
    QVObjectPickerController camPicker(cameraRef, &context);
    camPicker.buildMenu();
    EXPECT_EQ(find(*camPicker.menu(), "G1"), nullptr);
    camPicker.setAlwaysShowGroups(true);
    camPicker.buildMenu();
    EXPECT_NE(find(*camPicker.menu(), "G1"), nullptr);
    picker.excludeObjectType(QVObjectPickerController::kCameras);
    // Taking cameras out leaves 0, which confirms that no other kind was still in the filter.
    EXPECT_EQ(picker.objectFilter(), 0u);
}

#include <Talvex/Application/Factories/QVChanElementRef_Factory.h>
#include <Talvex/Channels/QVChanElementRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVUIComponents.h>

// Checks the way from a channel to its row: the registry is asked for a controller and the class
// of the result is compared by name.
TEST_F(ObjectRefPickerTest, TheRegistryMakesEachReferenceKindsRow)
{
    // The registry is a single shared instance, so it is filled only when empty; otherwise an
    // earlier test in the same run would lead to a second registration.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    build();
    // (An element reference made by name carries the scene-node reference's
    // factory; one made by its own factory finds its own row.)
    auto element = std::make_unique<QVChanElementRef>(QVChanElementRef_Factory::getInstance(), KWString("Element"), 9504);
    struct Case {
        QVChannelBase* channel;
        const char* row;
    };
    // The channels on the behaviour take the IDs 9500 to 9503 so that none clash. The element
    // reference has no parent and is held by the unique_ptr above, which outlives the table.
    const Case cases[] = {
        {sceneNodeRef(bh, 9500), "QVChanObjectRefWithPickerController"},
        {new QVChanAudioTrackRefWithPicker(KWString("Track"), bh->getRootChannel(), 9501, 0),
         "QVChanAudioTrackRefWithPickerController"},
        {new QVChanTrackerMixedRefWithPicker(KWString("Tracker"), bh->getRootChannel(), 9502, 0),
         "QVChanTrackerMixedRefWithPickerController"},
        {new QVChanSceneNodeRef(KWString("Layer"), bh->getRootChannel(), 9503, 0), "QVChanSceneNodeRefController"},
        {element.get(), "QVChanElementRefController"},
    };
    for (const Case& k : cases) {
        std::unique_ptr<QVViewController> row = QVControllerClasses::controllerForChan(k.channel, &context);
        // A null row ends the test here, before it is dereferenced.
        ASSERT_NE(row, nullptr) << k.row;
        // Going through a reference to the base class lets typeid report the actual class in the
        // failure message.
        const QVViewController& made = *row;
        EXPECT_TRUE(made.isKindOfClass(k.row)) << k.row << " made " << typeid(made).name();
    }
}

namespace objectref_test {

// A press on the pull-down fills the menu with the candidates and pops that
// menu up through the interface's back-end (it used to pop nothing: the menu
// was given to the button's cell only); choosing an item links it.
TEST_F(ObjectRefPickerTest, APressPopsTheCandidatesUpAndAChoiceLinksIt)
{
    build();
    QVChanObjectRefWithPicker* ref = sceneNodeRef(bh);
    QVChanObjectRefWithPickerController row(ref, &context);
    ASSERT_NE(row._pPopUp, nullptr);
    // Nothing fills the menu beforehand; the press alone has to collect the candidates and open
    // the menu.
    row._pPopUp->mouseDown(ui::Event{});
    const std::shared_ptr<ui::Menu>& shown = row._pPopUp->menu();
    ASSERT_NE(shown, nullptr) << "the button holds the menu it pops up";
    EXPECT_TRUE(shown->isOpen()) << "the back-end opened it";
    std::vector<std::string> titles = refMenuTitles(*shown);
    // Guards the index below. Entry 0 is the title item, so the first candidate, Project, is entry
    // 1.
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[1], "Project");
    ui::MenuItem* item = shown->itemWithTitle("B");
    ASSERT_NE(item, nullptr);
    // The variable above only refers to the button's own pointer. This copy keeps the menu alive
    // through the two calls below, even if the button lets go of it meanwhile.
    std::shared_ptr<ui::Menu> keep = shown;
    // Plays the back-end's part after a user's pick: first the chosen item is reported, then the
    // closing of the menu.
    keep->chosen(item);
    keep->closed();
    EXPECT_EQ(ref->getObjectID(), idOf(b));
}

} // namespace objectref_test
