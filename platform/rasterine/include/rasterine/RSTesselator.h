#pragma once

// Polygon tessellation (the GLU tessellator; no GL context needed).

#include <rasterine/RasterineExport.h>

#include <functional>
#include <memory>

/// Splits polygons with any number of contours (outlines and holes) into
/// triangles. Vertices are passed with an integer of the caller's (an index
/// into its own vertex list), which the vertex callback gets back.
///
/// Without a combine callback no vertices are made at intersections: a
/// polygon whose contours cross fails (error() answers
/// GLU_TESS_NEED_COMBINE_CALLBACK, 100156) and the caller gets no triangles
/// for it. With one, the callback is asked for the data of each new vertex
/// at a crossing and the polygon tessellates.
class RS_EXPORT RSTesselator {
public:
    /// GL_TRIANGLES 4, GL_TRIANGLE_STRIP 5 or GL_TRIANGLE_FAN 6 (only 4 while
    /// trianglesOnly is set or an edge-flag callback is).
    using BeginCallback = std::function<void(unsigned primitive)>;
    using VertexCallback = std::function<void(int data)>;
    using EndCallback = std::function<void()>;
    /// A new vertex at (x, y, z) where edges cross: answers the caller's
    /// integer for it (the vertex callback then gets that integer).
    using CombineCallback = std::function<int(double x, double y, double z)>;
    /// Called before a triangle's vertex: whether the edge from that vertex
    /// to the next of its triangle lies on the polygon's boundary (true) or
    /// inside it. Its flag holds for the vertices that follow until the next
    /// call.
    using EdgeFlagCallback = std::function<void(bool boundary)>;

    RSTesselator();
    ~RSTesselator();
    RSTesselator(const RSTesselator&) = delete;
    RSTesselator& operator=(const RSTesselator&) = delete;

    void setBeginCallback(BeginCallback callback);
    void setVertexCallback(VertexCallback callback);
    void setEndCallback(EndCallback callback);
    /// None (the default) refuses crossing contours.
    void setCombineCallback(CombineCallback callback);
    /// None by default. With one the tessellator emits separate triangles
    /// only, whatever setTrianglesOnly says.
    void setEdgeFlagCallback(EdgeFlagCallback callback);
    /// The winding rule: GLU_TESS_WINDING_ODD 100130 (the default),
    /// NONZERO 100131, POSITIVE 100132, NEGATIVE 100133, ABS_GEQ_TWO 100134.
    void setWindingRule(unsigned rule);
    /// Only separate triangles, no strips or fans (on by default).
    void setTrianglesOnly(bool only);
    /// The plane's normal; (0, 0, 0), the default, lets GLU find it.
    void setNormal(double x, double y, double z);

    void beginPolygon();
    void beginContour();
    void addVertex(double x, double y, double z, int data);
    void endContour();
    /// Runs the tessellation: the callbacks are called from here.
    void endPolygon();

    /// The GLU error of the last polygon; 0 when it tessellated.
    unsigned error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
