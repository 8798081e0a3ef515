// A label and a value that show an object, and the focusable value field
// of the settings screens, framed and lit while it has the focus.
#pragma once

#include <string>

#include "sorrel/basic/base_obj.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/frame_3d.h"
#include "sorrel/display/text_display.h"

class CTextualObjDisplay : public CVellochBaseDisplay {
public:
    CTextualObjDisplay();

    void draw() override;
    void reDraw() override;
    void open() override;
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;
    void setpParentWindow(DsObject* parent) override;

    virtual void setpData(IObj* o, ISubject* s);
    virtual void setpData(CBaseObj* b) { setpData(static_cast<IObj*>(b), static_cast<ISubject*>(b)); }
    virtual void open(CBaseObj* b) {
        setpData(b);
        open();
    }
    virtual void open(IObj* o, ISubject* s) {
        setpData(o, s);
        open();
    }
    // The object's text; an empty one (or none) is one space, so that the
    // value always has an item.
    virtual const char* buildString();
    virtual const char* buildNameString();
    virtual const char* buildLabelString();

    CTextDisplay label;
    CTextDisplay value;

protected:
    IObj* pObj = nullptr;          // not owned
    ISubject* pSubject = nullptr;  // not owned, watched while open

private:
    // The texts the items point to: the object's own text lasts only to
    // its next call.
    std::string labelText;
    std::string valueText;
};

// The frame around a value item with a margin of 3, as wide as the widest
// value so far (width, which grows only), x by the value's anchor.
void fitFrameAroundValue(CVelloch3DFrame& frame, CTextDisplay& value, DcUnits& width, DcUnits above,
                         DcUnits extraHeight);

class CTextualObjFormDisplay : public CTextualObjDisplay, public CFormKeyHandler {
public:
    CTextualObjFormDisplay();

    void draw() override;
    void reDraw() override;
    void open() override;
    void close() override;
    void hide() override;
    void show() override;
    void setpParentWindow(DsObject* parent) override;
    using CTextualObjDisplay::open;
    using CTextualObjDisplay::setpData;

    virtual void setpData(CQzlBaseObj* b) { setpData(b, b, b); }
    virtual void setpData(CQzlBaseObj* b, IObj* o, ISubject* s);
    virtual void setW(DcUnits w) { m_w = w; }
    virtual DcUnits getW() { return m_w; }
    virtual void setHiBackgroundPen(PenId p) { m_hiColor = p; }
    virtual void setLoBackgroundPen(PenId p) { m_loColor = p; }

    bool onGetFocus() override;
    void onLoseFocus() override;
    void onSelectKeyPress() override;

    CVelloch3DFrame frame;

protected:
    bool isDisabled() { return pObj != nullptr && !pObj->getEnabled(); }
    // The value and its frame in the pen.
    void paintLook(PenId p) override;
    void drawLook() override { draw(); }

    DcUnits m_w = 0;
    CQzlBaseObj* pBaseObj = nullptr;  // not owned
};
