/*
 * Fills a heads-up display with the rows of one selected Audio behaviour, adding them straight to
 * the root controller it is given. Each build first drops the pointers of the one before, has the
 * behaviour update its flags, and then walks the children of its root channel. The graph channel
 * becomes a row of label and graph, and the other accepted channels get the row the root makes for
 * them.
 */
#include "QVAudioBehaviorHUDController.h"

#include "QVAudioBHGraphController.h"
#include "detail/QVLinkPageRows.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/UI/QVChooseChanController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>

QVAudioBehaviorHUDController::QVAudioBehaviorHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoBehaviorHUDController(objects)
{
}

QVAudioBehaviorHUDController::~QVAudioBehaviorHUDController() = default;

void QVAudioBehaviorHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                         QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Both are cleared before the early returns, so a build for an unsuitable selection leaves no
    // pointer from the former one.
    _pBehavior = nullptr;
    _graph = nullptr;
    if (objects.size() != 1)
        return;
    _pBehavior = dynamic_cast<QVAudioBehavior*>(objects.front());
    if (!_pBehavior)
        return;
    std::vector<QVBehavior*> behaviors;
    std::vector<QVAudioBehavior*> shown;
    for (QVObjectManipulator* object : objects)
        if (auto* b = dynamic_cast<QVBehavior*>(object)) {
            behaviors.push_back(b);
            if (auto* audio = dynamic_cast<QVAudioBehavior*>(b))
                shown.push_back(audio);
        }
    // This comes before the walk because the walk chooses its rows by the children's flags.
    _pBehavior->updateHiddenFlags(shown);
    auto* folder = dynamic_cast<QVChannelFolder*>(_pBehavior->getRootChannel());
    if (!folder)
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        // A child needs 0x10 set and 0x2 clear: flags of 0x10 give a row, while 0x12 and 0 give
        // none.
        if (!child || (child->getFlags() & 0x2) || !(child->getFlags() & 0x10))
            continue;
        if (child->getID() == QVAudioBehavior::kGraphID) {
            auto row = std::make_unique<QVViewControllerGroup>(nullptr, &context);
            row->addController(std::make_unique<QVChanLabelController>(child, &context), true);
            auto graph = std::make_unique<QVAudioBHGraphController>(child, &context);
            _graph = graph.get();
            row->addController(std::move(graph), true);
            root.addController(std::move(row), true);
        } else {
            root.augmentUIWithChan(child, &context);
        }
    }
    root.addController(
        qvlinkpage::labelledRow("Object Applied To", std::make_unique<QVSetChanController>(behaviors, &context), &context),
        true);
}
