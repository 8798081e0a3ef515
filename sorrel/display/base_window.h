// A window of widgets: up to 64 registered displays drawn into the window
// whose tag the screen holds, a focus frame inside it (thick in the high
// pen on the current window, thin in the low pen on the others) and a
// place in the key-event chain that passes every event on.
#pragma once

#include "sorrel/basic/event_handler.h"
#include "sorrel/display/base_display.h"

constexpr int CVellochBaseWindow_maxDisplays = 64;

class CVellochBaseWindow : public IWindow, public CVellochBaseDisplay, public CEventHandler {
public:
    CVellochBaseWindow() = default;

    // IWindow and IDisplay
    void open() override;
    virtual void registerDisplay(CVellochBaseDisplay* d);
    virtual void registerDisplays() = 0;
    virtual void layout() = 0;
    virtual void setBackground(PenId p) { m_background = p; }
    virtual void setFrameColors(PenId hi, PenId lo);

    void draw() override;
    void reDraw() override;
    void close() override;
    void hide() override;
    void show() override;
    void raise() override;

    // CEventHandler
    tSorrelEvent onEvent(tSorrelEvent e) override { return e; }
    bool setFocus() override;
    bool onGetFocus() override;
    void onLoseFocus() override;

    IDisplay* registered(int slot) const { return pDisplay[slot]; }

protected:
    Item frame = 0;  // the focus frame, 0 when none
    IDisplay* pDisplay[CVellochBaseWindow_maxDisplays] = {};  // not owned
    PenId m_background = PEN_LIGHT_GREY;
    PenId m_frameHiColor = PEN_LIGHT_GREEN;
    PenId m_frameLoColor = PEN_WHITE;

private:
    void replaceFrame(int16_t width, PenId p);
};
