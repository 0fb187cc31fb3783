#pragma once

#include "channels/value.h"

namespace vantorel::console {

// True only when `a` and `b` are written as the same JSON text: the same kinds throughout (1 and
// 1.0 compare equal as values but are written differently), the same keys in the same order, and
// numbers with the same bits. It may answer false for values whose texts agree (two NaNs), never
// true for texts that differ, so a true answer stands in for comparing the texts.
bool writesTheSame(const channels::Value& a, const channels::Value& b);

// True exactly when compactJson(a) == compactJson(b), without writing either out: the two are
// walked together and only pieces that differ as values (where texts may still agree: two NaNs,
// two spellings of invalid UTF-8) are written and compared. Each piece of a compact text ends
// where the next delimiter starts, so the whole texts agree exactly when every piece does.
bool compactTextsEqual(const channels::Value& a, const channels::Value& b);

}  // namespace vantorel::console
