#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWUUID.h>

#include <string>
#include <vector>

class QVDocument;
class QVGLViewer;
class QVSceneNode;

/// The settings record of the 3D transform tool: colours and sizes, as its
/// default constructor fills them.
struct QV_EXPORT QVTransform3DToolState {
    QVTransform3DToolState();

    float xAxisColor[4];
    float yAxisColor[4];
    float zAxisColor[4];
    float selectedColor[4];
    float planeColor[4];
    float lineWidth;
    float pickWidth;
    float arrowWidth;
    std::int32_t mode;
    std::int32_t reserved1;
    std::int32_t reserved2;
    float handleSize;
    float sphereRadius;
    float arrowLength;
    float snapAngle;
    float planeSize;
    float coneLength;
    float coneRadius;
    bool showPlanes;
    bool showRings;
    float scale;
};

/// The base of every canvas tool. The viewer routes the events its tool
/// takes here, draws it over the canvas (in film space) and asks it how to
/// treat the onscreen controls of the selection.
///
/// The drag protocol: a press sets hit() and the start point; each drag
/// asks performMouseDragAction for one change and, when it made one, tells
/// the host (notifyChangeDelta); the release always ends the change
/// (notifyChangeDone). A subclass that handles the press itself without the
/// base's mouseDown never sets hit() and handles drags itself too.
///
/// A tool that makes another tool current keeps itself alive across the
/// switch (the switch releases the current tool): it holds a shared
/// reference of itself until the switch has returned.
class QV_EXPORT QVTool : public HKOnScreenControl {
public:
    QVTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVTool() override;

    /// The tool class's identifier (its component's).
    virtual KWUUID getClassID() const = 0;
    virtual std::string getName() const;
    virtual std::string getTooltip() const;
    /// The arrow.
    std::string getDefaultCursor() override;
    /// Whether the viewer routes mouse events to the onscreen control under
    /// the pointer (YES), or gives the tool every event (the base: NO).
    virtual bool handlesMousingInOnScreenControls();
    /// Whether the viewer builds the selection's default controls (the base: NO).
    virtual bool displayDefaultOnScreenControls();
    /// Fills the viewer's control list itself; answers whether it did (the
    /// base leaves it to the viewer).
    virtual bool updateOnScreenControls(std::vector<HKOnScreenControl*>& controls);
    virtual void beginWithDocument(QVDocument* document);
    /// Clears the document whatever the argument.
    virtual void endWithDocument(QVDocument* document);
    /// Seconds between redisplays while the tool is current; 0 for none.
    virtual double getRefreshInterval();
    /// A double click on the tool's tool-bar button.
    virtual void iconDoubleClick();
    /// The edit tool's double click handed over with the node clicked.
    virtual void doubleClick(QVSceneNode* node);
    /// A press a control hands over together with its node (nothing in the base).
    virtual void mouseDownWithNode(const ui::Event& e, QVSceneNode* node);
    /// Used once, then the previous tool comes back (the eyedropper).
    virtual bool isOneShotTool();
    /// The camera tools put their camera back.
    virtual void reset();
    /// The canvas resigned the keyboard or its window deactivated: a gesture
    /// kept going by keys ends here (nothing in the base).
    virtual void focusLost();
    /// Whether the tool takes an Edit menu command (cut:, copy:, paste: …)
    /// now, before the document (the base: never); then validateMenuItem
    /// enables it and performEditCommand does it.
    virtual bool takesEditCommand(const std::string&) { return false; }
    virtual bool performEditCommand(const std::string&) { return false; }

    void mouseMoved(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// One drag step; whether anything changed. The base: YES.
    virtual bool performMouseDragAction(const ui::Event& e);
    /// The pointer's movement since the previous press or drag reaching
    /// this tool, in points: x to the right, y upwards. An event that
    /// carries deltas of its own gives those (y negated).
    double getDeltaX(const ui::Event& e) const;
    double getDeltaY(const ui::Event& e) const;

    /// The first character of a key event (its characters decoded from UTF-8); 0 for none.
    static char32_t firstCharacterOf(const ui::Event& e);

    bool hit() const { return _hit; }
    double startX() const { return _startX; }
    double startY() const { return _startY; }
    QVDocument* document() const { return _doc; }

protected:
    /// The viewer hosting the tool (its host delegate), or none.
    QVGLViewer* viewer() const;
    /// Records e's position as the one the next deltas are taken from.
    void trackPointer(const ui::Event& e);

    QVDocument* _doc = nullptr;
    double _startX = 0.0;
    double _startY = 0.0;
    KWMutex _mutex;
    bool _hit = false;

private:
    double _lastWindowX = 0.0;
    double _lastWindowY = 0.0;
    bool _tracking = false;
};
