#pragma once

#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBVec.h>

#include <cstdint>
#include <vector>

/// One primitive of a vertex list: its code (as GL's) and its run of
/// vertices.
struct QVShapeVertexArrayElem {
    std::uint32_t mode = 0;
    int first = 0;
    int count = 0;
};

/// The geometry one drawing node draws: primitives over one list of
/// vertices (x, y, z, w in output pixels) with one edge-texture coordinate
/// (x, y, 0, 1) per vertex. Coordinate (63, 63, 0, 1) is the inside of
/// every edge texture (full coverage): interior fill vertices carry it.
struct QVShapeVertexArrayData {
    static constexpr float kInsideTexCoord = 63.0f;

    std::vector<QVShapeVertexArrayElem> elements;
    NBArray<NBVec4f> vertices;
    NBArray<NBVec4f> texCoords;
};
