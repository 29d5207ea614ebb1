/*
 * Extends the picker's link step so that the Link behaviour, when there is one, hears of each
 * link.
 */
#include "QVLinkSourceObjectController.h"

#include <Talvex/Behaviors/QVLinkBehavior.h>

QVLinkSourceObjectController::QVLinkSourceObjectController(QVChannelBase* channel, QVLinkBehavior* linkBH,
                                                           YNBuildContext* context)
    : QVObjectPickerController(channel, context), _pLinkBH(linkBH)
{
}

bool QVLinkSourceObjectController::isKindOfClass(const std::string& name) const
{
    return name == "QVLinkSourceObjectController" || QVObjectPickerController::isKindOfClass(name);
}

bool QVLinkSourceObjectController::linkSceneNode(QVObjectManipulator* object)
{
    // The picker's own linking must run first, as the behaviour is then told that its source has
    // changed.
    QVObjectPickerController::linkSceneNode(object);
    if (_pLinkBH)
        _pLinkBH->sourceObjectChanged();
    return true;
}
