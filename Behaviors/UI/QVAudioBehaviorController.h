#pragma once

// The Audio behaviour's inspector page: the behaviour's parameters in one
// folder, the "Audio Behavior Graph" folder as the graph row with the four
// band settings (Low and High Frequency, Floor, Ceiling) inside it, and the
// "Object Applied To" chooser last.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <memory>
#include <vector>

class QVAudioBehavior;
class QVAudioBHGraphController;

class BH_EXPORT QVAudioBehaviorController : public QVBehaviorInspectorController {
public:
    /// The page of the first behaviour; null when it is no Audio behaviour.
    static std::unique_ptr<QVAudioBehaviorController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVAudioBehaviorController() override;

    QVAudioBehavior* audioBH() const;
    void buildUI(const std::vector<QVBehavior*>& behaviors);
    QVAudioBHGraphController* graphController() const { return _graph; }

protected:
    explicit QVAudioBehaviorController(const std::vector<QVBehavior*>& behaviors);

private:
    QVAudioBHGraphController* _graph = nullptr;
};
