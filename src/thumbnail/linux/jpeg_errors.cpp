/*
 * Turns a fatal libjpeg error into a jump back to the codec's caller, which must have called
 * setjmp on `jump` first.
 */
#include "thumbnail/linux/jpeg_errors.hpp"

namespace tidelark::thumbnail {
namespace {

void on_error(j_common_ptr info) {
  // This cast works only while `base` stays the first member of JpegErrors.
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* install_jpeg_errors(JpegErrors& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.output_message = on_message;
  errors.message[0] = '\0';
  return manager;
}

}  // namespace tidelark::thumbnail
