#pragma once

// WIC (Windows Imaging Component) behind the decoders and the encoder of the
// Windows form.

#include <wrl/client.h>

#include <span>
#include <string>

#include <wincodec.h>

#include "thumbnail/decode.hpp"

namespace tidelark::thumbnail::wic {

// COM for this thread, for as long as the thread lives.
void enter_com();

// The WIC factory, or nothing (error text in `error`).
Microsoft::WRL::ComPtr<IWICImagingFactory> factory(std::string& error);

// The first frame of an image in memory in any format WIC has a codec for,
// scaled to rule(its size), in storage order.
Decoded decode(std::span<const std::uint8_t> bytes, SizeRule rule);

// Whether the system's codec decodes this image at a reduced size (the JPEG
// codec of Windows does, Wine's does not); decode() then never decodes it whole.
bool decodes_reduced(std::span<const std::uint8_t> bytes);

// The same from a file (read whole first, within kDecodeLimit).
Decoded decode_file(const std::filesystem::path& file, SizeRule rule);

}  // namespace tidelark::thumbnail::wic
