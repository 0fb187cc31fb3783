#pragma once

#include "channels/value.h"

namespace vantorel::console {

// True only when `a` and `b` are written as the same JSON text: the same kinds throughout (1 and
// 1.0 compare equal as values but are written differently), the same keys in the same order, and
// numbers with the same bits. It may answer false for values whose texts agree (two NaNs), never
// true for texts that differ, so a true answer stands in for comparing the texts.
bool writesTheSame(const channels::Value& a, const channels::Value& b);

}  // namespace vantorel::console
