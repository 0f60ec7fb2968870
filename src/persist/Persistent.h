#pragma once

class ptstream;

// Which way a ReadAndWrite pass goes; only `reading` is ever tested for.
enum direction { reading = 0, writing = 1 };

// Base of every object that can be written to and read from a persistence file. Each
// class has one ReadAndWrite serving both directions, so the two cannot drift apart.
class Persistent {
 public:
  Persistent() = default;
  Persistent(const Persistent&) {}
  Persistent& operator=(const Persistent&) { return *this; }
  virtual ~Persistent() = default;

  virtual int Version() const { return 0; }
  virtual void ReadAndWrite(ptstream& stream, direction d, unsigned int version) = 0;
  // Becomes a copy of `other` when it is of this object's class and not this object.
  virtual void CopyFromPointer(const Persistent* other) = 0;
  virtual const char* GetRealClassName() const = 0;
  virtual Persistent* CreateCopy() const = 0;
};
