// The front desk on real widgets: booking through the dialog, arriving from a queue card,
// a walk-in, dragging and resizing grid blocks, the doctor and receptionist differences;
// and, as tables, the grid's layout rules, the WhatsApp link and the booking chips.
#include "desk/ui/kit/rows_view.h"
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/agenda/day_grid.h"
#include "clinic/ui/agenda/day_layout.h"
#include "clinic/ui/appointments/appt_actions.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/today/queue_view.h"
#include "clinic/ui/today/today_screen.h"
#include "clinic/ui/visit/visit_screen.h"
#include "desk/core/db/local_db.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace agenda;

namespace {

// A future day, so that no booked time is refused as past.
QDate later() {
    // Two days ahead also keeps these bookings clear of the sample's day, today. The clock is read
    // on each call, so a test that compares several times takes the day once into a local `day`.
    return QDate::currentDate().addDays(2);
}

// Takes a local wall-clock time and gives the text that the database columns hold. Expected values
// go through the same Clinic::_utc, so the tests hold in any time zone of the machine.
QString utcAt(const QDate& day, const QString& hhmm) {
    return Clinic::_utc(QDateTime(day, QTime::fromString(hhmm, QStringLiteral("HH:mm"))));
}

// "10:00-10:30" (or "10:00" for no end) as an appointment row named `id`.
Row spanRow(const QString& id, const QString& span, const QString& status = "booked") {
    // "10:00-10:30" splits into two parts and "10:00" into one, so at(0) is there in both cases.
    // With one part the row has no ends_at key at all, which is how the layout rules meet an
    // appointment without an end.
    const QStringList ends = span.split('-');
    Row r{{"id", id}, {"status", status}, {"starts_at", utcAt(later(), ends.at(0))}};
    if (ends.size() > 1) r.insert("ends_at", utcAt(later(), ends.at(1)));
    return r;
}

// Delivers one left-button event straight to the widget. sendEvent returns after the handler has
// run, so a caller can look at the database, a toast or a popup on its next line. `held` is the
// button state after the event: the left button for a press or a move, none for a release.
void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // Local and global positions name the same point, so a handler that measures the drag by
    // either one sees the same distance.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses at `from`, moves to `to` in steps and releases there, as a pointer drag does.
void drag(QWidget* w, QPointF from, QPointF to) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // For a drag of 30 pixels the moves land at 7.5, 15, 22.5 and 30. The last one already stands
    // at `to`, so the release adds no distance of its own.
    for (int i = 1; i <= 4; ++i)
        send(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// A press and a release at one point with no move between them, which the grid takes as a click
// and not as a drag of zero slots.
void click(QWidget* w, QPointF at) {
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Keeps the order in which findChildren yields the chips; the tests read its first and last
// entries as the first and last times offered.
QStringList chipTexts(kit::FormDialog* d) {
    QStringList out;
    for (auto* chip : d->findChildren<QPushButton*>(QStringLiteral("timeChip")))
        out << chip->text();
    return out;
}

// Searches anew on each call, so a caller keeps no pointer to a chip across a change of day. It
// gives null for a time that is not offered, and callers use the result directly, so they must ask
// for a time that is in the list.
QPushButton* chip(kit::FormDialog* d, const QString& text) {
    for (auto* c : d->findChildren<QPushButton*>(QStringLiteral("timeChip")))
        if (c->text() == text) return c;
    return nullptr;
}

// Finds a card by the patient's name, since cards carry no appointment id here. With two cards of
// one name the first is returned, so tests use names that are unique on the screen. It is null
// until the card has been built, which is why callers wait with QTRY_VERIFY first.
QWidget* cardOf(QWidget* screen, const QString& name) {
    for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("queueCard")))
        for (auto* l : card->findChildren<QLabel*>(QStringLiteral("cardName")))
            if (l->text() == name) return card;
    return nullptr;
}

// The result of find is dereferenced without a check: the id must be that of a saved patient.
QString nameOf(Clinic& c, const QString& patientId) {
    return c.db().find("cl_patients", patientId)->value("name").toString();
}

} // namespace

// Stands in for the browser. QDesktopServices calls the handler by slot name through the
// meta-object system, so the class needs Q_OBJECT, and the slot must keep the name "open" and its
// QUrl argument.
class Opener final : public QObject {
    Q_OBJECT

public:
    // Links in the order they were opened; the size tells how many reminders were sent so far.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Each private slot is a test, and a slot ending in _data feeds its table to the slot of the same
// name. The tables on pure functions need no desk. The widget tests build TestDesk, sign in, then
// make the Clinic and last the screen; locals die in reverse order, so the screen goes before the
// clinic it works on.
class TestToday final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of all tests, so every widget below is built and measured under the same
    // theme.
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Qt Test calls this before each data row too, not just once per function, so the setting is
    // renewed for every row.
    void init() { testsupport::failOnWarnings(); }
    // Runs also after a failed check has left a test early. A dialog or menu still open would
    // otherwise be picked up by the next test, which looks for top-level windows and the active
    // popup.
    void cleanup() { ui::dropDialogsAndMenus(); }

    // ---- the grid's layout rules ----
    void lanes_data() {
        // Expected lanes stand in the order of `spans`, not in the order in which blocks are
        // placed. `lanes` may be shorter than `spans` when a row makes no block.
        QTest::addColumn<QStringList>("spans");
        QTest::addColumn<QList<int>>("lanes");
        QTest::addColumn<QList<int>>("laneCounts");
        // The first and third spans do not overlap, but the second touches both and ties them into
        // one cluster. The third finds lane 0 free again at 10:30, and all three count 2 lanes.
        QTest::newRow("one cluster in halves")
            << QStringList{"10:00-10:30", "10:15-10:45", "10:30-11:00"} << QList<int>{0, 1, 0}
            << QList<int>{2, 2, 2};
        // An end is exclusive: 10:30 as an end and 10:30 as a start do not meet, so these are two
        // clusters of one lane each, both at full width.
        QTest::newRow("touching ends do not overlap")
            << QStringList{"10:00-10:30", "10:30-11:00"} << QList<int>{0, 0} << QList<int>{1, 1};
        // The shorter span is given first and still lands in lane 1, so with equal starts the
        // length decides and not the order of the rows.
        QTest::newRow("same start: the longer takes lane 0")
            << QStringList{"10:00-10:20", "10:00-11:00"} << QList<int>{1, 0} << QList<int>{2, 2};
        // 09:00-12:00 holds lane 0 throughout. 09:30-10:00 takes lane 1, which is free again for
        // 10:00-10:30; 10:10-10:20 then meets both and opens lane 2. The count of 3 applies to the
        // whole cluster, even to the 09:30 block that overlaps just one other.
        QTest::newRow("a free lane is reused")
            << QStringList{"09:00-12:00", "09:30-10:00", "10:00-10:30", "10:10-10:20"}
            << QList<int>{0, 1, 1, 2} << QList<int>{3, 3, 3, 3};
        // A word before the span is the row's status. The cancelled row is last, so the ids of the
        // remaining blocks still match their places in `lanes`; the one left has the full width,
        // as if the other did not exist.
        QTest::newRow("cancelled makes no block")
            << QStringList{"10:00-10:30", "cancelled 10:00-10:30"} << QList<int>{0}
            << QList<int>{1};
    }
    void lanes() {
        QFETCH(QStringList, spans);
        QFETCH(QList<int>, lanes);
        QFETCH(QList<int>, laneCounts);
        Rows rows;
        // The index becomes the row's id, so a block leads back to its expected values whatever
        // order buildBlocks returns.
        for (int i = 0; i < spans.size(); ++i) {
            const QStringList parts = spans.at(i).split(' ');
            rows << spanRow(QString::number(i), parts.last(),
                            parts.size() > 1 ? parts.first() : QStringLiteral("booked"));
        }
        const QList<Block> blocks = buildBlocks(rows, 15);
        // Must come before the loop: a surplus block would otherwise index past the end of the
        // expected lists.
        QCOMPARE(blocks.size(), lanes.size());
        for (const Block& b : blocks) {
            const int i = b.id().toInt();
            QCOMPARE(b.lane, lanes.at(i));
            QCOMPARE(b.lanes, laneCounts.at(i));
        }
        // Blocks of one cluster share its width: all of them drawn in halves (or thirds).
        for (const Block& b : blocks) {
            const DayLayout layout = layoutDay(rows, {600, 1080}, 15);
            // A canvas 808 wide leaves 800 to share, and each block gives up 4 more as a gap: 796
            // for one lane, 396 for two, about 262.7 for three.
            const QRectF r = blockRect(layout, b, 808, true);
            QCOMPARE(r.width(), 800.0 / b.lanes - 4);
        }
    }

    void range_data() {
        QTest::addColumn<QStringList>("spans");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Ranges are minutes since midnight: 600 is 10:00 and 1080 is 18:00. A block inside the
        // working hours leaves them as they are.
        QTest::newRow("working hours") << QStringList{"11:00-11:30"} << 15 << 600 << 1080;
        // 08:20 is minute 500. The start goes down to the full hour, 480, and not to the nearest
        // slot line, 495.
        QTest::newRow("early start to its hour") << QStringList{"08:20-08:40"} << 15 << 480 << 1080;
        // 19:10 is minute 1150. The end goes up to a slot line and not to the hour: 600 + 37 × 15
        // = 1155, where a full hour would be 1200.
        QTest::newRow("late end to the next slot")
            << QStringList{"18:30-19:10"} << 15 << 600 << 1155;
        // 18:50 is minute 1130; with 20-minute slots counted from 600 the next line is 600 + 27 ×
        // 20 = 1140.
        QTest::newRow("20-minute slots") << QStringList{"18:30-18:50"} << 20 << 600 << 1140;
        // An empty day still has its working hours, so there are rows to click for a booking.
        QTest::newRow("no blocks") << QStringList{} << 15 << 600 << 1080;
    }
    void range() {
        QFETCH(QStringList, spans);
        QFETCH(int, slot);
        QFETCH(int, from);
        QFETCH(int, to);
        Rows rows;
        for (const QString& s : spans)
            rows << spanRow("x", s);
        const DayLayout layout = layoutDay(rows, {600, 1080}, slot);
        QCOMPARE(layout.rangeStart, from);
        QCOMPARE(layout.rangeEnd, to);
        // The range is a whole number of slots in each case of the table, so the division is
        // exact: (1155 - 600) / 15 gives 37 rows.
        QCOMPARE(layout.rows(), (to - from) / slot);
        // A row is 44 pixels high whatever the slot length, with 8 added once for the whole grid:
        // 37 rows make 1636 pixels.
        QCOMPARE(layout.contentHeight(), layout.rows() * 44 + 8);
    }

    void lengthAndHeight_data() {
        QTest::addColumn<QString>("span");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("secondLine");
        // Without an end the block takes the slot length, 15 minutes: a full row of 44 less 3 for
        // the gap, 41.
        QTest::newRow("no end is one slot") << "10:00" << 15 << 41.0 << true;
        // An end 3 minutes after the start counts as no usable end and is replaced by a whole
        // slot; it is not drawn as a sliver.
        QTest::newRow("under 5 minutes is one slot") << "10:00-10:03" << 15 << 41.0 << true;
        // Height follows the real length and need not fit the rows: 44 × 20 / 15 - 3 is about
        // 55.7.
        QTest::newRow("20 minutes") << "10:00-10:20" << 20 << 44.0 * 20 / 15 - 3 << true;
        // 44 × 10 / 15 - 3 is about 26.3, too low for the second line of text.
        QTest::newRow("10 minutes") << "10:00-10:10" << 10 << 44.0 * 10 / 15 - 3 << false;
        // Exactly 5 minutes is still a length of its own. The sum gives about 11.7, which is
        // raised to the minimum of 18, so the block can still be seen and hit.
        QTest::newRow("5 minutes keeps the minimum") << "10:00-10:05" << 5 << 18.0 << false;
    }
    void lengthAndHeight() {
        QFETCH(QString, span);
        QFETCH(int, length);
        QFETCH(double, height);
        QFETCH(bool, secondLine);
        const DayLayout layout = layoutDay({spanRow("x", span)}, {600, 1080}, 15);
        const Block& b = layout.blocks.first();
        QCOMPARE(b.length, length);
        const QRectF r = blockRect(layout, b, 500, true);
        // The expected heights are fractions such as 55.67, so they are compared with a small
        // tolerance.
        QVERIFY(qAbs(r.height() - height) < 0.01);
        // Pins the threshold between two rows of the table: above 26.3 and at most 41.
        QCOMPARE(r.height() >= kSecondLineFrom, secondLine);
        // The block starts where the range starts, so its distance from the top is just the
        // 1-pixel inset.
        QCOMPARE(r.top(), 44.0 * (600 - 600) / 15 + 1);
    }

    void dragArithmetic_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("movedTo");
        QTest::addColumn<int>("resizedTo");
        // 30 pixels are 30 / 44 of a row, about 10.2 minutes, and round to one slot of 15. Moving
        // shifts the start from 600 to 615; resizing adds the same 15 to the length.
        QTest::newRow("30 px is one slot") << 30.0 << 600 << 30 << 615 << 45;
        // 20 pixels are about 6.8 minutes, less than half a slot, so neither the start nor the
        // length changes. Half a row, 22 pixels, is the turning point.
        QTest::newRow("20 px is none") << 20.0 << 600 << 30 << 600 << 30;
        // Upwards the rounding is the same with the sign turned: 15 minutes less on the start or
        // on the length.
        QTest::newRow("-30 px is one slot up") << -30.0 << 600 << 30 << 585 << 15;
        // Eight rows are 120 minutes. 1400 + 120 would pass the end of the day, so the start stops
        // at 1440 - 30 = 1410. The resized length is 30 + 120 = 150: resizedLength is not given
        // the start and so does not apply the midnight limit.
        QTest::newRow("ends by midnight") << 44.0 * 8 << 1400 << 30 << 1410 << 150;
        // 60 - 120 is held at minute 0. A length of 30 - 120 is held at one slot, 15, so a block
        // cannot be dragged to nothing.
        QTest::newRow("not before midnight") << -44.0 * 8 << 60 << 30 << 0 << 15;
        // Forty rows are 600 minutes. The start stops at 1440 - 400 = 1040, while the length, 1000
        // by the sum, is cut to 480.
        QTest::newRow("at most 480 minutes") << 44.0 * 40 << 600 << 400 << 1040 << 480;
    }
    void dragArithmetic() {
        QFETCH(double, offset);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, movedTo);
        QFETCH(int, resizedTo);
        // Moving and resizing share this one rounding of pixels to whole slots; each then applies
        // its own limits to the result.
        const int change = dragMinutes(offset, 15);
        QCOMPARE(movedStart(start, length, change), movedTo);
        QCOMPARE(resizedLength(length, change, 15), resizedTo);
    }

    void past() {
        // A fixed clock passed in as an argument, so the edges can be checked to the minute on any
        // day.
        const QDateTime now(QDate(2026, 5, 4), QTime(11, 30));
        // The date decides before the minute does: 23:00 is later than 11:30 on the clock, yet
        // yesterday's 23:00 is past.
        QVERIFY(isPast(now.date().addDays(-1), 23 * 60, now));
        // At 11:30 a start of 11:28 is past and 11:29 is not yet: one minute of grace, so a time
        // chosen just before the minute turned is still accepted.
        QVERIFY(isPast(now.date(), 11 * 60 + 28, now));
        QVERIFY(!isPast(now.date(), 11 * 60 + 29, now));
        QVERIFY(!isPast(now.date().addDays(1), 0, now));
    }

    // ---- the WhatsApp link ----
    void whatsAppLink_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("number");
        // A single leading 0 marks a national number: it is dropped and the country code given to
        // waLink, 963, takes its place.
        QTest::newRow("leading 0 and spaces") << "0933 123 456"
                                              << "963933123456";
        // 00 is the international prefix. Only the two zeros go; adding the country code as well
        // would double it.
        QTest::newRow("leading 00") << "00963 933 123456"
                                    << "963933123456";
        QTest::newRow("plus and spaces") << "+963 933 123 456"
                                         << "963933123456";
        // Digits of the other script are turned into ASCII ones before the leading zero is looked
        // at, so this row ends as the first one does.
        QTest::newRow("Arabic-Indic digits") << "٠٩٣٣١٢٣٤٥٦"
                                             << "963933123456";
        // With neither 0 nor 00 in front there is nothing to tell a national number by, so the
        // digits are kept as they are, without a country code.
        QTest::newRow("no leading zero") << "933-123-456"
                                         << "933123456";
    }
    void whatsAppLink() {
        QFETCH(QString, phone);
        QFETCH(QString, number);
        // The message mixes Arabic letters, the Arabic comma, spaces, brackets, a colon and an
        // exclamation mark, so both kinds of character, encoded and plain, are in it.
        const QString link =
            appts::waLink(phone, QStringLiteral("مرحباً أحمد، (غداً) 10:00!"), "963");
        // The second argument of toPercentEncoding lists characters to leave alone. With them the
        // result is what encodeURIComponent gives in a browser.
        QCOMPARE(link, "https://wa.me/" + number + "?text=" +
                           QString::fromLatin1(QUrl::toPercentEncoding(
                               QStringLiteral("مرحباً أحمد، (غداً) 10:00!"), "!~*'()")));
        // Literal bytes, so the check does not rest on QUrl alone: each Arabic letter becomes two
        // UTF-8 bytes, and a space becomes %20 and not a plus sign, which could show up as a plus
        // in the message.
        QVERIFY(link.contains("%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%D9%8B%20"));
        // Brackets and the exclamation mark stay plain while the colon becomes %3A.
        QVERIFY(link.endsWith("(%D8%BA%D8%AF%D8%A7%D9%8B)%2010%3A00!"));
    }

    void statusPills() {
        const struct {
            const char* status;
            const char16_t* label;
            QRgb color;
        } cases[] = {{"booked", u"محجوز", 0x191919},
                     {"arrived", u"في الانتظار", 0x9A6700},
                     {"in_room", u"عند الطبيب", 0x1E54E6},
                     {"done", u"انتهى", 0x0F7B6C},
                     {"no_show", u"لم يحضر", 0x6B6A66},
                     {"cancelled", u"ملغى", 0xC4302B},
                     {"odd", u"odd", 0x6B6A66}};
        // The last case is a status the code does not know: the pill then shows the raw status in
        // the same grey as an absent patient, instead of an empty pill.
        for (const auto& c : cases) {
            // The pill is made without a parent, so the test has to own it and free it.
            std::unique_ptr<kit::Pill> pill(appts::statusPill(QString::fromLatin1(c.status)));
            QCOMPARE(pill->text(), QString::fromUtf16(c.label));
            // QColor built from a plain RGB number is opaque, so both sides carry full alpha and
            // differ only if the colour does.
            QCOMPARE(pill->color().rgb(), QColor(c.color).rgb());
        }
    }

    // ---- booking ----
    void chips_data() {
        QTest::addColumn<QJsonObject>("settings");
        // Days from today: 2 is a future day, -3 a past one.
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("count");
        // "9:00" without a leading zero is read as a setting, and the chip shows it as 09:00.
        const QJsonObject custom{
            {"day_starts", "9:00"}, {"day_ends", "13:00"}, {"slot_minutes", 20}};
        // 240 minutes in steps of 20 make 12 times. The last is 12:40, one slot before the end,
        // since a booking at 13:00 would start when the day is over.
        QTest::newRow("09:00 to 13:00 by 20")
            << custom << 2 << QString() << QStringList{"09:00", "09:20", "09:40"} << "12:40" << 12;
        // A step of 3 minutes is not used; 15 takes its place. The missing day settings give 10:00
        // to 18:00, so 480 / 15 = 32 times with 17:45 as the last.
        QTest::newRow("a slot under 5 steps by 15")
            << QJsonObject{{"slot_minutes", 3}} << 2 << QString() << QStringList{"10:00", "10:15"}
            << "17:45" << 32;
        // An end of 11:00 before a start of 12:00 is replaced by start plus 8 hours, 20:00; that
        // again makes 32 times, the last at 19:45.
        QTest::newRow("end not after start lasts 8 hours")
            << QJsonObject{{"day_starts", "12:00"}, {"day_ends", "11:00"}} << 2 << QString()
            << QStringList{"12:00"} << "19:45" << 32;
        // 19:00 lies outside the working hours, so it is added to the 32 times. It goes to the
        // front and is not sorted in, which leaves 17:45 as the last.
        QTest::newRow("a time off the slots comes first")
            << QJsonObject{} << 2 << "19:00" << QStringList{"19:00", "10:00"} << "17:45" << 33;
        // The cut at the present moment applies to today alone, so three days ago still shows all
        // 32 times.
        QTest::newRow("a past day offers every time")
            << QJsonObject{} << -3 << QString() << QStringList{"10:00"} << "17:45" << 32;
    }
    void chips() {
        QFETCH(QJsonObject, settings);
        QFETCH(int, dayOffset);
        QFETCH(QString, at);
        QFETCH(QStringList, first);
        QFETCH(QString, last);
        QFETCH(int, count);
        ui::TestDesk d;
        QJsonObject ws = d->workspace();
        // Replaces the whole settings object, so a key that a table row leaves out is truly absent
        // and its default is what gets tested.
        ws.insert("settings", settings);
        // Settings go in before the sign-in and before the Clinic exists, so it makes no
        // difference when the Clinic reads them.
        DeskProbe::workspace(*d, ws, {d.owner, d.manager, d.reception});
        d.signIn(d.reception);
        Clinic clinic(*d);
        QWidget window;
        window.show();
        std::optional<QTime> time;
        if (!at.isEmpty()) time = QTime::fromString(at, "HH:mm");
        // The dialog is on screen by the time the call returns, so the next line finds it without
        // waiting. The returned task is kept in a local for as long as the dialog runs.
        auto task = bookDialog(&window, clinic, time, QDate::currentDate().addDays(dayOffset));
        kit::FormDialog* dialog = ui::shownTopLevel<kit::FormDialog>();
        QVERIFY(dialog);
        const QStringList chips = chipTexts(dialog);
        // mid gives at most what is there, so too short a list fails this comparison rather than
        // an index.
        QCOMPARE(chips.mid(0, first.size()), first);
        QCOMPARE(chips.last(), last);
        QCOMPARE(chips.size(), count);
        // Ends the dialog while the window and the clinic it was opened with still exist.
        dialog->reject();
    }

    void chipsOfToday() {
        const QDateTime now(QDate(2026, 5, 4), QTime(12, 15, 40));
        // From 12:15 to 17:45 there are 330 minutes, 22 steps of 15 and so 23 times.
        const QList<QTime> today = bookSlots({600, 1080}, 15, std::nullopt, now.date(), now);
        QCOMPARE(today.first(), QTime(12, 15)); // the present minute is still offered
        QCOMPARE(today.size(), 23);
        // Given for today, 09:05 has passed, so it does not get the first place that a time off
        // the slots has on other days.
        const QList<QTime> early = bookSlots({600, 1080}, 15, QTime(9, 5), now.date(), now);
        QCOMPARE(early.first(), QTime(12, 15)); // an earlier given time is left out too
    }

    // Follows one booking from the two refusals to the stored row. The day is first given one
    // live, one cancelled and one absent booking, so the chips have each kind to show.
    void bookThroughTheDialog() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const QString ali = clinic.savePatient({{"name", QStringLiteral("علي")}});
        const QString sami = clinic.savePatient({{"name", QStringLiteral("سامي")}});
        // 20 minutes differs from the 15-minute slot, so the stored end shows which of the two
        // lengths was used.
        const QString service = clinic.saveService(
            {{"name", QStringLiteral("معاينة")}, {"price", 25000}, {"minutes", 20}});
        const QDate day = later();
        clinic.book(sami, QDateTime(day, QTime(10, 0)));
        const QString gone = clinic.book(sami, QDateTime(day, QTime(10, 30)));
        clinic.setStatus(gone, "cancelled");
        const QString absent = clinic.book(sami, QDateTime(day, QTime(10, 45)));
        clinic.setStatus(absent, "no_show");
        QWidget window;
        window.show();

        // No patient, then no time: the dialog stays open with the message.
        auto first = bookDialog(&window, clinic, std::nullopt, day);
        kit::FormDialog* dialog = ui::shownTopLevel<kit::FormDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("حجز موعد"));
        QCOMPARE(dialog->findChild<QPushButton*>("bookPatient")->text(),
                 QStringLiteral("اختر المريض"));
        // With a time chosen, the patient is the one required thing still missing.
        QTest::mouseClick(chip(dialog, "11:00"), Qt::LeftButton);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The message may come after the click returns, so it is polled. error() is empty until
        // then, and value_or turns that into an empty string that simply does not match yet.
        QTRY_COMPARE(dialog->error().value_or(QString()), QStringLiteral("اختر المريض."));
        // The first dialog has to be closed before the second opens, or the search for a shown
        // FormDialog could find the wrong one.
        dialog->reject();

        auto second =
            bookDialog(&window, clinic, std::nullopt, day, clinic.db().find("cl_patients", ali));
        // The assignment sits inside the polled condition, so `dialog` is refreshed on every try
        // and ends at the second dialog.
        QTRY_VERIFY((dialog = ui::shownTopLevel<kit::FormDialog>()) != nullptr);
        // Ali was the first patient saved on this desk, hence file number 1.
        QCOMPARE(dialog->findChild<QPushButton*>("bookPatient")->text(),
                 QStringLiteral("علي — ملف 1"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->error().value_or(QString()), QStringLiteral("اختر الوقت."));
        // A live booking greys its start; cancelled and no-show ones leave theirs free.
        QVERIFY(!chip(dialog, "10:00")->isEnabled());
        QVERIFY(chip(dialog, "10:30")->isEnabled());
        QVERIFY(chip(dialog, "10:45")->isEnabled());
        QVERIFY(chip(dialog, "10:15")->isEnabled()); // overlapping is not busy
        // A click on a disabled chip must not choose it; the later save would otherwise take a
        // start that is already booked.
        QTest::mouseClick(chip(dialog, "10:00"), Qt::LeftButton);
        QVERIFY(!chip(dialog, "10:00")->isChecked());
        QTest::mouseClick(chip(dialog, "11:15"), Qt::LeftButton);
        QVERIFY(chip(dialog, "11:15")->isChecked());
        auto* combo = dialog->findChild<QComboBox*>();
        // No service is chosen at the start. Saving got as far as the missing time without one, so
        // a service is not demanded.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->itemText(0), QStringLiteral("معاينة · ") + Money::fmt(25000));
        QTest::keyClick(combo, Qt::Key_Down); // the first service, chosen from the keyboard
        dialog->findChild<kit::Field*>("bookNotes")->setText(QStringLiteral("  أول زيارة "));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Saving may finish after the click returns; the stored rows are read when the dialog has
        // gone.
        QTRY_VERIFY(!dialog->isVisible());

        const Rows saved =
            clinic.db().q("SELECT * FROM cl_appointments WHERE patient_id = ?", {ali});
        QCOMPARE(saved.size(), 1);
        const Row& r = saved.first();
        QCOMPARE(r.value("starts_at").toString(), Clinic::_utc(QDateTime(day, QTime(11, 15))));
        // 11:15 plus the service's 20 minutes is 11:35. The slot length would have given 11:30.
        QCOMPARE(r.value("ends_at").toString(), Clinic::_utc(QDateTime(day, QTime(11, 35))));
        QCOMPARE(r.value("service_id").toString(), service);
        // The blanks typed around the note are not stored.
        QCOMPARE(r.value("notes").toString(), QStringLiteral("أول زيارة"));
        QCOMPARE(r.value("status").toString(), QStringLiteral("booked"));
        // A booking made in this dialog counts as taken by phone; a patient admitted at the desk
        // gets "walk_in" instead.
        QCOMPARE(r.value("source").toString(), QStringLiteral("phone"));
    }

    // The arrow keys move among the time chips by their places (right to left), skip a busy
    // one and never leave the chips for the service box; Space then chooses the time.
    void arrowsStayInTheTimeChips() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        clinic.saveService({{"name", QStringLiteral("معاينة")}, {"price", 25000}});
        const QString sami = clinic.savePatient({{"name", QStringLiteral("سامي")}});
        const QDate day = later();
        clinic.book(sami, QDateTime(day, QTime(11, 15)));
        QWidget window;
        window.show();
        auto task = bookDialog(&window, clinic, std::nullopt, day);
        kit::FormDialog* dialog = ui::shownTopLevel<kit::FormDialog>();
        QVERIFY(dialog);
        dialog->activateWindow();
        // A widget has keyboard focus only in the active window, so focusWidget() is of no use
        // until the dialog has been activated.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        chip(dialog, "11:00")->setFocus();
        // Gives an empty string when the focus is on anything but a time chip, so leaving the
        // chips shows as a failed comparison and not as a crash.
        const auto focusedChip = [] {
            auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
            return b && b->objectName() == QLatin1String("timeChip") ? b->text() : QString();
        };
        QCOMPARE(focusedChip(), QStringLiteral("11:00"));
        // The next time stands to the left in a right-to-left row; 11:15 is busy.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(focusedChip(), QStringLiteral("11:30"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(focusedChip(), QStringLiteral("11:00"));
        // Down and up move by rows and come back into the chips, never to another field.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
            // Each key goes to whatever has the focus now, as with a real keyboard; sending them
            // all to the first chip would not follow the movement.
            QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY2(!focusedChip().isEmpty(),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        // Which chip the up and down keys reach depends on how many fit in a row, so the time is
        // read here and not written into the test.
        const QString landed = focusedChip();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Space must choose the focused time and nothing else: exactly one chip is checked,
        // whichever it is.
        for (auto* c : dialog->findChildren<QPushButton*>(QStringLiteral("timeChip")))
            QCOMPARE(c->isChecked(), c->text() == landed);
        dialog->reject();
    }

    void titleFromTheGrid() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        QWidget window;
        window.show();
        const QDate day = later();
        // 19:00 is outside the default hours of 10:00 to 18:00, as when a row below the working
        // day is clicked.
        auto task = bookDialog(&window, clinic, QTime(19, 0), day);
        kit::FormDialog* dialog = ui::shownTopLevel<kit::FormDialog>();
        QVERIFY(dialog);
        // longDate is handed noon, and yet the title ends in 19:00: the date part shows no time,
        // and the chosen one is appended to it.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("حجز ") +
                                            util::longDate(QDateTime(day, QTime(12, 0))) +
                                            QStringLiteral(" · 19:00"));
        QCOMPARE(chipTexts(dialog).first(), QStringLiteral("19:00"));
        QVERIFY(chip(dialog, "19:00")->isChecked());
        // The title names the time that will be booked.
        QTest::mouseClick(chip(dialog, "11:00"), Qt::LeftButton);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("حجز ") +
                                            util::longDate(QDateTime(day, QTime(12, 0))) +
                                            QStringLiteral(" · 11:00"));
        // Choosing 11:00 releases 19:00; the dialog holds one time at most.
        QVERIFY(!chip(dialog, "19:00")->isChecked());

        // Another day clears the time, so the title falls back, and greys that day's times.
        const QDate next = day.addDays(1);
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي")}});
        // Booked after the dialog was opened but before the day is changed, so the greyed chip
        // below proves that busy times are read again for the new day.
        clinic.book(p, QDateTime(next, QTime(10, 0)));
        QTest::mouseClick(dialog->findChild<QPushButton*>("bookDay"), Qt::LeftButton);
        QCalendarWidget* calendar = nullptr;
        // Looks through the visible top-level windows on every try, since the date window opens
        // after the click. Both returns must have the same type for the lambda, hence the cast of
        // nullptr.
        QTRY_VERIFY((calendar = [] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (auto* c = w->findChild<QCalendarWidget*>("datePicker");
                                c && w->isVisible())
                                return c;
                        return static_cast<QCalendarWidget*>(nullptr);
                    }()) != nullptr);
        calendar->setSelectedDate(next);
        // The calendar's window is the date dialog itself, and accepting it hands the selected
        // date back to the booking dialog.
        static_cast<QDialog*>(calendar->window())->accept();
        QTRY_COMPARE(dialog->windowTitle(), QStringLiteral("حجز موعد"));
        QCOMPARE(dialog->findChild<QPushButton*>("bookDay")->text(),
                 util::longDate(QDateTime(next, QTime(12, 0))));
        for (auto* c : dialog->findChildren<QPushButton*>("timeChip"))
            QVERIFY(!c->isChecked());
        QVERIFY(!chip(dialog, "10:00")->isEnabled());
        QVERIFY(chip(dialog, "11:00")->isEnabled());
        // Now both patient and time are missing, and the message is about the patient: that check
        // comes before the one for the time.
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->error().value_or(QString()), QStringLiteral("اختر المريض."));
        dialog->reject();
    }

    void messages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // 09:05 shows that the hour and the minute keep their leading zeros in the message.
        const QDateTime at(QDate(2026, 3, 7), QTime(9, 5));
        const QString date = util::longDate(at);
        // For tomorrow the text says so and still gives the date. The last argument is a spare
        // date; it is not used when the start is known, so an invalid one does no harm here.
        QTest::newRow("tomorrow") << appts::reminderText("ريم", "عيادة الشفاء", at, true,
                                                         QDateTime())
                                  << "مرحباً ريم، نذكّرك بموعدك في عيادة الشفاء غداً " + date +
                                         " الساعة 09:05. نرجو إعلامنا إذا تعذّر حضورك.";
        // An empty name leaves the greeting with its blank before the comma; the sentence is not
        // rebuilt for it.
        QTest::newRow("a day, no name")
            << appts::reminderText("", "عيادة الشفاء", at, false, QDateTime())
            << "مرحباً ، نذكّرك بموعدك في عيادة الشفاء يوم " + date +
                   " الساعة 09:05. نرجو إعلامنا إذا تعذّر حضورك.";
        // Without a readable start the date comes from the last argument and a dash stands for the
        // time, so the message still names a day.
        QTest::newRow("unreadable start")
            << appts::reminderText("ريم", "ع", std::nullopt, false, at)
            << "مرحباً ريم، نذكّرك بموعدك في ع يوم " + date +
                   " الساعة —. نرجو إعلامنا إذا تعذّر حضورك.";
        QTest::newRow("follow-up") << appts::followUpText("ريم", "عيادة الشفاء")
                                   << QStringLiteral("مرحباً ريم، حان موعد مراجعتك في عيادة "
                                                     "الشفاء. نرجو التواصل معنا لحجز موعد مناسب.");
    }
    void messages() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void firstScroll() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي")}});
        const QDate day = later();
        clinic.book(p, QDateTime(day, QTime(15, 0)));
        DayGrid grid(clinic, day, clinic.day(day));
        // At 400 pixels high the 32 rows of the day, 1416 pixels, do not fit, so the grid has
        // something to scroll. The position expected below, 285 × 44 / 15 = 836, is within reach.
        grid.resize(900, 400);
        grid.show();
        // One slot above the first block.
        QTRY_COMPARE(grid.scrollArea()->verticalScrollBar()->value(),
                     int((14 * 60 + 45 - 600) * 44 / 15.0));
        // A grid that takes over an earlier one's place keeps the position it is given.
        DayGrid again(clinic, day, clinic.day(day));
        // Has to be called before show(), which is when the first scroll would be set going.
        again.skipFirstScroll();
        again.resize(900, 400);
        again.show();
        // Gives a scroll that was put off to the event loop the time to happen. Without the wait
        // the position would be 0 in any case and the check would prove nothing.
        QTest::qWait(20);
        QCOMPARE(again.scrollArea()->verticalScrollBar()->value(), 0);
    }

    // ---- the queue ----

    // At 1366×768 (the screen beside the 240-pixel side bar) no card cuts a name or a time,
    // however long the name: the name wraps and the time has its own line.
    void queueCardsCutNothing() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const ClinicSample sample = seedClinicSample(clinic);
        const QString longName = QStringLiteral("عبد الرحمن محمد خير الدين الحلبي");
        const QString p = clinic.savePatient({{"name", longName}});
        // Late in the evening, so that the time is still to come at nearly any hour the test runs;
        // booking refuses past times.
        const QString id = clinic.book(p, QDateTime(QDate::currentDate(), QTime(23, 40)));
        QVERIFY(!id.isEmpty() && !sample.appointments.isEmpty());
        TodayScreen screen(clinic, false);
        screen.resize(1366 - 240, 768);
        screen.show();
        QTRY_VERIFY(cardOf(&screen, longName));
        // Lets pending layout work finish: the heights compared below are final only after the
        // cards have been given their widths.
        QCoreApplication::processEvents();
        const auto cards = screen.findChildren<QWidget*>(QStringLiteral("queueCard"));
        // Keeps the loop from passing on an empty screen.
        QVERIFY(cards.size() > 5);
        for (QWidget* card : cards) {
            auto* name = card->findChild<QLabel*>(QStringLiteral("cardName"));
            auto* time = card->findChild<QLabel*>(QStringLiteral("cardTime"));
            QVERIFY(name && time);
            // heightForWidth is the height the wrapped name needs at the width it has. A label
            // lower than that would cut its last line.
            QVERIFY2(name->height() >= name->heightForWidth(name->width()),
                     qPrintable(name->text()));
            // The time does not wrap, so here it is the width of the text that must fit inside the
            // label.
            QVERIFY2(time->fontMetrics().horizontalAdvance(time->text()) <=
                         time->contentsRect().width(),
                     qPrintable(time->text()));
            QCOMPARE(time->text().size(), 5); // HH:mm
        }
    }

    void arriveFromAQueueCard() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const ClinicSample sample = seedClinicSample(clinic);
        // The places in the sample's two lists belong together: appointment 7 is that of patient
        // 10. Reordering the sample means changing both.
        const QString booked = sample.appointments.at(7); // 12:10, booked
        const QString name = nameOf(clinic, sample.patients.at(10));
        TodayScreen screen(clinic, false);
        screen.resize(1366, 820);
        screen.show();
        QTRY_VERIFY(cardOf(&screen, name));
        QWidget* card = cardOf(&screen, name);
        auto* arrive = card->findChild<QPushButton*>("cardAction");
        QCOMPARE(arrive->text(), QStringLiteral("وصل"));
        // Becomes null when the old card is deleted, which is how the test can tell a rebuilt card
        // from the one it clicked.
        const QPointer<QWidget> before(card);
        QTest::mouseClick(arrive, Qt::LeftButton);
        // Six patients of the day already hold numbers 1 to 6.
        QCOMPARE(clinic.db().find("cl_appointments", booked)->value("queue_no").toInt(), 7);
        QCOMPARE(clinic.db().find("cl_appointments", booked)->value("status").toString(),
                 QStringLiteral("arrived"));
        // Both conditions matter. The database changes at once, but the old card may stay a moment
        // longer, and the number would be looked for on a card that does not have it.
        QTRY_VERIFY(before.isNull() && cardOf(&screen, name));
        auto* badge = cardOf(&screen, name)->findChild<QWidget*>("queueNumber");
        QVERIFY(badge);
        QCOMPARE(badge->findChild<QLabel*>()->text(), QStringLiteral("7"));
        // The counters follow.
        const auto stats = screen.findChildren<kit::StatCard*>("statCard");
        QCOMPARE(stats.size(), 4);
        QCOMPARE(stats.at(0)->value(), QStringLiteral("13")); // 14 less the cancelled one
        QCOMPARE(stats.at(1)->value(), QStringLiteral("4"));
        QCOMPARE(stats.at(2)->value(), QStringLiteral("2"));
        QCOMPARE(stats.at(3)->value(), QStringLiteral("1"));
    }

    // The doctor's follow-ups due: visits whose follow-up falls within a week either side of
    // today, one row per patient with the latest date, none for a patient who has booked
    // since (a cancelled booking does not count), at most eight, soonest first; none for the
    // front desk.
    void followUpsDue() {
        ui::TestDesk d;
        d.signIn(d.owner);
        Clinic clinic(*d);
        const QDate today = QDate::currentDate();
        // Saves a patient with one finished visit per given day and returns the patient's id. The
        // visits are written straight to the table, which lets the follow-up date be any number of
        // days from today.
        const auto dueIn = [&](const QString& name, QList<int> days) {
            const QString p = clinic.savePatient({{"name", name}});
            for (int k : days)
                clinic.db().insert("cl_visits",
                                   {{"patient_id", p},
                                    {"status", "done"},
                                    {"started_at", util::nowUtc()},
                                    {"follow_up_on", today.addDays(k).toString("yyyy-MM-dd")}});
            return p;
        };
        // Seven days back and seven ahead are the outer edges still listed; the pair of eight days
        // below falls just outside on either side.
        dueIn("أ أسبوع مضى", {-7});
        dueIn("ب بعد أسبوع", {7});
        dueIn("ج قبل ثمانية أيام", {-8});
        dueIn("د بعد ثمانية أيام", {8});
        const QString booked = dueIn("هـ حجز", {2});
        clinic.book(booked, QDateTime::currentDateTime().addDays(1));
        // Booked and cancelled again, so the patient is still in need of a call and stays in the
        // list.
        const QString cancelled = dueIn("و ألغى حجزه", {1});
        clinic.setStatus(clinic.book(cancelled, QDateTime::currentDateTime().addDays(1)),
                         "cancelled");
        dueIn("ز زيارتان", {1, 3});

        const auto names = [&](const Reminders& r) {
            QStringList out;
            for (const Row& row : r.followUps)
                out << row.value("name").toString();
            return out;
        };
        const Reminders due = loadReminders(clinic, QDateTime::currentDateTime());
        // Order by due day: -7, 1, 3 and 7. The letters before the names follow the order of
        // saving, so a list in that order would not match.
        QCOMPARE(names(due),
                 (QStringList{"أ أسبوع مضى", "و ألغى حجزه", "ز زيارتان", "ب بعد أسبوع"}));
        // The patient with visits due in 1 and 3 days has one row carrying day 3, which also puts
        // it after the one due on day 1.
        QCOMPARE(due.followUps.at(2).value("due").toString(),
                 today.addDays(3).toString("yyyy-MM-dd"));

        // Six more due today make ten in all with the four above, so the limit of eight has
        // something to cut.
        for (int k = 0; k < 6; ++k)
            dueIn(QStringLiteral("مراجع %1").arg(k), {0});
        QCOMPARE(loadReminders(clinic, QDateTime::currentDateTime()).followUps.size(), 8);
        // The same data read by the receptionist: the role alone empties the list.
        d.signIn(d.reception);
        QVERIFY(loadReminders(clinic, QDateTime::currentDateTime()).followUps.isEmpty());
    }

    // An invoice opened from a queue card or a grid block is the appointment's: the saved
    // invoice carries the appointment and, once the doctor has started it, the visit.
    void anInvoiceFromACardOrABlockIsTheAppointments_data() {
        QTest::addColumn<bool>("grid");
        QTest::newRow("queue card") << false;
        QTest::newRow("grid block") << true;
    }
    void anInvoiceFromACardOrABlockIsTheAppointments() {
        QFETCH(bool, grid);
        ui::TestDesk d;
        d.signIn(d.owner);
        Clinic clinic(*d);
        const QString service =
            clinic.saveService({{"name", QStringLiteral("معاينة")}, {"price", 1500}});
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي الحسن")}});
        const QString appt =
            clinic.book(p, QDateTime::currentDateTime().addSecs(600), QString(), service);
        // The doctor's path in order: arrived first, then the visit started from the appointment,
        // which is what gives the invoice a visit to carry.
        clinic.arrive(appt);
        const QString visit = clinic.startVisit(p, appt);

        // One owner for either kind of widget, so the steps after the menu are shared. It is
        // declared after the clinic and therefore destroyed before it.
        std::unique_ptr<QWidget> shown;
        if (grid) {
            auto* g = new DayGrid(clinic, QDate::currentDate(), clinic.day(QDate::currentDate()));
            shown.reset(g);
            g->resize(900, 700);
            g->show();
            // The grid paints its blocks on one canvas, so there is no child widget to click;
            // blockArea tells where the appointment lies.
            click(g->canvas(), g->blockArea(appt)->center());
        } else {
            shown = std::make_unique<TodayScreen>(clinic, false);
            shown->resize(1366, 820);
            shown->show();
            QTRY_VERIFY(cardOf(shown.get(), QStringLiteral("علي الحسن")));
            QTest::mouseClick(cardOf(shown.get(), QStringLiteral("علي الحسن"))
                                  ->findChild<QPushButton*>("cardMenu"),
                              Qt::LeftButton);
        }
        // Both ways end in a popup menu, and from here on the test does not care which one opened
        // it.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("فاتورة")) a->trigger();
        // trigger() runs the action without closing the menu, so it is closed by hand before the
        // dialog is looked for.
        menu->close();
        QTRY_VERIFY(shown->findChild<kit::FormDialog*>("chargeDialog"));
        auto* dialog = shown->findChild<kit::FormDialog*>("chargeDialog");
        // It starts with the service the appointment was booked for.
        QVERIFY(dialog->findChild<QWidget*>("line_0"));
        // Together with line_0 this means exactly one line: the booked service was filled in, with
        // no empty line after it.
        QVERIFY(!dialog->findChild<QWidget*>("line_1"));
        QCOMPARE(dialog->findChild<QLabel*>("total")->text(), Money::fmt(1500));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // scalar gives a floating-point number, hence 1.0. The count is polled because saving may
        // finish after the click.
        QTRY_COMPARE(clinic.db().scalar("SELECT COUNT(*) FROM cl_invoices"), 1.0);
        const Row invoice = *clinic.db().one("SELECT * FROM cl_invoices");
        QCOMPARE(invoice.value("appointment_id").toString(), appt);
        QCOMPARE(invoice.value("visit_id").toString(), visit);
        QCOMPARE(util::n(invoice.value("total")), 1500.0);
        const Row line = *clinic.db().one("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?",
                                          {invoice.value("id")});
        QCOMPARE(line.value("service_id").toString(), service);
    }

    // The card's menu offers what the status table offers in the queue: the same as the
    // grid, no cancelling at the doctor's door, a way back for the absent and the cancelled.
    void queueCardMenu_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("doctor");
        QTest::addColumn<QStringList>("entries");
        // Arrival is not among the entries, as the card has a button of its own for it; the grid's
        // menu lists it because a block has no button.
        QTest::newRow("booked") << "booked" << false
                                << QStringList{"فاتورة", "لم يحضر", "إلغاء الموعد"};
        QTest::newRow("waiting") << "arrived" << false << QStringList{"فاتورة", "إلغاء الموعد"};
        // Once the patient is with the doctor, or done, the invoice is all that is left in the
        // menu.
        QTest::newRow("in the room") << "in_room" << true << QStringList{"فاتورة"};
        QTest::newRow("done") << "done" << true << QStringList{"فاتورة"};
        QTest::newRow("no-show") << "no_show" << false
                                 << QStringList{"فاتورة", "إلغاء الموعد", "إعادة إلى محجوز"};
        QTest::newRow("cancelled")
            << "cancelled" << false << QStringList{"فاتورة", "إعادة إلى محجوز"};
    }
    void queueCardMenu() {
        QFETCH(QString, status);
        QFETCH(bool, doctor);
        QFETCH(QStringList, entries);
        ui::TestDesk d;
        d.signIn(doctor ? d.owner : d.reception);
        Clinic clinic(*d);
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي الحسن")}});
        const QString id = clinic.book(p, QDateTime::currentDateTime().addSecs(600));
        // Written directly to the row, so any status can be set up without going through the steps
        // that lead to it. It has to happen before the screen is built, which then shows it from
        // the start.
        clinic.db().update("cl_appointments", id, {{"status", status}});
        TodayScreen screen(clinic, false);
        screen.resize(1366, 820);
        screen.show();
        QTRY_VERIFY(cardOf(&screen, QStringLiteral("علي الحسن")));
        QTest::mouseClick(
            cardOf(&screen, QStringLiteral("علي الحسن"))->findChild<QPushButton*>("cardMenu"),
            Qt::LeftButton);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList shown;
        for (QAction* a : menu->actions())
            shown << a->text();
        // Compares the order too, not just which entries are there.
        QCOMPARE(shown, entries);
        menu->close();
    }

    // A card acted on after its appointment changed on another workstation, before the view
    // caught up, says why instead of failing; nothing changes.
    void aStaleCardSaysWhy() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي الحسن")}});
        const QString id = clinic.book(p, QDateTime::currentDateTime().addSecs(600));
        TodayScreen screen(clinic, false);
        screen.resize(1366, 820);
        screen.show();
        QTRY_VERIFY(cardOf(&screen, QStringLiteral("علي الحسن")));
        // Changed by plain SQL and not through setStatus, and the click follows with no wait
        // between. The card therefore still offers arrival, as the check below confirms.
        clinic.db().exec("UPDATE cl_appointments SET status = 'cancelled' WHERE id = ?", {id});
        auto* arrive =
            cardOf(&screen, QStringLiteral("علي الحسن"))->findChild<QPushButton*>("cardAction");
        QCOMPARE(arrive->text(), QStringLiteral("وصل"));
        QTest::mouseClick(arrive, Qt::LeftButton);
        QTRY_COMPARE(ui::toastText(&screen), QStringLiteral("الموعد ملغى، لا يمكن تسجيل وصوله."));
        // The refusal must leave the row cancelled; a toast with a changed row would be worse than
        // no toast.
        QCOMPARE(clinic.db().find("cl_appointments", id)->value("status").toString(),
                 QStringLiteral("cancelled"));
    }

    void doctorAndReceptionist_data() {
        QTest::addColumn<bool>("doctor");
        QTest::newRow("doctor") << true;
        QTest::newRow("receptionist") << false;
    }
    void doctorAndReceptionist() {
        QFETCH(bool, doctor);
        ui::TestDesk d;
        d.signIn(doctor ? d.owner : d.reception);
        Clinic clinic(*d);
        const ClinicSample sample = seedClinicSample(clinic);
        const QString waiting = sample.appointments.at(5); // 11:40, arrived
        const QString name = nameOf(clinic, sample.patients.at(8));
        TodayScreen screen(clinic, false);
        screen.resize(1366, 820);
        screen.show();
        QTRY_VERIFY(cardOf(&screen, name));
        // The reminders may appear later than the queue, so they get a wait of their own.
        QTRY_VERIFY(!screen.findChildren<QWidget*>("reminderCard").isEmpty());
        const auto cards = screen.findChildren<QWidget*>("reminderCard");
        // Both roles see the card for appointments to remind; the second, for follow-ups due, has
        // content for the doctor alone.
        QCOMPARE(cards.size(), doctor ? 2 : 1);
        auto* action = cardOf(&screen, name)->findChild<QPushButton*>("cardAction");
        QCOMPARE(action->text(),
                 doctor ? QStringLiteral("أدخل للمعاينة") : QStringLiteral("أدخله للطبيب"));
        // For the doctor the condition is true at once, so the loop tests the receptionist: none
        // of her cards may offer to start or continue an examination.
        for (QWidget* card : screen.findChildren<QWidget*>("queueCard"))
            for (auto* b : card->findChildren<QPushButton*>("cardAction"))
                QVERIFY(doctor || (b->text() != QStringLiteral("أدخل للمعاينة") &&
                                   b->text() != QStringLiteral("متابعة المعاينة")));
        QCOMPARE(cards.first()->findChild<QLabel*>("reminderLine")->text(),
                 QStringLiteral("4 مواعيد — ذكّرهم على واتساب"));
        // For the receptionist the button just changes the status. The doctor's button also opens
        // a visit and needs a NavStack around the screen, so it has its own test below.
        if (!doctor) {
            QTest::mouseClick(action, Qt::LeftButton);
            QCOMPARE(clinic.db().find("cl_appointments", waiting)->value("status").toString(),
                     QStringLiteral("in_room"));
        }
    }

    void doctorStartsTheVisit() {
        ui::TestDesk d;
        d.signIn(d.owner);
        Clinic clinic(*d);
        const ClinicSample sample = seedClinicSample(clinic);
        const QString waiting = sample.appointments.at(5); // 11:40, arrived
        // The visit screen is pushed on the stack that holds the today screen, so the screen is
        // put into one here and not shown alone as in the other tests.
        NavStack stack;
        auto* screen = new TodayScreen(clinic, false);
        stack.push(screen);
        stack.resize(1366, 820);
        stack.show();
        const QString name = nameOf(clinic, sample.patients.at(8));
        QTRY_VERIFY(cardOf(screen, name));
        QTest::mouseClick(cardOf(screen, name)->findChild<QPushButton*>("cardAction"),
                          Qt::LeftButton);
        const Row appt = *clinic.db().find("cl_appointments", waiting);
        QCOMPARE(appt.value("status").toString(), QStringLiteral("in_room"));
        const auto visit =
            clinic.db().one("SELECT id FROM cl_visits WHERE appointment_id = ?", {waiting});
        QVERIFY(visit);
        // One click has to do three things: put the patient in the room, create the visit tied to
        // this appointment, and show it on top of the today screen, which stays below.
        QCOMPARE(stack.depth(), 2);
        QVERIFY(qobject_cast<VisitScreen*>(stack.currentWidget()));
    }

    void walkInCreatesAWaitingPatient() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const ClinicSample sample = seedClinicSample(clinic);
        TodayScreen screen(clinic, false);
        screen.resize(1366, 820);
        screen.show();
        // The picker answers with the file it has just created.
        const QString id = clinic.savePatient({{"name", QStringLiteral("وافد جديد")}});
        // Goes in behind the picker, with the patient's row as the picker would hand it over. The
        // next test walks the whole path through the windows.
        screen.admitWalkIn(*clinic.db().find("cl_patients", id));
        QCOMPARE(ui::toastText(&screen), QStringLiteral("وافد جديد في قائمة الانتظار."));
        const Row appt =
            *clinic.db().one("SELECT * FROM cl_appointments WHERE patient_id = ?", {id});
        QCOMPARE(appt.value("source").toString(), QStringLiteral("walk_in"));
        QCOMPARE(appt.value("status").toString(), QStringLiteral("arrived"));
        // The sample already holds numbers 1 to 6 for today; a walk-in takes the next one as a
        // booked patient would.
        QCOMPARE(appt.value("queue_no").toInt(), 7);
        QTRY_VERIFY(cardOf(&screen, QStringLiteral("وافد جديد")));
    }

    // The receptionist's whole path: "مريض بدون موعد", the picker finds nobody, "أضفه كمريض
    // جديد" opens the editor with the typed name, and saving puts the new patient in the
    // waiting list at once.
    void walkInThroughThePickerWithANewPatient() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        seedClinicSample(clinic);
        TodayScreen screen(clinic, false);
        screen.resize(1366, 820);
        screen.show();
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("walkIn")), Qt::LeftButton);
        QWidget* picker = nullptr;
        // The picker is a top-level window that opens after the click, so it is found by name
        // among those and not among the screen's children.
        QTRY_VERIFY(picker = ui::shownTopLevel<QWidget>(QStringLiteral("patientPicker")));
        auto* search = picker->findChild<QLineEdit*>();
        QVERIFY(search);
        ui::type(search, QStringLiteral("وافد من الباب"));
        QPushButton* add = nullptr;
        // The button to add a patient is there only once the search has found nobody, so it has to
        // be waited for after typing.
        QTRY_VERIFY(add = picker->findChild<QPushButton*>(QStringLiteral("pickerAddMissing")));
        QTest::mouseClick(add, Qt::LeftButton);
        kit::FormDialog* editor = nullptr;
        QTRY_VERIFY(editor = ui::shownTopLevel<kit::FormDialog>(QStringLiteral("patientDialog")));
        // Saved without typing anything: the name must have come over from the search box, or the
        // lookup by name below finds no row.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

        QTRY_COMPARE(ui::toastText(&screen), QStringLiteral("وافد من الباب في قائمة الانتظار."));
        // The patient was created inside the dialogs and the test has no id, so the appointment is
        // reached through the name. The toast above shows that it exists by now, which makes the
        // dereference good.
        const Row appt = *clinic.db().one(
            "SELECT a.* FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
            "WHERE p.name = ?",
            {QStringLiteral("وافد من الباب")});
        QCOMPARE(appt.value("source").toString(), QStringLiteral("walk_in"));
        QCOMPARE(appt.value("status").toString(), QStringLiteral("arrived"));
        QCOMPARE(appt.value("queue_no").toInt(), 7);
        QTRY_VERIFY(cardOf(&screen, QStringLiteral("وافد من الباب")));
    }

    // ---- the grid ----
    void dragAndResizeABlock() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const QString ali = clinic.savePatient({{"name", QStringLiteral("علي")}});
        const QString rami = clinic.savePatient({{"name", QStringLiteral("رامي")}});
        const QDate day = later();
        const QString id = clinic.book(ali, QDateTime(day, QTime(10, 0))); // one slot, 15
        clinic.book(rami, QDateTime(day, QTime(10, 30)));
        // Reads the row anew on each call, so the same expression can be checked before and after
        // a drag.
        const auto starts = [&] {
            return clinic.db().find("cl_appointments", id)->value("starts_at").toString();
        };
        const auto ends = [&] {
            return clinic.db().find("cl_appointments", id)->value("ends_at").toString();
        };

        auto grid = std::make_unique<DayGrid>(clinic, day, clinic.day(day));
        grid->resize(900, 700);
        grid->show();
        // blockArea is optional and is dereferenced here: the id must belong to a block that this
        // grid draws.
        QRectF r = *grid->blockArea(id);
        // 20 pixels rounds to no slot: nothing is saved.
        drag(grid->canvas(), r.center(), r.center() + QPointF(0, 20));
        QCOMPARE(starts(), Clinic::_utc(QDateTime(day, QTime(10, 0))));
        // A drag too short to count also says nothing; an empty string is what toastText gives
        // when there is no toast.
        QCOMPARE(ui::toastText(grid.get()), QString());
        // 30 pixels is one slot down.
        drag(grid->canvas(), r.center(), r.center() + QPointF(0, 30));
        QCOMPARE(starts(), Clinic::_utc(QDateTime(day, QTime(10, 15))));
        // Moving keeps the length: the end goes along by the same 15 minutes.
        QCOMPARE(ends(), Clinic::_utc(QDateTime(day, QTime(10, 30))));
        QCOMPARE(ui::toastText(grid.get()), QStringLiteral("نُقل موعد علي إلى 10:15."));

        // The lower edge resizes: two slots longer now overlaps the next booking.
        grid = std::make_unique<DayGrid>(clinic, day, clinic.day(day));
        grid->resize(900, 700);
        grid->show();
        // The appointment now starts at 10:15, so its area has to be asked for again; the old
        // rectangle lies one row too high.
        r = *grid->blockArea(id);
        // Three pixels inside the lower edge. In a block 41 pixels high this is well away from the
        // centre, where the same gesture would move it.
        const QPointF edge(r.center().x(), r.bottom() - 3);
        // 88 pixels are two rows, 30 minutes, which turns 15 minutes into 45 and leaves the start
        // alone.
        drag(grid->canvas(), edge, edge + QPointF(0, 2 * 44));
        QCOMPARE(starts(), Clinic::_utc(QDateTime(day, QTime(10, 15))));
        QCOMPARE(ends(), Clinic::_utc(QDateTime(day, QTime(11, 0))));
        // An overlap is allowed and saved; the toast names the other patient and the time so that
        // the user knows of it.
        QCOMPARE(ui::toastText(grid.get()),
                 QStringLiteral("موعد علي صار 45 دقيقة — يتداخل مع رامي (10:30)."));
    }

    void fixedBlocksAndTheMenu() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const QString ali =
            clinic.savePatient({{"name", QStringLiteral("علي")}, {"phone", "0933"}});
        const QDate day = later();
        const QString done = clinic.book(ali, QDateTime(day, QTime(10, 0)));
        // A plain update of the status, so the appointment is finished without having gone through
        // a visit.
        clinic.db().update("cl_appointments", done, {{"status", "done"}});
        const QString booked = clinic.book(ali, QDateTime(day, QTime(12, 0)));
        DayGrid grid(clinic, day, clinic.day(day));
        grid.resize(900, 700);
        grid.show();
        // A finished appointment does not move.
        const QRectF fixed = *grid.blockArea(done);
        // 88 pixels would be two slots for a block that can move, so an unchanged start is not a
        // matter of rounding.
        drag(grid.canvas(), fixed.center(), fixed.center() + QPointF(0, 88));
        QCOMPARE(clinic.db().find("cl_appointments", done)->value("starts_at").toString(),
                 Clinic::_utc(QDateTime(day, QTime(10, 0))));
        // The press and release on a fixed block may have opened its menu. It is closed here, or
        // the check below could read the entries of the wrong appointment.
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) m->close();
        // A click opens the block's menu.
        click(grid.canvas(), grid.blockArea(booked)->center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList entries;
        for (QAction* a : menu->actions())
            entries << a->text();
        QCOMPARE(entries, (QStringList{"ملف المريض", "وصل", "فاتورة", "تذكير على واتساب", "لم يحضر",
                                       "إلغاء الموعد"}));
        // Entry 1 is the arrival, as the comparison just above has fixed; a change of the order
        // there means changing this index.
        menu->actions().at(1)->trigger();
        const Row arrived = *clinic.db().find("cl_appointments", booked);
        QCOMPARE(arrived.value("status").toString(), QStringLiteral("arrived"));
        // Numbers count per day: nobody else has arrived on this one, so the first is 1.
        QCOMPARE(arrived.value("queue_no").toInt(), 1);
    }

    void blockMenu_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("doctor");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("arrived, doctor")
            << "arrived" << true
            << QStringList{"ملف المريض", "أدخل للمعاينة", "فاتورة", "إلغاء الموعد"};
        // Same status as the row above: the role changes the second entry alone, from starting the
        // examination to sending the patient in.
        QTest::newRow("arrived, receptionist")
            << "arrived" << false
            << QStringList{"ملف المريض", "أدخله للطبيب", "فاتورة", "إلغاء الموعد"};
        QTest::newRow("in room, doctor")
            << "in_room" << true << QStringList{"ملف المريض", "متابعة المعاينة", "فاتورة"};
        // In the room there is no step for the front desk to take, so the entry is left out and
        // not shown greyed.
        QTest::newRow("in room, receptionist")
            << "in_room" << false << QStringList{"ملف المريض", "فاتورة"};
        QTest::newRow("done") << "done" << true << QStringList{"ملف المريض", "فاتورة"};
        // An absent patient who turns up late can be marked as arrived directly, without first
        // going back to booked.
        QTest::newRow("no-show") << "no_show" << false
                                 << QStringList{"ملف المريض", "وصل", "فاتورة", "إلغاء الموعد",
                                                "إعادة إلى محجوز"};
    }
    void blockMenu() {
        QFETCH(QString, status);
        QFETCH(bool, doctor);
        QFETCH(QStringList, entries);
        ui::TestDesk d;
        d.signIn(doctor ? d.owner : d.reception);
        Clinic clinic(*d);
        // The patient has a phone, and still none of the statuses in this table offers the
        // WhatsApp reminder; it appears for a booked block, in the test above.
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي")}, {"phone", "0933"}});
        const QDate day = later();
        const QString id = clinic.book(p, QDateTime(day, QTime(12, 0)));
        clinic.db().update("cl_appointments", id, {{"status", status}});
        DayGrid grid(clinic, day, clinic.day(day));
        grid.resize(900, 700);
        grid.show();
        click(grid.canvas(), grid.blockArea(id)->center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList shown;
        for (QAction* a : menu->actions())
            shown << a->text();
        QCOMPARE(shown, entries);
        menu->close();
    }

    void noShowMovedBecomesBooked() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        const QString p = clinic.savePatient({{"name", QStringLiteral("علي")}});
        const QDate day = later();
        const QString id = clinic.book(p, QDateTime(day, QTime(12, 0)));
        clinic.setStatus(id, "no_show");
        DayGrid grid(clinic, day, clinic.day(day));
        grid.resize(900, 700);
        grid.show();
        const QPointF from = grid.blockArea(id)->center();
        // One row down is one slot, 12:00 to 12:15. An absent appointment can be dragged, unlike a
        // finished one.
        drag(grid.canvas(), from, from + QPointF(0, 44));
        const Row moved = *clinic.db().find("cl_appointments", id);
        // Giving it a new time means the patient is expected again, so the move also takes back
        // the absence.
        QCOMPARE(moved.value("status").toString(), QStringLiteral("booked"));
        QCOMPARE(moved.value("starts_at").toString(), Clinic::_utc(QDateTime(day, QTime(12, 15))));
    }

    void pastRowsCannotBeBooked() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        // Yesterday with no rows at all, so the click is sure to meet an empty place and not a
        // block.
        DayGrid grid(clinic, QDate::currentDate().addDays(-1), {});
        grid.resize(900, 700);
        grid.show();
        // 142 pixels down is the fourth row, 10:45 on a day that starts at 10:00. The grid answers
        // with a toast before any booking dialog opens.
        click(grid.canvas(), QPointF(300, 44 * 3 + 10));
        QCOMPARE(ui::toastText(&grid), QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً."));
        QVERIFY(!ui::shownTopLevel<kit::FormDialog>());
    }

    void agendaListAndEmptyDay() {
        ui::TestDesk d;
        d.signIn(d.reception);
        Clinic clinic(*d);
        seedClinicSample(clinic);
        Opener opener;
        // Catches https links inside the test, so that a reminder opens no browser. The handler is
        // global to the application.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
        TodayScreen screen(clinic, true);
        screen.resize(1366, 820);
        screen.show();
        QTRY_VERIFY(screen.findChild<DayGrid*>());
        // Switches the same screen from the grid to the list; the second constructor argument had
        // opened it on the grid.
        screen.setGridView(false);
        QTRY_VERIFY(screen.findChild<kit::DataList*>("agendaList"));
        auto* list = screen.findChild<kit::DataList*>("agendaList");
        QCOMPARE(list->rowCount(), 14); // cancelled rows included
        // The booked ones with a phone offer the reminder; a click on its cell sends it, and
        // Ctrl+Enter on the selected row does too (a plain Enter opens the patient).
        kit::RowsView* rows = list->view();
        // The reminder is offered per row: a row without it has no action column, shown by a
        // negative number.
        QList<int> offering;
        for (int r = 0; r < list->rowCount(); ++r)
            if (rows->actionColumn(r) >= 0) offering << r;
        QCOMPARE(offering.size(), 6);
        const QModelIndex cell =
            rows->model()->index(offering.first(), rows->actionColumn(offering.first()));
        // visualRect is in the viewport's coordinates, so the click goes to the viewport and not
        // to the view around it.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(cell).center());
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY(opener.opened.first().toString().startsWith("https://wa.me/963931"));
        rows->setFocus();
        // The last of the offering rows, where the click above took the first, so the shortcut has
        // to follow the selection.
        rows->selectRow(offering.last());
        QTest::keyClick(rows, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(opener.opened.size(), 2);
        // Has to be done before `opener` goes out of scope at the end of the test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        // Two days on, past the sample's appointments. The button is looked up again for the
        // second click, as the header may have been rebuilt by the first.
        QTest::mouseClick(screen.findChild<QPushButton*>("dayForward"), Qt::LeftButton);
        QTest::mouseClick(screen.findChild<QPushButton*>("dayForward"), Qt::LeftButton);
        QCOMPARE(screen.findChild<QPushButton*>("dayButton")->text(),
                 QDate::currentDate().addDays(2).toString("yyyy/MM/dd"));
        // The list is fetched anew on every try, since changing the day may replace it; the
        // pointer `list` from above is not used again.
        QTRY_COMPARE(screen.findChild<kit::DataList*>("agendaList")->rowCount(), 0);
        // A day without appointments offers a way to book in place of the empty list.
        QVERIFY(screen.findChild<QPushButton*>("emptyBook"));
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below it because Opener and TestToday are declared in a source file and not in a header.
QTEST_MAIN(TestToday)
#include "tst_today.moc"
