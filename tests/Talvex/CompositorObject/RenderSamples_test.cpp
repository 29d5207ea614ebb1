// The render samples (samples/render): projects of image elements on small
// stills (one colour, or two halves with rounded transparent corners), solids
// and environments, made here so they can be made again. The test makes
// them in a scratch folder and checks that the committed samples are what it
// makes; PLEXA_UPDATE_SAMPLES=1 writes them into samples/render instead,
// each still named by its file name alone.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVFolderLightShadow.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWBlend.h>
#include <kernwell/KWColorSpaceCache.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVIDGenerator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rendersamples_test {

constexpr KWUUID kFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
constexpr KWUUID kCameraClassID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};
constexpr KWUUID kPolyhedronClassID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};
constexpr KWUUID kSphereClassID{0x1C70A38Fu, 0x084140B8u, 0xA74ECAFAu, 0xA7AEF261u};
constexpr KWUUID kGradientEnvironmentClassID{0x39060E94u, 0x5A9A4D21u, 0xB3A05B99u, 0xBD75B741u};
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

/// An element's drop shadow; opacity 0 leaves it off.
struct DropShadow {
    double opacity = 0.0;
    double distance = 0.0;
    double angle = 0.0; // degrees, counter-clockwise from +x (scene y up)
    double blur = 0.0;
};

/// One layer: a still of one colour, its size, where its centre lies (scene
/// coordinates, y up), its opacity and blend mode.
struct Layer {
    const char* still;
    unsigned char rgba[4];
    int width, height;
    double x, y;
    double opacity;
    int blendMode;
    double z = 0.0;
    double turnY = 0.0; // degrees about the vertical axis
    double turnX = 0.0; // degrees about the horizontal axis
    /// With a radius above 0 the still's corners are transparent outside
    /// quarter circles of that radius (edges anti-aliased) and its lower
    /// half has the colour `lower`, so the picture shows which way is up.
    int cornerRadius = 0;
    unsigned char lower[4] = {0, 0, 0, 0};
    DropShadow shadow = {};
    double turnZ = 0.0; // degrees in the picture's plane, counter-clockwise
    /// Above 0 the layer reflects the scene by this much (its Reflection
    /// folder on), blurred by `reflectionBlur`.
    double reflectivity = 0.0;
    double reflectionBlur = 0.0;
    /// Keeps the still's own size instead of being fitted into the frame.
    bool ownSize = false;
};

/// A solid of the renderer's own drawing (no still): its class, where its
/// centre lies and how it is turned (degrees).
struct Solid {
    KWUUID classID;
    const char* name;
    double x, y, z;
    double turnX, turnY;
    /// Half extents (a polyhedron's Size); 0 keeps the default 100.
    double sizeX = 0.0, sizeY = 0.0, sizeZ = 0.0;
    /// The colour (sRGB); a negative red keeps the default.
    float color[3] = {-1.0f, 0.0f, 0.0f};
    double opacity = 1.0;
};

/// A radial gradient environment around the camera: `inner` at the centre
/// (longitude, latitude in degrees), `outer` from `radius` degrees away.
struct GradientEnvironment {
    double longitude = 0.0, latitude = 0.0;
    double radius = 0.0; // 0: no environment
    float inner[3] = {0, 0, 0};
    float outer[3] = {0, 0, 0};
};

struct Sample {
    const char* name;
    int width, height;
    std::vector<Layer> layers; // bottom first
    /// A 3D layer seen by a camera at (0, 0, cameraZ) with this angle of
    /// view; 0: a 2D layer without camera.
    double cameraZ = 0.0;
    double angleOfView = 0.0;
    /// A 360 project: its frames are equirectangular views all around the
    /// camera, which stands at the origin.
    bool view360 = false;
    /// The camera's depth of field: its aperture (0: every layer sharp) and
    /// how far beyond its focal distance it focuses.
    double aperture = 10.0;
    double focusOffset = 0.0;
    std::vector<Solid> solids{}; // after the layers, in one 3D layer with them
    /// Lights of the project, after its layer and before its camera: the
    /// light type (0 ambient, 1 directional), intensity and turn in degrees
    /// (a light with no turn shines along −z, from the camera's side).
    struct Light {
        const char* name;
        int type;
        double intensity;
        double turnX, turnY;
        /// Where the light stands, its spot cone (degrees; 0 keeps the
        /// default) and whether it casts shadows.
        double x = 0.0, y = 0.0, z = 0.0;
        double spotAngle = 0.0;
        bool shadows = false;
    };
    std::vector<Light> lights{};
    /// After the solids, in the same layer.
    GradientEnvironment environment = {};
    /// The project's background: mode 1 draws the colour (sRGB), 0 none.
    int backgroundMode = 0;
    float background[3] = {0, 0, 0};
    /// The export settings' render quality; negative keeps the default.
    int exportQuality = -1;
    /// The canvas shows depth of field (off in a new project): saved in the
    /// first viewer's state, which the export's "as in canvas" follows.
    bool showsDepthOfField = false;
    /// The camera's iris: with sides above 0 its depth of field is shaped
    /// by a regular polygon of that many sides (0: the default filter).
    int apertureSides = 0;
};

/// The layer renderer's layers2d world: grey ground, blue, a half-strength
/// green multiply, red on top turned by 30 degrees (its edges anti-aliased),
/// and over everything a white layer at opacity 0.75 in stencil-alpha mode,
/// which leaves three quarters of the alpha below it; a 160 x 120 frame.
Sample layers2d()
{
    Sample sample{"layers2d",
                  160,
                  120,
                  {
                      {"layers2d-grey.png", {128, 128, 128, 255}, 160, 120, 0, 0, 1.0, 0},
                      {"layers2d-blue.png", {0, 0, 255, 255}, 60, 60, -40, 20, 1.0, 0},
                      {"layers2d-green.png", {0, 255, 0, 255}, 60, 60, -10, 0, 0.5, kKWBlendModeMultiply},
                      {"layers2d-red.png", {255, 0, 0, 255}, 40, 40, 50, -30, 1.0, 0},
                      {"layers2d-stencil.png", {255, 255, 255, 255}, 160, 120, 0, 0, 0.75, kKWBlendModeStencilAlpha},
                  }};
    sample.layers[3].turnZ = 30.0;
    return sample;
}

/// The layer renderer's depth3d world: a green layer far behind, a red one
/// facing the camera and a blue one turned by 60 degrees through the red one,
/// in a 3D layer seen from 400 in front with a 45-degree view.
Sample depth3d()
{
    Sample sample{"depth3d",
                  160,
                  120,
                  {
                      {"depth3d-green.png", {0, 255, 0, 255}, 200, 140, 0, 0, 1.0, 0, -150, 0},
                      {"depth3d-blue.png", {0, 0, 255, 255}, 100, 60, 0, -20, 1.0, 0, 0, 60},
                      {"depth3d-red.png", {255, 0, 0, 255}, 100, 80, -20, 0, 1.0, 0, 0, 0},
                  }};
    sample.cameraZ = 400;
    sample.angleOfView = 45;
    sample.aperture = 0.0; // sharp: the sample shows the depth order
    return sample;
}

/// A red card (80 x 60, its lower edge 2 above the floor) standing upright
/// 400 in front of the camera on a grey floor 60 below the camera's height,
/// 400 wide and 360 deep (its near edge 220 from the camera); the floor
/// reflects by 0.5, blurred by 4, so the card's mirror image shows on the
/// floor below it, cut by the floor's near edge.
Sample reflect()
{
    Layer floor{"reflect-floor.png", {128, 128, 128, 255}, 400, 360, 0, -60, 1.0, 0, 0, 0, -85};
    floor.reflectivity = 0.5;
    floor.reflectionBlur = 4.0;
    floor.ownSize = true;
    Sample sample{"reflect", 160, 120, {floor, {"reflect-card.png", {255, 0, 0, 255}, 80, 60, 0, -28, 1.0, 0}}};
    sample.cameraZ = 400;
    sample.angleOfView = 45;
    sample.aperture = 0.0; // sharp: the sample shows the mirror image
    return sample;
}

/// The depth3d world through a camera with depth of field, focused on the
/// red layer. The frame camera's eye lies its focal distance D = 80 /
/// tan 22.5° behind it, so the red layer (and the blue one through it) is
/// 400 + D from the eye and the green one 550 + D; the focus, D plus the
/// offset of 400, lies on the red layer, which stays sharp, while the green
/// one behind spreads by 150 · 10 / (550 + D) ≈ 2 pixels.
Sample dof()
{
    Sample sample = depth3d();
    sample.name = "dof";
    sample.aperture = 10.0;
    sample.focusOffset = 400.0;
    sample.showsDepthOfField = true;
    return sample;
}

/// The layer renderer's equirect world: six colour-coded faces of a cube of
/// side 200 around the camera, slightly larger than the cube so that
/// neighbouring faces overlap at the edges, in a 360 project of 512 x 256.
Sample equirect()
{
    Sample sample{"equirect",
                  512,
                  256,
                  {
                      {"equirect-red.png", {255, 0, 0, 255}, 204, 204, 0, 0, 1.0, 0, -100, 0, 0},
                      {"equirect-green.png", {0, 255, 0, 255}, 204, 204, -100, 0, 1.0, 0, 0, 90, 0},
                      {"equirect-blue.png", {0, 0, 255, 255}, 204, 204, 0, 0, 1.0, 0, 100, 180, 0},
                      {"equirect-yellow.png", {255, 255, 0, 255}, 204, 204, 100, 0, 1.0, 0, 0, 270, 0},
                      {"equirect-cyan.png", {0, 255, 255, 255}, 204, 204, 0, 100, 1.0, 0, 0, 0, 90},
                      {"equirect-magenta.png", {255, 0, 255, 255}, 204, 204, 0, -100, 1.0, 0, 0, 0, -90},
                  }};
    sample.view360 = true;
    sample.angleOfView = 90;
    return sample;
}

/// A polyhedron (the default cube of size 100, turned to show three faces)
/// and a sphere of radius 100 in a 3D layer seen from 600 in front.
Sample solids()
{
    Sample sample{"solids", 320, 180, {}};
    sample.solids = {{kPolyhedronClassID, "Cube", -150, 0, 0, 30, 45}, {kSphereClassID, "Ball", 150, 0, 0, 0, 0}};
    sample.lights = {{"Ambient", 0, 0.25, 0, 0}, {"Sun", 1, 0.85, -35, -35}};
    sample.cameraZ = 600;
    sample.angleOfView = 45;
    return sample;
}

/// A cube (a polyhedron's half extent is its Size over sqrt 3: 34.64 here)
/// facing the camera in front of a light grey wall whose face lies at
/// z = -147.69, lit by a dim ambient light and a spot light at (-200, 0, 300)
/// shining along -z with shadows on, so that the cube's shadow falls on the
/// wall to its right, from x = 21 to x = 196 (the cube hides it up to
/// x = 48). The camera frames z = 0 at 1:1 (its eye 200 + 120 / tan 22.5°
/// in front); the cube's left front edge lies on pixel column 97.5.
/// 240 x 180, sharp.
Sample spotshadow()
{
    Sample sample{"spotshadow", 240, 180, {}};
    Solid wall{kPolyhedronClassID, "Wall", 0, 0, -150, 0, 0, 470, 350, 4};
    wall.color[0] = wall.color[1] = wall.color[2] = 0.8f;
    sample.solids = {{kPolyhedronClassID, "Cube", -0.7, 0, 0, 0, 0, 60, 60, 60}, wall};
    Sample::Light spot{"Spot", 3, 1.0, 0, 0};
    spot.x = -200;
    spot.z = 300;
    spot.spotAngle = 50;
    spot.shadows = true;
    sample.lights = {{"Ambient", 0, 0.2, 0, 0}, spot};
    sample.cameraZ = 200;
    sample.angleOfView = 45;
    sample.aperture = 0.0;
    return sample;
}

/// Two cubes (half extents 34.64, the right one turned by 30 degrees about
/// the vertical) before a light grey wall whose face lies at z = -147.69,
/// each shadowed onto the wall by two lights: a spot light at (-200, 0, 300)
/// shining along -z and a point light at (220, 120, 250), both casting
/// shadows, under a dim ambient light. The camera frames z = 0 at 1:1 (its
/// eye 200 + 90 / tan 22.5° in front). 320 x 180, sharp.
Sample solidshadows()
{
    Sample sample{"solidshadows", 320, 180, {}};
    Solid wall{kPolyhedronClassID, "Wall", 0, 0, -150, 0, 0, 700, 400, 4};
    wall.color[0] = wall.color[1] = wall.color[2] = 0.8f;
    Solid left{kPolyhedronClassID, "Left Cube", -70, 0, 0, 0, 0, 60, 60, 60};
    Solid right{kPolyhedronClassID, "Right Cube", 70, -10, 0, 0, 30, 60, 60, 60};
    right.color[0] = 0.9f;
    right.color[1] = 0.5f;
    right.color[2] = 0.2f;
    sample.solids = {left, right, wall};
    Sample::Light spot{"Spot", 3, 0.8, 0, 0};
    spot.x = -200;
    spot.z = 300;
    spot.spotAngle = 50;
    spot.shadows = true;
    Sample::Light point{"Point", 2, 0.6, 0, 0};
    point.x = 220;
    point.y = 120;
    point.z = 250;
    point.shadows = true;
    sample.lights = {{"Ambient", 0, 0.2, 0, 0}, spot, point};
    sample.cameraZ = 200;
    sample.angleOfView = 45;
    sample.aperture = 0.0;
    return sample;
}

/// The spotshadow world exported at the best quality, which supersamples the
/// solids six times and filters them down with a Lanczos kernel.
Sample ssaa()
{
    Sample sample = spotshadow();
    sample.name = "ssaa";
    sample.exportQuality = 6;
    return sample;
}

/// Three thin translucent squares (half extent 30, opacity 0.5) at depths
/// 80, 40 and 0, red nearest, then green, then blue, each 20 to the lower
/// right of the one before, so that they overlap two by two and all three
/// in the middle; the renderer's scene lists them nearest first. Over
/// black, under an ambient light alone; the eye stands 100 + 80 / tan 22.5°
/// in front of z = 0.
Sample translucent()
{
    Sample sample{"translucent", 160, 120, {}};
    const double side = 30.0 * std::sqrt(3.0);
    Solid red{kPolyhedronClassID, "Red", -20, 20, 80, 0, 0, side, side, 1};
    Solid green{kPolyhedronClassID, "Green", 0, 0, 40, 0, 0, side, side, 1};
    Solid blue{kPolyhedronClassID, "Blue", 20, -20, 0, 0, 0, side, side, 1};
    const float colors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Solid* quads[3] = {&red, &green, &blue};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(quads[i]->color, colors[i], sizeof colors[i]);
        quads[i]->opacity = 0.5;
    }
    // The layer lists its last element first: the renderer's scene holds
    // red, green, blue, nearest first.
    sample.solids = {blue, green, red};
    sample.lights = {{"Ambient", 0, 1.0, 0, 0}};
    sample.cameraZ = 100;
    sample.angleOfView = 45;
    sample.aperture = 0.0;
    sample.backgroundMode = 1;
    return sample;
}

/// Three small white cubes (half extent 1.6) standing out of a black wall,
/// far out of focus, seen through a six-sided iris. The camera at z = 100
/// has its eye f = 120 / tan 22.5° behind it; it focuses f + 576 from the
/// eye, well beyond the wall (about 390 from the eye), so each cube spreads
/// into a hexagon: the solid renderer's circle of confusion there is
/// (focus − depth) · aperture / depth, about 12.2, and its iris gathers
/// over twice that. The cubes are turned by 45 degrees about the vertical,
/// so that the camera sees two of their side faces, and two directional
/// lights shine along +x and -x, each on one of those faces, strong enough
/// (intensity 50) that what one cube's few pixels spread over the
/// hexagon's area stays bright; they graze the wall, which stays black.
/// The wall is there so that the pixels round each cube lie as far out of
/// focus as the cube: empty background keeps its own pixels.
Sample iris()
{
    Sample sample{"iris", 240, 180, {}};
    Solid wall{kPolyhedronClassID, "Wall", 0, 0, -3, 0, 0, 470, 350, 4};
    wall.color[0] = wall.color[1] = wall.color[2] = 0.0f;
    const double size = 1.6 * std::sqrt(3.0);
    Solid left{kPolyhedronClassID, "Left", -90, 25, 0, 0, 45, size, size, size};
    Solid middle{kPolyhedronClassID, "Middle", 0, -25, 0, 0, 45, size, size, size};
    Solid right{kPolyhedronClassID, "Right", 90, 25, 0, 0, 45, size, size, size};
    for (Solid* point : {&left, &middle, &right})
        point->color[0] = point->color[1] = point->color[2] = 1.0f;
    sample.solids = {wall, left, middle, right};
    sample.lights = {{"East", 1, 50.0, 0, 90}, {"West", 1, 50.0, 0, -90}};
    sample.cameraZ = 100;
    sample.angleOfView = 45;
    sample.aperture = 10.0;
    sample.focusOffset = 576.0;
    sample.apertureSides = 6;
    sample.showsDepthOfField = true;
    return sample;
}

/// A 64 x 64 picture with transparent rounded corners (radius 12), orange
/// above and teal below, casting a black shadow 10 pixels away at 315
/// degrees (down and to the right), blurred by 4, at opacity 0.75, over a
/// light grey background in a 128 x 96 frame.
Sample dropshadow()
{
    Layer picture{"dropshadow-picture.png", {240, 140, 30, 255}, 64, 64, 0, 0, 1.0, 0};
    picture.cornerRadius = 12;
    const unsigned char teal[4] = {20, 150, 160, 255};
    std::memcpy(picture.lower, teal, 4);
    picture.shadow = {0.75, 10.0, 315.0, 4.0};
    Sample sample{"dropshadow", 128, 96, {picture}};
    sample.backgroundMode = 1;
    sample.background[0] = sample.background[1] = sample.background[2] = 0.85f;
    return sample;
}

/// A radial gradient environment seen by a camera with a 60-degree view:
/// warm yellow at 15 degrees above the view direction fading to deep blue 40
/// degrees from there, so the bright spot stands above the frame's centre.
Sample gradientenv()
{
    Sample sample{"gradientenv", 160, 120, {}};
    sample.environment = {0.0, 15.0, 40.0, {1.0f, 0.85f, 0.3f}, {0.05f, 0.1f, 0.4f}};
    sample.cameraZ = 400;
    sample.angleOfView = 60;
    return sample;
}

std::vector<Sample> allSamples()
{
    return {layers2d(), depth3d(), equirect(),  solids(), dropshadow(), gradientenv(),
            dof(),      reflect(), spotshadow(), ssaa(),   translucent(), iris(), solidshadows()};
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The text with each object ID the counters handed out (an id at or above
/// the first generated one, and every whole value or element text equal to
/// one) replaced by "#n", n counting the IDs in the order they first appear.
/// Object IDs come from process-wide counters, so a project made after other
/// objects were made in the process numbers its objects differently; this
/// keeps what refers to what.
std::string withIDsByOrder(const std::string& xml)
{
    std::set<std::string> ids;
    const std::regex idAttribute("\\bid=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), idAttribute); it != std::sregex_iterator(); ++it)
        if (std::stoull((*it)[1].str()) >= kQVFirstGeneratedID)
            ids.insert((*it)[1].str());
    std::map<std::string, int> rank;
    std::string out;
    const std::regex whole("([\">])(\\d+)([\"<])");
    auto last = xml.cbegin();
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), whole); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        out.append(last, m[0].first);
        const std::string number = m[2].str();
        if (ids.count(number)) {
            const auto [at, added] = rank.emplace(number, static_cast<int>(rank.size()));
            out += m[1].str() + "#" + std::to_string(at->second) + m[3].str();
        } else {
            out += m[0].str();
        }
        last = m[0].second;
    }
    out.append(last, xml.cend());
    return out;
}

/// The text without the absolute media locations (they name the folder the
/// sample was made in).
std::string withoutAbsolutePaths(const std::string& xml)
{
    return std::regex_replace(xml, std::regex("<pathURL>[^<]*</pathURL>"), "<pathURL/>");
}

class RenderSamplesTest : public doctest::ProjectFileFixture {
protected:
    RenderSamplesTest() : ProjectFileFixture("plexa-render-samples") {}

    /// Whether the process had drawn no object ID before the test: the
    /// samples were made so, and only then are their numbers the same.
    const bool _firstIDs = QVPeekIDGenerator() == kQVFirstGeneratedID &&
                           QVSimulationBehavior::_MTF_IDGenerator.load() == 0xFFFFFFFFu;

    /// The coverage of pixel (x, y) of a w x h picture whose corners are cut
    /// by quarter circles of radius r, from 4 x 4 samples.
    static double roundedCoverage(int x, int y, int w, int h, int r)
    {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                const double px = x + (sx + 0.5) / 4.0, py = y + (sy + 0.5) / 4.0;
                const double cx = std::clamp(px, double(r), double(w - r));
                const double cy = std::clamp(py, double(r), double(h - r));
                inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= double(r) * r;
            }
        return inside / 16.0;
    }

    static void writeStill(const std::string& path, const Layer& layer)
    {
        // Straight (unassociated) alpha, as PNG files hold it; the file's
        // first row is the picture's top.
        KWBitmap bitmap(layer.width, layer.height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) {
                unsigned char* p = bitmap.getRowAddress(y) + 4 * x;
                if (layer.cornerRadius <= 0) {
                    std::memcpy(p, layer.rgba, 4);
                    continue;
                }
                std::memcpy(p, 2 * y < layer.height ? layer.rgba : layer.lower, 4);
                const double coverage = roundedCoverage(x, y, layer.width, layer.height, layer.cornerRadius);
                p[3] = static_cast<unsigned char>(std::lround(p[3] * coverage));
                if (p[3] == 0)
                    p[0] = p[1] = p[2] = 0;
            }
        KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
    }

    /// Writes the sample's stills and project into folder.
    void make(const Sample& sample, const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        QVDocument document(false);
        QVScene* scene = document.getScene();
        ASSERT_NE(scene, nullptr);
        scene->getSettings().width = sample.width;
        scene->getSettings().height = sample.height;
        scene->getSettings().pixelAspectRatio = 1.0;
        if (sample.view360)
            scene->getSettings().set360ProjectMode(1);
        if (sample.backgroundMode != 0) {
            scene->getSettings().backgroundMode = sample.backgroundMode;
            scene->getSettings().backgroundColor = KWColor(sample.background[0], sample.background[1],
                                                           sample.background[2], 1.0f, KWColorSpaceCache::sRGB());
        }
        // Every element in the one layer the first makes, as the world's
        // single layer-ordered group.
        QVGroup* group = nullptr;
        for (const Layer& layer : sample.layers) {
            const std::string media = folder + "/" + layer.still;
            writeStill(media, layer);
            std::set<QVImageElement*> before;
            for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
                before.insert(*it);
            const KWURL url{KWString(media)};
            auto* footage = dynamic_cast<QVFootage*>(_app.createSceneNode(kFootageClassID, url.getFilename(), 0));
            ASSERT_NE(footage, nullptr);
            ASSERT_EQ(footage->openURL(url), 0) << media;
            ASSERT_TRUE(scene->addFootageNode(footage, group, KWVector2<float>(0.0f, 0.0f), true,
                                              QVScene::kFootageVisual, kCMTimeZero, kCMTimeNegativeInfinity, 0,
                                              nullptr, false, nullptr));
            QVImageElement* element = nullptr;
            for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
                if (!before.count(*it))
                    element = *it;
            ASSERT_NE(element, nullptr) << layer.still;
            if (!group)
                group = dynamic_cast<QVGroup*>(element->getParent());
            element->getPositionChannel().getX().setInitialValue(layer.x);
            element->getPositionChannel().getY().setInitialValue(layer.y);
            element->getPositionChannel().getZ().setInitialValue(layer.z);
            element->getRotationChannel().getY().setInitialValue(layer.turnY * 3.14159265358979323846 / 180.0);
            element->getRotationChannel().getX().setInitialValue(layer.turnX * 3.14159265358979323846 / 180.0);
            if (layer.turnZ != 0.0)
                element->getRotationChannel().getZ().setInitialValue(layer.turnZ * kDegrees);
            element->getOpacityChannel().setInitialValue(layer.opacity);
            if (layer.blendMode != 0)
                element->setBlendMode(layer.blendMode, kCMTimeZero);
            if (layer.shadow.opacity != 0.0) {
                element->setDropShadowEnable(true, kCMTimeZero);
                element->getDropShadowOpacityChannel().setInitialValue(layer.shadow.opacity);
                element->getDropShadowDistanceChannel().setInitialValue(layer.shadow.distance);
                // The angle channel holds radians.
                element->getDropShadowAngleChannel().setInitialValue(layer.shadow.angle * kDegrees);
                element->getDropShadowBlurChannel().setInitialValue(layer.shadow.blur);
            }
            if (layer.ownSize)
                for (QVChannelDouble* scale : {&element->getScaleChannel().getX(), &element->getScaleChannel().getY(),
                                               &element->getScaleChannel().getZ()})
                    scale->setInitialValue(1.0);
            if (layer.reflectivity > 0.0) {
                element->setReflectionEnable(true);
                element->getReflectivityChannel().setInitialValue(layer.reflectivity);
                element->getReflectionBlurChannel().setInitialValue(layer.reflectionBlur);
            }
        }
        for (const Solid& solid : sample.solids) {
            auto* node = dynamic_cast<QVElement*>(_app.createSceneNode(solid.classID, solid.name, 0));
            ASSERT_NE(node, nullptr) << solid.name;
            const std::uint32_t into = group ? std::uint32_t(QVScene::kAddNodeIntoActiveLayer) : 0;
            scene->addNode(node, KWString("Add"), into, false, nullptr);
            if (!group)
                group = dynamic_cast<QVGroup*>(node->getParent());
            ASSERT_EQ(node->getParent(), group) << solid.name;
            node->getPositionChannel().getX().setInitialValue(solid.x);
            node->getPositionChannel().getY().setInitialValue(solid.y);
            node->getPositionChannel().getZ().setInitialValue(solid.z);
            node->getRotationChannel().getX().setInitialValue(solid.turnX * 3.14159265358979323846 / 180.0);
            node->getRotationChannel().getY().setInitialValue(solid.turnY * 3.14159265358979323846 / 180.0);
            if (solid.sizeX > 0.0) {
                auto* polyhedron = dynamic_cast<QVPolyhedron*>(node);
                ASSERT_NE(polyhedron, nullptr) << solid.name;
                polyhedron->getSizeChannel().getX().setInitialValue(solid.sizeX);
                polyhedron->getSizeChannel().getY().setInitialValue(solid.sizeY);
                polyhedron->getSizeChannel().getZ().setInitialValue(solid.sizeZ);
            }
            if (solid.color[0] >= 0.0f) {
                auto* solidNode = dynamic_cast<QVSolid*>(node);
                ASSERT_NE(solidNode, nullptr) << solid.name;
                solidNode->getColorChannel().getRed().setInitialValue(solid.color[0]);
                solidNode->getColorChannel().getGreen().setInitialValue(solid.color[1]);
                solidNode->getColorChannel().getBlue().setInitialValue(solid.color[2]);
            }
            if (solid.opacity != 1.0)
                node->getOpacityChannel().setInitialValue(solid.opacity);
            // The solid and its layer last the whole project.
            if (auto* generator = dynamic_cast<QVImageGenerator*>(node))
                generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
            group->setTimeExtent(node->getTimeExtent());
        }
        if (const GradientEnvironment& env = sample.environment; env.radius > 0.0) {
            auto* node = dynamic_cast<QVGradientEnvironment*>(
                _app.createSceneNode(kGradientEnvironmentClassID, "Gradient Environment", 0));
            ASSERT_NE(node, nullptr);
            // Placing it gives it the project's duration and its default
            // points, which the radial gradient's then replace.
            const std::uint32_t into = group ? std::uint32_t(QVScene::kAddNodeIntoActiveLayer) : 0;
            scene->addNode(node, KWString("Add"), into, false, nullptr);
            if (!group)
                group = dynamic_cast<QVGroup*>(node->getParent());
            ASSERT_NE(group, nullptr);
            ASSERT_EQ(node->getParent(), group);
            QVChannelGradientPositioned& gradient = node->getGradientChannel();
            gradient.setColorStops({{0.0, env.inner[0], env.inner[1], env.inner[2]},
                                    {1.0, env.outer[0], env.outer[1], env.outer[2]}});
            gradient.getTypeChannel().setInitialValue(1);
            gradient.getStartChannel().getX().setInitialValue(env.longitude);
            gradient.getStartChannel().getY().setInitialValue(env.latitude);
            gradient.getEndChannel().getX().setInitialValue(env.radius);
            gradient.getEndChannel().getY().setInitialValue(0.0);
            group->setTimeExtent(node->getTimeExtent());
        }
        for (const Sample::Light& l : sample.lights) {
            QVLight* light = QVLight::create(KWString(l.name), 0);
            ASSERT_NE(light, nullptr) << l.name;
            scene->addRootNodeBefore(light, nullptr);
            // The light lasts as long as the layer it lights.
            if (group)
                light->setTimeExtent(group->getTimeExtent());
            light->getTypeChannel().setInitialValue(l.type);
            light->getIntensityChannel().setInitialValue(l.intensity);
            light->getRotationChannel().getX().setInitialValue(l.turnX * 3.14159265358979323846 / 180.0);
            light->getRotationChannel().getY().setInitialValue(l.turnY * 3.14159265358979323846 / 180.0);
            if (l.x != 0.0 || l.y != 0.0 || l.z != 0.0) {
                light->getPositionChannel().getX().setInitialValue(l.x);
                light->getPositionChannel().getY().setInitialValue(l.y);
                light->getPositionChannel().getZ().setInitialValue(l.z);
            }
            if (l.spotAngle > 0.0)
                light->getSpotAngleChannel().setInitialValue(l.spotAngle * kDegrees);
            if (l.shadows)
                light->getShadowFolder().hasShadows(kCMTimeZero, true);
        }
        if ((sample.cameraZ != 0.0 || sample.view360) && group) {
            group->setDimensionType(QVGroup::kDimension3D, false);
            auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, "Camera", 0));
            ASSERT_NE(camera, nullptr);
            scene->addRootNodeBefore(camera, nullptr);
            camera->setTranslation(0.0, 0.0, sample.cameraZ, kCMTimeZero);
            camera->getAngleOfViewChannel().setInitialValue(sample.angleOfView);
            if (sample.aperture != 10.0)
                camera->getApertureChannel().setInitialValue(sample.aperture);
            if (sample.focusOffset != 0.0)
                camera->getDOFOffsetChannel().setInitialValue(sample.focusOffset);
            if (sample.apertureSides > 0) {
                // The shaped filter, then the polygon, then its sides: each
                // choice opens the next one.
                camera->getDOFFilterChannel().setValue(kCMTimeZero, 1);
                camera->getDOFFilterShapeChannel().setValue(kCMTimeZero, 1);
                camera->getDOFFilterSidesChannel().setInitialValue(sample.apertureSides);
            }
        }
        if (sample.exportQuality >= 0) {
            QVExportSettings settings;
            scene->getExportSettings(settings);
            settings.setRenderQuality(sample.exportQuality);
            scene->setExportSettings(&settings);
        }
        if (sample.showsDepthOfField) {
            QVViewerState* viewer = document.getViewerState(0);
            ASSERT_NE(viewer, nullptr);
            viewer->setShowDepthOfField(true);
            viewer->setShownInViewer(true);
        }
        const std::string project = folder + "/" + sample.name + ".plxn";
        ASSERT_TRUE(document.save(KWURL(KWString(project)), KWURL(KWString(project))));
    }
};

TEST_F(RenderSamplesTest, TheCommittedSamplesAreWhatTheGeneratorMakes)
{
    const std::string samples =
        std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/render")).lexically_normal().string();
    const bool update = std::getenv("PLEXA_UPDATE_SAMPLES") != nullptr;
    for (const Sample& sample : allSamples()) {
        SCOPED_TRACE(sample.name);
        const std::string folder = update ? samples : _folder + "/" + sample.name;
        make(sample, folder);
        if (update) {
            // A committed sample names its stills by file name alone: an
            // absolute location would name the folder it was made in. The
            // stills are found beside the project through the relative one.
            const std::string file = folder + "/" + sample.name + ".plxn";
            const std::string bare = std::regex_replace(readText(file), std::regex("<pathURL>[^<]*/([^/<]*)</pathURL>"),
                                                        "<pathURL>$1</pathURL>");
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bare;
            continue;
        }
        const std::string made = readText(folder + "/" + sample.name + ".plxn");
        const std::string committed = readText(samples + "/" + sample.name + ".plxn");
        ASSERT_FALSE(committed.empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
        if (_firstIDs)
            EXPECT_EQ(withoutAbsolutePaths(made), withoutAbsolutePaths(committed));
        else
            EXPECT_EQ(withIDsByOrder(withoutAbsolutePaths(made)), withIDsByOrder(withoutAbsolutePaths(committed)));
        for (const Layer& layer : sample.layers)
            EXPECT_EQ(readText(folder + "/" + layer.still), readText(samples + "/" + layer.still)) << layer.still;
    }
}

TEST_F(RenderSamplesTest, ASampleMadeAfterOtherWorkInTheProcessDiffersOnlyInItsObjectIDs)
{
    const std::string samples =
        std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/render")).lexically_normal().string();
    for (const Sample& sample : allSamples()) {
        SCOPED_TRACE(sample.name);
        // The first making draws IDs and builds the factories' prototypes.
        make(sample, _folder + "/first/" + sample.name);
        const std::string folder = _folder + "/again/" + sample.name;
        make(sample, folder);
        const std::string again = withoutAbsolutePaths(readText(folder + "/" + sample.name + ".plxn"));
        const std::string committed = withoutAbsolutePaths(readText(samples + "/" + sample.name + ".plxn"));
        ASSERT_FALSE(committed.empty());
        EXPECT_NE(again, committed);
        EXPECT_EQ(withIDsByOrder(again), withIDsByOrder(committed));
    }
}

} // namespace rendersamples_test
