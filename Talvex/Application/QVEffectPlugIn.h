#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBRef.h>

#include <optional>
#include <string>

class KWBlendOptions;
struct FxPlugInClassEntry;
class NBNode;
class QVExtendaParameterHandler;
class QVExtendaSharedBase;

/// One render of an effect plug-in through the image graph: what the host
/// hands in and what the plug-in hands back.
struct QVEffectPlugInRender {
    /// The plug-in instance (its parameters through its parameter handler).
    const QVExtendaSharedBase* instance = nullptr;
    /// The time rendered.
    CMTime time;
    /// The render scale the output is drawn at.
    double scaleX = 1.0;
    double scaleY = 1.0;
    /// The input image (filters; empty for generators) and the pixels of it
    /// the plug-in reads.
    NBRef<NBNode> input;
    KWRect<int> inputPixels;
    /// The pixels the plug-in writes.
    KWRect<int> outputPixels;
    /// The colour space of the input and of the output.
    KWColorSpaceHandle colorSpace;
    /// The plug-in's result.
    NBRef<NBNode> output;
};

/// One effect plug-in as the outside plug-in manager serves it: its UUID, its
/// class name, its version property and the parameters it asks the host for.
/// The plug-in's images are made elsewhere; a filter or generator keeps a
/// shared handle on the description it was bound to.
class QV_EXPORT QVEffectPlugIn {
public:
    virtual ~QVEffectPlugIn();

    /// The plug-in's UUID in its text form ("D4902242-F23A-...").
    virtual std::string uuid() const = 0;
    /// The plug-in's class name ("KOLCircleBlur").
    virtual std::string className() const = 0;
    /// The version property as the plug-in states it (may be empty).
    virtual std::string versionProperty() const;
    /// Adds the plug-in's own parameters through the handler (into its
    /// current folder). Nothing here.
    virtual void addParameters(QVExtendaParameterHandler& handler) const;
    /// A plug-in built into the process: its SDK class, made for each
    /// instance like a bundle's (its parameters and properties then come
    /// from the SDK object, not from addParameters and property). Null here.
    virtual const FxPlugInClassEntry* inProcessClass() const { return nullptr; }

    // --- Rendering ---------------------------------------------------------------------------

    /// The dynamic property `key` ("PixelIndependent", "PixelTransformSupport",
    /// ...) of the instance at `t` as a number (booleans 0 or 1); nothing when
    /// the plug-in states none. Nothing here.
    virtual std::optional<double> property(const std::string& key, const CMTime& t,
                                           const QVExtendaSharedBase& instance) const;
    /// Whether the plug-in's object answers blend options (asked through
    /// QVExtenda_GetBlendOptions). False here.
    virtual bool implementsBlendOptions() const;
    /// The output size for an input of `inputWidth` × `inputHeight` pixels;
    /// false when the plug-in keeps the input's (here).
    virtual bool outputSize(int inputWidth, int inputHeight, const CMTime& t, const QVExtendaSharedBase& instance,
                            int& width, int& height) const;
    /// Renders `request.output`; false when the render failed (here).
    virtual bool render(QVEffectPlugInRender& request) const;
    /// Whether each instance's plug-in object renders (its frame set-up and
    /// render calls, with plug-in images the host makes) instead of render
    /// above. False here; effects bundles' plug-ins do.
    virtual bool rendersThroughPlugInObject() const { return false; }
};
