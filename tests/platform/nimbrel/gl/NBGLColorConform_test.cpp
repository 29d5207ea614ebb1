// Colour conversion between the cache's spaces on both renderers, against
// values computed here in double precision from the published
// chromaticities, the D65 white point and the curve formulas.

#include "NBGLTestSupport.h"

#include <nimbrel/nodes/NBColorConform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace nbtest;

namespace nbglcolorconform_test {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;

// Renders one-row pictures of test colours through the conversion node on the CPU and GL renderers
// and holds both against a reference worked out here in doubles. The reference undoes the source
// curve, goes through XYZ with matrices built from the chromaticities, and applies the target
// curve. Pixel i of a picture is colour i of its list, which is how the results are matched up
// again. Two further tests build ICC profiles byte by byte, so that sampled curves and a lookup
// table are covered besides the cache's own spaces. The GL renderer's count of tile-path pages
// tells whether the node's GL program did the work.
enum class Curve { Linear, SRGB, BT709, Gamma18, Adobe };

// The id is what getColorSpaceByID takes. The rows of kSpaces stand in id order from 1, and the
// fixed-pair test relies on that when it indexes by id - 1.
struct Space {
    int id;
    // Stored as x, y pairs, so primary i is at 2 * i and 2 * i + 1. The grey row holds zeros,
    // which toXYZ would divide by, so it must not be given a grey space.
    double xy[6]; // red, green, blue chromaticities; unused for grey
    Curve curve;
    bool grey;
};

// ITU-R BT.709, BT.2020, SMPTE 170M, EBU 3213, Adobe RGB (1998), the
// generic RGB of the cache; all with the D65 white (0.3127, 0.3290).
const Space kSpaces[] = {
    {1, {0.640, 0.330, 0.300, 0.600, 0.150, 0.060}, Curve::Linear, false},
    {2, {0.630, 0.340, 0.295, 0.605, 0.155, 0.077}, Curve::Gamma18, false},
    {3, {0.640, 0.330, 0.300, 0.600, 0.150, 0.060}, Curve::SRGB, false},
    {4, {0.640, 0.330, 0.300, 0.600, 0.150, 0.060}, Curve::BT709, false},
    {5, {0.630, 0.340, 0.310, 0.595, 0.155, 0.070}, Curve::BT709, false},
    {6, {0.640, 0.330, 0.290, 0.600, 0.150, 0.060}, Curve::BT709, false},
    {7, {0.640, 0.330, 0.210, 0.710, 0.150, 0.060}, Curve::Adobe, false},
    {8, {}, Curve::Linear, true},
    {9, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046}, Curve::BT709, false},
    {10, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046}, Curve::Linear, false},
};

// BT.2020's unrounded constants of the BT.709 curve.
constexpr double kAlpha = 1.09929682680944, kBeta = 0.018053968510807;

// Takes v >= 0 only: a negative base with a fractional exponent would give NaN. decode() strips
// the sign first and puts it back afterwards.
double decodeMagnitude(Curve c, double v)
{
    switch (c) {
    case Curve::Linear:
        return v;
    case Curve::SRGB:
        // 0.5 takes the power branch: (0.555 / 1.055)^2.4 = 0.21404.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    case Curve::BT709:
        // The switch lies at 4.5 * kBeta, about 0.08124, where both branches give kBeta. With
        // these long constants the curve has no step there.
        return v < 4.5 * kBeta ? v / 4.5 : std::pow((v + kAlpha - 1) / kAlpha, 1 / 0.45);
    case Curve::Gamma18:
        return std::pow(v, 1.8);
    case Curve::Adobe:
        return std::pow(v, 563.0 / 256.0);
    }
    // Reached only by a value that is none of the enumerators, as each case above returns.
    return v;
}

// The inverse of decodeMagnitude branch by branch, again for values >= 0 only. The limits are now
// in linear light: sRGB's 0.0031308 * 12.92 is the 0.04045 of the decoder.
double encodeMagnitude(Curve c, double l)
{
    switch (c) {
    case Curve::Linear:
        return l;
    case Curve::SRGB:
        return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    case Curve::BT709:
        return l < kBeta ? 4.5 * l : kAlpha * std::pow(l, 0.45) - (kAlpha - 1);
    case Curve::Gamma18:
        return std::pow(l, 1 / 1.8);
    case Curve::Adobe:
        return std::pow(l, 256.0 / 563.0);
    }
    return l;
}

// Both directions continue below zero with odd symmetry: Gamma18 at -0.25 gives -(0.25^1.8), about
// -0.0825. The pictures contain negative channels, so the nodes are held to this extension too.
double decode(Curve c, double v) { return v < 0 ? -decodeMagnitude(c, -v) : decodeMagnitude(c, v); }
double encode(Curve c, double l) { return l < 0 ? -encodeMagnitude(c, -l) : encodeMagnitude(c, l); }

// The transposed cofactors over the determinant, row-major. The determinant must not be zero,
// which holds for primaries that form a real triangle, as those of the RGB rows do.
Mat3 inverse(const Mat3& m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
            (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
            (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

Vec3 times(const Mat3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// RGB to XYZ: the primaries' XYZ (Y = 1) scaled so that (1, 1, 1) is D65.
Mat3 toXYZ(const Space& s)
{
    Mat3 p;
    for (int i = 0; i < 3; ++i) {
        // Each primary fills one column. Rec. 709 red (0.640, 0.330) becomes X = 1.939, Y = 1, Z =
        // 0.0909.
        const double x = s.xy[2 * i], y = s.xy[2 * i + 1];
        p[i] = x / y;
        p[3 + i] = 1;
        p[6 + i] = (1 - x - y) / y;
    }
    const Vec3 white = {0.3127 / 0.3290, 1, (1 - 0.3127 - 0.3290) / 0.3290};
    // Solves p * k = white for the amount of each primary. The middle row of p is all ones, so
    // after the scaling it holds k itself: the luminance weights, about 0.2126, 0.7152 and 0.0722
    // for Rec. 709.
    const Vec3 k = times(inverse(p), white);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[3 * r + c] *= k[c];
    return p;
}

// The expected conversion of one colour (three equal channels for grey).
Vec3 expected(const Space& from, const Space& to, Vec3 v)
{
    // The matrices hold for linear light only, so the curve comes off before them and the target's
    // goes on last.
    Vec3 l = {decode(from.curve, v[0]), decode(from.curve, v[1]), decode(from.curve, v[2])};
    // Only RGB to grey needs the weighted sum. From grey, the three equal linear channels pass on
    // unchanged, because with one white point shared by every space a neutral stays neutral.
    if (to.grey && !from.grey) {
        const Mat3 m = toXYZ(from);
        // Row 1 of the matrix is Y, so pure Rec. 709 red gives a grey of about 0.2126.
        const double y = m[3] * l[0] + m[4] * l[1] + m[5] * l[2];
        l = {y, y, y};
    } else if (!from.grey && !to.grey) {
        // Read from the inside out: source RGB to XYZ, then XYZ to target RGB. No chromatic
        // adaptation stands between them, since both matrices are scaled to the same white.
        l = times(inverse(toXYZ(to)), times(toXYZ(from), l));
    }
    return {encode(to.curve, l[0]), encode(to.curve, l[1]), encode(to.curve, l[2])};
}

// Greys, primaries and values outside 0..1 (equal channels for grey).
std::vector<Vec3> inputs(bool grey)
{
    // These seven have equal channels and so suit grey and RGB alike. 1.5 and -0.25 show up any
    // clamping to 0..1.
    std::vector<Vec3> out = {{0, 0, 0}, {0.01, 0.01, 0.01}, {0.18, 0.18, 0.18}, {0.5, 0.5, 0.5},
                             {1, 1, 1}, {1.5, 1.5, 1.5},    {-0.25, -0.25, -0.25}};
    if (!grey) {
        // Saturated and mixed-sign colours would mean nothing to a grey source, so only RGB
        // sources get them, 13 inputs in all.
        const std::vector<Vec3> colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.7, 0.4}, {1.25, -0.2, 0.6}, {-0.5, 0.3, 2}};
        out.insert(out.end(), colours.begin(), colours.end());
    }
    return out;
}

// One pixel per colour along x in row 0, with alpha 1 so that premultiplication cannot change a
// value.
Image picture(const std::vector<Vec3>& colours)
{
    Image img{NBRectMake4i(0, 0, static_cast<int>(colours.size()), 1), {}};
    for (const Vec3& c : colours)
        img.px.push_back(NBVec4f{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1});
    return img;
}

class NBGLColorConform : public NBGLTest {};

TEST_F(NBGLColorConform, EveryPairOfCacheSpacesOnBothRenderers)
{
    for (const Space& from : kSpaces) {
        const std::vector<Vec3> in = inputs(from.grey);
        const Image img = picture(in);
        for (const Space& to : kSpaces) {
            // The other 90 ordered pairs are all run, so each conversion is also tested in its
            // opposite direction.
            if (from.id == to.id)
                continue;
            SCOPED_TRACE(std::to_string(from.id) + " -> " + std::to_string(to.id));
            NBRef<NBColorConform> n = NBMakeRef<NBColorConform>();
            ASSERT_TRUE(n->SetConversion(KWColorSpaceCache::getColorSpaceByID(from.id),
                                         KWColorSpaceCache::getColorSpaceByID(to.id)));
            // The first flag is for the input and the second for the output, as the later tests
            // with (true, true) and (true, false) show.
            n->SetPremultiplyState(false, false);
            n->SetInput(0, source(img));
            // The renderer is made here and handed to renderGL so that its statistics can be read
            // after the render.
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            const Image cpu = render(n.get(), img.rect);
            const Image gpu = renderGL(n.get(), img.rect, gl.get());
            // Without this the colours could match merely because the pages were done on the tile
            // path, and the GL program would go untested.
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
            for (std::size_t i = 0; i < in.size(); ++i) {
                const Vec3 e = expected(from, to, in[i]);
                const NBVec4f c = cpu.at(static_cast<int>(i), 0), g = gpu.at(static_cast<int>(i), 0);
                const float cc[3] = {c.x, c.y, c.z}, gg[3] = {g.x, g.y, g.z};
                for (int k = 0; k < 3; ++k) {
                    // Absolute up to magnitude 1 and relative above it: an expected 2 is allowed
                    // 2e-5.
                    const double tolerance = 1e-5 * std::max(1.0, std::fabs(e[k]));
                    EXPECT_NEAR(cc[k], e[k], tolerance) << "colour " << i << " channel " << k;
                    // GL is held to the CPU result, not to the reference, so it may lie up to
                    // about 1.1e-4 from the reference.
                    EXPECT_NEAR(gg[k], cc[k], 1e-4 * std::max(1.0, std::fabs(e[k]))) << "GL, colour " << i << " channel " << k;
                }
                EXPECT_EQ(c.w, 1.0f);
            }
        }
    }
}

TEST_F(NBGLColorConform, FixedPairsByCodeAndByProfileAndRoundTrips)
{
    // a and b are the gamma codes of the same spaces that from and to name by id. A new row must
    // keep the two in step, or the code and profile nodes would be held to a conversion that one
    // of them does not make.
    struct Pair {
        int from, to;
        NBColorGamma a, b;
    };
    const Pair pairs[] = {{1, 4, {0, 8, 0}, {0, 1, 0}}, {4, 1, {0, 1, 0}, {0, 8, 0}},
                          {9, 10, {3, 1, 0}, {3, 8, 0}}, {10, 9, {3, 8, 0}, {3, 1, 0}}};
    const std::vector<Vec3> in = inputs(false);
    const Image img = picture(in);
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(p.from) + " -> " + std::to_string(p.to));
        // Index = id - 1, which needs kSpaces to stay complete and in id order.
        const Space& from = kSpaces[p.from - 1];
        const Space& to = kSpaces[p.to - 1];
        NBRef<NBColorConform> byCode = NBMakeRef<NBColorConform>();
        ASSERT_TRUE(byCode->SetConversion(p.a, p.b));
        NBRef<NBColorConform> byProfile = NBMakeRef<NBColorConform>();
        ASSERT_TRUE(byProfile->SetConversion(KWColorSpaceCache::getColorSpaceByID(p.from),
                                             KWColorSpaceCache::getColorSpaceByID(p.to)));
        // And back again, by code.
        NBRef<NBColorConform> back = NBMakeRef<NBColorConform>();
        ASSERT_TRUE(back->SetConversion(p.b, p.a));
        for (NBColorConform* n : {byCode.get(), byProfile.get(), back.get()})
            n->SetPremultiplyState(false, false);
        byCode->SetInput(0, source(img));
        byProfile->SetInput(0, source(img));
        // Rendering back pulls its pixels through byProfile, so the round trip goes out by profile
        // and returns by code. It closes only if the two ways of naming a space agree and values
        // outside 0..1 survive between the nodes.
        back->SetInput(0, byProfile.get());
        for (bool onGL : {false, true}) {
            const Image a = onGL ? renderGL(byCode.get(), img.rect) : render(byCode.get(), img.rect);
            const Image b = onGL ? renderGL(byProfile.get(), img.rect) : render(byProfile.get(), img.rect);
            const Image round = onGL ? renderGL(back.get(), img.rect) : render(back.get(), img.rect);
            // GL gets 1e-4 where the CPU gets 1e-5, the same allowance as in the test of every
            // pair.
            const double scale = onGL ? 10.0 : 1.0;
            for (std::size_t i = 0; i < in.size(); ++i) {
                const Vec3 e = expected(from, to, in[i]);
                const NBVec4f x = a.at(static_cast<int>(i), 0), y = b.at(static_cast<int>(i), 0),
                              r = round.at(static_cast<int>(i), 0);
                const float xs[3] = {x.x, x.y, x.z}, ys[3] = {y.x, y.y, y.z}, rs[3] = {r.x, r.y, r.z};
                for (int k = 0; k < 3; ++k) {
                    const double t = scale * 1e-5 * std::max(1.0, std::fabs(e[k]));
                    EXPECT_NEAR(xs[k], e[k], t) << (onGL ? "GL" : "CPU") << " by code, colour " << i;
                    EXPECT_NEAR(ys[k], e[k], t) << (onGL ? "GL" : "CPU") << " by profile, colour " << i;
                    // Compared with the original input, not with e, and scaled by the input's own
                    // magnitude.
                    EXPECT_NEAR(rs[k], in[i][k], scale * 1e-5 * std::max(1.0, std::fabs(in[i][k])))
                        << (onGL ? "GL" : "CPU") << " round trip, colour " << i;
                }
            }
        }
    }
}

TEST_F(NBGLColorConform, PremultipliedColoursAreConvertedUnpremultiplied)
{
    // sRGB 0.5 at alpha 0.5 (0.25 premultiplied) is linear 0.21404 at 0.5.
    const Image img{NBRectMake4i(0, 0, 2, 1), {NBVec4f{0.25f, 0.25f, 0.25f, 0.5f}, NBVec4f{0, 0, 0, 0}}};
    NBRef<NBColorConform> n = NBMakeRef<NBColorConform>();
    ASSERT_TRUE(n->SetConversion(KWColorSpaceCache::sRGB(), KWColorSpaceCache::linearRec709()));
    // The node has to divide by alpha, convert and multiply again: 0.25 / 0.5 = 0.5, decoded
    // 0.21404, stored 0.10702. Decoding the stored 0.25 directly would give about 0.051, far
    // outside the tolerance.
    n->SetPremultiplyState(true, true);
    n->SetInput(0, source(img));
    for (bool onGL : {false, true}) {
        const Image out = onGL ? renderGL(n.get(), img.rect) : render(n.get(), img.rect);
        EXPECT_NEAR(out.at(0, 0).x, 0.5 * decode(Curve::SRGB, 0.5), 1e-5) << onGL;
        EXPECT_EQ(out.at(0, 0).w, 0.5f);
        // Alpha 0 must come out as exactly 0. A plain division by alpha would leave NaN, which
        // fails this comparison.
        EXPECT_EQ(out.at(1, 0).x, 0.0f);
    }
}

TEST_F(NBGLColorConform, AnEmptySpaceConvertsNothing)
{
    NBRef<NBColorConform> n = NBMakeRef<NBColorConform>();
    EXPECT_FALSE(n->SetConversion(KWColorSpaceHandle(), KWColorSpaceCache::sRGB()));
    EXPECT_FALSE(n->SetConversion(KWColorSpaceCache::sRGB(), KWColorSpaceHandle()));
    // Each refused call had one valid space, and that one must not be kept as half a conversion.
    EXPECT_FALSE(n->HasConversion());
    const Image img{NBRectMake4i(0, 0, 1, 1), {NBVec4f{0.25f, 0.5f, 0.125f, 0.5f}}};
    // Premultiplied in, unpremultiplied out: the division by alpha still happens without a
    // conversion. (0.25, 0.5, 0.125) at alpha 0.5 becomes (0.5, 1, 0.25).
    n->SetPremultiplyState(true, false);
    n->SetInput(0, source(img));
    for (bool onGL : {false, true}) {
        const Image out = onGL ? renderGL(n.get(), img.rect) : render(n.get(), img.rect);
        EXPECT_NEAR(out.at(0, 0).x, 0.5f, 1e-6);
        EXPECT_NEAR(out.at(0, 0).y, 1.0f, 1e-6);
        EXPECT_NEAR(out.at(0, 0).z, 0.25f, 1e-6);
    }
}

// Big-endian writers of hand-made ICC profiles.
struct ProfileBytes {
    // Starts as the 128 zero bytes of an ICC header, so a header field that is never written reads
    // as 0.
    std::vector<unsigned char> b = std::vector<unsigned char>(128, 0);
    void put16(std::size_t at, std::uint32_t v)
    {
        // Writing past the end grows the buffer, and resize fills any gap with zeros. The reserved
        // words of the tags rely on this and are never written.
        if (b.size() < at + 2)
            b.resize(at + 2);
        b[at] = static_cast<unsigned char>(v >> 8);
        b[at + 1] = static_cast<unsigned char>(v & 0xff);
    }
    void put32(std::size_t at, std::uint32_t v)
    {
        put16(at, v >> 16);
        put16(at + 2, v & 0xffff);
    }
    static std::uint32_t sig(const char* t)
    {
        // Reads exactly four characters, so short signatures carry their padding space, as in "XYZ
        // " and "RGB ".
        return std::uint32_t(t[0]) << 24 | std::uint32_t(t[1]) << 16 | std::uint32_t(t[2]) << 8 | std::uint32_t(t[3]);
    }
    static std::uint32_t fixed(double v)
    {
        // ICC's signed 16.16 format: 0.9642 becomes 63190. Going through int32_t gives negative
        // values their two's complement bits.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536)));
    }
};

// A grey ICC profile whose curve is a table of 256 samples of x^2, written
// out byte by byte (version 2, white point and grey curve tags only).
std::vector<unsigned char> squareTableGreyProfile()
{
    ProfileBytes p;
    // A reference to the vector itself, not to its elements, so it stays valid when put32 makes
    // the buffer grow.
    std::vector<unsigned char>& b = p.b;
    auto put32 = [&p](std::size_t at, std::uint32_t v) { p.put32(at, v); };
    auto sig = &ProfileBytes::sig;
    auto fixed = &ProfileBytes::fixed;
    put32(8, 0x02100000);
    put32(12, sig("mntr"));
    put32(16, sig("GRAY"));
    put32(20, sig("XYZ "));
    put32(36, sig("acsp"));
    put32(68, fixed(0.9642));
    put32(72, fixed(1.0));
    put32(76, fixed(0.8249));
    // Tag table: white point at 156 (20 bytes), grey curve at 176.
    constexpr int kEntries = 256;
    // The tag count, then 12 bytes per tag for signature, offset and size: 128 + 4 + 2 * 12 = 156,
    // where the first tag's data begins.
    put32(128, 2);
    put32(132, sig("wtpt"));
    put32(136, 156);
    put32(140, 20);
    put32(144, sig("kTRC"));
    put32(148, 176);
    // A curve starts with signature, reserved word and entry count, 12 bytes, followed by 2 bytes
    // per sample: 524 here, which ends the profile at byte 700.
    put32(152, 12 + 2 * kEntries);
    put32(156, sig("XYZ "));
    put32(164, fixed(0.9642));
    put32(168, fixed(1.0));
    put32(172, fixed(0.8249));
    put32(176, sig("curv"));
    put32(184, kEntries);
    b.resize(188 + 2 * kEntries);
    for (int i = 0; i < kEntries; ++i) {
        // Dividing by 255 and not 256 puts the last sample at exactly 1, stored as 65535. Entry 51
        // is x = 0.2 and stores 2621.
        const double x = static_cast<double>(i) / (kEntries - 1);
        const auto v = static_cast<std::uint16_t>(std::lround(x * x * 65535));
        b[188 + 2 * static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> 8);
        b[189 + 2 * static_cast<std::size_t>(i)] = static_cast<unsigned char>(v & 0xff);
    }
    // The header's size field is written last, when the buffer has its final length.
    put32(0, static_cast<std::uint32_t>(b.size()));
    return b;
}

TEST_F(NBGLColorConform, TableCurvesInterpolateInvertAndContinue)
{
    const std::vector<unsigned char> bytes = squareTableGreyProfile();
    const KWColorSpaceHandle table = KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
    ASSERT_TRUE(table) << "the hand-written grey profile was refused";
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearGray);
    // Decoding x^2; below 0 odd-symmetric; above 1 the last slope of the
    // sampled table, which lies between that of the profile's last segment
    // (1.998) and the square's own at 1 (2): 1.999 within 1e-3.
    const double lastSlope = 1.999;
    struct Case {
        double in, decoded;
    };
    const Case cases[] = {{0, 0}, {0.3, 0.09}, {0.5, 0.25}, {0.9, 0.81}, {1, 1},
                          {1.5, 1 + 0.5 * lastSlope}, {-0.3, -0.09}};
    std::vector<Vec3> encoded, decoded;
    for (const Case& c : cases) {
        encoded.push_back({c.in, c.in, c.in});
        decoded.push_back({c.decoded, c.decoded, c.decoded});
    }
    NBRef<NBColorConform> toLinear = NBMakeRef<NBColorConform>();
    ASSERT_TRUE(toLinear->SetConversion(table, linear));
    NBRef<NBColorConform> fromLinear = NBMakeRef<NBColorConform>();
    ASSERT_TRUE(fromLinear->SetConversion(linear, table));
    const Image a = picture(encoded), b = picture(decoded);
    for (NBColorConform* n : {toLinear.get(), fromLinear.get()})
        n->SetPremultiplyState(false, false);
    // Each node gets the exact values of its own side. The inverse is not fed the forward result,
    // so errors of one cannot hide or add to those of the other.
    toLinear->SetInput(0, source(a));
    fromLinear->SetInput(0, source(b));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    for (bool onGL : {false, true}) {
        const Image x = onGL ? renderGL(toLinear.get(), a.rect, gl.get()) : render(toLinear.get(), a.rect);
        // Both directions share this renderer, so the count is read before the next render
        // replaces it.
        if (onGL) {
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the tables were not read on GL";
        }
        const Image y = onGL ? renderGL(fromLinear.get(), b.rect, gl.get()) : render(fromLinear.get(), b.rect);
        if (onGL) {
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the inverted tables were not read on GL";
        }
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Interpolating 256 samples of x^2 errs by at most (1/255)^2 / 4
            // and their 16 bits by 1/131070.
            const bool above = cases[i].in > 1;
            EXPECT_NEAR(x.at(static_cast<int>(i), 0).x, cases[i].decoded, above ? 5e-4 : 2e-5) << onGL << " decode " << i;
            // The inverse has a wider tolerance because a square root magnifies errors where the
            // curve is flat: at 0.3 the slope is 0.6, so a decoded error grows by 1 / 0.6.
            EXPECT_NEAR(y.at(static_cast<int>(i), 0).y, cases[i].in, above ? 5e-4 : 2e-4) << onGL << " encode " << i;
        }
    }
}

// An RGB profile without colorants or curves: its only transform is a 16-bit
// lookup table (A2B0, a 2 x 2 x 2 grid) holding the D50 XYZ of linear
// Rec. 709's corners (Bradford-adapted sRGB matrix as published).
std::vector<unsigned char> lookupTableRGBProfile()
{
    ProfileBytes p;
    p.put32(8, 0x02100000);
    p.put32(12, ProfileBytes::sig("mntr"));
    p.put32(16, ProfileBytes::sig("RGB "));
    p.put32(20, ProfileBytes::sig("XYZ "));
    p.put32(36, ProfileBytes::sig("acsp"));
    p.put32(68, ProfileBytes::fixed(0.9642));
    p.put32(72, ProfileBytes::fixed(1.0));
    p.put32(76, ProfileBytes::fixed(0.8249));
    // The table stands for every intent (A2B0 perceptual, A2B1
    // colorimetric); the way back (B2A0, B2A1), which a usable space must
    // have but this test never takes, shares its bytes.
    const char* tables[4] = {"A2B0", "A2B1", "B2A0", "B2A1"};
    // Five tags of 12 bytes after the count end at 192. The white point takes 20 bytes there, and
    // the shared table starts at 212.
    p.put32(128, 5);
    p.put32(132, ProfileBytes::sig("wtpt"));
    p.put32(136, 192);
    p.put32(140, 20);
    for (int t = 0; t < 4; ++t) {
        p.put32(144 + 12 * static_cast<std::size_t>(t), ProfileBytes::sig(tables[t]));
        p.put32(148 + 12 * static_cast<std::size_t>(t), 212);
        // 124 bytes: 48 up to the end of the matrix, 4 for the table lengths, 12 of input tables,
        // 48 of grid (8 corners * 3 outputs * 2 bytes) and 12 of output tables. Changing any of
        // these sizes means changing this number.
        p.put32(152 + 12 * static_cast<std::size_t>(t), 124);
    }
    p.put32(192, ProfileBytes::sig("XYZ "));
    p.put32(200, ProfileBytes::fixed(0.9642));
    p.put32(204, ProfileBytes::fixed(1.0));
    p.put32(208, ProfileBytes::fixed(0.8249));
    std::size_t at = 212;
    p.put32(at, ProfileBytes::sig("mft2"));
    // The next three bytes are set by plain indexing, which does not grow the buffer as put16
    // does.
    p.b.resize(at + 12);
    p.b[at + 8] = 3; // input channels
    p.b[at + 9] = 3; // output channels
    p.b[at + 10] = 2; // grid points
    at += 12;
    // i % 4 == 0 picks elements 0, 4 and 8, the diagonal of an identity matrix.
    for (int i = 0; i < 9; ++i, at += 4)
        p.put32(at, ProfileBytes::fixed(i % 4 == 0 ? 1.0 : 0.0));
    p.put16(at, 2);
    p.put16(at + 2, 2);
    at += 4;
    // Two entries per channel, 0 and 65535, make a straight line, so the input passes unchanged to
    // the grid.
    for (int i = 0; i < 3; ++i, at += 4) {
        p.put16(at, 0);
        p.put16(at + 2, 65535);
    }
    const double m[9] = {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786,
                         0.0606169, 0.0139322, 0.0971045, 0.7141733};
    // Red varies slowest and blue fastest, as the format orders its grid. 32768 stands for 1.0 in
    // 16-bit XYZ, so the X of the pure red corner is stored as 14289. Two points per axis are
    // enough because a linear function is interpolated exactly.
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                for (int row = 0; row < 3; ++row, at += 2)
                    p.put16(at, static_cast<std::uint32_t>(std::lround((m[3 * row] * r + m[3 * row + 1] * g +
                                                                         m[3 * row + 2] * b) * 32768.0)));
    for (int i = 0; i < 3; ++i, at += 4) {
        p.put16(at, 0);
        p.put16(at + 2, 65535);
    }
    p.put32(0, static_cast<std::uint32_t>(p.b.size()));
    return p.b;
}

TEST_F(NBGLColorConform, AProfileWithoutMatrixAndCurvesTakesTheFullTransform)
{
    const std::vector<unsigned char> bytes = lookupTableRGBProfile();
    const KWColorSpaceHandle lut = KWColorSpaceHandle::createFromICCProfile(bytes.data(), bytes.size());
    ASSERT_TRUE(lut) << "the hand-written lookup-table profile was refused";
    NBRef<NBColorConform> n = NBMakeRef<NBColorConform>();
    ASSERT_TRUE(n->SetConversion(lut, KWColorSpaceCache::sRGB()));
    n->SetPremultiplyState(false, false);
    // All within 0..1, the range the table's 16-bit input can express.
    const std::vector<Vec3> in = {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 0, 0}, {0.2, 0.7, 0.4}};
    const Image img = picture(in);
    n->SetInput(0, source(img));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const Image cpu = render(n.get(), img.rect);
    const Image gpu = renderGL(n.get(), img.rect, gl.get());
    EXPECT_GT(gl->GetLastStats().tilePathPages, 0) << "the full transform runs on the tile path";
    // The table is linear Rec. 709 in 16 bits (steps of 1/32768 in XYZ).
    for (std::size_t i = 0; i < in.size(); ++i) {
        const NBVec4f c = cpu.at(static_cast<int>(i), 0), g = gpu.at(static_cast<int>(i), 0);
        const float cs[3] = {c.x, c.y, c.z}, gs[3] = {g.x, g.y, g.z};
        for (int k = 0; k < 3; ++k) {
            // Only the sRGB curve is expected, because the table's primaries are already those of
            // sRGB: 0.5 should give about 0.7354.
            EXPECT_NEAR(cs[k], encode(Curve::SRGB, in[i][k]), 2e-3) << "colour " << i << " channel " << k;
            // Far tighter than the 1e-4 allowed to the GL program, since these pages came by the
            // tile path.
            EXPECT_NEAR(gs[k], cs[k], 1e-6) << "GL, colour " << i;
        }
    }
}

} // namespace nbglcolorconform_test
