#pragma once

namespace tidelark::platform {

// True when this machine offers a GPU render node the web view could draw
// with; without one, WebKit's GPU-buffer path only costs time and memory.
bool has_gpu_render_node();

}  // namespace tidelark::platform
