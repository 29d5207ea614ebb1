#pragma once

// The Audio behaviour's heads-up display: its parameters marked for the HUD,
// the graph folder as the graph row, and the "Object Applied To" chooser
// last. Built only for a selection of exactly one object.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <vector>

class QVAudioBehavior;
class QVAudioBHGraphController;

class BH_EXPORT QVAudioBehaviorHUDController : public QVAutoBehaviorHUDController {
public:
    explicit QVAudioBehaviorHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVAudioBehaviorHUDController() override;
    const char* moduleClassName() const override { return "QVAudioBehaviorHUDController"; }

    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    QVAudioBehavior* audioBH() const { return _pBehavior; }
    QVAudioBHGraphController* graphController() const { return _graph; }

private:
    QVAudioBehavior* _pBehavior = nullptr;
    QVAudioBHGraphController* _graph = nullptr;
};
