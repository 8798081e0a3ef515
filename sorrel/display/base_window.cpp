/*
 * Keeps a table of widgets and passes each drawing call on to them in slot order, then marks the
 * window's focus with a frame item. open() lays out, registers and opens the widgets, and close()
 * empties the table for the next open(). The focus methods share pCurrentWindow and rebuild the
 * frame through replaceFrame().
 */
#include "sorrel/display/base_window.h"

#include "sorrel/display/display_globals.h"
#include "sorrel/display/display_driver.h"

void CVellochBaseWindow::registerDisplay(CVellochBaseDisplay* d) {
    if (d == nullptr) return;
    // Takes the first slot that is empty or already holds d. Slots fill from the front and are
    // emptied together, so a display registered twice keeps its one slot. With all 64 taken, a
    // further display is ignored.
    for (IDisplay*& slot : pDisplay) {
        if (slot != nullptr && slot != d) continue;
        slot = d;
        d->setpParentWindow(getpParentWindow());
        return;
    }
}

void CVellochBaseWindow::setFrameColors(PenId hi, PenId lo) {
    m_frameHiColor = hi;
    m_frameLoColor = lo;
}

void CVellochBaseWindow::open() {
    layout();
    registerDisplays();
    for (IDisplay* d : pDisplay)
        if (d != nullptr) d->open();
}

void CVellochBaseWindow::close() {
    widgetDisplay().destroyObject(frame);
    frame = 0;
    for (IDisplay*& d : pDisplay) {
        if (d != nullptr) d->close();
        d = nullptr;
    }
}

void CVellochBaseWindow::draw() {
    widgetDisplay().background(frame, m_background);
    for (IDisplay* d : pDisplay)
        if (d != nullptr) d->draw();
    if (isCurrentWindow(this))
        onGetFocus();
    else
        onLoseFocus();
}

void CVellochBaseWindow::reDraw() {
    for (IDisplay* d : pDisplay)
        if (d != nullptr) d->reDraw();
}

void CVellochBaseWindow::hide() {
    for (IDisplay* d : pDisplay)
        if (d != nullptr) d->hide();
    widgetDisplay().hide(frame);
}

void CVellochBaseWindow::show() {
    for (IDisplay* d : pDisplay)
        if (d != nullptr) d->show();
    widgetDisplay().show(frame);
}

void CVellochBaseWindow::raise() {
    widgetDisplay().raise(getParentWindow());
    // The frame is raised before the displays, so they end up above it.
    widgetDisplay().raise(frame);
    for (IDisplay* d : pDisplay)
        if (d != nullptr) d->raise();
    widgetDisplay().show(frame);
}

void CVellochBaseWindow::replaceFrame(int16_t width, PenId p) {
    widgetDisplay().destroyObject(frame);
    // The tag is cleared before the parent test, so a missing parent leaves 0 and not the tag of a
    // destroyed item.
    frame = 0;
    if (!isParentValid()) return;
    frame = widgetDisplay().drawVarFrame(getParentWindow(), width);
    widgetDisplay().pen(frame, p);
}

bool CVellochBaseWindow::onGetFocus() {
    replaceFrame(3, m_frameHiColor);
    raise();
    return true;
}

void CVellochBaseWindow::onLoseFocus() {
    replaceFrame(1, m_frameLoColor);
    pCurrentWindow = nullptr;
}

bool CVellochBaseWindow::setFocus() {
    // The old window must lose the focus first: the base onLoseFocus() clears pCurrentWindow,
    // which would wipe out the new value if it ran after the assignment.
    if (pCurrentWindow != nullptr) pCurrentWindow->onLoseFocus();
    pCurrentWindow = this;
    pCurrentEventHandler = this;
    onGetFocus();
    return true;
}
