// Pulling image sources through the render agent: results, crops, regions
// of interest, clean-up on every way out, and the golden text of every
// image space under every crop mode (tests/data/Vantrix/golden/agent_pulls.txt;
// PLEXA_UPDATE_GOLDEN=1 writes it again after a deliberate change).

#include "VxAgentTestSupport.h"
#include "support/GoldenUpdate.h"

#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>
#include <fstream>

namespace {

using namespace vxagenttest;

struct Fixture {
    Fixture()
    {
        p.setWorkingColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        renderer = NBMakeRef<NBCPURenderer>();
        p.setNimbrelRenderer(renderer.get());
    }
    VxRenderParameters p;
    NBRef<NBRenderer> renderer;
};

template <class T>
T* find(NBNode* n)
{
    if (!n)
        return nullptr;
    if (auto* t = dynamic_cast<T*>(n))
        return t;
    for (int i = 0; i < n->GetNumInputs(); ++i)
        if (T* t = find<T>(n->GetInput(i)))
            return t;
    return nullptr;
}

TEST(VxAgentPull, NullSourceGivesNothing)
{
    Fixture f;
    VxAgent a(f.p, false);
    a.crop.set(KWRect<double>(0, 0, 5, 5), VxImagePolygon::kSoftEdge);
    a.result = box(0, 0, 1, 1);
    EXPECT_FALSE(a.getNimbrel(nullptr));
    EXPECT_FALSE(a.result);
    EXPECT_EQ(a.crop.size(), 0);
    EXPECT_EQ(a.lastSource, nullptr);
}

TEST(VxAgentPull, DefaultSpaceSourceIsNotResampled)
{
    Fixture f;
    const Matrix pixel = translation(3, 4) * scaling(2, 2);
    VxAgent a(f.p, &pixel, true);
    a.requestedColorSpace = KWColorSpaceHandle(); // no colour step either
    RecordingSource s;
    s.node = box(0, 0, 10, 10);
    NBRef<NBNode> n = a.getNimbrel(&s);
    EXPECT_EQ(n, s.node);
    EXPECT_EQ(a.result, s.node);
    EXPECT_EQ(a.lastSource, &s);
}

// The pull's matrices bit for bit against the library's own products and
// inverses of the same formulas, for parents whose spaces are the identity
// (the cheap paths) and for parents where they are not; pixel transforms
// with −0, infinite and NaN elements included.
TEST(VxAgentPull, PullMatricesAreTheLibraryProductsBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Matrix negativeZero = translation(7.25, -3.5) * scaling(-2, 3);
    negativeZero[0][1] = -0.0;
    negativeZero[2][3] = -0.0;
    Matrix infinite = scaling(2, 2);
    infinite[2][2] = inf;
    Matrix notANumber = translation(1, 2);
    notANumber[3][2] = nan;
    struct Case {
        const char* name;
        VxImageSource::ImageSpace space;
        Matrix pixel;
        Matrix objectToImage;
        Matrix filmToImage;
        bool withTransform;
        // Leaves the agent's film and object spaces at the shared identity
        // it starts with, instead of pointing them at the case's matrices.
        bool agentsOwnSpaces = false;
    };
    const Matrix I;
    const Matrix plain = translation(-120.5, 33.25) * scaling(0.75, -1.5);
    const Case cases[] = {
        {"object, identity spaces", VxImageSource::kImageSpaceObject, plain, I, I, false},
        {"object, the agent's own identity spaces", VxImageSource::kImageSpaceObject, plain, I, I, false, true},
        {"object, own identity spaces, -0 in pixel", VxImageSource::kImageSpaceObject, negativeZero, I, I, false,
         true},
        {"object, own identity spaces, own transform", VxImageSource::kImageSpaceObject, plain, I, I, true, true},
        {"object, -0 in pixel", VxImageSource::kImageSpaceObject, negativeZero, I, I, false},
        {"object, infinite pixel", VxImageSource::kImageSpaceObject, infinite, I, I, false},
        {"object, NaN pixel", VxImageSource::kImageSpaceObject, notANumber, I, I, false},
        {"object, film space differs", VxImageSource::kImageSpaceObject, plain, I, rotationZ(30) * scaling(2, 2),
         false},
        {"object, rotated object", VxImageSource::kImageSpaceObject, plain, rotationZ(15) * translation(4, 5), I,
         false},
        {"object, own transform", VxImageSource::kImageSpaceObject, plain, I, I, true},
        {"film, own transform", VxImageSource::kImageSpaceFilm, negativeZero, I, scaling(2, 4), true},
        {"film, no transform", VxImageSource::kImageSpaceFilm, plain, I, scaling(2, 4), false},
        {"default, own transform", VxImageSource::kImageSpaceDefault, plain, I, I, true},
        {"default, no transform", VxImageSource::kImageSpaceDefault, negativeZero, I, I, false},
    };
    const auto same = [](const Matrix& a, const Matrix& b) {
        return std::memcmp(a.data(), b.data(), sizeof(double) * 16) == 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        VxAgent a(f.p, &c.pixel, true);
        if (!c.agentsOwnSpaces) {
            a.objectToImage = &c.objectToImage;
            a.filmToImage = &c.filmToImage;
        }
        const Matrix own = translation(9, -4) * rotationZ(20);
        if (c.withTransform)
            a.loadTransform(own);
        RecordingSource s(c.space);
        // The source renders on the pixel grid at its own size, as element
        // sources do, so that the result is resampled.
        Matrix seenPixel, seenFilm, seenObject, seenClient;
        const Matrix fixed = translation(0.25, -0.5);
        s.fix = [&](Matrix& m) {
            seenPixel = m;
            m = fixed;
        };
        s.node = box(0, 0, 10, 10);
        s.onPull = [&](VxAgent& child) {
            seenFilm = *child.filmToImage;
            seenObject = *child.objectToImage;
            seenClient = *child.clientTransform;
        };
        NBRef<NBNode> n = a.getNimbrel(&s);
        ASSERT_EQ(s.pulls, 1);

        // The same formulas through the library.
        Matrix m4, m5;
        if (c.withTransform) {
            m5 = own;
            m4.planarInverseZ(own, 0.0);
        }
        Matrix m0 = c.pixel * m5, m1, m2;
        if (c.space == VxImageSource::kImageSpaceObject) {
            Matrix inverse;
            ASSERT_TRUE(inverse.planarInverseZ(c.objectToImage, 0.0));
            m0 = c.pixel * m5 * c.objectToImage;
            m1 = inverse * c.filmToImage;
            m4 = inverse * m4;
            m5 = m5 * c.objectToImage;
        } else if (c.space == VxImageSource::kImageSpaceFilm) {
            Matrix imageToFilm;
            ASSERT_TRUE(imageToFilm.planarInverseZ(c.filmToImage, 0.0));
            m0 = c.pixel * m5 * c.filmToImage;
            m4 = imageToFilm * m4;
            m5 = m5 * c.filmToImage;
        } else {
            m1 = c.filmToImage;
            m2 = c.objectToImage;
        }
        EXPECT_TRUE(same(seenPixel, m0)) << matrixText(seenPixel) << " vs " << matrixText(m0);
        EXPECT_TRUE(same(seenFilm, m1)) << matrixText(seenFilm) << " vs " << matrixText(m1);
        EXPECT_TRUE(same(seenObject, m2)) << matrixText(seenObject) << " vs " << matrixText(m2);
        EXPECT_TRUE(same(seenClient, m5)) << matrixText(seenClient) << " vs " << matrixText(m5);

        // The resampling transform: inv(child pixel × M4), then the pixel
        // transform times it.
        const Matrix m7 = fixed * m4;
        Matrix m9;
        ASSERT_FALSE(KWMath::equivalent2D(c.pixel, m7));
        ASSERT_TRUE(m9.planarInverseZ(m7, 0.0));
        VxAgent reference(f.p, true);
        NBRef<NBNode> expected = reference.makeNimbrelXForm(c.pixel * m9, KWVector2<float>(1, 1), s.node);
        auto* got = find<NBXForm>(n.get());
        auto* want = find<NBXForm>(expected.get());
        ASSERT_NE(got, nullptr);
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(std::memcmp(got->GetTransform().H(), want->GetTransform().H(), sizeof(double) * 9), 0);
    }
}

// The resampling transform of an object-space pull from identity spaces, bit
// for bit against the library's product and inverse, for the pixel transforms
// a source may settle on: whole translations (a determinant of exactly 1),
// scales with and without reciprocal pairs, flips, rows whose elements are
// all negative, −0, infinite and NaN elements, and cofactors that overflow.
TEST(VxAgentPull, ResamplingTransformIsTheLibraryInverseBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto with = [](Matrix m, int r, int c, double v) {
        m[r][c] = v;
        return m;
    };
    Matrix negativeRow = translation(-3, -4) * scaling(-2, -0.5);
    negativeRow[0][1] = negativeRow[0][2] = -1.0;
    // A determinant of exactly 1 whose other cofactors overflow: one of them
    // is ∞ − ∞.
    const double big = std::ldexp(1.0, 600);
    Matrix overflowing = translation(big, big);
    overflowing[0][1] = overflowing[1][1] = big;
    overflowing[3][3] = std::ldexp(1.0, -600);
    struct Case {
        const char* name;
        Matrix source;
    };
    const Case cases[] = {
        {"whole translation", translation(-0.25, -0.75)},
        {"zero translation", translation(0, 0)},
        {"scale", translation(0.5, -0.5) * scaling(3, 0.3)},
        {"scale and its reciprocal", translation(1.5, 2.5) * scaling(4, 0.25)},
        {"flips", translation(-7, 9) * scaling(-1, -1)},
        {"all-negative row", negativeRow},
        {"-0 element", with(translation(0.25, 0.5), 0, 1, -0.0)},
        {"-0 translation", with(translation(-0.0, 0.5), 1, 2, -0.0)},
        {"infinite element", with(translation(0.25, 0.5), 2, 2, inf)},
        {"NaN element", with(translation(0.25, 0.5), 3, 2, nan)},
        {"perspective", with(translation(0.25, 0.5), 3, 0, 0.002)},
        {"overflowing cofactors", overflowing},
    };
    const Matrix pixel = translation(-120.5, 33.25) * scaling(0.75, -1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        VxAgent a(f.p, &pixel, true);
        RecordingSource s(VxImageSource::kImageSpaceObject);
        s.fix = [&](Matrix& m) { m = c.source; };
        s.node = box(0, 0, 10, 10);
        NBRef<NBNode> n = a.getNimbrel(&s);

        // M4 = inv(I) × I, M7 = source × M4, the transform pixel × inv(M7).
        const Matrix I;
        Matrix inverse;
        ASSERT_TRUE(inverse.planarInverseZ(I, 0.0));
        const Matrix m7 = c.source * (inverse * I);
        Matrix m9;
        if (KWMath::equivalent2D(pixel, m7) || !m9.planarInverseZ(m7, 0.0)) {
            EXPECT_EQ(find<NBXForm>(n.get()), nullptr);
            continue;
        }
        VxAgent reference(f.p, true);
        NBRef<NBNode> expected = reference.makeNimbrelXForm(pixel * m9, KWVector2<float>(1, 1), s.node);
        auto* got = find<NBXForm>(n.get());
        auto* want = find<NBXForm>(expected.get());
        ASSERT_NE(got, nullptr);
        ASSERT_NE(want, nullptr);
        // Bit for bit, −0 included; which NaN a product with several NaN
        // operands keeps is the compiler's choice, so NaN only matches NaN.
        const auto expectSame = [](const double* g, const double* w, int count) {
            for (int i = 0; i < count; ++i) {
                if (std::isnan(w[i]))
                    EXPECT_TRUE(std::isnan(g[i])) << "element " << i;
                else
                    EXPECT_EQ(std::memcmp(g + i, w + i, sizeof(double)), 0)
                        << "element " << i << ": " << g[i] << " vs " << w[i];
            }
        };
        expectSame(got->GetTransform().H(), want->GetTransform().H(), 9);

        // A parent adopting the source's pixel space takes the whole of M7,
        // the third column (never read by the resampling) included.
        VxAgent adopting(f.p, &pixel, true);
        adopting.setUseSourcePixelSpace(true);
        RecordingSource again(VxImageSource::kImageSpaceObject);
        again.fix = s.fix;
        again.node = s.node;
        ASSERT_TRUE(adopting.getNimbrel(&again));
        expectSame(adopting.pixelTransform->data(), m7.data(), 16);
    }
}

// Whether a pull resamples is the library's 2-D equivalence of the parent's
// pixel transform and the source's, also for the pairs the agent settles
// without it: equal up to a factor of either sign, apart by less than the
// tolerance as they are though pointing elsewhere, NaN, huge, tiny and zero
// elements, and pairs a hair inside and outside the tolerance.
TEST(VxAgentPull, ResamplingFollowsTheLibraryEquivalence)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix plain = translation(-120.5, 33.25) * scaling(0.75, -1.5);
    const auto scaled = [](Matrix m, double f) {
        for (int i = 0; i < 16; ++i)
            m.data()[i] *= f;
        return m;
    };
    const auto nudged = [](Matrix m, int i, double by) {
        m.data()[i] += by;
        return m;
    };
    Matrix tinyX, tinyY, zero, withNaN = plain;
    // Both invertible, apart by less than the tolerance, at right angles
    // once normalised.
    tinyX = scaled(tinyX, 0.0);
    tinyY = tinyX;
    tinyX[0][0] = tinyX[1][1] = tinyX[3][3] = 3e-8;
    tinyY[0][1] = tinyY[1][0] = tinyY[3][3] = 3e-8;
    zero = scaled(zero, 0.0);
    withNaN[1][3] = nan;
    Matrix perspective = plain;
    perspective[3][0] = 0.001;
    struct Case {
        const char* name;
        Matrix parent;
        Matrix source;
    };
    const Case cases[] = {
        {"equal", plain, plain},
        {"scaled by 2", plain, scaled(plain, 2.0)},
        {"scaled by -3", plain, scaled(plain, -3.0)},
        {"just inside the tolerance", plain, nudged(plain, 3, 0.9e-7)},
        {"just outside the tolerance", plain, nudged(plain, 3, 1.2e-7)},
        {"normalised just outside", scaled(plain, 1e-3), nudged(scaled(plain, 1e-3), 0, 1.1e-10)},
        {"different", plain, translation(0.25, -0.5)},
        {"perspective", perspective, plain},
        {"tiny, pointing elsewhere", tinyX, tinyY},
        {"tiny against plain", tinyX, plain},
        {"zero against zero", zero, zero},
        {"NaN", withNaN, plain},
        {"huge", scaled(plain, 1e160), scaled(plain, 2e160)},
        {"huge, apart", scaled(plain, 1e160), scaled(translation(1, 2), 1e160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        VxAgent a(f.p, &c.parent, true);
        a.requestedColorSpace = KWColorSpaceHandle();
        RecordingSource s;
        s.fix = [&](Matrix& m) { m = c.source; };
        s.node = box(0, 0, 10, 10);
        NBRef<NBNode> n = a.getNimbrel(&s);
        ASSERT_TRUE(n);
        const bool resampled = find<NBXForm>(n.get()) != nullptr;
        EXPECT_EQ(resampled, !KWMath::equivalent2D(c.parent, c.source));
    }
}

// The normalising transform maker against the division it stands for, bit
// for bit: an affine matrix (last row of length 1), one with -0 elements,
// one with a NaN element, and perspective ones.
TEST(VxAgentPull, NormalisingTransformKeepsTheDividedBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Matrix affine = translation(7.25, -3.5) * rotationZ(33) * scaling(-2, 3);
    Matrix negativeZero = affine;
    negativeZero[0][1] = -0.0;
    negativeZero[1][3] = -0.0;
    Matrix withNaN = affine;
    withNaN[1][0] = nan;
    Matrix perspective = affine;
    perspective[3][0] = 0.002;
    perspective[3][3] = 1.5;
    Matrix small = affine;
    small[3][3] = 0.25;
    const Matrix cases[] = {affine, negativeZero, withNaN, perspective, small};
    Fixture f;
    VxAgent a(f.p, true);
    for (const Matrix& m : cases) {
        SCOPED_TRACE(matrixText(m));
        const double* w = m[3];
        const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
        Matrix divided = m;
        for (int i = 0; i < 16; ++i)
            divided.data()[i] /= length;
        NBRef<NBNode> got = a.makeNimbrelXForm(m, KWVector2<float>(1, 1));
        NBRef<NBNode> want = a.makeNimbrelXForm(divided);
        auto* g = dynamic_cast<NBXForm*>(got.get());
        auto* x = dynamic_cast<NBXForm*>(want.get());
        ASSERT_NE(g, nullptr);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(std::memcmp(g->GetTransform().H(), x->GetTransform().H(), sizeof(double) * 9), 0);
    }
}

TEST(VxAgentPull, SingularObjectSpaceGivesNothing)
{
    Fixture f;
    const Matrix flat = scaling(1, 0);
    VxAgent a(f.p, false);
    a.objectToImage = &flat;
    a.useSourcePixelSpace = true;
    RecordingSource s(VxImageSource::kImageSpaceObject);
    s.node = box(0, 0, 10, 10);
    EXPECT_FALSE(a.getNimbrel(&s));
    EXPECT_EQ(s.pulls, 0);
    EXPECT_FALSE(a.useSourcePixelSpace);
}

TEST(VxAgentPull, ThrowingPullsCleanUp)
{
    Fixture f;
    const Matrix flat = scaling(1, 0);
    struct Case {
        const char* what;
        int space;
        bool sourceThrows;
        bool badCrop;
    } cases[] = {{"source", 0, true, false},
                 {"film", VxImageSource::kImageSpaceFilm, false, false},
                 {"crop mode", 0, false, true}};
    for (const Case& c : cases) {
        VxAgent a(f.p, false);
        a.filmToImage = &flat;
        a.useSourcePixelSpace = true;
        a.cropMode = c.badCrop ? 7 : VxAgent::kCropToPolygon;
        RecordingSource s(static_cast<VxImageSource::ImageSpace>(c.space));
        s.node = box(0, 0, 10, 10);
        s.throwInPull = c.sourceThrows;
        try {
            a.getNimbrel(&s);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_TRUE(c.sourceThrows) << c.what;
        } catch (const KWDivideByZeroException& e) {
            EXPECT_EQ(e.message().toUTF8(), "getImageToFilmTransform: failed to invert") << c.what;
        } catch (const KWAssertionException& e) {
            EXPECT_TRUE(c.badCrop) << c.what;
            EXPECT_EQ(e.message().toUTF8(), "bad cropMode");
        }
        EXPECT_FALSE(a.useSourcePixelSpace) << c.what;
        EXPECT_TRUE(!c.sourceThrows || s.childParentUseSourcePixelSpace) << c.what;
    }
}

// The parent's requested colour space after a pull, on every way out: the
// child's when the pull goes through, the parent's own otherwise, whether
// the parent asked for the working space, another one or none, and whether
// the source changed its agent's request. The child always starts with the
// parent's request, and no handle is left counted once the agents are gone.
TEST(VxAgentPull, RequestedColorSpaceOnEveryWayOut)
{
    Fixture f;
    // Spaces made from profile bytes are counted (the cache's are not), so
    // that the counts below show what the agents keep.
    const auto counted = [](const KWColorSpaceHandle& space) {
        const std::vector<unsigned char> bytes = space.getICCProfile();
        return KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
    };
    f.p.setWorkingColorSpace(counted(f.p.getWorkingColorSpace()));
    const KWColorSpaceHandle working = f.p.getWorkingColorSpace();
    const KWColorSpaceHandle other = counted(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    ASSERT_FALSE(KWColorSpaceHandle::isSameColorSpace(working, other));
    ASSERT_GT(working.getImpl().use_count(), 0);
    ASSERT_GT(other.getImpl().use_count(), 0);
    enum End { kThrough, kNothing, kThrows };
    struct Case {
        const char* name;
        KWColorSpaceHandle parentAsks;
        bool sourceChangesRequest;
        End end;
    };
    const Case cases[] = {
        {"working, through", working, false, kThrough},
        {"working, nothing drawn", working, false, kNothing},
        {"working, source throws", working, false, kThrows},
        {"working, changed, through", working, true, kThrough},
        {"working, changed, nothing drawn", working, true, kNothing},
        {"working, changed, source throws", working, true, kThrows},
        {"other, through", other, false, kThrough},
        {"other, changed, source throws", other, true, kThrows},
        {"none, through", KWColorSpaceHandle(), false, kThrough},
        {"none, changed, nothing drawn", KWColorSpaceHandle(), true, kNothing},
    };
    const long workingCount = working.getImpl().use_count();
    const long otherCount = other.getImpl().use_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            VxAgent a(f.p, true);
            a.requestedColorSpace = c.parentAsks;
            RecordingSource s(VxImageSource::kImageSpaceObject);
            s.node = c.end == kNothing ? NBRef<NBNode>() : box(0, 0, 10, 10);
            s.throwInPull = c.end == kThrows;
            KWColorSpaceHandle seen;
            s.onPull = [&](VxAgent& child) {
                seen = child.requestedColorSpace;
                if (c.sourceChangesRequest)
                    child.setRequestedColorSpace(c.parentAsks.getImpl() == other.getImpl() ? working : other);
            };
            try {
                a.getNimbrel(&s);
                EXPECT_NE(c.end, kThrows);
            } catch (const KWIllegalArgumentException&) {
                EXPECT_EQ(c.end, kThrows);
            }
            EXPECT_EQ(seen.getImpl(), c.parentAsks.getImpl());
            const KWColorSpaceHandle& expected = c.end == kThrough && c.sourceChangesRequest
                                                     ? (c.parentAsks.getImpl() == other.getImpl() ? working : other)
                                                     : c.parentAsks;
            EXPECT_EQ(a.requestedColorSpace.getImpl(), expected.getImpl());
        }
        EXPECT_EQ(working.getImpl().use_count(), workingCount);
        EXPECT_EQ(other.getImpl().use_count(), otherCount);
    }

    // Nested pulls: a source pulling another through its own agent.
    VxAgent a(f.p, true);
    RecordingSource inner(VxImageSource::kImageSpaceObject);
    inner.node = box(0, 0, 4, 4);
    KWColorSpaceHandle innerSeen;
    inner.onPull = [&](VxAgent& child) { innerSeen = child.requestedColorSpace; };
    RecordingSource outer(VxImageSource::kImageSpaceObject);
    outer.onPull = [&](VxAgent& child) {
        outer.node = child.getNimbrel(&inner);
        EXPECT_EQ(child.requestedColorSpace.getImpl(), working.getImpl());
    };
    EXPECT_TRUE(a.getNimbrel(&outer));
    EXPECT_EQ(innerSeen.getImpl(), working.getImpl());
    EXPECT_EQ(a.requestedColorSpace.getImpl(), working.getImpl());
}

TEST(VxAgentPull, CropToParentAndOutCropNeedAParent)
{
    Fixture f;
    VxAgent a(f.p, false);
    a.cropMode = VxAgent::kCropToParent;
    RecordingSource s;
    s.node = box(0, 0, 10, 10);
    EXPECT_THROW(a.getNimbrel(&s), KWNullPointerException);
    EXPECT_THROW(a.outCrop(VxImagePolygon()), KWNullPointerException);

    VxAgent child(&s, &a);
    child.cropMode = VxAgent::kCropToParent;
    RecordingSource inner;
    inner.node = box(0, 0, 4, 4);
    inner.onPull = [](VxAgent& c) {
        VxImagePolygon p;
        p.set(KWRect<double>(1, 1, 2, 2), VxImagePolygon::kHardEdge);
        c.outCrop(p);
    };
    EXPECT_TRUE(child.getNimbrel(&inner));
    EXPECT_EQ(polygonText(a.crop), "{(1, 1 k1) (1, 3 k1) (3, 3 k1) (3, 1 k1)}");
}

TEST(VxAgentPull, EdgeRasterisationWrapsTheDomain)
{
    Fixture f;
    f.p.setRasterizeEdges(true);
    const Matrix pixel = scaling(2, 2);
    VxAgent a(f.p, &pixel, true);
    RecordingSource s(VxImageSource::kImageSpaceDefault, 0); // renders only the identity
    s.edgesFiltered = false;
    s.node = box(0, 0, 100, 50);
    NBRef<NBNode> n = a.getNimbrel(&s);
    auto* wrap = find<NBTextureWrap>(n.get());
    ASSERT_NE(wrap, nullptr) << treeText(n.get());
    EXPECT_EQ(wrap->GetMode(), 1);
    const NBRect r = wrap->GetCropRect(nullptr);
    EXPECT_EQ(r, NBRectMake4i(-20, -20, 120, 70));
    // The crop is the domain mapped into the parent's pixels.
    EXPECT_EQ(polygonText(a.crop), "{(0, 0 k0) (0, 100 k0) (200, 100 k0) (200, 0 k0)}");
}

TEST(VxAgentPull, CropToRectUsesWholePixels)
{
    Fixture f;
    VxAgent a(f.p, false);
    a.cropMode = VxAgent::kCropToRect;
    RecordingSource s;
    s.node = box(0, 0, 20, 20);
    s.onPull = [](VxAgent& c) {
        VxImagePolygon p;
        p.set(KWRect<double>(0.5, 0.5, 9.7, 9.7), VxImagePolygon::kSoftEdge);
        c.outCrop(p);
    };
    NBRef<NBNode> n = a.getNimbrel(&s);
    auto* crop = find<NBCrop>(n.get());
    ASSERT_NE(crop, nullptr);
    float v[4];
    crop->GetParameter(0, v);
    EXPECT_EQ(fmt(v[0]) + " " + fmt(v[1]) + " " + fmt(v[2]) + " " + fmt(v[3]), "0 0 11 11");
}

TEST(VxAgentPull, CropAgainstTheInputRegion)
{
    Fixture f;
    struct Case {
        KWRect<double> crop;
        const char* tree;       // the class at the top of the result
        const char* cropAfter;
    } cases[] = {
        // Contains the region: no crop node.
        {KWRect<double>(-5, -5, 40, 40), "NBCrop", "{(-5, -5 k0) (-5, 35 k0) (35, 35 k0) (35, -5 k0)}"},
        // Huge: first clipped to the region, then a plain crop of whole pixels.
        {KWRect<double>(-200000, 0, 400000, 5), "NBCrop", "{(20, 0 k0) (0, 0 k0) (0, 5 k0) (20, 5 k0)}"},
        // Inside the region, half-pixel edges: the coverage crop.
        {KWRect<double>(2.5, 2.5, 5, 5), "VxNbEdge", "{(2.5, 2.5 k0) (2.5, 7.5 k0) (7.5, 7.5 k0) (7.5, 2.5 k0)}"},
    };
    for (const Case& c : cases) {
        VxAgent a(f.p, false);
        a.requestedColorSpace = KWColorSpaceHandle();
        a.setInputROI(KWRect<int>(0, 0, 20, 20));
        RecordingSource s;
        s.node = box(0, 0, 30, 30);
        const KWRect<double> r = c.crop;
        s.onPull = [r](VxAgent& child) {
            VxImagePolygon p;
            p.set(r, VxImagePolygon::kSoftEdge);
            child.outCrop(p);
        };
        NBRef<NBNode> n = a.getNimbrel(&s);
        ASSERT_TRUE(n);
        EXPECT_EQ(std::string(n->GetClassName()), c.tree) << treeText(n.get());
        EXPECT_EQ(polygonText(a.crop), c.cropAfter);
    }
    // A huge crop outside the region leaves nothing.
    VxAgent a(f.p, false);
    a.setInputROI(KWRect<int>(0, 0, 20, 20));
    RecordingSource s;
    s.node = box(0, 0, 30, 30);
    s.onPull = [](VxAgent& child) {
        VxImagePolygon p;
        p.set(KWRect<double>(-300000, 100, 600000, 5), VxImagePolygon::kSoftEdge);
        child.outCrop(p);
    };
    EXPECT_FALSE(a.getNimbrel(&s));
    EXPECT_FALSE(a.result);
}

TEST(VxAgentPull, BoundaryOfTheLastPull)
{
    Fixture f;
    VxAgent a(f.p, false);
    try {
        a.getBoundary();
        FAIL() << "no exception";
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "can't call getBoundary before getNimbrel");
    }
    RecordingSource infinite;
    infinite.node = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));
    a.getNimbrel(&infinite);
    try {
        a.getBoundary();
        FAIL() << "no exception";
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "getBoundary failed: infinite DOD");
    }
    RecordingSource bounded;
    bounded.node = box(2, 3, 12, 8);
    const Matrix pixel = scaling(2, 2);
    VxAgent b(f.p, &pixel, true);
    b.getNimbrel(&bounded);
    const KWRect<double> r = b.getBoundary();
    // The domain (2, 3, 10, 5) in pixels, back in image space.
    EXPECT_EQ(fmt(r.x) + " " + fmt(r.y) + " " + fmt(r.width) + " " + fmt(r.height), "1 1.5 5 2.5");
}

TEST(VxAgentPull, DomainAndExtentOfTheResult)
{
    Fixture f;
    VxAgent a(f.p, true);
    a.requestedColorSpace = KWColorSpaceHandle();
    EXPECT_EQ(rectText(a.getDOD()), "(0, 0, -1, -1)");
    EXPECT_TRUE(a.getExtent().isEmpty());
    RecordingSource s;
    s.node = box(2, 3, 12, 8);
    a.getNimbrel(&s);
    bool infinite = true;
    EXPECT_EQ(rectText(a.getDOD(&infinite)), "(2, 3, 10, 5)");
    EXPECT_FALSE(infinite);
    KWRect<double> b;
    bounds(a.getExtent().pos(), b);
    EXPECT_EQ(fmt(b.x) + " " + fmt(b.y) + " " + fmt(b.width) + " " + fmt(b.height), "2 3 10 5");
    s.node = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));
    a.getNimbrel(&s);
    a.getDOD(&infinite);
    EXPECT_TRUE(infinite);
    EXPECT_TRUE(a.getExtent().isAll());
}

TEST(VxAgentPull, PolygonsClippedByThePlanes)
{
    Fixture f;
    const Matrix pixel = scaling(2, 2);
    VxAgent a(f.p, &pixel, false);
    a.clipPlanes.add(KWVector4<double>(1, 0, 0, -5), 1); // x >= 5 in image space
    VxImagePolygon p;
    p.set(KWRect<double>(0, 0, 20, 20), VxImagePolygon::kSoftEdge);
    a.clipPolygon(p); // pixel space: x >= 10
    KWRect<double> b;
    bounds(p.pos(), b);
    EXPECT_EQ(fmt(b.x) + " " + fmt(b.width), "10 10");
    VxImagePolygon q;
    q.set(KWRect<double>(0, 0, 10, 10), VxImagePolygon::kSoftEdge);
    EXPECT_TRUE(a.projectAndClipPolygon(q, 0.0));
    bounds(q.pos(), b);
    EXPECT_EQ(fmt(b.x) + " " + fmt(b.y) + " " + fmt(b.width) + " " + fmt(b.height), "10 0 10 20");
}

// Every image space under every crop mode, with a parent agent that has
// matrices, an own transform, an input region and a clip plane, and a source
// that reduces the pixel transform, sets a crop and rasterises its edges.
TEST(VxAgentPull, GoldenPulls)
{
    Fixture f;
    f.p.setRasterizeEdges(true);
    const Matrix pixel = translation(4, 2) * scaling(2, 2);
    const Matrix filmToImage = translation(10, 20);
    const Matrix objectToImage = translation(30, 10) * rotationZ(30) * scaling(1.5, 1.5);
    const Matrix objectToWorld = translation(0, 0) * scaling(3, 3);
    const Matrix worldToFilm = translation(-1, -1);
    const Matrix filmToDocument = scaling(0.5, 0.5);

    static const char* kSpaces[] = {"default", "object", "film", "document"};
    static const char* kModes[] = {"polygon", "none", "parent", "rect"};
    std::ostringstream out;
    for (int space = 0; space < 4; ++space) {
        for (int mode = 0; mode < 4; ++mode) {
            VxAgent root(f.p, &pixel, false);
            root.filmToImage = &filmToImage;
            root.objectToImage = &objectToImage;
            root.objectToWorld = &objectToWorld;
            root.worldToFilm = &worldToFilm;
            root.filmToDocument = &filmToDocument;
            root.clipPlanes.add(KWVector4<double>(1, 0, 0, 5), 0); // x >= -5 in image space
            RecordingSource outer;
            VxAgent a(&outer, &root); // the parent of the pull, itself a child
            a.loadTransform(translation(1, 0));
            a.setInputROI(KWRect<int>(0, 0, 64, 48));
            a.cropMode = mode;
            a.requestedColorSpace = KWColorSpaceCache::sRGB();

            RecordingSource s(static_cast<VxImageSource::ImageSpace>(space), 3); // drops rotations
            s.edgesFiltered = false;
            s.node = box(0, 0, 16, 12);
            s.onPull = [](VxAgent& child) {
                VxImagePolygon tri;
                tri.append(KWVector3<double>(1, 1, 0), 0);
                tri.append(KWVector3<double>(15, 2, 0), 1);
                tri.append(KWVector3<double>(4, 11, 0), 0);
                child.outCrop(tri);
            };
            NBRef<NBNode> n = a.getNimbrel(&s);
            out << "== " << kSpaces[space] << " / " << kModes[mode] << "\n" << s.seen;
            out << "crop " << polygonText(a.crop) << "\n";
            out << "parent crop " << polygonText(root.crop) << "\n";
            out << "adopted pixel " << matrixText(*a.pixelTransform) << "\n";
            out << treeText(n.get());
        }
    }
    const std::string path = std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/agent_pulls.txt");
    if (plexa::test::updatingGoldenImages()) {
        std::ofstream(path) << out.str();
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out.str(), want);
}

} // namespace
