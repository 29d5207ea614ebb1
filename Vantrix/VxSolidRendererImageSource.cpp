#include <Vantrix/VxSolidRendererImageSource.h>

#include <Vantrix/VxNBRendererPool.h>
#include <Vantrix/VxNimbrel.h>
#include <rasterine/RSContext.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDofCamera.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxHMDCamera.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxPolygon.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWQuat.h>

#include <Vantrix/VxNbSolidRendererNode.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSolidUtils.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBTile.h>

#include <rasterine/Context.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <iostream>
#include <ostream>
#include <mutex>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

/// The eye-to-image matrix of a node drawn without any camera: rows x, y
/// and w of the agent's chain from the eye to its image, and a depth row
/// that maps the geometry's eye-space depth range (with 2 % to spare, never
/// nearer than 0.1 for a perspective) onto the clip range.
Matrix eyeToPixelsWithDepth(const Matrix& eyeToPixels, const KWBox<double>& eyeBox)
{
    Matrix m = eyeToPixels;
    const double wz = eyeToPixels(3, 2);
    if (std::fabs(wz) > 1e-12) {
        // w grows with the distance in front of the eye (−z).
        const double s = -wz;
        const double farPlane = std::max(-1.02 * eyeBox.minZ, 0.2);
        const double nearPlane = std::min(std::max(-0.98 * eyeBox.maxZ, 0.1), farPlane * 0.5);
        const double a = -(farPlane + nearPlane) / (farPlane - nearPlane);
        const double b = -2.0 * farPlane * nearPlane / (farPlane - nearPlane);
        m(2, 0) = 0;
        m(2, 1) = 0;
        m(2, 2) = s * a;
        m(2, 3) = s * b;
    } else {
        const double w = eyeToPixels(3, 3);
        const double margin = std::max(0.02 * (eyeBox.maxZ - eyeBox.minZ), 1e-3);
        const double nearZ = eyeBox.maxZ + margin, farZ = eyeBox.minZ - margin;
        // z_ndc = −1 at nearZ, +1 at farZ.
        const double k = 2.0 / (farZ - nearZ);
        m(2, 0) = 0;
        m(2, 1) = 0;
        m(2, 2) = w * k;
        m(2, 3) = w * (-1.0 - k * nearZ);
    }
    return m;
}

/// A perspective camera's planes hugging the geometry's eye-space box with
/// 2 % to spare, never nearer than 0.1; with near or far cropping the fades
/// widen them within the camera's own planes. An orthographic camera, or a
/// partition without geometry, keeps its planes.
void fitPlanesToGeometry(VxSimpleCamera& c, const KWBox<double>& box)
{
    if (c.getAngleOfView() == 0 || box.isEmpty())
        return;
    double farPlane = -1.02 * box.minZ;
    double nearPlane = std::max(-0.98 * box.maxZ, 0.1);
    if (c.getCrop() || c.getFarCrop()) {
        nearPlane -= c.getNearPlaneFade();
        if (c.getNearPlane() > nearPlane || nearPlane > c.getFarPlane())
            nearPlane = c.getNearPlane();
        const double f = farPlane + c.getFarPlaneFade();
        farPlane = c.getNearPlane() > f ? c.getFarPlane() : std::min(f, c.getFarPlane());
    }
    c.setNearPlane(nearPlane);
    c.setFarPlane(farPlane);
}

/// The camera's near and far fade points; a pair the camera has not got
/// is (1, 0, 0) twice.
VxClipFadeInfo fadePlanesOf(const VxCamera* camera)
{
    VxClipFadeInfo fade;
    for (int far = 0; far < 2; ++far) {
        KWVector3<double> a(1, 0, 0), b(1, 0, 0);
        const bool has = camera && (far ? camera->getFarFadePoints(a, b) : camera->getNearFadePoints(a, b));
        if (!has)
            a = b = KWVector3<double>(1, 0, 0);
        double* v = fade.values + far * 6;
        v[0] = a.x, v[1] = a.y, v[2] = a.z;
        v[3] = b.x, v[4] = b.y, v[5] = b.z;
    }
    return fade;
}

/// The process-wide context processor renders of partitions draw on, and
/// the lock that lets one render at a time use it.
struct BorrowedContext {
    Rasterine::ContextPtr context;
    std::mutex renderMutex;
};

BorrowedContext& borrowedContext()
{
    static auto* shared = [] {
        auto* b = new BorrowedContext();
        b->context = Rasterine::makeSharedContext();
        return b;
    }();
    return *shared;
}

/// Pixels drawn on the borrowed context since the process began.
std::atomic<std::uint64_t> g_processorPixelsDrawn{0};

/// The borrowed context made current, with a pooled GPU renderer set up for
/// a rendering technology; the renderer goes back to the pool before the
/// context is released (and before the caller's lock of the context).
struct BorrowedRenderer {
    BorrowedRenderer(BorrowedContext& borrowed, const VxRenderingTechnology& technology)
        : current(borrowed.context.get())
    {
        const int screen = VxNimbrel::getMainVirtualScreen();
        RSContext::setVirtualScreen(borrowed.context.get(), screen);
        renderer = VxNBRendererPool::instance().acquireHW(borrowed.context, screen);
        VxNimbrel::initRenderer(renderer.get(), technology);
    }
    Rasterine::CurrentContextSentry current;
    std::shared_ptr<NBGLRenderer> renderer;
};

/// A processor render's picture of a partition: the solid renderer's graph,
/// drawn on the borrowed context over its domain only when a renderer first
/// reads its pixels. A pull makes one for every pass, the shadow passes'
/// maps of every light among them, while a frame reads only some: those it
/// does not read cost nothing. Tiles of one picture on several threads draw
/// it once: the first under the picture's lock, the others wait and share
/// its pixels. A failed drawing fails every read of the picture.
class BorrowedSolidRender : public NBBitmapLoader {
public:
    BorrowedSolidRender(const NBRef<NBNode>& graph, const NBRect& dod, const VxRenderingTechnology& technology,
                        int (*abortTest)())
        : NBBitmapLoader(nullptr), _graph(graph), _dod(dod), _technology(technology), _abortTest(abortTest)
    {
    }

    NBRect GetDOD(NBRenderer*, int input, NBRect) override { return input == 0 ? _dod : NBRectNull(); }
    const char* GetClassName() const override { return "VxBorrowedSolidRender"; }

    int RenderTile(NBTile* tile) override
    {
        if (!draw())
            return -1;
        return NBBitmapLoader::RenderTile(tile);
    }

    int RenderPage(NBPage* page) override
    {
        if (!draw())
            return -1;
        const NBGLPath* path = NBFindGLPath("NBBitmapLoader");
        return path && path->renderPage ? path->renderPage(*this, page) : -1;
    }

    /// Asked only of a picture some reader needs: drawn here, then read in place.
    bool GetDirectPixels(NBRect* rect, const NBVec4f** pixels, int* stride) override
    {
        return draw() && NBBitmapLoader::GetDirectPixels(rect, pixels, stride);
    }

private:
    /// Draws the picture unless that was done; false when the drawing failed.
    bool draw()
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_drawn)
            return !_failed;
        _drawn = true;
        _failed = true;
        BorrowedContext& borrowed = borrowedContext();
        std::lock_guard<std::mutex> lock(borrowed.renderMutex);
        // Renders take turns on the context: a picture whose render was
        // given up while it waited is not drawn.
        if (_abortTest && _abortTest() != 0)
            return false;
        const BorrowedRenderer borrowedRenderer(borrowed, _technology);
        NBGLRenderer* renderer = borrowedRenderer.renderer.get();
        NBRendererOutput output;
        output.node = _graph;
        output.rect = _dod;
        output.format = kNBFormatRGBAFloat;
        output.location = kNBBufferMainMemory;
        output.bitmap = NBMakeRef<NBBitmap>(_dod, kNBFormatRGBAFloat);
        try {
            if (renderer->RenderNode(output) != 0 || !output.bitmap)
                return false;
        } catch (...) {
            return false;
        }
        g_processorPixelsDrawn += static_cast<std::uint64_t>(NBRectArea(_dod));
        SetBitmap(output.bitmap.get());
        // The graph is done with: what it holds goes with it.
        _graph = NBRef<NBNode>();
        _failed = false;
        return true;
    }

    NBRef<NBNode> _graph;
    const NBRect _dod;
    const VxRenderingTechnology _technology;
    int (*const _abortTest)();
    std::mutex _lock;
    bool _drawn = false;
    bool _failed = false;
};

} // namespace

VxSolidRendererImageSource::VxSolidRendererImageSource()
{
    setImageSpace(kImageSpaceFilm);
}

VxSolidRendererImageSource::VxSolidRendererImageSource(const VxSolidRendererImageSource& other) = default;
VxSolidRendererImageSource::~VxSolidRendererImageSource() = default;

KWPtr<VxImageSource> VxSolidRendererImageSource::clone() const
{
    return KWPtr<VxImageSource>(new VxSolidRendererImageSource(*this));
}

int VxSolidRendererImageSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxSolidRendererImageSource::getNimbrel(VxAgent& agent)
{
    if (!scene || !agent.renderParameters)
        return NBRef<NBNode>(new NBNode());
    const VxRenderParameters& parameters = *agent.renderParameters;
    if (parameters.getRenderingTechnology().getIsCPU())
        return renderOnBorrowedContext(agent);

    if (parameters.getRenderingTechnology().getLogVantrix()) {
        print(std::cerr, 0);
        std::cerr << std::endl;
    }
    NBRef<VxNbSolidRendererNode> node(new VxNbSolidRendererNode());
    node->reflectionPass = agent.reflectionPass;
    VxCamera* const given = camera ? camera.get() : parameters.camera;
    // The materials are built in the partition's working gamut.
    node->workingGamut = workingGamut;
    const Matrix objectToWorld = agent.getObjectToWorldTransform();
    node->modelView = (given ? given->worldToEyeMatrix() : Matrix()) * objectToWorld;
    node->objectToWorld = objectToWorld;

    // The planes are refitted on a copy of the camera (a head-mounted
    // display's camera keeps its own).
    VxSimpleCamera local;
    VxCamera* view = given;
    if (given && !dynamic_cast<VxHMDCamera*>(given)) {
        if (const auto* simple = dynamic_cast<const VxSimpleCamera*>(given))
            local = *simple;
        else
            local.copy(*given);
        view = &local;
    }
    if (view == &local)
        fitPlanesToGeometry(local, VxSolidUtils::getBoundsOfGeometry(scene.get(), node->modelView));

    // The camera's depth of field, blurred by the node itself (the layer
    // renderer leaves this image alone).
    if (view && view->getApplyDOF()) {
        setVxDofInfoFromCamera(node->dof, view);
        node->dof.projection = view->eyeToFilmMatrixRespectFarDepth();
        node->dof.apply = true;
    }

    Matrix pixel = agent.pixelTransform ? *agent.pixelTransform : Matrix();
    Matrix placement = placementMatrix;
    if (view) {
        node->projection = view->eyeToFilmMatrixRespectFarDepth();
        if (camera && parameters.camera)
            placement = parameters.camera->worldToFilmMatrix() * placement;
        // The affine part of the placement is drawn by the node itself.
        if (!placement.is2Didentity()) {
            Matrix t = placement;
            for (int i = 0; i < 4; ++i) {
                t(2, i) = i == 2 ? 1.0 : 0.0;
                t(i, 2) = i == 2 ? 1.0 : 0.0;
            }
            const double d = std::sqrt(t(3, 0) * t(3, 0) + t(3, 1) * t(3, 1) + t(3, 3) * t(3, 3));
            if (d > 0)
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        t(r, c) /= d;
            t(3, 0) = t(3, 1) = 0;
            Matrix inverse;
            if (inverse.invert(t, 0.0)) {
                pixel = pixel * t;
                placement = placement * inverse;
            }
        }
    } else {
        // Without any camera the eye space is the agent's image space, with
        // a depth range fitted to the geometry.
        const KWBox<double> eyeBox = VxSolidUtils::getBoundsOfGeometry(scene.get(), node->modelView);
        if (eyeBox.isEmpty())
            return NBRef<NBNode>(new NBNode());
        node->projection = eyeToPixelsWithDepth(agent.getWorldToImageTransform(), eyeBox);
    }

    node->inverseView.invert(node->modelView, 0.0);
    node->eyePosition = view ? view->getLocalEyePosition() : KWVector4<double>(0, 0, 1, 0);
    if (view)
        node->setCameraInfo(*view);
    node->fadePlanes = fadePlanesOf(view);
    node->setScene(scene, parameters);
    for (int i = 0; i < 4; ++i)
        node->clearColor[i] = clearColor[i];
    node->aaType = aaType;
    node->abortTest = parameters.abortTest;
    node->multisampleCount = static_cast<std::uint32_t>(
        std::max(parameters.getHighQualityResampling() ? multisampleCount : multisampleCount / 4, 0));
    node->supersampling = supersampling;
    node->filterKernel = filterKernel;
    if (parameters.shadowPass) {
        // A light's view: the partition draws as casters only.
        node->mode = 1;
        node->shadowSetting = 0;
        if (std::fabs(node->projection(3, 2)) < 1e-7)
            node->modelView(2, 3) = 0;
    } else {
        node->mode = 0;
        node->shadowSetting = shadowSetting;
        node->shadowMapSize = parameters.getHighQualityResampling() ? 2048 : 1024;
    }

    node->setPixelTransform(pixel);
    node->clipSet = agent.getWorldClipPlanes();
    // The filters the render applies to every image reach the partition's
    // pixels through its materials' programs, in chain order.
    for (int i = 0; i < parameters.filters.size(); ++i) {
        VxImageFilter* filter = parameters.filters[i];
        KWPtr<VxMaterialFilter> material = filter ? filter->materialFilter() : KWPtr<VxMaterialFilter>();
        if (!material)
            continue;
        const int n = node->materialFilters.count();
        node->materialFilters.resize(n + 1, n + 1);
        node->materialFilters[n] = material;
    }

    // What the node cannot draw of the placement is left to a transform of
    // its picture.
    if (view && !placement.is2Didentity() && agent.pixelTransform) {
        const Matrix m = *agent.pixelTransform * placement * agent.getInversePixelTransform();
        return agent.makeNimbrelXForm(m, NBRef<NBNode>(node));
    }
    return NBRef<NBNode>(node);
}

NBRef<NBNode> VxSolidRendererImageSource::renderOnBorrowedContext(VxAgent& agent)
{
    BorrowedContext& borrowed = borrowedContext();
    std::lock_guard<std::mutex> lock(borrowed.renderMutex);
    // Renders take turns on the context: one given up while it waited
    // draws nothing.
    if (int (*abortTest)() = agent.renderParameters->abortTest; abortTest && abortTest() != 0)
        KW_THROW(KWRenderAbortedException, "the solid render was given up");
    const VxRenderingTechnology technology = agent.renderParameters->getRenderingTechnology();
    const BorrowedRenderer borrowedRenderer(borrowed, technology);
    NBGLRenderer* renderer = borrowedRenderer.renderer.get();
    NBRef<NBNode> graph;
    {
        VxAgentRendererSentry sentry(agent, renderer);
        graph = getNimbrel(agent);
    }
    NBRect dod = renderer->GetDOD(graph.get());
    if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        dod = NBRectIntersection(dod, NBRectMake4i(roi.x, roi.y, roi.x + roi.width, roi.y + roi.height));
    }
    if (NBRectIsNull(dod) || NBRectIsInfinite(dod))
        return NBRef<NBNode>(new NBNode());
    return NBRef<NBNode>(NBMakeRef<BorrowedSolidRender>(graph, dod, technology, agent.renderParameters->abortTest));
}

std::uint64_t VxSolidRendererImageSource::getProcessorPixelsDrawn()
{
    return g_processorPixelsDrawn.load();
}

uint64_t VxSolidRendererImageSource::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

bool VxSolidRendererImageSource::handlesDepthOfField()
{
    return true;
}

void VxSolidRendererImageSource::adjustCasterLocalToWorld(const VxLight& light, const VxGeode&,
                                                          KWMatrix44Tmpl<double>& m, VxPolygon& polygon,
                                                          KWRect<double>& bounds)
{
    if (!scene)
        return;
    const KWBox<double> box = VxSolidUtils::getBoundsOfGeometry(scene.get());
    if (box.isEmpty())
        return;
    const double lo[3] = {box.minX, box.minY, box.minZ};
    const double hi[3] = {box.maxX, box.maxY, box.maxZ};
    const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    double t[3] = {m(0, 3), m(1, 3), m(2, 3)};
    double n[3] = {0, 0, 0};
    double centre[2] = {c[0], c[1]};
    if (light.type == VxLight::kDirectional) {
        const KWVector3<double>& d = light.direction;
        int i = 0;
        if (std::fabs(d[1]) > std::fabs(d[i]))
            i = 1;
        if (std::fabs(d[2]) > std::fabs(d[i]))
            i = 2;
        const double s = d[i] < 0 ? -1.0 : 1.0;
        n[i] = -s;
        t[i] = s > 0 ? std::max(t[i], hi[i]) : std::min(t[i], lo[i]);
        centre[0] = c[(i + 1) % 3];
        centre[1] = c[(i + 2) % 3];
    } else {
        const KWVector3<double>& p = light.position;
        if (p.z < lo[2]) {
            n[2] = -1, t[2] = std::min(t[2], lo[2]);
        } else if (p.z > hi[2]) {
            n[2] = 1, t[2] = std::max(t[2], hi[2]);
        } else if (p.y < lo[1]) {
            n[1] = -1, t[1] = std::min(t[1], lo[1]);
            centre[1] = c[2];
        } else if (p.y > hi[1]) {
            n[1] = 1, t[1] = std::max(t[1], hi[1]);
            centre[1] = c[2];
        } else if (p.x < lo[0]) {
            n[0] = -1, t[0] = std::min(t[0], lo[0]);
            centre[0] = c[2];
        } else if (p.x > hi[0]) {
            n[0] = 1, t[0] = std::max(t[0], hi[0]);
            centre[0] = c[2];
        } else {
            t[0] = c[0], t[1] = c[1], t[2] = c[2];
        }
    }
    KWMatrix44Tmpl<double> placed;
    placed.rightTranslate(t[0], t[1], t[2]);
    placed.rightTranslate(0.0, (hi[1] - lo[1]) / 4, 0.0);
    // Turn the caster's z axis onto the face's normal.
    if (n[0] != 0 || n[1] != 0 || n[2] != 0) {
        double axis[3] = {n[1], -n[0], 0.0};
        const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
        if (length > 1e-7) {
            axis[0] /= length;
            axis[1] /= length;
        }
        const double angle = -std::acos(std::clamp(n[2], -1.0, 1.0));
        if (angle != 0.0 && (axis[0] != 0.0 || axis[1] != 0.0)) {
            const double h = std::sin(angle / 2);
            placed.rightRotate(KWQuat<double>(std::cos(angle / 2), axis[0] * h, axis[1] * h, 0.0));
        }
    }
    m = placed;
    polygon.setPlane(KWPlane<double>(KWVector3<double>(m(0, 3), m(1, 3), m(2, 3)), KWVector3<double>(n[0], n[1], n[2])));
    const double b = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                               (hi[2] - lo[2]) * (hi[2] - lo[2]));
    bounds = KWRect<double>(centre[0] - b / 2, centre[1] - b / 2, b, b);
}

void VxSolidRendererImageSource::setClearColor(float r, float g, float b, float a)
{
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

void VxSolidRendererImageSource::print(std::ostream& os, int indent) const
{
    if (!scene)
        throw_KWNullPointerException(false);
    printIndent(os, indent);
    os << "----- VxSolidRendererImageSource: scene graph -----\n";
    if (camera) {
        camera->print(os, indent);
    } else {
        printIndent(os, indent);
        os << "Active camera\n";
    }
    scene->print(os, indent);
    os.flush();
}
