/*
 * Sets itself up with the builder job's priorities and, once the queue reports it finished, walks
 * its render nodes by index and has each QVNBRenderNode send the image it held back.
 */
#include <Talvex/RenderEngine/QVNBHMDRenderJob.h>

#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVNBRenderNode.h>

QVNBHMDRenderJob::QVNBHMDRenderJob(KWPtr<QVRenderClient> client) : _client(std::move(client))
{
    SetType(kTypeRender);
    SetResource(2);
    SetPriority(QVNBBuilderJob::kPriority);
    SetRenderThreadPriority(QVNBBuilderJob::kRenderThreadPriority);
}

QVNBHMDRenderJob::~QVNBHMDRenderJob()
{
    QVReleaseRenderClientOnMainThread(_client);
}

void QVNBHMDRenderJob::finished()
{
    for (int i = 0; i < GetRenderNodeCount(); ++i)
        if (auto* node = dynamic_cast<QVNBRenderNode*>(GetRenderNode(i)))
            node->sendDeferredResultToClient();
}
