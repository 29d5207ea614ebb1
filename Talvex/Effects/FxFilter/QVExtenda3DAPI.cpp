/*
 * Answers camera, matrix and pixel-transform queries from values kept separately for each thread.
 * The setters must run on the thread that later asks, since another thread sees only its own copy.
 * The time arguments are ignored: a query returns what was last set. The pixel queries multiply a
 * pre and a post transform around the agent's matrix, and the inverse queries undo the three
 * factors in reverse order.
 */
#include <Talvex/Effects/FxFilter/QVExtenda3DAPI.h>

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWException.h>

QVExtenda3DAPI::ThreadData& QVExtenda3DAPI::threadData()
{
    // Made on a thread's first call and kept until the thread ends, so values from one use remain
    // in force for the next unless they are set again.
    thread_local ThreadData data;
    return data;
}

namespace {
// A null pointer leaves the slot as it was, so the matrix set earlier on this thread stays in use;
// it does not reset the slot.
void copyInto(KWMatrix44Tmpl<double>& slot, const KWMatrix44Tmpl<double>* m)
{
    if (m && m != &slot)
        slot = *m;
}
} // namespace

void QVExtenda3DAPI::_setCameraMatrix(const Matrix* m) { copyInto(threadData().camera, m); }
void QVExtenda3DAPI::_setWorldToFilmMatrix(const Matrix* m) { copyInto(threadData().worldToFilm, m); }
void QVExtenda3DAPI::_setLayerMatrix(const Matrix* m) { copyInto(threadData().layer, m); }
void QVExtenda3DAPI::_setWorldToLayerMatrix(const Matrix* m) { copyInto(threadData().worldToLayer, m); }
void QVExtenda3DAPI::_setWorldToObjectMatrix(const Matrix* m) { copyInto(threadData().worldToObject, m); }
void QVExtenda3DAPI::_setWorldToEyeMatrix(const Matrix* m) { copyInto(threadData().worldToEye, m); }
void QVExtenda3DAPI::_setFocalLength(double focalLength) { threadData().focalLength = focalLength; }

FxMatrix44 QVExtenda3DAPI::cameraMatrixAtTime(double) { return FxMatrixFromKWMatrix(threadData().camera); }
FxMatrix44 QVExtenda3DAPI::layerMatrixAtTime(double) { return FxMatrixFromKWMatrix(threadData().layer); }
double QVExtenda3DAPI::focalLengthAtTime(double) { return threadData().focalLength; }
FxMatrix44 QVExtenda3DAPI::worldToFilmMatrix() { return FxMatrixFromKWMatrix(threadData().worldToFilm); }
FxMatrix44 QVExtenda3DAPI::worldToObjectMatrix() { return FxMatrixFromKWMatrix(threadData().worldToObject); }
FxMatrix44 QVExtenda3DAPI::worldToEyeMatrix() { return FxMatrixFromKWMatrix(threadData().worldToEye); }
FxMatrix44 QVExtenda3DAPI::worldToLayerMatrix() { return FxMatrixFromKWMatrix(threadData().worldToLayer); }

// --- Pixel transforms ------------------------------------------------------------------------

QVFxPixelTransformsHandler::QVFxPixelTransformsAPIData& QVFxPixelTransformsHandler::threadData()
{
    // The queries below dereference the agent held here, so it has to stay alive for as long as
    // they can be called on this thread.
    thread_local QVFxPixelTransformsAPIData data;
    return data;
}

bool QVFxPixelTransformsHandler::planarInverse(const Matrix& m, Matrix& out)
{
    static constexpr int kIndex[3] = {0, 1, 3};
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m(kIndex[r], kIndex[c]);
    // The cofactors of the first row serve twice: for the determinant, and as the first column of
    // the adjugate.
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (det == 0.0)
        return false;
    // The adjugate is the transpose of the cofactor matrix.
    double adj[3][3];
    adj[0][0] = c00;
    adj[1][0] = c01;
    adj[2][0] = c02;
    adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Starts from all zeros because the loop fills only rows and columns 0, 1 and 3. Row and
    // column 2 stay zero, the diagonal element included, so the result drops z instead of passing
    // it through.
    Matrix result(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result(kIndex[r], kIndex[c]) = adj[r][c] / det;
    out = result;
    return true;
}

namespace {
using Matrix = KWMatrix44Tmpl<double>;

Matrix agentPixel(const VxAgent* agent)
{
    // Without an agent, or with an agent that has no pixel transform, the identity takes the
    // middle place and only the pre and post transforms count.
    return agent && agent->pixelTransform ? *agent->pixelTransform : Matrix();
}

/// Pre′ × middle × Post′, each planar inverse left out when it has none.
Matrix inverseProduct(const Matrix& pre, const Matrix& middle, const Matrix& post)
{
    // The forward product is post × middle × pre, so its inverse takes the inverses in the
    // opposite order. With plain scales of 2 for pre, 3 for the agent and 5 for post, the forward
    // scale is 30, and 1/2 × 1/3 × 1/5 gives 1/30. The middle argument must already be inverted.
    Matrix preInverse, postInverse;
    Matrix result;
    bool any = false;
    if (QVFxPixelTransformsHandler::planarInverse(pre, preInverse)) {
        result = preInverse;
        any = true;
    }
    result = any ? result * middle : middle;
    if (QVFxPixelTransformsHandler::planarInverse(post, postInverse))
        result = result * postInverse;
    return result;
}
} // namespace

FxMatrix44 QVFxPixelTransformsHandler::pixelTransform()
{
    const QVFxPixelTransformsAPIData& d = threadData();
    return FxMatrixFromKWMatrix(d.postTransform * agentPixel(d.agent) * d.preTransform);
}

FxMatrix44 QVFxPixelTransformsHandler::destinationPixelTransform()
{
    const QVFxPixelTransformsAPIData& d = threadData();
    // The same composition as pixelTransform, but with the agent's client transform in the middle.
    const Matrix client = d.agent ? d.agent->getClientPixelTransform() : Matrix();
    return FxMatrixFromKWMatrix(d.postTransform * client * d.preTransform);
}

FxMatrix44 QVFxPixelTransformsHandler::inversePixelTransform()
{
    const QVFxPixelTransformsAPIData& d = threadData();
    Matrix inverse;
    if (d.agent) {
        try {
            // If the call throws, the assignment does not happen and the matrix keeps its initial
            // identity; the pre and post transforms are still undone. Exceptions of other types
            // pass through to the caller.
            inverse = d.agent->getInversePixelTransform(0.0);
        } catch (const KWDivideByZeroException&) {
            // A singular pixel transform has no inverse: the identity stands in.
        }
    }
    return FxMatrixFromKWMatrix(inverseProduct(d.preTransform, inverse, d.postTransform));
}

FxMatrix44 QVFxPixelTransformsHandler::destinationInversePixelTransform()
{
    const QVFxPixelTransformsAPIData& d = threadData();
    Matrix inverse;
    if (d.agent) {
        try {
            // A divide by zero has the same effect as in inversePixelTransform: the identity stays
            // in the middle.
            inverse = d.agent->getInverseClientPixelTransform();
        } catch (const KWDivideByZeroException&) {
        }
    }
    return FxMatrixFromKWMatrix(inverseProduct(d.preTransform, inverse, d.postTransform));
}
