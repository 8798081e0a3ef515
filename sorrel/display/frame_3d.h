// A bevelled rectangle: its own window in the parent, the dark edge along
// the top and left, the light edge along the bottom and right.
#pragma once

#include "sorrel/display/base_display.h"

class CVelloch3DFrame : public CVellochBaseDisplay {
public:
    void draw() override;
    void reDraw() override { draw(); }
    void open() override {}
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;

    // Stored only: the next draw uses them.  -1 for x: the whole parent.
    virtual void setX(DcUnits x) { m_x = x; }
    virtual void setY(DcUnits y) { m_y = y; }
    virtual void setW(DcUnits w) { m_w = w; }
    virtual void setH(DcUnits h) { m_h = h; }
    virtual void setPos(DcUnits x, DcUnits y) {
        setX(x);
        setY(y);
    }
    virtual void setBackground(PenId p) { m_backgroundColor = p; }
    virtual void setFrameColors(PenId dark, PenId light) {
        m_frameDarkColor = dark;
        m_frameLightColor = light;
    }

    Item getWindowTag() const { return windowTag; }

protected:
    DcUnits m_x = -1, m_y = -1, m_w = -1, m_h = -1;
    PenId m_backgroundColor = PEN_LIGHT_GREY;
    PenId m_frameDarkColor = PEN_DARK_GREY;
    PenId m_frameLightColor = PEN_WHITE;
    Item windowTag = 0;  // owned; 0 when not drawn
};
