/*
 * Keeps a stack of render contexts for each thread and answers callbacks from the top of the
 * calling thread's stack. A render pushes a context and fills it through setThreadInfo; the agent,
 * parameter and input lookups go through contextWithAgent, which has createTemporalContext build a
 * set-up when the top context has no agent. One mutex guards the map of stacks, the two colour
 * settings and the publishing of a build. It is not recursive, so the private helpers that find a
 * stack or its top expect it held, while contextWithAgent and createTemporalContext must be
 * entered without it.
 */
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>

#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContext.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxGenerator.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWImage.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWVector2.h>
#include <nimbrel/core/NBRenderer.h> // RSNimbrel.h needs it complete
#include <pictora/RSNimbrel.h>

QVExtendaRenderContextManager::QVExtendaRenderContextManager()
    : _blendingGamma(KWRenderModel::getDefaultBlendingGamma())
{
}

QVExtendaRenderContextManager::~QVExtendaRenderContextManager()
{
    // Contexts go newest first within each stack, an order that clearing the deque alone would not
    // promise.
    for (auto& entry : _stacks) {
        Stack& stack = entry.second;
        while (!stack.empty())
            stack.pop_back();
    }
    _stacks.clear();
}

void QVExtendaRenderContextManager::setWorkingColorSpace(const KWColorSpaceHandle& space)
{
    std::lock_guard<std::mutex> hold(_lock);
    _workingColorSpace = space;
}

void QVExtendaRenderContextManager::setBlendingGamma(float gamma)
{
    std::lock_guard<std::mutex> hold(_lock);
    _blendingGamma = gamma;
}

KWColorSpaceHandle QVExtendaRenderContextManager::getWorkingColorSpace() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _workingColorSpace;
}

float QVExtendaRenderContextManager::getBlendingGamma() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _blendingGamma;
}

QVExtendaRenderContextManager::Stack& QVExtendaRenderContextManager::stackForCurrentThread()
{
    // The first use on a thread inserts an empty stack. The reference survives insertions by other
    // threads, since std::map does not move its elements.
    return _stacks[std::this_thread::get_id()];
}

QVExtendaRenderContext* QVExtendaRenderContextManager::getCurrentTemporalContext()
{
    Stack& stack = stackForCurrentThread();
    // Reads the two settings directly: the public getters would lock `_lock` a second time on this
    // thread.
    if (stack.empty())
        stack.push_back(std::make_unique<QVExtendaRenderContext>(_workingColorSpace, _blendingGamma));
    return stack.back().get();
}

void QVExtendaRenderContextManager::setThreadInfo(KWPtr<VxImageSource> input, VxAgent* agent,
                                                  const QVRenderParams* params)
{
    std::lock_guard<std::mutex> hold(_lock);
    Stack& stack = stackForCurrentThread();
    if (stack.empty()) {
        // A render set up without a sentinel: the context works in the
        // render's colour settings, not the manager's.
        const KWColorSpaceHandle space = params ? params->getWorkingColorSpace() : _workingColorSpace;
        const float gamma = params ? params->getBlendingGamma() : _blendingGamma;
        stack.push_back(std::make_unique<QVExtendaRenderContext>(space, gamma));
    }
    QVExtendaRenderContext& context = *stack.back();
    context.input = std::move(input);
    // Without `params` the context keeps the parameters it already has. With them it gets its own
    // copy, and the object that getRenderParams returned earlier for this context is destroyed.
    if (params)
        context.renderParams = std::make_unique<QVRenderParams>(*params);
    // A null agent leaves the context without one, so the next getAgent, getRenderParams or
    // getVantrixInput on this thread builds a temporal set-up and replaces the input stored above.
    context.setAgent(agent, false);
    context.handlingOSCEvent = false;
}

void QVExtendaRenderContextManager::createTemporalContext(QVExtendaRenderContext* context, QVExtendaSharedBase& base)
{
    // The filter cast wins and the generator is tried only when it fails. For a `base` that is
    // neither, the context stays as it was and getAgent returns null.
    auto* filter = dynamic_cast<QVFxFilter*>(&base);
    auto* generator = filter ? nullptr : dynamic_cast<QVFxGenerator*>(&base);
    if (!context || (!filter && !generator))
        return;

    std::unique_ptr<QVRenderParams> params;
    {
        std::lock_guard<std::mutex> hold(_lock);
        // The test and the setting of the flag share one lock, so a second build cannot start in
        // between. A lookup made by the build itself gets the unfinished context back, with its
        // agent still null.
        if (context->agent || context->buildingTemporal)
            return;
        context->buildingTemporal = true;
        // The build works on a private copy, so it can set a camera and create sources without
        // holding the lock.
        params = std::make_unique<QVRenderParams>(*context->renderParams);
    }
    // Whatever happens below, the context is no longer being built.
    struct BuildingFlag {
        std::mutex& lock;
        QVExtendaRenderContext* context;
        // Runs on each way out from here on, exceptions included. It takes the lock itself, so it
        // relies on the inner locked blocks having ended; locals declared after it are released
        // before the flag goes off.
        ~BuildingFlag()
        {
            std::lock_guard<std::mutex> hold(lock);
            context->buildingTemporal = false;
        }
    } building{_lock, context};

    // Everything is made without the lock: the input's temporal source and
    // the image source pull scene objects, which may call back into this
    // manager on this thread.
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    QVScene* scene = filter ? dynamic_cast<QVScene*>(filter->getScene()) : generator->getScene();
    // The frame size in pixels becomes the filmback: settings of 1920 by 1080 give (1920.0,
    // 1080.0). Without a scene it stays (0.0, 0.0).
    KWVector2<double> filmback(0.0, 0.0);
    if (scene)
        filmback = KWVector2<double>(double(scene->getSettings().width), double(scene->getSettings().height));
    camera->setFilmback(filmback);
    params->setCamera(camera);

    QVRenderGraphState graphState;
    // Stays null for a generator, and for a filter whose owner is not an image node; publishing
    // then stores that null as the context's input.
    KWPtr<VxImageSource> input;
    if (filter) {
        // The node the filter is applied to.
        if (auto* node = dynamic_cast<QVImageNode*>(filter->getOwner()))
            input = node->makeRenderTemporalSource(*params, graphState, true);
    }
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(params->getRenderingTechnology());
    KWPtr<VxImageSource> source;
    if (filter)
        source = KWPtr<VxImageSource>(new QVVxNbFilter(filter, *params, false));
    else
        source = KWPtr<VxImageSource>(new QVVxGenerator(generator, *params));
    const bool desperate = GLRenderer::inDesperationMode();

    // Publish. Nothing is released under the lock: what the context lets go
    // of, and the whole build when another set-up got there first, goes
    // after it.
    KWPtr<VxImageSource> oldInput;
    NBRef<NBRenderer> oldRenderer;
    KWPtr<VxImageSource> oldSource;
    std::unique_ptr<VxAgent> agent;
    {
        std::lock_guard<std::mutex> hold(_lock);
        // Looked at again because the lock was free during the build. An agent set meanwhile
        // stays, and this build is dropped when the locals go out of scope, after the lock.
        if (context->agent)
            return;
        // Only the camera is set on the context's existing parameters. Swapping in the private
        // copy would invalidate a pointer a nested getRenderParams may have handed out.
        context->renderParams->setCamera(camera);
        context->camera = camera;
        oldInput = std::move(context->input);
        context->input = input;
        // A raw pointer; the reference in `context->camera` keeps the camera alive behind it.
        context->rendererParameters.camera = camera.get();
        context->rendererParameters.desperationMode = desperate;
        oldRenderer = std::move(context->renderer);
        context->renderer = renderer;
        context->rendererParameters.setNimbrelRenderer(renderer.get());
        oldSource = std::move(context->temporalImageSource);
        context->temporalImageSource = source;
        // Comes after the camera, desperation mode and renderer are in place, because the agent is
        // constructed from these renderer parameters. The raw source pointer is backed by
        // `temporalImageSource`.
        agent = std::make_unique<VxAgent>(source.get(), context->rendererParameters);
        // Passed as owned, so the context deletes this agent when another replaces it or when the
        // context itself goes.
        context->setAgent(agent.release(), true);
    }
}

QVExtendaRenderContext* QVExtendaRenderContextManager::contextWithAgent(QVExtendaSharedBase& base)
{
    QVExtendaRenderContext* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(_lock);
        context = getCurrentTemporalContext();
        if (context->agent || context->buildingTemporal)
            return context;
    }
    // Called after the block above has given up the lock, since the build locks it again several
    // times.
    createTemporalContext(context, base);
    return context;
}

VxAgent* QVExtendaRenderContextManager::getAgent(QVExtendaSharedBase& base)
{
    QVExtendaRenderContext* context = contextWithAgent(base);
    std::lock_guard<std::mutex> hold(_lock);
    return context->agent;
}

QVRenderParams* QVExtendaRenderContextManager::getRenderParams(QVExtendaSharedBase& base)
{
    QVExtendaRenderContext* context = contextWithAgent(base);
    std::lock_guard<std::mutex> hold(_lock);
    return context->renderParams.get();
}

KWPtr<VxImageSource> QVExtendaRenderContextManager::getVantrixInput(QVExtendaSharedBase& base)
{
    QVExtendaRenderContext* context = contextWithAgent(base);
    std::lock_guard<std::mutex> hold(_lock);
    return context->input;
}

void QVExtendaRenderContextManager::setHandlingOSCEvent(bool on)
{
    std::lock_guard<std::mutex> hold(_lock);
    getCurrentTemporalContext()->handlingOSCEvent = on;
}

bool QVExtendaRenderContextManager::getHandlingOSCEvent()
{
    std::lock_guard<std::mutex> hold(_lock);
    return getCurrentTemporalContext()->handlingOSCEvent;
}

std::vector<std::shared_ptr<KWImage>>* QVExtendaRenderContextManager::getImageList()
{
    std::lock_guard<std::mutex> hold(_lock);
    // The caller works on the list after the lock is gone, which relies on only the owning thread
    // using its own contexts.
    return &getCurrentTemporalContext()->imageList;
}

void QVExtendaRenderContextManager::keepImage(std::shared_ptr<FxImage> image)
{
    std::lock_guard<std::mutex> hold(_lock);
    getCurrentTemporalContext()->fxImages.push_back(std::move(image));
}

void QVExtendaRenderContextManager::setIsRendering(bool on)
{
    std::lock_guard<std::mutex> hold(_lock);
    getCurrentTemporalContext()->rendering = on;
}

bool QVExtendaRenderContextManager::isRendering() const
{
    std::lock_guard<std::mutex> hold(_lock);
    // Uses find, as operator[] would insert a stack for a thread that is merely asking and cannot
    // be called in a const method.
    auto found = _stacks.find(std::this_thread::get_id());
    return found != _stacks.end() && !found->second.empty() && found->second.back()->rendering;
}

void QVExtendaRenderContextManager::pushContext()
{
    std::lock_guard<std::mutex> hold(_lock);
    // The settings are taken at this moment; later calls to the setters do not change a context
    // already pushed.
    stackForCurrentThread().push_back(std::make_unique<QVExtendaRenderContext>(_workingColorSpace, _blendingGamma));
}

void QVExtendaRenderContextManager::popContext()
{
    std::unique_ptr<QVExtendaRenderContext> top;
    {
        std::lock_guard<std::mutex> hold(_lock);
        Stack& stack = stackForCurrentThread();
        if (stack.empty())
            return;
        top = std::move(stack.back());
        // The emptied stack keeps its place in the map: after two pushes and two pops the depth is
        // 0 and the thread's entry is still there.
        stack.pop_back();
    }
    // Deleted outside the lock: its sources may call back into the manager.
}

std::size_t QVExtendaRenderContextManager::depthForCurrentThread() const
{
    std::lock_guard<std::mutex> hold(_lock);
    auto it = _stacks.find(std::this_thread::get_id());
    return it == _stacks.end() ? 0 : it->second.size();
}
