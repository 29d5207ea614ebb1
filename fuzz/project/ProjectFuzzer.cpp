// Reads any bytes as a project file and as copied objects: the document's
// reader, the probes and the reader of the pasteboard's XML. A failed reading
// must leave the document without a notification manager and with an error;
// a successful one never reports a version newer than the current.

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/XMLGetProjectInfo.h>
#include <Talvex/Document/XMLtoFactoryIDs.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWXMLReadStream.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void setUpOnce()
{
    static const bool done = [] {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        static rt::ScriptedInteraction interaction;
        rt::Interaction::install(&interaction);
        registerBuiltInFactories(QVFactories::getInstance());
        return true;
    }();
    (void)done;
}

template <class Probe>
void probe(Probe& reader, const std::uint8_t* data, std::size_t size)
{
    KWXMLReadStream stream(size ? data : nullptr, size);
    stream.pushHandler(&reader);
    stream.parse();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUpOnce();
    {
        QVDocument document(false);
        KWXMLReadStream stream(size ? data : nullptr, size);
        if (document.readFrom(stream)) {
            plexafuzz::check(document.getMajorVersion() < 5 ||
                                 (document.getMajorVersion() == 5 && document.getMinorVersion() <= 10),
                             "a newer project was read");
        } else {
            plexafuzz::check(document.getNotificationManager() == nullptr, "a failed read left a manager");
            plexafuzz::check(!document.getReadError().empty(), "a failed read without an error");
        }
    }
    XMLGetProjectInfo info;
    probe(info, data, size);
    std::vector<KWUUID> factories;
    XMLtoFactoryIDs ids(&factories);
    probe(ids, data, size);
    QVPasteList list;
    {
        XMLtoPasteBoard paste(&list, "", "");
        probe(paste, data, size);
    }
    return 0;
}
