#pragma once

// libjpeg reports faults by longjmp; both directions share this handler.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tidelark::thumbnail {

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Fills `errors` and returns the manager to put in the codec's `err`:
// faults jump to `errors.jump` with their text, warnings stay quiet (the
// program writes no log).
jpeg_error_mgr* install_jpeg_errors(JpegErrors& errors);

}  // namespace tidelark::thumbnail
