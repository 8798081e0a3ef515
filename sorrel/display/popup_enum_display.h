// An enumerated setting as a value field that opens a list box of its
// choices on select: Up and Down move the highlight with wrap-around,
// select takes the highlighted choice, home closes the box unchanged.
// While the box is open pCurrentEnumPopup points to it; anyone closes it
// through its onLoseFocus.
#pragma once

#include <cstdint>

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/textual_obj_display.h"

// The choice slots of a list box; a longer list is cut to them.
constexpr int POPUP_ENUM_MAX_STRINGS = 10;

class CVellochPopupEnumObjFormDisplay;

class CVellochPopupEnumObjDialog : public CFormKeyHandler {
public:
    CVellochPopupEnumObjDialog() = default;
    explicit CVellochPopupEnumObjDialog(CVellochPopupEnumObjFormDisplay* field) : parent(field) {}

    bool onGetFocus() override;
    void onLoseFocus() override;
    void onNavRightKeyPress() override {}
    void onNavLeftKeyPress() override {}
    void onNavUpKeyPress() override;
    void onNavDownKeyPress() override;
    void onNavHomeKeyPress() override;
    void onSelectKeyPress() override;

    virtual void setpData(CQzlEnumObj* e, const char* const* choices, int32_t count);
    virtual void setpData(CQzlEnumObj* e, const char* const* choices, int32_t count, int32_t offset);
    virtual void draw();
    virtual void setData(DsObject window, FontId f);
    virtual void setHeightWidth(int32_t height, int32_t width);
    virtual void setWidth(int32_t w) { boxWidth = w; }
    virtual void setHeight(int32_t h) { boxHeight = h; }
    virtual void setBoxLines();
    virtual void setAutoHeightWidth();
    virtual void setAutoWidth();
    virtual void setAutoHeight();
    virtual void evaluateValue(bool b);

    CVellochPopupEnumObjFormDisplay* Parent() { return parent; }
    int32_t getIndex() const { return index; }
    int32_t getNumStrings() const { return numStrings; }
    int32_t getBoxHeight() const { return boxHeight; }
    int32_t getBoxWidth() const { return boxWidth; }
    DsWindow getDialogBox() const { return dialogBox; }

private:
    // The highlight stands on one of the choices.
    bool onChoice() const;
    void drawChoice(int i, int y);
    int32_t textWidth(const char* s);

    CQzlEnumObj* enumeration = nullptr;  // not owned
    const char* strings[POPUP_ENUM_MAX_STRINGS] = {};  // the screen's, not copied
    int32_t numStrings = 0;                          // 0 to POPUP_ENUM_MAX_STRINGS
    int32_t m_offset = 0;
    FontId font = 2;
    DsObject parentWindow = 0;
    int32_t index = 0;
    const char* titleString = nullptr;  // the enumeration's
    int32_t fontHeight = 0;
    int32_t boxHeight = 0, boxWidth = 0;
    DsWindow dialogBox = 0;  // owned, with everything drawn in it
    CVellochPopupEnumObjFormDisplay* parent = nullptr;  // the owning field
    DcUnits tlHl[6] = {}, topLeft[12] = {}, brHl[6] = {}, bottomRight[12] = {};
    DsObject tl = 0, tlh = 0, br = 0, brh = 0;
    DsObject titleTag = 0;
};

class CVellochPopupEnumObjFormDisplay : public CTextualObjFormDisplay {
public:
    CVellochPopupEnumObjFormDisplay() : popup(this) {}

    using CTextualObjFormDisplay::setpData;
    virtual void setpData(CQzlEnumObj* e, const char* const* choices, int32_t count);
    virtual void setpData(CQzlEnumObj* e, const char* const* choices, int32_t count, int32_t offset);
    virtual void setDialogData(DsObject window, FontId f);
    virtual void setHeightWidth(int32_t height, int32_t width) { popup.setHeightWidth(height, width); }
    virtual void setAutoHeightWidth() { popup.setAutoHeightWidth(); }
    virtual void evaluateValue(bool b) { popup.evaluateValue(b); }

    // Opens the list box: it takes the focus.
    void onSelectKeyPress() override { popup.setFocus(); }

    CVellochPopupEnumObjDialog& dialog() { return popup; }

private:
    void bindField(CQzlEnumObj* e, const char* const* choices, int32_t count);

    CQzlEnumObj* enumeration = nullptr;  // not owned
    CVellochPopupEnumObjDialog popup;     // the list box, the field's own
    const char* strings[POPUP_ENUM_MAX_STRINGS] = {};
    int32_t numStrings = 0;
    DsObject parentWindow = 0;
};
