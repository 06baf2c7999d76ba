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

// Removes every armed fault and resets the counters.
void clear();

// Called by the platform layer before the real call: the errno to fail with,
// or 0 to go ahead.
int take(Call call);

// Clears every fault when the scope ends.
struct Scope {
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { clear(); }
};

}  // namespace tidelark::platform::fault
