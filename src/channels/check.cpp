#include "channels/check.h"

#include "channels/log.h"

#include <QString>

#include <string_view>

namespace vantorel::check {

namespace {
// __FILE__ is whatever path the compiler was given: absolute, or relative to the build folder
// when the build goes through ccache. The log names the file as the tree does.
std::string_view sourcePath(std::string_view file)
{
    constexpr std::string_view root = VANTOREL_SOURCE_ROOT "/";
    if (file.starts_with(root))
        file.remove_prefix(root.size());
    while (file.starts_with("../") || file.starts_with("./"))
        file.remove_prefix(file.find('/') + 1);
    return file;
}
}  // namespace

bool failed(const char* condition, const char* file, int line) noexcept
{
    try {
        const std::string_view place = sourcePath(file);
        log::native(QStringLiteral("Vantorel: Check failed: %1 at %2:%3")
                        .arg(QString::fromUtf8(condition),
                             QString::fromUtf8(place.data(), static_cast<qsizetype>(place.size())))
                        .arg(line));
    } catch (...) {
        // A report that cannot be written must not turn a recoverable fault into a crash.
    }
    return false;
}

}  // namespace vantorel::check
