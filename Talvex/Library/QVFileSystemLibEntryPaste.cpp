// What a file-system entry puts on a paste list when it is dragged out of
// the library or applied: a library object file's objects, a text layer for
// a text file, a footage item for any other file.
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWException.h>
#include <kernwell/KWXMLReadStream.h>
#include <paramlink/QVChannelBase.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr KWUUID kPasteTextLayerID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};
constexpr KWUUID kPasteFootageID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

bool pasteIsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string pasteLowerExtension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

bool QVFileSystemLibEntry::getPasteEntries(QVPasteList& list)
{
    // A library object file: the objects stored in it.
    if (isXML()) {
        const std::optional<std::string> resolved = getAbsolutePath(true);
        // Only a plain file is read: a pipe would block the read for ever.
        if (!resolved || !pasteIsRegularFile(*resolved))
            return false;
        const std::size_t before = list.size();
        std::ifstream in(*resolved, std::ios::binary);
        if (!in)
            return false;
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string xmlPath = getAbsolutePath(false).value_or(std::string());
        const std::string libraryPath = getAbsolutePath(false, 0).value_or(std::string());
        bool parsed = false;
        try {
            KWXMLReadStream stream(xml.data(), xml.size());
            XMLtoPasteBoard reader(&list, KWString(xmlPath), KWString(libraryPath));
            stream.pushHandler(&reader);
            parsed = stream.parse();
        } catch (const KWException&) {
            parsed = false;
        }
        if (!parsed)
            return false;
        if (list.size() > before)
            return true;
        // Nothing in it: the file itself, as any other file.
    }
    // Folders and volumes stand for nothing.
    if (!isLeaf())
        return false;
    const std::optional<std::string> resolved = getAbsolutePath(true);
    if (!resolved || !theApp)
        return false;
    const KWString path(*resolved);
    const KWString libraryPath(getAbsolutePath(false, 0).value_or(std::string()));
    // A text file: a text layer of its text, two seconds from time zero.
    const std::string extension = pasteLowerExtension(*resolved);
    if (extension == "txt" || extension == "rtf") {
        const QVDocumentImportHooks& hooks = QVDocument::getImportHooks();
        if (!hooks.readTextContents || !pasteIsRegularFile(*resolved))
            return false;
        QVSceneNode* layer = theApp->createSceneNode(kPasteTextLayerID, path, 0);
        if (!layer)
            return false;
        // A file that cannot be read makes no layer (an empty one would
        // pass for the file's text).
        if (!hooks.readTextContents(*layer, *resolved)) {
            delete layer;
            return false;
        }
        layer->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMakeWithSeconds(2.0, 600)));
        list.append(new QVPasteEntry(layer, layer->getSerializer(), nullptr, path, libraryPath, 1));
        return true;
    }
    // Any other file: a footage item of it.
    QVSceneNode* footage = theApp->createSceneNode(kPasteFootageID, path, QVChannelBase::nextID());
    if (!footage)
        return false;
    list.append(new QVPasteEntry(footage, footage->getSerializer(), nullptr, path, libraryPath, 1));
    return true;
}
