// The Z5SF block coding: runs, a per-bucket colour cache and chain steps, bit for bit.
#pragma once
#include "codec/context.h"

void startSfDecoding(CodecContext* ctx);
void decodeSfRow(CodecContext* ctx);
void startSfEncoding(CodecContext* ctx);
void encodeSfRow(CodecContext* ctx);
