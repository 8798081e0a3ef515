#include "sorrel/display/frame_3d.h"

#include "src/display/display_lock.h"
#include "src/display/window_forwarders.h"

// Destroy and re-create under one hold of the lock: one change on screen.
void CVelloch3DFrame::draw() {
    DisplayListLock lock("CVelloch3DFrame::draw");
    if (!isParentValid()) return;
    destroyObject(windowTag);
    const DsWindow parent = getParentWindow();
    windowTag = m_x != -1 ? createWindow(parent, m_x, m_y, m_w, m_h)
                          : createWindow(parent, 0, 0, queryWidth(parent), queryHeight(parent));
    background(windowTag, m_backgroundColor);
    setAnchor(windowTag, LEFT_TOP);
    // The far edges on the window's last column and row: one further lies
    // outside it, where the light edge would never show.
    const DcUnits w = DcUnits(queryWidth(windowTag) - 1), h = DcUnits(queryHeight(windowTag) - 1);
    const DcUnits dark[] = {0, h, 0, 0, w, 0};
    pen(drawLines(windowTag, dark, 3), m_frameDarkColor);
    const DcUnits light[] = {0, h, w, h, w, 0};
    pen(drawLines(windowTag, light, 3), m_frameLightColor);
}

void CVelloch3DFrame::close() {
    destroyObject(windowTag);
    windowTag = 0;
}

void CVelloch3DFrame::hide() { ::hide(windowTag); }
void CVelloch3DFrame::show() { ::show(windowTag); }
void CVelloch3DFrame::raise() { dsRaise(windowTag); }
