#pragma once
// A small GIF reader for animations: every frame composed onto the logical
// screen (transparency and the three disposal methods), with its delay.
// Malformed files give what was read before the fault, or nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct GifFrame {
    std::vector<std::uint32_t> pixels;   // width x height, premultiplied 0xAARRGGBB
    int delayMs = 100;
};

struct GifImage {
    int width = 0;
    int height = 0;
    std::vector<GifFrame> frames;
};

GifImage DecodeGif(const std::vector<std::uint8_t>& data);
GifImage LoadGif(const std::string& path);

} // namespace ui
