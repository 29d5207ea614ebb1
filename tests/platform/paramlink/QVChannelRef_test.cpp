/*
 * Exercises references that name a channel by the IDs on the way down from a root, written as text
 * such as "./1/7". A reference is made from a live channel and an ancestor, or parsed from text,
 * and is then resolved against a root that may be a different tree of the same shape. The tests
 * share one small tree and cover the text form, rejected input, unresolvable paths and ordering.
 * The last one covers siblings with equal IDs, where the IDs alone are not enough.
 */
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// A minimal concrete leaf. Cloning goes through the copying constructor with a null parent, so the
// copy starts outside any tree.
class RefLeaf : public QVChannelBase {
public:
    RefLeaf(QVChannelFolder* parent, std::uint32_t id) : QVChannelBase(nullptr, "leaf", parent, id, 0) {}
    QVChannelBase* clone() const override { return new RefLeaf(*this, nullptr); }
    RefLeaf(const RefLeaf& other, QVChannelFolder* parent) : QVChannelBase(other, parent) {}
};

// The members depend on their declaration order, because each initializer uses a member above it
// as parent. Reordering them would pass an uninitialized pointer.
struct Tree {
    QVChannelFolder scene{nullptr, "scene", 1};
    QVChannelObjectRootBase* layer = new QVChannelObjectRootBase(nullptr, "layer", &scene, 10001, 0);
    QVChannelFolder* props = new QVChannelFolder(nullptr, "props", layer, 1, 0);
    RefLeaf* opacity = new RefLeaf(props, 7);
};

TEST(QVChannelRef, MadeFromAChannelAndResolvedAgain)
{
    Tree t;
    const QVChannelRef fromRoot(t.opacity, t.layer);
    EXPECT_EQ(fromRoot.toString(), "./1/7");
    EXPECT_EQ(fromRoot.getChannel(t.layer), t.opacity);

    // A null root means the path starts at the topmost ancestor. The root's own ID is left out, so
    // scene's 1 does not appear and the path begins with the layer's 10001.
    const QVChannelRef fromTop(t.opacity, nullptr);
    EXPECT_EQ(fromTop.toString(), "./10001/1/7");
    EXPECT_EQ(fromTop.getChannel(&t.scene), t.opacity);
    EXPECT_EQ(t.opacity->getRef(true), fromTop);
    EXPECT_EQ(t.opacity->getRef(false), fromRoot);

    const QVChannelRef self(t.layer, t.layer);
    EXPECT_EQ(self.toString(), ".");
    EXPECT_EQ(self.getChannel(t.layer), t.layer);

    // The same path under another tree of the same shape.
    QVChannelBase* copy = t.layer->clone();
    EXPECT_EQ(fromRoot.getChannel(copy)->getID(), 7u);
    EXPECT_NE(fromRoot.getChannel(copy), t.opacity);
    delete copy;

    Tree other;
    EXPECT_FALSE(QVChannelRef(t.opacity, other.layer).isValid()) << "not an ancestor";
    EXPECT_FALSE(QVChannelRef(nullptr, t.layer).isValid());
}

TEST(QVChannelRef, TextRoundTrips)
{
    // 4294967295 is the largest 32-bit ID, and 0 is accepted as an ID too.
    const char* texts[] = {".", "./1", "./10001/1/7", "./4294967295/0"};
    for (const char* text : texts) {
        const QVChannelRef ref = QVChannelRef::fromString(text);
        EXPECT_TRUE(ref.isValid()) << text;
        EXPECT_EQ(ref.toString(), text);
        EXPECT_EQ(QVChannelRef(ref.getRef()), ref) << text;
    }
}

TEST(QVChannelRef, ReadingSkipsDotComponents)
{
    struct Case {
        const char* text;
        std::vector<std::uint32_t> path;
    };
    // The leading dot is optional and one trailing slash is allowed. "./" leaves an empty path
    // that is still valid and names the root itself.
    const Case cases[] = {
        {"./././3/./4", {3, 4}}, {"3/4", {3, 4}}, {"./", {}}, {"./5/", {5}},
    };
    for (const Case& c : cases) {
        const QVChannelRef ref = QVChannelRef::fromString(c.text);
        EXPECT_TRUE(ref.isValid()) << c.text;
        EXPECT_EQ(ref.getPath(), c.path) << c.text;
    }
}

TEST(QVChannelRef, MalformedTextGivesAnInvalidRef)
{
    // 4294967296 is one more than a 32-bit ID can hold, so it must be refused and not wrap to 0.
    // Signs, spaces, hex, fractions and empty components are refused as well.
    const char* texts[] = {"",      "./a",   "./1//2",       "./-1",      "./+1",  "./4294967296",
                           "./1 ",  " ./1",  "./1/x2",       "../1",      "//",    "./0x10",
                           "./1.5", "/",     "./99999999999999999999999"};
    Tree t;
    for (const char* text : texts) {
        const QVChannelRef ref = QVChannelRef::fromString(text);
        EXPECT_FALSE(ref.isValid()) << text;
        // The path of "." is empty too, so isValid() is what separates a reference to the root
        // from a malformed one.
        EXPECT_TRUE(ref.getPath().empty()) << text;
        EXPECT_EQ(ref.toString(), "") << text;
        EXPECT_EQ(ref.getChannel(t.layer), nullptr) << text;
    }
}

TEST(QVChannelRef, ResolvingMissingLevelsGivesNull)
{
    Tree t;
    EXPECT_EQ(QVChannelRef::fromString("./1/8").getChannel(t.layer), nullptr);
    EXPECT_EQ(QVChannelRef::fromString("./1/7/2").getChannel(t.layer), nullptr) << "a leaf has no children";
    EXPECT_EQ(QVChannelRef::fromString("./1").getChannel(nullptr), nullptr);
    const QVChannelRef ref(t.opacity, t.layer);
    delete t.opacity;
    EXPECT_EQ(ref.getChannel(t.layer), nullptr) << "a deleted channel stops resolving";
}

TEST(QVChannelRef, EqualityAndOrderingFollowThePath)
{
    const QVChannelRef a = QVChannelRef::fromString("./1/2");
    // IDs compare as numbers: 2 comes before 10, although the text "10" would sort before "2".
    const QVChannelRef b = QVChannelRef::fromString("./1/10");
    const QVChannelRef c = QVChannelRef::fromString("./2");
    const QVChannelRef top = QVChannelRef::fromString(".");
    const QVChannelRef invalid;
    EXPECT_EQ(a, QVChannelRef::fromString("././1/2"));
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(top, a);
    EXPECT_LT(invalid, top);
    EXPECT_EQ(invalid, QVChannelRef::fromString("junk"));
    const std::set<QVChannelRef> set{c, a, b, a};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(*set.begin(), a);
}

// Siblings sharing an ID (a curve's points are all "X" and "Y" folders): a
// reference made from the third keeps its place, finds it again here and in
// a tree of the same shape, and is not the reference of the first; a tree
// with fewer such siblings has no such channel. The text form is the path
// of IDs alone, which names the first.
TEST(QVChannelRef, SiblingsWithOneIDAreToldApartByTheirPlace)
{
    Tree t;
    QVChannelFolder* points = new QVChannelFolder(nullptr, "points", t.layer, 2, 0);
    std::vector<RefLeaf*> xs;
    for (int i = 0; i < 3; ++i) {
        auto* point = new QVChannelFolder(nullptr, "X", points, 1, 0);
        xs.push_back(new RefLeaf(point, 2));
    }
    const QVChannelRef first(xs[0], t.layer);
    const QVChannelRef third(xs[2], t.layer);
    EXPECT_TRUE(first.getSameIDPlaces().empty()) << "first at every level";
    // There is one place for each path level. The "points" folder and the leaf are the first with
    // their ID, giving 0, and the third "X" has two same-ID siblings before it, giving 2.
    EXPECT_EQ(third.getSameIDPlaces(), (std::vector<std::uint32_t>{0, 2, 0}));
    EXPECT_EQ(third.getChannel(t.layer), xs[2]);
    EXPECT_EQ(first.getChannel(t.layer), xs[0]);
    EXPECT_NE(first, third);
    EXPECT_LT(first, third);
    EXPECT_EQ(third, QVChannelRef(xs[2], t.layer));
    EXPECT_EQ(third.toString(), "./2/1/2");
    EXPECT_EQ(QVChannelRef::fromString(third.toString()).getChannel(t.layer), xs[0]);
    // Parsed text carries no places, so it equals a reference whose levels are all first among
    // their same-ID siblings.
    EXPECT_EQ(first, QVChannelRef::fromString("./2/1/2"));

    QVChannelBase* copy = t.layer->clone();
    QVChannelBase* found = third.getChannel(copy);
    ASSERT_NE(found, nullptr);
    auto* copiedPoints = dynamic_cast<QVChannelFolder*>(dynamic_cast<QVChannelFolder*>(copy)->getChildWithID(2));
    ASSERT_NE(copiedPoints, nullptr);
    EXPECT_EQ(found->getParent(), copiedPoints->getChild(2));
    // Removing the third point leaves places 0 and 1, so place 2 must fail to resolve and not fall
    // back to another sibling.
    copiedPoints->deleteDescendant(copiedPoints->getChild(2));
    EXPECT_EQ(third.getChannel(copy), nullptr) << "only two points left";
    delete copy;
}

} // namespace
