#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <kernwell/KWUUID.h>

class QVUIComponents;

/// The class identifier of the text layers' object-tab component.
TXUI_EXPORT extern const KWUUID kTXTextInspectorComponentID;

/// Enters the text framework's inspector components in registry (once
/// each): the text inspector as the object tab of text layers; and the
/// controller classes channels of the text framework name.
TXUI_EXPORT void TXRegisterTextInspectorComponents(QVUIComponents& registry);
/// The same in the process's registry.
TXUI_EXPORT void TXRegisterTextInspectorComponents();
