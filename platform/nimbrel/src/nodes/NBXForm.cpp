/*
 * Resamples input 0 through a 3x3 projective transform. _forward describes input to output and
 * feeds the rectangle methods; _inverse, derived from it by update(), takes output pixel centres
 * back to the input in RenderTile. Concatenate folds two such nodes into one that samples once,
 * while _chain keeps the original steps so that domains and regions are still computed step by
 * step. RenderTile chooses between copying rows, sampling affine rows on SIMD lanes, and a
 * per-pixel loop that can average a shrinking footprint.
 */
#include <nimbrel/nodes/NBXForm.h>

#include <nimbrel/core/NBLanes.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include "NBSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Every read of the input goes through the region held (InputPixel, or rows
// checked against it), so any region held will do.
NBXForm::NBXForm() : NBNode(1, 0), _forward(new NBTransform), _inverse(new NBTransform) { OrFlags(kNBFlagCheckedReads); }

NBXForm::~NBXForm() = default;

void NBXForm::SetTransform(NBTransform* transform)
{
    // A null pointer leaves the current transform in place.
    if (transform)
        SetTransform(*transform);
}

void NBXForm::SetTransform(const NBTransform& transform)
{
    _forward->SetH(transform.H());
    // The steps of an earlier fold do not describe the new matrix, and GetDOD and GetROI would
    // prefer them to it.
    _chain.clear();
    update();
}

// Has to follow each change of _forward. When the inversion fails, _invertible makes both
// rectangle methods return null and RenderTile clear its tile.
void NBXForm::update()
{
    _inverse->SetH(_forward->H());
    _invertible = _inverse->Invert2D();
    ClearBits();
}

void NBXForm::SetPreFilter(float amount, int kernel)
{
    _preFilter = amount;
    _kernel = kernel;
    ClearBits();
}

void NBXForm::SetAnisotropy(float amount)
{
    _anisotropy = amount;
    ClearBits();
}

void NBXForm::SetLodBias(float bias)
{
    _lodBias = bias;
    ClearBits();
}

void NBXForm::SetLodFilter(int filter)
{
    _lodFilter = filter;
    ClearBits();
}

void NBXForm::SetFilterSize(NBVec2f size)
{
    _filterSize = size;
    ClearBits();
}

void NBXForm::SetClipDistance(float distance)
{
    _clipDistance = distance;
    ClearBits();
}

NBNode* NBXForm::GetOutput(NBRenderer*)
{
    // A folded chain can multiply out to the identity while its steps still shape the domain, and
    // a flipped input still needs its rows mirrored; neither may be bypassed.
    if (_forward->IsIdentity2D() && _chain.empty() && GetInput(0) && !(GetFlags(0) & kNBInputFlipped))
        return GetInput(0);
    return this;
}

namespace {

// Largest stretch of the inverse's linear part: input pixels per output pixel.
double xformShrink(const NBTransform& inverse)
{
    const double* h = inverse.H();
    // A value close to zero is replaced by 1 to keep the quotients finite.
    const double w = std::fabs(h[8]) > 1e-12 ? std::fabs(h[8]) : 1.0;
    // The length of the step in the input for one output pixel along x: a forward scale of 0.5 has
    // an inverse of 2, so the shrink is 2.
    const double cx = std::hypot(h[0], h[3]) / w;
    const double cy = std::hypot(h[1], h[4]) / w;
    return std::max(cx, cy);
}

} // namespace

double NBXForm::halfWidth() const
{
    const double shrink = xformShrink(*_inverse);
    if (!Averages() || shrink <= 1.0)
        return 0.5;
    // Half the footprint, capped like the 16 taps in RenderTile, plus half a pixel for the
    // bilinear tap at its edge: a shrink of 4 gives 2.5.
    return 0.5 * std::min(16.0, shrink) + 0.5;
}

NBRect NBXForm::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0 || !_invertible)
        return NBRectNull();
    if (_chain.empty())
        return NBTransformUtils::GetDOD(*_forward, rect, halfWidth(), NBTransformUtils::MinW());
    NBTransform t;
    // Input to output, so the innermost step comes first; each uses the half width of the node it
    // came from.
    for (const Step& s : _chain) {
        t.SetH(s.h);
        rect = NBTransformUtils::GetDOD(t, rect, s.halfWidth, NBTransformUtils::MinW());
    }
    return rect;
}

NBRect NBXForm::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0 || !_invertible)
        return NBRectNull();
    if ((GetFlags(0) & kNBInputFlipped) && renderer) {
        // The rows read, mirrored about the input's domain.
        const NBRect dod = renderer->GetDOD(GetInput(0));
        const NBRect roi = unflippedROI(rect);
        // A null or unbounded rectangle has no middle row to mirror about.
        if (NBRectIsNull(roi) || NBRectIsNull(dod) || NBRectIsUnbounded(roi) || NBRectIsUnbounded(dod))
            return roi;
        // The sum of both edges is twice the middle: for a domain of rows 0 to 10, requested rows
        // 2 to 5 become 5 to 8. The edges swap roles, which keeps y0 below y1.
        const long long m = static_cast<long long>(dod.y0) + dod.y1;
        return NBRectMake4i(roi.x0, static_cast<int>(m - roi.y1), roi.x1, static_cast<int>(m - roi.y0));
    }
    const NBRect roi = unflippedROI(rect);
    if (renderer && NBRectIsUnbounded(roi) && reachesHorizon(rect) &&
        NBRectIsUnbounded(renderer->GetDOD(GetInput(0)))) {
        // The request reaches the horizon and the input has no end (an
        // edge-clamping wrap): the rows whose pixels reach the horizon read
        // nothing, so the rest asks a bounded region, while that holds at
        // most 2^24 pixels (256 MiB of float pixels; else nothing is read,
        // as for any unbounded request).
        const NBRect before =
            NBTransformUtils::GetROIBeforeHorizon(*_forward, rect, halfWidth(), NBTransformUtils::MinW());
        constexpr long long kLargestArea = 1LL << 24;
        if (!NBRectIsNull(before) &&
            (static_cast<long long>(before.x1) - before.x0) * (static_cast<long long>(before.y1) - before.y0) <=
                kLargestArea)
            return before;
    }
    return roi;
}

bool NBXForm::footprintSpans(bool average) const
{
    // The footprint of an affine map is the same at every pixel: whether it
    // spans more than one input pixel along either axis.
    if (!average)
        return false;
    const double* h = _inverse->H();
    // RenderTile compares h[8] with MinW() before it calls this, which keeps the divisor away from
    // zero.
    const double w = h[8];
    // The small slack stops a length of 1 with rounding error, as from a pure rotation, from
    // counting as 2.
    const double n = std::ceil(std::hypot(h[0] / w, h[3] / w) - 1e-9);
    const double m = std::ceil(std::hypot(h[1] / w, h[4] / w) - 1e-9);
    return n > 1.0 || m > 1.0;
}

bool NBXForm::reachesHorizon(NBRect rect) const
{
    if (NBRectIsNull(rect) || NBRectIsUnbounded(rect))
        return false;
    const double* h = _inverse->H();
    // The divisor is linear in x and y, so its smallest value over the rectangle is at a corner;
    // the four corner pixel centres suffice.
    for (double x : {rect.x0 + 0.5, rect.x1 - 0.5})
        for (double y : {rect.y0 + 0.5, rect.y1 - 0.5})
            if (h[6] * x + h[7] * y + h[8] < NBTransformUtils::MinW())
                return true;
    return false;
}

NBRect NBXForm::unflippedROI(NBRect rect)
{
    if (_chain.empty())
        return NBTransformUtils::GetROI(*_forward, rect, halfWidth(), NBTransformUtils::MinW());
    NBTransform t;
    // Output to input, so the outermost step comes first, the reverse of GetDOD.
    for (auto it = _chain.rbegin(); it != _chain.rend(); ++it) {
        t.SetH(it->h);
        rect = NBTransformUtils::GetROI(t, rect, it->halfWidth, NBTransformUtils::MinW());
    }
    return rect;
}

NBRef<NBNode> NBXForm::Concatenate(NBNode* innerNode)
{
    auto* inner = dynamic_cast<NBXForm*>(innerNode);
    // Returns null when the two nodes cannot be folded: the inner one is of another type, a matrix
    // is singular, or either input is stored flipped. A single matrix product has no place for a
    // mirroring between the steps.
    if (!inner || !inner->_invertible || !_invertible || ((GetFlags(0) | inner->GetFlags(0)) & kNBInputFlipped))
        return nullptr;
    NBRef<NBXForm> folded = NBMakeRef<NBXForm>();
    NBTransform product;
    product.SetH(_forward->H());
    product.Concat(*inner->_forward);
    folded->_forward->SetH(product.H());
    folded->update();
    // Sampling settings come from this outer node; just the filter looks at both and takes the
    // higher value.
    folded->_preFilter = _preFilter;
    folded->_kernel = _kernel;
    folded->_anisotropy = _anisotropy;
    folded->_lodBias = _lodBias;
    folded->_lodFilter = _lodFilter;
    folded->_filterSize = _filterSize;
    folded->_clipDistance = _clipDistance;
    folded->SetFilter(std::max(GetFilter(nullptr), inner->GetFilter(nullptr)));
    // A node that is itself a fold contributes its recorded steps; a plain one contributes its
    // matrix with the half width of its own settings, which the folded node could not recover
    // later.
    auto steps = [](const NBXForm& x) {
        std::vector<Step> s = x._chain;
        if (s.empty()) {
            Step one;
            std::memcpy(one.h, x._forward->H(), sizeof one.h);
            one.halfWidth = x.halfWidth();
            s.push_back(one);
        }
        return s;
    };
    // Inner steps go first, the order that GetDOD walks and GetROI reverses.
    folded->_chain = steps(*inner);
    for (const Step& s : steps(*this))
        folded->_chain.push_back(s);
    // Reads the inner node's source directly, so the image is resampled once instead of twice.
    folded->SetInput(0, inner->GetInput(0));
    folded->SetLabel(GetLabel().c_str());
    return folded;
}

int NBXForm::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    if (!_invertible || tile->numInputs < 1 || !tile->input[0]) {
        // The output has to be written even when there is nothing to sample.
        for (int y = r.y0; y < r.y1; ++y)
            std::memset(static_cast<void*>(tile->OutputRow(y)), 0, sizeof(NBVec4f) * static_cast<std::size_t>(r.x1 - r.x0));
        return 0;
    }
    // An input stored bottom-up (input flag 32) is read mirrored about its
    // domain's middle row.
    const bool flipped = (GetFlags(0) & kNBInputFlipped) != 0;
    // Subtracting a position from this sum mirrors it: in a domain of rows 0 to 10, v = 0.5
    // becomes 9.5.
    const double mirror = static_cast<double>(tile->inputDOD[0].y0) + tile->inputDOD[0].y1;
    int dx, dy;
    // Flipped inputs are left out because their rows run in the opposite direction.
    if (!flipped && _inverse->IsIntegerTranslation(&dx, &dy)) {
        // Whole-pixel move: rows are copied.
        for (int y = r.y0; y < r.y1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            const int sy = y + dy;
            const NBRect& in = tile->inputRect[0];
            // The copy needs the complete source row inside the region held; otherwise each pixel
            // goes through InputPixel, which reads transparent outside it.
            if (sy >= in.y0 && sy < in.y1 && r.x0 + dx >= in.x0 && r.x1 + dx <= in.x1) {
                // input[0] addresses the pixel at the tile's own corner, not the corner of the
                // input region, so offsets are relative to r and may be negative.
                const NBVec4f* src = tile->input[0] + static_cast<long>(sy - r.y0) * tile->inputStride[0] + dx;
                std::memcpy(static_cast<void*>(out), src, sizeof(NBVec4f) * static_cast<std::size_t>(r.x1 - r.x0));
            } else {
                for (int x = r.x0; x < r.x1; ++x)
                    out[x - r.x0] = tile->InputPixel(0, x + dx, sy);
            }
        }
        return 0;
    }
    const bool grid = _inverse->IsGridPreserving();
    // A grid-preserving map takes the nearest pixel, with neither filtering nor averaging.
    const bool linear = !grid && GetFilter(tile->Renderer()) > 0;
    const double* h = _inverse->H();
    const bool average = Averages() && !grid;
    // The row sampler takes one bilinear tap per pixel, so it suits affine maps whose footprint
    // stays within one input pixel.
    if (linear && h[6] == 0.0 && h[7] == 0.0 && h[8] >= NBTransformUtils::MinW() && !footprintSpans(average)) {
        // An affine map samples along straight rows: a row loop on SIMD
        // lanes, only over the span that reaches the input.
        nblanes::AffineMap map;
        const double w = h[8];
        const double fs = flipped ? -1.0 : 1.0;
        map.m[0] = h[0] / w;
        map.m[1] = h[1] / w;
        map.m[2] = h[2] / w;
        map.m[3] = fs * (h[3] / w);
        map.m[4] = fs * (h[4] / w);
        // The mirroring is folded into the map: v = mirror - v0 negates the row's factors and
        // moves its offset.
        map.m[5] = flipped ? mirror - h[5] / w : h[5] / w;
        for (int y = r.y0; y < r.y1; ++y)
            nblanes::SampleBilinearRow(*tile, 0, map, y, r.x0, r.x1, tile->OutputRow(y));
        return 0;
    }
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        const double cy = y + 0.5;
        for (int x = r.x0; x < r.x1; ++x) {
            const double cx = x + 0.5;
            const double w = h[6] * cx + h[7] * cy + h[8];
            // Beyond the horizon the division would blow up or give a mirrored image, so the pixel
            // is transparent.
            if (w < NBTransformUtils::MinW()) {
                out[x - r.x0] = NBVec4f{};
                continue;
            }
            const double u = (h[0] * cx + h[1] * cy + h[2]) / w;
            const double v0 = (h[3] * cx + h[4] * cy + h[5]) / w;
            const double v = flipped ? mirror - v0 : v0;
            if (grid) {
                out[x - r.x0] = nbsample::nearest(*tile, 0, u, v);
                continue;
            }
            if (!average) {
                out[x - r.x0] = nbsample::sample(*tile, 0, u, v, linear);
                continue;
            }
            // Footprint of the pixel in the input: the inverse's derivatives.
            const double w2 = w * w;
            // Quotient rule for u = U / w. With h[6] = 0 it reduces to h[0] / w, the constant step
            // of an affine map.
            const double dudx = (h[0] * w - (h[0] * cx + h[1] * cy + h[2]) * h[6]) / w2;
            const double dvdx = (h[3] * w - (h[3] * cx + h[4] * cy + h[5]) * h[6]) / w2;
            const double dudy = (h[1] * w - (h[0] * cx + h[1] * cy + h[2]) * h[7]) / w2;
            const double dvdy = (h[4] * w - (h[3] * cx + h[4] * cy + h[5]) * h[7]) / w2;
            // One tap per input pixel crossed, at most 16 along each axis: a forward scale of 1/3
            // gives a step of 3, so n = 3.
            const int n = std::clamp(static_cast<int>(std::ceil(std::hypot(dudx, dvdx) - 1e-9)), 1, 16);
            const int m = std::clamp(static_cast<int>(std::ceil(std::hypot(dudy, dvdy) - 1e-9)), 1, 16);
            if (n == 1 && m == 1) { // not shrinking here: plain sampling
                out[x - r.x0] = nbsample::sample(*tile, 0, u, v, linear);
                continue;
            }
            // v is already mirrored, so its derivatives change sign with it.
            const double fs = flipped ? -1.0 : 1.0;
            NBVec4f acc{};
            const float weight = 1.0f / static_cast<float>(n * m);
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < n; ++i) {
                    // Taps sit at the centres of n equal parts of the footprint: n = 2 gives
                    // offsets of -0.25 and 0.25.
                    const double sx = (i + 0.5) / n - 0.5;
                    const double sy = (j + 0.5) / m - 0.5;
                    nbsample::addScaled(acc,
                                        nbsample::bilinear(*tile, 0, u + sx * dudx + sy * dudy, v + fs * (sx * dvdx + sy * dvdy)),
                                        weight);
                }
            out[x - r.x0] = acc;
        }
    }
    return 0;
}
