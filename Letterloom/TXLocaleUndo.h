#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <string>

class QVScene;

/// The undo record of a text generator's locale change: the identifier of
/// the locale that stood before ("en_US"). Swap gives the generator (found
/// by its object identifier in the scene) that locale through setLocale and
/// keeps the one it replaced for the next Swap.
///
/// While a Swap runs, generators record no new locale step (isSwapping).
class TX_EXPORT TXLocaleUndo : public QVUndoAction {
public:
    TXLocaleUndo(QVScene* scene, std::uint32_t objectID, const std::string& localeIdentifier);

    void Swap() override;

    const std::string& getLocaleIdentifier() const { return _localeIdentifier; }
    /// True on the thread that is running a Swap.
    static bool isSwapping();

private:
    QVScene* _scene;
    std::string _localeIdentifier;
};
