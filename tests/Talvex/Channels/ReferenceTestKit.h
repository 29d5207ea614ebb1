#pragma once

// Small scenes for the reference-channel tests: the built-in factories
// registered once, nodes of the real classes made with their own factories,
// the counts of dependency edges moved by reference channels, and the
// project-file framing of one channel folder (factory table, then the
// folder's "parameter" element). Test-only.

#include "platform/paramlink/ChannelTestSupport.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace reftest {

/// Class identifiers of the built-in node classes the tests make besides
/// those the references name.
inline constexpr KWUUID kTransformNodeClass{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u};
inline constexpr KWUUID kGroupClass{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
inline constexpr KWUUID kAudioLayerClass{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu};

/// The registry with every built-in factory (once per test program).
inline QVFactories& registry()
{
    static const bool registered = [] {
        registerBuiltInFactories(QVFactories::getInstance());
        return true;
    }();
    (void)registered;
    return QVFactories::getInstance();
}

inline QVFactory* factoryOf(const KWUUID& classID) { return registry().findFactory(classID); }

/// A node of class T made by the factory registered under classID.
template <class T> T* make(const KWUUID& classID, const char* name)
{
    return new T(factoryOf(classID), KWString(name), 0);
}

inline std::uint32_t idOf(QVObjectManipulator* object) { return object->getFactoryBase()->getInstanceID(); }

/// Whether `dependant` depends on `target` in the scene's graph.
inline bool dependsOn(const QVScene& scene, QVObjectManipulator* dependant, QVObjectManipulator* target)
{
    const std::set<std::uint32_t>* dependants = scene.getDependantNodes(idOf(target));
    return dependants != nullptr && dependants->count(idOf(dependant)) != 0;
}

/// The edges reference channels add and remove from now on.
class EdgeMoves {
public:
    EdgeMoves() : _start(QVChanObjectManipRef::getEdgeCounts()) {}
    std::uint64_t added() const { return QVChanObjectManipRef::getEdgeCounts().added - _start.added; }
    std::uint64_t removed() const { return QVChanObjectManipRef::getEdgeCounts().removed - _start.removed; }

private:
    QVChanObjectManipRef::EdgeCounts _start;
};

// ---- Project-file framing -------------------------------------------------------------------

using channeltest::kDocumentScope;
/// Reads the factory table, then hands the "parameter" element to the folder.
using FolderReader = channeltest::ProjectReader;

/// The folder as a project file writes it, after the factory table.
inline std::string writeFolder(QVChannelFolder& folder)
{
    QVFactories& factories = registry();
    factories.clearNeedsSaving();
    std::ostringstream out;
    KWXMLWriteStream stream(out, 1, 0);
    folder.markFactoriesForSerialization(stream, true);
    stream.pushScope(kDocumentScope);
    factories.saveFactories(stream);
    stream.popScope();
    folder.writeHeader(stream, false);
    folder.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

inline bool readFolder(const std::string& xml, QVChannelFolder& folder)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    FolderReader reader(&folder);
    stream.pushHandler(&reader);
    return stream.parse();
}

} // namespace reftest
