/*
 * Formats with the default locale, so 1,500,000 reads "1.5 MB" in English.
 */
#include "features/transfer_screen/presentation/controller/data_size.h"

#include <QLocale>

QString decimalDataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
