#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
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
    struct Node {
        std::uint32_t id = 0;
        /// The class of the object ("QVLayer").
        std::string className;
        /// The factory's identifier, empty without a factory.
        std::string factoryID;
        std::string name;
        std::uint32_t flags = 0;
        std::vector<std::string> behaviors;
        std::vector<std::string> effects;
        std::vector<Node> masks;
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
