#include <Talvex/RenderEngine/QVImageNodeRender.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <typeinfo>
#include <utility>

namespace {

// Below 2^31 in magnitude a value rounds through the integer it truncates
// to, which takes a few instructions where the library's floor and ceil take
// many on processors without a rounding instruction; other values (NaN
// included) round as before.
constexpr double kNodeRenderIntRange = 2147483647.0;

int nodeRenderFloor(double v)
{
    if (std::fabs(v) < kNodeRenderIntRange) {
        const int i = static_cast<int>(v);
        return i - (v < i ? 1 : 0);
    }
    return static_cast<int>(std::floor(v));
}

int nodeRenderCeil(double v)
{
    if (std::fabs(v) < kNodeRenderIntRange) {
        const int i = static_cast<int>(v);
        return i + (v > i ? 1 : 0);
    }
    return static_cast<int>(std::ceil(v));
}

/// The whole-pixel extent of [origin, origin + size]: ceil(far edge) minus
/// floor(origin + 1e-7), each rounded value made an integer first.
int nodeRenderPixelSpan(double origin, double size)
{
    return nodeRenderCeil(origin + size) - nodeRenderFloor(origin + 0.0000001);
}

/// What a pull changes in the source's parameters and puts back.
struct NodeRenderBorrowedOutput {
    explicit NodeRenderBorrowedOutput(QVRenderParams& p)
        : params(p), width(p.getWidth()), height(p.getHeight()), imageType(p.getImageType()),
          imageRequest(p.getImageRequest())
    {
    }
    NodeRenderBorrowedOutput(const NodeRenderBorrowedOutput&) = delete;
    NodeRenderBorrowedOutput& operator=(const NodeRenderBorrowedOutput&) = delete;
    /// Also on the way out of an exception: the copy is the source's own and
    /// is reused by the next pull.
    ~NodeRenderBorrowedOutput() { restore(); }

    void restore()
    {
        if (restored)
            return;
        restored = true;
        // Only what changed is set back; the hashes are cleared either way.
        if (params.getWidth() != width)
            params.setWidth(width);
        if (params.getHeight() != height)
            params.setHeight(height);
        if (params.getImageType() != imageType)
            params.setImageType(imageType);
        params.setImageRequest(imageRequest);
        params.clearHashes();
    }

    QVRenderParams& params;
    const int width;
    const int height;
    const int imageType;
    const bool imageRequest;
    bool restored = false;
};

} // namespace

QVImageNodeRender::QVImageNodeRender()
{
    setImageSpace(kImageSpaceObject);
}

QVImageNodeRender::QVImageNodeRender(QVImageNode* node, const QVRenderParams& params)
    : _params(params), _node(node), _imageElement(dynamic_cast<QVImageElement*>(node))
{
    setImageSpace(kImageSpaceObject);
}

QVImageNodeRender::~QVImageNodeRender() = default;

KWPtr<VxImageSource> QVImageNodeRender::clone() const
{
    return KWPtr<VxImageSource>(new QVImageNodeRender(_node, _params));
}

bool QVImageNodeRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (_node && out)
        _node->getBounds(out, _params.state);
    return true;
}

bool QVImageNodeRender::filteredEdges() { return false; }

int QVImageNodeRender::pixelTransformSupport(const VxRenderParameters&)
{
    // An agent asks this first when it makes the child agent of a pull.
    prefetchForPull();
    return 3;
}

void QVImageNodeRender::prefetchForPull() const
{
    // Sources are many and their parameter copies large: a render that pulls
    // each once finds them out of cache. Asking for the lines a pull reads
    // all at once lets their loads overlap instead of queueing one behind
    // the other.
    __builtin_prefetch(_node);
    __builtin_prefetch(&_params.state);
    __builtin_prefetch(&_params.getImageAttr());
    // The blending gamma, the working colour space and the cached hashes
    // share the line after the attributes.
    __builtin_prefetch(&_params.getWorkingColorSpace());
}

NBRef<NBNode> QVImageNodeRender::getNimbrel(VxAgent& agent)
{
    if (!_node)
        return NBRef<NBNode>(); // a source made without a node draws nothing

    // The node's bounds.
    QVImageElement* const imageElement = _imageElement;
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    if (imageElement)
        imageElement->getOriginalBounds(bounds, _params.state);
    else
        _node->getBounds(&bounds, _params.state);

    // 2-6. The output sized to the bounds, in the agent's colour space, gamma
    //      and renderer kind, asking for an image.
    NodeRenderBorrowedOutput borrowed(_params);
    // Each setter clears the hashes, as step 6 does anyway: an unchanged
    // value needs no call.
    const int width = nodeRenderPixelSpan(bounds.x, bounds.width);
    const int height = nodeRenderPixelSpan(bounds.y, bounds.height);
    if (_params.getWidth() != width)
        _params.setWidth(width);
    if (_params.getHeight() != height)
        _params.setHeight(height);
    if (const VxRenderParameters* vx = agent.renderParameters) {
        // The copy usually holds the agent's space already: only another
        // space is assigned (the hashes are cleared below either way).
        if (_params.getWorkingColorSpace().getImpl() != vx->getWorkingColorSpace().getImpl())
            _params.setWorkingColorSpace(vx->getWorkingColorSpace());
        _params.setBlendingGamma(vx->blendingGamma);
        const int imageType = vx->getRenderingTechnology().getIsCPU() ? 1 : 2;
        if (_params.getImageType() != imageType)
            _params.setImageType(imageType);
    } else if (_params.getImageType() != 2) {
        _params.setImageType(2);
    }
    _params.setImageRequest(true);
    _params.clearHashes();

    // 7, 8. The node renders with the agent's pixel transform and says what
    //       it applied and which colour space it delivers.
    KWMatrix44Tmpl<double> pixel = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWColorSpaceHandle space = agent.getRequestedColorSpace();
    NBRef<NBNode> node = _node->getNimbrelGraph(_params, agent.getNimbrelRenderer(), space, pixel);

    // 9, 10.
    agent.setActualColorSpace(std::move(space));
    borrowed.restore();

    // Non-square pixels of an image element widen its horizontal axis.
    if (imageElement) {
        const double aspect = imageElement->getPixelAspectRatio();
        if (aspect != 1.0) {
            double* m = &pixel[0][0];
            for (int i : {0, 4, 8, 12})
                m[i] *= aspect;
        }
    }

    // A transform the node left exactly as it was given needs no call:
    //     the agent keeps its own when the two are nearly equal.
    if (!agent.pixelTransform || std::memcmp(pixel.data(), agent.pixelTransform->data(), sizeof(double) * 16) != 0)
        agent.setPixelTransform(pixel);
    return node;
}

uint64_t QVImageNodeRender::estimateRenderMemory(std::set<KWHash128>& counted)
{
    if (_imageElement)
        return _imageElement->estimateRenderMemory(counted, _params);
    return 0;
}

void QVImageNodeRender::print(std::ostream& os, int indent) const
{
    printIndent(os, indent);
    os << "QVImageNodeRender:\n";
    printIndent(os, indent + 1);
    os << "_imageNode = " << static_cast<const void*>(_node);
    if (_node) {
        os << ", type = " << typeid(*_node).name();
        if (auto* element = dynamic_cast<QVElement*>(_node))
            os << ", name = " << element->getName().toUTF8();
    }
    os << '\n';
    os.flush();
}
