#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWUUID.h>

#include <string>
#include <vector>

class QVDocument;
class QVGLViewer;

/// The base of every canvas tool. The viewer routes the events its tool
/// takes here, draws it over the canvas and asks it how to treat the
/// onscreen controls of the selection.
class QV_EXPORT QVTool : public HKOnScreenControl {
public:
    QVTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVTool() override;

    /// The tool class's identifier (its component's).
    virtual KWUUID getClassID() const = 0;
    virtual std::string getName() const;
    virtual std::string getTooltip() const;
    /// Whether the viewer routes mouse events to the onscreen control under
    /// the pointer (YES), or gives the tool every event.
    virtual bool handlesMousingInOnScreenControls();
    /// Whether the viewer builds the selection's default controls.
    virtual bool displayDefaultOnScreenControls();
    /// Fills the viewer's control list itself; answers whether it did (the
    /// base leaves it to the viewer).
    virtual bool updateOnScreenControls(std::vector<HKOnScreenControl*>& controls);
    virtual void beginWithDocument(QVDocument* document);
    virtual void endWithDocument(QVDocument* document);
    /// Seconds between redisplays while the tool is current; 0 for none.
    virtual double getRefreshInterval();
    /// A double click on the tool's tool-bar button.
    virtual void iconDoubleClick();

protected:
    /// The viewer hosting the tool (its host delegate), or none.
    QVGLViewer* viewer() const;
};
