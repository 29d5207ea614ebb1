#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct QVCurveData;

/// A parametric path in space made of three curves, one per coordinate:
/// the point at parameter p is (x(p), y(p), z(p)), each curve evaluated at p
/// seconds (a path's control points are keys at the parameters 0, 1, 2, ...).
/// The parameter range runs from the first to the last key of the x curve.
///
/// The path measures its arc length once, when it is built, into a table:
/// it answers the length of the whole path, the length up to a parameter and
/// the parameter at a length (the reparametrisation by arc length that moves
/// an object at constant speed). Motion paths, text on a path and shape
/// outlines measure their curves with it.
///
/// Measuring. Between two neighbouring key parameters (of any of the three
/// curves) every coordinate follows one curve segment. Each segment is taken
/// as a cubic Bézier in (time, value): Bézier keys as they are, linear, ease-in,
/// Catmull–Rom and legacy B-spline segments converted exactly, constant
/// segments as flat (a jump at a key adds no length). Where the three
/// coordinates share the same time polynomial (the same keys and time
/// tangents, or a coordinate that is constant there), the piece is one
/// spatial Bézier and its length is integrated over the Bézier parameter with
/// 5-point Gauss–Legendre quadrature, subdivided until halving changes the
/// result by less than a relative 1e-10. Any other piece (ease-out segments,
/// coordinates whose keys differ, extrapolated stretches) is measured by
/// chords of the evaluated curves, halved until the chords agree to the same
/// tolerance. Lengths are those of the curves as evaluated (limits apart).
///
/// A built path is immutable: share it between threads freely.
class PL_EXPORT QVSplinePath {
public:
    /// Measures the path of the three snapshots. A null curve is a
    /// coordinate that stays 0. Without x keys, or with one, the path is a
    /// single point: range and length 0.
    QVSplinePath(std::shared_ptr<const QVCurveData> x, std::shared_ptr<const QVCurveData> y,
                 std::shared_ptr<const QVCurveData> z);
    ~QVSplinePath();
    QVSplinePath(const QVSplinePath&) = delete;
    QVSplinePath& operator=(const QVSplinePath&) = delete;

    /// Whether the path was measured from exactly these snapshots.
    bool isBuiltFrom(const QVCurveData* x, const QVCurveData* y, const QVCurveData* z) const
    {
        return _x.get() == x && _y.get() == y && _z.get() == z;
    }

    /// The parameters (seconds) of the x curve's first and last enabled keys.
    double getStartParameter() const { return _start; }
    double getEndParameter() const { return _end; }
    /// The arc length from the start to the end parameter.
    double getLength() const { return _length; }
    /// The arc length from the start parameter to p (p clamped to the range).
    double getLengthAtParameter(double p) const;
    /// The parameter at which the arc length from the start reaches
    /// `distance`: the start for a distance of 0 or less (or NaN), the end
    /// for the whole length or more. Monotone in the distance.
    double getParameterAtLength(double distance) const;
    /// The point at parameter p (the curves' values).
    void getPoint(double p, double& x, double& y, double& z) const;
    /// At an arc length (held to the path): the parameter there, as
    /// getParameterAtLength finds it, the point there, and the path's
    /// direction (the point's derivative along the measured piece; its
    /// length is not the speed). Where the piece is measured by chords, or
    /// the path is a single point, the direction is (0, 0, 0) and the answer
    /// false; the parameter and point are right all the same.
    bool getPointAtLength(double distance, double& parameter, double point[3], double direction[3]) const;
    /// Rows of the arc-length table (for tests and memory accounting).
    std::size_t getTableSize() const;

private:
    struct Piece;
    struct Row;

    void measure();
    void measureBezierPiece(std::size_t piece, double s0, double s1, double whole, int depth);
    void measureChordPiece(std::size_t piece, double w0, double w1, double whole, int depth);
    double pieceLength(const Piece& piece, double s0, double s1) const;
    double speed(const Piece& piece, double s) const;
    double pieceParameter(const Piece& piece, double s) const;
    /// getParameterAtLength, with the piece found (null when none) and the
    /// Bézier or chord parameter within it.
    double locate(double distance, const Piece*& piece, double& w) const;
    double coordinate(int axis, double p) const;
    double chord(double p0, double p1) const;

    std::shared_ptr<const QVCurveData> _x;
    std::shared_ptr<const QVCurveData> _y;
    std::shared_ptr<const QVCurveData> _z;
    double _start = 0;
    double _end = 0;
    double _length = 0;
    std::vector<Piece> _pieces;
    /// Ascending in parameter and length: the start of each measured step.
    std::vector<Row> _rows;
};
