/*
 * Keeps a short history of scene pointers without owning them, and reports which scene has dropped
 * out of it entirely.
 */
#include <Talvex/RenderEngine/Host/QVXRecentScenes.h>

#include <algorithm>

QVScene* QVXRecentScenes::push(QVScene* scene)
{
    _scenes.push_front(scene);
    if (_scenes.size() <= kCapacity)
        return nullptr;
    QVScene* oldest = _scenes.back();
    _scenes.pop_back();
    // A scene pushed twice may still have a newer entry after its oldest one is popped, so it is
    // not handed out yet.
    return contains(oldest) ? nullptr : oldest;
}

void QVXRecentScenes::forget(QVScene* scene)
{
    _scenes.erase(std::remove(_scenes.begin(), _scenes.end(), scene), _scenes.end());
}

bool QVXRecentScenes::contains(const QVScene* scene) const
{
    return std::find(_scenes.begin(), _scenes.end(), scene) != _scenes.end();
}

QVXRecentScenes& QVXRecentScenes::shared()
{
    // Lives for the process: hosts may render from threads that outlive
    // static destruction order.
    static QVXRecentScenes* const scenes = new QVXRecentScenes;
    return *scenes;
}
