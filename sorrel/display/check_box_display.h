// Check boxes: the 12 x 12 bevelled box with its tick, the form field bound
// to a boolean, and the field bound to one element of a boolean array
// chosen by an index object.  A field without its object refuses the
// focus, shows no value and ignores select.
#pragma once

#include "sorrel/basic/base_obj.h"
#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/frame_3d.h"
#include "sorrel/display/text_display.h"

class CVellochCheckBoxDisplay : public CVelloch3DFrame {
public:
    CVellochCheckBoxDisplay();
    void draw() override;
    // Stores the state and draws the box at once.
    virtual void setState(bool on);
    virtual void setColour(PenId p) { tickColour = p; }

    bool getState() const { return tickState; }

protected:
    bool tickState = false;
    PenId tickColour = PEN_BLACK;
};

// What the two check-box fields share: the label, the box, the looks by
// focus and enabled state, and the object watched.
class CCheckBoxFieldBase : public CVellochBaseDisplay, public CFormKeyHandler {
public:
    CCheckBoxFieldBase();

    void draw() override;
    void reDraw() override;
    void open() override;
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;
    void setpParentWindow(DsObject* parent) override;

    bool onGetFocus() override;
    void onLoseFocus() override;

    CTextDisplay label;
    CVellochCheckBoxDisplay checkBox;

protected:
    // The value shown, false without one.
    virtual bool value() = 0;
    void bind(CBaseObj* o);
    bool enabled() { return pObj != nullptr && pObj->getEnabled(); }
    void paintLook(PenId p) override { checkBox.setBackground(p); }
    void drawLook() override { draw(); }

    PenId m_formColor = PEN_LIGHT_GREY;
    CBaseObj* pObj = nullptr;  // not owned, watched from setpData to close
};

class CCheckBoxFormDisplay : public CCheckBoxFieldBase {
public:
    using CCheckBoxFieldBase::open;
    virtual void open(CBaseObj* o, IScalar<bool>* v) {
        setpData(o, v);
        open();
    }
    virtual void setpData(CBaseObj* o, IScalar<bool>* v) {
        pVal = v;
        bind(o);
    }
    void onSelectKeyPress() override;

protected:
    bool value() override { return pVal != nullptr && pVal->get(); }
    IScalar<bool>* pVal = nullptr;  // not owned
};

class CScrollingCheckBoxFormDisplay : public CCheckBoxFieldBase {
public:
    using CCheckBoxFieldBase::open;
    virtual void open(CBaseObj* o, IArray<bool>* v, CQzlInt32Obj* index) {
        setpData(o, v, index);
        open();
    }
    virtual void setpData(CBaseObj* o, IArray<bool>* v, CQzlInt32Obj* index) {
        pVal = v;
        pIndexInt32Obj = index;
        bind(o);
    }
    void onSelectKeyPress() override;

protected:
    tIndex indexValue() { return pIndexInt32Obj != nullptr ? tIndex(pIndexInt32Obj->get()) : 0; }
    bool value() override { return pVal != nullptr && pVal->get(indexValue()); }
    IArray<bool>* pVal = nullptr;              // not owned
    CQzlInt32Obj* pIndexInt32Obj = nullptr;  // not owned, not watched
};
