/*
 * Cuts long text into pages, at white space where possible.
 */
#include "features/transfer_screen/presentation/controller/text_pages.h"

qsizetype TextPages::end(QStringView text, qsizetype from)
{
    const qsizetype limit = from + maxLength;
    if (limit >= text.size())
        return text.size();
    // From 0, this tests characters 1999 down to 1500; a space at 1800 ends the page at 1801.
    for (qsizetype at = limit; at > limit - maxLength / 4; --at) {
        if (text[at - 1].isSpace())
            return at;
    }
    return text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}
