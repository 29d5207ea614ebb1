#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannel.h>

#include <cstdint>
#include <type_traits>
#include <utility>

class QVChannelImpl;
class QVObjectManipulator;
class QVScene;

/// A reference to another object of the same scene (scene node, behaviour,
/// effect...): the channel's value at time zero is the target's object ID, 0
/// for none. The channel keeps no pointer: the target is looked up in the
/// owner's scene whenever it is asked for, so a deleted target stops resolving
/// and an undone deletion resolves again.
///
/// The owner is the object of the nearest object root above the channel. A
/// channel without owner, or whose owner is in no scene, can only be cleared.
///
/// Every reference channel shares one display record (QVChanObjectManipRefInfo)
/// and one implementation record on a step curve (QVCurveEnum), made by the
/// first reference channel built and never freed. The value is not animated:
/// it is always read and written at time zero.
///
/// Main thread only, like the scene's dependency graph.
class QV_EXPORT QVChanObjectManipRef : public QVChannel {
public:
    /// With the class's own factory.
    QVChanObjectManipRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// As above, then `defaultValue` becomes the default and the initial value.
    QVChanObjectManipRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags);
    /// For subclasses with a factory of their own.
    QVChanObjectManipRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags);
    QVChanObjectManipRef(QVFactory* factory, double defaultValue, const KWString& name, QVChannelFolder* parent,
                         std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanObjectManipRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (value, records, flags and the option flags),
    /// appended to `parent` unless it is null.
    QVChanObjectManipRef(const QVChanObjectManipRef& other, QVChannelFolder* parent);
    /// A fresh channel of `factory`: empty name, the next ID of the global
    /// generator, flags 0, no target; only the option flags come from
    /// `other`.
    QVChanObjectManipRef(QVFactory* factory, const QVChanObjectManipRef& other, QVChannelFolder* parent);
    ~QVChanObjectManipRef() override;

    /// The channel library's assignment (value, records, flags); the option
    /// flags stay.
    QVChanObjectManipRef& operator=(const QVChanObjectManipRef& other);

    /// True.
    bool isObjectRef() const override;
    /// True: a reference is written even when it holds its default.
    bool alwaysSave() const override;
    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// Points the channel at the object registered under `id` in the owner's
    /// scene, when canReferenceObject accepts it; `flag` is passed on to
    /// setValue. Without owner or scene, or with `id` 0, the channel is
    /// cleared. A refused target leaves the value as it was (the default
    /// value still follows `id` with setAlwaysUpdateDefaultValue).
    virtual void setObjectID(std::uint32_t id, bool flag = false);
    /// Whether the channel may point at `object`: not null, in the owner's
    /// scene (no owner and an object in no scene count as the same), and,
    /// with an owner, allowed by it (canChanRefBeSetTo).
    virtual bool canReferenceObject(const QVObjectManipulator* object) const;

    /// The target's object ID: the value at time zero.
    std::uint32_t getObjectID() const;
    /// The owner's scene, or null without owner or when the owner is in no
    /// scene.
    QVScene* getScene() const;
    /// The object registered under getObjectID() in the owner's scene, or
    /// null.
    QVObjectManipulator* getObject() const;
    /// setObjectID with the object's ID (0 for null).
    void setObject(QVObjectManipulator* object, bool flag = false);

    /// Whether the inspector offers to clear the reference (true at first).
    void setAllowsDelete(bool allows) { _allowsDelete = allows; }
    bool getAllowsDelete() const { return _allowsDelete; }
    /// Whether setting a target also makes it the default value (false at
    /// first).
    void setAlwaysUpdateDefaultValue(bool update) { _alwaysUpdateDefaultValue = update; }
    bool getAlwaysUpdateDefaultValue() const { return _alwaysUpdateDefaultValue; }
    /// Whether the inspector, before linking a newly picked target, aborts
    /// the scene's renders, running ones too, and waits for them (false at
    /// first): for an owner that reads its target while it is evaluated.
    void setWaitOnLink(bool wait) { _waitOnLink = wait; }
    bool getWaitOnLink() const { return _waitOnLink; }

    /// The implementation record shared by every reference channel: a step
    /// curve with default 0 (no target), made on first use and never freed.
    /// A constructor given a default sets it on its own channel only.
    static const QVChannelImpl* getSharedImpl();

    /// How many times reference channels have asked a scene to add and to
    /// remove the edge of their target since the process started (the scene
    /// may ignore an addition while dependency tracking is suspended).
    /// Diagnostics: each change of target asks once for each.
    struct EdgeCounts {
        std::uint64_t added = 0;
        std::uint64_t removed = 0;
    };
    static EdgeCounts getEdgeCounts();

protected:
    /// The owner's scene and the owner's instance ID, when there is an owner
    /// in a scene; null otherwise.
    QVScene* getEdgeScene(std::uint32_t* ownerID) const;
    /// The edge by which the owner depends on the current target: added or
    /// removed in the owner's scene when there is one and the target is not
    /// 0. The channel itself is the edge's reason (`via`).
    void addTargetEdge();
    void removeTargetEdge();

    /// Runs `change` between the removal of the current target's edge and
    /// the addition of the new one. Nested calls (a copy that assigns, a
    /// setter that sets the value) move the edge only once, around the
    /// outermost change.
    template <class Change> decltype(auto) changeTarget(Change&& change)
    {
        if (_changingTarget)
            return std::forward<Change>(change)();
        removeTargetEdge();
        TargetChange scope(_changingTarget);
        if constexpr (std::is_void_v<decltype(std::forward<Change>(change)())>) {
            std::forward<Change>(change)();
            scope.end();
            addTargetEdge();
        } else {
            decltype(auto) result = std::forward<Change>(change)();
            scope.end();
            addTargetEdge();
            return result;
        }
    }

private:
    /// Marks a change of target in progress until end() or destruction.
    class TargetChange {
    public:
        explicit TargetChange(bool& flag) : _flag(flag) { _flag = true; }
        ~TargetChange() { _flag = false; }
        void end() { _flag = false; }
        TargetChange(const TargetChange&) = delete;
        TargetChange& operator=(const TargetChange&) = delete;

    private:
        bool& _flag;
    };

    void setUpReference();

    bool _allowsDelete = true;
    bool _alwaysUpdateDefaultValue = false;
    bool _waitOnLink = false;
    bool _changingTarget = false;
};
