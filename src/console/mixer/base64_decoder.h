#pragma once

#include <QStringView>

#include <cstddef>

namespace vantorel::console {

// Strict Base64 (standard alphabet) decoded straight into a caller's buffer: no intermediate
// Latin-1 copy, no allocation. Accepts and refuses exactly what
// QByteArray::fromBase64Encoding(text.toLatin1(), AbortOnBase64DecodingErrors) does, and
// writes the same bytes. `capacity` must be at least maxDecodedSize(text).
struct Base64Decoder {
    static constexpr qsizetype maxDecodedSize(QStringView text) { return (text.size() * 3) / 4 + 3; }
    // The number of bytes written, or -1 when the text is not strict Base64.
    static qsizetype decode(QStringView text, unsigned char* out, qsizetype capacity);
};

}  // namespace vantorel::console
