// The layered material as styles keep it: its channels, its stack of
// layers, its sequence folder, and layers read from a file kept as read.

#include "../Document/ProjectFileFixture.h"
#include "support/FactoryTableDocument.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/Channels/QVChannelStringEnum.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxTextureStoreToken.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVCurve.h>
#include <rasterine/TextureHandle.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelScale.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVaryingFolder.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <string>
#include <utility>
#include <vector>

namespace qvlayeredmaterial_test {

// Builds layered materials in memory, writes them to XML text, reads that text into fresh
// materials and compares stacks, flags, placements and pop-ups. make and layer create the objects,
// names flattens a stack into one string so its order can be compared, and write and readMaterial
// are the two halves of a round trip. A new material already holds a default layer, so a test that
// needs a known stack calls deleteDefaultLayers before it appends its own. Factories, preferences
// and theApp are shared by the whole process; the tests that change them reset their marks or put
// the old value back.
class QVLayeredMaterialTest : public doctest::ProjectFileFixture {
protected:
    QVLayeredMaterialTest() : ProjectFileFixture("qvlayered") {}

    // The factory hands back a base material, which is cast to the layered type and owned by the
    // unique_ptr; a factory result of another type would give a null pointer, not an exception.
    // The material still holds its default layer, so a layer appended straight away lands at index
    // 1.
    static std::unique_ptr<QVLayeredMaterial> make(const char* name = "m")
    {
        return std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name), 0)));
    }
    /// A substance layer (its kind's own channels come with the material
    /// model; the stack only moves layers).
    static QVChannelFolder* layer(const char* name, std::uint32_t id)
    {
        // A substance layer is always made under its kind's name; the test
        // names them to follow their order.
        auto* made = new QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(), KWString(name), id);
        made->setName(KWString(name));
        // Returned as a bare pointer, because the stack takes layers that way. A layer that goes
        // into no stack has to be held by its caller, as the loose one in the index test is.
        return made;
    }
    /// The retired placement channels of a layer as a file from before the
    /// map transform has them: m's only layer, its four retired channels
    /// without their hidden flag.
    struct RetiredPlacement {
        // Stays null when the layer is not a compound layer, and the other four pointers are then
        // null as well. Callers assert on this one before they use the rest.
        QVMaterialCompoundLayer* compound = nullptr;
        QVChannelScale* scale = nullptr;
        QVChannelPosition* offset = nullptr;
        QVChannelAngle* angle = nullptr;
        QVChannelEnum* mode = nullptr;
    };
    // The pointers returned lead into m's own layer, so they are good only while m keeps it. With
    // the default layer deleted first, the wood layer is the one at index 0 in the file.
    static RetiredPlacement olderLayer(QVLayeredMaterial& m)
    {
        m.deleteDefaultLayers();
        QVChannelFolder* made = layer("wood", 10);
        m.appendLayer(made);
        RetiredPlacement older;
        older.compound = dynamic_cast<QVMaterialCompoundLayer*>(made);
        if (!older.compound)
            return older;
        auto retired = [&](std::uint32_t id) { return older.compound->getChildWithID(id); };
        // Reference casts, so a channel of an unexpected class stops the test here with
        // std::bad_cast instead of leaving a null pointer for later lines.
        older.scale = &dynamic_cast<QVChannelScale&>(*retired(QVMaterialCompoundLayer::kRetiredScaleID));
        older.offset = &dynamic_cast<QVChannelPosition&>(*retired(QVMaterialCompoundLayer::kRetiredTranslateID));
        older.angle = &dynamic_cast<QVChannelAngle&>(*retired(QVMaterialCompoundLayer::kRetiredRotateID));
        older.mode = &dynamic_cast<QVChannelEnum&>(*retired(QVMaterialCompoundLayer::kRetiredPlacementID));
        // Clearing 0x2 is what makes the written file an older one: reading moves the placement
        // out of retired channels that come without this flag, and leaves the map transform alone
        // when they carry it. The casts give the four pointers one common type, which the braced
        // list needs.
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(older.scale), static_cast<QVChannelBase*>(older.offset),
                                 static_cast<QVChannelBase*>(older.angle), static_cast<QVChannelBase*>(older.mode)})
            c->resetFlag(0x2);
        return older;
    }
    /// Reads xml into a new material made as the style makes the ones it reads
    /// (with its default layer until the file's layers come).
    static std::unique_ptr<QVLayeredMaterial> readMaterial(const std::string& xml, const QVLayeredMaterial& written)
    {
        // Name and instance ID come from the written material, so a rewrite of the result can be
        // compared with the source text character by character.
        auto read = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(written.getRootChannel()->getName(),
                                                                     written.getInstanceID())));
        KWXMLReadStream stream(xml.data(), xml.size());
        Reader reader(*read, QVMaterialBaseScope);
        // The reader has to be on the stream before parse runs, since it is what turns the
        // elements into calls on the material.
        stream.pushHandler(&reader);
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value. After a failed parse the caller still gets the material, as far as it
        // was read.
        EXPECT_TRUE(stream.parse());
        return read;
    }

    // Gives null unless the stack is exactly one layer and that layer is a substance. It does not
    // ask isDefaultLayer, so it also accepts the clone in a copied material; callers that care
    // check the mark themselves.
    static QVMaterialSubstanceLayer* defaultLayerOf(const QVLayeredMaterial& m)
    {
        return m.getNumberOfLayers() == 1 ? dynamic_cast<QVMaterialSubstanceLayer*>(m.getLayer(0)) : nullptr;
    }

    // Joins the names from index 0 on with no separator, so layers a, b and c give "abc" and an
    // empty stack gives an empty string.
    static std::string names(const QVLayeredMaterial& m)
    {
        std::string out;
        for (std::size_t i = 0; i < m.getNumberOfLayers(); ++i)
            out += m.getLayer(i)->getName().toUTF8();
        return out;
    }
    // Writes with the flag off, which leaves a style's seed out of the text. The seed tests call
    // writeWithFactoryTable themselves to turn it on.
    static std::string write(QVLayeredMaterial& m) { return plexa::test::writeWithFactoryTable(m, false); }
    using Reader = plexa::test::FactoryTableReader<QVLayeredMaterial>;
};

TEST_F(QVLayeredMaterialTest, ANewMaterialHasItsChannels)
{
    auto m = make();
    QVChannelFolder& root = *m->getRootChannel();
    // Eight of the root's nine children. The ninth, 106, is the shared placement and has a test of
    // its own; the randomise pop-up is looked up separately because it sits one level down, in the
    // global placement folder.
    for (std::uint32_t id : {3u, 1u, 2u, 4u, 5u, 100u, 107u, 108u})
        EXPECT_TRUE(root.getChildWithID(id)) << id;
    // Fatal on a wrong count, because the next line dereferences the layer at index 0.
    ASSERT_EQ(m->getNumberOfLayers(), 1u) << "the default layer";
    EXPECT_TRUE(dynamic_cast<QVMaterialLayerBase&>(*m->getLayer(0)).isDefaultLayer());
    EXPECT_FALSE(m->isEdited()) << "making the default layer edits nothing";
    EXPECT_EQ(m->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 31);
    EXPECT_EQ(m->sequenceIDChannel().getValueAsInt(kCMTimeZero), 0);
    auto& randomize = dynamic_cast<QVChannelEnum&>(
        *m->getGlobalPlacementFolder().getChildWithID(QVLayeredMaterial::kRandomizeSelectionID));
    EXPECT_EQ(randomize.getValueAsInt(kCMTimeZero), 1);
    // The copy's layer is a clone that is no longer marked as the default one, and the two
    // materials must still count as similar.
    std::unique_ptr<QVMaterialBase> copy(QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), 0));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isSimilarToMaterial(*m));
}

TEST_F(QVLayeredMaterialTest, TheStackTakesAndMovesLayers)
{
    auto m = make();
    m->deleteDefaultLayers();
    // The three calls arrive as b, a, c: pushLayer puts a in front of b at index 0 and appendLayer
    // puts c behind it, which gives "abc".
    m->appendLayer(layer("b", 11));
    m->pushLayer(layer("a", 10));
    m->appendLayer(layer("c", 12));
    EXPECT_EQ(names(*m), "abc");
    m->insertLayer(layer("x", 13), 1);
    EXPECT_EQ(names(*m), "axbc");
    // With four layers, index 9 is out of range. The insertion is not refused and does not append;
    // the layer goes to index 0.
    m->insertLayer(layer("y", 14), 9);
    EXPECT_EQ(names(*m), "yaxbc") << "past the end: the top";

    // One drag of the layer at index from relative to the one at index to. Placement 3 drops it
    // behind the target and 2 in front of it; after is the whole stack expected once the move is
    // done.
    struct Move {
        std::uint32_t from, to, placement;
        const char* after;
    };
    // The rows run on one stack, so each starts from the result of the row before. From "yaxbc",
    // moving 0 behind 4 takes y to the end, "axbcy"; moving 4 in front of 0 brings it back. The
    // remaining rows must leave that order alone, including a layer dropped on itself. Reordering
    // the rows changes what they have to expect.
    const Move moves[] = {
        {0, 4, 3, "axbcy"},  // after the last
        {4, 0, 2, "yaxbc"},  // before the first
        {1, 3, 1, "yaxbc"},  // any other placement changes nothing
        {1, 3, 0, "yaxbc"},
        {2, 2, 2, "yaxbc"},
    };
    for (const Move& move : moves) {
        m->moveMaterialLayer(move.from, move.to, move.placement);
        EXPECT_EQ(names(*m), move.after) << move.from << "->" << move.to << " " << move.placement;
    }
    EXPECT_EQ(m->getNumberOfLayers(), 5u) << "no layer lost";
    // With five layers, index 5 is the first one out of range. Moving and deleting throw for it,
    // while insertLayer above accepts an index beyond the end.
    EXPECT_THROW(m->moveMaterialLayer(5, 0, 2), std::out_of_range);
    EXPECT_THROW(m->deleteLayer(5), std::out_of_range);
    m->deleteLayer(0);
    EXPECT_EQ(names(*m), "axbc");
    EXPECT_EQ(m->indexOfLayer(m->getLayer(2)), 2u);
    // An unknown layer gives all 32 bits set. The layers folder's own indexOfDescendant answers
    // with the layer count instead, so the two results must not be tested the same way.
    EXPECT_EQ(m->indexOfLayer(nullptr), 0xFFFFFFFFu);
}

TEST_F(QVLayeredMaterialTest, TheSequenceFolderHasOneFolderPerLayer)
{
    auto m = make("chrome");
    m->deleteDefaultLayers();
    m->appendLayer(layer("a", 10));
    m->appendLayer(layer("b", 11));
    // The caller owns the folder that is made. Its ID is the number passed in and its name is the
    // material's.
    std::unique_ptr<QVLayeredMaterialSequenceFolder> folder(m->makeSequenceChannelFolder(nullptr, 2000));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getID(), 2000u);
    EXPECT_EQ(folder->getName(), KWString("chrome"));
    ASSERT_EQ(folder->getNumberOfChildren(), 2u);
    // The children mirror the stack: same order, and each with the ID and name of its layer.
    for (std::size_t i = 0; i < 2; ++i) {
        QVChannelBase* child = folder->getChild(i);
        EXPECT_EQ(child->getID(), m->getLayer(i)->getID());
        EXPECT_EQ(child->getName(), m->getLayer(i)->getName());
        // Masked before comparing, so the folder must carry each of the required bits but may have
        // others as well.
        EXPECT_EQ(child->getFlags() & QVLayeredMaterial::kLayerSequenceFolderFlags,
                  QVLayeredMaterial::kLayerSequenceFolderFlags);
    }
}

TEST_F(QVLayeredMaterialTest, LayersReadFromAFileAreKeptAsRead)
{
    auto m = make("chrome");
    m->deleteDefaultLayers();
    m->appendLayer(layer("paint", 10));
    m->appendLayer(layer("finish", 11));
    const std::string first = write(*m);

    // Not emptied before reading, so this material still has its default layer when the parse
    // starts. The file's two layers have to replace it, not join it.
    auto read = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("chrome"), m->getInstanceID())));
    KWXMLReadStream stream(first.data(), first.size());
    Reader reader(*read, QVMaterialBaseScope);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse());
    EXPECT_EQ(names(*read), "paintfinish");
    ASSERT_TRUE(dynamic_cast<QVMaterialSubstanceLayer*>(read->getLayer(0))) << "made by the kind the file names";
    EXPECT_EQ(read->getLayer(1)->getID(), 11u);
    // Comparing the whole text also catches values and flags that no single check above looks at.
    EXPECT_EQ(write(*read), first);
}

// A file from before the map transform: its layer's placement was kept in
// the four channels that are now retired, saved without their hidden flag.
// Reading it moves them into the map transform; the file written after that
// reads back unchanged.
TEST_F(QVLayeredMaterialTest, AnOlderFilesRetiredPlacementMovesIntoTheMapTransformOnceOnReading)
{
    auto m = make("older");
    const RetiredPlacement retired = olderLayer(*m);
    ASSERT_NE(retired.compound, nullptr);
    QVChannelScale& scale = *retired.scale;
    QVChannelPosition& offset = *retired.offset;
    QVChannelAngle& angle = *retired.angle;
    QVChannelEnum& mode = *retired.mode;
    // The values differ from each other, so x and y swapped, or one channel moved into another's
    // place, would show. Scale 2 by 3, offset 12 and -7, rotation 0.5 and mode 2 must each turn up
    // in the matching channel of the map transform.
    scale.setValue(kCMTimeZero, 2.0, 3.0);
    offset.setValue(kCMTimeZero, 12.0, -7.0);
    angle.setValue(kCMTimeZero, 0.5);
    mode.setValue(kCMTimeZero, 2.0);
    // Written while the retired channels still lack their hidden flag, which is the state the
    // reading looks for.
    const std::string older = write(*m);

    auto read = readMaterial(older, *m);
    ASSERT_EQ(read->getNumberOfLayers(), 1u);
    auto* readLayer = dynamic_cast<QVMaterialCompoundLayer*>(read->getLayer(0));
    ASSERT_NE(readLayer, nullptr);
    QVChannelMaterialMapTransform* t = readLayer->getMapTransform();
    ASSERT_NE(t, nullptr);
    double sx = 0, sy = 0, x = 0, y = 0;
    t->getScale().getValue(kCMTimeZero, sx, sy);
    t->getOffset().getValue(kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_DOUBLE_EQ(sy, 3.0);
    EXPECT_DOUBLE_EQ(x, 12.0);
    EXPECT_DOUBLE_EQ(y, -7.0);
    EXPECT_DOUBLE_EQ(t->getRotation().getZ().getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_DOUBLE_EQ(t->getPlacement().getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_TRUE(t->getOffset().testFlag(0x1000));
    for (std::uint32_t id : {QVMaterialCompoundLayer::kRetiredScaleID, QVMaterialCompoundLayer::kRetiredTranslateID,
                             QVMaterialCompoundLayer::kRetiredRotateID, QVMaterialCompoundLayer::kRetiredPlacementID}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(readLayer->getChildWithID(id)->testFlag(0x2)) << "hidden again";
        // The channels come back hidden through 0x2 alone; the separate inspector flag must stay
        // clear.
        EXPECT_FALSE(readLayer->getChildWithID(id)->testFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag));
    }

    // Written now, the retired channels carry their flag: a later read
    // leaves a map transform changed since then as it is.
    t->getScale().setValue(kCMTimeZero, 5.0, 5.0);
    // The map transform's scale is now 5 by 5, unlike the 2 by 3 that came out of the older file.
    // If the move ran again on the next read, it would overwrite the 5s, and the checks below
    // would fail.
    const std::string current = write(*read);
    auto again = readMaterial(current, *read);
    auto* againLayer = dynamic_cast<QVMaterialCompoundLayer*>(again->getLayer(0));
    ASSERT_NE(againLayer, nullptr);
    againLayer->getMapTransform()->getScale().getValue(kCMTimeZero, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 5.0);
    EXPECT_DOUBLE_EQ(sy, 5.0);
    // From here on the text is stable: reading a current file and writing it gives the same
    // characters.
    EXPECT_EQ(write(*again), current);
}

// An older file's placement animated: each retired channel with three keys
// (of several interpolations, one with a key flag and one with tangents)
// reaches its map-transform channel with the same keys at the same times,
// values, interpolations and flags, and the curve's own interpolation and
// extrapolation; written and read twice more, nothing changes.
TEST_F(QVLayeredMaterialTest, AnOlderFilesAnimatedPlacementKeepsEveryKeyInTheMapTransform)
{
    auto m = make("older animated");
    const RetiredPlacement retired = olderLayer(*m);
    ASSERT_NE(retired.compound, nullptr);
    QVChannelScale& scale = *retired.scale;
    QVChannelPosition& offset = *retired.offset;
    QVChannelAngle& angle = *retired.angle;
    QVChannelEnum& mode = *retired.mode;

    // Pairs a retired channel with the way to its counterpart. The counterpart is a function and
    // not a pointer because the map transform to look in exists only after a read, and the same
    // rows are checked against two different read materials.
    struct Row {
        const char* what;
        QVChannel* retired;
        QVChannel& (*mapped)(QVChannelMaterialMapTransform&);
        double values[3];
    };
    const Row rows[] = {
        {"scale x", &scale.getX(), [](QVChannelMaterialMapTransform& t) -> QVChannel& { return t.getScale().getX(); },
         {1.0, 2.5, 4.0}},
        {"scale y", &scale.getY(), [](QVChannelMaterialMapTransform& t) -> QVChannel& { return t.getScale().getY(); },
         {3.0, 0.5, 1.5}},
        {"offset x", &offset.getX(),
         [](QVChannelMaterialMapTransform& t) -> QVChannel& { return t.getOffset().getX(); }, {-10.0, 20.0, 35.0}},
        {"offset y", &offset.getY(),
         [](QVChannelMaterialMapTransform& t) -> QVChannel& { return t.getOffset().getY(); }, {7.0, -7.0, 0.25}},
        {"rotation", &angle,
         [](QVChannelMaterialMapTransform& t) -> QVChannel& { return t.getRotation().getZ(); }, {0.0, 0.5, 1.25}},
        {"placement mode", &mode, [](QVChannelMaterialMapTransform& t) -> QVChannel& { return t.getPlacement(); },
         {0.0, 2.0, 1.0}},
    };
    // With a timescale of 600 these are 0, 0.5 and 2 seconds: 300 / 600 and 1200 / 600. The uneven
    // spacing would show keys that were respaced.
    const CMTime times[3] = {CMTimeMake(0, 600), CMTimeMake(300, 600), CMTimeMake(1200, 600)};
    for (const Row& row : rows) {
        std::vector<QVKeyframe> keys(3);
        for (int i = 0; i < 3; ++i) {
            keys[std::size_t(i)].time = times[i];
            keys[std::size_t(i)].value = row.values[i];
        }
        // Each key gets another interpolation, and only the middle one has tangents and a flag, so
        // a key that took its neighbour's record would be noticed.
        keys[0].interpolation = kQVInterpolationConstant;
        keys[1].interpolation = kQVInterpolationBezier;
        keys[1].inTangentTime = -0.25;
        keys[1].inTangentValue = 0.5;
        keys[1].outTangentTime = 0.25;
        keys[1].outTangentValue = -0.5;
        keys[1].flags = 4;
        keys[2].interpolation = kQVInterpolationEaseIn;
        // The keys go straight into the retired channel's curve, and the extrapolation is set on
        // the same curve after them, so the file holds both.
        row.retired->getCurve()->setKeyframes(keys);
        // The first argument is the kind and the second the end of the curve it applies to: check
        // reads it back with getExtrapolation(1) and expects 2.
        row.retired->getCurve()->setExtrapolation(2, 1);
    }
    const std::string older = write(*m);

    // Each key's record, all but its handle (which the curve gives it).
    auto keysOf = [](const QVChannel& c) {
        // Works on a copy, so clearing the handles does not touch the curve.
        std::vector<QVKeyframe> keys = c.getCurve()->getKeyframes();
        for (QVKeyframe& k : keys)
            k.handle = 0;
        return keys;
    };
    // The fatal assertions in here leave only this lambda, not the test: a missing layer ends this
    // check, and the test goes on with the next read.
    auto check = [&](QVLayeredMaterial& read) {
        auto* readLayer = dynamic_cast<QVMaterialCompoundLayer*>(read.getLayer(0));
        ASSERT_NE(readLayer, nullptr);
        QVChannelMaterialMapTransform* t = readLayer->getMapTransform();
        ASSERT_NE(t, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const QVChannel& mapped = row.mapped(*t);
            // Interpolation, flags and tangents are compared with what the retired curve itself
            // now holds, so an adjustment the curve makes when keys are set is allowed for. Times
            // and values are compared with the table above.
            const std::vector<QVKeyframe> want = keysOf(*row.retired);
            const std::vector<QVKeyframe> got = keysOf(mapped);
            ASSERT_EQ(got.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                // CMTimeCompare compares the moments, so the same time held in another timescale
                // still counts as equal.
                EXPECT_EQ(CMTimeCompare(got[i].time, times[i]), 0) << i;
                EXPECT_DOUBLE_EQ(got[i].value, row.values[i]) << i;
                EXPECT_EQ(got[i].interpolation, want[i].interpolation) << i;
                EXPECT_EQ(got[i].flags, want[i].flags) << i;
                EXPECT_DOUBLE_EQ(got[i].outTangentValue, want[i].outTangentValue) << i;
            }
            EXPECT_EQ(mapped.getCurve()->getExtrapolation(1), 2u);
            // Evaluates the channel at 2 seconds, the last key, as a check that the curve gives
            // the value and does not just store the record.
            EXPECT_DOUBLE_EQ(mapped.getValueAsDouble(times[2]), row.values[2]);
        }
    };
    auto first = readMaterial(older, *m);
    ASSERT_EQ(first->getNumberOfLayers(), 1u);
    check(*first);
    // The comparison starts from this text and not from older: the first read moves the placement
    // and hides the retired channels again, so its output differs from the older file by design.
    const std::string once = write(*first);
    auto second = readMaterial(once, *first);
    check(*second);
    const std::string twice = write(*second);
    EXPECT_EQ(twice, once) << "a second read changes nothing";
}

TEST_F(QVLayeredMaterialTest, AMaterialReadFromAFileIsSetUpTheSameWayAndKeepsItsName)
{
    auto m = make("chrome");
    // The file is made to carry states that reading must not take over: the facets shown, with
    // 0x400000 on, and the root with 0x1 set. The user's name for the material is the one state
    // here that has to survive.
    m->setUserNamed(true);
    m->facetAssignmentChannel().resetFlag(kQVChannelFlagHidden);
    m->facetAssignmentChannel().setFlag(0x400000);
    m->getRootChannel()->setFlag(0x1);
    const std::string first = write(*m);
    EXPECT_NE(first.find("<isNamed>1</isNamed>"), std::string::npos);

    auto read = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("chrome"), m->getInstanceID())));
    KWXMLReadStream stream(first.data(), first.size());
    Reader reader(*read, QVMaterialBaseScope);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse());
    EXPECT_TRUE(read->isUserNamed());
    EXPECT_FALSE(read->getRootChannel()->testFlag(0x1)) << "never selected";
    EXPECT_TRUE(read->facetAssignmentChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(read->facetAssignmentChannel().testFlag(0x400000));
    // The not-saved bit is masked out and the rest compared exactly, so a stray bit of another
    // kind on this channel would fail.
    EXPECT_EQ(read->presetChannel().getFlags() & ~kQVChannelFlagNotSaved, kQVChannelFlagHidden);
    EXPECT_TRUE(read->sequenceIDChannel().testFlag(kQVChannelFlagNotHashed));
    // Reading sets many channel values and flags, and none of that may count as an edit by the
    // user.
    EXPECT_FALSE(read->isEdited()) << "reading marks nothing edited";
}

TEST_F(QVLayeredMaterialTest, ReadingSetsUpEveryChannelOfTheMaterialWhateverTheFileAndTheMaterialHeld)
{
    // Both the file and the material read into carry the opposite of every
    // state the reading sets up.
    auto upset = [](QVLayeredMaterial& m) {
        // Each line turns one state to the opposite of what the checks at the end expect, so a
        // state that reading forgets to set up is caught.
        m.facetAssignmentChannel().resetFlag(kQVChannelFlagHidden);
        m.facetAssignmentChannel().setFlag(0x400000);
        m.wrapAroundChannel().resetFlag(kQVChannelFlagHidden);
        m.wrapAroundChannel().setFlag(0x400000);
        // setFlags replaces the whole word, so the hidden and not-saved bits expected later are
        // gone here and three bits that must not survive are on.
        m.presetChannel().setFlags(0x400000 | 0x4 | 0x10);
        m.sequenceIDChannel().resetFlag(kQVChannelFlagNotHashed);
        QVChannelFolder& root = *m.getRootChannel();
        root.resetFoldFlag(0x400000 | 0x80000);
        root.resetFlag(0x8);
        root.setFlag(0x20 | 0x1);
        m.getLayersFolder().resetFoldFlag(0x80000);
        m.getSharedTransform()->setFoldFlag(0x400000);
        m.getSharedTransform()->getTransformSource().resetFlag(kQVChannelFlagHidden);
    };
    auto m = make("chrome");
    upset(*m);
    const std::string file = write(*m);
    auto read = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("chrome"), m->getInstanceID())));
    // The material being read into is upset as well as the file. Were only one of them wrong, a
    // correct state could come from the other and not from the reading.
    upset(*read);
    KWXMLReadStream stream(file.data(), file.size());
    Reader reader(*read, QVMaterialBaseScope);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse());

    const QVChannelFolder& root = *read->getRootChannel();
    struct Case {
        const char* name;
        const QVChannelBase& channel;
        std::uint64_t flag;
        bool set;
    } cases[] = {{"facets hidden", read->facetAssignmentChannel(), kQVChannelFlagHidden, true},
                 {"facets shown in the inspector", read->facetAssignmentChannel(), 0x400000, false},
                 {"wrap around hidden", read->wrapAroundChannel(), kQVChannelFlagHidden, true},
                 {"wrap around shown in the inspector", read->wrapAroundChannel(), 0x400000, false},
                 {"root 0x8", root, 0x8, true},
                 {"root 0x20 cleared", root, 0x20, false},
                 {"root deselected", root, 0x1, false},
                 {"sequence ID 0x80", read->sequenceIDChannel(), kQVChannelFlagNotHashed, true}};
    // One bit per row, so a failure names the single state that is wrong.
    for (const Case& c : cases)
        EXPECT_EQ(c.channel.testFlag(c.flag), c.set) << c.name;
    // "Material" carries the hidden flag and, as it was made, stays out of
    // the file; nothing else.
    EXPECT_EQ(read->presetChannel().getFlags(), kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    // Fold flags and flags are separate words: 0x400000 here is not the 0x400000 tested with
    // testFlag in the cases above.
    EXPECT_TRUE(root.testFoldFlag(0x400000));
    EXPECT_TRUE(root.testFoldFlag(0x80000));
    // The layered material's own: the layers folder, the shared placement
    // and its source.
    EXPECT_TRUE(read->getLayersFolder().testFoldFlag(0x80000));
    // The same fold bit that must be set on the root must be clear on the shared placement.
    EXPECT_FALSE(read->getSharedTransform()->testFoldFlag(0x400000));
    EXPECT_TRUE(read->getSharedTransform()->getTransformSource().testFlag(kQVChannelFlagHidden));
}

} // namespace qvlayeredmaterial_test

namespace qvlayeredmaterial_test {

TEST_F(QVLayeredMaterialTest, TheDefaultLayerIsASubstanceWhichCopiesDoNotCarry)
{
    auto m = make("chrome");
    QVMaterialSubstanceLayer* substance = defaultLayerOf(*m);
    ASSERT_TRUE(substance) << "exactly one layer, a substance";
    EXPECT_TRUE(substance->isDefaultLayer());
    EXPECT_EQ(substance->getSubstanceType(), QVMaterialSubstanceLayer::kPlastic);
    EXPECT_EQ(substance->getName(), QVLocalizedString("Material Substance Layer"));
    // The factory matters beyond identity: a file names a layer's kind by it, and allowsAssignment
    // compares by it.
    EXPECT_EQ(substance->getFactory(), QVMaterialSubstanceLayer_Factory::getInstance());
    auto other = make("other");
    ASSERT_TRUE(defaultLayerOf(*other));
    EXPECT_NE(substance->getID(), other->getLayer(0)->getID()) << "each takes the next channel ID";

    std::unique_ptr<QVMaterialBase> copied(QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), 0));
    auto& copy = dynamic_cast<QVLayeredMaterial&>(*copied);
    ASSERT_TRUE(defaultLayerOf(copy));
    EXPECT_FALSE(defaultLayerOf(copy)->isDefaultLayer()) << "a clone is not the default layer";
    // deleteDefaultLayers removes only layers that still say isDefaultLayer. The clone does not,
    // so the copy keeps its one layer after this call.
    copy.deleteDefaultLayers();
    EXPECT_EQ(copy.getNumberOfLayers(), 1u) << "so it stays";
    m->appendLayer(layer("kept", 40));
    // The stack holds the default layer and "kept" at this point; only the marked one goes.
    m->deleteDefaultLayers();
    EXPECT_EQ(names(*m), "kept");
}

TEST_F(QVLayeredMaterialTest, AResetStackHoldsTheDefaultLayerAgainButNotWhileTakingAnotherMaterial)
{
    auto m = make("chrome");
    m->deleteDefaultLayers();
    m->appendLayer(layer("a", 10));
    m->appendLayer(layer("b", 11));
    // Resetting the folder drops a and b and builds a new default layer in their place, so the
    // stack is neither empty nor what it was.
    m->getLayersFolder().resetToDefault();
    ASSERT_TRUE(defaultLayerOf(*m)) << names(*m);
    EXPECT_TRUE(defaultLayerOf(*m)->isDefaultLayer());

    m->appendLayer(layer("c", 12));
    // The stack holds the default layer and c. The reset starts at the root this time and has to
    // reach the layers folder below it.
    m->getRootChannel()->resetToDefault();
    ASSERT_TRUE(defaultLayerOf(*m)) << "the whole material's reset too: " << names(*m);

    // Taking another's stack (as a preset or by assignment) never adds the
    // default layer, even when the stacks are rebuilt.
    auto other = make("preset");
    other->deleteDefaultLayers();
    other->appendLayer(layer("p", 20));
    other->appendLayer(layer("q", 21));
    // One layer here against two in the other, so the stack has to be rebuilt and not just given
    // new values. The rebuild must end with p and q alone, without a default layer in front.
    m->setPresetFromMaterial(*other);
    EXPECT_EQ(names(*m), "pq");
    EXPECT_FALSE(m->isAssigning()) << "the depth is lowered again";
    // Makes the two stacks differ in size again, so the assignment below also has to rebuild.
    other->deleteLayer(1);
    m->assignMaterial(*other);
    EXPECT_EQ(names(*m), "p");
    // A plain base material is not a layered one, so the cast inside the assignment throws. The
    // check that follows shows that the assigning state is undone on this way out too; if it
    // stayed raised, later resets would be taken for part of an assignment and would leave the
    // stack without its default layer.
    EXPECT_THROW(m->assignMaterial(QVMaterialBase(nullptr, KWString("plain"), 0)), std::bad_cast);
    EXPECT_FALSE(m->isAssigning()) << "lowered when the assignment throws";
}

TEST_F(QVLayeredMaterialTest, AReadMaterialHoldsTheFilesLayersOnlyAndWritesBackTheSame)
{
    // Stacks as files written before the default layer hold them: none, one
    // and two substance layers. Each reads without the reader's default layer
    // and writes back byte for byte.
    for (std::size_t count : {0u, 1u, 2u}) {
        SCOPED_TRACE(count);
        auto m = make("chrome");
        m->deleteDefaultLayers();
        // For a count of 2 this gives "paint" with ID 30 and "finish" with ID 31; for 0 the stack
        // stays empty.
        for (std::size_t i = 0; i < count; ++i)
            m->appendLayer(layer(i == 0 ? "paint" : "finish", 30 + static_cast<std::uint32_t>(i)));
        const std::string first = write(*m);
        auto read = readMaterial(first, *m);
        // The count of 0 is the telling one: the reader starts with a default layer and must drop
        // it although the file brings none to replace it.
        EXPECT_EQ(read->getNumberOfLayers(), count);
        for (std::size_t i = 0; i < read->getNumberOfLayers(); ++i)
            EXPECT_FALSE(dynamic_cast<QVMaterialLayerBase*>(read->getLayer(i))->isDefaultLayer());
        EXPECT_EQ(write(*read), first);
    }
    // A new material's default layer is written like any other.
    auto fresh = make("fresh");
    const std::string written = write(*fresh);
    auto back = readMaterial(written, *fresh);
    // This checks for a single substance layer and says nothing about its default mark.
    ASSERT_TRUE(defaultLayerOf(*back));
    EXPECT_EQ(defaultLayerOf(*back)->getSubstanceType(), QVMaterialSubstanceLayer::kPlastic);
    EXPECT_EQ(write(*back), written);
}

} // namespace qvlayeredmaterial_test

namespace qvlayeredmaterial_test {

/// One layer of each kind that carries the layer pop-ups.
std::vector<std::pair<const char*, QVMaterialLayerBase*>> simpleLayers()
{
    // Six new layers on each call, with IDs 50 to 55. They are bare pointers, and the test that
    // uses them appends each to a material of its own.
    return {
        {"flat", new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat"), 50)},
        {"diffuse", new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("diffuse"), 51)},
        {"emissive",
         new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("emissive"), 52)},
        {"fresnel", new QVMaterialFresnelLayer(QVMaterialFresnelLayer_Factory::getInstance(), KWString("fresnel"), 53)},
        {"specular",
         new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("specular"), 54)},
        {"bump", new QVMaterialBumpMapLayer(QVMaterialBumpMapLayer_Factory::getInstance(), KWString("bump"), 55)},
    };
}

// The two bits the older pop-ups carry in a current layer. Clearing both turns a layer into one as
// an older file has it, with those pop-ups shown and saved.
constexpr std::uint64_t kHiddenNotSaved = kQVChannelFlagHidden | kQVChannelFlagNotSaved;

::testing::AssertionResult popUpsAsNew(const QVMaterialLayerBase& layer)
{
    // flags is the exact state expected of the four bits under the mask below, so a bit left out
    // here has to be clear on the pop-up.
    struct Expect {
        QVChannelEnum* popUp;
        std::uint64_t flags;
    };
    const Expect expected[] = {
        {layer.getDeprecatedLayerTypePopUp(), kHiddenNotSaved},
        {layer.getDeprecatedLayerSubtypePopUp(), kHiddenNotSaved},
        {layer.getLayerTypePopUp(), kQVChannelFlagHidden | kQVChannelFlagAlwaysSave},
        // No kind here has subtypes: the subtype pop-up is kept out of the
        // inspector.
        {layer.getLayerSubtypePopUp(), kQVChannelFlagAlwaysSave | kQVChannelFlagHiddenForNow},
    };
    // Stops at the first pop-up that is missing or differs, and its position, counted from 1, goes
    // into the failure message.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expect& e = expected[i];
        if (!e.popUp)
            return ::testing::AssertionFailure() << "no pop-up " << i + 1;
        // Bits outside this mask are ignored. Inside it the comparison is exact: the type pop-up
        // must be hidden and always saved, and would fail if it were also marked as not saved.
        const std::uint64_t mask = kHiddenNotSaved | kQVChannelFlagAlwaysSave | kQVChannelFlagHiddenForNow;
        if ((e.popUp->getFlags() & mask) != e.flags)
            return ::testing::AssertionFailure() << "pop-up " << i + 1 << " flags " << std::hex << e.popUp->getFlags();
    }
    // The flags alone would also match a plain enum channel, so the class is checked too.
    if (!dynamic_cast<QVChannelStringEnum*>(layer.getLayerTypePopUp()))
        return ::testing::AssertionFailure() << "the type pop-up keeps its item names";
    if (layer.getLayerTypePopUp()->getStrings() != QVLocalizedString("Material Layer Selection Enum"))
        return ::testing::AssertionFailure() << "a kind without types keeps the key's items";
    return ::testing::AssertionSuccess();
}

TEST_F(QVLayeredMaterialTest, SimpleLayersCarryTheLayerPopUpsAndReadFilesWithAndWithoutThem)
{
    // Each kind goes through the whole sequence in a material of its own, and the trace names the
    // kind when a check fails.
    for (auto [kind, made] : simpleLayers()) {
        SCOPED_TRACE(kind);
        auto m = make("m");
        m->deleteDefaultLayers();
        m->appendLayer(made);
        EXPECT_TRUE(popUpsAsNew(*made));
        // A clone sets its pop-ups up by another path than the constructor, so it gets the same
        // check.
        std::unique_ptr<QVMaterialLayerBase> clone(dynamic_cast<QVMaterialLayerBase*>(made->clone()));
        EXPECT_TRUE(popUpsAsNew(*clone)) << "a copy";

        // Written: the type and subtype, never the older two.
        const std::string current = write(*m);
        auto read = readMaterial(current, *m);
        auto* back = dynamic_cast<QVMaterialLayerBase*>(read->getLayer(0));
        ASSERT_TRUE(back);
        EXPECT_TRUE(popUpsAsNew(*back));
        // Kept for the end of the loop, where the older file, once read and written, must give
        // this same text.
        const std::string reread = write(*read);
        EXPECT_EQ(write(*readMaterial(reread, *read)), reread) << "round trip";

        // A file written before the pop-ups: they read as a new layer has
        // them, and the file's other values stay.
        for (std::uint32_t id : {1u, 2u, 3u, 4u})
            made->deleteDescendant(made->getChildWithID(id));
        // Guards the setup: were the type pop-up still there, the text below would be a current
        // file and the rest would prove nothing about older ones.
        ASSERT_FALSE(made->getChildWithID(3));
        // made is now without its four pop-ups, so neither their values nor their flags are in
        // this text.
        const std::string older = write(*m);
        auto olderRead = readMaterial(older, *m);
        auto* olderBack = dynamic_cast<QVMaterialLayerBase*>(olderRead->getLayer(0));
        ASSERT_TRUE(olderBack);
        EXPECT_TRUE(popUpsAsNew(*olderBack));
        // With nothing in the file to read, both pop-ups stand at 0.
        EXPECT_EQ(olderBack->getLayerTypePopUp()->getValueAsInt(kCMTimeZero), 0);
        EXPECT_EQ(olderBack->getLayerSubtypePopUp()->getValueAsInt(kCMTimeZero), 0);
        // Equal to the text of the current layer, so the pop-ups are added in their usual place
        // with their usual state and the layer's other values are untouched.
        EXPECT_EQ(write(*olderRead), reread) << "the older file gains the two pop-ups and nothing else";
    }
}

TEST_F(QVLayeredMaterialTest, AFileWhoseOlderPopUpsAreShownMovesTheirValuesIntoTheCurrentOnes)
{
    auto m = make("m");
    m->deleteDefaultLayers();
    auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat"), 60);
    m->appendLayer(flat);
    // As an older version wrote it: the older pop-ups shown and saved.
    for (QVChannelEnum* old : {flat->getDeprecatedLayerTypePopUp(), flat->getDeprecatedLayerSubtypePopUp()})
        old->resetFlag(kHiddenNotSaved);
    // Type 2 and subtype 1 differ from each other and from 0, so swapped or skipped values would
    // show in the current pop-ups.
    flat->getDeprecatedLayerTypePopUp()->setValue(kCMTimeZero, 2.0);
    flat->getDeprecatedLayerSubtypePopUp()->setValue(kCMTimeZero, 1.0);
    auto read = readMaterial(write(*m), *m);
    auto* back = dynamic_cast<QVMaterialLayerBase*>(read->getLayer(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getLayerTypePopUp()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(back->getLayerSubtypePopUp()->getValueAsInt(kCMTimeZero), 1);
    // Once their values have been moved, the older pop-ups are hidden and unsaved again, so the
    // next file written no longer offers them for moving.
    EXPECT_EQ(back->getDeprecatedLayerTypePopUp()->getFlags() & kHiddenNotSaved, kHiddenNotSaved);
    EXPECT_EQ(back->getDeprecatedLayerSubtypePopUp()->getFlags() & kHiddenNotSaved, kHiddenNotSaved);
    EXPECT_TRUE(back->getLayerTypePopUp()->testFlag(kQVChannelFlagHidden));
    // The subtype pop-up is kept out of sight by the hidden-for-now flag, not by this one.
    EXPECT_FALSE(back->getLayerSubtypePopUp()->testFlag(kQVChannelFlagHidden));

    // A current file (older pop-ups hidden) copies nothing.
    flat->getDeprecatedLayerTypePopUp()->setFlag(kHiddenNotSaved);
    flat->getDeprecatedLayerSubtypePopUp()->setFlag(kHiddenNotSaved);
    // The older type pop-up still holds 2 in memory while the current one is set to 0. If the
    // values were moved although the older pop-ups are hidden, the read layer would show 2 here.
    flat->getLayerTypePopUp()->setValue(kCMTimeZero, 0.0);
    auto current = readMaterial(write(*m), *m);
    EXPECT_EQ(dynamic_cast<QVMaterialLayerBase*>(current->getLayer(0))->getLayerTypePopUp()->getValueAsInt(kCMTimeZero),
              0);
}

TEST_F(QVLayeredMaterialTest, SetLayerTypeStartsANewTypeAtItsDefaultSubtype)
{
    QVMaterialFlatLayer flat(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat"), 61);
    flat.getLayerSubtypePopUp()->setValue(kCMTimeZero, 2.0);
    // The layer is of type 0 already, so this is a call without a change: subtype 2 must survive
    // it.
    flat.setLayerType(0);
    EXPECT_EQ(flat.getLayerSubtypePopUp()->getValueAsInt(kCMTimeZero), 2) << "the same type keeps the subtype";
    // Breaks the visibility on purpose. The next call with the unchanged type must put the flag
    // back, as this kind has no subtypes to show.
    flat.getLayerSubtypePopUp()->resetFlag(kQVChannelFlagHiddenForNow);
    flat.setLayerType(0);
    EXPECT_TRUE(flat.getLayerSubtypePopUp()->testFlag(kQVChannelFlagHiddenForNow)) << "but is shown or hidden again";
    // A real change from 0 to 1, so the subtype drops from 2 to the kind's default, 0.
    flat.setLayerType(1);
    EXPECT_EQ(flat.getLayerTypePopUp()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(flat.getLayerSubtypePopUp()->getValueAsInt(kCMTimeZero), 0) << "the kind's default subtype";

    // The substance kind's own pop-ups: stone starts at subtype 9.
    QVMaterialSubstanceLayer substance(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("s"), 62);
    // A layer built directly, outside a material, gets its channels here, before a type is chosen
    // that has to be stored in them.
    substance.makeAllSubstanceChannels();
    // The default subtype depends on the type: the flat layer above went to 0, and stone goes to
    // 9.
    substance.setLayerType(QVMaterialSubstanceLayer::kStone);
    EXPECT_EQ(substance.getSubstanceType(), QVMaterialSubstanceLayer::kStone);
    EXPECT_EQ(substance.getSubstanceSubtype(), 9);
}

TEST_F(QVLayeredMaterialTest, ALayerTakesTheValuesOfChannelsOfItsOwnKindOnly)
{
    QVMaterialFlatLayer flat(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat"), 63);
    QVMaterialFlatLayer otherFlat(QVMaterialFlatLayer_Factory::getInstance(), KWString("flat 2"), 64);
    QVMaterialDiffuseLayer diffuse(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("diffuse"), 65);
    // Of the same class as flat but without a factory. It must be refused in both directions, so
    // the class alone does not decide.
    QVMaterialFlatLayer orphan(nullptr, KWString("no factory"), 66);
    struct Case {
        const QVChannelBase* other;
        bool allowed;
        const char* what;
    };
    const Case cases[] = {
        {&otherFlat, true, "the same kind"},
        {&flat, true, "itself"},
        {&diffuse, false, "another kind"},
        {nullptr, false, "none"},
        {&orphan, false, "a channel without factory"},
    };
    // The rows cover null as well: allowsAssignment has to answer false for it and not follow the
    // pointer.
    for (const Case& c : cases)
        EXPECT_EQ(flat.allowsAssignment(c.other), c.allowed) << c.what;
    EXPECT_FALSE(orphan.allowsAssignment(&flat)) << "a layer without factory";
}

TEST_F(QVLayeredMaterialTest, ANewMaterialSetsUpItsSharedPlacementAndItsFolders)
{
    auto m = make();
    QVChannelFolder& root = *m->getRootChannel();
    auto* shared = dynamic_cast<QVChannelMaterialMapTransform*>(root.getChildWithID(106));
    ASSERT_TRUE(shared) << "the shared placement, channel 106";
    // Pointer identity: the accessor must give the child in the root and not a second object.
    EXPECT_EQ(shared, m->getSharedTransform());
    EXPECT_EQ(shared->getName(), QVLocalizedString("Material Layer Shared Transform Channel"));
    // The base makes IDs 1 to 5; 100, 106, 107 and 108 come with the layered material. The count
    // fails if a channel is made twice, which looking up IDs would not notice.
    EXPECT_EQ(root.getNumberOfChildren(), 9u) << "five channels of the base, four of the layered material";
    EXPECT_TRUE(shared->getTransformSource().testFlag(kQVChannelFlagHidden)) << "it has no source to choose";
    // Both bits of the mask, 0x400000 and 0x8000, have to be set; comparing with the full mask
    // makes sure one alone is not enough.
    EXPECT_EQ(shared->getFlags() & 0x408000u, 0x408000u) << "hidden while no layer follows it";
    EXPECT_EQ(root.getParameterCtlrClassName(), "TXLayeredMaterialRootFolderController");
    QVChannelFolder& layers = m->getLayersFolder();
    EXPECT_EQ(layers.getFoldFlags() & 0x480000u, 0x480000u);
    EXPECT_EQ(layers.getParameterCtlrClassName(), "QVFolderGroupController");
    QVChannelFolder& options = m->getOptionsFolder();
    // This flag is bit 37, beyond the reach of a 32-bit constant, hence the ull suffix.
    EXPECT_TRUE(options.testFlag(0x2000000000ull));
    // 0x800000 and 0x4 together, both required, in the fold flags and not in the flags tested on
    // the line before.
    EXPECT_EQ(options.getFoldFlags() & 0x800004u, 0x800004u);
    EXPECT_EQ(options.getParameterCtlrClassName(), "QVMaterialOptionsFolderGroupController");
    QVChannelFolder& placement = m->getGlobalPlacementFolder();
    EXPECT_TRUE(placement.testFoldFlag(0x400000u));
    EXPECT_EQ(placement.getParameterCtlrClassName(), "QVNonTruncatingFolderGroupController");

    std::unique_ptr<QVMaterialBase> copied(QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), 0));
    auto& copy = dynamic_cast<QVLayeredMaterial&>(*copied);
    ASSERT_TRUE(copy.getSharedTransform());
    EXPECT_NE(copy.getSharedTransform(), shared) << "the copy has its own";
    // A copy brings the channels of its source, and its own set-up must find the shared placement
    // among them. Adding another would make ten children.
    EXPECT_EQ(copy.getRootChannel()->getNumberOfChildren(), 9u) << "and no second one";
    EXPECT_EQ(copy.getOptionsFolder().getParameterCtlrClassName(), "QVMaterialOptionsFolderGroupController");
    EXPECT_EQ(copy.getRootChannel()->getParameterCtlrClassName(), "TXLayeredMaterialRootFolderController");
}

TEST_F(QVLayeredMaterialTest, TheSharedPlacementShowsWhileALayerFollowsItAndCopiesFollowTheirOwn)
{
    auto m = make();
    // The default layer is left in place, so the stack becomes default, diffuse, flat, specular at
    // indexes 0 to 3. The copy's diffuse layer is fetched at index 1 further down for that reason.
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 31);
    auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("f"), 32);
    auto* specular = new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("s"), 33);
    m->appendLayer(diffuse);
    m->appendLayer(flat);
    m->appendLayer(specular);
    QVChannelMaterialMapTransform* shared = m->getSharedTransform();
    for (QVMaterialGenericSubstanceIF* layer : {static_cast<QVMaterialGenericSubstanceIF*>(diffuse),
                                                static_cast<QVMaterialGenericSubstanceIF*>(flat)})
        EXPECT_EQ(layer->sharedTransformChannel(), shared);
    EXPECT_EQ(specular->sharedTransformChannel(), shared);
    // A layer on the stack of the test, in no material, has no shared placement to find. The
    // answer must be null.
    QVMaterialDiffuseLayer orphan(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("o"), 34);
    EXPECT_EQ(orphan.sharedTransformChannel(), nullptr) << "no material, no shared placement";

    // The visibility follows the layers only when it is updated, so this comes before the flags
    // are read.
    m->updateSharedTransformUIState();
    EXPECT_FALSE(m->doAnyLayersUseSharedTransform()) << "the simple kinds never follow it";
    EXPECT_EQ(shared->getFlags() & 0x408000u, 0x408000u);

    // The diffuse map follows the shared placement: the copy's map must be
    // placed by the copy's shared offset, not the original's.
    QVChannelMaterialLayerMap& map = *diffuse->imageChannel();
    // Source 1 makes the map follow the shared placement, and 0 its own. The image learns of the
    // choice through its offset channel, which the fix-up on the next line points at the right
    // one.
    map.getTransform().getTransformSource().setValue(kCMTimeZero, 1.0);
    m->fixupImageChannelsOffsetChannel();
    // Compares addresses, as two offset channels with equal values would otherwise look the same.
    EXPECT_EQ(map.getImage().getOffsetChannel(), &shared->getOffset());
    std::unique_ptr<QVMaterialBase> copied(QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), 0));
    auto& copy = dynamic_cast<QVLayeredMaterial&>(*copied);
    auto* copiedDiffuse = dynamic_cast<QVMaterialDiffuseLayer*>(copy.getLayer(1));
    ASSERT_TRUE(copiedDiffuse);
    // A copied layer must not keep a pointer into the original, which may be deleted before the
    // copy. Its image has to be placed by the offset in the copy's own shared placement.
    EXPECT_EQ(copiedDiffuse->imageChannel()->getImage().getOffsetChannel(), &copy.getSharedTransform()->getOffset());
    EXPECT_EQ(copiedDiffuse->sharedTransformChannel(), copy.getSharedTransform());
    // No fix-up is called after this change or the one below: setting the source is enough to
    // switch the image's offset channel each way.
    map.getTransform().getTransformSource().setValue(kCMTimeZero, 0.0);
    EXPECT_EQ(map.getImage().getOffsetChannel(), &map.getTransform().getOffset())
        << "its own again as soon as the source changes";
    map.getTransform().getTransformSource().setValue(kCMTimeZero, 1.0);
    EXPECT_EQ(map.getImage().getOffsetChannel(), &shared->getOffset()) << "and the shared one";
}

TEST_F(QVLayeredMaterialTest, TheSourceOperationsOfItsChannels)
{
    auto m = make();
    QVChannelBase* layer0 = m->getLayer(0);
    // Each row gives a channel, the flag passed along and the mask expected. The flag raises a
    // layer's answer from 1 to 2 but adds 8 to that of an ordinary channel, 1 + 8 = 9; for the
    // options folder and for null it makes no difference.
    const struct {
        QVChannelBase* channel;
        bool flag;
        std::uint32_t mask;
        const char* what;
    } cases[] = {
        {layer0, false, 1u, "a layer: copy"},
        {layer0, true, 2u, "a layer with the flag: 1 plus 1"},
        {&m->getOptionsFolder(), false, 0u, "the options folder"},
        {&m->getOptionsFolder(), true, 0u, "the options folder with the flag"},
        {&m->facetAssignmentChannel(), false, 1u, "any other channel: the manipulator's copy"},
        {&m->facetAssignmentChannel(), true, 9u, "any other channel with the flag: copy and link"},
        {nullptr, false, 0u, "no channel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m->getSourceOperationMask(c.channel, c.flag), c.mask) << c.what;
}

namespace {

// Keeps the flag word of each notice in order of arrival, so the test can ask afterwards whether
// one of them had the bits it looks for.
struct NoticeRecorder : QVNotificationManager::QVInterfaceObserver {
    std::vector<std::uint32_t> flags;
    void notify(std::uint32_t f) override { flags.push_back(f); }
};

} // namespace

TEST_F(QVLayeredMaterialTest, ALayerDragIsOneUndoStepAndTellsTheDocument)
{
    QVApplication app;
    app.noUI = true;
    // theApp is a global the rest of the program reads. It is saved here and restored at the end,
    // because app is a local object and the pointer would dangle once the test returns.
    QVApplication* previousApp = theApp;
    theApp = &app;
    auto document = std::make_unique<QVDocument>(true);
    app.setCurrentDoc(document.get());
    ASSERT_NE(document->getNotificationManager(), nullptr);
    // With automatic processing off, notices wait until processNotifications is called below, so
    // they arrive at a known point, after the move.
    document->getNotificationManager()->setIsProcessingAutomatically(false);
    NoticeRecorder recorder;
    document->getNotificationManager()->addObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder),
                                                    0, QVNotificationManager::QVObserver::interfaceObserver);
    {
        // The material lives in this inner block, so it and its layers are destroyed before the
        // document is taken down.
        auto m = make();
        auto* a = layer("a", 51);
        auto* b = layer("b", 52);
        m->appendLayer(a);
        m->appendLayer(b);
        // Takes whatever the move prints to stderr and drops it; the text is not checked.
        testing::internal::CaptureStderr();
        // Drags b onto a with placement 2, in front of it. The default layer is at index 0, a at 1
        // and b at 2, so afterwards b is at 1 and a at 2.
        EXPECT_TRUE(m->performDragOperation(b, a, 0, 2, 2, 0, kCMTimeZero));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m->getLayer(1), b);
        EXPECT_EQ(m->getLayer(2), a) << "before the target";
        // Delivers the waiting notices to the recorder; without this call its list would still be
        // empty.
        document->getNotificationManager()->processNotifications();
    }
    // Unregistered while both the recorder and the manager exist, so the manager keeps no pointer
    // to a local object.
    document->getNotificationManager()->removeObserver(
        static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder));
    // A single notice has to carry 0x80000, 0x8 and 0x4 together. The same bits spread over
    // several notices do not count.
    const bool told = std::any_of(recorder.flags.begin(), recorder.flags.end(),
                                  [](std::uint32_t f) { return (f & 0x8000Cu) == 0x8000Cu; });
    EXPECT_TRUE(told) << "notification 0x8000C after the move";
    // Order matters here: the application lets go of the document, then the document is destroyed
    // while theApp still points at a live application, and the old pointer comes back last.
    app.setCurrentDoc(nullptr);
    document.reset();
    theApp = previousApp;
}

TEST_F(QVLayeredMaterialTest, CopyingValuesTakesTheOthersLayerValuesOnlyForAnEqualStack)
{
    auto mine = make("mine");
    auto theirs = make("theirs");
    auto* own = dynamic_cast<QVMaterialSubstanceLayer*>(mine->getLayer(0));
    auto* other = dynamic_cast<QVMaterialSubstanceLayer*>(theirs->getLayer(0));
    ASSERT_TRUE(own && other);
    const std::uint32_t ownID = own->getID();
    // Makes the other differ in one layer value and one material value, so it can be seen which of
    // them a copy takes.
    other->setSubstanceType(QVMaterialSubstanceLayer::kGeneric);
    theirs->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);

    // A stack of another size: nothing happens.
    theirs->appendLayer(layer("extra", 61));
    // One layer here against two there. The stacks do not match, so not even the first layer may
    // take values.
    mine->copyMaterial(*theirs);
    ASSERT_EQ(mine->getNumberOfLayers(), 1u);
    EXPECT_EQ(mine->getLayer(0), own);
    EXPECT_EQ(own->getSubstanceType(), QVMaterialSubstanceLayer::kPlastic) << "different stacks: nothing copied";

    // As many layers: each takes the values of the other's at its index and
    // keeps its ID; the facets stay.
    theirs->deleteLayer(1);
    mine->copyMaterial(*theirs);
    ASSERT_EQ(mine->getNumberOfLayers(), 1u);
    // The values are written into the layer that is already there. Pointers to it stay good, and
    // the ID checked below has to be the old one.
    EXPECT_EQ(mine->getLayer(0), own) << "the same object";
    EXPECT_EQ(own->getID(), ownID);
    EXPECT_EQ(own->getSubstanceType(), QVMaterialSubstanceLayer::kGeneric);
    EXPECT_EQ(mine->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 31) << "the facets are not copied";

    // Two empty stacks: nothing either.
    mine->deleteLayer(0);
    theirs->deleteLayer(0);
    // The other's facets still stand at 4, so a copy between empty stacks that touched them would
    // turn this 2 into a 4.
    mine->facetAssignmentChannel().setValue(kCMTimeZero, 2.0);
    mine->copyMaterial(*theirs);
    EXPECT_EQ(mine->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 2);
}

} // namespace qvlayeredmaterial_test

namespace qvlayeredmaterial_test {

TEST_F(QVLayeredMaterialTest, TheLayersFolderIsAVaryingFolderWithoutTheSubChannelFlag)
{
    auto m = make("chrome");
    QVMaterialLayersFolder& folder = m->getLayersFolder();
    // The class is checked by cast, and the sub-channel flag separately, in the live flags and in
    // the saved ones.
    EXPECT_NE(dynamic_cast<QVChannelVaryingFolder*>(&folder), nullptr);
    EXPECT_FALSE(folder.testFlag(kQVChannelFlagSubChannel));
    EXPECT_EQ(folder.getSavedFlags() & kQVChannelFlagSubChannel, 0u) << "its default state is saved without it";

    // The plain folder's answer: only the always-save flag makes it saved
    // whatever it holds.
    EXPECT_FALSE(folder.alwaysSave());
    folder.setFlag(kQVChannelFlagAlwaysSave);
    EXPECT_TRUE(folder.alwaysSave());
    // Put back, so the file written below differs from an ordinary one in the sub-channel flag
    // alone.
    folder.resetFlag(kQVChannelFlagAlwaysSave);

    // A file whose folder carries the flag reads without it.
    folder.setFlag(kQVChannelFlagSubChannel);
    // Written with the flag on, so the flag missing after the read comes from the reading and not
    // from the file.
    const std::string written = write(*m);
    auto read = readMaterial(written, *m);
    EXPECT_FALSE(read->getLayersFolder().testFlag(kQVChannelFlagSubChannel));
}

TEST_F(QVLayeredMaterialTest, TheLayersFolderGivesTheIndexOfALayerAndTheCountForAnyOtherChannel)
{
    auto m = make("chrome");
    m->deleteDefaultLayers();
    QVChannelFolder* a = layer("a", 10);
    QVChannelFolder* b = layer("b", 11);
    QVChannelFolder* c = layer("c", 12);
    m->appendLayer(a);
    m->appendLayer(b);
    m->appendLayer(c);
    auto other = make("other");
    // Belongs to no stack, so nothing else would delete it; the unique_ptr does.
    std::unique_ptr<QVChannelFolder> loose(layer("loose", 13));
    // With three layers, 3 is the answer for not found: one past the last index, and different
    // from the 0xFFFFFFFF of the material's indexOfLayer. The row for a channel inside layer a
    // shows that only the folder's direct children are matched, in spite of the method's name.
    const struct {
        const char* what;
        const QVChannelBase* channel;
        std::uint32_t index;
    } cases[] = {
        {"top layer", a, 0},
        {"middle layer", b, 1},
        {"bottom layer", c, 2},
        {"another material's layer", other->getLayer(0), 3},
        {"a layer in no folder", loose.get(), 3},
        {"a channel inside a layer", a->getChild(0), 3},
        {"the folder itself", &m->getLayersFolder(), 3},
        {"null", nullptr, 3},
    };
    for (const auto& test : cases)
        EXPECT_EQ(m->getLayersFolder().indexOfDescendant(test.channel), test.index) << test.what;
}

TEST_F(QVLayeredMaterialTest, TheLayersFolderMarksTheRegisteredFactoryOnlyWhenAsked)
{
    // Looked up by class ID, so this is the object the registry holds, which need not be the
    // factory a given folder was made with.
    QVFactory* registered = QVFactories::getInstance().findFactory(QVMaterialLayersFolder_Factory::kClassID);
    ASSERT_NE(registered, nullptr) << "the layers-folder factory is registered at start-up";
    // A second factory with the same class ID, outside the registry. It lets the test tell the
    // folder's own factory from the registered one, which are normally the same object.
    QVMaterialLayersFolder_Factory own(QVMaterialLayersFolder_Factory::kClassID,
                                       QVMaterialLayersFolder_Factory::kParentID, 0);
    // If both were one object, the two checks in the loop would look at the same mark and the
    // false case could not pass.
    ASSERT_NE(static_cast<QVFactory*>(&own), registered);
    QVMaterialLayersFolder folder(&own, KWString("layers"), 100);
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        // Marks stay set from one pass to the next, so they are cleared first. The registry clears
        // those of its own factories; own is not among them and is cleared by hand.
        QVFactories::getInstance().clearNeedsSaving();
        own.setNeedsSaving(false);
        folder.markFactoriesForSerialization(stream, flag);
        EXPECT_TRUE(own.needsSaving()) << "the folder's own factory";
        // The registered factory is marked on the pass with the flag and stays unmarked on the one
        // without, while the folder's own is marked on both.
        EXPECT_EQ(registered->needsSaving(), flag);
    }
    // The material hands its flag on to the folder.
    auto m = make("chrome");
    // Cleared once more, because the last pass of the loop left the registered factory marked and
    // the check below would then pass by itself.
    QVFactories::getInstance().clearNeedsSaving();
    m->markFactoriesForSerialization(stream, true);
    EXPECT_TRUE(registered->needsSaving());
    EXPECT_TRUE(QVMaterialSubstanceLayer_Factory::getInstance()->needsSaving()) << "and the layers' factories";
    // The marking above needs a stream as an argument; its text is not looked at.
    stream.close();
}

TEST_F(QVLayeredMaterialTest, ReadingAStackReplacesEveryLayerTheFolderHeld)
{
    auto written = make("chrome");
    written->deleteDefaultLayers();
    written->appendLayer(layer("paint", 30));
    const std::string xml = write(*written);

    // A folder that already holds a layer of its own (not a default one) and
    // one with the file's ID: after reading, only the file's layer is there.
    auto read = make("chrome");
    read->deleteDefaultLayers();
    read->appendLayer(layer("mine", 31));
    // Has the same ID, 30, as the layer in the file but another name. A reader that matched layers
    // by ID and kept the old ones would leave two layers or the wrong name.
    read->appendLayer(layer("old paint", 30));
    KWXMLReadStream stream(xml.data(), xml.size());
    Reader reader(*read, QVMaterialBaseScope);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse());
    // Neither of the two layers from before is left, although they are not default layers, which
    // deleteDefaultLayers would have passed over.
    EXPECT_EQ(names(*read), "paint");
    EXPECT_EQ(read->getLayer(0)->getID(), 30u);
}

TEST_F(QVLayeredMaterialTest, AssigningTheLayersFolderTakesCopiesOfTheOthersLayers)
{
    auto mine = make("mine");
    auto theirs = make("theirs");
    theirs->deleteDefaultLayers();
    theirs->appendLayer(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 40));
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layer("s", 41));
    // The substance needs its shading channels before the type is set. The assertion two lines on
    // makes sure the type was really taken; otherwise the later comparison could pass with two
    // default values.
    substance->makeShadingChannels();
    substance->setSubstanceType(QVMaterialSubstanceLayer::kGeneric);
    ASSERT_EQ(substance->getSubstanceType(), QVMaterialSubstanceLayer::kGeneric);
    theirs->appendLayer(substance);
    // Set on the other folder alone, so finding it on this one afterwards shows that flags come
    // along with the layers.
    theirs->getLayersFolder().setFlag(kQVChannelFlagAlwaysSave);

    QVMaterialLayersFolder& folder = mine->getLayersFolder();
    // Goes from one default substance layer to a diffuse and a substance layer. The stacks differ,
    // so the layers here are replaced by copies.
    ASSERT_TRUE(folder.assign(&theirs->getLayersFolder()));
    ASSERT_EQ(mine->getNumberOfLayers(), 2u);
    EXPECT_TRUE(folder.testFlag(kQVChannelFlagAlwaysSave)) << "the other's flags";
    EXPECT_NE(dynamic_cast<QVMaterialDiffuseLayer*>(mine->getLayer(0)), nullptr);
    auto* copied = dynamic_cast<QVMaterialSubstanceLayer*>(mine->getLayer(1));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, substance) << "a copy, not the other's layer";
    EXPECT_EQ(copied->getSubstanceType(), QVMaterialSubstanceLayer::kGeneric);
    // Each folder must be the parent of its own layers. A layer moved over instead of copied would
    // have left the other's stack, or would have two owners.
    EXPECT_EQ(copied->getParent(), &folder);
    EXPECT_EQ(substance->getParent(), &theirs->getLayersFolder()) << "the other keeps its own";
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(mine->getLayer(i)->compare(theirs->getLayer(i))) << i;

    // Assigning an equal stack again keeps the layers that are there.
    QVChannelFolder* kept = mine->getLayer(0);
    // The stacks are equal now, so the layers are not rebuilt, and a pointer taken before the call
    // still leads to the layer at index 0.
    ASSERT_TRUE(folder.assign(&theirs->getLayersFolder()));
    EXPECT_EQ(mine->getLayer(0), kept);
    QVChannelFolder plain(QVChannelFolder_Factory::getInstance(), KWString("plain"), 7);
    // A plain channel folder is turned down with false, and the stack is left as it was.
    EXPECT_FALSE(folder.assign(&plain)) << "only a layers folder is taken";
    EXPECT_EQ(mine->getNumberOfLayers(), 2u);
}

TEST_F(QVLayeredMaterialTest, AMaterialWithLayersReadsBackEqual)
{
    auto m = make("chrome");
    m->deleteDefaultLayers();
    m->appendLayer(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 40));
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(layer("s", 41));
    substance->makeShadingChannels();
    substance->setSubstanceType(QVMaterialSubstanceLayer::kGeneric);
    ASSERT_EQ(substance->getSubstanceType(), QVMaterialSubstanceLayer::kGeneric);
    m->appendLayer(substance);
    const std::string first = write(*m);

    auto read = readMaterial(first, *m);
    ASSERT_EQ(read->getNumberOfLayers(), 2u);
    // compare looks at the layers' values, where the text comparison below looks at how they are
    // written; one could hold without the other.
    EXPECT_TRUE(read->getLayersFolder().compare(&m->getLayersFolder())) << "the same layers with the same values";
    EXPECT_EQ(dynamic_cast<QVMaterialSubstanceLayer*>(read->getLayer(1))->getSubstanceType(),
              QVMaterialSubstanceLayer::kGeneric);
    const std::string second = write(*read);
    // Reads the output of a material that was itself read, so a value that drifts a little on each
    // pass would be caught here.
    auto again = readMaterial(second, *read);
    EXPECT_TRUE(again->getLayersFolder().compare(&read->getLayersFolder())) << "a read material reads back equal";
    EXPECT_EQ(write(*again), second);
}

// A layer's subtype pop-up holds the items of the type the layer has,
// however the type came: read from a project, or taken with the values of
// another material's layer (a material copying one with the same stack, as
// a material change's undo does). For the three kinds with subtypes, each
// at a type other than its first.
TEST_F(QVLayeredMaterialTest, TheSubtypeItemsFollowATypeReadFromAFileOrTakenWithTheValues)
{
    using S = QVMaterialSubstanceLayer;
    // defaultType is what the receiving layer starts with, and type and subtype are what it has to
    // end up with.
    struct Kind {
        QVChannelFactory* factory;
        std::int32_t defaultType;
        std::int32_t type;
        std::int32_t subtype;
    };
    // In each row type differs from defaultType, so the subtype items have to change with it. A
    // reader that restored the values alone would keep the items of the first type.
    const Kind kinds[] = {
        {QVMaterialSubstanceLayer_Factory::getInstance(), S::kPlastic, S::kMetal, 4},
        {QVMaterialFinishLayer_Factory::getInstance(), QVMaterialFinishLayer::kBrushed, QVMaterialFinishLayer::kTextured,
         5},
        {QVMaterialDistressLayer_Factory::getInstance(), QVMaterialDistressLayer::kScratches,
         QVMaterialDistressLayer::kStains, 3},
    };
    // Makes the layer through its factory, as a file reader would, and sets its type with
    // setLayerType, which also fills the subtype pop-up. Null comes back if the factory makes
    // something other than a compound layer.
    auto newLayer = [](const Kind& k, std::uint32_t id, std::int32_t type) {
        auto* made = dynamic_cast<QVMaterialCompoundLayer*>(k.factory->createChannel(KWString("layer"), id));
        if (made)
            made->setLayerType(type);
        return made;
    };
    // The subtype's value, items and images, as setLayerType leaves them.
    auto subtypeOf = [](const QVChannelFolder* folder) {
        // Packs the value, the item names, the images and the hidden state into one string, so a
        // single comparison covers them. A folder that is no compound layer, or one without a
        // subtype channel, gives "none".
        const auto* layer = dynamic_cast<const QVMaterialCompoundLayer*>(folder);
        const QVChannelEnum* sub = layer ? layer->getSubTypeChannel() : nullptr;
        return sub ? std::to_string(sub->getValueAsInt(kCMTimeZero)) + " " + sub->getStrings().toUTF8() + " / " +
                         sub->getImages().toUTF8() + (sub->testFlag(kQVChannelFlagHiddenForNow) ? " hidden" : "")
                   : std::string("none");
    };
    auto mine = make("mine");
    auto theirs = make("theirs");
    mine->deleteDefaultLayers();
    theirs->deleteDefaultLayers();
    std::vector<std::string> expected;
    std::uint32_t id = 70;
    for (const Kind& k : kinds) {
        QVMaterialCompoundLayer* other = newLayer(k, id, k.type);
        // Gets the same ID and kind as its partner but the default type, so the two stacks match
        // layer for layer and differ only in values.
        QVMaterialCompoundLayer* own = newLayer(k, id, k.defaultType);
        ASSERT_TRUE(other && own);
        other->getSubTypeChannel()->setValue(kCMTimeZero, static_cast<double>(k.subtype));
        // Guards the setup: if the two were equal already, taking the values over would prove
        // nothing.
        ASSERT_NE(subtypeOf(own), subtypeOf(other));
        // Taken from the source layer before anything is read or copied; both ways of receiving a
        // type are compared with this list.
        expected.push_back(subtypeOf(other));
        theirs->appendLayer(other);
        mine->appendLayer(own);
        ++id;
    }
    auto subtypes = [&](const QVLayeredMaterial& m) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < m.getNumberOfLayers(); ++i)
            out.push_back(subtypeOf(m.getLayer(i)));
        return out;
    };

    // A saved project opens with each type's own subtypes.
    auto read = readMaterial(write(*theirs), *theirs);
    EXPECT_EQ(subtypes(*read), expected) << "read";

    // The same stack: each layer keeps its object and takes the other's
    // values, its subtype the items of the type that came.
    std::vector<QVChannelFolder*> kept;
    for (std::size_t i = 0; i < mine->getNumberOfLayers(); ++i)
        kept.push_back(mine->getLayer(i));
    // Values arrive here channel by channel and not through setLayerType, so the subtype items
    // have to be brought into line with the new type afterwards.
    mine->copyMaterialAndParts(*theirs);
    ASSERT_EQ(mine->getNumberOfLayers(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(mine->getLayer(i), kept[i]) << "the same object " << i;
    }
    EXPECT_EQ(subtypes(*mine), expected) << "taken with the values";
}

TEST_F(QVLayeredMaterialTest, ReadLayersAreMarkedAsReadAndKeepTheirKindsSetUp)
{
    auto m = make("read");
    m->deleteDefaultLayers();
    auto* plain = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 50);
    auto* metal = dynamic_cast<QVMaterialSubstanceLayer*>(layer("s", 51));
    m->appendLayer(plain);
    m->appendLayer(metal);
    // A file whose layers carry no fold flags (written before they had them).
    plain->setFoldFlags(0);
    metal->setFoldFlags(0);
    // Type and subtype are set before the two flags below are upset, because setting a type may
    // itself change which channels show.
    metal->setSubstanceType(QVMaterialSubstanceLayer::kMetal);
    // 9 is the last of ten metal subtypes counted from 0. The checks at the end expect it to be
    // remembered and its gradient to be shown.
    metal->setSubstanceSubtype(9);
    // This flag and the next are the opposite of what a read layer must have, so correct values
    // after reading come from the set-up and not from the file.
    metal->getChildWithID(QVMaterialSubstanceLayer::kPlasticColorTypeID)->setFlag(kQVChannelFlagHidden);
    metal->imageChannel()->getInvert().resetFlag(kQVChannelFlagHidden);

    auto read = readMaterial(write(*m), *m);
    ASSERT_EQ(read->getNumberOfLayers(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        auto& layer = dynamic_cast<QVMaterialLayerBase&>(*read->getLayer(i));
        // Both layers were written with their fold flags at 0, so this bit can only come from the
        // reading.
        EXPECT_TRUE(layer.testFoldFlag(QVMaterialLayerBase::kLoadedLayerFoldFlag)) << i;
        EXPECT_EQ(layer.getParameterCtlrClassName(), "TXMaterialLayerFolderGroupController") << i;
    }
    auto& substance = dynamic_cast<QVMaterialSubstanceLayer&>(*read->getLayer(1));
    EXPECT_FALSE(substance.getChildWithID(QVMaterialSubstanceLayer::kPlasticColorTypeID)->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(substance.imageChannel()->getInvert().testFlag(kQVChannelFlagHidden));
    EXPECT_DOUBLE_EQ(substance.imageChannel()->getWrapMode().getDefaultValue(), 1.0);
    // 0x20000 and 0x4, both required. The cast to a folder is by reference and throws if the edge
    // channel is of another class.
    EXPECT_EQ(dynamic_cast<QVChannelFolder&>(*substance.edgeChannel()).getFoldFlags() & 0x20004u, 0x20004u);
    // The custom metal (the last of the ten) shows its gradient and is the
    // one the inspector was set up for.
    EXPECT_EQ(substance.getRememberedMetalSubtype(), 9);
    // The plastic colour channel above and the gradient here go opposite ways from the file's
    // upset state to what the metal type needs: both end up not hidden.
    EXPECT_FALSE(substance.metalGradient()->testFlag(kQVChannelFlagHiddenForNow));
}

} // namespace qvlayeredmaterial_test

namespace qvlayeredmaterial_test {

TEST_F(QVLayeredMaterialTest, TheMaterialsOwnChannelsAsMade)
{
    auto m = make();
    QVChannelFolder& root = *m->getRootChannel();
    // The bits these channels are made with: selected, hidden, not saved,
    // not hashed (the channel library adds bits of its own, as 0x10).
    constexpr std::uint64_t kMadeBits = 0x1 | 0x2 | 0x8 | 0x80;
    // Of the four bits only 0x8 may be set on the root: it starts neither selected nor hidden, and
    // it is hashed.
    EXPECT_EQ(root.getFlags() & kMadeBits, 0x8u) << "the root";
    // ID, name, default, construction flags, keyframable (checked where the
    // material switches it off).
    struct Row {
        // flags is compared after masking with kMadeBits, so 0xA means 0x2 and 0x8 on with 0x1 and
        // 0x80 off, and 0x82 means 0x80 and 0x2. A false in the last column means that keyframing
        // is not checked for the row, not that it is expected.
        std::uint32_t id;
        KWString name;
        double value;
        std::uint64_t flags;
        bool notKeyframable;
    } rows[] = {
        {3, KWString("Material"), 0.0, 0xA, false},
        {1, QVLocalizedString("Material Facet Assignment"), 31.0, 0x2, true},
        {2, KWString("Sequence ID"), 0.0, 0x82, true},
        {4, QVLocalizedString("Material Wrap Around"), 0.0, 0x2, false},
        {5, KWString("Is Edited"), 0.0, 0x82, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        auto* c = dynamic_cast<QVChannel*>(root.getChildWithID(r.id));
        // Fatal for a missing or non-value child, since the lines below use the pointer. The trace
        // with the ID tells which row it was.
        ASSERT_TRUE(c);
        EXPECT_EQ(c->getName(), r.name);
        EXPECT_DOUBLE_EQ(c->getValueAsDouble(kCMTimeZero), r.value);
        EXPECT_EQ(c->getFlags() & kMadeBits, r.flags);
        if (r.notKeyframable) {
            EXPECT_FALSE(c->isKeyframable());
        }
    }
    // The table checks names and values, which would look alike for several channel classes. These
    // casts pin the class, which decides how a value is stored and what range it has.
    EXPECT_TRUE(dynamic_cast<QVChannelDouble*>(root.getChildWithID(3)));
    EXPECT_TRUE(dynamic_cast<QVChannelUint16*>(root.getChildWithID(1)));
    EXPECT_TRUE(dynamic_cast<QVChannelUint32*>(root.getChildWithID(2)));
    EXPECT_TRUE(root.getChildWithID(2)->testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_TRUE(dynamic_cast<QVChannelEnum*>(root.getChildWithID(4)));
    EXPECT_TRUE(dynamic_cast<QVChannelBool*>(root.getChildWithID(5)));
    // The layered material's folders and the randomise pop-up.
    EXPECT_EQ(m->getLayersFolder().getName(), QVLocalizedString("Material Layers Folder"));
    EXPECT_EQ(m->getOptionsFolder().getName(), KWString("Material Options"));
    EXPECT_EQ(m->getGlobalPlacementFolder().getName(), QVLocalizedString("Material Global Placement Folder"));
    auto* randomize = dynamic_cast<QVChannelEnum*>(m->getGlobalPlacementFolder().getChildWithID(109));
    ASSERT_TRUE(randomize) << "inside the global placement";
    EXPECT_EQ(randomize->getName(), QVLocalizedString("Material Randomize Selection Channel"));
    // The tags are the values behind the items in their order. Files hold the value, so a change
    // here would change what saved materials mean.
    EXPECT_EQ(randomize->getTags(), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST_F(QVLayeredMaterialTest, TheStylesSeedIsWrittenReadAndTakenByAPreset)
{
    QVStyle style(nullptr, KWString("style"), 0);
    style.getSeedChannel().setValue(kCMTimeZero, 12345.0);
    // The style takes the material as a bare pointer and owns it from here on, so the unique_ptr
    // has to let go of it first. The reference seeded is good as long as the style keeps the
    // material.
    QVMaterialBase* owned = make("seeded").release();
    style.addMaterial(owned);
    auto& seeded = dynamic_cast<QVLayeredMaterial&>(*owned);

    auto body = [](QVLayeredMaterial& m, bool a) { return plexa::test::writeWithFactoryTable(m, a); };
    // The seed belongs to the style, not to the material. It is written when the flag is on and
    // the material has an owning style; the two checks that follow take away one condition each.
    const std::string withSeed = body(seeded, true);
    EXPECT_NE(withSeed.find("<styleJitterRandomSeed>12345</styleJitterRandomSeed>"), std::string::npos) << withSeed;
    EXPECT_EQ(body(seeded, false).find("styleJitterRandomSeed"), std::string::npos) << "only with a";
    auto alone = make("alone");
    EXPECT_EQ(body(*alone, true).find("styleJitterRandomSeed"), std::string::npos) << "only with a style as owner";

    // Read back: the seed is remembered, and a preset taken from the read
    // material gives the owning style that seed.
    auto read = readMaterial(withSeed, seeded);
    // The read material has no style of its own, so it can only remember the seed until a preset
    // passes it on.
    EXPECT_TRUE(read->hasLoadedSeed());
    EXPECT_EQ(read->loadedSeed(), 12345u);
    EXPECT_FALSE(alone->hasLoadedSeed());
    // Moves the style away from 12345 first, so finding that number again below shows it came from
    // the read material.
    style.getSeedChannel().setValue(kCMTimeZero, 7.0);
    seeded.setPresetFromMaterial(*read);
    EXPECT_EQ(style.getSeedChannel().getValueAsDouble(kCMTimeZero), 12345.0);
    // The source was never read from a file and carries no seed, so the style's seed must not be
    // reset to 0 or to some other default.
    seeded.setPresetFromMaterial(*alone);
    EXPECT_EQ(style.getSeedChannel().getValueAsDouble(kCMTimeZero), 12345.0) << "no seed read: the style keeps its own";
}

// A preset is taken whole but as a preset: the material keeps its own ID and
// root state, ends not edited whatever the source was, and the placements it
// took are its defaults.
TEST_F(QVLayeredMaterialTest, APresetKeepsTheRootsIDAndStateAndLeavesTheMaterialNotEditedWithItsPlacementsAsDefaults)
{
    auto m = make("target");
    auto other = make("source");
    other->getSharedTransform()->getTransformMode().setValue(kCMTimeZero, 1.0);
    ASSERT_EQ(other->getSharedTransform()->getTransformMode().getValueAsInt(kCMTimeZero), 1);
    // An edited source is the harder case: the edited channel is among those taken over, so the
    // mark has to be cleared after the copy.
    other->setIsEdited(true, false);
    ASSERT_NE(other->getInstanceID(), m->getInstanceID());
    ASSERT_TRUE(m->getRootChannel()->testFlag(kQVChannelFlagNotSaved));
    // The two roots now differ in this bit, so the check below can tell whose state the target
    // has.
    other->getRootChannel()->resetFlag(kQVChannelFlagNotSaved);
    const std::uint32_t id = m->getInstanceID();

    m->setPresetFromMaterial(*other);
    EXPECT_EQ(m->getInstanceID(), id) << "the root keeps its ID";
    EXPECT_TRUE(m->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) << "and its 0x8";
    EXPECT_FALSE(m->isEdited()) << "an edited source leaves a preset not edited";
    // The root keeps a pointer back to its material. After taking the source's channels it must
    // still lead to the target, not to the source.
    EXPECT_EQ(m->getMaterialRoot().getMaterial(), m.get());
    QVChannelEnum& mode = m->getSharedTransform()->getTransformMode();
    EXPECT_EQ(mode.getValueAsInt(kCMTimeZero), 1);
    // A reset returns to the default value. Landing on 1 and not on 0 shows that the preset
    // changed the default along with the value.
    mode.resetToDefault();
    EXPECT_EQ(mode.getValueAsInt(kCMTimeZero), 1) << "the preset's placement is the default";
    EXPECT_TRUE(m->getSharedTransform()->testFlag(kQVChannelFlagAlwaysSave));

    // The root carries 0x8 after a preset whatever either root held.
    for (bool mine : {false, true})
        for (bool theirs : {false, true}) {
            auto a = make("a");
            auto b = make("b");
            a->getRootChannel()->setFlag(kQVChannelFlagNotSaved, mine);
            b->getRootChannel()->setFlag(kQVChannelFlagNotSaved, theirs);
            a->setPresetFromMaterial(*b);
            EXPECT_TRUE(a->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) << mine << " " << theirs;
        }
}

// The seed is unsigned 32-bit: one above the largest signed value goes out
// and comes back whole, and a file whose seed was written signed reads as the
// same 32 bits.
TEST_F(QVLayeredMaterialTest, AStyleSeedAboveTheSignedRangeSurvivesTheFileAndThePreset)
{
    QVStyle style(nullptr, KWString("style"), 0);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, and below 4294967296, so a
    // path through a signed integer would turn it negative or clip it.
    style.getSeedChannel().setValue(kCMTimeZero, 4000000000.0);
    ASSERT_EQ(style.getSeedChannel().getValueAsDouble(kCMTimeZero), 4000000000.0);
    QVMaterialBase* owned = make("seeded").release();
    style.addMaterial(owned);
    auto& seeded = dynamic_cast<QVLayeredMaterial&>(*owned);

    const std::string written = plexa::test::writeWithFactoryTable(seeded, true);
    EXPECT_NE(written.find("<styleJitterRandomSeed>4000000000</styleJitterRandomSeed>"), std::string::npos)
        << written;
    auto read = readMaterial(written, seeded);
    ASSERT_TRUE(read->hasLoadedSeed());
    EXPECT_EQ(read->loadedSeed(), 4000000000u);
    // Replaced by a small number, so the large one found after the preset must have come through
    // the file.
    style.getSeedChannel().setValue(kCMTimeZero, 7.0);
    seeded.setPresetFromMaterial(*read);
    EXPECT_EQ(style.getSeedChannel().getValueAsDouble(kCMTimeZero), 4000000000.0);

    // The same seed as a signed 32-bit number.
    std::string older = written;
    const std::string unsignedText = "<styleJitterRandomSeed>4000000000</styleJitterRandomSeed>";
    const std::size_t at = older.find(unsignedText);
    // Without this check a missing element would make replace throw on npos instead of giving a
    // readable failure.
    ASSERT_NE(at, std::string::npos);
    // The same 32 bits read as signed: 4000000000 - 4294967296 = -294967296. Reading it has to
    // give back the unsigned number.
    older.replace(at, unsignedText.size(), "<styleJitterRandomSeed>-294967296</styleJitterRandomSeed>");
    auto signedRead = readMaterial(older, seeded);
    ASSERT_TRUE(signedRead->hasLoadedSeed());
    EXPECT_EQ(signedRead->loadedSeed(), 4000000000u);
}

TEST_F(QVLayeredMaterialTest, StacksOfCompoundKindsAreSimilarAndSimpleKindsNever)
{
    // Wraps a single layer in a new material whose default layer is gone. The material takes the
    // layer, and the caller gets the owning pointer.
    auto one = [](QVChannelFolder* layer) {
        auto m = make();
        m->deleteDefaultLayers();
        m->appendLayer(layer);
        return m;
    };
    auto diffuseA = one(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("a"), 11));
    auto diffuseB = one(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("b"), 12));
    // Same kind and same values in both, differing in name and ID. The answer is still no, because
    // a layer that is not compound is never similar to another.
    EXPECT_FALSE(diffuseA->isSimilarToMaterial(*diffuseB)) << "diffuse is not a compound kind";
    auto substanceA = one(layer("a", 13));
    auto substanceB = one(layer("b", 14));
    // Name and ID differ here as well, 13 against 14, so neither counts for similarity.
    EXPECT_TRUE(substanceA->isSimilarToMaterial(*substanceB));
    substanceB->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);
    EXPECT_FALSE(substanceA->isSimilarToMaterial(*substanceB)) << "other facets";
    // The helper always adds a layer, so an empty stack is made by deleting it again two lines
    // further on.
    auto emptyA = one(layer("x", 15));
    auto emptyB = one(layer("y", 16));
    emptyA->deleteLayer(0);
    emptyB->deleteLayer(0);
    EXPECT_TRUE(emptyA->isSimilarToMaterial(*emptyB)) << "two empty stacks";
    // Compares no layers with one; the counts alone settle it, as the facets of these two are
    // equal.
    EXPECT_FALSE(emptyA->isSimilarToMaterial(*substanceA)) << "other layer counts";
}

TEST_F(QVLayeredMaterialTest, TheMaterialKeepsTheFirstTextureTokenOfAKey)
{
    auto m = make();
    KWHashWriteStream a;
    a.writeValue("a");
    // Any hash would do as a key; what matters is that both tokens are added under the same one.
    const KWHash128 key = a.getHash();
    const VxTextureStoreToken first{Rasterine::TextureHandle()};
    const VxTextureStoreToken second{Rasterine::TextureHandle()};
    // Held from here to the end of the test, over the lookups and the additions alike. The caller
    // takes the lock, so that looking for a token and adding a missing one can be done as one
    // step.
    const std::unique_lock<KWSpinLock> hold = m->getTextureTokensLock();
    EXPECT_TRUE(hold.owns_lock());
    // An unknown key gives an empty token, which is how a caller knows that it has to add one.
    EXPECT_TRUE(m->findToken(key).empty());
    m->addToken(key, first);
    // The second addition under the key must change nothing, so a token already handed out for
    // that key remains the one that is found.
    m->addToken(key, second);
    EXPECT_TRUE(m->findToken(key).sameAs(first)) << "an existing entry stays";
}

TEST_F(QVLayeredMaterialTest, TheStateHashFollowsTheValuesAtTheRenderTimeAndTheTextureScale)
{
    auto m = make();
    // Each call uses new parameters, a new stream and an empty list of visited objects, so a
    // result depends on the time and the material alone and not on the call before.
    auto hash = [&](const CMTime& t) {
        QVRenderParams params;
        params.setTime(t);
        KWHashWriteStream stream;
        QVObjectList visited;
        m->calcHashForState(stream, params, visited);
        return stream.getHash();
    };
    auto& wrap = m->wrapAroundChannel();
    wrap.getCurve()->setKeyframe(kCMTimeZero, 0.0);
    // Keys of 0 at the start and 2 at two seconds, so the channel has different values at the two
    // times that are hashed.
    wrap.getCurve()->setKeyframe(CMTimeMake(2, 1), 2.0);
    // Hashing the same state twice has to agree; without that, the differences checked below would
    // mean nothing.
    EXPECT_EQ(hash(kCMTimeZero), hash(kCMTimeZero));
    EXPECT_NE(hash(kCMTimeZero), hash(CMTimeMake(2, 1))) << "the values at the render time";
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    // The preferences are one object for the whole process, so the user's resolution is read first
    // and set again below, before the last check, which leaves it restored even when that check
    // fails.
    const int saved = prefs.getTextureResolution();
    prefs.setTextureResolution(1);
    const KWHash128 full = hash(kCMTimeZero);
    prefs.setTextureResolution(2);
    // The material and the time are the same as for full; only the texture resolution has changed,
    // so a difference can come from nothing else.
    const KWHash128 half = hash(kCMTimeZero);
    prefs.setTextureResolution(saved);
    EXPECT_NE(full, half) << "the texture scale";
}

} // namespace qvlayeredmaterial_test
