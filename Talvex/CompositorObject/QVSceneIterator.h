#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <type_traits>

class QVBehavior;
class QVEffect;
class QVObjectManipulator;
class QVSceneNode;

/// The lists a scene tree is made of: the scene's root nodes, a group's
/// descendants and an element's masks. Every node remembers its own position
/// in the list that holds it (QVSceneNode::getListPosition), so walks need no
/// stack and only read the tree.
using QVSceneNodeList = std::list<QVSceneNode*>;
using QVEffectList = std::list<QVEffect*>;
using QVBehaviorList = std::list<QVBehavior*>;

/// Scene walks: pre-order, each node followed by its masks (each with its own
/// subtree) and then its descendants. Walks read the tree only; they must not
/// run while another thread changes it.
namespace QVObject {

/// Where a walk stands.
struct QVWalkPosition {
    QVSceneNodeList::iterator pos{};
    /// The node whose masks or descendants list holds pos; null in the
    /// scene's root list.
    QVSceneNode* owner = nullptr;
    /// The node whose descendants the walk covers; null for the whole scene.
    QVSceneNode* top = nullptr;
    /// The first position and the end of the walked top-level list.
    QVSceneNodeList::iterator first{};
    QVSceneNodeList::iterator end{};
    /// pos lies in a masks list.
    bool inMasks = false;

    bool atEnd() const { return owner == top && pos == end; }
    QVSceneNode* node() const { return atEnd() ? nullptr : *pos; }
};

/// Which nodes may be entered: a plain function so that walks stay out of
/// line.
using DescendTest = bool (*)(const QVSceneNode*);

/// One step of the pre-order walk (masks before descendants).
QV_EXPORT void stepForward(QVWalkPosition& at, DescendTest descend);
/// One step backwards: the exact reverse of stepForward. From the end it
/// moves to the last node of the walk; from the first node to the end.
QV_EXPORT void stepBackward(QVWalkPosition& at, DescendTest descend);
/// One step of the reverse walk over descendants only (masks left out).
QV_EXPORT void stepBackwardNodesOnly(QVWalkPosition& at);

/// The walk over `list` (owned by `top`, null for the scene's root list),
/// positioned on its first node, or at its end.
QV_EXPORT QVWalkPosition startOf(QVSceneNodeList& list, QVSceneNode* top);
QV_EXPORT QVWalkPosition endOf(QVSceneNodeList& list, QVSceneNode* top);

/// The object the all-objects walk stands on (state: 0 or 1 at a node, 2 at
/// an effect, 3 at a behaviour).
QV_EXPORT QVObjectManipulator* allCurrent(const QVWalkPosition& at, int state, QVEffectList::iterator effect,
                                          QVBehaviorList::iterator behavior);
/// One step of the all-objects walk.
QV_EXPORT void allStep(QVWalkPosition& at, int& state, QVEffectList::iterator& effect,
                       QVBehaviorList::iterator& behavior);

QV_EXPORT bool isSelectedNode(const QVSceneNode* node);
QV_EXPORT bool isSelectedObject(const QVObjectManipulator* object);
QV_EXPORT bool descendsAlways(const QVSceneNode* node);

/// Yields every node and descends into every node.
struct QV_EXPORT defaultValidator {
    static bool yields(const QVSceneNode*) { return true; }
    static bool descends(const QVSceneNode*) { return true; }
};

/// Yields selected nodes.
struct QV_EXPORT selectedValidator {
    static bool yields(const QVSceneNode* node) { return isSelectedNode(node); }
    static bool descends(const QVSceneNode*) { return true; }
};

/// Node walks. T: the node type yielded (nodes of other dynamic types are
/// skipped unless T is QVSceneNode); Reverse: the exact reverse order;
/// Validator: which nodes are yielded and which entered.
template <class T, bool Reverse = false, class Validator = defaultValidator>
class iterator_t {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;

    iterator_t() = default;
    /// Positioned at `at`, moved on to the first node the walk yields.
    explicit iterator_t(const QVWalkPosition& at) : _at(at) { settle(); }

    /// The current node (null at a null list entry).
    T* operator*() const { return cast(_at.node()); }
    T* operator->() const { return operator*(); }
    iterator_t& operator++()
    {
        advance();
        settle();
        return *this;
    }
    iterator_t operator++(int)
    {
        iterator_t old = *this;
        ++*this;
        return old;
    }
    bool operator==(const iterator_t& other) const { return _at.pos == other._at.pos && _at.owner == other._at.owner; }
    bool operator!=(const iterator_t& other) const { return !(*this == other); }

    const QVWalkPosition& position() const { return _at; }

    /// The walk's last node (for reverse walks, their first), from the end
    /// position of the walk.
    static iterator_t last(QVWalkPosition at)
    {
        if (at.first != at.end)
            stepBackward(at, &descend);
        return iterator_t(at);
    }

private:
    static T* cast(QVSceneNode* node)
    {
        if constexpr (std::is_same_v<T, QVSceneNode>)
            return node;
        else
            return dynamic_cast<T*>(node);
    }
    static bool descend(const QVSceneNode* node) { return Validator::descends(node); }
    void advance()
    {
        if constexpr (Reverse)
            stepBackward(_at, &descend);
        else
            stepForward(_at, &descend);
    }
    bool passes() const
    {
        QVSceneNode* node = _at.node();
        if (!node)
            return true;
        if (!Validator::yields(node))
            return false;
        if constexpr (std::is_same_v<T, QVSceneNode>)
            return true;
        else
            return dynamic_cast<T*>(node) != nullptr;
    }
    void settle()
    {
        while (!_at.atEnd() && !passes())
            advance();
    }

    QVWalkPosition _at;
};

/// The all-objects walk: a node; its masks, each followed by that mask's
/// effects and behaviours; then the node's effects and behaviours; then its
/// descendants; then its next sibling. With Selected, only objects whose root
/// channel carries the selected flag.
template <bool Selected = false>
class all_iterator_t {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QVObjectManipulator*;
    using difference_type = std::ptrdiff_t;
    using pointer = QVObjectManipulator**;
    using reference = QVObjectManipulator*;

    /// What the walk stands on.
    enum State : int { kAtNode = 0, kAtMask = 1, kAtEffect = 2, kAtBehavior = 3 };

    all_iterator_t() = default;
    explicit all_iterator_t(const QVWalkPosition& at) : _at(at)
    {
        _state = _at.inMasks ? kAtMask : kAtNode;
        settle();
    }

    QVObjectManipulator* operator*() const { return allCurrent(_at, _state, _effect, _behavior); }
    all_iterator_t& operator++()
    {
        allStep(_at, _state, _effect, _behavior);
        settle();
        return *this;
    }
    all_iterator_t operator++(int)
    {
        all_iterator_t old = *this;
        ++*this;
        return old;
    }
    bool operator==(const all_iterator_t& other) const
    {
        if (_at.pos != other._at.pos || _at.owner != other._at.owner || _state != other._state)
            return false;
        if (_state == kAtEffect)
            return _effect == other._effect;
        if (_state == kAtBehavior)
            return _behavior == other._behavior;
        return true;
    }
    bool operator!=(const all_iterator_t& other) const { return !(*this == other); }

    int state() const { return _state; }

private:
    void settle()
    {
        if constexpr (Selected) {
            while (!(_at.atEnd() && _state <= kAtMask) && !isSelectedObject(**this))
                allStep(_at, _state, _effect, _behavior);
        }
    }

    QVWalkPosition _at;
    int _state = kAtNode;
    std::list<QVEffect*>::iterator _effect{};
    std::list<QVBehavior*>::iterator _behavior{};
};

/// The reverse all-objects walk: scene nodes only (neither masks nor effects
/// nor behaviours), in reverse pre-order of the descendants. With Selected,
/// only selected nodes.
template <bool Selected = false>
class reverse_all_iterator_t {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QVSceneNode*;
    using difference_type = std::ptrdiff_t;
    using pointer = QVSceneNode**;
    using reference = QVSceneNode*;

    reverse_all_iterator_t() = default;
    explicit reverse_all_iterator_t(const QVWalkPosition& at) : _at(at) { settle(); }

    /// Positioned on the last node of the walk, from its end position.
    static reverse_all_iterator_t last(QVWalkPosition at)
    {
        if (at.first != at.end)
            stepBackwardNodesOnly(at);
        return reverse_all_iterator_t(at);
    }

    QVSceneNode* operator*() const { return _at.node(); }
    reverse_all_iterator_t& operator++()
    {
        stepBackwardNodesOnly(_at);
        settle();
        return *this;
    }
    bool operator==(const reverse_all_iterator_t& other) const
    {
        return _at.pos == other._at.pos && _at.owner == other._at.owner;
    }
    bool operator!=(const reverse_all_iterator_t& other) const { return !(*this == other); }

private:
    void settle()
    {
        if constexpr (Selected) {
            while (!_at.atEnd() && !isSelectedNode(_at.node()))
                stepBackwardNodesOnly(_at);
        }
    }
    QVWalkPosition _at;
};

} // namespace QVObject

/// Yields nodes whose root channel is soloed; enters every node.
struct QV_EXPORT QVSoloNodeValidator {
    static bool yields(const QVSceneNode* node);
    static bool descends(const QVSceneNode*) { return true; }
};

/// Yields nodes on the way to a soloed node (channel flag 0x100000); enters
/// every node but footage layers and audio layers.
struct QV_EXPORT QVSoloChildNodeValidator {
    static bool yields(const QVSceneNode* node);
    static bool descends(const QVSceneNode* node);
};
