#pragma once

#include <roofline/RooflineExport.h>
#include <roofline/Vector.h>

#include <cstddef>
#include <vector>

namespace roofline {

/// A chain of vertices; `closed` joins the last vertex back to the first.
class RL_EXPORT Polychain {
public:
    bool closed = false;

    void addVertex(const Vector& v) { _vertices.push_back(v); }
    const Vector& getVertex(std::size_t i) const { return _vertices[i]; }
    std::size_t getNoVertices() const { return _vertices.size(); }

    std::vector<Vector>& vertices() { return _vertices; }
    const std::vector<Vector>& vertices() const { return _vertices; }

private:
    std::vector<Vector> _vertices;
};

} // namespace roofline
