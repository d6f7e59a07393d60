// DeskPrint: builds PDFs from a PrintDoc with the clinic's header and footer, on A4 or A5
// (as many sheets as the content needs) or 80 mm roll paper (one page as long as the
// content), and prints them on the stored printer or through the print dialog. Settings live in the
// key-value store under "print".
#pragma once

#include "desk/core/print/print_doc.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSizeF>
#include <optional>

#include <QCoroTask>

class Desk;
class QWidget;

class DeskPrint final {
public:
    explicit DeskPrint(Desk& desk) : m_desk(desk) {}

    // The stored settings, or {paper: "roll80", auto: false} when none are stored.
    [[nodiscard]] QJsonObject settings() const;
    void save(const QJsonObject& settings);

    // The PDF of `doc` on `paper` ("a4", "a5", "roll80"; none = the stored paper).
    [[nodiscard]] QByteArray build(const PrintDoc& doc,
                                   const std::optional<QString>& paper = {}) const;
    // Builds and prints: directly to the stored printer, else (or when that fails) through
    // the print dialog. `context` parents the dialog.
    QCoro::Task<void> print(PrintDoc doc, std::optional<QString> paper = {},
                            QWidget* context = nullptr);
    // Lets the user choose the printer for direct printing; answers its name, or none when
    // the picker was cancelled (the stored printer then stays).
    QCoro::Task<std::optional<QString>> pickPrinter(QWidget* context);

    // Page width and margin in points of a paper; height 0 for the roll.
    [[nodiscard]] static QSizeF pageSize(const QString& paper);
    [[nodiscard]] static qreal margin(const QString& paper);
    // Sends a built PDF to the printer named `url`; false when the system refused it.
    static bool printDirect(const QByteArray& pdf, const QString& url, const QString& jobName);

private:
    Desk& m_desk;
};
