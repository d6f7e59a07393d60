// The theme as it reaches the screen: the bundled faces with their fallbacks, the type
// scale, the proxy style's grounds for each button kind, and the focus ring that keyboard
// focus draws.
#include "ui_support.h"

#include "desk/print/fonts.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/kinds.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {
// The families the text engine draws `text` with in `font`.
QSet<QString> familiesDrawing(const QString& text, const QFont& font) {
    // glyphRuns() reports laid-out lines, so one line is created first. Shaping that line is what
    // picks a fallback family for characters the font's own family lacks.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // A set, because the engine may split one text into several runs of the same family, and
    // neither their number nor their order matters here.
    QSet<QString> out;
    for (const QGlyphRun& run : layout.glyphRuns())
        out << run.rawFont().familyName();
    return out;
}

// Reads the ground from one pixel, 8 px in from the left at mid height: (8, 20) on a 160 by 40
// button, clear of the edge and of the short centred label. grab() paints widgets that were never
// shown, so callers can keep their host hidden.
QColor groundOf(QPushButton* b) {
    b->resize(160, 40);
    const QImage image = b->grab().toImage();
    return image.pixelColor(8, image.height() / 2);
}
} // namespace

class TestTheme final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any widget exists, so every button and font below is made under the desk
    // theme.
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Qt Test calls init() before each data row, not just before each function, so the warning
    // guard is set up again for every row.
    void init() { testsupport::failOnWarnings(); }

    void facesAndFallbacks_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("arabic text")
            << theme::ts(14) << QStringLiteral("عيادة") << QStringList{fonts::text};
        QTest::newRow("latin in the text style")
            << theme::ts(14) << QStringLiteral("Amoxicillin 500 mg") << QStringList{fonts::text};
        QTest::newRow("arabic heading")
            << theme::font(theme::Type::Display) << QStringLiteral("الإعدادات")
            << QStringList{fonts::display};
        // The Arabic word comes from the display face and the Latin word from the text face, so
        // this row expects two families for one string.
        QTest::newRow("latin in a heading falls back")
            << theme::font(theme::Type::Display) << QStringLiteral("عيادة Quorvel")
            << QStringList{fonts::display, fonts::text};
    }
    void facesAndFallbacks() {
        QFETCH(QFont, font);
        QFETCH(QString, text);
        QFETCH(QStringList, families);
        // Equality of sets rather than containment: a system font slipping in beside the bundled
        // one fails the row.
        QCOMPARE(familiesDrawing(text, font), QSet<QString>(families.begin(), families.end()));
    }

    // Every text step of the scale is larger than the one before it, in the text face and the
    // weight asked for; the display steps are the bold heading face.
    void typeScale() {
        using theme::Type;
        // The order of this list is the rule being checked, since each step is compared with the
        // one before it. A new step belongs at its place by size.
        const QList<Type> text{Type::Micro,   Type::Caption, Type::Meta,   Type::Label,
                               Type::Hint,    Type::Body,    Type::Input,  Type::Subtitle,
                               Type::Heading, Type::Title,   Type::Figure, Type::Headline,
                               Type::Hero};
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QFont f = theme::font(text[i], theme::Weight::Semibold);
            // The first family is the requested face and any later ones are fallbacks. value(0)
            // yields an empty string on an empty list, so the comparison fails instead of
            // asserting.
            QCOMPARE(f.families().value(0), fonts::text);
            QCOMPARE(f.weight(), QFont::DemiBold);
            if (i > 0)
                QVERIFY2(f.pointSizeF() > theme::font(text[i - 1]).pointSizeF(),
                         qPrintable(QString::number(i)));
        }
        // With no weight argument a text step is Normal, while the loop above asked for Semibold
        // explicitly.
        QCOMPARE(theme::font(Type::Body).weight(), QFont::Normal);
        const QList<Type> display{Type::DisplaySmall, Type::Display, Type::DisplayLarge};
        // The display steps form a ladder of their own: DisplaySmall is not compared with Hero.
        for (qsizetype i = 0; i < display.size(); ++i) {
            const QFont f = theme::font(display[i]);
            QCOMPARE(f.families().value(0), fonts::display);
            QCOMPARE(f.weight(), QFont::Bold);
            if (i > 0) QVERIFY(f.pointSizeF() > theme::font(display[i - 1]).pointSizeF());
        }
        // The spacing ladder climbs too, so a token names one step.
        int last = -1;
        // Walks the enum by its integer values, which requires Space to run without gaps from None
        // to Huge. `last` starts at -1 so that None may be 0 px.
        for (int s = int(theme::Space::None); s <= int(theme::Space::Huge); ++s) {
            QVERIFY2(theme::px(theme::Space(s)) > last, qPrintable(QString::number(s)));
            last = theme::px(theme::Space(s));
        }
    }

    // A button keeps the kind it was made with, and the style paints that kind's ground.
    void buttonKinds_data() {
        QTest::addColumn<theme::ButtonKind>("kind");
        QTest::addColumn<QColor>("ground");
        using K = theme::ButtonKind;
        QTest::newRow("filled") << K::Filled << theme::brand;
        QTest::newRow("danger") << K::Danger << theme::danger;
        QTest::newRow("tonal") << K::Tonal << theme::soft;
        // Five kinds share the white ground, so for them the pixel cannot tell one kind from
        // another; the buttonKind() check in the test does that.
        QTest::newRow("outlined") << K::Outlined << theme::white;
        QTest::newRow("chip") << K::Chip << theme::white;
        QTest::newRow("whatsapp") << K::Whatsapp << theme::whatsappGround;
        QTest::newRow("dangerOutlined") << K::DangerOutlined << theme::white;
        QTest::newRow("text") << K::Text << theme::white;
        QTest::newRow("icon") << K::Icon << theme::white;
    }
    void buttonKinds() {
        QFETCH(theme::ButtonKind, kind);
        QFETCH(QColor, ground);
        QWidget host;
        auto* b = kit::button(QStringLiteral("متابعة"), kind, {}, &host);
        QVERIFY(theme::buttonKind(b) == kind);
        QCOMPARE(groundOf(b), ground);
    }

    // Tab onto a button of every kind draws a brand ring along its edge; a click does not.
    void focusRingOnKeyboardFocus_data() {
        QTest::addColumn<theme::ButtonKind>("kind");
        using K = theme::ButtonKind;
        QTest::newRow("filled") << K::Filled;
        QTest::newRow("danger") << K::Danger;
        QTest::newRow("outlined") << K::Outlined;
        QTest::newRow("text") << K::Text;
        QTest::newRow("chip") << K::Chip;
        QTest::newRow("dangerOutlined") << K::DangerOutlined;
        QTest::newRow("tonal") << K::Tonal;
    }
    void focusRingOnKeyboardFocus() {
        QFETCH(theme::ButtonKind, kind);
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        // The line edit is created before the button, so Tab moves from it to the button.
        auto* before = new QLineEdit(&window);
        col->addWidget(before);
        auto* b = kit::button(QStringLiteral("متابعة"), kind, {}, &window);
        b->setFixedSize(160, 40);
        col->addWidget(b);
        window.show();
        window.activateWindow();
        // A widget has focus only while its window is active, so the hasFocus() checks depend on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Samples the top edge at the middle column, (80, 1) at this fixed size, and grabs anew on
        // each call so that it sees the current focus state.
        const auto ringAt = [b] {
            const QImage image = b->grab().toImage();
            return image.pixelColor(image.width() / 2, 1);
        };
        // A click gives the focus without a ring.
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(b->hasFocus());
        // Filled is exempt because its ground is theme::brand itself, so that pixel can be brand
        // without a ring.
        QVERIFY(ringAt() != theme::brand || kind == theme::ButtonKind::Filled);
        // Kept for the comparison after Tab. On a filled button the ring pixel proves nothing, and
        // a changed picture is what shows that Tab drew something.
        const QImage clicked = b->grab().toImage();
        // Focus leaves the button and returns by key, so the reason for the focus is the one thing
        // that differs from the click.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(b->hasFocus());
        QCOMPARE(ringAt(), theme::brand);
        QVERIFY(b->grab().toImage() != clicked);
        // Inside the ring a white line keeps it apart from a filled ground.
        const QImage ringed = b->grab().toImage();
        QCOMPARE(ringed.pixelColor(ringed.width() / 2, 2), theme::white);
    }

    // A check box reached by Tab rings its box too.
    void focusRingOnCheckBox() {
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        col->addWidget(before);
        auto* box = new QCheckBox(QStringLiteral("طباعة تلقائية"), &window);
        col->addWidget(box);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::MouseFocusReason);
        // Taken while the line edit has the focus, as the baseline for counting pixels that turn
        // brand.
        const QImage plain = box->grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(box->hasFocus());
        const QImage ringed = box->grab().toImage();
        // Counts pixels that are brand now and were not before, so brand colour already present in
        // the unfocused box adds nothing.
        int brandPixels = 0;
        for (int y = 0; y < ringed.height(); ++y)
            for (int x = 0; x < ringed.width(); ++x)
                if (ringed.pixelColor(x, y) == theme::brand &&
                    plain.pixelColor(x, y) != theme::brand)
                    ++brandPixels;
        QVERIFY2(brandPixels > 20, qPrintable(QString::number(brandPixels)));
    }

    // The same button is grabbed before and after disabling, so the style has to choose the ground
    // from the current state rather than from the kind alone.
    void filledButtonColours() {
        QWidget host;
        auto* b = kit::button(QStringLiteral("حفظ"), kit::ButtonKind::Filled, {}, &host);
        QCOMPARE(groundOf(b), theme::brand);
        b->setEnabled(false);
        QCOMPARE(groundOf(b), theme::brandDisabled);
        auto* outlined = kit::button(QStringLiteral("إلغاء"), kit::ButtonKind::Outlined, {}, &host);
        QCOMPARE(groundOf(outlined), theme::white);
    }

    // A label of Qt's own dialogs with a mnemonic ("الا&سم" in the print dialog) shows the
    // word as joined as without it: no underlined letter splits it; a button's text alike.
    void mnemonicsDoNotCutArabicWords() {
        const auto shot = [](QWidget* w) {
            w->setLayoutDirection(Qt::RightToLeft);
            w->setFont(theme::font(theme::Type::Body));
            w->resize(160, 40);
            return w->grab().toImage();
        };
        // A label's mnemonic counts only with a buddy, as in the dialogs' forms.
        QLineEdit buddy;
        QLabel marked(QStringLiteral("الا&سم:"));
        marked.setBuddy(&buddy);
        QLabel plain(QStringLiteral("الاسم:"));
        QCOMPARE(shot(&marked), shot(&plain));
        QPushButton markedButton(QStringLiteral("ا&طبع"));
        QPushButton plainButton(QStringLiteral("اطبع"));
        QCOMPARE(shot(&markedButton), shot(&plainButton));
    }

    void wholeWindowRightToLeft() {
        QVERIFY(QApplication::isRightToLeft());
        QWidget w;
        // A new widget without a parent takes its direction from the application, so windows need
        // no setting of their own.
        QVERIFY(w.isRightToLeft());
    }
};

// Creates the application object before the test object runs, which initTestCase() needs for qApp.
// The moc include below is required because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
