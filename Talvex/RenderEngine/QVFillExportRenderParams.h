#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWPtr.h>

#include <cstdint>

class KWColorSpaceHandle;
class QVDocument;
class QVRenderParams;
class QVScene;
class QVViewerState;
class VxCamera;
class VxRenderingTechnology;
struct CMTime;

/// Fills render parameters for one frame of a document rendered the way an
/// export renders it (as a document of the encoding application: quality,
/// the three-state switches and the camera come from the scene's export
/// settings).
///
/// - time, scale, output and working colour spaces, the virtual screen: as
///   given; image attributes of the scene's size, 8-bit ARGB, rectangle
///   texture target (0x84F5) and private storage hint (0x85BD), of imageType
///   (1 bitmap, 2 texture); the technology as given, then depth as a host
///   render depth: 0 8 bits (pixel format 3), 1 16-bit half float (13), 2
///   32-bit float (16), other values pixel format 3 at 8 bits with the
///   technology's bit depth left alone.
/// - pixel aspect ratio, background colour and mode, blending gamma and the
///   region of interest (ceil of size x scale) from the scene.
/// - quality: a host render quality (0 draft, 1 normal, 2 best; others as
///   0), or negative for the export settings' quality (10: the viewer
///   state's).
/// - motion blur, frame blending, lighting, shadows, reflection and depth of
///   field from the export settings (0 on, 2 as the viewer state, otherwise
///   off; depth of field only where the scene supports it); motion-blur
///   samples and duration and sharp scaling from the scene settings.
/// - fields (when asked): the scene's field mode, rendered when the export
///   settings' field mode is 0 or 2.
/// - camera from the export settings: below 11 the scene's active camera at
///   the time (unchanged when there is none), 20 the viewer's (unchanged
///   without an interface), another value the camera node of that ID or a
///   camera looking from that node; the 3D grid is switched off.
/// - the 360 switch of the render state from the scene settings.
/// Nothing is done when the document has no scene.
///
/// encodingDocument false fills the parameters as for a document that a
/// host renders for itself: quality from the host table alone (a negative
/// quality as draft) and no camera (the camera of params is left as it is).
QV_EXPORT void QVFillExportRenderParams(QVDocument& document, const CMTime& time, int quality, bool fields,
                                        float scaleX, float scaleY, int depth,
                                        const KWColorSpaceHandle& outputSpace,
                                        const KWColorSpaceHandle& workingSpace, int imageType,
                                        const VxRenderingTechnology& technology, int virtualScreen,
                                        QVRenderParams& params, bool encodingDocument = true);

/// The camera a render of the export settings' camera value looks through
/// at time: below 11 the scene's active camera (null when the scene has
/// none); 20 null (the viewer's own camera, which only an interface knows);
/// another value the camera node of that ID moved to the time, or a camera
/// looking from that node (placed from viewer when one is given).
QV_EXPORT KWPtr<VxCamera> QVExportCamera(QVScene& scene, std::uint32_t camera, const CMTime& time,
                                         QVViewerState* viewer = nullptr);
