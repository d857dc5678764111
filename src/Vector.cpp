/*
 * Keeps the pointers in one block whose slots below size are in use and the rest up to capacity
 * unset; both add forms end in the single-pointer one, which grows a full block.
 */
#include "Vector.h"

#include <cstdlib>
#include <new>

#include "Exit.h"
#include "Memory.h"


namespace {
const int kStep = 5;
}  // namespace

Vector::Vector() : elements(nullptr), size(0), capacity(kStep) {
  elements = static_cast<void**>(allocMem(capacity * sizeof(void*)));
  if (elements == nullptr) failMemoryStatusZero();
}

Vector::~Vector() { std::free(elements); }

void Vector::resize() {
  int grown = capacity + kStep;
  void** slots = static_cast<void**>(allocMem(grown * sizeof(void*)));
  if (slots == nullptr) failMemoryStatusZero();
  for (int i = 0; i < size; ++i) slots[i] = elements[i];
  std::free(elements);
  elements = slots;
  capacity = grown;
}

void Vector::add(void* p) {
  // The sixth add to a new vector finds size 5 equal to capacity 5, so the pointers move to 10
  // slots first.
  if (size >= capacity) resize();
  elements[size++] = p;
}

void Vector::add(Vector* other) {
  int count = other->size;
  // Reads other->elements anew on each pass: when other is this vector, a resize inside add frees
  // the old block.
  for (int i = 0; i < count; ++i) add(other->elements[i]);
}

void* Vector::elementAt(int i) {
  if (i < 0 || i >= size) return nullptr;
  return elements[i];
}

void Vector::setElementAt(int i, void* p) {
  if (i < 0 || i >= size) return;
  elements[i] = p;
}

int Vector::exist(void* p) {
  for (int i = 0; i < size; ++i)
    if (elements[i] == p) return 1;
  return 0;
}

Vector* Vector::join(Vector* first, Vector* second) {
  Vector* joined = new (std::nothrow) Vector();
  if (joined == nullptr) failMemoryStatusZero();
  joined->add(first);
  joined->add(second);
  return joined;
}
