#pragma once

// The Custom behaviour's remove row: a pull-down of the parameters added to
// the behaviour (a compound one as one entry); a choice removes it.

#include <Behaviors/BehaviorsExport.h>

#include "QVAddChanController.h"

#include <string>

class BH_EXPORT QVRemoveChanController : public QVAddChanController {
public:
    QVRemoveChanController(QVGenericBehavior* behavior, YNBuildContext* context);

    bool isKindOfClass(const std::string& name) const override;
    /// The behaviour itself.
    QVObjectManipulator* appliedToObject() const override;
    /// The kit's rules, and hidden parameters (whose target is missing).
    bool shouldIgnoreChannel(QVChannelBase* channel) override;
    /// A compound's members are not listed apart.
    bool shouldIgnoreSubchannels(QVChannelBase* folder) override;
    /// Removes the item's parameter as one undo step ("Undo Remove Parameter
    /// From Custom Behavior") and asks for a rebuild (0x80008).
    void setChannelCB(const ui::MenuItem& item) override;
};
