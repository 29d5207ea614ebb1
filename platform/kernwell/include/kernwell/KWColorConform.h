#pragma once

#include <kernwell/KWColorCodes.h>
#include <kernwell/KernwellExport.h>

#include <optional>

class KWColorSpaceHandle;

/// A built-in conversion between two colour spaces of the cache that differ
/// only in their transfer curve, done with exact formulas instead of an ICC
/// transform: decode the source curve to linear light, apply a 3x3 matrix
/// (the identity for the pairs below, whose primaries agree), encode with
/// the destination curve.
///
/// The pairs, with the image graph's colour-gamma codes (primaries as colour
/// gamut values, H.273 transfer codes, matrix 0):
///   1 linear Rec. 709  (0, 8, 0)  <->  4 Rec. 709  (0, 1, 0)
///   9 Rec. 2020        (3, 1, 0)  <->  10 linear Rec. 2020  (3, 8, 0)
/// Every other pair goes through the ICC conversion of the two spaces.
///
/// Curves are extended to negative values by symmetry (f(-x) = -f(x)) and
/// are not clamped above 1, so extended-range colours survive a round trip.
/// A plain value, safe to share between threads.
class KW_EXPORT KWColorConform {
public:
    /// The built-in conversion from one cache identifier to another, or
    /// nothing when the pair has none (also for equal identifiers).
    static std::optional<KWColorConform> find(int sourceID, int destinationID);
    /// The same for two spaces, identified through the colour-space cache.
    static std::optional<KWColorConform> find(const KWColorSpaceHandle& source, const KWColorSpaceHandle& destination);

    const KWColorCodes& getSourceCodes() const { return _source; }
    const KWColorCodes& getDestinationCodes() const { return _destination; }
    /// The linear-light matrix, row by row.
    const double* getMatrix() const { return _matrix; }

    /// Converts one colour in place (alpha is never part of it).
    void apply(float& red, float& green, float& blue) const;
    void apply(double& red, double& green, double& blue) const;

    /// Linear light from a value encoded with an H.273 transfer curve:
    /// 1 (BT.709, also BT.601 and BT.2020 at 10 bits), 8 (linear) or
    /// 13 (sRGB).
    /// @throws KWIllegalArgumentException "unsupported transfer code N" for
    ///         any other code.
    static double decode(int transferCode, double value);
    /// The inverse of decode.
    static double encode(int transferCode, double linear);

private:
    KWColorConform(const KWColorCodes& source, const KWColorCodes& destination);

    KWColorCodes _source;
    KWColorCodes _destination;
    double _matrix[9];
};
