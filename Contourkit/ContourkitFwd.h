#pragma once

// Forward declarations of the shapes framework's public classes.
class QVChannelShape;
class QVShape;
class QVShapeContour;
class QVShapeEdgePolygon;
class QVShapeRenderParams;
class QVShapeReparametrizedContour;
struct QVShapeOnScreenSelection;
struct QVShapeRenderState;
