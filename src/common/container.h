// Containers of 64-bit items: the base container, a growable vector and a
// circular buffer.  All three share the first thirteen members, so a caller
// uses any of them through a ContainerInst_t pointer, passing the container
// itself as the first argument of every member.
#pragma once

#include "qzl/core/qzl_types.h"

typedef Qzl_Int64 CONTAINER_ITEM_TYPE;

struct Container_Tag;
typedef struct Container_Tag ContainerInst_t;

#define CONTAINER_MEMBERS(T)                                                         \
    bool (*add)(T * c, CONTAINER_ITEM_TYPE item);                                   \
    bool (*addN)(T * c, Qzl_UInt16 n, const CONTAINER_ITEM_TYPE* items);            \
    Qzl_UInt16 (*capacity)(T * c);                                                  \
    bool (*compact)(T * c);                                                         \
    bool (*get)(T * c, Qzl_UInt16 index, CONTAINER_ITEM_TYPE * item);               \
    bool (*getLastN)(T * c, Qzl_UInt16 n, CONTAINER_ITEM_TYPE * items);             \
    bool (*insert)(T * c, Qzl_UInt16 index, CONTAINER_ITEM_TYPE item);              \
    bool (*isEmpty)(T * c);                                                         \
    bool (*isFull)(T * c);                                                          \
    bool (*remove)(T * c, Qzl_UInt16 index);                                        \
    bool (*removeAll)(T * c);                                                       \
    bool (*removeLast)(T * c);                                                      \
    Qzl_UInt16 (*size)(T * c);

struct Container_Tag {
    CONTAINER_MEMBERS(ContainerInst_t)
};

struct Vector_Tag {
    CONTAINER_MEMBERS(ContainerInst_t)
    CONTAINER_ITEM_TYPE* _items;
    Qzl_UInt16 _size;
    Qzl_UInt16 _capacity;
    Qzl_UInt16 _capacityIncrement;
    Qzl_UInt16 _maxCapacity;
};
typedef struct Vector_Tag VectorInst_t;

struct CircBuff_Tag {
    CONTAINER_MEMBERS(ContainerInst_t)
    CONTAINER_ITEM_TYPE* _items;
    CONTAINER_ITEM_TYPE* _head;  // next write position
    Qzl_UInt16 _size;
    Qzl_UInt16 _capacity;
};
typedef struct CircBuff_Tag CircBuffInst_t;

extern const ContainerInst_t rom_container;
extern const VectorInst_t rom_vector;
extern const CircBuffInst_t rom_circBuff;

// The base container: made at the first call, the same object afterwards.
ContainerInst_t* container_create();
void container_delete(ContainerInst_t* container);

ContainerInst_t* vector_create(Qzl_UInt16 initialCapacity, Qzl_UInt16 capacityIncrement);
void vector_delete(ContainerInst_t* vector);
ContainerInst_t* circBuff_create(Qzl_UInt16 capacity);
void circBuff_delete(ContainerInst_t* buffer);

ContainerInst_t* containerFactory_createVector(Qzl_UInt16 initialCapacity, Qzl_UInt16 capacityIncrement);
void containerFactory_deleteVector(ContainerInst_t* vector);
ContainerInst_t* containerFactory_createCircBuff(Qzl_UInt16 capacity);
void containerFactory_deleteCircBuff(ContainerInst_t* buffer);
