/*
 * Keeps one TFormatSettings for the whole process and fills it with the Spanish (Mexico) locale
 * and fixed separators and formats.
 */
#include "FormatSettings.h"

TFormatSettings &FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

void AplicarFormatoEsMx()
{
    const QLocale esMx(QLocale::Spanish, QLocale::Mexico);
    QLocale::setDefault(esMx);

    TFormatSettings &settings = FormatSettings();
    // Starts from the defaults so nothing set earlier survives a second call.
    settings = TFormatSettings{};
    settings.Locale = esMx;
    settings.DecimalSeparator = u'.';
    settings.ThousandSeparator = u',';
    settings.DateSeparator = u'/';
    settings.TimeSeparator = u':';
    settings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    settings.ShortTimeFormat = QStringLiteral("hh:nn:ss");
}
