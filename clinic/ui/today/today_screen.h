// The front desk: the day's queue (queue mode, "اليوم") or one chosen day as a grid or a list
// (agenda mode, "المواعيد"); the status pill and the WhatsApp link shared with the grid.
#pragma once

#include <QString>
#include <QWidget>

class Clinic;

namespace kit {
class Pill;
}

class TodayScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodayScreen)

public:
    TodayScreen(Clinic& clinic, bool agenda, QWidget* parent = nullptr);

private:
    Clinic& m_clinic;
    bool m_agenda;
};

// The pill of an appointment status: its label and colour.
[[nodiscard]] kit::Pill* statusPill(const QString& status, QWidget* parent = nullptr);

// A WhatsApp click-to-chat link for `phone` (as stored) with `message`; a local number's
// leading 0 becomes `dialCode`.
[[nodiscard]] QString waLink(const QString& phone, const QString& message, const QString& dialCode);
