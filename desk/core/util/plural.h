// Arabic counted phrases: the noun takes the form Arabic gives it after each number.
#pragma once

#include <QString>

namespace util {

// The forms of one counted noun, in the case its sentence needs.
struct CountForms {
    QString one;    // the whole phrase for 1: "تغيير واحد"
    QString two;    // the dual, which says the number itself: "تغييران"
    QString few;    // the plural after 3 to 10: "تغييرات"
    QString many;   // the singular after 11 to 99: "تغييرًا"
    QString single; // the singular after 0 and after hundreds ending in 0, 1 or 2: "تغيير"
};

// The number and its noun, digits in Latin: "تغيير واحد", "تغييران", "3 تغييرات",
// "11 تغييرًا", "100 تغيير", "103 تغييرات". The last two digits choose the form.
[[nodiscard]] QString countOf(qint64 n, const CountForms& forms);

// Local changes: "3 تغييرات" (subject case).
[[nodiscard]] QString changesCount(qint64 n);
// Seconds after a verb (object case): "ثانية واحدة", "ثانيتين", "5 ثوانٍ", "30 ثانية".
[[nodiscard]] QString secondsCount(qint64 n);

// The sign-in throttle's refusal: "محاولات كثيرة. انتظر 5 ثوانٍ."
[[nodiscard]] QString throttleText(qint64 seconds);

} // namespace util
