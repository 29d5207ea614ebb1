#pragma once

#include <Letterloom/LetterloomExport.h>

class QVFactories;

/// Registers the text framework with the application: the factories of the
/// text layer, the editable text layer, and the string, font and alignment
/// channels go into registry (a factory that exists already is kept), and
/// the document's
/// import turns text files ("txt", "rtf") into editable text layers through
/// its text-input hook, and reports on projects describe text layers through
/// the text-layer describer. Other import hooks are left as they are. May be
/// called more than once.
TX_EXPORT void TXRegisterTextFramework(QVFactories& registry);
