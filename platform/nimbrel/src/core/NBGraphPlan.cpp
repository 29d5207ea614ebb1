#include <nimbrel/core/NBGraphPlan.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>

#include <algorithm>

NBGraphPlan::NBGraphPlan(NBRenderer* renderer, NBNode* root, NBRect rect) : _renderer(renderer)
{
    if (!root)
        return;
    _root = add(take(root));
    Entry& top = _entries[static_cast<std::size_t>(_root)];
    top.need = Bounded(NBRectIntersection(rect, top.dod), top.dod);
    // Readers come after what they read: walk back from the output node so
    // every reader has added its request before a node's need is final.
    for (int k = static_cast<int>(_entries.size()) - 1; k >= 0; --k) {
        Entry& e = _entries[static_cast<std::size_t>(k)];
        if (k != _root)
            e.need = Bounded(e.need, e.dod);
        // A node nobody needs asks nothing of its inputs.
        if (NBRectIsNull(e.need))
            continue;
        for (std::size_t i = 0; i < e.inputs.size(); ++i) {
            const int j = e.inputs[i];
            if (j < 0)
                continue;
            const NBRect roi = e.node->GetROI(_renderer, static_cast<int>(i), e.need);
            Entry& in = _entries[static_cast<std::size_t>(j)];
            // A node with several readers collects the union: requests for 0 to 10 and 5 to 20
            // become 0 to 20.
            in.need = NBRectUnion(in.need, roi);
        }
    }
}

// A finite need is returned as it is, even beyond the domain. An unbounded one is cut to the
// domain, and if that is unbounded too the result is null, so nothing is rendered without limits.
NBRect NBGraphPlan::Bounded(NBRect need, NBRect dod)
{
    if (NBRectIsNull(need))
        return NBRectNull();
    if (NBRectIsUnbounded(need))
        need = NBRectIntersection(need, dod);
    return NBRectIsUnbounded(need) ? NBRectNull() : need;
}

NBNode* NBGraphPlan::take(NBNode* node)
{
    if (!node)
        return nullptr;
    if (auto it = _taken.find(node); it != _taken.end())
        return it->second;
    NBNode* n = _renderer->Resolve(node);
    if (_renderer->GetOption(kNBOptionConcatenation) != 0) {
        // Fold a chain of transforms into one, outermost first.
        for (int folds = 0; n && n->SupportsEarlyConcatenation() && folds < 1024; ++folds) {
            NBNode* inner = _renderer->Resolve(n->GetInput(0));
            if (!inner || !inner->SupportsEarlyConcatenation())
                break;
            NBRef<NBNode> folded = n->Concatenate(inner);
            if (!folded)
                break;
            // _taken stores plain pointers, so this reference keeps the folded node alive.
            _held.push_back(folded);
            n = folded.get();
        }
    }
    // Remembering the result means a node shared by several readers is folded once and stays one
    // entry.
    _taken[node] = n;
    return n;
}

NBRect NBGraphPlan::DOD(NBNode* node)
{
    NBNode* n = take(node);
    if (!n)
        return NBRectNull();
    if (auto it = _dods.find(n); it != _dods.end())
        return it->second;
    // This must be stored before the recursion below, or a cycle would never end.
    _dods[n] = NBRectNull(); // a cycle reads as nothing
    NBRect dod;
    if (n->HasFixedDOD()) {
        dod = n->FixedDOD();
    } else if (n->GetNumInputs() == 0) {
        dod = NBRectCanonical(n->GetDOD(_renderer, 0, NBRectNull()));
    } else {
        dod = NBRectNull();
        for (int i = 0; i < n->GetNumInputs(); ++i) {
            NBNode* in = n->GetInput(i);
            const NBRect inDOD = in ? DOD(in) : NBRectNull();
            // An absent input is still asked about, with a null rectangle, because a node may
            // answer with a domain of its own.
            dod = NBRectUnion(dod, n->GetDOD(_renderer, i, inDOD));
        }
    }
    _dods[n] = dod;
    return dod;
}

int NBGraphPlan::add(NBNode* node)
{
    if (auto it = _index.find(node); it != _index.end())
        return it->second >= 0 ? it->second : -1; // -2: a cycle, read as an empty input
    // Marks the node as in progress until its final index is known.
    _index[node] = -2;
    Entry e;
    e.node = node;
    e.dod = DOD(node);
    e.need = NBRectNull();
    e.inputs.assign(static_cast<std::size_t>(node->GetNumInputs()), -1);
    for (int i = 0; i < node->GetNumInputs(); ++i) {
        NBNode* in = take(node->GetInput(i));
        if (in)
            e.inputs[static_cast<std::size_t>(i)] = add(in);
    }
    const int k = static_cast<int>(_entries.size());
    // The entry is appended only after its inputs, so an input's index is lower than its reader's.
    // It is built as a local because the recursion can reallocate _entries.
    _entries.push_back(std::move(e));
    _index[node] = k;
    return k;
}
