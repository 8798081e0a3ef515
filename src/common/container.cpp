#include "src/common/container.h"

#include <cstdlib>
#include <cstring>

#include "src/utils/assert_error.h"

namespace {

// ---- base members: a container that holds nothing --------------------------
bool base_false(ContainerInst_t*) { return false; }
bool base_true(ContainerInst_t*) { return true; }
bool base_add(ContainerInst_t*, CONTAINER_ITEM_TYPE) { return false; }
bool base_addN(ContainerInst_t*, Qzl_UInt16, const CONTAINER_ITEM_TYPE*) { return false; }
Qzl_UInt16 base_zero(ContainerInst_t*) { return 0; }
bool base_get(ContainerInst_t*, Qzl_UInt16, CONTAINER_ITEM_TYPE*) { return false; }
bool base_getLastN(ContainerInst_t*, Qzl_UInt16, CONTAINER_ITEM_TYPE*) { return false; }
bool base_insert(ContainerInst_t*, Qzl_UInt16, CONTAINER_ITEM_TYPE) { return false; }
bool base_remove(ContainerInst_t*, Qzl_UInt16) { return false; }

ContainerInst_t* baseContainer = nullptr;

VectorInst_t* V(ContainerInst_t* c) { return reinterpret_cast<VectorInst_t*>(c); }
CircBuffInst_t* CB(ContainerInst_t* c) { return reinterpret_cast<CircBuffInst_t*>(c); }

// ---- vector -------------------------------------------------------------------
bool vector_incrementCapacity(VectorInst_t* v) {
    unsigned newCapacity = unsigned(v->_capacity) + v->_capacityIncrement;
    if (newCapacity > v->_maxCapacity) return false;
    void* items = std::realloc(v->_items, newCapacity * sizeof(CONTAINER_ITEM_TYPE));
    if (items == nullptr) return false;
    v->_items = static_cast<CONTAINER_ITEM_TYPE*>(items);
    v->_capacity = Qzl_UInt16(newCapacity);
    return true;
}

bool vector_add(ContainerInst_t* c, CONTAINER_ITEM_TYPE item) {
    VectorInst_t* v = V(c);
    if (v->_size == v->_capacity && !vector_incrementCapacity(v)) return false;
    v->_items[v->_size++] = item;
    return true;
}

bool vector_addN(ContainerInst_t* c, Qzl_UInt16 n, const CONTAINER_ITEM_TYPE* items) {
    VectorInst_t* v = V(c);
    while (unsigned(v->_size) + n > v->_capacity)
        if (!vector_incrementCapacity(v)) return false;
    if (n > 0) std::memcpy(v->_items + v->_size, items, n * sizeof(CONTAINER_ITEM_TYPE));
    v->_size = Qzl_UInt16(v->_size + n);
    return true;
}

Qzl_UInt16 vector_capacity(ContainerInst_t* c) { return V(c)->_capacity; }
Qzl_UInt16 vector_size(ContainerInst_t* c) { return V(c)->_size; }
bool vector_isEmpty(ContainerInst_t* c) { return V(c)->_size == 0; }
bool vector_isFull(ContainerInst_t* c) { return V(c)->_size == V(c)->_capacity; }

bool vector_compact(ContainerInst_t* c) {
    VectorInst_t* v = V(c);
    if (v->_capacity <= v->_size) return true;
    if (v->_size == 0) {
        std::free(v->_items);
        v->_items = nullptr;
        v->_capacity = 0;
        return true;
    }
    void* items = std::realloc(v->_items, v->_size * sizeof(CONTAINER_ITEM_TYPE));
    if (items == nullptr) return false;
    v->_items = static_cast<CONTAINER_ITEM_TYPE*>(items);
    v->_capacity = v->_size;
    return true;
}

bool vector_get(ContainerInst_t* c, Qzl_UInt16 i, CONTAINER_ITEM_TYPE* item) {
    VectorInst_t* v = V(c);
    if (i >= v->_size) return false;
    *item = v->_items[i];
    return true;
}

bool vector_getLastN(ContainerInst_t* c, Qzl_UInt16 n, CONTAINER_ITEM_TYPE* items) {
    VectorInst_t* v = V(c);
    if (n > v->_size) return false;
    if (n > 0) std::memcpy(items, v->_items + (v->_size - n), n * sizeof(CONTAINER_ITEM_TYPE));
    return true;
}

bool vector_insert(ContainerInst_t* c, Qzl_UInt16 i, CONTAINER_ITEM_TYPE item) {
    VectorInst_t* v = V(c);
    if (i > v->_size) return false;
    if (v->_size == v->_capacity && !vector_incrementCapacity(v)) return false;
    std::memmove(v->_items + i + 1, v->_items + i, (v->_size - i) * sizeof(CONTAINER_ITEM_TYPE));
    v->_items[i] = item;
    v->_size++;
    return true;
}

bool vector_remove(ContainerInst_t* c, Qzl_UInt16 i) {
    VectorInst_t* v = V(c);
    if (i >= v->_size) return false;
    std::memmove(v->_items + i, v->_items + i + 1, (v->_size - i - 1) * sizeof(CONTAINER_ITEM_TYPE));
    v->_size--;
    return true;
}

bool vector_removeAll(ContainerInst_t* c) {
    V(c)->_size = 0;
    return true;
}

bool vector_removeLast(ContainerInst_t* c) {
    VectorInst_t* v = V(c);
    if (v->_size == 0) return false;
    v->_size--;
    return true;
}

// ---- circular buffer -------------------------------------------------------------
CONTAINER_ITEM_TYPE* cb_end(CircBuffInst_t* b) { return b->_items + b->_capacity; }

// Position of the oldest present item, counted from the start of the array.
unsigned cb_first(CircBuffInst_t* b) {
    unsigned head = unsigned(b->_head - b->_items);
    return (head + b->_capacity - b->_size) % b->_capacity;
}

bool circBuff_add(ContainerInst_t* c, CONTAINER_ITEM_TYPE item) {
    CircBuffInst_t* b = CB(c);
    *b->_head++ = item;
    if (b->_head == cb_end(b)) b->_head = b->_items;
    if (b->_size < b->_capacity) b->_size++;
    return true;
}

bool circBuff_addN(ContainerInst_t* c, Qzl_UInt16 n, const CONTAINER_ITEM_TYPE* items) {
    CircBuffInst_t* b = CB(c);
    if (n > b->_capacity) return false;
    if (n == 0) return true;
    unsigned room = unsigned(cb_end(b) - b->_head);
    if (room >= n) {
        std::memcpy(b->_head, items, n * sizeof(CONTAINER_ITEM_TYPE));
        b->_head += n;
    } else {
        std::memcpy(b->_head, items, room * sizeof(CONTAINER_ITEM_TYPE));
        std::memcpy(b->_items, items + room, (n - room) * sizeof(CONTAINER_ITEM_TYPE));
        b->_head = b->_items + (n - room);
    }
    if (b->_head == cb_end(b)) b->_head = b->_items;
    unsigned size = unsigned(b->_size) + n;
    b->_size = Qzl_UInt16(size > b->_capacity ? b->_capacity : size);
    return true;
}

Qzl_UInt16 circBuff_capacity(ContainerInst_t* c) { return CB(c)->_capacity; }
Qzl_UInt16 circBuff_size(ContainerInst_t* c) { return CB(c)->_size; }
bool circBuff_isEmpty(ContainerInst_t* c) { return CB(c)->_size == 0; }
bool circBuff_isFull(ContainerInst_t* c) { return CB(c)->_size == CB(c)->_capacity; }

bool circBuff_get(ContainerInst_t* c, Qzl_UInt16 i, CONTAINER_ITEM_TYPE* item) {
    CircBuffInst_t* b = CB(c);
    if (i >= b->_size) return false;
    *item = b->_items[(cb_first(b) + i) % b->_capacity];
    return true;
}

bool circBuff_getLastN(ContainerInst_t* c, Qzl_UInt16 n, CONTAINER_ITEM_TYPE* items) {
    CircBuffInst_t* b = CB(c);
    if (n > b->_size) return false;
    if (n == 0) return true;
    unsigned head = unsigned(b->_head - b->_items);
    if (n <= head) {
        std::memcpy(items, b->_head - n, n * sizeof(CONTAINER_ITEM_TYPE));
    } else {
        unsigned tail = n - head;  // the older part, at the end of the array
        std::memcpy(items, cb_end(b) - tail, tail * sizeof(CONTAINER_ITEM_TYPE));
        std::memcpy(items + tail, b->_items, head * sizeof(CONTAINER_ITEM_TYPE));
    }
    return true;
}

bool circBuff_removeAll(ContainerInst_t* c) {
    CircBuffInst_t* b = CB(c);
    b->_head = b->_items;
    b->_size = 0;
    return true;
}

bool circBuff_removeLast(ContainerInst_t* c) {
    CircBuffInst_t* b = CB(c);
    if (b->_size == 0) return false;
    b->_head = (b->_head == b->_items) ? cb_end(b) - 1 : b->_head - 1;
    b->_size--;
    return true;
}

}  // namespace

const ContainerInst_t rom_container = {
    base_add, base_addN, base_zero, base_false, base_get, base_getLastN, base_insert,
    base_true, base_false, base_remove, base_false, base_false, base_zero,
};

const VectorInst_t rom_vector = {
    base_add, base_addN, base_zero, base_false, base_get, base_getLastN, base_insert,
    base_true, base_false, base_remove, base_false, base_false, base_zero,
    nullptr, 0, 0, 0, 65535,
};

const CircBuffInst_t rom_circBuff = {
    base_add, base_addN, base_zero, base_false, base_get, base_getLastN, base_insert,
    base_true, base_false, base_remove, base_false, base_false, base_zero,
    nullptr, nullptr, 0, 0,
};

ContainerInst_t* container_create() {
    if (baseContainer != nullptr) return baseContainer;
    auto* this_inst = static_cast<ContainerInst_t*>(std::malloc(sizeof(ContainerInst_t)));
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", "src/utils/container", 300);
        return nullptr;
    }
    *this_inst = rom_container;
    baseContainer = this_inst;
    return this_inst;
}

void container_delete(ContainerInst_t* container) {
    if (container == nullptr) return;
    if (container == baseContainer) baseContainer = nullptr;  // the next create makes a new one
    std::free(container);
}

ContainerInst_t* vector_create(Qzl_UInt16 initialCapacity, Qzl_UInt16 capacityIncrement) {
    ContainerInst_t* base = container_create();
    if (base == nullptr) return nullptr;
    auto* this_inst = static_cast<VectorInst_t*>(std::malloc(sizeof(VectorInst_t)));
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", "src/utils/container", 468);
        return nullptr;
    }
    *this_inst = rom_vector;
    std::memcpy(static_cast<void*>(this_inst), base, sizeof(ContainerInst_t));
    this_inst->_capacityIncrement = capacityIncrement != 0 ? capacityIncrement : 10;
    if (initialCapacity != 0 && !vector_incrementCapacity(this_inst)) {
        std::free(this_inst);
        return nullptr;
    }
    this_inst->add = vector_add;
    this_inst->addN = vector_addN;
    this_inst->capacity = vector_capacity;
    this_inst->compact = vector_compact;
    this_inst->get = vector_get;
    this_inst->getLastN = vector_getLastN;
    this_inst->insert = vector_insert;
    this_inst->isEmpty = vector_isEmpty;
    this_inst->isFull = vector_isFull;
    this_inst->remove = vector_remove;
    this_inst->removeAll = vector_removeAll;
    this_inst->removeLast = vector_removeLast;
    this_inst->size = vector_size;
    return reinterpret_cast<ContainerInst_t*>(this_inst);
}

void vector_delete(ContainerInst_t* vector) {
    if (vector == nullptr) return;
    std::free(V(vector)->_items);
    std::free(vector);
}

ContainerInst_t* circBuff_create(Qzl_UInt16 capacity) {
    if (capacity == 0) return nullptr;
    ContainerInst_t* base = container_create();
    if (base == nullptr) return nullptr;
    auto* this_inst = static_cast<CircBuffInst_t*>(std::malloc(sizeof(CircBuffInst_t)));
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", "src/utils/container", 741);
        return nullptr;
    }
    *this_inst = rom_circBuff;
    std::memcpy(static_cast<void*>(this_inst), base, sizeof(ContainerInst_t));
    this_inst->_items = static_cast<CONTAINER_ITEM_TYPE*>(std::malloc(capacity * sizeof(CONTAINER_ITEM_TYPE)));
    if (this_inst->_items == nullptr) {
        std::free(this_inst);
        return nullptr;
    }
    this_inst->_capacity = capacity;
    this_inst->_head = this_inst->_items;
    this_inst->_size = 0;
    this_inst->add = circBuff_add;
    this_inst->addN = circBuff_addN;
    this_inst->capacity = circBuff_capacity;
    this_inst->get = circBuff_get;
    this_inst->getLastN = circBuff_getLastN;
    this_inst->isEmpty = circBuff_isEmpty;
    this_inst->isFull = circBuff_isFull;
    this_inst->removeAll = circBuff_removeAll;
    this_inst->removeLast = circBuff_removeLast;
    this_inst->size = circBuff_size;
    return reinterpret_cast<ContainerInst_t*>(this_inst);
}

void circBuff_delete(ContainerInst_t* buffer) {
    if (buffer == nullptr) return;
    std::free(CB(buffer)->_items);
    std::free(buffer);
}

ContainerInst_t* containerFactory_createVector(Qzl_UInt16 initialCapacity, Qzl_UInt16 capacityIncrement) {
    return vector_create(initialCapacity, capacityIncrement);
}
void containerFactory_deleteVector(ContainerInst_t* vector) { vector_delete(vector); }
ContainerInst_t* containerFactory_createCircBuff(Qzl_UInt16 capacity) { return circBuff_create(capacity); }
void containerFactory_deleteCircBuff(ContainerInst_t* buffer) { circBuff_delete(buffer); }
