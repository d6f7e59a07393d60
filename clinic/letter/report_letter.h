// The wording of a medical report's letter: its paragraphs and the texts of its dates, times
// and rest days. Pure text over the stored rows (Qt Core only), so that the letter the
// workstation prints and the page the account server shows read the same.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace ReportWork {

// The kind's label; "تقرير طبي" for any other kind.
[[nodiscard]] QString kindLabel(const QString& kind);

// yyyy-MM-dd.
[[nodiscard]] QString ymd(const QDate& d);
// dd/MM/yyyy.
[[nodiscard]] QString dmy(const QDate& d);
// Weekday, day, month name and year: "الأحد 2 مارس 2025".
[[nodiscard]] QString longDay(const QDate& d);
// A typed H:MM time on the 12-hour clock with the part of the day ("4:30 مساءً"); none
// unless the text is two whole numbers joined by ":".
[[nodiscard]] std::optional<QString> clock(const QString& text);
// "يوم واحد", "يومين", "3 أيام", "12 يوماً", "100 يوم".
[[nodiscard]] QString restDays(int n);

// The letter's paragraphs, in order: the attendance sentence, the body's lines (one
// paragraph holding them, when the body is not empty), the rest days of a sick leave, and
// the closing sentence. `today` stands for the current date when the seen date is
// unreadable.
[[nodiscard]] QStringList letter(const Row& report, const Row& patient,
                                 std::optional<QDate> today = {});

} // namespace ReportWork
