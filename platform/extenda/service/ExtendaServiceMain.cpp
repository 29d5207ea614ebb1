// The helper process of out-of-process effects plug-ins: loads the
// plug-in's bundle and checks that it exports the plug-in's class, says so
// ("ready" or "failed: <why>", one line) on the socket it was given as its
// standard input and output, and then serves the host over that socket:
// it makes one plug-in object per instance of the host (a session), passes
// the host's calls on to it and its calls of the host's protocols back,
// until the host closes the socket.
//
//     plexa-extenda-service <bundle folder> <class name>

#include "ExtendaRemoteHostAPIs.h"

#include <extenda/FxBundle.h>
#include <runtime/PluginBundle.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Returns the process's exit status along with sending the line, so main can report a failure and
// leave in one statement: "ready" gives 0, any other text 1.
int answer(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    // A write may take only part of the text, so each round resumes at `sent`. For "ready" plus
    // its newline, 6 bytes, a first write of 4 leaves 2 for the next.
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    return line == "ready" ? 0 : 1;
}

/// Collects a plug-in's properties into a reply.
class PropertyWriter : public FxPropertySink {
public:
    // Booleans travel as 1.0 or 0.0, so every value in the reply has one type.
    void setBool(const char* key, bool value) override { add(key, value ? 1.0 : 0.0); }
    void setNumber(const char* key, double value) override { add(key, value); }
    // The count goes first so that the reader knows how many pairs follow. setBool("A", true) and
    // setNumber("B", 2.5) give 2, "A", 1.0, "B", 2.5, in key order rather than the order of the
    // calls.
    void writeTo(ADNRemoteMessage& reply) const
    {
        reply.put(static_cast<std::uint32_t>(_values.size()));
        for (const auto& [key, value] : _values) {
            reply.putString(key);
            reply.put(value);
        }
    }

private:
    void add(const char* key, double value)
    {
        // A std::string cannot be built from a null key, so such a property is dropped. A key set
        // twice keeps its last value.
        if (key)
            _values[key] = value;
    }
    std::map<std::string, double> _values;
};

// One plug-in object and the host APIs it was created with. The object holds a plain pointer to
// `apis`, so it must be destroyed before `apis` is freed.
struct Session {
    std::unique_ptr<ExtendaRemoteHostAPIs> apis;
    FxPlugIn* object = nullptr;
};

class Server {
public:
    Server(ADNRemoteChannel& channel, const FxBundleClassTable& table) : _channel(channel), _table(table)
    {
        // The handler captures `this`, and each session's API object is given it too, so the
        // server must stay at one address while any of them exist.
        _handler = [this](ADNRemoteMessage& request, ADNRemoteMessage& reply) { return serve(request, reply); };
    }
    ~Server()
    {
        // Sessions the host never released end here. The body runs before the members go, so every
        // object is destroyed while its APIs and its class entry are still there.
        for (auto& [id, session] : _sessions)
            destroy(session);
    }
    const ADNRemoteChannel::Handler& handler() const { return _handler; }

private:
    // An entry counts only with a name and both functions, so callers may use `create` and
    // `destroy` without checking them again.
    const FxPlugInClassEntry* entryFor(const std::string& className) const
    {
        for (std::uint32_t i = 0; i < _table.classCount; ++i) {
            const FxPlugInClassEntry& entry = _table.classes[i];
            if (entry.className && className == entry.className && entry.create && entry.destroy)
                return &entry;
        }
        return nullptr;
    }
    // Needs the object's record in `_entries`, so that record may be erased only afterwards. A
    // second call does nothing, as the pointer is then null.
    void destroy(Session& session)
    {
        if (session.object)
            _entries[session.object]->destroy(session.object);
        session.object = nullptr;
    }

    // False means that the request could not be read or does not fit: a missing field, an unknown
    // session or operation, an id already in use. A failure the host is to be told about returns
    // true, with false and a reason in the reply.
    bool serve(ADNRemoteMessage& request, ADNRemoteMessage& reply)
    {
        std::string op;
        std::uint64_t id = 0;
        if (!request.getString(op) || !request.get(id))
            return false;
        if (op == "create") {
            std::string className;
            if (!request.getString(className) || id == 0 || _sessions.count(id))
                return false;
            const FxPlugInClassEntry* entry = entryFor(className);
            if (!entry) {
                reply.put(false);
                reply.putString("the bundle exports no class \"" + className + "\"");
                return true;
            }
            // References into a std::map survive other insertions, so `session` stays valid if
            // more sessions are added.
            Session& session = _sessions[id];
            session.apis = std::make_unique<ExtendaRemoteHostAPIs>(_channel, _handler, id);
            session.object = entry->create(session.apis.get());
            if (!session.object) {
                // Frees the APIs as well and makes the id available again.
                _sessions.erase(id);
                reply.put(false);
                reply.putString("the plug-in object could not be made");
                return true;
            }
            _entries[session.object] = entry;
            reply.put(true);
            // Operations below do not test these bits; the host gets them here to choose its calls
            // by.
            reply.put(session.object->capabilities());
            return true;
        }
        if (op == "sessions") {
            reply.put(static_cast<std::uint32_t>(_sessions.size()));
            return true;
        }
        // Every operation from here on needs a live session; "sessions" above carries an id but
        // ignores it.
        auto found = _sessions.find(id);
        if (found == _sessions.end())
            return false;
        FxPlugIn& plugIn = *found->second.object;
        if (op == "release") {
            // Kept aside because destroy clears the session's pointer, which is still needed as
            // the key into `_entries`. `plugIn` refers to a dead object from then on.
            FxPlugIn* object = found->second.object;
            destroy(found->second);
            _entries.erase(object);
            _sessions.erase(found);
            reply.put(true);
        } else if (op == "addParameters") {
            reply.put(plugIn.addParameters());
        } else if (op == "properties") {
            PropertyWriter writer;
            reply.put(plugIn.properties(writer));
            writer.writeTo(reply);
        } else if (op == "dynamicProperties") {
            // Only the frame number is read from the request; the union's other member is a
            // pointer, which would mean nothing in another process.
            FxTime time{};
            if (!request.get(time.frame))
                return false;
            PropertyWriter writer;
            FxError error{};
            reply.put(plugIn.dynamicProperties(writer, time, &error));
            // The error fields follow the result even on success, then come the properties, so the
            // reply has one layout in both cases.
            reply.put(error.code);
            reply.putString(error.description ? error.description : "");
            writer.writeTo(reply);
        } else if (op == "variesOverTime") {
            reply.put(plugIn.variesOverTime());
        } else if (op == "finishInitialSetup") {
            plugIn.finishInitialSetup();
            reply.put(true);
        } else if (op == "parameterChanged" || op == "pushButton") {
            std::uint32_t parameter = 0;
            if (!request.get(parameter))
                return false;
            if (op == "pushButton") {
                plugIn.pushButton(parameter);
                // pushButton returns nothing, so true says only that the call was made.
                reply.put(true);
            } else {
                reply.put(plugIn.parameterChanged(parameter));
            }
        } else if (op == "oscIsPublishable") {
            reply.put(plugIn.oscIsPublishable());
        } else if (op == "destroyAllWindows") {
            plugIn.destroyAllWindows();
            reply.put(true);
        } else {
            return false;
        }
        return true;
    }

    ADNRemoteChannel& _channel;
    const FxBundleClassTable& _table;
    ADNRemoteChannel::Handler _handler;
    std::map<std::uint64_t, Session> _sessions;
    // Which class entry made each object, since an object must be destroyed by the class that
    // created it.
    std::map<FxPlugIn*, const FxPlugInClassEntry*> _entries;
};

} // namespace

int main(int argc, char** argv)
{
    // The host's socket is our standard input and output; what the plug-in
    // prints goes to standard error, never into the exchange.
    const int socket = ::dup(STDIN_FILENO);
    if (socket < 0)
        return 1;
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0)
        ::dup2(devNull, STDIN_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // Checked only now, after the descriptors are arranged, so that even a usage error reaches the
    // host on the socket.
    if (argc != 3)
        return answer(socket, "failed: usage: plexa-extenda-service <bundle folder> <class name>");
    const std::string className = argv[2];
    std::string why;
    std::unique_ptr<rt::PluginBundle> bundle = rt::PluginBundle::open(argv[1], &why);
    if (!bundle)
        return answer(socket, "failed: " + (why.empty() ? std::string("the bundle is gone") : why));
    rt::PluginBundle::EntryFunction entry = bundle->load(&why);
    if (!entry)
        return answer(socket, "failed: " + why);
    FxBundleHostInfo host{EXTENDA_ABI_VERSION, static_cast<std::uint32_t>(sizeof(FxBundleHostInfo))};
    const auto* table = static_cast<const FxBundleClassTable*>(entry(&host));
    // The version is compared before any other field of the table is read, as their layout depends
    // on it.
    if (!table || table->abiVersion != EXTENDA_ABI_VERSION)
        return answer(socket, "failed: the bundle speaks another interface version");
    bool found = false;
    for (std::uint32_t i = 0; i < table->classCount; ++i)
        if (table->classes[i].className && className == table->classes[i].className && table->classes[i].create &&
            table->classes[i].destroy)
            found = true;
    if (!found)
        return answer(socket, "failed: the bundle exports no class \"" + className + "\"");
    // Must precede the channel's first use of the socket: this is a plain text line, not a
    // message.
    answer(socket, "ready");
    ADNRemoteChannel channel(socket);
    {
        // The inner scope ends the server, and with it the remaining plug-in objects, while the
        // channel their APIs refer to still exists.
        Server server(channel, *table);
        channel.serve(server.handler());
    }
    return 0;
}
