// The most memory one picture read from a file may take, for every reader of the process:
// a ZAG5 load and the BMP reader refuse a picture that would need more.
#pragma once
// SetPictureMemoryLimit and PictureMemoryLimit are declared with the callers' share.
#include "image/pictures.h"
