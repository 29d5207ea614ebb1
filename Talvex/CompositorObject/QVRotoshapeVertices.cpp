/*
 * Hands edits made on the canvas to the shape object held in _shape, so the node keeps no vertex
 * or tangent state in these methods. Each call goes straight through with its arguments unchanged,
 * and results come back the same way, by return value or through pointers and references. Calls
 * come in two forms, one for a single item and one for a selection list. The box and deformation
 * calls work in steps whose state stays in the shape between calls.
 */
#include <Talvex/CompositorObject/QVRotoshape.h>

// The canvas's vertex, tangent and box edits, handed to the shape.

void QVRotoshape::setVertexValue(const QVVertex2D& vertex, const CMTime& t, double x, double y, bool userEdit)
{
    _shape.setVertexValue(vertex, t, x, y, userEdit);
}

void QVRotoshape::setVertexValueX(const QVVertex2D& vertex, const CMTime& t, double x)
{
    _shape.setVertexValueX(vertex, t, x);
}

void QVRotoshape::setVertexValueY(const QVVertex2D& vertex, const CMTime& t, double y)
{
    _shape.setVertexValueY(vertex, t, y);
}

// The returned QVVertex2D is the shape's own handle for the new point; later calls such as
// setVertexValue take a handle of this type to name the point they change.
QVVertex2D QVRotoshape::insertVertex(const CMTime& t, double x, double y, double parameter)
{
    return _shape.insertVertex(t, x, y, parameter);
}

bool QVRotoshape::isValidVertex(const QVVertex2D& vertex) const { return _shape.isValidVertex(vertex); }

void QVRotoshape::offsetSelected(const SelectionList& list, const CMTime& t, double dx, double dy)
{
    _shape.offsetSelected(list, t, dx, dy);
}

void QVRotoshape::deleteSelected(const SelectionList& list) { _shape.deleteSelected(list); }

void QVRotoshape::lockSelected(const SelectionList& list, bool lock) { _shape.lockSelected(list, lock); }

void QVRotoshape::enableSelected(const SelectionList& list, const CMTime& t, bool enable)
{
    _shape.enableSelected(list, t, enable);
}

// Results come back through u and v, which are passed to the shape as they are, so what it accepts
// for either pointer is what this method accepts.
void QVRotoshape::getParameterU(const Selection& item, const CMTime& t, double* u, double* v) const
{
    _shape.getParameterU(item, t, u, v);
}

void QVRotoshape::biasSelected(const SelectionList& list, const CMTime& t, double bias)
{
    _shape.biasSelected(list, t, bias);
}

void QVRotoshape::offsetBiasSelected(const SelectionList& list, const CMTime& t, double offset)
{
    _shape.offsetBiasSelected(list, t, offset);
}

void QVRotoshape::flattenSelected(const SelectionList& list, const CMTime& t) { _shape.flattenSelected(list, t); }

void QVRotoshape::breakTangents(const Selection& item, bool broken) { _shape.breakTangents(item, broken); }

void QVRotoshape::breakTangentsSelected(const SelectionList& list, bool broken)
{
    _shape.breakTangentsSelected(list, broken);
}

void QVRotoshape::alignTangents(const Selection& item, const CMTime& t) { _shape.alignTangents(item, t); }

void QVRotoshape::alignTangentsSelected(const SelectionList& list, const CMTime& t)
{
    _shape.alignTangentsSelected(list, t);
}

void QVRotoshape::weightTangents(const Selection& item, bool weighted) { _shape.weightTangents(item, weighted); }

void QVRotoshape::weightTangentsSelected(const SelectionList& list, bool weighted)
{
    _shape.weightTangentsSelected(list, weighted);
}

void QVRotoshape::saveTangents(const Selection& item, const CMTime& t) { _shape.saveTangents(item, t); }

// The input flag travels with the coordinates down to the shape, and userEdit is passed on as
// given; the selection form below has no userEdit parameter.
void QVRotoshape::setTangents(const Selection& item, const CMTime& t, double x, double y, bool input, bool userEdit)
{
    _shape.setTangents(item, t, x, y, input, userEdit);
}

void QVRotoshape::setTangentsSelected(const SelectionList& list, const CMTime& t, double x, double y, bool input)
{
    _shape.setTangentsSelected(list, t, x, y, input);
}

void QVRotoshape::offsetTangentsSelected(const SelectionList& list, const CMTime& t, double dx, double dy,
                                         bool input)
{
    _shape.offsetTangentsSelected(list, t, dx, dy, input);
}

void QVRotoshape::setTangents45(const Selection& item, const CMTime& t, double x, double y, bool constrain,
                                bool input, double stepDegrees)
{
    _shape.setTangents45(item, t, x, y, constrain, input, stepDegrees);
}

void QVRotoshape::setTangents45Selected(const SelectionList& list, const CMTime& t, double x, double y,
                                        bool constrain, bool input, double stepDegrees)
{
    _shape.setTangents45Selected(list, t, x, y, constrain, input, stepDegrees);
}

// Here x and y are references, unlike in the other tangent calls, so the shape can change the
// caller's values. Pass variables that may be overwritten, and read the returned bool as the
// shape's own answer.
bool QVRotoshape::offsetTangents45Selected(const SelectionList& list, const CMTime& t, double& x, double& y,
                                           bool constrain, bool input, double stepDegrees)
{
    return _shape.offsetTangents45Selected(list, t, x, y, constrain, input, stepDegrees);
}

// The method is const for the node, yet item is taken by mutable reference, so the caller's
// selection entry can be changed by the call.
double QVRotoshape::setTangentFlag(Selection& item, const CMTime& t, double x, double y) const
{
    return _shape.setTangentFlag(item, t, x, y);
}

void QVRotoshape::resetTransformBox() { _shape.resetTransformBox(); }

void QVRotoshape::computeTransformBox(const SelectionList& list, const CMTime& t)
{
    _shape.computeTransformBox(list, t);
}

// Takes no selection and no time, so the shape has to work from the box it already holds. That
// makes this a follow-up to computeTransformBox, with the current and previous positions giving
// the movement.
void QVRotoshape::updateTransformBox(const KWVector2<double>& current, const KWVector2<double>& previous, int handle,
                                     bool aspect, bool centre, bool cornerOnly)
{
    _shape.updateTransformBox(current, previous, handle, aspect, centre, cornerOnly);
}

// Calls the class function of QVShape instead of going through _shape, so the result rests on the
// corners passed in and not on this node. The array parameter is really a pointer: the caller must
// supply four corners.
void QVRotoshape::getBoxLimits(const KWVector2<double> corners[4], double* width, double* height, double* centreX,
                               double* centreY)
{
    QVShape::getBoxLimits(corners, width, height, centreX, centreY);
}

bool QVRotoshape::canUseCurrentBox(const CMTime& t) const { return _shape.canUseCurrentBox(t); }

void QVRotoshape::setupDeformationSelected(const SelectionList& list, const CMTime& t)
{
    _shape.setupDeformationSelected(list, t);
}

// Receives just a time, so which vertices are deformed must already be known to the shape;
// setupDeformationSelected is the call that gives it the selection.
void QVRotoshape::deformVertices(const CMTime& t) { _shape.deformVertices(t); }
