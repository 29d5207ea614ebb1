#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QVScene;
class TXTextLayout;
class TXTextStyle;

/// Posted on the default notification centre when a text undo record other
/// than a deletion's is swapped.
TX_EXPORT extern const char* const kNtfyTextUndo;

/// The undo record of a text layer's text: the string, the style list and
/// runs, the paragraphs, the kerning and the selection, as they were when it
/// was made. Swap exchanges them with the layer's, so the same call undoes
/// and redoes; one record made at the start of a run of typing undoes the
/// whole run.
///
/// The record finds its layer by identifier in its scene and does nothing
/// once the layer is gone or is no text layer.
class TX_EXPORT TXTextLayoutUndo : public QVUndoAction {
public:
    TXTextLayoutUndo(TXTextLayout* layer, int kind, const KWString& name = KWString());
    ~TXTextLayoutUndo() override;

    void Swap() override;

private:
    struct State;
    static std::unique_ptr<State> capture(TXTextLayout& layer);
    static void restore(TXTextLayout& layer, State& state);

    QVScene* _scene = nullptr;
    TXTextLayout* _sceneless = nullptr;
    std::unique_ptr<State> _state;
};
