#pragma once

// The subcommands of plexa: one source file each, dispatched by name.

#include <string>
#include <vector>

struct CMTime;
class QVApplication;
class QVChannelBase;
class QVDocument;
class QVObjectManipulator;
class QVScene;

namespace plexa {

class HeadlessSession;

/// A subcommand: takes its own arguments (after the command name) and
/// returns the exit code.
struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
    void (*printUsage)();
};

/// The table of subcommands, ending with a null name.
const Command* commands();
/// The subcommand called name, or null.
const Command* findCommand(const char* name);

int typesCommand(int argc, char** argv);
void typesUsage();
int fontsCommand(int argc, char** argv);
void fontsUsage();
/// Starts the engine without its interface (the performance switch from the
/// user defaults) as the process's application; false, the reason on
/// standard error, when it does not start.
bool startHeadlessEngine(QVApplication& application);
int glInfoCommand(int argc, char** argv);
void glInfoUsage();
int infoCommand(int argc, char** argv);
void infoUsage();
int convertCommand(int argc, char** argv);
void convertUsage();
int describeCommand(int argc, char** argv);
void describeUsage();
int importCommand(int argc, char** argv);
void importUsage();
int renderCommand(int argc, char** argv);
void renderUsage();
int valuesCommand(int argc, char** argv);
void valuesUsage();
int newCommand(int argc, char** argv);
void newUsage();
int presetsCommand(int argc, char** argv);
void presetsUsage();
int vaultCommand(int argc, char** argv);
void vaultUsage();
int collectCommand(int argc, char** argv);
void collectUsage();
int outlineCommand(int argc, char** argv);
void outlineUsage();
int pluginsCommand(int argc, char** argv);
void pluginsUsage();

/// Opens the project FILE into document (inside a running headless session,
/// whose interaction it ends) and finds in its scene the node KEY names, by
/// identifier or, failing that, by name. Returns 0 with *object set, or
/// reports on stderr and returns the exit code: 3 for a project it cannot
/// read, 2 for no such object.
int openSceneObject(QVDocument& document, HeadlessSession& session, const char* file, const std::string& key,
                    QVObjectManipulator** object);
/// Opens the project FILE into document (inside a running headless session,
/// whose interaction it ends) and answers its scene; null after reporting
/// why on stderr (the command then exits 3).
QVScene* openHeadlessProject(QVDocument& document, HeadlessSession& session, const char* file);
/// Saves document as the project OUT (its folder made first): 0, or 4 after
/// reporting why on stderr.
int saveProjectTo(QVDocument& document, const char* out);
/// A scene node (or an object registered with the scene) by its
/// identifier or, failing that, a scene node by name (depth first, roots in
/// order); null when none.
QVObjectManipulator* findObject(QVScene& scene, const std::string& key);
/// The channel below `root` at a path of identifiers or names joined by "/"
/// ("1/100/101/1" or "Properties/Transform/Position/X"); null when a level
/// is missing.
QVChannelBase* findChannel(QVChannelBase* root, const std::string& path);
int inspectCommand(int argc, char** argv);
void inspectUsage();
int probeCommand(int argc, char** argv);
void probeUsage();
int glyphCommand(int argc, char** argv);
void glyphUsage();
int extrudeCommand(int argc, char** argv);
void extrudeUsage();
int openCommand(int argc, char** argv);
int materialCommand(int argc, char** argv);
void materialUsage();
void openUsage();
int relinkCommand(int argc, char** argv);
void relinkUsage();
int playCommand(int argc, char** argv);
void playUsage();
int audioCommand(int argc, char** argv);
void audioUsage();
int textCommand(int argc, char** argv);
void textUsage();
int shareCommand(int argc, char** argv);
void shareUsage();
int sampleCommand(int argc, char** argv);
void sampleUsage();
int rigCommand(int argc, char** argv);
void rigUsage();
int editCommand(int argc, char** argv);
void editUsage();
int flowCommand(int argc, char** argv);
void flowUsage();
int libraryCommand(int argc, char** argv);
void libraryUsage();
int templatesCommand(int argc, char** argv);
void templatesUsage();
int markersCommand(int argc, char** argv);
void markersUsage();
int curvesCommand(int argc, char** argv);
void curvesUsage();
int trackCommand(int argc, char** argv);
void trackUsage();
int qualityCommand(int argc, char** argv);
void qualityUsage();
int templateCommand(int argc, char** argv);
void templateUsage();
int thumbnailsCommand(int argc, char** argv);
void thumbnailsUsage();
int waveformCommand(int argc, char** argv);
void waveformUsage();
/// Runs the window program (plexa-app, beside this one) with the arguments
/// and answers its exit status.
int runWindowProgram(const char* command, const std::vector<std::string>& arguments);

/// The text as a JSON string literal, quotes included.
std::string jsonText(const std::string& text);
/// 4, after saying why on standard error, when a command that writes `out`
/// from `in` must not: `out` is `in` itself (the same file under any name),
/// or it exists and `overwrite` is off; else 0.
int refuseOutput(const char* in, const char* out, bool overwrite);

/// A double for a JSON report with all 17 significant digits, so that it
/// reads back bit for bit; null for a value JSON cannot carry.
std::string jsonExactNumber(double value);

/// A time for a JSON report: {"seconds": S, "value": "V/T"}; null for a time
/// that is not a number (invalid or indefinite).
std::string jsonTime(const CMTime& t);

/// The path made absolute and normal; the path as given when that fails.
std::string absolutePath(const char* path);

/// The frame number a time falls in (0-based).
long long frameAt(const QVScene& scene, const CMTime& time);

/// The host render depth of bits per channel.
int depthCode(int bitsPerChannel);

/// A number with six significant digits, for the text of a report.
std::string shortNumber(double v);

/// Reads a whole text as a finite number; false for no text, trailing
/// characters or a number out of range.
bool readFiniteNumber(const char* text, double& value);

} // namespace plexa
