// DeskPdf: builds PDFs from a PrintDoc with the clinic's header and footer, on A4 or A5 (as
// many sheets as the content needs) or 80 mm roll paper (one page as long as the content).
// Settings live in the key-value store under "print". Needs a QGuiApplication (fonts and
// the PDF writer) but no widgets and no printer, so the command line writes the same files.
#pragma once

#include "desk/core/print/print_doc.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSizeF>
#include <optional>

class Desk;

class DeskPdf {
public:
    explicit DeskPdf(Desk& desk) : m_desk(desk) {}

    // The stored settings, or {paper: "roll80", auto: false} when none are stored.
    [[nodiscard]] QJsonObject settings() const;
    void save(const QJsonObject& settings);

    // The PDF of `doc` on `paper` ("a4", "a5", "roll80"; none = the stored paper). Throws
    // std::runtime_error when the fonts cannot be loaded or the writer cannot start.
    [[nodiscard]] QByteArray build(const PrintDoc& doc,
                                   const std::optional<QString>& paper = {}) const;

    // Page width and margin in points of a paper; height 0 for the roll.
    [[nodiscard]] static QSizeF pageSize(const QString& paper);
    [[nodiscard]] static qreal margin(const QString& paper);

protected:
    Desk& m_desk;
};
