#include <Talvex/Undo/QVChannelUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelBase.h>

QVChannelUndo::QVChannelUndo(const KWString& name, const QVSceneNode& node, const QVChannelBase& channel)
    : QVUndoAction(name, kQVUndoState, node.getInstanceID()),
      _ref(&channel, node.getRootChannel()),
      _kept(channel.clone())
{
}

QVChannelUndo::~QVChannelUndo() = default;

void QVChannelUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    auto* node = scene ? dynamic_cast<QVSceneNode*>(scene->getObject(getObjectID())) : nullptr;
    QVChannelBase* live = node && _kept ? _ref.getChannel(node->getRootChannel()) : nullptr;
    if (!live)
        return;
    std::unique_ptr<QVChannelBase> now(live->clone());
    // copy, not assign: some compound channels keep more than their
    // children (a gradient its stops); the name is the kept one anyway.
    if (!now || !live->copy(_kept.get(), false))
        return;
    _kept = std::move(now);
    node->dirty();
}
