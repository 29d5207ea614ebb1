#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <deque>

class QVScene;

/// The scenes of the most recent host render preparations, newest first, at
/// most kCapacity of them. A scene that falls out of the list and is no
/// longer anywhere in it is the one to give its GPU resources back.
///
/// Not locked: the host interface uses it under its render-engine lock.
class QV_EXPORT QVXRecentScenes {
public:
    static constexpr std::size_t kCapacity = 8;

    /// Puts scene at the front; answers the scene that dropped out of the
    /// list and appears in it no more, or null.
    QVScene* push(QVScene* scene);
    /// Forgets every entry of scene (a scene that is being destroyed).
    void forget(QVScene* scene);
    bool contains(const QVScene* scene) const;
    std::size_t size() const { return _scenes.size(); }

    /// The list of the host interface.
    static QVXRecentScenes& shared();

private:
    std::deque<QVScene*> _scenes;
};
