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

std::optional<QByteArray> qts(const QString& text)
{
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

TEST(Base64Decoder, AcceptsRefusesAndDecodesExactlyAsQtStrictDecoding)
{
    const QStringList cases = {
        "", "QQ==", "QUI=", "QUJD", "QQ", "QUI", "Q", "QQ=", "QQ===", "Q===", "====", "QQ==QQ==", "QU=D", "=QUJ",
        "QUJD\n", "QUJ D", "QUJ-", "QUJ_", "QUJ+", "QUJ/", QString::fromUtf8("QUJ\xC3\xA9"), QString(QChar(0x0141)) + "QUJ",
        QString(QChar(0)) + "QUJ", "AAAA", "////", "++++", "GAAABAoCChQABQAACg==",
    };
    for (const auto& text : cases)
        EXPECT_EQ(ours(text), qts(text)) << text.toStdString();

    // Random frames as the mixer sends them, and the same texts with one character damaged.
    QRandomGenerator random(11);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_ .\x7f";
    for (int round = 0; round < 2000; ++round) {
        QByteArray frame(static_cast<qsizetype>(random.bounded(300)), Qt::Uninitialized);
        for (auto& b : frame)
            b = static_cast<char>(random.bounded(256));
        QString text = QString::fromLatin1(frame.toBase64());
        EXPECT_EQ(ours(text), std::optional<QByteArray>(frame));
        if (!text.isEmpty()) {
            text[random.bounded(text.size())] = QLatin1Char(alphabet[random.bounded(static_cast<int>(sizeof alphabet - 1))]);
            EXPECT_EQ(ours(text), qts(text)) << text.toStdString();
        }
    }
}

TEST(Base64Decoder, RefusesABufferTooSmall)
{
    unsigned char out[2];
    EXPECT_EQ(Base64Decoder::decode(u"QUJD", out, 2), -1);
}

}  // namespace

// Long texts are read four characters at a time: a character beyond Latin-1 whose low byte is a
// Base64 letter, or padding, anywhere in a group must still refuse the whole text as Qt does.
TEST(Base64Decoder, RefusesADamagedGroupAnywhereInALongText)
{
    QByteArray frame(248, Qt::Uninitialized);
    for (qsizetype i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<char>(i * 37);
    const QString good = QString::fromLatin1(frame.toBase64());
    for (const QChar damage : {QChar(0x0141), QChar(0x012B), QChar(0x00E9), QChar(u'=')}) {
        for (qsizetype at = 0; at < good.size(); at += 1 + at / 40) {
            QString text = good;
            text[at] = damage;
            EXPECT_EQ(ours(text), qts(text)) << "at " << at << " U+" << static_cast<int>(damage.unicode());
        }
    }
}
