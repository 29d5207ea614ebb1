#pragma once

// The typed part of the host render interface: calls that pass engine types
// (graph nodes, renderers, render parameters, matrices), exported under their
// C++ names. The C part is QVXRenderInterface.h.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSingletonObject.h>
#include <kernwell/KWVector2.h>
#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GLRenderer;
class KWColorSpaceHandle;
class KWString;
class NBNode;
class NBRenderer;
class QVChannel;
class QVFxFilter;
class QVXValue;
class QVRenderParams;
class QVScene;
class RBPrerollSync;
class RBSVContext;
class RBScheduleToken;

/// Names the singleton that holds the render-engine lock.
struct QV_EXPORT QVXRenderEngineLockTag {};

/// The singleton that holds the render-engine lock (number 0).
using QVXRenderEngineLock = KWSingletonObject<KWRecursiveMutex, QVXRenderEngineLockTag, 0>;

/// The process-wide recursive lock of the interface: the object of
/// `QVXRenderEngineLock`, made on first use and kept until the process ends
/// (the exit teardown leaves it alone).
QV_EXPORT KWRecursiveMutex* QVX_getRenderEngineMutex();

/// Fills params for one request of the document: conservative cache mode;
/// memory relief above 3 GiB of resident memory (unless skipMemoryCheck);
/// the recent-scene list (a scene not among the last 8 prepared gives its
/// GPU resources back); the handle's scene renderer on first use; the
/// document's render settings (an encoding-application document takes its
/// quality and camera from the export settings, any other the quality
/// table and no camera).
/// @throws KWIllegalArgumentException for a handle without document or scene.
QV_EXPORT void QVX_prepareForRender(void* doc, CMTime time, QVXRenderQuality quality, bool fields, float scaleX,
                                    float scaleY, QVXRenderDepth depth, const KWColorSpaceHandle& outputSpace,
                                    const KWColorSpaceHandle& workingSpace, QVXRenderType type,
                                    bool skipMemoryCheck, int virtualScreen, QVRenderParams& params);

/// The image graph of the scene (an empty node without a renderer or after
/// an abort). The renderer: the given one, else the thread's slot, else a
/// CPU renderer for a CPU request, else the GL renderer; a renderer that
/// is not a GL renderer turns a GPU request into a CPU one. Its output
/// format (property 19) sets the depth: 23 8 bits, 26 16 bits, 27 32 bits.
QV_EXPORT NBRef<NBNode> QVXGetRenderGraph(QVScene* scene, QVRenderParams params, RBSVContext* context,
                                          GLRenderer& sceneRenderer, bool applyExportColorMode,
                                          NBRenderer* renderer);

/// The depth a renderer's output format (its property 19) gives the
/// parameters: 23 8 bits (pixel format 5), 26 16-bit half float (13), 27
/// 32-bit float (16); any other keeps the bit depth with pixel format 3.
QV_EXPORT void QVX_setDepthFromOutputFormat(int outputFormat, QVRenderParams& params);

/// The graph of a frame with host inputs, handed to the host. 0, 7 (null
/// handle, handle without document or scene), 9 (failure). Only the keys
/// present in the maps are read; the maps are left as they are.
QV_EXPORT int QVXGetFrameAsNimbrelNodeWithInputs(
    void* doc, CMTime time, const std::map<unsigned, NBRef<NBNode>>& inputs,
    const std::map<unsigned, unsigned>& inputIDs, const std::map<unsigned, KWRect<double>>& inputRects,
    const std::map<unsigned, KWMatrix44Tmpl<double>>& inputTransforms, QVXRenderQuality quality,
    QVXFieldRenderingMode fieldMode, float scaleX, float scaleY, float hostPixelAspectRatio, signed char cropToFrame,
    const KWMatrix44Tmpl<double>& hostTransform, QVXRenderDepth depth, RBSVContext* context, NBRenderer* renderer,
    NBRef<NBNode>& out);

/// The graph of a frame without host inputs. 0, 7, 9.
QV_EXPORT int QVXGetFrameAsNimbrelNode(void* doc, CMTime time, QVXRenderQuality quality,
                                       QVXFieldRenderingMode fieldMode, float scaleX, float scaleY,
                                       const KWMatrix44Tmpl<double>& hostTransform, QVXRenderDepth depth,
                                       RBSVContext* context, NBRenderer* unusedRenderer, NBRef<NBNode>& out);

/// A frame whose host input 0 is input, rendered on renderer into a bitmap
/// record (freed with QVXFreeBitmap). 0, 7, 11 (nothing rendered), 9.
QV_EXPORT int QVXGetFrameAsCGImageWithInput(void* doc, CMTime time, NBRef<NBNode>& input, KWRect<double> inputRect,
                                            KWMatrix44Tmpl<double> inputPixelTransform, QVXRenderQuality quality,
                                            QVXFieldRenderingMode fieldMode, float scaleX, float scaleY,
                                            float hostPixelAspectRatio, signed char unusedFlag,
                                            const KWMatrix44Tmpl<double>& hostTransform, QVXRenderDepth depth,
                                            RBSVContext* context, NBRenderer* renderer, _QVXBitmap** out);

/// The calling thread's renderer slot (null clears it; the renderer is not
/// owned).
QV_EXPORT void QVXSetThreadRenderer(NBRenderer* renderer);
QV_EXPORT NBRenderer* QVXGetThreadRenderer();

/// The scene's field order as the host's field mode: 1 gives 3, 2 gives 4,
/// others 0.
QV_EXPORT int QVXGetFieldRenderingModeForReelbase(unsigned sceneFieldMode);

// ---- preroll, rate and scheduling ----
// Each holds the render-engine lock, renders nothing and answers 0, 7 (null
// handle, handle without document or scene, unknown colour space) or 9 (an
// exception; the scene keeps what its nodes did before it). Colour spaces
// are identifiers as in the C interface (0 the scene's working space).

/// Prerolls the scene's media for playback from time at rate; participants
/// that prepare in the background enter sync.
QV_EXPORT int QVXPrerollBegin(void* doc, CMTime time, double rate, RBPrerollSync* sync, QVXRenderQuality quality,
                              QVXFieldRenderingMode fieldMode, float scaleX, float scaleY, QVXRenderDepth depth,
                              int outputSpace, int workingSpace);
/// Ends the preroll; prepared at time zero.
QV_EXPORT int QVXPrerollEnd(void* doc, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode, float scaleX,
                            float scaleY, QVXRenderDepth depth, int outputSpace, int workingSpace);
/// Tells the media the playback rate; prepared at time zero.
QV_EXPORT int QVXSetRate(void* doc, double rate, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode,
                         float scaleX, float scaleY, QVXRenderDepth depth, int outputSpace, int workingSpace);
/// Schedules the media frames the frame at time needs: one request holding
/// exactly that time. The context's location hint chooses a GPU render on
/// that screen (-1: a processor render); its effect output space and
/// working space are the spaces. The scene appends its tokens to tokens
/// (may be null); the caller owns them.
QV_EXPORT int QVXScheduleFrame(void* doc, CMTime time, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode,
                               float scaleX, float scaleY, const KWMatrix44Tmpl<double>& hostTransform,
                               QVXRenderDepth depth, RBSVContext* context, std::vector<RBScheduleToken*>* tokens);

// ---- drop zones, duration and shapes ----

/// Replaces *outMap by the scene's drop zones (position in scene order to
/// object ID); a null map: 0 without work. 0, 7, 11.
QV_EXPORT int QVXGetDropZoneIDMap(QVXDocumentRef* doc, std::map<std::uint32_t, std::uint32_t>* outMap);
/// Replaces the media of the image element objectID by the file at path
/// and gives the element the media's time range and the end condition
/// (with setProjectDuration the project lasts as long as the media). 0 (also
/// when the media do not open: nothing changes), 7, 11 (no image element, a
/// null or empty path, media without pictures), 2 (no footage item).
/// Holds the render-engine lock.
QV_EXPORT int QVXSetImageElementFootage(void* doc, std::uint32_t objectID, char* path, int endCondition,
                                        bool setProjectDuration);
/// The length of frameCount frames at frameRate: the seconds made a time of
/// 262,144 units, converted to units of whole frames per second rounding
/// half away from zero; zero for a rate that is not positive.
QV_EXPORT CMTime QVX_mediaDuration(std::uint64_t frameCount, double frameRate);
/// Sets the project duration: every node, behaviour and filter that ended
/// at or after one frame before the old end takes the new duration. 0, 7,
/// 11.
QV_EXPORT int QVXSetDuration(void* doc, const CMTime& duration);
/// Replaces the outline of every shape of the scene by vertices at time
/// zero (empty or null: the scene's frame rectangle, closed by repeating its
/// first corner), without feather, with interpolation 1. 0, 4 (no shape),
/// 7, 11.
QV_EXPORT int QVXSetShapeVertices(QVXDocumentRef* doc, std::vector<KWVector2<double>>* vertices);

// ---- published parameters ----
// A published parameter is found by its published name; every proxy of the
// name counts. Setters hold the render-engine lock and answer 0 when a target
// was set, 7 for an invalid handle, 11 when no proxy of the name has a target
// of the class (or on an exception).

/// The first published proxy named name (the proxy, not its target). 0, 7, 11.
QV_EXPORT int __QVXGetPublishedChannel(void* doc, const KWString& name, QVChannel** out);
QV_EXPORT int QVXSetPublishedTextString(void* doc, const KWString& name, const KWString& text);
/// Colour (red, green, blue, alpha 1) in sRGB.
QV_EXPORT int QVXSetPublishedRGBColor(void* doc, const KWString& name, double red, double green, double blue);
/// A pop-up by item index (11 for an index at or past the items).
QV_EXPORT int QVXSetPublishedPopup(void* doc, const KWString& name, std::uint32_t index);
QV_EXPORT int QVXSetPublishedPosition(void* doc, const KWString& name, double x, double y);
QV_EXPORT int QVXSetPublishedCheckBox(void* doc, const KWString& name, bool on);
/// Disables (or enables) the object of the first proxy named name.
QV_EXPORT int QVXDisableElementWithPublishedParam(void* doc, const KWString& name, bool disable);
/// One dictionary per published target and type, in list order, with the
/// keys "GQEffectParam_NameKey", "GQEffectParam_TypeKey",
/// "GQEffectParam_ValueKey" and, by type, "GQEffectParam_ValuesArrayKey" and
/// "GQEffectParam_ChanRefKey". Null for an invalid handle or on an
/// exception; an empty array when nothing is published.
QV_EXPORT std::unique_ptr<QVXValue> QVXGetPublishedSettings(void* doc);
/// Applies a dictionary from published names to values (plain keys: a
/// name holding dots is one key). 0 when a value was set, 7, 11.
QV_EXPORT int QVXSetPublishedSettings(void* doc, const QVXValue& settings);

/// A plug-in filter found in a scene.
struct QVXFxFilter {
    QVFxFilter* filter = nullptr;
};
/// The front-camera values of a projection effect, by their published
/// names; the filter argument is not used. 0, 7, 11 (the name, or for the
/// quaternion its W name, is not published).
QV_EXPORT int QVXEquirectProjectFilterSetFrontFacing(void* doc, QVXFxFilter* filter, signed char facing);
QV_EXPORT int QVXEquirectProjectFilterSetQuaternion(void* doc, QVXFxFilter* filter, double x, double y, double z,
                                                    double w);
/// The device roll in full turns (radians / 2 pi).
QV_EXPORT int QVXSetPellixRollRadians(void* doc, double radians);

// ---- scene-wide changes, queries and object control ----
// 0; 7 an invalid handle; 11 an object of the wrong kind or an exception; 13
// nothing of the kind asked (marker, group).

/// The first poster-frame marker (kind 8) from time zero.
QV_EXPORT int QVXGetPosterFrameTime(void* doc, CMTime* out);
/// The first top-level node of the group class.
QV_EXPORT int QVXGetTopLevelGroupID(void* doc, std::uint32_t& outID);
/// Makes that group 3D (with notification) and marks the scene changed.
QV_EXPORT int QVXMakeTopLevelGroup3D(void* doc);
/// An element's bounds at time; bit 0 of options asks for the paragraph box.
QV_EXPORT int QVXGetObjectBounds(void* doc, const CMTime& time, std::uint32_t objectID, unsigned long options,
                                 KWRect<double>& out);
/// QVXGetObjectBounds with options = flag.
QV_EXPORT int QVXGetTextEditingBounds(void* doc, const CMTime& time, std::uint32_t objectID, KWRect<double>& out,
                                      bool flag);
QV_EXPORT int QVXGetObjectOpacity(void* doc, const CMTime& time, std::uint32_t objectID, double& out);
QV_EXPORT int QVXSetObjectOpacity(void* doc, const CMTime& time, std::uint32_t objectID, double opacity);
QV_EXPORT int QVXSetUseRenderCache(void* doc, std::uint32_t objectID, bool on);
QV_EXPORT int QVXClearCachedRender(void* doc, std::uint32_t objectID);
/// Every shape of the scene: scale (x, y, 1) and position (x, y, 0) at time
/// zero.
QV_EXPORT int QVXSetBorderScaleAndTranslation(void* doc, double scaleX, double scaleY, double x, double y);
/// Every group with animated opacity: a fade in makes the first enabled
/// keyframe 0 and moves the next one to fadeIn; a fade out makes the last 0
/// and moves the one before to (last − fadeOut). A channel with fewer than
/// two enabled keyframes is left alone.
QV_EXPORT int QVXSetCutawayFadeInOut(void* doc, const CMTime& fadeIn, const CMTime& fadeOut);
/// An element's transform matrix at time; bit 0 of options includes the
/// flattening transform, bit 1 the four-corner pin. The overload without
/// options passes 1.
QV_EXPORT int QVXGetObjectTransform(void* doc, const CMTime& time, unsigned long options, std::uint32_t objectID,
                                    KWMatrix44Tmpl<double>& out);
QV_EXPORT int QVXGetObjectTransform(void* doc, const CMTime& time, std::uint32_t objectID,
                                    KWMatrix44Tmpl<double>& out);
/// Decomposes the matrix (rotation order Z, X, Y: every scene node's) and
/// sets the element's translation, rotation, scale and shear at time; 11,
/// the element unchanged, for a matrix that does not decompose (singular,
/// as a flattened transform is).
QV_EXPORT int QVXSetObjectTransform(void* doc, const CMTime& time, std::uint32_t objectID,
                                    KWMatrix44Tmpl<double>& matrix);
/// The scene's active camera at time takes the rotation (as Euler angles in
/// the scene's order) at time zero, after its running renders stop. 11 when
/// the active camera is no camera node.
QV_EXPORT int QVXSetCameraQuaternion(void* doc, const CMTime& time, KWQuat<double>& rotation);
/// Every rig widget of the scene (every node, in scene order) sets its
/// value channel to value. 0, 7, 11 (an exception). Holds the render-engine
/// lock.
QV_EXPORT int QVXSetRigValue(void* doc, double value);
/// Every behaviour's random seeds (the visible seed channels right inside
/// its root) take `seed`. 0, 7, 11 (an exception). Holds the render-engine
/// lock.
QV_EXPORT int QVXSetSeedValue(void* doc, std::uint32_t seed);
/// Takes the element out of the scene's renders (disable) or back in; 0
/// also when it already was.
QV_EXPORT int QVXDisableRenderingObject(void* doc, std::uint32_t objectID, bool disable);
/// The last filter in scene order with that internal name (null in *out
/// when it is no plug-in filter). 0, 7, 11 (none).
QV_EXPORT int QVXFindFilter(void* doc, const KWString& internalName, QVXFxFilter* out);

/// Every image-sequence footage of the media layer gets the file
/// folderPath + "/" + its own file name. 0 (also without a media layer), 7,
/// 11 (an empty path), 4 (an exception). Holds the render-engine lock.
QV_EXPORT int QVXSetImageSequencePath(QVXDocumentRef* doc, KWString* folderPath);
/// The same with exactly stickerPath as every sequence's file.
QV_EXPORT int QVXSetStickerPath(QVXDocumentRef* doc, KWString* stickerPath);
/// For the proxies published as name whose target is a percentage of an
/// image element: the element takes the sticker at path as its media
/// (looping, the project as long as it) and the project's first loop-end
/// marker moves to the new end. 0 (also when the first such proxy's target
/// is of another kind, or the template has no loop-end marker), 7, 11 (an
/// empty path, nothing published, no proxy of the name), or the media
/// call's result. Holds the render-engine lock.
QV_EXPORT int QVXSetStickerPathWithPublishedParam(void* doc, const KWString& name, const KWString& path);
