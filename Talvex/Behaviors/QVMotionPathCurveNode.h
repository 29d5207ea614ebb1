#pragma once

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

#include <kernwell/KWEvaluator.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVRotoshape;

/// The node a motion-path behaviour appends to each of the X, Y and Z
/// channels of its object's position: it turns the evaluation time into a
/// distance along the path (speed curve, loops, end condition), the distance
/// into a point of the chosen path shape, and adds the point to the incoming
/// position (or, for a shape outline that follows the shape's transform,
/// answers the absolute position).
///
/// It reads the behaviour's channels and keeps no results between calls;
/// it runs on any evaluation thread.
class QV_EXPORT QVMotionPathCurveNode : public QVBehaviorCurveNode {
public:
    /// Binds the behaviour and the channel; the axis is the channel's
    /// identifier (1 X, 2 Y, anything else Z).
    QVMotionPathCurveNode(QVBehavior* behavior, QVChannel* channel);
    /// The base part and the axis; a fresh evaluator.
    QVMotionPathCurveNode(const QVMotionPathCurveNode& other);
    ~QVMotionPathCurveNode() override;

    /// The moved value of the node's axis at the curve time `time`.
    double solveNode(const CMTime& time, double evalArg, double input) override;
    /// Sample by sample from the request's start by its step.
    void solveNode(QVCurveNodeParam& param) override;
    /// A new node made by the copy constructor.
    QVCurveNode* cloneNode() const override;

    std::uint32_t getAxis() const { return _axis; }

    /// The path's length at the behaviour time t.
    double getLength(const CMTime& t);
    /// The distance travelled at the curve time `time` (behaviour time t) on
    /// a path of the given length.
    double getPositionOnPath(const CMTime& time, const CMTime& t, double length);
    /// The value of the node's axis at `distance` along the path.
    double getPosition(double distance, const CMTime& time, const CMTime& t, double input, double length);

    // --- The arithmetic of the path, for the node and its tests ------------------

    /// The loop of the behaviour time e (seconds) for n loops within the
    /// behaviour's duration, counted in frames of fd seconds; ping-pong runs
    /// every second loop backwards. Answers seconds.
    static double loopTime(double e, double fd, double duration, std::uint32_t loops, bool pingPong);
    /// The share of the path reached (not yet clamped) at e seconds into a
    /// travel of `span` seconds at the given speed; the legacy formulas with
    /// `legacy`. A span that is not positive (a behaviour one frame long or
    /// less) has arrived: 1.
    static double speedFraction(std::uint32_t speed, bool legacy, double e, double span, double fd);
    /// The point at q along the outline of a w × h rectangle that starts at
    /// the middle of its left side and runs up, right, down and left.
    static void rectanglePoint(double q, double w, double h, double& x, double& y);

private:
    /// The value of the node's axis for a shape outline (Path Shape 5).
    double getOutlinePosition(double distance, const CMTime& time, const CMTime& t, double input, double length);
    /// The outline's point at a parameter of its vertices (vertex i at i).
    static void outlinePointAtParameter(QVRotoshape& shape, const CMTime& t, double parameter, double& x,
                                        double& y);
    /// The parameter of the outline's end: the vertex count, less one when
    /// the outline is open.
    static double outlineParametricRange(QVRotoshape& shape, const CMTime& t);

    std::uint32_t _axis;
    KWEvaluator _evaluator;
};
