/*
 * Brackets a run of channel edits between the scene's start and end of capture, with a posted
 * main-loop block as the fallback close.
 */
#include <Letterloom/UI/TXChannelCapture.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <paneline/QVViewController.h>

#include <runtime/MainLoop.h>

void TXChannelCapture::start(QVChannelBase* channel, QVScene* scene)
{
    if (_open || !scene)
        return;
    scene->startCaptureModifiedChannels(QVViewController::undoNameForChannel(channel));
    _open = true;
    _scene = scene;
    auto token = std::make_shared<int>(0);
    _token = token;
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        // If this step ends and another opens before the block runs, the old token has expired and
        // the new step stays open.
        std::weak_ptr<int> weak = token;
        loop->post([this, weak] {
            if (!weak.expired())
                end();
        });
    }
}

void TXChannelCapture::end()
{
    if (!_open)
        return;
    _open = false;
    _token.reset();
    QVScene* scene = _scene;
    _scene = nullptr;
    if (scene)
        scene->endCaptureModifiedChannels();
}
