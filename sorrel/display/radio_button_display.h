// Radio buttons: the small circle with a dot when selected, drawn straight
// into the parent window, and the form field that stands for one value of
// a shared enumerated setting.  A group is only its buttons sharing the
// value object; each redraws itself when the object notifies.  A field
// without its object refuses the focus, shows no dot and ignores select.
#pragma once

#include <cstdint>

#include "sorrel/basic/base_obj.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/text_display.h"

typedef int32_t tEnum;

class CVellochRadioButtonDisplay : public CVellochBaseDisplay {
public:
    void draw() override;
    void reDraw() override { draw(); }
    void open() override {}
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;

    virtual void setX(DcUnits x) { m_x = x; }
    virtual void setY(DcUnits y) { m_y = y; }
    virtual void setW(DcUnits w) { m_w = w; }
    virtual void setH(DcUnits h) { m_h = h; }
    virtual void setPos(DcUnits x, DcUnits y) {
        setX(x);
        setY(y);
    }
    virtual void setBackground(PenId p) { m_backgroundColor = p; }
    virtual void setFrameColors(PenId light, PenId dark) {
        m_frameLightColor = light;
        m_frameDarkColor = dark;
    }
    // Stores the state and draws at once.
    virtual void setState(bool selected);

    bool getState() const { return buttonState; }

protected:
    DcUnits m_x = -1, m_y = -1;
    DcUnits m_w = -1, m_h = -1;  // stored only
    PenId m_backgroundColor = PEN_LIGHT_GREY;
    PenId m_frameDarkColor = PEN_DARK_GREY, m_frameLightColor = PEN_WHITE;  // stored only
    bool buttonState = false;
    DsObject circleTag = 0, buttonTag = 0, backgroundTag = 0;  // owned

private:
    DsObject polyline(const DcUnits* points, int16_t n, PenId p);
};

class CRadioButtonFormDisplay : public CVellochBaseDisplay, public CFormKeyHandler {
public:
    CRadioButtonFormDisplay();

    void draw() override;
    void reDraw() override;
    void open() override;
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;
    void setpParentWindow(DsObject* parent) override;

    virtual void open(CBaseObj* o, IScalar<int>* v, tEnum target) {
        setpData(o, v, target);
        open();
    }
    virtual void setpData(CBaseObj* o, IScalar<int>* v, tEnum target);

    bool onGetFocus() override;
    void onLoseFocus() override;
    void onSelectKeyPress() override;

    CTextDisplay label;
    CVellochRadioButtonDisplay radioButton;

protected:
    bool enabled() { return pObj != nullptr && pObj->getEnabled(); }
    bool selected() { return pVal != nullptr && pVal->get() == m_targetValue; }
    void paintLook(PenId p) override { radioButton.setBackground(p); }
    void drawLook() override { draw(); }

    PenId m_formColor = PEN_LIGHT_GREY;
    tEnum m_targetValue = 0;
    CBaseObj* pObj = nullptr;     // not owned, watched from setpData to close
    IScalar<int>* pVal = nullptr;  // not owned
};
