/*
 * Holds a renderer's options, status and abort flag, and answers questions about a graph without
 * rendering it. Nodes are first resolved to the node that stands for them, and areas come from a
 * short-lived NBGraphPlan. Each renderer has a serial number, handed to the registered listeners
 * when it ends so that they can let go of what they hold under it.
 */
#include <nimbrel/core/NBRenderer.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/core/NBLogger.h>
#include <nimbrel/core/NBNode.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
// Only uniqueness matters, so the increment can be relaxed. Numbering starts at 1.
std::atomic<std::uint64_t> nextRendererSerial{1};

struct EndListeners {
    std::mutex lock;
    std::vector<void (*)(std::uint64_t)> listeners;
};

// Never destroyed: renderers may end during the exit of the process.
EndListeners& endListeners()
{
    static EndListeners& l = *new EndListeners;
    return l;
}
} // namespace

// Adding the same function again has no effect, so it is called once per ending renderer. There is
// no removal here: the function must stay callable until the process ends.
void NBRenderer::AddEndListener(void (*listener)(std::uint64_t serial))
{
    EndListeners& l = endListeners();
    std::lock_guard<std::mutex> hold(l.lock);
    if (std::find(l.listeners.begin(), l.listeners.end(), listener) == l.listeners.end())
        l.listeners.push_back(listener);
}

NBRenderer::NBRenderer()
    : _logger(std::make_unique<NBLogger>()), _serial(nextRendererSerial.fetch_add(1, std::memory_order_relaxed))
{
    _options[kNBOptionCores] = 0;
    _options[kNBOptionLogging] = 0;
    _options[kNBOptionPageSize] = 2048;
    _options[kNBOptionIntermediateFormat] = kNBFormatRGBAFloat;
    _options[kNBOptionConcatenation] = 0;
    _options[kNBOptionSoftwareMode] = 0;
    _options[kNBOptionGLCapability] = kNBTargetGLSL;
    _options[kNBOption35] = 0;
    _options[kNBOption39] = 0;
}

NBRenderer::~NBRenderer()
{
    // The list is copied so that listeners run without the lock and may add a listener or end
    // another renderer themselves. They get only the serial, as the derived renderer is already
    // destroyed by now.
    std::vector<void (*)(std::uint64_t)> listeners;
    {
        EndListeners& l = endListeners();
        std::lock_guard<std::mutex> hold(l.lock);
        listeners = l.listeners;
    }
    for (auto* listener : listeners)
        listener(_serial);
}

int NBRenderer::SetOption(int option, int value)
{
    // Setting the status requests an abort, or with 0 withdraws it; the value is not stored among
    // the options.
    if (option == kNBOptionStatus) {
        _abort.store(value != 0, std::memory_order_release);
        return 0;
    }
    if (option == kNBOptionGLCapability) {
        // Lowering is allowed; the programs we write need GLSL whatever is set.
        std::lock_guard lock(_optionsMutex);
        _options[option] = value;
        return 0;
    }
    // The option doubles as the logger's level for the graph topic.
    if (option == kNBOptionLogging)
        _logger->setLevel("graph", value);
    std::lock_guard lock(_optionsMutex);
    _options[option] = value;
    return 0;
}

int NBRenderer::GetOption(int option) const
{
    // A requested abort reads as 1 whatever status is stored.
    if (option == kNBOptionStatus)
        return AbortRequested() ? 1 : _status.load(std::memory_order_acquire);
    std::lock_guard lock(_optionsMutex);
    auto it = _options.find(option);
    // An option never set reads as 0.
    return it == _options.end() ? 0 : it->second;
}

int NBRenderer::GetProperty(int property) const
{
    switch (property) {
    case kNBPropertyOutputFormat:
        return GetOption(kNBOptionIntermediateFormat);
    case kNBPropertyDoNotStore:
    case kNBPropertyEdgeTexturePath:
    case kNBPropertyRectangleTextures:
    default:
        return 0;
    }
}

int NBRenderer::GetTarget(int key) const { return key == kNBTargetKey ? kNBTargetGLSL : 0; }

bool NBRenderer::SupportsEdgeNodes() const { return true; }

NBNode* NBRenderer::Resolve(NBNode* node)
{
    // A node may hand over to another, which may hand over again; a cycle
    // stops at the node that closes it.
    for (int hops = 0; node && hops < 64; ++hops) {
        NBNode* next = node->GetOutput(this);
        if (!next || next == node)
            return node;
        node = next;
    }
    // Reached with null when the argument was null, or after 64 hand-overs with the node arrived
    // at then: two nodes handing over to each other, entered at the first, give the first.
    return node;
}

NBRect NBRenderer::GetDOD(NBNode* node)
{
    if (!node)
        return NBRectNull();
    // The plan has no root and an empty rectangle because it serves only to work out the DOD.
    NBGraphPlan plan(this, nullptr, NBRectNull());
    return plan.DOD(node);
}

NBNode* NBRenderer::GetInput(NBNode* node, int index)
{
    if (!node)
        return nullptr;
    // Resolves twice: the inputs are those of the node that stands in for this one, and the input
    // found may itself hand over. A missing input gives null.
    return Resolve(Resolve(node)->GetInput(index));
}

namespace {

// Walks depth first and prints a node again under each of its readers. The depth limit ends the
// walk on a cyclic graph, and all levels share one plan.
void printNodeTree(NBRenderer& r, NBGraphPlan& plan, NBNode* node, int depth, std::string& out)
{
    if (!node || depth > 256)
        return;
    NBNode* n = r.Resolve(node);
    const NBRect d = plan.DOD(n);
    const std::string& label = n->GetLabel();
    char line[512];
    std::snprintf(line, sizeof line, "%d: %p = %s: DOD [%d %d %d %d]\n", depth, static_cast<void*>(n),
                  label.empty() ? n->GetClassName() : label.c_str(), d.x0, d.y0, d.x1, d.y1);
    out += line;
    for (int i = 0; i < n->GetNumInputs(); ++i)
        printNodeTree(r, plan, n->GetInput(i), depth + 1, out);
}

} // namespace

std::string NBRenderer::PrintTree(NBNode* node)
{
    std::string out;
    NBGraphPlan plan(this, nullptr, NBRectNull());
    printNodeTree(*this, plan, node, 0, out);
    return out;
}
