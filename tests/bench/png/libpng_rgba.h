// libpng's usual full-picture read to 8-bit RGBA: the reference both PNG benchmarks time against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Decodes File into a newly allocated, unzeroed RGBA buffer of Bytes bytes; false on a libpng error.
bool LibpngDecode(const std::vector<uint8_t>& File, std::unique_ptr<uint8_t[]>& Rgba, size_t& Bytes);
