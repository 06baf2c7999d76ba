#pragma once

namespace tidelark::platform {

// Hands the heap's free pages back to the system. A large answer (a scan of
// 100,000 files) leaves a hundred megabytes or more free inside the heap,
// which the allocator would otherwise keep for the life of the process.
void release_free_memory();

}  // namespace tidelark::platform
