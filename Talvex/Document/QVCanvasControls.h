#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

class QVObjCDocument;

/// What the first window of a document shows on its canvas, for model code
/// that follows the canvas's controls without including the interface: the
/// interface installs the query when the framework loads.
struct QV_EXPORT QVCanvasControls {
    bool hasWindow = false;  ///< The document has a project window.
    bool hasCanvas = false;  ///< That window has its main canvas.
    KWUUID oscClass;         ///< The canvas's current on-screen control class.
    bool hasTool = false;    ///< The canvas has a current tool.
    KWUUID toolClass;        ///< That tool's class.

    using Query = QVCanvasControls (*)(QVObjCDocument* document);
    /// The controls of the document's first window (none without a window).
    static QVCanvasControls of(QVObjCDocument* document);
    static void setQuery(Query query);
};
