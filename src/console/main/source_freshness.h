#pragma once

#include <QString>

#include <algorithm>
#include <chrono>

namespace vantorel::console {

// How old what a source (QLab, the mixer, the computer's audio) last said is: nothing yet,
// recent, old (still shown, amber, with its age) or lost (red).
enum class SourceFreshness { Unknown, Fresh, Stale, Lost };

// The age of a source's last answer, as every status line says it. Whole seconds, and never
// "0 s": the text only shows once an answer is overdue.
inline QString noAnswerText(std::chrono::steady_clock::duration age)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
    return QStringLiteral("no answer for %1 s").arg(std::max<long long>(1, seconds));
}

}  // namespace vantorel::console
