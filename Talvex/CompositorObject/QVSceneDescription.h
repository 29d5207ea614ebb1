#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QVScene;

/// What a scene holds, as plain data for tools that report on a project
/// (`plexa info`): the node tree with each node's identity, flags,
/// behaviours, effects and (on request) channels, the node map, the
/// dependency map, the static hash, and what the last reading repaired or
/// left out. Texts are UTF-8.
struct QV_EXPORT QVSceneDescription {
    /// One channel: its ID path below the node's root ("1/100/101": the
    /// properties folder, the transform folder, the position), name,
    /// value at the scene's current time (empty for folders and channels
    /// without a value), whether it is animated, and its sub-channels.
    struct Channel {
        std::string path;
        std::string name;
        std::string value;
        /// Whether value is a finite number's text (else plain text).
        bool numeric = false;
        bool animated = false;
        std::vector<Channel> children;
    };
    /// A group's modes: the dimension type (0 2D, 1 3D, 2 360), whether it
    /// is flattened, and the fixed size switch with its width and height.
    struct Group {
        int dimensionType = 0;
        bool flattened = true;
        bool fixedResolution = false;
        std::uint32_t fixedWidth = 0;
        std::uint32_t fixedHeight = 0;
    };
    /// A camera's model (0 viewpoint, 1 framing), angle of view in degrees
    /// and clipping planes, at the scene's current time.
    struct Camera {
        int type = 0;
        double angleOfView = 0;
        double nearPlane = 0;
        double farPlane = 0;
    };
    /// A light's type (0 ambient, 1 directional, 2 point, 3 spot), colour,
    /// intensity and shadow switch, at the scene's current time.
    struct Light {
        int type = 0;
        double red = 0;
        double green = 0;
        double blue = 0;
        double intensity = 0;
        bool shadows = false;
    };
    /// A shape's kind ("linear", "bezier", "bspline", "catmullRom",
    /// "ellipse", "rectangle"), closed switch, vertex count, fill switch,
    /// outline width (0 when the outline is off) and soft-edge radius; for a
    /// mask, its blend mode and inversion. At the scene's current time.
    struct Shape {
        std::string kind;
        bool closed = false;
        std::size_t vertices = 0;
        bool fill = false;
        double outlineWidth = 0;
        double feather = 0;
        bool mask = false;
        int maskMode = 0;
        bool maskInverted = false;
    };
    /// An image mask's source (the identifier of the object it names, 0 when
    /// it shows its owner), colour channel, blend mode and its invert,
    /// stencil and stretch switches, at time zero.
    struct ImageMask {
        std::uint32_t source = 0;
        int colorChannel = 3;
        int blendMode = 0;
        bool invert = false;
        bool stencil = true;
        bool stretch = false;
    };
    struct Node {
        std::uint32_t id = 0;
        /// The class of the object ("QVLayer").
        std::string className;
        /// The factory's identifier, empty without a factory.
        std::string factoryID;
        std::string name;
        std::uint32_t flags = 0;
        /// The behaviours a user added or can see, in list order.
        std::vector<std::string> behaviors;
        /// The hidden ones the node carries itself (every transform node's
        /// motion-to-forces behaviour), in list order.
        std::vector<std::string> builtInBehaviors;
        std::vector<std::string> effects;
        std::vector<Node> masks;
        /// For elements with masks: whether the masks are on and some mask
        /// is enabled.
        std::optional<bool> masksEnabled;
        std::optional<Group> group;
        std::optional<Camera> camera;
        std::optional<Light> light;
        std::optional<Shape> shape;
        std::optional<ImageMask> imageMask;
        std::vector<Node> children;
        /// The channels below the node's root (without the effects' and
        /// behaviours' roots), when asked for.
        std::vector<Channel> channels;
    };
    struct MapEntry {
        std::uint32_t id = 0;
        std::string className;
        std::string name;
    };
    struct Dependency {
        std::uint32_t id = 0;
        std::vector<std::uint32_t> dependants;
    };
    struct Repair {
        std::uint32_t oldID = 0;
        std::uint32_t newID = 0;
        std::string name;
    };
    struct Skipped {
        std::uint64_t line = 0;
        std::string text;
    };

    std::vector<Node> roots;
    std::vector<MapEntry> nodeMap;
    std::vector<Dependency> dependencies;
    /// The scene's static hash as stored (all zeros until one is computed).
    std::string staticHash;
    std::vector<Repair> repairedIDs;
    std::vector<Skipped> skippedElements;

    /// The description of scene; with channels, each node's channel tree.
    static QVSceneDescription describe(QVScene& scene, bool withChannels);
};
