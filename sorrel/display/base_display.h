// What every widget is: a display that draws itself into a parent window of
// the windowing layer and redraws when the subject it watches changes.
#pragma once

#include "sorrel/basic/simple_subject.h"
#include "sorrel/display/draw_types.h"

class IDisplay {
public:
    virtual void draw() = 0;
    virtual void reDraw() = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void raise() = 0;

protected:
    ~IDisplay() = default;
};

class CVellochBaseDisplay : public IDisplay, public CSimpleObserver {
public:
    // The parent is reached through the variable that holds its tag, so a
    // display follows a window created or re-created later.
    virtual void setpParentWindow(DsObject* parent) { m_parent = parent; }
    virtual DsObject* getpParentWindow() { return m_parent; }
    virtual DsObject getParentWindow() { return m_parent != nullptr ? *m_parent : DsObject(0); }
    virtual bool isParentValid() { return m_parent != nullptr && *m_parent != 0; }

    void update(ISubject*) override { reDraw(); }

protected:
    DsObject* m_parent = nullptr;  // not owned
};

class IWindow {
public:
    virtual void open() = 0;

protected:
    ~IWindow() = default;
};
