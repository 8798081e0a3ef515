/*
 * Sets up the form's own frame and title, then registers the fields so that both drawing and
 * unhandled keys reach them through the window. The base's open() calls layout() before
 * registerDisplays(), and every draw() ends by handing the focus to the screen's default field.
 */
#include "sorrel/display/base_form_window.h"

#include "sorrel/display/check_box_display.h"
#include "sorrel/display/radio_button_display.h"
#include "sorrel/display/textual_obj_display.h"

void CVellochBaseFormWindow::layout() {
    setFrameColors(PEN_CLEARED, PEN_CLEARED);
    title.setpParentWindow(getpParentWindow());
    title.setAnchors(CENTER_TOP, CENTER_TOP);
    title.setPos(0, 10);
    title.setFont(2);
    title.setBackground(PEN_LIGHT_GREY);
    title.setTextColor(PEN_BLACK);
}

void CVellochBaseFormWindow::registerDisplays() {
    // Slots are drawn in order, so the frame goes in before the title that lies over it.
    registerDisplay(&frame);
    registerDisplay(&title);
}

void CVellochBaseFormWindow::draw() {
    CVellochBaseWindow::draw();
    setDefaultFormObject();
}

void CVellochBaseFormWindow::registerDisplay(CVellochBaseDisplay* d, IEventHandler* h) {
    registerDisplay(d);
    if (h != nullptr) h->setpParentEventHandler(this);
}

void CVellochBaseFormWindow::registerDisplay(CTextualObjFormDisplay* field) {
    // The field type picks this overload. Passed as a plain CVellochBaseDisplay pointer, the same
    // field would get a slot but no parent handler.
    if (field != nullptr) registerDisplay(field, static_cast<CFormKeyHandler*>(field));
}

void CVellochBaseFormWindow::registerDisplay(CCheckBoxFormDisplay* field) {
    if (field != nullptr) registerDisplay(field, static_cast<CFormKeyHandler*>(field));
}

void CVellochBaseFormWindow::registerDisplay(CRadioButtonFormDisplay* field) {
    if (field != nullptr) registerDisplay(field, static_cast<CFormKeyHandler*>(field));
}
