// plexa extrude FONT TEXT [--size PT] [bevel options] [--json] [--obj OUT] [--png OUT] [--overwrite]:
// the bevelled meshes 3D text is built of, glyph by glyph and facet by facet,
// as a report, a Wavefront OBJ file or a shaded picture.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "RenderOutput.h"

#include <Vantrix/VxExtrusionParameters.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxTextExtrusion.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace plexa {

namespace {

constexpr double kMaxExtrudeSize = 2000;
// Bounds the depth, the bevel widths and the bevel depths from 0 up, and the weight in both
// directions.
constexpr double kMaxLength = 10000;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// One mesh of a glyph, in the line's points.
struct MeshReport {
    int facet = 0;
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
    std::vector<std::array<int, 3>> triangles;
    // The bounding box of points; both corners stay at the origin for a mesh without points.
    Vec3 lo, hi;
};

// Filled in two passes: the layout callback sets font, glyph and pen, and the extrusion loop in
// extrudeCommand sets the rest. A glyph with neither contours nor extrusion, such as a space, is
// not a failure.
struct ExtrudedGlyph {
    std::string font;
    std::uint16_t glyph = 0;
    KWVector2<double> pen;
    bool contours = false; // the glyph has a closed contour
    bool extruded = false;
    bool closed = false;
    std::vector<MeshReport> meshes;
};

// The position in this table is the type number handed to the profile builder, so the order
// matters: the defaults in ExtrudeArguments, 1 and 0, mean Bevel and Square through it.
// bevelType's loop count and the names spelled out in the option texts have to follow any change
// here.
const char* const kEdgeTypeNames[] = {"Square", "Bevel", "Round", "Concave", "Groove", "Ridge", "Double_Round"};

// Compares without regard to case, so "round" gives 2; an unknown name gives -1, which
// extrudeBevel turns into an error.
int bevelType(const char* name)
{
    for (int i = 0; i < 7; ++i)
        if (strcasecmp(name, kEdgeTypeNames[i]) == 0)
            return i;
    return -1;
}

// Whether the meshes, points welded at 1e-6 and triangles left with two
// equal corners dropped, meet every edge once in each direction.
bool closedSolid(const std::vector<MeshReport>& meshes)
{
    std::map<std::tuple<long long, long long, long long>, int> ids;
    // Numbers the distinct points 0, 1, 2 and so on: emplace leaves an existing entry alone and
    // returns it, so a repeated point gets its first number. x values of 0.1234561 and 0.1234564
    // both round to 123456 and count as one. The map spans all the meshes, which lets facets join
    // along their common borders.
    auto id = [&](const Vec3& p) {
        return ids.emplace(std::make_tuple(std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)),
                           static_cast<int>(ids.size()))
            .first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (const MeshReport& m : meshes)
        for (const auto& t : m.triangles) {
            const int a = id(m.points[t[0]]), b = id(m.points[t[1]]), c = id(m.points[t[2]]);
            // A triangle that collapsed in the welding has no area, and its edges would spoil the
            // counts of its neighbours.
            if (a == b || b == c || a == c)
                continue;
            // Edges are counted with their direction. Two neighbours wound the same way run along
            // their common edge in opposite directions, one adding a to b and the other b to a.
            ++edges[{a, b}];
            ++edges[{b, c}];
            ++edges[{c, a}];
        }
    // Without a usable triangle there is no solid, though the loop below would find nothing to
    // object to.
    if (edges.empty())
        return false;
    // A missing reverse edge is a hole, and a count above 1 means clashing windings or more than
    // two triangles on an edge. A tetrahedron passes, its 4 triangles giving 12 directed edges in
    // 6 opposite pairs; a lone triangle fails at its first edge.
    for (const auto& [edge, n] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (n != 1 || back == edges.end() || back->second != 1)
            return false;
    }
    return true;
}

// The glyph group's meshes in the line's points: scaled by the group's
// transform and moved to the pen.
void collect(const KWPtr<VxSceneObject>& result, ExtrudedGlyph& report)
{
    // The cast yields null for a failed extrusion as well as for an object that is not a group;
    // the report then keeps its empty mesh list, which closedSolid calls not closed.
    auto* group = dynamic_cast<VxGroup*>(result.get());
    if (!group)
        return;
    const KWMatrix44Tmpl<double>& m = group->transform;
    for (int i = 0; i < group->numChildren(); ++i) {
        auto* mesh = dynamic_cast<VxPolyMesh*>(group->child(i).get());
        if (!mesh)
            continue;
        MeshReport r;
        r.facet = mesh->index();
        for (std::uint32_t p = 0; p < mesh->numPoints(); ++p) {
            const KWVector3<float>& q = mesh->point(p);
            // Reads the diagonal and the last column of the matrix, that is, a scale and a shift;
            // a rotation or shear in the transform would not show. The pen moves x and y but not
            // z. With a scale of 0.5, no shift and the pen at x 30, a point at x 10 lands at 35.
            const Vec3 v{m(0, 0) * q.x + m(0, 3) + report.pen.x, m(1, 1) * q.y + m(1, 3) + report.pen.y,
                         m(2, 2) * q.z + m(2, 3)};
            const KWVector3<float>& n = mesh->normal(p);
            r.points.push_back(v);
            r.normals.push_back({n.x, n.y, n.z});
            // The first point seeds both corners; starting from zero would pull the origin into
            // every box.
            if (p == 0)
                r.lo = r.hi = v;
            r.lo = {std::min(r.lo.x, v.x), std::min(r.lo.y, v.y), std::min(r.lo.z, v.z)};
            r.hi = {std::max(r.hi.x, v.x), std::max(r.hi.y, v.y), std::max(r.hi.z, v.z)};
        }
        for (std::uint32_t t = 0; t < mesh->numTriangles(); ++t) {
            const VxPolyMesh::Triangle& tri = mesh->triangle(t);
            // The indices stay relative to this mesh's own points; objText shifts them to
            // file-wide numbers.
            r.triangles.push_back({tri.index[0], tri.index[1], tri.index[2]});
        }
        report.meshes.push_back(std::move(r));
    }
}

// Writes points, normals and faces mesh by mesh. It relies on collect having pushed one normal per
// point, since a face corner uses one number for both.
std::string objText(const std::vector<ExtrudedGlyph>& glyphs)
{
    std::string out = "# plexa extrude: one group per glyph and facet, in points\n";
    // OBJ counts vertices from 1 through the whole file, not per group. If the first mesh has 4
    // points, it uses 1 to 4 and point 0 of the second mesh becomes 5.
    std::size_t base = 1;
    for (std::size_t g = 0; g < glyphs.size(); ++g)
        for (const MeshReport& m : glyphs[g].meshes) {
            // The glyph's place in the text comes first, so a letter that occurs twice still gets
            // two different group names.
            out += "g glyph" + std::to_string(g) + "_" + std::to_string(glyphs[g].glyph) + "_facet" +
                   std::to_string(m.facet) + "\n";
            for (const Vec3& p : m.points)
                out += "v " + shortNumber(p.x) + " " + shortNumber(p.y) + " " + shortNumber(p.z) + "\n";
            for (const Vec3& n : m.normals)
                out += "vn " + shortNumber(n.x) + " " + shortNumber(n.y) + " " + shortNumber(n.z) + "\n";
            for (const auto& t : m.triangles) {
                out += "f";
                for (int k = 0; k < 3; ++k) {
                    const std::string i = std::to_string(base + static_cast<std::size_t>(t[k]));
                    out += " " + i + "//" + i;
                }
                out += "\n";
            }
            base += m.points.size();
        }
    return out;
}

// The meshes seen from the front, turned a little to show their sides, lit
// from the upper left; each facet in its own colour, on dark grey.
std::unique_ptr<KWBitmap> shade(const std::vector<ExtrudedGlyph>& glyphs, double pixelsPerPoint, std::string& error)
{
    const double ax = -0.35, ay = 0.45; // radians about x, then y
    // Turns about x first and y second. The same turn has to serve the bounds, the drawn corners
    // and the facet normals, or the picture would be cut off or lit wrongly.
    auto turn = [&](const Vec3& p) {
        const Vec3 a{p.x, p.y * std::cos(ax) - p.z * std::sin(ax), p.y * std::sin(ax) + p.z * std::cos(ax)};
        return Vec3{a.x * std::cos(ay) + a.z * std::sin(ay), a.y, -a.x * std::sin(ay) + a.z * std::cos(ay)};
    };
    bool any = false;
    Vec3 lo, hi;
    for (const ExtrudedGlyph& g : glyphs)
        for (const MeshReport& m : g.meshes)
            for (const Vec3& p : m.points) {
                const Vec3 q = turn(p);
                if (!any)
                    lo = hi = q;
                any = true;
                // Only x and y matter for the size of the picture, so z is left at 0.
                lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), 0};
                hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), 0};
            }
    constexpr int kMargin = 8;
    // The margin is added on both sides: a shape 100 points wide at 2 pixels per point takes 200 +
    // 16 = 216 pixels. With no points at all, the result is a plain 16 by 16 background.
    const double w0 = any ? std::ceil((hi.x - lo.x) * pixelsPerPoint) + 2 * kMargin : 2 * kMargin;
    const double h0 = any ? std::ceil((hi.y - lo.y) * pixelsPerPoint) + 2 * kMargin : 2 * kMargin;
    // The limits are checked on the doubles, before the casts to int, which could not hold a huge
    // value. The first test is written as a negation so that NaN is refused too. 8192 x 8192 is
    // exactly the largest area let through.
    if (!(w0 * h0 <= 64.0 * 1024 * 1024) || w0 > 16384 || h0 > 16384) {
        error = "the picture would be " + shortNumber(w0) + " x " + shortNumber(h0) + " pixels; give a smaller --size";
        return nullptr;
    }
    const int w = static_cast<int>(w0), h = static_cast<int>(h0);
    // A larger z is nearer to the viewer, so each pixel starts farther away than a real point
    // could be.
    std::vector<double> depth(static_cast<std::size_t>(w) * h, -1e300);
    std::vector<std::array<double, 3>> colour(static_cast<std::size_t>(w) * h, {0.12, 0.12, 0.12});
    // One colour per facet number, in the order 0 to 4 that the help text lists.
    static const double kFacet[5][3] = {
        {0.92, 0.76, 0.22}, {0.86, 0.36, 0.22}, {0.26, 0.50, 0.86}, {0.52, 0.32, 0.72}, {0.40, 0.70, 0.40}};
    Vec3 light{-0.4, 0.5, 1};
    const double ll = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    // Both the light and the normal need unit length for their dot product to be the cosine of the
    // angle between them.
    light = {light.x / ll, light.y / ll, light.z / ll};
    for (const ExtrudedGlyph& g : glyphs)
        for (const MeshReport& m : g.meshes) {
            const double* base = kFacet[std::clamp(m.facet, 0, 4)];
            for (const auto& t : m.triangles) {
                Vec3 q[3];
                for (int k = 0; k < 3; ++k) {
                    const Vec3 p = turn(m.points[t[k]]);
                    // x is measured from the left bound and y down from the upper one, as picture
                    // rows run. z keeps its scale in points, since it is used for comparing depths
                    // and nothing else.
                    q[k] = {(p.x - lo.x) * pixelsPerPoint + kMargin, (hi.y - p.y) * pixelsPerPoint + kMargin, p.z};
                }
                // Seen from the front, counter-clockwise (in y up) is a
                // clockwise turn in the picture's rows.
                Vec3 n = cross(turn(m.points[t[1]]) - turn(m.points[t[0]]), turn(m.points[t[2]]) - turn(m.points[t[0]]));
                const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                // Leaves out triangles without area, whose normal cannot be scaled to unit length,
                // and those turned away from the viewer.
                if (!(nl > 0) || n.z <= 0)
                    continue;
                n = {n.x / nl, n.y / nl, n.z / nl};
                const double lambert = std::max(0.0, n.x * light.x + n.y * light.y + n.z * light.z);
                // Faces turned away from the light keep 0.3 of their colour, so they stay visible;
                // a cosine of 0.5 gives 0.65 and a direct hit gives 1.
                const double s = 0.3 + 0.7 * lambert;
                // The triangle's box is cut to the picture, which keeps the index into depth and
                // colour in range.
                const int x0 = std::max(0, static_cast<int>(std::floor(std::min({q[0].x, q[1].x, q[2].x}))));
                const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({q[0].x, q[1].x, q[2].x}))));
                const int y0 = std::max(0, static_cast<int>(std::floor(std::min({q[0].y, q[1].y, q[2].y}))));
                const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({q[0].y, q[1].y, q[2].y}))));
                // Twice the signed area. Flipping y makes it negative for the faces drawn here,
                // but dividing by it cancels the sign, so the three weights are positive inside
                // the triangle for either turn.
                const double area = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
                if (area == 0)
                    continue;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        // Samples at the centre of the pixel. Each weight is the share of the
                        // triangle opposite its corner, so they add up to 1, and a negative one
                        // puts the pixel outside.
                        const double px = x + 0.5, py = y + 0.5;
                        const double l0 =
                            ((q[1].x - px) * (q[2].y - py) - (q[1].y - py) * (q[2].x - px)) / area;
                        const double l1 =
                            ((q[2].x - px) * (q[0].y - py) - (q[2].y - py) * (q[0].x - px)) / area;
                        const double l2 = 1 - l0 - l1;
                        if (l0 < 0 || l1 < 0 || l2 < 0)
                            continue;
                        // Plain linear mixing of the depths is exact here because the view has no
                        // perspective.
                        const double z = l0 * q[0].z + l1 * q[1].z + l2 * q[2].z;
                        const std::size_t i = static_cast<std::size_t>(y) * w + x;
                        // At equal depth the triangle drawn earlier keeps the pixel.
                        if (z <= depth[i])
                            continue;
                        depth[i] = z;
                        colour[i] = {base[0] * s, base[1] * s, base[2] * s};
                    }
            }
        }
    auto bitmap = std::make_unique<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int y = 0; y < h; ++y) {
        // colour holds the top row first, while the bitmap receives that row as its last one.
        unsigned char* row = bitmap->getRowAddress(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const auto& c = colour[static_cast<std::size_t>(y) * w + x];
            // The clamp keeps the value within a byte before the cast; the background's 0.12
            // becomes 30.6 and rounds to 31.
            for (int k = 0; k < 3; ++k)
                row[4 * x + k] = static_cast<unsigned char>(std::lround(255 * std::clamp(c[k], 0.0, 1.0)));
            row[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

std::string jsonBox(const MeshReport& m)
{
    return "{\"minX\": " + jsonExactNumber(m.lo.x) + ", \"minY\": " + jsonExactNumber(m.lo.y) +
           ", \"minZ\": " + jsonExactNumber(m.lo.z) + ", \"maxX\": " + jsonExactNumber(m.hi.x) +
           ", \"maxY\": " + jsonExactNumber(m.hi.y) + ", \"maxZ\": " + jsonExactNumber(m.hi.z) + "}";
}

// Takes the whole text or nothing: "12pt" stops at the p, an empty text converts nothing, and NaN
// fails both comparisons. out is written even when the value is refused, so callers must act on
// the result.
bool readNumber(const char* value, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(value, &end);
    return end != value && *end == '\0' && out >= lo && out <= hi;
}

} // namespace

namespace {

// The readers and options made from this struct keep references to its fields, so it has to
// outlive the CommandOptions built over it. The defaults are repeated in the option texts and must
// be changed together with them.
struct ExtrudeArguments {
    bool json = false, overwrite = false;
    const char* png = nullptr;
    const char* obj = nullptr;
    const char* font = nullptr;
    const char* text = nullptr;
    double size = 72, depth = 10, frontWidth = 1, frontDepth = 1, backWidth = 1, backDepth = 1, weight = 0;
    int frontType = 1, backType = 0;
    VxCornerStyle corner = kVxCornerNone;
};

// Makes a reader for one option. An empty string means accepted; anything else says what was
// expected, for example "a number from 0 to 10000".
CommandOptions::Reader extrudeNumber(double& target, double low, double high)
{
    return [&target, low, high](const char* v) {
        return readNumber(v, low, high, target) ? std::string() : std::string("a number from ") +
                                                                     shortNumber(low) + " to " + shortNumber(high);
    };
}

CommandOptions::Reader extrudeBevel(int& target)
{
    return [&target](const char* v) {
        const int t = bevelType(v);
        if (t < 0)
            return std::string("Square, Bevel, Round, Concave, Groove, Ridge or Double_Round");
        // Stored only once the name is known, so a refused value leaves the default type in place.
        target = t;
        return std::string();
    };
}

// The one table serves both parsing and the printed help, which keeps the two in step.
CommandOptions extrudeOptions(ExtrudeArguments& a)
{
    return CommandOptions(
               "extrude",
               {"FONT TEXT [--size PT] [--front TYPE] [--back TYPE] [--depth D] [--front-width W] [--front-depth D]\n"
                "                     [--back-width W] [--back-depth D] [--weight W] [--corner none|round|cut] [--json]\n"
                "                     [--obj OUT] [--png OUT] [--overwrite]"},
               "Extrudes TEXT, shaped in FONT (an installed face's PostScript or family name), into\n"
               "the bevelled meshes of 3D text and reports them glyph by glyph and facet by facet\n"
               "(0 front face, 1 front edge, 2 side, 3 back edge, 4 back face): triangles, bounds in\n"
               "points, and whether each glyph's meshes close into a solid.",
               "Exit codes: 0 done; 1 a glyph could not be extruded (named on standard error);\n"
               "2 usage; 3 no such font; 4 OUT exists or cannot be written.")
        .custom("--size", "PT", "the text size in points (72 unless given, at most 2000)",
                extrudeNumber(a.size, 1e-3, kMaxExtrudeSize))
        .custom("--front", "TYPE", "the front's bevel: Square, Bevel, Round, Concave, Groove,\nRidge or Double_Round (Bevel)",
                extrudeBevel(a.frontType))
        .custom("--back", "TYPE", "the back's bevel, of the same kinds (Square)", extrudeBevel(a.backType))
        .custom("--depth", "D", "the extrusion's depth at 72 points (10)", extrudeNumber(a.depth, 0, kMaxLength))
        .custom("--front-width", "W", "the front bevel's width across the extrusion (1)",
                extrudeNumber(a.frontWidth, 0, kMaxLength))
        .custom("--front-depth", "D", "the front bevel's depth along the extrusion (1)",
                extrudeNumber(a.frontDepth, 0, kMaxLength))
        .custom("--back-width", "W", "the back bevel's width across the extrusion (1)",
                extrudeNumber(a.backWidth, 0, kMaxLength))
        .custom("--back-depth", "D", "the back bevel's depth along the extrusion (1)",
                extrudeNumber(a.backDepth, 0, kMaxLength))
        .custom("--weight", "W", "the side wall's outward offset (0)", extrudeNumber(a.weight, -kMaxLength, kMaxLength))
        .custom("--corner", "STYLE", "sharp corners: none (kept), round or cut",
                [&a](const char* given) {
                    const std::string v = given;
                    if (v != "none" && v != "round" && v != "cut")
                        return std::string("none, round or cut");
                    a.corner = v == "round" ? kVxCornerRound : (v == "cut" ? kVxCornerCut : kVxCornerNone);
                    return std::string();
                })
        .text("--obj", "OUT", "write the meshes as a Wavefront OBJ file, a group per glyph and facet", a.obj)
        .text("--png", "OUT", "write the meshes shaded, each facet in its colour, as a PNG file", a.png)
        .flag("--overwrite", "replace OUT when it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FONT", a.font)
        .operand("TEXT", a.text);
}

} // namespace

void extrudeUsage()
{
    ExtrudeArguments a;
    extrudeOptions(a).printUsage();
}

// Checks what is cheap first (arguments, output files, font, bevels), then lays out and extrudes
// the text, writes the picture and the OBJ file, and reports last. A write that fails therefore
// ends the command before any report, while a glyph that fails still lets the rest be written and
// reported.
int extrudeCommand(int argc, char** argv)
{
    ExtrudeArguments a;
    const CommandOptions options = extrudeOptions(a);
    // A negative status means go on; any other is already the command's exit code.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, overwrite = a.overwrite;
    const char* png = a.png;
    const char* obj = a.obj;
    const double size = a.size, depth = a.depth, frontWidth = a.frontWidth, frontDepth = a.frontDepth,
                 backWidth = a.backWidth, backDepth = a.backDepth, weight = a.weight;
    const int frontType = a.frontType, backType = a.backType;
    const VxCornerStyle corner = a.corner;
    const std::vector<const char*> operands{a.font, a.text};
    const std::string text = operands[1];
    // The limit counts bytes, so a letter that takes two bytes in UTF-8 counts twice.
    if (text.empty() || text.size() > 4000) {
        return options.usageError("TEXT takes 1 to 4000 bytes");
    }
    // Asked before any extrusion, so the work is not done for a file that may not be replaced.
    for (const char* out : {png, obj})
        if (out && !overwrite && std::filesystem::exists(out)) {
            std::fprintf(stderr, "plexa: %s: exists; give --overwrite to replace it\n", out);
            return 4;
        }

    // Only the name and the kind of match are read from this font, so 72 does not affect the
    // result; the requested size goes to the layout and the extrusion.
    const std::shared_ptr<TSFont> font = TSFont::fontWithName(KWString(operands[0]), 72);
    if (!font) {
        std::fprintf(stderr, "plexa: extrude: no installed font answers \"%s\"\n", operands[0]);
        return 3;
    }
    const std::string postScriptName = font->fontName().toUTF8();
    if (font->match() == TSFontMatch::kSubstitution)
        std::fprintf(stderr, "plexa: extrude: \"%s\" is not installed; its stand-in %s is used\n", operands[0],
                     postScriptName.c_str());

    VxExtrusionParameters parameters;
    parameters.cornerStyle = corner;
    try {
        // Both depths come before both widths, front before back in each pair. All four are plain
        // numbers, so a swapped pair would still compile.
        parameters.profile.build(frontDepth, backDepth, frontWidth, backWidth, frontType, backType, depth, weight);
    } catch (const KWException& e) {
        std::fprintf(stderr, "plexa: extrude: the bevels cannot be built: %s\n", errorText(e).c_str());
        return 2;
    }

    std::vector<ExtrudedGlyph> glyphs;
    vxLayoutGlyphs(KWString(postScriptName), static_cast<float>(size), KWString(text),
                   [&](const KWString& face, std::uint16_t glyph, const KWVector2<double>& pen) {
                       ExtrudedGlyph r;
                       // The face is kept per glyph, because the layout names one for each and the
                       // outline and extrusion below must use that one, not the font asked for.
                       r.font = face.toUTF8();
                       r.glyph = glyph;
                       r.pen = pen;
                       glyphs.push_back(std::move(r));
                   });
    int failed = 0;
    for (ExtrudedGlyph& r : glyphs) {
        if (const std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(KWString(r.font))) {
            const TSGlyphOutline path = VxFontGlyphSource(data, 72).glyphPath(r.glyph);
            // Looks only at the kinds of the path elements, so the outline's size of 72 is of no
            // consequence. One closed contour is enough to expect a mesh.
            for (const TSPathElement& e : path.elements)
                r.contours = r.contours || e.kind == TSPathElementKind::kClose;
        }
        const KWPtr<VxSceneObject> result =
            vxExtrudeText(KWString(r.font), static_cast<float>(size), r.glyph, parameters);
        r.extruded = static_cast<bool>(result);
        collect(result, r);
        r.closed = closedSolid(r.meshes);
        // Only a glyph that has something to extrude can fail. The loop goes on, so one run names
        // all the failing glyphs.
        if (r.contours && !r.extruded) {
            ++failed;
            std::fprintf(stderr, "plexa: extrude: glyph %u of %s could not be extruded\n",
                         static_cast<unsigned>(r.glyph), r.font.c_str());
        }
    }

    const double pixelsPerPoint = 2;
    if (png) {
        std::string error;
        const std::unique_ptr<KWBitmap> picture = shade(glyphs, pixelsPerPoint, error);
        // shade gives up only over the picture's size, which the user can change with --size;
        // hence the usage code. The OBJ file has not been written at this point.
        if (!picture) {
            std::fprintf(stderr, "plexa: extrude: %s\n", error.c_str());
            return 2;
        }
        try {
            RenderOutput::writeAtomically(png, RenderOutput::encodeFrame(*picture, RenderOutput::kOpaqueRGB));
        } catch (const KWException& e) {
            // The path is passed along because the line already begins with it; errorText then
            // drops it from the message.
            std::fprintf(stderr, "plexa: %s: cannot write: %s\n", png, errorText(e, png).c_str());
            return 4;
        }
    }
    if (obj) {
        const std::string content = objText(glyphs);
        try {
            RenderOutput::writeAtomically(obj, std::vector<unsigned char>(content.begin(), content.end()));
        } catch (const KWException& e) {
            std::fprintf(stderr, "plexa: %s: cannot write: %s\n", obj, errorText(e, obj).c_str());
            return 4;
        }
    }

    if (json) {
        // The whole object is collected in one string and written in one go, after the files have
        // been dealt with.
        std::string out = "{\"font\": " + jsonText(postScriptName) + ", \"size\": " + jsonExactNumber(size) +
                          ", \"glyphs\": [";
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const ExtrudedGlyph& r = glyphs[g];
            out += g ? ", " : "";
            out += "{\"glyph\": " + std::to_string(r.glyph) + ", \"font\": " + jsonText(r.font) +
                   ", \"x\": " + jsonExactNumber(r.pen.x) + ", \"y\": " + jsonExactNumber(r.pen.y) +
                   ", \"contours\": " + (r.contours ? "true" : "false") +
                   ", \"extruded\": " + (r.extruded ? "true" : "false") +
                   ", \"closed\": " + (r.closed ? "true" : "false") + ", \"meshes\": [";
            for (std::size_t k = 0; k < r.meshes.size(); ++k) {
                const MeshReport& m = r.meshes[k];
                out += k ? ", " : "";
                out += "{\"facet\": " + std::to_string(m.facet) +
                       ", \"triangles\": " + std::to_string(m.triangles.size()) + ", \"bounds\": " + jsonBox(m) + "}";
            }
            out += "]}";
        }
        out += "]}\n";
        std::fputs(out.c_str(), stdout);
    } else {
        std::printf("%s at %s pt: %zu glyph%s\n", postScriptName.c_str(), shortNumber(size).c_str(), glyphs.size(),
                    glyphs.size() == 1 ? "" : "s");
        for (const ExtrudedGlyph& r : glyphs) {
            // The tests go from cause to effect: without contours the other two flags say nothing,
            // and "open" or "closed" has a meaning only for an extruded glyph.
            std::printf("glyph %u at %s, %s: %s\n", static_cast<unsigned>(r.glyph), shortNumber(r.pen.x).c_str(),
                        shortNumber(r.pen.y).c_str(),
                        !r.contours ? "no contours" : (!r.extruded ? "failed" : (r.closed ? "closed" : "open")));
            for (const MeshReport& m : r.meshes)
                std::printf("  facet %d: %zu triangles, x %s..%s, y %s..%s, z %s..%s\n", m.facet, m.triangles.size(),
                            shortNumber(m.lo.x).c_str(), shortNumber(m.hi.x).c_str(), shortNumber(m.lo.y).c_str(),
                            shortNumber(m.hi.y).c_str(), shortNumber(m.lo.z).c_str(), shortNumber(m.hi.z).c_str());
        }
    }
    return failed ? 1 : 0;
}

} // namespace plexa
