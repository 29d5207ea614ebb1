// The render agent's data: construction, spaces, transform queries, regions
// of interest, transform nodes and the two sentries.

#include "VxAgentTestSupport.h"

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

namespace {

using namespace vxagenttest;

// Compares all sixteen elements by absolute difference, so the tolerance does not scale with the
// size of the numbers. Use it where the z row and column count too, and same2D where one side may
// be a planar inverse.
bool same(const Matrix& a, const Matrix& b, double tol = 1e-12)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.data()[i] - b.data()[i]) > tol)
            return false;
    return true;
}

// Planar inverses zero the z row and column: compare what acts on x, y, w.
bool same2D(const Matrix& a, const Matrix& b, double tol = 1e-12)
{
    // These are the indices of a 4 × 4 matrix whose row and column both differ from 2. Left out
    // are 2, 6, 8 to 11 and 14, a set that is the same whether the elements are stored by rows or
    // by columns.
    for (int i : {0, 1, 3, 4, 5, 7, 12, 13, 15})
        if (std::fabs(a.data()[i] - b.data()[i]) > tol)
            return false;
    return true;
}

// Walks the linked list from the top of the agent's stack and counts its entries, 0 for a null
// stack. The tests use the count to tell whether a setter stored new matrices or left the agent
// pointing at what it had.
int records(const VxAgent& a)
{
    int n = 0;
    for (VxAgentData* d = a.dataStack; d; d = d->next)
        ++n;
    return n;
}

// Gives each test its own parameters with linear Rec. 709 as the working space, the value that the
// agents' requested and actual spaces are compared with.
VxRenderParameters parameters()
{
    VxRenderParameters p;
    p.setWorkingColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    return p;
}

TEST(VxAgent, RootAgentIsFlat)
{
    const VxRenderParameters p = parameters();
    VxAgent a(p, false);
    const Matrix id;
    // Several of these are inverses, whose z row and column are zeroed, so a full comparison with
    // the identity would fail; same2D leaves those elements out.
    for (const Matrix& m : {a.getObjectToFilmTransform(), a.getFilmToWorldTransform(), a.getImageToFilmTransform(),
                            a.getImageToObjectTransform(), a.getWorldToObjectTransform(),
                            a.getDocumentToImageTransform(), a.getImageToDocumentTransform(),
                            a.getPixelToObjectTransform(), a.getInversePixelTransform(), a.getClientPixelTransform(),
                            a.getInverseClientPixelTransform(), a.getFaceCameraTransform()})
        EXPECT_TRUE(same2D(m, id)) << matrixText(m);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(a.getActualColorSpace(), p.getWorkingColorSpace()));
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(a.getRequestedColorSpace(), p.getWorkingColorSpace()));
    EXPECT_FALSE(a.haveROI());
    // A width and height of −1 mark a region that was never set, which differs from an empty
    // region of size 0.
    EXPECT_EQ(rectText(a.getROI()), "(0, 0, -1, -1)");
    EXPECT_EQ(a.cropMode, VxAgent::kCropToPolygon);
    // The second constructor argument picks the crop mode: false gives the polygon crop above,
    // true gives none.
    EXPECT_EQ(VxAgent(p, true).cropMode, VxAgent::kCropNone);
    EXPECT_EQ(a.pixelTransformSupport, 6);
    // Every reference is the one shared identity.
    EXPECT_EQ(a.pixelTransform, VxAgent::getIdentity());
    // Both sides are pointers, so this asks for the same object and not merely for equal numbers.
    // An agent that made its own identity would fail here.
    EXPECT_EQ(a.filmToDocument, VxAgent::getIdentity());
}

TEST(VxAgent, ChildInheritsReferencesAndSwitches)
{
    const VxRenderParameters p = parameters();
    const Matrix pixel = scaling(2, 2);
    // The root gets values that differ from the defaults, so that what the child takes over can be
    // told from what it starts with.
    VxAgent root(p, &pixel, false);
    root.setClientROI(KWRect<int>(1, 2, 3, 4));
    root.setInputROI(KWRect<int>(5, 6, 7, 8));
    root.useSourcePixelSpace = true;
    root.rendererFlag = true;

    RecordingSource plain(VxImageSource::kImageSpaceFilm, 4);
    VxAgent child(&plain, &root);
    // The child holds the parent's pointer, not a copy of the matrix, so the matrix has to outlive
    // both agents.
    EXPECT_EQ(child.pixelTransform, &pixel);
    // Image space and support size come from the source handed to the constructor, not from the
    // parent.
    EXPECT_EQ(child.imageSpace, VxImageSource::kImageSpaceFilm);
    EXPECT_EQ(child.pixelTransformSupport, 4);
    // The rectangles come across but their set flags do not: the child knows the parent's numbers
    // without counting them as regions of its own.
    EXPECT_FALSE(child.clientROISet);
    EXPECT_EQ(rectText(child.clientROI), "(1, 2, 3, 4)");
    EXPECT_FALSE(child.inputROISet);
    EXPECT_TRUE(child.rendererFlag);
    EXPECT_FALSE(child.useSourcePixelSpace); // the plain source does not inherit it

    struct Inheriting : RecordingSource {
        bool inheritUseSourcePixelSpace() override { return true; }
    } inheriting;
    EXPECT_TRUE(VxAgent(&inheriting, &root).useSourcePixelSpace);
}

// A copy keeps the references, regions and switches of the agent it copies
// and starts without an own transform, a result, a crop, records or an
// actual colour space, with filter size (1, 1).
TEST(VxAgent, CopiesKeepTheReferencesAndStartWithoutOwnState)
{
    const VxRenderParameters p = parameters();
    const Matrix pixel = scaling(2, 3);
    VxAgent a(p, &pixel, false);
    // Every field is moved off its starting value before the copy is made, so that a field which
    // is reset can be told from one which was never changed.
    a.setImageSpace(VxImageSource::kImageSpaceDefault);
    a.setPixelTransform(scaling(4, 5));
    a.setInputROI(KWRect<int>(1, 2, 3, 4));
    a.setClientROI(KWRect<int>(5, 6, 7, 8));
    a.loadTransform(scaling(9, 9));
    a.setFilterSize(2.5f, 0.5f);
    // Both spaces leave the working space here. In the copy the requested one must stay sRGB,
    // while the actual one must fall back to linear Rec. 709.
    a.setActualColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    a.setRequestedColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    a.cropMode = VxAgent::kCropToRect;
    a.rendererFlag = true;
    // Of all the setters above only one adds a record: the pixel transform needs a place to live,
    // while the agent's own transform is kept apart from the stack.
    ASSERT_EQ(records(a), 1);

    const VxAgent copy(a);
    // The copy has no records of its own, so this pointer is good only while a still holds the
    // record.
    EXPECT_EQ(copy.pixelTransform, a.pixelTransform); // into a's record
    EXPECT_EQ(copy.cropMode, VxAgent::kCropToRect);
    EXPECT_TRUE(copy.rendererFlag);
    EXPECT_TRUE(copy.inputROISet);
    EXPECT_EQ(rectText(copy.inputROI), "(1, 2, 3, 4)");
    EXPECT_TRUE(copy.haveROI());
    EXPECT_EQ(rectText(copy.getROI()), "(5, 6, 7, 8)");
    EXPECT_EQ(copy.transform, nullptr);
    EXPECT_EQ(copy.clientTransform, nullptr);
    EXPECT_EQ(copy.dataStack, nullptr);
    EXPECT_FALSE(copy.result);
    EXPECT_EQ(copy.getFilterSize(), KWVector2<float>(1, 1));
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(copy.getRequestedColorSpace(),
                                                     KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB)));
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(copy.getActualColorSpace(), p.getWorkingColorSpace()));
    EXPECT_FALSE(KWColorSpaceHandle::isSameColorSpace(a.getActualColorSpace(), p.getWorkingColorSpace()));
    EXPECT_EQ(a.getFilterSize(), KWVector2<float>(2.5f, 0.5f));
}

// passROI takes the parent's input region (set or not); clearing keeps x and
// y and marks the width and height −1.
TEST(VxAgent, PassAndClearInputROI)
{
    const VxRenderParameters p = parameters();
    VxAgent root(p, false);
    root.passROI(); // no parent: nothing
    EXPECT_FALSE(root.inputROISet);
    root.setInputROI(KWRect<int>(3, 4, 50, 60));
    RecordingSource s;
    VxAgent child(&s, &root);
    EXPECT_FALSE(child.inputROISet);
    child.passROI();
    EXPECT_TRUE(child.inputROISet);
    EXPECT_EQ(rectText(child.inputROI), "(3, 4, 50, 60)");
    child.clearInputROI();
    EXPECT_FALSE(child.inputROISet);
    EXPECT_EQ(rectText(child.inputROI), "(3, 4, -1, -1)");
    // Clearing the root leaves it at (3, 4, −1, −1) and unset. The child's own region must then be
    // overwritten by that, flag and rectangle alike, which shows that passROI does not skip an
    // unset parent.
    root.clearInputROI();
    child.setInputROI(KWRect<int>(1, 1, 1, 1));
    child.passROI();
    EXPECT_FALSE(child.inputROISet);
    EXPECT_EQ(rectText(child.inputROI), "(3, 4, -1, -1)");
}

TEST(VxAgent, ImpliedROITruncatesOnlyWhileEmpty)
{
    const VxRenderParameters p = parameters();
    // Each component is cut towards zero by itself: −1.9 becomes −1, not −2, and the width 10.7
    // becomes 10 without regard to the fraction of x. The second case has width 0 and height 5, so
    // one zero side is enough to count as empty. The third has an area and is kept.
    struct Case {
        KWRect<int> before;
        KWRect<double> implied;
        const char* after;
    } cases[] = {
        {KWRect<int>(), KWRect<double>(1.9, -1.9, 10.7, 3.2), "(1, -1, 10, 3)"},
        {KWRect<int>(0, 0, 0, 5), KWRect<double>(-2.5, 0.5, 4.9, 4.9), "(-2, 0, 4, 4)"},
        {KWRect<int>(3, 4, 5, 6), KWRect<double>(1.9, -1.9, 10.7, 3.2), "(3, 4, 5, 6)"},
    };
    for (const Case& c : cases) {
        VxAgent a(p, false);
        a.inputROI = c.before;
        a.setImpliedROI(c.implied);
        EXPECT_EQ(rectText(a.inputROI), c.after);
    }
}

TEST(VxAgent, ComputeROIRoundsWithinTolerance)
{
    const VxRenderParameters p = parameters();
    // The input region spans x 10 to 40 and y 20 to 60, and its mapped edges are rounded outwards.
    // Moved by −1e-6, x runs from 9.999999 to 39.999999, which gives 9 to 40 and so a width of 31.
    // Scaled by (0.5, 2), x runs from 5 to 20 and y from 40 to 120, which gives (5, 40, 15, 80).
    struct Case {
        Matrix childPixel;
        Matrix parentPixel;
        const char* client; // "untouched" when the child is left alone
    } cases[] = {
        {Matrix(), Matrix(), "(10, 20, 30, 40)"},
        {translation(-1e-7, 0), Matrix(), "(10, 20, 30, 40)"},       // x = 9.9999999 still starts at 10
        {translation(-1e-6, 0), Matrix(), "(9, 20, 31, 40)"},        // beyond the tolerance
        {scaling(0.5, 2), Matrix(), "(5, 40, 15, 80)"},
        {Matrix(), scaling(0, 1), "untouched"},                       // singular pixel transform
    };
    for (const Case& c : cases) {
        VxAgent a(p, &c.parentPixel, false);
        a.setInputROI(KWRect<int>(10, 20, 30, 40));
        VxAgent child(p, &c.childPixel, false);
        // A rectangle that no case can produce, written straight to the field so that the set flag
        // stays false. If it is still there afterwards, computeROI left the child alone.
        child.clientROI = KWRect<int>(-7, -7, 1, 1);
        a.computeROI(Matrix(), child);
        if (std::string(c.client) == "untouched") {
            EXPECT_FALSE(child.clientROISet);
            EXPECT_EQ(rectText(child.clientROI), "(-7, -7, 1, 1)");
        } else {
            EXPECT_TRUE(child.clientROISet);
            EXPECT_EQ(rectText(child.clientROI), c.client);
        }
    }
}

TEST(VxAgent, SetPixelTransformIgnoresChangesBelowTolerance)
{
    const VxRenderParameters p = parameters();
    // The tolerance applies to each element and lies between 5e-8 and 2e-7: shifting all sixteen
    // by the smaller amount changes nothing, while shifting one by the larger replaces the matrix.
    // NaN must replace it too, although a plain "difference greater than tolerance" test is false
    // for NaN.
    struct Case {
        double offset;
        int element; // -1: every element
        bool replaced;
    } cases[] = {{5e-8, -1, false}, {2e-7, 7, true}, {std::nan(""), 0, true}, {0.0, -1, false}};
    for (const Case& c : cases) {
        VxAgent a(p, false);
        Matrix m;
        for (int i = 0; i < 16; ++i)
            if (c.element < 0 || c.element == i)
                m.data()[i] += c.offset;
        a.setPixelTransform(m);
        EXPECT_EQ(records(a), c.replaced ? 1 : 0) << c.offset;
        // An ignored change must leave the pointer at the shared identity, not at a new matrix
        // with nearly the same numbers.
        EXPECT_EQ(a.pixelTransform != VxAgent::getIdentity(), c.replaced);
    }
}

TEST(VxAgent, ObjectSpaceBecomesImageSpace)
{
    const VxRenderParameters p = parameters();
    VxAgent a(p, false);
    a.setImageSpace(VxImageSource::kImageSpaceObject);
    EXPECT_EQ(records(a), 0); // object-to-image already the identity

    const Matrix pixel = scaling(2, 2);
    const Matrix objectToImage = translation(10, 5) * rotationZ(30);
    const Matrix objectToWorld = translation(1, 2) * scaling(3, 3);
    VxAgent b(p, &pixel, false);
    b.objectToImage = &objectToImage;
    b.objectToWorld = &objectToWorld;
    // Taken before the switch, as the expected value for afterwards: a change of image space may
    // not move the object on the pixels.
    const Matrix objectToPixel = b.getObjectToPixelTransform();
    b.setImageSpace(VxImageSource::kImageSpaceObject);
    EXPECT_EQ(records(b), 1);
    EXPECT_TRUE(same(b.getObjectToImageTransform(), Matrix()));
    // Image space now coincides with object space, so image-to-world has to equal object-to-world.
    EXPECT_TRUE(same(b.getImageToWorldTransform(), objectToWorld));
    EXPECT_TRUE(same(b.getObjectToPixelTransform(), objectToPixel, 1e-12));
    EXPECT_EQ(b.imageSpace, VxImageSource::kImageSpaceDefault); // the stored field stays

    // Making object space the image space needs the inverse of object-to-image, which a matrix
    // with a zero x scale does not have.
    const Matrix singular = scaling(0, 1);
    VxAgent c(p, false);
    c.objectToImage = &singular;
    try {
        c.setImageSpace(VxImageSource::kImageSpaceObject);
        FAIL() << "no exception";
    } catch (const KWDivideByZeroException& e) {
        EXPECT_EQ(e.message().toUTF8(), "getImageToObjectTransform: failed to invert");
    }
    // The exception leaves no record behind, so a caller that catches it finds the stack as it
    // was.
    EXPECT_EQ(records(c), 0);
}

TEST(VxAgent, DocumentSpaceBecomesImageSpace)
{
    const VxRenderParameters p = parameters();
    const Matrix filmToDocument = translation(-50, 20) * scaling(0.5, 0.5);
    VxAgent a(p, false);
    a.filmToDocument = &filmToDocument;
    a.setImageSpace(VxImageSource::kImageSpaceDocument);
    EXPECT_EQ(records(a), 1);
    // With the document as image space, film-to-image takes over the film-to-document matrix, and
    // what remains between image and document is the identity.
    EXPECT_TRUE(same(a.getFilmToImageTransform(), a.getFilmToDocumentTransform()));
    EXPECT_TRUE(same2D(a.getImageToDocumentTransform(), Matrix()));

    VxAgent film(p, false);
    film.filmToDocument = &filmToDocument;
    film.setImageSpace(VxImageSource::kImageSpaceFilm); // film-to-image already a 2-D identity
    EXPECT_EQ(records(film), 0);
    film.setImageSpace(VxImageSource::kImageSpaceDefault);
    // Compared as pointers: after the two calls the agent refers to the shared identity and no
    // longer to the local matrix.
    EXPECT_EQ(film.filmToDocument, VxAgent::getIdentity());
}

TEST(VxAgent, SingularInversesNameTheirOperation)
{
    const VxRenderParameters p = parameters();
    const Matrix singular = scaling(1, 0);
    // The message names the inversion that failed, which need not be the method called:
    // getWorldToObjectTransform reports getImageToObjectTransform. Each lambda points the field it
    // needs at the one singular matrix, which the loop has put in objectToImage.
    struct Case {
        const char* message;
        std::function<void(VxAgent&)> call;
    } cases[] = {
        {"VxAgent::getInversePixelTransform", [](VxAgent& a) { a.pixelTransform = a.objectToImage; a.getInversePixelTransform(); }},
        {"getImageToObjectTransform: failed to invert", [](VxAgent& a) { a.getWorldToObjectTransform(); }},
        {"getImageToFilmTransform: failed to invert", [](VxAgent& a) { a.filmToImage = a.objectToImage; a.getImageToDocumentTransform(); }},
    };
    for (const Case& c : cases) {
        VxAgent a(p, false);
        a.objectToImage = &singular;
        try {
            c.call(a);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const KWDivideByZeroException& e) {
            EXPECT_EQ(e.message().toUTF8(), c.message);
        }
    }
    // The forms that never throw.
    VxAgent a(p, false);
    a.objectToImage = &singular;
    a.filmToDocument = &singular;
    // Starts as true, so that the false expected below must have been written by the call.
    bool ok = true;
    EXPECT_TRUE(same2D(a.getImageToObjectTransform(0.0, &ok), Matrix()));
    EXPECT_FALSE(ok);
    // A recognisable value: on failure the method returns false and must not touch its output
    // argument.
    Matrix kept = scaling(7, 7);
    EXPECT_FALSE(a.getDocumentToFilmTransform(kept));
    EXPECT_TRUE(same(kept, scaling(7, 7)));
    EXPECT_TRUE(same(a.getDocumentToImageTransform(), Matrix()));
}

TEST(VxAgent, InverseClientPixelTransform)
{
    const VxRenderParameters p = parameters();
    const Matrix pixel = scaling(2, 4);
    VxAgent root(p, &pixel, false);
    RecordingSource s;
    VxAgent child(&s, &root);
    // Without a client transform of its own the child uses the parent's pixel transform alone, so
    // scaling by (2, 4) inverts to (0.5, 0.25).
    EXPECT_TRUE(same2D(child.getInverseClientPixelTransform(), scaling(0.5, 0.25)));
    const Matrix client = translation(3, 1);
    child.clientTransform = &client;
    EXPECT_TRUE(same(child.getClientPixelTransform(), pixel * client));
    // Multiplying the inverse by the forward transform checks it without spelling out the expected
    // matrix. Only the planar part can be the identity.
    EXPECT_TRUE(same2D(child.getInverseClientPixelTransform() * child.getClientPixelTransform(), Matrix(), 1e-12));
    const Matrix flat = scaling(0, 1);
    child.clientTransform = &flat;
    try {
        child.getInverseClientPixelTransform();
        FAIL() << "no exception";
    } catch (const KWDivideByZeroException& e) {
        EXPECT_EQ(e.message().toUTF8(), "getInverseClientPixelTransform: failed to invert");
    }
}

TEST(VxAgent, FaceCameraTransformOfAFlatFrame)
{
    const VxRenderParameters p = parameters();
    // With its z axis zeroed this matrix has no inverse, so the method cannot simply invert it and
    // has to supply the missing axis first.
    Matrix flat = rotationZ(30);
    flat[2][2] = 0.0; // the object's z axis collapsed: rebuilt from the first two rows
    VxAgent a(p, false);
    a.objectToEye0 = &flat;
    const Matrix face = a.getFaceCameraTransform();
    // Multiplied by the full 30° rotation the result must give the identity, in z as well, which
    // is why same is used here and not same2D.
    EXPECT_TRUE(same(face * rotationZ(30), Matrix(), 1e-9)) << matrixText(face);
}

TEST(VxAgent, ObjectClipPlanesAreTheSharedEmptySet)
{
    const VxRenderParameters p = parameters();
    VxAgent a(p, false);
    // Addresses are compared: with no clip planes set, object and world queries both hand out the
    // one shared set.
    EXPECT_EQ(&a.getObjectClipPlanes(), &VxAgent::getEmptyClipSet());
    EXPECT_EQ(&a.getObjectClipPlanes(), &a.getWorldClipPlanes());
    EXPECT_EQ(a.getObjectClipPlanes().count(), 0);
    EXPECT_FALSE(a.getObjectClipPlanes().isEmpty()); // no planes: the whole space, not clip-everything
}

TEST(VxAgent, TransformNodes)
{
    VxRenderParameters p = parameters();
    // The filter size reaches a transform node that averages: a shrinking
    // map in high quality.
    p.setHighQualityResampling(true);
    NBRef<NBNode> in = box(0, 0, 10, 10);
    // Half-height fields shrink the filter's y only when the agent's filter is still (1, 1). A
    // size of (2, 2) passes through unchanged even with the flag on, and without the flag (1, 1)
    // stays as it is.
    struct Case {
        bool halfHeight;
        float fx, fy;
        const char* filter;
    } cases[] = {{true, 1, 1, "(1, 0.707107)"}, {true, 2, 2, "(2, 2)"}, {false, 1, 1, "(1, 1)"}};
    for (const Case& c : cases) {
        p.getRenderingTechnology().setFlagAtIndex(VxRenderingTechnology::kFlagHalfHeightFields, c.halfHeight);
        VxAgent a(p, false);
        a.setFilterSize(c.fx, c.fy);
        NBRef<NBNode> n = a.makeNimbrelXForm(scaling(0.5, 0.5), in);
        auto* x = dynamic_cast<NBXForm*>(n.get());
        ASSERT_NE(x, nullptr);
        EXPECT_EQ("(" + fmt(x->GetFilterSize().x) + ", " + fmt(x->GetFilterSize().y) + ")", c.filter);
        if (c.halfHeight && c.fx == 1) {
            // The text above is rounded, so this pins the exact float, the square root of one
            // half.
            EXPECT_EQ(x->GetFilterSize().y, 0.70710677f);
        }
    }
    // The normalising form divides by the length of the last row; the plain one does not.
    const VxRenderParameters plain = parameters();
    VxAgent a(plain, false);
    // The last row is (0, 0, 0, 2), of length 2. The normalising form halves the matrix, so
    // element 0 goes from 4 to 2 and element 8 from 2 to 1, while the plain form keeps the 2.
    Matrix w2 = scaling(4, 4);
    w2[3][3] = 2.0;
    const NBRef<NBNode> normalised = a.makeNimbrelXForm(w2, KWVector2<float>(9, 9), in);
    const NBRef<NBNode> asGiven = a.makeNimbrelXForm(w2, in);
    auto hOf = [](const NBRef<NBNode>& n) { return dynamic_cast<NBXForm*>(n.get())->GetTransform().H(); };
    EXPECT_DOUBLE_EQ(hOf(normalised)[8], 1.0);
    EXPECT_DOUBLE_EQ(hOf(normalised)[0], 2.0);
    EXPECT_DOUBLE_EQ(hOf(asGiven)[8], 2.0);
    // A 2-D identity adds no node.
    EXPECT_EQ(a.makeNimbrelXForm(Matrix(), in), in);
}

TEST(VxAgent, RendererSentryMarksCPUAndRestores)
{
    VxRenderParameters p = parameters();
    NBRef<NBRenderer> before = NBMakeRef<NBCPURenderer>();
    p.setNimbrelRenderer(before.get());
    // Set to false so that the check after the scope can tell a flag worked out from the restored
    // renderer, which gives true, from one merely put back.
    p.getRenderingTechnology().setIsCPU(false);
    p.getRenderingTechnology().setVirtualScreen(3);
    // The agent refers to p and does not copy it, so what the sentry changes through the agent can
    // be read from p.
    VxAgent a(p, false);
    {
        // The sentry acts for as long as this block lasts: a null renderer marks the technology as
        // software on screen 0, and the closing brace puts renderer and screen back.
        VxAgentRendererSentry sentry(a, nullptr);
        EXPECT_EQ(p.getNimbrelRenderer(), nullptr);
        EXPECT_TRUE(p.getRenderingTechnology().getIsCPU());
        EXPECT_EQ(p.getRenderingTechnology().getVirtualScreen(), 0);
    }
    EXPECT_EQ(p.getNimbrelRenderer(), before.get());
    // The saved renderer is not a GL renderer: the flag comes back as software.
    EXPECT_TRUE(p.getRenderingTechnology().getIsCPU());
    EXPECT_EQ(p.getRenderingTechnology().getVirtualScreen(), 3);
}

TEST(VxAgent, RequestedColorSpaceSentry)
{
    const VxRenderParameters p = parameters();
    VxAgent a(p, false);
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    {
        // The destructor restores the earlier space, so the sentry needs a name; an unnamed
        // temporary would end with its own statement.
        VxAgentRequestedColorSpaceSentry sentry(a, srgb);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(a.getRequestedColorSpace(), srgb));
    }
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(a.getRequestedColorSpace(), p.getWorkingColorSpace()));
}

TEST(VxAgent, OwnTransform)
{
    const VxRenderParameters p = parameters();
    VxAgent a(p, false);
    // The agent starts without a transform, so the first call has to create one. Later matrices
    // are multiplied on the right, and the order matters: scaling by 2 and then translating by 1
    // on the right gives an offset of 2, the other order an offset of 1.
    a.multTransform(scaling(2, 2));
    a.multTransform(translation(1, 0));
    ASSERT_NE(a.transform, nullptr);
    EXPECT_TRUE(same(*a.transform, scaling(2, 2) * translation(1, 0)));
    a.clearTransform();
    // Clearing goes back to a null pointer and not to an identity matrix, so code that reads the
    // field has to allow for null.
    EXPECT_EQ(a.transform, nullptr);
}

} // namespace
