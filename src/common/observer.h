// Topic-based subjects and observers in the plain-record style.  The template
// members are placeholders: every user stores its own update/attach/detach/
// notify and keeps its observer lists itself.
#pragma once

#include "qzl/core/qzl_types.h"

struct Topic_t {
    Qzl_UInt16 id;  // topic number of the publishing type
    void* ptr;      // passed along by the publisher
};

struct Observer_Tag;
typedef struct Observer_Tag ObserverInst_t;
struct Subject_Tag;
typedef struct Subject_Tag SubjectInst_t;

struct Observer_Tag {
    void* aggregator;  // the object that owns the observer
    void (*update)(ObserverInst_t* observer, Topic_t topic);
};

struct Subject_Tag {
    void* aggregator;
    void (*attach)(SubjectInst_t* subject, Topic_t topic, ObserverInst_t* observer);
    void (*detach)(SubjectInst_t* subject, Topic_t topic, ObserverInst_t* observer);
    void (*notify)(SubjectInst_t* subject, Topic_t topic);
};

extern const ObserverInst_t rom_observer;
extern const SubjectInst_t rom_subject;

ObserverInst_t* observer_create(void* aggregator);
void observer_delete(ObserverInst_t* observer);
SubjectInst_t* subject_create(void* aggregator);
void subject_delete(SubjectInst_t* subject);
