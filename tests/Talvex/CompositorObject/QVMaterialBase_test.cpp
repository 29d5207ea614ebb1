// The material base: its facets, the edited state its root keeps, a reset
// that keeps the facets, the channel state of a material read from a file,
// drops of a material onto a material and the preview's extent.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/RenderEngine/QVVxCachingDelegate.h>

#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxCachingDelegateHelper.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <memory>

namespace qvmaterialbase_test {

/// An owner that counts the reset steps it is asked for and resets the
/// material's channels in the middle one.
class ResettingOwner : public QVObjectManipulator {
public:
    ResettingOwner() : QVObjectManipulator(nullptr) {}
    void willResetMaterial(std::uint32_t) override
    {
        ++steps;
        order += "will ";
    }
    // Resets every child of the root, the facet channel included. If the facets survive, the
    // material must have put them back itself.
    void doResetMaterial(std::uint32_t) override
    {
        ++steps;
        order += "do ";
        for (QVChannelBase* c : material->getRootChannel()->getChildren())
            c->resetToDefault();
    }
    void didResetMaterial(std::uint32_t) override
    {
        ++steps;
        order += "did";
        // The facets are back before the owner hears that the reset is done.
        facetsAtDid = material->facetAssignmentChannel().getValueAsInt(kCMTimeZero);
    }
    std::uint32_t getIndexOfMaterial(QVMaterialBase*) override { return 0; }
    // Borrowed, and set by the test before the reset: the do and did steps use it without a check.
    QVMaterialBase* material = nullptr;
    int steps = 0;
    std::string order;
    // Starts at -1, which is no facet assignment, so a did step that was not reached cannot pass
    // for a restored value.
    int facetsAtDid = -1;
};

class QVMaterialBaseTest : public doctest::ProjectFileFixture {
protected:
    QVMaterialBaseTest() : ProjectFileFixture("qvmaterialbase") {}
    // Makes a material named "m" with channel ID 0 and an empty stack. The name matters beyond
    // this helper, since the warning expected by the layer drag test contains it. The result is
    // null when the factory gives no layered material.
    static std::unique_ptr<QVLayeredMaterial> material()
    {
        // The test fills the stack: without the new material's default layer.
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
        if (m)
            m->deleteDefaultLayers();
        return m;
    }
};

// The result is the lowest set bit among the lowest five. For example 12 is 8 + 4 and gives 4, and
// 10 is 8 + 2 and gives 2, while 32 has no bit in that range and gives 0, like an empty
// assignment.
TEST_F(QVMaterialBaseTest, TheFirstFacetOfAnAssignment)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {31, 1}, {12, 4}, {16, 16}, {32, 0}, {10, 2}};
    for (const auto& [assignment, first] : cases)
        EXPECT_EQ(FirstIndividualFacetInFacetAssignment(assignment), first) << assignment;
    int image = 0;
    QVChannelBool on(false, KWString("on"), nullptr, 1, 0);
    // The image pointer is the address of an int under a cast, so it may be stored but not looked
    // through. The check is on the selection side alone.
    const QVFillSelectionPair pair = MakeQVFillSelectionPair(reinterpret_cast<QVChannelImageWithOptions*>(&image), &on);
    EXPECT_EQ(pair.selection, &on);
}

TEST_F(QVMaterialBaseTest, EveryChannelButThreeMarksTheMaterialEdited)
{
    struct Case {
        const char* name;
        std::uint32_t id;
        bool edits;
    } cases[] = {{"sequence ID", QVMaterialBase::kSequenceID, false},
                 {"is edited", QVMaterialBase::kIsEditedID, false},
                 {"facets", QVMaterialBase::kFacetAssignmentID, false},
                 {"wrap around", QVMaterialBase::kWrapAroundID, true}};
    // A new material for each row, because one row that marks its material edited would hide the
    // result of the next.
    for (const Case& c : cases) {
        auto m = material();
        ASSERT_FALSE(m->isEdited()) << "a new material";
        auto* channel = dynamic_cast<QVChannel*>(m->getRootChannel()->getChildWithID(c.id));
        ASSERT_NE(channel, nullptr) << c.name;
        // The is-edited channel gets 0, as writing 2 there would itself make isEdited() true. With
        // 0, the row shows that setting this channel does not mark the material. The others get 2.
        channel->setValue(kCMTimeZero, c.id == QVMaterialBase::kIsEditedID ? 0.0 : 2.0);
        EXPECT_EQ(m->isEdited(), c.edits) << c.name;
    }
    // A layer's channel below the root marks it too; a preset clears it.
    auto m = material();
    // The material takes over the layer made here; the test does not delete it.
    auto* layer = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"), 11);
    m->appendLayer(layer);
    // Cleared after the layer went in, so that the edited state seen below can come only from the
    // layer's alpha channel.
    m->setIsEdited(false, false);
    dynamic_cast<QVChannel&>(*layer->alphaChannel()).setValue(kCMTimeZero, 0.5);
    EXPECT_TRUE(m->isEdited());
    // The material serves as its own preset. Its settings therefore stay the same, and the cleared
    // state comes from the act of taking a preset.
    m->setPresetFromMaterial(*m);
    EXPECT_FALSE(m->isEdited());
    // Updating references leaves the edited state as it was.
    m->updateReferenceIDs({{1u, 2u}});
    EXPECT_FALSE(m->isEdited());
}

// The reset of the root is carried out through the owner in three steps. The owner's middle step
// sets all channels back, the material then restores its facets, and only after that is the last
// step called. The facets go from 6 to the default and back to 6, while wrap around stays at 0.
TEST_F(QVMaterialBaseTest, AResetKeepsTheFacets)
{
    auto m = material();
    ResettingOwner owner;
    // Has to be set before the reset, which leads into the owner's steps that use it.
    owner.material = m.get();
    m->setOwner(&owner);
    m->facetAssignmentChannel().setValue(kCMTimeZero, 6.0);
    m->wrapAroundChannel().setValue(kCMTimeZero, 1.0);
    m->getRootChannel()->reset();
    EXPECT_EQ(owner.steps, 3);
    EXPECT_EQ(owner.order, "will do did");
    EXPECT_EQ(owner.facetsAtDid, 6);
    EXPECT_EQ(m->facetAssignmentChannel().getValueAsDouble(kCMTimeZero), 6.0);
    EXPECT_EQ(m->wrapAroundChannel().getValueAsDouble(kCMTimeZero), 0.0) << "the owner reset the rest";
    EXPECT_EQ(m->getDefaultName(), QVLocalizedString("Material Default Name"));
    // The owner was declared after the material and is destroyed before it, so the material must
    // let go of it here or be left with a dangling pointer.
    m->setOwner(nullptr);
}

// A drop takes over the settings of the other material but leaves what belongs to the target's
// place: which facets it covers and how its folders are folded. Here wrap around goes from 0 to 2,
// while the facets stay at 4 and do not become 1.
TEST_F(QVMaterialBaseTest, DroppingAMaterialKeepsTheTargetsFacetsAndFolds)
{
    auto target = material();
    auto dropped = material();
    target->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);
    target->getRootChannel()->setFoldFlags(0x400000 | 0x5);
    dropped->wrapAroundChannel().setValue(kCMTimeZero, 2.0);
    dropped->facetAssignmentChannel().setValue(kCMTimeZero, 1.0);

    // Both start at 9, a value that neither call is expected to give, so the 0 read after a
    // refusal must have been written by allowDrag.
    std::uint32_t result = 9, allowed = 9;
    EXPECT_FALSE(target->allowDrag(target->getRootChannel(), target->getRootChannel(), 3, &result, &allowed, 0));
    EXPECT_EQ(result, 0u) << "only materials";
    // The same mask of 3 is offered as in the refused call; what differs is the dragged object,
    // now a material. Of the two bits offered, 1 is chosen.
    EXPECT_TRUE(target->allowDrag(dropped.get(), target->getRootChannel(), 3, &result, &allowed, 0));
    EXPECT_EQ(result, 1u) << "the copy bit";

    // The refused operation comes first on purpose. After the accepted drop wrap around is already
    // 2, and an unwanted change by operation 2 could no longer be seen.
    EXPECT_FALSE(target->performDragOperation(dropped.get(), target->getRootChannel(), 0, 0, 2, 0, kCMTimeZero));
    EXPECT_EQ(target->wrapAroundChannel().getValueAsDouble(kCMTimeZero), 0.0) << "operation 2 changes nothing";
    EXPECT_TRUE(target->performDragOperation(dropped.get(), target->getRootChannel(), 0, 0, 1, 0, kCMTimeZero));
    EXPECT_EQ(target->wrapAroundChannel().getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_EQ(target->facetAssignmentChannel().getValueAsDouble(kCMTimeZero), 4.0);
    EXPECT_EQ(target->getRootChannel()->getFoldFlags(), 0x400005u);
    // The root still leads to the target itself, so the drop has changed the contents under the
    // root without tying it to the dropped material.
    EXPECT_EQ(target->getMaterialRoot().getMaterial(), target.get());
}

TEST_F(QVMaterialBaseTest, ThePreviewExtentIsFixed)
{
    auto m = material();
    const KWRect<double> bounds = m->getBounds();
    // A square of 80 by 80 around the origin. It agrees with the block that the preview draws,
    // whose half-extents are 40 in x and y.
    EXPECT_EQ(bounds, KWRect<double>(-40.0, -40.0, 80.0, 80.0));
    EXPECT_FALSE(m->isSelected());
    m->select();
    EXPECT_TRUE(m->isSelected());
    m->deselect();
    EXPECT_FALSE(m->isSelected());
    EXPECT_EQ(m->materialClass(), 0);
}

// Layers a and b are appended in that order, and b is dragged onto a. Afterwards b is at index 0,
// so the stack has been reordered within one material. The call also writes a warning, whose text
// is compared.
TEST_F(QVMaterialBaseTest, ALayerDraggedOntoALayerMovesWithAWarning)
{
    auto m = material();
    auto* a = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("a"), 11);
    auto* b = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("b"), 12);
    m->appendLayer(a);
    m->appendLayer(b);
    std::uint32_t result = 0, position = 2;
    EXPECT_TRUE(m->allowDrag(b, a, 3, &result, &position, 0));
    // With the same mask of 3, a dropped material is answered with 1 and a layer with 2.
    EXPECT_EQ(result, 2u) << "a move";
    // The capture is opened just before the call and read just after it, so the text holds what
    // this one operation wrote and nothing from the set-up.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(m->performDragOperation(b, a, 0, 2, 1, 0, kCMTimeZero));
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m->getLayer(0), b);
    // The "m" in the middle of the text is the name given by material(); renaming the material
    // there breaks this comparison.
    EXPECT_NE(warning.find("WARNING: QVLayeredMaterial::performDragOperation: performing layer drag operation on a "
                           "single material m. Manipulation of Material Layers"),
              std::string::npos)
        << warning;
    // One newline means that the warning is written once and on a single line, which the search
    // above would not notice.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
}

TEST_F(QVMaterialBaseTest, ADroppedLayeredMaterialBringsItsStack)
{
    auto target = material();
    auto dropped = material();
    // The ID 21 is there to recognise the layer after it has been copied into the other stack.
    dropped->appendLayer(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 21));
    target->facetAssignmentChannel().setValue(kCMTimeZero, 8.0);
    EXPECT_TRUE(target->performDragOperation(dropped.get(), target->getRootChannel(), 0, 0, 1, 0, kCMTimeZero));
    // Both stacks began empty because material() removes the default layers, so the one layer
    // found here came with the drop.
    ASSERT_EQ(target->getNumberOfLayers(), 1u);
    // Two materials holding the same pointer would leave one layer with two owners. The copy keeps
    // its channel ID, as the next check shows.
    EXPECT_NE(target->getLayer(0), dropped->getLayer(0)) << "a copy";
    EXPECT_EQ(target->getLayer(0)->getID(), 21u);
    EXPECT_EQ(target->facetAssignmentChannel().getValueAsDouble(kCMTimeZero), 8.0);
}

TEST_F(QVMaterialBaseTest, TheStaticHashTakesOnlyHashStreamsAndFollowsTheChannels)
{
    auto m = material();
    // A separate stream is used for each state, because a hash stream accumulates what is written
    // to it and a second pass would continue the first hash.
    KWHashWriteStream first;
    m->calcStaticHash(first);
    m->wrapAroundChannel().setValue(kCMTimeZero, 1.0);
    KWHashWriteStream second;
    m->calcStaticHash(second);
    EXPECT_NE(first.getHash(), second.getHash());
    std::ostringstream xml;
    KWXMLWriteStream text(xml, 5, 10);
    // The parameter accepts other write streams too, but the method casts the reference to a hash
    // stream. A failed cast of a reference throws std::bad_cast, so an XML stream is refused.
    EXPECT_THROW(m->calcStaticHash(text), std::bad_cast);
}

TEST_F(QVMaterialBaseTest, TheStoredStaticHashIsTheBodyAndTheTextureScaleWhateverTheNameAndID)
{
    // Empty stacks: a new material's default layer takes a channel ID of its
    // own, which the body holds.
    auto make = [](const char* name, std::uint32_t id) {
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name), id)));
        if (m)
            m->deleteDefaultLayers();
        return m;
    };
    // Gives every call a new stream and an empty visited list, so that nothing left by an earlier
    // call enters the next hash.
    auto stored = [](QVLayeredMaterial& m) {
        KWHashWriteStream stream;
        QVObjectList visited;
        return m.getStaticHash(stream, visited);
    };
    auto gold = make("gold", 501);
    auto silver = make("silver", 502);
    ASSERT_TRUE(gold && silver);
    // Without different instance IDs, the equality checked below would not show that the ID is
    // left out.
    ASSERT_NE(gold->getInstanceID(), silver->getInstanceID());
    // The stored hash is the body (written as for a hash) and the
    // texture-resolution factor as a float.
    KWHashWriteStream byHand;
    // The order and the types of the writes are part of the result: first the body in its hash
    // form, then the scale as a float. Swapping them or writing a double would feed other bytes to
    // the hash.
    gold->writeBody(byHand, false, false, true);
    byHand.writeValue(QVMaterialLayerBase::calcTextureScale());
    EXPECT_EQ(stored(*gold), byHand.getHash());
    EXPECT_EQ(stored(*gold), stored(*silver)) << "names and IDs stay out";
    silver->wrapAroundChannel().setValue(kCMTimeZero, 1.0);
    EXPECT_NE(stored(*gold), stored(*silver)) << "a channel's value counts";
    gold->wrapAroundChannel().setValue(kCMTimeZero, 1.0); // both edited, both wrapped
    // Setting the second material to the same value brings the hashes together again. It also
    // shows that a hash asked for earlier is not handed out again after a channel has changed.
    EXPECT_EQ(stored(*gold), stored(*silver));
    auto named = make("bronze", 503);
    named->setUserNamed(true);
    EXPECT_NE(stored(*gold), stored(*named)) << "the body's isNamed counts";
    std::ostringstream xml;
    KWXMLWriteStream text(xml, 5, 10);
    QVObjectList visited;
    EXPECT_THROW(gold->calcStaticHash(text, visited), std::bad_cast);
}

namespace {

/// An owner that notes the capture of the current document each time a
/// material channel is set.
class CaptureWatchingOwner : public QVObjectManipulator {
public:
    CaptureWatchingOwner() : QVObjectManipulator(nullptr) {}
    // Runs before the value is stored and notes a name only while a capture is open in the current
    // document. A change made outside a capture therefore leaves the list empty, as does a missing
    // application or document.
    void materialChannelValueWillBeSet(QVChannel*, const CMTime&, bool) override
    {
        QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
        if (document && document->getCaptureDepth() > 0)
            captures.push_back(document->getCaptureName());
    }
    std::vector<KWString> captures;
};

} // namespace

TEST_F(QVMaterialBaseTest, MakingAMaterialInstallsTheRenderersCachingDelegate)
{
    // In a process of its own: the delegate is made once per process, and
    // other tests of this one have made it already (and put back what the
    // renderer had before).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for this statement, so the child begins
    // without a delegate made by other tests, and the parent's renderer is left alone. Exit code 2
    // means that a delegate was there before the material. Code 0 needs three things: a delegate
    // after the material, that delegate being QVVxCachingDelegate::instance(), and a copy that
    // leaves it in place. Anything else gives 1.
    EXPECT_EXIT(
        {
            if (VxCachingDelegateHelper::installed())
                std::_Exit(2); // the renderer has a delegate before any material
            auto m = material();
            VxCachingDelegate* const afterMaterial = VxCachingDelegateHelper::installed();
            std::unique_ptr<QVMaterialBase> copy(
                QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), 0));
            const bool copied = copy && VxCachingDelegateHelper::installed() == afterMaterial;
            std::_Exit(afterMaterial && afterMaterial == QVVxCachingDelegate::instance() && copied ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "exit 1: a new material leaves the renderer without the core's caching delegate";
}

// The user-named mark and the selection belong to one material and are not carried over, whereas
// the name is. Both flag values are tried, as they differ in what happens to the instance ID.
TEST_F(QVMaterialBaseTest, ACopyStartsUnnamedAndUnselected)
{
    auto m = material();
    m->setUserNamed(true);
    m->select();
    for (std::uint32_t flags : {0u, 2u}) {
        SCOPED_TRACE(flags);
        std::unique_ptr<QVMaterialBase> copy(QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), flags));
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->isUserNamed());
        EXPECT_FALSE(copy->isSelected());
        EXPECT_EQ(copy->getName(), m->getName());
        // Compares two truth values: the IDs have to be equal for flags 0 and different for flags
        // 2.
        EXPECT_EQ(copy->getInstanceID() == m->getInstanceID(), flags == 0u) << "bit 0x2 draws a new ID";
    }
    EXPECT_TRUE(m->isUserNamed()) << "the source keeps its own";
}

// Uses QVMaterialBase directly, without a factory or layers, to separate two kinds of copy.
// copyMaterial() moves the facets alone, so wrap around stays 0 although the other has 2;
// copyMaterialAndParts() then brings the 2 as well.
TEST_F(QVMaterialBaseTest, TheBaseComparesAndCopiesOnlyTheFacets)
{
    QVMaterialBase mine(nullptr, KWString("mine"), 0);
    QVMaterialBase theirs(nullptr, KWString("theirs"), 0);
    theirs.wrapAroundChannel().setValue(kCMTimeZero, 2.0);
    // Wrap around is already 2 on one side and 0 on the other, and the comparison still holds.
    // Setting the facets to 6 on one side is what ends it.
    EXPECT_TRUE(mine.isSimilarToMaterial(theirs)) << "equal facets, whatever else differs";
    theirs.facetAssignmentChannel().setValue(kCMTimeZero, 6.0);
    EXPECT_FALSE(mine.isSimilarToMaterial(theirs));

    mine.copyMaterial(theirs);
    EXPECT_EQ(mine.facetAssignmentChannel().getValueAsInt(kCMTimeZero), 6);
    EXPECT_EQ(mine.wrapAroundChannel().getValueAsDouble(kCMTimeZero), 0.0) << "only the facets";
    EXPECT_TRUE(mine.isSimilarToMaterial(theirs));

    // Taking the other's settings takes every channel.
    mine.copyMaterialAndParts(theirs);
    EXPECT_EQ(mine.wrapAroundChannel().getValueAsDouble(kCMTimeZero), 2.0);
}

// A material that is not part of a scene cannot reach a document through it, so the drop has to
// open its undo capture in the application's current document. The owner watches from inside: it
// is told when the drop sets the facets back and looks up which capture is open then.
TEST_F(QVMaterialBaseTest, ADropOnAMaterialWithoutASceneIsCapturedInTheCurrentDocument)
{
    auto document = std::make_unique<QVDocument>(false);
    ASSERT_NE(document->getScene(), nullptr);
    // The current document is state of the whole application. It is kept here and put back at the
    // end, before the local document is destroyed, or later tests would find a dangling pointer.
    QVDocument* previous = theApp->getCurrentDoc();
    theApp->setCurrentDoc(document.get());
    // Declared outside the inner block, so that it outlives the material that points to it.
    CaptureWatchingOwner owner;
    {
        auto target = material();
        auto dropped = material();
        target->setOwner(&owner);
        target->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);
        // Setting the facets to 4 has already gone through the owner. The list is emptied so that
        // whatever it holds later comes from the drop.
        owner.captures.clear();
        // The precondition of the whole test: with a scene, the material would have another way to
        // a document.
        ASSERT_EQ(target->getScene(), nullptr);
        EXPECT_TRUE(target->performDragOperation(dropped.get(), target->getRootChannel(), 0, 0, 1, 0, kCMTimeZero));
        ASSERT_FALSE(owner.captures.empty()) << "the facets are set back inside the capture";
        EXPECT_EQ(owner.captures.front(), QVLocalizedString("Undo Material Change"));
        // A depth of 0 shows that the capture was ended as well as begun; one left open would take
        // in later, unrelated changes.
        EXPECT_EQ(document->getCaptureDepth(), 0u) << "and the capture is closed";
        EXPECT_EQ(target->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 4);
        target->setOwner(nullptr);
    }
    theApp->setCurrentDoc(previous);
}

TEST_F(QVMaterialBaseTest, TheBlendingGammaIsTheOwnersSceneNodes)
{
    auto m = material();
    EXPECT_EQ(m->getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma()) << "without an owner";
    QVScene scene(nullptr);
    // Moved away from the default, so that the scene's value cannot be confused with the one a
    // material without an owner returns.
    const float gamma = KWRenderModel::getDefaultBlendingGamma() + 1.2f;
    // The model is built again with its type and working colour space unchanged, so that the gamma
    // is the one thing that differs.
    scene.setRenderModel(
        KWRenderModel(scene.getRenderModel().getType(), scene.getRenderModel().getWorkingColorSpace(), gamma));
    auto* group = new QVGroup(nullptr, KWString("Group"), 0);
    scene.addRootNodeBefore(group, nullptr);
    // The gamma is found by way of the owner: the group is a node of the scene, and the scene
    // holds the render model.
    m->setOwner(group);
    EXPECT_DOUBLE_EQ(m->getBlendingGamma(), gamma);
    // The scene was declared after the material and goes first, so the link to its node is cut
    // before that happens.
    m->setOwner(nullptr);
}

// The factory number is a reference within one file. It is written to XML, but a hash that
// contained it would change with the numbering of factories while the material stayed the same.
TEST_F(QVMaterialBaseTest, AHashStreamLeavesOutTheFactoryNumber)
{
    auto m = material();
    QVFactory* factory = m->getFactory();
    ASSERT_NE(factory, nullptr);
    // The factory is shared by other layered materials, so its number is kept here and restored at
    // the end.
    const std::uint32_t saved = factory->fileRefID();
    // Writes nothing but the header under the given number. writeHeader() leaves its element open,
    // so the caller has to end it.
    auto header = [&](std::uint32_t number) {
        factory->setFileRefID(number);
        KWHashWriteStream stream;
        m->writeHeader(stream, false);
        stream.endElement();
        return stream.getHash();
    };
    EXPECT_EQ(header(7), header(8)) << "the factory's number is not hashed";
    factory->setFileRefID(7);
    std::ostringstream out;
    KWXMLWriteStream xml(out, 5, 10);
    m->writeHeader(xml, false);
    xml.endElement();
    // The stream is closed before the text is read, so that nothing is still waiting to be
    // written.
    xml.close();
    EXPECT_NE(out.str().find("factoryID=\"7\""), std::string::npos) << out.str();
    factory->setFileRefID(saved);
}

// For a material in a style, isObjectSelected() looks at the scene node set on the style. The flag
// 0x1 is set on the group, then removed, then set on the material's own root, and only the first
// of these makes the answer true.
TEST_F(QVMaterialBaseTest, AStylesMaterialIsSelectedWithTheStylesSceneNode)
{
    QVScene scene(nullptr);
    auto* group = new QVGroup(nullptr, KWString("Group"), 0);
    scene.addRootNodeBefore(group, nullptr);
    QVStyle style(nullptr, KWString("style"), 0);
    style.setSceneNode(group);
    // The unique_ptr gives up the material because the style takes it over on the next line; the
    // raw pointer remains for the checks.
    QVLayeredMaterial* m = material().release();
    style.addMaterial(m);
    group->getRootChannel()->setFlag(0x1);
    EXPECT_TRUE(m->getMaterialRoot().isObjectSelected());
    group->getRootChannel()->resetFlag(0x1);
    EXPECT_FALSE(m->getMaterialRoot().isObjectSelected());
    m->getRootChannel()->setFlag(0x1);
    EXPECT_FALSE(m->getMaterialRoot().isObjectSelected()) << "the scene node's flag, not its own";
    EXPECT_FALSE(m->isLoadingMetalGradient());
    m->setLoadingMetalGradient(true);
    EXPECT_TRUE(m->isLoadingMetalGradient());
    m->setLoadingMetalGradient(false);
}

// The generation number of the static hash serves as the witness: it rises when a modification is
// announced. The same call is made three times, before, during and after loading, and must raise
// it the first and the last time but not in between.
TEST_F(QVMaterialBaseTest, NoModificationIsAnnouncedWhileAMetalGradientLoads)
{
    QVScene scene(nullptr);
    auto* group = new QVGroup(nullptr, KWString("Group"), 0);
    scene.addRootNodeBefore(group, nullptr);
    auto m = material();
    m->setOwner(group);
    // The announcement is tested with a material that has a scene, reached here through the group
    // that owns it.
    ASSERT_NE(m->getScene(), nullptr);
    QVChannelBase* wrap = &m->wrapAroundChannel();
    const std::uint64_t before = m->getStaticHashGeneration();
    m->getMaterialRoot().willModifyChannel(wrap, 0);
    EXPECT_GT(m->getStaticHashGeneration(), before) << "an ordinary change is announced";
    m->setLoadingMetalGradient(true);
    // Read again after the flag is switched on, so the comparison covers the announcement alone,
    // whatever the switch itself may do to the number.
    const std::uint64_t loading = m->getStaticHashGeneration();
    m->getMaterialRoot().willModifyChannel(wrap, 0);
    EXPECT_EQ(m->getStaticHashGeneration(), loading) << "nothing while the metal gradient loads";
    m->setLoadingMetalGradient(false);
    m->getMaterialRoot().willModifyChannel(wrap, 0);
    EXPECT_GT(m->getStaticHashGeneration(), loading);
    m->setOwner(nullptr);
}

} // namespace qvmaterialbase_test

#include <Talvex/CompositorObject/QVLightingStyle.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxVramLimitsExceededMaterial.h>

#include <kernwell/KWException.h>

namespace qvmaterialbase_test {

/// A material whose renderer material is made, refused or missing as the
/// test says, and which keeps what the preview asked it for.
class PreviewedMaterial : public QVLayeredMaterial {
public:
    // Three outcomes of makeVxMaterial(): a material, a thrown exception, and a null pointer
    // without an exception. The preview treats the last two differently.
    enum class Answer { material, exception, nothing };
    PreviewedMaterial() : QVLayeredMaterial(QVLayeredMaterial_Factory::getInstance(), KWString("p"), 0) {}
    KWPtr<VxMaterial> makeVxMaterial(const QVRenderParams&, const QVRenderGraphState&,
                                     const QVMaterialConstructionInfo& info, QVMaterialStatistics&) const override
    {
        // The method is const, so the fields that record the request are mutable. The call is
        // counted before the answer is chosen, which means that a refused request is recorded too.
        asked = info;
        ++calls;
        if (answer == Answer::exception)
            throw KWNullPointerException();
        if (answer == Answer::nothing)
            return KWPtr<VxMaterial>();
        made = KWPtr<VxVramLimitsExceededMaterial>(new VxVramLimitsExceededMaterial());
        // A colour other than the yellow used after a refusal. Both materials have the same class,
        // so the colour is what tells them apart in the graph.
        made->color = KWVector4<double>(0.0, 0.5, 1.0, 1.0);
        return made;
    }
    Answer answer = Answer::material;
    mutable QVMaterialConstructionInfo asked;
    mutable KWPtr<VxVramLimitsExceededMaterial> made;
    mutable int calls = 0;
};

// Builds the preview graph for a material that is made and for one whose making throws. It then
// checks the request, the lights and the two objects added. Both cases must give the same scene
// apart from the material's colour, so a refusal still leaves something to draw.
TEST_F(QVMaterialBaseTest, ThePreviewDrawsTheMaterialOnTheBlockUnderTheFirstLightSetWithoutShadows)
{
    const VxLightSet set = QVLightingStyle::getLightSet(1, KWGetWorkingColorSpace());
    // Without a shadow-casting light in the set, the later check that no light casts shadows would
    // pass without testing anything.
    ASSERT_TRUE(std::any_of(set.lights.begin(), set.lights.end(), [](const VxLight& l) { return l.castsShadows; }))
        << "the set itself has a light that casts shadows";
    struct Case {
        const char* name;
        PreviewedMaterial::Answer answer;
        KWVector4<double> color; // of the material drawn
    } cases[] = {{"made", PreviewedMaterial::Answer::material, KWVector4<double>(0.0, 0.5, 1.0, 1.0)},
                 {"refused: the flat yellow stand-in", PreviewedMaterial::Answer::exception,
                  KWVector4<double>(1.0, 1.0, 0.0, 1.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewedMaterial m;
        m.answer = c.answer;
        QVRenderParams params;
        QVRenderGraphState state;
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        m.buildRenderGraph(params, builder, state);

        // One request per build, in the refused case as well: the exception is not answered with a
        // second attempt.
        ASSERT_EQ(m.calls, 1);
        const QVMaterialConstructionInfo& info = m.asked;
        EXPECT_EQ(info.alpha.first, 1.0);
        EXPECT_EQ(info.alpha.second, 1.0);
        EXPECT_EQ(info.alpha.third, 1.0);
        EXPECT_FALSE(info.shadowsOnly);
        EXPECT_EQ(info.fontSize, 72.0);
        EXPECT_EQ(info.matrixA, KWMatrix44Tmpl<double>());
        EXPECT_EQ(info.matrixB, KWMatrix44Tmpl<double>());
        EXPECT_EQ(info.position, KWVector3<double>(0.0, 0.0, 0.0));
        // The same rectangle that getBounds() returns, so the material is asked for at the size of
        // the block it will cover.
        EXPECT_EQ(info.bounds, KWRect<double>(-40.0, -40.0, 80.0, 80.0));
        EXPECT_EQ(info.sequenceIndex, -1.0);
        EXPECT_EQ(info.extrusionDepth, 20.0);
        EXPECT_TRUE(info.preview);

        // Has to hold before the loop, which uses one index for both lists.
        ASSERT_EQ(builder.getLights().lights.size(), set.lights.size()) << "light set 1";
        for (std::size_t i = 0; i < set.lights.size(); ++i) {
            // The shadow flag is off in every light of the builder, while the intensity is that of
            // the set. The preview thus changes its copy of the lights and does not leave out the
            // key light.
            EXPECT_FALSE(builder.getLights().lights[i].castsShadows) << i;
            EXPECT_EQ(builder.getLights().lights[i].intensity, set.lights[i].intensity) << i;
        }

        // Added as a 3D object: the last object of the 3D partition.
        const VxGroup* group = dynamic_cast<const VxGroup*>(builder.getLastChildInCurrentGroup().get());
        ASSERT_NE(group, nullptr) << "the group is added as a 3D object";
        ASSERT_EQ(group->numChildren(), 2);
        auto* material = dynamic_cast<const VxVramLimitsExceededMaterial*>(group->child(0).get());
        ASSERT_NE(material, nullptr) << "the material first";
        // For a made material this is (0, 0.5, 1), the colour given in makeVxMaterial(); after a
        // refusal it is the yellow (1, 1, 0).
        EXPECT_EQ(material->color, c.color);
        EXPECT_EQ(material->parts(), 0xFF);
        auto* mesh = dynamic_cast<VxPolyMesh*>(group->child(1).get());
        ASSERT_NE(mesh, nullptr) << "then the block";
        // Compares addresses, not shapes. This works because superquadric() returns the same mesh
        // for the same arguments, so a different extent, exponent or subdivision count in the
        // preview gives another pointer.
        EXPECT_EQ(mesh, VxPolyMesh::superquadric(KWVector3<double>(40.0, 40.0, 20.0), KWVector3<double>(0.5, 0.5, 1.0),
                                                 100)
                            .get())
            << "half-extents (40, 40, 20), exponents (0.5, 0.5, 1), 100 subdivisions";
        EXPECT_EQ(mesh->getColor(), KWVector4<float>(1.0f, 1.0f, 1.0f, 1.0f));
    }

    // No material at all is a fault of the build.
    PreviewedMaterial m;
    m.answer = PreviewedMaterial::Answer::nothing;
    QVRenderParams params;
    QVRenderGraphState state;
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    // The exception thrown inside makeVxMaterial() was absorbed above and replaced by a yellow
    // material. A null result without an exception is not replaced, and the build itself throws.
    EXPECT_THROW(m.buildRenderGraph(params, builder, state), KWNullPointerException);
}

} // namespace qvmaterialbase_test
