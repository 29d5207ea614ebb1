// Shapes through the project file: every kind, animated points and every
// channel changed, written, read and written again byte for byte; and the
// fixture the outline command's tests read.

#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using elementtest::ElementFixture;

namespace qvshapefile_test {

// Checks that shapes, their masks, emitters and styles survive the project file. A test builds a
// scene with `setUpScene` and `addShape`, turns it into text with `save`, often edits that text to
// look like an older or foreign file, loads it with `read`, and looks shapes up again with
// `named`. Where bytes are compared, the document that was read is saved once more and the two
// texts must match. The fixture owns a temporary folder for the saved files and the documents it
// has read, so references from `read` last until `_documents` is cleared, which some tests do
// between cases.
class QVShapeFileTest : public ElementFixture {
protected:
    QVShapeFileTest()
    {
        // `mkdtemp` replaces the X's in place, so it needs the string's own writable buffer. The
        // folder is recorded after success, with its final name.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvshapefile-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _folder = pattern;
    }
    ~QVShapeFileTest() override
    {
        // The documents that were read go before the folder does. The `error_code` overload
        // reports a failed removal through `error`, since an exception leaving a destructor would
        // end the whole test run.
        _documents.clear();
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }

    // Saves under a new number on each call and returns the file's bytes. Binary mode keeps line
    // ends as written, which the byte for byte comparisons rely on. A file that cannot be opened
    // gives an empty string and no failure here, so callers must check for it where it matters.
    std::string save(QVDocument& doc)
    {
        const std::string path = _folder + "/s" + std::to_string(_saves++) + ".plxn";
        doc.save(KWURL(KWString(path)), KWURL(KWString(path)));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The vector holds pointers, so a returned reference stays good when later reads make the
    // vector grow. A failed read is reported with the document's own error, but the document is
    // still returned: a function with a result cannot use the ASSERT macros, so callers check what
    // they find in it.
    QVDocument& read(const std::string& xml)
    {
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& doc = *_documents.back();
        EXPECT_TRUE(doctest::readXML(doc, xml)) << doc.getReadError().toUTF8();
        return doc;
    }

    void setUpScene()
    {
        // At 25 frames a second and 153600 ticks a second a frame is 153600 / 25 = 6144 ticks, so
        // both ranges cover 100 frames, or 4 seconds.
        scene().getSettings().setFrameRate(25, false);
        scene().setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
        scene().setPlayRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
    }

    /// A shape as the tools leave one: its interpolation set through the
    /// shape (which shows the channels of its kind), its drawing finished.
    QVRotoshape* addShape(const char* name, std::int32_t kind)
    {
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", name);
        scene().addRootNode(shape);
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, kind);
        shape->getShape().didSetInterpolation();
        shape->getShape().completeCurve();
        return shape;
    }

    // Looks through the scene's root nodes, not below them, so a mask is reached through its
    // layer's `getMasks` instead. The first node of that name decides: if it is not a shape, the
    // cast gives null, the same answer as for a missing name.
    static QVRotoshape* named(QVDocument& doc, const char* name)
    {
        for (QVSceneNode* node : doc.getScene()->getRootNodes())
            if (node->getName().toUTF8() == name)
                return dynamic_cast<QVRotoshape*>(node);
        return nullptr;
    }

    std::string _folder;
    // Numbers the saved files, so a later save never overwrites an earlier one of the same test.
    int _saves = 0;
    // Owns the documents made by `read`; the scene under construction is in the base fixture's
    // `document`.
    std::vector<std::unique_ptr<QVDocument>> _documents;
};

// Changes every channel of the shape away from its default.
void changeEveryChannel(QVRotoshape& node)
{
    QVYtShape& s = node.getShape();
    const CMTime t = kCMTimeZero;
    for (QVChannelBase* channel : s.getRootFolder()->getAllDescendantsFlattened()) {
        // The flattened list can hold entries that are not value channels, such as folders; the
        // cast gives null for these and they are passed over. Channels that belong to an outline
        // point are skipped as well, so the coordinates and tangents set by the test remain to be
        // checked.
        auto* value = dynamic_cast<QVChannel*>(channel);
        if (!value || node.getOutlineChannel().getVertexIndexForChannel(channel) >= 0)
            continue;
        // The role and the node's pixel aspect ratio are the node's own: a
        // read shape takes them from the node. A read shape is a finished
        // one.
        if (channel->getID() == QVShape::kInterpolationID || channel->getID() == QVShape::kIsMaskID ||
            channel->getID() == QVShape::kPixelAspectRatioID || channel->getID() == QVShape::kDrawingCompletedID)
            continue;
        const double now = value->getValueAsDouble(t);
        // Picks a value that differs from the present one: 0 becomes 1, 1 becomes 0, and 10
        // becomes 5. The clamp then keeps it in the channel's range, so a 0 in a channel that ends
        // at 0.5 becomes 0.5.
        const double other = now == 0 ? 1 : (now == 1 ? 0 : now / 2);
        value->setValue(t, std::clamp(other, value->getMin(), value->getMax()));
    }
    // Folders carry an enabled state of their own, which the loop over values does not touch. The
    // stroke is switched on here and looked for after reading.
    s.getStrokeFolder()->enable(true, false);
    s.getFillFolder()->enable(false, false);
    // The identifier is text, so it is given a string here and not a number.
    dynamic_cast<QVChannelText*>(s.getChannel(QVShape::kIdentifierID))->setString(KWString("shape-7"));
}

// Builds one shape for each of the six kinds, then compares the first save with the save of the
// document read from it. Equal bytes alone would not show a value that was already lost in the
// first save, so single values are checked on the read shapes too.
TEST_F(QVShapeFileTest, everyKindComesBackByteForByte)
{
    setUpScene();
    const std::int32_t kinds[] = {0, 1, 2, 3, 4, 5};
    for (std::int32_t kind : kinds) {
        const std::string name = "Shape " + std::to_string(kind);
        QVRotoshape* shape = addShape(name.c_str(), kind);
        // Wound clockwise, as a closed outline is kept.
        shape->addVertex(0, 0, 0);
        // As `windingOf` counts it, these points give 50 · 0 − 100 · 80 = −8000, which is negative
        // and so clockwise. A closed outline wound the other way can be reversed by reading, and
        // the second save would then differ from the first.
        shape->addVertex(1, 50, 80);
        shape->addVertex(2, 100, 0);
        QVChannelShape& curve = shape->getOutlineChannel();
        curve.setOutputTangent(0, kCMTimeZero, 10, 5);
        curve.setInputTangent(2, kCMTimeZero, -7, 3);
        // Point 1 is disabled in "Shape 3" and enabled in the other kinds, so both states go
        // through the file.
        curve.enableVertex(1, kCMTimeZero, kind != 3);
        // Point 1 gets broken but unweighted tangents and point 2 weighted but unbroken ones.
        // Swapped flags or an index off by one would therefore show in the four checks after
        // reading.
        curve.breakTangents(1, true);
        curve.weightTangents(2, true);
        // Animated points.
        QVCurve* x = curve.getVertex(2).x->getValueChannel()->getCurve();
        // The first key repeats the x the point already has and the second moves it to 110 after
        // one second. These two are the keyframes counted after reading.
        x->setKeyframe(kCMTimeZero, 100);
        x->setKeyframe(CMTimeMake(1, 1), 110);
        // One kind has its channels changed while the others stay near their defaults, so both
        // sorts of value are written.
        if (kind == 1)
            changeEveryChannel(*shape);
    }
    const std::string first = save(*document);
    ASSERT_FALSE(first.empty());
    QVDocument& again = read(first);
    const std::string second = save(again);
    EXPECT_EQ(second, first);
    QVRotoshape* changed = named(again, "Shape 1");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->getNumberOfVertices(), 3u);
    EXPECT_TRUE(changed->getShape().getStrokeFolder()->isEnabled());
    // Nothing but `changeEveryChannel` sets this switch here: it turned the default 0 into 1.
    EXPECT_EQ(changed->getClosedChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_TRUE(changed->getOutlineChannel().isClosed()) << "the curve follows \"Shape Closed\" after reading";
    double ox = 0, oy = 0;
    changed->getOutlineChannel().getOutputTangent(0, kCMTimeZero, ox, oy);
    EXPECT_EQ(ox, 10);
    EXPECT_EQ(changed->getOutlineChannel().getNumberOfKeyframes(), 2u);
    EXPECT_FALSE(named(again, "Shape 3")->getOutlineChannel().isVertexEnabled(1, kCMTimeZero));
    const QVChannelShape& read = changed->getOutlineChannel();
    EXPECT_TRUE(read.areTangentsBroken(1));
    EXPECT_FALSE(read.areTangentsWeighted(1));
    EXPECT_FALSE(read.areTangentsBroken(2));
    EXPECT_TRUE(read.areTangentsWeighted(2));
    // One particle folder per shape, in the node's root channel, after
    // reading too.
    for (QVDocument* doc : {document.get(), &again}) {
        // Both the built and the read document are checked. A count of 2 would mean that reading
        // had put a second folder beside the one a shape makes for itself.
        QVRotoshape* node = named(*doc, "Shape 2");
        ASSERT_NE(node, nullptr);
        std::size_t folders = 0;
        for (QVChannelBase* child : node->getRootChannel()->getChildren())
            folders += child->getID() == QVYtShape::kParticleFolderID ? 1 : 0;
        EXPECT_EQ(folders, 1u);
        EXPECT_EQ(node->getShape().getParticleFolder()->getParent(), node->getRootChannel());
    }
}

namespace {

/// `text` with the flags of the channel named `name` (its first
/// occurrence at or after `from`, before `to`) set to `flags`.
std::string withFlags(std::string text, std::size_t from, std::size_t to, const std::string& name,
                      const std::string& flags)
{
    // The closing quote is part of the search, so "Crop" does not match a longer name that starts
    // with it. A name that is missing gives `npos`, which is not below `to` either, so it fails
    // the same check and the text comes back unchanged.
    const std::size_t at = text.find("name=\"" + name + "\"", from);
    EXPECT_LT(at, to) << name;
    if (at >= to)
        return text;
    // The 7 is the length of `flags="`, so `begin` is the first character of the value and `end`
    // the quote after it. The search starts at the name, so the attribute has to come after the
    // name in the element.
    const std::size_t begin = text.find("flags=\"", at) + 7;
    const std::size_t end = text.find('"', begin);
    return text.replace(begin, end - begin, flags);
}

} // namespace

TEST_F(QVShapeFileTest, TheChannelsShownAfterReadingFollowTheRoleAndTheFeatures)
{
    setUpScene();
    QVRotoshape* layer = addShape("Layer", QVShape::kRectangle);
    // `addShape` would put the node at the root of the scene, so the mask is made here and goes
    // through the same finishing steps before it is attached to its layer.
    auto* mask = make<QVRotoMask>("QVRotoMask_Factory", "Mask");
    mask->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kEllipse);
    mask->getShape().didSetInterpolation();
    mask->getShape().completeCurve();
    layer->addMaskBefore(mask, nullptr);
    // The starting state, checked before the text is edited: the mask hides these channels and the
    // layer shows its blend mode. The edits below turn each of these around.
    ASSERT_TRUE(mask->getBlendModeChannel().testFlag(kQVChannelFlagHidden));
    ASSERT_TRUE(mask->getReflectionFolder().testFlag(kQVChannelFlagHidden));
    ASSERT_TRUE(mask->getCropChannel().testFlag(kQVChannelFlagHidden));
    ASSERT_FALSE(layer->getBlendModeChannel().testFlag(kQVChannelFlagHidden));
    const std::string written = save(*document);

    // An older file: the mask's role and features shown, the layer's blend
    // mode hidden as if it had been a mask.
    const std::size_t maskAt = written.find("<mask ");
    const std::size_t maskEnd = written.find("</mask>", maskAt);
    ASSERT_NE(maskAt, std::string::npos);
    ASSERT_NE(maskEnd, std::string::npos);
    // The positions were measured in `written` but are used on the edited texts as well, so the
    // new values must not change the length enough to move a searched name across `maskEnd`. The
    // last edit starts after the mask's closing tag because the layer's own channels are written
    // behind its masks.
    std::string old = withFlags(written, maskAt, maskEnd, "Blend Mode", "0");
    old = withFlags(old, maskAt, maskEnd, "Reflection", "36864");
    old = withFlags(old, maskAt, maskEnd, "Crop", "36864");
    old = withFlags(old, maskEnd, old.size(), "Blend Mode", "2");
    // Without a real difference between the two texts the checks after reading would prove
    // nothing.
    ASSERT_NE(old, written);

    // The new variable hides the fixture's method of the same name, already inside its own
    // initializer, so the call needs `this->`.
    QVDocument& read = this->read(old);
    QVRotoshape* readLayer = named(read, "Layer");
    ASSERT_NE(readLayer, nullptr);
    std::vector<QVSceneNode*> masks;
    readLayer->getMasks(masks);
    ASSERT_EQ(masks.size(), 1u);
    auto* readMask = dynamic_cast<QVRotoshape*>(masks[0]);
    ASSERT_NE(readMask, nullptr);
    EXPECT_TRUE(readMask->getBlendModeChannel().testFlag(kQVChannelFlagHidden)) << "the mask role's channels";
    EXPECT_TRUE(readMask->getReflectionFolder().testFlag(kQVChannelFlagHidden)) << "a mask does not reflect";
    EXPECT_TRUE(readMask->getCropChannel().testFlag(kQVChannelFlagHidden)) << "a mask is not cropped";
    EXPECT_FALSE(readLayer->getBlendModeChannel().testFlag(kQVChannelFlagHidden)) << "a shape shows its blend mode";
    // Written again, the file is the one the model writes.
    EXPECT_EQ(save(read), written);
}

// A shape must own exactly one particle folder, whether it was made new, copied with either set of
// flags, or made without a node. A copy gets a folder of its own under its own root channel and
// does not share the original's.
TEST_F(QVShapeFileTest, theParticleFolderOfNewAndCopiedShapes)
{
    setUpScene();
    QVRotoshape* shape = addShape("Shape", QVShape::kLinear);
    QVChannelFolder* folder = shape->getShape().getParticleFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getName().toUTF8(), "Particle Subobjects");
    EXPECT_EQ(folder->getID(), QVYtShape::kParticleFolderID);
    EXPECT_TRUE(folder->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(folder->getParent(), shape->getRootChannel());
    EXPECT_EQ(folder->getNumberOfChildren(), 0u) << "no emitter without its plug-in";
    // Gives the folder a state that is not its default, so the copies can be seen to carry it
    // over.
    folder->setFoldFlag(kQVFoldFlagCollapsed, true);
    struct Case {
        const char* name;
        std::uint32_t copyFlags;
    };
    for (const Case& c : {Case{"plain copy", 0}, Case{"copy flags 0x20", 0x20}}) {
        // The copy is not added to a scene, so the test owns it and deletes it at the end of each
        // pass.
        std::unique_ptr<QVRotoshape> copy(new QVRotoshape(*shape, c.copyFlags));
        std::size_t folders = 0;
        for (QVChannelBase* child : copy->getRootChannel()->getChildren())
            folders += child->getID() == QVYtShape::kParticleFolderID ? 1 : 0;
        EXPECT_EQ(folders, 1u) << c.name;
        QVChannelFolder* copied = copy->getShape().getParticleFolder();
        ASSERT_NE(copied, nullptr) << c.name;
        EXPECT_NE(copied, folder) << c.name;
        EXPECT_EQ(copied->getParent(), copy->getRootChannel()) << c.name;
        EXPECT_TRUE(copied->testFoldFlag(kQVFoldFlagCollapsed)) << c.name;
    }
    // A shape of no node keeps its folder to itself.
    {
        // With no node there is no root channel to hang the folder on: the folder exists but has
        // no parent.
        QVYtShape loose(nullptr, nullptr, nullptr, QVYtShape::kShapeRootID);
        ASSERT_NE(loose.getParticleFolder(), nullptr);
        EXPECT_EQ(loose.getParticleFolder()->getParent(), nullptr);
        QVYtShape copy(loose, nullptr, nullptr, nullptr, QVYtShape::kShapeRootID);
        EXPECT_NE(copy.getParticleFolder(), loose.getParticleFolder());
        // Assigns from another shape, then from itself through a reference. No check follows; the
        // assignments and the destruction after them simply have to run through.
        copy = loose;
        QVYtShape& alias = copy;
        copy = alias;
    }
}

// The outline command's fixture: a 100 × 50 rectangle and a closed flat
// Bézier triangle. PLEXA_WRITE_FIXTURES=1 writes it again.
TEST_F(QVShapeFileTest, outlineFixture)
{
    setUpScene();
    QVRotoshape* rectangle = addShape("Rectangle", QVShape::kRectangle);
    // This channel holds the size of a rectangle too: the 100 and 50 set here are read back below
    // as `w` and `h`.
    rectangle->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 100, 50);
    QVRotoshape* triangle = addShape("Triangle", QVShape::kBezier);
    // The points give 0 · 0 − 40 · 30 = −1200 in `windingOf`, so the triangle is already clockwise
    // before it is closed, with an area of 600.
    triangle->addVertex(0, 0, 0);
    triangle->addVertex(1, 0, 30);
    triangle->addVertex(2, 40, 0);
    triangle->getClosedChannel().setValue(kCMTimeZero, 1);
    const std::string saved = save(*document);
    const std::string fixture = std::string(PLEXA_TEST_DATA_DIR "/Contourkit/outline-shapes.plxn");
    // An unset variable gives null, which is tested before a string is made from it; a value other
    // than "1" leaves the stored file alone. The output stream closes at the end of this block, so
    // a fresh fixture is complete on disk before it is opened for the checks below.
    if (const char* write = std::getenv("PLEXA_WRITE_FIXTURES"); write && std::string(write) == "1") {
        std::ofstream out(fixture, std::ios::binary);
        out << saved;
    }
    // Object identifiers come from the process's counter, so the stored
    // file is compared by what it holds, not byte for byte.
    std::ifstream in(fixture, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    QVDocument& reread = read(stored.str());
    QVRotoshape* storedRectangle = named(reread, "Rectangle");
    QVRotoshape* storedTriangle = named(reread, "Triangle");
    ASSERT_NE(storedRectangle, nullptr);
    ASSERT_NE(storedTriangle, nullptr);
    EXPECT_EQ(storedRectangle->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), QVShape::kRectangle);
    double w = 0, h = 0;
    storedRectangle->getShape().getEllipseRadiusChannel()->getValue(kCMTimeZero, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    ASSERT_EQ(storedTriangle->getNumberOfVertices(), 3u);
    EXPECT_TRUE(storedTriangle->getOutlineChannel().isClosed());
    double x = 0, y = 0;
    storedTriangle->getVertex(2, kCMTimeZero, x, y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 0);
}

} // namespace qvshapefile_test

namespace qvshapefile_test {

/// The text with `from` replaced by `to` once (fails when it is missing).
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Changes the first occurrence and leaves later ones. A missing `from` is reported and the
    // text returned as it was, so the test goes on with unedited text.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Adds an emitter of an unavailable factory to the saved text by hand, since the test cannot
// create such a node itself. Reading must hold on to the element, and saving must write it back
// with its parameters and its factory.
TEST_F(QVShapeFileTest, AnEmitterWhosePlugInIsMissingIsKeptAndWrittenBack)
{
    setUpScene();
    QVRotoshape* shape = addShape("Painted", QVShape::kBezier);
    // Using the present number of points as the index adds each point at the end.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}})
        shape->addVertex(shape->getNumberOfVertices(), x, y);
    const std::string plain = save(*document);
    // The emitter's factory and element, as a file made with the plug-in
    // has them (a factory number above the table's, a parameter inside).
    std::string with = replaced(plain, "\n\t<factory id=\"1\" ",
                                "\n\t<factory id=\"90\" uuid=\"CAF198BD-B7C3-4DCC-B8AF-6EBB4F382AE3\"/>\n\t<factory id=\"1\" ");
    const std::string open = "<scenenode name=\"Painted\"";
    // Finds the end of the line with the shape's opening tag, so the emitter becomes the first
    // thing inside that element. If the tag is missing, the inner search gives `npos` and so does
    // the outer one, which the assertion catches.
    const std::size_t at = with.find('\n', with.find(open));
    ASSERT_NE(at, std::string::npos);
    // The `factoryID` of 90 must match the factory row added above, as this number is what ties
    // the element to its uuid.
    with.insert(at + 1, "\t\t\t<scenenode name=\"Emitter\" id=\"20001\" factoryID=\"90\" version=\"5\">\n"
                        "\t\t\t\t<flags>0</flags>\n"
                        "\t\t\t\t<parameter name=\"Spacing\" id=\"7\" flags=\"0\" value=\"3.5\"/>\n"
                        "\t\t\t</scenenode>\n");
    QVDocument& first = read(with);
    QVRotoshape* painted = named(first, "Painted");
    ASSERT_NE(painted, nullptr);
    // The emitter is kept as file content and not as a working node: the shape knows it has one,
    // yet offers no particle node.
    EXPECT_TRUE(painted->hasKeptEmitter());
    EXPECT_EQ(painted->getShape().getParticleNode(), nullptr);
    const std::string written = save(first);
    EXPECT_NE(written.find("uuid=\"CAF198BD-B7C3-4DCC-B8AF-6EBB4F382AE3\""), std::string::npos);
    EXPECT_NE(written.find("name=\"Emitter\" id=\"20001\""), std::string::npos) << written;
    EXPECT_NE(written.find("value=\"3.5\""), std::string::npos);
    // Searches from the first closing tag after the emitter's name. Finding "Spacing" there would
    // mean that the parameter had slipped out into the surrounding shape.
    EXPECT_EQ(written.find("name=\"Spacing\"", written.find("</scenenode>", written.find("name=\"Emitter\""))),
              std::string::npos)
        << "the emitter's parameters stay inside its element";
    // Read and written again: the same bytes.
    QVDocument& second = read(written);
    // The comparison is with `written`, not with the hand-made text, whose layout need not be the
    // one the writer produces.
    EXPECT_EQ(save(second), written);
}

// Puts the harder cases into one file: "Shape 5" carries two masks, "Shape 0" is the picture of
// one of them, and "Shape 1" has the kept emitter. This way references between nodes are tested
// together with the kept element.
TEST_F(QVShapeFileTest, EveryKindOfShapeMasksAndAKeptEmitterComeBackByteForByte)
{
    setUpScene();
    for (std::int32_t kind : {0, 1, 2, 3, 4, 5}) {
        const std::string name = "Shape " + std::to_string(kind);
        QVRotoshape* shape = addShape(name.c_str(), kind);
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}})
            shape->addVertex(shape->getNumberOfVertices(), x, y);
        shape->getClosedChannel().setValue(kCMTimeZero, 1);
    }
    QVRotoshape* layer = named(*document, "Shape 5");
    QVRotoshape* source = named(*document, "Shape 0");
    auto* circle = make<QVRotoMask>("QVRotoMask_Factory", "Circle");
    circle->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kEllipse);
    // With null as the node to go before, a mask is added at the end. The circle therefore comes
    // first and the picture second, the order expected after reading.
    layer->addMaskBefore(circle, nullptr);
    circle->getShape().getMaskBlendModeChannel()->setValue(kCMTimeZero, 1);
    circle->getShape().getInvertMaskChannel()->setValue(kCMTimeZero, 1);
    auto* picture = make<QVImageMask>("QVImageMask_Factory", "Picture");
    layer->addMaskBefore(picture, nullptr);
    // The picture names its source by instance number, so the source shape has to be in the scene
    // by now. `updateSource` is called after the number is set.
    picture->getSourceChannel().getImage().setObjectID(source->getInstanceID());
    picture->updateSource();
    picture->getColorChannelChannel().setValue(kCMTimeZero, 4);
    const std::string plain = save(*document);

    // "Shape 1" paints with an emitter whose plug-in is not here.
    std::string with = replaced(plain, "\n\t<factory id=\"1\" ",
                                "\n\t<factory id=\"90\" uuid=\"CAF198BD-B7C3-4DCC-B8AF-6EBB4F382AE3\"/>\n\t<factory id=\"1\" ");
    const std::size_t at = with.find('\n', with.find("<scenenode name=\"Shape 1\""));
    ASSERT_NE(at, std::string::npos);
    with.insert(at + 1, "\t\t\t<scenenode name=\"Emitter\" id=\"20001\" factoryID=\"90\" version=\"5\">\n"
                        "\t\t\t\t<flags>0</flags>\n"
                        "\t\t\t</scenenode>\n");
    // These closed shapes are drawn counter-clockwise, and reading can reverse such an outline.
    // The comparison therefore starts from the text saved after one reading, not from `plain`.
    const std::string first = save(read(with));
    QVDocument& again = read(first);
    EXPECT_EQ(save(again), first) << "written, read and written again";

    EXPECT_NE(first.find("name=\"Emitter\" id=\"20001\""), std::string::npos);
    EXPECT_TRUE(named(again, "Shape 1")->hasKeptEmitter());
    for (std::int32_t kind : {0, 1, 2, 3, 4, 5}) {
        const std::string name = "Shape " + std::to_string(kind);
        QVRotoshape* shape = named(again, name.c_str());
        ASSERT_NE(shape, nullptr) << name;
        EXPECT_EQ(shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), kind) << name;
    }
    std::vector<QVSceneNode*> masks;
    named(again, "Shape 5")->getMasks(masks);
    ASSERT_EQ(masks.size(), 2u);
    auto* readCircle = dynamic_cast<QVRotoshape*>(masks[0]);
    auto* readPicture = dynamic_cast<QVImageMask*>(masks[1]);
    ASSERT_NE(readCircle, nullptr);
    ASSERT_NE(readPicture, nullptr);
    EXPECT_EQ(readCircle->getShape().getMaskBlendModeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(readCircle->getShape().getInvertMaskChannel()->getValueAsInt(kCMTimeZero), 1);
    // Compared with the number that "Shape 0" has in the document just read, not with the one it
    // had when built: the reference must point to the right node, whatever its number.
    EXPECT_EQ(readPicture->getSourceChannel().getImage().getObjectID(), named(again, "Shape 0")->getInstanceID());
    EXPECT_EQ(readPicture->getColorChannelChannel().getValueAsInt(kCMTimeZero), 4);
}

// Makes old files by saving a current shape in the old channel layout and changing the version in
// the text. Reading must bring the channels back to the native layout and apply the changes that
// belong to that version.
TEST_F(QVShapeFileTest, OldFilesAreReadInTheOldLayoutAndMended)
{
    setUpScene();
    struct Case {
        const char* version;
        std::int32_t kind;
        bool filledWithParticles;
        const char* what;
    };
    const Case cases[] = {
        {"4.0", QVShape::kBezier, false, "version 4"},
        {"2.0", QVShape::kBSpline, false, "version 2 with a B-spline"},
        {"5.10", QVShape::kBezier, true, "a filled shape with stroke mode 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty document, so "Old" names a single shape. The new document
        // has its own scene, which needs its settings again.
        _documents.clear();
        document = std::make_unique<QVDocument>(false);
        setUpScene();
        QVRotoshape* shape = addShape("Old", c.kind);
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}, {0.0, 60.0}})
            shape->addVertex(shape->getNumberOfVertices(), x, y);
        QVYtShape& s = shape->getShape();
        s.getStrokeWidthChannel()->setValue(kCMTimeZero, 7);
        // The joint is set to 2 so that it differs from the 1 the caps are expected to hold
        // otherwise. Version 2 must copy it to both caps, while the other two cases must leave
        // them at 1.
        dynamic_cast<QVChannel*>(s.getChannel(QVShape::kStrokeJointID))->setValue(kCMTimeZero, 2);
        if (c.filledWithParticles) {
            s.getStrokeFolder()->enable(true, false);
            s.getStrokeModeChannel()->setValue(kCMTimeZero, 2);
        }
        const bool old = std::string(c.version) != "5.10";
        // An old file keeps these channels in the node's object folder.
        if (old)
            s.reparentChannels(&shape->getObjectFolder(), true);
        // For the current version this replaces the tag by the same tag, so the three cases share
        // one path.
        std::string text = replaced(save(*document), "<qvml version=\"5.10\">",
                                    std::string("<qvml version=\"") + c.version + "\">");
        if (old) {
            // The native layout writes the stroke width as 105. Seeing 305 proves that the text
            // really is in the old layout and that the reader has something to convert.
            EXPECT_NE(text.find("id=\"305\""), std::string::npos) << "the stroke width under its old identifier";
            // Old files have no anti-aliasing switch of their own.
            const std::size_t line = text.find("<parameter name=\"Shape Use Old Antialiasing Method\"");
            ASSERT_NE(line, std::string::npos);
            // Removes the whole line with one of its two line ends. With line ends at 100 and 160
            // it starts at 101 and takes 60 characters, up to and including the one at 160.
            text.erase(text.rfind('\n', line) + 1, text.find('\n', line) - text.rfind('\n', line));
        }
        QVDocument& doc = read(text);
        QVRotoshape* got = named(doc, "Old");
        ASSERT_NE(got, nullptr);
        QVYtShape& r = got->getShape();
        // Back in the native layout, with the values read.
        EXPECT_NE(r.getRootFolder()->getChildWithID(QVShape::kCurveID), nullptr);
        EXPECT_EQ(got->getObjectFolder().getChildWithID(317), nullptr);
        EXPECT_EQ(got->getNumberOfVertices(), 4u);
        EXPECT_EQ(r.getStrokeWidthChannel()->getValueAsInt(kCMTimeZero), 7);
        EXPECT_EQ(r.getInterpolation(), c.kind);
        const auto value = [&](std::uint32_t id) {
            return dynamic_cast<QVChannel*>(r.getChannel(id))->getValueAsInt(kCMTimeZero);
        };
        // The switch was cut from the old texts, so the 1 comes from the reader, while the current
        // file keeps its written 0.
        EXPECT_EQ(value(QVShape::kUseOldAntialiasingID), old ? 1 : 0);
        const bool v2 = std::string(c.version) == "2.0";
        EXPECT_EQ(value(QVShape::kLeftCapID), v2 ? 2 : 1) << "caps take the joint in version 2";
        EXPECT_EQ(value(QVShape::kRightCapID), v2 ? 2 : 1);
        EXPECT_EQ(value(QVShape::kUseOldBSplineID), v2 ? 1 : 0);
        if (v2) {
            EXPECT_EQ(r.getCurveKind(), 10u) << "the old B-spline model";
        }
        EXPECT_EQ(r.getStrokeModeChannel()->getValueAsInt(kCMTimeZero), 0) << "a filled shape keeps no particles";
        EXPECT_FALSE(got->getRootChannel()->testFlag(0x40000000));
        EXPECT_FALSE(r.getCurve()->testFlag(0x40000000));
    }
}

// Files up to version 3 placed the gradient's end points in the element's
// pixels: reading one with a pixel aspect ratio of 2 halves their x, while
// later files and square pixels keep them.
TEST_F(QVShapeFileTest, OldGradientsComeBackFromTheElementsPixels)
{
    struct Case {
        const char* version;
        double ratio;
        double startX, endX;
        const char* what;
    };
    // Up to version 3 the expected x is the written one divided by the ratio: 100 / 0.5 = 200 and
    // −60 / 0.5 = −120. The last row has the ratio of the first but a later version, and so keeps
    // 100 and −60.
    const Case cases[] = {
        {"3.0", 2.0, 50, -30, "version 3, wide pixels"},
        {"2.0", 0.5, 200, -120, "version 2, narrow pixels"},
        {"3.0", 1.0, 100, -60, "version 3, square pixels"},
        {"4.0", 2.0, 100, -60, "version 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _documents.clear();
        document = std::make_unique<QVDocument>(false);
        setUpScene();
        QVRotoshape* shape = addShape("Old", QVShape::kRectangle);
        shape->setPixelAspectRatio(c.ratio);
        QVChannelGradientPositioned* gradient = shape->getShape().getGradientChannel();
        ASSERT_NE(gradient, nullptr);
        gradient->getStartChannel().getX().setValue(kCMTimeZero, 100);
        gradient->getStartChannel().getY().setValue(kCMTimeZero, 40);
        gradient->getEndChannel().getX().setValue(kCMTimeZero, -60);
        gradient->getEndChannel().getY().setValue(kCMTimeZero, 20);
        // The text will claim an old version, so the channels have to be written where a file of
        // that version keeps them.
        shape->getShape().reparentChannels(&shape->getObjectFolder(), true);
        std::string text = replaced(save(*document), "<qvml version=\"5.10\">",
                                    std::string("<qvml version=\"") + c.version + "\">");
        QVDocument& doc = read(text);
        QVRotoshape* got = named(doc, "Old");
        ASSERT_NE(got, nullptr);
        EXPECT_DOUBLE_EQ(got->getPixelAspectRatio(), c.ratio);
        QVChannelGradientPositioned* read = got->getShape().getGradientChannel();
        ASSERT_NE(read, nullptr);
        EXPECT_DOUBLE_EQ(read->getStartChannel().getX().getValueAsDouble(kCMTimeZero), c.startX);
        EXPECT_DOUBLE_EQ(read->getEndChannel().getX().getValueAsDouble(kCMTimeZero), c.endX);
        EXPECT_DOUBLE_EQ(read->getStartChannel().getY().getValueAsDouble(kCMTimeZero), 40) << "y stays";
        EXPECT_DOUBLE_EQ(read->getEndChannel().getY().getValueAsDouble(kCMTimeZero), 20) << "y stays";
    }
}

// A shape written as a shape style to a project file is its look alone: it
// says so, and carries its channels but not where it stands.
TEST_F(QVShapeFileTest, AShapeStyleIsWrittenAsItsChannelsAlone)
{
    setUpScene();
    QVRotoshape* shape = addShape("Styled", QVShape::kRectangle);
    shape->getPositionChannel().setPosition(kCMTimeZero, 123, 45, 0);
    shape->getShape().getStrokeWidthChannel()->setValue(kCMTimeZero, 9);
    const std::string plain = save(*document);
    // The flag changes what saving writes, not the shape itself, and stays set until it is
    // cleared. Without the reset the hashes further down would start from a style.
    shape->setIsWritingStyle(true);
    const std::string styled = save(*document);
    shape->setIsWritingStyle(false);
    // Cuts out the shape's element up to its first closing tag, which holds as long as no other
    // node is nested in it. A missing element gives an empty string.
    const auto section = [](const std::string& text) {
        const std::size_t open = text.find("<scenenode name=\"Styled\"");
        return open == std::string::npos ? std::string() : text.substr(open, text.find("</scenenode>", open) - open);
    };
    const std::string a = section(plain), b = section(styled);
    // Must hold before the searches below: an empty section would satisfy the check that a style
    // has no "Properties" folder.
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a.find("<isShapeStyle>0</isShapeStyle>"), std::string::npos) << "a plain shape says so too";
    EXPECT_NE(b.find("<isShapeStyle>1</isShapeStyle>"), std::string::npos);
    // The element's properties folder holds its transform and blending.
    EXPECT_NE(a.find("<parameter name=\"Properties\""), std::string::npos) << "the full body places the shape";
    EXPECT_EQ(b.find("<parameter name=\"Properties\""), std::string::npos) << "a style does not";
    EXPECT_NE(b.find("<parameter name=\"Object\""), std::string::npos) << "the object folder";
    EXPECT_NE(b.find("<parameter name=\"Shape Stroke Width\" id=\"105\""), std::string::npos) << "the shape's channels";

    // Read back, it is a style with the look and without the placement.
    QVDocument& doc = read(styled);
    QVRotoshape* got = named(doc, "Styled");
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->isStyle());
    EXPECT_EQ(got->getShape().getStrokeWidthChannel()->getValueAsInt(kCMTimeZero), 9);
    EXPECT_DOUBLE_EQ(got->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_DOUBLE_EQ(got->getPositionChannel().getY().getValueAsDouble(kCMTimeZero), 0);

    // Hashed, a style and a plain shape of the same channels differ.
    const auto hashOf = [&] {
        // Feeds the shape's body into a hashing stream instead of a file. The lambda refers to the
        // shape, so it sees the style flag as it stands at each call.
        KWHashWriteStream stream;
        shape->writeBody(stream, false, true, false);
        return stream.getHash();
    };
    const KWHash128 plainHash = hashOf();
    shape->setIsWritingStyle(true);
    const KWHash128 styleHash = hashOf();
    shape->setIsWritingStyle(false);
    EXPECT_FALSE(plainHash == styleHash);
    // With the flag cleared the first hash must return, which shows that the difference came from
    // the flag and not from one writing to the next.
    EXPECT_TRUE(hashOf() == plainHash);
}

namespace {

/// Twice the signed area of the polygon of a shape's points at time zero.
double windingOf(const QVRotoshape& shape)
{
    // Sums the cross products of neighbouring points. For (0, 0), (100, 0), (50, 80) that is 0 +
    // 100 · 80 − 50 · 0 + 0 = 8000, positive for counter-clockwise with y upwards; the reverse
    // order gives −8000. The modulo joins the last point to the first. No points, one or two give
    // 0.
    double sum = 0;
    const std::size_t n = shape.getNumberOfVertices();
    for (std::size_t i = 0; i < n; ++i) {
        double x0, y0, x1, y1;
        shape.getVertex(i, kCMTimeZero, x0, y0);
        shape.getVertex((i + 1) % n, kCMTimeZero, x1, y1);
        sum += x0 * y1 - x1 * y0;
    }
    return sum;
}

} // namespace

// A shape saved before it was finished, or with its outline closed by its
// switch alone, is read back as the tools finish one: complete, placed where
// it is (marked centred), its interpolation on its curve, and, when closed,
// wound as closing an outline winds it; unless what it draws runs along its
// vertex order (a stroke drawn in part, or behaviours that address vertices
// by index), which the saved project keeps.
TEST_F(QVShapeFileTest, AReadShapeIsFinishedAndAClosedOneWoundAsClosingWindsIt)
{
    setUpScene();
    struct Case {
        const char* name;
        bool closed;
        double strokeOut;
        double readWinding; // its sign
    };
    // The three shapes have the same points and differ in two settings. Only the closed one with
    // its full stroke is expected to turn to −1; the open one and the one with half its stroke
    // keep the order in which they were drawn.
    const Case cases[] = {{"Closed", true, 1, -1},
                          {"Open", false, 1, 1},
                          {"Closed, its stroke drawn to half its length", true, 0.5, 1}};
    for (const Case& c : cases) {
        // Made without `addShape`, which would set the interpolation through the shape and
        // complete its drawing; here that work is left for reading to do.
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", c.name);
        scene().addRootNode(shape);
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kLinear);
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}})
            shape->addVertex(shape->getNumberOfVertices(), x, y);
        shape->getClosedChannel().setValue(kCMTimeZero, c.closed ? 1 : 0);
        auto* strokeOut = dynamic_cast<QVChannel*>(shape->getShape().getChannel(QVShape::kStrokeOutID));
        strokeOut->setValue(kCMTimeZero, c.strokeOut);
        ASSERT_GT(windingOf(*shape), 0) << "drawn counter-clockwise";
        ASSERT_FALSE(shape->getShape().isRecentred());
    }
    QVDocument& doc = read(save(*document));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRotoshape* got = named(doc, c.name);
        ASSERT_NE(got, nullptr);
        QVYtShape& s = got->getShape();
        EXPECT_EQ(dynamic_cast<QVChannel*>(s.getChannel(QVShape::kDrawingCompletedID))->getValueAsInt(kCMTimeZero), 1);
        EXPECT_TRUE(s.isRecentred());
        EXPECT_DOUBLE_EQ(s.getRecentringTranslation().x, 0) << "marked centred, not moved";
        EXPECT_DOUBLE_EQ(s.getRecentringTranslation().y, 0);
        EXPECT_EQ(got->getOutlineChannel().getCurveKind(), 1u) << "linear interpolation draws a linear curve";
        ASSERT_EQ(got->getNumberOfVertices(), 3u);
        // Just the sign matters. A sum of 0 would count as −1, which these points cannot give in
        // either order.
        EXPECT_EQ(windingOf(*got) > 0 ? 1 : -1, c.readWinding);
        EXPECT_EQ(got->getOutlineChannel().isClosed(), c.closed);
    }
}

// Writes point records by hand in the old form, where an index is a label that ties an x to its y
// and not a position in the outline.
TEST_F(QVShapeFileTest, OldVertexRecordsNameTheirVerticesByIndex)
{
    setUpScene();
    QVRotoshape* shape = addShape("Old", QVShape::kLinear);
    shape->getShape().reparentChannels(&shape->getObjectFolder(), true);
    std::string text = replaced(save(*document), "<qvml version=\"5.10\">", "<qvml version=\"4.0\">");
    // `std::to_string` writes 30 as "30.000000", which is read back as exactly 30.
    const auto folder = [](double value) {
        return "<vertex_folder><parameter name=\"Vertex\" id=\"2\" flags=\"0\" factoryID=\"25\" value=\"" +
               std::to_string(value) + "\"/></vertex_folder>\n";
    };
    // Two vertices, one with an index no array could hold, the other with
    // its tangents broken (fold flag 0x1000000); a record without its
    // attributes; a folder with no record before it.
    const std::string records =
        "<curve_X>\n<vertex index=\"7\" flags=\"16777216\"/>" + folder(30) +
        "<vertex index=\"4000000000\" flags=\"0\"/>" + folder(50) + "<vertex index=\"9\"/>" + folder(99) +
        "</curve_X>\n<curve_Y>\n<vertex index=\"7\" flags=\"0\"/>" + folder(40) +
        "<vertex index=\"4000000000\" flags=\"0\"/>" + folder(60) + "</curve_Y>\n";
    const std::size_t open = text.find("<scenenode name=\"Old\"");
    ASSERT_NE(open, std::string::npos);
    // Goes in just before the shape's closing tag, so the records are read as part of this shape,
    // which has no points of its own.
    text.insert(text.find("</scenenode>", open), records);
    QVDocument& doc = read(text);
    QVRotoshape* got = named(doc, "Old");
    ASSERT_NE(got, nullptr);
    // The labels 7 and 4000000000 become points 0 and 1 in order of appearance. The record with
    // label 9 has no flags and adds no point, so its 99 must not turn up.
    ASSERT_EQ(got->getNumberOfVertices(), 2u);
    double x, y;
    got->getVertex(0, kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(x, 30);
    EXPECT_DOUBLE_EQ(y, 40);
    got->getVertex(1, kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 60);
    // A record's flags are its vertex's: the first one's tangents broken.
    EXPECT_TRUE(got->getOutlineChannel().areTangentsBroken(0));
    EXPECT_FALSE(got->getOutlineChannel().areTangentsBroken(1));
}

// Takes references to one channel in both layouts, then resolves them as files of different
// versions would. Old versions must accept either form, while new ones accept just the native one.
TEST_F(QVShapeFileTest, OldChannelReferencesFindTheShapesChannelsInTheirOldLayout)
{
    setUpScene();
    QVRotoshape* shape = addShape("Old", QVShape::kBezier);
    QVYtShape& s = shape->getShape();
    QVChannelBase* width = s.getStrokeWidthChannel();
    // A reference describes the way from the root channel to the channel as it is at that moment.
    // The native one must be taken before the move and the old one between the two moves.
    const QVChannelRef native(width, shape->getRootChannel());
    s.reparentChannels(&shape->getObjectFolder(), true);
    QVChannelRef legacy(width, shape->getRootChannel());
    s.reparentChannels(&shape->getObjectFolder(), false);
    ASSERT_TRUE(legacy.isValid());
    // If the two were equal, the lookups below could not tell one layout from the other.
    ASSERT_FALSE(legacy == native);
    QVChannelRef current = native;
    EXPECT_EQ(shape->getChannelFromRefAndVersion(&legacy, 4.0), width);
    EXPECT_EQ(shape->getChannelFromRefAndVersion(&current, 4.0), width);
    EXPECT_EQ(shape->getChannelFromRefAndVersion(&current, 5.1), width);
    EXPECT_EQ(shape->getChannelFromRefAndVersion(&legacy, 5.1), nullptr) << "new files name only the new layout";
    // The channels are back where they live.
    EXPECT_NE(s.getRootFolder()->getChildWithID(QVShape::kCurveID), nullptr);
    // A lookup for an old version must leave the channels in their native place. A reference taken
    // now has to equal the one from the start.
    EXPECT_EQ(QVChannelRef(width, shape->getRootChannel()), native);
}

} // namespace qvshapefile_test
