#pragma once

// A test-only way to make file-system calls fail on purpose, so failure
// paths run against real folders. Unarmed, the check is one relaxed atomic load.

namespace tidelark::platform::fault {

enum class Call {
  Rename,  // the no-replace rename system call itself
  Link,    // link(), used where the file system refuses the no-replace flag
  Unlink,  // unlink() of the old name after such a link
  Mkdir,
  Reserve,  // the empty file that reserves a name where neither of the above works
  Copy,     // the data copy to another drive
  Remove,   // remove_file()
  Fsync,    // fsync of a file or folder
};

// The nth call of `call` from now (1-based) fails with `error_number`; with
// `and_after`, every later one too.
void arm(Call call, int nth, int error_number, bool and_after = false);

// The nth call of `call` and the `times` - 1 after it fail; later ones go ahead.
void arm_times(Call call, int nth, int times, int error_number);

// The nth call of `call` is made and then reported as failed, as a share
// does whose server carried out a removal but whose answer was lost.
void arm_done_but_failed(Call call, int nth, int error_number);

// Some fault is armed (the platform layer then learns nothing lasting from
// a failure).
bool armed();

// Removes every armed fault and resets the counters.
void clear();

// Called by the platform layer before the real call: the errno to fail with,
// or 0 to go ahead. With `after`, a fault armed by arm_done_but_failed sets
// it and is to be reported once the real call is made; without, it fails
// the call as any other.
int take(Call call, bool* after = nullptr);

// Clears every fault when the scope ends.
struct Scope {
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { clear(); }
};

}  // namespace tidelark::platform::fault
