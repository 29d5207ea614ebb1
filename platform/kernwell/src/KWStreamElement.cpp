#include <kernwell/KWStreamElement.h>

KWStreamElement::~KWStreamElement() = default;
