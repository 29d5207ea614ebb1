#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

class QVScene;

/// The question asked when a camera or a light is added to a project whose
/// groups are all 2D: should the groups become 3D? Shown as a modal sheet on
/// the scene's document window through the process's interaction
/// (rt::Interaction); one controller per question.
class QV_EXPORT QVConvertSceneTo3DController {
public:
    /// The user's answers.
    enum Answer : int { kCancel = 0, kKeep2D = 1, kSwitchTo3D = 2 };

    /// What adding a camera (type 0) or a light to the scene takes: a scene
    /// with 3D groups (or a 360° project) keeps its groups, one whose
    /// groups are all empty switches to 3D without asking, one without 2D
    /// groups cancels, and otherwise the question is put (getAnswer). No
    /// scene cancels.
    static int checkFor3DScene(QVScene* scene, int type);

    /// `type`: 0 asks about a camera, any other value about a light. The
    /// scene is not owned.
    QVConvertSceneTo3DController(QVScene* scene, int type);
    ~QVConvertSceneTo3DController();

    /// Fills the question and the explanation for the stored type.
    void awakeFromNib();
    /// Runs the question as a sheet on the document window, on the widget
    /// kit's window background, and answers the button pressed; without a document window nothing is shown and the
    /// answer is cancel.
    int getAnswer();

    // Actions of the three buttons: each sets the answer and ends the modal
    // run.
    void cancel();
    void keep2D();
    void switchTo3D();

    int getType() const { return _type; }
    const KWString& getQuestion() const { return _question; }
    const KWString& getMessage() const { return _message; }

private:
    int _type;
    QVScene* _pScene;
    KWString _question;
    KWString _message;
    int _answer = kCancel;
};
