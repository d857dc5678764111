// Vector: a small growable list of untyped pointers, in insertion order.
//
// Owns its slot storage only, never the objects pointed to. Starts with 5
// slots and grows by 5 at a time. When growth cannot get memory the program
// ends with "Nedostatek pameti" and status 0 (what was reported stays).
#ifndef VIDLO_VECTOR_H
#define VIDLO_VECTOR_H

class Vector {
 public:
  Vector();
  ~Vector();

  // Appends p at position size, growing first when every slot is in use.
  void add(void* p);
  // Appends every pointer of other, in its order (other may be this vector:
  // its size is read once, so its contents are doubled exactly once).
  void add(Vector* other);
  // The pointer at position i, or null when i is out of range.
  void* elementAt(int i);
  // Replaces the pointer at position i; out of range does nothing.
  void setElementAt(int i, void* p);
  // 1 when some stored pointer is identical to p.
  int exist(void* p);
  int getSize() { return size; }
  void reset() { size = 0; }
  // A new vector holding first's pointers, then second's; the caller owns it.
  static Vector* join(Vector* first, Vector* second);
  // The growth step: 5 more slots.
  void resize();

 private:
  void** elements;
  int size;
  int capacity;

  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
};

#endif
