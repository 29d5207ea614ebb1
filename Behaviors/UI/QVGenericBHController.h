#pragma once

// The Custom behaviour's inspector page: the behaviour's folder as its
// channel component builds it, with an add row and a remove row at its end.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <memory>
#include <vector>

class QVAddChanController;
class QVRemoveChanController;

class BH_EXPORT QVGenericBHController : public QVBehaviorInspectorController {
public:
    /// The page of the one behaviour of the list; null for none, several or
    /// another kind.
    static std::unique_ptr<QVGenericBHController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    static std::unique_ptr<QVGenericBHController> initWithBehavior(QVBehavior* behavior);

    QVAddChanController* addChooser() const { return _add; }
    QVRemoveChanController* removeChooser() const { return _remove; }

protected:
    explicit QVGenericBHController(const std::vector<QVBehavior*>& behaviors);

private:
    void buildUI();

    QVAddChanController* _add = nullptr;
    QVRemoveChanController* _remove = nullptr;
};
