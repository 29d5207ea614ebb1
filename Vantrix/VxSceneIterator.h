#pragma once

// A depth-first, pre-order walk of a scene below a start object that stops on
// the objects of one kind that a policy accepts, keeping the product of the
// transforms on the way down. Header-only because it is a template; the scene
// classes it touches are only named here and must be complete where the
// iterator is used (include VxGroup.h, and VxSceneInstance.h for `instance`).

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <cstddef>
#include <type_traits>
#include <vector>

class VxGroup;
class VxSceneInstance;
class VxSceneObject;

/// Stops on every object of the wanted kind and enters every group that has
/// children.
struct VxSceneIteratorAlways {
    template <class Object>
    static bool accept(const Object&)
    {
        return true;
    }
    template <class Group>
    static bool enter(const Group& group, bool /*isStart*/)
    {
        return group.numChildren() > 0;
    }
};

/// Stops on every object of the wanted kind; enters a group that has
/// children when it is the start object or lets its lights out, so a walk
/// for lights finds only those that shine on the start object's tree.
struct VxSceneIteratorShineOut {
    template <class Object>
    static bool accept(const Object&)
    {
        return true;
    }
    template <class Group>
    static bool enter(const Group& group, bool isStart)
    {
        return group.numChildren() > 0 && (isStart || group.letsLightsOut != 0);
    }
};

namespace vxsceneiterator_detail {

/// The scene classes, looked up through the object kind so that they only
/// need to be complete where an iterator is instantiated.
template <class Kind>
struct Types {
    using Object = VxSceneObject;
    using Group = VxGroup;
    using Instance = VxSceneInstance;
};

} // namespace vxsceneiterator_detail

/// Walks the tree below a start object depth first, parents before their
/// children and children in index order, and stops on the objects of type
/// `Kind` that `Policy::accept` lets through (the start object included).
/// Groups are entered when `Policy::enter` says so. The accumulated transform
/// is the product, parent times child, of the own transforms of the objects
/// below the start object down to and including the current one: the start
/// object's own transform is not part of it, so the start object itself has
/// the identity. At the end the current object is null and the transform is
/// the identity. Empty children are stepped over.
///
/// The iterator holds a share of the start object; the objects below it must
/// not be added or removed while it walks.
template <class Kind, class Policy = VxSceneIteratorAlways>
class VxSceneIterator {
    using Types = vxsceneiterator_detail::Types<Kind>;

public:
    using Matrix = KWMatrix44Tmpl<double>;

    /// Positions on the first accepted object at or below `start`; at the
    /// end at once for an empty start.
    template <class Start>
    explicit VxSceneIterator(const KWPtr<Start>& start)
    {
        begin(start.get());
    }
    template <class Start>
    explicit VxSceneIterator(Start* start)
    {
        begin(start);
    }

    /// The current object, null at the end.
    Kind* get() const { return _current; }
    Kind* operator->() const { return _current; }
    Kind& operator*() const { return *_current; }
    explicit operator bool() const { return _current != nullptr; }
    bool atEnd() const { return _current == nullptr; }

    /// The current accumulated transform (identity for the start object and
    /// at the end).
    const Matrix& transform() const { return _transform; }
    /// The accumulated transform of the current object's parent: the
    /// current one without the object's own transform (identity for the
    /// start object, its children and at the end).
    Matrix parentTransform() const { return _stack.empty() || !_object ? Matrix() : _stack.back().transform; }

    /// How many groups the walk is inside: 0 for the start object, 1 for its
    /// children, and so on.
    int depth() const { return static_cast<int>(_stack.size()); }
    /// The group at a level of the path (0 is the start object, depth() − 1
    /// the current object's parent) and the index of the child visited in it.
    typename Types::Group* groupAt(int level) const { return _stack[static_cast<std::size_t>(level)].group; }
    int childIndexAt(int level) const { return _stack[static_cast<std::size_t>(level)].index; }

    /// Moves to the next accepted object.
    VxSceneIterator& operator++()
    {
        if (_object) {
            step();
            settle();
        }
        return *this;
    }

    /// A new scene instance whose path is the groups the walk is inside,
    /// outermost (the start object) first, followed by the current object;
    /// null at the end.
    template <class Instance = typename Types::Instance>
    KWPtr<Instance> instance() const
    {
        if (!_object)
            return KWPtr<Instance>();
        KWPtr<Instance> out(new Instance());
        using Object = typename Types::Object;
        for (const Entry& entry : _stack)
            out->push(KWPtr<Object>(static_cast<Object*>(entry.group)));
        out->push(KWPtr<Object>(_object));
        return out;
    }

private:
    using Object = typename Types::Object;
    using Group = typename Types::Group;

    struct Entry {
        Group* group;
        int index;
        Matrix transform;
    };

    template <class Start>
    void begin(Start* start)
    {
        _start = KWPtr<Object>(static_cast<Object*>(start));
        _object = _start.get();
        settle();
    }

    /// Steps until the current object is one the walk stops on, or the end.
    void settle()
    {
        while (_object) {
            if constexpr (std::is_same_v<std::remove_cv_t<Kind>, Object>) {
                if (Policy::accept(*_object)) {
                    _current = _object;
                    return;
                }
            } else if (auto* wanted = dynamic_cast<Kind*>(_object)) {
                if (Policy::accept(*wanted)) {
                    _current = wanted;
                    return;
                }
            }
            step();
        }
        _current = nullptr;
    }

    /// One step of the pre-order walk: into the current group's first
    /// child, else to the next sibling of the nearest level that has one.
    void step()
    {
        auto* group = dynamic_cast<Group*>(_object);
        if (group && Policy::enter(*group, _stack.empty())) {
            _stack.push_back(Entry{group, -1, _transform});
            if (advance())
                return;
        }
        while (!_stack.empty()) {
            if (advance())
                return;
            _stack.pop_back();
        }
        _object = nullptr;
        _transform = Matrix();
    }

    /// Moves the top entry to its next non-empty child; false when it has
    /// none left.
    bool advance()
    {
        Entry& top = _stack.back();
        const int count = top.group->numChildren();
        while (++top.index < count) {
            Object* child = top.group->child(top.index).get();
            if (!child)
                continue;
            _object = child;
            _transform = top.transform * child->transform;
            return true;
        }
        return false;
    }

    KWPtr<Object> _start;
    Object* _object = nullptr;
    Kind* _current = nullptr;
    Matrix _transform;
    std::vector<Entry> _stack;
};
