#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>

/// The process-wide preference store. Made on first use by the application's
/// start-up; making it tells the application object where the shared content
/// folder lies.
class QV_EXPORT QVPreferenceManager : public KWSingleton {
public:
    /// The one store, made on the first call (from any thread).
    static QVPreferenceManager* Instance();

    /// The store once made; null before.
    static QVPreferenceManager* _instance;

    ~QVPreferenceManager() override;

private:
    QVPreferenceManager();
};
