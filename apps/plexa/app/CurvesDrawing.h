#pragma once

namespace plexaapp {

/// plexa curves FILE OBJECT [CHANNEL...] --png OUT [--size WxH] [--range A-B] [--overwrite]:
/// the curve view of an object's channels drawn offscreen into a PNG file.
/// Exit codes: 0 written, 1 usage, 2 unknown object or channel, 3 unreadable
/// FILE, 4 OUT exists (without --overwrite) or cannot be written.
int drawCurves(int argc, char** argv);

} // namespace plexaapp
