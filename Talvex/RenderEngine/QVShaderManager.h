#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWSpinLock.h>

#include <cstring>
#include <map>

class RSShader;

/// The process-wide store of GPU shader programs by name. The manager owns
/// the shaders (it deletes them when replaced or purged), not the names:
/// names are kept by pointer, so callers pass strings that live for the
/// process (literals). Every access takes the manager's spin lock; the
/// shaders themselves are used on the thread whose context is current.
/// The graphics library's purge (RSPurgeAll) empties the store; users add
/// their shaders again on next use.
class QV_EXPORT QVShaderManager : public KWSingleton {
public:
    /// The manager, made on the first call (once, whichever threads ask).
    static QVShaderManager* getInstance();
    ~QVShaderManager() override;

    /// Stores shader under name; a different shader stored under that name
    /// before is deleted. Adding the shader already stored there keeps it.
    void addShader(const char* name, RSShader* shader);
    /// The shader stored under name, or null.
    RSShader* getShader(const char* name);
    /// Deletes every stored shader and empties the store.
    void purgeAll();

private:
    QVShaderManager();

    struct NameLess {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    KWSpinLock lock;
    std::map<const char*, RSShader*, NameLess> shaders;
};
