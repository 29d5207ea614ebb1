#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <unordered_map>
#include <vector>

class NBNode;
class NBRenderer;

/// The plan of one render, shared by the renderers: every node the output
/// needs, once per node identity, inputs before the nodes that read them,
/// with its domain of definition (bottom-up pass) and the region needed of
/// it (top-down pass: the union of what every reader's `GetROI` asks, or
/// the requested rectangle for the output node).
///
/// Nodes are taken as rendered: `GetOutput` substitutes, and with kNBOptionConcatenation
/// a chain of transform nodes is folded into one (the folded nodes are held
/// by the plan).
class NB_EXPORT NBGraphPlan {
public:
    struct Entry {
        NBNode* node = nullptr;
        NBRect dod;
        /// Region needed of the node (what its buffer or page must hold).
        NBRect need;
        /// Plan index of each input, -1 for an empty input.
        std::vector<int> inputs;
    };

    /// Plans `root` for output `rect`. A null root gives an empty plan.
    NBGraphPlan(NBRenderer* renderer, NBNode* root, NBRect rect);

    const std::vector<Entry>& Entries() const { return _entries; }
    /// Plan index of the output node, -1 for an empty plan.
    int Root() const { return _root; }
    /// Domain of a node taken as rendered (computed on demand, memoised).
    NBRect DOD(NBNode* node);
    /// Largest bounded region a buffer may hold; larger needs are cut to the
    /// node's domain.
    static NBRect Bounded(NBRect need, NBRect dod);

private:
    NBNode* take(NBNode* node);
    int add(NBNode* node);

    NBRenderer* _renderer;
    std::vector<Entry> _entries;
    std::unordered_map<NBNode*, int> _index;
    std::unordered_map<NBNode*, NBRect> _dods;
    std::unordered_map<NBNode*, NBNode*> _taken;
    std::vector<NBRef<NBNode>> _held;
    int _root = -1;
};
