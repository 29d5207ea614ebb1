/*
 * Builds the inspector page of an Audio behaviour by walking the children of its root channel once
 * and giving each one it does not skip a row. initWithBehaviors makes the page and hands buildUI
 * to buildOwnRows as a callback; buildUI then collects the rows in a group under a heading made
 * from the root channel. The graph channel opens an inner group, and band channels met later in
 * the walk go into it, so the order of the children decides where those rows land.
 */
#include "QVAudioBehaviorController.h"

#include "QVAudioBHGraphController.h"
#include "detail/QVLinkPageRows.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/UI/QVChooseChanController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannelFolder.h>

QVAudioBehaviorController::QVAudioBehaviorController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

QVAudioBehaviorController::~QVAudioBehaviorController() = default;

std::unique_ptr<QVAudioBehaviorController>
QVAudioBehaviorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    auto* first = firstOfKind<QVAudioBehavior>(behaviors);
    if (!first)
        return nullptr;
    std::unique_ptr<QVAudioBehaviorController> page(new QVAudioBehaviorController(behaviors));
    page->buildOwnRows(first, behaviors, [&] { page->buildUI(behaviors); });
    return page;
}

QVAudioBehavior* QVAudioBehaviorController::audioBH() const { return dynamic_cast<QVAudioBehavior*>(behavior()); }

void QVAudioBehaviorController::buildUI(const std::vector<QVBehavior*>& behaviors)
{
    QVAudioBehavior* b = audioBH();
    auto* root = b ? dynamic_cast<QVChannelFolder*>(b->getRootChannel()) : nullptr;
    // Without an Audio behaviour or a folder as its root channel no rows are added here, but
    // initWithBehaviors still returns the page.
    if (!root)
        return;
    YNBuildContext* context = pageContext();
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    QVViewControllerGroup* graphRows = nullptr;
    for (QVChannelBase* child : root->getChildren()) {
        if (!child || (child->getFlags() & 0x2))
            continue;
        switch (child->getID()) {
        case QVAudioBehavior::kGraphID: {
            auto graph = std::make_unique<QVAudioBHGraphController>(child, context);
            // The row takes ownership of the graph a few lines down, so the plain pointer has to
            // be read before the move. _graph never owns what it points to.
            _graph = graph.get();
            auto label = std::make_unique<QVFolderLabelController>(child, context);
            label->setName(child->getName(), false, context);
            auto row = std::make_unique<QVViewControllerGroup>(nullptr, context);
            row->addController(std::move(label), true);
            row->addController(std::move(graph), true);
            auto enclosed = std::make_unique<QVViewControllerGroup>(child, context);
            graphRows = enclosed.get();
            group->addController(std::make_unique<QVFolderGroupController>(std::move(row), std::move(enclosed), context),
                                 true);
            break;
        }
        case QVAudioBehavior::kLowFrequencyID:
        case QVAudioBehavior::kHighFrequencyID:
        case QVAudioBehavior::kFloorID:
        // Until the graph channel has been met, a band channel falls back to the outer group. With
        // children in the order Floor, Graph, Ceiling, the Floor row would stand beside the graph
        // and the Ceiling row inside it.
        case QVAudioBehavior::kCeilingID:
            (graphRows ? *graphRows : *group).augmentUIWithChan(child, context);
            break;
        default:
            group->augmentUIWithChan(child, context);
            break;
        }
    }
    group->addController(
        qvlinkpage::labelledRow("Object Applied To", std::make_unique<QVSetChanController>(behaviors, context), context),
        true);
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}
