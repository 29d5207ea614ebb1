/*
 * Renders previews of text styles on background tasks and hands the finished image to a client. A
 * request holds its inputs and its result under one mutex; executeRequestOnTask takes a snapshot
 * of the inputs, renders without the lock, stores the image and then tells the client. The manager
 * is a single shared object, made on demand under a mutex of its own, and it makes the tasks.
 * Dependent nodes are plain pointers with one owner at a time: the request, until the render takes
 * them.
 */
#include <Letterloom/UI/QFBackgroundRenderPreviewManager.h>

#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>

#include <algorithm>
#include <Letterloom/TXTextStyle.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <kernwell/KWBitmap.h>
#include <runtime/MainLoop.h>
#include <ui/Image.h>

QFBackgroundLoadPreviewClient::~QFBackgroundLoadPreviewClient() = default;

// ---- QFBackgroundLoadStylePreviewRequest -----------------------------------------------------

QFBackgroundLoadStylePreviewRequest::QFBackgroundLoadStylePreviewRequest(
    const std::shared_ptr<TXTextStyle>& style, const std::vector<QVSceneNode*>* dependentObjects,
    std::shared_ptr<QFBackgroundLoadPreviewClient> client)
{
    setStyle(style);
    setClient(std::move(client));
    setDependentObjects(dependentObjects);
}

QFBackgroundLoadStylePreviewRequest::~QFBackgroundLoadStylePreviewRequest()
{
    // Nodes are left here only if no render has taken them since they were set.
    for (QVSceneNode* node : _dependentObjs)
        delete node;
}

void QFBackgroundLoadStylePreviewRequest::setStyle(const std::shared_ptr<TXTextStyle>& style)
{
    std::lock_guard lock(_mutex);
    _style = style;
}

std::shared_ptr<TXTextStyle> QFBackgroundLoadStylePreviewRequest::style() const
{
    std::lock_guard lock(_mutex);
    return _style;
}

void QFBackgroundLoadStylePreviewRequest::setDependentObjects(const std::vector<QVSceneNode*>* objects)
{
    // The old nodes are moved out under the lock and deleted after it is released, so no node
    // destructor runs with the mutex held. A node in both lists survives: holding A and B and
    // given B and C, only A is deleted. A null list deletes all that were held.
    std::vector<QVSceneNode*> previous;
    {
        std::lock_guard lock(_mutex);
        previous.swap(_dependentObjs);
        if (objects)
            _dependentObjs = *objects;
    }
    for (QVSceneNode* node : previous)
        if (!objects || std::find(objects->begin(), objects->end(), node) == objects->end())
            delete node;
}

std::size_t QFBackgroundLoadStylePreviewRequest::dependentObjectCount() const
{
    std::lock_guard lock(_mutex);
    return _dependentObjs.size();
}

void QFBackgroundLoadStylePreviewRequest::setPreviewBlock(PreviewBlock block, QVNBRenderNode* node)
{
    // Block and node change under one lock, so a render cannot pair a new block with an old node.
    // The request never deletes the render node.
    std::lock_guard lock(_mutex);
    _previewBlock = std::move(block);
    _node = node;
}

bool QFBackgroundLoadStylePreviewRequest::hasPreviewBlock() const
{
    std::lock_guard lock(_mutex);
    return static_cast<bool>(_previewBlock);
}

std::shared_ptr<QFBackgroundLoadPreviewClient> QFBackgroundLoadStylePreviewRequest::client() const
{
    std::lock_guard lock(_mutex);
    return _client;
}

void QFBackgroundLoadStylePreviewRequest::setClient(std::shared_ptr<QFBackgroundLoadPreviewClient> client)
{
    std::lock_guard lock(_mutex);
    _client = std::move(client);
}

KWString QFBackgroundLoadStylePreviewRequest::name() const
{
    std::lock_guard lock(_mutex);
    return _name;
}

void QFBackgroundLoadStylePreviewRequest::setName(const KWString& name)
{
    std::lock_guard lock(_mutex);
    _name = name;
}

ui::Image QFBackgroundLoadStylePreviewRequest::previewImage() const
{
    std::lock_guard lock(_mutex);
    return _previewImage ? *_previewImage : ui::Image();
}

void QFBackgroundLoadStylePreviewRequest::setPreviewImage(const ui::Image& image)
{
    // The copy is made before locking, so the mutex is held only for the pointer swap.
    auto held = std::make_shared<ui::Image>(image);
    std::lock_guard lock(_mutex);
    _previewImage = std::move(held);
}

void QFBackgroundLoadStylePreviewRequest::executeRequestOnTask(RBBackgroundTask&)
{
    PreviewBlock block;
    QVNBRenderNode* node = nullptr;
    std::shared_ptr<TXTextStyle> style;
    std::vector<QVSceneNode*> dependents;
    KWString text;
    {
        // One lock for the whole snapshot gives the render a consistent set of inputs, and setters
        // on other threads need not wait for it to finish. The list is left empty, so a second run
        // has no dependent nodes unless they are set again.
        std::lock_guard lock(_mutex);
        block = _previewBlock;
        node = _node;
        style = _style;
        text = _name;
        // The render's scene owns the node copies from here on.
        dependents.swap(_dependentObjs);
    }
    ui::Image image;
    // The block wins over the style when both are set. The dependent nodes must be disposed of
    // once in each branch: deleted here and in the last branch, handed to the render in the style
    // branch.
    if (block) {
        // The block's bitmap at scale 2.
        for (QVSceneNode* dependent : dependents)
            delete dependent;
        if (std::shared_ptr<KWBitmap> bitmap = block(node))
            image = TXLibraryPresetsSavePanel::previewImageFromBitmap(*bitmap);
    } else if (style) {
        // The name in the style at resolution 0.5.
        unsigned width = 0, height = 0;
        const ui::Image rendered =
            TXLibraryPresetsSavePanel::getPreviewImage(text, 0.5, &width, &height, style, &dependents);
        // An image with a zero width or height counts as nothing rendered.
        if (!rendered.isNull() && width != 0 && height != 0)
            image = rendered;
    } else {
        for (QVSceneNode* dependent : dependents)
            delete dependent;
    }
    // Nothing rendered: an image from an earlier run stays in place, and the client is not told.
    if (image.isNull())
        return;
    // This call and client() below lock _mutex themselves. It is not recursive, so neither may be
    // called with the lock held.
    setPreviewImage(image);
    // The client hears of it on the main loop.
    std::shared_ptr<QFBackgroundLoadPreviewClient> listener = client();
    if (!listener)
        return;
    // The posted call holds the request and the client alive until it has run. The request must be
    // owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
    std::shared_ptr<QFBackgroundLoadStylePreviewRequest> self = shared_from_this();
    rt::MainLoop* loop = rt::MainLoop::main();
    // With no main loop to post to, the client is called directly on the current thread.
    if (!loop || rt::MainLoop::isMainThread()) {
        listener->backgroundRequestCompleted(self);
        return;
    }
    loop->post([listener, self] { listener->backgroundRequestCompleted(self); });
}

// ---- QFBackgroundRenderPreviewManager --------------------------------------------------------

namespace {

std::mutex& qfbManagerMutex()
{
    // A static inside a function is made on first use, so the mutex is ready even for a call
    // during static initialisation.
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<QFBackgroundRenderPreviewManager>& qfbManager()
{
    static std::unique_ptr<QFBackgroundRenderPreviewManager> manager;
    return manager;
}

} // namespace

QFBackgroundRenderPreviewManager& QFBackgroundRenderPreviewManager::sharedInstance()
{
    // Check and creation share the lock, so two threads that call at once get the same manager.
    // The reference is good until releaseSharedInstance.
    std::lock_guard lock(qfbManagerMutex());
    if (!qfbManager())
        qfbManager() = std::make_unique<QFBackgroundRenderPreviewManager>();
    return *qfbManager();
}

bool QFBackgroundRenderPreviewManager::hasSharedInstance()
{
    std::lock_guard lock(qfbManagerMutex());
    return qfbManager() != nullptr;
}

void QFBackgroundRenderPreviewManager::releaseSharedInstance()
{
    // Only the swap is done under the lock. Waiting with it held would deadlock if a running task
    // asked for the shared instance; such a call now makes a new manager instead.
    std::unique_ptr<QFBackgroundRenderPreviewManager> gone;
    {
        std::lock_guard lock(qfbManagerMutex());
        gone.swap(qfbManager());
    }
    // Its tasks name it as their target: they end before it goes.
    if (gone)
        gone->taskQueue().waitUntilAllTasksAreFinished();
}

std::shared_ptr<RBBackgroundTask> QFBackgroundRenderPreviewManager::newBackgroundTask(RBBackgroundTask::Body body)
{
    auto task = std::make_shared<RBBackgroundTask>(this, std::move(body), 0,
                                                   QVLocalizedString(KWString("Preview Rendering")).toUTF8(),
                                                   RBBackgroundTask::kTypeAnalysis, std::string(), 0,
                                                   taskSerializationGroup());
    // A request's render ignores its task argument and so reports no progress.
    task->setProgress(RBBackgroundTaskProgressIndeterminate);
    task->setActionOptions(3);
    return task;
}
