#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

/// A small directed graph over pointer-like vertices, with the decomposition
/// into strongly connected components (Tarjan).
///
/// Vertices are ordered by std::less<T>, so for pointers every order below is
/// ascending address order. The graph takes no lock.
template <class T>
class KWDirectedGraph {
public:
    using SuccessorSet = std::set<T>;
    using EdgeMap = std::map<T, SuccessorSet>;
    using Component = std::vector<T>;
    using ComponentList = std::vector<Component>;

    /// Adds the edge from → to. `from` becomes a key of the edge map (with an
    /// empty successor set when new); `to` does not. An edge already present
    /// is not duplicated; a self-edge is allowed.
    void addEdge(T from, T to) { _edges[from].insert(to); }

    /// Appends the strongly connected components of the graph to
    /// getComponents(); the list is not cleared first.
    ///
    /// - Every vertex reached (every key and every target reachable from a
    ///   key) lies in exactly one component; each vertex visited becomes a key
    ///   of the edge map (target-only vertices with an empty successor set).
    /// - Components are appended in the order their roots finish: reverse
    ///   topological order of the component graph (for an edge a → b between
    ///   components, b's component comes first).
    /// - Within a component the vertices stand in stack-pop order; the root
    ///   (the vertex of the component the search reached first) is last.
    /// - Roots are tried in ascending key order, successors in ascending
    ///   order.
    void findStronglyConnectedComponents();

    const EdgeMap& getEdges() const { return _edges; }
    const ComponentList& getComponents() const { return _components; }

private:
    EdgeMap _edges;
    ComponentList _components;
};

template <class T>
void KWDirectedGraph<T>::findStronglyConnectedComponents()
{
    // The search is the classic recursive one, run on an explicit stack of
    // frames: one frame per vertex on the current path. A long dependency
    // chain therefore costs heap memory instead of call stack, and the output
    // is exactly that of the recursive form.
    struct Frame {
        T vertex;
        typename SuccessorSet::const_iterator next;
        typename SuccessorSet::const_iterator end;
    };

    int counter = 0;
    std::set<T> onStack;
    std::vector<T> stack;
    std::map<T, int> index;
    std::map<T, int> lowLink;
    std::vector<Frame> path;

    auto enter = [&](T v) {
        onStack.insert(v);
        stack.push_back(v);
        ++counter;
        lowLink[v] = counter;
        index[v] = counter;
        // Creates the key for a vertex so far only seen as a target. Map
        // insertion keeps every iterator valid, including those held in the
        // frames and the outer loop over the keys.
        const SuccessorSet& successors = _edges[v];
        path.push_back(Frame{v, successors.begin(), successors.end()});
    };

    // Keys that the search inserts are met later in this loop (when they sort
    // after the current key) and skipped as visited.
    for (auto key = _edges.begin(); key != _edges.end(); ++key) {
        if (index.count(key->first) != 0)
            continue;
        enter(key->first);
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next != frame.end) {
                const T w = *frame.next;
                ++frame.next;
                const auto found = index.find(w);
                if (found == index.end()) {
                    enter(w); // invalidates `frame`; the loop re-reads the top
                } else if (onStack.count(w) != 0) {
                    int& low = lowLink[frame.vertex];
                    low = std::min(low, found->second);
                }
                continue;
            }

            const T v = frame.vertex;
            path.pop_back();
            const int vLow = lowLink[v];
            if (vLow == index[v]) {
                Component component;
                while (stack.back() != v) {
                    component.push_back(stack.back());
                    onStack.erase(stack.back());
                    stack.pop_back();
                }
                component.push_back(v);
                onStack.erase(v);
                stack.pop_back();
                _components.push_back(std::move(component));
            }
            // Back in the caller's frame: fold the child's low-link in.
            if (!path.empty()) {
                int& parentLow = lowLink[path.back().vertex];
                parentLow = std::min(parentLow, vLow);
            }
        }
    }
}
