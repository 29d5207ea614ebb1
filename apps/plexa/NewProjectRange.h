#pragma once

class QVDocument;

namespace plexa {

/// Gives a new project's scene its time and play range: the default project
/// duration of the preferences at the scene's frame rate, from time 0. A new
/// document's scene starts with an empty range, in which imported layers
/// would get no duration at all.
void setNewProjectRange(QVDocument& document);

} // namespace plexa
