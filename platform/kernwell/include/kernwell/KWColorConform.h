#pragma once

#include <kernwell/KWColorCodes.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

/// The conversion of colours from one colour space into another: decode
/// each channel with the source's tone curve to linear light, apply a 3x3
/// matrix, encode each channel with the destination's curve.
///
/// Four pairs of the colour-space cache are built in with exact formulas,
/// with the image graph's colour-gamma codes (primaries as colour gamut
/// values, H.273 transfer codes, matrix 0):
///   1 linear Rec. 709  (0, 8, 0)  <->  4 Rec. 709  (0, 1, 0)
///   9 Rec. 2020        (3, 1, 0)  <->  10 linear Rec. 2020  (3, 8, 0)
/// Every other pair (`between`) is read from the two ICC profiles: their
/// colorants (through the D50 connection space) and their tone curves.
/// Parametric curves are evaluated by formula; any other curve is sampled
/// as a table of kTableSize entries over 0..1, interpolated linearly and
/// continued above 1 with its last slope, and encoding into it uses the
/// inverted table. A grey space decodes its level on every channel (three
/// equal channels); converting into grey takes the luminance of the linear
/// source values. A profile that is not matrix and curves is converted by
/// a full ICC transform (`usesProfileTransform`), one colour at a time.
///
/// Curves are extended to negative values by symmetry (f(-x) = -f(x)) and
/// parametric ones are not clamped above 1, so extended-range colours
/// survive a round trip. A plain value, safe to share between threads.
class KW_EXPORT KWColorConform {
public:
    static constexpr int kTableSize = 4096;

    /// One channel's tone curve, encoded value to linear light. Parametric:
    /// y = (a x + b)^g + e for x >= d, y = c x + f below. With `table`, the
    /// curve is the table (and `inverse` its inverse) instead.
    struct Curve {
        double g = 1, a = 1, b = 0, c = 1, d = 0, e = 0, f = 0;
        std::shared_ptr<const std::vector<float>> table;
        std::shared_ptr<const std::vector<float>> inverse;
        /// The linear value at d, where encoding changes piece; set by
        /// prepare() once the parameters are.
        double knee = -1;

        void prepare() { knee = d > 0 ? std::pow(a * d + b, g) + e : -1; }

        bool isIdentity() const { return !table && g == 1 && a == 1 && b == 0 && e == 0 && d <= 0; }
        double decode(double value) const;
        double encode(double linear) const;
    };

    /// The built-in conversion from one cache identifier to another, or
    /// nothing when the pair has none (also for equal identifiers).
    static std::optional<KWColorConform> find(int sourceID, int destinationID);
    /// The same for two spaces, identified through the colour-space cache.
    static std::optional<KWColorConform> find(const KWColorSpaceHandle& source, const KWColorSpaceHandle& destination);
    /// The conversion between two colour-gamma codes: primaries 0 (Rec. 709),
    /// 3 (Rec. 2020) or 12 (Display P3), all D65; transfer 1 (BT.709), 4 (a
    /// pure 2.2 power), 8 (linear) or 13 (sRGB); matrix 0. Nothing for any
    /// other code.
    static std::optional<KWColorConform> fromCodes(const KWColorCodes& source, const KWColorCodes& destination);
    /// The conversion between any two spaces: a built-in pair when there is
    /// one, otherwise the one read from their profiles. Nothing when either
    /// handle is null or the spaces cannot be converted (logged once per
    /// kind of failure).
    static std::optional<KWColorConform> between(const KWColorSpaceHandle& source,
                                                 const KWColorSpaceHandle& destination);

    /// The codes of a built-in or coded conversion ({0, 0, 0} otherwise).
    const KWColorCodes& getSourceCodes() const { return _source; }
    const KWColorCodes& getDestinationCodes() const { return _destination; }
    /// The linear-light matrix, row by row.
    const double* getMatrix() const { return _matrix; }
    const Curve& getSourceCurve(int channel) const { return _decode[channel]; }
    const Curve& getDestinationCurve(int channel) const { return _encode[channel]; }
    /// True when some curve is a table.
    bool hasTables() const;
    /// True when the conversion is a full ICC transform (no matrix, curves).
    bool usesProfileTransform() const { return static_cast<bool>(_transformSource.getImpl()); }

    /// Converts one colour in place (alpha is never part of it). A grey
    /// destination gives three equal channels.
    void apply(float& red, float& green, float& blue) const;
    void apply(double& red, double& green, double& blue) const;

    /// Linear light from a value encoded with an H.273 transfer curve:
    /// 1 (BT.709, also BT.601 and BT.2020 at 10 bits), 4 (2.2 power),
    /// 8 (linear) or 13 (sRGB).
    /// @throws KWIllegalArgumentException "unsupported transfer code N" for
    ///         any other code.
    static double decode(int transferCode, double value);
    /// The inverse of decode.
    static double encode(int transferCode, double linear);

private:
    KWColorConform(const KWColorCodes& source, const KWColorCodes& destination);
    KWColorConform() = default;

    KWColorCodes _source;
    KWColorCodes _destination;
    double _matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Curve _decode[3];
    Curve _encode[3];
    // Set for a full ICC transform.
    KWColorSpaceHandle _transformSource;
    KWColorSpaceHandle _transformDestination;
};
