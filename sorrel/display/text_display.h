// One text item in the parent window.  The text is the caller's: it is
// pointed to, not copied, and must outlive the drawn item's redraws.
//
// A draw keeps the item it made while the item lives and is wanted in the
// same window with the same anchors, font and enhancement: it changes the
// item's text (only when it differs from what the item shows), place and
// look in place and raises it, where a new item would lie; else it makes
// the item anew.
#pragma once

#include <string>

#include "sorrel/display/base_display.h"

class CTextDisplay : public CVellochBaseDisplay {
public:
    void draw() override;
    void reDraw() override;
    void open() override {}
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;

    virtual void setX(DcUnits x) { m_x = x; }
    virtual void setY(DcUnits y) { m_y = y; }
    virtual DcUnits getX() { return m_x; }
    virtual DcUnits getY() { return m_y; }
    virtual void setPos(DcUnits x, DcUnits y) {
        setX(x);
        setY(y);
    }
    virtual void setText(const char* t) { text = t; }
    virtual void setParentAnchor(AnchorPoint a) { m_parentAnchor = a; }
    virtual void setObjAnchor(AnchorPoint a) { m_objAnchor = a; }
    virtual void setAnchors(AnchorPoint parentAnchor, AnchorPoint objAnchor) {
        setParentAnchor(parentAnchor);
        setObjAnchor(objAnchor);
    }
    virtual void setFont(FontId f) { m_font = f; }
    virtual FontId getFont() { return m_font; }
    virtual void setFontNow(FontId f);
    virtual void setBackground(PenId p) { m_background = p; }
    virtual void setTextColor(PenId p) { m_textColor = p; }
    virtual void setTextColorNow(PenId p);
    virtual Item getTextTag() { return tag; }
    const char* getText() const { return text; }
    PenId getTextColor() const { return m_textColor; }
    PenId getBackground() const { return m_background; }

    AnchorPoint getObjAnchor() const { return m_objAnchor; }
    void setEnhancement(EnhanceCommand e) { m_enhCmd = e; }

protected:
    AnchorPoint m_objAnchor = LEFT_BOTTOM;
    const char* text = nullptr;  // not owned
    DcUnits m_x = 0, m_y = 0;
    AnchorPoint m_parentAnchor = LEFT_BOTTOM;
    FontId m_font = 2;
    EnhanceCommand m_enhCmd = CLEAR_ALL_ENHANCEMENTS;  // chosen: plain text until the owner sets it
    PenId m_background = PEN_LIGHT_GREY;
    PenId m_textColor = PEN_BLACK;
    Item tag = 0;  // owned; 0 when none

private:
    // What the item was made with, its identity, and the text it shows.
    struct Made {
        DsWindow parent = 0;
        AnchorPoint parentAnchor = LEFT_BOTTOM, objAnchor = LEFT_BOTTOM;
        FontId font = 0;
        EnhanceCommand enhancement = CLEAR_ALL_ENHANCEMENTS;
        bool operator==(const Made&) const = default;
    };
    Made wanted() { return {getParentWindow(), m_parentAnchor, m_objAnchor, m_font, m_enhCmd}; }
    void forgetItemGone();
    void changeInPlace();

    Made made;
    uint32_t identity = 0;
    DcUnits placedX = 0, placedY = 0;
    std::string shown;
};
