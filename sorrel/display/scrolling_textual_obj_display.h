// The elements of an array object, one a line, in a window of lines that
// follows the array's current element; and its focusable form field.
#pragma once

#include <string>

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/display/textual_obj_display.h"

// The longest text the list builds, in characters.
constexpr size_t SCROLLING_TEXT_SIZE = 3000;
constexpr int SCROLLING_MAX_LINES = 25;

class CScrollingTextualObjDisplay : public CTextualObjDisplay {
public:
    CScrollingTextualObjDisplay() = default;
    CScrollingTextualObjDisplay(int startIndex, int lines);

    using CTextualObjDisplay::setpData;
    virtual void setpData(IArrayObj* a, IObj* o, ISubject* s);
    void setStartIndex(int i) {
        if (i >= 0) m_startIndex = i;
    }
    void setLines(int n) {
        if (n >= 1 && n <= SCROLLING_MAX_LINES) m_displayLines = n;
    }
    int getStartIndex() const { return m_startIndex; }

    const char* buildString() override;
    const char* buildNameString() override;
    const char* buildLabelString() override;

protected:
    IArrayObj* pArrayObj = nullptr;  // not owned
    int m_displayLines = 10;
    int m_startIndex = 0;
    std::string valueString;  // below SCROLLING_TEXT_SIZE characters
};

class CScrollingTextualObjFormDisplay : public CScrollingTextualObjDisplay, public CFormKeyHandler {
public:
    CScrollingTextualObjFormDisplay();

    void draw() override;
    void open() override;
    void close() override;
    void hide() override;
    void show() override;
    void setpParentWindow(DsObject* parent) override;
    using CScrollingTextualObjDisplay::open;
    using CScrollingTextualObjDisplay::setpData;

    virtual void setW(DcUnits w) { m_w = w; }
    virtual DcUnits getW() { return m_w; }
    virtual void setHiBackgroundPen(PenId p) { m_hiColor = p; }
    virtual void setLoBackgroundPen(PenId p) { m_loColor = p; }
    // The index object's minimum is the first line shown, its maximum the
    // number of lines.
    virtual void setpData(IArrayObj* a, IObj* o, ISubject* s, CQzlInt32Obj* index);
    void setRHSFlag(bool f) { RHSflag = f; }
    void setLHSFlag(bool f) { LHSflag = f; }

    bool onGetFocus() override;
    void onLoseFocus() override;
    void onSelectKeyPress() override;

    CVelloch3DFrame frame;

protected:
    bool isDisabled() { return pObj != nullptr && !pObj->getEnabled(); }
    // The value and its frame in the pen.
    void paintLook(PenId p) override;
    void drawLook() override { draw(); }

    CQzlInt32Obj* pIndexObj = nullptr;  // not owned
    DcUnits m_w = 0;
    bool RHSflag = false;  // stored, without effect
    bool LHSflag = false;  // stored, without effect
};
