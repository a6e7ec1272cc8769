#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// Process-wide number and date format settings, fixed once at start-up. Qt's locale cannot carry
// custom separators, so the kit formats and parses through these values.
struct TFormatSettings
{
    QLocale Locale = QLocale(QLocale::Spanish, QLocale::Mexico);
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn:ss");
};

TFormatSettings &FormatSettings();

// Installs the "ES-mx" settings with the suite's explicit separators and formats, and makes the
// Spanish (Mexico) locale Qt's default so Qt-side formatting agrees.
void AplicarFormatoEsMx();
