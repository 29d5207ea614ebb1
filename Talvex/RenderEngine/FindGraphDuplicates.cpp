/*
 * Walks an image graph from its root, collects the unbranched stretches as chains and compares the
 * chains in pairs; where two hold an equal run of at least three nodes, the second chain is
 * connected to the first one's run. The walk fills _chains by way of _currentChain and _visited,
 * and the pairing works on _chains alone. The chains hold plain pointers and do not retain their
 * nodes.
 */
#include <Talvex/RenderEngine/FindGraphDuplicates.h>

#include <nimbrel/core/NBNode.h>

#include <cstdio>
#include <mutex>
#include <typeinfo>

void FindGraphDuplicates::finderInitFunction()
{
    std::fputs("-------------------------------\n", stdout);
    std::fputs("Option(FIND_GRAPH_DUPS):1\n", stdout);
    std::fflush(stdout);
}

bool FindGraphDuplicates::CompareNimbrelNodes(NBNode* a, NBNode* b)
{
    if (a == b)
        return true;
    if (!a || !b || typeid(*a) != typeid(*b) || a->GetLabel() != b->GetLabel())
        return false;
    const int count = a->GetParameterCount();
    if (count != b->GetParameterCount())
        return false;
    for (int i = 0; i < count; ++i) {
        // Zeroed first, so components a node leaves unwritten compare equal. The comparison is
        // exact, and a NaN makes two distinct nodes unequal.
        float pa[4] = {0, 0, 0, 0}, pb[4] = {0, 0, 0, 0};
        a->GetParameter(i, pa);
        b->GetParameter(i, pb);
        for (int k = 0; k < 4; ++k)
            if (pa[k] != pb[k])
                return false;
    }
    return true;
}

std::size_t FindGraphDuplicates::LongestCommonSubstring(const Chain& a, const Chain& b, const Compare& equal,
                                                        std::size_t& endA, std::size_t& endB)
{
    // Each cell holds the length of the equal run ending at a[p] and b[q], one more than the cell
    // diagonally before it, so two rows are enough. For a = A B C and b = X A B the cells reach 1,
    // then 2: length 2, endA = 1, endB = 2.
    std::vector<std::size_t> previous(b.size(), 0), current(b.size(), 0);
    std::size_t best = 0;
    endA = endB = 0;
    for (std::size_t p = 0; p < a.size(); ++p) {
        for (std::size_t q = 0; q < b.size(); ++q) {
            if (!equal(a[p], b[q]))
                current[q] = 0;
            else
                current[q] = (p == 0 || q == 0) ? 1 : previous[q - 1] + 1;
            if (current[q] > best) {
                best = current[q];
                endA = p;
                endB = q;
            }
        }
        std::swap(previous, current);
    }
    return best;
}

bool FindGraphDuplicates::connected(NBNode* a, NBNode* b)
{
    // Depth first over inputs, each node entered once (shared inputs would
    // otherwise be walked once per path).
    std::vector<NBNode*> stack{a};
    std::set<NBNode*> seen;
    while (!stack.empty()) {
        NBNode* n = stack.back();
        stack.pop_back();
        if (!n || !seen.insert(n).second)
            continue;
        if (n == b)
            return true;
        for (int i = 0; i < n->GetNumInputs(); ++i)
            if (NBNode* in = n->GetInput(i))
                stack.push_back(in);
    }
    return false;
}

void FindGraphDuplicates::addCurrentString()
{
    if (_currentChain.size() >= 2)
        _chains.push_back(_currentChain);
    _currentChain.clear();
}

void FindGraphDuplicates::crawlPieces(NBNode* node)
{
    int present = 0;
    for (int i = 0; i < node->GetNumInputs(); ++i)
        if (node->GetInput(i))
            ++present;
    // A node with several inputs or none ends the running chain and joins none itself.
    if (present == 1)
        _currentChain.push_back(node);
    else
        addCurrentString();
    if (present == 0)
        return;
    for (int i = 0; i < node->GetNumInputs(); ++i) {
        NBNode* in = node->GetInput(i);
        if (!in)
            continue;
        // A node reached a second time was already crawled; entering it again would list the same
        // nodes in two chains.
        if (!_visited.insert(in).second) {
            addCurrentString();
            continue;
        }
        crawlPieces(in);
    }
}

bool FindGraphDuplicates::wouldCreateCycle(std::size_t i, std::size_t j) const
{
    // A chain's front is its downstream end. If one front already reaches the other chain's back
    // through its inputs, joining the two could close a loop.
    return connected(_chains[i].front(), _chains[j].back()) || connected(_chains[j].front(), _chains[i].back());
}

void FindGraphDuplicates::findThem(NBNode* root)
{
    static std::once_flag banner;
    std::call_once(banner, &FindGraphDuplicates::finderInitFunction);
    // Each search starts afresh: chains of an earlier graph are not rewired.
    _chains.clear();
    _currentChain.clear();
    _visited.clear();
    if (!root)
        return;
    crawlPieces(root);
    addCurrentString();

    std::vector<bool> done(_chains.size(), false);
    for (std::size_t i = 0; i < _chains.size(); ++i) {
        if (done[i])
            continue;
        std::size_t bestLength = 0, bestJ = 0, bestEi = 0, bestEj = 0;
        for (std::size_t j = i + 1; j < _chains.size(); ++j) {
            if (done[j] || wouldCreateCycle(i, j))
                continue;
            std::size_t ei = 0, ej = 0;
            const std::size_t length = LongestCommonSubstring(_chains[i], _chains[j], &CompareNimbrelNodes, ei, ej);
            // A run at chain j's downstream end has no node below it in the
            // chain to take the shared run: not a candidate.
            if (length > bestLength && ej >= length) {
                bestLength = length;
                bestJ = j;
                bestEi = ei;
                bestEj = ej;
            }
        }
        // Runs of one or two nodes are left alone. With bestEj = 4 and bestLength = 3, b[2] to
        // b[4] repeat the run and b[1] is the node that takes the shared one as input.
        if (bestLength <= 2)
            continue;
        Chain& a = _chains[i];
        Chain& b = _chains[bestJ];
        NBNode* shared = a[bestEi - bestLength + 1];
        b[bestEj]->SetInput(0, a[bestEi]->GetInput(0));
        b[bestEj - bestLength]->SetInput(0, shared);
        // Each chain takes part in at most one pairing per search.
        done[i] = true;
        done[bestJ] = true;
    }
}
