#pragma once

#include <kernwell/KernwellExport.h>

/// One element of a file being read, as the read stream hands it to an
/// object (see KWSerializer::parseElement).
///
/// Only the interface's root is declared so far; the readers derive from it.
class KW_EXPORT KWStreamElement {
public:
    virtual ~KWStreamElement() = 0;

protected:
    KWStreamElement() = default;
    KWStreamElement(const KWStreamElement&) = default;
    KWStreamElement& operator=(const KWStreamElement&) = default;
};
