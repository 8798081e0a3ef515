// The push button and tab of the forms (a bevelled frame with a title that
// runs a callout on select) and the name editor's character button, which
// appends its own text to the string being edited.
#pragma once

#include "qzl/fpanel/fp2_table.h"
#include "sorrel/basic/simple_string_obj.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/frame_3d.h"
#include "sorrel/display/text_display.h"

// Ticks the pressed look of a push button stays on the screen.
constexpr int BUTTON_PRESS_TICKS = 17;

// The window reaches a button as a display, the focus and select keys reach it as a key handler.
// The edge and title are held by value and never registered themselves, so each display call has
// to be forwarded to both here.
class CVellochButtonDisplay : public CVellochBaseDisplay, public CFormKeyHandler {
public:
    // The choice matters on select: a button springs back after its callout, a tab stays pressed.
    enum ButtonType { button = 0, tab = 1 };
    typedef void (*Callout)(CVellochButtonDisplay*);

    CVellochButtonDisplay();
    CVellochButtonDisplay(Callout c, const char* text, ButtonType use, DcUnits w, DcUnits h, DcUnits x, DcUnits y);
    CVellochButtonDisplay(Callout c, const char* text, ButtonType use, DcUnits w, DcUnits h, DcUnits x, DcUnits y,
                          PenId background, PenId light, PenId dark, PenId textColor);
    virtual ~CVellochButtonDisplay() = default;

    void draw() override;
    // A notification from a watched subject therefore repaints the edge and the title in full.
    void reDraw() override { draw(); }
    void open() override {}
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;
    void setpParentWindow(DsObject* parent) override;

    virtual const char* getLabel() { return displayString; }
    virtual void setDimensions(DcUnits width, DcUnits height);
    virtual void setPosition(DcUnits px, DcUnits py);
    virtual void setTextPosition(DcUnits tx, DcUnits ty);
    virtual void setText(const char* text);
    virtual void setTextColor(PenId p);
    virtual void setBackgroundColor(PenId p);
    virtual void setColors(PenId back, PenId lightPen, PenId darkPen, PenId text);
    // Only stores the pens; nothing is repainted by this call.
    virtual void setHighlightColors(PenId hi, PenId lo) {
        m_hiColor = hi;
        m_loColor = lo;
    }
    // While this is off, as it is at first, gaining the focus leaves the button's colours
    // unchanged.
    virtual void highlightEnable(bool on) { highlight = on; }
    virtual void setpData(const char* text, Callout c);
    virtual void setpData(const char* text, Callout c, const Fp2_AFPtr* af);
    // The same point is used on the parent and on the text, so a centre anchor measures the
    // title's position from the parent's centre. It replaces the LEFT_TOP set by placeTitle().
    virtual void setAnchors(AnchorPoint a) { m_buttonTitle.setAnchors(a, a); }
    virtual void setFont(FontId font);
    virtual void setButtonUse(ButtonType use) { buttonUse = use; }
    virtual const Fp2_AFPtr* getEditAFUN() { return AFUN_edit; }
    virtual const Fp2_AFPtr* getFormatAFUN() { return AFUN_format; }

    bool onGetFocus() override;
    void onLoseFocus() override;
    void onSelectKeyPress() override;

    CVelloch3DFrame& edge() { return m_buttonEdge; }
    CTextDisplay& title() { return m_buttonTitle; }

protected:
    void setLook(PenId p);
    void placeTitle(const char* text);
    void paintLook(PenId p) override;
    void drawLook() override { draw(); }

    // A second copy of the base's m_parent. setpParentWindow() sets both, and they must stay
    // equal.
    DsObject* parentWindow = nullptr;  // not owned
    CVelloch3DFrame m_buttonEdge;
    CTextDisplay m_buttonTitle;
    // The pointer is kept, not the characters, so the text must outlive its use here: select and
    // centring on the character button read it later.
    const char* displayString = nullptr;  // not owned
    Callout callout = nullptr;
    DcUnits w = 0, h = 0, x = 0, y = 0;
    // Holds the last setTextPosition() values only; placeTitle() and the centring in setPosition()
    // do not update it.
    DcUnits textX = 0, textY = 0;
    PenId background = PEN_CLEARED, light = PEN_CLEARED, dark = PEN_CLEARED, textColor = PEN_CLEARED;
    // Kept besides the title's own font because the character button measures its cell with it.
    FontId f = 0;
    bool highlight = false;
    ButtonType buttonUse = button;
    // The button only stores these two and hands them out through the getters; its own drawing and
    // select do not use them.
    const Fp2_AFPtr* AFUN_format = nullptr;
    const Fp2_AFPtr* AFUN_edit = nullptr;
};

// Shares the drawing and setters of the push button but replaces what select does, so a callout
// given through the inherited setpData() is stored and never run by select.
class CVellochAlphaButtonDisplay : public CVellochButtonDisplay {
public:
    CVellochAlphaButtonDisplay() = default;
    CVellochAlphaButtonDisplay(CSimpleStringObj* s, const char* text, DcUnits w, DcUnits h, DcUnits x, DcUnits y);
    CVellochAlphaButtonDisplay(CSimpleStringObj* s, const char* text, DcUnits w, DcUnits h, DcUnits x, DcUnits y,
                               PenId background, PenId light, PenId dark, PenId textColor);

    // Centres the first character of the text in the frame.
    void setPosition(DcUnits px, DcUnits py) override;
    bool onGetFocus() override;
    void onSelectKeyPress() override;
    using CVellochButtonDisplay::setpData;
    // A literal nullptr as second argument is ambiguous between this overload and the callout one;
    // pass a typed pointer.
    virtual void setpData(const char* text, CSimpleStringObj* s);

protected:
    // The focused pen or the plain one, whatever the highlight.
    void paintLook(PenId p) override { setLook(p); }

    // May be null, in which case select does nothing.
    CSimpleStringObj* stringObj = nullptr;  // not owned

private:
    void configure(CSimpleStringObj* s, const char* text, DcUnits w, DcUnits h, DcUnits x, DcUnits y);
};
