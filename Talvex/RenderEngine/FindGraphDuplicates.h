#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <functional>
#include <set>
#include <vector>

class NBNode;

/// Finds repeated work in an image graph: cuts it into chains of
/// single-input nodes, finds the longest run of equal nodes two chains
/// share, and rewires the second chain onto the first chain's run so the
/// run is computed once. The first use in a process prints a banner.
class QV_EXPORT FindGraphDuplicates {
public:
    using Chain = std::vector<NBNode*>;
    using Compare = std::function<bool(NBNode*, NBNode*)>;

    /// Finds and shares duplicate runs in the graph above `root`.
    void findThem(NBNode* root);

    /// Same class, same label, same parameter count and equal parameters.
    static bool CompareNimbrelNodes(NBNode* a, NBNode* b);
    /// The length of the longest run of consecutive equal nodes in both
    /// chains, with the index of its last node in each (the first maximum
    /// in row order).
    static std::size_t LongestCommonSubstring(const Chain& a, const Chain& b, const Compare& equal, std::size_t& endA,
                                              std::size_t& endB);
    /// `a` is `b`, or one of a's inputs is connected to `b`.
    static bool connected(NBNode* a, NBNode* b);

    /// The chains of the last `findThem`, each from its downstream end up.
    const std::vector<Chain>& getChains() const { return _chains; }

private:
    void crawlPieces(NBNode* node);
    void addCurrentString();
    bool wouldCreateCycle(std::size_t i, std::size_t j) const;
    static void finderInitFunction();

    Chain _currentChain;
    std::vector<Chain> _chains;
    std::set<NBNode*> _visited;
};
