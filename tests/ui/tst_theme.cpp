// The theme as it reaches the screen: the bundled faces with their fallbacks, and the
// proxy style's colours for filled buttons.
#include "ui_support.h"

#include "desk/ui/kit/button.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/fonts.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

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
