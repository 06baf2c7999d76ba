/*
 * Asks glibc to give unused heap memory back to the system.
 */
#include "platform/memory.hpp"

#include <malloc.h>

namespace tidelark::platform {

void release_free_memory() { ::malloc_trim(0); }

}  // namespace tidelark::platform
