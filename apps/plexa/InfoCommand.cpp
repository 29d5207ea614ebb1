// plexa info FILE: what a project file holds, read without changing it.

#include "CommandOptions.h"
#include "Commands.h"
#include "TimingReport.h"
#include "HeadlessSession.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneDescription.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/Document/XMLGetProjectInfo.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLReadStream.h>

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <limits>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Indexed directly by QVDocumentType in both reports, without a range check, so the order has to
// follow that enumeration and a new document type needs its name here.
const char* const kTypeNames[] = {"composition", "generator", "transition", "effect", "title"};

// Gives each kind of load problem the stable word that the JSON report carries. The switch has no
// default, so a compiler can point out a kind added to the enumeration; until it has a case, such
// a kind is reported as "other".
const char* problemKind(QVLoadProblem::Kind kind)
{
    switch (kind) {
    case QVLoadProblem::unknownElement: return "unknownElement";
    case QVLoadProblem::unknownFactory: return "unknownFactory";
    case QVLoadProblem::skippedElement: return "skippedElement";
    case QVLoadProblem::correction: return "correction";
    case QVLoadProblem::olderFormat: return "olderFormat";
    case QVLoadProblem::other: break;
    }
    return "other";
}

// For the text report: seconds first, then the exact fraction, as the decimal may be rounded. A
// time of value 120 and timescale 24 gives "5 s (120/24)". Invalid, indefinite and infinite times
// have no such number and give "none".
std::string timeText(const CMTime& t)
{
    if (!CMTIME_IS_NUMERIC(t))
        return "none";
    char text[96];
    std::snprintf(text, sizeof text, "%.6g s (%lld/%d)", CMTimeGetSeconds(t), (long long)t.value, t.timescale);
    return text;
}

// A range is reported as start and duration, not start and end; a reader adds the two to get the
// end.
std::string rangeJSON(const KWTimeRange& range)
{
    return "{\"start\": " + jsonTime(range.start) + ", \"duration\": " + jsonTime(range.duration) + "}";
}

// For people, so the names are joined without quoting: "Blur" and "Glow" give "Blur, Glow". The
// separator is chosen by whether anything has been written yet.
std::string listText(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Here the separator goes by index, because the output starts with a bracket and is never empty.
// Each item is quoted by jsonText, so an empty list gives "[]" and names may hold any character.
std::string listJSON(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + jsonText(items[i]);
    return out + "]";
}

/// A name from a table, or the number when it is outside the table.
template <std::size_t N>
std::string kindName(const char* const (&names)[N], int kind)
{
    // The size of the table is deduced from the array, so adding a name widens the range by
    // itself. With the light types, 2 gives "point" and 7, which the table lacks, gives "7"; a
    // value from a newer file is thus shown rather than read out of bounds.
    return kind >= 0 && std::size_t(kind) < N ? std::string(names[kind]) : std::to_string(kind);
}

// In these tables the position is the number stored in the scene description. Names may be added
// at the end, but one put in the middle would relabel the kinds after it.
const char* const kDimensionNames[] = {"2D", "3D", "360"};
const char* const kCameraTypeNames[] = {"viewpoint", "framing"};
const char* const kLightTypeNames[] = {"ambient", "directional", "point", "spot"};
const char* const kMaskChannelNames[] = {"red", "green", "blue", "alpha", "luminance"};
const char* const kMaskBlendNames[] = {"add", "subtract", "replace", "intersect", "add"};

// Nine significant digits are enough to tell any two floats apart, and %g drops trailing zeros:
// 1.5 stays "1.5", while 0.1 held as a float shows as "0.100000001". Infinities and NaN come out
// as words, so JSON output has to use numberJSON instead.
std::string numberText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

/// A number for JSON: values that are no number become null.
std::string numberJSON(double value)
{
    return std::isfinite(value) ? numberText(value) : std::string("null");
}

/// The shortest text that reads back as the same value; JSON has no
/// infinities or NaN, so those become null.
template <class Real>
std::string shortestJSON(Real value)
{
    // Tested first because to_chars would write "inf" or "nan", which a JSON parser rejects.
    if (!std::isfinite(value))
        return "null";
    char text[64];
    // The overload follows the type of the value: 0.1 held as a float gives "0.1", but the same
    // value widened to double gives "0.10000000149011612". No terminator is written, so the end
    // pointer sets the string's length. The longest such text for a double has 24 characters, well
    // within the buffer.
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

/// One scene setting as the document holds it, under its element name.
struct DocumentSetting {
    // Points at a string literal from documentSettings, so nothing owns or frees it. The json
    // member is a finished JSON value, printed as it stands, while text is the form for people.
    const char* name;
    std::string json;
    std::string text;
};

/// The document's scene settings after reading, in the order they are
/// written, each under its element name: numbers as numbers (bits per
/// sample, as the element counts them), switches as booleans, the
/// background colour's components in its own colour space. audioSampleRate
/// is not in the file; it is the rate the document works with.
std::vector<DocumentSetting> documentSettings(const QVSceneSettings& s)
{
    // One list serves both reports, so a setting added here appears in the JSON and in the text,
    // in this order. The list is never empty, which printInfoJSON relies on when it closes the
    // object.
    std::vector<DocumentSetting> out;
    // Integers and enumeration values go through long long, and read the same in both reports.
    const auto whole = [&](const char* name, long long value) {
        out.push_back({name, std::to_string(value), std::to_string(value)});
    };
    // The parameter is double, so a setting kept as a float is widened before the shortest text is
    // sought. A value that is not finite becomes null in JSON, and the text report then shows it
    // as numberText writes it, such as "nan".
    const auto real = [&](const char* name, double value) {
        const std::string json = shortestJSON(value);
        out.push_back({name, json, json == "null" ? numberText(value) : json});
    };
    const auto flag = [&](const char* name, bool value) {
        out.push_back({name, value ? "true" : "false", value ? "true" : "false"});
    };
    whole("width", s.width);
    whole("height", s.height);
    whole("duration", s.duration);
    flag("shouldOverrideRltDuration", s.overrideHostDuration);
    real("frameRate", s.frameRate);
    flag("NTSC", s.ntsc);
    real("pixelAspectRatio", s.pixelAspectRatio);
    whole("workingGamut", s.workingGamut);
    whole("viewGamut", s.viewGamut);
    const KWColor& c = s.backgroundColor;
    // JSON gets an object with the four components by name; the text form is the same four numbers
    // in a row, red, green, blue, alpha.
    out.push_back({"backgroundColor",
                   "{\"red\": " + shortestJSON(c.getRed()) + ", \"green\": " + shortestJSON(c.getGreen()) +
                       ", \"blue\": " + shortestJSON(c.getBlue()) + ", \"alpha\": " + shortestJSON(c.getAlpha()) + "}",
                   numberText(c.getRed()) + " " + numberText(c.getGreen()) + " " + numberText(c.getBlue()) + " " +
                       numberText(c.getAlpha())});
    whole("audioChannels", s.audioChannels);
    // The document counts bytes and the element counts bits, so 4 bytes are reported as 32. The
    // cast comes before the multiplication so that it is done in the wider type.
    whole("audioBitsPerSample", static_cast<long long>(s.audioBytesPerSample) * 8);
    real("audioSampleRate", s.audioSampleRate);
    whole("fieldRenderingMode", s.fieldRenderingMode);
    whole("motionBlurSamples", s.motionBlurSamples);
    real("motionBlurDuration", s.motionBlurDuration);
    flag("sharpScaling", s.sharpScaling);
    whole("startTimecode", s.startTimecode);
    // The only free text among the settings, so the JSON form has to be quoted and escaped while
    // the text form is the path as it is.
    out.push_back({"presetPath", jsonText(s.presetPath.toUTF8()), s.presetPath.toUTF8()});
    whole("backgroundMode", s.backgroundMode);
    whole("reflectionRecursionLimit", s.reflectionRecursionLimit);
    whole("glyphOSCMode", s.glyphOSCMode);
    flag("animateFlag", s.animateFlag);
    // The document holds an identifier, not a number; the colour space cache turns it into the
    // integer reported.
    whole("parameterColorSpaceID", KWColorSpaceCache::colorSpaceIDToInt(s.parameterColorSpaceID));
    flag("savePreviewMovie", s.savePreviewMovie);
    flag("introducesAlpha", s.introducesAlpha);
    whole("project360Mode", s.project360Mode);
    return out;
}

// Prints one node and then, by recursion, its masks and children, two columns further in for each
// level. The indentation comes from printing an empty string in a field depth * 2 wide: at depth 2
// that is 4 spaces after the 2 fixed ones. The role is a prefix such as "mask " and is empty for
// ordinary nodes.
void printNodeText(const QVSceneDescription::Node& node, int depth, const char* role)
{
    std::printf("  %*s%s%u %s \"%s\" (factory %s, flags 0x%x)\n", depth * 2, "", role, node.id,
                node.className.c_str(), node.name.c_str(), node.factoryID.empty() ? "none" : node.factoryID.c_str(),
                node.flags);
    if (!node.behaviors.empty())
        std::printf("  %*s  behaviours: %s\n", depth * 2, "", listText(node.behaviors).c_str());
    if (!node.effects.empty())
        std::printf("  %*s  effects: %s\n", depth * 2, "", listText(node.effects).c_str());
    // Two questions in one value: whether the node has a mask switch at all, and how it is set. A
    // node without one gets no line, which is not the same as "off".
    if (node.masksEnabled)
        std::printf("  %*s  masks: %s\n", depth * 2, "", *node.masksEnabled ? "on" : "off");
    // The group, camera, light, shape and image mask parts are present just on nodes of that kind,
    // so each line appears where there is something to tell.
    if (const auto& g = node.group) {
        std::printf("  %*s  group: %s, %s", depth * 2, "", kindName(kDimensionNames, g->dimensionType).c_str(),
                    g->flattened ? "flattened" : "not flattened");
        if (g->fixedResolution)
            std::printf(", fixed size %ux%u", g->fixedWidth, g->fixedHeight);
        std::printf("\n");
    }
    if (const auto& c = node.camera)
        std::printf("  %*s  camera: %s, angle of view %s, planes %s to %s\n", depth * 2, "",
                    kindName(kCameraTypeNames, c->type).c_str(), numberText(c->angleOfView).c_str(),
                    numberText(c->nearPlane).c_str(), numberText(c->farPlane).c_str());
    if (const auto& l = node.light)
        std::printf("  %*s  light: %s, colour %s %s %s, intensity %s, shadows %s\n", depth * 2, "",
                    kindName(kLightTypeNames, l->type).c_str(), numberText(l->red).c_str(),
                    numberText(l->green).c_str(), numberText(l->blue).c_str(), numberText(l->intensity).c_str(),
                    l->shadows ? "on" : "off");
    // The mask suffix is built in a temporary string whose characters stay valid until the printf
    // call has finished. A mask of mode 1 that is inverted ends the line with ", mask mode 1
    // inverted"; a shape that is no mask adds nothing.
    if (const auto& s = node.shape)
        std::printf("  %*s  shape: %s, %s, %zu vertices, fill %s, outline %s, feather %s%s\n", depth * 2, "",
                    s->kind.c_str(), s->closed ? "closed" : "open", s->vertices, s->fill ? "on" : "off",
                    numberText(s->outlineWidth).c_str(), numberText(s->feather).c_str(),
                    s->mask ? (std::string(", mask mode ") + std::to_string(s->maskMode) +
                               (s->maskInverted ? " inverted" : "")).c_str()
                            : "");
    // A source of 0 stands for no other object, and is shown as "owner" instead of a number.
    if (const auto& m = node.imageMask)
        std::printf("  %*s  image mask: source %s, channel %s, blend %s, invert %s, stencil %s, stretch %s\n",
                    depth * 2, "", m->source ? std::to_string(m->source).c_str() : "owner",
                    kindName(kMaskChannelNames, m->colorChannel).c_str(),
                    kindName(kMaskBlendNames, m->blendMode).c_str(), m->invert ? "on" : "off",
                    m->stencil ? "on" : "off", m->stretch ? "on" : "off");
    // Masks come before children and are marked as such, since both are indented to the same
    // depth.
    for (const auto& mask : node.masks)
        printNodeText(mask, depth + 1, "mask ");
    for (const auto& child : node.children)
        printNodeText(child, depth + 1, "");
}

// Writes a channel tree as nested arrays. The indent is that of the line holding the opening
// bracket; entries sit two spaces deeper, and the closing bracket returns to it. No entry ends
// with a comma, because the separator is written in front of the second and later ones.
std::string channelsJSON(const std::vector<QVSceneDescription::Channel>& channels, const std::string& indent)
{
    if (channels.empty())
        return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const auto& c = channels[i];
        out += (i ? ",\n" : "\n") + indent + "  {\"id\": " + jsonText(c.path) + ", \"name\": " + jsonText(c.name);
        // A numeric value is already the text of a number and goes in unquoted; any other is
        // quoted as a string. A channel with an empty, non-numeric value gets no "value" key at
        // all.
        if (c.numeric)
            out += ", \"value\": " + c.value;
        else if (!c.value.empty())
            out += ", \"value\": " + jsonText(c.value);
        out += std::string(", \"animated\": ") + (c.animated ? "true" : "false");
        // The key is left out for a channel without children, so a reader has to treat a missing
        // "children" as an empty list.
        if (!c.children.empty())
            out += ", \"children\": " + channelsJSON(c.children, indent + "  ");
        out += "}";
    }
    return out + "\n" + indent + "]";
}

// Writes a list of nodes, calling itself for the masks and the children of each with a deeper
// indent. The scene is needed just for looking up the live object behind a description; with a
// null scene the output is the same but for the missing "timing" keys.
std::string nodesJSON(const std::vector<QVSceneDescription::Node>& nodes, const std::string& indent,
                      QVScene* scene)
{
    if (nodes.empty())
        return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        // The braces stand two spaces inside the list and the keys four, so inner is also the
        // indent from which nested lists start.
        const std::string inner = indent + "    ";
        out += (i ? ",\n" : "\n") + indent + "  {\n";
        out += inner + "\"id\": " + std::to_string(n.id) + ",\n";
        out += inner + "\"class\": " + jsonText(n.className) + ",\n";
        out += inner + "\"factory\": " + jsonText(n.factoryID) + ",\n";
        out += inner + "\"name\": " + jsonText(n.name) + ",\n";
        out += inner + "\"flags\": " + std::to_string(n.flags) + ",\n";
        out += inner + "\"behaviors\": " + listJSON(n.behaviors) + ",\n";
        out += inner + "\"builtInBehaviors\": " + listJSON(n.builtInBehaviors) + ",\n";
        out += inner + "\"effects\": " + listJSON(n.effects) + ",\n";
        out += inner + "\"masks\": " + nodesJSON(n.masks, inner, scene) + ",\n";
        if (n.masksEnabled)
            out += inner + "\"masksEnabled\": " + (*n.masksEnabled ? "true" : "false") + ",\n";
        // The name is for reading and the number for programs: a type outside the name table has
        // its digits in both keys, as a string in the first and a number in the second.
        if (const auto& g = n.group)
            out += inner + "\"group\": {\"dimension\": " + jsonText(kindName(kDimensionNames, g->dimensionType)) +
                   ", \"dimensionType\": " + std::to_string(g->dimensionType) +
                   ", \"flattened\": " + (g->flattened ? "true" : "false") +
                   ", \"fixedResolution\": " + (g->fixedResolution ? "true" : "false") +
                   ", \"fixedWidth\": " + std::to_string(g->fixedWidth) +
                   ", \"fixedHeight\": " + std::to_string(g->fixedHeight) + "},\n";
        if (const auto& c = n.camera)
            out += inner + "\"camera\": {\"type\": " + jsonText(kindName(kCameraTypeNames, c->type)) +
                   ", \"typeID\": " + std::to_string(c->type) + ", \"angleOfView\": " + numberJSON(c->angleOfView) +
                   ", \"nearPlane\": " + numberJSON(c->nearPlane) + ", \"farPlane\": " + numberJSON(c->farPlane) +
                   "},\n";
        if (const auto& l = n.light)
            out += inner + "\"light\": {\"type\": " + jsonText(kindName(kLightTypeNames, l->type)) +
                   ", \"typeID\": " + std::to_string(l->type) + ", \"color\": [" + numberJSON(l->red) + ", " +
                   numberJSON(l->green) + ", " + numberJSON(l->blue) + "], \"intensity\": " +
                   numberJSON(l->intensity) + ", \"shadows\": " + (l->shadows ? "true" : "false") + "},\n";
        // The two mask keys are written only for a shape that is a mask; their absence tells a
        // drawn shape from a mask.
        if (const auto& sh = n.shape)
            out += inner + "\"shape\": {\"kind\": " + jsonText(sh->kind) + ", \"closed\": " +
                   (sh->closed ? "true" : "false") + ", \"vertices\": " + std::to_string(sh->vertices) +
                   ", \"fill\": " + (sh->fill ? "true" : "false") + ", \"outlineWidth\": " +
                   numberJSON(sh->outlineWidth) + ", \"feather\": " + numberJSON(sh->feather) +
                   (sh->mask ? ", \"maskMode\": " + std::to_string(sh->maskMode) + ", \"maskInverted\": " +
                                   (sh->maskInverted ? "true" : "false")
                             : std::string()) +
                   "},\n";
        if (const auto& m = n.imageMask)
            out += inner + "\"imageMask\": {\"source\": " + std::to_string(m->source) + ", \"colorChannel\": " +
                   std::to_string(m->colorChannel) + ", \"blendMode\": " + std::to_string(m->blendMode) +
                   ", \"invert\": " + (m->invert ? "true" : "false") + ", \"stencil\": " +
                   (m->stencil ? "true" : "false") + ", \"stretch\": " + (m->stretch ? "true" : "false") + "},\n";
        // The timing of objects that play media (image, audio and clone layers).
        QVSceneNode* node = scene ? scene->getNode(n.id) : nullptr;
        // The description carries no timing, so the live node is found by its ID. The cast gives
        // null for a root channel of another class, and an empty result from timingJSON means the
        // "timing" key is left out.
        const std::string timing =
            node ? timingJSON(dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel())) : std::string();
        if (!timing.empty())
            out += inner + "\"timing\": " + timing + ",\n";
        out += inner + "\"children\": " + nodesJSON(n.children, inner, scene) + ",\n";
        // Written for each node and last, without a comma. The optional parts above each end with
        // a comma of their own, which is correct only as long as a key that is always present
        // follows them.
        out += inner + "\"channels\": " + channelsJSON(n.channels, inner) + "\n";
        out += indent + "  }";
    }
    return out + "\n" + indent + "]";
}

/// The scene's part of the JSON report (without the closing brace).
void printSceneJSON(QVScene& scene)
{
    // The description is taken once, and the nodes, maps, hash and repairs below are all printed
    // from it, so they agree with each other. Times, flags, markers and guides come from the scene
    // itself.
    const QVSceneDescription description = QVSceneDescription::describe(scene, true);
    std::printf("  \"scene\": {\n");
    std::printf("    \"currentFrame\": %s,\n", jsonTime(scene.getCurrentTime()).c_str());
    std::printf("    \"timeRange\": %s,\n", rangeJSON(scene.getTimeRange()).c_str());
    std::printf("    \"playRange\": %s,\n", rangeJSON(scene.getPlayRange()).c_str());
    std::printf("    \"flags\": %u,\n", scene.getFlags());
    std::printf("    \"timemarkerset\": [");
    // One flag serves all the lists below: it is set back to true before each, and decides whether
    // a separator goes in front of an entry. Forgetting the reset would start the next list with a
    // comma.
    bool first = true;
    // The marker set can be absent, in which case the list stays empty.
    if (const QVTimeMarkerSet* markers = scene.getRootChannel()->getTimeMarkers())
        for (const QVTimeMarker& marker : *markers) {
            std::printf("%s{\"start\": %s, \"duration\": %s, \"label\": %s}", first ? "" : ", ",
                        jsonTime(marker.range.start).c_str(), jsonTime(marker.range.duration).c_str(),
                        jsonText(marker.label.toUTF8()).c_str());
            first = false;
        }
    std::printf("],\n    \"guideset\": [");
    first = true;
    for (const QVGuide& guide : scene.getGuides()) {
        std::printf("%s{\"location\": %.9g, \"vertical\": %s}", first ? "" : ", ", double(guide.location),
                    guide.vertical ? "true" : "false");
        first = false;
    }
    std::printf("],\n    \"nodes\": %s,\n", nodesJSON(description.roots, "    ", &scene).c_str());
    std::printf("    \"nodeMap\": [");
    first = true;
    for (const auto& entry : description.nodeMap) {
        std::printf("%s\n      {\"id\": %u, \"class\": %s, \"name\": %s}", first ? "" : ",", entry.id,
                    jsonText(entry.className).c_str(), jsonText(entry.name).c_str());
        first = false;
    }
    // Closes the list on a line of its own when it had entries, and directly as "[]" when it had
    // none. The same pattern is used for the dependencies.
    std::printf("%s],\n    \"dependencies\": [", first ? "" : "\n    ");
    first = true;
    for (const auto& dependency : description.dependencies) {
        // Joins the IDs of the objects that depend on this one, so dependants 4 and 9 give "4, 9"
        // inside the brackets.
        std::string dependants;
        for (std::uint32_t id : dependency.dependants)
            dependants += (dependants.empty() ? "" : ", ") + std::to_string(id);
        std::printf("%s\n      {\"id\": %u, \"dependants\": [%s]}", first ? "" : ",", dependency.id,
                    dependants.c_str());
        first = false;
    }
    std::printf("%s],\n    \"staticHash\": %s,\n", first ? "" : "\n    ", jsonText(description.staticHash).c_str());
    std::printf("    \"repairedIDs\": [");
    first = true;
    for (const auto& repair : description.repairedIDs) {
        std::printf("%s{\"oldID\": %u, \"newID\": %u, \"name\": %s}", first ? "" : ", ", repair.oldID,
                    repair.newID, jsonText(repair.name).c_str());
        first = false;
    }
    std::printf("],\n    \"skippedElements\": [");
    first = true;
    for (const auto& skipped : description.skippedElements) {
        std::printf("%s{\"line\": %llu, \"text\": %s}", first ? "" : ", ", (unsigned long long)skipped.line,
                    jsonText(skipped.text).c_str());
        first = false;
    }
    // Ends with a comma, so a further key has to follow; printInfoJSON always writes "texts" and
    // more after this.
    std::printf("]\n  },\n");
}

// The short form of printSceneJSON: markers, objects and dependencies are given as counts, the
// nodes as an indented tree. Ranges read as start + duration, for example "0 s (0/24) + 5 s
// (120/24)".
void printSceneText(QVScene& scene)
{
    const QVSceneDescription description = QVSceneDescription::describe(scene, false);
    std::printf("Current frame:   %s\n", timeText(scene.getCurrentTime()).c_str());
    std::printf("Time range:      %s + %s\n", timeText(scene.getTimeRange().start).c_str(),
                timeText(scene.getTimeRange().duration).c_str());
    std::printf("Play range:      %s + %s\n", timeText(scene.getPlayRange().start).c_str(),
                timeText(scene.getPlayRange().duration).c_str());
    const QVTimeMarkerSet* markers = scene.getRootChannel()->getTimeMarkers();
    // Both branches have to be std::size_t to match %zu; a plain 0 would leave that to the
    // conversion rules.
    std::printf("Markers:         %zu\n", markers ? markers->size() : std::size_t(0));
    for (const QVGuide& guide : scene.getGuides())
        std::printf("Guide:           %s at %g\n", guide.vertical ? "vertical" : "horizontal", double(guide.location));
    std::printf("Nodes:\n");
    for (const auto& node : description.roots)
        printNodeText(node, 0, "");
    std::printf("Objects:         %zu registered, %zu with dependants\n", description.nodeMap.size(),
                description.dependencies.size());
    std::printf("Static hash:     %s\n", description.staticHash.c_str());
}

// --- Text layers -------------------------------------------------------------------------------

/// Every text layer of the scene, in scene order, as the text framework
/// describes it.
std::vector<QVTextLayerDescription> describeTextLayers(QVScene& scene)
{
    // Asks the registered describer about each node and keeps the ones it recognises. Without a
    // registered describer the list is empty, and the report goes on as for a scene without text.
    std::vector<QVTextLayerDescription> layers;
    const QVTextLayerDescriber describe = QVGetTextLayerDescriber();
    if (!describe)
        return layers;
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it) {
        // A new description for each node, because a recognised one is moved into the list and
        // must not be reused.
        QVTextLayerDescription description;
        if (describe(**it, description))
            layers.push_back(std::move(description));
    }
    return layers;
}

/// A font name that only the fallback answers, with the face it gets.
struct MissingFont {
    std::string name;
    std::string face;
};

// Collects the fonts that were asked for and not really found. A font used by several styles or
// layers is listed once, with the face the first of them got, so the warnings on standard error do
// not repeat.
std::vector<MissingFont> missingFonts(const std::vector<QVTextLayerDescription>& layers)
{
    std::vector<MissingFont> missing;
    for (const auto& layer : layers)
        for (const auto& style : layer.styles) {
            // The describer reports how the font was matched as a word. These two mean that no
            // installed face answers the name; any other match counts as found.
            if (style.match != "fallback" && style.match != "none")
                continue;
            const bool listed = std::any_of(missing.begin(), missing.end(),
                                            [&](const MissingFont& m) { return m.name == style.fontAsked; });
            if (!listed)
                missing.push_back({style.fontAsked, style.faceFound});
        }
    return missing;
}

// Writes the layers with their styles, runs and paragraphs, each list closed before the next is
// opened. An empty list gives "[]", so the "texts" key is present in each report.
std::string textLayersJSON(const std::vector<QVTextLayerDescription>& layers)
{
    if (layers.empty())
        return "[]";
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    std::string out = "[";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& t = layers[i];
        // The conversion to std::string is needed: both the separator and the text after it are
        // character arrays, and two of those cannot be added with +.
        out += std::string(i ? ",\n" : "\n") + "    {\"id\": " + std::to_string(t.layerID) +
               ", \"name\": " + jsonText(t.layerName) + ", \"string\": " + jsonText(t.string) + ",\n";
        out += "     \"styles\": [";
        for (std::size_t j = 0; j < t.styles.size(); ++j) {
            const auto& s = t.styles[j];
            out += std::string(j ? "," : "") + "\n      {\"id\": " + std::to_string(s.id) +
                   ", \"name\": " + jsonText(s.name) + ", \"fontAsked\": " + jsonText(s.fontAsked) +
                   ", \"faceFound\": " + jsonText(s.faceFound) + ", \"match\": " + jsonText(s.match) +
                   ", \"size\": " + numberJSON(s.size) + ", \"face\": " + flag(s.face) +
                   ", \"outline\": " + flag(s.outline) + ", \"glow\": " + flag(s.glow) +
                   ", \"dropShadow\": " + flag(s.dropShadow) + ", \"is3D\": " + flag(s.is3D) + "}";
        }
        out += "],\n     \"runs\": [";
        // Runs refer to their style by ID and to the string by offset and length; the string is
        // not cut up here.
        for (std::size_t j = 0; j < t.runs.size(); ++j)
            out += std::string(j ? ", " : "") + "{\"style\": " + std::to_string(t.runs[j].styleID) +
                   ", \"offset\": " + std::to_string(t.runs[j].offset) +
                   ", \"length\": " + std::to_string(t.runs[j].length) + "}";
        out += "],\n     \"paragraphs\": [";
        for (std::size_t j = 0; j < t.paragraphs.size(); ++j) {
            const auto& p = t.paragraphs[j];
            out += std::string(j ? ", " : "") + "{\"start\": " + std::to_string(p.start) +
                   ", \"length\": " + std::to_string(p.length) + ", \"alignment\": " + std::to_string(p.alignment) +
                   ", \"lineSpacing\": " + numberJSON(p.lineSpacing) + ", \"tabs\": [";
            // Each tab stop is a pair, its position first and its type second.
            for (std::size_t k = 0; k < p.tabs.size(); ++k)
                out += std::string(k ? ", " : "") + "{\"position\": " + numberJSON(p.tabs[k].first) +
                       ", \"type\": " + std::to_string(p.tabs[k].second) + "}";
            out += "]}";
        }
        out += "],\n     \"kernings\": " + std::to_string(t.kerningCount) + "}";
    }
    return out + "\n  ]";
}

void printTextLayersText(const std::vector<QVTextLayerDescription>& layers)
{
    // No heading is printed when there are no text layers.
    if (layers.empty())
        return;
    auto onOff = [](bool on) { return on ? "on" : "off"; };
    std::printf("Text layers:\n");
    for (const auto& t : layers) {
        // The string goes through jsonText even in the text report, so that line breaks and quotes
        // in it are escaped and the layer keeps to one line.
        std::printf("  %u \"%s\": %s\n", t.layerID, t.layerName.c_str(), jsonText(t.string).c_str());
        for (const auto& s : t.styles)
            std::printf("    style %u \"%s\": font \"%s\" -> \"%s\" (%s), size %s, face %s, outline %s, glow %s, "
                        "drop shadow %s, %s\n",
                        s.id, s.name.c_str(), s.fontAsked.c_str(), s.faceFound.c_str(), s.match.c_str(),
                        numberText(s.size).c_str(), onOff(s.face), onOff(s.outline), onOff(s.glow),
                        onOff(s.dropShadow), s.is3D ? "3D" : "2D");
        // Each run reads offset+length and its style: characters 0 to 4 in style 1 give "0+5 style
        // 1".
        std::string runs;
        for (const auto& r : t.runs)
            runs += (runs.empty() ? "" : ", ") + std::to_string(r.offset) + "+" + std::to_string(r.length) +
                    " style " + std::to_string(r.styleID);
        // Adds up the tab stops of all paragraphs; their positions are in the JSON report alone.
        std::size_t tabs = 0;
        for (const auto& p : t.paragraphs)
            tabs += p.tabs.size();
        std::printf("    runs: %s\n", runs.empty() ? "none" : runs.c_str());
        std::printf("    paragraphs: %zu, tab stops: %zu, kernings: %zu\n", t.paragraphs.size(), tabs,
                    t.kerningCount);
    }
}

// --- Layout of text layers ---------------------------------------------------------------------

std::vector<QVTextLayoutDescription> describeTextLayouts(QVScene& scene, double seconds, bool glyphs)
{
    // Works as describeTextLayers does, but for one moment in time: seconds is the --time value,
    // and glyphs asks for the details of single glyphs as well. Nodes that the describer does not
    // recognise are passed over, so the result can be shorter than the scene.
    std::vector<QVTextLayoutDescription> layouts;
    const QVTextLayoutDescriber describe = QVGetTextLayoutDescriber();
    if (!describe)
        return layouts;
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it) {
        QVTextLayoutDescription description;
        if (describe(**it, seconds, glyphs, description))
            layouts.push_back(std::move(description));
    }
    return layouts;
}

/// One UTF-16 code unit as UTF-8 (a lone surrogate as U+FFFD).
std::string characterText(std::uint32_t c)
{
    // Surrogates, U+D800 to U+DFFF, are halves of a pair and have no UTF-8 form of their own.
    // Replacing them first keeps the encoding below valid.
    if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    std::string out;
    // One, two or three bytes by range: U+0041 gives 41, U+00E9 gives C3 A9 and U+20AC gives E2 82
    // AC. A UTF-16 code unit is at most U+FFFF, so there is no four-byte case, and a larger value
    // must not be passed in.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The separator is left to the caller: ", " inside the JSON array, a space in the text report.
// Offsets 12 and 30 give "12, 30" or "12 30", and no offsets an empty string.
std::string breaksText(const std::vector<std::uint64_t>& breaks, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < breaks.size(); ++i)
        out += (i ? separator : "") + std::to_string(breaks[i]);
    return out;
}

// Writes one object per laid-out layer. The parts that depend on a switch or on the layer, glyphs
// and extrusions, put their comma in front of their key, so the paragraphs before them end without
// one. nodesJSON does it the other way round; keep to the local habit when adding a key.
std::string textLayoutsJSON(const std::vector<QVTextLayoutDescription>& layouts, bool glyphs)
{
    if (layouts.empty())
        return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const auto& t = layouts[i];
        out += std::string(i ? ",\n" : "\n") + "    {\"id\": " + std::to_string(t.layerID) +
               ", \"time\": " + numberJSON(t.time) + ", \"generator\": " + (t.generator ? "true" : "false") +
               ", \"string\": " + jsonText(t.string) + ", \"lines\": " + std::to_string(t.lineCount) +
               ", \"bounds\": [" + numberJSON(t.boundsX) + ", " + numberJSON(t.boundsY) + ", " +
               numberJSON(t.boundsWidth) + ", " + numberJSON(t.boundsHeight) +
               "], \"baseline\": " + numberJSON(t.baseline) + ",\n     \"paragraphs\": [";
        for (std::size_t j = 0; j < t.paragraphs.size(); ++j) {
            const auto& p = t.paragraphs[j];
            out += std::string(j ? "," : "") + "\n      {\"start\": " + std::to_string(p.start) +
                   ", \"length\": " + std::to_string(p.length) + ", \"lines\": " + std::to_string(p.lines) +
                   ", \"lineBreaks\": [" + breaksText(p.lineBreaks, ", ") + "], \"width\": " + numberJSON(p.width) +
                   ", \"runs\": [";
            // Direction is written as the words "ltr" and "rtl", with their quotes in the
            // literals, so they are not passed through jsonText.
            for (std::size_t k = 0; k < p.runs.size(); ++k)
                out += std::string(k ? ", " : "") + "{\"start\": " + std::to_string(p.runs[k].start) +
                       ", \"length\": " + std::to_string(p.runs[k].length) +
                       ", \"direction\": " + (p.runs[k].leftToRight ? "\"ltr\"" : "\"rtl\"") + "}";
            out += "]}";
        }
        out += "]";
        // The key is missing without --glyphs, so an empty list can be told from one that was not
        // asked for.
        if (glyphs) {
            out += ",\n     \"glyphs\": [";
            for (std::size_t j = 0; j < t.glyphs.size(); ++j) {
                const auto& g = t.glyphs[j];
                // The glyph's place in the layout, its own offset and what the sequence behaviours
                // add are kept apart and not summed. The last literal closes two objects, the
                // "sequence" one and the glyph.
                out += std::string(j ? "," : "") + "\n      {\"char\": " + std::to_string(g.charIndex) +
                       ", \"count\": " + std::to_string(g.charCount) + ", \"glyph\": " + std::to_string(g.glyphID) +
                       ", \"face\": " + jsonText(g.face) + ", \"substitute\": " + (g.substitute ? "true" : "false") +
                       ", \"position\": [" + numberJSON(g.x) + ", " + numberJSON(g.y) + ", " + numberJSON(g.z) +
                       "], \"bounds\": [" + numberJSON(g.boundsX) + ", " + numberJSON(g.boundsY) + ", " +
                       numberJSON(g.boundsWidth) + ", " + numberJSON(g.boundsHeight) + "], \"offset\": [" +
                       numberJSON(g.offsetX) + ", " + numberJSON(g.offsetY) + ", " + numberJSON(g.offsetZ) +
                       "], \"sequence\": {\"position\": [" +
                       numberJSON(g.sequenceX) + ", " + numberJSON(g.sequenceY) + ", " + numberJSON(g.sequenceZ) +
                       "], \"rotation\": [" + numberJSON(g.sequenceRotationX) + ", " +
                       numberJSON(g.sequenceRotationY) + ", " + numberJSON(g.sequenceRotationZ) + "], \"scale\": [" +
                       numberJSON(g.sequenceScaleX) + ", " + numberJSON(g.sequenceScaleY) + ", " +
                       numberJSON(g.sequenceScaleZ) + "], \"faceOpacity\": " + numberJSON(g.faceOpacity) + "}}";
            }
            out += "]";
        }
        // Both keys below appear for 3D text alone, even when their lists are empty.
        if (t.is3D) {
            out += ",\n     \"extrusions\": [";
            for (std::size_t j = 0; j < t.extrusions.size(); ++j) {
                const auto& e = t.extrusions[j];
                out += std::string(j ? "," : "") + "\n      {\"char\": " + std::to_string(e.charIndex) +
                       ", \"depth\": " + numberJSON(e.depth) + ", \"frontBevel\": [" + numberJSON(e.frontWidth) +
                       ", " + numberJSON(e.frontDepth) + "], \"backBevel\": [" + numberJSON(e.backWidth) + ", " +
                       numberJSON(e.backDepth) + "]}";
            }
            out += "],\n     \"failedToExtrude\": [";
            // The character is turned into UTF-8 first and then quoted, as it may be a quote or a
            // control character that JSON wants escaped.
            for (std::size_t j = 0; j < t.failedGlyphs.size(); ++j)
                out += std::string(j ? ", " : "") + "{\"font\": " + jsonText(t.failedGlyphs[j].font) +
                       ", \"character\": " + jsonText(characterText(t.failedGlyphs[j].character)) + "}";
            out += "]";
        }
        out += "}";
    }
    return out + "\n  ]";
}

void printTextLayoutsText(const std::vector<QVTextLayoutDescription>& layouts, bool glyphs)
{
    // Prints nothing at all for an empty list, which is the case when --layout was not given, so
    // the caller need not test for it.
    for (const auto& t : layouts) {
        std::printf("Layout of text layer %u at %s s: %u lines, bounds %s %s %s %s, baseline %s\n", t.layerID,
                    numberText(t.time).c_str(), t.lineCount, numberText(t.boundsX).c_str(),
                    numberText(t.boundsY).c_str(), numberText(t.boundsWidth).c_str(),
                    numberText(t.boundsHeight).c_str(), numberText(t.baseline).c_str());
        // The string of an ordinary layer has been shown under "Text layers"; that of a generator
        // depends on the time and is shown here.
        if (t.generator)
            std::printf("  generated string: %s\n", jsonText(t.string).c_str());
        for (const auto& p : t.paragraphs) {
            std::string runs;
            for (const auto& r : p.runs)
                runs += (runs.empty() ? "" : ", ") + std::to_string(r.start) + "+" + std::to_string(r.length) +
                        (r.leftToRight ? " ltr" : " rtl");
            // A paragraph without break offsets is a single line, so its lines are said to end at
            // "its end". Otherwise the offsets follow, separated by spaces.
            std::printf("  paragraph %llu+%llu: %u lines ending at %s, width %s, runs %s\n",
                        (unsigned long long)p.start, (unsigned long long)p.length, p.lines,
                        p.lineBreaks.empty() ? "its end" : breaksText(p.lineBreaks, " ").c_str(),
                        numberText(p.width).c_str(), runs.c_str());
        }
        if (glyphs)
            for (const auto& g : t.glyphs) {
                std::printf("  glyph %u+%u: id %u, %s%s, at %s %s %s, bounds %s %s %s %s\n", g.charIndex, g.charCount,
                            g.glyphID, g.face.c_str(), g.substitute ? " (substitute)" : "", numberText(g.x).c_str(),
                            numberText(g.y).c_str(), numberText(g.z).c_str(), numberText(g.boundsX).c_str(),
                            numberText(g.boundsY).c_str(), numberText(g.boundsWidth).c_str(),
                            numberText(g.boundsHeight).c_str());
                // A glyph moved on its own (the glyph control, the glyph HUD) says by how much.
                if (g.offsetX != 0 || g.offsetY != 0 || g.offsetZ != 0)
                    std::printf("    offset %s %s %s\n", numberText(g.offsetX).c_str(), numberText(g.offsetY).c_str(),
                                numberText(g.offsetZ).c_str());
                // Unlike the offset above, this line is printed for each glyph, also when the
                // behaviours leave it where it was.
                std::printf("    sequenced: offset %s %s %s, rotation %s %s %s, scale %s %s %s, face opacity %s\n",
                            numberText(g.sequenceX).c_str(), numberText(g.sequenceY).c_str(),
                            numberText(g.sequenceZ).c_str(), numberText(g.sequenceRotationX).c_str(),
                            numberText(g.sequenceRotationY).c_str(), numberText(g.sequenceRotationZ).c_str(),
                            numberText(g.sequenceScaleX).c_str(), numberText(g.sequenceScaleY).c_str(),
                            numberText(g.sequenceScaleZ).c_str(), numberText(g.faceOpacity).c_str());
            }
        // Neither loop asks whether the text is 3D; both lists are simply empty when there is
        // nothing to report.
        for (const auto& e : t.extrusions)
            std::printf("  3D glyph %u: depth %s, front bevel %s x %s, back bevel %s x %s\n", e.charIndex,
                        numberText(e.depth).c_str(), numberText(e.frontWidth).c_str(), numberText(e.frontDepth).c_str(),
                        numberText(e.backWidth).c_str(), numberText(e.backDepth).c_str());
        for (const auto& f : t.failedGlyphs)
            std::printf("  failed to extrude: %s of %s\n", jsonText(characterText(f.character)).c_str(),
                        f.font.c_str());
    }
}

/// --peek: the settings a host reads from the file's text without loading
/// it. 0, or 3 when the file does not open or has no project root near its
/// top.
int peekCommand(const char* file, bool json)
{
    // Filled in by QVXGetURLInfo and read after success only; both error returns below leave
    // before touching it.
    _QVXDocInfo info;
    const int result = QVXGetURLInfo(file, &info);
    if (result == QVX_FILE_NOT_OPENED) {
        std::fprintf(stderr, "plexa: %s: cannot be opened\n", file);
        return 3;
    }
    // An unopened file has been dealt with, so any other result than success is reported as a
    // missing root element. Both cases give exit status 3, and the message tells them apart.
    if (result != QVX_SUCCESS) {
        std::fprintf(stderr, "plexa: %s: no project root element within its first 101 lines\n", file);
        return 3;
    }
    if (json) {
        // A report of its own with its own key names, written in a single call; it shares nothing
        // with printInfoJSON, so a key changed in one has to be changed in the other by hand.
        std::printf("{\n  \"file\": %s,\n  \"width\": %d,\n  \"height\": %d,\n  \"duration\": %d,\n"
                    "  \"frameRate\": %s,\n  \"ntsc\": %s,\n  \"pixelAspectRatio\": %s,\n"
                    "  \"fieldRenderingMode\": %d,\n  \"channels\": %d,\n  \"bitsPerChannel\": %d,\n"
                    "  \"hasAudio\": %s,\n  \"audioChannels\": %d,\n  \"audioBytesPerSample\": %d,\n"
                    "  \"audioSampleRate\": %s\n}\n",
                    jsonText(file).c_str(), info.width, info.height, info.duration,
                    numberText(info.frameRate).c_str(), info.ntsc ? "true" : "false",
                    numberText(info.pixelAspectRatio).c_str(), info.fieldRenderingMode, info.channels,
                    info.bitsPerChannel, info.hasAudio ? "true" : "false", info.audioChannels,
                    info.audioBytesPerSample, numberText(info.audioSampleRate).c_str());
        return 0;
    }
    std::printf("%s (read without loading)\n", file);
    std::printf("  size: %d x %d, pixel aspect ratio %s\n", info.width, info.height,
                numberText(info.pixelAspectRatio).c_str());
    std::printf("  duration: %d frames at %s fps%s\n", info.duration, numberText(info.frameRate).c_str(),
                info.ntsc ? " (NTSC)" : "");
    std::printf("  field rendering mode: %d\n", info.fieldRenderingMode);
    // The channels, sample size and rate are printed even when the answer is "no", which is why
    // the line says they are what a host reads.
    std::printf("  audio: %s (as a host reads it: %d channels, %d bytes a sample, %s Hz)\n",
                info.hasAudio ? "yes" : "no", info.audioChannels, info.audioBytesPerSample,
                numberText(info.audioSampleRate).c_str());
    return 0;
}

} // namespace

namespace {

// The option table writes into these fields. The defaults mean a text report without layout, at
// time 0 if a layout is asked for.
struct InfoArguments {
    bool json = false;
    const char* file = nullptr;
    bool layout = false;
    bool glyphs = false;
    double layoutTime = 0.0;
    bool peek = false;
    std::vector<std::string> plugins; // taken before the table reads the rest
};

// Builds the table for both parsing and usage text. It keeps references to the argument struct,
// which therefore has to outlive it. The limits given for --time are those of the finite doubles,
// so negative times are within range and infinities are not.
CommandOptions infoOptions(InfoArguments& a)
{
    return CommandOptions(
               "info", {"[--json] [--layout [--time T] [--glyphs]] [--plugins DIR]... FILE", "[--json] --peek FILE"},
               "Reports what a project file holds: format and display version, document\n"
               "type, description, template theme and flags, scene settings (the texts\n"
               "of the file and the values the document holds after reading), interface\n"
               "states, the scene (current frame, ranges, markers, guides, the node tree\n"
               "with each node's behaviours and effects, masks, group modes, cameras and\n"
               "lights; with --json also each node's channels, the object and\n"
               "dependency maps and the static hash), each text layer (string, styles\n"
               "with the font asked and the face found, runs, paragraphs, kernings),\n"
               "the fonts no installed face answers, the media files that are not\n"
               "where the project says, and the problems met while\n"
               "reading. The file is never changed.",
               "Exit status: 0 clean, 1 problems listed, 2 usage error, 3 the file is\n"
               "unreadable or refused (damaged, or of a newer format).")
        .flag("--json", "one JSON object on standard output", a.json)
        .flag("--peek",
              "read only the scene settings and whether the project has audio\n"
              "from the file's text, without loading it, as a host application peeks\n"
              "at a template (the audio format is always what a host is told: 2\n"
              "channels, 4 bytes a sample, 44100 Hz)",
              a.peek)
        .flag("--layout",
              "lay out every text layer at time T and add its lines: per paragraph\n"
              "the line count, the offsets where lines end, the width and the\n"
              "directional runs, and the text's typographic bounds and first baseline;\n"
              "a text generator shows the string it generates at T",
              a.layout)
        .number("--time", "T", "the layout's time in seconds (0 unless given)", a.layoutTime,
                -std::numeric_limits<double>::max(), std::numeric_limits<double>::max())
        .flag("--glyphs",
              "add each glyph's characters, glyph ID, face (and whether it replaces\n"
              "the style's font), position and bounds, and what sequence behaviours\n"
              "give it at T (offset, rotation, scale, face opacity)",
              a.glyphs)
        .texts("--plugins", "DIR",
               "also search DIR for effects plug-in bundles (repeatable;\n"
               "see plexa plugins); the plug-ins a project names that none of them has\n"
               "are listed as missing",
               a.plugins)
        .operand("FILE", a.file);
}

/// What the report shows beyond the document's own fields: the text
/// layers (and their layout when asked for) and what the project lacks.
struct InfoFindings {
    // Filled by gatherInfoFindings before anything is printed, so the report on standard output
    // and the warnings on standard error work from the same lists.
    std::vector<QVTextLayerDescription> texts;
    std::vector<MissingFont> missing;
    std::vector<QVTextLayoutDescription> layouts;
    /// Footage whose file is not where the project says: its name and that place.
    std::vector<std::pair<std::string, std::string>> missingMedia;
    /// Effects plug-ins the project names that the host does not have (the
    /// project keeps their parameters and saves them back).
    std::vector<std::string> missingPlugins;
    /// Shapes painting with a particle emitter whose plug-in is not here (the
    /// emitter is kept as read and saved back, but draws nothing).
    std::vector<std::string> missingEmitters;
};

// Looks through the loaded scene for what the report adds. The text layers come first because the
// missing fonts are derived from their styles; the other lists each need their own pass over the
// scene. The document is not changed by storing anything back.
InfoFindings gatherInfoFindings(QVDocument& document, const InfoArguments& a)
{
    InfoFindings found;
    QVScene* scene = document.getScene();
    if (scene)
        found.texts = describeTextLayers(*scene);
    // Also called without a scene: the list of layers is then empty and so is the result.
    found.missing = missingFonts(found.texts);
    if (a.layout && scene)
        found.layouts = describeTextLayouts(*scene, a.layoutTime, a.glyphs);
    // From here on each search walks the scene, so a document without one returns with what it
    // has, which is empty lists.
    if (!scene)
        return found;
    // One entry for each footage object, not for each file: two objects that refer to the same
    // missing file are both listed under their own names.
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
        if (*it && (*it)->getIsFileMissing())
            found.missingMedia.emplace_back((*it)->getName().toUTF8(), (*it)->getMissingFileURL().toUTF8());
    std::vector<std::string>& plugins = found.missingPlugins;
    for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
        if (*it)
            for (QVEffect* effect : (*it)->getEffects()) {
                // Filled by isPluginMissing, so that call has to stay to the left of the search
                // for the name; && guarantees the order. Each missing plug-in is listed once
                // however many effects use it.
                KWString name;
                if (effect && effect->isPluginMissing(&name) &&
                    std::find(plugins.begin(), plugins.end(), name.toUTF8()) == plugins.end())
                    plugins.push_back(name.toUTF8());
            }
    // What is listed is the shape's name, not the emitter's, and nothing is merged: two shapes of
    // the same name give two entries.
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        if (*it && (*it)->hasKeptEmitter())
            found.missingEmitters.push_back((*it)->getName().toUTF8());
    return found;
}

std::string infoFormatVersion(const QVDocument& document)
{
    // Major and minor are separate numbers, not a decimal: 5 and 10 give "5.10". The JSON report
    // quotes it for that reason, since the number 5.10 would read as 5.1.
    return std::to_string(document.getMajorVersion()) + "." + std::to_string(document.getMinorVersion());
}

/// The report as one JSON object on standard output.
void printInfoJSON(const InfoArguments& a, QVDocument& document, const XMLGetProjectInfo& probe,
                   const InfoFindings& found)
{
    const char* file = a.file;
    // The type is taken from the path and not from the contents, so renaming a project to another
    // extension changes what is reported.
    const QVDocumentType type = QVDocument::documentTypeForPath(file);
    std::printf("{\n");
    std::printf("  \"file\": %s,\n", jsonText(file).c_str());
    std::printf("  \"formatVersion\": %s,\n", jsonText(infoFormatVersion(document)).c_str());
    std::printf("  \"displayVersion\": %s,\n", jsonText(document.getDisplayVersion().toUTF8()).c_str());
    std::printf("  \"documentType\": %s,\n", jsonText(kTypeNames[type]).c_str());
    std::printf("  \"description\": %s,\n", jsonText(document.getDescription().toUTF8()).c_str());
    std::printf("  \"templateTheme\": %s,\n", jsonText(document.getTheme().toUTF8()).c_str());
    std::printf("  \"templateFlags\": %u,\n", document.getTemplateFlags());
    std::printf("  \"sceneSettings\": {");
    bool first = true;
    // These are the texts found in the file, so each value is quoted, numbers too.
    // "documentSettings" below holds the same kind of settings after reading, as typed values, and
    // a difference between the two shows what reading made of the file.
    for (const auto& [name, value] : probe.sceneSettings.values) {
        std::printf("%s\n    %s: %s", first ? "" : ",", jsonText(name).c_str(), jsonText(value).c_str());
        first = false;
    }
    std::printf("%s},\n", first ? "" : "\n  ");
    // The key is left out when the document has no scene. The closing line needs no test for an
    // empty list, because documentSettings always returns entries.
    if (QVScene* scene = document.getScene()) {
        std::printf("  \"documentSettings\": {");
        first = true;
        for (const DocumentSetting& setting : documentSettings(scene->getSettings())) {
            std::printf("%s\n    %s: %s", first ? "" : ",", jsonText(setting.name).c_str(), setting.json.c_str());
            first = false;
        }
        std::printf("\n  },\n");
    }
    std::printf("  \"canvasLayout\": %u,\n", document.getCanvasState()->getLayout());
    // The scene part writes its own key and its trailing comma, so it can be skipped as a whole.
    if (QVScene* scene = document.getScene())
        printSceneJSON(*scene);
    std::printf("  \"texts\": %s,\n", textLayersJSON(found.texts).c_str());
    // Depends on the switch and not on the result: with --layout and no text layers the key is
    // there with an empty list.
    if (a.layout)
        std::printf("  \"layout\": %s,\n", textLayoutsJSON(found.layouts, a.glyphs).c_str());
    std::printf("  \"missingFonts\": [");
    for (std::size_t i = 0; i < found.missing.size(); ++i)
        std::printf("%s{\"name\": %s, \"using\": %s}", i ? ", " : "", jsonText(found.missing[i].name).c_str(),
                    jsonText(found.missing[i].face).c_str());
    std::printf("],\n");
    std::printf("  \"missingMedia\": [");
    for (std::size_t i = 0; i < found.missingMedia.size(); ++i)
        std::printf("%s{\"name\": %s, \"location\": %s}", i ? ", " : "", jsonText(found.missingMedia[i].first).c_str(),
                    jsonText(found.missingMedia[i].second).c_str());
    std::printf("],\n");
    std::printf("  \"missingPlugins\": [");
    for (std::size_t i = 0; i < found.missingPlugins.size(); ++i)
        std::printf("%s%s", i ? ", " : "", jsonText(found.missingPlugins[i]).c_str());
    std::printf("],\n");
    std::printf("  \"missingEmitters\": [");
    for (std::size_t i = 0; i < found.missingEmitters.size(); ++i)
        std::printf("%s%s", i ? ", " : "", jsonText(found.missingEmitters[i]).c_str());
    std::printf("],\n");
    std::printf("  \"problems\": [");
    first = true;
    // The last key of the object, so nothing after it may need a comma. A key added to the report
    // belongs in front of it.
    for (const QVLoadProblem& p : document.getLoadReport()) {
        std::printf("%s\n    {\"kind\": %s, \"line\": %llu, \"text\": %s}", first ? "" : ",",
                    jsonText(problemKind(p.kind)).c_str(), (unsigned long long)p.line,
                    jsonText(p.text.toUTF8()).c_str());
        first = false;
    }
    std::printf("%s]\n}\n", first ? "" : "\n  ");
}

/// The report as lines on standard output.
void printInfoText(const InfoArguments& a, QVDocument& document, const XMLGetProjectInfo& probe,
                   const InfoFindings& found)
{
    const char* file = a.file;
    // The same data as printInfoJSON in the same broad order, but parts with nothing to say, such
    // as the template line or the lists of missing things, are left out instead of shown empty.
    const QVDocumentType type = QVDocument::documentTypeForPath(file);
    std::printf("File:            %s\n", file);
    std::printf("Format version:  %s\n", infoFormatVersion(document).c_str());
    std::printf("Display version: %s\n", document.getDisplayVersion().toUTF8().c_str());
    std::printf("Type:            %s\n", kTypeNames[type]);
    std::printf("Description:     %s\n", document.getDescription().toUTF8().c_str());
    // Either a theme or a non-zero flag is enough for the line; a project with neither is not
    // described as a template.
    if (!document.getTheme().empty() || document.getTemplateFlags())
        std::printf("Template:        theme \"%s\", flags 0x%x\n", document.getTheme().toUTF8().c_str(),
                    document.getTemplateFlags());
    std::printf("Scene settings:\n");
    // Names are padded to 28 columns so that the values line up; a longer name pushes its value to
    // the right and is not cut.
    for (const auto& [name, value] : probe.sceneSettings.values)
        std::printf("  %-28s %s\n", name.c_str(), value.c_str());
    if (QVScene* scene = document.getScene()) {
        std::printf("Document settings (as read):\n");
        for (const DocumentSetting& setting : documentSettings(scene->getSettings()))
            std::printf("  %-28s %s\n", setting.name, setting.text.c_str());
        printSceneText(*scene);
    }
    printTextLayersText(found.texts);
    printTextLayoutsText(found.layouts, a.glyphs);
    if (!found.missingMedia.empty()) {
        std::printf("Missing media:\n");
        for (const auto& [name, location] : found.missingMedia)
            std::printf("  %s: %s\n", name.c_str(), location.c_str());
    }
    if (!found.missingPlugins.empty()) {
        std::printf("Missing plug-ins:\n");
        for (const std::string& name : found.missingPlugins)
            std::printf("  %s\n", name.c_str());
    }
    if (!found.missingEmitters.empty()) {
        std::printf("Missing particle emitters:\n");
        for (const std::string& name : found.missingEmitters)
            std::printf("  %s\n", name.c_str());
    }
    const std::vector<QVLoadProblem>& problems = document.getLoadReport();
    // Says "none" on the same line, or leaves it blank and lists the problems below.
    std::printf("Problems:        %s\n", problems.empty() ? "none" : "");
    for (const QVLoadProblem& p : problems) {
        if (p.line)
            std::printf("  line %llu: %s\n", (unsigned long long)p.line, p.text.toUTF8().c_str());
        else
            std::printf("  %s\n", p.text.toUTF8().c_str());
    }
}

} // namespace

// The arguments exist just to give the option table something to bind to.
void infoUsage()
{
    InfoArguments a;
    infoOptions(a).printUsage();
}

// Parses, then either peeks at the file's text or loads it in full. After loading, the findings
// are gathered first, the report goes to standard output and the warnings to standard error, and
// the exit status sums up whether anything was found wanting.
int infoCommand(int argc, char** argv)
{
    InfoArguments a;
    const CommandOptions options = infoOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    // Reported as a usage error rather than ignored, since neither option has any effect unless a
    // layout is made.
    if ((a.glyphs || a.layoutTime != 0.0) && !a.layout)
        return options.usageError("--time and --glyphs go with --layout");
    const char* file = a.file;
    // Handled before the session is made, so peeking starts no application and scans no plug-in
    // bundles.
    if (a.peek) {
        if (a.layout) {
            return options.usageError("--peek and --layout exclude each other");
        }
        return peekCommand(file, a.json);
    }

    // Declared before the document, so it is destroyed after it: the application and the
    // registered factories are there for as long as the document is.
    HeadlessSession session(HeadlessSession::Application::headless);

    // Braces, not parentheses: with parentheses this would declare a function named url that takes
    // a KWString.
    const KWURL url{KWString(file)};
    QVDocument document(false);
    // Set before open so that it holds while the file is being read, and the report shows the
    // names the file carries rather than translated ones.
    document.setLocalizesContent(false);
    const bool opened = document.open(url);
    // Called as soon as opening is over and before its result is tested, so that the failing path
    // takes the scripted answers down too. The rest of the session stays up.
    session.endInteraction();
    if (!opened) {
        reportReadError(file, document);
        return 3;
    }
    // A second reading of the same file, because the document holds converted values and not the
    // texts they came from. The handler is declared outside the block: it has to outlive the
    // stream that calls it, and it is read later by the report.
    XMLGetProjectInfo probe;
    {
        KWXMLReadStream stream(url);
        stream.pushHandler(&probe);
        stream.parse();
    }

    // Has to follow a successful open, as it walks the loaded scene; both report forms and the
    // warnings below read the result.
    const InfoFindings found = gatherInfoFindings(document, a);
    if (a.json)
        printInfoJSON(a, document, probe, found);
    else
        printInfoText(a, document, probe, found);
    // Warnings go to standard error in both modes, so with --json standard output stays a single
    // object that can be piped on.
    for (const MissingFont& font : found.missing)
        std::fprintf(stderr, "plexa: %s: font \"%s\" not installed, using \"%s\"\n", file, font.name.c_str(),
                     font.face.c_str());
    for (const auto& [name, location] : found.missingMedia)
        std::fprintf(stderr, "plexa: %s: media of \"%s\" missing: %s\n", file, name.c_str(), location.c_str());
    for (const std::string& name : found.missingEmitters)
        std::fprintf(stderr, "plexa: %s: the particle emitter of shape \"%s\" is not installed\n", file, name.c_str());
    if (!found.missingEmitters.empty())
        return 1;
    // The comparison chain binds tighter than the conditional, so 0 needs all three lists to be
    // empty. A project that loads without problems but asks for one font that is not installed
    // gives 1.
    return document.getLoadReport().empty() && found.missing.empty() && found.missingMedia.empty() ? 0 : 1;
}

} // namespace plexa
