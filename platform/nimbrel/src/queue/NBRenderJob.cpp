/*
 * Holds what a render job needs: the renderer, the nodes to render in order, and a callback for
 * its state changes. The queue reads these and calls Notify.
 */
#include <nimbrel/queue/NBRenderJob.h>

#include <nimbrel/core/NBRenderer.h>

#include <cstdio>
#include <exception>

NBRenderJob::NBRenderJob() = default;
NBRenderJob::~NBRenderJob() = default;

void NBRenderJob::SetRenderer(NBRenderer* renderer) { _renderer = renderer; }

void NBRenderJob::AddRenderNode(NBRenderNode* node)
{
    // A null node is ignored.
    if (node)
        _nodes.emplace_back(node);
}

NBRenderNode* NBRenderJob::GetRenderNode(int index) const
{
    if (index < 0 || index >= GetRenderNodeCount())
        return nullptr;
    return _nodes[static_cast<std::size_t>(index)].get();
}

std::string NBRenderJob::DebugDescription() const
{
    char text[200];
    // A long user name is cut to fit the buffer.
    std::snprintf(text, sizeof text, "NBRenderJob %p \"%s\" type %d state %d priority %d tag %llu nodes %d",
                  static_cast<const void*>(this), _userName.c_str(), _type, GetState(), _priority,
                  static_cast<unsigned long long>(_tag), GetRenderNodeCount());
    return text;
}

void NBRenderJob::Notify()
{
    if (!_notify)
        return;
    // Exceptions from the callback pass through; the queue catches them at each call.
    _notify(this);
}
