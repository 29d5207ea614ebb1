#pragma once

#include <Talvex/TalvexExport.h>

namespace rt {
class Json;
}

/// The application's module layouts. So far: the test that refuses a
/// layout without the canvas.
class QV_EXPORT QVModuleLayoutManager {
public:
    /// Whether the layout description (its nested "Class" dictionaries and
    /// arrays) holds the canvas module anywhere: a dictionary whose "Class"
    /// is "QVCanvasModule", or that string as a value of a dictionary or an
    /// element of an array, at any depth. A bare string, any other value and
    /// an empty collection are refused.
    static bool validPlexaLayout(const rt::Json& layout);
};
