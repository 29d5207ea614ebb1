#pragma once

#include <reelbase/ReelbaseExport.h>

namespace rt {
class NotificationCenter;
}

/// The host's global notification centre, beside the default one: the host
/// application hears the engine's text selection and material changes there.
/// One per process, made on first use; safe from any thread.
RB_EXPORT rt::NotificationCenter& RBNotificationCenter();

/// Posted there (no object) when the text selection or a text attribute a
/// host control shows changed.
inline constexpr char RBTextSelectionChangedNotification[] = "RBTextSelectionChanged";

/// Posted there (no object) when the text inspector changed a material of
/// the text it shows (a layer added, removed or replaced, facets moved).
inline constexpr char RBTextInspectorControllerDidChangeMaterialNotification[] =
    "RBTextInspectorControllerDidChangeMaterial";
