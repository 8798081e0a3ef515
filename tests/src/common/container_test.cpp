/*
 * Runs the circular buffer, the growing vector and the shared base container through the function
 * pointers of ContainerInst_t, passing the container itself as first argument. The helpers turn
 * ints into items and read a container back as a vector of ints, so a test compares whole contents
 * in order. Where behaviour depends on the inner layout, the pointer is cast to the concrete
 * struct to look at its head or increment. Buffers and vectors are released by the delete function
 * that matches their create function.
 */
#include "src/common/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// value() undoes this, also for -1, which lastN() uses as a mark that differs from the items the
// tests store.
CONTAINER_ITEM_TYPE item(int n) { return CONTAINER_ITEM_TYPE{0, Qzl_UInt32(n)}; }
int value(const CONTAINER_ITEM_TYPE& i) { return int(i.lsh) + (i.msh << 16); }

// Relies on get() returning false at the first index past the end; index 0 is the oldest item,
// wherever it lies in the array.
std::vector<int> contents(ContainerInst_t* c) {
    std::vector<int> out;
    CONTAINER_ITEM_TYPE it;
    for (Qzl_UInt16 i = 0; c->get(c, i, &it); ++i) out.push_back(value(it));
    return out;
}

// The buffer has one place more than asked for, still holding -1 afterwards if getLastN kept to n
// items. A refusal comes back as -99, so it can't be mistaken for the empty result of n = 0.
std::vector<int> lastN(ContainerInst_t* c, Qzl_UInt16 n) {
    std::vector<CONTAINER_ITEM_TYPE> buf(n + 1, item(-1));
    if (!c->getLastN(c, n, buf.data())) return {-99};
    std::vector<int> out;
    for (Qzl_UInt16 i = 0; i < n; ++i) out.push_back(value(buf[i]));
    EXPECT_EQ(value(buf[n]), -1) << "getLastN wrote past n items";
    return out;
}

// A failing ASSERT leaves only this helper; the calling test runs on.
void addRange(ContainerInst_t* c, int from, int to) {
    for (int i = from; i <= to; ++i) ASSERT_TRUE(c->add(c, item(i)));
}

// For an empty v the item pointer may be null, so the case that adds nothing also needs addN to
// leave the pointer alone when the count is 0.
bool addN(ContainerInst_t* c, std::vector<int> v) {
    std::vector<CONTAINER_ITEM_TYPE> items;
    for (int x : v) items.push_back(item(x));
    return c->addN(c, Qzl_UInt16(v.size()), items.data());
}

TEST(CircBuff, KeepsTheNewestItemsOldestFirst) {
    ContainerInst_t* b = containerFactory_createCircBuff(4);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isEmpty(b));
    // Six adds into four places all return true: 5 and 6 overwrite 1 and 2, and a full buffer
    // refuses nothing.
    addRange(b, 1, 6);
    EXPECT_TRUE(b->isFull(b));
    EXPECT_EQ(b->size(b), 4);
    EXPECT_EQ(contents(b), (std::vector<int>{3, 4, 5, 6}));
    // The newest items wrap: 5 and 6 sit at the start of the array, 3 and 4 at its end.
    EXPECT_EQ(lastN(b, 3), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(lastN(b, 4), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(lastN(b, 0), std::vector<int>{});
    // Asking for more than the four items held is refused, not answered with fewer.
    EXPECT_EQ(lastN(b, 5), std::vector<int>{-99});
    containerFactory_deleteCircBuff(b);
}

TEST(CircBuff, AddNTable) {
    struct Case {
        const char* what;
        std::vector<int> before;   // added one by one first
        std::vector<int> batch;    // then one addN
        bool ok;
        std::vector<int> after;
        // The place the next item goes to. After four adds into five places it is 4; a batch of
        // three then fills places 4, 0 and 1 and leaves it at 2, with 3 the oldest item.
        long headIndex;            // _head relative to the array start
    };
    const Case cases[] = {
        {"fits before the end", {1}, {2, 3}, true, {1, 2, 3}, 3},
        {"exactly the places left: head back at start", {1, 2}, {3, 4, 5}, true, {1, 2, 3, 4, 5}, 0},
        {"wraps in two pieces and overwrites", {1, 2, 3, 4}, {5, 6, 7}, true, {3, 4, 5, 6, 7}, 2},
        {"whole capacity", {1, 2}, {6, 7, 8, 9, 10}, true, {6, 7, 8, 9, 10}, 2},
        {"more than the capacity changes nothing", {1, 2}, {1, 2, 3, 4, 5, 6}, false, {1, 2}, 2},
        {"nothing to add", {1}, {}, true, {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerInst_t* b = circBuff_create(5);
        // Valid only while the container part sits at the very start of CircBuffInst_t.
        auto* cb = reinterpret_cast<CircBuffInst_t*>(b);
        for (int x : c.before) b->add(b, item(x));
        EXPECT_EQ(addN(b, c.batch), c.ok);
        EXPECT_EQ(contents(b), c.after);
        EXPECT_EQ(cb->_head - cb->_items, c.headIndex);
        circBuff_delete(b);
    }
}

TEST(CircBuff, RemoveLastStepsBackAcrossTheStartAndUnsupportedMembersFail) {
    ContainerInst_t* b = circBuff_create(3);
    EXPECT_FALSE(b->removeLast(b));
    addRange(b, 1, 4);  // 4 at the start of the array, head at 1
    ASSERT_TRUE(b->removeLast(b));
    ASSERT_TRUE(b->removeLast(b));  // head wraps back to the last place
    EXPECT_EQ(contents(b), std::vector<int>{2});
    // After the two removals only 2 is left, at place 1, and the head is at place 2. 9 goes there,
    // so the order 2, 9 shows that head and oldest item still agree.
    b->add(b, item(9));
    EXPECT_EQ(contents(b), (std::vector<int>{2, 9}));
    // Index 0 exists here, so these fail because the circular buffer doesn't support them, not
    // because of the index.
    EXPECT_FALSE(b->insert(b, 0, item(1)));
    EXPECT_FALSE(b->remove(b, 0));
    EXPECT_FALSE(b->compact(b));
    EXPECT_TRUE(b->removeAll(b));
    EXPECT_TRUE(b->isEmpty(b));
    EXPECT_EQ(b->capacity(b), 3);
    circBuff_delete(b);
    EXPECT_EQ(circBuff_create(0), nullptr);
}

TEST(Vector, GrowsByItsIncrement) {
    ContainerInst_t* v = containerFactory_createVector(0, 0);
    auto* vec = reinterpret_cast<VectorInst_t*>(v);
    EXPECT_EQ(v->capacity(v), 0);
    EXPECT_EQ(vec->_capacityIncrement, 10);
    // With no places yet, size equals capacity, so a new vector counts as full although the next
    // add succeeds by growing.
    EXPECT_TRUE(v->isFull(v));
    addRange(v, 1, 1);
    EXPECT_EQ(v->capacity(v), 10);
    // addN grows one increment at a time until the items fit.
    std::vector<int> many;
    for (int i = 2; i <= 25; ++i) many.push_back(i);
    // 1 item held and 24 more need 25 places: 10 grows to 20, then to 30. compact() below cuts
    // that back to the 25 in use.
    EXPECT_TRUE(addN(v, many));
    EXPECT_EQ(v->size(v), 25);
    EXPECT_EQ(v->capacity(v), 30);
    EXPECT_TRUE(v->compact(v));
    EXPECT_EQ(v->capacity(v), 25);
    EXPECT_EQ(lastN(v, 2), (std::vector<int>{24, 25}));
    containerFactory_deleteVector(v);

    // A non-zero initial capacity means one increment.
    v = vector_create(3, 4);
    EXPECT_EQ(v->capacity(v), 4);
    vector_delete(v);
}

// insert takes an index up to the size, where it appends; remove needs one below the size. With
// three items, index 3 is good for insert and refused for remove. A refused call leaves the
// contents as they were.
TEST(Vector, InsertRemoveTable) {
    struct Case {
        const char* what;
        bool insert;
        Qzl_UInt16 index;
        bool ok;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"insert at the front", true, 0, true, {9, 1, 2, 3}},
        {"insert in the middle", true, 2, true, {1, 2, 9, 3}},
        {"insert at the end", true, 3, true, {1, 2, 3, 9}},
        {"insert beyond the end", true, 4, false, {1, 2, 3}},
        {"remove the first", false, 0, true, {2, 3}},
        {"remove the last", false, 2, true, {1, 2}},
        {"remove beyond the end", false, 3, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerInst_t* v = vector_create(0, 3);  // full after three: insert must grow
        addRange(v, 1, 3);
        EXPECT_EQ(c.insert ? v->insert(v, c.index, item(9)) : v->remove(v, c.index), c.ok);
        EXPECT_EQ(contents(v), c.after);
        vector_delete(v);
    }
}

// Growth adds a whole increment, here 40000, and isn't cut down to what still fits. The vector
// therefore stops at 40000 items although a 16-bit count could go on to 65535.
TEST(Vector, GrowthStopsAtTheMaximumCapacity) {
    ContainerInst_t* v = vector_create(1, 40000);
    EXPECT_EQ(v->capacity(v), 40000);
    std::vector<CONTAINER_ITEM_TYPE> items(40000, item(7));
    ASSERT_TRUE(v->addN(v, 40000, items.data()));
    EXPECT_FALSE(v->add(v, item(8)));  // 80000 places would exceed 65535
    EXPECT_FALSE(v->insert(v, 0, item(8)));
    EXPECT_EQ(v->size(v), 40000);
    EXPECT_TRUE(v->removeLast(v));
    EXPECT_TRUE(v->removeAll(v));
    EXPECT_FALSE(v->removeLast(v));
    vector_delete(v);
}

// Both calls return the same object, so nothing may be stored in it. Its members give fixed
// answers: it is empty yet not full, unlike a new vector with no places.
TEST(Container, OneSharedBaseWithEmptyMembers) {
    ContainerInst_t* a = container_create();
    ContainerInst_t* b = container_create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    CONTAINER_ITEM_TYPE it;
    EXPECT_FALSE(a->add(a, item(1)));
    EXPECT_FALSE(a->get(a, 0, &it));
    EXPECT_TRUE(a->isEmpty(a));
    EXPECT_FALSE(a->isFull(a));
    EXPECT_EQ(a->size(a), 0);
    EXPECT_EQ(a->capacity(a), 0);
    EXPECT_FALSE(a->removeAll(a));
}

}  // namespace
