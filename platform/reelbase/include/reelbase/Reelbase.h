#pragma once

#include <reelbase/ReelbaseExport.h>

/// Which application the engine runs in, as the host's core framework
/// answers it. Each question goes to the current HostBridge, so without a
/// host all three are the stand-alone answers (false, false, and external
/// content allowed).
class RB_EXPORT Reelbase {
public:
    Reelbase() = delete;

    static bool isEditingApp();
    static bool isConsumerUI();
    static bool supportExternalContent();
};
