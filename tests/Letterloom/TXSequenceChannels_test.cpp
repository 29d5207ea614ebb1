// The sequence channel set: its folders and channels, the two channel
// lists, copies and assignment, the tracking pair, material folders and the
// per-glyph material values; and the text layer's own set.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <paramlink/QVChannelUint32.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVCurveNode.h>

#include <gtest/gtest.h>
#include <runtime/UndoManager.h>

#include <memory>
#include <set>
#include <vector>

namespace txsequencechannels_test {

// Each case builds a channel set, drives it through its public calls and compares the result with
// literal channel IDs, values or exceptions. Channels are reached by number through findChannel,
// or by list position, where 0 to 5 are the fixed folders and materials start at 6. Calls that
// take a material index count from 0 at position 6, so material 1 is list entry 7. Order matters
// as much as membership, so ids() turns a list into numbers, a null entry becoming 0, and one
// comparison checks both. The last cases repeat this on a text layer and its document's undo
// stack.
std::vector<std::uint32_t> ids(const std::vector<QVChannelBase*>& channels)
{
    std::vector<std::uint32_t> out;
    for (const QVChannelBase* channel : channels)
        out.push_back(channel ? channel->getID() : 0);
    return out;
}

// Allocates on the heap, and no test deletes the result: each folder is handed to a parent folder
// or to a set straight away.
QVChannelFolder* folderOf(std::uint32_t id, const char* name = "f")
{
    return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), KWString(name), id);
}

// Doubles what comes in and adds the glyph index.
class GlyphNode : public QVCurveNode {
public:
    // The doubling comes before the addition, so swapped arguments show up: incoming 3 with glyph
    // 4 gives 10, while the reverse would give 11.
    double solveNode(const CMTime&, double glyph, double incoming) override { return incoming * 2 + glyph; }
};

class TXSequenceChannelsTest : public txtest::TextLayerFixture {
protected:
    // A fixture member outlives the sets that the test bodies create on it. Its ID 1 is what marks
    // it in the expected lists.
    QVChannelFolder _owner{QVChannelFolder_Factory::getInstance(), KWString("owner"), 1};
};

TEST_F(TXSequenceChannelsTest, ANewSetHasSixFoldersInTwoOrders)
{
    TXSequenceChannels set(&_owner, 328);
    EXPECT_EQ(ids(set.getChannels()), (std::vector<std::uint32_t>{1000, 1007, 1011, 1016, 1020, 1046}));
    // The list starts with the owner already in it, so the 1 at the front of the result proves
    // that getChannelList appends and does not clear. The two orders differ in one place: 1046 is
    // last in getChannels but follows 1000 here.
    std::vector<QVChannelBase*> list{&_owner};
    set.getChannelList(list);
    EXPECT_EQ(ids(list), (std::vector<std::uint32_t>{1, 1000, 1046, 1007, 1011, 1016, 1020}));
    EXPECT_EQ(_owner.getNumberOfChildren(), 6u);
    // The lookup descends into the folders: 1008 is a child of the face folder, not a top-level
    // entry. An ID that is nowhere in the set gives null, so callers must test the result before
    // casting it.
    EXPECT_EQ(set.findChannel(1008, 0, 0)->getParent(), &set.getFaceFolder());
    EXPECT_EQ(set.findChannel(4242, 0, 0), nullptr);
}

TEST_F(TXSequenceChannelsTest, TheConstructorSwitchesOffExactlyItsOffList)
{
    TXSequenceChannels set(&_owner, 328);
    // Five of these are top-level folders; the sixth, 1000, must stay on. The comparison works
    // both ways: a listed channel left on fails, and so does an unlisted one that is off.
    const std::set<std::uint32_t> off{1007, 1011, 1016, 1020, 1046, 1044, 1008, 1012,
                                      1017, 1021, 1033, 1034, 1047, 1048, 1049};
    std::size_t seen = 0;
    // The inner vector holds just the folder itself, so it runs once per folder and the innermost
    // loop sees direct children only.
    for (QVChannelBase* folder : set.getChannels())
        for (QVChannelBase* channel : std::vector<QVChannelBase*>{folder}) {
            EXPECT_EQ(channel->isEnabled(), !off.count(channel->getID())) << channel->getID();
            for (QVChannelBase* child : dynamic_cast<QVChannelFolder*>(channel)->getChildren()) {
                EXPECT_EQ(child->isEnabled(), !off.count(child->getID())) << child->getID();
                ++seen;
            }
        }
    // Without this count, folders that came up empty would pass the loops above unnoticed.
    EXPECT_EQ(seen, 43u);
}

TEST_F(TXSequenceChannelsTest, DefaultsAndRangesOfTheChannels)
{
    TXSequenceChannels set(&_owner, 328);
    struct Colour {
        std::uint32_t id;
        double r, g, b;
    };
    for (const Colour& c : {Colour{1008, 1, 1, 1}, Colour{1012, 1, 0, 0}, Colour{1017, 1, 1, 0.5}, Colour{1021, 0, 0, 0}}) {
        auto& colour = *dynamic_cast<QVChannelColorNoAlpha*>(set.findChannel(c.id, 0, 0));
        EXPECT_DOUBLE_EQ(colour.getRed().getDefaultValue(), c.r) << c.id;
        EXPECT_DOUBLE_EQ(colour.getGreen().getDefaultValue(), c.g) << c.id;
        EXPECT_DOUBLE_EQ(colour.getBlue().getDefaultValue(), c.b) << c.id;
    }
    // These are read through the base channel type, since only the default matters here, not the
    // current value at a time.
    for (std::uint32_t id : {1009u, 1013u, 1018u, 1022u, 1044u})
        EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(set.findChannel(id, 0, 0))->getDefaultValue(), 1.0) << id;
    auto& glowBlur = *dynamic_cast<QVChannel2D*>(set.findChannel(1042, 0, 0));
    EXPECT_DOUBLE_EQ(glowBlur.getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(glowBlur.getY().getValueAsDouble(kCMTimeZero), 1.0);
    auto& tracking = *dynamic_cast<QVChannel*>(set.findChannel(1045, 0, 0));
    // The hard range is far wider than the slider's. A value of 5000 is cut to 1000 when set,
    // although the slider spans only -1 to 1, so typed or scripted values may go well past the
    // slider's ends.
    tracking.setValue(kCMTimeZero, 5000.0);
    EXPECT_DOUBLE_EQ(tracking.getValueAsDouble(kCMTimeZero), 1000.0);
    tracking.setValue(kCMTimeZero, -5000.0);
    EXPECT_DOUBLE_EQ(tracking.getValueAsDouble(kCMTimeZero), -1000.0);
    EXPECT_DOUBLE_EQ(tracking.getSliderMin(), -1.0);
    EXPECT_DOUBLE_EQ(tracking.getSliderMax(), 1.0);
    EXPECT_DOUBLE_EQ(tracking.getFineStep(), 0.0001);
    // Stored values are fractions: with a scale of 100 and the percent suffix, a stored 1.0 reads
    // as 100 %.
    EXPECT_DOUBLE_EQ(tracking.getDisplayScale(), 100.0);
    EXPECT_EQ(tracking.getUnitSuffix(), KWString("%"));
    auto& edge = *dynamic_cast<QVChannel2D*>(set.findChannel(1048, 0, 0));
    EXPECT_EQ(edge.getX().getName(), QVLocalizedString("Bevel Properties Edge Width"));
    // Index 4 lies past the four colours checked above, and the answer is 0, not an exception.
    // Index 2 is the third of them, 1017.
    EXPECT_EQ(TXSequenceChannels::getColorChannelID(4), 0u);
    EXPECT_EQ(TXSequenceChannels::getColorChannelID(2), 1017u);
}

TEST_F(TXSequenceChannelsTest, TheTrackingPairGoesOutAndBackInPlace)
{
    TXSequenceChannels set(&_owner, 328);
    QVChannelFolder& format = set.getFormatFolder();
    // The return value tells whether anything changed: removing a present channel is true, adding
    // one that is already there is false and must not create a duplicate.
    EXPECT_TRUE(set.removeTrackingChannel(1045));
    EXPECT_EQ(format.getChildWithID(1045), nullptr);
    EXPECT_TRUE(set.addTrackingChannel(1045));
    EXPECT_FALSE(set.addTrackingChannel(1045));
    const auto& children = format.getChildren();
    // Putting the channel back must restore its place directly behind 1004, not append it at the
    // end of the folder. The assertion on at + 1 comes first because the next line dereferences
    // it.
    const auto at = std::find(children.begin(), children.end(), format.getChildWithID(1004));
    ASSERT_NE(at + 1, children.end());
    EXPECT_EQ((*(at + 1))->getID(), 1045u);
    EXPECT_TRUE(set.removeTrackingChannel(1004));
    EXPECT_FALSE(set.removeTrackingChannel(1004));
}

TEST_F(TXSequenceChannelsTest, MaterialFoldersAreListedCopiedAndRemoved)
{
    // The accepted IDs are 2000 plus multiples of 200, so 9800 is 2000 + 39 * 200. Of the refused
    // ones, 2100 falls between two steps, while 10000 is on a step but over the upper limit.
    EXPECT_TRUE(IsMaterialSequenceFolderID(2000));
    EXPECT_TRUE(IsMaterialSequenceFolderID(2200));
    EXPECT_TRUE(IsMaterialSequenceFolderID(9800));
    for (std::uint32_t id : {1999u, 2100u, 9999u, 10000u, 0u})
        EXPECT_FALSE(IsMaterialSequenceFolderID(id)) << id;

    TXSequenceChannels set(&_owner, 328);
    for (std::uint32_t id : {2000u, 2200u, 2400u}) {
        QVChannelFolder* folder = folderOf(id);
        folder->push_back(folderOf(id + 50, "layer"));
        // The test parents the folder itself and then lists it in the set. Passing the current
        // folder count as the position appends, so the three land at 6, 7 and 8.
        _owner.push_back(folder);
        set.pushChannelIntoChannelListAtPosition(folder, set.getNumberOfFolders());
    }
    // Position 7 is the second material, 2200. Switching off just this one shows below that the
    // copy takes over each folder's own state.
    set.getFolder(7)->enable(false, false);
    QVChannelFolder other(QVChannelFolder_Factory::getInstance(), KWString("other"), 2);
    TXSequenceChannels copy(set, &other);
    EXPECT_EQ(ids(copy.getChannels()), ids(set.getChannels()));
    // The IDs match the source, but the folders must be new ones under the other parent, with
    // their layer folders copied too: 2000 brings its child 2050.
    for (std::size_t i = 6; i < 9; ++i) {
        QVChannelFolder* folder = copy.getFolder(i);
        EXPECT_EQ(folder->getParent(), &other);
        EXPECT_TRUE(folder->testFlag(0x100000000ull));
        EXPECT_EQ(folder->isEnabled(), i != 7);
        ASSERT_EQ(folder->getNumberOfChildren(), 1u);
        EXPECT_EQ(folder->getChild(0)->getID(), set.getFolder(i)->getID() + 50);
    }
    // The null is reported by an exception, and the copy keeps its three material folders, which
    // the removal below relies on.
    EXPECT_THROW(copy.copyMaterialSequenceFolders({nullptr}), std::out_of_range);

    // Assignment leaves the target's material folders and parent.
    TXSequenceChannels plain(nullptr, 0);
    // A value that differs from the untouched one in the target, so the check after the assignment
    // proves that values travel even though folders and parent do not.
    dynamic_cast<QVChannel*>(set.findChannel(1005, 0, 0))->setValue(kCMTimeZero, 3.0);
    plain = set;
    EXPECT_EQ(plain.getNumberOfMaterialFolders(), 0u);
    EXPECT_EQ(plain.getParentFolder(), nullptr);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(plain.findChannel(1005, 0, 0))->getValueAsDouble(kCMTimeZero), 3.0);

    // The index counts materials, so 0 takes out list position 6 and 2200 moves up into it. The
    // parent loses the folder as well: six fixed and three materials, less one, leaves 8.
    copy.removeMaterialChannelsAtIndex(0);
    EXPECT_EQ(copy.getFolder(6)->getID(), 2200u);
    EXPECT_EQ(other.getNumberOfChildren(), 8u);
    // Two materials remain, so index 2 is the first one past the end.
    EXPECT_THROW(copy.removeMaterialChannelsAtIndex(2), std::out_of_range);
    // The freed 2000 is handed out again although 2200 and 2400 are still in use: a gap is filled
    // before the numbers go on.
    EXPECT_EQ(NextAvailableMaterialSequenceID(copy), 2000u);
}

TEST_F(TXSequenceChannelsTest, AMaterialAddedAtTheFrontPushesTheOthersBack)
{
    TXSequenceChannels set(&_owner, 328);
    QVLayeredMaterial first(nullptr, KWString("first"), 0);
    QVLayeredMaterial second(nullptr, KWString("second"), 0);
    // Both go in at index 0, so the later one ends up in front, at list position 6, and the
    // earlier one moves to 7.
    set.addMaterialChannels(&first, 0);
    set.addMaterialChannels(&second, 0);
    ASSERT_EQ(set.getNumberOfMaterialFolders(), 2u);
    EXPECT_EQ(set.getFolder(6)->getName(), KWString("second"));
    EXPECT_EQ(set.getFolder(7)->getName(), KWString("first"));
    EXPECT_FALSE(set.isMaterialEnabled(0));
    // Material 5 does not exist, and the query answers false, unlike removal, which throws.
    EXPECT_FALSE(set.isMaterialEnabled(5));
    EXPECT_TRUE(set.getFolder(6)->testFlag(0x200000000ull));
    EXPECT_EQ(set.getFolder(6)->getParent(), &_owner);
}

TEST_F(TXSequenceChannelsTest, AMaterialsFolderIsItsSequenceIDWithAFolderPerLayer)
{
    TXSequenceChannels set(&_owner, 328);
    QVLayeredMaterial material(nullptr, KWString("Glass"), 0);
    // The sequence ID is held as a channel value on the material, a double here, and becomes the
    // folder's integer ID.
    material.sequenceIDChannel().setValue(kCMTimeZero, 2200.0);
    material.appendLayer(
        new QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("Base"), 11));
    material.appendLayer(
        new QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("Coat"), 12));
    set.addMaterialChannels(&material, 0);
    QVChannelFolder* folder = set.getFolder(6);
    ASSERT_NE(dynamic_cast<QVLayeredMaterialSequenceFolder*>(folder), nullptr);
    EXPECT_EQ(folder->getID(), 2200u);
    EXPECT_EQ(folder->getName(), KWString("Glass"));
    // An assertion, not an expectation, because the loop below indexes the folder by the
    // material's layer count.
    ASSERT_EQ(folder->getNumberOfChildren(), material.getNumberOfLayers());
    for (std::size_t i = 0; i < material.getNumberOfLayers(); ++i) {
        // Layer folders repeat the name and ID of their layers in the same order, so folder
        // position and layer position can be used interchangeably.
        EXPECT_EQ(folder->getChild(i)->getName(), material.getLayer(i)->getName()) << i;
        EXPECT_EQ(folder->getChild(i)->getID(), material.getLayer(i)->getID()) << i;
    }
    EXPECT_FALSE(set.isMaterialEnabled(0));
}

TEST_F(TXSequenceChannelsTest, LayerFoldersMoveBeforeOrAfterAndOtherPlacementsChangeNothing)
{
    struct Case {
        std::uint32_t where;
        std::vector<std::uint32_t> order;
    };
    // Layer 0 is moved relative to layer 2. Placement 3 puts it behind, giving 1, 2, 0; placement
    // 2 puts it in front, giving 1, 0, 2. Placements 5 and 0 are ignored without an error.
    for (const Case& c : {Case{3, {1, 2, 0}}, Case{2, {1, 0, 2}}, Case{5, {0, 1, 2}}, Case{0, {0, 1, 2}}}) {
        SCOPED_TRACE(c.where);
        // Every case needs a new set, since a move changes the order that the next one would start
        // from. The layer IDs equal their starting positions, so the result reads as a
        // permutation.
        TXSequenceChannels set(nullptr, 0);
        set.pushChannelIntoChannelListAtPosition(folderOf(2000), 6);
        for (std::uint32_t i = 0; i < 3; ++i)
            set.appendMaterialLayerChannels(folderOf(i), 0);
        set.moveMaterialLayerChannels(0, 2, c.where, 0);
        EXPECT_EQ(ids(set.getFolder(6)->getChildren()), c.order);
        // With three layers, target 3 is one past the end, and that throws even though an unknown
        // placement does not.
        EXPECT_THROW(set.moveMaterialLayerChannels(0, 3, 2, 0), std::out_of_range);
    }
}

TEST_F(TXSequenceChannelsTest, MaterialValuesGoThroughTheNodesWithoutBeingStored)
{
    TXSequenceChannels set(nullptr, 0);
    QVChannelFolder* material = folderOf(2000);
    set.pushChannelIntoChannelListAtPosition(material, 6);
    QVChannelFolder* layer = folderOf(1, "layer");
    material->push_back(layer);
    // Passing the layer as parent attaches the channel to it. The stored 0.25 differs from every
    // incoming value, so a result built on it would show: 0.25 * 2 + 4 is 4.5, not 10.
    auto* diffuse = new QVChannelDouble(0.25, KWString("Diffuse"), layer, 2004, 0);
    diffuse->appendCurveProcessingNode(new GlyphNode);
    QVChannelFolder* environment = folderOf(2009, "environment");
    layer->push_back(environment);
    new QVChannelDouble(50.0, KWString("Intensity"), environment, 2010, 0);

    double value = 3.0;
    // The value is passed in and out by reference: 3 * 2 + 4 = 10.
    set.diffuseIntensity(0, kCMTimeZero, value, 4.0);
    EXPECT_DOUBLE_EQ(value, 10.0);
    value = 3.0;
    // This goes through the same channel, 2004, the only one here with a node: 3 * 2 + 1 = 7.
    set.specularMetallic(0, kCMTimeZero, value, 1.0);
    EXPECT_DOUBLE_EQ(value, 7.0);
    EXPECT_DOUBLE_EQ(diffuse->getInitialValue(), 0.25) << "nothing is stored";
    value = 3.0;
    set.specularShininess(0, kCMTimeZero, value, 1.0); // no channel 2005
    EXPECT_DOUBLE_EQ(value, 3.0);
    // Here the channel's own value replaces the incoming one, scaled from percent: 50 becomes 0.5.
    // It is found one level deeper, inside the environment folder.
    set.getEnvironmentIntensity(0, kCMTimeZero, value, 0);
    EXPECT_DOUBLE_EQ(value, 0.5);
    value = 9.0;
    set.getEnvironmentReflectivity(0, kCMTimeZero, value, 0);
    EXPECT_DOUBLE_EQ(value, 9.0);
    set.diffuseIntensity(3, kCMTimeZero, value, 0); // no such material
    EXPECT_DOUBLE_EQ(value, 9.0);
}

TEST_F(TXSequenceChannelsTest, ATextLayerKeepsItsSetAfterTheSequenceChannelAndOnlyThe3DFolderInFiles)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    QVChannelFolder& object = layer->getObjectFolder();
    const auto& children = object.getChildren();
    const auto at = std::find(children.begin(), children.end(), object.getChildWithID(TXTextLayout::kSequenceID));
    // Guards the range copied on the next line, which ends at at + 7 and needs six entries after
    // the sequence channel.
    ASSERT_LE(at + 7, children.end());
    const std::vector<QVChannelBase*> after(at + 1, at + 7);
    const auto& set = layer->getSequenceChannels().getChannels();
    ASSERT_EQ(set.size(), 7u) << "six folders and the default material's";
    EXPECT_EQ(ids(after), ids(std::vector<QVChannelBase*>(set.begin(), set.begin() + 6)));
    // The default material's folder carries the first material sequence ID
    // and stands in the object folder.
    EXPECT_EQ(set[6]->getID(), 2000u);
    EXPECT_EQ(set[6]->getParent(), &object);
    // Of the six, 1046 alone lacks the not-saved flag, so it is the one that goes into a file.
    for (QVChannelBase* folder : after)
        EXPECT_EQ(folder->testFlag(kQVChannelFlagNotSaved), folder->getID() != 1046) << folder->getID();
    // A copy holds one set, its own.
    std::unique_ptr<TXTextLayout> copy(new TXTextLayout(*layer, 0));
    // Counting by ID catches a copy that clones the object folder's children and then adds its own
    // set on top: that would give 2.
    std::size_t formats = 0;
    for (QVChannelBase* child : copy->getObjectFolder().getChildren())
        formats += child->getID() == 1000;
    EXPECT_EQ(formats, 1u);
    std::size_t materials = 0;
    for (QVChannelBase* child : copy->getObjectFolder().getChildren())
        materials += child->getID() == 2000;
    EXPECT_EQ(materials, 1u);
    EXPECT_EQ(copy->getSequenceChannels().getFolder(0)->getParent(), &copy->getObjectFolder());
}

TEST_F(TXSequenceChannelsTest, RenamingAMaterialFolderWithUndoIsOneStepBack)
{
    QVObjCDocument window;
    QVDocument* document = window.getDocument();
    document->setUndoRegistered(true);
    _app.setCurrentDoc(document);
    // The layer goes to the scene on the next line and is not deleted here.
    TXTextLayout* layer = TXTextLayout::create(KWString("Text"), 0);
    document->getScene()->addRootNode(layer);
    TXSequenceChannels& set = layer->getSequenceChannels();
    ASSERT_NE(set.materialSequenceFolder(0), nullptr);
    const KWString before = set.materialSequenceFolder(0)->getName();
    rt::UndoManager& undo = *window.undoManager();
    // Closes the group that the setup may have opened, so that the count taken next is a stable
    // baseline and the renames do not merge into it.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const struct {
        const char* name;
        bool withUndo;
        std::size_t steps;
    } cases[] = {{"Quiet", false, 0}, {"Gold", true, 1}};
    // The expected steps count from the baseline, not from the previous case: the quiet rename
    // adds none, the second one adds one.
    for (const auto& c : cases) {
        set.renameMaterialAtIndex(KWString(c.name), 0, c.withUndo);
        undo.closeEventGroup();
        EXPECT_EQ(set.materialSequenceFolder(0)->getName(), KWString(c.name));
        EXPECT_EQ(undo.undoCount(), steps + c.steps) << c.name;
    }
    undo.undo();
    // The step holds the name before it: the one the quiet rename gave.
    EXPECT_EQ(set.materialSequenceFolder(0)->getName(), KWString("Quiet"));
    // Proves that the quiet rename really changed the name, otherwise the check above could pass
    // on the original one.
    EXPECT_NE(before, KWString("Quiet"));
    // The application object belongs to the fixture and outlives the local window, so it must let
    // go of the document first.
    _app.setCurrentDoc(nullptr);
}

TEST_F(TXSequenceChannelsTest, RemovingAMaterialLayerTakesTheMaterialIndexThenTheLayerIndex)
{
    TXSequenceChannels set(nullptr, 0);
    set.pushChannelIntoChannelListAtPosition(folderOf(2000), 6);
    set.pushChannelIntoChannelListAtPosition(folderOf(2200), 7);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Tens digit for the material, units for the layer, so a removal from the wrong folder is
        // visible in the IDs.
        set.appendMaterialLayerChannels(folderOf(10 + i), 0);
        set.appendMaterialLayerChannels(folderOf(20 + i), 1);
    }
    // Material 1, layer 0 takes out 20. Swapped indices would take 11 out of the first folder
    // instead.
    RemoveMaterialLayerFromSequenceChannels(set, 1, 0);
    EXPECT_EQ(ids(set.getFolder(6)->getChildren()), (std::vector<std::uint32_t>{10, 11, 12}));
    EXPECT_EQ(ids(set.getFolder(7)->getChildren()), (std::vector<std::uint32_t>{21, 22}));
    RemoveMaterialLayerFromSequenceChannels(set, 0, 2);
    EXPECT_EQ(ids(set.getFolder(6)->getChildren()), (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(ids(set.getFolder(7)->getChildren()), (std::vector<std::uint32_t>{21, 22}));
}

} // namespace txsequencechannels_test
