/*
 * Builds a complete test scene on disk from a few numbers. The writer walks the stills once,
 * writing each PNG and appending its scene node, then walks them again for the media clips, and
 * finally joins both strings into one XML document. Nodes find their clips by number and clips
 * find their pictures by relative path, so the id and name formulas in the two loops must agree.
 * Nothing is drawn from a clock or global random source, so equal specs give equal pixels and
 * text.
 */
#pragma once

// A project of animated stills, made on the spot: a dark background and one
// 2D layer of image elements, each moving, turning, shrinking and fading
// with linear keys over the frames, blended normally. The stills are RGBA
// PNG files of a soft blob over seeded noise, so that no two are alike and
// no cache or compressor can learn them. Used by the render tests and the
// render benchmark (no files needed beforehand).

#include "RenderOutput.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace plexa::test {

struct LayeredStillsSpec {
    int width = 1920;        // the scene
    int height = 1080;
    // Sets both the scene's length and the time of the last key; the rate itself is fixed in the
    // project text.
    int frames = 60;         // at 30 frames per second
    int stills = 10;
    int stillWidth = 1280;
    int stillHeight = 720;
};

namespace layeredstills_detail {

// Xorshift step that advances the caller's state in place. The state must not start at zero,
// because zero maps to itself and the noise would be constant.
inline std::uint32_t nextRandom(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

inline void writeStill(const std::string& path, const LayeredStillsSpec& spec, int index)
{
    KWBitmap bitmap(spec.stillWidth, spec.stillHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    // The multiplication binds before the exclusive or. The seed depends on the index alone, so a
    // still keeps its noise when the number of stills changes.
    std::uint32_t state = 0x9e3779b9u ^ static_cast<std::uint32_t>(index + 1) * 0x85ebca6bu;
    // Spreads the stills evenly round the colour circle, in radians: of ten stills, index 5 gets
    // about 3.14, half a turn. The lower bound of 1 avoids dividing by zero.
    const double hue = 6.283185307 * index / std::max(1, spec.stills);
    const double cx = spec.stillWidth / 2.0, cy = spec.stillHeight / 2.0;
    for (int y = 0; y < spec.stillHeight; ++y) {
        unsigned char* row = bitmap.getRowAddress(y);
        for (int x = 0; x < spec.stillWidth; ++x) {
            const double dx = (x - cx) / cx, dy = (y - cy) / cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            // With d = 0 at the centre and 1 at the middle of each edge, the blob is opaque up to
            // d = 1/3, has alpha 0.2 at the edge middles and reaches zero near d = 1.17, so the
            // corners are clear.
            const double alpha = std::clamp(1.4 - 1.2 * d, 0.0, 1.0);
            // One draw per pixel, from -16 to 15, shared by the three colour channels, so the
            // noise changes brightness rather than tint.
            const int noise = static_cast<int>(nextRandom(state) & 31u) - 16;
            auto channel = [&](double phase) {
                // Stays between 11.5 and 242.5 with these constants, so the noise is not flattened
                // by the clamp. The phases passed below lie a third of a turn apart, and dx shifts
                // the colour from left to right.
                const double v = 127.5 + 100.0 * std::cos(hue + phase + 3.0 * dx) + noise;
                return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
            };
            unsigned char* p = row + 4 * x;
            p[0] = channel(0.0);
            p[1] = channel(2.094);
            p[2] = channel(4.189);
            // Colour is stored without being multiplied by alpha, so clear corners still carry
            // noise.
            p[3] = static_cast<unsigned char>(std::lround(alpha * 255.0));
        }
    }
    RenderOutput::writeAtomically(path, RenderOutput::encodeFrame(bitmap, RenderOutput::kRGBA));
}

/// A parameter with two linear keys: frame 0 and the last frame.
inline std::string keyed(const char* name, int id, double from, double to, long long lastTime)
{
    // Times are counts of 1/153600 second, so 60 frames put the second key at 302080, about 1.967
    // s. The name goes into the XML unescaped and must hold no markup characters.
    return "<parameter name=\"" + std::string(name) + "\" id=\"" + std::to_string(id) +
           "\">\n<curve kind=\"1\" extrapolation=\"0\">\n<keypoint time=\"0 153600 1 0\" value=\"" +
           std::to_string(from) + "\" interpolation=\"1\"/>\n<keypoint time=\"" + std::to_string(lastTime) +
           " 153600 1 0\" value=\"" + std::to_string(to) + "\" interpolation=\"1\"/>\n</curve>\n</parameter>\n";
}

} // namespace layeredstills_detail

/// Writes the stills and "layered.plxn" into folder (made when missing);
/// answers the project's path.
inline std::string writeLayeredStillsProject(const std::string& folder, const LayeredStillsSpec& spec)
{
    using namespace layeredstills_detail;
    std::filesystem::create_directories(folder + "/stills");
    const long long duration = 5120LL * spec.frames;             // 1/30 s is 5120 of 153600
    // The last key sits on the start of the last frame, one frame before the duration ends. A
    // single frame puts both keys at time 0.
    const long long lastTime = 5120LL * std::max(0, spec.frames - 1);
    std::string layers;
    std::string clips;
    // Nodes are written from the highest index down, so still 0 comes last in the layer.
    for (int i = spec.stills - 1; i >= 0; --i) {
        const std::string name = "still_" + std::to_string(i) + ".png";
        // Runs from 0 for the first still to 1 for the last; a lone still takes 0, which avoids
        // dividing by zero.
        const double t = spec.stills > 1 ? static_cast<double>(i) / (spec.stills - 1) : 0.0;
        // In the default scene still 0 starts at (-240, 216) and still 9 at (240, -216); the keys
        // below take still 0 to (144, -216).
        const double x0 = spec.width * (0.25 * t - 0.125), y0 = spec.height * (0.2 - 0.4 * t);
        // By default the starting scale falls from 0.7 for still 0 to 0.4 for the last. Only the
        // 0.3 part follows the scene and still widths.
        const double scale = 0.4 + 0.3 * (1.0 - t) * spec.width / 1920.0 * 1280.0 / spec.stillWidth;
        // Node ids start at 10002, after the layer's 10001, and stay below the footage's 10100 for
        // up to 98 stills. The footage value 10101 + i must equal the clip id written in the
        // second loop.
        layers += "<scenenode name=\"" + name + "\" id=\"" + std::to_string(10002 + i) +
                  "\" factoryID=\"1\" version=\"5\">\n<validTracks>1</validTracks>\n<aspectRatio>1</aspectRatio>\n"
                  "<flags>0</flags>\n<timing offset=\"0 1 1 0\" start=\"0 1 1 0\" duration=\"" +
                  std::to_string(duration) +
                  " 153600 1 0\"/>\n<parameter name=\"Channel Properties\" id=\"1\">\n"
                  "<parameter name=\"Channel Motion\" id=\"100\">\n<parameter name=\"Channel Position\" id=\"101\">\n" +
                  keyed("X", 1, x0, -x0 * 0.6, lastTime) + keyed("Y", 2, y0, -y0, lastTime) +
                  "</parameter>\n<parameter name=\"Channel Rotation\" id=\"109\">\n" +
                  keyed("Z", 3, 0.0, (i % 2 ? 1.0 : -1.0) * (0.5 + 0.15 * i), lastTime) +
                  "</parameter>\n<parameter name=\"Channel Scale\" id=\"105\">\n" +
                  keyed("X", 1, scale, scale * 0.85, lastTime) + keyed("Y", 2, scale, scale * 0.85, lastTime) +
                  "</parameter>\n</parameter>\n<parameter name=\"Channel Blending\" id=\"200\">\n" +
                  keyed("Channel Opacity", 202, 1.0, 0.35 + 0.05 * i, lastTime) +
                  "</parameter>\n<parameter name=\"Channel Image Element Footage Folder\" id=\"324\">\n"
                  "<parameter name=\"Channel Image Element Footage\" id=\"300\" value=\"" +
                  std::to_string(10101 + i) + "\"/>\n</parameter>\n</parameter>\n</scenenode>\n";
        writeStill(folder + "/stills/" + name, spec, i);
    }
    for (int i = 0; i < spec.stills; ++i) {
        const std::string name = "still_" + std::to_string(i) + ".png";
        clips += "<clip name=\"" + name + "\" id=\"" + std::to_string(10101 + i) + "\">\n<relativeURL>stills/" + name +
                 "</relativeURL>\n<missingWidth>" + std::to_string(spec.stillWidth) + "</missingWidth>\n<missingHeight>" +
                 std::to_string(spec.stillHeight) +
                 "</missingHeight>\n<missingDuration>0.0333333333</missingDuration>\n<creationDuration>1</creationDuration>\n"
                 "<flags>0</flags>\n<parameter name=\"Channel Alpha Type\" id=\"100\">\n"
                 "<parameter name=\"Channel Alpha Type\" id=\"101\" value=\"4\"/>\n</parameter>\n</clip>\n";
    }
    const std::string range = "offset=\"0 153600 1 0\" duration=\"" + std::to_string(duration) + " 153600 1 0\"";
    // The settings give the duration in frames, while the ranges and timings use 1/153600 second.
    // The frame rate of 30 must match the 5120 units per frame used above.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n<displayversion>Anchor 1.0</displayversion>\n"
        "<factory id=\"1\" uuid=\"66FC0D6A-F6A9-11D6-A7A7-000393670732\"/>\n<build>A100</build>\n<scene>\n"
        "<sceneSettings>\n<width>" + std::to_string(spec.width) + "</width>\n<height>" + std::to_string(spec.height) +
        "</height>\n<duration>" + std::to_string(spec.frames) +
        "</duration>\n<frameRate>30</frameRate>\n<NTSC>0</NTSC>\n<pixelAspectRatio>1</pixelAspectRatio>\n"
        "<workingGamut>0</workingGamut>\n<backgroundColor red=\"0.1\" green=\"0.12\" blue=\"0.16\" alpha=\"1\"/>\n"
        "<fieldRenderingMode>0</fieldRenderingMode>\n<motionBlurSamples>1</motionBlurSamples>\n"
        "<backgroundMode>2</backgroundMode>\n</sceneSettings>\n<exportSettings>\n<version>1</version>\n"
        "<colorMode>2</colorMode>\n<premultiplyAlpha>1</premultiplyAlpha>\n</exportSettings>\n"
        "<currentFrame>0 153600 1 0</currentFrame>\n<timeRange " + range + "/>\n<playRange " + range + "/>\n"
        "<layer name=\"Stills\" id=\"10001\">\n" + layers +
        "<aspectRatio>1</aspectRatio>\n<flags>0</flags>\n<timing offset=\"0 1 1 0\" start=\"0 1 1 0\" duration=\"" +
        std::to_string(duration) +
        " 153600 1 0\"/>\n<parameter name=\"Channel Object\" id=\"2\">\n"
        "<parameter name=\"Channel Group Dimension Type\" id=\"307\" value=\"0\"/>\n</parameter>\n</layer>\n"
        "<footage name=\"Media\" id=\"10100\">\n" + clips + "<flags>0</flags>\n</footage>\n</scene>\n</qvml>\n";
    const std::string path = folder + "/layered.plxn";
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace plexa::test
