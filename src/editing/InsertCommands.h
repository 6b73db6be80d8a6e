#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The Insert menu: date, time, file name and path in place of the selection.
void mnuInsertDateShort_Click();
void mnuInsertDateMedium_Click();
void mnuInsertDateLong_Click();
void mnuInsertTimeShort_Click();
void mnuInsertTimeMedium_Click();
void mnuInsertTimeLong_Click();
void mnuInsertFileName_Click();
void mnuInsertPathAndFile_Click();

// The six named date and time formats of a locale.
enum class NamedFormat { ShortDate, MediumDate, LongDate, ShortTime, MediumTime, LongTime };
QString FormatNamed(const QDateTime& when, NamedFormat format, const QLocale& locale);
