/*
 * Redirects process-wide state for as long as an object lives and puts the earlier state back in
 * the destructor: one type does this for the preference store, the other for the document's scene
 * hooks. While the hooks are installed, a document's scene pointer really points to a small
 * serializer that keeps settings, ranges and counters in plain fields, and the hooks cast it back
 * to reach them. The two free functions then drive a document through XML, one by reading a
 * string, the other by saving, reading the result into a second document and saving that. Install
 * the hooks before the document is made, because its scene comes from the create hook.
 */
#pragma once

// Shared fixtures of the document tests: a scratch preference store, and a
// stand-in scene registered through the document's scene hooks that reads and
// writes the settings the document looks at.

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <runtime/UserDefaults.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLReadStream.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace doctest {

/// Points the preference store at a scratch folder for the life of the
/// object.
class ScratchPreferences {
public:
    ScratchPreferences()
    {
        // Called for its effect alone, and before _instance is read below, so that whatever this
        // call leaves there is what _previous keeps and the destructor puts back.
        QVPreferenceManager::Instance();
        std::string pattern = (std::filesystem::temp_directory_path() / "qvdoc-prefs-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in the buffer itself, so pattern is a
        // real path only after success; on failure _folder stays empty.
        if (mkdtemp(pattern.data()))
            _folder = pattern;
        // The order matters: the manager is built on a reference to the defaults, so the defaults
        // must exist first and must outlive it.
        _defaults = std::make_unique<rt::UserDefaults>(_folder);
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
        _previous = QVPreferenceManager::_instance;
        QVPreferenceManager::_instance = _store.get();
    }
    ~ScratchPreferences()
    {
        // The shared pointer goes back first, so it never points at a destroyed manager. Then the
        // manager goes before the defaults it refers to, and the folder goes last. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        QVPreferenceManager::_instance = _previous;
        _store.reset();
        _defaults.reset();
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }
    QVPreferenceManager& store() { return *_store; }

private:
    std::string _folder;
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
    QVPreferenceManager* _previous = nullptr;
};

/// A scene that holds the settings and ranges the document reads and sets,
/// and reads "sceneSettings" children (width, height, duration, frameRate,
/// pixelAspectRatio, antialiasing) from its element.
class FakeScene : public KWSerializer {
public:
    // The getSettings and setSettings hooks copy this whole struct out and in, while parseElement
    // and writeBody touch its fields one at a time.
    QVDocumentSceneSettings settings;
    QVDocumentSceneRange ranges[2];
    // Both are written by the correctForHost hook: the level of the latest call, and how many
    // calls there were.
    std::uint32_t correctionLevel = 0;
    int corrections = 0;
    bool loading = false;

    void writeHeader(KWSerializerWriteStream& stream, bool) override
    {
        stream.pushScope(QVSceneScope);
        stream.startElement(60);
        stream.popScope();
    }
    // The tag numbers 2, 3, 4, 5 and 9 must stay in step with the cases of parseElement, which
    // reads the same fields back. The five elements are nested in element 74, so the last
    // endElement closes that one.
    void writeBody(KWSerializerWriteStream& stream, bool, bool, bool) override
    {
        stream.pushScope(QVSceneSettingsScope);
        stream.startElement(74);
        stream.startElement(2);
        stream.writeValue(settings.width);
        stream.endElement();
        stream.startElement(3);
        stream.writeValue(settings.height);
        stream.endElement();
        stream.startElement(4);
        stream.writeValue(settings.duration);
        stream.endElement();
        stream.startElement(5);
        stream.writeValue(settings.frameRate);
        stream.endElement();
        stream.startElement(9);
        stream.writeValue(settings.pixelAspectRatio);
        stream.endElement();
        stream.endElement();
        stream.popScope();
    }
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Stays true until parseEnd, so the isLoading hook answers true just while this scene is
        // being read.
        loading = true;
        stream.pushScope(QVSceneSettingsScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override
    {
        loading = false;
        return true;
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& e) override
    {
        switch (e.getTag()) {
        case 2: stream.getAsUInt32(e, settings.width); break;
        case 3: stream.getAsUInt32(e, settings.height); break;
        case 4: stream.getAsUInt32(e, settings.duration); break;
        case 5: stream.getAsDouble(e, settings.frameRate); break;
        case 9: stream.getAsDouble(e, settings.pixelAspectRatio); break;
        case 30: stream.getAsUInt32(e, settings.antialiasing); break;
        case 41: stream.getAsUInt32(e, settings.parameterColorSpaceID); break;
        // An unknown tag is skipped and the method still answers true, so extra elements do not
        // stop the read.
        default: break;
        }
        return true;
    }
};

// Valid only for pointers that came from the create or copy hook below, because the cast is
// unchecked. The const_cast lets the same helper serve hooks that receive a const scene.
inline FakeScene* fake(const QVScene* scene)
{
    return reinterpret_cast<FakeScene*>(const_cast<QVScene*>(scene));
}

/// Registers FakeScene as the scene of new documents for the life of the
/// object.
class FakeSceneHooks {
public:
    FakeSceneHooks()
    {
        _previous = QVDocument::getSceneHooks();
        QVDocumentSceneHooks hooks;
        hooks.create = [](QVDocument&) { return reinterpret_cast<QVScene*>(new FakeScene); };
        hooks.copy = [](QVDocument&, const QVScene& source) {
            return reinterpret_cast<QVScene*>(new FakeScene(*fake(&source)));
        };
        // The deletion has to go through FakeScene, the type the object was allocated as.
        hooks.destroy = [](QVScene* scene) { delete fake(scene); };
        hooks.serializer = [](QVScene* scene) -> KWSerializer* { return fake(scene); };
        hooks.isLoading = [](const QVScene* scene) { return fake(scene)->loading; };
        hooks.getSettings = [](const QVScene* scene, QVDocumentSceneSettings& s) { s = fake(scene)->settings; };
        hooks.setSettings = [](QVScene* scene, const QVDocumentSceneSettings& s) { fake(scene)->settings = s; };
        hooks.frameDuration = [](const QVScene*) { return CMTimeMake(1, 30); };
        hooks.getRange = [](const QVScene* scene, int kind, QVDocumentSceneRange& r) { r = fake(scene)->ranges[kind]; };
        hooks.setRange = [](QVScene* scene, int kind, const QVDocumentSceneRange& r) { fake(scene)->ranges[kind] = r; };
        hooks.correctForHost = [](QVScene* scene, std::uint32_t level) {
            fake(scene)->correctionLevel = level;
            ++fake(scene)->corrections;
        };
        QVDocument::setSceneHooks(hooks);
    }
    ~FakeSceneHooks() { QVDocument::setSceneHooks(_previous); }

private:
    QVDocumentSceneHooks _previous;
};

/// Reads xml into document.
inline bool readXML(QVDocument& document, const std::string& xml)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    return document.readFrom(stream);
}

/// The files `document` saves as and, read back, saves as again (both left
/// empty when the read fails), written in a scratch folder named by `tag`.
inline std::pair<std::string, std::string> savedTwice(QVDocument& document, const std::string& tag)
{
    // The process number keeps parallel runs apart; two calls inside one process are told apart by
    // tag only.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Writes the document to a file and gives back the bytes of that file, so the comparison
    // covers what reached the disk.
    const auto save = [&](QVDocument& doc, const char* name) {
        const std::string path = (folder / name).string();
        doc.save(KWURL(KWString(path)), KWURL(KWString(path)));
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const std::string first = save(document, "first.plxn");
    QVDocument again(false);
    std::string second;
    // A failed read leaves second empty while first still carries the text of the first save.
    if (readXML(again, first))
        second = save(again, "second.plxn");
    std::filesystem::remove_all(folder);
    return {first, second};
}

} // namespace doctest
