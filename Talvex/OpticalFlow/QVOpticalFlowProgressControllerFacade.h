#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <memory>

/// The progress window's controller (interface code, Talvex/UI).
class QVOpticalFlowProgressController;

namespace QVOpticalFlow {

namespace Private {
class AnalyzerImpl;
}

/// Hands out the analysis's progress window controller without the model
/// knowing the interface class: a value holding the controller (null in a
/// process without an interface).
class QV_EXPORT ProgressControllerFacade {
public:
    ProgressControllerFacade() = default;
    explicit ProgressControllerFacade(QVOpticalFlowProgressController* controller) : _controller(controller) {}

    QVOpticalFlowProgressController* getController() const { return _controller; }

private:
    QVOpticalFlowProgressController* _controller = nullptr;
};

/// How the interface layer makes the progress window's controller of an
/// analyzer (when the analyzer is made) and asks it to refresh (from any
/// thread, possibly under the analyzer's job lock: it must only queue the
/// refresh).
struct ProgressControllerHooks {
    std::function<std::shared_ptr<QVOpticalFlowProgressController>(Private::AnalyzerImpl& engine)> make;
    std::function<void(QVOpticalFlowProgressController& controller)> tickle;
};

} // namespace QVOpticalFlow
