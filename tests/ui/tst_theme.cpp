// The theme as it reaches the screen: the bundled faces with their fallbacks, the proxy
// style's colours for filled buttons, and the focus ring that keyboard focus draws.
#include "ui_support.h"

#include "desk/print/fonts.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {
// The families the text engine draws `text` with in `font`.
QSet<QString> familiesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> out;
    for (const QGlyphRun& run : layout.glyphRuns())
        out << run.rawFont().familyName();
    return out;
}

QColor groundOf(QPushButton* b) {
    b->resize(160, 40);
    const QImage image = b->grab().toImage();
    return image.pixelColor(8, image.height() / 2);
}
} // namespace

class TestTheme final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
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
            << theme::display(28) << QStringLiteral("الإعدادات") << QStringList{fonts::display};
        QTest::newRow("latin in a heading falls back")
            << theme::display(28) << QStringLiteral("عيادة Quorvel")
            << QStringList{fonts::display, fonts::text};
    }
    void facesAndFallbacks() {
        QFETCH(QFont, font);
        QFETCH(QString, text);
        QFETCH(QStringList, families);
        QCOMPARE(familiesDrawing(text, font), QSet<QString>(families.begin(), families.end()));
    }

    // Tab onto a button of every kind draws a brand ring along its edge; a click does not.
    void focusRingOnKeyboardFocus_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"filled", "danger", "outlined", "text", "chip", "dangerOutlined"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void focusRingOnKeyboardFocus() {
        QFETCH(QString, kind);
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        col->addWidget(before);
        auto* b = kit::button(QStringLiteral("متابعة"), kind, {}, &window);
        b->setFixedSize(160, 40);
        col->addWidget(b);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto ringAt = [b] {
            const QImage image = b->grab().toImage();
            return image.pixelColor(image.width() / 2, 1);
        };
        // A click gives the focus without a ring.
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(b->hasFocus());
        QVERIFY(ringAt() != theme::brand || kind == QLatin1String("filled"));
        const QImage clicked = b->grab().toImage();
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
        const QImage plain = box->grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(box->hasFocus());
        const QImage ringed = box->grab().toImage();
        int brandPixels = 0;
        for (int y = 0; y < ringed.height(); ++y)
            for (int x = 0; x < ringed.width(); ++x)
                if (ringed.pixelColor(x, y) == theme::brand &&
                    plain.pixelColor(x, y) != theme::brand)
                    ++brandPixels;
        QVERIFY2(brandPixels > 20, qPrintable(QString::number(brandPixels)));
    }

    void filledButtonColours() {
        QWidget host;
        auto* b = kit::button(QStringLiteral("حفظ"), QStringLiteral("filled"), {}, &host);
        QCOMPARE(groundOf(b), theme::brand);
        b->setEnabled(false);
        QCOMPARE(groundOf(b), theme::brandDisabled);
        auto* outlined =
            kit::button(QStringLiteral("إلغاء"), QStringLiteral("outlined"), {}, &host);
        QCOMPARE(groundOf(outlined), theme::white);
    }

    void wholeWindowRightToLeft() {
        QVERIFY(QApplication::isRightToLeft());
        QWidget w;
        QVERIFY(w.isRightToLeft());
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
