#pragma once

#include <Letterloom/LetterloomExport.h>

/// Lets the project's find and replace drive editable text layers (the core
/// framework does not link this one). Called by TXRegisterTextFramework.
TX_EXPORT void TXRegisterTextSearchLayers();
