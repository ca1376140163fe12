/*
 * Looks up the Japanese text for a result code in one table for loads and one for saves, which
 * differ only at code 6; the range is checked before either is indexed.
 */
#include "codec/zag5.h"

namespace {
const char* const kLoadMessages[8] = {
    "",
    "正常終了しました。",
    "DLL 呼び出し時のの引数が不正です。",
    "中断しました。",
    "メモリの確保に失敗しました。",
    "ファイルのオープンに失敗しました。",
    "ZAG5 データではありません。",
    "サポートしていないフォーマットです。",
};

const char* const kSaveMessages[8] = {
    "",
    "正常終了しました。",
    "DLL 呼び出し時のの引数が不正です。",
    "中断しました。",
    "メモリの確保に失敗しました。",
    "ファイルのオープンに失敗しました。",
    "DIB データが不正です。",
    "サポートしていないフォーマットです。",
};
}

const char* LoadMessage(int code) { return code >= 0 && code < 8 ? kLoadMessages[code] : ""; }
const char* SaveMessage(int code) { return code >= 0 && code < 8 ? kSaveMessages[code] : ""; }
