// The axes of the graphs: a widget that draws the graticule (ten divisions,
// eleven lines), the reference markers and the annotation texts in its
// parent window, a mapping of a value to a pixel offset inside the plot
// area, and a subject that tells the trace and marker displays of every
// redraw.  A reference-scale axis derives its range on every use from three
// value objects (reference, scale per division, reference position), which
// it watches and redraws on.
#pragma once

#include "sorrel/basic/base_obj.h"
#include "sorrel/display/base_display.h"
#include "sorrel/display/text_display.h"
#include "sorrel/display/textual_obj_display.h"

template <typename Units>
class IGraphAxis {
public:
    // The offset of the value inside the plot area.
    virtual Units convert(double value) = 0;
    virtual double getMin() = 0;
    virtual double getMax() = 0;

protected:
    ~IGraphAxis() = default;
};

class CBaseAxis : public CVellochBaseDisplay, public IGraphAxis<short>, public CSimpleSubject {
public:
    ~CBaseAxis() override = default;

    void draw() override = 0;
    void reDraw() override = 0;
    void open() override = 0;
    void close() override = 0;
    void hide() override = 0;
    void show() override = 0;
    void raise() override = 0;
    virtual void setWindowPad(int left, int right, int top, int bottom) {
        leftPad = left;
        rightPad = right;
        topPad = top;
        bottomPad = bottom;
    }
    // Takes effect at the next draw.
    virtual void setAxisColor(PenId p) { axisPen = p; }

protected:
    int leftPad = 40;
    int rightPad = 10;
    int topPad = 10;
    int bottomPad = 10;
    PenId axisPen = PEN_GREY;
};

// The plot area of a parent window, its size read anew on every use.
struct PlotArea {
    DcUnits w, h;    // plot width and height
    DcUnits xR, yB;  // right and bottom edge in the parent
};

class CRefScaleLinearAxis : public CBaseAxis {
public:
    CRefScaleLinearAxis() = default;
    ~CRefScaleLinearAxis() override { stopWatching(); }

    virtual void open(IScalar<double>* refVal, CBaseObj* refObj, IScalar<double>* scaleVal, CBaseObj* scaleObj,
                      IScalar<int>* positionVal, CBaseObj* positionObj);
    virtual void setpData(IScalar<double>* refVal, CBaseObj* refObj, IScalar<double>* scaleVal, CBaseObj* scaleObj,
                          IScalar<int>* positionVal, CBaseObj* positionObj);

    // Watches the three objects.
    void open() override;
    // Destroys the graticule and markers and stops watching; the annotation
    // texts stay.
    void close() override;
    // The graticule only: markers and annotations stay as they are.
    void hide() override;
    void show() override;
    void raise() override {}
    // By the reference position: 1 the reference at the top (Y) or right
    // (X) end, 2 in the middle, 3 at the bottom (left) end; any other, or
    // an object missing, gives 0.0 to 0.0.
    double getMin() override;
    double getMax() override;

    void update(ISubject*) override { reDraw(); }

protected:
    PlotArea plotArea();
    // The reference position; 0 without its object (chosen).
    int position() { return pRefPositionVal != nullptr ? pRefPositionVal->get() : 0; }
    // The offset of a value along a plot size of `size` pixels, 0 at the
    // minimum (at the maximum when fromMax), clamped to 0 ... size; 0
    // without a valid parent or range.
    DcUnits offset(double value, DcUnits size, bool fromMax);
    // Graticule line i from (x0, y0) to (x1, y1), in the axis pen.
    void drawGraticuleLine(int i, DcUnits x0, DcUnits y0, DcUnits x1, DcUnits y1);

    IScalar<double>* pRefVal = nullptr;          // not owned
    CBaseObj* pRefObj = nullptr;                 // not owned, watched while open
    IScalar<double>* pScalePerDivVal = nullptr;  // not owned
    CBaseObj* pScalePerDivObj = nullptr;         // not owned, watched while open
    IScalar<int>* pRefPositionVal = nullptr;     // not owned
    CBaseObj* pRefPositionObj = nullptr;         // not owned, watched while open
    Item graticule[11] = {};                     // owned; index 0 at the top (Y) or left (X)
    Item ticks[2] = {};                          // owned; the Y axis's left and right markers
};

class CRefScaleLinearYAxis : public CRefScaleLinearAxis {
public:
    ~CRefScaleLinearYAxis() override { stopWatching(); }

    using CRefScaleLinearAxis::open;
    virtual void openAnnotation();
    virtual void drawAnnotation();
    virtual void reDrawAnnotation();

    // Horizontal lines, then the annotations and markers.
    void draw() override;
    // The annotations and the two markers at the reference, then tells the
    // observers.
    void reDraw() override;
    void open() override;
    // 0 at the top of the plot area (the maximum), its height at the bottom.
    DcUnits convert(double value) override { return offset(value, plotArea().h, true); }

    CTextualObjDisplay ref_annot;
    CTextualObjDisplay scalePerDiv_annot;

private:
    void drawTick(int k, DcUnits xEdge, int outward, DcUnits yr);
};

// Bytes of the X annotation's text, terminator included.
inline constexpr int kXAnnotationSize = 128;

class CRefScaleLinearXAxis : public CRefScaleLinearAxis {
public:
    ~CRefScaleLinearXAxis() override { stopWatching(); }

    using CRefScaleLinearAxis::open;
    virtual void openAnnotation();
    virtual void drawAnnotation();
    virtual void reDrawAnnotation();

    // Vertical lines, then the annotation.
    void draw() override;
    // The annotation, then tells the observers.
    void reDraw() override;
    void open() override;
    // 0 at the left of the plot area (the minimum).
    DcUnits convert(double value) override { return offset(value, plotArea().w, false); }

    CTextDisplay annot;

private:
    // "reference (scale per division)", this axis's own: another task may
    // redraw another axis meanwhile.
    char text[kXAnnotationSize] = "";
};
