#pragma once

namespace vantorel::channels {

// Numbers in documents, settings, captions and messages to devices are always written with a
// point, whatever the user's locale: QApplication adopts the environment's locale for the C
// library (so printf, strtod and std::to_string would write and read "0,5" under German), and
// a file written on one Mac must read the same on the next. Call once, right after the
// application object is created.
void useLocaleIndependentNumbers();

}  // namespace vantorel::channels
