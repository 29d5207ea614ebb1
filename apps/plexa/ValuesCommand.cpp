// plexa values FILE OBJECT CHANNEL [--from F --to F] [--json]: a channel's
// value frame by frame, as keyed and as the behaviours acting on it make it.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "RenderOutput.h"
#include "ScratchPreferences.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <exception>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWURL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Prints a channel's keyframed value and its final value for a range of frames, and holds the
// helpers that open a project, find an object in it and save it. valuesCommand() parses its
// arguments into one struct, opens the document through openSceneObject(), resolves the channel,
// settles the frame range and only then starts to print. The checks that can refuse the command
// therefore run before anything reaches standard output. Failures go to standard error and come
// back as exit codes, which the callers pass on unchanged.
bool readNumber(const char* text, long long& out)
{
    // An empty string has to be refused here: strtoll() would return 0 with its end pointer on the
    // terminator, which the test below takes for a complete number.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll() sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be used up: "12" and "-5" pass, "12a" and "1.5" do not. The output is
    // left untouched on failure.
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}

} // namespace

// Null means that the error has been reported already, so a caller only has to return. A project
// that opens but has no scene counts as unreadable here. The scene is obtained from the document,
// which the caller has to keep alive while using it.
QVScene* openHeadlessProject(QVDocument& document, HeadlessSession& session, const char* file)
{
    document.setLocalizesContent(false);
    const bool opened = document.open(KWURL(KWString(file)));
    session.endInteraction();
    if (!opened || !document.getScene()) {
        reportReadError(file, document);
        return nullptr;
    }
    return document.getScene();
}

// Returns 0 when saved and 4 on failure. An exception from the save ends here as a message, so
// callers deal with the exit code alone.
int saveProjectTo(QVDocument& document, const char* out)
{
    if (!OutputFolder::prepareFor(out))
        return 4;
    // What a killed run left beside OUT.
    RenderOutput::removeStaleTemporaries({OutputFolder::absolute(out)}, true);
    try {
        const KWURL saved{KWString(OutputFolder::absolute(out))};
        document.save(saved, saved);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
        return 4;
    }
    return 0;
}

// Returns 0 with the object set, 3 when the project cannot be opened and 2 when the key finds
// nothing. After a 3 the object pointer has not been written, so callers should look at it only
// after a 0. A document without a scene ends up as 2, since there is nothing to search.
int openSceneObject(QVDocument& document, HeadlessSession& session, const char* file, const std::string& key,
                    QVObjectManipulator** object)
{
    document.setLocalizesContent(false);
    const bool opened = document.open(KWURL{KWString(file)});
    session.endInteraction();
    if (!opened) {
        reportReadError(file, document);
        return 3;
    }
    QVScene* scene = document.getScene();
    *object = scene ? findObject(*scene, key) : nullptr;
    if (!*object) {
        std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", file, key.c_str());
        return 2;
    }
    return 0;
}

namespace {

struct ValuesArguments {
    bool json = false;
    const char* file = nullptr;
    const char* object = nullptr;
    const char* channel = nullptr;
    long long from = 0;
    long long to = -1;
    // Whether a bound was typed is kept apart from its value, because 0 and -1 are frame numbers a
    // user may ask for.
    bool haveFrom = false;
    bool haveTo = false;
};

// The reader answers with an empty string when it accepts the text, and otherwise with a
// description of what it expected. It captures both variables by reference, so they must outlive
// the options object.
CommandOptions::Reader valuesFrame(long long& target, bool& given)
{
    return [&target, &given](const char* v) {
        if (!readNumber(v, target))
            return std::string("a whole frame number");
        given = true;
        return std::string();
    };
}

// The options write straight into the struct passed in, so it has to stay alive until parsing is
// over.
CommandOptions valuesOptions(ValuesArguments& a)
{
    return CommandOptions("values", {"FILE OBJECT CHANNEL [--from FRAME --to FRAME] [--json]"},
                          "Prints, for each frame (default: every frame of the scene), the frame, the keyframed\n"
                          "value and the value with the behaviours acting on the channel. OBJECT is a scene\n"
                          "node's identifier or name; CHANNEL a path below the object's root, of identifiers\n"
                          "or names joined by '/' (\"Properties/Transform/Position/X\" or \"1/100/101/1\").",
                          "Exit codes: 0 done, 2 usage or no such object or channel, 3 FILE unreadable.")
        .custom("--from", "FRAME", "the first frame listed", valuesFrame(a.from, a.haveFrom))
        .custom("--to", "FRAME", "the last frame listed", valuesFrame(a.to, a.haveTo))
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file)
        .operand("OBJECT", a.object)
        .operand("CHANNEL", a.channel);
}

} // namespace

void valuesUsage()
{
    ValuesArguments a;
    valuesOptions(a).printUsage();
}

int valuesCommand(int argc, char** argv)
{
    ValuesArguments a;
    if (const int status = valuesOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json;
    const std::vector<const char*> operands{a.file, a.object, a.channel};
    long long from = a.from;
    long long to = a.to;
    const bool haveFrom = a.haveFrom, haveTo = a.haveTo;
    const char* file = operands[0];

    // Declared before the document, so that on every return the document is destroyed first, while
    // the session still exists.
    HeadlessSession session(HeadlessSession::Application::headless);

    QVDocument document(false);
    QVObjectManipulator* object = nullptr;
    if (const int failed = openSceneObject(document, session, file, operands[1], &object))
        return failed;
    QVScene* scene = document.getScene();
    QVChannelBase* found = findChannel(object->getRootChannel(), operands[2]);
    // The cast gives null both for a path that found nothing and for one that ended on something
    // other than a channel, such as a folder. The branch below tells the two apart, so that a
    // folder can be answered with the names of its children.
    auto* channel = dynamic_cast<QVChannel*>(found);
    if (!channel) {
        if (auto* folder = dynamic_cast<QVChannelFolder*>(found)) {
            std::string names;
            for (QVChannelBase* child : folder->getChildren())
                if (child)
                    names += (names.empty() ? "" : ", ") + child->getName().toUTF8();
            std::fprintf(stderr, "plexa: %s: \"%s\" is a folder; its channels: %s\n", file, operands[2],
                         names.c_str());
        } else {
            std::fprintf(stderr, "plexa: %s: \"%s\" has no channel \"%s\"\n", file, operands[1], operands[2]);
        }
        return 2;
    }

    const QVSceneSettings& settings = scene->getSettings();
    const CMTime frame = settings.getFrameDuration();
    if (!haveFrom)
        from = 0;
    if (!haveTo) {
        // A scene of 10 seconds with frames of 1/25 second gives 250 frames, so from 0 the last
        // one is 249.
        const double frames = std::floor(KW_CMTimeDivideToFloat64(scene->getTimeRange().duration, frame));
        // The test for a finite count must come before the cast, as converting an infinity or NaN
        // to an integer is undefined. Such a count, or one below 1, lists a single frame.
        to = std::isfinite(frames) && frames >= 1 ? from + static_cast<long long>(frames) - 1 : from;
    }
    if (to < from) {
        std::fprintf(stderr, "plexa: values: --to %lld lies before --from %lld\n", to, from);
        return 2;
    }
    // The difference is one less than the number of frames: 0 to 10000000 passes and lists
    // 10000001 lines, the number the message gives.
    if (to - from > 10000000) {
        std::fprintf(stderr, "plexa: values: at most 10000001 frames at a time\n");
        return 2;
    }

    QVBehaviorPtrList behaviors;
    // The behaviours a user sees: not the hidden one every transform node
    // carries itself.
    QVBehavior::GetBehaviorsAffectingChannel(channel, behaviors, true);
    if (json) {
        std::printf("{\n  \"file\": %s,\n  \"object\": %u,\n  \"objectName\": %s,\n  \"channel\": %s,\n", jsonText(file).c_str(),
                    object->getInstanceID(), jsonText(object->getName().toUTF8()).c_str(),
                    jsonText(channel->getName().toUTF8()).c_str());
        std::printf("  \"behaviors\": [");
        for (std::size_t i = 0; i < behaviors.size(); ++i)
            std::printf("%s{\"id\": %u, \"name\": %s}", i ? ", " : "", behaviors[i]->getInstanceID(),
                        jsonText(behaviors[i]->getName().toUTF8()).c_str());
        std::printf("],\n  \"values\": [");
    } else {
        std::printf("Object:     %u \"%s\"\n", object->getInstanceID(), object->getName().toUTF8().c_str());
        std::printf("Channel:    %s\n", channel->getName().toUTF8().c_str());
        std::printf("Behaviours: ");
        for (std::size_t i = 0; i < behaviors.size(); ++i)
            std::printf("%s%u \"%s\"", i ? ", " : "", behaviors[i]->getInstanceID(),
                        behaviors[i]->getName().toUTF8().c_str());
        // The list of behaviours was left without a line end, so this call finishes that line,
        // with "none" if the list was empty, before it prints the column heads.
        std::printf("%s\n%10s %24s %24s\n", behaviors.empty() ? "none" : "", "frame", "keyframed", "value");
    }
    for (long long f = from; f <= to; ++f) {
        const CMTime t = settings.getTimeForFrame(static_cast<double>(f));
        // A frame number becomes scene time first and then the channel's own time. Both values are
        // read at that same local time, so a difference between them comes from the evaluation and
        // not from the moment. The JSON reports the scene time.
        const CMTime local = channel->globalToLocalTime(t);
        const double keyed = channel->getCurveValue(local);
        const double value = channel->getValueAsDouble(local);
        // The comma is printed ahead of each entry but the first, so the loop needs no special
        // case for its end. In the text table, 17 significant digits are enough to tell any two
        // doubles apart.
        if (json)
            std::printf("%s\n    {\"frame\": %lld, \"time\": %s, \"keyframed\": %s, \"value\": %s}", f == from ? "" : ",",
                        f, jsonTime(t).c_str(), jsonExactNumber(keyed).c_str(), jsonExactNumber(value).c_str());
        else
            std::printf("%10lld %24.17g %24.17g\n", f, keyed, value);
    }
    if (json)
        std::printf("\n  ]\n}\n");
    return 0;
}

} // namespace plexa
