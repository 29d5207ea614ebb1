// The style base: its seed, its list of materials (ownership, selection,
// similarity, identifiers) and its element in project files.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvstyle_test {

/// A style with extrusion properties of its own, as text styles have.
class SolidStyle : public QVStyle {
public:
    // The null and the 0 go straight to the style base, so a style made here has no factory; the
    // test of the written header relies on that when it expects no factoryID.
    explicit SolidStyle(const char* name) : QVStyle(nullptr, KWString(name), 0)
    {
        // The extrusion's channel is hung under the style's root channel. It therefore counts as a
        // child of that root beside the seed, which is where the count of two children in the test
        // of added materials comes from.
        _extrusion = new QV3DExtrusionProperties(KWString("3D"), getRootChannel(), 89, 0, 0);
    }
    // The list is emptied here, while the style is still whole. Each removal shrinks the list, so
    // taking index 0 again and again reaches the end without skipping an element, which a rising
    // index would do.
    ~SolidStyle() override
    {
        while (getNumberOfMaterials() > 0)
            removeMaterialAtIndex(0);
    }
    // The tests switch the extrusion on and off through this, and so reach the same object that
    // the style's writing depends on.
    QV3DExtrusionProperties* getQV3DExtrusionProperties() override { return _extrusion; }

private:
    QV3DExtrusionProperties* _extrusion = nullptr;
};

/// A node that writes down the renames its styles hand it.
class NamingNode : public QVSceneNode {
public:
    NamingNode() : QVSceneNode(nullptr, KWString("Node"), 0) {}
    struct Rename {
        std::string name;
        std::uint32_t index;
        bool notify, onlyUnnamed;
        // The defaulted comparison covers all four fields, so one check on the vector tells name,
        // index, both flags and the order of the calls.
        bool operator==(const Rename&) const = default;
    };
    // The call is recorded and not passed on to the base class, so no material is renamed. That
    // keeps the two routes apart: a name that changed while this node is set must have been
    // changed by the style itself.
    void setNameOfMaterialAtIndex(const KWString& name, std::uint32_t index, bool notify, bool onlyUnnamed) override
    {
        renames.push_back({name.toUTF8(), index, notify, onlyUnnamed});
    }
    std::vector<Rename> renames;
};

class QVStyleTest : public doctest::ProjectFileFixture {
protected:
    QVStyleTest() : ProjectFileFixture("qvstyle") {}
    // The material comes back as a bare pointer and the caller must place it: the tests hand it to
    // a style with addMaterial, or keep it in a unique_ptr when it stays outside one.
    static QVMaterialBase* material(const char* name)
    {
        return QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name), 0);
    }
    // Writes the style as one element and returns the text. The order matters: writeHeader leaves
    // the element open, writeBody fills it, endElement closes it, and the stream is closed before
    // the string is taken so that nothing is still held back in it.
    static std::string write(QVStyle& style)
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, 5, 10);
        style.writeHeader(stream, false);
        style.writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
        return out.str();
    }
    // Counts the places where the text occurs. The search resumes one character after the last
    // match, so overlapping matches count too ("aa" is found twice in "aaa"), and a tag such as
    // "<material" is matched by its beginning, whatever attributes follow.
    static std::size_t count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(QVStyleTest, ANewStyleHasItsSeedAndNoMaterials)
{
    SolidStyle style("s");
    QVChannelBase* seed = style.getRootChannel()->getChildWithID(QVStyle::kSeedChannelID);
    ASSERT_TRUE(seed);
    // The seed found by its identifier and the one from the accessor must be the same channel, not
    // two channels of equal value.
    EXPECT_EQ(seed, &style.getSeedChannel());
    EXPECT_EQ(style.getNumberOfMaterials(), 0u);
    EXPECT_TRUE(style.getRootChannel()->testFlag(kQVChannelFlagObjectRootMarker));
    // A null scene node is refused with false, so a caller may ask before it has a node.
    EXPECT_FALSE(style.canAddToSceneNode(nullptr));
    EXPECT_EQ(style.getScene(), nullptr);
}

TEST_F(QVStyleTest, AnAddedMaterialLivesInTheStylesRoot)
{
    SolidStyle style("s");
    QVMaterialBase* m = material("m");
    style.addMaterial(m);
    // Adding a material moves its whole channel tree: its root channel becomes a child of the
    // style's root, and the style becomes its owner.
    EXPECT_EQ(m->getRootChannel()->getParent(), style.getRootChannel());
    // The root is flagged as not saved, while the material itself gets into a project file as a
    // "<material" element, as the test of written materials shows.
    EXPECT_TRUE(m->getRootChannel()->testFlag(kQVChannelFlagNotSaved));
    EXPECT_EQ(m->getOwner(), &style);
    // The material takes over the style's time extent when it is added, so the two cover the same
    // range.
    EXPECT_EQ(m->getRootChannel()->getTimeExtent(), style.getRootChannel()->getTimeExtent());
    EXPECT_EQ(style.indexOfMaterial(m), 0u);
    style.removeMaterialAtIndex(5); // out of range: nothing
    EXPECT_EQ(style.getNumberOfMaterials(), 1u);
    style.removeMaterialAtIndex(0);
    EXPECT_EQ(style.getNumberOfMaterials(), 0u);
    // Removal must take the material's root channel out of the tree as well as the entry out of
    // the list. A channel left behind would make this 3.
    EXPECT_EQ(style.getRootChannel()->getNumberOfChildren(), 2u) << "the seed and the extrusion properties";
}

TEST_F(QVStyleTest, SelectionKeepsToTheList)
{
    SolidStyle style("s");
    for (const char* name : {"a", "b", "c"})
        style.addMaterial(material(name));
    // Selecting replaces the selection instead of adding to it: after index 1 and then index 2,
    // the third material alone is selected.
    style.selectMaterialAtIndex(1);
    EXPECT_EQ(style.selectedMaterials(), std::vector<QVMaterialBase*>{style.getMaterials()[1]});
    // With three materials the valid indices are 0 to 2, so 3 is the first one outside, the case
    // an off-by-one check would let through.
    style.selectMaterialAtIndex(3); // at the end: nothing changes
    EXPECT_EQ(style.selectedMaterials(), std::vector<QVMaterialBase*>{style.getMaterials()[1]});
    style.selectMaterialAtIndex(2);
    EXPECT_EQ(style.selectedMaterials(), std::vector<QVMaterialBase*>{style.getMaterials()[2]});
    // Index 7 names no material, so the call has nothing to deselect. The next one clears the
    // single selected material and leaves an empty list.
    style.deselectMaterialAtIndex(7);
    style.deselectMaterialAtIndex(2);
    EXPECT_TRUE(style.selectedMaterials().empty());
    // Looking up null is allowed and answers with the same marker as a material that is not in the
    // list.
    EXPECT_EQ(style.indexOfMaterial(nullptr), QVStyle::kNoMaterial);
}

// A material is named through the style's scene node, which renames it in
// every style it holds; the flags go with the index. A material the style
// does not hold is left alone, and a style held by no node names its own.
TEST_F(QVStyleTest, NamingAMaterialGoesThroughTheSceneNode)
{
    SolidStyle style("s");
    for (const char* name : {"a", "b", "c"})
        style.addMaterial(material(name));
    // Being declared after the style, the node is destroyed before it. The style is detached from
    // it further down, so it holds no pointer to a dead node when its own destructor runs.
    NamingNode node;
    style.setSceneNode(&node);
    style.setNameOfMaterial(KWString("Gold"), style.getMaterials()[2], true, false);
    style.setNameOfMaterial(KWString("Tin"), style.getMaterials()[0], false, true);
    // This material is never added to the style, so the style does not own it and the unique_ptr
    // has to free it.
    std::unique_ptr<QVMaterialBase> stranger(material("x"));
    style.setNameOfMaterial(KWString("Lost"), stranger.get(), true, true);
    // Two entries for three calls: "Lost" left no trace because the stranger has no index in the
    // style. The indices 2 and 0 are looked up from the material pointers.
    EXPECT_EQ(node.renames, (std::vector<NamingNode::Rename>{{"Gold", 2, true, false}, {"Tin", 0, false, true}}));
    EXPECT_EQ(style.getMaterials()[2]->getName(), KWString("c")) << "the node names it, not the style";
    EXPECT_EQ(stranger->getName(), KWString("x"));

    style.setSceneNode(nullptr);
    // With no node to ask, the style sets the name directly. The count of renames staying at 2
    // shows that the detached node is not called any more.
    style.setNameOfMaterial(KWString("Brass"), style.getMaterials()[1], false, false);
    EXPECT_EQ(style.getMaterials()[1]->getName(), KWString("Brass"));
    EXPECT_EQ(node.renames.size(), 2u);
}

// The rule under test is that a facet bit belongs to one material at a time. Bits are taken from
// the other materials when one claims them, and handed on when their material goes.
TEST_F(QVStyleTest, FacetAssignmentsStayExclusive)
{
    enum : std::uint32_t { kFront = 1, kFrontEdge = 2, kSide = 4, kBackEdge = 8, kBack = 16 };
    SolidStyle style("s");
    for (const char* name : {"a", "b", "c"})
        style.addMaterial(material(name));
    const std::uint32_t start[] = {kFront, kSide, kBack};
    // The start values are 1, 4 and 16: each material has one facet, and the two edge bits 2 and 8
    // belong to none.
    for (std::size_t i = 0; i < 3; ++i)
        style.getMaterials()[i]->facetAssignmentChannel().setValue(kCMTimeZero, start[i]);
    auto facets = [&](std::size_t i) {
        return style.getMaterials()[i]->facetAssignmentChannel().getValueAsUint(kCMTimeZero);
    };
    // The channel is written first and the style told afterwards, as the style works from the
    // value it finds there. The first material now holds 1 | 4 = 5, so the second loses its 4 and
    // drops to 0, while the third keeps 16.
    style.getMaterials()[0]->facetAssignmentChannel().setValue(kCMTimeZero, kFront | kSide);
    style.didSetFacetAssignmentForMaterial(style.getMaterials()[0]);
    EXPECT_EQ(facets(0), std::uint32_t(kFront | kSide));
    EXPECT_EQ(facets(1), 0u);
    EXPECT_EQ(facets(2), std::uint32_t(kBack));

    // The material leaves the list before the style is told, so its facets have to be passed as a
    // number. The freed bits 16 | 8 = 24 go to the first material: 5 | 24 = 29.
    style.removeMaterialAtIndex(2);
    style.didDeleteMaterialWithFacetAssignment(kBack | kBackEdge);
    EXPECT_EQ(facets(0), std::uint32_t(kFront | kSide | kBack | kBackEdge));
    (void)kFrontEdge;
}

TEST_F(QVStyleTest, SimilarMaterialsArePairedByIndex)
{
    SolidStyle a("a"), b("b");
    EXPECT_TRUE(a.sharesSimilarMaterials(b)) << "two empty lists";
    a.addMaterial(material("x"));
    EXPECT_FALSE(a.sharesSimilarMaterials(b)) << "different counts";
    b.addMaterial(material("y"));
    EXPECT_TRUE(a.sharesSimilarMaterials(b)) << "names aside, the same channels";
    // The placement folder's (a layer has a channel of that identifier too).
    auto& randomize = dynamic_cast<QVChannelEnum&>(
        *dynamic_cast<QVLayeredMaterial&>(*b.getMaterials()[0])
             .getGlobalPlacementFolder()
             .getChildWithID(QVLayeredMaterial::kRandomizeSelectionID));
    // A channel value alone does not make two materials differ here; the comparison looks at the
    // channels there are, the facets and the layers.
    randomize.setValue(kCMTimeZero, 3.0);
    EXPECT_TRUE(a.sharesSimilarMaterials(b)) << "values aside: equal facets and no layers";
    // The material in the other style keeps the facet value it was created with, so the pair at
    // index 0 now disagrees.
    b.getMaterials()[0]->facetAssignmentChannel().setValue(kCMTimeZero, 1.0);
    EXPECT_FALSE(a.sharesSimilarMaterials(b)) << "other facets";
}

TEST_F(QVStyleTest, UniqueIdentifiersComeFromTheSharedCounterInOrder)
{
    SolidStyle style("s");
    for (const char* name : {"a", "b", "c"})
        style.addMaterial(material(name));
    // The identifiers are noted before the call, as it overwrites them and the check needs both
    // values.
    std::vector<std::uint32_t> before;
    for (QVMaterialBase* m : style.getMaterials())
        before.push_back(m->getInstanceID());
    style.assignUniqueIDsToAllMaterials();
    std::set<std::uint32_t> seen;
    // Starting from 0 also demands that the first new identifier is not 0.
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < style.getNumberOfMaterials(); ++i) {
        const std::uint32_t id = style.getMaterials()[i]->getInstanceID();
        // Each new identifier must lie above the old one of the same material, so the counter goes
        // on from where it stood and does not start again.
        EXPECT_GT(id, before[i]);
        EXPECT_GT(id, previous) << "taken in list order";
        previous = id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(QVStyleTest, MaterialsAreWrittenOnlyOnceTheExtrusionWasOn)
{
    SolidStyle style("s");
    style.addMaterial(material("a"));
    style.addMaterial(material("b"));
    const std::string flat = write(style);
    EXPECT_EQ(count(flat, "<material"), 0u) << flat;
    EXPECT_EQ(count(flat, "<style name=\"s\""), 1u);
    // The check is cut down to the opening tag, from "<style " up to the next ">", so that a
    // factoryID written by an element inside the style cannot disturb it.
    const std::size_t open = flat.find("<style ");
    const std::string header = flat.substr(open, flat.find('>', open) - open);
    EXPECT_EQ(header.find("factoryID"), std::string::npos) << "no factory, no number: " << header;

    // The extrusion is switched on and off again before the second write. That it has been on once
    // is what counts, not its present state.
    style.getQV3DExtrusionProperties()->enable(true, false);
    style.getQV3DExtrusionProperties()->enable(false, false);
    const std::string solid = write(style);
    EXPECT_EQ(count(solid, "<material"), 2u);
    EXPECT_LT(solid.find("name=\"a\""), solid.find("name=\"b\"")) << "in list order";
}

TEST_F(QVStyleTest, ACopyHasTheRootAndSeedButNoMaterials)
{
    SolidStyle style("s");
    style.getSeedChannel().setValue(kCMTimeZero, 42.0);
    style.addMaterial(material("a"));
    // The expected number is one above what the counter gives here. The copy that keeps its
    // identifier is made in between and must not draw one, or the second copy would come out too
    // high.
    const std::uint32_t next = QVChannelBase::nextID() + 1;
    // Both copies are plain styles, built from the base part of the source. With flag 0 the copy
    // keeps the source's identifier; with kQVCopyNewID it takes the next one.
    QVStyle same(style, 0);
    QVStyle fresh(style, kQVCopyNewID);
    EXPECT_EQ(same.getInstanceID(), style.getInstanceID());
    EXPECT_EQ(fresh.getInstanceID(), next);
    EXPECT_EQ(same.getNumberOfMaterials(), 0u);
    EXPECT_EQ(fresh.getSeedChannel().getValueAsDouble(kCMTimeZero), 42.0);
    // The value 42 is carried over but the channel is not shared, so a later change to one seed
    // leaves the other as it is.
    EXPECT_NE(&fresh.getSeedChannel(), &style.getSeedChannel());
    for (QVChannelBase* child : same.getRootChannel()->getChildren())
        EXPECT_NE(child->getID(), style.getMaterials()[0]->getInstanceID()) << "the material's root stays behind";
}

} // namespace qvstyle_test
