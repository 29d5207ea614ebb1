#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class NBLogger;

/// One render request: `node` over `rect` in `format`, into an `NBBitmap`
/// (buffer location 1, the bitmap given by the caller) or into a GL texture
/// (location 3, made by the GL renderer and handed to the caller).
struct NB_EXPORT NBRendererOutput {
    NBRef<NBNode> node;
    NBRect rect;
    NBFormat format = kNBFormatARGB8;
    int location = kNBBufferMainMemory;
    NBRef<NBBitmap> bitmap;
    NBRef<NBGLTexture> texture;
};

/// Base of the renderers: numbered options and properties, the program
/// target, domain and region negotiation, the node-tree print and the
/// logger. `NBCPURenderer` renders tiles on the processor; `NBGLRenderer`
/// renders pages with GL programs.
///
/// Options: every number may be set and read; unknown ones are stored.
/// Option 13 is the render status: after `RenderNode` it reads 0 on success
/// and non-zero on failure; setting it to non-zero (under `GetMutex`) asks a
/// running render to stop, and the one who asked sets it back to 0.
class NB_EXPORT NBRenderer : public NBObject {
public:
    NBRenderer();
    ~NBRenderer() override;

    virtual int SetOption(int option, int value);
    virtual int GetOption(int option) const;
    /// Renderer properties (NBRendererProperty): 13 -> 0, 19 -> the output
    /// format, 41 -> 0, 42 -> 0.
    virtual int GetProperty(int property) const;
    /// `GetTarget(kNBTargetKey)`: the program target, kNBTargetGLSL; other keys 0.
    virtual int GetTarget(int key) const;
    /// Whether the renderer draws edge nodes (the crop path with coverage
    /// nodes) rather than the rasterizer path: the CPU renderer does.
    virtual bool SupportsEdgeNodes() const;
    /// Renders; returns the status also left in kNBOptionStatus (0 success,
    /// 1 aborted, 2 failed).
    virtual int RenderNode(NBRendererOutput& output) = 0;

    /// The node's domain of definition.
    NBRect GetDOD(NBNode* node);
    /// Input `index` of the node as rendered (after `GetOutput`), or null.
    NBNode* GetInput(NBNode* node, int index);
    /// The node that renders in place of `node` (`GetOutput`, followed).
    NBNode* Resolve(NBNode* node);

    /// The renderer's own mutex: kNBOptionStatus is changed under it.
    std::recursive_mutex& GetMutex() const { return _mutex; }
    bool AbortRequested() const { return _abort.load(std::memory_order_acquire); }
    NBLogger& GetLogger() const { return *_logger; }
    /// A number no other renderer of the process has had or will have:
    /// caches keyed on a renderer compare it, so a renderer made where a
    /// destroyed one lived never takes the old one's entries.
    std::uint64_t GetSerial() const { return _serial; }
    /// Calls `listener` with a renderer's serial whenever a renderer ends,
    /// from its destructor: a process-wide cache keyed on renderers drops
    /// their entries with it. Listeners are never removed.
    static void AddEndListener(void (*listener)(std::uint64_t serial));
    /// One line per node, depth first: "%d: %p = %s: DOD [%d %d %d %d]\n"
    /// with the depth, the node, its label (or class name) and its domain.
    std::string PrintTree(NBNode* node);

protected:
    /// Records the status of a render (read back through kNBOptionStatus).
    void SetStatus(int status) { _status.store(status, std::memory_order_release); }

private:
    mutable std::recursive_mutex _mutex;
    mutable std::mutex _optionsMutex;
    std::map<int, int> _options;
    std::atomic<bool> _abort{false};
    std::atomic<int> _status{0};
    std::unique_ptr<NBLogger> _logger;
    const std::uint64_t _serial;
};
