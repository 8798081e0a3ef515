#include "sorrel/display/frame_3d.h"

#include "sorrel/display/display_driver.h"

// Destroy and re-create under one hold of the lock: one change on screen.
void CVelloch3DFrame::draw() {
    DrawingLock lock("CVelloch3DFrame::draw");
    DisplayDriver& d = widgetDisplay();
    if (!isParentValid()) return;
    d.destroyObject(windowTag);
    const DsWindow parent = getParentWindow();
    windowTag = m_x != -1 ? d.createWindow(parent, m_x, m_y, m_w, m_h)
                          : d.createWindow(parent, 0, 0, d.queryWidth(parent), d.queryHeight(parent));
    d.background(windowTag, m_backgroundColor);
    d.setAnchor(windowTag, LEFT_TOP);
    // The far edges on the window's last column and row: one further lies
    // outside it, where the light edge would never show.
    const DcUnits w = DcUnits(d.queryWidth(windowTag) - 1), h = DcUnits(d.queryHeight(windowTag) - 1);
    const DcUnits dark[] = {0, h, 0, 0, w, 0};
    d.pen(d.drawLines(windowTag, dark, 3), m_frameDarkColor);
    const DcUnits light[] = {0, h, w, h, w, 0};
    d.pen(d.drawLines(windowTag, light, 3), m_frameLightColor);
}

void CVelloch3DFrame::close() {
    widgetDisplay().destroyObject(windowTag);
    windowTag = 0;
}

void CVelloch3DFrame::hide() { widgetDisplay().hide(windowTag); }
void CVelloch3DFrame::show() { widgetDisplay().show(windowTag); }
void CVelloch3DFrame::raise() { widgetDisplay().raise(windowTag); }
