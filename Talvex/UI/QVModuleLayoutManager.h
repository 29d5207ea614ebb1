#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGModuleLayoutManager.h>

/// Whether the shared layout manager's current layout is named "Classic",
/// respectively "Cinema".
QV_EXPORT bool qv_IsClassicLayout();
QV_EXPORT bool qv_IsCinemaLayout();

/// The application's module layouts: the kit's, refusing any layout
/// without the canvas.
class QV_EXPORT QVModuleLayoutManager : public WGModuleLayoutManager {
public:
    /// Makes the application's manager the shared one (once per process).
    static void installSharedManager();

    /// With a project document current: the layout description of the root
    /// module of each of its windows, in order; else the kit's answer.
    std::vector<rt::Json> layoutArray() const override;

    /// The kit's answer, and validPlexaLayout of the layout's description.
    bool canApplyLayout(const WGModuleLayout& layout) const override;

    /// Whether the layout description (its nested "Class" dictionaries and
    /// arrays) holds the canvas module anywhere: a dictionary whose "Class"
    /// is "QVCanvasModule", or that string as a value of a dictionary or an
    /// element of an array, at any depth. A bare string, any other value and
    /// an empty collection are refused.
    static bool validPlexaLayout(const rt::Json& layout);
};
