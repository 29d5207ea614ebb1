/*
 * Builds a four-vertex square rotoshape for each test and checks it through its channels, its
 * vertex calls, its contour maths and its XML form. The fixture's helper reads all points back at
 * time zero, so a test can compare a whole outline in one assertion. Most state lives in the
 * shape's channel tree: vertices are folders below the outline channel, and copies and parsed
 * shapes are judged by what those folders return. Tests that copy or parse a shape keep the second
 * shape out of the scene and own it themselves.
 */
#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Contourkit/QVShapeRenderParams.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

class QVRotoshapeTest : public elementtest::ElementFixture {
protected:
    void SetUp() override
    {
        shape = make<QVRotoshape>("QVRotoshape_Factory", "Square");
        scene().addRootNode(shape);
        // A 100 × 100 square from the origin, counter-clockwise.
        const double corners[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        // The index passed equals the current vertex count, so each call appends and corner i
        // becomes vertex i. The contour test depends on this order: side 0 runs along y = 0 from
        // the origin.
        for (std::size_t i = 0; i < 4; ++i) {
            shape->addVertex(i, corners[i][0], corners[i][1]);
        }
    }

    // Reads by index at time zero, so the result follows vertex order. Callers compare the vectors
    // with ==, without tolerance: coordinates have to come back exactly, also after a copy or a
    // trip through XML.
    std::vector<std::pair<double, double>> vertices(const QVRotoshape& s)
    {
        std::vector<std::pair<double, double>> out;
        for (std::size_t i = 0; i < s.getNumberOfVertices(); ++i) {
            double x = 0;
            double y = 0;
            s.getVertex(i, kCMTimeZero, x, y);
            out.emplace_back(x, y);
        }
        return out;
    }

    QVRotoshape* shape = nullptr;
};

using Points = std::vector<std::pair<double, double>>;

} // namespace

TEST_F(QVRotoshapeTest, strokeAndOutlineChannels)
{
    struct Row {
        std::uint32_t id;
        double defaultValue;
        bool hidden;
    };
    // The shape's channels sit in its root (353) in the object folder; a
    // new shape is open.
    auto* root = dynamic_cast<QVChannelFolder*>(shape->getObjectFolder().getChildWithID(QVYtShape::kShapeRootID));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, shape->getShape().getRootFolder());
    const Row rows[] = {{100, 1, false}, {116, 0, false}, {126, 0, false}, {127, 1, false},
                        {128, 0, true},  {131, 0, true},  {135, 1, true}};
    for (const Row& row : rows) {
        auto* channel = dynamic_cast<QVChannel*>(root->getDescendant(row.id));
        // Stops the test before the null channel is dereferenced below, with the ID in the
        // message.
        ASSERT_NE(channel, nullptr) << row.id;
        EXPECT_DOUBLE_EQ(channel->getDefaultValue(), row.defaultValue) << row.id;
        EXPECT_EQ(channel->testFlag(0x2), row.hidden) << row.id;
    }
    // The outline channel is looked up as a direct child of the root, unlike the rows above, which
    // may sit deeper. The vertices folder then hangs below the outline, which is why writing that
    // one channel carries the points.
    EXPECT_EQ(root->getChildWithID(117), &shape->getOutlineChannel());
    EXPECT_EQ(shape->getVerticesFolder()->getParent(), &shape->getOutlineChannel());
}

TEST_F(QVRotoshapeTest, verticesAreTwoFoldersEachInOrder)
{
    ASSERT_EQ(shape->getNumberOfVertices(), 4u);
    // Two folders for each of the four vertices, one per coordinate: 4 × 2 = 8.
    EXPECT_EQ(shape->getVerticesFolder()->getNumberOfChildren(), 8u);
    EXPECT_EQ(vertices(*shape), (Points{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    // Inserting at 1 pushes (100, 0) to index 2. Index 99 is beyond the five vertices then
    // present, so that point is appended instead of being refused.
    shape->addVertex(1, 50, -10);
    shape->addVertex(99, 7, 7);
    EXPECT_EQ(vertices(*shape), (Points{{0, 0}, {50, -10}, {100, 0}, {100, 100}, {0, 100}, {7, 7}}));
    shape->removeVertex(0);
    // An index past the end removes nothing; only the removal of vertex 0 shows in the list below.
    shape->removeVertex(42);
    EXPECT_EQ(vertices(*shape), (Points{{50, -10}, {100, 0}, {100, 100}, {0, 100}, {7, 7}}));

    // Every channel of a vertex folder names its vertex.
    QVChannelVertexFolder* y2 = shape->getVertexFolder(2, true);
    ASSERT_NE(y2, nullptr);
    // The folder and its channels have different static types, and a braced list in a range-for
    // needs one element type, hence the casts to the common base.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(y2), static_cast<QVChannelBase*>(y2->getValueChannel()),
                             static_cast<QVChannelBase*>(y2->getInTangentChannel()),
                             static_cast<QVChannelBase*>(y2->getOutTangentChannel())}) {
        EXPECT_EQ(shape->getVertexIndexForChannel(c), 2);
    }
    // A channel outside the vertex folders and a null pointer both give -1, so callers can pass
    // whatever channel they hold.
    EXPECT_EQ(shape->getVertexIndexForChannel(&shape->getStrokeInChannel()), -1);
    EXPECT_EQ(shape->getVertexIndexForChannel(nullptr), -1);

    const std::uint64_t dirty = shape->getDirtyCount();
    shape->removeAllVertices();
    EXPECT_EQ(shape->getNumberOfVertices(), 0u);
    EXPECT_GT(shape->getDirtyCount(), dirty);
}

TEST_F(QVRotoshapeTest, setDirtyWritesTheRebuildMarksOfBothParameterSets)
{
    // Reads the marks afresh on each call: contour, reparametrized and rounded of the main set,
    // then the same three of the alternate set, six in all.
    const auto marks = [&] {
        std::vector<bool> out;
        for (QVShapeRenderParams* p :
             {&shape->getShape().getMainRenderParams(), &shape->getShape().getAlternateRenderParams()})
            for (bool mark : {p->contourDirty, p->reparametrizedDirty, p->roundedDirty})
                out.push_back(mark);
        return out;
    };
    const std::vector<bool> all(6, true), none(6, false);
    // The expected member is a reference to one of the two vectors above, so they must outlive the
    // table.
    struct Step {
        bool dirty, lock;
        const std::vector<bool>& expected;
        bool counted;
    } const steps[] = {
        {false, true, none, false}, {true, true, all, true},   {false, false, none, false},
        {true, false, all, true},   {false, true, none, false},
    };
    // The marks carry over from step to step. The first step clears them, because the vertices
    // added in SetUp may have left some set; after that, setting and clearing alternate under both
    // lock values, which must make no difference.
    for (const Step& step : steps) {
        // Read just before the call, so a step measures only its own effect: exactly one more when
        // dirtying, none when clearing.
        const std::uint64_t count = shape->getDirtyCount();
        shape->setDirty(step.dirty, step.lock);
        EXPECT_EQ(marks(), step.expected) << "dirty " << step.dirty << " lock " << step.lock;
        EXPECT_EQ(shape->getDirtyCount(), count + (step.counted ? 1 : 0)) << "dirty " << step.dirty;
    }
}

TEST_F(QVRotoshapeTest, contourLengthAndPoints)
{
    // Flat tangents: the outline is the polygon through the vertices.
    shape->getClosedChannel().setValue(kCMTimeZero, 1);
    // Four sides of 100, including the closing side from (0, 100) back to the origin.
    EXPECT_NEAR(shape->getContourLength(kCMTimeZero), 400, 1e-9);
    struct Case {
        double u, x, y;
    };
    // The parameter is a fraction of the total length. 0.125 × 400 = 50 lies halfway along the
    // first side; 0.875 × 400 = 350 lies 50 into the closing side, at (0, 50). On a closed outline
    // 1 arrives back at the start, and -1 gives the start too.
    const Case closed[] = {{0, 0, 0}, {0.125, 50, 0}, {0.5, 100, 100}, {0.875, 0, 50}, {1, 0, 0}, {-1, 0, 0}};
    for (const Case& c : closed) {
        // No expected point has a coordinate of -1, so a call that left its outputs untouched
        // would fail.
        double x = -1;
        double y = -1;
        shape->getPointOnContour(kCMTimeZero, c.u, x, y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.u;
        EXPECT_NEAR(y, c.y, 1e-9) << c.u;
    }
    shape->getClosedChannel().setValue(kCMTimeZero, 0);
    // Opening the shape drops the closing side: 300 remain, and parameter 1 now means the last
    // vertex, (0, 100), instead of the first.
    EXPECT_NEAR(shape->getContourLength(kCMTimeZero), 300, 1e-9);
    double x = 0;
    double y = 0;
    shape->getPointOnContour(kCMTimeZero, 1, x, y);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 100, 1e-9);
}

TEST_F(QVRotoshapeTest, copiesKeepTheVertices)
{
    shape->getStrokeOutChannel().setValue(kCMTimeZero, 0.4);
    std::unique_ptr<QVRotoshape> copy(new QVRotoshape(*shape, 0));
    EXPECT_EQ(vertices(*copy), vertices(*shape));
    EXPECT_DOUBLE_EQ(copy->getStrokeOutChannel().getValueAsDouble(kCMTimeZero), 0.4);
    // Inserting into the copy must leave the source at four vertices, which shows that the two do
    // not share vertex folders.
    copy->addVertex(0, 1, 1);
    EXPECT_EQ(shape->getNumberOfVertices(), 4u);
    EXPECT_EQ(copy->getNumberOfVertices(), 5u);
}

TEST_F(QVRotoshapeTest, verticesComeBackFromTheOutlineElement)
{
    // The outline channel written alone and read into a new shape.
    std::ostringstream out;
    {
        // The inner scope destroys the stream before the text is taken from the string stream.
        KWXMLWriteStream stream(out, 5, 0);
        QVChannelShape& outline = shape->getOutlineChannel();
        outline.writeHeader(stream, false);
        outline.writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
    }
    // The read stream gets a raw pointer and a size, so the text stays in a named string that
    // lives through the parse.
    const std::string xml = out.str();
    // No vertex is added here, so whatever points this shape has at the end came from the XML.
    std::unique_ptr<QVRotoshape> read(make<QVRotoshape>("QVRotoshape_Factory", "Read"));
    struct Reader : KWSerializer {
        QVChannelBase* target = nullptr;
        void writeHeader(KWSerializerWriteStream&, bool) override {}
        void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
        void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
        bool parseBegin(KWSerializerReadStream&) override { return true; }
        bool parseEnd(KWSerializerReadStream&) override { return true; }
        bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
        {
            // Hands the first parameter element to the target and then clears it, so later
            // parameter elements that reach this handler are passed over.
            if (target && element.getName() == "parameter") {
                target->parse(stream, element);
                target = nullptr;
            }
            return true;
        }
    } reader;
    reader.target = &read->getOutlineChannel();
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse()) << xml;
    EXPECT_EQ(vertices(*read), vertices(*shape)) << xml;
}

TEST_F(QVRotoshapeTest, theShapeTypeChannelNamesEveryTypeAndSurvivesACopy)
{
    QVChannelEnum& type = shape->getInterpolationModeChannel();
    EXPECT_EQ(shape->getShape().getRootFolder()->getChildWithID(QVRotoshape::kInterpolationModeID), &type);
    EXPECT_EQ(type.getName().toUTF8(), "Shape Interpolation Mode");
    EXPECT_EQ(type.getValueAsInt(kCMTimeZero), 1);
    EXPECT_TRUE(type.testFlag(kQVChannelFlagInHUD));
    struct Row {
        int value;
        const char* item; // null: none
    };
    const Row rows[] = {{0, "Linear"},   {1, "Bezier"},        {2, "B-Spline"},  {3, "Catmull-Rom"},
                        {4, "Super Ellipse"}, {5, "Rectangle"}, {6, nullptr}, {-1, nullptr}};
    for (const Row& row : rows) {
        // Strings and tags are addressed by index, not by value, so the value is turned into an
        // index first. The tag at that index must then lead back to the value.
        const std::int32_t index = type.getIndexForValue(row.value);
        if (!row.item) {
            EXPECT_EQ(index, -1) << row.value;
            continue;
        }
        // Guards the casts below: -1 converted to an unsigned 32-bit index would be 4294967295.
        ASSERT_GE(index, 0) << row.value;
        EXPECT_EQ(type.getString(static_cast<std::uint32_t>(index)).toUTF8(), row.item) << row.value;
        EXPECT_EQ(type.getTag(static_cast<std::uint32_t>(index)), row.value);
    }
    type.setValue(kCMTimeZero, QVRotoshape::kShapeTypeRectangle);
    std::unique_ptr<QVRotoshape> copy(new QVRotoshape(*shape, 0));
    EXPECT_EQ(copy->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), QVRotoshape::kShapeTypeRectangle);
    EXPECT_EQ(copy->getInterpolationModeChannel().getStrings(), type.getStrings());
    EXPECT_EQ(copy->getInterpolationModeChannel().getTags(), type.getTags());
}
