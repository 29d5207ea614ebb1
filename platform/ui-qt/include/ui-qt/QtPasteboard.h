#pragma once

#include <ui-qt/UiQtExport.h>

#include <string>

namespace ui::qt {

/// Mirrors the process's general pasteboard (rt::Pasteboard::general) onto
/// the desktop's clipboard while the Qt back-end runs: every change of the
/// board becomes the clipboard's contents (plain text as text/plain, rich
/// text as text/rtf, file names as text/uri-list, any other type as
/// application/x-qv-<type>), and a clipboard that another program changed
/// refills the board before it is next read. startApplication installs it.
///
/// Threads: the clipboard is the toolkit's main thread's; a board changed
/// on another thread is mirrored through the main thread's event queue, and
/// reads on another thread see the board as it stands.
UI_QT_EXPORT void installPasteboardBridge();
/// Takes the bridge off the general pasteboard.
UI_QT_EXPORT void removePasteboardBridge();
UI_QT_EXPORT bool pasteboardBridgeInstalled();

/// The clipboard's MIME type of a pasteboard type, and back ("" for a MIME
/// type the board does not take).
UI_QT_EXPORT std::string mimeTypeForPasteboardType(const std::string& type);
UI_QT_EXPORT std::string pasteboardTypeForMimeType(const std::string& mime);

} // namespace ui::qt
