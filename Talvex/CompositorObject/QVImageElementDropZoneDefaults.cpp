// The vocabulary of drop-zone types: default names, placeholder and preview
// media, and the tests that recognise them.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <runtime/Bundle.h>

#include <string>

namespace {

/// The file name without its extension ("Drop Zone" of "Drop Zone.tiff").
std::string dropZoneStem(const std::string& fileName)
{
    // Only the last dot counts, so "a.b.tiff" gives "a.b", and a name with no dot comes back
    // whole.
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

/// The last component of a path, a trailing "/" ignored.
std::string dropZoneLastComponent(std::string path)
{
    // Stopping at one character keeps a bare "/" from being emptied; "/media/Clip/" is cut to
    // "/media/Clip" and so gives "Clip".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// `title` matters only for the effect source; a type without its own case, plain included, gets
// the general drop zone name.
KWString QVImageElement::defaultDropZoneNameForType(int type, bool title)
{
    switch (type) {
    case kDropZoneTransitionA: return QVLocalizedString("Transition A Node Name");
    case kDropZoneTransitionB: return QVLocalizedString("Transition B Node Name");
    case kDropZoneEffectSource:
        return QVLocalizedString(title ? "Title Background Node Name" : "Effect Source Node Name");
    default: return QVLocalizedString("Channel Image Element Drop Zone");
    }
}

// The match is by prefix, since renaming appends an index to the default name. An empty localized
// name would be a prefix of every name, hence the test on `base`.
bool QVImageElement::isDefaultDropZoneNameForType(const KWString& name, int type, bool title)
{
    const std::string base = defaultDropZoneNameForType(type, title).toUTF8();
    return !base.empty() && name.toUTF8().rfind(base, 0) == 0;
}

bool QVImageElement::isDefaultDropZoneName(const KWString& name)
{
    const std::string text = name.toUTF8();
    // These are the keys defaultDropZoneNameForType() can return; a key added there has to be
    // added here too, or its names are not recognised as defaults.
    for (const char* key : {"Channel Image Element Drop Zone", "Title Background Node Name", "Effect Source Node Name",
             "Transition A Node Name", "Transition B Node Name"}) {
        const std::string base = QVLocalizedString(key).toUTF8();
        if (!base.empty() && text.rfind(base, 0) == 0)
            return true;
    }
    return false;
}

// An empty result means the type has no placeholder; the callers test for it before they use the
// name.
std::string QVImageElement::defaultDropZoneFootageFilenameForType(int type)
{
    switch (type) {
    case kDropZonePlain:
    case kDropZoneEffectSource: return "Drop Zone.tiff";
    case kDropZoneTransitionA: return "Drop Zone Transition A.tiff";
    case kDropZoneTransitionB: return "Drop Zone Transition B.tiff";
    default: return {};
    }
}

std::string QVImageElement::previewDropZoneFootageFilenameForType(int type)
{
    switch (type) {
    case kDropZonePlain:
    case kDropZoneEffectSource: return "Image_Effects_1280x720";
    case kDropZoneTransitionA: return "Image_Transition_A_1280x720";
    case kDropZoneTransitionB: return "Image_Transition_B_1280x720";
    default: return {};
    }
}

KWURL QVImageElement::defaultDropZoneFootageForType(int type, bool)
{
    const std::string name = defaultDropZoneFootageFilenameForType(type);
    std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    if (name.empty() || !bundle)
        return {};
    // The bundle takes name and extension apart, so the stem is looked up as tiff first and then
    // as png. An empty URL reports that neither was found.
    std::string path = bundle->pathForResource(dropZoneStem(name), "tiff");
    if (path.empty())
        path = bundle->pathForResource(dropZoneStem(name), "png");
    return path.empty() ? KWURL() : KWURL(KWString(path));
}

KWURL QVImageElement::previewDropZoneFootageForType(int type)
{
    const std::string name = previewDropZoneFootageFilenameForType(type);
    std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    if (name.empty() || !bundle)
        return {};
    // Preview names carry no extension and are looked up as png only.
    const std::string path = bundle->pathForResource(name, "png");
    return path.empty() ? KWURL() : KWURL(KWString(path));
}

bool QVImageElement::isDefaultDropZoneFootageForType(const KWURL& url, int type, bool)
{
    const std::string name = defaultDropZoneFootageFilenameForType(type);
    const std::string path = url.getPath().toUTF8();
    if (name.empty() || path.empty())
        return false;
    const std::string last = dropZoneLastComponent(path);
    // The png name is accepted because defaultDropZoneFootageForType() may fall back to it. Only
    // the file name is compared, not its folder.
    return last == name || last == dropZoneStem(name) + ".png";
}
