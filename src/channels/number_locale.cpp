/*
 * Sets C number formatting for the C library and Qt's default locale.
 */
#include "channels/number_locale.h"

#include <QLocale>

#include <clocale>

namespace vantorel::channels {

void useLocaleIndependentNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

}  // namespace vantorel::channels
