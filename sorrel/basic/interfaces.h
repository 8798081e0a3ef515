// The object library's vocabulary: the object interface, subjects and
// observers, typed scalars and arrays, displayable arrays and the handlers of
// the key-event chain.  Every interface is pure unless an operation says
// otherwise; the operations are listed in the order deriving classes rely on.
#pragma once

#include <string>

// Display state of an object or of one array element.
enum tState : int {
    STATE_ok = 0,
    STATE_pass = 1,
    STATE_fail = 2,
    STATE_na = 3,
    STATE_questionable = 4,
    STATE_hidden = 5,
};

typedef int tIndex;         // sizes and element indices of arrays (signed 32 bits)
typedef int tSorrelEvent;   // an event handed along the handler chain; 0: none
typedef std::string tString;  // the library's text string type

class IObj {
public:
    virtual const char* getName() = 0;
    virtual const char* getLabel() = 0;
    virtual void setState(tState s) = 0;
    virtual tState getState() = 0;
    virtual void setEnabled(bool e) = 0;
    virtual bool getEnabled() = 0;
    virtual void reset() = 0;
    virtual const char* getString() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;

protected:
    ~IObj() = default;
};

class IObserver;

class ISubject {
public:
    virtual void attach(IObserver* o) = 0;
    virtual void detach(IObserver* o) = 0;
    virtual void notify() = 0;
    virtual void setNotification(int on) = 0;

protected:
    ~ISubject() = default;
};

class IObserver {
public:
    // Called by a subject this observer watches; the argument tells several
    // subjects apart.
    virtual void update(ISubject* subject) = 0;
    virtual void watch(ISubject* subject) = 0;

protected:
    ~IObserver() = default;
};

template <typename T>
class IScalar {
public:
    virtual void set(T value) = 0;
    virtual T get() = 0;

protected:
    ~IScalar() = default;
};

template <typename T>
class IArray {
public:
    virtual void set(tIndex i, T value) = 0;
    virtual T get(tIndex i) = 0;
    virtual void setSize(tIndex n) = 0;
    virtual tIndex getSize() = 0;

    T operator[](tIndex i) { return get(i); }

protected:
    ~IArray() = default;
};

// An array seen as one displayable object: a state per element and an index
// object that chooses the element a widget shows.
class IArrayObj {
public:
    virtual void setState(tIndex i, tState s) = 0;
    virtual tState getState(tIndex i) = 0;
    virtual const char* getName() = 0;
    virtual const char* getLabel() = 0;
    virtual const char* getString() = 0;
    virtual const char* getString(tIndex i) = 0;
    virtual void setpIndex(IObj* indexObj, ISubject* indexSubject, IScalar<long>* indexValue) = 0;
    virtual tIndex getCurIndex() { return 0; }
    virtual void setCurIndex(tIndex i) = 0;
    virtual const char* getIndexName() { return ""; }

protected:
    ~IArrayObj() = default;
};

class IEventHandler {
public:
    IEventHandler* pParentEventHandler = nullptr;  // next handler up the chain; null at the top

    // 0 when the event is consumed, otherwise the code to pass on.
    virtual tSorrelEvent onEvent(tSorrelEvent e) = 0;
    virtual void setpParentEventHandler(IEventHandler* parent) = 0;
    virtual void handleEvent(tSorrelEvent e) = 0;
    virtual bool setFocus() = 0;
    virtual bool onGetFocus() = 0;
    virtual void onLoseFocus() = 0;

protected:
    ~IEventHandler() = default;
};
