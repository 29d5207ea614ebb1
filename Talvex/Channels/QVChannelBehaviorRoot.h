#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

class QVBehavior;

/// The root channel folder of a behaviour: an object root that also keeps
/// its behaviour, so that resetting the parameters lets the behaviour
/// rebuild what depends on them.
///
/// While a behaviour is set the root's owner is the same behaviour (seen as
/// an object); without one there is no owner. Copies carry no behaviour.
class QV_EXPORT QVChannelBehaviorRoot : public QVChannelObjectRoot {
public:
    QVChannelBehaviorRoot(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                          std::uint32_t flags);
    /// The class's own factory (made on first use).
    QVChannelBehaviorRoot(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t flags);
    /// No parent folder, flags 0.
    QVChannelBehaviorRoot(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (without its behaviour), appended to `parent` unless
    /// it is null.
    QVChannelBehaviorRoot(const QVChannelBehaviorRoot& other, QVChannelFolder* parent);
    ~QVChannelBehaviorRoot() override;
    /// The virtual copy, identifier kept.
    QVChannelBehaviorRoot& operator=(const QVChannelBehaviorRoot& other)
    {
        copy(&other, false);
        return *this;
    }

    /// A copy of the same class without parent folder and without behaviour.
    QVChannelBase* clone() const override;
    /// Another behaviour root of the same behaviour whose folder content
    /// compares equal (owner and markers are not compared).
    bool compare(const QVChannelBase* other) const override;
    /// The behaviour is told before (willReset) and after (reset) the
    /// channels return to their defaults.
    void reset() override;

    QVBehavior* getBehavior() const { return _behavior; }
    /// Stores the behaviour and makes it the root's owner (null: neither).
    void setBehavior(QVBehavior* behavior);

private:
    QVBehavior* _behavior = nullptr;
};
