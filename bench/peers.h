// The codecs we measure ourselves against, in memory.
#pragma once
#include "bench/picture_set.h"

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodePng(const BenchPicture& picture);
bool DecodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>* rgb);
std::vector<uint8_t> EncodeQoi(const BenchPicture& picture);
bool DecodeQoi(const std::vector<uint8_t>& qoi, std::vector<uint8_t>* rgb);
