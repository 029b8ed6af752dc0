/*
 * Decodes with a QStringDecoder whose ConvertInitialBom flag keeps a leading U+FEFF.
 */
#include "wire/utf8_text.h"

#include <QStringDecoder>

QString utf8Text(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}
