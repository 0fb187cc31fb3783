#include "console/mixer/base64_decoder.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

using vantorel::console::Base64Decoder;

// Meter frames are decoded without Qt's two copies; what is accepted, refused and produced
// must stay exactly what Qt's strict decoding gives, or a frame the old code read is lost.
std::optional<QByteArray> ours(const QString& text)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(Base64Decoder::maxDecodedSize(text)));
    const qsizetype n = Base64Decoder::decode(text, out.data(), static_cast<qsizetype>(out.size()));
    if (n < 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(out.data()), n);
}

// How a meter frame reads it: the whole text checked, then single bytes picked out.
std::optional<QByteArray> picked(const QString& text)
{
    const qsizetype n = Base64Decoder::decodedSize(text);
    if (n < 0)
        return std::nullopt;
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(Base64Decoder::byteAt(text, i));
    return bytes;
}

std::optional<QByteArray> qts(const QString& text)
{
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

// Both readers against Qt (or against the bytes that were encoded).
void expectBoth(const QString& text, const std::optional<QByteArray>& expected, const std::string& where = {})
{
    EXPECT_EQ(ours(text), expected) << "decode " << where << " " << text.toStdString();
    EXPECT_EQ(picked(text), expected) << "decodedSize/byteAt " << where << " " << text.toStdString();
}

TEST(Base64Decoder, AcceptsRefusesAndDecodesExactlyAsQtStrictDecoding)
{
    const QStringList cases = {
        "",
        "QQ==",
        "QUI=",
        "QUJD",
        "QQ",
        "QUI",
        "Q",
        "QQ=",
        "QQ===",
        "Q===",
        "====",
        "QQ==QQ==",
        "QU=D",
        "=QUJ",
        "QUJD\n",
        "QUJ D",
        "QUJ-",
        "QUJ_",
        "QUJ+",
        "QUJ/",
        QString::fromUtf8("QUJ\xC3\xA9"),
        QString(QChar(0x0141)) + "QUJ",
        QString(QChar(0)) + "QUJ",
        "AAAA",
        "////",
        "++++",
        "GAAABAoCChQABQAACg==",
    };
    for (const auto& text : cases)
        expectBoth(text, qts(text));

    // Random frames as the mixer sends them, and the same texts with one character damaged.
    QRandomGenerator random(11);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_ .\x7f";
    for (int round = 0; round < 2000; ++round) {
        QByteArray frame(static_cast<qsizetype>(random.bounded(300)), Qt::Uninitialized);
        for (auto& b : frame)
            b = static_cast<char>(random.bounded(256));
        QString text = QString::fromLatin1(frame.toBase64());
        expectBoth(text, frame);
        if (!text.isEmpty()) {
            text[random.bounded(text.size())]
                = QLatin1Char(alphabet[random.bounded(static_cast<int>(sizeof alphabet - 1))]);
            expectBoth(text, qts(text));
        }
    }
}

TEST(Base64Decoder, RefusesABufferTooSmall)
{
    unsigned char out[2];
    EXPECT_EQ(Base64Decoder::decode(u"QUJD", out, 2), -1);
}

}  // namespace

// Long texts are read four or eight characters at a time: one damaged character anywhere, in any
// lane, must still refuse the whole text as Qt does. The damage includes the neighbours of every
// range the eight-at-a-time check uses, characters beyond Latin-1 whose low byte is a Base64
// letter, and ones from U+8000 up, which are negative to a signed comparison.
TEST(Base64Decoder, RefusesADamagedCharacterAnywhereInALongText)
{
    QByteArray frame(248, Qt::Uninitialized);
    for (qsizetype i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<char>(i * 37);
    const QString good = QString::fromLatin1(frame.toBase64());
    const char16_t damages[] = {u'@', u'[', u'`',   u'{',   u'*',   u',',   u'.',   u':',   u'=',   u'\n', 0,
                                0x7F, 0xE9, 0x0141, 0x012B, 0x0161, 0x2B00, 0x7FFF, 0x8000, 0x8041, 0xFFFF};
    for (const char16_t damage : damages) {
        for (qsizetype at = 0; at < good.size(); ++at) {
            QString text = good;
            text[at] = QChar(damage);
            expectBoth(text, qts(text), "at " + std::to_string(at) + " U+" + std::to_string(int(damage)));
        }
    }
}
