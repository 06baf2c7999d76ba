/*
 * Asks the C runtime to give unused heap memory back to the system.
 */
#include "platform/memory.hpp"

#include <malloc.h>

namespace tidelark::platform {

void release_free_memory() { ::_heapmin(); }

}  // namespace tidelark::platform
