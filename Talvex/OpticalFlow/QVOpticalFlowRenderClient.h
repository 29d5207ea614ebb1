#pragma once

#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/TalvexExport.h>

namespace QVOpticalFlow::Private {
class AnalyzerImpl;
}

/// Takes the source frames the optical-flow analysis renders to its
/// analyzer; one for every frame.
class QV_EXPORT QVOpticalFlowRenderClient : public QVRenderClient {
public:
    explicit QVOpticalFlowRenderClient(QVOpticalFlow::Private::AnalyzerImpl* analyzer) : _analyzer(analyzer) {}

    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override;
    void renderNodeCancelled(const CMTime* time, void* userData) override;

private:
    QVOpticalFlow::Private::AnalyzerImpl* _analyzer;
};
