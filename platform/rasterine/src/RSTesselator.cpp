/*
 * Wraps the GLU tessellator so that polygons go in as vertices tagged with an int and come out
 * through std::function callbacks carrying those ints. Set the callbacks first, then call
 * beginPolygon(), and for each contour beginContour(), addVertex() and endContour(), then
 * endPolygon(). The static functions in Impl receive GLU's calls and pass them on. After an error
 * the output callbacks fall silent, so check error() once the polygon has ended.
 */
#include <rasterine/RSTesselator.h>

#include <kernwell/KWException.h>

#include <GL/glu.h>

#include <array>
#include <deque>

struct RSTesselator::Impl {
    GLUtesselator* tess = nullptr;
    BeginCallback begin;
    VertexCallback vertex;
    EndCallback end;
    CombineCallback combine;
    EdgeFlagCallback edgeFlag;
    unsigned lastError = 0;
    bool trianglesOnly = true;
    // Mutes the begin, vertex, end and edge-flag callbacks until the next beginPolygon().
    // Primitives passed on before the error stay with the caller, who has to discard them.
    bool failed = false;
    // Coordinates must stay put until the polygon ends: GLU keeps pointers.
    std::deque<std::array<double, 3>> coordinates;
    // GLU holds pointers to these ints as well. push_back on a deque leaves existing elements in
    // place, where a vector could move them.
    std::deque<int> data;

    // self is the Impl that beginPolygon() gave to GLU as polygon data; the callbacks registered
    // with the _DATA names get it as their last argument.
    static void GLAPIENTRY onBegin(GLenum primitive, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->failed && impl->begin)
            impl->begin(primitive);
    }
    static void GLAPIENTRY onVertex(void* vertexData, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->failed && impl->vertex)
            impl->vertex(*static_cast<int*>(vertexData));
    }
    static void GLAPIENTRY onEnd(void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->failed && impl->end)
            impl->end();
    }
    static void GLAPIENTRY onError(GLenum error, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        // GLU follows a missing-combine error with an out-of-memory one from
        // its recovery path: keep the first, which says what happened.
        if (impl->lastError == 0)
            impl->lastError = error;
        impl->failed = true;
    }
    // Called where edges cross or vertices merge. GLU keeps the new position itself, so only the
    // int chosen by the callback is stored. The source vertices and weights are not passed on.
    // There is no test for an empty callback, because setCombineCallback() registers this function
    // only when there is one.
    static void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        const int value = impl->combine(coords[0], coords[1], coords[2]);
        impl->data.push_back(value);
        *out = &impl->data.back();
    }
    // Registering an edge-flag callback makes GLU emit separate triangles.
    static void GLAPIENTRY onEdgeFlag(GLboolean boundary, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->failed && impl->edgeFlag)
            impl->edgeFlag(boundary != GL_FALSE);
    }

    void installEdgeFlag()
    {
        using Callback = void(GLAPIENTRY*)();
        // Either reason is enough: with an edge-flag callback set, setTrianglesOnly(false) still
        // gives separate triangles. Without the registration GLU may also emit fans and strips.
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA,
                        trianglesOnly || edgeFlag ? reinterpret_cast<Callback>(&onEdgeFlag) : nullptr);
    }
};

RSTesselator::RSTesselator() : _impl(std::make_unique<Impl>())
{
    _impl->tess = gluNewTess();
    // If this throws, the destructor doesn't run, so gluDeleteTess() never sees the null pointer;
    // the unique_ptr frees the Impl.
    if (!_impl->tess)
        KW_THROW(KWOutOfMemoryException, "RSTesselator: no tessellator");
    using Callback = void(GLAPIENTRY*)();
    gluTessCallback(_impl->tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&Impl::onBegin));
    gluTessCallback(_impl->tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&Impl::onVertex));
    gluTessCallback(_impl->tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&Impl::onEnd));
    gluTessCallback(_impl->tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&Impl::onError));
    _impl->installEdgeFlag();
}

RSTesselator::~RSTesselator()
{
    gluDeleteTess(_impl->tess);
}

void RSTesselator::setBeginCallback(BeginCallback callback)
{
    _impl->begin = std::move(callback);
}

void RSTesselator::setVertexCallback(VertexCallback callback)
{
    _impl->vertex = std::move(callback);
}

void RSTesselator::setEndCallback(EndCallback callback)
{
    _impl->end = std::move(callback);
}

void RSTesselator::setCombineCallback(CombineCallback callback)
{
    _impl->combine = std::move(callback);
    using Callback = void(GLAPIENTRY*)();
    // With null registered, GLU reports an error for contours that cross instead of calling
    // onCombine().
    gluTessCallback(_impl->tess, GLU_TESS_COMBINE_DATA,
                    _impl->combine ? reinterpret_cast<Callback>(&Impl::onCombine) : nullptr);
}

void RSTesselator::setEdgeFlagCallback(EdgeFlagCallback callback)
{
    _impl->edgeFlag = std::move(callback);
    _impl->installEdgeFlag();
}

void RSTesselator::setWindingRule(unsigned rule)
{
    gluTessProperty(_impl->tess, GLU_TESS_WINDING_RULE, rule);
}

void RSTesselator::setTrianglesOnly(bool only)
{
    _impl->trianglesOnly = only;
    _impl->installEdgeFlag();
}

// The normal stays set for later polygons; (0, 0, 0) makes GLU work one out from the vertices.
void RSTesselator::setNormal(double x, double y, double z)
{
    gluTessNormal(_impl->tess, x, y, z);
}

void RSTesselator::beginPolygon()
{
    // Clears what the previous polygon left. Its vertices can go now, since GLU is done with them
    // after endPolygon().
    _impl->lastError = 0;
    _impl->failed = false;
    _impl->coordinates.clear();
    _impl->data.clear();
    gluTessBeginPolygon(_impl->tess, _impl.get());
}

void RSTesselator::beginContour()
{
    gluTessBeginContour(_impl->tess);
}

void RSTesselator::addVertex(double x, double y, double z, int data)
{
    _impl->coordinates.push_back({x, y, z});
    _impl->data.push_back(data);
    // Both pointers lead into the deques, which is why they are filled first and not cleared
    // before the next beginPolygon().
    gluTessVertex(_impl->tess, _impl->coordinates.back().data(), &_impl->data.back());
}

void RSTesselator::endContour()
{
    gluTessEndContour(_impl->tess);
}

void RSTesselator::endPolygon()
{
    gluTessEndPolygon(_impl->tess);
}

unsigned RSTesselator::error() const
{
    return _impl->lastError;
}
