#include <Vantrix/VxAgent.h>

#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// Single-precision tolerances, widened to double.
constexpr double kAgentTol7 = 1.0000000116860974e-7;  // 1e-7f
constexpr double kAgentTol2x7 = 2.0000000233721948e-7; // 2e-7f
constexpr double kAgentTol8 = 9.99999993922529e-9;     // 1e-8f
constexpr float kAgentHalfHeightFilter = 0.70710677f;  // 1/sqrt(2) in single precision

[[noreturn]] void agentDivideByZero(const char* message)
{
    throw KWDivideByZeroException(message, "VxAgent", 0);
}

// The planar inverse, or the exception named by message.
Matrix agentInverse(const Matrix& m, const char* message, double tolerance = 0.0)
{
    Matrix out;
    if (!out.planarInverseZ(m, tolerance))
        agentDivideByZero(message);
    return out;
}

bool agentHasPlanes(const VxClipSet& set)
{
    return set.count() > 0;
}

// Two doubles side by side, and the lane masks their comparisons give.
using AgentPair = double __attribute__((vector_size(16)));
using AgentPairMask = long long __attribute__((vector_size(16)));

// Elements i and i + 1 of d.
AgentPair agentLoadPair(const double* d)
{
    AgentPair pair;
    std::memcpy(&pair, d, sizeof pair);
    return pair;
}

// The second elements of a and of b: {a[1], b[1]}.
AgentPair agentHighs(AgentPair a, AgentPair b)
{
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 1, 3);
#else
    return __builtin_shuffle(a, b, AgentPairMask{1, 3});
#endif
}

bool agentAllLanes(AgentPairMask mask)
{
    return (mask[0] & mask[1]) == -1;
}

bool agentNearlyEqual(const Matrix& a, const Matrix& b)
{
    // Without early exits: the sixteen tests run two at a time.
    const double* x = a.data();
    const double* y = b.data();
    const AgentPair tolerance = {kAgentTol7, kAgentTol7};
    const AgentPairMask magnitude = {0x7fffffffffffffffll, 0x7fffffffffffffffll};
    AgentPairMask near = {-1, -1};
#pragma GCC unroll 8
    for (int i = 0; i < 16; i += 2) {
        const AgentPairMask difference =
            reinterpret_cast<AgentPairMask>(agentLoadPair(x + i) - agentLoadPair(y + i)) & magnitude; // |x − y|
        near &= reinterpret_cast<AgentPair>(difference) < tolerance; // a NaN element counts as a difference
    }
    return agentAllLanes(near);
}

// Whether the two matrices have equal elements (+0 and −0 count as equal, a
// NaN as unequal), two at a time.
bool agentEqualElements(const Matrix& a, const Matrix& b)
{
    const double* x = a.data();
    const double* y = b.data();
    AgentPairMask equal = {-1, -1};
#pragma GCC unroll 8
    for (int i = 0; i < 16; i += 2)
        equal &= agentLoadPair(x + i) == agentLoadPair(y + i);
    return agentAllLanes(equal);
}

// out = the planar inverse of m, as KWMatrix44Tmpl::planarInverseZ gives it
// (its formulas, in its order, so the same bits); false, out unchanged, when
// it fails. A determinant of exactly 1 (a whole translation, a scale and its
// reciprocal) divides nothing, x / 1 being x: the cofactors are the inverse.
bool agentPlanarInverseZ(const Matrix& m, Matrix& out, double tolerance)
{
    const double* a = m.data();
    const double n00 = a[0], n01 = a[1], n02 = a[3];
    const double n10 = a[4], n11 = a[5], n12 = a[7];
    const double n20 = a[12], n21 = a[13], n22 = a[15];

    const double c00 = n11 * n22 - n12 * n21;
    const double c01 = -(n10 * n22 - n12 * n20);
    const double c02 = n10 * n21 - n11 * n20;
    const double det = n00 * c00 + n01 * c01 + n02 * c02;
    if (det == 0 || tolerance > std::abs(det))
        return false;

    const double c10 = -(n01 * n22 - n02 * n21);
    const double c11 = n00 * n22 - n02 * n20;
    const double c12 = -(n00 * n21 - n01 * n20);
    const double c20 = n01 * n12 - n02 * n11;
    const double c21 = -(n00 * n12 - n02 * n10);
    const double c22 = n00 * n11 - n01 * n10;
    if (det != 1.0) {
        // The cofactors were worked out once; the library would work them
        // out again before dividing.
        const AgentPair rows[8] = {{c00 / det, c10 / det}, {0.0, c20 / det}, {c01 / det, c11 / det},
                                   {0.0, c21 / det},       {0.0, 0.0},       {0.0, 0.0},
                                   {c02 / det, c12 / det}, {0.0, c22 / det}};
        std::memcpy(out.data(), rows, sizeof rows);
        return true;
    }
    // Written two elements at a time: the product that follows reads the
    // inverse in pairs, and a pair is handed on only from a store as wide.
    const AgentPair rows[8] = {{c00, c10}, {0.0, c20}, {c01, c11}, {0.0, c21},
                               {0.0, 0.0}, {0.0, 0.0}, {c02, c12}, {0.0, c22}};
    std::memcpy(out.data(), rows, sizeof rows);
    return true;
}

// The x/y bounds of a polygon's vertices.
KWRect<double> agentBounds(const VxPolygon& p)
{
    KWRect<double> r;
    bounds(p.pos(), r);
    return r;
}

// out = a × b, written straight into out (which must be neither a nor b).
// Each output row is worked out two elements at a time; every element is
// still ((a0·b0 + a1·b1) + a2·b2) + a3·b3, the sums of the library's product
// in the same order, so both give the same bits.
void agentMultiply(const Matrix& a, const Matrix& b, Matrix& out)
{
    const double* x = a.data();
    const double* y = b.data();
    double* o = out.data();
    // b's rows in registers, each as two pairs; each row of the product is
    // written as it is worked out.
    const AgentPair b0l = agentLoadPair(y), b0h = agentLoadPair(y + 2);
    const AgentPair b1l = agentLoadPair(y + 4), b1h = agentLoadPair(y + 6);
    const AgentPair b2l = agentLoadPair(y + 8), b2h = agentLoadPair(y + 10);
    const AgentPair b3l = agentLoadPair(y + 12), b3h = agentLoadPair(y + 14);
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        const double* in = x + 4 * r;
        const double a0 = in[0], a1 = in[1], a2 = in[2], a3 = in[3];
        const AgentPair low = a0 * b0l + a1 * b1l + a2 * b2l + a3 * b3l;
        const AgentPair high = a0 * b0h + a1 * b1h + a2 * b2h + a3 * b3h;
        std::memcpy(o + 4 * r, &low, sizeof low);
        std::memcpy(o + 4 * r + 2, &high, sizeof high);
    }
}

// Whether every element is finite and none is −0. Multiplying such a matrix
// by the identity (on either side) gives exactly its own elements: each sum
// holds the element once and otherwise only zeros of either sign, and a sum
// with a +0 or a non-zero term in it keeps no −0.
bool agentPlainElements(const Matrix& m)
{
    // Two elements at a time, by bits gathered over all sixteen: x − x is +0
    // (no bit set) exactly for finite x and NaN otherwise, and x + 0 has the
    // bits of x except for −0, which it makes +0.
    const double* d = m.data();
    AgentPairMask odd = {0, 0};
#pragma GCC unroll 8
    for (int i = 0; i < 16; i += 2) {
        const AgentPair x = agentLoadPair(d + i);
        const AgentPairMask bits = reinterpret_cast<AgentPairMask>(x);
        odd |= reinterpret_cast<AgentPairMask>(x - x) | (bits ^ reinterpret_cast<AgentPairMask>(x + 0.0));
    }
    return (odd[0] | odd[1]) == 0;
}

// The bundle of one pull, one block on the pulling thread's stack: nested
// pulls take a block each and no pull pays for the heap. Only the matrices
// a pull reads before writing are set to the identity (see getNimbrel).
static_assert(std::is_trivially_copyable_v<Matrix> && std::is_trivially_destructible_v<Matrix>);

struct VxAgentPullBundle {
    VxAgentPullBundle() = default;
    VxAgentPullBundle(const VxAgentPullBundle&) = delete;
    VxAgentPullBundle& operator=(const VxAgentPullBundle&) = delete;
    Matrix* m() { return reinterpret_cast<Matrix*>(storage); }
    alignas(VxAgent_getNimbrel_Matrixes) unsigned char storage[sizeof(VxAgent_getNimbrel_Matrixes)];
};

const Matrix& agentIdentity()
{
    static const Matrix identity;
    return identity;
}

bool agentIsIdentity(const Matrix& m)
{
    return std::memcmp(m.data(), agentIdentity().data(), sizeof(double) * 16) == 0;
}

// The identity with its third diagonal element +0: the planar inverse of a
// matrix keeps nothing of z.
Matrix agentFlatIdentity()
{
    Matrix flat;
    flat[2][2] = 0.0;
    return flat;
}

// The matrices an object-space pull derives from an exact identity
// object-to-image matrix, worked out once exactly as a pull works them out.
struct VxAgentObjectIdentity {
    VxAgentObjectIdentity()
    {
        imageToObject.planarInverseZ(agentIdentity(), kAgentTol8);
        agentMultiply(imageToObject, agentIdentity(), imageToObjectTimesIdentity);
        timesIdentityIsIdentity = agentIsIdentity(imageToObjectTimesIdentity);
        const Matrix flat = agentFlatIdentity();
        timesIdentityIsFlat =
            std::memcmp(imageToObjectTimesIdentity.data(), flat.data(), sizeof(double) * 16) == 0;
    }
    Matrix imageToObject;              // inv(I)
    Matrix imageToObjectTimesIdentity; // inv(I) × I
    bool timesIdentityIsIdentity;      // whether inv(I) × I has exactly the bits of I
    bool timesIdentityIsFlat;          // whether it has exactly the bits of agentFlatIdentity
};

const VxAgentObjectIdentity& agentObjectIdentity()
{
    static const VxAgentObjectIdentity k;
    return k;
}

// out = a × I, as the product gives it (out must not be a).
void agentTimesIdentity(const Matrix& a, Matrix& out)
{
    if (agentPlainElements(a))
        out = a;
    else
        agentMultiply(a, agentIdentity(), out);
}

// out = a × F, F the flat identity (agentFlatIdentity), as the product gives
// it (out must not be a). For plain elements (see agentPlainElements) the
// product keeps a's columns 0, 1 and 3: each sum holds the element once and
// otherwise only zeros. Column 2 sums four products with +0, each −0 exactly
// when its element is negative, so it is −0 where all four elements of the
// row are negative and +0 otherwise.
void agentTimesFlatIdentity(const Matrix& a, Matrix& out)
{
    if (!agentPlainElements(a)) {
        agentMultiply(a, agentFlatIdentity(), out);
        return;
    }
    // Written two elements at a time, as the equivalence test after it reads
    // them.
    AgentPair rows[8];
    for (int r = 0; r < 4; ++r) {
        const double* row = a[r];
        const bool negative = row[0] < 0 && row[1] < 0 && row[2] < 0 && row[3] < 0;
        rows[2 * r] = AgentPair{row[0], row[1]};
        rows[2 * r + 1] = AgentPair{negative ? -0.0 : 0.0, row[3]};
    }
    std::memcpy(out.data(), rows, sizeof rows);
}

// For the steps that work M4 and M5 out in a pull's bundle: without an own
// transform the pull left both as the identity outside the bundle, and they
// are put there now. Inlined, so that m4 and m5 stay in registers.
[[gnu::always_inline]] inline void agentIdentityIntoBundle(Matrix* M, bool ownTransform, const Matrix*& m4,
                                                           const Matrix*& m5)
{
    if (ownTransform)
        return;
    M[4] = agentIdentity();
    M[5] = agentIdentity();
    m4 = &M[4];
    m5 = &M[5];
}

// out = a × b × c through scratch (none of them out or scratch).
void agentMultiply3(const Matrix& a, const Matrix& b, const Matrix& c, Matrix& scratch, Matrix& out)
{
    agentMultiply(a, b, scratch);
    agentMultiply(scratch, c, out);
}

// Whether two matrices act alike on the plane z = 0 (KWMath::equivalent2D).
// Exactly equal ones are found without the normalising comparison, and so
// are pairs whose planar elements point in clearly different directions.
bool agentEquivalent2D(const Matrix& a, const Matrix& b)
{
    const double* x = a.data();
    const double* y = b.data();
    // The library's answer is true when the nine planar elements agree
    // within the tolerance t as they are, or once each set is divided by its
    // length (one set's sign flipped when their dot product is negative).
    // Agreeing normalised sets u and v have |u − v|² ≤ 9t², and
    // |u − v|² = 2 − 2|a·b| / (|a| |b|): so (a·b)² ≥ |a|² |b|² (1 − 9t²).
    // A pair far below that, whose elements also differ by more than t as
    // they are, is answered false here without roots or divisions. Lengths
    // are kept well inside the range where the products cannot overflow or
    // lose precision, and NaN fails every test below, so such pairs go to
    // the library.
    //
    // Apart pairs are never exactly equal, so this test goes first; the
    // planar elements are taken two at a time (the last one alone). The
    // order of the sums does not matter against a margin of 1e-6.
    constexpr double kTolerance = kAgentTol7;
    const AgentPairMask magnitude = {0x7fffffffffffffffll, 0x7fffffffffffffffll};
    const AgentPair tolerance = {kTolerance, kTolerance};
    AgentPairMask apartLanes = {0, 0};
    AgentPair la = {0, 0}, lb = {0, 0}, dot = {0, 0};
    const auto add = [&](AgentPair p, AgentPair q) {
        const AgentPair d = reinterpret_cast<AgentPair>(reinterpret_cast<AgentPairMask>(p - q) & magnitude);
        apartLanes |= d > tolerance;
        la += p * p;
        lb += q * q;
        dot += p * q;
    };
    add(agentLoadPair(x), agentLoadPair(y));           // 0, 1
    add(agentLoadPair(x + 4), agentLoadPair(y + 4));   // 4, 5
    add(agentLoadPair(x + 12), agentLoadPair(y + 12)); // 12, 13
    // Elements 3 and 7 from the pairs (2, 3) and (6, 7): a load that
    // straddles two pairs is not handed on from the stores that just wrote
    // them.
    add(agentHighs(agentLoadPair(x + 2), agentLoadPair(x + 6)),
        agentHighs(agentLoadPair(y + 2), agentLoadPair(y + 6)));
    add(AgentPair{x[15], 0.0}, AgentPair{y[15], 0.0});
    const bool apart = (apartLanes[0] | apartLanes[1]) != 0;
    const double sa = la[0] + la[1], sb = lb[0] + lb[1], sd = dot[0] + dot[1];
    constexpr double kLow = 1e-12, kHigh = 1e100;
    if (apart && sa >= kLow && sa <= kHigh && sb >= kLow && sb <= kHigh && sd * sd < sa * sb * (1.0 - 1e-6))
        return false;
    if (agentEqualElements(a, b))
        return true;
    return KWMath::equivalent2D(a, b);
}

KWRect<double> agentRect(const KWRect<int>& r)
{
    return KWRect<double>(r.x, r.y, r.width, r.height);
}

} // namespace

// ---------------------------------------------------------------------------
// Data records

VxAgentData::VxAgentData() = default;

VxAgentData::~VxAgentData()
{
    delete next;
}

VxAgentTransformData::VxAgentTransformData() = default;
VxAgentTransformData::~VxAgentTransformData() = default;

VxAgentMatrixData::VxAgentMatrixData(const KWMatrix44Tmpl<double>& matrix) : m(matrix) {}
VxAgentMatrixData::~VxAgentMatrixData() = default;

// ---------------------------------------------------------------------------
// Shared statics

const KWMatrix44Tmpl<double>* VxAgent::getIdentity()
{
    // Made once and never freed: agents of any thread point at it.
    static const Matrix* const identity = new Matrix();
    return identity;
}

const VxClipSet& VxAgent::getEmptyClipSet()
{
    static const VxClipSet empty;
    return empty;
}

// ---------------------------------------------------------------------------
// Construction

void VxAgent::pointAllAtIdentity()
{
    const Matrix* id = getIdentity();
    pixelTransform = filmToImage = objectToImage = imageToWorld = objectToWorld = eyeToWorld = worldToFilm =
        objectToEye0 = filmToDocument = id;
}

VxAgent::VxAgent(const VxRenderParameters& parameters, bool noCrop)
    : cropMode(noCrop ? kCropNone : kCropToPolygon), renderParameters(&parameters),
      requestedColorSpace(parameters.getWorkingColorSpace())
{
    pointAllAtIdentity();
}

VxAgent::VxAgent(const VxRenderParameters& parameters, const Matrix* pixel, bool noCrop)
    : VxAgent(parameters, noCrop)
{
    if (pixel)
        pixelTransform = pixel;
}

VxAgent::VxAgent(VxImageSource* s, const VxRenderParameters& parameters)
    : source(s), cropMode(kCropToPolygon), renderParameters(&parameters),
      requestedColorSpace(parameters.getWorkingColorSpace())
{
    pointAllAtIdentity();
    if (s) {
        pixelTransformSupport = s->pixelTransformSupport(parameters);
        imageSpace = s->imageSpace();
    }
}

VxAgent::VxAgent(VxImageSource* s, VxAgent* p)
    : parent(p), source(s), cropMode(kCropToPolygon), renderParameters(p ? p->renderParameters : nullptr),
      requestedColorSpace(p ? p->requestedColorSpace : KWColorSpaceHandle())
{
    if (!p)
        throw_KWNullPointerException(false);
    if (agentHasPlanes(p->clipPlanes))
        clipPlanes = p->clipPlanes;
    if (s) {
        pixelTransformSupport = s->pixelTransformSupport(*renderParameters);
        imageSpace = s->imageSpace();
    }
    clientROI = p->clientROI;
    objectClipPlanes = p->objectClipPlanes;
    worldClipPlanes = p->worldClipPlanes;
    pixelTransform = p->pixelTransform;
    filmToImage = p->filmToImage;
    objectToImage = p->objectToImage;
    imageToWorld = p->imageToWorld;
    objectToWorld = p->objectToWorld;
    eyeToWorld = p->eyeToWorld;
    worldToFilm = p->worldToFilm;
    objectToEye0 = p->objectToEye0;
    filmToDocument = p->filmToDocument;
    worldToGroup = p->worldToGroup;
    rendererFlag = p->rendererFlag;
    reflectionPass = p->reflectionPass;
    // The source is asked only when there is something to inherit.
    useSourcePixelSpace = p->useSourcePixelSpace && s && s->inheritUseSourcePixelSpace();
}

VxAgent::VxAgent(const VxAgent& o)
    : parent(o.parent), source(o.source), lastSource(o.lastSource), pixelTransformFixer(o.pixelTransformFixer),
      cropMode(o.cropMode), pixelTransformSupport(o.pixelTransformSupport), imageSpace(o.imageSpace),
      useSourcePixelSpace(o.useSourcePixelSpace), renderParameters(o.renderParameters), inputROISet(o.inputROISet),
      inputROI(o.inputROI), clientROISet(o.clientROISet), clientROI(o.clientROI), clipPlanes(o.clipPlanes),
      objectClipPlanes(o.objectClipPlanes), worldClipPlanes(o.worldClipPlanes), pixelTransform(o.pixelTransform),
      filmToImage(o.filmToImage), objectToImage(o.objectToImage), imageToWorld(o.imageToWorld),
      objectToWorld(o.objectToWorld), eyeToWorld(o.eyeToWorld), worldToFilm(o.worldToFilm),
      objectToEye0(o.objectToEye0), filmToDocument(o.filmToDocument), worldToGroup(o.worldToGroup),
      rendererFlag(o.rendererFlag), reflectionPass(o.reflectionPass),
      requestedColorSpace(o.requestedColorSpace)
{
}

VxAgent::~VxAgent()
{
    delete transform;
    delete dataStack;
}

void VxAgent::addData(VxAgentData* record)
{
    if (!record)
        return;
    VxAgentData* last = record;
    while (last->next)
        last = last->next;
    last->next = dataStack;
    dataStack = record;
}

// ---------------------------------------------------------------------------
// Own transform

void VxAgent::loadTransform(const Matrix& m)
{
    if (!transform)
        transform = new Matrix(m);
    else
        *transform = m;
}

void VxAgent::multTransform(const Matrix& m)
{
    if (transform)
        *transform = *transform * m;
    else
        loadTransform(m);
}

void VxAgent::clearTransform()
{
    delete transform;
    transform = nullptr;
}

// ---------------------------------------------------------------------------
// Spaces

void VxAgent::setImageSpace(VxImageSource::ImageSpace space)
{
    switch (space) {
    case VxImageSource::kImageSpaceDefault:
        pointAllAtIdentity();
        return;
    case VxImageSource::kImageSpaceObject: {
        if (objectToImage->isIdentity())
            return;
        // Everything that can throw happens before anything changes.
        const Matrix inverse = agentInverse(*objectToImage, "getImageToObjectTransform: failed to invert");
        auto* record = new VxAgentTransformData();
        record->m[0] = *pixelTransform * *objectToImage;
        record->m[1] = inverse * *filmToImage;
        record->m[3] = *objectToWorld;
        addData(record);
        pixelTransform = &record->m[0];
        filmToImage = &record->m[1];
        objectToImage = &record->m[2];
        imageToWorld = &record->m[3];
        return;
    }
    case VxImageSource::kImageSpaceFilm:
    case VxImageSource::kImageSpaceDocument: {
        const bool document = space == VxImageSource::kImageSpaceDocument;
        if (filmToImage->is2Didentity() && (!document || filmToDocument->is2Didentity()))
            return;
        auto record = std::make_unique<VxAgentTransformData>();
        Matrix& a = record->m[0];
        Matrix& b = record->m[1];
        Matrix& c = record->m[2];
        Matrix& d = record->m[3];
        a = *pixelTransform * *filmToImage;
        c = *worldToFilm * *objectToWorld;
        d = *imageToWorld * *filmToImage;
        if (document) {
            const Matrix e = getDocumentToFilmTransform();
            a = a * e;
            b = *filmToDocument;
            c = *filmToDocument * c;
            d = d * e;
        }
        VxAgentTransformData* r = record.release();
        addData(r);
        pixelTransform = &r->m[0];
        filmToImage = &r->m[1];
        objectToImage = &r->m[2];
        imageToWorld = &r->m[3];
        return;
    }
    }
}

void VxAgent::setPixelTransform(const Matrix& m)
{
    if (agentNearlyEqual(m, *pixelTransform))
        return;
    auto* record = new VxAgentMatrixData(m);
    addData(record);
    pixelTransform = &record->m;
}

// ---------------------------------------------------------------------------
// Transform queries

KWMatrix44Tmpl<double> VxAgent::getObjectToFilmTransform() const
{
    return *worldToFilm * *objectToWorld;
}
void VxAgent::getObjectToFilmTransform(Matrix& out) const
{
    out = getObjectToFilmTransform();
}

KWMatrix44Tmpl<double> VxAgent::getFilmToWorldTransform() const
{
    return *imageToWorld * *filmToImage;
}
void VxAgent::getFilmToWorldTransform(Matrix& out) const
{
    out = getFilmToWorldTransform();
}

KWMatrix44Tmpl<double> VxAgent::getFilmToImageTransform() const
{
    return *filmToImage;
}
void VxAgent::getFilmToImageTransform(Matrix& out) const
{
    out = *filmToImage;
}

KWMatrix44Tmpl<double> VxAgent::getImageToFilmTransform() const
{
    return agentInverse(*filmToImage, "getImageToFilmTransform: failed to invert");
}
void VxAgent::getImageToFilmTransform(Matrix& out) const
{
    out = getImageToFilmTransform();
}

KWMatrix44Tmpl<double> VxAgent::getObjectToImageTransform() const
{
    return *objectToImage;
}
void VxAgent::getObjectToImageTransform(Matrix& out) const
{
    out = *objectToImage;
}

KWMatrix44Tmpl<double> VxAgent::getImageToObjectTransform() const
{
    return agentInverse(*objectToImage, "getImageToObjectTransform: failed to invert");
}
void VxAgent::getImageToObjectTransform(Matrix& out) const
{
    out = getImageToObjectTransform();
}

KWMatrix44Tmpl<double> VxAgent::getImageToObjectTransform(double tolerance, bool* ok) const
{
    Matrix out;
    getImageToObjectTransform(out, tolerance, ok);
    return out;
}
void VxAgent::getImageToObjectTransform(Matrix& out, double tolerance, bool* ok) const
{
    Matrix inverse;
    const bool done = inverse.planarInverseZ(*objectToImage, tolerance);
    out = inverse;
    if (ok)
        *ok = done;
}

KWMatrix44Tmpl<double> VxAgent::getFilmToObjectTransform() const
{
    return getImageToObjectTransform() * *filmToImage;
}
void VxAgent::getFilmToObjectTransform(Matrix& out) const
{
    out = getFilmToObjectTransform();
}

KWMatrix44Tmpl<double> VxAgent::getObjectToWorldTransform() const
{
    return *objectToWorld;
}
void VxAgent::getObjectToWorldTransform(Matrix& out) const
{
    out = *objectToWorld;
}

KWMatrix44Tmpl<double> VxAgent::getImageToWorldTransform() const
{
    return *imageToWorld;
}
void VxAgent::getImageToWorldTransform(Matrix& out) const
{
    out = *imageToWorld;
}

KWMatrix44Tmpl<double> VxAgent::getWorldToImageTransform() const
{
    return *filmToImage * *worldToFilm;
}
void VxAgent::getWorldToImageTransform(Matrix& out) const
{
    out = getWorldToImageTransform();
}

KWMatrix44Tmpl<double> VxAgent::getWorldToObjectTransform() const
{
    return getImageToObjectTransform() * *filmToImage * *worldToFilm;
}
void VxAgent::getWorldToObjectTransform(Matrix& out) const
{
    out = getWorldToObjectTransform();
}

KWMatrix44Tmpl<double> VxAgent::getEyeToWorldTransform() const
{
    return *eyeToWorld;
}
void VxAgent::getEyeToWorldTransform(Matrix& out) const
{
    out = *eyeToWorld;
}

KWMatrix44Tmpl<double> VxAgent::getWorldToFilmTransform() const
{
    return *worldToFilm;
}
void VxAgent::getWorldToFilmTransform(Matrix& out) const
{
    out = *worldToFilm;
}

KWMatrix44Tmpl<double> VxAgent::getObjectToEye0Transform() const
{
    return *objectToEye0;
}
void VxAgent::getObjectToEye0Transform(Matrix& out) const
{
    out = *objectToEye0;
}

const KWMatrix44Tmpl<double>& VxAgent::getFilmToDocumentTransform() const
{
    return *filmToDocument;
}

KWMatrix44Tmpl<double> VxAgent::getDocumentToFilmTransform() const
{
    Matrix out;
    getDocumentToFilmTransform(out);
    return out;
}
bool VxAgent::getDocumentToFilmTransform(Matrix& out) const
{
    return out.planarInverseZ(*filmToDocument, 0.0);
}

KWMatrix44Tmpl<double> VxAgent::getDocumentToImageTransform() const
{
    return *filmToImage * getDocumentToFilmTransform();
}
void VxAgent::getDocumentToImageTransform(Matrix& out) const
{
    out = getDocumentToImageTransform();
}

KWMatrix44Tmpl<double> VxAgent::getImageToDocumentTransform() const
{
    return *filmToDocument * getImageToFilmTransform();
}
void VxAgent::getImageToDocumentTransform(Matrix& out) const
{
    out = getImageToDocumentTransform();
}

KWMatrix44Tmpl<double> VxAgent::getObjectToPixelTransform() const
{
    return *pixelTransform * *objectToImage;
}
void VxAgent::getObjectToPixelTransform(Matrix& out) const
{
    out = getObjectToPixelTransform();
}

KWMatrix44Tmpl<double> VxAgent::getPixelToObjectTransform() const
{
    const Matrix imageToObject = getImageToObjectTransform();
    return imageToObject * getInversePixelTransform();
}
void VxAgent::getPixelToObjectTransform(Matrix& out) const
{
    out = getPixelToObjectTransform();
}

KWMatrix44Tmpl<double> VxAgent::getInversePixelTransform(double tolerance) const
{
    return agentInverse(*pixelTransform, "VxAgent::getInversePixelTransform", tolerance);
}
void VxAgent::getInversePixelTransform(Matrix& out, double tolerance) const
{
    out = getInversePixelTransform(tolerance);
}

KWMatrix44Tmpl<double> VxAgent::getClientPixelTransform() const
{
    if (!parent)
        return Matrix();
    return clientTransform ? *parent->pixelTransform * *clientTransform : *parent->pixelTransform;
}
void VxAgent::getClientPixelTransform(Matrix& out) const
{
    out = getClientPixelTransform();
}

KWMatrix44Tmpl<double> VxAgent::getInverseClientPixelTransform() const
{
    if (!parent)
        return Matrix();
    const Matrix parentInverse = parent->getInversePixelTransform();
    if (!clientTransform)
        return parentInverse;
    return agentInverse(*clientTransform, "getInverseClientPixelTransform: failed to invert") * parentInverse;
}
void VxAgent::getInverseClientPixelTransform(Matrix& out) const
{
    out = getInverseClientPixelTransform();
}

KWMatrix44Tmpl<double> VxAgent::getFaceCameraTransform() const
{
    Matrix m = *objectToEye0;
    m.orthoNormalize();
    Matrix out;
    if (out.planarInverseW(m, 0.0))
        return out;
    // A flat frame: rebuild the third row from the first two.
    const double* r0 = m[0];
    const double* r1 = m[1];
    m[2][0] = r0[1] * r1[2] - r0[2] * r1[1];
    m[2][1] = r0[2] * r1[0] - r0[0] * r1[2];
    m[2][2] = r0[0] * r1[1] - r0[1] * r1[0];
    m[2][3] = 0.0;
    out.planarInverseW(m, 0.0);
    return out;
}
void VxAgent::getFaceCameraTransform(Matrix& out) const
{
    out = getFaceCameraTransform();
}

// ---------------------------------------------------------------------------
// Clip planes

VxClipSet VxAgent::get2DClipPlanes() const
{
    VxClipSet flat = clipPlanes;
    flat.flatten(KWVector4<double>(0.0, 0.0, 1.0, 0.0));
    return flat;
}

const VxClipSet& VxAgent::getObjectClipPlanes() const
{
    return objectClipPlanes ? *objectClipPlanes : getEmptyClipSet();
}

const VxClipSet& VxAgent::getWorldClipPlanes() const
{
    return worldClipPlanes ? *worldClipPlanes : getEmptyClipSet();
}

// ---------------------------------------------------------------------------
// Region of interest

void VxAgent::setInputROI(const KWRect<int>& roi)
{
    inputROI = roi;
    inputROISet = true;
}

void VxAgent::clearInputROI()
{
    inputROISet = false;
    inputROI.width = -1;
    inputROI.height = -1;
}

void VxAgent::passROI()
{
    if (!parent)
        return;
    inputROISet = parent->inputROISet;
    inputROI = parent->inputROI;
}

void VxAgent::setImpliedROI(const KWRect<double>& roi)
{
    if (inputROI.width > 0 && inputROI.height > 0)
        return;
    inputROI = KWRect<int>(static_cast<int>(roi.x), static_cast<int>(roi.y), static_cast<int>(roi.width),
                           static_cast<int>(roi.height));
    inputROISet = true;
}

void VxAgent::setClientROI(const KWRect<int>& roi)
{
    clientROI = roi;
    clientROISet = true;
}

void VxAgent::computeROI(const Matrix& m, VxAgent& child)
{
    Matrix inverse;
    try {
        inverse = getInversePixelTransform();
    } catch (const KWDivideByZeroException&) {
        return;
    }
    const Matrix a = *child.pixelTransform * m * inverse;
    KWRect<double> r = agentRect(inputROI);
    child.clientROISet = a.transformRect(r, r);
    if (!child.clientROISet)
        return;
    const int x0 = static_cast<int>(std::floor(r.x + kAgentTol2x7));
    const int y0 = static_cast<int>(std::floor(r.y + kAgentTol2x7));
    const int x1 = static_cast<int>(std::ceil(r.x + r.width - kAgentTol7));
    const int y1 = static_cast<int>(std::ceil(r.y + r.height - kAgentTol7));
    child.clientROI = KWRect<int>(x0, y0, x1 - x0, y1 - y0);
}

// ---------------------------------------------------------------------------
// Other state

void VxAgent::setFilterSize(float x, float y)
{
    filterSize = KWVector2<float>(x, y);
}

void VxAgent::setRequestedColorSpace(const KWColorSpaceHandle& space)
{
    requestedColorSpace = space;
}

void VxAgent::setActualColorSpace(const KWColorSpaceHandle& space)
{
    actualColorSpace = space;
}

KWColorSpaceHandle VxAgent::getActualColorSpace() const
{
    if (actualColorSpace || !renderParameters)
        return actualColorSpace;
    return renderParameters->getWorkingColorSpace();
}

// ---------------------------------------------------------------------------
// Pulling

NBRenderer* VxAgent::getNimbrelRenderer() const
{
    return renderParameters ? renderParameters->getNimbrelRenderer() : nullptr;
}

bool VxAgent::rasterizeEdges() const
{
    return renderParameters && renderParameters->getRasterizeEdges();
}

void VxAgent::fixPixelTransform(VxAgent& a, Matrix* m)
{
    if (source)
        source->fixPixelTransform(a, m, *renderParameters);
}

NBRef<NBNode> VxAgent::conformToRequestedColorSpace(const NBRef<NBNode>& n)
{
    if (!requestedColorSpace)
        return n;
    // Nothing to draw stays nothing; only the colour space is noted. The
    // same space on both sides (both premultiplied) keeps the node as it is.
    const KWColorSpaceHandle& actual =
        actualColorSpace || !renderParameters ? actualColorSpace : renderParameters->getWorkingColorSpace();
    NBRef<NBNode> out = KWColorSpaceHandle::isSameColorSpace(actual, requestedColorSpace)
                            ? n
                            : VxNimbrel::createColorConformNode(n, actual, true, requestedColorSpace, true);
    if (actualColorSpace.getImpl() != requestedColorSpace.getImpl())
        actualColorSpace = requestedColorSpace;
    return out;
}

void VxAgent::conformResultToRequestedColorSpace()
{
    if (!requestedColorSpace)
        return;
    // As conformToRequestedColorSpace(result), without handing the result
    // out and back when it stays as it is.
    const KWColorSpaceHandle& actual =
        actualColorSpace || !renderParameters ? actualColorSpace : renderParameters->getWorkingColorSpace();
    if (!KWColorSpaceHandle::isSameColorSpace(actual, requestedColorSpace))
        result = VxNimbrel::createColorConformNode(result, actual, true, requestedColorSpace, true);
    if (actualColorSpace.getImpl() != requestedColorSpace.getImpl())
        actualColorSpace = requestedColorSpace;
}

namespace {

// makeNimbrelXForm(m, n) of an agent, for the pull's own steps to call
// without going through the exported members.
[[gnu::always_inline]] inline NBRef<NBNode> agentTransformNode(const VxAgent& agent, const Matrix& m,
                                                               const NBRef<NBNode>& n)
{
    const VxRenderParameters* p = agent.renderParameters;
    KWVector2<float> filter = agent.filterSize;
    const bool halfHeight = p && p->getRenderingTechnology().getUseHalfHeightFields();
    if (halfHeight && filter.x == 1.0f && filter.y == 1.0f)
        filter.y = kAgentHalfHeightFilter;
    const bool hq = p && p->getHighQualityResampling();
    const bool q2 = p && p->getLodBias();
    return VxNimbrel::createTransformNode(m, n, hq, hq, filter, q2);
}

// makeNimbrelXForm(m, filter, n): m divided by the length of its last row
// first, unless that length is too small or the division would change
// nothing.
[[gnu::always_inline]] inline NBRef<NBNode> agentNormalisedTransformNode(const VxAgent& agent, const Matrix& m,
                                                                         const NBRef<NBNode>& n)
{
    const double* w = m[3];
    const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
    if (!(length >= kAgentTol7))
        return agentTransformNode(agent, m, n);
    // A last row of length 1 (any affine matrix) divides nothing away: x / 1
    // is x for every number, so only a NaN, whose division may change its
    // bits, needs the division done.
    if (length == 1.0 && agentEqualElements(m, m)) // no element is NaN
        return agentTransformNode(agent, m, n);
    Matrix copy = m;
    for (int i = 0; i < 16; ++i)
        copy.data()[i] /= length;
    return agentTransformNode(agent, copy, n);
}

} // namespace

NBRef<NBNode> VxAgent::makeNimbrelXForm(const Matrix& m, const NBRef<NBNode>& n)
{
    return agentTransformNode(*this, m, n);
}

NBRef<NBNode> VxAgent::makeNimbrelXForm(const Matrix& m)
{
    return makeNimbrelXForm(m, NBRef<NBNode>());
}

NBRef<NBNode> VxAgent::makeNimbrelXForm(const Matrix& m, const KWVector2<float>&, const NBRef<NBNode>& n)
{
    return agentNormalisedTransformNode(*this, m, n);
}

NBRef<NBNode> VxAgent::makeNimbrelXForm(const Matrix& m, const KWVector2<float>& v)
{
    return makeNimbrelXForm(m, v, NBRef<NBNode>());
}

void VxAgent::outCrop(const VxImagePolygon& p)
{
    if (!parent)
        throw_KWNullPointerException(false);
    parent->crop = p;
}

void VxAgent::clipPolygon(VxImagePolygon& p)
{
    if (!agentHasPlanes(clipPlanes))
        return;
    const Matrix inverse = getInversePixelTransform();
    for (int i = 0; i < clipPlanes.count(); ++i)
        p.clip(inverse.transform_row(clipPlanes.plane(i)), clipPlanes.kind(i));
}

bool VxAgent::projectAndClipPolygon(VxImagePolygon& p, double)
{
    p.clip(clipPlanes);
    return ::transform(*pixelTransform, p);
}

namespace {

NBRect agentNodeDOD(NBRenderer* renderer, NBNode* node)
{
    // Without a renderer nothing bounds the node.
    return renderer ? renderer->GetDOD(node) : NBRectInfinite();
}

} // namespace

KWRect<int> VxAgent::getDOD(bool* infinite) const
{
    if (infinite)
        *infinite = false;
    if (!result)
        return KWRect<int>();
    const NBRect d = agentNodeDOD(getNimbrelRenderer(), result.get());
    if (NBRectIsInfinite(d)) {
        if (infinite)
            *infinite = true;
        return KWRect<int>();
    }
    return VxNimbrel::convertNBRect(d);
}

VxPolygon VxAgent::getExtent() const
{
    if (crop.size() > 0)
        return crop;
    VxPolygon extent;
    if (!result)
        return extent;
    bool infinite = false;
    const KWRect<int> d = getDOD(&infinite);
    if (infinite)
        extent.setAll();
    else if (d.width >= 0 && d.height >= 0)
        extent.set(agentRect(d));
    return extent;
}

KWRect<double> VxAgent::getBoundary()
{
    if (!lastSource)
        KW_THROW(KWException, "can't call getBoundary before getNimbrel");
    KWRect<double> r;
    int space = VxImageSource::kImageSpaceDefault;
    {
        VxAgent child(lastSource, this);
        space = child.imageSpace;
    }
    if (lastSource->getBoundary(*this, &r)) {
        if (!transform && (space == VxImageSource::kImageSpaceDefault || space == imageSpace))
            return r;
        Matrix x = transform ? *transform : Matrix();
        if (space == VxImageSource::kImageSpaceObject)
            x = x * *objectToImage;
        else if (space == VxImageSource::kImageSpaceFilm)
            x = x * *filmToImage;
        else if (space == VxImageSource::kImageSpaceDocument)
            x = x * *filmToImage * getDocumentToFilmTransform();
        KWRect<double> mapped;
        if (x.transformRect(r, mapped))
            return mapped;
    }
    bool infinite = false;
    const KWRect<int> g = getDOD(&infinite);
    if (infinite)
        KW_THROW(KWException, "getBoundary failed: infinite DOD");
    KWRect<double> out;
    if (!getInversePixelTransform().transformRect(agentRect(g), out))
        KW_THROW(KWException, "getBoundary failed");
    return out;
}

NBRef<NBNode> VxAgent::getNimbrelInColorSpace(VxImageSource* s, const KWColorSpaceHandle& space)
{
    VxAgentRequestedColorSpaceSentry sentry(*this, space);
    return getNimbrel(s);
}

namespace {

// Resets the parent's one-pull switch on every way out of a pull.
struct VxAgentPullGuard {
    bool& useSourcePixelSpace;
    ~VxAgentPullGuard() { useSourcePixelSpace = false; }
};

// A pull lends its child the parent's requested colour space instead of a
// counted copy: the child starts with the very handle, and the parent takes
// the child's back when the pull goes through, as a pull always does. Only
// the render's working colour space is lent, which the render parameters
// hold as well: a pull that ends early or by an exception, the child and
// the handle it held gone, gives the parent the parameters' own, the same
// space object it lent. Nothing reads a parent's request while its child
// pulls.
class VxAgentLentRequest {
public:
    explicit VxAgentLentRequest(VxAgent& parent) : parent(parent)
    {
        const VxRenderParameters* p = parent.renderParameters;
        lent = p && parent.requestedColorSpace &&
               parent.requestedColorSpace.getImpl() == p->getWorkingColorSpace().getImpl();
        if (lent)
            held = std::move(parent.requestedColorSpace);
    }
    VxAgentLentRequest(const VxAgentLentRequest&) = delete;
    VxAgentLentRequest& operator=(const VxAgentLentRequest&) = delete;
    ~VxAgentLentRequest()
    {
        if (!lent || settled)
            return;
        if (held)
            parent.requestedColorSpace = std::move(held); // the child was never made
        else
            parent.requestedColorSpace = parent.renderParameters->getWorkingColorSpace();
    }

    /// The child, just made from the parent without a request, takes the
    /// lent one.
    void lendTo(VxAgent& child)
    {
        if (lent)
            child.requestedColorSpace = std::move(held);
    }
    /// The pull went through: the parent's request becomes the child's.
    void settle(VxAgent& child)
    {
        parent.requestedColorSpace = std::move(child.requestedColorSpace);
        settled = true;
    }

private:
    VxAgent& parent;
    KWColorSpaceHandle held;
    bool lent = false;
    bool settled = false;
};

} // namespace

namespace {

// Where a pull's spaces stand once expressed in its source's image space:
// M4 and M5 (the inverse of the agent's own transform and the transform),
// the child's spaces, and whether M4 holds exactly the bits of the identity
// or of the flat identity.
struct VxAgentPullSpaces {
    const Matrix* m4;
    const Matrix* m5;
    const Matrix* childFilmToImage;
    const Matrix* childObjectToImage;
    const Matrix* childImageToWorld;
    bool m4Identity;
    bool m4Flat;
};

// Expresses the agent's spaces in the source's image space: M0 (the child's
// pixel transform) and, for the object, film and document spaces, M1 to M5;
// M11 to M14 serve as scratch. False when the object's plane cannot be
// inverted, which ends the pull.
[[gnu::always_inline]] inline bool agentExpressSpacesInSourceImageSpace(const VxAgent& a, int space, Matrix* M,
                                                                        VxAgentPullSpaces& s)
{
    const Matrix& identity = agentIdentity();
    switch (space) {
    case VxImageSource::kImageSpaceDocument: {
        agentIdentityIntoBundle(M, a.transform != nullptr, s.m4, s.m5);
        const Matrix e = a.getDocumentToFilmTransform();
        const Matrix imageToFilm = a.getImageToFilmTransform();
        M[0] = *a.pixelTransform * M[5] * *a.filmToImage * e;
        M[1] = *a.filmToDocument;
        M[2] = *a.filmToDocument * *a.worldToFilm * *a.objectToWorld;
        M[3] = *a.imageToWorld * *a.filmToImage * e;
        M[4] = *a.filmToDocument * imageToFilm * M[4];
        M[5] = M[5] * *a.filmToImage * e;
        s.m4Identity = false;
        break;
    }
    case VxImageSource::kImageSpaceFilm: {
        agentIdentityIntoBundle(M, a.transform != nullptr, s.m4, s.m5);
        const Matrix imageToFilm = a.getImageToFilmTransform();
        agentMultiply3(*a.pixelTransform, M[5], *a.filmToImage, M[11], M[0]);
        M[1] = identity;
        agentMultiply(*a.worldToFilm, *a.objectToWorld, M[2]);
        agentMultiply(*a.imageToWorld, *a.filmToImage, M[3]);
        agentMultiply(imageToFilm, M[4], M[11]);
        M[4] = M[11];
        agentMultiply(M[5], *a.filmToImage, M[11]);
        M[5] = M[11];
        s.m4Identity = false;
        break;
    }
    case VxImageSource::kImageSpaceObject: {
        const Matrix* const sharedIdentity = VxAgent::getIdentity();
        if (!a.transform && (a.objectToImage == sharedIdentity || agentIsIdentity(*a.objectToImage))) {
            // The agent's image space is the object's plane already (M4 and
            // M5 the identity): the products below come out as these.
            const VxAgentObjectIdentity& k = agentObjectIdentity();
            if (agentPlainElements(*a.pixelTransform)) {
                M[0] = *a.pixelTransform; // pixel × I × I
            } else {
                agentMultiply(*a.pixelTransform, identity, M[12]);
                agentMultiply(M[12], identity, M[0]);
            }
            if (a.filmToImage == sharedIdentity || agentIsIdentity(*a.filmToImage))
                s.childFilmToImage = &k.imageToObjectTimesIdentity;
            else
                agentMultiply(k.imageToObject, *a.filmToImage, M[1]);
            s.childObjectToImage = sharedIdentity;
            s.childImageToWorld = a.objectToWorld;
            s.m4 = &k.imageToObjectTimesIdentity; // inv(I) × I
            s.m4Identity = k.timesIdentityIsIdentity;
            s.m4Flat = k.timesIdentityIsFlat;
            break; // M5 = I × I = I
        }
        // The inverse with tolerance 1e-8 has the same elements as the plain
        // one and fails whenever the plain one does; either failure ends the
        // pull, so one inverse serves both uses.
        Matrix& imageToObject = M[11];
        if (!imageToObject.planarInverseZ(*a.objectToImage, kAgentTol8))
            return false;
        agentIdentityIntoBundle(M, a.transform != nullptr, s.m4, s.m5);
        agentMultiply3(*a.pixelTransform, M[5], *a.objectToImage, M[12], M[0]);
        agentMultiply(imageToObject, *a.filmToImage, M[1]);
        M[2] = identity;
        M[3] = *a.objectToWorld;
        agentMultiply(imageToObject, M[4], M[12]);
        M[4] = M[12];
        agentMultiply(M[5], *a.objectToImage, M[12]);
        M[5] = M[12];
        s.m4Identity = false;
        break;
    }
    default:
        if (a.transform)
            agentMultiply(*a.pixelTransform, *s.m5, M[0]);
        else
            agentTimesIdentity(*a.pixelTransform, M[0]); // M5 is the identity
        break;
    }
    return true;
}

} // namespace

NBRef<NBNode> VxAgent::getNimbrel(VxImageSource* s)
{
    // A pull replaces the previous result.
    result.reset();
    crop.vertices().clear();
    actualColorSpace = KWColorSpaceHandle();
    if (!s)
        return NBRef<NBNode>();

    // The pull's matrices, the one-pull switch, the lent request and the
    // child. Declared in this order, they are released child first, then the
    // request (given back), the switch and the matrices, also when an
    // exception leaves the pull.
    lastSource = s;
    // The pixel transform is read first thing below; its load may overlap
    // with the source's, which making the child starts.
    __builtin_prefetch(pixelTransform);
    __builtin_prefetch(reinterpret_cast<const char*>(pixelTransform) + sizeof(Matrix) - 1);
    VxAgentPullBundle bundle;
    Matrix* const M = bundle.m();
    const Matrix& identity = agentIdentity();
    VxAgentPullGuard guard{useSourcePixelSpace};
    const bool adopt = useSourcePixelSpace;
    VxAgentLentRequest request(*this);
    VxAgent child(s, this);
    request.lendTo(child);
    // M4 and M5 are read through m4 and m5. Without an own transform both are
    // the identity and stay out of the bundle until a step below works them
    // out there.
    const Matrix* m4 = &identity;
    const Matrix* m5 = &identity;
    if (transform) {
        M[4] = identity;
        M[4].planarInverseZ(*transform, 0.0); // left as the identity when singular
        M[5] = *transform;
        m4 = &M[4];
        m5 = &M[5];
    }
    // The agent's spaces expressed in the source's image space.
    const int space = child.imageSpace;
    VxAgentPullSpaces spaces{m4, m5, &M[1], &M[2], &M[3], !transform, false};
    if (!agentExpressSpacesInSourceImageSpace(*this, space, M, spaces))
        return NBRef<NBNode>();
    m4 = spaces.m4;
    m5 = spaces.m5;
    if (space == VxImageSource::kImageSpaceObject || space == VxImageSource::kImageSpaceFilm ||
        space == VxImageSource::kImageSpaceDocument) {
        child.filmToImage = spaces.childFilmToImage;
        child.objectToImage = spaces.childObjectToImage;
        child.imageToWorld = spaces.childImageToWorld;
    }
    child.pixelTransform = &M[0];
    child.clientTransform = m5;

    // The child's region of interest, again when the source changes the pixel
    // transform.
    if (inputROISet)
        computeROI(*m4, child);
    // M6 keeps the transform before the source's fix, for the region test
    // only.
    if (inputROISet)
        M[6] = M[0];
    s->fixPixelTransform(child, &M[0], *renderParameters);
    if (inputROISet && !agentNearlyEqual(M[0], M[6]))
        computeROI(*m4, child);

    // The child's clip planes, in its image space.
    if (space == VxImageSource::kImageSpaceObject && objectClipPlanes)
        child.clipPlanes = *objectClipPlanes;
    else if (agentHasPlanes(child.clipPlanes) && !m4->is2Didentity())
        ::transform(*m5, child.clipPlanes);

    // The source's own graph.
    result = s->getNimbrel(child);
    if (!result)
        return NBRef<NBNode>();

    // The child's pixel space seen from this agent's image space, adopted
    // when asked to.
    if (spaces.m4Identity)
        agentTimesIdentity(*child.pixelTransform, M[7]);
    else if (spaces.m4Flat)
        agentTimesFlatIdentity(*child.pixelTransform, M[7]);
    else
        agentMultiply(*child.pixelTransform, *m4, M[7]);
    if (adopt && !agentEquivalent2D(*pixelTransform, M[7])) {
        M[8] = M[7];
        if (pixelTransformFixer)
            pixelTransformFixer->fixPixelTransform(*this, &M[8], *renderParameters);
        else if (source)
            source->fixSourcePixelTransform(*this, &M[8], *renderParameters);
        setPixelTransform(M[8]);
    }

    // Resampling into this agent's pixel space.
    if (!agentEquivalent2D(*pixelTransform, M[7]) && !resampleResult(s, child, M))
        return NBRef<NBNode>();

    // The crop (none for an agent that does not crop).
    if (cropMode != kCropNone && !applyCrop())
        return NBRef<NBNode>();

    // The colour space asked for.
    request.settle(child);
    actualColorSpace = std::move(child.actualColorSpace);
    conformResultToRequestedColorSpace();
    return result;
}

bool VxAgent::resampleResult(VxImageSource* s, VxAgent& child, Matrix* M)
{
    if (!agentPlanarInverseZ(M[7], M[9], 0.0)) {
        // Nothing to resample: the pull goes on to the crop with no result.
        result.reset();
        return true;
    }
    agentMultiply(*pixelTransform, M[9], M[10]);
    if (crop.size() > 0)
        ::transform(M[10], crop);

    if (rasterizeEdges() && !s->filteredEdges()) {
        // The domain is only needed here: asking the renderer for it walks
        // the result's graph.
        const KWRect<int> r = VxNimbrel::convertNBRect(agentNodeDOD(getNimbrelRenderer(), result.get()));
        NBRef<NBTextureWrap> wrap(new NBTextureWrap(1));
        wrap->SetInput(0, result.get());
        wrap->SetCropRect(NBRectMake4i(static_cast<int>(std::floor(r.x - 20 + kAgentTol7)),
                                       static_cast<int>(std::floor(r.y - 20 + kAgentTol7)),
                                       static_cast<int>(std::ceil(r.x + static_cast<double>(r.width) + 20)),
                                       static_cast<int>(std::ceil(r.y + static_cast<double>(r.height) + 20))));
        result = wrap;

        constexpr double kLimit = 1048576.0;
        const double x0 = std::max<double>(r.x, -kLimit), x1 = std::min<double>(double(r.x) + r.width, kLimit);
        const double y0 = std::max<double>(r.y, -kLimit), y1 = std::min<double>(double(r.y) + r.height, kLimit);
        VxImagePolygon p;
        p.set(KWRect<double>(x0, y0, x1 - x0, y1 - y0), VxImagePolygon::kSoftEdge);
        if (crop.size() > 0) {
            crop.clip(p, M[7] * getInversePixelTransform());
        } else {
            VxClipSet k;
            if (child.imageSpace == VxImageSource::kImageSpaceObject && !agentHasPlanes(clipPlanes) &&
                objectClipPlanes) {
                k = *objectClipPlanes;
                ::transform(child.getInversePixelTransform(), k);
            } else {
                k = clipPlanes;
                ::transform(M[9], k);
            }
            p.clip(k);
            if (p.size() == 0) {
                result.reset();
                return false;
            }
            if (::transform(M[10], p)) {
                crop = p;
            } else if (inputROISet && M[11].planarInverseZ(M[10], 0.0)) {
                p.set(agentRect(r), VxImagePolygon::kSoftEdge);
                crop.set(KWRect<double>(inputROI.x - 2.0, inputROI.y - 2.0, inputROI.width + 4.0,
                                        inputROI.height + 4.0),
                         VxImagePolygon::kHardEdge);
                crop.clip(p, M[11]);
            }
        }
    }

    // Colour before resampling: resample in the working space.
    const KWColorSpaceHandle& working = renderParameters->getWorkingColorSpace();
    if (child.requestedColorSpace &&
        (renderParameters->getHighQualityResampling() ||
         KWColorSpaceHandle::isSameColorSpace(child.requestedColorSpace, working))) {
        // Converting between the same spaces (both premultiplied) gives the
        // node back: only a change of space adds a node.
        const KWColorSpaceHandle& actual = child.actualColorSpace ? child.actualColorSpace : working;
        if (!KWColorSpaceHandle::isSameColorSpace(actual, working))
            result = VxNimbrel::createColorConformNode(result, actual, true, working, true);
        if (child.actualColorSpace.getImpl() != working.getImpl())
            child.actualColorSpace = working;
    }
    result = agentNormalisedTransformNode(*this, M[10], result); // makeNimbrelXForm(M10, (1, 1), result)
    return true;
}

bool VxAgent::applyCrop()
{
    switch (cropMode) {
    case kCropToPolygon: {
        if (!result || crop.size() == 0)
            return true;
        if (inputROISet) {
            const KWRect<double> b = agentBounds(crop);
            if (std::max(b.width, b.height) > 100000.0) {
                crop.clip(agentRect(inputROI), VxImagePolygon::kSoftEdge);
                if (crop.size() == 0) {
                    result.reset();
                    return false;
                }
            }
            if (crop.contains(agentRect(inputROI)))
                return true;
        }
        result = cropToPolygon(getNimbrelRenderer(), result, crop, true, false, false);
        return true;
    }
    case kCropNone:
        return true;
    case kCropToParent:
        if (!parent)
            throw_KWNullPointerException(false);
        parent->crop = crop;
        return true;
    case kCropToRect: {
        if (!result || crop.size() == 0)
            return true;
        const KWRect<int> r = crop.getDOD(0.0);
        NBRef<NBNode> cropNode(new NBCrop(static_cast<float>(r.x), static_cast<float>(r.y),
                                          static_cast<float>(r.x + r.width), static_cast<float>(r.y + r.height)));
        cropNode->SetInput(0, result.get());
        result = cropNode;
        return true;
    }
    default:
        // A crop mode can come from outside input: refuse it instead of
        // stopping the program.
        kwAssertionFailed("bad cropMode", __FILE__, __LINE__);
    }
}

// ---------------------------------------------------------------------------
// Sentries

VxAgentRequestedColorSpaceSentry::VxAgentRequestedColorSpaceSentry(VxAgent& a)
    : agent(a), saved(a.requestedColorSpace)
{
}

VxAgentRequestedColorSpaceSentry::VxAgentRequestedColorSpaceSentry(VxAgent& a, const KWColorSpaceHandle& space)
    : agent(a), saved(a.requestedColorSpace)
{
    agent.requestedColorSpace = space;
}

VxAgentRequestedColorSpaceSentry::~VxAgentRequestedColorSpaceSentry()
{
    agent.requestedColorSpace = saved;
}

namespace {

// The sentry changes the render parameters shared by every agent of the
// render; agents themselves only read them.
VxRenderParameters& agentMutableParameters(VxAgent& agent)
{
    if (!agent.renderParameters)
        throw_KWNullPointerException(false);
    return const_cast<VxRenderParameters&>(*agent.renderParameters);
}

} // namespace

VxAgentRendererSentry::VxAgentRendererSentry(VxAgent& a, NBRenderer* renderer) : agent(a)
{
    VxRenderParameters& p = agentMutableParameters(agent);
    savedRenderer = p.getNimbrelRenderer();
    savedSoftware = !dynamic_cast<NBGLRenderer*>(savedRenderer.get());
    savedVirtualScreen = p.getRenderingTechnology().getVirtualScreen();
    p.setNimbrelRenderer(renderer);
    VxRenderingTechnology& t = p.getRenderingTechnology();
    if (auto* gl = dynamic_cast<NBGLRenderer*>(renderer)) {
        // The renderer draws on the virtual screen of its (shared) context.
        t.setIsCPU(false);
        t.setVirtualScreen(gl->GetVirtualScreen());
    } else {
        t.setIsCPU(true);
        t.setVirtualScreen(0);
    }
}

VxAgentRendererSentry::~VxAgentRendererSentry()
{
    VxRenderParameters& p = agentMutableParameters(agent);
    p.setNimbrelRenderer(savedRenderer.get());
    p.getRenderingTechnology().setIsCPU(savedSoftware);
    p.getRenderingTechnology().setVirtualScreen(savedVirtualScreen);
}
