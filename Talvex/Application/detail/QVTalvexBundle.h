#pragma once

#include <memory>

namespace rt {
class Bundle;
}

/// The core framework's own bundle, found (and registered under its
/// identifier) once per process and kept: from the folder named by the
/// environment variable PLEXA_TALVEX_BUNDLE, else "Talvex.bundle" beside
/// libTalvex.so, else "../share/plexa/Talvex.bundle" from there. Null (with
/// one logged error) when none of them is the framework's bundle.
/// Safe from any thread.
std::shared_ptr<rt::Bundle> QVTalvexBundle();
