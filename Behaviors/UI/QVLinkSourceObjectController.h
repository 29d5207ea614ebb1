#pragma once

// The Link behaviour's Source Object row: the object picker of the kit, which
// tells the behaviour when its source object changed.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVObjectPickerController.h>

#include <string>

class QVLinkBehavior;

class BH_EXPORT QVLinkSourceObjectController : public QVObjectPickerController {
public:
    QVLinkSourceObjectController(QVChannelBase* channel, QVLinkBehavior* linkBH, YNBuildContext* context);

    bool isKindOfClass(const std::string& name) const override;
    QVLinkBehavior* linkBH() const { return _pLinkBH; }
    /// Links the object as the picker does, then the behaviour takes up its
    /// new source (sourceObjectChanged). Always true.
    bool linkSceneNode(QVObjectManipulator* object) override;

private:
    QVLinkBehavior* _pLinkBH = nullptr;
};
