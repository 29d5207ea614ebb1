#include "QVMidiMainThreadObject.h"

#include "QVMidiBehavior.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <runtime/MainLoop.h>

namespace {

// The flag the interface's controllers post after changing a channel's
// value: the viewer and the inspector refresh.
constexpr std::uint32_t kChannelValuesChanging = 0x4;

} // namespace

QVMidiMainThreadObject::QVMidiMainThreadObject() = default;
QVMidiMainThreadObject::~QVMidiMainThreadObject() = default;

void QVMidiMainThreadObject::post()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    loop->post([self = shared_from_this()] { self->mainThreadCallback(); });
}

void QVMidiMainThreadObject::mainThreadCallback()
{
    QVMidiBehavior* owner = getOwner();
    if (!owner)
        return;
    QVScene* scene = owner->getOwnerScene();
    if (!scene)
        return;
    owner->updateValue();
    // The behaviour's own document, whichever document is frontmost. While
    // it plays back the viewer redraws every frame anyway: no refresh.
    QVDocument* document = scene->getDocument();
    if (!document)
        return;
    if (QVObjCDocument* window = document->getObjCDocument(); window && window->isPlayBack())
        return;
    document->postNotification(kChannelValuesChanging);
}
